/*
 * Lets the user pick an export width in a modal dialog and then makes the bitmap to be filled.
 * Opening the dialog prepares the preview and the starting size, each edit of the width recomputes
 * the height from the source's proportions, and painting shows the result. The chosen width and
 * height carry the choice from the edits to the bitmap made after OK, which onDraw then fills.
 */
#include "terrain3d/r_imageSave.h"

#include "controls/r_edit_button.h"
#include "controls/r_edit_edit.h"
#include "controls/r_edit_modal.h"
#include "platform/p_canvas.h"
#include "raster/r_base_bitmap.h"

#include <cmath>
#include <cstdlib>

namespace {
int32_t rounded(double v) { return static_cast<int32_t>(std::lrint(v)); }

// a whole number written plainly, digits only
bool wholeNumber(const std::string& s, int64_t& n) {
  // At most nine digits keeps the value below 1000000000, so doClick can narrow it to 32 bits.
  if (s.empty() || s.size() > 9) return false;
  for (char ch : s)
    if (ch < '0' || ch > '9') return false;
  n = std::atoll(s.c_str());
  return true;
}
}  // namespace

TimagePage24::TimagePage24(TWinControl* owner)
    : TQVcontrol(owner), minibm(std::make_unique<Tbm24>()), widedit(std::make_unique<Tedit>(this)) {
  widedit->onChange = [this](TObject*) { doClick(); };
  // Enter in the width field is OK, as it is elsewhere in the dialog
  widedit->onReturn = [this](TObject*) {
    // The text is taken in first, so that a width over the limit has already disabled the button
    // tested next.
    doClick();
    if (dlg && dlg->okbut && dlg->okbut->isEnabled()) dlg->ok();
  };
  onResize = [this](TWinControl*) { doResize(); };
  setBounds(left(), top(), 700, 300);
  doResize();
}

TimagePage24::~TimagePage24() {
  // The handlers capture this, so they are dropped before the members are destroyed.
  onResize = nullptr;
  widedit->onChange = nullptr;
  widedit->onReturn = nullptr;
}

void TimagePage24::doResize() { widedit->setBounds(110, 8, 80, 20); }

void TimagePage24::doPreshow() {
  // A 4000 by 3 source would round to height 0, hence the minimum of 1.
  minibm->setsize(400, std::max(1, rounded(static_cast<double>(sbm->height()) * 400 / sbm->width())));
  minibm->cv().stretchDraw(TRect{0, 0, minibm->width(), minibm->height()}, sbm->bitmap(),
                           TRect{0, 0, sbm->width(), sbm->height()}, true);
  // A limit is also the starting width: 2000 for a 4000 by 3000 source gives height 1500.
  wid = maxwidth > 0 ? maxwidth : sbm->width();
  hei = rounded(static_cast<double>(sbm->height()) * wid / sbm->width());
  // Detached so that filling the field here cannot run doClick.
  widedit->onChange = nullptr;
  widedit->settext(std::to_string(wid));
  widedit->onChange = [this](TObject*) { doClick(); };
  setBounds(left(), top(), width(), minibm->height() + 16);
}

void TimagePage24::doClick() {
  int64_t n = 0;
  // Such text changes nothing: the last accepted size stands.
  if (!wholeNumber(widedit->gettext(), n) || n <= 50) return;
  bool ok = !(maxwidth > 0 && n > maxwidth);
  widedit->setvalid(ok);
  if (dlg && dlg->okbut) dlg->okbut->setEnabled(ok);
  if (!ok) return;
  wid = static_cast<int32_t>(n);
  hei = rounded(static_cast<double>(sbm->height()) * wid / sbm->width());
  invalidate();
}

void TimagePage24::paint(TCanvas& canvas) {
  TQVcontrol::paint(canvas);
  canvas.brush.style = TBrushStyle::bsSolid;
  canvas.brush.color = dlg ? dlg->color() : colour;
  canvas.fillRect(clientRect());
  canvas.brush.style = TBrushStyle::bsClear;
  const std::string label = os->wd("image", "Width of image");
  const int32_t fx = widedit->left(), fy = widedit->top();
  canvas.textOut(fx - canvas.textWidth(label) - 8, fy + 2, label);
  canvas.textOut(fx + widedit->width() + 8, fy + 2, os->wd("general", "pixels"));
  if (minibm->width() > 100) {
    minibm->Draw(canvas, width() - minibm->width() - 8, 8);
    int32_t x = fx - canvas.textWidth(label) - 8;
    canvas.textOut(x, fy + 30,
                   os->wd("general", "height") + " = " + std::to_string(hei) + " " + os->wd("general", "pixels"));
    if (images == 1) canvas.textOut(x, fy + 50, sizeLine());
  }
}

std::string TimagePage24::sizeLine() const {
  // Three bytes a pixel: 2000 by 1500 is 9000000 bytes, about 8.58 Mb.
  return os->wd("image", "uncompressed size") + " = " +
         os->DoubleToStr(2, static_cast<double>(wid) * hei * 3 / 1048576) + " Mb";
}

bool TimagePage24::execute(int32_t screenx, int32_t screeny) {
  // The previous target goes first, so targetbm() is null after a false result.
  tbm.reset();
  if (!sbm || sbm->width() <= 0 || sbm->height() <= 0) return false;
  TQVdlg d;
  dlg = &d;
  d.setCaption(os->wd("image", "Define extent of image"));
  d.onPreShow = [this](TObject*) { doPreshow(); };
  int result = screenx != 0 ? d.showModal(TRect{screenx, screeny, screenx, screeny}, this) : d.showModal(this);
  // The page outlives the local dialog, so it is detached, and dlg cleared, before d is destroyed.
  setParent(nullptr);
  dlg = nullptr;
  // A very flat source can round the height to 0, which ends here as a cancel does.
  if (result != 1 || wid <= 0 || hei <= 0) return false;
  tbm = std::make_unique<Tbm24>();
  tbm->setsize(wid, hei);
  if (onDraw) onDraw(tbm.get());
  return true;
}

bool TimagePage24::execute(TWinControl* button) {
  if (!button) return execute();
  // The button's top right corner in screen coordinates.
  TPoint p = button->clientToScreen(TPoint{button->width(), 0});
  return execute(p.x, p.y);
}
