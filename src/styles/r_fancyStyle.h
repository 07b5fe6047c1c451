// Codes of the compact style properties: every property of a fill, a line with its side
// strands, effects, ends and symbols, a point symbol, a text and a caption has an integer
// code, a dotted name ("fill.hatch.colour") and a value kind; properties whose values are
// words of a fixed list (kinds 90 to 100) have word lists. The word tables that the style
// manager's vocabularies share with these lists live here too, so each word exists once.
#pragma once
#include <cstdint>
#include <span>
#include <string>

// value kinds returned by codeType
constexpr int ckText = 1, ckInteger = 3, ckYesNo = 5, ckReal = 6, ckFont = 53;

// one word of a vocabulary and its code
struct TcodeWord {
  int32_t code;
  const char* word;
};

// Word tables shared by the compact style lists and the style manager's vocabularies.
std::span<const TcodeWord> fillKindWords();    // 0 "empty" .. 27 "sand"
std::span<const TcodeWord> lineKindWords();    // 19 "none" .. 34 "ladder"; the first six are list 92
std::span<const TcodeWord> symbolKindWords();  // 1 "solid circle" .. 1000 "none"
std::span<const TcodeWord> lineEndWords();     // 0 "none", 1 "blob" .. 11 "tail"; up to 6 are list 95
std::span<const TcodeWord> lineEffectWords();  // 0 "none" .. 28 "footsteps"

// the word of a code in a table, or nullptr
const char* wordOfCode(std::span<const TcodeWord> table, int32_t code);
// the code of the last entry whose word equals the text exactly; false when none does
bool codeOfWord(std::span<const TcodeWord> table, const std::string& word, int32_t& code);

// the dotted name of a code; empty for a code without a name
std::string codeToStr(int32_t code);
// the code of a name (case matters), or of a key of style files ("based on", "element.…",
// "count", "id", "description", "number"); 0 when unknown
int32_t strToCode(const std::string& name);
// the value kind of a code; 3 for every code not listed
int32_t codeType(int32_t code);
// the word of a code in a list (90 .. 99); empty when the list or code has none
std::string codeToEnumerationStr(int32_t list, int32_t code);
// the code of a word in a list, the word lower-cased first; the list's default when unknown
int32_t EnumerationStrToCode(int32_t list, const std::string& word);
