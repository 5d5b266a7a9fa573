// The framework's Linux windowing needs its X11 declarations.
#define JUCE_GUI_BASICS_INCLUDE_XHEADERS 1

#include "formats/lv2/MessageLoop.h"

#include <juce_gui_basics/juce_gui_basics.h>

namespace juce
{
// The framework's Linux event loop (juce_events): delivers what is waiting; unless told to return
// when nothing is, waits for the next message or event on its descriptors first.
bool dispatchNextMessageOnSystemQueue (bool returnIfNoPendingMessages);
} // namespace juce

namespace lv2
{
namespace
{
constexpr int waitForStart = 10000; // ms
} // namespace

MessageThread::MessageThread() : juce::Thread ("ZU messages") { start(); }

MessageThread::~MessageThread() { stop(); }

void MessageThread::start()
{
    if (isThreadRunning())
        return;
    started.reset();
    startThread (Priority::high);
    started.wait (waitForStart);
}

void MessageThread::stop()
{
    if (! isThreadRunning())
        return;
    signalThreadShouldExit();
    // A message of no content ends the wait, and the loop sees that it is to stop.
    juce::MessageManager::callAsync ([] {});
    stopThread (-1);
}

void MessageThread::run()
{
    juce::MessageManager::getInstance()->setCurrentThreadAsMessageThread();
    // The display connection belongs to the message thread, and its events wake the wait too.
    juce::XWindowSystem::getInstance();
    started.signal();

    while (! threadShouldExit())
        juce::dispatchNextMessageOnSystemQueue (false);
}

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
