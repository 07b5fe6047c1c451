#include "raster/r_bmSmooth.h"

#include "platform/p_canvas.h"
#include "raster/r_BitBase.h"
#include "raster/r_ColourBase.h"
#include "raster/r_base_bitmap.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>

// ---------------------------------------------------------------- TmaskBase

void TmaskBase::clear(maskRec& r) {
  bool vector = r.isVector;
  r = maskRec{};
  r.isVector = vector;
}

void TmaskBase::clear() {
  clear(m);
  pt0 = nullptr;
}

bool TmaskBase::maskUsed() const {
  return fmono || onPixel || m.grey || m.whiteIsTransparent || m.opacity < 100 || m.intensity < 100 ||
         m.monoColour > 0;
}

void TmaskBase::start() {
  auto split = [](TColor c, int& r, int& g, int& b) {
    if (c > 0) {
      r = GetRValue(c);
      g = GetGValue(c);
      b = GetBValue(c);
    } else {
      r = g = b = -1;
    }
  };
  split(m.monoColour, mr, mg, mb);
  split(m.outMonoColour, mor, mog, mob);
  // the mask's canvas may have drawn since the last draw: its bits are taken afresh
  pt0 = nullptr;
}

bool TmaskBase::isWhite(int32_t col, int32_t row) {
  if (!fmono && !onPixel) return true;
  if (onPixel) {
    pendingCol = col;
    pendingRow = row;
    onPixel(this);
    return pendingWhite;
  }
  if (!pt0) {
    // the bits, brought up to date with the mask's canvas row by row
    const int32_t h = fmono->height();
    for (int32_t r = 0; r < h; ++r) pt0 = fmono->getRow(r);
    rowL = fmono->rowL;
  }
  // positions beyond the mask are outside
  if (!pt0 || !fmono->inRange(col, row)) return false;
  return pt0[static_cast<size_t>(fmono->height() - 1 - row) * rowL + (col >> 3)] & (0x80 >> (col & 7));
}

void TmaskBase::ProcessPixel(int32_t col, int32_t row, uint8_t currentR, uint8_t currentG, uint8_t currentB,
                             uint8_t& r, uint8_t& g, uint8_t& b) {
  if (m.whiteIsTransparent && r >= m.whiteLimit && g >= m.whiteLimit && b >= m.whiteLimit) {
    r = currentR;
    g = currentG;
    b = currentB;
    return;
  }
  // grey, or tinted so that black becomes the tint and white stays white
  auto greying = [&](int tr, int tg, int tb) {
    int grey = (r + g + b) / 3;
    if (tr < 0) {
      r = g = b = static_cast<uint8_t>(grey);
      return;
    }
    auto tint = [grey](int t) { return static_cast<uint8_t>(std::min(255, roundEven((255 - t) * grey / 255.0 + t))); };
    r = tint(tr);
    g = tint(tg);
    b = tint(tb);
  };
  auto washing = [&](int p) {
    auto wash = [p](uint8_t v) { return static_cast<uint8_t>(std::clamp(roundEven(255 + p * (v - 255) / 100.0), 0, 255)); };
    r = wash(r);
    g = wash(g);
    b = wash(b);
  };
  int opacity;
  bool masked = fmono || onPixel;
  if (!masked || isWhite(col, row)) {
    if (m.grey || m.monoColour > 0) greying(mr, mg, mb);
    if (m.intensity < 100 && (masked || !m.isVector)) washing(m.intensity);
    opacity = m.opacity;
  } else {
    if (m.outergrey) greying(mor, mog, mob);
    if (m.outerIntensity < 100) washing(m.outerIntensity);
    opacity = m.outerOpacity;
  }
  if (opacity < 100) {
    auto mix = [opacity](uint8_t cur, uint8_t v) {
      return static_cast<uint8_t>(std::clamp(roundEven(cur + opacity * (v - cur) / 100.0), 0, 255));
    };
    r = mix(currentR, r);
    g = mix(currentG, g);
    b = mix(currentB, b);
  }
}

// ---------------------------------------------------------------- TbmSmooth

// Where a drawing goes: always a canvas; with direct row access also the raster's rows.
struct TbmSmooth::Target {
  TCanvas* canvas = nullptr;
  TDIBSection* rows = nullptr;
};

// What is drawn: a 24-bit picture, or raw rows top-down; the sourceWidth × sourceHeight part.
struct TbmSmooth::Source {
  const TDIBSection* dib = nullptr;
  const uint8_t* buf = nullptr;
  int rowL = 0;
  int width = 0, height = 0;
  const uint8_t* row(int r) const { return dib ? dib->scanLine(r) : buf + static_cast<int64_t>(r) * rowL; }
};

TbmSmooth::TbmSmooth()
    : temp2(std::make_unique<TDIBSection>()), temp(std::make_unique<TDIBSection>()),
      fmask(std::make_unique<TmaskBase>()) {}

TbmSmooth::~TbmSmooth() = default;

namespace {
void grow(TDIBSection& d, int w, int h) {
  if (d.width() < w || d.height() < h) d.setSize(std::max(d.width(), w), std::max(d.height(), h));
}
}  // namespace

void TbmSmooth::smoothSample(const uint8_t* const* rows, int sourceWidth, int sourceHeight, double x, double y,
                             uint8_t& r, uint8_t& g, uint8_t& b) {
  auto xi = static_cast<int>(std::trunc(x));
  auto yi = static_cast<int>(std::trunc(y));
  double fx = x - xi, fy = y - yi;
  const struct {
    int c, r;
    double w;
  } n[4] = {{xi, yi, (1 - fx) * (1 - fy)}, {xi + 1, yi, fx * (1 - fy)}, {xi, yi + 1, (1 - fx) * fy}, {xi + 1, yi + 1, fx * fy}};
  double sum[3] = {0, 0, 0}, weights = 0;
  for (const auto& s : n) {
    if (s.c < 0 || s.r < 0 || s.c >= sourceWidth || s.r >= sourceHeight || s.w <= 0) continue;
    const uint8_t* p = rows[s.r] + s.c * 3;
    sum[0] += p[0] * s.w;
    sum[1] += p[1] * s.w;
    sum[2] += p[2] * s.w;
    weights += s.w;
  }
  if (weights <= 0) {
    r = g = b = 255;
    return;
  }
  b = static_cast<uint8_t>(std::min(255, roundEven(sum[0] / weights)));
  g = static_cast<uint8_t>(std::min(255, roundEven(sum[1] / weights)));
  r = static_cast<uint8_t>(std::min(255, roundEven(sum[2] / weights)));
}

void TbmSmooth::doDraw(Target& t, const TRect& target, const Source& s) {
  if (s.width == 0) {
    log("source width is zero");
    return;
  }
  // A source without rows (or of a negative size) has nothing to draw: the unscaled mask
  // pass would lay scratch pixels over the target, and the rows of a negative size cannot be
  // collected.
  if (s.width < 0 || s.height <= 0) return;
  setproc("doDraw");
  log("doDraw");
  TmaskBase& mk = *fmask;
  mk.start();
  mk.target = target;
  bool useMask = mk.maskUsed();
  log("doDraw a");
  int w = target.width(), h = target.height();
  TDIBSection& out = t.canvas->target();
  // Only the part of the target that the raster shows is worked out. A picture reaching past
  // the left edge keeps its place, its columns left of the edge cut off: copied to column 0
  // from its first column it would show shifted by the part that lies off the raster.
  TRect vis = clippedTo(target, TRect{0, 0, out.width(), out.height()});
  if (w <= 0 || h <= 0 || vis.isEmpty()) {
    setproc("");
    return;
  }
  int vw = vis.width(), vh = vis.height();

  // the display settings over temp2, which holds the visible part of the target at (0, 0)
  auto maskPass = [&]() {
    for (int y = 0; y < vh; ++y) {
      uint8_t* p = temp2->scanLine(y);
      uint8_t* d = t.rows ? t.rows->scanLine(vis.top + y) + vis.left * 3 : nullptr;
      for (int x = 0; x < vw; ++x, p += 3) {
        uint8_t r = p[2], g = p[1], b = p[0];
        uint8_t cr = 255, cg = 255, cb = 255;
        if (d) {
          cb = d[x * 3];
          cg = d[x * 3 + 1];
          cr = d[x * 3 + 2];
        }
        mk.ProcessPixel(vis.left + x - mk.viewBox.left, vis.top + y - mk.viewBox.top, cr, cg, cb, r, g, b);
        uint8_t* o = d ? d + x * 3 : p;
        o[0] = b;
        o[1] = g;
        o[2] = r;
      }
    }
    if (!t.rows) t.canvas->stretchDraw(vis, *temp2, TRect{0, 0, vw, vh}, false);
  };
  // the source copied into a raster of its own, for the platform's stretch
  auto sourceRaster = [&]() -> const TDIBSection& {
    if (s.dib) return *s.dib;
    grow(*temp, s.width, s.height);
    for (int r = 0; r < s.height; ++r) std::memcpy(temp->scanLine(r), s.row(r), static_cast<size_t>(s.width) * 3);
    return *temp;
  };

  if (w == s.width) {
    // unscaled
    seterr("a");
    log("doDraw aa");
    int rows = std::min(h, s.height);
    int top = std::max(vis.top, target.top), bottom = std::min(vis.bottom, target.top + rows);
    if (useMask) {
      seterr("a1");
      grow(*temp2, vw, vh);
      for (int y = 0; y < vh; ++y) {
        int sr = vis.top + y - target.top;
        uint8_t* p = temp2->scanLine(y);
        if (sr < rows) std::memcpy(p, s.row(sr) + (vis.left - target.left) * 3, static_cast<size_t>(vw) * 3);
        else std::memset(p, 255, static_cast<size_t>(vw) * 3);
      }
      maskPass();
    } else if (s.dib) {
      // a picture is drawn whole at the target's corner
      seterr("a2");
      t.canvas->draw(target.left, target.top, *s.dib);
    } else if (t.rows) {
      seterr("a2");
      for (int y = top; y < bottom; ++y)
        std::memcpy(t.rows->scanLine(y) + vis.left * 3, s.row(y - target.top) + (vis.left - target.left) * 3,
                    static_cast<size_t>(vw) * 3);
    } else {
      // no direct row access: the rows go through temp2 onto the canvas
      seterr("a2");
      grow(*temp2, s.width, rows);
      for (int r = 0; r < rows; ++r) std::memcpy(temp2->scanLine(r), s.row(r), static_cast<size_t>(s.width) * 3);
      t.canvas->stretchDraw(TRect{target.left, target.top, target.left + s.width, target.top + rows}, *temp2,
                            TRect{0, 0, s.width, rows}, false);
    }
    setproc("");
    return;
  }
  seterr("f2a");
  seterr("f2 " + std::to_string(w) + " " + std::to_string(s.width) + " " + Tos::DoubleToStringUK(4, multiplyLimit) +
         (s.dib ? " yes" : " no"));
  if (!forceNotSmooth && static_cast<double>(w) / s.width > multiplyLimit) {
    // enlarged beyond the limit: resampled bilinearly so that pixels do not show as blocks
    seterr("g");
    log("doDraw c");
    seterr("g0");
    grow(*temp2, vw, vh);
    std::vector<const uint8_t*> rows(static_cast<size_t>(s.height));
    for (int r = 0; r < s.height; ++r) rows[static_cast<size_t>(r)] = s.row(r);
    seterr("g1");
    // the target pixel (x, y) reads the source at (x / width × sourceWidth, y / height ×
    // sourceHeight); the columns' positions are the same for every row
    std::vector<double> srcX(static_cast<size_t>(vw));
    for (int x = 0; x < vw; ++x)
      srcX[static_cast<size_t>(x)] = static_cast<double>(vis.left + x - target.left) / w * s.width;
    for (int y = 0; y < vh; ++y) {
      int ty = vis.top + y;
      uint8_t* p = temp2->scanLine(y);
      const uint8_t* d = t.rows ? t.rows->scanLine(ty) + vis.left * 3 : nullptr;
      const double srcY = static_cast<double>(ty - target.top) / h * s.height;
      for (int x = 0; x < vw; ++x, p += 3) {
        int tx = vis.left + x;
        uint8_t r, g, b;
        smoothSample(rows.data(), s.width, s.height, srcX[static_cast<size_t>(x)], srcY, r, g, b);
        if (useMask) {
          uint8_t cr = 255, cg = 255, cb = 255;
          if (d) {
            cb = d[x * 3];
            cg = d[x * 3 + 1];
            cr = d[x * 3 + 2];
          }
          mk.ProcessPixel(tx - mk.viewBox.left, ty - mk.viewBox.top, cr, cg, cb, r, g, b);
        }
        p[0] = b;
        p[1] = g;
        p[2] = r;
      }
    }
    seterr("g2");
    t.canvas->stretchDraw(vis, *temp2, TRect{0, 0, vw, vh}, false);
  } else {
    // the platform's stretch: halftone, or colour-on-colour when smoothing is off
    seterr("b");
    log("doDraw b");
    bool halftone = !forceNotSmooth;
    const TDIBSection& src = sourceRaster();
    TRect part{0, 0, s.width, s.height};
    if (useMask) {
      seterr("b1");
      grow(*temp2, vw, vh);
      TCanvas& tc = temp2->canvas();
      tc.setHalftone(halftone);
      tc.stretchDraw(TRect{target.left - vis.left, target.top - vis.top, target.left - vis.left + w,
                           target.top - vis.top + h},
                     src, part, halftone);
      maskPass();
    } else {
      seterr("b2");
      t.canvas->setHalftone(halftone);
      t.canvas->stretchDraw(target, src, part, halftone);
    }
  }
  setproc("");
}

void TbmSmooth::Draw(TCanvas& canvas, const TRect& target, const TDIBSection& source, int sourceWidth,
                     int sourceHeight) {
  Target t{&canvas, nullptr};
  Source s{&source, nullptr, 0, std::min(sourceWidth, source.width()), std::min(sourceHeight, source.height())};
  doDraw(t, target, s);
}

void TbmSmooth::Draw(TDIBSection& bm24, const TRect& target, const TDIBSection& source, int sourceWidth,
                     int sourceHeight) {
  Target t = suppliedCanvas ? Target{suppliedCanvas, nullptr} : Target{&bm24.canvas(), &bm24};
  Source s{&source, nullptr, 0, std::min(sourceWidth, source.width()), std::min(sourceHeight, source.height())};
  doDraw(t, target, s);
}

void TbmSmooth::Draw(TDIBSection& bm24, const TRect& target, const uint8_t* sourceBuf, int sourceRowL,
                     int sourceWidth, int sourceHeight) {
  // no rows to read from: nothing to draw
  if (!sourceBuf) return;
  Target t = suppliedCanvas ? Target{suppliedCanvas, nullptr} : Target{&bm24.canvas(), &bm24};
  Source s{nullptr, sourceBuf, sourceRowL, sourceWidth, sourceHeight};
  doDraw(t, target, s);
}

void TbmSmooth::Draw(Tbm24& bm, const TRect& target, const uint8_t* sourceBuf, int sourceRowL, int sourceWidth,
                     int sourceHeight) {
  // no rows to read from: nothing to draw
  if (!sourceBuf) return;
  Target t{suppliedCanvas, nullptr};
  if (!suppliedCanvas) {
    if (!bm.hasPixels()) return;
    t = Target{&bm.cv(), &bm.bitmap()};
  }
  Source s{nullptr, sourceBuf, sourceRowL, sourceWidth, sourceHeight};
  doDraw(t, target, s);
}

void TbmSmooth::Draw(TDIBSection& baseBm, const TDIBSection& bm, int left, int top) {
  TmaskBase& mk = *fmask;
  mk.start();
  if (!mk.maskUsed()) {
    baseBm.canvas().draw(left, top, bm);
    return;
  }
  for (int y = 0; y < bm.height(); ++y) {
    int ty = top + y;
    if (ty < 0 || ty >= baseBm.height()) continue;
    const uint8_t* s = bm.scanLine(y);
    uint8_t* d = baseBm.scanLine(ty);
    for (int x = 0; x < bm.width(); ++x) {
      int tx = left + x;
      if (tx < 0 || tx >= baseBm.width()) continue;
      uint8_t* p = d + tx * 3;
      uint8_t r = s[x * 3 + 2], g = s[x * 3 + 1], b = s[x * 3];
      mk.ProcessPixel(tx - mk.viewBox.left, ty - mk.viewBox.top, p[2], p[1], p[0], r, g, b);
      p[0] = b;
      p[1] = g;
      p[2] = r;
    }
  }
}

void TbmSmooth::FadeRect(TDIBSection& baseBm, const TRect& box, TColor colour, double percent) {
  const int c[3] = {GetBValue(colour), GetGValue(colour), GetRValue(colour)};
  int right = std::min(box.right, baseBm.width() - 1), bottom = std::min(box.bottom, baseBm.height() - 1);
  for (int y = std::max(box.top, 0); y <= bottom; ++y) {
    uint8_t* p = baseBm.scanLine(y);
    for (int x = std::max(box.left, 0); x <= right; ++x)
      for (int k = 0; k < 3; ++k) {
        uint8_t& v = p[x * 3 + k];
        v = static_cast<uint8_t>(std::clamp(roundEven(v + (c[k] - v) * percent / 100.0), 0, 255));
      }
  }
}
