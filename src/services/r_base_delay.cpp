#include "services/r_base_delay.h"

#include "platform/p_defer.h"
#include "platform/p_files.h"
#include "platform/p_window.h"

#include <algorithm>
#include <exception>
#include <vector>

namespace {
// the delayed events not yet fired, on the user-interface thread; never freed, since objects
// whose destructors ask it may outlive every other static at the program's end
std::vector<TDelayedEvent*>& pendingEvents() {
  static auto* events = new std::vector<TDelayedEvent*>();
  return *events;
}
}  // namespace

void forgetDelayedSender(TObject* ob) {
  if (!ob) return;
  for (TDelayedEvent* e : pendingEvents())
    if (e->sender == ob) {
      e->sender = nullptr;
      e->fevent = nullptr;
    }
}

// An event frees itself only when it fires, so one still waiting when the services end would be
// lost memory, and its handler belongs to a program that is closing: each is dropped unfired.
void TDelayedEvent::dropAllPending() {
  const std::vector<TDelayedEvent*> waiting = pendingEvents();
  for (TDelayedEvent* e : waiting)
    if (!e->firing) delete e;   // the destructor takes it off the list
}

size_t TDelayedEvent::pendingCount() { return pendingEvents().size(); }

const std::vector<TDelayedEvent*>& TDelayedEvent::pending() { return pendingEvents(); }

uint32_t TDelayedEvent::dueAt() const { return timer ? timer->dueAt() : 0; }

TDelayedEvent* TDelayedEvent::create(uint32_t interval, TNotifyEvent event) {
  return new TDelayedEvent(interval, std::move(event));
}

TDelayedEvent::TDelayedEvent(uint32_t interval, TNotifyEvent event) {
  log("TdelayedEvent create");
  delayActive = true;
  timer = std::make_unique<TTimer>();
  timer->setInterval(static_cast<int>(interval));
  timer->onTimer = [this](TTimer* t) { doTimer(t); };
  fevent = std::move(event);
  pendingEvents().push_back(this);
  timer->setEnabled(true);
}

TDelayedEvent::~TDelayedEvent() {
  auto& p = pendingEvents();
  p.erase(std::remove(p.begin(), p.end(), this), p.end());
}

void TDelayedEvent::restart() {
  timer->setEnabled(false);
  timer->setEnabled(true);
}

void TDelayedEvent::doTimer(TTimer*) {
  setproc("doTimer");
  // the timer is running this very call: it goes once the call has returned
  if (timer) {
    timer->setEnabled(false);
    postDelete(timer.release());
  }
  delayActive = false;
  firing = true;
  if (fevent) {
    std::string keyText = key.empty() ? std::string() : " key=" + key;
    std::string line = "TdelayedEvent trigger event";
    if (sender) line += std::string(" ") + sender->className();
    log(line + keyText);
    try {
      fevent(sender ? sender : this);
      log("TdelayedEvent event over");
    } catch (...) {
      log("TdelayedEvent failed " + std::string(sender ? sender->className() : "no sender") + keyText);
    }
  }
  setproc("");
  delete this;
}

// ---------------------------------------------------------------- the services object's forms

void Tos::delay(uint32_t milliseconds) {
  // the ticks gone by are counted, not compared with t + milliseconds: that sum wraps when the
  // tick count nears its end (every 49.7 days) and the wait would end at once
  uint32_t t = getTickCount();
  while (getTickCount() - t < milliseconds) {
  }
}

void Tos::delay(uint32_t milliseconds, TNotifyEvent event) { TDelayedEvent::create(milliseconds, std::move(event)); }

void Tos::delay(uint32_t milliseconds, TNotifyEvent event, const std::string& logHint) {
  TDelayedEvent::create(milliseconds, std::move(event))->key = logHint;
}

void Tos::delay(uint32_t milliseconds, TNotifyEvent event, TObject* sender) {
  TDelayedEvent::create(milliseconds, std::move(event))->sender = sender;
}

void Tos::delay(uint32_t milliseconds, TNotifyEvent event, TObject* sender, const std::string& logHint) {
  TDelayedEvent* d = TDelayedEvent::create(milliseconds, std::move(event));
  d->sender = sender;
  d->key = logHint;
}
