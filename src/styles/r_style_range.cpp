/*
 * Turns values or texts into colours, sizes and style names by means of a list of bands, and draws
 * that list as a legend. A range is stored as text: setdef clears everything and reads it line by
 * line, getdef writes it out again, and the bands do the same for their own fields. Lookups of
 * numbers go through bandOf, which expects the bands in rising order of min, the end of one being
 * the min of the next. DrawLegend lays out captions and the bar, hands each swatch to DrawBand,
 * and that passes styled swatches to styleSwatch, which has the shared style manager draw them.
 */
#include "styles/r_style_range.h"

#include "geometry/r_base_units.h"
#include "platform/p_strings.h"
#include "services/r_base.h"
#include "services/r_colour.h"
#include "platform/p_canvas.h"
#include "raster/r_Font.h"
#include "raster/r_base_bitmap.h"
#include "styles/r_style.h"

#include <algorithm>
#include <cmath>
#include <stdexcept>

namespace {

// a real with at most so many decimals and no trailing zeros
std::string trimmed(double v, int decimals) {
  std::string s = Tos::DoubleToStrUK(decimals, v);
  // Zeros are stripped behind a decimal point and nowhere else; without this test 100 would shrink
  // to 1. With four decimals 2.5000 becomes 2.5, and 3.0000 becomes 3.
  if (s.find('.') != std::string::npos) {
    while (!s.empty() && s.back() == '0') s.pop_back();
    if (!s.empty() && s.back() == '.') s.pop_back();
  }
  // A tiny negative such as -0.00001 rounds to minus zero and would otherwise keep its sign.
  if (s == "-0") s = "0";
  return s;
}

// Takes a comma as the decimal mark too, so 2,5 reads as 2.5. Text that is not a number gives 0
// and not the value held before.
double realOf(const std::string& text) {
  std::string t = Tos::Trim(text);
  for (char& c : t)
    if (c == ',') c = '.';
  double d = 0;
  return Tos::StrToDoubleUK(t, d) ? d : 0;
}

int32_t intOf(const std::string& text) {
  int32_t v;
  return Tos::StrToInt(Tos::Trim(text), v) ? v : 0;
}

std::string colourText(TColor c, int32_t intensity) {
  std::string s = colourNameFromRGB(c);
  // An intensity of 100 is left out, which works because the band's setdef starts from 100.
  if (intensity != 100) s += ":" + std::to_string(intensity);
  return s;
}

TColor atIntensity(TColor c, int32_t intensity) { return tintedColour(c, intensity); }

std::string six(double d) { return Tos::DoubleToStrUK(6, d); }

std::string unquote(std::string v) {
  // Once a leading quote is found, the last character goes with it untested; unquoteEnds tests the
  // two ends separately.
  if (!v.empty() && v.front() == '"') {
    v.erase(0, 1);
    if (!v.empty()) v.pop_back();
  }
  return v;
}

// without its leading and its trailing double quote
std::string unquoteEnds(std::string v) {
  if (!v.empty() && v.front() == '"') v.erase(0, 1);
  if (!v.empty() && v.back() == '"') v.pop_back();
  return v;
}

}  // namespace

// ---------------------------------------------------------------- Tbandrec

std::string Tbandrec::getdef() const {
  // Sizes of 5, a min of 0, mode 0 and the default style are left out. A band with minsize 2.5,
  // maxsize 5 and min 10 thus writes minsize=2.5 and min=10 but no maxsize.
  std::vector<std::string> items;
  items.push_back("mincolour=" + colourText(minColour, minIntensity));
  if (minsize != 5) items.push_back("minsize=" + trimmed(minsize, 4));
  items.push_back("maxcolour=" + colourText(maxColour, maxIntensity));
  if (maxsize != 5) items.push_back("maxsize=" + trimmed(maxsize, 4));
  if (mode == 1) items.push_back("mode=use max");
  else if (mode == 2) items.push_back("mode=use next min");
  if (!stylename.empty() && stylename != "default") items.push_back("style=\"" + stylename + "\"");
  if (min != 0) items.push_back("min=" + trimmed(min, 6));
  if (!strValue.empty()) items.push_back("string=" + strValue);
  if (!caption.empty()) items.push_back("caption=" + caption);
  std::string out;
  for (size_t i = 0; i < items.size(); ++i) out += (i ? "," : "") + items[i];
  return out;
}

// Intensities, mode and style are reset first, because getdef leaves out their default values.
// Colours, sizes, min and the texts keep what the band held when their field is absent, so the
// result is complete only on a fresh band, which is how the range's setdef calls it.
void Tbandrec::setdef(const std::string& text) {
  minIntensity = maxIntensity = 100;
  mode = 0;
  stylename = "default";
  // field by field: a text holding a comma is cut there
  std::string rest = text;
  while (!rest.empty()) {
    // getnext takes the field off the front of rest, which is what brings the loop to its end.
    const std::string field = Tos::getnext(rest);
    const size_t eq = field.find('=');
    // Without an equals sign eq is npos, so the whole field becomes the key and the value stays
    // empty.
    const std::string key = field.substr(0, eq);
    const std::string value = eq == std::string::npos ? std::string() : field.substr(eq + 1);
    TstyleMan& sm = theStyleMan();
    // A colour text can carry its intensity after a colon, so one call fills both fields.
    if (key == "mincolour") sm.colourFromName(value, minColour, minIntensity);
    else if (key == "maxcolour") sm.colourFromName(value, maxColour, maxIntensity);
    else if (key == "minsize") minsize = realOf(value);
    else if (key == "maxsize") maxsize = realOf(value);
    else if (key == "min") min = realOf(value);
    else if (key == "mode") {
      if (value == "solid") mode = 0;
      else if (value == "use max") mode = 1;
      else if (value == "use next min") mode = 2;
    } else if (key == "style") stylename = unquoteEnds(value);
    else if (key == "string") strValue = value;
    else if (key == "caption") caption = value;
  }
}

// ---------------------------------------------------------------- TcolourRange

TcolourRange::TcolourRange() { clear(); }

TcolourRange::~TcolourRange() {
  clear();
  grad.reset();
  sd.reset();   // a definition the manager holds as current is given back first (see ~Tstyledef)
  trans.reset();
}

// The constructor and setdef both start here, so a setting that a text does not mention falls back
// to the value given below.
void TcolourRange::clear() {
  bands.clear();
  fType = "colour";
  topvalue = 100, snap = 5;
  asStrings = grayscale = false;
  withcontours = true, withseacontour = false;
  contourColour = "172,113,106";
  withedges = hidden = false;
  // The value -9999 stands for no single contour: getdef writes the line for other values alone.
  contourspacing = 50, singlecontour = -9999;
  units = 0, slopemin = 3, slopemax = 25, altPercent = 40, slopePercent = 20, bearPercent = 20;
  name.clear();
  allOtherStr = os->wd("styles", "Unspecified");
  defaultcolour = 0, defaultintensity = 30, defaultstyle = "default";
  legTitle.clear(), legUserUnits.clear();
  legWidth = 80, legHeight = 80, legMargin = 6, legColWidth = 30;
  legTitleFont = legFont = os->fontname();
  legTitleFontColour = legFontColour = "black";
  Legbackcolour = "none";
  legTitleBold = legTitleItalic = false;
  legTitleFontSize = 4;
  legBold = legItalic = false;
  legFontSize = 3;
  LegTerrain = false;
  LegUnits = 0;
}

// New bands run towards the min colour of the next one. The index returned is used at once by
// callers to reach the band. As the list holds pointers, a reference to a band stays valid while
// others are added.
int TcolourRange::add() {
  auto b = std::make_unique<Tbandrec>();
  b->mode = 2;
  b->minIntensity = b->maxIntensity = 100;
  bands.push_back(std::move(b));
  return getcount() - 1;
}

// Splits band k in two: a new band takes the lower half and the old one, moved to k + 1, keeps the
// upper half. With limits 0 and 100, splitting the first band leaves limits 0, 50 and 100.
void TcolourRange::insert(int k) {
  // only a band that exists can be split: another position raises the list's index error
  if (k < 0 || k >= getcount()) throw std::out_of_range("List index out of bounds");
  bands.insert(bands.begin() + k, std::make_unique<Tbandrec>());
  Tbandrec& fresh = *bands[static_cast<size_t>(k)];
  Tbandrec& split = *bands[static_cast<size_t>(k + 1)];
  // The old band has moved up by one, so the band that follows it is now at k + 2. If there is
  // none, the split runs up to the top value and the band's own max colour.
  bool next = k + 2 < getcount();
  TColor target = next ? bands[static_cast<size_t>(k + 2)]->minColour : split.maxColour;
  double top = next ? bands[static_cast<size_t>(k + 2)]->min : topvalue;
  fresh.mode = split.mode;
  fresh.min = split.min;
  fresh.minColour = split.minColour;
  fresh.minIntensity = split.minIntensity;
  fresh.maxIntensity = split.minIntensity;
  // The new band must have taken over the old min and min colour before this, since both are
  // overwritten from here on.
  split.min = (top + split.min) / 2;
  TColor half = Tos::FadeColour(fresh.minColour, target, 50);
  split.minColour = half;
  // Both halves meet in the same colour, so a gradient runs through the new limit without a step.
  fresh.maxColour = half;
}

// `delete` is a keyword of the language, hence the name; a position outside the bands raises
// the list's index error
void TcolourRange::deleteAt(int index) {
  if (index < 0 || index >= getcount()) throw std::out_of_range("List index out of bounds");
  bands.erase(bands.begin() + index);
}

// The bands trade places whole, min included, so the caller has to see to the rising order that
// bandOf relies on. A position outside the list throws through at.
void TcolourRange::swap(int i, int j) {
  std::swap(bands.at(static_cast<size_t>(i)), bands.at(static_cast<size_t>(j)));
}

// This goes through setdef and therefore does more than change the kind: all other settings return
// to their defaults, and the bands give way to a single new one.
void TcolourRange::setType(const std::string& kind) { setdef("range type=" + kind); }

// Writes one key=value per line, joined by CR LF with none after the last.
std::string TcolourRange::getdef() const {
  std::vector<std::string> l;
  l.push_back("type=range");
  if (fType != "colour") l.push_back("range type=" + fType);
  if (!name.empty()) l.push_back("name=" + name);
  // A range of strings has no use for a top value; it needs an entry for texts that match no band,
  // which is a colour for colour ranges and a style for the others.
  if (asStrings) {
    l.push_back("as strings=yes");
    if (fType == "colour") {
      if (defaultcolour != 0 || defaultintensity != 100)
        l.push_back("default colour=" + std::to_string(defaultcolour) + ":" + std::to_string(defaultintensity));
    } else if (defaultstyle != "default") {
      l.push_back("default style=\"" + defaultstyle + "\"");
    }
  } else {
    l.push_back("top value=" + six(topvalue));
  }
  // The number is there for the reader of the text: setdef ignores it and takes the bands in the
  // order of their lines.
  for (int i = 0; i < getcount(); ++i) l.push_back("band " + std::to_string(i) + "=" + bands[static_cast<size_t>(i)]->getdef());
  if (!withcontours) l.push_back("with contours=no");
  if (withseacontour) l.push_back("with sea contour=yes");
  if (contourspacing != 50) l.push_back("contour spacing=" + six(contourspacing));
  if (contourColour != "172,113,106") l.push_back("contour colour=" + contourColour);
  if (singlecontour != -9999) l.push_back("single contour=" + six(singlecontour));
  if (altPercent != 40) l.push_back("altitude intensity=" + std::to_string(altPercent));
  if (slopePercent != 20) l.push_back("slope intensity=" + std::to_string(slopePercent));
  if (slopemin != 3) l.push_back("slope min=" + std::to_string(slopemin));
  if (slopemax != 25) l.push_back("slope max=" + std::to_string(slopemax));
  if (bearPercent != 20) l.push_back("direction of slope intensity=" + std::to_string(bearPercent));
  if (withedges) l.push_back("with edges=yes");
  // The scope operator reaches the global units object, which the member of the same name hides
  // here.
  if (units > 0) l.push_back("units=" + ::units->LongUnitName(units));
  if (hidden) l.push_back("hidden=yes");
  auto leg = [&l](const std::string& key, const std::string& value) { l.push_back("legend " + key + "=" + value); };
  if (!legTitle.empty()) leg("title", legTitle);
  if (legTitleFontColour != "black") leg("title font colour", legTitleFontColour);
  if (!legUserUnits.empty()) leg("user units", legUserUnits);
  if (legWidth != 80) leg("width", six(legWidth));
  if (legHeight != 80) leg("height", six(legHeight));
  if (legMargin != 6) leg("margin", six(legMargin));
  if (legColWidth != 30) leg("column width", six(legColWidth));
  if (LegTerrain) leg("style", "terrain");
  if (LegUnits > 0) leg("units", ::units->LongUnitName(LegUnits));
  if (!legFont.empty()) leg("font", legFont);
  if (legFontColour != "black") leg("font colour", legFontColour);
  if (legBold) leg("bold", "yes");
  if (legItalic) leg("italic", "yes");
  if (legUnderline) leg("underline", "yes");
  if (legFontSize != 3) leg("font size", six(legFontSize));
  if (!legTitleFont.empty()) leg("title font", legTitleFont);
  if (legTitleBold) leg("title bold", "yes");
  if (legTitleItalic) leg("title italic", "yes");
  if (legTitleUnderline) leg("title underline", "yes");
  if (legTitleFontSize != 4) leg("title font size", six(legTitleFontSize));
  if (Legbackcolour != "none") leg("back colour", Legbackcolour);
  if (allOtherStr != "Unspecified") l.push_back("all others=" + allOtherStr);
  std::string out;
  for (size_t i = 0; i < l.size(); ++i) out += (i ? "\r\n" : "") + l[i];
  return out;
}

// Replaces the whole range. Lines without an equals sign and keys not known below are skipped
// without an error, while a number that cannot be read becomes 0.
void TcolourRange::setdef(const std::string& text) {
  clear();
  fType = "colour";
  TStringList lines;
  lines.setText(text);
  for (int i = 0; i < lines.count(); ++i) {
    const std::string& line = lines[i];
    size_t eq = line.find('=');
    // Checked on the raw line, before keys are trimmed. The cut is made at the first equals sign,
    // so those inside the band's own fields survive for its setdef.
    if (line.compare(0, 4, "band") == 0) {
      int b = add();
      bands[static_cast<size_t>(b)]->setdef(eq == std::string::npos ? std::string() : line.substr(eq + 1));
      continue;
    }
    if (eq == std::string::npos) continue;
    std::string key = Tos::Trim(line.substr(0, eq)), value = Tos::Trim(line.substr(eq + 1));
    // Quotes may surround a key; those in the value are left to the setting that reads it.
    key.erase(std::remove(key.begin(), key.end(), '"'), key.end());
    if (key.compare(0, 6, "legend") == 0) {
      // Seven characters cover the word and the space after it, so "legend title font" leaves
      // "title font". The length test keeps a bare "legend" from being cut past its end.
      std::string k = key.size() > 7 ? key.substr(7) : std::string();
      if (k == "title") legTitle = value;
      else if (k == "user units") legUserUnits = value;
      else if (k == "title font") legTitleFont = value;
      else if (k == "title font colour") legTitleFontColour = value;
      else if (k == "font") legFont = value;
      else if (k == "font colour") legFontColour = value;
      else if (k == "back colour") Legbackcolour = value;
      else if (k == "width") legWidth = realOf(value);
      else if (k == "height") legHeight = realOf(value);
      else if (k == "margin") legMargin = realOf(value);
      else if (k == "column width") legColWidth = realOf(value);
      else if (k == "title font size") legTitleFontSize = realOf(value);
      else if (k == "font size") legFontSize = realOf(value);
      else if (k == "title bold") legTitleBold = Tos::StrAsBool(value);
      else if (k == "title italic") legTitleItalic = Tos::StrAsBool(value);
      else if (k == "title underline") legTitleUnderline = Tos::StrAsBool(value);
      else if (k == "bold") legBold = Tos::StrAsBool(value);
      else if (k == "italic") legItalic = Tos::StrAsBool(value);
      else if (k == "underline") legUnderline = Tos::StrAsBool(value);
      else if (k == "style") LegTerrain = value == "terrain";
      else if (k == "units") LegUnits = ::units->unitNameToCode(value);
      continue;
    }
    if (key == "range type") fType = value;
    else if (key == "name") name = value;
    else if (key == "top value") topvalue = realOf(value);
    else if (key == "as strings") asStrings = value == "yes";
    else if (key == "default style") defaultstyle = unquote(value);
    else if (key == "default colour") theStyleMan().colourFromName(value, defaultcolour, defaultintensity);
    else if (key == "with contours") withcontours = Tos::StrAsBool(value);
    else if (key == "with sea contour") withseacontour = Tos::StrAsBool(value);
    else if (key == "with edges") withedges = Tos::StrAsBool(value);
    else if (key == "hidden") hidden = Tos::StrAsBool(value);
    else if (key == "contour colour") contourColour = value;
    else if (key == "contour spacing") contourspacing = realOf(value);
    else if (key == "single contour") singlecontour = realOf(value);
    else if (key == "altitude intensity") altPercent = intOf(value);
    else if (key == "slope intensity") slopePercent = intOf(value);
    else if (key == "slope min") slopemin = intOf(value);
    else if (key == "slope max") slopemax = intOf(value);
    else if (key == "direction of slope intensity") bearPercent = intOf(value);
    else if (key == "units") units = ::units->unitNameToCode(value);
    else if (key == "all others") allOtherStr = value;
  }
  // A text without bands still yields one, so lookups and the legend have something to work on.
  // The new band has mode 2 and no follower, so a colour range then fades from its min colour to
  // the white set here.
  if (bands.empty()) {
    int b = add();
    if (fType == "colour") bands[static_cast<size_t>(b)]->maxColour = clWhite;
  }
}

// Returns the last band whose min is not above the value, and in f how far the value lies between
// that min and the next limit. With limits 0 and 100, the value 25 gives band 0 and 0.25. There
// must be at least one band; callers check for that first.
int TcolourRange::bandOf(double value, bool boundaryRule, double& f) const {
  int n = getcount();
  int i = 0;
  for (int k = 0; k < n; ++k)
    if (bands[static_cast<size_t>(k)]->min <= value) i = k;
  // A value exactly on a limit goes to the band below if that one runs to its own max colour. With
  // limits 0 and 10, the first in mode 1, the value 10 gives band 0 with f at 1, hence its max
  // colour.
  if (boundaryRule && i > 0 && value == bands[static_cast<size_t>(i)]->min && bands[static_cast<size_t>(i - 1)]->mode == 1) --i;
  double lo = bands[static_cast<size_t>(i)]->min;
  double hi = i + 1 < n ? bands[static_cast<size_t>(i + 1)]->min : topvalue;
  // a band of no height is drawn flat in its own colour
  f = hi != lo ? (value - lo) / (hi - lo) : 0;
  return i;
}

TColor TcolourRange::getColour(double value) const {
  if (bands.empty()) return clWhite;
  auto grey = [this](TColor c) { return grayscale ? TstyleMan::colourToGray(c) : c; };
  if (value <= bands.front()->min) return grey(bands.front()->minColour);
  // With two or more bands, the last one is flat from its min upwards. A lone band falls through
  // instead and is blended towards the top value.
  if (getcount() >= 2 && value >= bands.back()->min) return grey(bands.back()->minColour);
  double f;
  int i = bandOf(value, true, f);
  const Tbandrec& b = *bands[static_cast<size_t>(i)];
  TColor c = atIntensity(b.minColour, b.minIntensity);
  TColor toward;
  // Point ranges blend to the band's own maximum, whatever its mode says.
  if (fType == "point" || b.mode == 1) toward = atIntensity(b.maxColour, b.maxIntensity);
  else if (b.mode == 0) return grey(c);
  else if (b.mode == 2) {
    toward = i + 1 < getcount() ? atIntensity(bands[static_cast<size_t>(i + 1)]->minColour, bands[static_cast<size_t>(i + 1)]->minIntensity)
                                : atIntensity(b.maxColour, b.maxIntensity);
  } else {
    return clWhite;
  }
  // FadeColour counts in percent: an f of 0.25 becomes 25. Grey is applied to the finished blend,
  // not to its two ends.
  return grey(Tos::FadeColour(c, toward, f * 100));
}

// Grows evenly within a band: from 2 to 6 at f 0.25 gives 3. A value on a limit belongs to the
// upper band, as the boundary rule is for colours. Without bands the size is 1.
double TcolourRange::getSize(double value) const {
  if (bands.empty()) return 1;
  if (value <= bands.front()->min) return bands.front()->minsize;
  if (value >= topvalue) return bands.back()->maxsize;
  double f;
  const Tbandrec& b = *bands[static_cast<size_t>(bandOf(value, false, f))];
  return b.minsize + (b.maxsize - b.minsize) * f;
}

std::string TcolourRange::getStyle(double value) const {
  if (bands.empty()) return std::string();
  if (value <= bands.front()->min) return bands.front()->stylename;
  if (value >= topvalue) return bands.back()->stylename;
  // Filled because bandOf needs a place for it; a style has nothing to blend.
  double f;
  return bands[static_cast<size_t>(bandOf(value, false, f))]->stylename;
}

std::string TcolourRange::getStrStyle(const std::string& text) const {
  std::string s = defaultstyle;
  // There is no early exit, so among bands with the same text the last one wins. The match is
  // exact, and a text without a match gets the default style.
  for (const auto& b : bands)
    if (b->strValue == text) s = b->stylename;
  return s;
}

// Spreads one band per colour evenly over the interval: three colours from 0 to 100 start at 0, 50
// and 100. All other settings go back to their defaults through clear.
void TcolourRange::initRange(const std::vector<TColor>& colours, int32_t mode, double lowest, double highest) {
  clear();
  size_t n = colours.size();
  for (size_t i = 0; i < n; ++i) {
    Tbandrec& b = *bands[static_cast<size_t>(add())];
    b.minColour = b.maxColour = colours[i];
    b.mode = mode;
    // a single colour makes one band at the lowest value, where spacing it would divide by zero
    b.min = n > 1 ? lowest + static_cast<double>(i) * (highest - lowest) / static_cast<double>(n - 1) : lowest;
  }
}

void TcolourRange::TerrainColours(double top) {
  clear();
  struct B {
    double min;
    TColor c;
  };
  // Limits mirror around zero: a top of 900 gives -900, -300, 0, 300, 600 and 900. The last band
  // starts at the top value itself and has no height, a case bandOf handles by setting f to 0.
  const B set[] = {{-top, 4194304}, {-top / 3, 16744576}, {0, 32768}, {top / 3, 9485520}, {top * 2 / 3, 4234432}, {top, 16765144}};
  for (const B& s : set) {
    Tbandrec& b = *bands[static_cast<size_t>(add())];
    b.min = s.min;
    b.minColour = b.maxColour = s.c;
  }
  // The band below zero runs to a max colour of its own, so the colour jumps at 0 where it would
  // otherwise blend into the next band. The value 0 itself still gets this max colour by the
  // boundary rule in bandOf.
  bands[1]->maxColour = 16774640;
  bands[1]->mode = 1;
  topvalue = top;
}

// Uses fixed limits instead of scaling them to a height; the last band covers 1000 to the top
// value of 1500.
void TcolourRange::UKterraincolours() {
  clear();
  const std::pair<double, TColor> set[] = {{-100, 4194304}, {-10, 16744576}, {0, 4647860},   {150, 3330660},
                                           {300, 9485520},  {450, 4234432},  {1000, 16765144}};
  for (const auto& [min, c] : set) {
    Tbandrec& b = *bands[static_cast<size_t>(add())];
    b.min = min;
    b.minColour = b.maxColour = c;
  }
  // As in TerrainColours, the band that ends at 0 gets its own max colour, so that the next band
  // starts with a clear step.
  bands[1]->maxColour = 16774640;
  bands[1]->mode = 1;
  topvalue = 1500;
}

void TcolourRange::DataSurface(double lowest, double highest) {
  clear();
  // Equal limits would leave a band of no height, so a wide interval around zero takes their
  // place.
  if (lowest == highest) lowest = -8000, highest = 8000;
  for (double m : {lowest, highest}) {
    Tbandrec& b = *bands[static_cast<size_t>(add())];
    b.min = m;
  }
  bands[0]->maxColour = 16000000;
}

// ---------------------------------------------------------------- drawing

namespace {
int pix(double mm, double ppmm) {
  // A positive length keeps at least one pixel: 0.2 mm at 2 pixels per millimetre is 0.4, which
  // would round away, and becomes 1. Pens stay visible this way and loops that step by a length
  // move on.
  int v = static_cast<int>(std::nearbyint(mm * ppmm));
  return v == 0 && mm > 0 ? 1 : v;
}
// a real with at most four decimals
std::string four(double v) { return trimmed(v, 4); }
bool whole(double v) { return v == std::floor(v); }
}  // namespace

void TcolourRange::styleSwatch(TCanvas& canvas, const TRect& box, const std::string& style, double size, TColor colour,
                               double ppmm) {
  // Styles are looked up in the range's style set, so without one nothing is drawn. The definition
  // sd is kept between calls because the manager goes on pointing to it after setStyleDef.
  if (!ssr) return;
  TstyleMan& sm = theStyleMan();
  if (!sd) sd = std::make_unique<Tstyledef>();
  // This comes before any painting, so an unknown style leaves the box as it was.
  if (!sm.getStyle(ssr, style.empty() ? std::string("default") : style, TstyleMan::ObjectCode(fType), *sd)) return;
  canvas.pen = TPen();
  canvas.pen.color = 0xC0C0C0;
  canvas.brush.style = TBrushStyle::bsSolid;
  canvas.brush.color = clWhite;
  canvas.rectangle(box);
  sd->obType = fType == "fill" ? 6 : fType == "line" ? 2 : 1;
  if (fType == "point") {
    // Size 0 and colour -1 keep what the style says; DrawBand passes them for the row of all other
    // values.
    if (size != 0) sd->setProperty("symbol.size", Tos::DoubleToStrUK(6, size));
    if (colour != -1) sd->setProperty("symbol.colour", std::to_string(colour));
  }
  sd->rectangularPreview = true;
  sm.setStyleDef(sd.get());
  TRect sample = box;
  // The line starts 2 mm inside the box and so stands clear of the left side of its frame.
  if (fType == "line") sample.left += pix(2, ppmm);
  sm.Patch(canvas, sample, ppmm, false, true);
  // Patch was asked for no border, so a fill gets its frame here, after the fill that would
  // otherwise cover it. The clear brush keeps the fill visible.
  if (fType == "fill") {
    canvas.pen = TPen();
    canvas.pen.width = pix(0.2, ppmm);
    canvas.brush.style = TBrushStyle::bsClear;
    canvas.rectangle(box);
    canvas.brush.style = TBrushStyle::bsSolid;
  }
}

void TcolourRange::DrawBand(TCanvas& canvas, int k, const TRect& box, double ppmm) {
  // Draws the swatch of band k; a negative k means the row for values that match no band, with the
  // default style or colour. An index past the bands draws nothing.
  if (!grad) grad = std::make_unique<Tgradient>();
  if (fType != "colour") {
    // an index past the bands draws nothing, where it would read beyond them
    if (k >= getcount()) return;
    TstyleMan& sm = theStyleMan();
    // One pixel more on the left, right and below lets the frames of stacked swatches fall on the
    // same line instead of lying side by side.
    const TRect wide{box.left - 1, box.top, box.right + 1, box.bottom + 1};
    // The manager is shared with other drawing, so its setting is put back on the normal way out
    // and also when a swatch throws.
    const bool kept = sm.actualSizePointsInPatch;
    sm.actualSizePointsInPatch = true;
    try {
      if (k < 0) {
        styleSwatch(canvas, wide, defaultstyle, 0, -1, ppmm);
      } else {
        const Tbandrec& b = getItem(k);
        const TColor lo = atIntensity(b.minColour, b.minIntensity);
        const bool differs = b.minsize != b.maxsize || b.minColour != b.maxColour || b.minIntensity != b.maxIntensity;
        // Only a point band whose ends differ is shown as two halves, small on the left and large
        // on the right; lines and fills show their min side.
        if (fType == "point" && differs) {
          const int mid = (wide.left + wide.right) / 2;
          styleSwatch(canvas, TRect{wide.left, wide.top, mid, wide.bottom}, b.stylename, b.minsize, lo, ppmm);
          styleSwatch(canvas, TRect{mid, wide.top, wide.right, wide.bottom}, b.stylename, b.maxsize,
                      atIntensity(b.maxColour, b.maxIntensity), ppmm);
          // an arrow from the small symbol to the large one: the symbol fonts' arrow is not
          // on Linux, so Unicode's heavy right arrow from a font every desktop has stands in
          canvas.font.name = "DejaVu Sans";
          // 3 points per pixel per millimetre, rounded to whole points
          canvas.font.setSize(static_cast<int>(std::nearbyint(3 * ppmm)));
          // centred by the canvas's text alignment, which is given back afterwards: the
          // caller's later texts would otherwise be placed by this one's alignment
          const int align = canvas.textAlign();
          canvas.setTextAlign(TA_CENTER | TA_BASELINE);
          const TTextMetric tm = canvas.textMetrics();
          // Places the baseline so that the height of the font is centred: with ascent 12 and
          // descent 4 it lies 4 pixels below the middle, and the text reaches 8 pixels either way.
          canvas.textOut(mid, (wide.top + wide.bottom) / 2 + (tm.ascent - tm.descent) / 2, "\u2794");
          canvas.setTextAlign(align);
          canvas.font.name = os->fontname();
        } else {
          styleSwatch(canvas, wide, b.stylename, b.minsize, lo, ppmm);
        }
      }
    } catch (...) {
      sm.actualSizePointsInPatch = kept;
      throw;
    }
    sm.actualSizePointsInPatch = kept;
    return;
  }
  // swatches show the bands' own colours; grey applies to the colours of values
  canvas.brush.style = TBrushStyle::bsSolid;
  // Texts have no order to blend along, so these swatches are plain and the modes are ignored.
  if (asStrings) {
    if (k < 0) canvas.brush.color = atIntensity(defaultcolour, defaultintensity);
    else if (k < getcount()) canvas.brush.color = atIntensity(getItem(k).minColour, getItem(k).minIntensity);
    else return;
    canvas.fillRect(box);
    return;
  }
  if (k < 0 || k >= getcount()) return;   // likewise outside the bands of a numeric range
  const Tbandrec& b = getItem(k);
  TColor bottom = atIntensity(b.minColour, b.minIntensity);
  // The bar stands upright with low values at the bottom, so the gradient takes its upper colour
  // first and the band's min colour last.
  switch (b.mode) {
    case 0:
      canvas.brush.color = bottom;
      canvas.fillRect(box);
      break;
    case 1: grad->gradBox(canvas, box, atIntensity(b.maxColour, b.maxIntensity), bottom); break;
    case 2: {
      // The last band has no follower to borrow a colour from and ends in its own max colour.
      TColor top = k + 1 < getcount() ? atIntensity(getItem(k + 1).minColour, getItem(k + 1).minIntensity)
                                       : atIntensity(b.maxColour, b.maxIntensity);
      grad->gradBox(canvas, box, top, bottom);
      break;
    }
    default: break;
  }
}

// The canvas has no window origin to move: every position is offset by the legend's corner
// (ox, oy) instead, which draws the same as a legend at (0, 0) moved there.
void TcolourRange::DrawLegend(TCanvas& cv, int ox, int oy, double ppmm) {
  // Positions are summed in millimetres and converted once, so rounding errors do not pile up
  // along the legend.
  auto p = [ppmm](double mm) { return pix(mm, ppmm); };
  TstyleMan& sm = theStyleMan();
  if (Legbackcolour != "none") {
    cv.brush.style = TBrushStyle::bsSolid;
    cv.brush.color = sm.colourFromName(Legbackcolour);
    cv.fillRect({ox, oy, ox + p(legWidth), oy + p(legHeight)});
  }
  // With a width of 80, a margin of 6 and a column of 30, w is 68 and the bar runs from 44 to 74
  // mm.
  double w = legWidth - 2 * legMargin;
  int x1 = ox + p(legMargin + w - legColWidth), x2 = ox + p(legMargin + w);
  TRect legendBox{ox, oy, ox + p(legWidth), oy + p(legHeight)};
  if (!trans) trans = std::make_unique<Ttrans>();
  // This clip is taken off again on both ways out: the early return without bands and the end of
  // the method.
  trans->clip(cv, legendBox.left, legendBox.top, legendBox.right, legendBox.bottom);
  double dy = legMargin;
  auto setFont = [&](const std::string& font, const std::string& colour, bool b, bool i, bool u, double size) {
    cv.font.name = font;
    cv.font.color = sm.colourFromName(colour);
    cv.font.styles = (b ? fsBold : 0) | (i ? fsItalic : 0) | (u ? fsUnderline : 0);
    // the font whose capitals stand size millimetres tall at the legend's scale
    cv.font.height = fontman->fontHeight(cv, cv.font.name, ppmm, size);
  };
  // texts are drawn without a background box: an opaque one would take whatever colour the
  // canvas brush was left in by earlier drawing (a band's colour, say)
  cv.setBkMode(TRANSPARENT);
  if (!legTitle.empty()) {
    setFont(legTitleFont, legTitleFontColour, legTitleBold, legTitleItalic, legTitleUnderline, legTitleFontSize);
    cv.setTextAlign(TA_LEFT | TA_TOP);
    cv.textOut(ox + p(legMargin), oy + p(dy), legTitle);
    // A title of 4 mm takes 9.6 mm: starting at 6, the bar area then begins at 15.6 and, for a
    // height of 80, dh is 58.4.
    dy += legTitleFontSize * 2.4;
  }
  double dh = legHeight - legMargin - dy;
  bool numericColour = !asStrings && fType == "colour" && !bands.empty();
  // Captions of gradient bands are centred on the limits, so half a font size is kept free for
  // them. With the figures above, a font of 3 and both tests met, dy becomes 17.1 and dh 55.4.
  if (numericColour && (bands.front()->mode == 1 || bands.front()->mode == 2)) dy += legFontSize / 2, dh -= legFontSize / 2;
  if (numericColour && (bands.back()->mode == 1 || bands.back()->mode == 2)) dh -= legFontSize / 2;
  int y1 = oy + p(dy), y2 = oy + p(dy + dh);
  // without bands there is no first limit to scale the bar by: the legend stops after its title
  if (bands.empty()) {
    trans->unclip();
    return;
  }

  double first = bands.front()->min;
  // a bar whose top is its first limit has no height to spread the values over: it is drawn flat
  double ppu = topvalue != first ? (y2 - y1) / (topvalue - first) : 0;
  // Pixels count downwards, so the first limit sits at y2 and larger values lie above it. A bar
  // from 100 to 300 for the values 0 to 100 has ppu 2 and puts 25 at 250.
  auto yOf = [&](double v) { return y2 - static_cast<int>(std::nearbyint((v - first) * ppu)); };
  // One limit with a fraction is enough to switch the captions of all bands from the form 0...99
  // to comparisons.
  bool wholeCaptions = whole(topvalue);
  for (const auto& b : bands) wholeCaptions = wholeCaptions && whole(b->min);
  setFont(legFont, legFontColour, legBold, legItalic, legUnderline, legFontSize);
  cv.pen = TPen();
  cv.pen.width = p(0.2);

  const bool terrain = LegTerrain && !asStrings;
  // how far ticks and dotted lines reach above sea level: to the profile's summit
  const int summitX = x1 + static_cast<int>(std::nearbyint((x2 - x1) * 180.0 / 220));
  std::vector<TPoint> profile;
  if (terrain) {
    // b is the height of zero above the foot of the bar, or nothing if the range starts at zero or
    // higher. The ring goes along that level to the left, down to the foot, up the cosine curve
    // and back. The curve starts at the foot, peaks at y1 for 180 degrees and has dropped a little
    // by 220.
    const int b = first < 0 ? static_cast<int>(std::nearbyint(-first * ppu)) : 0;
    profile = {{x2, y2 - b}, {x1, y2 - b}, {x1, y2}};
    for (int i = 0; i <= 220; ++i)
      profile.push_back({static_cast<int>(std::nearbyint(x1 + i * (x2 - x1) / 220.0)),
                         static_cast<int>(std::nearbyint((y1 + y2) / 2.0 + (y2 - y1) * std::cos(i * M_PI / 180) / 2))});
    profile.push_back({x2, y2 - b});
  }
  auto bandCaption = [&](const std::string& text, int y, double value) {
    int h = cv.textHeight("Ag");
    cv.setTextAlign(TA_LEFT | TA_TOP);
    int right = x1 - p(3);
    // The sign for "at least" is drawn as one character in Arial, the rest in the legend font. As
    // the caption ends 3 mm left of the bar, its pieces are placed from right to left.
    size_t ge = text.find(">=");
    if (ge != std::string::npos) {
      std::string after = text.substr(ge + 2), before = text.substr(0, ge);
      int wa = cv.textWidth(after);
      cv.textOut(right - wa, y - h / 2, after);
      std::string kept = cv.font.name;
      cv.font.name = "Arial";
      int wg = cv.textWidth("\u2265");
      cv.textOut(right - wa - wg, y - h / 2, "\u2265");
      // The legend font must be back before the leading part is measured and drawn, or its width
      // would be taken in Arial.
      cv.font.name = kept;
      cv.textOut(right - wa - wg - cv.textWidth(before), y - h / 2, before);
    } else {
      cv.textOut(right - cv.textWidth(text), y - h / 2, text);
    }
    if (fType == "colour" || fType == "fill") {
      cv.moveTo(x1 - p(2), y);
      // On terrain the line runs on to the summit for heights above zero, since the hill's slope
      // leaves a gap at the left edge of the bar.
      cv.lineTo(terrain && value > 0 ? summitX : x1, y);
    }
  };
  auto boundaryCaption = [&](int y, double value) {
    std::string text;
    // Terrain heights are held in metric and converted to the user's altitude unit for display;
    // zero is named as sea level. Other ranges show the plain number with the legend's own unit
    // text.
    if (terrain) {
      if (value == 0) {
        text = os->wd("surface", "Sea level");
      } else {
        Tunits& u = *::units;
        text = trimmed(u.FromMetric(value, u.altitudeUnits), 0) + " " + u.LongUnitsName(u.altitudeUnits);
      }
    } else {
      text = four(value) + legUserUnits;
    }
    int h = cv.textHeight("Ag");
    cv.setTextAlign(TA_LEFT | TA_TOP);
    int x = ox + p(legMargin);
    cv.textOut(x, y - h / 2, text);
    // the dashes are drawn with the captions' pen
    const int end = terrain && value > 0 ? summitX : x1;
    // At 10 pixels per millimetre a dash of 5 pixels starts every 12, the last one cut at the end.
    // pix gives the step at least one pixel, so the loop ends even at a tiny scale.
    for (int sx = x + cv.textWidth(text) + p(2); sx < end; sx += p(1.2)) {
      cv.moveTo(sx, y);
      cv.lineTo(std::min(end, sx + p(0.5)), y);
    }
  };

  int n = getcount();
  if (asStrings) {
    // The row for other values exists as long as it has a caption; an empty text leaves it out,
    // and the bands share the full height.
    int rows = n + (allOtherStr.empty() ? 0 : 1);
    auto rowY = [&](int r) { return y1 + static_cast<int>(std::nearbyint(static_cast<double>(r) / rows * (y2 - y1))); };
    for (int k = 0; k < n; ++k)
      if (!getItem(k).strValue.empty()) bandCaption(getItem(k).strValue, (rowY(k) + rowY(k + 1)) / 2, 0);
    if (!allOtherStr.empty()) bandCaption(allOtherStr, (rowY(n) + rowY(n + 1)) / 2, 0);
    for (int k = 0; k < n; ++k) DrawBand(cv, k, {x1, rowY(k), x2, rowY(k + 1)}, ppmm);
    // The index -1 asks DrawBand for the default colour or style.
    if (!allOtherStr.empty()) DrawBand(cv, -1, {x1, rowY(n), x2, rowY(n + 1)}, ppmm);
  } else {
    // a band ends at the next band's limit; the last, and a lone band, at the top value
    auto upperOf = [&](int k) { return k + 1 < n ? getItem(k + 1).min : topvalue; };
    // The last band ends at y1 directly, not through yOf: on a flat bar yOf gives y2 for every
    // value, and the swatch would vanish.
    auto topOf = [&](int k) { return k + 1 < n ? yOf(upperOf(k)) : y1; };
    for (int k = 0; k < n; ++k) {
      const Tbandrec& b = getItem(k);
      const double upper = upperOf(k);
      const int top = topOf(k), bottom = yOf(b.min);
      // Gradient bands are labelled at their limits, since their colour belongs to a point; plain
      // ones get a caption in the middle for the whole interval.
      if (fType == "colour" && (b.mode == 1 || b.mode == 2)) boundaryCaption(bottom, b.min);
      if (!b.caption.empty() || b.mode == 0 || fType != "colour") {
        std::string text;
        // A caption of the band's own comes first. Otherwise limits 0 and 100 with top 200 give
        // 0...99 and 100...199, one less so that neighbours do not overlap. Limits 0 and 0.5 with
        // top 1 give < 0.5 and >= 0.5.
        if (!b.caption.empty() || b.mode != 0) text = b.caption;
        else if (wholeCaptions) text = trimmed(b.min, 0) + "..." + trimmed(upper - 1, 0);
        else if (k > 0) text = ">= " + four(b.min);
        else text = "< " + four(upper);
        if (!legUserUnits.empty()) text += " " + legUserUnits;
        bandCaption(text, (top + bottom) / 2, b.min);
      }
    }
    // The loop labels the lower limits, so the upper end of the last gradient band is still to be
    // named.
    if (fType == "colour" && (bands.back()->mode == 1 || bands.back()->mode == 2)) boundaryCaption(y1, topvalue);
    if (terrain) {
      const int count = static_cast<int>(profile.size());
      // Swatches are rectangles; clipped to the profile they fill the shape of the hill. The
      // legend's clip is saved first and comes back with the unclip after the swatches.
      trans->saveclip(cv);
      cv.selectClipPolygon(profile.data(), &count, 1, ALTERNATE);
    }
    // Swatches come after the captions, so where dotted lines run into the hill they are covered
    // and end at its slope.
    for (int k = 0; k < n; ++k) DrawBand(cv, k, {x1, topOf(k), x2, yOf(getItem(k).min)}, ppmm);
    if (terrain) trans->unclip();
  }
  if (terrain) {
    // stroked with the pen the swatches leave: the captions' pen after colour swatches
    cv.polyline(profile.data(), static_cast<int>(profile.size()));
  } else if (fType == "colour") {
    // colour swatches leave the pen alone: the frame, of text rows too, is drawn with the
    // captions' pen
    cv.brush.style = TBrushStyle::bsClear;
    // The bottom of a rectangle is exclusive, so one more pixel puts the lower line at y2. The
    // clear brush keeps the bands from being painted over and is made solid again for later
    // drawing.
    cv.rectangle(x1, y1, x2, y2 + 1);
    cv.brush.style = TBrushStyle::bsSolid;
  }
  trans->unclip();
}
