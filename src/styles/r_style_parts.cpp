// The parts of a style definition: line strands, effects, symbols, fonts, caption panels and
// arrows, captions, fills, line ends and composite lines. Each parses, slides, lists and
// resets its properties; dotted keys name sub-parts, which are made on first use.
#include "geometry/r_base_obtypes.h"
#include "platform/p_canvas.h"
#include "platform/p_strings.h"
#include "styles/r_style.h"
#include "styles/r_style_set.h"

#include <cmath>

namespace r_style {

namespace {

// Text that is not a number counts as 0. The "<= 0" tests in TLineData::setProperty therefore
// catch unreadable values as well as small ones.
double real(const std::string& s) {
  double d = 0;
  if (!Tos::StrToDoubleUK(s, d)) d = 0;
  return d;
}
int32_t integer(const std::string& s) { return Tos::StrToInt(s); }
bool boolean(const std::string& s) { return Tos::StrAsBool(s); }
void colour(const std::string& s, TColor& c, int32_t& t) { theStyleMan().colourFromName(s, c, t); }

// Moves the field by a share of the distance that is left: from 2 towards 4 at 25 percent gives
// 2.5, and the same call again gives 2.875. At 0 the field stays and at 100 it reaches the value.
void slide(double& field, double value, double percent) { field = field + (value - field) * percent / 100; }
void slideColour(TColor& field, double value, double percent) {
  // A negative target cannot be faded towards, so the field becomes -1 at once, whatever the
  // percentage.
  field = value < 0 ? -1 : Tos::FadeColour(field, static_cast<TColor>(std::nearbyint(value)), percent);
}

// One property a slider moves: its key and the field, a measure (moved in proportion) or a
// colour (faded towards the target). Each part keeps a table of these, so a property that
// slides is added in one line and every part slides the same way.
template <class Part>
struct Slider {
  // The kind of member pointer picks the constructor, and each constructor sets just one of the
  // two pointers. slideBy relies on this to tell a measure from a colour.
  Slider(const char* k, double Part::*m) : key(k), measure(m) {}
  Slider(const char* k, TColor Part::*c) : key(k), colour(c) {}
  const char* key;
  double Part::*measure = nullptr;
  TColor Part::*colour = nullptr;
};

// moves the field the table gives for key; a key the table lacks moves nothing
template <class Part, std::size_t N>
void slideBy(const Slider<Part> (&table)[N], Part& part, const std::string& key, double value, double percent) {
  for (const Slider<Part>& s : table) {
    if (key != s.key) continue;
    // No measure means the entry was built from a colour, so the other pointer is set.
    if (s.measure) slide(part.*s.measure, value, percent);
    else slideColour(part.*s.colour, value, percent);
    return;
  }
}

// splits a dotted key at its first '.': true with the first piece and the rest
bool splitKey(const std::string& key, std::string& first, std::string& rest) {
  // A key without a dot leaves both outputs untouched; the caller then goes on with the whole key.
  if (key.find('.') == std::string::npos) return false;
  rest = key;
  // Only the first piece is taken off, so "panel.border.width" gives "panel" and "border.width".
  // The part that receives the rest can split it again.
  first = Tos::GetnextEx(rest, '.');
  rest = Tos::Trim(rest);
  return true;
}

std::string prefixed(const std::string& parent, const std::string& key) {
  // The reverse of splitKey: "fill" and "hatch" give "fill.hatch". An empty parent adds no dot in
  // front, so top-level keys stay plain.
  return parent.empty() ? key : parent + "." + key;
}
void listLine(TStringList& list, const std::string& parent, const std::string& key, const std::string& value,
              int32_t code) {
  // Each entry reads as key=value with a number attached. The properties methods write the default
  // first and then, in brackets, the values to choose from, as in "bold=no (yes, no)". The number
  // is the caller's parentCode plus an offset that the part keeps for that property.
  Tos::addListID(list, prefixed(parent, key) + "=" + value, code);
}
std::string realText(double d) { return os->DoubleToString(6, d); }
const char* yesNo = "no (yes, no)";

// Makes the part on first use and returns the one held from then on. The pointer passed in owns
// it, so the reference is good only until that pointer is reset, which the clear() of fills and
// composite lines does.
template <class T>
T& made(std::unique_ptr<T>& p, Tstyledef* owner) {
  if (!p) p = std::make_unique<T>(owner);
  return *p;
}

}  // namespace

// ---------------------------------------------------------------- TLineData

TLineData::TLineData(Tstyledef* owner) : fsd(owner) { clear(); }

void TLineData::clear() {
  // The constructor runs this too, so making a line part reads the style manager. The defaults are
  // those the manager holds at that moment; a later change there reaches the part only when it is
  // cleared again.
  TstyleMan& sm = theStyleMan();
  linetype = lineSolid;
  colour = clBlack;
  tint = 100;
  width = sm.defLineWidth;
  dot = sm.defLineDot;
  dash = sm.defLineDash;
  gap = sm.defLineGap;
  spacing = 3;
  withBackLine = false;
  dotcolour = -1;
  dottint = 100;
  backcolour = clBlack;
  backtint = 100;
  backextrawidth = 0;
  autocolour = 0;
}

void TLineData::setProperty(const std::string& key, const std::string& value) {
  // Values that are too small or unreadable are replaced, not refused: "width" given "abc" reads
  // as 0 and becomes 0.1. The replacements are fixed numbers and need not equal the defaults of
  // clear(); spacing falls back to 2 here but starts at 3. The colour helper is called as
  // r_style::colour because the member of that name hides it. A key that is not known changes
  // nothing.
  if (key == "type") linetype = TstyleMan::lineCode(value);
  else if (key == "width") width = real(value) <= 0 ? 0.1 : real(value);
  else if (key == "dash") dash = real(value) <= 0 ? 3 : real(value);
  else if (key == "gap") gap = real(value) <= 0 ? 1.5 : real(value);
  else if (key == "dot") dot = real(value) < 0.1 ? 0.1 : real(value);
  else if (key == "spacing") spacing = real(value) <= 0 ? 2 : real(value);
  else if (key == "back extra width") backextrawidth = real(value);
  else if (key == "colour") r_style::colour(value, colour, tint);
  else if (key == "back colour") r_style::colour(value, backcolour, backtint);
  else if (key == "dot colour") r_style::colour(value, dotcolour, dottint);
  else if (key == "back line") withBackLine = boolean(value);
  else if (key == "autocolour") autocolour = integer(value);
}

void TLineData::slideProperty(const std::string& key, double value, double percent) {
  // The table is shared by all line parts, as it holds member pointers and no values. Tints, the
  // type and the back line flag are not in it and so do not slide.
  static const Slider<TLineData> sliders[] = {
      {"width", &TLineData::width},       {"dash", &TLineData::dash},
      {"gap", &TLineData::gap},           {"dot", &TLineData::dot},
      {"spacing", &TLineData::spacing},   {"back extra width", &TLineData::backextrawidth},
      {"colour", &TLineData::colour},     {"back colour", &TLineData::backcolour},
      {"dot colour", &TLineData::dotcolour},
  };
  slideBy(sliders, *this, key, value, percent);
}

void TLineData::properties(const std::string& parent, TStringList& list, int32_t parentCode) {
  // Lists defaults and choices for an editor of styles, not the values this part holds now.
  TstyleMan& sm = theStyleMan();
  std::string type;
  // A side strand starts out as "none", as TFancyLineData::setProperty makes it, and is offered
  // fewer types. The name of the side is found in the parent key, as in "line.right".
  if (parent.find(".right") != std::string::npos || parent.find(".left") != std::string::npos ||
      parent.find(".centre") != std::string::npos) {
    type = "none (none, solid, dashed, dots, dot dash, dot dot dash)";
  } else {
    type = "solid (";
    bool first = true;
    // The choices for a main line are the names of the type codes 19 to 27, so a new type within
    // that range shows up here by itself.
    for (int c = 19; c <= 27; ++c) {
      type += (first ? "" : ", ") + TstyleMan::lineName(c);
      first = false;
    }
    type += ")";
  }
  // A line part uses the offsets 0 to 9. A part that lists a line beneath it must leave those ten
  // codes free after the base it passes.
  listLine(list, parent, "type", type, parentCode + 0);
  listLine(list, parent, "width", realText(sm.defLineWidth), parentCode + 1);
  listLine(list, parent, "dash", realText(sm.defLineDash), parentCode + 2);
  listLine(list, parent, "gap", realText(sm.defLineGap), parentCode + 3);
  listLine(list, parent, "dot", realText(sm.defLineDot), parentCode + 4);
  listLine(list, parent, "spacing", "3", parentCode + 5);
  listLine(list, parent, "back extra width", "0", parentCode + 6);
  listLine(list, parent, "colour", "black", parentCode + 7);
  listLine(list, parent, "back colour", "black", parentCode + 8);
  listLine(list, parent, "dot colour", "-1", parentCode + 9);
}

// ---------------------------------------------------------------- TeffectData

TeffectData::TeffectData(Tstyledef* owner) : fsd(owner) { clear(); }

void TeffectData::clear() {
  // Reads nothing from the style manager, unlike the reset of lines, fonts and symbols. The same
  // numbers are written out as defaults in properties(), so the two must change together.
  effectType = effectNone;
  colourStr = "0";
  width = 6;
  spacing = 10;
  randomwidth = randomspacing = 0;
}

void TeffectData::assign(const TeffectData* source) {
  // Clearing first gives a null source a meaning: the effect goes back to its defaults. The owner
  // fsd is not copied, so the part still belongs to its own style.
  clear();
  if (!source) return;
  effectType = source->effectType;
  colourStr = source->colourStr;
  width = source->width;
  spacing = source->spacing;
  randomwidth = source->randomwidth;
  randomspacing = source->randomspacing;
}

void TeffectData::setProperty(const std::string& key, const std::string& value) {
  // The colour is kept as the text given and not turned into a colour here. Numbers are taken as
  // they come, so an unreadable width becomes 0.
  if (key == "type") effectType = TstyleMan::EffectFromName(value);
  else if (key == "width") width = real(value);
  else if (key == "spacing") spacing = real(value);
  else if (key == "random width") randomwidth = integer(value);
  else if (key == "random spacing") randomspacing = integer(value);
  else if (key == "colour") colourStr = value;
}

void TeffectData::slideProperty(const std::string& key, double value, double percent) {
  // Only the two measures slide. The colour is text, which the slider table cannot hold.
  static const Slider<TeffectData> sliders[] = {{"width", &TeffectData::width}, {"spacing", &TeffectData::spacing}};
  slideBy(sliders, *this, key, value, percent);
}

void TeffectData::properties(const std::string& parent, TStringList& list, int32_t parentCode) {
  std::string type = "none (";
  bool first = true;
  // Codes without a name are skipped. That is why the comma depends on a flag and not on the code
  // being 0.
  for (int c = 0; c <= 28; ++c) {
    std::string n = TstyleMan::EffectFromCode(c);
    if (n.empty()) continue;
    type += (first ? "" : ", ") + n;
    first = false;
  }
  type += ")";
  listLine(list, parent, "type", type, parentCode + 901);
  listLine(list, parent, "width", "6", parentCode + 902);
  listLine(list, parent, "spacing", "10", parentCode + 903);
  listLine(list, parent, "random width", "0", parentCode + 904);
  listLine(list, parent, "random spacing", "0", parentCode + 905);
  listLine(list, parent, "colour", "0", parentCode + 906);
}

// ---------------------------------------------------------------- TSymbolData

TSymbolData::TSymbolData(Tstyledef* owner) : fsd(owner) {
  // The set is taken from the owner at this moment; an owner without one leaves the part unable to
  // take properties.
  if (fsd && fsd->ssr) ssr = fsd->ssr;
  // Must come before clear(), which sets the default type through setProperty and copies the
  // symbol found into this object.
  symb = std::make_unique<Tsymbol>();
  clear();
}

TSymbolData::~TSymbolData() = default;

void TSymbolData::clear() {
  TstyleMan& sm = theStyleMan();
  symbolset.clear();
  fontname = "Arial";
  ch = " ";
  filename.clear();
  // Only the pointer is dropped; the bitmap itself belongs to the style set.
  bm = nullptr;
  colour = clBlack;
  tint = 100;
  transparent = true;
  size = sm.defSymbolSize;
  rotation = 0;
  spacing = 5;
  bold = italic = false;
  // Going through setProperty loads the vector symbol together with the name. Without a style set
  // the call does nothing, so the type and the symbol held stay as they were.
  setProperty("type", TstyleMan::SymbolName(sm.defSymbolCode));
}

void TSymbolData::setProperty(const std::string& key, const std::string& value) {
  // a symbol part belongs to a style set; without one it takes nothing
  if (!fsd || !fsd->ssr) return;
  if (key == "type") {
    // The name is stored before the lookup, so it is kept even when no symbol can be read for it.
    symbolType = value;
    // the vector symbol of that name (a symbol style of the set, or a basic symbol) is held
    // as a copy; one that cannot be read leaves the symbol held before
    try {
      // The copy is needed because getSymbol may hand out the manager's one working symbol, which
      // the next lookup fills anew.
      Tsymbol* found = nullptr;
      theStyleMan().getSymbol(fsd->ssr, value, found);
      if (found && symb) symb->assign(*found);
    } catch (const std::exception&) {
    }
  } else if (key == "size") {
    // A size that is zero, negative or unreadable is ignored and the old one stays, whereas a line
    // width in that case is replaced by a fixed number.
    double d = real(value);
    if (d > 0) size = d;
  } else if (key == "spacing") spacing = real(value);
  else if (key == "rotation") rotation = real(value);
  else if (key == "colour") r_style::colour(value, colour, tint);
  else if (key == "font") fontname = value;
  else if (key == "transparent") transparent = boolean(value);
  else if (key == "bold") bold = boolean(value);
  else if (key == "italic") italic = boolean(value);
  else if (key == "char") ch = value;
  else if (key == "filename") {
    // The name is stored whether or not the set has such a bitmap.
    filename = value;
    // the bitmap the set keeps under that name, when it has one
    const int b = fsd->ssr->bitmaps().indexOf(value);
    // The pointer is borrowed: the set keeps the bitmap, so this part must not free it and may use
    // it only while the set holds it.
    if (b >= 0) bm = static_cast<TrawBitmap24*>(fsd->ssr->bitmaps().objects(b));
  }
}

void TSymbolData::slideProperty(const std::string& key, double value, double percent) {
  // The same condition as in setProperty: a part that takes no properties does not slide either.
  if (!fsd || !fsd->ssr) return;
  static const Slider<TSymbolData> sliders[] = {
      {"size", &TSymbolData::size},
      {"spacing", &TSymbolData::spacing},
      {"rotation", &TSymbolData::rotation},
      {"colour", &TSymbolData::colour},
  };
  slideBy(sliders, *this, key, value, percent);
}

void TSymbolData::properties(const std::string& parent, TStringList& list, int32_t parentCode) {
  TstyleMan& sm = theStyleMan();
  // The default name comes first, then a placeholder for names of the user's own, then every basic
  // name. Codes from 0 to 200 without a name are passed over, so gaps in the numbering do no harm.
  std::string type = TstyleMan::SymbolName(sm.defSymbolCode) + " ({custom symbol name}";
  for (int c = 0; c <= 200; ++c) {
    std::string n = TstyleMan::SymbolName(c);
    if (!n.empty()) type += ", " + n;
  }
  type += ")";
  listLine(list, parent, "type", type, parentCode + 101);
  listLine(list, parent, "size", realText(sm.defSymbolSize), parentCode + 102);
  listLine(list, parent, "spacing", "5", parentCode + 103);
  listLine(list, parent, "rotation", "0", parentCode + 104);
  listLine(list, parent, "colour", "black", parentCode + 105);
  listLine(list, parent, "font", "", parentCode + 106);
  listLine(list, parent, "transparent", "yes (yes, no)", parentCode + 107);
  listLine(list, parent, "bold", yesNo, parentCode + 108);
  listLine(list, parent, "italic", yesNo, parentCode + 109);
}

// ---------------------------------------------------------------- TFontData

TFontData::TFontData(Tstyledef* owner) : fsd(owner) { clear(); }

void TFontData::clear() {
  // Font name and size come from the style manager, the rest are fixed. Setting every field here
  // matters because the constructor relies on this method for its starting values.
  TstyleMan& sm = theStyleMan();
  font = sm.defFontName;
  bold = italic = outline = underline = false;
  colour = clBlack;
  tint = 100;
  opacity = 100;
  outlinecolour = clBlack;
  outlinetint = 100;
  outlinewidth = 3;
  height = sm.defFontSize;
  hJustify = vjustify = justifyCentre;
  percentSize = 100;
  effect = 0;
}

void TFontData::assign(const TFontData& s) {
  // Copies field by field and leaves out fsd, so the font keeps its own owner. A field added to
  // the class has to be added here as well, or copies will miss it.
  font = s.font;
  bold = s.bold, italic = s.italic, outline = s.outline, underline = s.underline;
  colour = s.colour, tint = s.tint, opacity = s.opacity;
  outlinecolour = s.outlinecolour, outlinetint = s.outlinetint, outlinewidth = s.outlinewidth;
  height = s.height;
  hJustify = s.hJustify, vjustify = s.vjustify;
  percentSize = s.percentSize;
  effect = s.effect;
}

void TFontData::setProperty(const std::string& key, const std::string& value) {
  // A key that matches nothing is ignored. TcaptionData counts on this, as it passes on each plain
  // key it does not know itself. Opacity and percent size are whole numbers and are not held to a
  // range here.
  if (key == "font") font = value;
  else if (key == "bold") bold = boolean(value);
  else if (key == "italic") italic = boolean(value);
  else if (key == "outline") outline = boolean(value);
  else if (key == "underline") underline = boolean(value);
  else if (key == "colour") r_style::colour(value, colour, tint);
  else if (key == "opacity") opacity = integer(value);
  else if (key == "outline colour") r_style::colour(value, outlinecolour, outlinetint);
  else if (key == "outline width") outlinewidth = real(value);
  else if (key == "height") height = real(value);
  else if (key == "hjustify") hJustify = TstyleMan::JustifyCode(value);
  else if (key == "vjustify") vjustify = TstyleMan::JustifyCode(value);
  else if (key == "percent size") percentSize = integer(value);
  else if (key == "effect") effect = TstyleMan::TextEffectFromName(value);
}

void TFontData::slideProperty(const std::string& key, double value, double percent) {
  // Flags, justification, opacity and percent size are absent, so a slider leaves them as they
  // are.
  static const Slider<TFontData> sliders[] = {
      {"colour", &TFontData::colour},
      {"outline colour", &TFontData::outlinecolour},
      {"outline width", &TFontData::outlinewidth},
      {"height", &TFontData::height},
  };
  slideBy(sliders, *this, key, value, percent);
}

void TFontData::properties(const std::string& parent, TStringList& list, int32_t parentCode) {
  TstyleMan& sm = theStyleMan();
  // These offsets lie between 201 and 214, apart from those of the other parts. A caption can
  // therefore list font, panel, symbol and arrow from one and the same base code without two
  // entries sharing a number.
  listLine(list, parent, "font", sm.defFontName, parentCode + 201);
  listLine(list, parent, "bold", yesNo, parentCode + 202);
  listLine(list, parent, "italic", yesNo, parentCode + 203);
  listLine(list, parent, "outline", yesNo, parentCode + 204);
  listLine(list, parent, "underline", yesNo, parentCode + 205);
  listLine(list, parent, "colour", "black", parentCode + 206);
  listLine(list, parent, "opacity", "100", parentCode + 207);
  listLine(list, parent, "outline colour", "black", parentCode + 208);
  listLine(list, parent, "outline width", "3", parentCode + 209);
  listLine(list, parent, "height", realText(sm.defFontSize), parentCode + 210);
  listLine(list, parent, "hjustify", "centre (left, centre, right)", parentCode + 211);
  listLine(list, parent, "vjustify", "centre (top, centre, bottom)", parentCode + 212);
  listLine(list, parent, "percent size", "100", parentCode + 213);
  listLine(list, parent, "effect", "none (none, halo, gray halo, black halo)", parentCode + 214);
}

// ---------------------------------------------------------------- TpanelData

TpanelData::TpanelData(Tstyledef* owner) : fsd(owner) {
  // The border is made at once and not on first use, which is why the other methods can use it
  // without a test.
  linedata = std::make_unique<TLineData>(owner);
  clear();
}

TpanelData::~TpanelData() = default;

void TpanelData::clear() {
  backType = backRectangle;
  colour = clWhite;
  tint = 100;
  // A panel on its own is fully opaque. TcaptionData lowers this to 60 for its panel and must do
  // so again after each clear().
  opacity = 100;
  shadow = 0;
  vmargin = 0.8;
  hmargin = 1.5;
  if (linedata) linedata->clear();
}

void TpanelData::setProperty(const std::string& key, const std::string& value) {
  std::string first, rest;
  // "border" is the one part a panel has, so "border.width" sets the width of its line. Other
  // dotted keys are dropped here and not tried as keys of the panel.
  if (splitKey(key, first, rest)) {
    if (first == "border") linedata->setProperty(rest, value);
    return;
  }
  if (key == "type") backType = TstyleMan::captionbackCode(value);
  else if (key == "colour") r_style::colour(value, colour, tint);
  else if (key == "opacity") opacity = integer(value);
  else if (key == "vmargin") vmargin = real(value);
  else if (key == "hmargin") hmargin = real(value);
  else if (key == "shadow") shadow = real(value);
}

void TpanelData::slideProperty(const std::string& key, double value, double percent) {
  std::string first, rest;
  if (splitKey(key, first, rest)) {
    if (first == "border") linedata->slideProperty(rest, value, percent);
    return;
  }
  // Apart from the border's properties only the colour slides; the margins, the shadow and the
  // opacity do not.
  static const Slider<TpanelData> sliders[] = {{"colour", &TpanelData::colour}};
  slideBy(sliders, *this, key, value, percent);
}

void TpanelData::properties(const std::string& parent, TStringList& list, int32_t parentCode) {
  listLine(list, parent, "type",
           TstyleMan::captionbackName(1) + " (" + "none, rectangular panel, round cornered panel)", parentCode + 301);
  listLine(list, parent, "colour", "white", parentCode + 302);
  listLine(list, parent, "opacity", "100", parentCode + 303);
  listLine(list, parent, "vmargin", "0.8", parentCode + 304);
  listLine(list, parent, "hmargin", "1.5", parentCode + 305);
  listLine(list, parent, "shadow", "0", parentCode + 306);
  // The border's ten codes start at 20 and so end at 29, well below the panel's own, which start
  // at 301.
  linedata->properties(prefixed(parent, "border"), list, parentCode + 20);
}

// ---------------------------------------------------------------- TarrowData

TarrowData::TarrowData(Tstyledef* owner) : fsd(owner) { clear(); }

void TarrowData::clear() {
  // Needs nothing from the style manager; properties() repeats the colour, width, size and curve
  // as text, so a change here belongs there too.
  tipType = tipSharpArrow;
  colour = clBlack;
  curved = false;
  linewidth = 0.4;
  size = 3;
}

void TarrowData::setProperty(const std::string& key, const std::string& value) {
  // The colour is read without a tint, as the arrow has no field for one. For "curved" only the
  // exact word "yes" counts as true, unlike the flags of the other parts, which go through
  // boolean().
  if (key == "type") tipType = TstyleMan::arrowCode(value);
  else if (key == "colour") colour = theStyleMan().colourFromName(value);
  else if (key == "line width") linewidth = real(value);
  else if (key == "size") size = real(value);
  else if (key == "curved") curved = value == "yes";
}

void TarrowData::properties(const std::string& parent, TStringList& list, int32_t parentCode) {
  // The type shown is the tip this arrow has now, while the lines below give fixed defaults.
  listLine(list, parent, "type", TstyleMan::arrowName(tipType), parentCode + 401);
  listLine(list, parent, "colour", "black", parentCode + 402);
  listLine(list, parent, "line width", "0.4", parentCode + 403);
  listLine(list, parent, "size", "3", parentCode + 404);
  listLine(list, parent, "curved", "no", parentCode + 405);
}

// ---------------------------------------------------------------- TcaptionData

TcaptionData::TcaptionData(Tstyledef* owner) : fsd(owner) {
  // Runs while the parts are still null, so it sets only the caption's own fields. The parts then
  // reset themselves as they are made, and the panel's opacity has to be set once more by hand.
  clear();
  font = std::make_unique<TFontData>(owner);
  panel = std::make_unique<TpanelData>(owner);
  panel->opacity = 60;
}

// The parts go without being reset first: resetting reads the style manager, which may
// itself be going.
TcaptionData::~TcaptionData() {
  font.reset();
  panel.reset();
  symbol.reset();
  arrow.reset();
}

void TcaptionData::clear() {
  location = labelHorizontal;
  lineJustify = 50;
  rotation = 0;
  labeloffsetX = labelOffsetY = 0;
  // The default is turned negative here, while a value read by setProperty is stored with the sign
  // it has.
  pointLabelOffsetY = -theStyleMan().defPointLabelOffset;
  if (arrow) arrow->clear();
  if (font) font->clear();
  if (panel) {
    panel->clear();
    // Has to follow the panel's own clear(), which puts the opacity back to 100.
    panel->opacity = 60;
  }
  if (symbol) {
    symbol->clear();
    // Has to follow the symbol's own clear(), which picks the default symbol. The field is set
    // directly, so no lookup is made for the word "none".
    symbol->symbolType = "none";
  }
}

TFontData& TcaptionData::fontPart() { return made(font, fsd); }

TpanelData& TcaptionData::panelPart() {
  // Like the other parts made on first use, but with the caption's opacity of 60, which is why the
  // shared helper is not enough here.
  if (!panel) {
    panel = std::make_unique<TpanelData>(fsd);
    panel->opacity = 60;
  }
  return *panel;
}

void TcaptionData::setOwnProperty(const std::string& key, const std::string& value) {
  // Takes the caption's own keys and leaves every other to the font, so a plain "height" sets the
  // font height.
  if (key == "line justify") lineJustify = real(value);
  else if (key == "location") location = TstyleMan::lineJustifyCode(value);
  else if (key == "offset x") labeloffsetX = real(value);
  else if (key == "offset y") {
    labelOffsetY = real(value);
    // In a point style "offset y" sets both offsets, in any other only the general one. "point
    // offset y" sets the point offset alone, so of two such lines in a point style the later one
    // decides.
    if (fsd && fsd->obType == obPoint) pointLabelOffsetY = labelOffsetY;
  } else if (key == "point offset y") pointLabelOffsetY = real(value);
  else if (key == "rotation") rotation = real(value);
  else fontPart().setProperty(key, value);
}

void TcaptionData::setProperty(const std::string& key, const std::string& value) {
  std::string first, rest;
  if (!splitKey(key, first, rest)) {
    setOwnProperty(key, value);
    return;
  }
  // The panel gets the rest of the key and may split it again: "panel.border.width" arrives there
  // as "border.width".
  if (first == "panel") panelPart().setProperty(rest, value);
  else if (first == "symbol") {
    if (!symbol) {
      // A new symbol part starts with the default symbol, so the type is put to "none" at once. A
      // caption that sets only "symbol.size" thus still names no symbol until a "symbol.type" line
      // arrives.
      symbol = std::make_unique<TSymbolData>(fsd);
      symbol->symbolType = "none";
    }
    symbol->setProperty(rest, value);
  } else if (first == "arrow") made(arrow, fsd).setProperty(rest, value);
  else setOwnProperty(rest, value);   // "font.height" reaches the font
}

void TcaptionData::slideProperty(const std::string& key, double value, double percent) {
  std::string first, rest;
  if (splitKey(key, first, rest)) {
    if (first == "panel") panelPart().slideProperty(rest, value, percent);
    else fontPart().slideProperty(rest, value, percent);
    return;
  }
  // Plain keys go straight to the font, so the caption's own numbers, such as the offsets and the
  // rotation, do not slide.
  fontPart().slideProperty(key, value, percent);
}

void TcaptionData::properties(const std::string& parent, TStringList& list, int32_t parentCode) {
  listLine(list, parent, "line justify", "50", parentCode + 501);
  listLine(list, parent, "location",
           TstyleMan::lineJustifyName(labelHorizontal) + " (" + "no label, horizontal label, label centred on line, " +
               "label above, label below)",
           parentCode + 502);
  listLine(list, parent, "offset x", "0", parentCode + 503);
  listLine(list, parent, "offset y", "0", parentCode + 504);
  listLine(list, parent, "rotation", "0", parentCode + 508);
  listLine(list, parent, "arrow x", "0", parentCode + 505);
  listLine(list, parent, "arrow y", "0", parentCode + 506);
  listLine(list, parent, "tip size", "3.5", parentCode + 507);
  listLine(list, parent, "arrow", TstyleMan::arrowName(0) + " (none, bubble, simple, " + "sharp arrow, blob, ring" + ")",
           parentCode + 509);
  listLine(list, parent, "arrow path",
           TstyleMan::arrowPathName(5) + " (straight line, " + "curved line, orthogonal line)", parentCode + 510);
  // The font is listed under the caption's own key without a prefix, because setOwnProperty hands
  // plain keys on to it.
  fontPart().properties(parent, list, parentCode + 1000);
  panelPart().properties(prefixed(parent, "panel"), list, parentCode + 1000);
  // Listing makes the parts that are still missing, so that their keys can be shown. This method
  // therefore changes the caption, and the symbol is set to "none" to keep that from choosing one.
  if (!symbol) {
    symbol = std::make_unique<TSymbolData>(fsd);
    symbol->symbolType = "none";
  }
  symbol->properties(prefixed(parent, "symbol"), list, parentCode + 1000);
  made(arrow, fsd).properties(prefixed(parent, "arrow"), list, parentCode + 1000);
}

// ---------------------------------------------------------------- TFillData

TFillData::TFillData(Tstyledef* owner) : fsd(owner) { clear(); }

// The parts go without a reset first: resetting reads the style manager, and a fill of the
// manager's own is freed while the manager goes, so a reset would make a new manager there.
TFillData::~TFillData() {
  hatch.reset();
  hatch2.reset();
  symbol.reset();
  symbol2.reset();
  tile.reset();
  secondSD.reset();
}

void TFillData::clear() {
  // Notes how far the reset has come: "a" while the manager's defaults are read, "b" for the fixed
  // values, "c" while the parts are freed. The message in the handler shows the letter.
  std::string step = "a";
  // An exception ends here and is reported, not passed on, so the constructor that calls this does
  // not fail; fields after the point of failure are then not set.
  try {
    TstyleMan& sm = theStyleMan();
    filltype = fillSolid;
    opacity = sm.defOpacity;
    colour = sm.defaultColour;
    tint = 100;
    step = "b";
    randomness = 0;
    dotcolour = clBlack;
    dottint = 100;
    dotsize = 0.3;
    dotspacing = 1;
    dotsizerandomness = dotspacerandomness = 0;
    edgecolour = RGB(0, 255, 0);
    edgetint = 100;
    edgewidth = 0;
    edgeopacity = 10;
    edgegraded = edgeout = false;
    hassecondhatch = hassecondsymbol = symbolsspillout = false;
    step = "c";
    // The parts are freed, not reset in place. The next key that names one makes it anew with its
    // defaults.
    hatch.reset();
    hatch2.reset();
    symbol.reset();
    symbol2.reset();
    tile.reset();
    secondSD.reset();
    secondfill.clear();
  } catch (...) {
    yo("Tfilldata destroy: " + step);
  }
}

void TFillData::setProperty(const std::string& key, const std::string& value) {
  std::string first, rest;
  // A dotted key is settled in this block: a first piece that names no part is dropped and is not
  // tried as a key of the fill.
  if (splitKey(key, first, rest)) {
    if (first == "hatch") made(hatch, fsd).setProperty(rest, value);
    else if (first == "hatch2") made(hatch2, fsd).setProperty(rest, value);
    else if (first == "symbol") made(symbol, fsd).setProperty(rest, value);
    else if (first == "symbol2") made(symbol2, fsd).setProperty(rest, value);
    return;
  }
  // Reading "edge colour" hands the edge tint over to be set as well, so an "edge tint" line has
  // its say only when it comes after the colour.
  if (key == "type") {
    filltype = TstyleMan::FillCode(value);
    // A fill of symbols needs a symbol part, so one with default values is made even when no
    // "symbol." line follows.
    if (filltype == fillSymbols) made(symbol, fsd);
  } else if (key == "opacity") opacity = integer(value);
  else if (key == "colour") r_style::colour(value, colour, tint);
  else if (key == "randomness") randomness = real(value);
  else if (key == "dot colour") r_style::colour(value, dotcolour, dottint);
  else if (key == "dot size") dotsize = real(value);
  else if (key == "dot size randomness") dotsizerandomness = real(value);
  else if (key == "dot space randomness") dotspacerandomness = real(value);
  else if (key == "dot spacing") dotspacing = real(value);
  else if (key == "edge width") edgewidth = real(value);
  else if (key == "edge colour") r_style::colour(value, edgecolour, edgetint);
  else if (key == "edge tint") edgetint = integer(value);
  else if (key == "edge opacity") edgeopacity = integer(value);
  else if (key == "edge graded") edgegraded = boolean(value);
  else if (key == "edge out") edgeout = boolean(value);
  else if (key == "has second hatch") hassecondhatch = boolean(value);
  else if (key == "has second symbol") hassecondsymbol = boolean(value);
  else if (key == "symbols spill out") symbolsspillout = boolean(value);
  else if (key == "second fill") secondfill = value;
}

void TFillData::slideProperty(const std::string& key, double value, double percent) {
  std::string first, rest;
  if (splitKey(key, first, rest)) {
    // A part that does not exist yet is made first, and the slide then starts from its default
    // values.
    if (first == "hatch") made(hatch, fsd).slideProperty(rest, value, percent);
    else if (first == "hatch2") made(hatch2, fsd).slideProperty(rest, value, percent);
    else if (first == "symbol") made(symbol, fsd).slideProperty(rest, value, percent);
    else if (first == "symbol2") made(symbol2, fsd).slideProperty(rest, value, percent);
    return;
  }
  // The table takes measures and colours only, so the opacities, tints and flags of a fill are not
  // moved.
  static const Slider<TFillData> sliders[] = {
      {"colour", &TFillData::colour},
      {"randomness", &TFillData::randomness},
      {"dot colour", &TFillData::dotcolour},
      {"dot size", &TFillData::dotsize},
      {"dot size randomness", &TFillData::dotsizerandomness},
      {"dot space randomness", &TFillData::dotspacerandomness},
      {"dot spacing", &TFillData::dotspacing},
      {"edge width", &TFillData::edgewidth},
      {"edge colour", &TFillData::edgecolour},
  };
  slideBy(sliders, *this, key, value, percent);
}

void TFillData::properties(const std::string& parent, TStringList& list, int32_t parentCode) {
  // The opacity shown is the manager's present default; the other values are written out as text
  // and do not follow changes in clear().
  TstyleMan& sm = theStyleMan();
  listLine(list, parent, "type",
           TstyleMan::FillName(1) + " (empty, solid, left hatch, right hatch," +
               " diamond hatch, vertical hatch, horizontal hatch, cross hatch," + " offset horizontal hatch, symbols, dots)",
           parentCode + 601);
  listLine(list, parent, "opacity", std::to_string(sm.defOpacity), parentCode + 602);
  listLine(list, parent, "colour", "light yellow", parentCode + 603);
  listLine(list, parent, "randomness", "0", parentCode + 604);
  listLine(list, parent, "dot colour", "black", parentCode + 605);
  listLine(list, parent, "dot size", "0.3", parentCode + 606);
  listLine(list, parent, "dot size randomness", "0", parentCode + 607);
  listLine(list, parent, "dot space randomness", "0", parentCode + 608);
  listLine(list, parent, "dot spacing", "1", parentCode + 609);
  listLine(list, parent, "edge width", "0", parentCode + 610);
  listLine(list, parent, "edge colour", "green", parentCode + 611);
  listLine(list, parent, "edge tint", "100", parentCode + 612);
  listLine(list, parent, "edge opacity", "10", parentCode + 613);
  listLine(list, parent, "edge graded", yesNo, parentCode + 614);
  listLine(list, parent, "edge out", yesNo, parentCode + 615);
  listLine(list, parent, "has second hatch", yesNo, parentCode + 616);
  listLine(list, parent, "has second symbol", "no(yes, no)", parentCode + 617);
  listLine(list, parent, "symbols spill out", yesNo, parentCode + 618);
  listLine(list, parent, "second fill", "", parentCode + 619);
  // The first hatch and the first symbol are made if need be, so their keys are listed even for a
  // plain fill; the second ones appear only when they exist. Each part has a block of 1000 codes,
  // which leaves room for a line's 0 to 9 as well as a symbol's 101 to 109.
  made(hatch, fsd).properties(prefixed(parent, "hatch"), list, parentCode + 2000);
  if (hatch2) hatch2->properties(prefixed(parent, "hatch2"), list, parentCode + 3000);
  made(symbol, fsd).properties(prefixed(parent, "symbol"), list, parentCode + 4000);
  if (symbol2) symbol2->properties(prefixed(parent, "symbol2"), list, parentCode + 5000);
}

// ---------------------------------------------------------------- TlineEndData

TlineEndData::TlineEndData(Tstyledef* owner) : fsd(owner) { clear(); }

void TlineEndData::clear() {
  // The defaults "none" and 3 are repeated as text in properties(), so both places have to agree.
  endType = endNone;
  size = 3;
}

void TlineEndData::setProperty(const std::string& key, const std::string& value) {
  // The size is taken as read, so an unreadable one becomes 0 and does not fall back to 3.
  if (key == "type") endType = TstyleMan::endtypeCode(value);
  else if (key == "size") size = real(value);
}

void TlineEndData::properties(const std::string& parent, TStringList& list, int32_t parentCode) {
  listLine(list, parent, "type",
           "none (none, blob, ring, arrow, squat arrow, fine arrow, medium arrow, junction, roundabout, road junction, "
           "hammerhead)",
           parentCode + 701);
  listLine(list, parent, "size", "3", parentCode + 702);
}

// ---------------------------------------------------------------- TFancyLineData

TFancyLineData::TFancyLineData(Tstyledef* owner) : fsd(owner) { clear(); }

// A plain clear() will do in this destructor because it only sets fields and frees parts, without
// asking the style manager for defaults as captions and fills do.
TFancyLineData::~TFancyLineData() { clear(); }

void TFancyLineData::clear() {
  symbolOrientation = 0;
  hassecondsymbol = curved = false;
  maxgap = 10;
  // Even the base line is gone after a reset, and a new composite line has none either. It is made
  // by the first plain key, so code that reads it must allow for null.
  base.reset();
  right.reset();
  left.reset();
  centre.reset();
  righteffect.reset();
  lefteffect.reset();
  centreeffect.reset();
  startEnd.reset();
  finishEnd.reset();
  symbol.reset();
  symbol2.reset();
}

namespace {
std::unique_ptr<TLineData>* sideStrand(TFancyLineData& l, const std::string& side) {
  // Returns the owning pointer's address and not the strand, so that the caller can make the
  // strand in place. Null means the word names no side, which is how setProperty tells a side from
  // an unknown key.
  if (side == "right") return &l.right;
  if (side == "left") return &l.left;
  if (side == "centre") return &l.centre;
  return nullptr;
}
std::unique_ptr<TeffectData>* sideEffect(TFancyLineData& l, const std::string& side) {
  // Knows the same three words as sideStrand. Callers rely on that: they use the result without a
  // test once sideStrand has accepted the word, so a new side must be added to both.
  if (side == "right") return &l.righteffect;
  if (side == "left") return &l.lefteffect;
  if (side == "centre") return &l.centreeffect;
  return nullptr;
}
}  // namespace

void TFancyLineData::setProperty(const std::string& key, const std::string& value) {
  std::string first, rest;
  // Plain keys that are not the composite line's own belong to its base line, so "width" sets the
  // width of the base.
  if (!splitKey(key, first, rest)) {
    if (key == "symbol orientation") symbolOrientation = TstyleMan::alignmentCode(value);
    else if (key == "max gap") maxgap = real(value);
    else if (key == "curved") curved = boolean(value);
    else if (key == "has second symbol") hassecondsymbol = boolean(value);
    else {
      made(base, fsd).setProperty(key, value);
      // Checked after the key is applied, because that key may be the type. A line made of symbols
      // then has a symbol part with default values even if no "symbol." line follows.
      if (base->linetype == lineSymbol && !symbol) symbol = std::make_unique<TSymbolData>(fsd);
    }
    return;
  }
  // "start" and "finish" are the line ends, and the sides come last because they need a lookup. A
  // first piece that fits none of these is ignored.
  if (first == "start") made(startEnd, fsd).setProperty(rest, value);
  else if (first == "finish") made(finishEnd, fsd).setProperty(rest, value);
  else if (first == "symbol") made(symbol, fsd).setProperty(rest, value);
  else if (first == "symbol2") made(symbol2, fsd).setProperty(rest, value);
  else if (auto* strand = sideStrand(*this, first)) {
    // Tests whether the rest begins with "effect.", which is 7 characters long. For
    // "right.effect.width" the first piece is "right", the rest is "effect.width", and the side's
    // effect receives "width".
    if (rest.rfind("effect.", 0) == 0) {
      made(*sideEffect(*this, first), fsd).setProperty(rest.substr(7), value);
    } else {
      // A fresh line part is solid, so a new strand is switched to none. With "right.width" alone
      // the strand has a width but no type to draw, until "right.type" gives it one.
      if (!*strand) {
        *strand = std::make_unique<TLineData>(fsd);
        (*strand)->linetype = lineNone;
      }
      (*strand)->setProperty(rest, value);
    }
  }
}

void TFancyLineData::slideProperty(const std::string& key, double value, double percent) {
  std::string first, rest;
  if (!splitKey(key, first, rest)) {
    // Every plain key goes to the base line, whose table has no "max gap", so that measure does
    // not slide. The base is made here if no property has done so yet.
    made(base, fsd).slideProperty(key, value, percent);
    return;
  }
  if (first == "symbol") made(symbol, fsd).slideProperty(rest, value, percent);
  else if (first == "symbol2") made(symbol2, fsd).slideProperty(rest, value, percent);
  else if (auto* strand = sideStrand(*this, first)) {
    // A side's effect is reached in the same way as in setProperty, by taking the 7 characters of
    // "effect." off the rest.
    if (rest.rfind("effect.", 0) == 0) made(*sideEffect(*this, first), fsd).slideProperty(rest.substr(7), value, percent);
    else made(*strand, fsd).slideProperty(rest, value, percent);
  }
}

void TFancyLineData::properties(const std::string& parent, TStringList& list, int32_t parentCode) {
  // The base line shares the composite line's key, without a prefix, just as setProperty sends it
  // the plain keys. Its codes start at 10000 to stay clear of the 801 to 803 used below.
  made(base, fsd).properties(parent, list, parentCode + 10000);
  listLine(list, parent, "symbol orientation",
           "upright (upright, vertical axis follows line, horizontal axis follows line)", parentCode + 801);
  listLine(list, parent, "max gap", "10", parentCode + 802);
  listLine(list, parent, "curved", yesNo, parentCode + 803);
  // One of each kind of part is made and listed, here the start end, and further down the right
  // side's effect and the symbol. The others appear only if the style already has them, so listing
  // can add parts to the line.
  made(startEnd, fsd).properties(prefixed(parent, "start"), list, parentCode + 11000);
  // An end adds 701 and 702 to its base, so the finish end's codes are 12201 and 12202. They lie
  // beyond the right strand's 12000 to 12009, and the start end's are 11701 and 11702.
  if (finishEnd) finishEnd->properties(prefixed(parent, "finish"), list, parentCode + 11500);
  if (right) right->properties(prefixed(parent, "right"), list, parentCode + 12000);
  if (left) left->properties(prefixed(parent, "left"), list, parentCode + 13000);
  if (centre) centre->properties(prefixed(parent, "centre"), list, parentCode + 14000);
  // The effect's key is built with the dot already in it, so that it comes back through
  // setProperty as the side followed by "effect.".
  made(righteffect, fsd).properties(prefixed(parent, "right.effect"), list, parentCode + 15000);
  if (lefteffect) lefteffect->properties(prefixed(parent, "left.effect"), list, parentCode + 16000);
  if (centreeffect) centreeffect->properties(prefixed(parent, "centre.effect"), list, parentCode + 17000);
  made(symbol, fsd).properties(prefixed(parent, "symbol"), list, parentCode + 18000);
  if (symbol2) symbol2->properties(prefixed(parent, "symbol2"), list, parentCode + 19000);
}

}  // namespace r_style
