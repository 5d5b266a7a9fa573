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

// A message or a repaint that asks the display server something reads, with the answer, the
// events that came in meanwhile: they wait in the display connection's own queue, where the
// poll that wakes their handler does not see them, until the next event arrives on the socket
// (a click whose press came in that way stayed unseen until the pointer moved again). Each
// handler takes only what is there, so calling them all once more costs nothing when nothing
// waits.
void HostDrivenLoop::deliverWhatTheConnectionsHold()
{
    for (const int fd : juce::LinuxEventLoopInternal::getRegisteredFds())
        juce::LinuxEventLoopInternal::invokeEventLoopCallbackForFd (fd);
}
} // namespace lv2
