// The program's operator new and delete, counting bytes held. Sizes are the allocator's usable
// sizes, taken the same way on both sides, so every free undoes exactly its allocation. The
// counts are shared by all threads: a background thread's allocations count too, which only
// ever makes a bound harder to meet.
#include "counted_new.h"

#include <atomic>
#include <cstdlib>
#include <malloc.h>
#include <new>

namespace {
std::atomic<int64_t> held{0};
std::atomic<int64_t> peakHeld{0};
std::atomic<int64_t> largestRequest{0};
std::atomic<int64_t> refusedRequest{0};
std::atomic<int64_t> requestLimit{0};   // 0: no limit
int64_t heldAtStart = 0;

void raise(std::atomic<int64_t>& to, int64_t v) {
  int64_t was = to.load(std::memory_order_relaxed);
  while (v > was && !to.compare_exchange_weak(was, v, std::memory_order_relaxed)) {
  }
}

void* take(std::size_t n) {
  const auto size = static_cast<int64_t>(n);
  const int64_t limit = requestLimit.load(std::memory_order_relaxed);
  if (limit > 0) {
    raise(largestRequest, size);
    if (size > limit) {
      raise(refusedRequest, size);
      return nullptr;
    }
  }
  void* p = std::malloc(n ? n : 1);
  if (p) {
    const auto usable = static_cast<int64_t>(malloc_usable_size(p));
    raise(peakHeld, held.fetch_add(usable, std::memory_order_relaxed) + usable);
  }
  return p;
}

void give(void* p) {
  if (!p) return;
  held.fetch_sub(static_cast<int64_t>(malloc_usable_size(p)), std::memory_order_relaxed);
  std::free(p);
}
}  // namespace

void startWatch(int64_t limit) {
  heldAtStart = held.load();
  peakHeld.store(heldAtStart);
  largestRequest.store(0);
  refusedRequest.store(0);
  requestLimit.store(limit);
}

TallocWatch stopWatch() {
  requestLimit.store(0);
  TallocWatch w;
  w.peak = peakHeld.load() - heldAtStart;
  w.largest = largestRequest.load();
  w.refused = refusedRequest.load();
  return w;
}

void* operator new(std::size_t n) {
  if (void* p = take(n)) return p;
  throw std::bad_alloc();
}
void* operator new[](std::size_t n) { return ::operator new(n); }
void* operator new(std::size_t n, const std::nothrow_t&) noexcept { return take(n); }
void* operator new[](std::size_t n, const std::nothrow_t&) noexcept { return take(n); }
void operator delete(void* p) noexcept { give(p); }
void operator delete[](void* p) noexcept { give(p); }
void operator delete(void* p, std::size_t) noexcept { give(p); }
void operator delete[](void* p, std::size_t) noexcept { give(p); }
void operator delete(void* p, const std::nothrow_t&) noexcept { give(p); }
void operator delete[](void* p, const std::nothrow_t&) noexcept { give(p); }
