/*
 * Keeps a sorted list of the installed font families, converts between millimetres, points and
 * pixels, and draws text on a canvas. Each family has an id computed from its name and a
 * measurement taken from outlines on a small shared reference canvas; the size conversions and the
 * placing of text rest on it through fontfactor and VisualFontHeight. The drawing calls place text
 * by the height of its capitals, may stroke a halo first and normally end in doText; captions,
 * wrapped and bracketed text build on them. Ids run parallel to the list, so a changed list is
 * sorted and then given to computeIds. Several drawing calls leave the canvas's font, alignment or
 * background mode changed.
 */
#include "raster/r_Font.h"

#include "platform/p_canvas.h"
#include "platform/p_files.h"
#include "platform/p_fonts.h"
#include "platform/p_strings.h"
#include "platform/p_window.h"

#include <algorithm>
#include <cmath>

std::unique_ptr<TfontMan> fontman;

namespace {
constexpr TColor clSilver = 0xC0C0C0;
constexpr TColor clGray = 0x808080;

// Halves go to the even neighbour in the default rounding mode: 2.5 gives 2 and 3.5 gives 4.
int roundi(double v) { return static_cast<int>(std::nearbyint(v)); }


// Decodes one UTF-8 character, its length telling how many lead-byte bits count: the bytes C3 A9
// give 3 shifted by 6 plus 0x29, which is 0xE9. A lone byte is returned as it stands and an empty
// string gives 0.
char32_t codePoint(const std::string& ch) {
  if (ch.empty()) return 0;
  unsigned char c = static_cast<unsigned char>(ch[0]);
  if (c < 0x80 || ch.size() == 1) return c;
  char32_t v = ch.size() == 2 ? (c & 0x1F) : ch.size() == 3 ? (c & 0x0F) : (c & 0x07);
  for (size_t i = 1; i < ch.size(); ++i) v = (v << 6) | (static_cast<unsigned char>(ch[i]) & 0x3F);
  return v;
}

// The pieces of a text between the separator, every piece kept.

// A rotation about the origin by a clockwise angle on screen (y down), then a move.
XFORM rotation(double angle, double dx, double dy) {
  // A point maps to (x*c - y*s + dx, x*s + y*c + dy), so a quarter turn takes (1, 0) to (0, 1),
  // which is straight down on screen.
  double c = std::cos(angle), s = std::sin(angle);
  return XFORM{c, s, -s, c, dx, dy};
}

// Runs a drawing in a frame multiplied in front of the canvas's transform; the transform and
// the graphics mode are put back afterwards.
template <class F>
void inFrame(TCanvas& canvas, const XFORM& frame, F draw) {
  int oldMode = canvas.graphicsMode();
  XFORM oldX = canvas.worldTransform();
  // World transforms need the advanced graphics mode, so it is set before the frame is multiplied
  // in.
  canvas.setGraphicsMode(GM_ADVANCED);
  canvas.modifyWorldTransform(frame, MWT_LEFTMULTIPLY);
  draw();
  // The transform goes back before the mode, because Windows refuses to leave the advanced mode
  // while a transform other than the identity is set.
  canvas.setWorldTransform(oldX);
  if (oldMode != GM_ADVANCED) canvas.setGraphicsMode(oldMode);
}
}  // namespace

// The sign of the height is dropped, so the result is not negative: at 96 pixels per inch a height
// of -16 gives 16 * 72 / 96 = 12 points. The rounding to whole points means that going from height
// to size and back can change the height.
int fontSizeOf(const TFont& font) {
  int h = font.height < 0 ? -font.height : font.height;
  return roundi(h * 72.0 / canvasPixelsPerInch);
}

void setFontSize(TFont& font, int points) { font.setSize(points, canvasPixelsPerInch); }

// Every property but the colour comes from the handle, as selecting a Windows font handle leaves
// the text colour alone. Orientation and smoothing are replaced too, so a turned font stays turned
// until another one is selected.
void selectFont(TFont& target, const TFont& handle) {
  TColor colour = target.color;
  target = handle;
  target.color = colour;
}

// ---------------------------------------------------------------- the list and the ids

TfontMan::TfontMan() : ffonts(std::make_unique<TStringList>()) {
  for (const std::string& n : installedFontFamilies())
    if (!n.empty()) ffonts->add(n);
  // vertical variants of East Asian fonts are never offered
  for (int i = ffonts->count() - 1; i >= 0; --i)
    if ((*ffonts)[i][0] == '@') ffonts->deleteAt(i);
  // The lookup in indexOfFont relies on the sorted order, and computeIds stores ids by list
  // position, so the sort comes first.
  ffonts->sort();
  computeIds();
  if (installed("Open Sans")) fsans = "Open Sans";
  else if (installed("Lato")) fsans = "Lato";
  else fsans = "Tahoma";
  antiAlias = true;
}

TfontMan::~TfontMan() = default;

// Rebuilds the ids so that ffontId[i] belongs to (*ffonts)[i]. It must run again after anything
// that adds, removes or reorders names.
void TfontMan::computeIds() {
  ffontId.assign(static_cast<size_t>(ffonts->count()), 0);
  // Stays 0 on a machine without Arial; fontID then answers 0 for unknown names, and
  // fontnameFromId turns 0 back into "Arial".
  arialID = 0;
  for (int i = 0; i < ffonts->count(); ++i) {
    ffontId[static_cast<size_t>(i)] = fontIdOf((*ffonts)[i]);
    if ((*ffonts)[i] == "Arial") arialID = ffontId[static_cast<size_t>(i)];
  }
}

namespace {
// The bytes of a name in the Windows code page of the stored ids: the names here are UTF-8, and
// a character the code page lacks becomes "?" (as the conversion of the original system).
std::string windowsBytesOf(const std::string& utf8) {
  // Entry k belongs to byte 0x80 + k: the bullet U+2022 stands at entry 21 and so comes out as
  // 0x95.
  static const uint16_t high[32] = {0x20AC, 0x81,   0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021,
                                    0x02C6, 0x2030, 0x0160, 0x2039, 0x0152, 0x8D,   0x017D, 0x8F,
                                    0x90,   0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014,
                                    0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x9D,   0x017E, 0x0178};
  if (!isValidUtf8(utf8)) return utf8;   // already bytes of a code page
  std::string out;
  for (const std::string& ch : utf8Characters(utf8)) {
    const auto* u = reinterpret_cast<const unsigned char*>(ch.data());
    char32_t cp = u[0];
    if (ch.size() == 2) cp = ((u[0] & 0x1Fu) << 6) | (u[1] & 0x3Fu);
    else if (ch.size() == 3) cp = ((u[0] & 0x0Fu) << 12) | ((u[1] & 0x3Fu) << 6) | (u[2] & 0x3Fu);
    else if (ch.size() == 4) cp = ((u[0] & 0x07u) << 18) | ((u[1] & 0x3Fu) << 12) | ((u[2] & 0x3Fu) << 6) | (u[3] & 0x3Fu);
    // The question mark stays when neither the direct range nor the table below has the character.
    char byte = '?';
    // Below 0x80 and from 0xA0 to 0xFF the code page and Unicode agree, so the code point is the
    // byte itself.
    if (cp < 0x80 || (cp >= 0xA0 && cp <= 0xFF)) byte = static_cast<char>(cp);
    else
      for (int k = 0; k < 32; ++k)
        if (high[k] == cp) byte = static_cast<char>(0x80 + k);
    out += byte;
  }
  return out;
}
}  // namespace

// Packs the first byte, the last byte and a weighted sum of all bytes into 32 bits. For "Arial"
// the weights 7, 14, 21, 28 and 35 give the sum 10752, and the id is 65 + 256 * 108 + 65536 *
// 10752 = 704670785. Changing any step would no longer match ids already stored. An empty name
// gives 0.
int32_t TfontMan::fontIdOf(const std::string& name) {
  // The name is converted before it is cut, so the limit of 255 counts code page bytes and not
  // UTF-8 bytes.
  std::string s = windowsBytesOf(name).substr(0, 255);
  if (s.empty()) return 0;
  uint64_t sum = 0;
  for (size_t i = 0; i < s.size(); ++i)
    sum += static_cast<uint64_t>((7 * (i + 1)) % 37) * static_cast<unsigned char>(s[i]);
  // The remainder is at most 65534 and fits the upper 16 bits; from 32768 on the id becomes
  // negative as a signed number.
  uint32_t hash = static_cast<uint32_t>(sum % 65535);
  uint32_t id = static_cast<unsigned char>(s.front()) + 256u * static_cast<unsigned char>(s.back()) + 65536u * hash;
  return static_cast<int32_t>(id);
}

// Gives the position in the sorted list, which also indexes ffontId, or -1 when the name is
// absent.
int TfontMan::indexOfFont(const std::string& name) const {
  int i = 0;
  return ffonts->find(name, i) ? i : -1;
}

bool TfontMan::installed(const std::string& name) const { return indexOfFont(name) >= 0; }

// A name that is not in the list gets Arial's id, so an id alone cannot tell an unknown font from
// Arial.
int32_t TfontMan::fontID(const std::string& fontname) const {
  if (fontname == "Arial") return arialID;
  int i = indexOfFont(fontname);
  return i < 0 ? arialID : ffontId[static_cast<size_t>(i)];
}

// The reverse of fontID. Ids are hashes, so if two names shared one the first in list order would
// win; an unknown id gives "Arial" whether or not that font is installed.
std::string TfontMan::fontnameFromId(int32_t id) const {
  if (id == arialID) return "Arial";
  for (size_t i = 0; i < ffontId.size(); ++i)
    if (ffontId[i] == id) return (*ffonts)[static_cast<int>(i)];
  return "Arial";
}

// Finds the closest installed family: the exact name, then the name with a regular suffix, then
// the first name that starts with it, then Arial. With only "Lato Light" installed, "Lato" gives
// "Lato Light".
std::string TfontMan::getFontName(const std::string& name) const {
  if (installed(name)) return name;
  for (const char* suffix : {" Regular", " Rg"}) {
    int i = indexOfFont(name + suffix);
    if (i >= 0) return (*ffonts)[i];
  }
  // The prefix comparison respects case, and an empty name matches the first entry of the list.
  for (int i = 0; i < ffonts->count(); ++i)
    if ((*ffonts)[i].compare(0, name.size(), name) == 0) return (*ffonts)[i];
  if (installed("Arial")) return "Arial";
  // a machine without fonts has no first entry to give
  return ffonts->count() > 0 ? (*ffonts)[0] : std::string("Arial");
}

// The list takes the name the caller passes, not one read from the file, so it has to be the
// family name under which the platform knows the font. A name already listed succeeds without a
// look at the file.
bool TfontMan::addTTF(const std::string& filename, const std::string& name) {
  if (installed(name)) return true;
  if (!fileExists(filename)) return false;
  // a file the platform cannot read as a font adds nothing and says so
  if (!addFontFile(filename)) return false;
  ffonts->add(name);
  // The new name can land anywhere in the order and shift the entries behind it, so all ids are
  // computed again.
  ffonts->sort();
  computeIds();
  return true;
}

namespace {
// Pairs a character code of one of the two symbol fonts with the Unicode character drawn in its
// place when that font is not installed.
struct SymbolStandIn {
  bool webdings;   // else Wingdings
  int code;
  char32_t character;
};
// codes the controls draw: boxes and ticks, radio dots, arrows, crosses and small pictures
constexpr SymbolStandIn symbolTable[] = {
    // Wingdings
    {false, 38, U'\u25A4'},   // open book: a ruled page
    {false, 48, U'\u2750'},   // open folder
    {false, 51, U'\u25A2'},
    {false, 52, U'\u274F'},   // stacked pages: the blob mark
    {false, 110, U'\u25A0'},  // filled square: the various state
    {false, 161, U'\u25CB'},  // radio off
    {false, 164, U'\u25C9'},  // radio on
    {false, 165, U'\u25CE'},  // radio various
    {false, 168, U'\u2610'},  // box
    {false, 176, U'\u2295'},  // position mark
    {false, 195, U'\u21B0'},
    {false, 196, U'\u21B1'},
    {false, 197, U'\u21BA'},
    {false, 199, U'\u21B2'},
    {false, 202, U'\u21B3'},
    {false, 223, U'\u2190'},
    {false, 224, U'\u2192'},
    {false, 225, U'\u2191'},
    {false, 226, U'\u2193'},
    {false, 239, U'\u21E6'},
    {false, 240, U'\u21E8'},
    {false, 241, U'\u21E7'},
    {false, 242, U'\u21E9'},
    {false, 248, U'\u21D8'},
    {false, 251, U'\u2717'},  // cross
    {false, 252, U'\u2713'},  // tick
    {false, 253, U'\u2612'},  // crossed box
    {false, 254, U'\u2611'},  // ticked box
    // Webdings
    {true, 51, U'\u25C0'},    // arrows left, right, up, down
    {true, 52, U'\u25B6'},
    {true, 53, U'\u25B2'},
    {true, 54, U'\u25BC'},
    {true, 55, U'\u25C1'},
    {true, 56, U'\u25B7'},
    {true, 57, U'\u21E4'},    // to the start, to the end
    {true, 58, U'\u21E5'},
    {true, 59, U'\u2016'},    // pause
    {true, 60, U'\u25A0'},    // stop
    {true, 64, U'\u2699'},    // tools
    {true, 72, U'\u2302'},    // home
    {true, 105, U'\u2139'},   // information
    {true, 113, U'\u21BB'},   // refresh
    {true, 114, U'\u2716'},   // close
    {true, 115, U'?'},         // help
    {true, 126, U'\u270E'},   // pen
    {true, 202, U'\u25A3'},
};

// Goes by the start of the name in any case, so "Wingdings 2" counts as Wingdings as well.
// webdings is written only when the answer is true.
bool isSymbolFace(const std::string& face, bool& webdings) {
  std::string f = lowerAscii(face);
  if (f.rfind("wingdings", 0) == 0) webdings = false;
  else if (f.rfind("webdings", 0) == 0) webdings = true;
  else return false;
  return true;
}

}  // namespace

char32_t TfontMan::symbolStandIn(const std::string& face, int code) {
  bool web = false;
  if (!isSymbolFace(face, web)) return 0;
  for (const SymbolStandIn& e : symbolTable)
    if (e.webdings == web && e.code == code) return e.character;
  return 0;
}

std::vector<std::pair<std::string, int>> TfontMan::symbolCodes() {
  std::vector<std::pair<std::string, int>> out;
  for (const SymbolStandIn& e : symbolTable) out.emplace_back(e.webdings ? "Webdings" : "Wingdings", e.code);
  return out;
}

bool TfontMan::symbolGlyph(const std::string& face, int code, std::string& fontname, std::string& text) const {
  if (installed(face)) {
    fontname = face;
    // Only the low 16 bits count, so a code of 0x10041 is drawn as character 0x41.
    text = utf8Of(static_cast<char32_t>(code & 0xFFFF));
    return true;
  }
  char32_t c = symbolStandIn(face, code);
  if (c != 0) {
    fontname = installed(symbolFace) ? std::string(symbolFace) : getFontName(symbolFace);
    text = utf8Of(c);
    return true;
  }
  fontname = getFontName(face);
  text = utf8Of(static_cast<char32_t>(code & 0xFFFF));
  return false;
}

// Replaces the charsInFont list with the characters of the canvas's current font and returns their
// number, so an earlier result is lost with each call.
int TfontMan::CharactersInFont(TCanvas& canvas) {
  charsInFont.clear();
  for (char32_t c : fontCharacters(canvas.font)) charsInFont.push_back(static_cast<int32_t>(c));
  return static_cast<int>(charsInFont.size());
}

// ---------------------------------------------------------------- measurement

TRect TfontMan::pathBox(TCanvas& canvas, int x, int y, const std::string& s) {
  // Between beginPath and endPath the text is recorded as an outline instead of being painted, so
  // the box comes from the glyph shapes and not from the font's cell.
  canvas.beginPath();
  canvas.textOut(x, y, s);
  canvas.endPath();
  std::vector<std::vector<TPoint>> polys = canvas.pathPolygons();
  // Drops the recorded outline once its points are read, so that it cannot be stroked or filled
  // later.
  canvas.abortPath();
  bool any = false;
  TRect box;
  for (const auto& ring : polys)
    for (const TPoint& p : ring) {
      // The first point seeds the box; starting from an empty rectangle would draw the origin into
      // every measurement.
      if (!any) {
        box = TRect{p.x, p.y, p.x, p.y};
        any = true;
      }
      box.left = std::min(box.left, p.x);
      box.top = std::min(box.top, p.y);
      box.right = std::max(box.right, p.x);
      box.bottom = std::max(box.bottom, p.y);
    }
  // Text without an outline, such as a space, gives the default rectangle. Otherwise right and
  // bottom are the largest point coordinates themselves, not one past them.
  return any ? box : TRect{};
}

// Measures "A" and "m" at 100 points, for Arial as the yardstick and for the font asked for. The
// record then holds values per point, which fontfactor hands to the size conversions.
TfontRec TfontMan::measure(const std::string& fontname) {
  TfontRec r;
  // before the application exists there is no font engine to draw with: a capital's top is
  // then taken as a quarter of the size, factor 1
  r.top = 0.25;
  if (!fontsAvailable()) return r;
  if (!refbm) refbm = std::make_unique<TDIBSection>(16, 16);
  TCanvas& c = refbm->canvas();
  c.pen.width = 1;
  // every font is measured from a plain font without extra spacing: a style or spacing that an
  // earlier caller left on the shared reference canvas would make the cached measurement
  // depend on the order of the calls
  c.font = TFont{};
  setFontSize(c.font, 100);
  c.font.name = "Arial";
  // With the text's top at 0, the box's top is the gap above a capital and its bottom is the
  // distance down to the baseline.
  c.setTextAlign(TA_LEFT | TA_TOP);
  c.setBkMode(TRANSPARENT);
  c.setTextCharacterExtra(0);
  TRect arialA = pathBox(c, 0, 0, "A");
  TRect arialM = pathBox(c, 0, 0, "m");
  c.font.name = fontname;
  TRect a = pathBox(c, 0, 0, "A");
  TRect m;
  double factor = 1;
  if (!a.isEmpty()) {
    // Above 1 for a font with smaller capitals than Arial: Arial's at 95 pixels against 76 give
    // 1.25.
    factor = (arialA.height() / 100.0) / (a.height() / 100.0);
    m = pathBox(c, 0, 0, "m");
  } else {
    // a font without outlines, or whose capital has no height, is taken as Arial: a capital
    // of no height would make every size conversion divide by zero
    a = arialA;
    m = arialM;
  }
  dpi = canvasPixelsPerInch;
  r.height = factor;
  r.top = a.top / 100.0;
  r.baseline = a.bottom / 100.0;
  // The height of a capital in millimetres for each point of size. At 96 pixels per inch a capital
  // of 95 pixels gives 95 / (96 * 100 / 25.4), about 0.251.
  r.pttomm = a.height() / (dpi * 100 / 25.4);
  r.pttommLower = m.height() / (dpi * 100 / 25.4);
  return r;
}

// Measures a listed font once and keeps the record as the object of its list entry. A font that is
// not in the list has no entry to hold it and is measured again on each call.
double TfontMan::fontfactor(const std::string& fontname, double& topgap, double& baseline, double& pttomm,
                            double& pttommLower) {
  int i = indexOfFont(fontname);
  TfontRec r;
  if (i >= 0 && ffonts->objects(i)) {
    r = *static_cast<TfontRec*>(ffonts->objects(i));
  } else {
    r = measure(fontname);
    if (i >= 0) {
      // recs_ owns the record and the list holds a plain pointer to it. The records are allocated
      // singly, so the pointers stay good when the vector grows.
      recs_.push_back(std::make_unique<TfontRec>(r));
      ffonts->setObject(i, recs_.back().get());
    }
  }
  topgap = r.top;
  pttommLower = r.pttommLower;
  pttomm = r.pttomm;
  baseline = r.baseline;
  return r.height;
}

double TfontMan::fontfactor(const std::string& fontname, double& topgap) {
  double a, b, c;
  return fontfactor(fontname, topgap, a, b, c);
}

double TfontMan::fontfactor(const std::string& fontname) {
  double t;
  return fontfactor(fontname, t);
}

// The point size whose capitals are the given millimetres tall: at 0.25 mm per point, 5 mm needs
// 20 points.
double TfontMan::fontsize(const std::string& fontname, double mms) {
  double top, lower, pttomm = 0, baseline;
  fontfactor(fontname, top, baseline, pttomm, lower);
  // a font that could not be measured (no font engine yet) has no size rather than an infinite one
  return pttomm > 0 ? mms / pttomm : 0;
}

// The result is in whole points, not pixels.
int TfontMan::fontsizePx(const std::string& fontname, double mms) { return roundi(fontsize(fontname, mms)); }

// The reverse of fontsize: 20 points at 0.25 mm per point give 5 mm.
double TfontMan::fontsizemm(const std::string& fontname, double points) {
  double top, lower, pttomm = 0, baseline;
  fontfactor(fontname, top, baseline, pttomm, lower);
  return points * pttomm;
}

double TfontMan::MMtoPoints(const std::string& fontname) { return fontsize(fontname, 1); }

// The canvas does not matter: the one resolution canvasPixelsPerInch holds for all of them.
double TfontMan::ppmm(TCanvas&) { return canvasPixelsPerInch / 25.4; }

// Turns a capital height in millimetres into a font height in pixels. With 20 points at 96 pixels
// per inch it is 96 * 20 / 72 = 26.7, returned as -27; the minus sign asks Windows for the height
// of the characters without the internal leading.
int TfontMan::fontHeight(TCanvas&, const std::string& fontname, double mms) {
  return -roundi(canvasPixelsPerInch * fontsize(fontname, mms) / 72);
}

// For output at another resolution: ppmmValue * 25.4 is its pixels per inch, so 10 pixels per
// millimetre and 20 points give 254 * 20 / 72 = 70.6, returned as -71.
int TfontMan::fontHeight(TCanvas&, const std::string& fontname, double ppmmValue, double mms) {
  return -roundi(fontsize(fontname, mms) * ppmmValue * 25.4 / 72);
}

// Here the wanted capital height is in pixels; it is turned into millimetres first and then into a
// size for the canvas's current font.
int TfontMan::fontHeight(TCanvas& canvas, int visualHeight) {
  return -roundi(canvasPixelsPerInch * fontsize(canvas.font.name, visualHeight / ppmm(canvas)) / 72);
}

// The height of the current font's capitals in pixels, by which the drawing methods place
// baselines, halos and line pitches. 12 points at 0.25 mm per point and 96 pixels per inch give 12
// * 0.25 * 3.78, about 11.3. It starts from the whole point size, so small differences in
// font.height can vanish.
double TfontMan::VisualFontHeight(TCanvas& canvas) {
  double top, lower, pttomm = 0, baseline = 0;
  fontfactor(canvas.font.name, top, baseline, pttomm, lower);
  double h = std::fabs(fontSizeOf(canvas.font) * pttomm * ppmm(canvas));
  // dpi is the resolution noted by the last measurement; while it equals canvasPixelsPerInch this
  // step changes nothing.
  h = dpi * h / canvasPixelsPerInch;
  if (includeLowerHt) h *= baseline;
  return h;
}

// Hands out the one reference canvas with the font set. The next measurement may set another font
// on it, so the reference is for immediate use.
TCanvas& TfontMan::refCanvas(const std::string& fontname, int fontsizeValue) {
  if (!refbm) refbm = std::make_unique<TDIBSection>(16, 16);
  TCanvas& c = refbm->canvas();
  setFontSize(c.font, fontsizeValue);
  c.font.name = fontname;
  return c;
}

int TfontMan::TextWidth(const std::string& fontname, int fontsizeValue, const std::string& s) {
  return refCanvas(fontname, fontsizeValue).textWidth(s);
}

// The height is that of VisualFontHeight, not the height of a text line.
TSize TfontMan::TextExtent(const std::string& fontname, int fontsizeValue, const std::string& s) {
  TCanvas& c = refCanvas(fontname, fontsizeValue);
  return TSize{c.textWidth(s), roundi(VisualFontHeight(c))};
}

// ---------------------------------------------------------------- handles and spacing

TFont TfontMan::anglefont(int height, int angle10, bool bold, bool italic, const std::string& font) {
  std::string name = font;
  size_t bracket = name.find('[');
  // Cuts a bracketed addition and the character before it: in "Arial [x]" the bracket is at 6 and
  // the first 5 characters remain. A name that starts with the bracket becomes empty.
  if (bracket != std::string::npos) name = name.substr(0, bracket > 0 ? bracket - 1 : 0);
  TFont f;
  f.name = name;
  // The height comes in as a positive number of pixels and is stored negative, as a character
  // height. The angle is in tenths of a degree.
  f.height = -height;
  f.orientation = -angle10;   // the platform turns counter-clockwise
  f.styles = (bold ? fsBold : 0) | (italic ? fsItalic : 0);
  f.weight = 0;
  f.antialias = true;
  return f;
}

// Sets the extra spacing as a share of the font height: 10 percent of a height of 27 pixels is
// 2.7, set as 3. It replaces the former spacing and stays until it is set again.
void TfontMan::fontSpace(TCanvas& canvas, int percent) {
  canvas.setTextCharacterExtra(roundi(percent * std::abs(canvas.font.height) / 100.0));
}

void TfontMan::DisableAntiAliasing(TFont& font) { font.antialias = false; }

// ---------------------------------------------------------------- drawing

void TfontMan::setBkMode(TCanvas& canvas) const { canvas.setBkMode(opaque ? OPAQUE : TRANSPARENT); }

// Draws the text in one go unless charAtt has exactly one entry for each UTF-8 character. A
// matching list is used once and cleared, so the caller fills it again before the next text; a
// list of another length is left as it is.
void TfontMan::doText(TCanvas& canvas, int x, int y, const std::string& s) {
  std::vector<std::string> chars = utf8Characters(s);
  if (charAtt.empty() || charAtt.size() != chars.size()) {
    canvas.textOut(x, y, s);
    return;
  }
  // each character in its own colour and style, one after the other from where the text
  // starts by the canvas's alignment
  int saveAlign = canvas.textAlign();
  TColor saveColour = canvas.font.color;
  std::vector<int> widths(chars.size());
  int total = 0;
  // The widths are taken in each character's own style before anything is drawn, because centred
  // and right-aligned text needs the total to find its start.
  for (size_t i = 0; i < chars.size(); ++i) {
    canvas.font.styles = charAtt[i].style;
    widths[i] = canvas.textWidth(chars[i]);
    total += widths[i];
  }
  // TA_CENTER contains the bit of TA_RIGHT, so the masked value is compared as a whole. With x 100
  // and a total of 30 the text starts at 85 when centred and at 70 when right-aligned.
  int horiz = saveAlign & TA_CENTER;
  int cx = horiz == TA_CENTER ? x - total / 2 : horiz == TA_RIGHT ? x - total : x;
  // The characters are placed from their left edges from here on, while the vertical reference
  // stays the caller's.
  canvas.setTextAlign(TA_LEFT | (saveAlign & TA_BASELINE));
  // the current position follows the characters and is left after the last one
  canvas.moveTo(cx, y);
  for (size_t i = 0; i < chars.size(); ++i) {
    canvas.font.color = charAtt[i].colour;
    canvas.font.styles = charAtt[i].style;
    canvas.textOut(cx, y, chars[i]);
    cx += widths[i];
    canvas.moveTo(cx, y);
  }
  canvas.setTextAlign(saveAlign);
  canvas.font.color = saveColour;
  charAtt.clear();
}

// A positive width is taken as given, 0 means a sixth of the capital height and a negative one a
// quarter. The computed width is at least 2 and even: a height of 20 gives 3, raised to 4, or with
// a quarter 5, raised to 6.
int TfontMan::haloWidth(double h, int highlightWidth) {
  if (highlightWidth > 0) return highlightWidth;
  int w = highlightWidth == 0 ? roundi(h / 6) : roundi(h / 4);
  if (w == 0) w = 2;
  if (w % 2) ++w;
  return w;
}

// Strokes the outline of the text with a wide pen. Callers draw the text afterwards, which covers
// the inner half of the stroke and leaves the outer half as the halo.
void TfontMan::haloPath(TCanvas& canvas, int x, int y, const std::string& s, TColor colour, int width) {
  canvas.beginPath();
  canvas.textOut(x, y, s);
  canvas.endPath();
  TColor keep = canvas.pen.color;
  canvas.pen.color = colour;
  canvas.pen.width = width;
  canvas.strokePath();
  // The pen width goes to 1 and not to its former value; only the pen's colour is restored.
  canvas.pen.width = 1;
  canvas.pen.color = keep;
}

void TfontMan::TopTextOut(TCanvas& canvas, int x, int y, const std::string& s) { TopTextOut(canvas, x, y, s, clNone, 0); }

void TfontMan::TopTextOut(TCanvas& canvas, int x, int y, const std::string& s, TColor highLightColour) {
  TopTextOut(canvas, x, y, s, highLightColour, 0);
}

// Draws with y at the top of the capitals. Text too small to read becomes a line, and the caller's
// alignment is restored on both ways out.
void TfontMan::TopTextOut(TCanvas& canvas, int x, int y, const std::string& s, TColor highLightColour,
                          int highlightWidth) {
  if (s.empty()) return;
  int saved = canvas.textAlign();
  // Keeps the horizontal alignment and switches the vertical reference to the baseline, on which
  // the heights below are counted.
  canvas.setTextAlign((saved & ~TA_BOTTOM) | TA_BASELINE);
  double h = VisualFontHeight(canvas);
  if (h <= 2) {
    // too small to read: a line as long as the text stands for it
    int size = fontSizeOf(canvas.font);
    // The height itself is kept because going back through the point size would round it.
    int keepHeight = canvas.font.height;
    setFontSize(canvas.font, 20);
    int width = canvas.textWidth(s);
    canvas.font.height = keepHeight;
    // The width is measured at 20 points and scaled down, as widths at tiny sizes suffer from
    // rounding: size 2 and 200 pixels at 20 points give a line of 20.
    int w = roundi(size * width / 20.0);
    canvas.pen.color = canvas.font.color;
    canvas.moveTo(x, y + 1);
    canvas.lineTo(x + w, y + 1);
    canvas.setTextAlign(saved);
    return;
  }
  setBkMode(canvas);
  // The baseline lies one capital height below the top: y 100 and a height of 11.3 give 111.
  int yb = y + roundi(h);
  // A negative colour means no halo. The halo comes before the text, or it would cover the glyphs.
  if (highLightColour >= 0) haloPath(canvas, x, yb, s, highLightColour, haloWidth(h, highlightWidth));
  if (antiAlias) {
    doText(canvas, x, yb, s);
  } else {
    // Without smoothing the glyph outline is filled and stroked as a shape, both in the font's
    // colour. This way does not use charAtt.
    canvas.beginPath();
    canvas.textOut(x, yb, s);
    canvas.endPath();
    canvas.brush.color = canvas.font.color;
    canvas.brush.style = TBrushStyle::bsSolid;
    canvas.pen.color = canvas.font.color;
    canvas.strokeAndFillPath();
  }
  canvas.setTextAlign(saved);
}

// Here y is the baseline already. Text with capitals of 2 pixels or less is left out without a
// line in its place.
void TfontMan::BaseTextOut(TCanvas& canvas, int x, int y, const std::string& s, TColor highLightColour) {
  if (s.empty()) return;
  int saved = canvas.textAlign();
  canvas.setTextAlign((saved & ~TA_BOTTOM) | TA_BASELINE);
  setBkMode(canvas);
  double h = VisualFontHeight(canvas);
  if (h > 2) {
    if (highLightColour >= 0) haloPath(canvas, x, y, s, highLightColour, std::max(2, roundi(h / 6)));
    doText(canvas, x, y, s);
  }
  canvas.setTextAlign(saved);
}

// Centres the capitals on y by putting the baseline half their height below it: y 50 and a height
// of 12 give 56. Descenders are not taken into account.
void TfontMan::VCentredText(TCanvas& canvas, int x, int y, const std::string& text, TColor highlightcolour) {
  if (text.empty()) return;
  int saved = canvas.textAlign();
  canvas.setTextAlign((saved & ~TA_BOTTOM) | TA_BASELINE);
  setBkMode(canvas);
  double h = VisualFontHeight(canvas);
  if (h > 2) {
    int yb = y + roundi(h / 2);
    if (highlightcolour >= 0) haloPath(canvas, x, yb, text, highlightcolour, std::max(2, roundi(h / 6)));
    doText(canvas, x, yb, text);
  }
  canvas.setTextAlign(saved);
}

void TfontMan::VCentredText(TCanvas& canvas, int x, int y1, int y2, const std::string& text) {
  VCentredText(canvas, x, (y1 + y2) / 2, text);
}

// Draws the pieces between "|" one below the other and returns the height from the first capital's
// top to the last baseline. Three lines with capitals of 10 have a pitch of 14 and give 10 + 2 *
// 14 = 38. An empty piece leaves a blank line.
int TfontMan::TopMultiTextOut(TCanvas& canvas, int x, int y, const std::string& bartext) {
  double h = VisualFontHeight(canvas);
  int pitch = roundi(1.4 * h);
  std::vector<std::string> lines = splitAt(bartext, '|');
  for (size_t i = 0; i < lines.size(); ++i) TopTextOut(canvas, x, y + static_cast<int>(i) * pitch, lines[i]);
  return roundi(h) + pitch * static_cast<int>(lines.size() - 1);
}

// Centres the real outline of this text on y, unlike VCentredText, which goes by the height of a
// capital.
void TfontMan::drawVerticallyCentredText(TCanvas& canvas, const std::string& text, int x, int y, int hAlign) {
  if (text.empty()) return;
  if (!refbm) refbm = std::make_unique<TDIBSection>(16, 16);
  // The text is measured on the reference canvas with the same font, so the target's path and
  // alignment are not touched by it.
  TCanvas& r = refbm->canvas();
  r.font = canvas.font;
  r.pen.width = 1;
  r.setTextAlign(TA_LEFT | TA_TOP);
  r.setBkMode(TRANSPARENT);
  TRect ink = pathBox(r, 0, 0, text);
  canvas.setTextAlign(TA_LEFT);
  setBkMode(canvas);
  // yy is where the top of the ink belongs, and subtracting ink.top gives the text's origin. With
  // y 50 and ink from 4 to 20, yy is 42, the text goes to 38 and its ink covers 42 to 58.
  int yy = y - (ink.bottom - ink.top) / 2;
  switch (hAlign) {
    case TA_LEFT: doText(canvas, x, yy - ink.top, text); break;
    case TA_RIGHT: doText(canvas, x - (ink.right - ink.left), yy - ink.top, text); break;
    case TA_CENTER: doText(canvas, x - (ink.right - ink.left) / 2 - ink.left, yy - ink.top, text); break;
    // Any other alignment value draws nothing.
    default: break;
  }
}

// Draws a character, turned by the given degrees, as large as the box allows: it is measured at a
// height of 100 and scaled by the ratio of box to ink.
void TfontMan::drawCharInBox(TCanvas& canvas, const std::string& ch, const std::string& fontname, const TRect& box,
                             double degrees) {
  std::string font = installed(fontname) ? fontname : std::string("Arial");
  bool bold = canvas.font.styles & fsBold, italic = canvas.font.styles & fsItalic;
  int angle10 = roundi(degrees * 10);
  if (!refbm) refbm = std::make_unique<TDIBSection>(16, 16);
  TCanvas& r = refbm->canvas();
  selectFont(r.font, anglefont(100, angle10, bold, italic, font));
  r.pen.width = 1;
  r.setTextAlign(TA_LEFT | TA_TOP);
  r.setBkMode(TRANSPARENT);
  TRect t = pathBox(r, 0, 0, ch);
  // Without ink there is nothing to fit, and the ratios below would divide by zero.
  if (t.width() <= 0 || t.height() <= 0) return;
  // The smaller ratio keeps both directions inside the box: ink of 40 by 80 in a box of 60 by 60
  // allows 1.5 and 0.75, so the height becomes 75.
  double f = std::min(box.height() / static_cast<double>(t.height()), box.width() / static_cast<double>(t.width()));
  // The scaled ink is centred in the box; subtracting its left offset matters because glyphs and
  // turned text seldom start at the origin.
  int x = roundi((box.left + box.right) / 2 - f * t.width() / 2 - f * t.left);
  int y = roundi((box.top + box.bottom) / 2 - f * t.height() / 2 - f * t.top);
  std::string keepName = canvas.font.name;
  int keepHeight = canvas.font.height;
  selectFont(canvas.font, anglefont(roundi(f * 100 * ppmm(r) / ppmm(canvas)), angle10, bold, italic, font));
  canvas.setTextAlign(TA_LEFT);
  canvas.setBkMode(TRANSPARENT);
  canvas.textOut(x, y, ch);
  // Selecting a font with angle 0 takes the turn off the canvas again; name and height then return
  // to the caller's values.
  selectFont(canvas.font, anglefont(roundi(f * 100), 0, bold, italic, font));
  canvas.font.name = keepName;
  canvas.font.height = keepHeight;
}

void TfontMan::ShadowTopTextOut(TCanvas& canvas, int x, int y, const std::string& s) {
  if (s.empty()) return;
  TopTextOut(canvas, x, y, s, clBlack, 4);
  // the outline's black pen stays selected (only its width goes back to 1); text too small
  // to read drew its line in the font colour and strokes no outline
  if (VisualFontHeight(canvas) > 2) canvas.pen.color = clBlack;
}

// Spreads the spare width over the gaps between characters: 18 spare pixels and 7 characters give
// 18 / 6 = 3 for each gap. A remainder is dropped, and text that is already too wide is drawn at
// its natural width.
void TfontMan::StretchText(TCanvas& canvas, int x, int y, int width, const std::string& s) {
  int old = canvas.textCharacterExtra();
  // The natural width has to be measured without extra spacing; the former spacing returns at the
  // end.
  canvas.setTextCharacterExtra(0);
  int tw = canvas.textWidth(s);
  int n = static_cast<int>(utf8Characters(s).size());
  int extra = n >= 2 ? (width - tw) / (n - 1) : 0;
  if (extra > 0) canvas.setTextCharacterExtra(extra);
  TopTextOut(canvas, x, y, s);
  canvas.setTextCharacterExtra(old);
}

// ---------------------------------------------------------------- captions

void TfontMan::CaptionL(TCanvas& canvas, const TRect& box, const std::string& caption, TColor colour) {
  // A negative colour keeps the font's present one.
  if (colour >= 0) canvas.font.color = colour;
  canvas.setTextAlign(TA_RIGHT);
  // Right-aligned text ends half a font size before the box: with 12 points, 6 pixels to its left.
  // The alignment is left afterwards and not the caller's former one.
  VCentredText(canvas, box.left - fontSizeOf(canvas.font) / 2, (box.top + box.bottom) / 2, caption);
  canvas.setTextAlign(TA_LEFT);
}

void TfontMan::CaptionR(TCanvas& canvas, const TRect& box, const std::string& caption) {
  canvas.setTextAlign(TA_LEFT);
  VCentredText(canvas, box.right + fontSizeOf(canvas.font) / 4, (box.top + box.bottom) / 2, caption);
}

// The baseline sits half a capital height above the box, which leaves that much room under the
// letters.
void TfontMan::CaptionT(TCanvas& canvas, const TRect& box, const std::string& caption) {
  canvas.setTextAlign(TA_LEFT);
  BaseTextOut(canvas, box.left, box.top - roundi(VisualFontHeight(canvas) * 0.5), caption);
}

// The counterpart of CaptionT: the capitals start half their height below the box.
void TfontMan::CaptionB(TCanvas& canvas, const TRect& box, const std::string& caption) {
  canvas.setTextAlign(TA_LEFT);
  TopTextOut(canvas, box.left, box.bottom + roundi(VisualFontHeight(canvas) / 2), caption);
}

namespace {
// Covers a null control too, so methods that test it first can use the pointer without another
// check.
bool shown(TWinControl* c) { return c && c->visible(); }
// Looks one level up only; a control without a parent counts by its own state.
bool enabledWithParent(TWinControl* c) { return c->enabled() && (!c->parent() || c->parent()->enabled()); }
}  // namespace

// Greys the caption when the control or its parent is disabled, whereas the CaptionR, CaptionT and
// CaptionB forms look at the control alone. The font colour is black afterwards.
void TfontMan::CaptionL(TCanvas& canvas, TWinControl* c, const std::string& caption) {
  if (!shown(c)) return;
  CaptionL(canvas, c->boundsRect(), caption, enabledWithParent(c) ? clBlack : clSilver);
  canvas.font.color = clBlack;
}

void TfontMan::CaptionL(TCanvas& canvas, int yoffset, TWinControl* c, const std::string& caption) {
  if (!shown(c)) return;
  TRect b = c->boundsRect();
  // Both edges move by the offset, so the centre line of the caption moves by the same amount.
  b.top += yoffset;
  b.bottom += yoffset;
  CaptionL(canvas, b, caption, enabledWithParent(c) ? clBlack : clSilver);
  canvas.font.color = clBlack;
}

void TfontMan::CaptionL(TCanvas& canvas, TWinControl* c, const std::string& caption, TColor colour) {
  if (!shown(c)) return;
  CaptionL(canvas, c->boundsRect(), caption, colour);
  canvas.font.color = clBlack;
}

void TfontMan::CaptionR(TCanvas& canvas, TWinControl* c, const std::string& caption) {
  if (!shown(c)) return;
  bool on = c->enabled();
  canvas.font.color = on ? clBlack : clSilver;
  CaptionR(canvas, c->boundsRect(), caption);
  if (!on) canvas.font.color = clBlack;
}

// Only null is turned away here: the caption is drawn for a hidden control as well, in the given
// colour whatever its state.
void TfontMan::CaptionR(TCanvas& canvas, TWinControl* c, const std::string& caption, TColor colour) {
  if (!c) return;
  canvas.font.color = colour;
  CaptionR(canvas, c->boundsRect(), caption);
  canvas.font.color = clBlack;
}

void TfontMan::CaptionT(TCanvas& canvas, TWinControl* c, const std::string& caption) {
  if (!shown(c)) return;
  bool on = c->enabled();
  canvas.font.color = on ? clBlack : clSilver;
  CaptionT(canvas, c->boundsRect(), caption);
  if (!on) canvas.font.color = clBlack;
}

// An enabled control's colour stays on the canvas font afterwards; a disabled one leaves it black.
void TfontMan::CaptionT(TCanvas& canvas, TWinControl* c, const std::string& caption, TColor colour) {
  if (!shown(c)) return;
  bool on = c->enabled();
  canvas.font.color = colour;
  CaptionT(canvas, c->boundsRect(), caption);
  if (!on) canvas.font.color = clBlack;
}

// An enabled control's caption takes the font's present colour, where CaptionT would set black.
void TfontMan::CaptionB(TCanvas& canvas, TWinControl* c, const std::string& caption) {
  if (!shown(c)) return;
  bool on = c->enabled();
  if (!on) canvas.font.color = clSilver;
  CaptionB(canvas, c->boundsRect(), caption);
  if (!on) canvas.font.color = clBlack;
}

void TfontMan::CaptionLT(TCanvas& canvas, TWinControl* c, const std::string& caption, const std::string& caption2,
                         TColor colour) {
  if (!shown(c)) return;
  bool on = c->enabled();
  canvas.font.color = on ? colour : clSilver;
  canvas.setTextAlign(TA_RIGHT);
  TRect b = c->boundsRect();
  int size = fontSizeOf(canvas.font);
  int x = b.left - size / 2;
  // The first caption is centred in a strip two font sizes high and the second starts below it:
  // with 12 points at top + 12 and top + 24.
  VCentredText(canvas, x, b.top, b.top + 2 * size, caption);
  if (!caption2.empty()) TopTextOut(canvas, x, b.top + 2 * size, caption2);
  canvas.setTextAlign(TA_LEFT);
  if (!on) canvas.font.color = clBlack;
}

// Marks the strip from the window's left edge to the control for repainting, which is where
// CaptionL draws. It does nothing for a hidden control.
void TfontMan::refreshL(TWinControl* win, TWinControl* c) {
  if (!win || !shown(c)) return;
  TRect b = c->boundsRect();
  win->invalidate(Rect(0, b.top, b.left, b.bottom));
}

void TfontMan::refreshR(TWinControl* win, TWinControl* c) {
  if (!win || !shown(c)) return;
  TRect b = c->boundsRect();
  // The strip to the right is 500 pixels wide whatever the caption's length.
  win->invalidate(Rect(b.right, b.top, b.right + 500, b.bottom));
}

// Does what refreshL does on the control's parent, but without asking whether the control is
// visible, so the caption of a control just hidden can be wiped.
void TfontMan::InvalidateL(TWinControl* c) {
  if (!c || !c->parent()) return;
  TRect b = c->boundsRect();
  c->parent()->invalidate(Rect(0, b.top, b.left, b.bottom));
}

void TfontMan::InvalidateR(TWinControl* c) {
  if (!c || !c->parent()) return;
  TRect b = c->boundsRect();
  // Reaches to the parent's right edge instead of a fixed width.
  c->parent()->invalidate(Rect(b.right, b.top, c->parent()->width(), b.bottom));
}

// ---------------------------------------------------------------- layout and measuring

void TfontMan::wrapParagraph(TCanvas& canvas, const WrapPlace& at, int& y, const std::string& para, bool last,
                             int& height) {
  const int x = at.x, width = at.width;
  const bool drawit = at.drawit;
  const double lineSpacing = at.lineSpacing;
  // The line pitch is the point size times the spacing, used as pixels: 12 points at 1.5 give 18.
  int p = roundi(std::abs(fontSizeOf(canvas.font)) * lineSpacing);
  int sw = canvas.textWidth(" ");
  // r is the width of the line so far and starts one space below zero, so that the first word is
  // not charged for a space before it.
  int r = -sw, offset = 0, lines = 0;
  std::string line;
  // Ends a line: draws it when asked, notes the widest line for lastWordWrapWidth and moves the
  // offset down one pitch.
  auto finish = [&] {
    if (drawit) TopTextOut(canvas, x, y + offset, line);
    lastWordWrapWidth = std::max(lastWordWrapWidth, line.empty() ? 0 : canvas.textWidth(line));
    line.clear();
    r = -sw;
    offset += p;
    ++lines;
  };
  for (const std::string& word : splitAt(para, ' ')) {
    int c = canvas.textWidth(word);
    // The sum is the line's width with the word added. With a space of 4 and a limit of 100, a
    // word of 60 fits; a following one of 40 makes 104 and starts a new line. Words are not split,
    // so one wider than the limit runs over it.
    if (sw + r + c > width) finish();
    if (!line.empty()) line += ' ';
    line += word;
    r += sw + c;
  }
  // The last line is still waiting when the words run out.
  finish();
  // The last paragraph counts only the capitals of its last line: three lines with pitch 18 and
  // capitals of 11 give 2 * 18 + 11 = 47, any earlier paragraph 54.
  int h = last ? (lines - 1) * p + roundi(VisualFontHeight(canvas)) : lines * p;
  height += h;
  y += h;
}

// Lays the caption out paragraph by paragraph and returns its height. With drawit false the same
// layout runs without drawing, so a caller can measure first; lastWordWrapWidth holds the widest
// line of the latest call.
int TfontMan::WordWrap(TCanvas& canvas, int x, int y, int width, const std::string& caption, bool drawit,
                       double lineSpacing) {
  lastWordWrapWidth = 0;
  if (caption.empty()) return 0;
  std::vector<std::string> paragraphs;
  // When the caption contains "|" only that separates paragraphs; line breaks do so only in a
  // caption without it.
  if (caption.find('|') != std::string::npos) {
    paragraphs = splitAt(caption, '|');
  } else {
    TStringList lines;
    lines.setText(caption);
    for (int i = 0; i < lines.count(); ++i) paragraphs.push_back(lines[i]);
  }
  int height = 0;
  const WrapPlace at{x, width, drawit, lineSpacing};
  for (size_t i = 0; i < paragraphs.size(); ++i)
    wrapParagraph(canvas, at, y, paragraphs[i], i + 1 == paragraphs.size(), height);
  return height;
}

int TfontMan::BracketTextWidth(TCanvas& canvas, const std::string& text, const std::string& bracketText) {
  if (bracketText.empty()) return canvas.textWidth(text);
  return canvas.textWidth(text + " [" + bracketText + "]");
}

// Draws the text, the bracketed part and the closing bracket as three pieces, each starting where
// the one before ends. The pieces follow on only when the canvas is left-aligned.
void TfontMan::BracketText(TCanvas& canvas, int x, int y, const std::string& text, const std::string& bracketText) {
  if (bracketText.empty()) {
    TopTextOut(canvas, x, y, text);
    return;
  }
  TColor colour = canvas.font.color;
  std::string first = text + " [";
  TopTextOut(canvas, x, y, first);
  x += canvas.textWidth(first);
  // White and grey text keeps its colour in the brackets; other colours change to blue there and
  // return for the closing bracket.
  if (colour != clWhite && colour != clGray) canvas.font.color = clBlue;
  TopTextOut(canvas, x, y, bracketText);
  x += canvas.textWidth(bracketText);
  canvas.font.color = colour;
  TopTextOut(canvas, x, y, "]");
}

void TfontMan::VcentredBracketText(TCanvas& canvas, int x, int y, const std::string& text,
                                   const std::string& bracketText) {
  if (bracketText.empty()) {
    VCentredText(canvas, x, y, text);
    return;
  }
  TColor colour = canvas.font.color;
  std::string first = text + " [";
  VCentredText(canvas, x, y, first);
  x += canvas.textWidth(first);
  // The grey left alone here is 0xB4B4B4, not the clGray of BracketText.
  if (colour != clWhite && colour != 0xB4B4B4) canvas.font.color = clBlue;
  VCentredText(canvas, x, y, bracketText);
  x += canvas.textWidth(bracketText);
  canvas.font.color = colour;
  VCentredText(canvas, x, y, "]");
}

TSize TfontMan::TextExtent(TCanvas& canvas, const std::string& s) {
  return TSize{canvas.textWidth(s), roundi(VisualFontHeight(canvas))};
}

// Gives the box of the outline at (x, y) by the canvas's alignment and draws nothing, but the
// background mode stays transparent.
void TfontMan::TextExtent(TCanvas& canvas, int x, int y, const std::string& s, TRect& box) {
  canvas.setBkMode(TRANSPARENT);
  box = pathBox(canvas, x, y, s);
}

void TfontMan::TextExtent(TCanvas& canvas, int x, int y, const std::string& s, double rotation, TRect& box) {
  int height = std::abs(canvas.font.height);
  bool bold = canvas.font.styles & fsBold, italic = canvas.font.styles & fsItalic;
  std::string name = canvas.font.name;
  // The rotation is in radians and anglefont wants tenths of a degree: half of pi gives 900.
  selectFont(canvas.font, anglefont(height, roundi(rotation * 1800 / M_PI), bold, italic, name));
  canvas.setBkMode(TRANSPARENT);
  box = pathBox(canvas, x, y, s);
  // The font is rebuilt at angle 0 instead of being restored from a copy, so the canvas ends with
  // a smoothed, unturned font of the same height.
  selectFont(canvas.font, anglefont(height, 0, bold, italic, name));
}

// Returns the former alignment. TA_BOTTOM is combined with the horizontal part, since the
// remainder by 8 drops the vertical bits: 30, baseline and centre, becomes 6 + 8 = 14. Any other
// value replaces the whole alignment.
int TfontMan::align(TCanvas& canvas, int value) {
  int prev = canvas.textAlign();
  if (value == TA_BOTTOM) canvas.setTextAlign(prev % 8 + TA_BOTTOM);
  else canvas.setTextAlign(value);
  return prev;
}

void TfontMan::getJustify(TCanvas& canvas, int& hjustify, int& vjustify) {
  int a = canvas.textAlign();
  // TA_CENTER includes the bit of TA_RIGHT, and TA_BASELINE that of TA_BOTTOM, so the larger value
  // is tested first in both lines; 0 stands for left and top.
  hjustify = (a & TA_CENTER) == TA_CENTER ? TA_CENTER : (a & TA_CENTER) == TA_RIGHT ? TA_RIGHT : 0;
  vjustify = (a & TA_BASELINE) == TA_BASELINE ? TA_BASELINE : (a & TA_BASELINE) == TA_BOTTOM ? TA_BOTTOM : 0;
}

// ---------------------------------------------------------------- text along a circle

void TfontMan::Arctext3(TCanvas& canvas, int cx, int cy, double radius, double angle, double gap,
                        double maxAngularExtent, const std::string& s, bool invert) {
  std::vector<std::string> chars = utf8Characters(s);
  size_t n = chars.size();
  if (n == 0) {
    canvas.setTextAlign(TA_BASELINE | TA_CENTER);
    canvas.setBkMode(TRANSPARENT);
    return;
  }
  std::vector<int> widths(n), kerns(n, 0);
  int total = 0;
  for (size_t i = 0; i < n; ++i) {
    // A space is given the width of "#", which keeps words apart on the curve.
    widths[i] = canvas.textWidth(chars[i] == " " ? std::string("#") : chars[i]);
    if (i + 1 < n) kerns[i] = kerningAmount(canvas.font, codePoint(chars[i]), codePoint(chars[i + 1]));
    total += widths[i];
  }
  int size = std::abs(fontSizeOf(canvas.font));
  if (maxAngularExtent > 0 && n >= 2) {
    // The allowed arc length less the characters' widths is shared among the gaps. An extent of 1
    // at radius 200 with 150 pixels of text and 6 characters leaves 10 for each; at size 20 the
    // gap is then at most 0.5. Text that is too long gets no gap and is not shrunk.
    double spare = (maxAngularExtent * radius - total) / static_cast<double>(n - 1);
    gap = spare >= 0 && size > 0 ? std::min(gap, spare / size) : 0;
  }
  canvas.setTextAlign(TA_BASELINE | TA_CENTER);
  canvas.setBkMode(TRANSPARENT);
  // a circle of no radius has no length to set text along: every bearing would divide by zero
  if (radius == 0) return;
  // The baseline lies half a capital height inside the turned frame, which centres the capitals on
  // the circle.
  int dy = roundi(VisualFontHeight(canvas) / 2);
  int gapPx = roundi(size * gap);
  double w = static_cast<double>(n - 1) * gapPx + total;
  double extent = w / radius;
  while (angle > M_PI) angle -= 2 * M_PI;
  // Bearings run clockwise from the top. Text in the upper half runs clockwise and text in the
  // lower half the other way, so both read upright; invert swaps the two.
  bool clockwise = (std::fabs(angle) <= M_PI / 2 && !invert) || (std::fabs(angle) > M_PI / 2 && invert);
  double start = clockwise ? angle - extent / 2 : angle + extent / 2;
  double sign = clockwise ? 1 : -1;
  for (size_t i = 0; i < n; ++i) {
    // The character is centred, so its bearing is half its width past the running start.
    double b = start + sign * (widths[i] / 2) / radius;
    double px = cx + roundi(std::sin(b) * radius), py = cy - roundi(std::cos(b) * radius);
    // Text running anticlockwise is turned by a further half circle: at the bottom the bearing pi
    // plus pi is a full turn, and the character stands upright.
    inFrame(canvas, rotation(clockwise ? b : b + M_PI, px, py), [&] { canvas.textOut(0, dy, chars[i]); });
    start += sign * (widths[i] + kerns[i] + gapPx) / radius;
  }
}

void TfontMan::ArcText(TCanvas& canvas, int cx, int cy, double radius, double angle, double gap, const std::string& s) {
  Arctext2(canvas, cx, cy, radius, angle, gap, s, false);
}

// An extent of 0 switches the length limit of Arctext3 off.
void TfontMan::Arctext2(TCanvas& canvas, int cx, int cy, double radius, double angle, double gap, const std::string& s,
                        bool invert) {
  Arctext3(canvas, cx, cy, radius, angle, gap, 0, s, invert);
}

// This form goes through arcCharacters and not Arctext3, so spaces have their own width and no
// kerning is applied.
void TfontMan::ArcText(TCanvas& canvas, int cx, int cy, double radius, double angle, double gap, const std::string& s,
                       bool invert) {
  Arctext(canvas, cx, cy, radius, angle, gap, s, "", "", invert);
}

void TfontMan::arcCharacters(TCanvas& canvas, const ArcPlace& arc, const std::vector<int>& gapPx, const std::string& s,
                             const ArcPrefix& before) {
  const int cx = arc.cx, cy = arc.cy;
  const double radius = arc.radius;
  double angle = arc.angle;
  const bool invert = arc.invert;
  const std::string &prefix = before.text, &prefixfont = before.font;
  const int prefixGap = before.gap;
  std::vector<std::string> chars = utf8Characters(s), pre = utf8Characters(prefix);
  std::string textFont = canvas.font.name;
  // the arc's length: the text, the prefix in its own font, and the gaps between them
  double length = canvas.textWidth(s);
  for (int g : gapPx) length += g;
  int firstWidth = chars.empty() ? 0 : canvas.textWidth(chars[0]);
  if (!pre.empty()) {
    canvas.font.name = prefixfont;
    // Every prefix character is followed by a gap, the last one too, which separates the prefix
    // from the text.
    length += canvas.textWidth(prefix) + static_cast<double>(pre.size()) * prefixGap;
    firstWidth = canvas.textWidth(pre[0]);
    canvas.font.name = textFont;
  }
  while (angle > M_PI) angle -= 2 * M_PI;
  bool clockwise = (std::fabs(angle) <= M_PI / 2 && !invert) || (std::fabs(angle) > M_PI / 2 && invert);
  double sign = clockwise ? 1 : -1;
  // The centre of the first character: half the arc back from the middle, then half a character
  // forward. Radius 100, length 60 and a first width of 10 give angle - 0.30 + 0.05 when
  // clockwise.
  double bearing = angle - sign * length / (2 * radius) + sign * firstWidth / (2 * radius);
  canvas.setTextAlign(TA_CENTER);
  // a circle of no radius has no length to set text along: every bearing would divide by zero
  if (radius == 0) return;
  // Sets one character at the running bearing and moves on by its width and gap. The width comes
  // from the canvas's font, so the prefix font must be selected while its characters are placed.
  auto place = [&](const std::string& ch, int gap) {
    double px = cx + roundi(std::sin(bearing) * radius), py = cy - roundi(std::cos(bearing) * radius);
    inFrame(canvas, rotation(clockwise ? bearing : bearing + M_PI, px, py), [&] { VCentredText(canvas, 0, 0, ch); });
    bearing += sign * (canvas.textWidth(ch) + gap) / radius;
  };
  if (!pre.empty()) {
    canvas.font.name = prefixfont;
    for (const std::string& ch : pre) place(ch, prefixGap);
    canvas.font.name = textFont;
  }
  for (size_t i = 0; i < chars.size(); ++i) place(chars[i], i < gapPx.size() ? gapPx[i] : 0);
}

void TfontMan::Arctext(TCanvas& canvas, int cx, int cy, double radius, double angle, double gap, const std::string& s,
                       const std::string& prefix, const std::string& prefixfont, bool invert) {
  size_t n = utf8Characters(s).size();
  int g = roundi(fontSizeOf(canvas.font) * gap);
  // The test for 0 matters because n is unsigned: n - 1 would wrap to a huge count for an empty
  // text.
  std::vector<int> gaps(n > 0 ? n - 1 : 0, g);
  arcCharacters(canvas, {cx, cy, radius, angle, invert}, gaps, s, {prefix, prefixfont, g});
}

void TfontMan::Arctext(TCanvas& canvas, int cx, int cy, double radius, double angle, const std::vector<double>& gaps,
                       const std::string& s, bool invert) {
  size_t n = utf8Characters(s).size();
  int size = fontSizeOf(canvas.font);
  std::vector<int> px;
  // a pair beyond the end of a short gap list gets no gap rather than a value read past it
  for (size_t i = 0; i + 1 < n; ++i) px.push_back(i < gaps.size() ? roundi(size * gaps[i]) : 0);
  arcCharacters(canvas, {cx, cy, radius, angle, invert}, px, s, {});
}

// Finds the point on the baseline under the middle of the text from the anchor and justification,
// then draws there in a frame turned clockwise by the angle in radians. Left and top at (100,
// 100), angle 0, width 60 and height 10 give (130, 110).
void TfontMan::AngleText(TCanvas& canvas, int cx, int cy, int hjustify, int vjustify, double angle, double gapPercent,
                         const std::string& s) {
  canvas.setTextAlign(TA_BASELINE | TA_CENTER);
  canvas.setBkMode(TRANSPARENT);
  // The spacing is set before the width is measured, so the total includes it.
  fontSpace(canvas, roundi(gapPercent));
  double total = canvas.textWidth(s);
  double h = VisualFontHeight(canvas);
  double sn = std::sin(angle), cs = std::cos(angle);
  double ax = cx, ay = cy;
  // The moves follow the text's own downward direction, (-sn, cs). For values other than 0 and
  // TA_CENTER the anchor is on the baseline already.
  if (vjustify == 0) {
    ax = cx - sn * h;
    ay = cy + cs * h;
  } else if (vjustify == TA_CENTER) {
    ax = cx - sn * h / 2;
    ay = cy + cs * h / 2;
  }
  if (hjustify == 0) {
    ax += total / 2 * cs;
    ay += total / 2 * sn;
  } else if (hjustify == TA_RIGHT) {
    ax -= total / 2 * cs;
    ay -= total / 2 * sn;
  }
  inFrame(canvas, rotation(angle, ax, ay), [&] { canvas.textOut(0, 0, s); });
  // The spacing ends at 0 and not at the caller's former value.
  canvas.setTextCharacterExtra(0);
}
