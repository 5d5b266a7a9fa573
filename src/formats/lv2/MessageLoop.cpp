#include "formats/lv2/MessageLoop.h"

#include <juce_events/juce_events.h>
#include <juce_events/native/juce_linux_EventLoopInternal.h>

namespace lv2
{
HostDrivenLoop::HostDrivenLoop()
{
    messageThread->stop();
    juce::MessageManager::getInstance()->setCurrentThreadAsMessageThread();
}

HostDrivenLoop::~HostDrivenLoop() { messageThread->start(); }

void HostDrivenLoop::deliverPendingMessages()
{
    juce::MessageManager::getInstance()->setCurrentThreadAsMessageThread();
    while (juce::dispatchNextMessageOnSystemQueue (true))
    {}
    deliverWhatTheConnectionsHold();
}

// A round trip to the display server made outside the handler of its connection (the window
// asking whether it has the focus, a timer asking where the pointer is) reads, with its answer,
// the events that came in meanwhile: they wait in the connection's own queue, where the poll that
// wakes the handler does not see them, until something more arrives on the socket. Keys typed
// into a box just opened, or the press and release of a click, stayed unseen that way until the
// pointer moved again. Each handler takes only what is there, so calling them all once more
// costs nothing when nothing waits.
void HostDrivenLoop::deliverWhatTheConnectionsHold()
{
    for (const int fd : juce::LinuxEventLoopInternal::getRegisteredFds())
        juce::LinuxEventLoopInternal::invokeEventLoopCallbackForFd (fd);
}
} // namespace lv2
