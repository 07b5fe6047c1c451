#include "platform/p_region.h"

#include "platform/p_canvas.h"
#include "platform/p_qt.h"

#include <QBitmap>
#include <QRegion>

struct TRgn::Impl {
  QRegion r;
};

namespace {
QRect qrect(const TRect& r) { return QRect(r.left, r.top, r.right - r.left, r.bottom - r.top); }

QRegion combined(const QRegion& a, const QRegion& b, int mode, bool& ok) {
  ok = true;
  switch (mode) {
    case RGN_AND: return a.intersected(b);
    case RGN_OR: return a.united(b);
    case RGN_XOR: return a.xored(b);
    case RGN_DIFF: return a.subtracted(b);
    case RGN_COPY: return b;
    default: ok = false; return a;
  }
}
}  // namespace

TRgn::TRgn() : impl_(std::make_unique<Impl>()) {}

TRgn::TRgn(const TRect& rect) : TRgn() {
  if (!rect.isEmpty()) impl_->r = QRegion(qrect(rect));
}

TRgn::TRgn(const std::vector<TRect>& rects) : TRgn() {
  // a union, so that rectangles in any order and overlapping ones make a valid region
  for (const TRect& r : rects)
    if (!r.isEmpty()) impl_->r += qrect(r);
}

TRgn TRgn::fromPolygons(const TPoint* pts, const int* counts, int polyCount, int mode) {
  TRgn out;
  if (!pts || !counts || polyCount <= 0) return out;
  const Qt::FillRule rule = mode == WINDING ? Qt::WindingFill : Qt::OddEvenFill;
  if (polyCount == 1 || rule == Qt::OddEvenFill) {
    // even-odd over several rings is the exclusive or of each ring's own region
    int k = 0;
    for (int i = 0; i < polyCount; ++i) {
      QPolygon poly;
      for (int j = 0; j < counts[i]; ++j) poly << QPoint(pts[k + j].x, pts[k + j].y);
      k += counts[i];
      if (poly.size() >= 3) out.impl_->r = out.impl_->r.xored(QRegion(poly, rule));
    }
    return out;
  }
  // the non-zero rule across rings: the rings painted together into a mask
  QPainterPath path;
  path.setFillRule(Qt::WindingFill);
  int k = 0;
  for (int i = 0; i < polyCount; ++i) {
    QPolygonF poly;
    for (int j = 0; j < counts[i]; ++j) poly << QPointF(pts[k + j].x, pts[k + j].y);
    k += counts[i];
    path.addPolygon(poly);
    path.closeSubpath();
  }
  const QRect box = path.boundingRect().toAlignedRect();
  if (box.isEmpty()) return out;
  QBitmap mask(box.size());
  mask.clear();
  {
    QPainter p(&mask);
    p.translate(-box.left(), -box.top());
    p.fillPath(path, Qt::color1);
  }
  out.impl_->r = QRegion(mask).translated(box.topLeft());
  return out;
}

TRgn::~TRgn() = default;
TRgn::TRgn(const TRgn& other) : impl_(std::make_unique<Impl>(*other.impl_)) {}
TRgn& TRgn::operator=(const TRgn& other) {
  if (this != &other) impl_->r = other.impl_->r;
  return *this;
}
TRgn::TRgn(TRgn&& other) noexcept : impl_(std::make_unique<Impl>()) { impl_->r.swap(other.impl_->r); }
TRgn& TRgn::operator=(TRgn&& other) noexcept {
  if (this != &other) impl_->r.swap(other.impl_->r);
  return *this;
}

bool TRgn::isEmpty() const { return impl_->r.isEmpty(); }

TRect TRgn::bounds() const {
  if (impl_->r.isEmpty()) return TRect{0, 0, 0, 0};
  const QRect b = impl_->r.boundingRect();
  return TRect{b.left(), b.top(), b.left() + b.width(), b.top() + b.height()};
}

bool TRgn::contains(int x, int y) const { return impl_->r.contains(QPoint(x, y)); }

std::vector<TRect> TRgn::rects() const {
  std::vector<TRect> out;
  for (const QRect& b : impl_->r) out.push_back(TRect{b.left(), b.top(), b.left() + b.width(), b.top() + b.height()});
  return out;
}

bool TRgn::combine(const TRgn& other, int mode) {
  bool ok = false;
  QRegion r = combined(impl_->r, other.impl_->r, mode, ok);
  if (ok) impl_->r = r;
  return ok;
}

void SelectClipRgn(TCanvas& canvas, const TRgn* region) {
  // the clip is replaced: one the painter has not been given yet is dropped unseen
  QPainter& p = canvas.impl()->painterAsIs();
  if (!p.isActive()) return;
  if (!region) {
    // dropped, not switched off: the toolkit keeps a clip switched off as its state's own
    // and would take a rectangle or region set next at the same level into it still switched
    // off, drawing unclipped
    p.setClipRect(QRect(), Qt::NoClip);
    canvas.impl()->clip.none();
    return;
  }
  // device pixels: the world transform is not applied to a region
  const QTransform t = p.transform();
  p.resetTransform();
  p.setClipRegion(region->impl()->r, Qt::ReplaceClip);
  p.setTransform(t);
  canvas.impl()->clip.replace(region->impl()->r);
}

bool ExtSelectClipRgn(TCanvas& canvas, const TRgn& region, int mode) {
  QPainter& p = canvas.impl()->painter();
  if (!p.isActive() || mode < RGN_AND || mode > RGN_COPY) return false;
  const QTransform t = p.transform();
  p.resetTransform();
  TclipState& kept = canvas.impl()->clip;
  if (mode == RGN_COPY) {
    p.setClipRegion(region.impl()->r, Qt::ReplaceClip);
    kept.replace(region.impl()->r);
  } else if (mode == RGN_AND && p.hasClipping()) {
    // the painter intersects a path clip with a region exactly
    p.setClipRegion(region.impl()->r, Qt::IntersectClip);
    kept.narrow(region.impl()->r);
  } else {
    // the current clip (the whole raster when none) as a path, combined with the region's
    QPainterPath current;
    if (p.hasClipping()) current = p.clipPath();
    else current.addRect(QRectF(0, 0, p.device()->width(), p.device()->height()));
    QPainterPath other;
    other.addRegion(region.impl()->r);
    QPainterPath result = mode == RGN_AND    ? current.intersected(other)
                          : mode == RGN_OR   ? current.united(other)
                          : mode == RGN_DIFF ? current.subtracted(other)
                                             : current.united(other).subtracted(current.intersected(other));
    p.setClipPath(result, Qt::ReplaceClip);
    kept.replace(result);
  }
  p.setTransform(t);
  return true;
}
