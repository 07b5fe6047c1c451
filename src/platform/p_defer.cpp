/*
 * Queues a function as a single-shot timer on the application object, or runs it at once, whatever
 * the delay, when no application object exists.
 */
#include "platform/p_defer.h"
#include "platform/p_window.h"

#include <QCoreApplication>
#include <QTimer>

void postCall(std::function<void()> fn) {
  if (!fn) return;
  if (!QCoreApplication::instance()) {
    fn();
    return;
  }
  QTimer::singleShot(0, QCoreApplication::instance(), [f = std::move(fn)] { f(); });
}

void postCall(std::function<void()> fn, int delayMs) {
  if (!fn) return;
  if (!QCoreApplication::instance()) {
    fn();
    return;
  }
  QTimer::singleShot(delayMs > 0 ? delayMs : 0, QCoreApplication::instance(), [f = std::move(fn)] { f(); });
}
