#pragma once

// The growable list of the signal-file writer and reader.

#include <cstddef>
#include <utility>
#include <vector>

namespace zent::legacy {

template <typename T>
class ArrayList {
public:
  explicit ArrayList(size_t initialCapacity) : initialCapacity(initialCapacity) { items.reserve(initialCapacity); }

  // The index of the new entry.
  size_t addEntry(const T& item) {
    items.push_back(item);
    return items.size() - 1;
  }
  size_t addEntry(T&& item) {
    items.push_back(std::move(item));
    return items.size() - 1;
  }

  // Removes the first entry equal to item; false when there is none.
  bool remove(const T& item) {
    for (auto it = items.begin(); it != items.end(); ++it) {
      if (*it == item) {
        items.erase(it);
        return true;
      }
    }
    return false;
  }

  void clear() {
    items.clear();
    items.shrink_to_fit();
    items.reserve(initialCapacity);
  }

  size_t size() const { return items.size(); }
  bool empty() const { return items.empty(); }
  T& operator[](size_t i) { return items[i]; }
  const T& operator[](size_t i) const { return items[i]; }
  auto begin() { return items.begin(); }
  auto end() { return items.end(); }
  auto begin() const { return items.begin(); }
  auto end() const { return items.end(); }

private:
  size_t initialCapacity;
  std::vector<T> items;
};

} // namespace zent::legacy
