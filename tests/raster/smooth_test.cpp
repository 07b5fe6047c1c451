#include "platform/p_canvas.h"
#include "raster/r_BitBase.h"
#include "raster/r_base_bitmap.h"
#include "raster/r_bmSmooth.h"
#include "raster_helpers.h"

#include <gtest/gtest.h>

namespace {
TDIBSection checker(int w, int h) {
  TDIBSection r(w, h);
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) r.setPixel(x, y, (x + y) % 2 ? clWhite : clBlack);
  return r;
}
}  // namespace

TEST(SmoothStretch, ThePathFollowsTheScale) {
  TDIBSection src = checker(100, 100);
  TbmSmooth s;
  TDIBSection big(300, 300);
  s.Draw(big, Rect(0, 0, 300, 300), src, 100, 100);
  // resampled bilinearly: a third of the way from black to white
  EXPECT_EQ(big.pixel(1, 0), RGB(85, 85, 85));
  s.multiplyLimit = 4;  // three times is now within the limit: the platform's stretch
  big.fill(clRed);
  s.Draw(big, Rect(0, 0, 300, 300), src, 100, 100);
  EXPECT_NE(big.pixel(1, 0), RGB(85, 85, 85));
  EXPECT_NE(big.pixel(1, 0), clRed);

  TDIBSection small(50, 50);
  s.Draw(small, Rect(0, 0, 50, 50), src, 100, 100);
  int v = GetRValue(small.pixel(20, 20));
  EXPECT_GT(v, 60);  // halftone averages the checker
  EXPECT_LT(v, 195);
  s.forceNotSmooth = true;
  s.Draw(small, Rect(0, 0, 50, 50), src, 100, 100);
  for (int x = 10; x < 14; ++x) {
    TColor c = small.pixel(x, 20);
    EXPECT_TRUE(c == clBlack || c == clWhite) << x;
  }

  // unscaled, a picture is drawn whole at the target's corner, whatever the target's height
  TDIBSection into(100, 100);
  into.fill(clRed);
  s.Draw(into.canvas(), Rect(0, 0, 100, 10), src, 100, 100);
  EXPECT_EQ(into.pixel(0, 50), clBlack);
  EXPECT_EQ(into.pixel(1, 50), clWhite);
}

TEST(SmoothStretch, DisplaySettingsPerPixel) {
  TmaskBase m;
  m.start();
  uint8_t r = 250, g = 251, b = 255;
  m.m.whiteIsTransparent = true;
  m.ProcessPixel(0, 0, 1, 2, 3, r, g, b);
  EXPECT_EQ(r + g + b, 6);  // near white: the target stays
  r = 249, g = 255, b = 255;
  m.ProcessPixel(0, 0, 1, 2, 3, r, g, b);
  EXPECT_EQ(r, 249);

  m.clear();
  m.m.intensity = 50;
  m.start();
  r = g = b = 0;
  m.ProcessPixel(0, 0, 9, 9, 9, r, g, b);
  EXPECT_EQ(r, 128);  // 127.5 to the even 128
  m.clear();
  m.m.monoColour = clRed;
  m.m.grey = true;
  m.start();
  r = g = b = 0;
  m.ProcessPixel(0, 0, 0, 0, 0, r, g, b);
  EXPECT_EQ(RGB(r, g, b), clRed);
  r = g = b = 255;
  m.ProcessPixel(0, 0, 0, 0, 0, r, g, b);
  EXPECT_EQ(RGB(r, g, b), clWhite);
  m.clear();
  m.m.opacity = 30;
  m.start();
  r = g = b = 0;
  m.ProcessPixel(0, 0, 255, 255, 255, r, g, b);
  EXPECT_EQ(r, 178);  // 178.5 to the even 178
}

TEST(SmoothStretch, OutsideTheMaskAtZeroOpacityTheTargetStays) {
  TbitmapMono mono;
  mono.setSize(20, 20);
  mono.fillBlack();
  for (int y = 0; y < 20; ++y)
    for (int x = 0; x < 10; ++x) mono.setPixel(x, y, true);  // left half inside
  TbmSmooth s;
  s.mask().setMono(&mono);
  s.mask().m.outerOpacity = 0;
  s.mask().m.opacity = 50;
  Tbm24 target;
  target.setsize(20, 20);
  target.fillAll(bgr(RGB(10, 20, 30)));
  TDIBSection src = filled(20, 20, clWhite);
  s.Draw(target, Rect(0, 0, 20, 20), src.bits(), src.stride(), 20, 20);
  TColor c;
  target.getPixel(15, 5, c);
  EXPECT_EQ(c, RGB(10, 20, 30));
  target.getPixel(5, 5, c);
  EXPECT_EQ(c, RGB(132, 138, 142));  // halfway to white: 132.5, 137.5 and 142.5 to even
  // the mask moves with the view box
  s.mask().viewBox = Rect(5, 0, 25, 20);
  target.fillAll(bgr(clBlack));
  s.Draw(target, Rect(0, 0, 20, 20), src.bits(), src.stride(), 20, 20);
  target.getPixel(2, 5, c);
  EXPECT_EQ(c, clBlack);  // before the mask's origin: outside
  target.getPixel(12, 5, c);
  EXPECT_EQ(c, RGB(128, 128, 128));

  // clear resets the settings and keeps the mask and the handler; the mask's bits follow
  // what its canvas drew since the last draw
  TmaskBase& mk = s.mask();
  int asked = 0;
  mk.onPixel = [&asked](TmaskBase* sender) {
    ++asked;
    sender->pendingWhite = sender->pendingCol < 3;
  };
  mk.m.grey = true;
  mk.clear();
  EXPECT_FALSE(mk.m.grey);
  EXPECT_EQ(mk.m.outerOpacity, 100);
  EXPECT_EQ(mk.mono(), &mono);
  EXPECT_TRUE(mk.isWhite(2, 0));
  EXPECT_FALSE(mk.isWhite(5, 0));
  EXPECT_EQ(asked, 2);
  mk.onPixel = nullptr;
  mk.start();
  EXPECT_TRUE(mk.isWhite(5, 5));
  EXPECT_FALSE(mk.isWhite(15, 5));
  EXPECT_FALSE(mk.isWhite(25, 5));   // beyond the mask: outside
  mono.whiteBrush();
  mono.dc().fillRect(Rect(10, 0, 20, 20));
  mk.start();
  EXPECT_TRUE(mk.isWhite(15, 5));
}

TEST(SmoothStretch, UnscaledRawRowsAreClippedToTheTarget) {
  Tbm24 target;
  target.setsize(10, 4);
  target.fillAll(bgr(clBlack));
  TDIBSection src = filled(10, 4, clWhite);
  src.setPixel(3, 1, clRed);
  TbmSmooth s;
  s.Draw(target, Rect(-2, 1, 8, 5), src.bits(), src.stride(), 10, 4);
  TColor c;
  target.getPixel(1, 2, c);
  EXPECT_EQ(c, clRed);  // source column 3 lands on column 1
  target.getPixel(0, 0, c);
  EXPECT_EQ(c, clBlack);
  target.getPixel(9, 3, c);
  EXPECT_EQ(c, clBlack);
  target.getPixel(7, 3, c);
  EXPECT_EQ(c, clWhite);
  s.Draw(target, Rect(0, 0, 10, 4), src.bits(), src.stride(), 0, 4);  // no source width: nothing
  // nor does a source without rows, settings in use or not
  target.fillAll(bgr(clBlack));
  s.mask().m.opacity = 50;
  s.Draw(target, Rect(0, 0, 10, 4), src.bits(), src.stride(), 10, 0);
  target.getPixel(5, 2, c);
  EXPECT_EQ(c, clBlack);
  // nor one without a buffer, into either kind of bitmap
  s.Draw(target, Rect(0, 0, 10, 4), nullptr, 30, 10, 4);
  s.Draw(target.bitmap(), Rect(0, 0, 10, 4), nullptr, 30, 10, 4);
  target.getPixel(5, 2, c);
  EXPECT_EQ(c, clBlack);
}

// A supplied canvas takes the drawing in place of the bitmap's own, for both bitmap forms.
TEST(SmoothStretch, ASuppliedCanvasTakesTheDrawing) {
  TDIBSection src = filled(6, 3, clBlue);
  for (bool asTbm24 : {false, true}) {
    TbmSmooth s;
    TDIBSection elsewhere = filled(8, 8, clBlack);
    s.suppliedCanvas = &elsewhere.canvas();
    Tbm24 target;
    target.setsize(8, 8);
    target.fillAll(bgr(clRed));
    if (asTbm24) s.Draw(target, Rect(1, 1, 7, 4), src.bits(), src.stride(), 6, 3);
    else s.Draw(target.bitmap(), Rect(1, 1, 7, 4), src.bits(), src.stride(), 6, 3);
    TColor c;
    target.getPixel(3, 2, c);
    EXPECT_EQ(c, clRed) << asTbm24;
    EXPECT_EQ(elsewhere.pixel(3, 2), clBlue) << asTbm24;
    EXPECT_EQ(elsewhere.pixel(0, 0), clBlack) << asTbm24;
  }
}

TEST(SmoothStretch, FadeRectIncludesItsFarEdges) {
  TDIBSection bm = filled(5, 5, clBlack);
  TbmSmooth s;
  s.FadeRect(bm, Rect(1, 1, 3, 3), clWhite, 50);
  EXPECT_EQ(bm.pixel(3, 3), RGB(128, 128, 128));
  EXPECT_EQ(bm.pixel(4, 3), clBlack);
}

TEST(SmoothStretch, ComposingOnePictureOntoAnotherPassesEachPixelThroughTheSettings) {
  TDIBSection over = filled(2, 2, clBlack);
  over.setPixel(1, 0, RGB(250, 251, 255));   // near white
  TbmSmooth s;
  TDIBSection base = filled(5, 5, clWhite);
  s.Draw(base, over, 3, 3);                  // no settings: a plain copy, cut at the edge
  EXPECT_EQ(base.pixel(3, 3), clBlack);
  EXPECT_EQ(base.pixel(4, 3), RGB(250, 251, 255));
  EXPECT_EQ(base.pixel(2, 3), clWhite);
  base = filled(5, 5, clWhite);
  s.mask().m.opacity = 30;
  s.mask().m.whiteIsTransparent = true;
  s.Draw(base, over);
  EXPECT_EQ(base.pixel(0, 0), RGB(178, 178, 178));   // 178.5 to the even 178
  EXPECT_EQ(base.pixel(1, 0), clWhite);              // near white leaves the target
  EXPECT_EQ(base.pixel(1, 1), RGB(178, 178, 178));
  EXPECT_EQ(base.pixel(2, 0), clWhite);
}

TEST(SmoothStretch, OntoACanvasWithoutRowsTheSettingsMeetWhite) {
  // a canvas gives no access to the rows under it: a plain picture lands as it is, and with the
  // settings in use each pixel is composed over white rather than over what the canvas held
  TDIBSection src = filled(2, 2, clBlack);
  src.setPixel(1, 1, RGB(10, 20, 30));
  struct Case {
    int opacity;
    TColor atOrigin, atLast;
  } cases[] = {{100, clBlack, RGB(10, 20, 30)}, {30, RGB(178, 178, 178), RGB(182, 184, 188)}};
  for (const Case& k : cases) {
    TbmSmooth s;
    s.mask().m.opacity = k.opacity;
    TDIBSection onto = filled(4, 4, clRed);
    s.Draw(onto.canvas(), Rect(1, 1, 3, 3), src, 2, 2);
    EXPECT_EQ(onto.pixel(1, 1), k.atOrigin) << k.opacity;
    EXPECT_EQ(onto.pixel(2, 2), k.atLast) << k.opacity;
    EXPECT_EQ(onto.pixel(0, 0), clRed) << k.opacity;
    EXPECT_EQ(onto.pixel(3, 3), clRed) << k.opacity;
  }
  // enlarged beyond the limit the canvas form resamples like the bitmap form
  TbmSmooth s;
  TDIBSection big(300, 300), viaCanvas(300, 300);
  TDIBSection chk = filled(100, 100, clWhite);
  for (int y = 0; y < 100; ++y)
    for (int x = 0; x < 100; ++x)
      if ((x + y) % 2) chk.setPixel(x, y, clBlack);
  s.Draw(big, Rect(0, 0, 300, 300), chk, 100, 100);
  s.Draw(viaCanvas.canvas(), Rect(0, 0, 300, 300), chk, 100, 100);
  for (int x : {1, 2, 150, 299}) EXPECT_EQ(viaCanvas.pixel(x, 7), big.pixel(x, 7)) << x;
}
