#include "formats/lv2/MessageLoop.h"

#include <juce_events/juce_events.h>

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
}
} // namespace lv2
