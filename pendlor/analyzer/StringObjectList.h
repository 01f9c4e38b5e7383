#pragma once

// The class library's string list with an object beside each text, as the element lists and
// the sensor lists use it. The object type says who owns it: a unique_ptr item owns its
// object, a raw pointer only refers to one.

#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "pendlor/foundation/SysUtils.h"

namespace pendlor::analyzer {

template <typename T>
class TStringObjectList {
public:
  struct TItem {
    std::u16string Text;
    T Object{};
  };

  int Count() const { return static_cast<int>(fItems.size()); }
  bool ValidIndex(int index) const { return index >= 0 && index < Count(); }
  const std::u16string& Strings(int index) const { return fItems.at(static_cast<size_t>(index)).Text; }
  T& Objects(int index) { return fItems.at(static_cast<size_t>(index)).Object; }
  const T& Objects(int index) const { return fItems.at(static_cast<size_t>(index)).Object; }
  std::vector<TItem>& Items() { return fItems; }
  const std::vector<TItem>& Items() const { return fItems; }

  int Add(std::u16string text, T object = T{}) {
    fItems.push_back(TItem{std::move(text), std::move(object)});
    return Count() - 1;
  }
  void Clear() { fItems.clear(); }
  // The first item whose text equals S without regard to case, as the class library looks up;
  // -1 when there is none.
  int IndexOf(std::u16string_view s) const {
    for (int i = 0; i < Count(); ++i)
      if (foundation::SameText(fItems[static_cast<size_t>(i)].Text, s)) return i;
    return -1;
  }
  // The same with case counting.
  int IndexOfExact(std::u16string_view s) const {
    for (int i = 0; i < Count(); ++i)
      if (fItems[static_cast<size_t>(i)].Text == s) return i;
    return -1;
  }

private:
  std::vector<TItem> fItems;
};

} // namespace pendlor::analyzer
