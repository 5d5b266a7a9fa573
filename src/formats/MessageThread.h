#pragma once

#include <juce_events/juce_events.h>

namespace juce
{
// The framework's Linux event loop (juce_events): delivers what is waiting; unless told to return
// when nothing is, waits for the next message or event on its descriptors first.
bool dispatchNextMessageOnSystemQueue (bool returnIfNoPendingMessages);
} // namespace juce

namespace formats
{
// The framework's message loop inside a host that knows nothing of it: until the host's own loop
// takes over (an interface opens), this thread delivers the messages, and it waits for them. (The
// framework's own thread for this asks for messages a thousand times a second whether any came or
// not: each time, on a core the audio shares, it took that core from the audio thread for some
// microseconds.) One for the process, shared by every instance (juce::SharedResourcePointer).
//
// While it waits, the framework's event loop holds the lock of its descriptors: whoever is to
// take the messages over stops this thread first.
class MessageThread : private juce::Thread
{
public:
    MessageThread();
    ~MessageThread() override;

    void start();
    void stop();
    bool isRunning() const noexcept { return isThreadRunning(); }

private:
    void run() override;

    juce::WaitableEvent started;
};
} // namespace formats
