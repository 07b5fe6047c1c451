#include "platform/p_plgblt.h"

#include "platform/p_qt.h"

bool plgBlt(TCanvas& target, const TPoint corners[3], const TDIBSection& source, const TRect& sourceRect, bool smooth) {
  QPainter& p = target.impl()->painter();
  if (!p.isActive() || source.empty() || sourceRect.isEmpty()) return false;
  double w = sourceRect.width(), h = sourceRect.height();
  // source (u, v) from the rectangle's corner maps to P0 + u (P1 − P0) / w + v (P2 − P0) / h
  QTransform t((corners[1].x - corners[0].x) / w, (corners[1].y - corners[0].y) / w, (corners[2].x - corners[0].x) / h,
               (corners[2].y - corners[0].y) / h, corners[0].x, corners[0].y);
  p.save();
  p.setWorldTransform(t, false);
  p.setRenderHint(QPainter::SmoothPixmapTransform, smooth);
  p.setRenderHint(QPainter::Antialiasing, false);
  p.drawImage(QPointF(0, 0), wrapRasterConst(source), QRectF(sourceRect.left, sourceRect.top, w, h));
  p.restore();
  return true;
}
