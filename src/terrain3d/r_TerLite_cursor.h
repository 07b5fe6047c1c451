// Lookups in the terrain model keep where they last read (a tile, a block of posts, the
// surface of a cell), so that the next lookup nearby is quick. The model is asked from several
// threads at once (an analysis pass's workers, and the window's thread meanwhile), so each
// thread keeps its own: the thread that made the object uses the copy the object holds, at the
// cost of one compare, and any other thread a copy of its own, kept by that thread and found
// by the object's serial number.
#pragma once
#include <cstdint>
#include <memory>
#include <unordered_map>

namespace terCursor {
// the calling thread, told apart from every other running thread
inline const void* callingThread() { return __builtin_thread_pointer(); }
// a number no other object of the run has
uint64_t nextSerial();
}  // namespace terCursor

template <class Cursor>
class perThreadCursor {
public:
  perThreadCursor() = default;
  perThreadCursor(const perThreadCursor&) = delete;
  perThreadCursor& operator=(const perThreadCursor&) = delete;
  // the calling thread's cursor
  Cursor& get() { return owner_ == terCursor::callingThread() ? own_ : other(); }

private:
  Cursor own_;
  const void* owner_ = terCursor::callingThread();
  const uint64_t serial_ = terCursor::nextSerial();
  Cursor& other() {
    struct kept {
      std::unordered_map<uint64_t, std::unique_ptr<Cursor>> bySerial;
      uint64_t lastSerial = 0;
      Cursor* last = nullptr;
    };
    thread_local kept k;
    if (k.last && k.lastSerial == serial_) return *k.last;
    auto found = k.bySerial.find(serial_);
    if (found == k.bySerial.end()) {
      // the cursors of objects gone since are dropped now and then; a thread that lives on
      // (most end with their pass) would otherwise keep one for every model it ever asked
      if (k.bySerial.size() >= 256) k.bySerial.clear();
      found = k.bySerial.emplace(serial_, std::make_unique<Cursor>()).first;
    }
    k.lastSerial = serial_;
    k.last = found->second.get();
    return *k.last;
  }
};
