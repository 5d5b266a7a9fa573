// zu-show-editor: opens a VST3 bundle's editor in a window of its own and plays silence through
// the plug-in, the way a music program hosts it, until the window is closed.
//   zu-show-editor BUNDLE
// Built for Windows only: it is how the editor is looked at under Wine, where no music program of
// Debian's runs (on Linux, real hosts do that job).
#include "BundleHost.h"

#include <iostream>

namespace
{
class EditorWindow final : public juce::DocumentWindow
{
public:
    explicit EditorWindow (juce::AudioProcessorEditor* editor)
        : juce::DocumentWindow ("ZU Delay (hosted)", juce::Colours::black, juce::DocumentWindow::closeButton)
    {
        setUsingNativeTitleBar (true);
        setContentOwned (editor, true);
        setResizable (editor->isResizable(), false);
        setVisible (true);
    }

    void closeButtonPressed() override { juce::MessageManager::getInstance()->stopDispatchLoop(); }
};

// A host's audio thread stands for itself here: the meters and the editor's timers see a plug-in
// that is being played.
class SilencePlayer final : public juce::Thread
{
public:
    SilencePlayer (juce::AudioPluginInstance& pluginToPlay, int samplesPerBlock)
        : juce::Thread ("silence"), plugin (pluginToPlay), buffer (2, samplesPerBlock)
    {
        startThread();
    }
    ~SilencePlayer() override { stopThread (1000); }

    void run() override
    {
        juce::MidiBuffer midi;
        const int blockMs = juce::jmax (1, (int) (1000.0 * buffer.getNumSamples() / plugin.getSampleRate()));
        while (! threadShouldExit())
        {
            buffer.clear();
            plugin.processBlock (buffer, midi);
            wait (blockMs);
        }
    }

private:
    juce::AudioPluginInstance& plugin;
    juce::AudioBuffer<float> buffer;
};
} // namespace

int main (int argc, char* argv[])
{
    if (argc != 2)
    {
        std::cerr << "usage: zu-show-editor BUNDLE\n";
        return 2;
    }
    const juce::ScopedJuceInitialiser_GUI framework;
    constexpr double sampleRate = 48000.0;
    constexpr int blockSize = 512;
    juce::String error;
    auto plugin = host::loadBundle (juce::File::getCurrentWorkingDirectory().getChildFile (argv[1]), sampleRate,
                                    blockSize, error);
    if (plugin == nullptr)
    {
        std::cerr << "zu-show-editor: " << error << "\n";
        return 1;
    }
    plugin->prepareToPlay (sampleRate, blockSize);
    auto* editor = plugin->createEditorIfNeeded();
    if (editor == nullptr)
    {
        std::cerr << "zu-show-editor: the plug-in gave no editor\n";
        return 1;
    }
    {
        SilencePlayer player (*plugin, blockSize);
        EditorWindow window (editor);
        juce::MessageManager::getInstance()->runDispatchLoop();
    }
    plugin->releaseResources();
    return 0;
}
