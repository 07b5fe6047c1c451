// Translucent overlays drawn straight into a view's 24-bit bitmap: a shape is drawn in white
// on a 1-bit mask first, and every white mask pixel inside the shape's box is then blended,
// so that a shape never double-blends where its own strokes overlap.
#pragma once
#include "geometry/r_base_coords.h"
#include "platform/p_types.h"
#include "services/r_base.h"

#include <memory>
#include <string>

class TbitmapMono;
class Tbm24;
class Tview;

class TbufLine2 : public TObject {
public:
  TbufLine2();
  ~TbufLine2() override;
  const char* className() const override { return "TbufLine2"; }

  std::unique_ptr<TbitmapMono> mono;
  int32_t hjustify = 6;   // 2 right edge at x, 6 centred, else left edge at x
  int32_t vjustify = 6;   // 6 centred, 8 or 24 bottom edge at y, else top edge at y

  void fadePixel(Tbm24& bm24, int32_t x, int32_t y, uint8_t r, uint8_t g, uint8_t b, double percent);
  // boxes are inclusive and clipped to the bitmap
  void fadeRect(Tbm24& bm24, TRect box, TColor colour, int32_t opacity);
  void fademask(Tbm24& bm24, TbitmapMono& mask, TRect box, TColor colour, int32_t opacity);
  void fademask(Tbm24& bm24, TbitmapMono& mask, TColor colour, int32_t opacity);
  void polyline(Tbm24& bm24, const Tpoints& a, int32_t width, TColor colour, int32_t opacity);
  void halo(Tbm24& bm24, int32_t x, int32_t y, int32_t width, int32_t innerwidth, TColor colour, int32_t opacity);
  void halo(Tbm24& bm24, const Tpoints& a, int32_t width, int32_t innerwidth, TColor colour, int32_t opacity);
  // a band along polygon rings, only its outer half with innerwidth > 0, hatched inside
  // with withFill
  void halo(Tbm24& bm24, const Tpoints& a, const TiList& polys, int32_t width, int32_t innerwidth, TColor colour,
            int32_t opacity, bool withFill);
  // one object of the type (1 or 20 points, 2 lines, 6 polygons) in the view's bitmap
  void highlightObject(Tview& view, const TpolyXyValues& xy, int32_t obType, int32_t width, int32_t innerwidth,
                       TColor colour, int32_t opacity, bool withFill);
  // many objects in one mask; type 0 or below is left out
  void highlightObjects(Tview& view, const TpolyPolyXYvalues& xy, const TiList& obType, int32_t width,
                        int32_t innerwidth, TColor colour, int32_t opacity);
  void textout(Tbm24& bm24, int32_t xi, int32_t yi, const std::string& s, TColor colour, int32_t opacity);
  void textout(Tbm24& bm24, int32_t xi, int32_t yi, const std::string& s) { textout(bm24, xi, yi, s, 16777215, 40); }

private:
  // the mask sized to the bitmap, black, with white pen and brush
  TbitmapMono& freshMask(Tbm24& bm24);
  static TRect clip(const Tbm24& bm24, TRect box);
  static TRect boxOf(const Tpoints& a, int32_t width);
};
