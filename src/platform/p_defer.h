// Work posted to run once the current event has been handled, in the message loop.
#pragma once
#include <functional>
#include <memory>

void postCall(std::function<void()> fn);
// the same after a number of milliseconds
void postCall(std::function<void()> fn, int delayMs);

// Frees an object once the current event has been handled: an object whose own event is running
// (a timer in its handler) cannot be freed inside it. The posted call owns the object, so one the
// message loop never reaches (the program ends first) frees it as the loop's pending work goes.
template <class T>
void postDelete(T* object) {
  if (!object) return;
  postCall([owned = std::shared_ptr<T>(object)]() mutable { owned.reset(); });
}
