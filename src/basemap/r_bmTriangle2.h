// A rectangular source picture warped into a quadrilateral pixel by pixel: split along the
// diagonal from the top-right to the bottom-left corner, each triangle mapped affinely by two
// planes that give the source column and row of every target pixel, sampled bilinearly.
#pragma once
#include "platform/p_types.h"
#include "raster/r_ColourBase.h"
#include "services/r_base.h"

#include <functional>
#include <memory>

class TDIBSection;
class TCanvas;
class Tbm24;
class TrawBitmap24;
class TplaneMin;
class Trgn;

class TbmTriangle2 : public TqvObject {
public:
  TbmTriangle2();
  ~TbmTriangle2() override;
  const char* className() const override { return "TbmTriangle2"; }
  const char* unitName() const override { return "r_bmTriangle2"; }

  // the source picture (not owned); bm24 is used when bm is not set
  void setBM(const TDIBSection* source);
  const TDIBSection* bm() const { return fbm; }
  void setBM24(const TrawBitmap24* source) { fbm24 = source; }
  const TrawBitmap24* bm24() const { return fbm24; }
  std::function<void(TbmTriangle2* sender)> onPixel;
  int pendingX = 0, pendingY = 0;
  Tbgr pendingC;
  const TRect* clipBox = nullptr;     // nothing is drawn outside it

  // corners in target pixels: top-left, top-right, bottom-right, bottom-left
  void Draw(double x1, double y1, double x2, double y2, double x3, double y3, double x4, double y4);
  void Draw(TrawBitmap24& bm24, double x1, double y1, double x2, double y2, double x3, double y3, double x4, double y4);
  void Draw(TDIBSection& bm, double x1, double y1, double x2, double y2, double x3, double y3, double x4, double y4);
  void Draw(TCanvas& canvas, const TRect& canvasBox, double x1, double y1, double x2, double y2, double x3, double y3,
            double x4, double y4);

private:
  enum class Ttarget { event, raw, dib, canvas };
  void drawQuad(Ttarget kind, void* target, const TRect& limit, const double* x, const double* y);
  void triangle(Ttarget kind, void* target, const TRect& limit, const double px[3], const double py[3],
                const double col[3], const double row[3]);
  Tbgr sample(double c, double r) const;
  const TDIBSection* fbm = nullptr;
  const TrawBitmap24* fbm24 = nullptr;
  int rowL2 = 0;                       // the source's bytes per row
  std::unique_ptr<Trgn> screenRg;      // the region of the triangle being drawn
  std::unique_ptr<TplaneMin> xpm, ypm;
};
