/*
 * Turns colour texts into colours and back, and keeps the user's named and quick colours in an ini
 * file. Texts are read by readColourText, which yields the unfaded colour and its intensity;
 * colourFromName then fades the one by the other, while RGBPfromName packs both into one number.
 * TcolourLibrary edits the lines of the "colours" section in place and marks the ini as changed.
 * Its quick list is a separate copy of the "quick colours" section, filled by refreshQuickList and
 * searched by quickColourName.
 */
#include "services/r_colour.h"

#include "platform/p_files.h"
#include "platform/p_strings.h"
#include "services/r_base.h"
#include "services/r_base_ini.h"

#include <cmath>

std::unique_ptr<TcolourLibrary> colourLibrary;
std::unique_ptr<TObject> macrorec;
std::unique_ptr<TObject> fkeys;

namespace {
struct Named {
  const char* name;
  int r, g, b;
};
// A colour's code is its position here plus 2001: "blue" is 2001, "light gray" 2004, "purple"
// 2023. Reordering or inserting entries shifts the codes, the fallback 2004 and the bounds tested
// below.
const Named kColours[23] = {{"blue", 0, 0, 255},          {"mid gray", 128, 128, 128},   {"gray", 192, 192, 192},
                            {"light gray", 220, 220, 220}, {"dark gray", 64, 64, 64},     {"dark blue", 0, 0, 128},
                            {"cyan", 0, 255, 255},         {"light cyan", 220, 255, 255}, {"dark green", 0, 128, 0},
                            {"green", 0, 255, 0},          {"light green", 220, 255, 220}, {"yellow", 255, 255, 0},
                            {"light yellow", 255, 255, 220}, {"blue gray", 172, 200, 234}, {"pale blue", 220, 255, 255},
                            {"light blue", 220, 240, 255}, {"dark yellow", 128, 128, 0},  {"orange", 255, 220, 200},
                            {"white", 255, 255, 255},      {"black", 0, 0, 0},            {"red", 255, 0, 0},
                            {"dark red", 128, 0, 0},       {"purple", 254, 3, 253}};

// The colour and the intensity of a colour text, and whether it was "none".
bool readColourText(const std::string& text, TColor& colour, int& intensity, bool fourthValue) {
  // On "none" colour and intensity stay unwritten, so callers must test the result before they use
  // either.
  if (text == "none") return false;
  std::string part = text;
  intensity = 100;
  // The intensity is split off before the colour is read: "red:50" leaves "red" in part and 50 in
  // intensity.
  size_t colon = text.find(':');
  if (colon != std::string::npos) {
    part = text.substr(0, colon);
    intensity = Tos::StrToInt(text.substr(colon + 1));
  }
  int32_t v;
  // The order matters: a number is tried first, then a name, then a list of channels. A text
  // without a comma that is neither number nor known name ends as light gray, the fallback of
  // colourCodeFromName.
  if (colourNumber(part, v)) {
    colour = v;
  } else if (part.find(',') == std::string::npos) {
    colour = colourFromCode(colourCodeFromName(part));
  } else {
    std::string rest = part;
    int ch[3] = {0, 0, 0};
    // Channels are cut to their low 8 bits, so 256 becomes 0 and not 255.
    for (int& c : ch) c = Tos::StrToInt(Tos::getnext(rest)) & 255;
    // With fourthValue set, a fourth part is the intensity and replaces one given after the colon:
    // "255,0,0,50" is red at 50 percent.
    if (fourthValue && !rest.empty()) {
      int32_t p;
      if (Tos::StrToInt(Tos::getnext(rest), p)) intensity = p;
    }
    colour = RGB(ch[0], ch[1], ch[2]);
  }
  return true;
}
}  // namespace

bool colourNumber(const std::string& s, int32_t& v) {
  if (s.empty()) return false;
  // The conversion goes into probe first, so that v keeps its value when the text is refused.
  int32_t probe = 0;
  if (!Tos::StrToInt(s, probe)) return false;
  // only decimal digits with a sign make a colour number
  for (size_t i = 0; i < s.size(); ++i)
    if (!(s[i] >= '0' && s[i] <= '9') && !(i == 0 && (s[i] == '-' || s[i] == '+'))) return false;
  v = probe;
  return true;
}

int colourCodeFromName(const std::string& name) {
  for (int i = 0; i < 23; ++i)
    if (name == kColours[i].name) return 2001 + i;
  return 2004;
}

std::string colourNameFromCode(int code) {
  if (code < 2001 || code > 2023) return "light gray";
  return kColours[code - 2001].name;
}

TColor colourFromCode(int code) {
  if (code < 2001 || code > 2023) return RGB(220, 220, 220);
  const Named& c = kColours[code - 2001];
  return RGB(c.r, c.g, c.b);
}

TColor colourFromName(const std::string& name, TColor& baseColour, int& intensity) {
  TColor colour;
  int p;
  if (!readColourText(name, colour, p, true)) return clNone;
  baseColour = colour;
  intensity = p;
  // The fade runs toward white by what is missing from 100: intensity 30 moves the colour 70
  // percent of the way. At 100 or more it stays as it is.
  return p < 100 ? Tos::FadeColour(colour, clWhite, 100 - p) : colour;
}

TColor colourFromName(const std::string& name) {
  TColor base;
  int p;
  return colourFromName(name, base, p);
}

std::string colourNameFromRGB(TColor rgb) {
  std::string found;
  // The search runs on after a match, so the last entry wins: 220,255,255 stands twice in the
  // table and comes back as "pale blue", not "light cyan". A colour outside the table becomes its
  // decimal number, which colourNumber reads back.
  for (int code = 2001; code <= 2023; ++code)
    if (colourFromCode(code) == rgb) found = colourNameFromCode(code);
  return found.empty() ? std::to_string(rgb) : found;
}

TColor colourFromRGBP(uint32_t rgbp) {
  // 100 * 16777216 is 1677721600, so this test is true when the intensity byte is 100 or more;
  // such colours need no fading and just lose that byte.
  if (rgbp > 1677721599u) return static_cast<TColor>(rgbp & 0xFFFFFF);
  Trgbp c = Trgbp::unpack(rgbp);
  // The distance of a channel from 255 shrinks with the intensity: at 50 percent a channel of 0
  // becomes 255 - 0.5 * 255 = 127.5, rounded to 128, while 255 stays 255.
  auto ch = [&c](int v) { return static_cast<int>(std::nearbyint(255 - (c.p / 100.0) * (255 - v))); };
  return RGB(ch(c.r), ch(c.g), ch(c.b));
}

uint32_t RGBPfromName(const std::string& name) {
  TColor colour;
  int p;
  // "none" packs to 0, that is black at intensity 0, which colourFromRGBP fades fully to white.
  if (!readColourText(name, colour, p, false)) return 0;
  // the intensity is held to the byte it is packed into: cut to its low 8 bits, "red:300"
  // (full red wherever it is read as a text) would come back faded to 44 percent
  Trgbp c{static_cast<uint8_t>(GetRValue(colour)), static_cast<uint8_t>(GetGValue(colour)),
          static_cast<uint8_t>(GetBValue(colour)), static_cast<uint8_t>(p < 0 ? 0 : p > 255 ? 255 : p)};
  return c.packed();
}

std::string colourNameFromRGBP(TColor rgb, int percent) {
  std::string s = colourNameFromRGB(rgb);
  return percent < 100 ? s + ":" + std::to_string(percent) : s;
}

// ---------------------------------------------------------------- TcolourLibrary

TcolourLibrary::TcolourLibrary() : quick(std::make_unique<TStringList>()) {
  // The services object os must exist before a library is created, because its configuration
  // folder is asked for here.
  ini = std::make_unique<TQVini>(os->configdir() + "colours.ini");
}

TcolourLibrary::~TcolourLibrary() {
  clearQuick();
  quick.reset();
  ini.reset();
}

void TcolourLibrary::clearQuick() {
  // The list holds plain pointers to records made with new in refreshQuickList; they are freed
  // before clear drops the pointers, or they would leak.
  for (int i = 0; i < quick->count(); ++i) delete static_cast<TquickRec*>(quick->objects(i));
  quick->clear();
}

TStringList& TcolourLibrary::getList() { return ini->getOrCreateSection("colours"); }

int TcolourLibrary::getcount() {
  // Uses getSection and not getList, so that merely counting does not create the section.
  TStringList* s = ini->getSection("colours");
  return s ? s->count() : 0;
}

int TcolourLibrary::add(const std::string& name, TColor colour, int percent) {
  // This fade starts at white and moves toward the colour, so percent is passed as it stands,
  // where colourFromName passes 100 less the intensity.
  TColor faded = percent < 100 ? Tos::FadeColour(clWhite, colour, percent) : colour;
  int i = Tos::addListID(getList(), name + "=" + colourNameFromRGBP(colour, percent), faded);
  ini->changed = true;
  return i;
}

void TcolourLibrary::deleteAt(int index) {
  getList().deleteAt(index);
  ini->changed = true;
}

uint32_t TcolourLibrary::getcolour(int index) {
  const std::string& line = getList()[index];
  size_t eq = line.find('=');
  return RGBPfromName(eq == std::string::npos ? std::string() : line.substr(eq + 1));
}

TColor TcolourLibrary::colourI(int index) { return colourFromRGBP(getcolour(index)); }

void TcolourLibrary::setcolour(int index, uint32_t value) {
  Trgbp c = Trgbp::unpack(value);
  // Rewrites the line from its name and the unpacked colour: red with intensity 50 under the name
  // "accent" is stored as "accent=red:50".
  getList().setString(index, getname(index) + "=" + colourNameFromRGBP(RGB(c.r, c.g, c.b), c.p));
  ini->changed = true;
}

std::string TcolourLibrary::getname(int index) {
  const std::string& line = getList()[index];
  return line.substr(0, line.find('='));
}

void TcolourLibrary::setname(int index, const std::string& value) {
  const std::string line = getList()[index];
  size_t eq = line.find('=');
  // The text after the first "=" is carried over unchanged, so renaming does not convert the
  // colour.
  getList().setString(index, value + "=" + (eq == std::string::npos ? std::string() : line.substr(eq + 1)));
  ini->changed = true;
}

bool TcolourLibrary::getQuickColour(int index, TColor& rgb, std::string& name, int& fillType, int& intensity) {
  const std::string key = std::to_string(index);
  if (ini->valueExists("quick colours", key)) {
    std::string v = ini->readString("quick colours", key, std::string());
    // A stored value reads colour text, fill type and name, split at the first two semicolons:
    // "red:50;1;Accent" gives "red:50", 1 and "Accent". Further semicolons belong to the name.
    size_t a = v.find(';');
    std::string colourText = v.substr(0, a);
    std::string rest = a == std::string::npos ? std::string() : v.substr(a + 1);
    size_t b = rest.find(';');
    fillType = Tos::StrToInt(rest.substr(0, b));
    name = b == std::string::npos ? std::string() : rest.substr(b + 1);
    TColor base = clNone;
    int p = 100;
    rgb = colourFromName(colourText, base, p);   // already faded by its intensity
    intensity = p;
    return true;
  }
  // Without a stored entry the colour is computed on a grid of ten columns and six rows, index 0
  // to 59. Columns run from red to blue, rows toward green, and the last fade whitens the far
  // corner: index 0 is red, 9 blue, 50 green and 59 white.
  int col = index % 10, row = index / 10;
  TColor c = Tos::FadeColour(RGB(255, 0, 0), RGB(0, 0, 255), col / 9.0 * 100);
  c = Tos::FadeColour(c, RGB(0, 255, 0), row / 5.0 * 100);
  c = Tos::FadeColour(c, clWhite, (col / 9.0) * (row / 5.0) * 100);
  rgb = c;
  intensity = 100;
  fillType = 1;
  name = os->wd("styles", "colour") + " " + std::to_string(index);
  return true;
}

bool TcolourLibrary::getQuickColour(int index, TColor& rgb, std::string& name, int& fillType) {
  // The colour of the full form already carries its intensity; fading it from white a
  // second time would give a paler colour than the one stored (red:50 would come back at
  // a quarter), so this form returns the colour as the full form gives it.
  int intensity;
  getQuickColour(index, rgb, name, fillType, intensity);
  return true;
}

void TcolourLibrary::refreshQuickList() {
  clearQuick();
  TStringList* s = ini->getSection("quick colours");
  if (!s) return;
  for (int i = 0; i < s->count(); ++i) {
    const std::string& line = (*s)[i];
    size_t eq = line.find('=');
    std::string v = eq == std::string::npos ? std::string() : line.substr(eq + 1);
    size_t a = v.find(';');
    if (a == std::string::npos) continue;
    std::string rest = v.substr(a + 1);
    size_t b = rest.find(';');
    std::string name = b == std::string::npos ? std::string() : rest.substr(b + 1);
    // Nameless entries are left out, and of several with the same name the first is kept.
    if (name.empty() || quick->indexOf(name) >= 0) continue;
    auto* rec = new TquickRec;
    // The faded colour is stored, so quickColourName must be given a colour as getQuickColour
    // returns it, not the unfaded base.
    rec->colour = colourFromName(v.substr(0, a));
    rec->fillType = Tos::StrToInt(rest.substr(0, b));
    quick->add(name, rec);
  }
}

std::string TcolourLibrary::quickColourName(TColor colour, int fillType) {
  for (int i = 0; i < quick->count(); ++i) {
    auto* r = static_cast<TquickRec*>(quick->objects(i));
    if (r->colour == colour && r->fillType == fillType) return (*quick)[i];
  }
  return std::string();
}

void TcolourLibrary::exportQuickColours(const std::string& filename) {
  TStringList* s = ini->getSection("quick colours");
  // With nothing to export, no file is written and an existing one stays untouched.
  if (!s || s->count() == 0) return;
  TStringList out;
  out.lineBreak = "\r\n";
  out.add("[quick colours]");
  out.addStrings(*s);
  out.saveToFile(filename);
}

bool TcolourLibrary::importQuickColours(const std::string& filename) {
  if (!fileExists(filename)) return false;
  TQVini other(filename, true);
  TStringList* s = other.getSection("quick colours");
  if (!s || s->count() == 0) return false;
  // The imported section is written to the ini before the refresh, because refreshQuickList reads
  // from there.
  ini->WriteSection("quick colours", s);
  refreshQuickList();
  return true;
}
