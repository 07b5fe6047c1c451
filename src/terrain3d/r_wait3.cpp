#include "terrain3d/r_wait3.h"

#include "raster/r_base_bitmap.h"
#include "services/r_base.h"

#include <algorithm>
#include <cmath>

namespace {
int gp(int pixels) { return os->gp(pixels); }
}  // namespace

Twait3::Twait3() : TForm(true) {
  setStayOnTop(true);
  setEnabled(false);
  bm = std::make_unique<Tbm24>();
  rb = std::make_unique<Tbm24>();
  progress = std::make_unique<Tbm24>();
  progress->loadFromResource("WaitBm");
  fcaption = "processing";
  fpercent = -1;
  setBounds(0, 0, gp(400), gp(80));
  hide();
}

Twait3::~Twait3() = default;

void Twait3::show() {
  cnt = 0;
  fpercent = 0;
  int left = (Application.screenWidth() - width()) / 2;
  int top = (Application.screenHeight() - height()) / 3;
  setBounds(left, top, width(), height());
  doResize();
  os->setabort(false);
  setVisible(true);
}

void Twait3::setpercent(int value) {
  value = std::clamp(value, 0, 100);
  if (value == fpercent) return;
  fpercent = value;
  redraw();
}

void Twait3::setcaption(const std::string& value) {
  if (value == fcaption) return;
  fcaption = value;
  redraw();
}

void Twait3::doResize() {
  box = TRect{gp(24), gp(40), width() - gp(24), gp(54)};
  rb->setsize(box.right - box.left, box.bottom - box.top);
  bm->setsize(width() + 1, height() + 1);
  TCanvas& cv = bm->cv();
  // filled in the grey, outlined with the canvas's own pen
  cv.brush.color = 9207936;
  cv.brush.style = TBrushStyle::bsSolid;
  cv.rectangle(0, 0, width() + 1, height() + 1);
  cv.setBkMode(TRANSPARENT);
  cv.font.name = os->fontname();
  cv.font.styles = fsBold;
  cv.font.color = clWhite;
  cv.font.setSize(os->fontsize(11.0));
  cv.setTextAlign(TA_CENTER | TA_TOP);
  cv.textOut(width() / 2, gp(6), fcaption);
  cv.font.styles = 0;
  cv.font.setSize(os->fontsize());
  cv.setTextAlign(TA_CENTER | TA_BASELINE);
  cv.textOut(width() / 2, height() - gp(8), "Press the \"Escape\" key to abort");
  invalidate();
}

void Twait3::redraw() {
  rb->fillBlack();
  int stripWidth = progress->width();
  int bw = box.right - box.left;
  int w = static_cast<int>(std::nearbyint((stripWidth / 10 + bw) * fpercent / 100.0));
  int frame = cnt % 5;
  int x = box.left - stripWidth / 5 + w;
  // frame f of the strip (53 pixels wide from x = 53 f) lands at x
  TCanvas& c = rb->cv();
  c.saveDC();
  c.intersectClipRect(x, 0, x + 53, rb->height());
  c.draw(x - 53 * frame, 0, progress->bitmap());
  c.restoreDC(-1);
  cnt = fpercent;
  TCanvas& cv = bm->cv();
  cv.draw(box.left, box.top, rb->bitmap());
  // with the brush the layout left, the grey (these two distances are pixels, not scaled
  // like the layout's)
  cv.fillRect(TRect{box.left, box.top - 20, box.right, box.top - 1});
  // the percentage in the font and alignment the layout left: the hint's, regular and white,
  // centred on its baseline
  cv.textOut(width() / 2, box.top - 4, std::to_string(fpercent) + "%");
  invalidate();
  repaint();
  os->ClearNull();
}

void Twait3::paint(TCanvas& canvas) {
  TForm::paint(canvas);
  canvas.draw(0, 0, bm->bitmap());
}
