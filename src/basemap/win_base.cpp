/*
 * Keeps a record of one canvas's clip, so that drawing code can narrow it to a path, polygon or
 * box and later get the old clip back. Calls go save, then the select or exclude methods, then
 * restore; with no canvas saved, those others do nothing. The record belongs to a window state
 * made on first use, which also sets the decimal separator.
 */
#include "basemap/win_base.h"

#include "basemap/a_base.h"
#include "platform/p_canvas.h"
#include "platform/p_locale.h"
#include "platform/p_types.h"
#include "services/r_base.h"

#include <memory>

namespace {
std::unique_ptr<TwinBase> fwinBase;
}

// There is one slot, not a stack: a second save before restore overwrites the canvas and level of
// the first.
void Tclip::save(TCanvas& dc) {
  fdc = &dc;
  hasclip = dc.hasClip();
  level = dc.saveDC();
}

bool Tclip::selectPath() {
  if (!fdc) return false;
  return fdc->selectClipPath(hasclip ? RGN_AND : RGN_COPY);
}

void Tclip::restore() {
  if (!fdc) return;
  fdc->restoreDC(level);
  fdc = nullptr;
}

bool Tclip::excludePath() {
  if (!fdc) return false;
  return fdc->selectClipPath(RGN_DIFF);
}

bool Tclip::selectRgn(const TPoint* points, const int* counts, int parts) {
  if (!fdc) return false;
  fdc->setPolyFillMode(ALTERNATE);
  fdc->beginPath();
  // The start index moves on past skipped parts too: counts 4, 2, 3 put the third part's first
  // point at index 6.
  for (int k = 0, at = 0; k < parts; at += counts[k], ++k) {
    if (counts[k] < 3) continue;
    fdc->moveTo(points[at].x, points[at].y);
    for (int i = 1; i < counts[k]; ++i) fdc->lineTo(points[at + i].x, points[at + i].y);
    fdc->closeFigure();
  }
  fdc->endPath();
  return fdc->selectClipPath(hasclip ? RGN_AND : RGN_COPY);
}

void Tclip::selectBox(const TRect& box) {
  if (fdc) fdc->intersectClipRect(box.left, box.top, box.right, box.bottom);
}

void Tclip::excludeBox(const TRect& box) {
  if (!fdc) return;
  fdc->beginPath();
  fdc->moveTo(box.left, box.top);
  fdc->lineTo(box.right, box.top);
  fdc->lineTo(box.right, box.bottom);
  fdc->lineTo(box.left, box.bottom);
  fdc->closeFigure();
  fdc->endPath();
  fdc->selectClipPath(RGN_DIFF);
}

// The reference ends with releaseWinBase, so fetch it afresh rather than keep it.
Tclip& clip() {
  TwinBase& w = winBase();
  if (!w.fclip) w.fclip = std::make_unique<Tclip>();
  return *w.fclip;
}

char decimalSeparatorOf(const std::string& localeSeparator) {
  // a separator that begins with a character of several bytes has no one-byte form
  if (localeSeparator.empty() || static_cast<unsigned char>(localeSeparator[0]) >= 0x80) return '.';
  return localeSeparator[0];
}

TwinBase::TwinBase() = default;
TwinBase::~TwinBase() = default;

TwinBase& winBase() {
  if (!fwinBase) {
    fwinBase = std::make_unique<TwinBase>();
    aBase().decimalSeparator = decimalSeparatorOf(localeText(TlocaleItem::decimalSeparator));
  }
  return *fwinBase;
}

void releaseWinBase() { fwinBase.reset(); }
