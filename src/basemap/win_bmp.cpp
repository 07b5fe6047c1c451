/*
 * Holds a bitmap of 1, 8 or 24 bits a pixel, with its pixel access, blending, drawing, loading and
 * saving. A 24-bit bitmap lives in its raster alone. A palette bitmap starts as packed index rows,
 * bottom row first, and the first call for its raster or canvas expands them into a 24-bit
 * picture. From then on pixel reads and writes use the picture, and pack turns it back into index
 * rows for code that needs them. getPx and setPx hide the two forms from blending, fading and the
 * region walks.
 */
#include "basemap/win_bmp.h"

#include "basemap/a_base.h"

#include "platform/p_bytes.h"
#include "platform/p_canvas.h"
#include "platform/p_clipboard.h"
#include "platform/p_files.h"
#include "platform/p_imageio.h"
#include "platform/p_region.h"
#include "raster/r_bitmapRaw.h"
#include "services/r_base_stream.h"

#include <algorithm>
#include <cmath>
#include <climits>
#include <cstdint>
#include <cstring>

Tbmp::Tbmp() : Tbmp(50, 50) {}
Tbmp::Tbmp(int width, int height) : Tbmp(24, width, height) {}
// The depth and the raster object must be in place before resize runs, because build reads the
// depth to choose the storage and sizes the raster for 24 bits.
Tbmp::Tbmp(int depth, int width, int height) : fdepth(depth), fbm(std::make_unique<TDIBSection>()) { resize(width, height); }
Tbmp::Tbmp(const std::string& filename) : fbm(std::make_unique<TDIBSection>()) { loadfromfile(filename); }
Tbmp::~Tbmp() = default;

std::unique_ptr<Tbmp> Tbmp::createMono(int width, int height) { return std::unique_ptr<Tbmp>(new Tbmp(1, width, height)); }
std::unique_ptr<Tbmp> Tbmp::create8bit(int width, int height) { return std::unique_ptr<Tbmp>(new Tbmp(8, width, height)); }

// A name without a file still gives a bitmap object, not a null pointer, and so does a file that
// cannot be decoded.
std::unique_ptr<Tbmp> Tbmp::createFromResource(const std::string& resourcename) {
  const std::string file = resourceFile(resourcename);
  if (file.empty()) return std::unique_ptr<Tbmp>(new Tbmp(24, 0, 0));
  return std::make_unique<Tbmp>(file);
}

// Asking for the present size returns at once and keeps the pixels, so a caller who wants a blank
// bitmap must fill it. Zero or negative sizes are ignored and leave the bitmap as it was.
void Tbmp::resize(int width, int height) {
  if (width <= 0 || height <= 0) return;
  if (width == fwidth && height == fheight) return;
  build(width, height);
}

void Tbmp::build(int width, int height) {
  fwidth = width;
  fheight = height;
  whitefirst = false;
  isGrey = fdepth == 8;
  if (fdepth == 24) {
    pal.clear();
    bits.clear();
    // a store that cannot be had leaves an empty bitmap rather than rows that are not there
    fbm->setSize(width, height);
    fwidth = fbm->width();
    fheight = fbm->height();
    rowL = fbm->stride();
    return;
  }
  // Rows are padded to a multiple of four bytes, as in a BMP file, which lets loading and saving
  // copy them whole. A width of 10 takes 2 bytes at 1 bit and is padded to 4; at 8 bits it takes
  // 10 and is padded to 12.
  int64_t bytes = fdepth == 1 ? (static_cast<int64_t>(width) + 7) / 8 : width;
  rowL = static_cast<int>((bytes + 3) & ~int64_t(3));
  bits.assign(static_cast<size_t>(rowL) * height, 0);
  if (fdepth == 1) {
    pal = {blackBgr, whiteBgr};
  } else {
    pal.resize(256);
    for (int i = 0; i < 256; ++i) pal[i] = Tbgr{uint8_t(i), uint8_t(i), uint8_t(i)};
  }
  palEntries = pal.size();
  // a picture already in use is rebuilt black, as the rows are
  if (pictureHolds) fbm->setSize(width, height);
}

// For a palette bitmap the first call expands the index rows through the palette; later calls
// return the same picture with what has been drawn on it since. The switch is lasting: only
// loading another image goes back to the rows as the main store.
TDIBSection& Tbmp::raster() {
  if (fdepth != 24 && !pictureHolds) {
    fbm->setSize(fwidth, fheight);
    for (int r = 0; r < fheight; ++r) {
      uint8_t* p = fbm->scanLine(r);
      for (int c = 0; c < fwidth; ++c, p += 3) {
        Tbgr k = pal[static_cast<size_t>(indexAt(c, r))];
        p[0] = k.blue;
        p[1] = k.green;
        p[2] = k.red;
      }
    }
    // Set only after the loop, since indexAt would otherwise read the unfinished picture instead
    // of the rows.
    pictureHolds = true;
  }
  return *fbm;
}

TCanvas& Tbmp::dc() { return raster().canvas(); }

// Gives the palette index from whichever form is current. No range check is made here, so callers
// test the position first. With a picture held, the index is worked out from the colour, so of two
// equal palette entries the first one comes back.
int Tbmp::indexAt(int col, int row) const {
  if (pictureHolds) return indexOfDrawn(fbm->scanLine(row) + 3 * col);
  const uint8_t* line = GetOffset(bits.data(), static_cast<ptrdiff_t>(fheight - 1 - row) * rowL);
  if (fdepth == 8) return line[col];
  return bitset(line[col >> 3], 7 - (col & 7)) ? 1 : 0;
}

void Tbmp::setIndex(int col, int row, int index) {
  if (pictureHolds) {
    Tbgr k = pal[static_cast<size_t>(index)];
    uint8_t* p = fbm->scanLine(row) + 3 * col;
    p[0] = k.blue;
    p[1] = k.green;
    p[2] = k.red;
    return;
  }
  uint8_t* line = GetOffset(bits.data(), static_cast<ptrdiff_t>(fheight - 1 - row) * rowL);
  if (fdepth == 8) {
    line[col] = static_cast<uint8_t>(index);
    return;
  }
  // The leftmost pixel is the highest bit: column 10 lies in byte 1 under mask 0x20.
  uint8_t m = static_cast<uint8_t>(0x80 >> (col & 7));
  if (index) line[col >> 3] |= m;
  else line[col >> 3] &= static_cast<uint8_t>(~m);
}

// At 1 bit the blue byte alone decides, and only 255 counts as white. A grey palette uses the red
// byte directly as the index. Other palettes are searched for the smallest squared distance, the
// lower index winning a tie, and only over palEntries, so that padding entries are not chosen.
int Tbmp::indexOf(Tbgr c) const {
  if (fdepth == 1) return c.blue == 255 ? whiteIndex() : 1 - whiteIndex();
  if (isGrey) return c.red;
  int best = 0, bestD = 1 << 30;
  for (size_t i = 0; i < palEntries; ++i) {
    int db = pal[i].blue - c.blue, dg = pal[i].green - c.green, dr = pal[i].red - c.red;
    int d = db * db + dg * dg + dr * dr;
    if (d < bestD) {
      bestD = d;
      best = static_cast<int>(i);
    }
  }
  return best;
}

// The limit is applied to the sum of the three bytes: three times 128 is 384 and gives white,
// three times 127 is 381 and gives black.
int Tbmp::indexOfDrawn(const uint8_t* p) const {
  // the painter's edge pixels count as white from half brightness, as for masks
  if (fdepth == 1) return p[0] + p[1] + p[2] >= 384 ? whiteIndex() : 1 - whiteIndex();
  return indexOf(Tbgr{p[0], p[1], p[2]});
}

// Brings the index rows up to date with the picture. The flag is lowered so that setIndex writes
// to the rows, and each line's indices are taken straight from the picture meanwhile. It is raised
// again at the end, so the picture stays the main store.
void Tbmp::pack() {
  if (fdepth == 24 || !pictureHolds) return;
  pictureHolds = false;
  std::vector<int> index(static_cast<size_t>(fwidth));
  for (int r = 0; r < fheight; ++r) {
    const uint8_t* p = fbm->scanLine(r);
    for (int c = 0; c < fwidth; ++c, p += 3) index[static_cast<size_t>(c)] = indexOfDrawn(p);
    for (int c = 0; c < fwidth; ++c) setIndex(c, r, index[static_cast<size_t>(c)]);
  }
  pictureHolds = true;
}

void Tbmp::fillblack(const TRect& box) {
  TCanvas& c = dc();
  c.brush.style = TBrushStyle::bsSolid;
  c.brush.color = clBlack;
  c.fillRect(box);
}
void Tbmp::fillblack() { raster().fill(clBlack); }
void Tbmp::fillwhite() { raster().fill(clWhite); }

void Tbmp::drawBox(const TRect& source, TCanvas& target, int leftx, int topy) {
  target.stretchDraw(TRect{leftx, topy, leftx + source.width(), topy + source.height()}, raster(), source, false);
}

// Here the right and bottom of the box are inclusive, unlike in the overload above: 0 to 9 draws
// ten pixels. The box also serves as the place on the target.
void Tbmp::drawBox(const TRect& source, TCanvas& target) {
  TRect s{source.left, source.top, source.right + 1, source.bottom + 1};
  target.stretchDraw(s, raster(), s, false);
}

void Tbmp::draw(TCanvas& target, int x, int y) { target.draw(x, y, raster()); }

void Tbmp::draw(TCanvas& target, int x, int y, double multiplier) {
  int w = static_cast<int>(std::nearbyint(width() * multiplier)), h = static_cast<int>(std::nearbyint(height() * multiplier));
  target.stretchDraw(TRect{x, y, x + w, y + h}, raster(), TRect{0, 0, width(), height()}, true);
}

void Tbmp::draw(TCanvas& target, const TRect& box) {
  target.stretchDraw(box, raster(), TRect{0, 0, width(), height()}, true);
}

// Picks the nearest earlier source pixel for each target pixel and writes straight into the
// canvas's raster, with the box cut to its edges. A 50 wide bitmap in a 100 wide box maps offset
// 99 to column 49.
void Tbmp::draw(TCanvas& target, const TRect& box, TColor transparentColour) {
  if (box.isEmpty() || width() <= 0) return;
  TDIBSection& t = target.target();
  for (int y = std::max(box.top, 0); y < std::min(box.bottom, t.height()); ++y)
    for (int x = std::max(box.left, 0); x < std::min(box.right, t.width()); ++x) {
      int sx = (x - box.left) * width() / box.width(), sy = (y - box.top) * height() / box.height();
      TColor c = getPxi(sx, sy);
      if (!sameColour(c, transparentColour)) t.setPixel(x, y, c);
    }
}

// Hands each pixel that is not of the transparent colour to the callback through sCol, sRow and
// sBgr. Nothing is written back, so changing sBgr in the callback has no effect on the bitmap,
// unlike in ProcessRgn.
void Tbmp::DrawTransparent(const TRect& box, TColor transColour, const TpixelEvent& onPixel) {
  TRect b{std::max(box.left, 0), std::max(box.top, 0), std::min(box.right, width()), std::min(box.bottom, height())};
  for (int r = b.top; r < b.bottom; ++r)
    for (int c = b.left; c < b.right; ++c) {
      Tbgr k = getPx(c, r);
      if (sameColour(rgb(k.red, k.green, k.blue), transColour)) continue;
      sCol = c;
      sRow = r;
      sBgr = k;
      if (onPixel) onPixel(this);
    }
}

void Tbmp::DrawTransparent(TColor transColour, const TpixelEvent& onPixel) {
  DrawTransparent(TRect{0, 0, width(), height()}, transColour, onPixel);
}

// The transparent colour is compared with the source pixel before any fading. From opacity 100 up
// the target is not read and the source colour is stored as it is.
void Tbmp::drawTransparent(Tbmp& target, TColor transColour, int left, int top, int opacity) {
  for (int r = 0; r < height(); ++r)
    for (int c = 0; c < width(); ++c) {
      if (!target.inView(c + left, r + top)) continue;
      Tbgr s = getPx(c, r);
      if (sameColour(rgb(s.red, s.green, s.blue), transColour)) continue;
      if (opacity < 100) {
        Tbgr t = target.getPx(c + left, r + top);
        s = Tbgr{fadeByte(t.blue, s.blue, opacity), fadeByte(t.green, s.green, opacity), fadeByte(t.red, s.red, opacity)};
      }
      target.setPx(c + left, r + top, s);
    }
}

// Outside the bitmap the three outputs are left untouched, which is why getPx supplies black
// itself. Only successful reads are counted in pxCnt.
bool Tbmp::getPxRGB(int col, int row, uint8_t& r, uint8_t& g, uint8_t& b) {
  if (!inView(col, row)) return false;
  if (fdepth == 24) {
    const uint8_t* p = fbm->scanLine(row) + 3 * col;
    b = p[0];
    g = p[1];
    r = p[2];
  } else {
    Tbgr k = pal[static_cast<size_t>(indexAt(col, row))];
    b = k.blue;
    g = k.green;
    r = k.red;
  }
  ++pxCnt;
  return true;
}

void Tbmp::setPxRGB(int col, int row, uint8_t r, uint8_t g, uint8_t b) { setPx(col, row, Tbgr{b, g, r}); }

Tbgr Tbmp::getPx(int col, int row) {
  uint8_t r, g, b;
  if (!getPxRGB(col, row, r, g, b)) return Tbgr{0, 0, 0};
  return Tbgr{b, g, r};
}

// On a palette bitmap the colour is replaced by that of the index indexOf picks, so reading the
// pixel back may give a different colour.
void Tbmp::setPx(int col, int row, Tbgr c) {
  if (!inView(col, row)) return;
  if (fdepth != 24) {
    setIndex(col, row, indexOf(c));
    return;
  }
  uint8_t* p = fbm->scanLine(row) + 3 * col;
  p[0] = c.blue;
  p[1] = c.green;
  p[2] = c.red;
}

uint8_t Tbmp::getPx8(int col, int row) {
  if (fdepth != 8 || !inView(col, row)) return 0;
  return static_cast<uint8_t>(indexAt(col, row));
}

void Tbmp::setPx8(int col, int row, uint8_t index) {
  if (fdepth == 8 && inView(col, row) && index < pal.size()) setIndex(col, row, index);
}

bool Tbmp::isWhite(int col, int row) {
  if (!inView(col, row)) return false;
  if (fdepth == 1) return indexAt(col, row) == whiteIndex();
  Tbgr k = getPx(col, row);
  return k.blue == 255 && k.green == 255 && k.red == 255;
}

void Tbmp::setWhite(int col, int row, bool white) { setPx(col, row, white ? whiteBgr : blackBgr); }

// Mixes the four pixels around a fractional position by their closeness. At column 2.25 on a whole
// row, values 100 and 200 give 0.75 * 100 + 0.25 * 200 = 125. Neighbours outside the bitmap enter
// as black.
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

// Null for a row outside the bitmap. For a palette bitmap the pointer shows the rows as pack
// leaves them at this call; later drawing on the picture reaches them only at the next pack. A
// rebuild or load may move the storage and end the pointer's use.
uint8_t* Tbmp::getLine(int row) {
  if (!inView(0, row)) return nullptr;
  if (fdepth == 24) return fbm->scanLine(row);
  pack();
  return GetOffset(bits.data(), static_cast<ptrdiff_t>(fheight - 1 - row) * rowL);
}

void Tbmp::blend(int col, int row, Tbgr source, int percent) {
  if (!inView(col, row)) return;
  Tbgr t = getPx(col, row);
  setPx(col, row, Tbgr{fadeByte(t.blue, source.blue, percent), fadeByte(t.green, source.green, percent),
                       fadeByte(t.red, source.red, percent)});
}

void Tbmp::blend(TCanvas& target, int x, int y, int percent) {
  blend(target, x, y, percent, TRect{x, y, x + width(), y + height()});
}

// Alpha falls as percent rises: 0 gives 255, 40 gives 153 and 100 gives 0. The clip box is in
// target coordinates, so the source box is shifted by the same cut: x 10 with a clip starting at
// 15 begins at source column 5.
void Tbmp::blend(TCanvas& target, int x, int y, int percent, const TRect& clipBox) {
  int alpha = static_cast<int>(std::nearbyint((100 - percent) * 2.55));
  TRect dest{std::max(clipBox.left, x), std::max(clipBox.top, y), std::min(clipBox.right, x + width()),
             std::min(clipBox.bottom, y + height())};
  if (dest.isEmpty()) return;
  target.alphaBlend(dest, raster(), TRect{dest.left - x, dest.top - y, dest.right - x, dest.bottom - y}, alpha);
}

// Percent weighs the target here, where opacity in drawTransparent weighs the source, because the
// two colours are passed in the opposite order. The mask is read at source positions; pixels it
// does not cover count as not white and are skipped.
void Tbmp::blend(Tbmp& target, int x, int y, int percent, Tbmp* monoMask) {
  for (int r = 0; r < height(); ++r)
    for (int c = 0; c < width(); ++c) {
      if (!target.inView(c + x, r + y)) continue;
      if (monoMask && !monoMask->isWhite(c, r)) continue;
      Tbgr s = getPx(c, r), t = target.getPx(c + x, r + y);
      target.setPx(c + x, r + y, Tbgr{fadeByte(s.blue, t.blue, percent), fadeByte(s.green, t.green, percent),
                                      fadeByte(s.red, t.red, percent)});
    }
}

void Tbmp::fade(int percent, Tbmp* monoMask, bool makeGrey) {
  for (int r = 0; r < height(); ++r)
    for (int c = 0; c < width(); ++c) {
      if (monoMask && !monoMask->isWhite(c, r)) continue;
      const Tbgr k = getPx(c, r);
      Tbgr f{fadeByte(k.blue, 255, percent), fadeByte(k.green, 255, percent), fadeByte(k.red, 255, percent)};
      // The average is cut down to a whole number: 100, 150 and 201 sum to 451 and give 150.
      if (makeGrey) f.blue = f.green = f.red = static_cast<uint8_t>((f.blue + f.green + f.red) / 3);
      setPx(c, r, f);
    }
}

// The new mask starts all black, so only pixels that differ from the transparent colour need
// setting to white. Any mask the caller held before is freed.
void Tbmp::makeMask(TColor transparentColour, std::unique_ptr<Tbmp>& mask) {
  mask = createMono(width(), height());
  if (mask->width() != width() || mask->height() != height()) return;  // an empty bitmap gives an empty mask
  for (int r = 0; r < height(); ++r)
    for (int c = 0; c < width(); ++c)
      if (!sameColour(getPxi(c, r), transparentColour)) mask->setIndex(c, r, mask->whiteIndex());
}

// The parts lie one after another in points, which must hold at least the sum of their counts.
// Each part is closed by the modulo, which joins its last point to its first, so the caller need
// not repeat the first point.
void Tbmp::ProcessRgn(const std::vector<TPoint>& points, const std::vector<int>& parts, const TpixelEvent& onPixel) {
  // pixel centres inside by the even-odd rule over every part's edges
  std::vector<std::pair<TPoint, TPoint>> edges;
  size_t at = 0;
  for (int n : parts) {
    for (int i = 0; i < n; ++i) edges.emplace_back(points.data()[at + i], points.data()[at + (i + 1) % n]);
    at += static_cast<size_t>(n);
  }
  for (int r = 0; r < height(); ++r) {
    double yc = r + 0.5;
    std::vector<double> xs;
    for (auto& [a, b] : edges) {
      // Edges with both ends on the same side of the row's centre line are passed over. That
      // includes horizontal ones, so the division below never meets a zero height. Centres lie at
      // halves and corners at whole numbers, so no corner is ever hit exactly.
      if ((yc < a.y) == (yc < b.y)) continue;
      xs.push_back(a.x + (yc - a.y) * (b.x - a.x) / static_cast<double>(b.y - a.y));
    }
    std::sort(xs.begin(), xs.end());
    // Crossings are taken in pairs, each pair bounding an inside stretch. From 2.3 to 5.7 the
    // columns run from 2 to 5, whose centres 2.5 to 5.5 lie between.
    for (size_t k = 0; k + 1 < xs.size(); k += 2)
      for (int c = std::max(0, static_cast<int>(std::ceil(xs[k] - 0.5)));
           c < std::min(width(), static_cast<int>(std::ceil(xs[k + 1] - 0.5))); ++c) {
        sCol = c;
        sRow = r;
        sBgr = getPx(c, r);
        if (onPixel) onPixel(this);
        // The callback may change sBgr to recolour the pixel, or set sCol negative to leave it
        // unwritten. The write goes to the loop's own position, so other changes to sCol or sRow
        // do not move it.
        if (sCol >= 0) setPx(c, r, sBgr);
      }
  }
}

void Tbmp::ProcessRgn(const TRgn& r, const TpixelEvent& onPixel) {
  for (const TRect& rc : r.rects())
    for (int row = std::max(rc.top, 0); row < std::min(rc.bottom, height()); ++row)
      for (int col = std::max(rc.left, 0); col < std::min(rc.right, width()); ++col) {
        sCol = col;
        sRow = row;
        sBgr = getPx(col, row);
        if (onPixel) onPixel(this);
        if (sCol >= 0) setPx(col, row, sBgr);
      }
}

// Steps along the longer extent, both ends included, with sU running from 0 to 1. From (0,0) to
// (4,2) there are five steps, on rows 0, 0, 1, 2, 2, since halves round to even. A line of no
// length gives one step with sU 0. The pixel is written back whatever the callback does to sCol.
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

// Calls build rather than resize, which would return early when the size is unchanged although the
// depth may not be.
void Tbmp::take24(const TDIBSection& d) {
  fdepth = 24;
  pictureHolds = false;
  build(d.width(), d.height());
  for (int r = 0; r < d.height(); ++r) std::memcpy(fbm->scanLine(r), d.scanLine(r), static_cast<size_t>(d.width()) * 3);
}

// Changes nothing in the bitmap until every check has passed, so a result of other or broken
// leaves the old image whole.
Tbmp::TbmpRead Tbmp::loadBmp(const uint8_t* data, size_t size) {
  // 1-bit and 8-bit uncompressed BMPs keep their depth and palette; anything else is left to
  // the platform's decoder
  if (size < 54 || data[0] != 'B' || data[1] != 'M') return TbmpRead::other;
  uint32_t offset = le32(data + 10), header = le32(data + 14);
  int32_t w = static_cast<int32_t>(le32(data + 18)), h = static_cast<int32_t>(le32(data + 22));
  int bitCount = data[28] | (data[29] << 8);
  uint32_t compression = le32(data + 30), used = le32(data + 46);
  if ((bitCount != 1 && bitCount != 8) || compression != 0) return TbmpRead::other;
  // from here on a broken file is refused rather than left to a decoder that pads it out
  if (header < 40 || header > size - 14) return TbmpRead::broken;
  bool topDown = h < 0;
  // A negative height marks rows stored from the top down. The lowest 32-bit value is refused
  // before std::abs, as it has no positive counterpart.
  if (w <= 0 || h == 0 || h == INT32_MIN || w > 1000000) return TbmpRead::broken;
  h = std::abs(h);
  if (h > 1000000) return TbmpRead::broken;
  size_t entries = size_t(1) << bitCount;
  if (used > 0 && used < entries) entries = used;
  size_t table = 14 + static_cast<size_t>(header);
  if (table + 4 * entries > size) return TbmpRead::broken;
  int64_t rowBytes = ((bitCount == 1 ? (int64_t(w) + 7) / 8 : int64_t(w)) + 3) & ~int64_t(3);
  // The pixel data must begin after the colour table and be present in full. As this comes before
  // build, the file's own size bounds the memory taken for the rows.
  if (offset < table + 4 * entries || offset > size || static_cast<int64_t>(size - offset) < rowBytes * h) return TbmpRead::broken;
  fdepth = bitCount;
  pictureHolds = false;
  fwidth = fheight = 0;
  build(w, h);
  pal.assign(entries, blackBgr);
  for (size_t i = 0; i < entries; ++i) pal[i] = Tbgr{data[table + 4 * i], data[table + 4 * i + 1], data[table + 4 * i + 2]};
  if (bitCount == 1) {
    // A table of one colour gets white as its second, so that index 1 always has an entry.
    if (pal.size() < 2) pal.push_back(whiteBgr);
    whitefirst = pal[0].blue == 255 && pal[0].green == 255 && pal[0].red == 255;
  } else {
    isGrey = pal.size() == 256;
    for (size_t i = 0; isGrey && i < 256; ++i) isGrey = pal[i].blue == i && pal[i].green == i && pal[i].red == i;
    pal.resize(256, blackBgr);  // indices beyond a short table read black
  }
  // Records how many colours came from the file, so that the black padding up to 256 is left out
  // of the nearest-colour search.
  palEntries = std::max<size_t>(entries, fdepth == 1 ? 2 : 1);
  for (int r = 0; r < h; ++r) {
    // file rows bottom-up unless the height was negative; ours bottom-up
    int fileRow = topDown ? h - 1 - r : r;
    // Row length in the file equals rowL for the same width and depth, so whole padded rows are
    // copied. With three rows stored top down, our row 0 comes from file row 2.
    std::memcpy(bits.data() + static_cast<size_t>(r) * rowL, data + offset + static_cast<size_t>(fileRow) * rowBytes,
                static_cast<size_t>(rowL));
  }
  return TbmpRead::read;
}

// A broken palette BMP fails here without trying the general decoder, which takes only what
// loadBmp calls other. On failure the bitmap keeps its former image.
bool Tbmp::loadfromfile(const std::string& filename) {
  std::string bytes;
  if (!readFileBytes(filename, bytes)) return false;
  TbmpRead k = loadBmp(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size());
  if (k != TbmpRead::other) return k == TbmpRead::read;
  TDIBSection d;
  if (!decodeImage(bytes.data(), bytes.size(), d) || d.empty()) return false;
  take24(d);
  return true;
}

bool Tbmp::loadFromMem(TMemoryStream& mem) {
  auto* p = static_cast<const uint8_t*>(mem.memory());
  TbmpRead k = loadBmp(p, static_cast<size_t>(mem.size()));
  if (k != TbmpRead::other) return k == TbmpRead::read;
  TDIBSection d;
  if (!decodeImage(mem.memory(), static_cast<size_t>(mem.size()), d) || d.empty()) return false;
  take24(d);
  return true;
}

bool Tbmp::saveToMem(TMemoryStream& mem) {
  if (width() <= 0 || height() <= 0) return false;
  // Saving reads the index rows, so anything drawn on the picture must be packed into them first.
  pack();
  // the colour table: black and white for 1 bit, the 256 greys for 8 bits
  uint32_t entries = fdepth == 1 ? 2 : fdepth == 8 ? 256 : 0;
  uint32_t image = static_cast<uint32_t>(rowL) * height();
  // The two headers take 14 and 40 bytes and each table entry 4, so the pixels start at 54, 62 or
  // 1078 for 24, 1 or 8 bits.
  uint32_t offset = 54 + 4 * entries;
  std::string s;
  // Written low byte first, this number is the letters B and M that loadBmp looks for.
  appendLE16(s, 19778);
  appendLE32(s, offset + image);
  appendLE32(s, 0);
  appendLE32(s, offset);
  appendLE32(s, 40);
  appendLE32(s, static_cast<uint32_t>(width()));
  appendLE32(s, static_cast<uint32_t>(height()));
  appendLE16(s, 1);
  appendLE16(s, static_cast<uint16_t>(fdepth));
  appendLE32(s, 0);
  appendLE32(s, image);
  for (int i = 0; i < 4; ++i) appendLE32(s, 0);
  for (uint32_t i = 0; i < entries; ++i) {
    const char level = static_cast<char>(fdepth == 1 ? (i == 0 ? 0 : 255) : i);
    s += level;
    s += level;
    s += level;
    s += '\0';
  }
  if (fdepth == 24)
    for (int r = height() - 1; r >= 0; --r) s.append(reinterpret_cast<const char*>(fbm->scanLine(r)), static_cast<size_t>(rowL));
  else
    s.append(reinterpret_cast<const char*>(bits.data()), bits.size());
  // The stream is replaced only once the whole image is built, and is left at its start, ready for
  // reading.
  mem.clear();
  mem.write(s.data(), static_cast<int64_t>(s.size()));
  mem.position = 0;
  return true;
}

// An empty bitmap fails in saveToMem, so no file is written for it.
bool Tbmp::savetofile(const std::string& filename) {
  TMemoryStream mem;
  return saveToMem(mem) && writeFileAtomic(filename, mem.asString());
}

// Going through raster() hands over a 24-bit picture whatever the depth, and leaves a palette
// bitmap holding one.
bool Tbmp::saveToClipboard() { return setClipboardImage(raster()); }
