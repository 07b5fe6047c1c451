/*
 * Translates compact style properties between numeric codes, dotted names and value kinds, and
 * translates enumerated values between numbers and words. A single table, built on first use from
 * base numbers plus small offsets, answers codeToStr, strToCode and codeType. For a property of an
 * enumerated kind, codeType gives the number of the word list, which the caller passes to
 * codeToEnumerationStr or EnumerationStrToCode. Unknown input raises no error: names give 0, codes
 * give an empty string or the integer kind, and words give a default that depends on the list.
 */
#include "styles/r_fancyStyle.h"

#include "platform/p_strings.h"
#include "services/r_base.h"

#include <algorithm>
#include <unordered_map>
#include <vector>

namespace {

const TcodeWord kFillKinds[] = {{0, "empty"},          {1, "solid"},        {2, "left hatch"},
                                {3, "right hatch"},    {4, "diamond hatch"}, {5, "vertical hatch"},
                                {6, "horizontal hatch"}, {7, "cross hatch"},  {8, "offset horizontal hatch"},
                                {9, "symbols"},        {10, "dots"},        {11, "bitmap"},
                                {20, "deciduous"},     {21, "conifer"},     {22, "orchard"},
                                {23, "mixed woodland"}, {24, "pasture"},    {25, "rocks"},
                                {26, "marsh"},         {27, "sand"}};

// Order matters here: listWords takes the first six entries as list 92, so a new kind belongs
// after "dot dot dash", or it would push one of those words out of the list.
const TcodeWord kLineKinds[] = {{lineNone, "none"},
                                {lineSolid, "solid"},
                                {lineDashed, "dashed"},
                                {lineDots, "dots"},
                                {lineDotDash, "dot dash"},
                                {lineDotDotDash, "dot dot dash"},
                                {lineSymbol, "symbol"},
                                {lineZigZag, "zig-zag"},
                                {lineWavy, "wavy"},
                                {lineRandomWavy, "random wavy"},
                                {lineCustom, "custom"},
                                {lineArrow, "arrow"},
                                {linePerpendicularArrow, "perpendicular arrow"},
                                {lineLadder, "ladder"}};

// Codes above 1000 must stay out of this table, because codeToEnumerationStr writes them as plain
// numbers without looking here. The 1000 of "none" is the highest that still gets a word.
const TcodeWord kSymbolKinds[] = {
    {1, "solid circle"},     {2, "empty circle"},         {3, "solid square"},     {4, "empty square"},
    {5, "solid triangle"},   {6, "empty triangle"},       {7, "solid star"},       {8, "empty star"},
    {9, "arrow"},            {10, "narrow arrow 75%"},    {11, "narrow arrow 50%"}, {12, "narrow arrow 25%"},
    {13, "arrow head"},      {14, "question mark"},       {15, "font"},            {16, "target"},
    {17, "diagonal cross"},  {18, "bitmap"},              {20, "split circle"},    {100, "deciduous tree"},
    {101, "deciduous tree group"}, {102, "coniferous tree"}, {103, "coniferous tree group"}, {104, "pasture"},
    {105, "pasture group"},  {106, "rock"},               {107, "rock group"},     {108, "marsh"},
    {109, "marsh group"},    {110, "radio tower"},        {111, "lighthouse"},     {112, "wind generator"},
    {113, "mound"},          {114, "airstrip"},           {115, "airport"},        {116, "heliport"},
    {117, "lightship"},      {118, "windmill"},           {119, "battle"},         {120, "benchmark"},
    {121, "flow arrow"},     {122, "cross"},              {123, "boundary post"},  {124, "pylon"},
    {125, "flow direction"}, {1000, "none"}};

// The first seven entries, up to "fine arrow", double as list 95, so their position matters as
// well as their codes.
const TcodeWord kLineEnds[] = {{endNone, "none"},           {endBlob, "blob"},
                               {endRing, "ring"},           {endArrow, "arrow"},
                               {endSquatArrow, "squat arrow"}, {endMediumArrow, "medium arrow"},
                               {endFineArrow, "fine arrow"}, {endJunction, "junction"},
                               {endRoadJunction, "road junction"}, {endRoundabout, "roundabout"},
                               {endHammerhead, "hammerhead"}, {endTail, "tail"}};

const TcodeWord kEffects[] = {{effectNone, "none"},
                              {effectZigzag, "zigzag"},
                              {effectDiamonds, "diamonds"},
                              {effectZipper, "zipper"},
                              {effectBeads, "beads"},
                              {effectCrosses, "crosses"},
                              {effectDiagonalCrosses, "diagonal crosses"},
                              {effectHedge, "hedge"},
                              {effectArrowHead, "arrow head"},
                              {effectBand, "band"},
                              {effectVariableBand, "variable band"},
                              {effectEmbankment, "embankment"},
                              {effectVariableEmbankment, "variable embankment"},
                              {effectLines, "lines"},
                              {effectRandomLines, "random lines"},
                              {effectSlopedLines, "sloped lines"},
                              {effectDots, "dots"},
                              {effectFootsteps, "footsteps"}};

const TcodeWord kObjectKinds[] = {{1, "point"}, {2, "line"}, {6, "polygon"}, {20, "text"}};
const TcodeWord kPanelKinds[] = {{panelNone, "none"},     {panelPlain, "panel"},  {panelBordered, "panel and border"},
                                 {panelHalo, "halo"},     {panelCircle, "circle"}, {panelSplitCircle, "split circle"},
                                 {panelNoLabel, "no label"}};
const TcodeWord kArrowKinds[] = {{tipSimple, "simple"}, {tipBubble, "bubble"},     {tipArrow, "arrow"},
                                 {tipSharpArrow, "sharp arrow"}, {tipBlob, "blob"}, {tipRing, "ring"},
                                 {tipGrocer, "grocer"}, {tipListNone, "none"}};
// Vertical and horizontal codes overlap: 0 is "top" here but "left" in kHJustify. Writing
// therefore needs two separate tables, while reading can share one, since "centre" is 6 in both.
const TcodeWord kVJustify[] = {{vjTop, "top"}, {vjCentre, "centre"}, {vjBottom, "bottom"}, {vjBaseline, "baseline"}};
const TcodeWord kHJustify[] = {{hjLeft, "left"},           {hjRight, "right"}, {hjCentre, "centre"},
                               {hjStretched, "stretched"}, {hjCurve, "curve"}};
// lists 98 and 99 read each other's words
const TcodeWord kJustifyRead[] = {{vjTop, "top"},       {hjLeft, "left"},           {hjRight, "right"},
                                  {hjCentre, "centre"}, {vjBottom, "bottom"},       {vjBaseline, "baseline"},
                                  {hjStretched, "stretched"}, {hjCurve, "curve"}};

struct CodeEntry {
  int32_t code;
  std::string name;   // empty: a code with a kind but no name
  int32_t kind;
};

// One property of a repeated group. The code is the group's base plus offset, and the name is the
// group's prefix plus suffix: base 2000 with offset 7 gives 2007, "fill.hatch.colour".
struct Member {
  int offset;
  const char* suffix;
  int kind;
};

// Offsets are part of the stored codes, so they must not be renumbered. Groups take a leading run
// of this list, cut at the last offset they support.
const Member kLineMembers[] = {{0, "type", 92},        {1, "width", 6},  {2, "dash", 6},
                               {3, "gap", 6},          {4, "dot", 6},    {5, "spacing", 6},
                               {6, "back extra width", 6}, {7, "colour", 3}, {8, "back colour", 3},
                               {9, "dot colour", 3},   {10, "opacity", 3}, {11, "back line", 5},
                               {12, "symbols", 5}};
// Offsets start at 1, so a symbol group's base number is not itself a code. The jump from 12 to 16
// is why groups name the later members they want separately.
const Member kSymbolMembers[] = {{1, "type", 93},   {2, "size", 6},         {3, "spacing", 6},  {4, "rotation", 6},
                                 {5, "colour", 3},  {6, "font", 53},        {7, "transparent", 5}, {8, "bold", 5},
                                 {9, "italic", 5},  {10, "char", 3},        {11, "align", 3},   {12, "random", 3},
                                 {16, "spacing type", 3}};
// Text and caption share suffixes and offsets but may store a value differently, hence two kinds.
// For example, "percent size" is a real as 7213 in a text and an integer as 1213 in a caption.
struct FontMember {
  int offset;
  const char* suffix;
  int textKind, captionKind;
};
const FontMember kFontMembers[] = {
    {1, "font", 53, 53},          {2, "bold", 5, 5},          {3, "italic", 5, 5},         {4, "outline", 5, 3},
    {5, "underline", 5, 5},       {6, "colour", 3, 3},        {7, "opacity", 3, 3},        {8, "outline colour", 3, 3},
    {9, "outline width", 6, 6},   {10, "height", 6, 6},       {11, "hjustify", 3, 99},     {12, "vjustify", 3, 98},
    {13, "percent size", 6, 3},   {14, "effect", 3, 3},       {15, "extraspace", 6, 6},    {16, "halo", 5, 5},
    {17, "autoheight", 5, 0},     {18, "textheight", 6, 0}};
const Member kEffectMembers[] = {{1, "type", 96},         {2, "width", 6},         {3, "spacing", 6},
                                 {4, "random width", 6},  {5, "random spacing", 6}, {6, "opacity", 3},
                                 {7, "colour", 3}};

// Filled by its constructor and constant afterwards, so pointers returned by find stay valid for
// as long as the table lives.
class CodeTable {
public:
  CodeTable() {
    // Adds the line members up to offset last. With firstIsInteger the type is registered as a
    // plain integer instead of list 92, so codeType(1020), the caption border's type, is 3 while
    // codeType(10000) is 92.
    auto line = [this](int base, const std::string& prefix, int last, bool firstIsInteger) {
      for (const Member& m : kLineMembers)
        if (m.offset <= last) add(base + m.offset, prefix + m.suffix, m.offset == 0 && firstIsInteger ? 3 : m.kind);
    };
    // Adds the symbol members up to offset last, plus the offsets in extra that lie beyond it. For
    // base 4100 with last 10 and extra 12, code 4112 "fill.symbol.random" exists but 4111 does
    // not.
    auto symbol = [this](int base, const std::string& prefix, int last, std::initializer_list<int> extra) {
      for (const Member& m : kSymbolMembers)
        if (m.offset <= last || std::find(extra.begin(), extra.end(), m.offset) != extra.end())
          add(base + m.offset, prefix + m.suffix, m.kind);
    };
    auto effect = [this](int base, const std::string& prefix) {
      for (const Member& m : kEffectMembers) add(base + m.offset, prefix + m.suffix, m.kind);
    };
    // fill
    const char* fills[] = {"fill.type", "fill.opacity", "fill.colour", "fill.randomness", "fill.dot colour",
                           "fill.dot size", "fill.dot size randomness", "fill.dot space randomness",
                           "fill.dot spacing", "fill.edge width", "fill.edge colour", "fill.edge tint",
                           "fill.edge opacity", "fill.edge graded", "fill.edge out", "fill.has second hatch",
                           "fill.has second symbol", "fill.symbols spill out", "fill.second fill",
                           "fill.square spacing", "fill.symbol trim", "fill.polygon dots", "fill.symbol mix"};
    // Runs parallel to fills: entry i of both arrays describes code 601 + i. Inserting in the
    // middle would shift later codes and change what stored styles mean; the loop count must match
    // both lengths.
    const int fillKinds[] = {91, 3, 3, 6, 3, 6, 6, 6, 6, 6, 3, 3, 3, 5, 5, 5, 5, 5, 5, 5, 3, 5, 3};
    for (int i = 0; i < 23; ++i) add(601 + i, fills[i], fillKinds[i]);
    line(2000, "fill.hatch.", 10, false);
    line(3000, "fill.hatch2.", 10, false);
    symbol(4100, "fill.symbol.", 10, {12});
    symbol(5100, "fill.symbol2.", 10, {});
    // line
    line(10000, "line.", 12, false);
    line(12000, "line.right.", 9, false);
    line(13000, "line.left.", 9, false);
    line(14000, "line.centre.", 9, false);
    add(801, "line.symbol orientation", 3);
    add(802, "line.max gap", 6);
    add(803, "line.curved", 5);
    add(804, "line.label mode", 3);
    add(805, "line.label percent", 3);
    effect(15900, "line.right effect.");
    effect(16900, "line.left effect.");
    effect(17900, "line.centre effect.");
    add(11701, "line.start.type", 95);
    add(11702, "line.start.size", 6);
    add(12201, "line.finish.type", 95);
    add(12202, "line.finish.size", 6);
    // Stops at 11 to include "align", then adds 16, so "line.symbol.spacing type" is 18116. The
    // second symbol below has no spacing type.
    symbol(18100, "line.symbol.", 11, {16});
    symbol(19100, "line.symbol2.", 11, {});
    // point symbol
    symbol(8100, "symbol.", 10, {16});
    // text and caption
    for (const FontMember& m : kFontMembers) add(7200 + m.offset, std::string("text.") + m.suffix, m.textKind);
    // Captions stop at offset 16. The caption kind 0 of the two later members is thus never
    // registered.
    for (const FontMember& m : kFontMembers)
      if (m.offset <= 16) add(1200 + m.offset, std::string("caption.") + m.suffix, m.captionKind);
    add(1220, "caption.hidden", 5);
    // Registered without a name so that codeType answers yes/no instead of the integer default.
    // codeToStr gives an empty string for it and strToCode cannot produce it.
    add(1219, "", 5);
    add(7219, "", 5);
    symbol(1100, "caption.symbol.", 9, {});
    // Passing true keeps the border's type an integer, so its value is not translated through the
    // line word list.
    line(1020, "caption.panel.border.", 9, true);
    const char* panel[] = {"caption.panel.type", "caption.panel.colour", "caption.panel.opacity",
                           "caption.panel.vmargin", "caption.panel.hmargin", "caption.panel.shadow",
                           "caption.panel.margin"};
    const int panelKinds[] = {94, 3, 3, 6, 6, 6, 3};
    for (int i = 0; i < 7; ++i) add(1301 + i, panel[i], panelKinds[i]);
    const char* arrow[] = {"caption.arrow.type", "caption.arrow.colour", "caption.arrow.line width",
                           "caption.arrow.size", "caption.arrow.curved"};
    const int arrowKinds[] = {97, 3, 6, 6, 5};
    for (int i = 0; i < 5; ++i) add(1401 + i, arrow[i], arrowKinds[i]);
    add(1501, "caption.line justify", 3);
    add(1502, "caption.location", 3);
    add(1503, "caption.offset x", 6);
    add(1504, "caption.offset y", 6);
    add(1508, "caption.rotation", 6);
    // the style as a whole
    add(20004, "size on ground", 5);
    add(20007, "style number", 3);
    add(20008, "preview scale", 3);
    add(20009, "rectangular preview", 5);
    add(20010, "straight preview", 5);
    add(20011, "type", 90);
    add(20012, "name", 1);
    add(20013, "priority", 3);
  }

  // Null means the code was never registered. An entry with an empty name is still found, which
  // lets codeType answer for it.
  const CodeEntry* find(int32_t code) const {
    auto it = byCode_.find(code);
    return it == byCode_.end() ? nullptr : &entries_[it->second];
  }
  // Returns 0 for an unknown name, which is unambiguous because no property is registered under
  // code 0.
  int32_t codeOf(const std::string& name) const {
    auto it = byName_.find(name);
    return it == byName_.end() ? 0 : it->second;
  }
  const std::vector<CodeEntry>& entries() const { return entries_; }

private:
  void add(int32_t code, const std::string& name, int32_t kind) {
    // Stores an index rather than a pointer, since entries_ may reallocate while the table is
    // being filled. It must be taken before the push_back, when the size equals the new entry's
    // position.
    byCode_[code] = entries_.size();
    entries_.push_back({code, name, kind});
    // every name has its own code; should two ever share a name, the later one answers
    if (!name.empty()) byName_[name] = code;
  }
  std::vector<CodeEntry> entries_;
  std::unordered_map<int32_t, size_t> byCode_;
  std::unordered_map<std::string, int32_t> byName_;
};

// The function-local static is built once, on the first lookup, so callers need no set-up step and
// the language guarantees that concurrent first calls are synchronised.
const CodeTable& table() {
  static const CodeTable t;
  return t;
}

}  // namespace

// These spans view static arrays, so they stay valid for the whole run and callers own nothing.
std::span<const TcodeWord> fillKindWords() { return kFillKinds; }
std::span<const TcodeWord> lineKindWords() { return kLineKinds; }
std::span<const TcodeWord> symbolKindWords() { return kSymbolKinds; }
std::span<const TcodeWord> lineEndWords() { return kLineEnds; }
std::span<const TcodeWord> lineEffectWords() { return kEffects; }

// Returns the first match as a pointer to a string literal, which the caller must not free. Test
// for null before making a std::string from it.
const char* wordOfCode(std::span<const TcodeWord> words, int32_t code) {
  for (const TcodeWord& w : words)
    if (w.code == code) return w.word;
  return nullptr;
}

// The comparison is case-sensitive. When no word matches, code keeps the value it had, so check
// the result before using it.
bool codeOfWord(std::span<const TcodeWord> words, const std::string& word, int32_t& code) {
  bool found = false;
  for (const TcodeWord& w : words)
    if (word == w.word) {
      // The scan goes on after a match, so a later duplicate of the word would win.
      code = w.code;
      found = true;
    }
  return found;
}

// An empty result covers both an unknown code and a registered code without a name; codeType does
// not separate them reliably either, as it has a default.
std::string codeToStr(int32_t code) {
  const CodeEntry* e = table().find(code);
  return e ? e->name : std::string();
}

// Every named code reads back as itself: "line.spacing" is line spacing (10005), not the symbol
// spacing of 18103, and "caption.halo" and "fill.symbol2.char" are known names. A style written
// as text and read again therefore keeps each property where it was, instead of moving line
// spacing onto the symbols or dropping the halo and the second symbol's character.
int32_t strToCode(const std::string& name) {
  // The table is asked first, so the special keys below matter only for names it does not hold.
  int32_t code = table().codeOf(name);
  if (code != 0) return code;
  // A second spelling of "style number": both read as 20007, but codeToStr writes the longer one.
  if (name == "number") return 20007;
  if (name == "based on") return 99000;
  // A prefix test: whatever follows "element." is ignored here, so "element.1" and "element.2"
  // both give 99001 and the caller must take the rest from the name itself.
  if (name.rfind("element.", 0) == 0) return 99001;
  if (name == "count") return 99002;
  if (name == "id") return 99003;
  if (name == "description") return 99004;
  return 0;
}

// The codes from 99000 up that strToCode returns for file keys are not in the table, so they come
// out as integers even where the key holds text.
int32_t codeType(int32_t code) {
  const CodeEntry* e = table().find(code);
  return e ? e->kind : ckInteger;
}

namespace {
// Lists outside 90 to 99 give an empty span, in which every lookup fails. List 100 has no words to
// write and is handled on reading alone.
std::span<const TcodeWord> listWords(int32_t list) {
  switch (list) {
    case ckObjectList: return kObjectKinds;
    case ckFillList: return kFillKinds;
    // Narrower than lineKindWords: "wavy" or "ladder" is neither written nor recognised through
    // list 92.
    case ckLineList: return std::span<const TcodeWord>(kLineKinds).first(6);
    case ckSymbolList: return kSymbolKinds;
    case ckPanelList: return kPanelKinds;
    case ckLineEndList: return std::span<const TcodeWord>(kLineEnds).first(7);
    case ckEffectList: return kEffects;
    case ckArrowList: return kArrowKinds;
    case ckVJustifyList: return kVJustify;
    case ckHJustifyList: return kHJustify;
    default: return {};
  }
}
}  // namespace

std::string codeToEnumerationStr(int32_t list, int32_t code) {
  // A custom symbol has no word, so its number is written as text: 1005 becomes "1005", and the
  // reading side accepts numbers for this list.
  if (list == ckSymbolList && code > 1000) return std::to_string(code);
  const char* w = wordOfCode(listWords(list), code);
  return w ? w : std::string();
}

// Lower-casing lets "Solid" match, as the tables hold lower-case words only. The fallback differs
// by list, so a returned default cannot be told from the same value given explicitly.
int32_t EnumerationStrToCode(int32_t list, const std::string& word) {
  std::string w = lowerAscii(word);
  int32_t code = 0;
  switch (list) {
    case ckObjectList:
      // Accepted in addition to the table's words and gives 17, the record number of a vector
      // symbol.
      if (w == "symbol") return recSymbol;
      return codeOfWord(kObjectKinds, w, code) ? code : 0;
    case ckLineList:
      if (w == "symbol") return lineSymbol;
      // An unrecognised line word becomes a solid line (20), not "none" (19), so the line stays
      // visible.
      return codeOfWord(listWords(ckLineList), w, code) ? code : lineSolid;
    case ckSymbolList: {
      int32_t n;
      // Numbers are tried before words and returned without a range check. Text that is neither
      // falls through to 3, a solid square.
      if (Tos::StrToInt(w, n)) return n;
      return codeOfWord(kSymbolKinds, w, code) ? code : 3;
    }
    case ckArrowList: return codeOfWord(kArrowKinds, w, code) ? code : tipListNone;
    case ckVJustifyList:
    // Both lists use the joint table, so "bottom" gives 8 even when read as horizontal. The
    // fallback 0 means top or left, depending on the list.
    case ckHJustifyList: return codeOfWord(kJustifyRead, w, code) ? code : 0;
    // The result is a flag, not a caption location: -1 for "no label" and 0 for any other text.
    case ckLabelList: return w == "no label" ? -1 : 0;
    default:
      // Serves the lists without special rules: fills, panels, line ends and effects. Their
      // fallback 0 is "empty" for fills and "none" for the other three. Kinds that are not lists,
      // such as a font or a real, also end as 0.
      if (list >= ckObjectList && list <= ckHJustifyList) return codeOfWord(listWords(list), w, code) ? code : 0;
      return 0;
  }
}
