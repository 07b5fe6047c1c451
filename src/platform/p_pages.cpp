#include "platform/p_pages.h"

#include <sys/mman.h>

namespace {
constexpr size_t largePage = size_t(2) << 20;
}  // namespace

uint8_t* mapLargePages(size_t bytes, size_t& length) {
  length = (bytes + largePage - 1) & ~(largePage - 1);
  // one page more than asked, so that a 2 MB boundary lies inside; the rest is given back
  const size_t span = length + largePage;
  void* raw = ::mmap(nullptr, span, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
  if (raw == MAP_FAILED) return nullptr;
  const uintptr_t from = reinterpret_cast<uintptr_t>(raw);
  const uintptr_t start = (from + largePage - 1) & ~uintptr_t(largePage - 1);
  if (start > from) ::munmap(raw, start - from);
  if (const size_t after = from + span - (start + length); after > 0)
    ::munmap(reinterpret_cast<void*>(start + length), after);
  ::madvise(reinterpret_cast<void*>(start), length, MADV_HUGEPAGE);   // a hint: fine if refused
  return reinterpret_cast<uint8_t*>(start);
}

void unmapLargePages(void* at, size_t length) {
  if (at) ::munmap(at, length);
}
