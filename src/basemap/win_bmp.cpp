#include "basemap/win_bmp.h"

#include "platform/p_canvas.h"

Tbmp::Tbmp() : Tbmp(50, 50) {}
Tbmp::Tbmp(int width, int height) : fbm(std::make_unique<TDIBSection>()) { resize(width, height); }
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
