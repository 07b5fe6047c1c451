#include "raster/r_Font.h"

#include "platform/p_canvas.h"
#include "platform/p_fonts.h"
#include "platform/p_strings.h"

#include <algorithm>

std::unique_ptr<TfontMan> fontman;

TfontMan::TfontMan() : ffonts(std::make_unique<TStringList>()) {
  std::vector<std::string> names = installedFontFamilies();
  for (const std::string& n : names)
    if (!n.empty() && n[0] != '@') ffonts->add(n);
  ffonts->sort();
  ffontId.resize(static_cast<size_t>(ffonts->count()));
  recs_.resize(static_cast<size_t>(ffonts->count()));
  for (int i = 0; i < ffonts->count(); ++i) {
    ffontId[static_cast<size_t>(i)] = fontIdOf((*ffonts)[i]);
    if ((*ffonts)[i] == "Arial") arialID = ffontId[static_cast<size_t>(i)];
  }
  if (installed("Open Sans")) fsans = "Open Sans";
  else if (installed("Lato")) fsans = "Lato";
  else fsans = "Tahoma";
  antiAlias = true;
}

TfontMan::~TfontMan() = default;

int32_t TfontMan::fontIdOf(const std::string& name) {
  std::string s = name.substr(0, 255);
  if (s.empty()) return 0;
  uint32_t hash = 0;
  uint64_t sum = 0;
  for (size_t i = 0; i < s.size(); ++i)
    sum += static_cast<uint64_t>((7 * (i + 1)) % 37) * static_cast<unsigned char>(s[i]);
  hash = static_cast<uint32_t>(sum % 65535);
  uint32_t id = static_cast<unsigned char>(s.front()) + 256u * static_cast<unsigned char>(s.back()) + 65536u * hash;
  return static_cast<int32_t>(id);
}

bool TfontMan::installed(const std::string& name) const { return ffonts->indexOf(name) >= 0; }

int32_t TfontMan::fontID(const std::string& fontname) const {
  if (fontname == "Arial") return arialID;
  int i = ffonts->indexOf(fontname);
  return i < 0 ? arialID : ffontId[static_cast<size_t>(i)];
}

std::string TfontMan::getFontName(const std::string& name) const {
  if (installed(name)) return name;
  for (const char* suffix : {" Regular", " Rg"}) {
    int i = ffonts->indexOf(name + suffix);
    if (i >= 0) return (*ffonts)[i];
  }
  for (int i = 0; i < ffonts->count(); ++i)
    if (!name.empty() && (*ffonts)[i].compare(0, name.size(), name) == 0) return (*ffonts)[i];
  if (installed("Arial")) return "Arial";
  return ffonts->count() > 0 ? (*ffonts)[0] : std::string("Arial");
}

namespace {
// The box of the pixels that the text "s" inks, drawn at 100 points from the top left.
TRect inkBox(TDIBSection& bm, const std::string& fontname, const std::string& s, int dpi) {
  bm.fill(clWhite);
  TCanvas& cv = bm.canvas();
  cv.font.name = fontname;
  cv.font.color = clBlack;
  cv.font.styles = 0;
  cv.font.orientation = 0;
  cv.font.setSize(100, dpi);
  cv.setTextAlign(TA_LEFT | TA_TOP);
  cv.setBkMode(TRANSPARENT);
  cv.brush.style = TBrushStyle::bsClear;
  cv.textOut(0, 0, s);
  TRect box{bm.width(), bm.height(), 0, 0};
  for (int y = 0; y < bm.height(); ++y) {
    const uint8_t* row = bm.scanLine(y);
    for (int x = 0; x < bm.width(); ++x) {
      const uint8_t* p = row + x * 3;
      if (p[0] < 128 || p[1] < 128 || p[2] < 128) {
        box.left = std::min(box.left, x);
        box.right = std::max(box.right, x + 1);
        box.top = std::min(box.top, y);
        box.bottom = std::max(box.bottom, y + 1);
      }
    }
  }
  if (box.isEmpty()) return TRect{};
  return box;
}
}  // namespace

TfontRec TfontMan::measure(const std::string& fontname) {
  if (!fontsAvailable()) return TfontRec{0.25, 0, 0, 0, 1};
  if (!refbm) refbm = std::make_unique<TDIBSection>(400, 300);
  TRect arialA = inkBox(*refbm, "Arial", "A", dpi);
  TRect arialM = inkBox(*refbm, "Arial", "m", dpi);
  TRect a = inkBox(*refbm, fontname, "A", dpi);
  TRect m = arialM;
  double factor = 1;
  if (!a.isEmpty()) {
    factor = a.height() > 0 ? (arialA.height() / 100.0) / (a.height() / 100.0) : 1;
    m = inkBox(*refbm, fontname, "m", dpi);
  } else {
    a = arialA;   // a font without outlines is measured as Arial
  }
  TfontRec r;
  r.height = factor;
  r.top = a.top / 100.0;
  r.baseline = a.bottom / 100.0;
  r.pttomm = a.height() / (dpi * 100 / 25.4);
  r.pttommLower = m.height() / (dpi * 100 / 25.4);
  return r;
}

double TfontMan::fontfactor(const std::string& fontname, double& topgap, double& pttommLower, double& pttomm,
                            double& baseline) {
  int i = ffonts->indexOf(fontname);
  TfontRec r;
  if (i >= 0 && recs_[static_cast<size_t>(i)]) {
    r = *recs_[static_cast<size_t>(i)];
  } else {
    r = measure(fontname);
    if (i >= 0) recs_[static_cast<size_t>(i)] = std::make_unique<TfontRec>(r);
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

void TfontMan::VCentredText(TCanvas& canvas, int x, const std::string& text, int y1, int y2) {
  int mid = (y1 + y2) / 2;
  int saved = canvas.textAlign();
  canvas.setTextAlign(TA_LEFT | TA_TOP);
  int h = canvas.textHeight(text);
  canvas.textOut(x, mid - h / 2, text);
  canvas.setTextAlign(saved);
}
