// A 24-bit scratch raster with its own drawing context, as the warping uses it to shrink a
// source picture before the parallelogram copies.
#pragma once
#include <memory>

class TCanvas;
class TDIBSection;

class Tbmp {
public:
  Tbmp();                                 // 50 × 50
  Tbmp(int width, int height);
  ~Tbmp();
  Tbmp(const Tbmp&) = delete;
  Tbmp& operator=(const Tbmp&) = delete;

  // rebuilt at the new size, the old pixels not kept; nothing for sizes of 0 or less or the
  // same size
  void resize(int width, int height);
  TCanvas& dc();
  TDIBSection& raster() { return *fbm; }
  int width() const;
  int height() const;
  int rowLength() const;

private:
  std::unique_ptr<TDIBSection> fbm;
};
