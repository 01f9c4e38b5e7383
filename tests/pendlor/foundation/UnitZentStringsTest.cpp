/*
 * Pins down the string helpers through small input and output tables: copying, padding, trimming,
 * log line flattening, file name and path handling, splitting, and a duplicate check on a list.
 * Most of the cases sit at the edges, such as empty text, counts past the end and delimiters at
 * either end. Results that are passed in by reference are often filled with "junk" first, which
 * proves that the call replaces them even when there is nothing to return. The list tests also fix
 * side effects, since the duplicate check leaves its list sorted.
 */
#include "pendlor/foundation/UnitZentStrings.h"

#include <gtest/gtest.h>

#include "pendlor/foundation/SysUtils.h"
#include "platform/process/Utf16.h"

namespace {

using namespace pendlor::foundation;

TEST(UnitZentStringsTest, CopyPadAndTrim) {
  EXPECT_EQ(CopyLeft(u"abc", 2), u"ab");
  EXPECT_EQ(CopyLeft(u"abc", 5), u"abc");
  EXPECT_EQ(CopyLeft(u"abc", -1), u"");
  // Positions count from 1, so 3 starts at "c". A start of 0 acts like 1, and a start behind the
  // last character gives an empty text.
  EXPECT_EQ(CopyFrom(u"abcdef", 3), u"cdef");
  EXPECT_EQ(CopyFrom(u"abc", 4), u"");
  EXPECT_EQ(CopyFrom(u"abc", 0), u"abc");
  EXPECT_EQ(CopyRight(u"abc", 5), u"abc");
  EXPECT_EQ(CopyRight(u"abcdef", 2), u"ef");

  EXPECT_EQ(PadLeftWithZeros(u"123", 2), u"123");
  EXPECT_EQ(PadLeftWithZeros(u"7", 5), u"00007");
  EXPECT_EQ(PadLeftWithBlanks(u"7", 3), u"  7");
  EXPECT_EQ(PadRightWithChar(u"ab", u'.', 4), u"ab..");
  // The length is passed because a plain literal would end at the first NUL and the expected text
  // would be just "a".
  EXPECT_EQ(PadRightWithNul(u"a", 3), std::u16string(u"a\0\0", 3));

  EXPECT_EQ(TrimLeftChar(u"00120", u'0'), u"120");
  EXPECT_EQ(TrimRightChar(u"00120", u'0'), u"0012");
  // The set receives U+0100 too, but it holds nothing above 255, so the check further down finds
  // that character untrimmed.
  const TCharSet set = MakeCharSet(u" -\u0100");
  EXPECT_EQ(TrimLeftCharSet(u" - a - ", set), u"a - ");
  EXPECT_EQ(TrimRightCharSet(u" - a - ", set), u" - a");
  EXPECT_EQ(TrimCharSet(u" - a - ", set), u"a");
  EXPECT_EQ(TrimCharSet(u"\u0100a\u0100", set), u"\u0100a\u0100") << "characters above 255 are never in a set";
  EXPECT_EQ(TrimCharSet(u"--", set), u"");
}

TEST(UnitZentStringsTest, FlattenLogLine) {
  const struct {
    const char16_t* in;
    const char16_t* out;
    bool changed;
  } cases[] = {
      {u"a\r\nb", u"a b", true},     {u"a    b", u"a  b", true},  {u"a\n\rb", u"a b", true},
      {u"a \r\n b", u"a  b", true},  {u"", u"", false},           {u"plain", u"plain", false},
      {u"a\nb", u"a\nb", false},     {u"\r\n\r\n", u" ", true},
  };
  for (const auto& c : cases) {
    std::u16string r = u"junk";
    // A line break pair in either order becomes one blank, and pairs of blanks then shrink to one
    // in a single pass: four blanks leave two, three also leave two. A lone "\n" stays and counts
    // as unchanged.
    EXPECT_EQ(FlattenLogLine(c.in, r), c.changed) << zent::platform::toUtf8(c.in);
    EXPECT_EQ(r, c.out);
  }
}

TEST(UnitZentStringsTest, AsciiTextAndFileNameCharacters) {
  EXPECT_FALSE(IsAsciiText(u""));
  EXPECT_FALSE(IsAsciiText(u"a\tb"));
  EXPECT_TRUE(IsAsciiText(u"\x15"));
  EXPECT_TRUE(IsAsciiText(u"Abc 1~\x7F"));
  EXPECT_FALSE(IsAsciiText(u"\x80"));
  EXPECT_FALSE(IsAsciiText(u"\u00E4"));

  // The input holds 23 characters and each must become one underscore, so the length of the name
  // is kept.
  EXPECT_EQ(ReplaceFileNameChars(u" \"#$'*+,/:;?[\\]^`{|}~\u00A7\u00B0"), std::u16string(23, u'_'));
  EXPECT_EQ(ReplaceFileNameChars(u"<>%&!=a.b\u00E4"), u"<>%&!=a.b\u00E4");
}

TEST(UnitZentStringsTest, PathPieces) {
  const struct {
    const char16_t* in;
    const char16_t* out;
  } withoutExt[] = {
      {u"a.log.log", u"a.log"},  {u"Protocol.plr", u"Protocol"}, {u"/rides.plr/Protocol.plr", u"/rides.plr/Protocol"},
      {u"/rides.plr/Protocol", u"/rides.plr/Protocol"}, {u"noext", u"noext"}, {u".hidden", u""}, {u"a.", u"a"},
  };
  // Only the last dot of the last path part counts: "/rides.plr/Protocol" keeps the dot in its
  // folder name. A leading dot counts as well, so ".hidden" leaves nothing.
  for (const auto& c : withoutExt) EXPECT_EQ(FileNameWithoutExt(c.in), c.out) << zent::platform::toUtf8(c.in);

  EXPECT_EQ(RemoveLeadingBackslash(u"/a/b"), u"a/b");
  EXPECT_EQ(RemoveLeadingBackslash(u"\\a"), u"a");
  EXPECT_EQ(RemoveLeadingBackslash(u"//a"), u"/a");
  EXPECT_EQ(JoinPath(u"", u"x"), u"");
  EXPECT_EQ(JoinPath(u"/data", u"x.txt"), u"/data/x.txt");
  EXPECT_EQ(JoinPath(u"/data/", u"/x.txt"), u"/data/x.txt");
  EXPECT_EQ(AddLongPathPrefix(u"/data/x"), u"/data/x");

  const struct {
    const char16_t* path;
    const char16_t* dir;
    const char16_t* last;
  } splits[] = {
      {u"/data/rides/", u"/data/", u"rides"}, {u"/data/rides", u"/data/", u"rides"}, {u"/", u"/", u""},
      {u"/a", u"/", u"a"},                     {u"/a/", u"/", u"a"},                   {u"", u"", u""},
      {u"relative/path", u"", u""},            {u"\\data\\rides\\", u"\\data\\", u"rides"},
  };
  for (const auto& c : splits) {
    std::u16string dir = u"junk", last = u"junk";
    // One trailing delimiter is ignored before the split, so "/data/rides/" and "/data/rides" give
    // the same pair. A path without a leading delimiter leaves both results empty.
    SplitPathLast(c.path, dir, last);
    EXPECT_EQ(dir, c.dir) << zent::platform::toUtf8(c.path);
    EXPECT_EQ(last, c.last) << zent::platform::toUtf8(c.path);
  }
}

TEST(UnitZentStringsTest, SplitStrAtChar) {
  TStringList list{u"old"};
  // The old entry must vanish: a split replaces the list. A delimiter at the end yields one more
  // empty item, and an empty text yields a single empty item.
  SplitStrAtChar(u"a,b,", u',', false, &list);
  EXPECT_EQ(list, (TStringList{u"a", u"b", u""}));
  SplitStrAtChar(u"", u',', false, &list);
  EXPECT_EQ(list, (TStringList{u""}));
  SplitStrAtCharTrimmed(u" a ,\tb\r", u',', &list);
  EXPECT_EQ(list, (TStringList{u"a", u"b"}));
  SplitStrAtChar(u" a ", u',', false, &list);
  EXPECT_EQ(list, (TStringList{u" a "}));
  // A null list is accepted, and the call must simply return.
  SplitStrAtChar(u"a", u',', true, nullptr);
  EXPECT_EQ(CountChar(u"a,b,,c", u','), 3);
}

TEST(UnitZentStringsTest, DelimitedTextFollowsTheClassLibrary) {
  const struct {
    const char16_t* text;
    std::vector<std::u16string> items;
  } cases[] = {
      {u"1,3", {u"1", u"3"}},
      {u"1 3", {u"1", u"3"}},
      {u" 1 , 3 ", {u"1", u"3"}},
      {u"1,,3", {u"1", u"", u"3"}},
      {u"1,", {u"1", u""}},
      {u",1", {u"", u"1"}},
      {u"\"a b\",c", {u"a b", u"c"}},
      {u"\"a\"\"b\"", {u"a\"b"}},
      {u"\"open", {u"open"}},
      {u"", {}},
  };
  // Blanks separate items as commas do, yet blanks around a comma add no empty item. A doubled
  // quote inside quotes stands for one, and a missing closing quote is tolerated.
  for (const auto& c : cases) EXPECT_EQ(SplitDelimitedText(c.text, u',', u'"'), c.items) << zent::platform::toUtf8(c.text);
  // A NUL ends the text, so the "b" behind it is not read. The explicit length is what gets the
  // NUL into the string.
  EXPECT_EQ(SplitDelimitedText(std::u16string(u"a\0,b", 4), u',', u'"'), std::vector<std::u16string>{u"a"});
}

TEST(UnitZentStringsTest, StringsInListUnique) {
  TZentStringList list;
  list.Add(u"b");
  list.Add(u"a");
  list.Add(u"b");
  std::u16string duplicate;
  // Sorting comes first, which puts equal entries side by side: b, a, b becomes a, b, b, and the
  // neighbouring pair is reported.
  EXPECT_FALSE(list.StringsInListUnique(duplicate));
  EXPECT_EQ(duplicate, u"b");
  EXPECT_EQ(list, (TStringList{u"a", u"b", u"b"}));
  EXPECT_TRUE(list.Sorted()) << "the list stays sorted";

  TZentStringList unique;
  for (auto s : {u"c", u"B", u"a"}) unique.Add(s);
  EXPECT_TRUE(unique.StringsInListUnique(duplicate));
  EXPECT_EQ(duplicate, u"c") << "the last entry when there is no pair";
  EXPECT_EQ(unique, (TStringList{u"a", u"B", u"c"})) << "sorted without regard to case";

  TZentStringList cases;
  for (auto s : {u"x", u"X"}) cases.Add(s);
  // "x" and "X" are neighbours after the case-blind sort but differ in the exact comparison, so
  // they are no duplicates.
  EXPECT_TRUE(cases.StringsInListUnique()) << "case counts when comparing neighbours";

  TZentStringList empty;
  duplicate = u"junk";
  EXPECT_TRUE(empty.StringsInListUnique(duplicate));
  EXPECT_EQ(duplicate, u"");
}

} // namespace
