#pragma once

#include "formats/MessageThread.h"

#include <juce_events/juce_events.h>

namespace lv2
{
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
    static void deliverWhatTheConnectionsHold();

    juce::SharedResourcePointer<formats::MessageThread> messageThread;
};
} // namespace lv2
