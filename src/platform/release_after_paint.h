#pragma once

#include <memory>
#include <utility>

// Lets go of what a screen has just replaced once the event loop has painted what replaced it, instead of at once:
// freeing a long list (a ticket's ten thousand lines, each with texts of its own) takes milliseconds that the
// operator would otherwise wait through before the new one shows. Without an application it goes at once.
void releaseHeldAfterPaint(std::shared_ptr<void> held);

template<typename T>
void releaseAfterPaint(T value)
{
    releaseHeldAfterPaint(std::make_shared<T>(std::move(value)));
}
