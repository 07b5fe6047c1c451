// A one-shot delayed event: calls its event once from the message loop after its interval,
// logs what happened, keeps a failure of the event from spreading, and frees itself.
#pragma once
#include "services/r_base.h"

#include <cstdint>
#include <memory>
#include <vector>

class TTimer;

class TDelayedEvent : public TqvObject {
public:
  // starts the timer; the object frees itself once the event has run
  static TDelayedEvent* create(uint32_t interval, TNotifyEvent event);
  const char* className() const override { return "TDelayedEvent"; }

  std::unique_ptr<TTimer> timer;
  TNotifyEvent fevent;
  TObject* sender = nullptr;     // passed to the event; the object itself when none
  int32_t tag = 0;

  void doTimer(TTimer* t);
  // the full interval counts again from now
  void restart();
  // drops every event still waiting, unfired (the services end)
  static void dropAllPending();
  // how many events are waiting to fire (tests)
  static size_t pendingCount();
  // the events waiting to fire, oldest first (tests)
  static const std::vector<TDelayedEvent*>& pending();
  // the getTickCount() tick before which it cannot fire (see TTimer::dueAt)
  uint32_t dueAt() const;

private:
  bool firing = false;     // its event is running: it frees itself when that returns
  TDelayedEvent(uint32_t interval, TNotifyEvent event);
  ~TDelayedEvent() override;
};

// A delayed event whose sender goes before it fires does not run: the sender's destructor
// calls this (through forgetOnProcStack), so that the event never reaches a freed object.
void forgetDelayedSender(TObject* ob);
