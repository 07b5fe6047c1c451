/*
 * Pins down how Tos turns numbers, yes/no words, key=value lines, HTML references, hex and
 * user-facing wording into text and back. Two families of number forms run through the tests: the
 * UK forms, which keep a point and suit files, and the forms of a Tos object, which follow its
 * separator fields. Tests that need such an object first put a fresh one into os, so that
 * separators or a language list set elsewhere do not reach them. Many checks are tables of input
 * and expected result, and the HTML decoder is also compared with a slower decoder written here.
 */
#include "platform/p_files.h"
#include "platform/p_strings.h"
#include "services/r_base.h"
#include "services/r_base_stream.h"
#include "services/r_date.h"
#include "services_fixture.h"

#include <gtest/gtest.h>

#include <cctype>
#include <cmath>
#include <cstring>
#include <random>
#include <locale>
#include <stdexcept>

// The ties are true ties because 0.125, 0.375 and 2.25 are exact in binary: 0.125 goes down to the
// even 0.12 and 0.375 up to the even 0.38. A result that rounds to zero loses its minus sign.
// Without a count six decimals are written, and DoubleToStringUK drops trailing zeros, and the
// point too when nothing follows it.
TEST(Numbers, RealsAreWrittenWithTheirDecimalsRoundedHalfToEven) {
  struct Case {
    int dec;
    double d;
    const char* uk;
  } cases[] = {{2, 1234.5, "1234.50"}, {0, 2.4, "2"},       {0, 2.5, "2"},        {0, 3.5, "4"},
               {2, 0.125, "0.12"},    {2, 0.375, "0.38"},  {2, -0.001, "0.00"},  {0, -0.0, "0"},
               {1, -2.25, "-2.2"},    {3, 1e-7, "0.000"},  {6, 1.0 / 3, "0.333333"}, {0, 1e15, "1000000000000000"}};
  for (const Case& c : cases) EXPECT_EQ(Tos::DoubleToStrUK(c.dec, c.d), c.uk) << c.dec << " " << c.d;
  EXPECT_EQ(Tos::DoubleToStrUK(2.5), "2.500000");
  EXPECT_EQ(Tos::DoubleToStr(2, ',', 1234.5), "1234,50");
  EXPECT_EQ(Tos::DoubleToStringUK(3, 2.50), "2.5");
  EXPECT_EQ(Tos::DoubleToStringUK(3, 2.0), "2");
  EXPECT_EQ(Tos::DoubleToStringUK(12, 0.1), "0.1");
}

// A count of -1 asks for the scientific form, while the words for not-a-number and infinity stay
// the same for each count tried and take no separator. NAN is output only: reading it back fails.
TEST(Numbers, NoNumberIsWrittenAsAWordAndExponentsKeepTheirPoint) {
  for (int dec : {-1, 0, 2, 6}) {
    EXPECT_EQ(Tos::DoubleToStrUK(dec, std::nan("")), "NAN") << dec;
    EXPECT_EQ(Tos::DoubleToStrUK(dec, HUGE_VAL), "INF") << dec;
    EXPECT_EQ(Tos::DoubleToStrUK(dec, -HUGE_VAL), "-INF") << dec;
    EXPECT_EQ(Tos::DoubleToStr(dec, ',', std::nan("")), "NAN") << dec;
  }
  double d = 5;
  EXPECT_FALSE(Tos::StrToDoubleUK("NAN", d));
  // One digit stands before the point and fourteen after it: 1234.5 is 1.2345 times ten to the
  // third. The comma passed two lines below has no effect on this form.
  EXPECT_EQ(Tos::DoubleToStrUK(-1, 1234.5), "1.23450000000000E+03");
  EXPECT_EQ(Tos::DoubleToStrUK(-1, -0.00025), "-2.50000000000000E-04");
  EXPECT_EQ(Tos::DoubleToStr(-1, ',', 1234.5), "1.23450000000000E+03");
}

// A locale gives its separators as strings that may be empty or several bytes long, but Tos keeps
// one char for each. A thousands mark outside ASCII, or one equal to the decimal mark, becomes a
// plain space, and two empty strings give point and comma.
TEST(Numbers, TheSeparatorsOfALocaleNeverCoincide) {
  struct Case {
    const char* decimal;
    const char* thousand;
    char d, t;
  } cases[] = {{".", ",", '.', ','},                 // United Kingdom
               {",", ".", ',', '.'},                 // Germany
               {",", "\xE2\x80\xAF", ',', ' '},      // France: a narrow no-break space
               {",", "\xC2\xA0", ',', ' '},          // Russia: a no-break space
               {",", "\xE2\x80\x99", ',', ' '},      // another character outside ASCII
               {",", ",", ',', ' '},
               {"", "", '.', ','}};
  for (const Case& c : cases) {
    // Zero is no expected separator, so a value the call failed to set would show.
    char d = 0, t = 0;
    Tos::separatorsFromLocale(c.decimal, c.thousand, d, t);
    EXPECT_EQ(d, c.d) << c.decimal;
    EXPECT_EQ(t, c.t) << c.thousand;
  }
  // A number written with the French separators must read back: in "1 234,5" the space is dropped
  // and the comma taken as the decimal mark, which gives 1234.5.
  Tos o;
  Tos::separatorsFromLocale(",", "\xE2\x80\xAF", o.decimalseparator, o.thousandseparator);
  EXPECT_EQ(o.DoubleToStr(2, 2.5), "2,50");
  EXPECT_EQ(o.StrToDouble(o.DoubleToStr(2, 2.5)), 2.5);
  EXPECT_EQ(o.StrToDouble("1 234,5"), 1234.5);
}

// A refused text still delivers the number at its front: "1,234.5" takes the comma as the decimal
// mark, stops at the second mark and leaves 1.234 with a false answer. A leading space is accepted
// and a trailing one is not. A number too large for a double gives false and 0.
TEST(Numbers, UkTextsAcceptPointOrCommaAndNothingElse) {
  struct Case {
    const char* s;
    bool ok;
    double d;
  } cases[] = {{"3.25", true, 3.25}, {"3,25", true, 3.25},  {"1,234.5", false, 1.234}, {"1e3", true, 1000},
               {"1E-2", true, 0.01}, {"-0", true, 0},       {" 5", true, 5},          {"5 ", false, 5},
               {"abc", false, 0},    {"1e", false, 1},      {"+2.5", true, 2.5},      {".5", true, 0.5},
               {"-", false, 0},      {"12x3", false, 12},   {"1e400", false, 0}};
  for (const Case& c : cases) {
    // None of the cases expects -7, so the check of d also proves that a refused text overwrites
    // the variable. Only the empty text, tested below, leaves it alone.
    double d = -7;
    EXPECT_EQ(Tos::StrToDoubleUK(c.s, d), c.ok) << c.s;
    EXPECT_DOUBLE_EQ(d, c.d) << c.s;
  }
  double untouched = 42;
  EXPECT_FALSE(Tos::StrToDoubleUK("", untouched));
  EXPECT_EQ(untouched, 42);
  EXPECT_EQ(Tos::StrToDoubleUK("junk"), 0);
  // The table cannot see this, since -0.0 and 0.0 compare equal; the sign bit has to be asked for.
  EXPECT_TRUE(std::signbit(Tos::StrToDoubleUK("-0")));
}

// The one-argument StrToInt answers 0 for a text it cannot read, including 2147483648, one past
// the largest 32-bit integer. The one-argument StrToCardinal throws instead, so the two cannot be
// exchanged without thought.
TEST(Numbers, IntegersCardinalsAndYesNo) {
  struct Case {
    const char* s;
    int32_t v;
  } ints[] = {{"12", 12}, {"-7", -7}, {"x", 0}, {"$FF", 255}, {"0x10", 16}, {" 7", 7}, {"7 ", 0},
              {"2147483647", 2147483647}, {"2147483648", 0}, {"", 0}, {"1.5", 0}};
  for (const Case& c : ints) EXPECT_EQ(Tos::StrToInt(c.s), c.v) << c.s;
  int32_t i = 5;
  // This value fits in 32 bits and is refused all the same, while -3 is read.
  EXPECT_FALSE(Tos::StrToInt("-99999999", i));
  EXPECT_TRUE(Tos::StrToInt("-3", i));
  EXPECT_EQ(i, -3);
  uint32_t c = 9;
  // 4294967296 is two to the 32nd; the call accepts it and keeps the low 32 bits, which are 0. A
  // negative number is refused.
  EXPECT_TRUE(Tos::StrToCardinal("4294967296", c));
  EXPECT_EQ(c, 0u);
  EXPECT_FALSE(Tos::StrToCardinal("-1", c));
  EXPECT_THROW(Tos::StrToCardinal("bad"), EConvertError);
  EXPECT_EQ(Tos::StrToCardinal("4294967295"), 4294967295u);
  for (const char* t : {"Yes", "T", "true", "1", "y"}) EXPECT_TRUE(Tos::StrAsBool(t)) << t;
  for (const char* f : {"on", "no", "", "2"}) EXPECT_FALSE(Tos::StrAsBool(f)) << f;
  EXPECT_EQ(Tos::BoolAsStr(true), "yes");
  // The fuzzy values are 0 no, 1 yes, 2 unknown and 3 maybe. A word not recognised reads as 2, and
  // a number outside 0 to 3 is written as the empty text.
  EXPECT_EQ(Tos::StrAsFuzzyBool("F"), 0);
  EXPECT_EQ(Tos::StrAsFuzzyBool("perhaps"), 2);
  const char* fuzzy[] = {"no", "yes", "unknown", "maybe"};
  for (int v = 0; v < 4; ++v) {
    EXPECT_EQ(Tos::fuzzyBoolAsStr(v), fuzzy[v]);
    EXPECT_EQ(Tos::StrAsFuzzyBool(Tos::fuzzyBoolAsStr(v)), v);
  }
  EXPECT_EQ(Tos::fuzzyBoolAsStr(4), "");
  EXPECT_EQ(Tos::fuzzyBoolAsStr(-1), "");
  EXPECT_EQ(Tos::CardinalToStr(4294967295u), "4294967295");
  EXPECT_EQ(Tos::DoubleToStr(';', -2.5), "-2;500000");
  // The first part goes into the lowest byte and the second into the next, 1 + 2 * 256 = 513; the
  // part left out counts as 0.
  EXPECT_EQ(Tos::strToRGB("1,2"), 1 + 512);
  EXPECT_TRUE(Tos::isEqual(1.0, 1.0000005));
  // In doubles 1.1 - 1.0 comes out slightly above 0.1, so the pair lies outside the tolerance.
  EXPECT_FALSE(Tos::isEqual(1.0, 1.1, 0.1));
}

// The first half must hold under any locale, so it builds its expected texts from the separators
// of os itself. The second half sets the separators by hand and can then name exact results.
TEST_F(ServicesTest, LocaleFormsUseTheUsersSeparators) {
  // the separators come from the locale the program runs under; the test script runs this
  // program once more under a locale with a decimal comma
  os = std::make_unique<Tos>();
  try {
    std::locale user("");
    EXPECT_EQ(os->decimalseparator, std::use_facet<std::numpunct<char>>(user).decimal_point());
  } catch (const std::runtime_error&) {
    // the locale the environment names is not installed: the system's own reading stands
  }
  // With one character in both roles, a number holding a thousands mark could not be read back.
  EXPECT_NE(os->decimalseparator, os->thousandseparator);
  std::string shown = os->DoubleToStr(2, 1234.5);
  EXPECT_EQ(shown, std::string("1234") + os->decimalseparator + "50");
  EXPECT_EQ(os->StrToDouble(shown), 1234.5);
  EXPECT_EQ(os->StrToDouble(std::string("1") + os->thousandseparator + "234" + os->decimalseparator + "5"), 1234.5);
  // the forms for files keep their point whatever the user's locale
  EXPECT_EQ(Tos::DoubleToStrUK(4, 0.9996), "0.9996");
  EXPECT_EQ(Tos::DoubleToStrUK(2, -0.001), "0.00");
  EXPECT_EQ(Tos::StrToDoubleUK("0.9996012717"), 0.9996012717);

  os->decimalseparator = ',';
  os->thousandseparator = '.';
  EXPECT_EQ(os->DoubleToStr(2, 1234.5), "1234,50");
  EXPECT_EQ(os->StrToDouble("1.234,5"), 1234.5);
  // One byte short of 1024 * 1024 still counts in Kb: 1048575 / 1024 is 1023.999, which two
  // decimals round to 1024,00. One byte more switches to Mb.
  EXPECT_EQ(os->getfilesizeStr(uint64_t{1048575}), "1024,00 Kb");
  // While this flag is set the object writes a point although its decimal separator is still the
  // comma, and reads either mark. It is cleared again because the checks below depend on the
  // separators.
  os->UKformatDecimals = true;
  EXPECT_EQ(os->DoubleToStr(2, 1234.5), "1234.50");
  EXPECT_EQ(os->StrToDouble("2,5"), 2.5);
  os->UKformatDecimals = false;
  os->decimalseparator = '.';
  os->thousandseparator = ',';
  EXPECT_EQ(os->StrToDouble("1,234.5"), 1234.5);
  EXPECT_EQ(os->getfilesizeStr(uint64_t{1048576}), "1.00 Mb");
  EXPECT_EQ(os->getfilesizeStr(uint64_t{1023}), "1023 bytes");
  // The places are counted after rounding to the given number and without trailing zeros: 0.1
  // needs one, and 0.0000001 rounds to zero at six places and needs none.
  EXPECT_EQ(os->getdecplaces(6, 0.1), 1);
  EXPECT_EQ(os->getdecplaces(6, 3), 0);
  EXPECT_EQ(os->getdecplaces(6, 0.0000001), 0);

  TStringList l;
  for (const char* s : {"10", "9", "b", "a", "2.5"}) l.add(s);
  // Numbers come before words and sort by value, so 9 precedes 10. With false, as in the next
  // list, the numbers still sort by value while b and a come out in the order they were added.
  os->numberSort(l, true);
  EXPECT_EQ(l.commaText(), "2.5,9,10,a,b");
  l.clear();
  for (const char* s : {"10", "9", "b", "a"}) l.add(s);
  os->numberSort(l, false);
  EXPECT_EQ(l.commaText(), "9,10,b,a");
  l.clear();
  for (const char* s : {"f", "\u00e9", "B", "a"}) l.add(s);
  os->numberSort(l, true);
  // the locale's order: under a language's locale the accented letter sorts beside its plain
  // form; the C locale orders by character codes
  std::string localeName = "C";
  try {
    localeName = std::locale("").name();
  } catch (const std::runtime_error&) {
  }
  // The C locale can also carry an encoding after a point, as in C.UTF-8, hence the test for the
  // prefix.
  bool byCodes = localeName == "C" || localeName == "POSIX" || localeName.rfind("C.", 0) == 0;
  EXPECT_EQ(l.commaText(), byCodes ? "a,B,f,\u00e9" : "a,B,\u00e9,f") << localeName;
  l.clear();
  // Sorting rewrites the numeric entries in plain form: -0 becomes 0, and 1e19, which is beyond a
  // signed 64-bit integer, appears with all its digits.
  for (const char* s : {"1e19", "2", "-0"}) l.add(s);
  os->numberSort(l, false);
  EXPECT_EQ(l.commaText(), "0,2,10000000000000000000");
  // a negative count writes the number in scientific form, whose last digit is no zero
  EXPECT_EQ(os->getdecplaces(-1, 0.5), -1);
}

// A default stands in for a missing key only. A key with an empty value gives the empty text, and
// "count=many" gives 0 rather than the default 7.
TEST(KeyValueLists, KeysAreTrimmedAndFoundWithoutCase) {
  TStringList l;
  l.add("  NAME  =  x  ");
  l.add("empty=");
  l.add("ratio=1,5");
  l.add("count=many");
  l.add("no separator");
  EXPECT_EQ(Tos::IndexOfKey(l, "name"), 0);
  // The cast selects the overload that takes a pointer; a null list answers like one without the
  // key.
  EXPECT_EQ(Tos::IndexOfKey(static_cast<const TStringList*>(nullptr), "name"), -1);
  EXPECT_EQ(Tos::ReadS(l, "name", "d"), "x");
  EXPECT_EQ(Tos::ReadS(l, "empty", "d"), "");
  EXPECT_EQ(Tos::ReadS(l, "missing", "d"), "d");
  EXPECT_EQ(Tos::ReadDUK(l, "ratio", 0), 1.5);
  EXPECT_EQ(Tos::ReadI(l, "count", 7), 0);
  EXPECT_EQ(Tos::ReadI(l, "missing", 7), 7);
  // Writing replaces the whole line in place, so the caller's spelling of the key and the
  // untrimmed spaces of the old line are settled too. A new key goes to the end: five lines exist,
  // so "scale" lands at index 5.
  Tos::WriteS(l, "Name", "y");
  EXPECT_EQ(l[0], "Name=y");
  Tos::WriteDUK(l, "scale", 2.5);
  EXPECT_EQ(l[5], "scale=2.500000");
  Tos::clearKey(l, "empty");
  EXPECT_EQ(Tos::IndexOfKey(l, "empty"), -1);
  // A missing key gives black here, not the default passed in; the default only fills parts
  // lacking from a value that exists.
  EXPECT_EQ(Tos::readRGB(l, "missing", RGB(1, 2, 3)), RGB(0, 0, 0));
  // each part kept to 8 bits; a part the value lacks comes from the default
  l.add("tint=300,2");
  l.add("blank=");
  // 300 kept to 8 bits is 300 - 256 = 44, 2 is taken as written, and the absent third part comes
  // from the default.
  EXPECT_EQ(Tos::readRGB(l, "tint", RGB(1, 2, 3)), RGB(44, 2, 3));
  EXPECT_EQ(Tos::readRGB(l, "blank", RGB(1, 2, 3)), RGB(1, 2, 3));
}

TEST_F(ServicesTest, KeyValueTextsAndTheRarerReaders) {
  os = std::make_unique<Tos>();
  TStringList l;
  l.add(" Colour =  Red ");
  // ReadD expects the separators of os, so the value is written through the same object and the
  // test holds under any locale.
  l.add("size=" + os->DoubleToStr(2, 3.25));
  // Too large for a signed 32-bit integer but within an unsigned one, which is why ReadC reads it
  // below.
  l.add("big=4000000000");
  EXPECT_EQ(Tos::IndexOfValue(l, "red"), 0);   // trimmed, without case
  EXPECT_EQ(Tos::IndexOfValue(l, "blue"), -1);
  EXPECT_DOUBLE_EQ(os->ReadD(l, "size", 0), 3.25);
  EXPECT_DOUBLE_EQ(os->ReadD(l, "missing", 1.5), 1.5);   // the default goes through the locale form and back
  EXPECT_EQ(Tos::ReadC(l, "big", 1), 4000000000u);
  EXPECT_EQ(Tos::ReadC(l, "missing", 12), 12u);
  Tos::WriteI(l, "COLOUR", -3);
  EXPECT_EQ(l[0], "COLOUR=-3");

  // the same rules on a text of lines
  std::string text = "a=1\r\nB = 2\r\n";
  EXPECT_EQ(Tos::ReadS(text, "b", "d"), "2");
  EXPECT_EQ(Tos::ReadS(text, "c", "d"), "d");
  // These calls change the string itself: the first replaces the line "B = 2", found without case,
  // and the second adds a line. The last check of this group proves that no old line was left
  // beside the new one.
  Tos::WriteS(text, "b", "3");
  Tos::WriteS(text, "c", "4");
  EXPECT_EQ(Tos::ReadS(text, "B", ""), "3");
  EXPECT_EQ(Tos::ReadS(text, "a", ""), "1");
  EXPECT_EQ(Tos::ReadS(text, "c", ""), "4");
  EXPECT_EQ(text.find("B = 2"), std::string::npos);

  EXPECT_TRUE(os->IsNumeric(os->DoubleToStr(1, 2.5)));
  EXPECT_FALSE(os->IsNumeric("two"));
  EXPECT_EQ(os->getdecplaces(0.125), 3);
  EXPECT_EQ(os->getdecplaces(1.0 / 3.0), 10);   // at most ten
}

// A separator inside quotes does not split, even where the quote opens in the middle of a field. A
// separator at the end yields no empty last field, while one at the start does yield an empty
// first field.
TEST(TextParsing, GetnextTakesFieldsWithTheirQuotingRules) {
  struct Case {
    const char* input;
    bool removeQuotes;
    std::vector<std::string> fields;
  } cases[] = {
      {"a, b ,c", true, {"a", "b", "c"}},
      {"a,,b", true, {"a", "", "b"}},
      {"a,", true, {"a"}},
      {",a", true, {"", "a"}},
      {"\"x,y\",z", true, {"x,y", "z"}},
      {"\"x,y\",z", false, {"\"x,y\"", "z"}},
      {"name=\"a,b\",next", true, {"name=a,b", "next"}},
      {"name=\"a\",next", true, {"name=a", "next"}},
      {"  ", true, {""}},
      {"\"a,bc", true, {"a,bc"}},   // an unclosed quote takes the rest whole
  };
  for (const Case& c : cases) {
    std::string s = c.input;
    std::vector<std::string> got;
    // Each call cuts the field and its separator off the front of s. The loop tests afterwards, so
    // a text of blanks still gives its one empty field.
    do got.push_back(Tos::GetnextEx(s, ',', c.removeQuotes));
    while (!s.empty());
    EXPECT_EQ(got, c.fields) << c.input;
  }
  for (const Case& c : cases) {
    // the view form takes the same fields and leaves the same rest
    std::string s = c.input;
    // The view points into s, so s must stay unchanged while the view advances; the string form
    // therefore consumes a separate copy.
    std::string_view v = s;
    std::string copy = s;
    do {
      EXPECT_EQ(Tos::GetnextEx(v, ',', c.removeQuotes), Tos::GetnextEx(copy, ',', c.removeQuotes)) << c.input;
      EXPECT_EQ(std::string(v), copy) << c.input;
    } while (!copy.empty());
  }
  // a long line of numbers is read to its end, field by field
  std::string line;
  for (int i = 0; i < 100000; ++i) line += std::to_string(i) + ",";
  std::string_view rest = line;
  int fields = 0;
  // In the loop below, the call to getnext stands to the left of && so that it still runs after a
  // mismatch. The other way round, rest would stop shrinking and the loop would not end.
  bool inOrder = true;
  while (!rest.empty()) inOrder = Tos::StrToInt(Tos::getnext(rest)) == fields++ && inOrder;
  EXPECT_EQ(fields, 100000);
  EXPECT_TRUE(inOrder);

  std::string s = "a.b";
  EXPECT_EQ(Tos::getnextdot(s), "a");
  s = "one;two;three";
  // The field is taken from the end, and its separator goes with it.
  EXPECT_EQ(Tos::getLast(s, ';'), "three");
  EXPECT_EQ(s, "one;two");
  EXPECT_EQ(Tos::Trim(" \t\r\n "), "");
  EXPECT_EQ(Tos::strip("a-b c", "- "), "abc");
  // In UTF-8 é and ü share their first byte, so removal has to work on whole characters or the ü
  // would be damaged.
  EXPECT_EQ(Tos::strip("é-ü", "é"), "-ü");
  // equal without case by the locale: accented capitals too, but not other letters
  EXPECT_TRUE(Tos::StrEqual("ÉCOLE qv_rowid", "école QV_ROWID"));
  EXPECT_FALSE(Tos::StrEqual("école", "ecole"));
  EXPECT_FALSE(Tos::StrEqual("a", "ab"));
}

namespace {
// The decoding as whole passes over the text, each decoding the first character reference and
// then replacing the named references kind by kind, until a pass finds no character reference.
std::string decodeByWholePasses(std::string t) {
  // Answers whether a complete numeric reference starts at p: "&#", an optional x, X or $ for
  // hexadecimal, at least one digit and a semicolon. Only on success does it set end, just past
  // the semicolon, and code.
  auto digitsUpToSemicolon = [&](size_t p, size_t& end, char32_t& code) {
    if (t.compare(p, 2, "&#") != 0) return false;
    size_t b = p + 2;
    const bool hex = b < t.size() && (t[b] == 'x' || t[b] == 'X' || t[b] == '$');
    if (hex) ++b;
    size_t k = b;
    while (k < t.size() && (hex ? std::isxdigit(static_cast<unsigned char>(t[k])) : std::isdigit(static_cast<unsigned char>(t[k])))) ++k;
    if (k == b || k >= t.size() || t[k] != ';') return false;
    // a number past the integers (32 bits, or their bit pattern in hexadecimal) reads as 0
    uint64_t v = 0;
    // Stopping once v passes 32 bits keeps the 64-bit sum from wrapping on a long run of digits.
    // Setting bit 32 turns a capital into its small letter, so "3C" reads as 3 * 16 + 12 = 60.
    for (size_t i = b; i < k && v <= 0xFFFFFFFFu; ++i) v = v * (hex ? 16 : 10) + (std::isdigit(static_cast<unsigned char>(t[i])) ? t[i] - '0' : (t[i] | 32) - 'a' + 10);
    if (v > (hex ? 0xFFFFFFFFu : 0x7FFFFFFFu)) v = 0;
    // Only the low 16 bits count: 65601 is 65536 + 65 and decodes as "A".
    code = static_cast<char32_t>(v & 0xFFFF);
    end = k + 1;
    return true;
  };
  // For "&#66;&amp;#65;" the first pass makes "B&#65;", the second "BA", and the third finds no
  // numeric reference and returns.
  for (;;) {
    size_t p = t.find("&#"), end = 0;
    char32_t code = 0;
    while (p != std::string::npos && !digitsUpToSemicolon(p, end, code)) p = t.find("&#", p + 1);
    if (p != std::string::npos) {
      std::string c;
      appendUtf8(c, code);
      t.replace(p, end - p, c);
    }
    // The ampersand comes first, so "&amp;lt;" turns into "&lt;" and then into "<" within one
    // pass.
    for (auto [name, ch] : {std::pair{"&amp;", "&"}, {"&quot;", "\""}, {"&apos;", "'"}, {"&lt;", "<"}, {"&gt;", ">"}}) {
      std::string u;
      size_t i = 0;
      // The search goes on behind the name just replaced, so an ampersand it produced is not
      // combined with what follows: "&amp;amp;" gives "&amp;" in this pass.
      for (size_t f; (f = t.find(name, i)) != std::string::npos; i = f + std::strlen(name)) u += t.substr(i, f - i) + ch;
      t = u + t.substr(i);
    }
    // p still tells whether this pass began with a numeric reference. Testing it only here lets
    // the last pass replace the named references too.
    if (p == std::string::npos) return t;
  }
}
}  // namespace

// Texts made of the fragments that references, chains of them and broken ones are made of, short
// and long (a window's width apart), decode as the whole passes decode them.
TEST(TextParsing, ReferencesDecodeAsWholePassesDecodeThem) {
  const char* fragments[] = {"&", "#", "amp;", "lt;", "gt;", "quot;", "apos;", "&amp;", "&lt;", "&#", "38;", "35;",
                          "59;", "6", "5;", "x", "x26;", "$3C;", ";", "a", "m", "p", "9", "&#59;", "&#38;",
                          "&#x26;", "&#65;", "&#3", "&#x3", "1"};
  // A fixed seed makes a failing text come up again on the next run.
  std::mt19937 random(20261217);
  for (int round = 0; round < 20000; ++round) {
    std::string text;
    const int count = 1 + static_cast<int>(random() % 40);
    for (int i = 0; i < count; ++i) {
      // About one fragment in eight gets a filler of 0 to 89 equal characters before it, which
      // moves references apart. The filler can itself be digits, hex letters or semicolons and so
      // complete or break a reference.
      if (random() % 8 == 0) text += std::string(random() % 90, "ab9;"[random() % 4]);
      text += fragments[random() % std::size(fragments)];
    }
    ASSERT_EQ(Tos::decodeFromHTML(text), decodeByWholePasses(text)) << text;
  }
}

// Names are compared without case, so "new" and "New (1)" both count as taken and "New (2)" is the
// first free one. In a list of key=value lines the key is the name: "A" collides with "a=1", while
// the text "a=1" does not.
TEST(TextParsing, UniqueNamesReferencesBarTextAndHex) {
  TStringList l;
  l.add("new");
  l.add("New (1)");
  EXPECT_EQ(Tos::UniqueName(l, "New"), "New (2)");
  EXPECT_EQ(Tos::UniqueName(l, "New", 1), "New_1");
  EXPECT_EQ(Tos::UniqueName(l, "New", 2), "New1");
  EXPECT_EQ(Tos::UniqueName(l, "Other"), "Other");
  TStringList kv;
  kv.add("a=1");
  EXPECT_EQ(Tos::UniqueName(kv, "a=1"), "a=1");
  EXPECT_EQ(Tos::UniqueName(kv, "A"), "A (1)");

  // in a folder: made unique against the files of the same extension only
  TempFolder dir;
  ASSERT_TRUE(writeFileAtomic(dir.file("plan.shp"), "x"));
  ASSERT_TRUE(writeFileAtomic(dir.file("Plan (1).SHP"), "x"));
  ASSERT_TRUE(writeFileAtomic(dir.file("other.dbf"), "x"));
  // The new name keeps the caller's capitals in its stem and gets its extension in small letters.
  EXPECT_EQ(Tos::UniqueName(dir.path(), "Plan.Shp"), "Plan (2).shp");
  EXPECT_EQ(Tos::UniqueName(dir.path(), "other.shp"), "other.shp");

  struct Case {
    const char* in;
    const char* out;
  } html[] = {{"A&#66;C", "ABC"}, {"&#x41;", "A"}, {"&lt;b&gt; &amp; c", "<b> & c"},
              {"&amp;lt;", "<"},  {"&amp;#65;", "&#65;"}, {"a&#66", "a&#66"}, {"&#233;", "é"}};
  for (const Case& c : html) EXPECT_EQ(Tos::decodeFromHTML(c.in), c.out) << c.in;
  // Traced through "&#38;amp;#38;lt;": the first pass decodes the leading 38 to "&" and replaces
  // the resulting "&amp;", leaving "&#38;lt;"; the second makes "&lt;" and, still in the same
  // pass, "<".
  struct Chained {
    const char* in;
    const char* out;
  } chained[] = {{"&#38;lt;", "<"}, {"&#38;#65;", "A"}, {"&amp;amp;", "&amp;"}, {"&amp;quot;x", "\"x"},
                 {"&#66;&amp;gt;", "B>"}, {"a&#;b", "a&#;b"}, {"&#x;", "&#x;"}, {"&#12a;", "&#12a;"}, {"tail&", "tail&"},
                 {"&#xE9;&quot;&apos;", "\xC3\xA9\"'"},
                 // each pass replaces the named references once more: "&amp;" a reference
                 // gives is replaced by the pass after it, and "&amp;amp;" once per pass
                 {"&#66;&amp;#65;", "BA"}, {"&amp;amp;&#65;", "&A"}, {"&amp;amp;amp;&#65;&#66;", "&AB"},
                 {"&#38;amp;#38;lt;", "<"}};
  for (const Chained& c : chained) EXPECT_EQ(Tos::decodeFromHTML(c.in), c.out) << c.in;
  // a long text of references: the passes work near each reference, so this takes no time
  std::string many, expected;
  for (int i = 0; i < 40000; ++i) {
    many += "&#" + std::to_string(65 + i % 26) + ";&lt;";
    expected += static_cast<char>(65 + i % 26);
    expected += '<';
  }
  EXPECT_EQ(Tos::decodeFromHTML(many), expected);
  // Letters up to code 255 stay as they are and higher ones become decimal references, such as
  // 8364 for the euro sign. IsWideString draws its line between the same two letters.
  EXPECT_EQ(Tos::encodeToHTML("aé€"), "aé&#8364;");
  EXPECT_TRUE(Tos::IsWideString("€"));
  EXPECT_FALSE(Tos::IsWideString("é"));

  // Each kind of line end becomes a single bar and one at the very end is dropped. The way back
  // writes CR LF, so the original kind of line end is not restored.
  EXPECT_EQ(Tos::Bartext("a\r\nb"), "a|b");
  EXPECT_EQ(Tos::Bartext("a\nb\r"), "a|b");
  EXPECT_EQ(Tos::Bartext("a\rb"), "a|b");
  EXPECT_EQ(Tos::deBarText("a|b"), "a\r\nb");

  TMemoryStream m;
  // The pair "0a", with its small letter, gives 0x00, while the capitals "FF" give 0xFF.
  Tos::memFromHex(m, "0aFF");
  ASSERT_EQ(m.size(), 2);
  EXPECT_EQ(m.memory()[0], 0x00);
  EXPECT_EQ(m.memory()[1], 0xFF);
  EXPECT_EQ(Tos::hexFromMem(m), "00FF");
  // Reading starts at offset 2, behind "xx", and replaces what the stream held. The odd digit at
  // the end has no partner and is dropped, leaving 41 and 42.
  Tos::memFromHex(m, "xx41425", 2);
  EXPECT_EQ(m.asString(), "AB");
  // A character takes two digits or four by its code, 41 for "A" and 20AC for the euro sign.
  EXPECT_EQ(Tos::hexFromStr("A€"), "4120AC");
  EXPECT_EQ(Tos::hexToStr("41424"), "AB");

  TStringList ids;
  int at = Tos::addListID(ids, "x", 77);
  Tos::addListID(ids, "y", -5);
  EXPECT_EQ(Tos::ListIndexOfID(ids, 77), at);
  EXPECT_EQ(Tos::ListID(ids, 1), -5);
  EXPECT_EQ(Tos::ListIndexOfID(ids, 3), -1);
}

// A list line has the form group.term="translation". A term the list lacks is returned unchanged
// and also added to the list, with its double quotes stored as tildes.
TEST_F(ServicesTest, WordingReturnsTheTermUnlessALanguageListSaysOtherwise) {
  os = std::make_unique<Tos>();
  EXPECT_EQ(os->wd("file types", "Any file (*.*)"), "Any file (*.*)");
  EXPECT_EQ(os->wd("Cancel"), "Cancel");
  TStringList lang;
  lang.add("file types.Web page (*.htm)=\"Webseite (*.htm)\"");
  std::string f = data->path() + "lang.txt";
  ASSERT_TRUE(lang.saveToFile(f));
  os->setLanguage(f);
  EXPECT_EQ(os->wd("file types", "Web page (*.htm)"), "Webseite (*.htm)");
  EXPECT_EQ(os->wd("data", "say \"hi\""), "say \"hi\"");
  EXPECT_EQ(os->flingua->count(), 2);
  EXPECT_EQ((*os->flingua)[1], "data.say ~hi~=\"say ~hi~\"");
  // This call writes the extended list back to the language file, so it must come before the file
  // is loaded again; the two lines then are the given one and the term asked for above.
  finalizeServices();
  TStringList saved;
  ASSERT_TRUE(saved.loadFromFile(f));
  EXPECT_EQ(saved.count(), 2);
}
