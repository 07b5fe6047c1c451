#include "basemap/win_bmp.h"

#include "platform/p_canvas.h"
#include "platform/p_clipboard.h"
#include "platform/p_files.h"
#include "platform/p_imageio.h"
#include "services/r_base_stream.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace {
void put16(std::string& s, uint16_t v) {
  s += static_cast<char>(v & 255);
  s += static_cast<char>(v >> 8);
}
void put32(std::string& s, uint32_t v) {
  put16(s, static_cast<uint16_t>(v & 0xFFFF));
  put16(s, static_cast<uint16_t>(v >> 16));
}
}  // namespace

Tbmp::Tbmp() : Tbmp(50, 50) {}
Tbmp::Tbmp(int width, int height) : fbm(std::make_unique<TDIBSection>()) { resize(width, height); }
Tbmp::Tbmp(const std::string& filename) : fbm(std::make_unique<TDIBSection>()) { loadfromfile(filename); }
Tbmp::~Tbmp() = default;

void Tbmp::resize(int width, int height) {
  if (width <= 0 || height <= 0) return;
  if (width == fbm->width() && height == fbm->height()) return;
  fbm->setSize(width, height);
}

TCanvas& Tbmp::dc() { return fbm->canvas(); }
int Tbmp::width() const { return fbm->width(); }
int Tbmp::height() const { return fbm->height(); }
int Tbmp::rowLength() const { return fbm->stride(); }

void Tbmp::fillblack(const TRect& box) {
  TCanvas& c = dc();
  c.brush.style = TBrushStyle::bsSolid;
  c.brush.color = clBlack;
  c.fillRect(box);
}
void Tbmp::fillblack() { fbm->fill(clBlack); }
void Tbmp::fillwhite() { fbm->fill(clWhite); }

void Tbmp::drawBox(const TRect& source, TCanvas& target, int leftx, int topy) {
  target.stretchDraw(TRect{leftx, topy, leftx + source.width(), topy + source.height()}, *fbm, source, false);
}

void Tbmp::drawBox(const TRect& source, TCanvas& target) {
  TRect s{source.left, source.top, source.right + 1, source.bottom + 1};
  target.stretchDraw(s, *fbm, s, false);
}

void Tbmp::draw(TCanvas& target, int x, int y) { target.draw(x, y, *fbm); }

void Tbmp::draw(TCanvas& target, int x, int y, double multiplier) {
  int w = static_cast<int>(std::nearbyint(width() * multiplier)), h = static_cast<int>(std::nearbyint(height() * multiplier));
  target.stretchDraw(TRect{x, y, x + w, y + h}, *fbm, TRect{0, 0, width(), height()}, true);
}

void Tbmp::draw(TCanvas& target, const TRect& box) {
  target.stretchDraw(box, *fbm, TRect{0, 0, width(), height()}, true);
}

void Tbmp::draw(TCanvas& target, const TRect& box, TColor transparentColour) {
  if (box.isEmpty() || width() <= 0) return;
  TDIBSection& t = target.target();
  for (int y = std::max(box.top, 0); y < std::min(box.bottom, t.height()); ++y)
    for (int x = std::max(box.left, 0); x < std::min(box.right, t.width()); ++x) {
      int sx = (x - box.left) * width() / box.width(), sy = (y - box.top) * height() / box.height();
      TColor c = fbm->pixel(sx, sy);
      if (c != transparentColour) t.setPixel(x, y, c);
    }
}

void Tbmp::DrawTransparent(const TRect& box, TColor transColour, const TpixelEvent& onPixel) {
  TRect b{std::max(box.left, 0), std::max(box.top, 0), std::min(box.right, width()), std::min(box.bottom, height())};
  for (int r = b.top; r < b.bottom; ++r)
    for (int c = b.left; c < b.right; ++c) {
      if (fbm->pixel(c, r) == transColour) continue;
      sCol = c;
      sRow = r;
      sBgr = getPx(c, r);
      if (onPixel) onPixel(this);
    }
}

void Tbmp::DrawTransparent(TColor transColour, const TpixelEvent& onPixel) {
  DrawTransparent(TRect{0, 0, width(), height()}, transColour, onPixel);
}

void Tbmp::drawTransparent(Tbmp& target, TColor transColour, int left, int top, int opacity) {
  for (int r = 0; r < height(); ++r)
    for (int c = 0; c < width(); ++c) {
      if (fbm->pixel(c, r) == transColour || !target.inView(c + left, r + top)) continue;
      Tbgr s = getPx(c, r);
      if (opacity < 100) {
        Tbgr t = target.getPx(c + left, r + top);
        s = Tbgr{fadeByte(t.blue, s.blue, opacity), fadeByte(t.green, s.green, opacity), fadeByte(t.red, s.red, opacity)};
      }
      target.setPx(c + left, r + top, s);
    }
}

bool Tbmp::getPxRGB(int col, int row, uint8_t& r, uint8_t& g, uint8_t& b) {
  if (!inView(col, row)) return false;
  const uint8_t* p = fbm->scanLine(row) + 3 * col;
  b = p[0];
  g = p[1];
  r = p[2];
  ++pxCnt;
  return true;
}

void Tbmp::setPxRGB(int col, int row, uint8_t r, uint8_t g, uint8_t b) { setPx(col, row, Tbgr{b, g, r}); }

Tbgr Tbmp::getPx(int col, int row) {
  uint8_t r, g, b;
  if (!getPxRGB(col, row, r, g, b)) return Tbgr{0, 0, 0};
  return Tbgr{b, g, r};
}

void Tbmp::setPx(int col, int row, Tbgr c) {
  if (!inView(col, row)) return;
  uint8_t* p = fbm->scanLine(row) + 3 * col;
  p[0] = c.blue;
  p[1] = c.green;
  p[2] = c.red;
}

Tbgr Tbmp::getPxd(double col, double row) {
  int c = static_cast<int>(std::floor(col)), r = static_cast<int>(std::floor(row));
  double fx = col - c, fy = row - r;
  Tbgr a = getPx(c, r), b = getPx(c + 1, r), d = getPx(c, r + 1), e = getPx(c + 1, r + 1);
  auto mix = [&](uint8_t p, uint8_t q, uint8_t s, uint8_t t) {
    double v = p * (1 - fx) * (1 - fy) + q * fx * (1 - fy) + s * (1 - fx) * fy + t * fx * fy;
    return static_cast<uint8_t>(std::clamp(static_cast<int>(std::nearbyint(v)), 0, 255));
  };
  return Tbgr{mix(a.blue, b.blue, d.blue, e.blue), mix(a.green, b.green, d.green, e.green), mix(a.red, b.red, d.red, e.red)};
}

uint8_t* Tbmp::getLine(int row) { return inView(0, row) ? fbm->scanLine(row) : nullptr; }

void Tbmp::blend(int col, int row, Tbgr source, int percent) {
  if (!inView(col, row)) return;
  Tbgr t = getPx(col, row);
  setPx(col, row, Tbgr{fadeByte(t.blue, source.blue, percent), fadeByte(t.green, source.green, percent),
                       fadeByte(t.red, source.red, percent)});
}

void Tbmp::blend(TCanvas& target, int x, int y, int percent) {
  blend(target, x, y, percent, TRect{x, y, x + width(), y + height()});
}

void Tbmp::blend(TCanvas& target, int x, int y, int percent, const TRect& clipBox) {
  int alpha = static_cast<int>(std::nearbyint((100 - percent) * 2.55));
  TRect dest{std::max(clipBox.left, x), std::max(clipBox.top, y), std::min(clipBox.right, x + width()),
             std::min(clipBox.bottom, y + height())};
  if (dest.isEmpty()) return;
  target.alphaBlend(dest, *fbm, TRect{dest.left - x, dest.top - y, dest.right - x, dest.bottom - y}, alpha);
}

void Tbmp::blend(Tbmp& target, int x, int y, int percent) {
  for (int r = 0; r < height(); ++r)
    for (int c = 0; c < width(); ++c) {
      if (!target.inView(c + x, r + y)) continue;
      Tbgr s = getPx(c, r), t = target.getPx(c + x, r + y);
      target.setPx(c + x, r + y, Tbgr{fadeByte(s.blue, t.blue, percent), fadeByte(s.green, t.green, percent),
                                      fadeByte(s.red, t.red, percent)});
    }
}

void Tbmp::fade(int percent, bool makeGrey) {
  for (int r = 0; r < height(); ++r) {
    uint8_t* p = fbm->scanLine(r);
    for (int c = 0; c < width(); ++c, p += 3) {
      if (makeGrey) p[0] = p[1] = p[2] = static_cast<uint8_t>((p[0] + p[1] + p[2]) / 3);
      for (int k = 0; k < 3; ++k) p[k] = fadeByte(p[k], 255, percent);
    }
  }
}

void Tbmp::ProcessRgn(const std::vector<TPoint>& points, const std::vector<int>& parts, const TpixelEvent& onPixel) {
  // pixel centres inside by the even-odd rule over every part's edges
  std::vector<std::pair<TPoint, TPoint>> edges;
  size_t at = 0;
  for (int n : parts) {
    for (int i = 0; i < n && at + i < points.size(); ++i)
      edges.emplace_back(points[at + i], points[at + (i + 1) % n]);
    at += static_cast<size_t>(n);
  }
  for (int r = 0; r < height(); ++r) {
    double yc = r + 0.5;
    std::vector<double> xs;
    for (auto& [a, b] : edges) {
      if ((yc < a.y) == (yc < b.y)) continue;
      xs.push_back(a.x + (yc - a.y) * (b.x - a.x) / static_cast<double>(b.y - a.y));
    }
    std::sort(xs.begin(), xs.end());
    for (size_t k = 0; k + 1 < xs.size(); k += 2)
      for (int c = std::max(0, static_cast<int>(std::ceil(xs[k] - 0.5)));
           c < std::min(width(), static_cast<int>(std::ceil(xs[k + 1] - 0.5))); ++c) {
        sCol = c;
        sRow = r;
        sBgr = getPx(c, r);
        if (onPixel) onPixel(this);
        if (sCol >= 0) setPx(c, r, sBgr);
      }
  }
}

void Tbmp::processLine(int x1, int y1, int x2, int y2, const TpixelEvent& onPixel) {
  int steps = std::max(std::abs(x2 - x1), std::abs(y2 - y1));
  for (int i = 0; i <= steps; ++i) {
    sU = steps == 0 ? 0 : static_cast<double>(i) / steps;
    int c = static_cast<int>(std::nearbyint(x1 + (x2 - x1) * sU)), r = static_cast<int>(std::nearbyint(y1 + (y2 - y1) * sU));
    if (!inView(c, r)) continue;
    sCol = c;
    sRow = r;
    sBgr = getPx(c, r);
    if (onPixel) onPixel(this);
    setPx(c, r, sBgr);
  }
}

bool Tbmp::loadfromfile(const std::string& filename) {
  TDIBSection d;
  if (!d.loadImage(filename) || d.empty()) return false;
  fbm->setSize(d.width(), d.height());
  for (int r = 0; r < d.height(); ++r) std::memcpy(fbm->scanLine(r), d.scanLine(r), static_cast<size_t>(d.width()) * 3);
  return true;
}

bool Tbmp::loadFromMem(TMemoryStream& mem) {
  TDIBSection d;
  if (!decodeImage(mem.memory(), static_cast<size_t>(mem.size()), d) || d.empty()) return false;
  fbm->setSize(d.width(), d.height());
  for (int r = 0; r < d.height(); ++r) std::memcpy(fbm->scanLine(r), d.scanLine(r), static_cast<size_t>(d.width()) * 3);
  return true;
}

bool Tbmp::saveToMem(TMemoryStream& mem) {
  if (width() <= 0 || height() <= 0) return false;
  int rowL = rowLength();
  uint32_t image = static_cast<uint32_t>(rowL) * height();
  std::string s;
  put16(s, 19778);
  put32(s, 54 + image);
  put32(s, 0);
  put32(s, 54);
  put32(s, 40);
  put32(s, static_cast<uint32_t>(width()));
  put32(s, static_cast<uint32_t>(height()));
  put16(s, 1);
  put16(s, 24);
  put32(s, 0);
  put32(s, image);
  for (int i = 0; i < 4; ++i) put32(s, 0);
  for (int r = height() - 1; r >= 0; --r) s.append(reinterpret_cast<const char*>(fbm->scanLine(r)), static_cast<size_t>(rowL));
  mem.clear();
  mem.write(s.data(), static_cast<int64_t>(s.size()));
  mem.position = 0;
  return true;
}

bool Tbmp::savetofile(const std::string& filename) {
  TMemoryStream mem;
  return saveToMem(mem) && writeFileAtomic(filename, mem.asString());
}

bool Tbmp::saveToClipboard() { return setClipboardImage(*fbm); }
