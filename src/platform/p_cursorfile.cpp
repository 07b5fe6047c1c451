/*
 * Reads and writes cursor pictures through QImage, translating between its alpha channel and the
 * separate picture and mask that the cursor table takes. Reading reduces alpha to a black or white
 * mask, while saving turns greys in the mask into partial alpha, so soft edges are lost when a
 * file is registered.
 */
#include "platform/p_cursorfile.h"

#include "platform/p_canvas.h"
#include "platform/p_files.h"
#include "platform/p_window.h"

#include <QImage>
#include <QImageReader>
#include <QImageWriter>
#include <QStringList>

bool registerCursorFile(int id, const std::string& fileName) {
  if (!fileExists(fileName)) return false;
  QImageReader reader(QString::fromStdString(fileName));
  QImage img = reader.read();
  if (img.isNull() || img.width() > 256 || img.height() > 256) return false;
  img = img.convertToFormat(QImage::Format_ARGB32);
  int hotX = img.width() / 2, hotY = img.height() / 2;
  const QStringList hot = img.text(QStringLiteral("hotspot")).split(QLatin1Char(','));
  if (hot.size() == 2) {
    bool okx = false, oky = false;
    const int x = hot[0].trimmed().toInt(&okx), y = hot[1].trimmed().toInt(&oky);
    // The hot spot must lie inside the picture; otherwise both coordinates stay at the centre.
    if (okx && oky && x >= 0 && y >= 0 && x < img.width() && y < img.height()) {
      hotX = x;
      hotY = y;
    }
  }
  // Without an initialised application the file has been checked but nothing is registered.
  if (!Application.initialized()) return true;
  // the cursor table takes a picture and a mask whose white is transparent
  TDIBSection image(img.width(), img.height()), mask(img.width(), img.height());
  for (int y = 0; y < img.height(); ++y) {
    const auto* row = reinterpret_cast<const QRgb*>(img.constScanLine(y));
    for (int x = 0; x < img.width(); ++x) {
      const QRgb p = row[x];
      image.setPixel(x, y, RGB(qRed(p), qGreen(p), qBlue(p)));
      mask.setPixel(x, y, qAlpha(p) >= 128 ? clBlack : clWhite);
    }
  }
  return Application.registerCursor(id, image, &mask, hotX, hotY);
}

bool saveCursorFile(const std::string& fileName, const TDIBSection& image, const TDIBSection& mask, int hotX,
                    int hotY) {
  // The mask is read at the picture's own coordinates, so the sizes must match.
  if (image.empty() || mask.width() != image.width() || mask.height() != image.height()) return false;
  QImage img(image.width(), image.height(), QImage::Format_ARGB32);
  for (int y = 0; y < img.height(); ++y) {
    auto* row = reinterpret_cast<QRgb*>(img.scanLine(y));
    for (int x = 0; x < img.width(); ++x) {
      const TColor c = image.pixel(x, y), m = mask.pixel(x, y);
      // The mask's three channels are averaged and inverted: black gives 255, white 0, and a grey
      // of 64 gives 191.
      const int alpha = 255 - ((m & 0xFF) + ((m >> 8) & 0xFF) + ((m >> 16) & 0xFF)) / 3;
      row[x] = qRgba(c & 0xFF, (c >> 8) & 0xFF, (c >> 16) & 0xFF, alpha);
    }
  }
  img.setText(QStringLiteral("hotspot"), QStringLiteral("%1,%2").arg(hotX).arg(hotY));
  QImageWriter writer(QString::fromStdString(fileName), "png");
  return writer.write(img);
}
