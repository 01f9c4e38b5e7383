/*
 * Keeps texts in a vector, optionally sorted by CompareText, and splits delimited text into items.
 * The split items enter the list through Add, so a sorted list stays in order while it is being
 * filled.
 */
#include "pendlor/foundation/StringList.h"

#include <algorithm>

#include "pendlor/foundation/SysUtils.h"

namespace pendlor::foundation {

int TStringList::Add(const std::u16string& s) {
  if (!fSorted) {
    fItems.push_back(s);
    return Count() - 1;
  }
  // An equal entry goes behind those already there: adding "b" to "A", "B", "C" gives index 2.
  const auto at = std::upper_bound(fItems.begin(), fItems.end(), s,
                                   [](const std::u16string& a, const std::u16string& b) { return CompareText(a, b) < 0; });
  return static_cast<int>(fItems.insert(at, s) - fItems.begin());
}

// The index must lie between 0 and Count() - 1; erase does not check it.
void TStringList::Delete(int index) { fItems.erase(fItems.begin() + index); }

int TStringList::IndexOf(std::u16string_view s) const {
  // A linear search does not depend on the order, which ReplaceItems may break while fSorted is
  // set.
  for (size_t i = 0; i < fItems.size(); ++i)
    if (SameText(fItems[i], s)) return static_cast<int>(i);
  return -1;
}

void TStringList::SetSorted(bool sorted) {
  if (sorted && !fSorted) Sort();
  fSorted = sorted;
}

void TStringList::Sort() {
  std::stable_sort(fItems.begin(), fItems.end(),
                   [](const std::u16string& a, const std::u16string& b) { return CompareText(a, b) < 0; });
}

void TStringList::SetCommaText(std::u16string_view text) { SetDelimitedText(text, u',', u'"'); }

void TStringList::SetDelimitedText(std::u16string_view text, char16_t delimiter, char16_t quote) {
  Clear();
  for (auto& item : SplitDelimitedText(text, delimiter, quote)) Add(item);
}

std::vector<std::u16string> SplitDelimitedText(std::u16string_view text, char16_t delimiter, char16_t quote) {
  // Without a NUL, find gives npos and substr keeps the whole text.
  text = text.substr(0, text.find(u'\0'));
  std::vector<std::u16string> items;
  size_t p = 0;
  const size_t n = text.size();
  auto skipBlanks = [&] {
    while (p < n && IsBlankOrControl(text[p])) ++p;
  };
  skipBlanks();
  while (p < n) {
    std::u16string item;
    if (text[p] == quote) {
      ++p;
      while (p < n) {
        if (text[p] == quote) {
          // Inside quotes "a""b" yields a"b. A quote that is not closed takes the rest of the text
          // into the item.
          if (p + 1 < n && text[p + 1] == quote) {
            item += quote;
            p += 2;
            continue;
          }
          ++p;
          break;
        }
        item += text[p++];
      }
    } else {
      const size_t start = p;
      while (p < n && !IsBlankOrControl(text[p]) && text[p] != delimiter) ++p;
      item.assign(text.substr(start, p - start));
    }
    items.push_back(std::move(item));
    skipBlanks();
    if (p < n && text[p] == delimiter) {
      // "a," gives "a" and an empty item, but "a, " gives just "a", since the delimiter is not the
      // last character. In "a,,b" the empty middle item comes from the unquoted branch, which
      // stops at once on the second comma.
      if (p + 1 == n) items.emplace_back();
      do ++p;
      while (p < n && IsBlankOrControl(text[p]));
    }
  }
  return items;
}

} // namespace pendlor::foundation
