#include "platform/p_strings.h"
#include "platform/p_files.h"
#include "test_support.h"

#include <gtest/gtest.h>

TEST(StringList, KeyValueAccess) {
  TStringList l;
  l.add("Alpha=1");
  l.add("beta = two");
  l.add("gamma");
  l.add("Delta=x=y");
  struct Case {
    const char* name;
    const char* value;
    int index;
  } cases[] = {
      {"alpha", "1", 0},   {"ALPHA", "1", 0}, {"beta ", " two", 1}, {"beta", "", -1},
      {"gamma", "", -1},   {"delta", "x=y", 3}, {"missing", "", -1},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(l.values(c.name), c.value) << c.name;
    EXPECT_EQ(l.indexOfName(c.name), c.index) << c.name;
  }
  l.setValues("alpha", "9");
  EXPECT_EQ(l[0], "alpha=9");
  l.setValues("new", "v");
  EXPECT_EQ(l.values("NEW"), "v");
  l.setValues("new", "");
  EXPECT_EQ(l.indexOfName("new"), -1);
}

TEST(StringList, SortedFindIgnoresCaseAndKeepsDuplicatesOut) {
  TStringList l;
  l.setSorted(true);
  for (const char* s : {"pear", "Apple", "banana", "apple", "Cherry"}) l.add(s);
  ASSERT_EQ(l.count(), 4);  // "apple" is a duplicate of "Apple"
  EXPECT_EQ(l[0], "Apple");
  EXPECT_EQ(l[1], "banana");
  EXPECT_EQ(l[2], "Cherry");
  EXPECT_EQ(l[3], "pear");
  struct Case {
    const char* s;
    bool found;
    int index;
  } cases[] = {{"APPLE", true, 0}, {"cherry", true, 2}, {"aardvark", false, 0}, {"zebra", false, 4},
               {"c", false, 2}};
  for (const auto& c : cases) {
    int index = -1;
    EXPECT_EQ(l.find(c.s, index), c.found) << c.s;
    EXPECT_EQ(index, c.index) << c.s;
  }
  l.duplicates = TDuplicates::dupAccept;
  l.add("BANANA");
  EXPECT_EQ(l.count(), 5);
}

TEST(StringList, CommaTextQuotesAndSplits) {
  TStringList l;
  l.add("plain");
  l.add("with blank");
  l.add("a,b");
  l.add("say \"hi\"");
  l.add("");
  std::string text = l.commaText();
  EXPECT_EQ(text, "plain,\"with blank\",\"a,b\",\"say \"\"hi\"\"\",");
  TStringList back;
  back.setCommaText(text);
  ASSERT_EQ(back.count(), 5);
  for (int i = 0; i < 5; ++i) EXPECT_EQ(back[i], l[i]);
  // unquoted blanks separate in comma text, but not with a strict delimiter
  back.setCommaText("one two,three");
  EXPECT_EQ(back.count(), 3);
  back.strictDelimiter = true;
  back.setDelimitedText("one two,three");
  EXPECT_EQ(back.count(), 2);
  // an unterminated quote takes the rest of the text
  back.setCommaText("a,\"b,c");
  ASSERT_EQ(back.count(), 2);
  EXPECT_EQ(back[1], "b,c");
}

TEST(StringList, TextSplitsAtEveryLineEnd) {
  TStringList l;
  l.setText("a\r\nb\nc\rd");
  ASSERT_EQ(l.count(), 4);
  EXPECT_EQ(l[3], "d");
  l.lineBreak = "\r\n";
  EXPECT_EQ(l.text(), "a\r\nb\r\nc\r\nd\r\n");
}

TEST(StringList, LoadsWindows1252AndSavesWithoutLosingTheOldFileOnFailure) {
  TempFolder tmp;
  std::string f = tmp.file("list.txt");
  ASSERT_TRUE(writeFileAtomic(f, "caf\xe9=1\r\nprice=\x80" "5\r\n"));
  TStringList l;
  ASSERT_TRUE(l.loadFromFile(f));
  EXPECT_EQ(l.values("caf\xc3\xa9"), "1");
  EXPECT_EQ(l.values("price"), "\xe2\x82\xac" "5");
  ASSERT_TRUE(l.saveToFile(f));
  TStringList again;
  ASSERT_TRUE(again.loadFromFile(f));
  EXPECT_EQ(again.text(), l.text());
  // a save into a folder that does not exist fails and leaves nothing behind
  EXPECT_FALSE(l.saveToFile(tmp.file("no/such/folder/list.txt")));
  EXPECT_FALSE(l.loadFromFile(tmp.file("missing.txt")));
  EXPECT_EQ(l.count(), 2);
}

TEST(Text, TrimsBlanksAndSplitsKeepingEmptyPieces) {
  struct {
    const char* in;
    const char* trimmed;
  } trims[] = {{"", ""}, {" \t\r\n\v\f", ""}, {"  a b \r\n", "a b"}, {"x", "x"}, {"\tä ", "ä"}};
  for (const auto& t : trims) EXPECT_EQ(trimBlanks(t.in), t.trimmed) << '"' << t.in << '"';
  using V = std::vector<std::string>;
  EXPECT_EQ(splitAt("", ','), V{""});
  EXPECT_EQ(splitAt("a", ','), V{"a"});
  EXPECT_EQ(splitAt("a||b|", '|'), (V{"a", "", "b", ""}));
  EXPECT_EQ(splitAt(",x", ','), (V{"", "x"}));
}

// One encoder writes every code point the program's texts hold: each length class, and what
// cannot be written (a surrogate half, a value past Unicode) comes out as U+FFFD, never as
// bytes that are not UTF-8.
TEST(Text, CodePointsAndUtf16BecomeValidUtf8) {
  const struct {
    char32_t cp;
    const char* utf8;
  } cases[] = {{U'A', "A"},
               {0xE9, "\xC3\xA9"},
               {0x20AC, "\xE2\x82\xAC"},
               {0x1F332, "\xF0\x9F\x8C\xB2"},
               {0x10FFFF, "\xF4\x8F\xBF\xBF"},
               {0xD800, "\xEF\xBF\xBD"},
               {0xDFFF, "\xEF\xBF\xBD"},
               {0x110000, "\xEF\xBF\xBD"}};
  for (const auto& c : cases) {
    EXPECT_EQ(utf8Of(c.cp), c.utf8) << std::hex << static_cast<uint32_t>(c.cp);
    std::string s = "x";
    appendUtf8(s, c.cp);
    EXPECT_EQ(s, std::string("x") + c.utf8);
    EXPECT_TRUE(isValidUtf8(s));
  }
  // a pair joins; a high half before a plain unit, a low half alone and a high half at the end
  // each stand for U+FFFD, and the unit after them is kept
  const char16_t units[] = {u'a', 0xD83C, 0xDF32, 0xD83C, u'b', 0xDF32, u'c', 0xD83C};
  EXPECT_EQ(utf8FromUtf16(units, 8), "a\xF0\x9F\x8C\xB2\xEF\xBF\xBD" "b\xEF\xBF\xBD" "c\xEF\xBF\xBD");
  EXPECT_EQ(utf8FromUtf16(units, 0), "");
}
