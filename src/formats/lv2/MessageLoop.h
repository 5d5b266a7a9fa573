#pragma once

#include <juce_events/juce_events.h>

namespace lv2
{
// The framework's message loop inside a host that knows nothing of it. Until an interface opens,
// a thread of its own delivers the messages; it waits for them. (The framework's thread for this
// asks for messages a thousand times a second whether any came or not: each time, on a core the
// audio shares, it took that core from the audio thread for some microseconds.)
class MessageThread : private juce::Thread
{
public:
    MessageThread();
    ~MessageThread() override;

    void start();
    void stop();

private:
    void run() override;

    juce::WaitableEvent started;
};

// While an interface is open, the host's interface thread is the message thread and the host's
// idle calls deliver the messages; once the last interface has gone, the thread of its own again.
class HostDrivenLoop
{
public:
    HostDrivenLoop();
    ~HostDrivenLoop();

    // Delivers every message waiting, and returns.
    void deliverPendingMessages();

private:
    juce::SharedResourcePointer<MessageThread> messageThread;
};
} // namespace lv2
