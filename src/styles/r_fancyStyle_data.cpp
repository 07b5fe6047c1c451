/*
 * Turns flat lists of integer codes and values into a tree of style records, resets that tree, and
 * answers the default for a code. TFancyStyleData::load clears the tree and picks a branch by the
 * code's thousands; the branch picks a part by the hundreds, and the part finds its property in
 * the remainder modulo 20, or 30 for fills. getDefault follows the same branches and returns
 * integers in stored form, not reals, so a change of routing must be made in both. Where a record
 * carries a changed flag, clear() skips its own fields while the flag is false, so constructors
 * raise it before their first clear().
 */
#include "styles/r_fancyStyle_data.h"

#include "platform/p_strings.h"
#include "raster/r_Font.h"
#include "styles/r_symbol.h"
#include "vector/r_Dra_symbols.h"

namespace r_fancyStyle {

// Read at the moment a fill colour is set. It must have its value before load() runs, since a
// later change leaves colours already stored as they are.
int32_t fillOpacity = 100;

namespace {

// Dividing by 100.0 keeps the hundredths: 25 gives 0.25, where integer division would give 0.
double real(int32_t value) { return value / 100.0; }
// Negative values count as no, just like 0.
bool yes(int32_t value) { return value > 0; }
// a real member whose stored value up to limit means "use the default"
double realOr(int32_t value, int32_t limit, int32_t replacement) {
  // The limit itself and all values below it, negatives included, take the replacement, which is
  // in hundredths too. With limit 30 and replacement 400, a stored 30 gives 4.0 but 31 gives 0.31.
  return real(value <= limit ? replacement : value);
}
// a real member whose stored 0 means "use the default"
double realOrZero(int32_t value, int32_t replacement) { return real(value == 0 ? replacement : value); }

// Needs fontman to be in place before a font code is set. Construction and clear() do not depend
// on it, because they write the name "Arial" directly.
std::string fontOfId(int32_t id) { return fontman->fontnameFromId(id); }
int32_t arialId() { return TfontMan::fontIdOf("Arial"); }

// the character of a code point
std::string characterOf(int32_t code) { return utf8Of(static_cast<char32_t>(code)); }

TColor fadedFill(int32_t value) {
  // Reached only below 100, so at 100 the colour is stored exactly as it came.
  if (fillOpacity < 100) return Tos::FadeColour(clWhite, value, fillOpacity);
  return value;
}

}  // namespace

// ---------------------------------------------------------------- TLineData

TLineData::TLineData() {
  changed = true;
  // Must come before clear(), which copies the default type into linetype.
  setDefaultType(lineSolid);
  clear();
}

void TLineData::setProperty(int32_t code, int32_t value) {
  // Raised even for a code that turns out to be unknown; the cost is one extra reset in the next
  // clear().
  changed = true;
  // Each hundred is a multiple of 20, so the remainder drops the routing digits: 2001, 3001 and
  // 12001 all give 1, the width. Property numbers must stay below 20, or they would wrap onto
  // others.
  switch (code % 20) {
    case 0: linetype = value; break;
    case 1: width = real(value); break;
    case 2: dash = real(value); break;
    case 3: gap = real(value); break;
    case 4: dot = real(value); break;
    // A stored 0 becomes 3.0, so no code can ask for zero spacing; negative values pass through.
    case 5: spacing = realOrZero(value, 300); break;
    case 6: backextrawidth = real(value); break;
    case 7: colour = value; break;
    case 8: backcolour = value; break;
    case 9: dotcolour = value; break;
    case 10: opacity = value; break;
    case 11: withBackLine = yes(value); break;
    case 12: withSymbols = yes(value); break;
    default: break;
  }
}

// Answers in stored form: 20 here is the width 0.2 that clear() sets. A default changed here has
// to be changed there and in the header's initial values as well.
int32_t TLineData::getDefault(int32_t code) const {
  switch (code % 20) {
    case 0: return fdefaultType;
    case 1: return 20;
    case 2: return 200;
    case 3: return 100;
    case 4: return 50;
    case 5: return 300;
    case 9: return -1;
    case 10: return 100;
    default: return 0;
  }
}

void TLineData::clear() {
  // Lets an untouched record skip the reset. The fields are public and a direct write does not
  // raise changed, so code that writes one directly must raise it for clear() to act.
  if (!changed) return;
  // Returns to the type given to setDefaultType, so a second hatch or a left line goes back to
  // lineNone, not to lineSolid.
  linetype = fdefaultType;
  width = 0.2, dash = 2, gap = 1, dot = 0.5, spacing = 3, backextrawidth = 0;
  colour = 0, backcolour = 0, dotcolour = -1, opacity = 100;
  withBackLine = withSymbols = false;
  // No code sets the tints or autocolour; they differ from these values only after a direct write.
  tint = dottint = backtint = 100;
  autocolour = 0;
  changed = false;
}

// ---------------------------------------------------------------- TeffectData

TeffectData::TeffectData() {
  changed = true;
  clear();
}

void TeffectData::setProperty(int32_t code, int32_t value) {
  changed = true;
  switch (code % 20) {
    case 1: effectType = value; break;
    case 2: width = real(value); break;
    case 3: spacing = real(value); break;
    // The two random amounts are kept as plain integers, while width and spacing above are
    // hundredths.
    case 4: randomwidth = value; break;
    case 5: randomspacing = value; break;
    case 6: opacity = value; break;
    case 7: colour = value; break;
    default: break;
  }
}

// 600 and 1000 are the stored forms of the width 6 and spacing 10 in clear().
int32_t TeffectData::getDefault(int32_t code) const {
  switch (code % 20) {
    case 2: return 600;
    case 3: return 1000;
    case 6: return 100;
    default: return 0;
  }
}

void TeffectData::clear() {
  if (!changed) return;
  effectType = effectNone, width = 6, spacing = 10, randomwidth = randomspacing = 0, opacity = 100, colour = 0;
  changed = false;
}

void TeffectData::assign(const TeffectData* source) {
  clear();
  // A null source ends here, after clear(), with nothing copied.
  if (!source) return;
  effectType = source->effectType;
  width = source->width;
  spacing = source->spacing;
  randomwidth = source->randomwidth;
  randomspacing = source->randomspacing;
  colour = source->colour;
}

// ---------------------------------------------------------------- TSymbolData

TSymbolData::TSymbolData() {
  changed = true;
  // Type 1 holds until an owner picks another after construction, as TFancyLineData does with
  // symNone.
  setDefaultType(1);
  clear();
}

// Defined here and not in the header because destroying symbolElements needs the full
// TsymbolElements type, which the header only declares.
TSymbolData::~TSymbolData() = default;

void TSymbolData::setProperty(int32_t code, int32_t value) {
  changed = true;
  switch (code % 20) {
    case 1:
      symbolType = value;
      // Only type 999 gets an elements object. Setting 999 again frees the old object and makes a
      // new one; setting another type leaves an existing object in place until clear().
      if (value == 999) symbolElements = std::make_unique<TsymbolElements>();
      break;
    // A size of up to 0.3 is taken as unset and becomes 4.0. Spacing has the same floor but
    // becomes 5.0.
    case 2: size = realOr(value, 30, 400); break;
    case 3: spacing = realOr(value, 30, 500); break;
    case 4: rotation = real(value); break;
    case 5: colour = value; break;
    case 6: fontname = fontOfId(value); break;
    case 7: transparent = yes(value); break;
    case 8: bold = yes(value); break;
    case 9: italic = yes(value); break;
    case 10: ch = characterOf(value); break;
    case 11: alignment = value; break;
    case 12: randomness = value; break;
    case 13: customID = value; break;
    // The insertion values stay undivided integers, unlike size and rotation.
    case 14: insertionx = value; break;
    case 15: insertiony = value; break;
    case 16: spacingType = value; break;
    default: break;
  }
}

int32_t TSymbolData::getDefault(int32_t code) const {
  switch (code % 20) {
    case 1: return fdefaultType;
    case 2: return 400;
    case 3: return 500;
    // The id is asked for by name at each call, so it does not rest on a fixed number.
    case 6: return arialId();
    case 7: return 1;
    // 32 is the code point of a space, the character that clear() puts in ch.
    case 10: return 32;
    default: return 0;
  }
}

void TSymbolData::clear() {
  if (!changed) return;
  symbolType = fdefaultType;
  size = 4, spacing = 5, rotation = 0, colour = 0, fontname = "Arial", transparent = true;
  bold = italic = false;
  ch = " ";
  alignment = randomness = customID = insertionx = insertiony = spacingType = 0;
  // Frees what type 999 created, in step with symbolType, which has just gone back to its default.
  symbolElements.reset();
  tint = 100;
  changed = false;
}

// ---------------------------------------------------------------- TFontData

TFontData::TFontData() {
  changed = true;
  clear();
}

void TFontData::setProperty(int32_t code, int32_t value) {
  changed = true;
  switch (code % 20) {
    case 1: font = fontOfId(value); break;
    case 2: bold = yes(value); break;
    case 3: italic = yes(value); break;
    case 4: outline = yes(value); break;
    case 5: underline = yes(value); break;
    case 6: colour = value; break;
    case 7: opacity = value; break;
    case 8: outlinecolour = value; break;
    case 9: outlinewidth = real(value); break;
    // A stored 0 gives 2.0 here and 5.0 for textHeight, so a code cannot set either height to
    // zero.
    case 10: height = realOrZero(value, 200); break;
    case 11: hJustify = value; break;
    case 12: vjustify = value; break;
    // A plain percentage: 100 is stored as 100, not as 1.0.
    case 13: percentSize = value; break;
    case 14: effect = value; break;
    case 15: extraspace = value; break;
    case 16: halo = yes(value); break;
    case 17: autoHeight = yes(value); break;
    case 18: textHeight = realOrZero(value, 500); break;
    default: break;
  }
}

int32_t TFontData::getDefault(int32_t code) const {
  switch (code % 100) {
    case 1: return arialId();
    case 7: return 100;
    case 9: return 3;   // the stored form; the cleared width is 3.0
    case 10: return 200;
    case 11:
    case 12: return 6;
    case 13: return 100;
    case 17: return 1;
    case 18: return 500;
    default: return 0;
  }
}

void TFontData::clear() {
  if (!changed) return;
  font = "Arial";
  bold = italic = outline = underline = halo = false;
  autoHeight = true;
  colour = 0, opacity = 100, outlinecolour = 0, outlinewidth = 3, height = 2, textHeight = 5;
  hJustify = vjustify = 6;
  percentSize = 100, effect = 0, extraspace = 0;
  tint = outlinetint = 100;
  // No code sets hidden; it changes by a direct write, by assign or here.
  hidden = false;
  changed = false;
}

// Copies field by field, so a style field added to the record must be added here too. This also
// carries over tint, outlinetint and hidden, which have no codes.
void TFontData::assign(const TFontData& s) {
  font = s.font;
  bold = s.bold, italic = s.italic, outline = s.outline, underline = s.underline, autoHeight = s.autoHeight;
  colour = s.colour, tint = s.tint, opacity = s.opacity;
  outlinecolour = s.outlinecolour, outlinetint = s.outlinetint, outlinewidth = s.outlinewidth;
  height = s.height, textHeight = s.textHeight;
  hJustify = s.hJustify, vjustify = s.vjustify, percentSize = s.percentSize, effect = s.effect;
  extraspace = s.extraspace, halo = s.halo, hidden = s.hidden;
}

// ---------------------------------------------------------------- TarrowData

TarrowData::TarrowData() {
  changed = true;
  clear();
}

void TarrowData::setProperty(int32_t code, int32_t value) {
  changed = true;
  switch (code % 20) {
    case 1: tipType = value; break;
    case 2: colour = value; break;
    // A stored 0 gives 0.25, and the size below turns 0 into 3.0; a linewidth of 50 gives 0.5.
    case 3: linewidth = realOrZero(value, 25); break;
    case 4: size = realOrZero(value, 300); break;
    case 5: curved = yes(value); break;
    default: break;
  }
}

int32_t TarrowData::getDefault(int32_t code) const {
  switch (code % 20) {
    case 1: return 8;
    case 3: return 25;
    case 4: return 300;
    default: return 0;
  }
}

void TarrowData::clear() {
  if (!changed) return;
  tipType = tipListNone, colour = 0, linewidth = 0.25, size = 3, curved = false;
  changed = false;
}

// ---------------------------------------------------------------- TpanelData

TpanelData::TpanelData() : linedata(std::make_unique<TLineData>()) {
  defaultOpacity = 100;
  changed = true;
  // Uses linedata, so that record has to be built in the initialiser list, before the body runs.
  clear();
}

void TpanelData::setProperty(int32_t code, int32_t value) {
  // Hundreds 0 to 2 belong to the border line and the rest to the panel itself: 1001 sets the
  // line's width, while 1302 leaves 2 after % 20 and sets the panel's colour.
  if (code % 1000 < 300) {
    linedata->setProperty(code, value);
    return;
  }
  changed = true;
  switch (code % 20) {
    case 1: backType = value; break;
    case 2: colour = value; break;
    case 3: opacity = value; break;
    case 4: vmargin = real(value); break;
    case 5: hmargin = real(value); break;
    case 6: shadow = real(value); break;
    case 7: backMargin = value; break;
    default: break;
  }
}

int32_t TpanelData::getDefault(int32_t code) const {
  // The same split as in setProperty; if the two differ, a code is set on one record and its
  // default read from another.
  if (code % 1000 < 300) return linedata->getDefault(code);
  switch (code % 20) {
    case 1: return 1;
    case 2: return 16777215;
    // Read from the field at each call, so a change of defaultOpacity shows here at once.
    case 3: return defaultOpacity;
    case 4: return 80;
    case 5: return 150;
    case 7: return 33;
    default: return 0;
  }
}

void TpanelData::clear() {
  if (changed) {
    backType = panelPlain, colour = 16777215, opacity = 100, vmargin = 0.8, hmargin = 1.5, shadow = 0, backMargin = 33;
    tint = 100;
    linedata->clear();
    changed = false;
  }
}

// ---------------------------------------------------------------- TlineEndData

void TlineEndData::setProperty(int32_t code, int32_t value) {
  // This record has no changed flag to raise: its clear() is two assignments and runs in full each
  // time.
  switch (code % 20) {
    case 1: endType = value; break;
    case 2: size = realOrZero(value, 300); break;
    default: break;
  }
}

int32_t TlineEndData::getDefault(int32_t code) const { return code % 20 == 2 ? 300 : 0; }

// ---------------------------------------------------------------- TcaptionData

TcaptionData::TcaptionData()
    : font(std::make_unique<TFontData>()),
      arrow(std::make_unique<TarrowData>()),
      panel(std::make_unique<TpanelData>()),
      symbol(std::make_unique<TSymbolData>()) {
  changed = true;
  // Reaches into all four parts, which the initialiser list has built by now. It also moves the
  // symbol from its own default, type 1, to symNone.
  clear();
}

// The body runs before the members are destroyed, so the parts clear() uses must still be non-null
// at this point.
TcaptionData::~TcaptionData() { clear(); }

void TcaptionData::setProperty(int32_t code, int32_t value) {
  // Raised for the parts' codes as well, because clear() reaches the arrow, font and panel only
  // when this flag is set.
  changed = true;
  // The hundreds pick the part: 1202 has 2 there and goes to the font, where 1202 % 20 = 2 is
  // bold. Hundreds 0 and 3 both go to the panel, which sorts line codes from its own.
  switch ((code % 1000) / 100) {
    case 0:
    case 3: panel->setProperty(code, value); break;
    case 1: symbol->setProperty(code, value); break;
    case 2: font->setProperty(code, value); break;
    case 4: arrow->setProperty(code, value); break;
    case 5:
      switch (code % 20) {
        // lineJustify and location are doubles but take the value undivided, while the offsets and
        // rotation are in hundredths: 1503 with 250 gives an offset of 2.5.
        case 1: lineJustify = value; break;
        case 2: location = value; break;
        case 3: labeloffsetX = real(value); break;
        case 4: labelOffsetY = real(value); break;
        case 8: rotation = real(value); break;
        default: break;
      }
      break;
    default: break;
  }
}

int32_t TcaptionData::getDefault(int32_t code) const {
  switch ((code % 1000) / 100) {
    case 0:
    case 3: return panel->getDefault(code);
    case 1: return symbol->getDefault(code);
    case 2: return font->getDefault(code);
    case 4: return arrow->getDefault(code);
    case 5:
      switch (code % 20) {
        case 1: return 50;
        case 2: return 1;
        default: return 0;
      }
    default: return 0;
  }
}

void TcaptionData::clear() {
  symbol->clear();
  // The symbol's own default stays 1, so its clear() can bring that type back; this line must
  // follow it to leave a cleared caption without a symbol.
  symbol->symbolType = symNone;
  if (!changed) return;
  location = 1, lineJustify = 50, labeloffsetX = labelOffsetY = 0, rotation = 0;
  arrow->clear();
  font->clear();
  panel->clear();
  changed = false;
}

// ---------------------------------------------------------------- TFillData

TFillData::TFillData()
    : hatch(std::make_unique<TLineData>()),
      hatch2(std::make_unique<TLineData>()),
      symbol(std::make_unique<TSymbolData>()),
      symbol2(std::make_unique<TSymbolData>()) {
  hatch->setDefaultType(lineSolid);
  // setDefaultType writes the current type as well as the default, so the parts need no further
  // reset here.
  hatch2->setDefaultType(lineNone);
  symbol->setDefaultType(1);
  symbol2->setDefaultType(symNone);
  changed = true;
  clear();
}

void TFillData::setProperty(int32_t code, int32_t value) {
  switch ((code % 1000) / 100) {
    // The thousands choose between the two hatches: 2001 sets the width of hatch, 3001 that of
    // hatch2.
    case 0:
      (code % 10000 >= 3000 ? hatch2 : hatch)->setProperty(code, value);
      return;
    // The border between the symbols is 5000: 4102 sets the size of symbol, 5102 that of symbol2.
    case 1:
      (code % 10000 >= 5000 ? symbol2 : symbol)->setProperty(code, value);
      return;
    case 6: break;
    // Other hundreds are dropped without raising changed.
    default: return;
  }
  changed = true;
  // Fill properties run past 19, so the remainder is by 30, which divides 600: code 620 gives 20,
  // squarespacing, where % 20 would fold it to 0.
  switch (code % 30) {
    case 1: filltype = value; break;
    // Clamped to 0..100, so -5 is stored as 0 and 130 as 100.
    case 2: opacity = value < 0 ? 0 : value > 100 ? 100 : value; break;
    // Fading happens once, on the way in, so reading colour back may not return the value that was
    // set.
    case 3: colour = fadedFill(value); break;
    case 4: randomness = real(value); break;
    case 5: dotcolour = value; break;
    case 6: dotsize = realOrZero(value, 30); break;
    case 7: dotsizerandomness = real(value); break;
    case 8: dotspacerandomness = real(value); break;
    case 9: dotspacing = realOrZero(value, 100); break;
    case 10: edgewidth = real(value); break;
    case 11: edgecolour = value; break;
    case 12: edgetint = value; break;
    case 13: edgeopacity = value; break;
    case 14: edgegraded = yes(value); break;
    case 15: edgeout = yes(value); break;
    // Separate from the codes that fill hatch2, whose properties are stored whether this is yes or
    // no.
    case 16: hassecondhatch = yes(value); break;
    case 17: hassecondsymbol = yes(value); break;
    case 18: symbolsspillout = yes(value); break;
    case 20: squarespacing = yes(value); break;
    case 21: symbolTrim = value; break;
    case 22: polygonDots = value; break;
    case 23: symbolMix = value; break;
    default: break;
  }
}

int32_t TFillData::getDefault(int32_t code) const {
  switch ((code % 1000) / 100) {
    // The borders 3000 and 5000 must match those in setProperty.
    case 0: return (code % 10000 >= 3000 ? hatch2 : hatch)->getDefault(code);
    case 1: return (code % 10000 >= 5000 ? symbol2 : symbol)->getDefault(code);
    case 6: break;
    default: return 0;
  }
  switch (code % 30) {
    case 1: return 1;
    case 2: return 60;
    // The default is given unfaded, and clear() stores the same number without fadedFill.
    case 3: return 14483455;
    case 6: return 30;
    case 9: return 100;
    case 11: return 180;
    case 12: return 100;
    case 13: return 50;
    case 23: return 50;
    default: return 0;
  }
}

void TFillData::clear() {
  // The parts come before the test on changed, because setProperty passes them codes without
  // raising this record's flag. Each part then decides by its own.
  hatch->clear();
  hatch2->clear();
  symbol->clear();
  symbol2->clear();
  // Needed when hatch2 has nothing marked as changed and skips its reset: a linetype written
  // directly is still put back. The line below does the same for symbol2.
  hatch2->linetype = lineNone;
  symbol2->symbolType = symNone;
  if (!changed) return;
  tint = dottint = 100;
  filltype = 1, opacity = 60, colour = 14483455, randomness = 0, dotcolour = 0, dotsize = 0.3;
  dotsizerandomness = dotspacerandomness = 0, dotspacing = 1, edgewidth = 0, edgecolour = 180;
  edgetint = 100, edgeopacity = 50;
  edgegraded = edgeout = hassecondhatch = hassecondsymbol = symbolsspillout = squarespacing = false;
  symbolTrim = 0, polygonDots = 0, symbolMix = 50;
  // No code sets secondfill; it is filled from outside and emptied here.
  secondfill.clear();
  changed = false;
}

// ---------------------------------------------------------------- TFancyLineData

TFancyLineData::TFancyLineData()
    : startEnd(std::make_unique<TlineEndData>()),
      finishEnd(std::make_unique<TlineEndData>()),
      base(std::make_unique<TLineData>()),
      right(std::make_unique<TLineData>()),
      left(std::make_unique<TLineData>()),
      centre(std::make_unique<TLineData>()),
      righteffect(std::make_unique<TeffectData>()),
      lefteffect(std::make_unique<TeffectData>()),
      centreeffect(std::make_unique<TeffectData>()),
      symbol(std::make_unique<TSymbolData>()),
      symbol2(std::make_unique<TSymbolData>()) {
  // The parts start out as a solid line and symbol type 1. Without these calls a plain line would
  // come with side lines, a centre line and symbols.
  right->setDefaultType(lineNone);
  left->setDefaultType(lineNone);
  centre->setDefaultType(lineNone);
  symbol->setDefaultType(symNone);
  symbol2->setDefaultType(symNone);
  changed = true;
  clear();
}

void TFancyLineData::setProperty(int32_t code, int32_t value) {
  // For 13001 h is 0 and t is 3, so the left line gets its width; for 18102 h is 1 and t is 8, so
  // symbol gets its size. Pairs with no match, such as 11001, are dropped.
  int h = (code % 1000) / 100, t = (code % 10000) / 1000;
  switch (h) {
    case 0:
      if (t == 0) base->setProperty(code, value);
      else if (t == 2) right->setProperty(code, value);
      else if (t == 3) left->setProperty(code, value);
      else if (t == 4) centre->setProperty(code, value);
      break;
    case 1:
      if (t == 8) symbol->setProperty(code, value);
      else if (t == 9) symbol2->setProperty(code, value);
      break;
    // The thousands play no part for the ends: 10202 and 12202 both set the finish end's size.
    case 2: finishEnd->setProperty(code, value); break;
    case 7: startEnd->setProperty(code, value); break;
    case 8:
      switch (code % 20) {
        case 1: symbolOrientation = value; break;
        case 2: maxgap = real(value); break;
        case 3: curved = yes(value); break;
        default: break;
      }
      break;
    case 9:
      // Thousands 5, 6 and 7 choose the side: 15902 sets the width of righteffect, 16902 that of
      // lefteffect.
      if (t == 5) righteffect->setProperty(code, value);
      else if (t == 6) lefteffect->setProperty(code, value);
      else if (t == 7) centreeffect->setProperty(code, value);
      break;
    default: break;
  }
}

int32_t TFancyLineData::getDefault(int32_t code) const {
  // Must split the code exactly as setProperty does, or a caller would compare a value with
  // another part's default.
  int h = (code % 1000) / 100, t = (code % 10000) / 1000;
  switch (h) {
    case 0:
      if (t == 0) return base->getDefault(code);
      if (t == 2) return right->getDefault(code);
      if (t == 3) return left->getDefault(code);
      if (t == 4) return centre->getDefault(code);
      return 0;
    case 1:
      if (t == 8) return symbol->getDefault(code);
      if (t == 9) return symbol2->getDefault(code);
      return 0;
    case 2: return finishEnd->getDefault(code);
    case 7: return startEnd->getDefault(code);
    case 8: return code % 20 == 2 ? 1000 : 0;   // the largest gap, 10.0
    case 9:
      if (t == 5) return righteffect->getDefault(code);
      if (t == 6) return lefteffect->getDefault(code);
      if (t == 7) return centreeffect->getDefault(code);
      return 0;
    default: return 0;
  }
}

void TFancyLineData::clear() {
  // As in TFillData, the parts are cleared ahead of the test, since their codes do not raise the
  // flag of this record.
  startEnd->clear();
  finishEnd->clear();
  base->clear();
  right->clear();
  left->clear();
  centre->clear();
  righteffect->clear();
  lefteffect->clear();
  centreeffect->clear();
  symbol->clear();
  symbol2->clear();
  if (!changed) return;
  symbolOrientation = 0, maxgap = 10, curved = false;
  changed = false;
}

// ---------------------------------------------------------------- TFancyStyleData

TFancyStyleData::TFancyStyleData()
    : fillD(std::make_unique<TFillData>()),
      lineD(std::make_unique<TFancyLineData>()),
      symbolD(std::make_unique<TSymbolData>()),
      textD(std::make_unique<TFontData>()),
      captionD(std::make_unique<TcaptionData>()) {}

void TFancyStyleData::clear() {
  // fobType is left alone here; load() and loadCaption() set it themselves.
  uid = 0;
  fillD->clear();
  lineD->clear();
  symbolD->clear();
  textD->clear();
  captionD->clear();
  fmetres = false;
}

void TFancyStyleData::load(int32_t type, std::vector<std::pair<int32_t, int32_t>>& values) {
  // Codes missing from the list thus end up at their defaults, not at values from an earlier
  // style.
  clear();
  fobType = type;
  // By reference, so that the rewritten code below reaches the caller's list. When a code occurs
  // twice, the later value wins.
  for (auto& pair : values) {
    int32_t code = pair.first, value = pair.second;
    if (code < 100) {
      // The cast keeps the bits, so uids above 2147483647 arrive as negative values and come out
      // right: -1 gives 4294967295.
      if (code == 1) uid = static_cast<uint32_t>(value);
      continue;
    }
    // As 801 the code would go to fillD and be dropped there. As 18111 it reaches the line's
    // symbol, where 18111 % 20 = 11 sets the alignment. It must be changed before t is computed.
    if (code == 801) pair.first = code = 18111;
    // Digits from the hundred thousands up are ignored in routing: 101201 goes to the caption just
    // as 1201 does.
    int t = (code % 100000) / 1000;
    if (t == 0 || (t >= 2 && t <= 5)) fillD->setProperty(code, value);
    else if (t == 1) captionD->setProperty(code, value);
    else if (t == 7) textD->setProperty(code, value);
    else if (t == 8) symbolD->setProperty(code, value);
    else if (t >= 10 && t <= 19) lineD->setProperty(code, value);
    else if (code == 20004) fmetres = value > 0;
  }
}

void TFancyStyleData::loadCaption(int32_t type, const std::vector<std::pair<int32_t, int32_t>>& values) {
  // Only the caption is cleared; uid, fillD, lineD and textD keep what an earlier load left.
  captionD->clear();
  fmetres = false;
  fobType = type;
  for (const auto& [code, value] : values) {
    // Fill, text and line codes in the list fall through unused, so a full style's list can be
    // passed.
    int t = (code % 100000) / 1000;
    if (t == 1) captionD->setProperty(code, value);
    else if (t == 8) symbolD->setProperty(code, value);
    else if (code == 20004) fmetres = value > 0;
  }
}

int32_t TFancyStyleData::getDefault(int32_t code) const {
  // Codes below 100, such as the uid in code 1, belong to no part and have no default but 0.
  if (code < 100) return 0;
  int t = code / 1000;
  if (t == 0 || (t >= 2 && t <= 5)) return fillD->getDefault(code);
  if (t == 1) return captionD->getDefault(code);
  if (t == 7) return textD->getDefault(code);
  if (t == 8) return symbolD->getDefault(code);
  if (t >= 10 && t <= 19) return lineD->getDefault(code);
  return 0;
}

}  // namespace r_fancyStyle
