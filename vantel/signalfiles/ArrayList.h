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
  // The first segment holds initialCapacity entries (at least one).
  explicit ArrayList(size_t initialCapacity = 16) : first(initialCapacity > 0 ? initialCapacity : 1) {}

  // The index of the new entry.
  size_t addEntry(const T& item) {
    slot(count) = item;
    return count++;
  }
  size_t addEntry(T&& item) {
    slot(count) = std::move(item);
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
  // Segment k holds first * 2^k entries and starts at entry first * (2^k - 1).
  std::pair<size_t, size_t> locate(size_t i) const {
    const size_t units = i / first + 1;
    const size_t segment = static_cast<size_t>(std::bit_width(units)) - 1;
    return {segment, i - first * ((size_t(1) << segment) - 1)};
  }
  T& slot(size_t i) {
    const auto [segment, offset] = locate(i);
    // Entries are assigned as they are added, so the segment is left uninitialised until then.
    if (segment == segments.size()) segments.emplace_back(new T[first << segment]);
    return segments[segment][offset];
  }

  size_t first;
  size_t count = 0;
  std::vector<std::unique_ptr<T[]>> segments;
};

} // namespace zent::legacy
