#include "base/MemoryAdvice.h"

#include <sys/mman.h>

#include <cstdint>

namespace MemoryAdvice {

namespace {

// The large page size on x86-64 and most 64-bit ARM systems.
constexpr uintptr_t largePage = uintptr_t{2} << 20;
// Below this a buffer holds at most one whole large page: not worth a call.
constexpr size_t smallestAdvised = 4 * largePage;

}  // namespace

void preferLargePages(const void* start, size_t bytes) {
#ifdef MADV_HUGEPAGE
  if (start == nullptr || bytes < smallestAdvised) {
    return;
  }
  const auto begin = reinterpret_cast<uintptr_t>(start);
  const uintptr_t first = (begin + largePage - 1) & ~(largePage - 1);
  const uintptr_t last = (begin + bytes) & ~(largePage - 1);
  if (last > first) {
    // Advice that is refused changes nothing, so the result is not needed.
    (void)::madvise(reinterpret_cast<void*>(first), last - first, MADV_HUGEPAGE);
  }
#else
  (void)start;
  (void)bytes;
#endif
}

}  // namespace MemoryAdvice
