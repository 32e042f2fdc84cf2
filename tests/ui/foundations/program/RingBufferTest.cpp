/*
 * Checks a fixed-capacity ring buffer. Appends fill free slots until the buffer is full, then
 * overwrite the oldest slot in place. head is the index of the oldest value, and elements lists
 * the values oldest first. keep filters and compacts so that head is 0 again; removeAll empties
 * the buffer but keeps its memory. Equality compares capacity and contents, not the layout, and a
 * copy shares nothing with its original.
 */
#include "ui/foundations/program/RingBuffer.h"

#include <gtest/gtest.h>

#include <string>

namespace ring_buffer_test {

// Builds a buffer by appending the values in order, so more values than the capacity wrap around.
RingBuffer<int> filled(int64_t capacity, std::initializer_list<int> values) {
  RingBuffer<int> buffer(capacity);
  for (const int value : values) {
    buffer.append(value);
  }
  return buffer;
}

TEST(RingBufferTest, KeepsTheNewestValuesAndOverwritesTheOldest) {
  const RingBuffer<int> empty(3);
  EXPECT_TRUE(empty.isEmpty());
  EXPECT_TRUE(empty.elements().empty());
  EXPECT_EQ(empty.last(), std::nullopt);
  EXPECT_EQ(empty.count(), 0);

  const RingBuffer<int> partial = filled(3, {1, 2});
  EXPECT_EQ(partial.elements(), (std::vector<int>{1, 2}));
  EXPECT_EQ(partial.last(), 2);
  EXPECT_EQ(partial.head(), 0);

  const RingBuffer<int> wrapped = filled(3, {1, 2, 3, 4, 5});
  EXPECT_EQ(wrapped.elements(), (std::vector<int>{3, 4, 5}));
  EXPECT_EQ(wrapped.last(), 5);
  EXPECT_EQ(wrapped.count(), 3);
  // Values 1, 2 and 3 fill slots 0 to 2, then 4 and 5 overwrite slots 0 and 1, so the oldest
  // value, 3, sits in slot 2.
  EXPECT_EQ(wrapped.head(), 2);
  EXPECT_FALSE(wrapped.isEmpty());

  RingBuffer<int> single(1);
  for (const int value : {7, 8, 9}) {
    single.append(value);
    EXPECT_EQ(single.elements(), (std::vector<int>{value}));
    EXPECT_EQ(single.last(), value);
    EXPECT_EQ(single.head(), 0);
  }
}

TEST(RingBufferTest, KeepFiltersOldestFirstAndTheBufferFillsUpAgain) {
  RingBuffer<int> buffer = filled(3, {1, 2, 3, 4, 5});
  std::vector<int> seen;
  buffer.keep([&](int value) {
    seen.push_back(value);
    return value > 3;
  });
  // keep visits values oldest first and leaves the kept ones packed from slot 0, so head is 0 and
  // the capacity is unchanged.
  EXPECT_EQ(seen, (std::vector<int>{3, 4, 5}));
  EXPECT_EQ(buffer.elements(), (std::vector<int>{4, 5}));
  EXPECT_EQ(buffer.head(), 0);
  EXPECT_EQ(buffer.capacity(), 3);
  buffer.append(6);
  EXPECT_EQ(buffer.elements(), (std::vector<int>{4, 5, 6}));
  buffer.append(7);
  EXPECT_EQ(buffer.elements(), (std::vector<int>{5, 6, 7}));
  EXPECT_EQ(buffer.last(), 7);

  buffer.keep([](int) { return false; });
  EXPECT_TRUE(buffer.isEmpty());
  EXPECT_EQ(buffer.last(), std::nullopt);
}

TEST(RingBufferTest, EqualityComparesCapacityAndElementsOldestFirst) {
  // Four values in capacity 3 wrap to head 1 but hold 1, 2, 3, so they equal the unwrapped buffer.
  EXPECT_EQ(filled(3, {1, 2, 3}), filled(3, {0, 1, 2, 3}));
  EXPECT_NE(filled(3, {1, 2, 3}), filled(4, {1, 2, 3}));
  EXPECT_NE(filled(3, {1, 2, 3}), filled(3, {2, 3, 1}));
  EXPECT_EQ(RingBuffer<int>(2), RingBuffer<int>(2));
}

TEST(RingBufferTest, RemoveAllEmptiesAndTheNextAppendLandsAtTheStart) {
  RingBuffer<int> buffer = filled(3, {1, 2, 3, 4});
  buffer.removeAll();
  EXPECT_TRUE(buffer.isEmpty());
  EXPECT_EQ(buffer.head(), 0);
  // removeAll keeps the reserved memory, and the next value is appended at slot 0 of a storage
  // that holds only it.
  EXPECT_GE(buffer.storage().capacity(), 3u);
  buffer.append(9);
  EXPECT_EQ(buffer.storage(), (std::vector<int>{9}));
  EXPECT_EQ(buffer.elements(), (std::vector<int>{9}));
}

TEST(RingBufferTest, AppendingToAFullBufferOverwritesInPlace) {
  RingBuffer<std::string> buffer(4);
  const size_t reserved = buffer.storage().capacity();
  EXPECT_GE(reserved, 4u);
  for (int index = 0; index < 4; ++index) {
    buffer.append(std::to_string(index));
  }
  // Once the buffer is full, appending assigns into existing slots, so the storage's address and
  // capacity never change.
  const std::string* storage = buffer.storage().data();
  for (int index = 4; index < 100; ++index) {
    buffer.append(std::to_string(index));
    EXPECT_EQ(buffer.storage().data(), storage);
    EXPECT_EQ(buffer.storage().capacity(), reserved);
  }
  EXPECT_EQ(buffer.elements(), (std::vector<std::string>{"96", "97", "98", "99"}));
}

TEST(RingBufferTest, ACopyIsIndependent) {
  RingBuffer<int> original = filled(3, {1, 2, 3});
  RingBuffer<int> copy = original;
  copy.append(4);
  EXPECT_EQ(original.elements(), (std::vector<int>{1, 2, 3}));
  EXPECT_EQ(copy.elements(), (std::vector<int>{2, 3, 4}));
}

}  // namespace ring_buffer_test
