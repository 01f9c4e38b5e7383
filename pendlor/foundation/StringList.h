#pragma once

// The class library's string list, as far as the program uses it: an ordered list of texts that
// can be kept sorted without regard to case, with its delimited-text splitting.

#include <cstddef>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace pendlor::foundation {

class TStringList {
public:
  TStringList() = default;
  TStringList(std::initializer_list<std::u16string> items) : fItems(items) {}
  virtual ~TStringList() = default;
  TStringList(const TStringList&) = default;
  TStringList& operator=(const TStringList&) = default;

  int Count() const { return static_cast<int>(fItems.size()); }
  bool Empty() const { return fItems.empty(); }
  const std::u16string& operator[](int index) const { return fItems.at(static_cast<size_t>(index)); }
  std::u16string& operator[](int index) { return fItems.at(static_cast<size_t>(index)); }
  const std::vector<std::u16string>& Items() const { return fItems; }

  // Appends, or inserts at the sorted place while the list is sorted; returns the index.
  int Add(const std::u16string& s);
  void Clear() { fItems.clear(); }
  // Puts the items in place of the entries, in their order (a sorted list is not re-sorted).
  void ReplaceItems(std::vector<std::u16string> items) { fItems = std::move(items); }
  void Delete(int index);
  // Index of the first entry equal to s without regard to case, -1 when none.
  int IndexOf(std::u16string_view s) const;

  bool Sorted() const { return fSorted; }
  // Switching sorting on sorts the list (without regard to case, equal entries kept in order).
  void SetSorted(bool sorted);
  void Sort();

  // Replaces the entries by the items of a comma text: items separated by commas or blanks,
  // double quotes group (a doubled quote inside stands for one).
  void SetCommaText(std::u16string_view text);
  void SetDelimitedText(std::u16string_view text, char16_t delimiter, char16_t quote);

  bool operator==(const TStringList& other) const { return fItems == other.fItems; }

protected:
  std::vector<std::u16string> fItems;
  bool fSorted = false;
};

// The class library's delimited-text rule: blanks and control characters around items are
// skipped, an item ends at the delimiter or a blank, a quoted item may hold both, and a
// delimiter at the very end gives one more, empty item. The text ends at a NUL character.
std::vector<std::u16string> SplitDelimitedText(std::u16string_view text, char16_t delimiter, char16_t quote);

} // namespace pendlor::foundation
