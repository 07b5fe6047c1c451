// Codes of the compact style properties: every property of a fill, a line with its side
// strands, effects, ends and symbols, a point symbol, a text and a caption has an integer
// code, a dotted name ("fill.hatch.colour") and a value kind; properties whose values are
// words of a fixed list (kinds 90 to 100) have word lists. The word tables that the style
// manager's vocabularies share with these lists live here too, so each word exists once.
#pragma once
#include <cstdint>
#include <span>
#include <string>

// The kind of value a compact style code holds (`codeType`); kinds 90 to 100 are the words of a
// list. The numbers are those of the column data types of the same names and never change.
enum TcodeKind : int32_t {
  ckText = 1,             // a text
  ckInteger = 3,          // an integer
  ckYesNo = 5,            // "yes" or "no"
  ckReal = 6,             // a real, stored times 100
  ckFont = 53,            // a font, stored as its id
  ckObjectList = 90,      // object types: "point", "line", "polygon", "text"
  ckFillList = 91,        // fill kinds
  ckLineList = 92,        // line kinds, "none" to "dot dot dash"
  ckSymbolList = 93,      // symbol kinds; a custom symbol by its number
  ckPanelList = 94,       // caption panels (TcaptionPanel)
  ckLineEndList = 95,     // line ends, "none" to "fine arrow"
  ckEffectList = 96,      // line effects
  ckArrowList = 97,       // caption arrow tips (TarrowTip)
  ckVJustifyList = 98,    // vertical justification (TvJustify)
  ckHJustifyList = 99,    // horizontal justification (ThJustify)
  ckLabelList = 100,      // caption location: "no label" or not
};

// A line strand's pattern: `linetype` of line parts, `ftype` of the strand drawers, by the number
// style files store; the words are lineKindWords'. Codes 28 and 31 have no name and draw as none.
// The numbers never change.
enum TlineKind : int32_t {
  lineNone = 19,                 // "none": nothing is drawn
  lineSolid = 20,                // "solid": one unbroken line
  lineDashed = 21,               // "dashed": dash, gap
  lineDots = 22,                 // "dots": dots a gap apart
  lineDotDash = 23,              // "dot dash"
  lineDotDotDash = 24,           // "dot dot dash"
  lineSymbol = 25,               // "symbol": a symbol repeated along the line
  lineZigZag = 26,               // "zig-zag": dashes turned alternately to each side
  lineWavy = 27,                 // "wavy"
  lineRandomWavy = 29,           // "random wavy"
  lineCustom = 30,               // "custom"
  lineArrow = 32,                // "arrow"
  linePerpendicularArrow = 33,   // "perpendicular arrow"
  lineLadder = 34,               // "ladder"
};

// What a composite line draws beside or along a strand (`effectType` of effect parts), by its
// stored number; the words are lineEffectWords'. Code 29 has no word. The numbers never change.
enum TlineEffect : int32_t {
  effectNone = 0,                 // "none"
  effectZigzag = 1,               // "zigzag"
  effectDiamonds = 2,             // "diamonds": a zigzag and its mirror
  effectZipper = 3,               // "zipper"
  effectBeads = 4,                // "beads"
  effectCrosses = 5,              // "crosses"
  effectDiagonalCrosses = 6,      // "diagonal crosses"
  effectHedge = 7,                // "hedge"
  effectArrowHead = 8,            // "arrow head"
  effectBand = 20,                // "band": a solid band
  effectVariableBand = 21,        // "variable band": a band fading away from the line
  effectEmbankment = 22,          // "embankment": teeth
  effectVariableEmbankment = 23,  // "variable embankment"
  effectLines = 24,               // "lines": strokes square to the line
  effectRandomLines = 25,         // "random lines"
  effectSlopedLines = 26,         // "sloped lines"
  effectDots = 27,                // "dots"
  effectFootsteps = 28,           // "footsteps"
  effectTaperedEmbankment = 29,   // embankment teeth tapering to nothing at both ends
};

// The decoration at the start or finish of a line (`endType` of line ends), by its stored number;
// the words are lineEndWords'. The numbers never change.
enum TlineEndKind : int32_t {
  endNone = 0,           // "none"
  endBlob = 1,           // "blob": a disc
  endRing = 2,           // "ring": a disc with a hole
  endArrow = 3,          // "arrow": head as wide as it is deep
  endSquatArrow = 4,     // "squat arrow": half as deep
  endMediumArrow = 5,    // "medium arrow": half as wide
  endFineArrow = 6,      // "fine arrow": a quarter as wide
  endJunction = 7,       // "junction": nothing drawn at the end
  endRoadJunction = 8,   // "road junction": nothing drawn at the end
  endRoundabout = 9,     // "roundabout": nothing drawn at the end
  endHammerhead = 10,    // "hammerhead": a crossbar joined by two fillets
  endTail = 11,          // "tail": chevrons in the base strand's pattern
};

// The tip of a caption's call-out arrow (`tipType` of arrow parts, `arrowType` of panels, an
// object's own `tipType`), by its stored number; the words are the style manager's arrow names,
// and the compact style list adds "grocer" and its own "none". The numbers never change.
enum TarrowTip : int32_t {
  tipNone = 0,         // "none": no call-out (for an object: the style's tip)
  tipSimple = 1,       // "simple": the path alone
  tipBubble = 2,       // "bubble": a wedge from the panel to the tip
  tipArrow = 3,        // "arrow"
  tipSharpArrow = 4,   // "sharp arrow"
  tipBlob = 5,         // "blob": a disc at the tip
  tipRing = 6,         // "ring": a circle at the tip
  tipGrocer = 7,       // "grocer"
  tipListNone = 8,     // "none" of the compact style list, its default: drawn with the default width
};

// The path of a caption's call-out from the caption to the tip (`arrowPath`), by its stored
// number; the words are the style manager's arrow path names. The numbers never change.
enum TarrowPath : int32_t {
  pathStraight = 0,              // "straight line"
  pathOrthogonalHorizontal = 1,  // "orthogonal line with horizontal arrow"
  pathOrthogonalVertical = 2,    // "orthogonal line with vertical arrow"
  pathCurvedHorizontal = 3,      // "curved line with horizontal arrow"
  pathCurvedVertical = 4,        // "curved line with vertical arrow"
  pathCurved = 5,                // "curved line": horizontal or vertical arrow, whichever is longer
  pathOrthogonal = 6,            // "orthogonal line": square to the caption's box
};

// How a symbol repeated along a line turns (`alignment` of symbol parts, a composite line's
// `symbolorientation`), by its stored number; the words are the style manager's alignment names.
// The numbers never change.
enum TsymbolAlign : int32_t {
  alignUpright = 0,         // "upright"
  alignVerticalAxis = 1,    // "vertical axis follows line"
  alignHorizontalAxis = 2,  // "horizontal axis follows line"
};

// What a compact style draws behind a caption (`backType` of compact panel parts, the label's
// `backOption`), by its stored number; the words are those of the compact style list of panels.
// The numbers never change.
enum TcaptionPanel : int32_t {
  panelNone = 0,         // "none": the text alone
  panelPlain = 1,        // "panel"
  panelBordered = 2,     // "panel and border"; with a grocer tip, a call-out
  panelHalo = 3,         // "halo"
  panelCircle = 4,       // "circle"
  panelSplitCircle = 5,  // "split circle"
  panelNoLabel = 6,      // "no label": nothing is drawn
};

// The panel of a style definition's caption (`backType` of panel parts), by its stored number;
// the words are the style manager's caption background names. The numbers never change.
enum TcaptionBack : int32_t {
  backNone = 0,          // "none"
  backRectangle = 1,     // "rectangular panel"
  backRoundCornered = 2, // "round cornered panel"
};

// How a style definition's text and caption sit on their point (`hjustify`, `vjustify` of text,
// caption and font parts), by the stored number; the words are the style manager's justification
// names. The numbers never change.
enum TtextJustify : int32_t {
  justifyCentre = 0,        // "centre"
  justifyLeft = 1,          // "left"
  justifyRight = 2,         // "right"
  justifyBottom = 100,      // "bottom"
  justifyTop = 500,         // "top"
  justifyStretched = 1000,  // "stretched": along the points
  justifyDefault = 9999,    // "default"
};

// A compact style's and a drawn object's horizontal justification (`hJustify` of compact font
// parts, `fHjustify` of objects), by the stored number; the words are the compact style list's.
// The numbers never change.
enum ThJustify : int32_t {
  hjLeft = 0,        // "left"
  hjRight = 2,       // "right"
  hjCentre = 6,      // "centre"
  hjStretched = 32,  // "stretched": along the object's points
  hjCurve = 64,      // "curve"
};

// A compact style's and a drawn object's vertical justification (`vjustify`, `fVjustify`), by the
// stored number; the words are the compact style list's. The numbers never change.
enum TvJustify : int32_t {
  vjTop = 0,        // "top"
  vjCentre = 6,     // "centre"
  vjBottom = 8,     // "bottom"
  vjBaseline = 24,  // "baseline"
};

// Where a line's caption sits (`lineJustify` and `location` of captions), by its stored number;
// the words are the style manager's line label names. The numbers never change.
enum TlineLabel : int32_t {
  labelNone = 0,         // "no label"
  labelHorizontal = 1,   // "horizontal label": upright at the point
  labelOnLine = 2,       // "label centred on line": along the line
  labelAbove = 3,        // "label above"
  labelBelow = 4,        // "label below"
  labelLeft = 5,         // "label to the left"
  labelRight = 6,        // "label to the right"
};

// The kinds of style-set records beyond the object types of drawn features (points, lines,
// polygons and text keep their TobType numbers), by the `obType` style files store; the words are
// the names `ObjectName` gives them. The numbers never change.
enum TstyleRecord : int32_t {
  recRange = 14,       // "range": colours over a range of values
  recChart = 15,       // "chart"
  recLegend = 16,      // "legend"
  recSymbol = 17,      // "symbol": a vector symbol of the set
  recAtlas = 18,       // "atlas"
  recDivision = 19,    // "division"
  recCompound = 53,    // "compound style": a line over a fill
  recAttribute = 54,   // "attribute"
  recHeader = 101,     // "header"
};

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
