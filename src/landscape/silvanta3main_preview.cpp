#include "landscape/silvanta3main_preview.h"

#include "controls/r_edit_button.h"
#include "landscape/s3_landscape2.h"
#include "landscape/silvanta3main_landscape.h"
#include "landscape/silvanta3main_panel.h"
#include "platform/p_canvas.h"
#include "project/r_gaz2.h"
#include "project/s3_project.h"
#include "raster/r_base_bitmap.h"
#include "services/r_wait.h"
#include "terrain3d/r_TerLite.h"

Tpreview::Tpreview(TWinControl* owner, Tlandscape* land) : TQVcontrol(owner), landscape(land) {
  landscapePanel = std::make_unique<TlandscapePanel>(this, landscape);
  refreshBut = std::make_unique<Tbutton>(this);
  refreshBut->fontcolour = 0x000080;   // maroon
  refreshBut->bold = true;
  refreshBut->setCaption("Refresh preview");
  refreshBut->onClick = [this](TObject* s) { doClick(s); };
  refreshBut->setVisible(false);
  capHt = os->gp(16);
  setCursor(crHandPoint);
  onResize = [this](TWinControl*) { doResize(); };
  onClick = [this](TWinControl*) { doClick(this); };
}

Tpreview::~Tpreview() = default;

void Tpreview::doResize() {
  // closed, the caption band is all there is: the panel would cover its text
  const bool room = width() >= 100 && height() >= 100 && open && GBter;
  landscapePanel->setVisible(room);
  if (!room) {
    refreshBut->setVisible(false);
    return;
  }
  landscapePanel->setBounds(1, capHt, width() - 2, height() - capHt);
  // the button keeps its width, but never less than its caption needs: at the window system's
  // default width for a new control the bold caption is cut
  const int bw = std::max(refreshBut->width(), os->gp(110));
  refreshBut->setBounds(width() - os->gp(4) - bw, height() - os->gp(22), bw, os->gp(20));
  redraw();
}

void Tpreview::doClick(TObject* sender) {
  if (sender == this) {
    open = !open;
    if (open) simpleWait(this);
    doResize();
    if (onOpen) onOpen(this);
    simpleFree();
  } else if (sender == refreshBut.get()) {
    // the user's click is no echo of the last render: the panel drops requests for 2 s after a
    // render, and a dropped click would hide the button over a preview of the old woodland
    landscapePanel->checkCnt = 0;
    redraw();
  }
}

void Tpreview::redraw() {
  if (!open) return;
  refreshBut->setVisible(false);
  if (landscape) {
    if (landscape->landscapeMap) landscape->landscapeMap->isPreview = true;
    landscape->page = 1;
  }
  landscapePanel->reenter();
  changed = false;
}

void Tpreview::redrawNeeded() {
  if (open) refreshBut->setVisible(true);
}

void Tpreview::reenter() {
  if (!project || !open || !landscape || !project->viewPoints) return;
  const Tgaz2& v = *project->viewPoints;
  if (v.fobx == lastx && v.foby == lasty && v.falt == lastoh && v.ffov == lastfov && v.fbear == lastbearing &&
      v.ftilt == lastTilt) {
    landscape->page = 1;
    return;
  }
  if (landscape->landscapeMap) landscape->landscapeMap->isPreview = true;
  landscape->onProgress = nullptr;
  landscape->page = 1;
  landscape->hostCanvas = &landscapePanel->frame().cv();
  if (landscape->landscapeMap) landscape->landscapeMap->setCentre(v.fobx, v.foby);
  landscapePanel->reenter();
  landscape->draft = false;
  lastx = v.fobx;
  lasty = v.foby;
  lastoh = v.falt;
  lastfov = v.ffov;
  lastbearing = v.fbear;
  lastTilt = v.ftilt;
  landscape->page = 1;
}

void Tpreview::paint(TCanvas& canvas) {
  TQVcontrol::paint(canvas);
  // the canvas keeps the clear brush of the last paint, and a raster made anew by a resize is
  // black: the band is filled solid every time
  canvas.brush.style = TBrushStyle::bsSolid;
  canvas.brush.color = 13163720;
  canvas.fillRect(TRect{0, 0, width(), capHt});
  canvas.pen.color = clBlack;
  canvas.moveTo(width() - 1, 0);
  canvas.lineTo(width() - 1, capHt);
  if (open) {
    const TRect p = landscapePanel->boundsRect();
    canvas.moveTo(0, p.top - 1);
    canvas.lineTo(p.right, p.top - 1);
    canvas.lineTo(p.right, p.bottom);
    canvas.lineTo(0, p.bottom);
  }
  canvas.brush.style = TBrushStyle::bsClear;
  const std::string text = "Landscape preview";
  canvas.textOut(os->gp(4), (capHt - canvas.textHeight(text)) / 2, text);
  os->drawDownArrow(canvas, TRect{width() - capHt, 0, width(), capHt}, open);
}
