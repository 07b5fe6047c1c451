// Work posted to run once the current event has been handled, in the message loop.
#pragma once
#include <functional>

void postCall(std::function<void()> fn);
// the same after a number of milliseconds
void postCall(std::function<void()> fn, int delayMs);
