#pragma once

#include <cstddef>
#include <vector>

// Hints to the kernel about large buffers that are about to be filled.
namespace MemoryAdvice {

// Asks for large pages behind the bytes from `start` on: a buffer of tens of
// megabytes that is filled once then costs a few faults instead of one per
// small page. Only the whole large pages inside the range are affected, and
// buffers below a few megabytes are left alone. A hint only: where the system
// has no such pages nothing changes.
void preferLargePages(const void* start, size_t bytes);

// The same for the room a vector has reserved beyond its elements.
template <typename Item>
void preferLargePagesForReserved(const std::vector<Item>& items) {
  preferLargePages(items.data() + items.size(), (items.capacity() - items.size()) * sizeof(Item));
}

}  // namespace MemoryAdvice
