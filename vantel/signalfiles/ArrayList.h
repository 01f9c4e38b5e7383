#pragma once

// The growable list of the signal-file writer and reader. It grows by segments, each twice
// the size of the one before, and never moves what it holds: a long recording's indexes grow
// without copies and with few allocations, and references to entries stay valid.

#include <bit>
#include <cstddef>
#include <memory>
#include <utility>
#include <vector>

namespace zent::legacy {

template <typename T>
class ArrayList {
public:
  // The first segment holds initialCapacity entries, rounded up to a power of two.
  explicit ArrayList(size_t initialCapacity = 16)
      : shift(static_cast<unsigned>(std::bit_width(initialCapacity > 1 ? initialCapacity - 1 : 0))) {}
  ArrayList(ArrayList&& other) noexcept { *this = std::move(other); }
  ArrayList& operator=(ArrayList&& other) noexcept {
    shift = other.shift;
    count = std::exchange(other.count, 0);
    segments = std::move(other.segments);
    other.segments.clear();
    tail = std::exchange(other.tail, nullptr);
    tailStart = std::exchange(other.tailStart, 0);
    tailSize = std::exchange(other.tailSize, 0);
    return *this;
  }

  // The index of the new entry.
  size_t addEntry(const T& item) {
    next() = item;
    return count++;
  }
  size_t addEntry(T&& item) {
    next() = std::move(item);
    return count++;
  }

  // Removes the first entry equal to item; false when there is none.
  bool remove(const T& item) {
    for (size_t i = 0; i < count; ++i) {
      if ((*this)[i] == item) {
        for (size_t k = i + 1; k < count; ++k) (*this)[k - 1] = std::move((*this)[k]);
        (*this)[--count] = T();
        return true;
      }
    }
    return false;
  }

  void clear() {
    segments.clear();
    count = 0;
    tail = nullptr;
    tailStart = tailSize = 0;
  }

  size_t size() const { return count; }
  bool empty() const { return count == 0; }
  T& operator[](size_t i) {
    const auto [segment, offset] = locate(i);
    return segments[segment][offset];
  }
  const T& operator[](size_t i) const {
    const auto [segment, offset] = locate(i);
    return segments[segment][offset];
  }

  template <typename List, typename Value>
  class Iterator {
  public:
    Iterator(List* list, size_t index) : list(list), index(index) {}
    Value& operator*() const { return (*list)[index]; }
    Iterator& operator++() {
      ++index;
      return *this;
    }
    bool operator==(const Iterator& other) const { return index == other.index; }
    bool operator!=(const Iterator& other) const { return index != other.index; }

  private:
    List* list;
    size_t index;
  };
  auto begin() { return Iterator<ArrayList, T>(this, 0); }
  auto end() { return Iterator<ArrayList, T>(this, count); }
  auto begin() const { return Iterator<const ArrayList, const T>(this, 0); }
  auto end() const { return Iterator<const ArrayList, const T>(this, count); }

private:
  // Segment k holds 2^(shift + k) entries and starts at entry (2^k - 1) * 2^shift.
  std::pair<size_t, size_t> locate(size_t i) const {
    const size_t segment = static_cast<size_t>(std::bit_width((i >> shift) + 1)) - 1;
    return {segment, i - (((size_t(1) << segment) - 1) << shift)};
  }
  // The slot of the entry at count: in the last segment used, else found and made.
  T& next() {
    const size_t offset = count - tailStart;  // wraps when count is below the segment
    if (offset < tailSize) return tail[offset];
    const auto [segment, at] = locate(count);
    // Entries are assigned as they are added, so a segment is left uninitialised until then.
    if (segment == segments.size()) segments.emplace_back(new T[size_t(1) << (shift + segment)]);
    tail = segments[segment].get();
    tailStart = count - at;
    tailSize = size_t(1) << (shift + segment);
    return tail[at];
  }

  unsigned shift = 4;
  size_t count = 0;
  std::vector<std::unique_ptr<T[]>> segments;
  // The segment that takes the next entries.
  T* tail = nullptr;
  size_t tailStart = 0;
  size_t tailSize = 0;
};

} // namespace zent::legacy
