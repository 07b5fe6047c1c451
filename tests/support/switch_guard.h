// Puts a process-wide switch (a drawing path, the processor's wide lanes, a size limit) back as
// it was when the scope ends, however it ends: a failing assertion returns from the test early,
// and the tests after it must not run on the other path.
#pragma once

template <class Value>
class SwitchGuard {
public:
  SwitchGuard(Value was, void (*set)(Value)) : was_(was), set_(set) {}
  ~SwitchGuard() { set_(was_); }
  SwitchGuard(const SwitchGuard&) = delete;
  SwitchGuard& operator=(const SwitchGuard&) = delete;
  // the value the switch had when the guard was made
  Value was() const { return was_; }

private:
  Value was_;
  void (*set_)(Value);
};
