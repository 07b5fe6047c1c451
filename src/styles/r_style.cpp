/*
 * Builds and frees the single style manager, and turns the text of style definitions into codes,
 * colours, sizes and default values, and back again. The manager's constructor registers itself in
 * a global, sets the numeric defaults and creates the drawers and default data objects; the
 * destructor frees them in an explicit order. A property is looked up in the lists of a style
 * definition first and falls through to built-in defaults worked out from its dotted key. Words
 * and codes are translated by small tables, each used with a fallback for a word or code it lacks.
 * Colour text goes through one parser, which also applies the manager's grayscale setting.
 */
#include "styles/r_style.h"

#include "geometry/r_base_obtypes.h"
#include "geometry/r_base_units.h"
#include "platform/p_canvas.h"
#include "platform/p_strings.h"
#include "raster/r_Font.h"
#include "raster/r_base_bitmap.h"
#include "raster/r_blend.h"
#include "services/r_colour.h"
#include "styles/r_fancyStyle.h"
#include "styles/r_style_drawers.h"
#include "topology/r_Geom_region.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <span>

std::unique_ptr<TstyleMan> styleman;
double lastTextHeight = 0;

// Makes the manager on the first call and returns the same object afterwards. After finalizeStyles
// has run, another call builds a fresh manager with the constructor's defaults.
TstyleMan& theStyleMan() {
  if (!styleman) new TstyleMan();   // the constructor stores itself in styleman
  return *styleman;
}

// Frees the manager before the font manager. Resetting an empty pointer does nothing, so the
// second run made by styleUnit at program end is harmless after an explicit call.
void finalizeStyles() {
  styleman.reset();
  fontman.reset();
}

namespace {
// The unit's shut-down also runs at the end of a program that never called it (a small tool, a
// test program). Made after `styleman`, this object goes before it: the manager is then freed
// with the variable already cleared, as every other shut-down frees it, and not by the
// variable's own destructor, which leaves the variable pointing at the manager while the
// manager's parts are freed.
struct TstyleUnit {
  TstyleUnit() {}
  ~TstyleUnit() { finalizeStyles(); }
};
TstyleUnit styleUnit;
}  // namespace

namespace {

// Rounds with the current floating-point mode, by default to the nearest whole number with ties
// going to the even one: 2.5 gives 2 and 3.5 gives 4.
int rnd(double v) { return static_cast<int>(std::nearbyint(v)); }

// A whole number at the front of a text: blanks skipped, a sign, decimal digits up to the
// first other character; 0 when there are none. Digits that would pass the integer range
// are not taken.
int32_t leadingInt(const std::string& s) {
  // A text that is a whole number is taken at once; v is read only when the conversion succeeds.
  // Otherwise the digits are scanned by hand, so "50 %" gives 50 and " -7x" gives -7.
  int32_t v;
  if (Tos::StrToInt(s, v)) return v;
  size_t i = 0;
  while (i < s.size() && s[i] == ' ') ++i;
  bool neg = false;
  if (i < s.size() && (s[i] == '+' || s[i] == '-')) neg = s[i++] == '-';
  // The sum is kept in 64 bits so that the next step can be compared with INT32_MAX before it is
  // accepted. For "9999999999x" the tenth digit would pass the limit, so the scan stops at
  // 999999999.
  int64_t n = 0;
  for (; i < s.size() && s[i] >= '0' && s[i] <= '9'; ++i) {
    int64_t next = n * 10 + (s[i] - '0');
    if (next > INT32_MAX) break;
    n = next;
  }
  return static_cast<int32_t>(neg ? -n : n);
}

// ---- vocabularies as tables of code and word
struct Vocab {
  // A view of one of the static tables, not a copy, so the table must outlive the Vocab. The
  // temporaries built in the translators below refer to tables that last for the whole program.
  std::span<const TcodeWord> words;
  // Given for a code with no word. It must not be null, because nameOf builds a std::string from
  // it.
  const char* nameFallback;
  // Given for a word that is not in the table, so reading text does not fail: a misspelt word
  // becomes this code without any sign to the caller.
  int32_t codeFallback;
  // Lowers the incoming text only, not the table, so a vocabulary that sets this needs lower-case
  // words in its table to match.
  bool lowerFirst = false;
};

// The code is looked up in the table and an unknown one gives the fallback name, which is empty
// for many vocabularies; an empty result then means that the code has no word.
std::string nameOf(const Vocab& v, int32_t code) {
  const char* w = wordOfCode(v.words, code);
  return w ? w : v.nameFallback;
}

// The local code is filled by codeOfWord and used only when that reports a match; otherwise the
// vocabulary's own fallback is returned.
int32_t codeOf(const Vocab& v, const std::string& text) {
  int32_t code;
  return codeOfWord(v.words, v.lowerFirst ? lowerAscii(text) : text, code) ? code : v.codeFallback;
}

// The words in these tables are compared with incoming text, so changing a word makes text that
// holds the old one read as the fallback code. This table has no entry for tipNone: arrowName and
// arrowCode supply "none" and tipNone through their fallbacks.
const TcodeWord kArrow[] = {{tipSimple, "simple"},         {tipBubble, "bubble"}, {tipArrow, "arrow"},
                           {tipSharpArrow, "sharp arrow"}, {tipBlob, "blob"},     {tipRing, "ring"}};
const TcodeWord kArrowPath[] = {{pathStraight, "straight line"},
                                {pathOrthogonalHorizontal, "orthogonal line with horizontal arrow"},
                                {pathOrthogonalVertical, "orthogonal line with vertical arrow"},
                                {pathCurvedHorizontal, "curved line with horizontal arrow"},
                                {pathCurvedVertical, "curved line with vertical arrow"},
                                {pathCurved, "curved line"},
                                {pathOrthogonal, "orthogonal line"}};
const TcodeWord kCaptionBack[] = {{backNone, "none"},
                                  {backRectangle, "rectangular panel"},
                                  {backRoundCornered, "round cornered panel"}};
const TcodeWord kCaptionFill[] = {{0, "none"}, {1, "solid"}, {2, "transparent"}, {3, "with shadow"}, {4, "translucent"}};
const TcodeWord kCaption[] = {{1, "normal"}, {2, "split circle"}, {3, "road name"}, {10, "id"}, {11, "caption"}, {12, "data"}};
// The codes have gaps, for instance 7, 8 and 15. A code in a gap is written as "default caption",
// which reads back as 1.
const TcodeWord kCaptionChoice[] = {{0, "none"},
                                    {1, "default caption"},
                                    {2, "numeric ID"},
                                    {3, "area"},
                                    {4, "line length"},
                                    {5, "default caption + area"},
                                    {6, "numeric id + area"},
                                    {9, "style name"},
                                    {10, "coordinate"},
                                    {11, "Ordnance Survey grid ref (10-figure)"},
                                    {12, "Ordnance Survey grid ref (8-figure)"},
                                    {13, "Ordnance Survey grid ref (6-figure)"},
                                    {14, "Ordnance Survey field number"},
                                    {16, "object type"},
                                    {19, "z"},
                                    {20, "Tarnwick 3 object ID"},
                                    {21, "data"},
                                    {22, "external data"}};
const TcodeWord kAlignment[] = {{alignUpright, "upright"},
                                {alignVerticalAxis, "vertical axis follows line"},
                                {alignHorizontalAxis, "horizontal axis follows line"}};
const TcodeWord kJustify[] = {{justifyCentre, "centre"}, {justifyLeft, "left"},       {justifyRight, "right"},
                              {justifyBottom, "bottom"}, {justifyTop, "top"},         {justifyStretched, "stretched"},
                              {justifyDefault, "default"}};
const TcodeWord kLineJustify[] = {{labelNone, "no label"},    {labelHorizontal, "horizontal label"},
                                  {labelOnLine, "label centred on line"}, {labelAbove, "label above"},
                                  {labelBelow, "label below"},  {labelLeft, "label to the left"},
                                  {labelRight, "label to the right"}};
const TcodeWord kTextRender[] = {{0, "solid"}, {1, "outline"}, {2, "outline with fill"}};
const TcodeWord kAnchor[] = {{1, "top left"}, {2, "top right"}, {3, "bottom left"}, {4, "bottom right"}};
const TcodeWord kBorder[] = {{0, "none"}, {1, "single line"}, {2, "double line"}, {3, "asymetric double line"}};
const TcodeWord kFurniture[] = {{0, "none"}, {1, "simple text"}, {2, "enhanced metafile"}, {3, "bitmap file"}, {4, "main map"}};
const TcodeWord kPaper[] = {{0, "custom"},       {1, "A4 landscape"}, {2, "A4 portrait"}, {3, "A3 landscape"},
                            {4, "A3 portrait"},  {5, "A2 landscape"}, {6, "A2 portrait"}, {7, "A1 landscape"},
                            {8, "A1 portrait"},  {9, "A0 landscape"}, {10, "A0 portrait"}};
const TcodeWord kTree[] = {{0, "conic"}, {1, "globe"}, {2, "bell"}, {3, "spreading"}};
const TcodeWord kObject[] = {{obNone, "empty"},        {obPoint, "point"},       {obLine, "line"},
                             {obPolygon, "polygon"},    {recRange, "range"},      {recChart, "chart"},
                             {recLegend, "legend"},     {recSymbol, "symbol"},    {recAtlas, "atlas"},
                             {recDivision, "division"}, {obText, "text"},         {recCompound, "compound style"},
                             {recAttribute, "attribute"}, {recHeader, "header"}};
const TcodeWord kObjects[] = {{1, "points"}, {2, "lines"}, {6, "polygons"}, {20, "text"}};
const TcodeWord kMod[] = {{1, "fill colour"},    {2, "hatch colour"},  {4, "line colour"},   {5, "symbol colour"},
                          {6, "text colour"},    {51, "hatch spacing"}, {52, "hatch width"},  {53, "line width"},
                          {54, "symbol size"},   {55, "symbol spacing"}, {56, "text height"}};
const TcodeWord kLabel[] = {{0, "none"},  {1, "caption"},          {2, "uid"},        {3, "area"},
                            {4, "length"}, {5, "data"},            {6, "external data"}, {7, "chart"},
                            {8, "style"}, {9, "os field number"},  {10, "os grid ref"}, {11, "os grid ref 10m"},
                            {12, "os grid ref 100m"}};
const TcodeWord kTextEffect[] = {{1, "halo"},      {2, "gray halo"},      {3, "black halo"},
                                 {4, "hard halo"}, {5, "gray hard halo"}, {6, "black hard halo"}};
const TcodeWord kSize[] = {{0, "metres"}, {1, "feet"}, {2, "mm"}, {3, "inch"}, {4, "point"}};
const TcodeWord kCriteria[] = {{0, "all"},    {1, "id"},    {2, "caption"}, {3, "style name"}, {4, "area"},
                               {5, "length"}, {6, "shape"}, {7, "object type"}, {8, "name"},  {9, "distance"}};
const TcodeWord kRelation[] = {{0, "equal"},       {1, "less than"},         {2, "more than"},
                               {3, "less than or equal"}, {4, "more than or equal"}, {5, "not equal"},
                               {6, "starts with"}, {7, "contains"},          {8, "entirely or partially inside"},
                               {9, "entirely inside"}};
// Holds the words of kRelation and two further spellings, "inside" for 8 and "all inside" for 9.
// These are accepted when reading, while RelationFromCode writes the longer forms from kRelation.
const TcodeWord kRelationRead[] = {{0, "equal"},       {1, "less than"},         {2, "more than"},
                                   {3, "less than or equal"}, {4, "more than or equal"}, {5, "not equal"},
                                   {6, "starts with"}, {7, "contains"},          {8, "entirely or partially inside"},
                                   {9, "entirely inside"}, {8, "inside"},       {9, "all inside"}};
const TcodeWord kFind[] = {{0, "criteria"}, {1, "NOT"}, {2, "AND"}, {3, "OR"}, {4, "SQL query"}};
const TcodeWord kCollar[] = {{1, "simple"}, {2, "broad"}};
const TcodeWord kGrid[] = {{1, "simple grid"}, {2, "major and minor grid"}};
const TcodeWord kTime[] = {{0, "permanent"}, {1, "valid from"}, {2, "valid until"}, {3, "valid between"},
                           {4, "annual"},    {5, "weekly"},     {6, "daily"},       {7, "never"},
                           {10, "now"},      {11, "fixed"}};
const TcodeWord kOp[] = {{0, "none"},   {1, "contains"},  {4, "="},          {5, "<>"},
                         {11, ">"},     {12, ">="},       {13, "<"},         {14, "<="},
                         {15, "not none"}, {20, "inside"}, {21, "all inside"}, {22, "closer than"},
                         {23, "not closer than"}, {24, "intersects"}};
// reading takes the first match in this order; "=" itself is not among them
const TcodeWord kOpRead[] = {{5, "<>"},        {11, ">"},           {13, "<"},         {12, ">="},
                             {14, "<="},       {20, "inside"},      {21, "all inside"}, {22, "closer than"},
                             {23, "not closer than"}, {24, "intersects"}, {0, "none"}, {15, "not none"},
                             {1, "contains"}};
const TcodeWord kDataRule[] = {{1, "add"}, {2, "average"}, {3, "highest"}, {4, "lowest"}, {5, "area"}, {6, "length"}};
const TcodeWord kToken[] = {{1, "latlong"},    {2, "projection"},         {3, "scale"},     {4, "author"},
                            {5, "project copyright"}, {6, "project description"}, {7, "project name"},
                            {8, "map copyright"}, {9, "map description"}, {10, "map name"}, {11, "today"},
                            {12, "root"},      {13, "centre"},             {14, "grid ref"}, {15, "company"}};
const TcodeWord kBasicStyle[] = {{1, "land"},   {2, "agriculture"}, {3, "woodland"},      {4, "man-made surface"},
                                 {5, "building"}, {6, "water"},     {7, "highlit area"},  {10, "road"},
                                 {11, "minor road"}, {12, "path"},  {13, "river"},        {14, "general line"},
                                 {15, "dashed line"}, {16, "dot line"}, {20, "red circle"}, {21, "blue square"},
                                 {22, "green triangle"}, {23, "text"}};
const TcodeWord kChart[] = {{0, "single pie"}, {1, "table"}, {2, "shop label"}, {3, "pie"},    {4, "histogram"},
                            {5, "unit histogram"}, {6, "graph"}, {7, "rose"}, {8, "split circle"}};

}  // namespace

// ---------------------------------------------------------------- Tcolour

TColor tintedColour(TColor base, int32_t tint) {
  // A negative base means no colour and stays -1 whatever the tint, so "none" is not turned into a
  // shade.
  if (base < 0) return -1;
  // The tint is limited to 0..100 here because the colour parser does not limit it: 150 acts as
  // 100 and -5 as 0.
  return Tos::FadeColour(clWhite, base, std::clamp(tint, 0, 100));
}

TColor Tcolour::gettint(int32_t t) const { return tintedColour(base, t); }

// Writes the form that setS reads back. Base 255 gives "255" at tint 100 and "255:50" at tint 50.
// For "none" the tint is dropped, and reading it again sets the tint to 100.
std::string Tcolour::getS() const {
  if (base == -1) return "none";
  std::string s = std::to_string(base);
  if (tint != 100) s += ":" + std::to_string(tint);
  return s;
}

// Uses the global directly and not theStyleMan(), so a manager must already exist. With the
// manager's grayscale on, the base stored here is already the gray value, and getS then writes
// that gray.
void Tcolour::setS(const std::string& text) { styleman->colourFromName(text, base, tint); }

// ---------------------------------------------------------------- the manager

TstyleMan::TstyleMan() {
  // Done before the parts are created, so code that they run while being built can reach this
  // manager through the global. It also makes the global the owner, so a TstyleMan must be created
  // with new and not on the stack or in another owner.
  styleman.reset(this);
  // Pixels per millimetre, the factor PixelWidthD uses for sizes on paper.
  ppmm = 4.0;
  // Ground units per pixel, the divisor PixelWidthD uses for sizes on the ground.
  currentMp = 1.0;
  defLineWidth = 0.2;
  // Red is the low byte of a colour, so this is red 255, green 255 and blue 220. defProp hands it
  // out as the decimal text 14483455 for the default fill colour.
  defaultColour = 0xDCFFFF;
  defFontName = "Arial";
  defLegendCaption = "Abc";
  defFontSize = 2.0;
  defOpacity = 60;
  defSymbolCode = 1;
  defSymbolSize = 4.0;
  defLineGap = 1.0;
  defLineDot = 0.5;
  defLineDash = 2.0;
  defPointLabelOffset = 8.0;
  mintextheight = 6;
  lastcolour = -1;
  ghostcolour = 0xDCDCDC;
  withpolys = withlines = withpoints = withtext = true;
  currentPolygonStyle = currentLinestyle = currentPointstyle = currentTextStyle = "none";

  // The default line, fill, symbol, font and arrow data are all constructed with a pointer to this
  // definition, so it is made before them and freed after them.
  defStyleDef = std::make_unique<Tstyledef>();
  Tstyledef* d = defStyleDef.get();
  defLine = std::make_unique<r_style::TLineData>(d);
  defBlankLine = std::make_unique<r_style::TLineData>(d);
  // The one setting made here that sets this line apart from defLine: it draws as no line.
  defBlankLine->linetype = lineNone;
  defFill = std::make_unique<r_style::TFillData>(d);
  defSymbol = std::make_unique<r_style::TSymbolData>(d);
  defFont = std::make_unique<r_style::TFontData>(d);
  defArrow = std::make_unique<r_style::TarrowData>(d);
  // The current definition starts as the default one, so PixelWidthD, which reads it without a
  // null check, works before any style has been chosen. The pointer does not own the definition.
  fstyleDef = d;

  blend = std::make_unique<Tblend>();
  styleSetMan = std::make_unique<TstyleSetMan>();
  rm = std::make_unique<TrgnMake>();
  fsym = std::make_unique<Tsymbol>();

  ffillTypes = std::make_unique<TStringList>();
  // Codes 0 to 15 are tried and those without a word are left out. This relies on FillName giving
  // an empty text for an unknown code, so its fallback must stay empty.
  for (int code = 0; code <= 15; ++code) {
    std::string n = FillName(code);
    if (!n.empty()) Tos::addListID(*ffillTypes, n, code);
  }
  flineTypes = std::make_unique<TStringList>();
  // Added by itself because the loop below begins at lineSolid.
  Tos::addListID(*flineTypes, lineName(lineNone), lineNone);
  for (int code = lineSolid; code <= lineCustom; ++code) {
    std::string n = lineName(code);
    if (!n.empty()) Tos::addListID(*flineTypes, n, code);
  }

  fill = std::make_unique<TfillDraw>();
  line = std::make_unique<TlineDraw>();
  symbol = std::make_unique<TsymbolDraw>();
  text = std::make_unique<TtextDraw>();
  text->isTextObject = true;
  caption = std::make_unique<TcaptionDraw>();

  basicstyles = std::make_unique<TStringList>();
  basicStyle = std::make_unique<Tstyledef>();

  LineHierarchy = std::make_unique<ThierarchyLines>();
  // The hierarchy object only borrows the line drawer and the definition. Both must exist before
  // this point and must outlive it, which the destructor respects.
  LineHierarchy->line = line.get();
  LineHierarchy->styledef = fstyleDef;

  trans = std::make_unique<Ttrans>();
}

// The order matters where one part points at another: LineHierarchy goes before the line drawer
// and the definition it refers to, and the default data objects go before defStyleDef. A new part
// that borrows from another belongs above its lender here.
TstyleMan::~TstyleMan() {
  rm.reset();
  basicStyle.reset();
  basicstyles.reset();
  fsym.reset();
  // A raw pointer that the manager owns, unlike the other parts. The constructor does not make
  // this object, and deleting a null pointer does nothing.
  delete fsymbolMan;
  fsymbolMan = nullptr;
  blend.reset();
  LineHierarchy.reset();
  defFill.reset();
  defLine.reset();
  defBlankLine.reset();
  defFont.reset();
  defArrow.reset();
  defSymbol.reset();
  defStyleDef.reset();
  ffillTypes.reset();
  flineTypes.reset();
  styleSetMan.reset();
  fill.reset();
  line.reset();
  symbol.reset();
  text.reset();
  caption.reset();
  // The two vertex bitmaps are not made in the constructor; resetting a pointer that was never
  // filled has no effect.
  vertexBM.reset();
  vertexBM2.reset();
  trans.reset();
}

// Takes a fraction, so 0.426 becomes 43 percent. The percentage is set before the callback runs,
// so a handler that reads it sees the new value. The callback is optional.
void TstyleMan::setProgress(double fraction) {
  setpercent(rnd(fraction * 100));
  if (onPercent) onPercent(this);
}

// Converts a size to pixels in one of two ways, chosen by the current definition. On the ground,
// 10 units at 2.5 units per pixel give 4 pixels; on paper, 0.2 mm at 4 pixels per mm gives 0.8,
// before the minimum is applied.
double TstyleMan::PixelWidthD(double size, double minimum) {
  double result;
  if (fstyleDef->sizeOnTheGround) {
    // Prevents a division by zero. The value 1 is written to the member itself, so it stays in
    // force after this call.
    if (currentMp == 0) currentMp = 1;
    result = size / currentMp;
  } else {
    result = size * ppmm;
  }
  // The minimum keeps thin but real sizes visible. A size of zero is exempt, so that something
  // given no width is not drawn with one.
  if (result < minimum && size > 0) result = minimum;
  return result;
}

int TstyleMan::PixelWidth(double size) { return rnd(PixelWidthD(size)); }

// ---------------------------------------------------------------- size texts

// Size texts for style editors, in the user's units and the locale's number form.
namespace {
// Unreadable text counts as 0, so the size conversions below return a converted zero for it and
// report no error.
double localNumber(const std::string& text) {
  double d = 0;
  if (!os->StrToDouble(text, d)) d = 0;
  return d;
}
}  // namespace

// The result is in metres. Precision 6 is used on the way in and 2 on the way out, so a value that
// is shown in the user's units and then read back can lose digits.
std::string TstyleMan::worldToMetric(const std::string& text) const {
  return os->DoubleToStr(6, units->ToMetric(localNumber(text), units->LinearUnits));
}

// The unit conversion yields metres and paper sizes are kept in millimetres, hence the factor
// 1000. With inches as the paper unit, "1" becomes 0.0254 m and then 25.4.
std::string TstyleMan::ToMetric(const std::string& text) const {
  return os->DoubleToStr(6, units->ToMetric(localNumber(text), units->PaperUnits) * 1000);
}

std::string TstyleMan::worldFromMetric(double metres) const {
  return os->DoubleToStr(2, units->FromMetric(metres, units->LinearUnits));
}

// The reverse of ToMetric: millimetres are divided by 1000 first, because the unit conversion
// expects metres.
std::string TstyleMan::FromMetric(double millimetres) const {
  return os->DoubleToStr(2, units->FromMetric(millimetres / 1000, units->PaperUnits));
}

std::string TstyleMan::toolname(uint32_t code) const { return Tos::toolname(code); }
int32_t TstyleMan::ToolCode(const std::string& word) const { return Tos::toolcode(word); }

std::string TstyleMan::worldUnitStr() const { return units->LinearUnitStr(); }

// The same choice as in PixelWidthD: ground sizes are labelled with the linear unit and paper
// sizes with the paper unit. The flag passed must match the conversion used for the number beside
// the label.
std::string TstyleMan::UnitStr(bool sizeOnGround) const {
  return sizeOnGround ? units->LinearUnitStr() : units->PaperUnitStr();
}

void TstyleMan::SizeCaption(TCanvas& canvas, TWinControl* control, const std::string& caption, bool sizeOnGround) {
  fontman->CaptionL(canvas, control, os->wd("styles", caption));
  fontman->CaptionR(canvas, control, UnitStr(sizeOnGround));
}

// ---------------------------------------------------------------- colours

bool TstyleMan::colourFromName(const std::string& textIn, TColor& colour, int32_t& tint) const {
  // Accepts "none", a number or a name with an optional ":tint", or a list "red,green,blue" with
  // an optional fourth item as tint. Both outputs are set on every path and the result is always
  // true, so it cannot be used to detect bad text.
  if (textIn == "none") {
    colour = -1;
    tint = 100;
    return true;
  }
  std::string text = textIn;
  tint = 100;
  size_t colon = text.find(':');
  if (colon != std::string::npos) {
    // Trailing characters are tolerated, so "black:50%" has tint 50, while "black:" has tint 0.
    // The value is not limited to 0..100 here; tintedColour does that when the shade is computed.
    tint = leadingInt(text.substr(colon + 1));
    text = text.substr(0, colon);
  }
  int32_t number;
  if (Tos::StrToInt(text, number)) {
    colour = number;
  } else if (text.find(',') == std::string::npos) {
    // A text with no comma that is not a number is taken as a name, and goes from name to code to
    // colour through the shared colour functions.
    colour = colourFromCode(colourCodeFromName(text));
  } else {
    std::string rest = text;
    int32_t ch[3];
    // Only the low eight bits of each part are kept, so a part cannot spill into the next one: 300
    // becomes 44. A missing or unreadable part counts as 0.
    for (int32_t& c : ch) c = leadingInt(Tos::getnext(rest)) & 255;
    // What is left after three parts is the tint. If it is not a whole number, the tint found
    // earlier, 100 or the one after a colon, stays.
    if (!rest.empty()) {
      int32_t t;
      if (Tos::StrToInt(Tos::Trim(rest), t)) tint = t;
    }
    // Red goes in the low byte, then green, then blue: "255,128,0" gives 255 + 32768 + 0 = 33023.
    colour = ch[0] + 256 * ch[1] + 65536 * ch[2];
  }
  // The mask leaves the 24 colour bits for the averaging. "none" has already returned above;
  // otherwise its -1 would be masked to 0xFFFFFF and come out as white.
  if (grayscale) colour = colourToGray(colour & 0xFFFFFF);
  return true;
}

// Gives a single ready-to-use colour by mixing in the tint. At 100 or more the colour is returned
// as parsed, which keeps -1 for "none".
TColor TstyleMan::colourFromName(const std::string& text) const {
  TColor c;
  int32_t t;
  colourFromName(text, c, t);
  return t >= 100 ? c : tintedColour(c, t);
}

int32_t TstyleMan::colourCodeFromName(const std::string& name) { return ::colourCodeFromName(name); }
TColor TstyleMan::colourFromCode(int32_t code) { return ::colourFromCode(code); }
std::string TstyleMan::colourNameFromCode(int32_t code) { return ::colourNameFromCode(code); }
std::string TstyleMan::colourNameFromRGB(TColor colour) { return ::colourNameFromRGB(colour); }

// Searches the codes that colourList offers, 2001 to 2023. The search does not stop at a match, so
// if two codes share a colour the higher one wins. A colour that none of them has gives 2004,
// which cannot be told from a real match.
int32_t TstyleMan::colourCodeFromRGB(TColor colour) {
  int32_t found = 2004;
  for (int32_t code = 2001; code <= 2023; ++code)
    if (::colourFromCode(code) == colour) found = code;
  return found;
}

// Takes the plain average of the three channels, rounded down, and copies it into all three bytes,
// since 65793 is 1 + 256 + 65536. For red 255, green 128, blue 0 the average is 127 and the result
// is 0x7F7F7F.
TColor TstyleMan::colourToGray(TColor colour) {
  int g = (GetRValue(colour) + GetGValue(colour) + GetBValue(colour)) / 3;
  return g * 65793;
}

// Empties the list first, then adds the names in code order, so entry 0 is code 2001 and entry i
// is code 2001 + i if add appends.
void TstyleMan::colourList(TStringList& list) {
  list.clear();
  for (int32_t code = 2001; code <= 2023; ++code) list.add(::colourNameFromCode(code));
}

// ---------------------------------------------------------------- property schema

int32_t TstyleMan::PropertyType(const std::string& keyIn) {
  // Classifies a key by its last part alone, so "line.left.width" and "line.width" get the same
  // type. The tests run from top to bottom and a later match replaces an earlier one, so moving a
  // line can change the result for keys that match more than one.
  std::string key = keyIn;
  size_t dot = key.rfind('.');
  if (dot != std::string::npos) key = key.substr(dot + 1);
  // Matches anywhere in the key, while the helper below needs the whole key. The difference
  // matters: "outline" becomes 5, but "outline colour" keeps 51 and "outline width" keeps 6.
  auto has = [&key](const char* s) { return key.find(s) != std::string::npos; };
  auto is = [&key](std::initializer_list<const char*> words) {
    for (const char* w : words)
      if (key == w) return true;
    return false;
  };
  // The result for a key that no test below recognises, such as "width" or "spacing".
  int32_t t = 6;
  if (has("colour")) t = 51;
  if (has("type") || has("attribute") ||
      is({"description", "caption", "location", "hjustify", "vjustify", "chart", "effect"}))
    t = 1;
  if (has("back line") || has("has second symbol") || has("size on ground") || has("show in legend")) t = 5;
  if (key == "priority") t = 3;
  if (key == "style number") t = 6;
  if (has("edge graded") || has("edge out") || has("has second") || has("spill") ||
      is({"curved", "rectangular preview", "straight preview"}))
    t = 5;
  if (is({"arrow", "arrow path"})) t = 1;
  if (is({"bold", "italic", "underline", "outline"})) t = 5;
  if (is({"filename", "second fill", "font", "char"})) t = 1;
  if (has("opacity")) t = 3;
  if (has("start") || has("finish") || has("orientation")) t = 1;
  if (key == "transparent") t = 5;
  return t;
}

namespace {
// Writes numbers in the fixed UK form and not in the user's locale, because defPropD reads them
// back with StrToDoubleUK.
std::string six(double d) { return Tos::DoubleToStrUK(6, d); }
}  // namespace

// Finds the default for a dotted key by taking off its leading parts one at a time and handing the
// last part to the helper for that kind of item. An empty result means that the key has no
// default, or that its default is empty; callers cannot tell the two apart.
std::string TstyleMan::defProp(int32_t obType, const std::string& key, const TStringList* basedOn) const {
  if (basedOn) {
    int i = basedOn->indexOfName(key);
    // An entry in the parent style wins over the built-in default as soon as its name is present,
    // even if its value is empty.
    if (i >= 0) return basedOn->valueFromIndex(i);
  }
  // Shared by main lines, strands, hatches and panel borders. Only the default type differs
  // between them, so the caller passes it in.
  auto lineKey = [this](const std::string& k, const char* type) -> std::string {
    if (k == "type") return type;
    if (k == "colour" || k == "dot colour" || k == "back colour") return "black:100";
    if (k == "width") return six(defLineWidth);
    if (k == "dot") return six(defLineDot);
    if (k == "gap") return six(defLineGap);
    if (k == "dash") return six(defLineDash);
    if (k == "spacing") return "3";
    if (k == "back extra width") return "0";
    if (k == "back line" || k == "has second symbol" || k == "curved") return "no";
    if (k == "symbol orientation") return "upright";
    return "";
  };
  auto effectKey = [](const std::string& k) -> std::string {
    if (k == "type") return "none";
    if (k == "width") return six(6);
    if (k == "spacing") return six(10);
    if (k == "random width" || k == "random spacing") return six(0);
    return "";
  };
  auto endKey = [](const std::string& k) -> std::string { return k == "type" ? "none" : ""; };
  auto symbolKey = [this](const std::string& k) -> std::string {
    if (k == "type") return "solid circle";
    if (k == "colour") return "black:100";
    if (k == "size") return six(defSymbolSize);
    if (k == "rotation") return "0";
    if (k == "spacing") return "5";
    return "";
  };
  // Serves both the "text" and the "caption" group, so a change here affects both. The object type
  // matters only for "offset y", which is -8 for points and 0 for everything else.
  auto textKey = [this, obType](const std::string& k) -> std::string {
    if (k == "font") return defFontName;
    if (k == "bold" || k == "italic" || k == "outline" || k == "underline") return "no";
    if (k == "colour" || k == "outline colour") return "black:100";
    if (k == "opacity") return "100";
    if (k == "outline width") return "3";
    if (k == "height") return six(defFontSize);
    if (k == "hjustify" || k == "vjustify") return "centre";
    if (k == "location") return "horizontal label";
    if (k == "offset x" || k == "arrow x" || k == "arrow y") return "0";
    if (k == "offset y") return obType == obPoint ? "-8" : "0";
    if (k == "line justify") return "50";
    if (k == "arrow") return "none";
    if (k == "arrow path") return "curved line";
    if (k == "tip size") return "5";
    if (k == "effect") return "none";
    return "";
  };
  auto panelKey = [](const std::string& k) -> std::string {
    if (k == "colour") return "white";
    if (k == "opacity") return "100";
    if (k == "vmargin") return "0.8";
    if (k == "hmargin") return "1.5";
    if (k == "type") return "rectangular panel";
    return "";
  };
  auto fillKey = [this](const std::string& k) -> std::string {
    if (k == "type") return "solid";
    if (k == "colour") return std::to_string(defaultColour);
    if (k == "opacity") return std::to_string(defOpacity);
    if (k == "randomness" || k == "dot size randomness" || k == "dot space randomness" || k == "edge width") return "0";
    if (k == "dot size") return "0.3";
    if (k == "dotcolour") return "black:100";
    if (k == "dot spacing") return "1";
    if (k == "edge colour") return "green:100";
    if (k == "edge opacity") return "10";
    if (k == "edge graded" || k == "edge out" || k == "symbols spill out" || k == "has second hatch" ||
        k == "has second symbol")
      return "no";
    return "";
  };

  size_t dot = key.find('.');
  // Keys without a dot describe the style as a whole. They are dealt with first, so "caption"
  // alone is the style's caption text and not the group handled further down.
  if (dot == std::string::npos) {
    if (key == "based on") return "none";
    if (key == "type") return "polygon";
    if (key == "caption" || key == "description") return "";
    if (key == "size on ground") return "no";
    if (key == "show in legend") return "yes";
    if (key == "priority" || key == "style number") return "0";
    if (key == "preview scale") return "10000";
    // The answer depends on the object type: lines start with "no", polygons with "yes", and other
    // types have no such default.
    if (key == "rectangular preview") return obType == obLine ? "no" : obType == obPolygon ? "yes" : "";
    return "";
  }
  std::string group = key.substr(0, dot), rest = key.substr(dot + 1);
  // Cuts the part before the first dot off r and returns it. Without a dot it returns an empty
  // text and leaves r as it is, which is how the callers know that they have reached the property
  // name.
  auto split = [](std::string& r) {
    size_t d = r.find('.');
    if (d == std::string::npos) return std::string();
    std::string first = r.substr(0, d);
    r = r.substr(d + 1);
    return first;
  };
  if (group == "fill") {
    std::string sub = split(rest);
    if (sub.empty()) return fillKey(rest);
    // Hatches and symbols inside a fill are one level deep, so a further dot in the key names no
    // property and gives an empty result.
    if (sub == "hatch" || sub == "hatch2") return rest.find('.') == std::string::npos ? lineKey(rest, "solid") : "";
    if (sub == "symbol" || sub == "symbol2") return rest.find('.') == std::string::npos ? symbolKey(rest) : "";
    return "";
  }
  if (group == "line") {
    const char* type = "solid";
    // Each pass removes one leading part, so the loop ends. For "line.left.effect.width" the first
    // pass removes "left", the second removes "effect", and effectKey then answers for "width"
    // with 6.
    for (;;) {
      std::string sub = split(rest);
      if (sub.empty()) return lineKey(rest, type);
      if (sub == "right" || sub == "left" || sub == "centre") {
        // Side and centre strands are absent unless a style sets them: "line.type" is "solid" but
        // "line.left.type" is "none". The other line defaults, such as width, are the same for
        // both.
        type = "none";
        continue;
      }
      // keys nested deeper than a part of a strand name no property
      if (rest.find('.') != std::string::npos) return "";
      if (sub == "effect") return effectKey(rest);
      if (sub == "symbol" || sub == "symbol2") return symbolKey(rest);
      if (sub == "start" || sub == "finish") return endKey(rest);
      return "";
    }
  }
  if (group == "symbol") return rest.find('.') == std::string::npos ? symbolKey(rest) : "";
  if (group == "text") return rest.find('.') == std::string::npos ? textKey(rest) : "";
  // A caption takes the text defaults and adds a panel, which may in turn have a border:
  // "caption.panel.border.width" passes through two more splits and ends in lineKey with
  // defLineWidth.
  if (group == "caption") {
    std::string sub = split(rest);
    if (sub.empty()) return textKey(rest);
    if (sub == "panel") {
      std::string sub2 = split(rest);
      if (sub2.empty()) return panelKey(rest);
      if (sub2 == "border" && rest.find('.') == std::string::npos) return lineKey(rest, "solid");
      return "";
    }
    return "";
  }
  return "";
}

// Gives 0 when the default is empty or not a whole number, so a missing default looks the same as
// a default of 0. Fractional defaults need defPropD.
int32_t TstyleMan::defPropI(const std::string& key) const {
  int32_t v;
  return Tos::StrToInt(defProp(key), v) ? v : 0;
}

double TstyleMan::defPropD(const std::string& key) const {
  double d;
  return Tos::StrToDoubleUK(defProp(key), d) ? d : 0;
}

// The first list that holds the key decides, in the order modifiers, the style's own definition,
// the style it is based on; then come the built-in defaults. An entry with an empty value still
// counts as found. All three lists must exist, as they are used without a null check.
std::string TstyleMan::getProperty(Tstyledef& definition, const std::string& key) const {
  for (const TStringList* list : {definition.modifiers.get(), definition.thisdef.get(), definition.basedondef.get()}) {
    int i = list->indexOfName(key);
    if (i >= 0) return list->valueFromIndex(i);
  }
  return defProp(key);
}

// ---------------------------------------------------------------- vocabularies

std::string TstyleMan::arrowName(int32_t c) { return nameOf({kArrow, "none", tipNone}, c); }
// In most pairs from here on, the name and code functions pass the same table and fallbacks, so a
// listed word survives a round trip. Change both halves of a pair together.
int32_t TstyleMan::arrowCode(const std::string& s) { return codeOf({kArrow, "none", tipNone}, s); }
std::string TstyleMan::arrowPathName(int32_t c) { return nameOf({kArrowPath, "", pathCurved}, c); }
int32_t TstyleMan::arrowPathCode(const std::string& s) { return codeOf({kArrowPath, "", pathCurved}, s); }
std::string TstyleMan::captionbackName(int32_t c) { return nameOf({kCaptionBack, "", 0}, c); }
int32_t TstyleMan::captionbackCode(const std::string& s) { return codeOf({kCaptionBack, "", 0}, s); }
std::string TstyleMan::captionfillName(int32_t c) { return nameOf({kCaptionFill, "", 0}, c); }
int32_t TstyleMan::captionfillCode(const std::string& s) { return codeOf({kCaptionFill, "", 0}, s); }
std::string TstyleMan::captionName(int32_t c) { return nameOf({kCaption, "none", 0}, c); }
int32_t TstyleMan::captionCode(const std::string& s) { return codeOf({kCaption, "none", 0}, s); }
std::string TstyleMan::captionChoiceName(int32_t c) { return nameOf({kCaptionChoice, "default caption", 1}, c); }
// The two data choices are matched by prefix, so "data height" gives 21 and "external data height"
// gives 22. The field name itself is not returned; the caller has to take it from the text.
int32_t TstyleMan::captionChoiceCode(const std::string& s) {
  // a data field may follow the word
  if (s.rfind("external data", 0) == 0) return 22;
  if (s.rfind("data", 0) == 0) return 21;
  return codeOf({kCaptionChoice, "default caption", 1}, s);
}
std::string TstyleMan::lineName(int32_t c) { return nameOf({lineKindWords(), "none", lineNone}, c); }
int32_t TstyleMan::lineCode(const std::string& s) { return codeOf({lineKindWords(), "none", lineNone}, s); }
std::string TstyleMan::alignmentName(int32_t c) { return nameOf({kAlignment, "", 0}, c); }
int32_t TstyleMan::alignmentCode(const std::string& s) { return codeOf({kAlignment, "", 0}, s); }
std::string TstyleMan::FillName(int32_t c) { return nameOf({fillKindWords(), "", 0}, c); }
// An empty text gives -1, which separates "nothing given" from an unknown word, which gives 0.
int32_t TstyleMan::FillCode(const std::string& s) { return s.empty() ? -1 : codeOf({fillKindWords(), "", 0}, s); }
std::string TstyleMan::JustifyName(int32_t c) { return nameOf({kJustify, "", justifyLeft}, c); }
int32_t TstyleMan::JustifyCode(const std::string& s) { return codeOf({kJustify, "", justifyLeft}, s); }
std::string TstyleMan::lineJustifyName(int32_t c) { return nameOf({kLineJustify, "", labelHorizontal}, c); }
int32_t TstyleMan::lineJustifyCode(const std::string& s) { return codeOf({kLineJustify, "", labelHorizontal}, s); }
std::string TstyleMan::textName(int32_t c) { return nameOf({kTextRender, "", 0}, c); }
int32_t TstyleMan::textCode(const std::string& s) { return codeOf({kTextRender, "", 0}, s); }
std::string TstyleMan::endtypeName(int32_t c) { return nameOf({lineEndWords(), "none", 0}, c); }
int32_t TstyleMan::endtypeCode(const std::string& s) { return codeOf({lineEndWords(), "none", 0}, s); }
std::string TstyleMan::anchorName(int32_t c) { return nameOf({kAnchor, "none", 1}, c); }
// The table has no entry for "none", so it is handled here and gives 0, while an unknown word
// gives 1. In the other direction, code 0 is not in the table and comes out as "none".
int32_t TstyleMan::anchorCode(const std::string& s) { return s == "none" ? 0 : codeOf({kAnchor, "none", 1}, s); }
std::string TstyleMan::borderName(int32_t c) { return nameOf({kBorder, "", 1}, c); }
int32_t TstyleMan::borderCode(const std::string& s) { return codeOf({kBorder, "", 1}, s); }
std::string TstyleMan::furnitureName(int32_t c) { return nameOf({kFurniture, "", 0}, c); }
int32_t TstyleMan::furnitureCode(const std::string& s) { return codeOf({kFurniture, "", 0}, s); }
std::string TstyleMan::paperName(int32_t c) { return nameOf({kPaper, "", 0}, c); }
int32_t TstyleMan::paperCode(const std::string& s) { return codeOf({kPaper, "", 0}, s); }
std::string TstyleMan::SymbolName(int32_t c) { return nameOf({symbolKindWords(), "", 3}, c); }
// The text is lowered before the search, so capitals in it do not matter. Most other vocabularies
// compare the text exactly as given.
int32_t TstyleMan::SymbolCode(const std::string& s) { return codeOf({symbolKindWords(), "", 3, true}, s); }
std::string TstyleMan::TreeFromCode(int32_t c) { return nameOf({kTree, "", 0}, c); }
int32_t TstyleMan::TreeFromName(const std::string& s) { return codeOf({kTree, "", 0, true}, s); }
std::string TstyleMan::ObjectName(int32_t c) { return nameOf({kObject, "", obPolygon}, c); }
// "fill" is accepted as another word for a polygon. An unknown word gives obPolygon too, so the
// result does not show whether the word was recognised.
int32_t TstyleMan::ObjectCode(const std::string& s) { return s == "fill" ? obPolygon : codeOf({kObject, "", obPolygon}, s); }
std::string TstyleMan::ObjectNames(int32_t c) { return nameOf({kObjects, "", 0}, c); }
std::string TstyleMan::ModName(int32_t c) { return nameOf({kMod, "fill colour", 1}, c); }
int32_t TstyleMan::ModCode(const std::string& s) { return codeOf({kMod, "fill colour", 1}, s); }
std::string TstyleMan::labelName(int32_t c) { return nameOf({kLabel, "caption", 1}, c); }
int32_t TstyleMan::labelCode(const std::string& s) { return codeOf({kLabel, "caption", 1}, s); }
std::string TstyleMan::EffectFromCode(int32_t c) { return nameOf({lineEffectWords(), "", 0}, c); }
int32_t TstyleMan::EffectFromName(const std::string& s) { return codeOf({lineEffectWords(), "", 0}, s); }
std::string TstyleMan::TextEffectFromCode(int32_t c) { return nameOf({kTextEffect, "none", 0}, c); }
int32_t TstyleMan::TextEffectFromName(const std::string& s) { return codeOf({kTextEffect, "none", 0}, s); }
std::string TstyleMan::sizeFromCode(int32_t c) { return nameOf({kSize, "metres", 0}, c); }
int32_t TstyleMan::sizeFromName(const std::string& s) { return codeOf({kSize, "metres", 0}, s); }
std::string TstyleMan::criteriaFromCode(int32_t c) { return nameOf({kCriteria, "invalid", -1}, c); }
// The fallback is -1 because 0 is a real criterion, "all". A caller can therefore detect an
// unknown word here, as it can with RelationFromName.
int32_t TstyleMan::criteriaFromName(const std::string& s) { return codeOf({kCriteria, "invalid", -1}, s); }
std::string TstyleMan::RelationFromCode(int32_t c) { return nameOf({kRelation, "invalid", -1}, c); }
int32_t TstyleMan::RelationFromName(const std::string& s) { return codeOf({kRelationRead, "invalid", -1}, s); }
std::string TstyleMan::FindFromCode(int32_t c) { return nameOf({kFind, "criteria", 0}, c); }
int32_t TstyleMan::FindFromName(const std::string& s) { return codeOf({kFind, "criteria", 0}, s); }
std::string TstyleMan::NameFromCollar(int32_t c) { return nameOf({kCollar, "none", 0}, c); }
int32_t TstyleMan::CollarFromName(const std::string& s) { return codeOf({kCollar, "none", 0}, s); }
std::string TstyleMan::NameFromGrid(int32_t c) { return nameOf({kGrid, "none", 0}, c); }
int32_t TstyleMan::gridFromName(const std::string& s) { return codeOf({kGrid, "none", 0}, s); }
std::string TstyleMan::NameFromTime(int32_t c) { return nameOf({kTime, "", 0}, c); }
int32_t TstyleMan::TimeFromName(const std::string& s) { return codeOf({kTime, "", 0}, s); }
std::string TstyleMan::opStr(int32_t c) { return nameOf({kOp, "=", 4}, c); }
// Searches the reading table in its own order. "=" is not listed, so it reaches the final return
// like any unknown word, and both give 4.
int32_t TstyleMan::OpCode(const std::string& s) {
  for (const TcodeWord& w : kOpRead)
    if (s == w.word) return w.code;
  return 4;
}
std::string TstyleMan::DataRuleName(int32_t c) { return nameOf({kDataRule, "none", 0}, c); }
int32_t TstyleMan::DataRuleCode(const std::string& s) { return codeOf({kDataRule, "none", 0}, s); }
std::string TstyleMan::TokenName(int32_t c) { return nameOf({kToken, "", 0}, c); }
int32_t TstyleMan::TokenCode(const std::string& s) { return codeOf({kToken, "", 0}, s); }
std::string TstyleMan::BasicStyleName(int32_t c) { return nameOf({kBasicStyle, "", 0}, c); }
int32_t TstyleMan::BasicStyleCode(const std::string& s) { return codeOf({kBasicStyle, "", 0}, s); }
// "single pie" stands for code 0 and also for any unknown code. Code 0 does not survive a round
// trip: it is written "single pie", read back as 3, and then written "pie".
std::string TstyleMan::ChartName(int32_t c) { return nameOf({kChart, "single pie", 3}, c); }
int32_t TstyleMan::ChartCode(const std::string& s) {
  // "single pie" is written for code 0 but read as the default 3
  return s == "single pie" ? 3 : codeOf({kChart, "single pie", 3}, s);
}
