#include "basemap/r_bmTriangle2.h"
#include "basemap/win_bmTriangle.h"
#include "basemap/win_base.h"
#include "basemap/win_bmp.h"
#include "platform/p_canvas.h"
#include "platform/p_clipboard.h"
#include "platform/p_region.h"
#include "raster/r_base_bitmap.h"
#include "basemap_fixture.h"

#include <gtest/gtest.h>

#include <cmath>
#include <random>

namespace {

// red holds the column and green the row of every source pixel
void codedSource(TDIBSection& s, int w, int h) {
  s.setSize(w, h);
  for (int r = 0; r < h; ++r)
    for (int c = 0; c < w; ++c) {
      uint8_t* p = s.scanLine(r) + 3 * c;
      p[0] = 0;
      p[1] = static_cast<uint8_t>(r);
      p[2] = static_cast<uint8_t>(c);
    }
}

struct Affine {
  // target (x, y) to source (col, row) through the triangle with these corners
  double a, b, c, d, e, f;
  static Affine through(const double x[3], const double y[3], const double u[3], const double v[3]) {
    double det = (x[1] - x[0]) * (y[2] - y[0]) - (x[2] - x[0]) * (y[1] - y[0]);
    auto solve = [&](const double z[3], double& p, double& q, double& r) {
      p = ((z[1] - z[0]) * (y[2] - y[0]) - (z[2] - z[0]) * (y[1] - y[0])) / det;
      q = ((x[1] - x[0]) * (z[2] - z[0]) - (x[2] - x[0]) * (z[1] - z[0])) / det;
      r = z[0] - p * x[0] - q * y[0];
    };
    Affine m{};
    solve(u, m.a, m.b, m.c);
    solve(v, m.d, m.e, m.f);
    return m;
  }
};

double cross(double ax, double ay, double bx, double by, double px, double py) {
  return (bx - ax) * (py - ay) - (by - ay) * (px - ax);
}
// the signed distance in pixels from the point to the triangle's nearest edge (positive inside)
double inside(const double x[3], const double y[3], double px, double py) {
  double s = cross(x[0], y[0], x[1], y[1], x[2], y[2]) > 0 ? 1 : -1, best = 1e300;
  for (int i = 0; i < 3; ++i) {
    int j = (i + 1) % 3;
    double len = std::hypot(x[j] - x[i], y[j] - y[i]);
    best = std::min(best, s * cross(x[i], y[i], x[j], y[j], px, py) / len);
  }
  return best;
}

// Warps into random quadrilaterals and checks every pixel whose centre lies well inside either
// triangle against the inverse affine map of that triangle; margin leaves out edge pixels.
// The pixel warp maps pixel (c, r) itself; the platform's copies map pixel centres, so there
// the position is (c + ½, r + ½) and the source pixel its map less ½.
template <class DrawFn>
void checkRandomQuads(DrawFn draw, double margin, int quads, double centre) {
  std::mt19937 rng(1234);
  std::uniform_real_distribution<double> jitter(-25, 25);
  const int W = 200, H = 150;
  TDIBSection source;
  codedSource(source, W, H);
  int checked = 0;
  for (int q = 0; q < quads; ++q) {
    // a convex-ish quad around a random centre, so both triangles have area
    double cx = 150 + jitter(rng) * 2, cy = 150 + jitter(rng) * 2, sx = 60 + jitter(rng) + 40, sy = 50 + jitter(rng) + 40;
    double x[4] = {cx - sx + jitter(rng), cx + sx + jitter(rng), cx + sx + jitter(rng), cx - sx + jitter(rng)};
    double y[4] = {cy - sy + jitter(rng), cy - sy + jitter(rng), cy + sy + jitter(rng), cy + sy + jitter(rng)};
    Tbm24 target;
    target.setsize(300, 300);
    target.fillAll(Tbgr{255, 255, 255});
    draw(source, target, x, y);
    const double ux[3] = {x[0], x[1], x[3]}, uy[3] = {y[0], y[1], y[3]};
    const double lx[3] = {x[1], x[2], x[3]}, ly[3] = {y[1], y[2], y[3]};
    const double uc[3] = {0, W, 0}, ur[3] = {0, 0, H}, lc[3] = {W, W, 0}, lr[3] = {0, H, H};
    Affine up = Affine::through(ux, uy, uc, ur), low = Affine::through(lx, ly, lc, lr);
    for (int r = 0; r < 300; ++r)
      for (int c = 0; c < 300; ++c) {
        const Affine* m = nullptr;
        if (inside(ux, uy, c + 0.5, r + 0.5) > margin) m = &up;
        else if (inside(lx, ly, c + 0.5, r + 0.5) > margin) m = &low;
        if (!m) continue;
        double px = c + centre, py = r + centre;
        double col = m->a * px + m->b * py + m->c - centre, row = m->d * px + m->e * py + m->f - centre;
        if (col < 0 || row < 0 || col > W - 1 || row > H - 1) continue;
        Tbgr got;
        target.getPixel(c, r, got);
        ASSERT_EQ(got.blue, 0) << "unwritten pixel " << c << "," << r << " quad " << q;
        ASSERT_NEAR(got.red, col, 1.0 + 1e-9) << c << "," << r << " quad " << q;
        ASSERT_NEAR(got.green, row, 1.0 + 1e-9) << c << "," << r << " quad " << q;
        ++checked;
      }
  }
  EXPECT_GT(checked, quads * 1000);
}

class Warp : public BasemapTest {};

}  // namespace

TEST_F(Warp, PixelWarpLandsWhereTheInverseMapsSay) {
  TbmTriangle2 tri;
  checkRandomQuads(
      [&](TDIBSection& source, Tbm24& target, const double* x, const double* y) {
        tri.setBM(&source);
        tri.Draw(target, x[0], y[0], x[1], y[1], x[2], y[2], x[3], y[3]);
      },
      // the triangles are regions of corners rounded to whole pixels
      1.0, 200, 0.0);
  // corners on half pixels round to the even one: the square from 0.5 to 10.5 covers the
  // pixels 0 to 9
  TDIBSection blue(10, 10);
  blue.fill(RGB(0, 0, 255));
  tri.setBM(&blue);
  Tbm24 target;
  target.setsize(20, 20);
  target.fillAll(Tbgr{255, 255, 255});
  tri.Draw(target, 0.5, 0.5, 10.5, 0.5, 10.5, 10.5, 0.5, 10.5);
  Tbgr first, past;
  target.getPixel(0, 5, first);
  target.getPixel(10, 5, past);
  EXPECT_EQ(first.blue, 255);
  EXPECT_EQ(first.red, 0);
  EXPECT_EQ(past.red, 255);
}

TEST_F(Warp, ParallelogramCopiesLandWhereTheInverseMapsSay) {
  TbmTriangle tri;
  tri.withsmoothing = false;
  checkRandomQuads(
      [&](TDIBSection& source, Tbm24& target, const double* x, const double* y) {
        TquadPoint q;
        auto pt = [](double a, double b) { return TPoint{static_cast<int>(std::lround(a)), static_cast<int>(std::lround(b))}; };
        q.p[0] = pt(x[3], y[3]);
        q.p[1] = pt(x[0], y[0]);
        q.p[2] = pt(x[1], y[1]);
        q.p[3] = pt(x[2], y[2]);
        // the test's maps use the rounded corners the copies were given
        double* mx = const_cast<double*>(x);
        double* my = const_cast<double*>(y);
        mx[3] = q.p[0].x; my[3] = q.p[0].y; mx[0] = q.p[1].x; my[0] = q.p[1].y;
        mx[1] = q.p[2].x; my[1] = q.p[2].y; mx[2] = q.p[3].x; my[2] = q.p[3].y;
        tri.drawRect(source, target.cv(), TRect{0, 0, source.width(), source.height()}, q);
      },
      1.5, 200, 0.5);
}

TEST_F(Warp, IdentityQuadCopiesPixelsAndDegenerateDrawsNothing) {
  TDIBSection source;
  codedSource(source, 40, 30);
  TbmTriangle2 tri;
  tri.setBM(&source);
  Tbm24 target;
  target.setsize(40, 30);
  target.fillAll(Tbgr{255, 255, 255});
  tri.Draw(target, 0, 0, 40, 0, 40, 30, 0, 30);
  for (int r = 0; r < 30; ++r)
    for (int c = 0; c < 40; ++c) {
      Tbgr got;
      target.getPixel(c, r, got);
      ASSERT_EQ(got.red, c);
      ASSERT_EQ(got.green, r);
      ASSERT_EQ(got.blue, 0);
    }
  // the same into a bitmap and onto a canvas, each held to its own box
  for (int kind = 0; kind < 2; ++kind) {
    TDIBSection dib(40, 30);
    dib.fill(RGB(255, 255, 255));
    Tbm24 onCanvas;
    onCanvas.setsize(40, 30);
    onCanvas.fillAll(Tbgr{255, 255, 255});
    if (kind == 0) tri.Draw(dib, 0, 0, 40, 0, 40, 30, 0, 30);
    else tri.Draw(onCanvas.cv(), TRect{0, 0, 20, 30}, 0, 0, 40, 0, 40, 30, 0, 30);
    for (int r = 0; r < 30; ++r)
      for (int c = 0; c < 40; ++c) {
        Tbgr got;
        if (kind == 0) {
          const uint8_t* p = dib.scanLine(r) + c * 3;
          got = Tbgr{p[0], p[1], p[2]};
        } else {
          onCanvas.getPixel(c, r, got);
        }
        const bool drawn = kind == 0 || c < 20;
        ASSERT_EQ(got.red, drawn ? c : 255) << kind << " " << c << "," << r;
        ASSERT_EQ(got.green, drawn ? r : 255) << kind << " " << c << "," << r;
      }
  }
  int pixels = 0;
  TRect box{0, 0, 100, 100};
  tri.clipBox = &box;
  tri.onPixel = [&](TbmTriangle2*) { ++pixels; };
  tri.Draw(0, 0, 10, 10, 20, 20, 30, 30);   // all corners on one line
  EXPECT_EQ(pixels, 0);
  tri.Draw(0, 0, 10, 0, 10, 10, 0, 10);
  EXPECT_EQ(pixels, 100);                    // each pixel once, none twice along the diagonal
  // with a pixel event every draw hands its pixels to it and leaves its target alone
  for (int kind = 0; kind < 2; ++kind) {
    pixels = 0;
    TDIBSection dib(10, 10);
    dib.fill(RGB(255, 255, 255));
    Tbm24 onCanvas;
    onCanvas.setsize(10, 10);
    onCanvas.fillAll(Tbgr{255, 255, 255});
    if (kind == 0) tri.Draw(dib, 0, 0, 10, 0, 10, 10, 0, 10);
    else tri.Draw(onCanvas.cv(), TRect{0, 0, 10, 10}, 0, 0, 10, 0, 10, 10, 0, 10);
    EXPECT_EQ(pixels, 100) << kind;
    Tbgr got;
    onCanvas.getPixel(3, 4, got);
    EXPECT_EQ(kind == 0 ? dib.scanLine(4)[9] : got.red, 255) << kind;
  }
}

TEST_F(Warp, ShrinkingFiltersOnlyWhenTheTargetIsSmaller) {
  TDIBSection source;
  source.setSize(256, 256);
  for (int r = 0; r < 256; ++r)
    for (int c = 0; c < 256; ++c) {
      uint8_t v = ((r + c) & 1) ? 255 : 0;
      uint8_t* p = source.scanLine(r) + 3 * c;
      p[0] = p[1] = p[2] = v;
    }
  auto drawInto = [&](bool smoothing, int size) {
    TbmTriangle tri;
    tri.withsmoothing = smoothing;
    Tbm24 target;
    target.setsize(size + 10, size + 10);
    TquadPoint q;
    q.p[0] = {0, size};
    q.p[1] = {0, 0};
    q.p[2] = {size, 0};
    q.p[3] = {size, size};
    tri.drawRect(source, target.cv(), TRect{0, 0, 256, 256}, q);
    Tbgr mid;
    target.getPixel(size / 2 + 1, size / 2, mid);
    return std::make_pair(static_cast<int>(mid.green), tri.scratch().width());
  };
  auto filtered = drawInto(true, 64);
  EXPECT_GT(filtered.first, 60);             // the checkerboard averages to grey
  EXPECT_LT(filtered.first, 200);
  EXPECT_GE(filtered.second, 64);
  auto plain = drawInto(false, 64);
  EXPECT_TRUE(plain.first == 0 || plain.first == 255);
  EXPECT_EQ(plain.second, 50);               // no shrink: the scratch stays as made
  EXPECT_EQ(drawInto(true, 300).second, 50); // larger targets skip the shrink
}

TEST_F(Warp, ScratchBitmapPixelsWalksAndFiles) {
  Tbmp b(6, 4);
  EXPECT_EQ(b.rowLength(), 20);
  b.fillwhite();
  b.setPxi(2, 1, RGB(10, 20, 30));
  EXPECT_EQ(b.getPxi(2, 1), RGB(10, 20, 30));
  EXPECT_EQ(b.getPxi(9, 9), RGB(0, 0, 0));    // black outside
  Tbgr mid = b.getPxd(2.5, 1);
  EXPECT_EQ(mid.red, 132);                    // (10 + 255) / 2, halves to even
  b.blend(0, 0, Tbgr{0, 0, 0}, 100);
  EXPECT_EQ(b.getPxi(0, 0), RGB(0, 0, 0));
  // a triangle's pixels walked and written back; one pixel refused by its callback
  int walked = 0;
  b.ProcessRgn({{0, 0}, {6, 0}, {0, 4}}, {3}, [&](Tbmp* s) {
    ++walked;
    s->sBgr = Tbgr{0, 0, 255};
    if (s->sCol == 0 && s->sRow == 0) s->sCol = -1;
  });
  EXPECT_GT(walked, 6);
  EXPECT_EQ(b.getPxi(1, 0), RGB(255, 0, 0));
  EXPECT_EQ(b.getPxi(0, 0), RGB(0, 0, 0));
  EXPECT_EQ(b.getPxi(5, 3), RGB(255, 255, 255));
  std::vector<double> us;
  b.processLine(0, 3, 5, 3, [&](Tbmp* s) { us.push_back(s->sU); });
  ASSERT_EQ(us.size(), 6u);
  EXPECT_DOUBLE_EQ(us.back(), 1.0);
  int kept = 0;
  b.DrawTransparent(RGB(255, 255, 255), [&](Tbmp*) { ++kept; });
  EXPECT_EQ(kept, walked - 1 + 1);            // the walked pixels but the refused one, and the black corner
  b.fade(50, false);
  EXPECT_EQ(b.getPxi(0, 0), RGB(128, 128, 128));
  std::string f = data->file("scratch.bmp");
  ASSERT_TRUE(b.savetofile(f));
  Tbmp back(f);
  EXPECT_EQ(back.width(), 6);
  EXPECT_EQ(back.getPxi(1, 0), b.getPxi(1, 0));
  Tbmp target(6, 4);
  target.fillblack();
  b.drawTransparent(target, RGB(255, 255, 255), 1, 1, 100);
  EXPECT_EQ(target.getPxi(1, 1), RGB(128, 128, 128));
  // a region's pixels inside the bitmap, its parts off the bitmap passed over
  Tbmp rb(6, 4);
  rb.fillwhite();
  int inRegion = 0;
  rb.ProcessRgn(TRgn(std::vector<TRect>{TRect{1, 1, 3, 3}, TRect{4, 2, 9, 3}}), [&](Tbmp* s) {
    ++inRegion;
    s->sBgr = Tbgr{0, 0, 0};
  });
  EXPECT_EQ(inRegion, 4 + 2);
  EXPECT_EQ(rb.getPxi(2, 2), RGB(0, 0, 0));
  EXPECT_EQ(rb.getPxi(5, 2), RGB(0, 0, 0));
  EXPECT_EQ(rb.getPxi(3, 2), RGB(255, 255, 255));
  // a picture among the program's resources, and none for a name it lacks
  auto wait = Tbmp::createFromResource("WaitBm");
  EXPECT_EQ(wait->width(), 265);
  EXPECT_EQ(wait->height(), 14);
  EXPECT_EQ(Tbmp::createFromResource("no such picture")->width(), 0);
}

TEST_F(Warp, ClipStateNarrowsAndComesBack) {
  Tbm24 bm;
  bm.setsize(20, 20);
  TCanvas& cv = bm.cv();
  auto fill = [&](TColor c) {
    cv.brush.style = TBrushStyle::bsSolid;
    cv.brush.color = c;
    cv.fillRect(TRect{0, 0, 20, 20});
  };
  auto at = [&](int x, int y) {
    TColor c;
    bm.getPixel(x, y, c);
    return c;
  };
  fill(clBlack);
  Tclip& c = clip();
  c.save(cv);
  EXPECT_FALSE(c.hasclip);
  c.selectBox(TRect{0, 0, 10, 20});
  c.excludeBox(TRect{0, 0, 10, 5});
  fill(clWhite);
  EXPECT_EQ(at(5, 10), clWhite);
  EXPECT_EQ(at(5, 2), clBlack);
  EXPECT_EQ(at(15, 10), clBlack);
  c.restore();
  fill(clRed);
  EXPECT_EQ(at(15, 10), clRed);   // no clip once restored
  c.save(cv);
  TPoint tri[3] = {{0, 0}, {20, 0}, {0, 20}};
  int counts[1] = {3};
  ASSERT_TRUE(c.selectRgn(tri, counts, 1));
  fill(clLime);
  c.restore();
  EXPECT_EQ(at(2, 2), clLime);
  EXPECT_EQ(at(18, 18), clRed);
  // a path taken out of the clip: the triangle keeps its colour, the rest is painted
  c.save(cv);
  cv.beginPath();
  cv.moveTo(0, 0);
  cv.lineTo(20, 0);
  cv.lineTo(0, 20);
  cv.closeFigure();
  cv.endPath();
  ASSERT_TRUE(c.excludePath());
  fill(clBlue);
  c.restore();
  EXPECT_EQ(at(2, 2), clLime);
  EXPECT_EQ(at(18, 18), clBlue);
}

// The scratch bitmap onto canvases: copied, cut out, stretched, with a transparent colour,
// blended at a constant opacity; and onto the clipboard.
TEST_F(Warp, ScratchBitmapDrawsOntoCanvases) {
  Tbmp b(10, 10);
  b.fillwhite();
  b.fillblack(TRect{0, 0, 5, 10});   // the left half black
  b.setPxRGB(9, 9, 200, 100, 50);
  uint8_t r = 0, g = 0, bl = 0;
  ASSERT_TRUE(b.getPxRGB(9, 9, r, g, bl));
  EXPECT_EQ(r, 200);
  EXPECT_EQ(bl, 50);
  EXPECT_EQ(b.getPxi(2, 5), RGB(0, 0, 0));
  EXPECT_EQ(b.getPxi(7, 5), RGB(255, 255, 255));
  auto target = [] {
    auto t = std::make_unique<Tbm24>();
    t->setsize(40, 40);
    t->fillAll(Tbgr{0, 0, 255});   // red
    return t;
  };
  auto px = [](Tbm24& t, int x, int y) {
    TColor c;
    t.getPixel(x, y, c);
    return c;
  };
  {
    auto t = target();
    b.draw(t->cv(), 3, 4);
    EXPECT_EQ(px(*t, 4, 5), RGB(0, 0, 0));
    EXPECT_EQ(px(*t, 10, 8), RGB(255, 255, 255));
    EXPECT_EQ(px(*t, 14, 8), RGB(255, 0, 0));
  }
  {
    auto t = target();
    b.drawBox(TRect{5, 0, 8, 3}, t->cv(), 20, 20);   // white part to (20, 20)
    EXPECT_EQ(px(*t, 21, 21), RGB(255, 255, 255));
    EXPECT_EQ(px(*t, 24, 21), RGB(255, 0, 0));
    b.drawBox(TRect{0, 0, 2, 2}, t->cv());           // black corner in place, edges included
    EXPECT_EQ(px(*t, 2, 2), RGB(0, 0, 0));
    EXPECT_EQ(px(*t, 3, 3), RGB(255, 0, 0));
  }
  {
    auto t = target();
    b.draw(t->cv(), 0, 0, 2.0);                      // twice the size
    EXPECT_EQ(px(*t, 4, 10), RGB(0, 0, 0));
    EXPECT_EQ(px(*t, 16, 10), RGB(255, 255, 255));
    EXPECT_EQ(px(*t, 25, 10), RGB(255, 0, 0));
    auto u = target();
    b.draw(u->cv(), TRect{0, 0, 40, 40});            // stretched over the whole box
    EXPECT_EQ(px(*u, 5, 20), RGB(0, 0, 0));
    EXPECT_EQ(px(*u, 32, 20), RGB(255, 255, 255));
    auto v = target();
    b.draw(v->cv(), TRect{0, 0, 40, 40}, RGB(255, 255, 255));   // the white left out
    EXPECT_EQ(px(*v, 5, 20), RGB(0, 0, 0));
    EXPECT_EQ(px(*v, 32, 20), RGB(255, 0, 0));
  }
  {
    auto t = target();
    b.blend(t->cv(), 0, 0, 50);                      // half of red, half of the picture
    Tbgr w;
    t->getPixel(7, 5, w);
    EXPECT_NEAR(w.red, 255, 1);
    EXPECT_NEAR(w.green, 128, 2);
    auto u = target();
    b.blend(u->cv(), 0, 0, 0, TRect{0, 0, 10, 5});   // opaque, the top half only
    EXPECT_EQ(px(*u, 7, 2), RGB(255, 255, 255));
    EXPECT_EQ(px(*u, 7, 7), RGB(255, 0, 0));
  }
  ASSERT_TRUE(b.saveToClipboard());
  TDIBSection back;
  ASSERT_TRUE(clipboardImage(back));
  EXPECT_EQ(back.width(), 10);
  EXPECT_EQ(back.height(), 10);
}
