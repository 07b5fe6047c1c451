// A rectangle of a source raster mapped onto a quadrilateral of a canvas by two clipped
// parallelogram copies, one per triangle, after an optional smoothing shrink of the source.
#pragma once
#include "platform/p_types.h"
#include "services/r_base.h"

#include <memory>

class TCanvas;
class TDIBSection;
class Tbmp;

struct TquadPoint {
  TPoint p[4];
};

class TbmTriangle : public TObject {
public:
  TbmTriangle();
  ~TbmTriangle() override;
  const char* className() const override { return "TbmTriangle"; }
  TbmTriangle(const TbmTriangle&) = delete;
  TbmTriangle& operator=(const TbmTriangle&) = delete;

  bool withsmoothing = true;
  // the target corners in the order bottom-left, top-left, top-right, bottom-right
  void drawRect(const TDIBSection& source, TCanvas& target, const TRect& sourceBox, const TquadPoint& targetBox);
  Tbmp& scratch() { return *temp; }

private:
  std::unique_ptr<Tbmp> temp;
};
