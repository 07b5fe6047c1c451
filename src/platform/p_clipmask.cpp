#include "platform/p_clipmask.h"

#include "platform/p_qt.h"

bool clipMask(TCanvas& canvas, const TRect& box, std::vector<uint8_t>& inside) {
  QPainter& p = canvas.impl()->painter;
  if (!p.isActive() || !p.hasClipping()) return false;
  inside.assign(static_cast<size_t>(std::max(0, box.width())) * std::max(0, box.height()), 0);
  if (box.isEmpty()) return true;
  // the clip rasterised the way the painter applies it: aliased, in device pixels
  QPainterPath clip = p.transform().map(p.clipPath());
  QImage m(box.width(), box.height(), QImage::Format_RGB32);
  m.fill(Qt::black);
  {
    QPainter mp(&m);
    mp.translate(-box.left, -box.top);
    mp.setClipPath(clip);
    mp.fillRect(QRect(box.left, box.top, box.width(), box.height()), Qt::white);
  }
  for (int y = 0; y < box.height(); ++y) {
    const QRgb* row = reinterpret_cast<const QRgb*>(m.constScanLine(y));
    uint8_t* out = inside.data() + static_cast<size_t>(y) * box.width();
    for (int x = 0; x < box.width(); ++x) out[x] = qRed(row[x]) > 127 ? 1 : 0;
  }
  return true;
}
