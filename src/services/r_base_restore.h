// A value put back as it was when the scope that changed it ends, however it ends (a return
// or an exception): for a field or a callback that one call sets for its own while.
#pragma once

template <class T>
class TrestoreOnExit {
public:
  explicit TrestoreOnExit(T& field) : field_(field), saved_(field) {}
  ~TrestoreOnExit() { field_ = saved_; }
  TrestoreOnExit(const TrestoreOnExit&) = delete;
  TrestoreOnExit& operator=(const TrestoreOnExit&) = delete;
  // the value as it was, which goes back at the end
  const T& saved() const { return saved_; }

private:
  T& field_;
  T saved_;
};
