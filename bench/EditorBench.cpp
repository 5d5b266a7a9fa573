// Cost of drawing the editor: one full repaint of the window (meters, strip and content) at scale
// 1 and 2.5 in both themes, with the shell's kept still layer and with it drawn again, one paint of
// the repeats view and one editor tick (twenty a second), and one level-meter refresh (its timer's
// work and its repaint, thirty a second per meter).
#include "ParameterIds.h"
#include "PluginProcessor.h"
#include "editor/PluginEditor.h"
#include "family/ui/ScalingEditor.h"

#include "InTemporaryHome.h"

#include <benchmark/benchmark.h>

namespace
{
struct OpenEditor
{
    OpenEditor()
    {
        processor.setRateAndBufferSizeDetails (48000.0, 512);
        processor.prepareToPlay (48000.0, 512);
        editor.reset (processor.createEditor());
        shell = dynamic_cast<family::ScalingEditor*> (editor.get());
    }

    // Audio as a host would deliver it between two refreshes, so the meters have levels to take.
    void playOneRefresh()
    {
        juce::MidiBuffer midi;
        for (int b = 0; b < 3; ++b)
        {
            for (int ch = 0; ch < 2; ++ch)
                for (int i = 0; i < audio.getNumSamples(); ++i)
                    audio.setSample (ch, i, 0.4f * (random.nextFloat() - 0.5f));
            processor.processBlock (audio, midi);
        }
    }

    void setDark (bool dark)
    {
        if (processor.ioDark() != dark)
            processor.theme.toggle();
        echoEditor().refresh();
    }

    EchoAudioProcessorEditor& echoEditor() { return dynamic_cast<EchoAudioProcessorEditor&> (*shell->getContent()); }

    EchoAudioProcessor processor;
    std::unique_ptr<juce::AudioProcessorEditor> editor;
    family::ScalingEditor* shell = nullptr;
    juce::AudioBuffer<float> audio { 2, 512 };
    juce::Random random { 5 };
};

// The shell as a host's window of `scale` times the design size, drawn into an image of its own
// size; `area` limits the paint to part of it, as a repaint of one child does.
void paintWindow (family::ScalingEditor& shell, juce::Image& image, const juce::RectangleList<int>& area)
{
    juce::Graphics g (image);
    g.reduceClipRegion (area);
    shell.paintEntireComponent (g, false);
}

juce::Image windowImage (OpenEditor& open, float scale)
{
    open.shell->setSize (juce::roundToInt (1052 * scale), juce::roundToInt (598 * scale));
    return { juce::Image::ARGB, open.shell->getWidth(), open.shell->getHeight(), true };
}

// One full repaint of the window at a scale and in a theme; with `redrawBackground`, after the
// still layer was asked for again (a theme switch, the time mode), so that it is drawn too.
void paintShell (benchmark::State& state, bool redrawBackground)
{
    OpenEditor open;
    open.setDark (state.range (1) != 0);
    auto image = windowImage (open, (float) state.range (0) / 10.0f);
    for (auto _ : state)
    {
        if (redrawBackground)
            open.shell->redrawBackdrop();
        paintWindow (*open.shell, image, { image.getBounds() });
    }
}

void shellRepaint (benchmark::State& state) { paintShell (state, false); }
void shellRepaintRedrawn (benchmark::State& state) { paintShell (state, true); }

// One paint of the repeats view at its size in the editor, a feedback curve showing.
void repeatsViewPaint (benchmark::State& state)
{
    OpenEditor open;
    open.setDark (state.range (0) != 0);
    auto& content = open.echoEditor();
    content.holdTracker.held = &content.knob (ids::feedback);
    content.refresh();
    auto& view = content.repeatsView;
    juce::Image image (juce::Image::ARGB, view.getWidth(), view.getHeight(), true);
    for (auto _ : state)
    {
        juce::Graphics g (image);
        view.paintEntireComponent (g, false);
    }
}

// The editor's 50 ms tick: polling the theme, the time mode and the controls, feeding the view.
void editorTick (benchmark::State& state)
{
    OpenEditor open;
    auto& content = open.echoEditor();
    for (auto _ : state)
        content.refresh();
}

// One meter's refresh: its timer's work and the repaint of its part of the window.
void meterRefresh (benchmark::State& state)
{
    OpenEditor open;
    auto image = windowImage (open, (float) state.range (0) / 10.0f);
    paintWindow (*open.shell, image, { image.getBounds() });
    auto* meter = open.shell->getMeter (true);
    for (auto _ : state)
    {
        state.PauseTiming();
        open.playOneRefresh();
        state.ResumeTiming();
        if (meter->refresh())
        {
            // As the window gathers a refresh's repaints: one paint of all the changed parts.
            juce::RectangleList<int> area;
            for (const auto& r : meter->changedArea())
                area.add (open.shell->getLocalArea (meter, r).expanded (1));
            paintWindow (*open.shell, image, area);
        }
    }
}
} // namespace

BENCHMARK (shellRepaint)
    ->Name ("editor/shellRepaint")
    ->ArgsProduct ({ { 10, 25 }, { 0, 1 } })
    ->ArgNames ({ "scaleX10", "dark" })
    ->Unit (benchmark::kMillisecond);
BENCHMARK (shellRepaintRedrawn)
    ->Name ("editor/shellRepaintRedrawn")
    ->ArgsProduct ({ { 10, 25 }, { 0, 1 } })
    ->ArgNames ({ "scaleX10", "dark" })
    ->Unit (benchmark::kMillisecond);
BENCHMARK (repeatsViewPaint)
    ->Name ("editor/repeatsView608x224")
    ->Arg (0)
    ->Arg (1)
    ->ArgName ("dark")
    ->Unit (benchmark::kMillisecond);
BENCHMARK (editorTick)->Name ("editor/tick")->Unit (benchmark::kMicrosecond);
BENCHMARK (meterRefresh)
    ->Name ("editor/meterRefresh")
    ->Arg (10)
    ->Arg (25)
    ->ArgName ("scaleX10")
    ->Unit (benchmark::kMillisecond);

int main (int argc, char** argv) { return runBenchmarksInTemporaryHome (argc, argv, "zu-bench-home"); }
