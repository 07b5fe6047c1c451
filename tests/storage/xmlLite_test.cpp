#include "platform/p_files.h"
#include "platform/p_strings.h"
#include "storage/r_xmlLite.h"
#include "test_support.h"

#include <gtest/gtest.h>

#include <stdexcept>
#include <utility>
#include <vector>

namespace {

struct Token {
  int type;
  std::string text;
  bool operator==(const Token&) const = default;
};
std::ostream& operator<<(std::ostream& o, const Token& t) { return o << t.type << ":" << t.text; }

std::vector<Token> tokens(const std::string& xml, TxmlLite* keep = nullptr) {
  TempFolder t;
  std::string f = t.file("a.xml");
  writeFileAtomic(f, xml);
  TxmlLite own;
  TxmlLite& x = keep ? *keep : own;
  x.setname(f);
  std::vector<Token> out;
  std::string s;
  while (x.readNext(s)) out.push_back({x.xmlType(), s});
  out.push_back({-1, s});   // what the end cut off
  return out;
}

}  // namespace

TEST(XmlLite, TokensOfNestedElements) {
  EXPECT_EQ(tokens("<a><b>x</b></a>"),
            (std::vector<Token>{{0, ""}, {1, "<a>"}, {0, ""}, {1, "<b>"}, {2, "x"}, {3, "</b>"}, {3, "</a>"}, {-1, ""}}));
  // line breaks and indentation between tags go; one inside a text becomes a blank
  EXPECT_EQ(tokens("<a>\r\n  <b>one\r\ntwo</b>\r\n</a>"),
            (std::vector<Token>{{0, ""}, {1, "<a>"}, {0, ""}, {1, "<b>"}, {2, "one two"}, {3, "</b>"}, {3, "</a>"}, {-1, ""}}));
  // entities stay as written; a CDATA section before an end tag is its content
  EXPECT_EQ(tokens("<a>x &amp; y</a><c><![CDATA[<raw> & more]]></c>"),
            (std::vector<Token>{{0, ""}, {1, "<a>"}, {2, "x &amp; y"}, {3, "</a>"}, {1, "<c>"},
                                {2, "<raw> & more"}, {3, "</c>"}, {-1, ""}}));
  // other markup begun by "<!" is a start tag that loses as much as a CDATA section's markers
  EXPECT_EQ(tokens("<!ENTITY e 'v'><a/>"),
            (std::vector<Token>{{1, "e '"}, {0, ""}, {4, "<a/>"}, {-1, ""}}));
  // a token cut off by the end of the file comes back with false
  auto cut = tokens("<a><b>x</b");
  EXPECT_EQ(cut.back(), (Token{-1, "</b"}));
  // one begun by "<!" loses the CDATA markers' length at both ends, as a whole one does
  EXPECT_EQ(tokens("<a><![CDATA[one two").back(), (Token{-1, "one "}));
}

TEST(XmlLite, PathsTagsAndAttributes) {
  TempFolder t;
  std::string f = t.file("caps.xml");
  writeFileAtomic(f,
                  "<?xml version=\"1.0\"?>\n<!DOCTYPE caps SYSTEM \"x.dtd\">\n<!-- made by hand -->\n"
                  "<r version=\"1.3.0\" lang='en' place=\"Caf\xC3\xA9\">\n<Service><Title>Caf\xC3\xA9 maps</Title></Service>\n"
                  "<c/><d name=\"a b\" hidden v=\"1.5\" />\n</r>");
  TxmlLite x;
  x.setname(f);
  std::string s;
  ASSERT_TRUE(x.readNext(s));   // empty text before the declaration
  ASSERT_TRUE(x.readNext(s));
  EXPECT_EQ(x.xmlType(), 1);
  EXPECT_EQ(x.tag(), "?xml");
  while (x.readNext(s) && x.tag() != "r") {
  }
  EXPECT_EQ(x.currentLevel(), 2);
  // double quotes go, a single-quoted value loses its quotes, a letter of two bytes stays that letter
  EXPECT_EQ(x.attributes().text(), "version=1.3.0\nlang=en\nplace=Caf\xC3\xA9\n");
  while (x.readNext(s) && x.tag() != "Title") {
  }
  EXPECT_EQ(x.dotLevel(2), "Service.Title");
  ASSERT_TRUE(x.readNext(s));
  EXPECT_EQ(s, "Caf\xC3\xA9 maps");
  while (x.readNext(s) && x.tag() != "c") {
  }
  EXPECT_EQ(x.xmlType(), 4);
  EXPECT_EQ(x.currentLevel(), 2);
  while (x.readNext(s) && x.tag() != "d") {
  }
  EXPECT_EQ(x.getatt()[0], "name=a b");
  EXPECT_DOUBLE_EQ(x.getAttValueD("V"), 1.5);   // names found whatever their case
  EXPECT_DOUBLE_EQ(x.getAttValueD("name"), 0);   // not a number
  EXPECT_DOUBLE_EQ(x.getAttValueD("w"), 0);      // no such attribute
  // an attribute without a value is listed with an empty one
  ASSERT_EQ(x.getatt().count(), 3);
  EXPECT_EQ(x.getatt()[1], "hidden=");
  EXPECT_EQ(x.getname(), "d");
  // the path is every start tag still open, from the outermost
  std::string g = t.file("second.xml");
  writeFileAtomic(g, "<q><p>");
  TxmlLite y;
  y.setname(g);
  EXPECT_EQ(y.currentLevel(), 0);
  while (y.readNext(s) && y.tag() != "p") {
  }
  EXPECT_EQ(y.dotLevel(0), "q.p");
  EXPECT_EQ(y.dotLevel(1), "p");
  EXPECT_EQ(y.dotLevel(2), "");
  TxmlLite missing;
  EXPECT_THROW(missing.setname(t.file("none.xml")), std::runtime_error);
}

TEST(XmlLite, BlocksLongerThanTheBufferAndRewinding) {
  std::string big = "<list>";
  for (int i = 0; i < 120000; ++i) big += "<i>" + std::to_string(i) + "</i>";
  big += "</list>";
  TempFolder t;
  std::string f = t.file("big.xml");
  writeFileAtomic(f, big);
  TxmlLite x;
  int percents = 0;
  x.onPercent = [&](TObject*) { ++percents; };
  x.setname(f);
  std::string s;
  int32_t n = 0, count = 0, last = -1;
  while (x.readNext(s)) {
    if (x.xmlType() == 2) {
      ++count;
      ASSERT_TRUE(Tos::StrToInt(s, n));
      ASSERT_EQ(n, last + 1);
      last = n;
    }
  }
  EXPECT_EQ(count, 120000);
  EXPECT_GE(percents, 2);
  EXPECT_EQ(x.percent(), 100);
  // the end of the file left no end tag as the last token: the rewound file starts with an
  // empty text, as a fresh one does
  x.returnToStart();
  ASSERT_TRUE(x.readNext(s));
  EXPECT_EQ(x.xmlType(), 0);
  EXPECT_EQ(s, "");
  ASSERT_TRUE(x.readNext(s));
  EXPECT_EQ(s, "<list>");
  // an empty file is at its end at once, which is all of it
  std::string e = t.file("empty.xml");
  writeFileAtomic(e, "");
  TxmlLite z;
  z.setname(e);
  EXPECT_FALSE(z.readNext(s));
  EXPECT_EQ(s, "");
  EXPECT_EQ(z.percent(), 100);
}

// Numbers read as the next text token ("," taken as the decimal point); anything else is no
// number. The rest of a file's tokens can be taken as a list.
TEST(XmlLite, NumbersFromTextTokensAndTheRestAsAList) {
  TempFolder t;
  std::string f = t.file("n.xml");
  writeFileAtomic(f, "<a><n>12</n><d>2,5</d><x>no</x></a>");
  TxmlLite x;
  x.setname(f);
  std::string s;
  for (int i = 0; i < 4; ++i) ASSERT_TRUE(x.readNext(s));
  ASSERT_EQ(x.tag(), "n");
  int32_t i = 0;
  EXPECT_TRUE(x.readInteger(i));
  EXPECT_EQ(i, 12);
  for (int k = 0; k < 2; ++k) ASSERT_TRUE(x.readNext(s));
  double d = 0;
  EXPECT_TRUE(x.readDouble(d));
  EXPECT_DOUBLE_EQ(d, 2.5);
  for (int k = 0; k < 2; ++k) ASSERT_TRUE(x.readNext(s));
  EXPECT_FALSE(x.readInteger(i)) << "a text that is no number";
  EXPECT_FALSE(x.readDouble(d)) << "an end tag is no text";
  TStringList rest;
  x.saveToList(rest);
  ASSERT_EQ(rest.count(), 1);
  EXPECT_EQ(rest[0], "</a>");
}
