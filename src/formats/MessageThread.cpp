// The framework's Linux windowing needs its X11 declarations.
#define JUCE_GUI_BASICS_INCLUDE_XHEADERS 1

#include "formats/MessageThread.h"

#include <juce_gui_basics/juce_gui_basics.h>

namespace formats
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
} // namespace formats
