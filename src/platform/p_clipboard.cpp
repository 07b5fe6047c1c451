/*
 * Exchanges pictures with Qt's clipboard as QImages, checking first for the application object the
 * clipboard needs.
 */
#include "platform/p_clipboard.h"

#include "platform/p_qt.h"

#include <QClipboard>
#include <QGuiApplication>

bool setClipboardImage(const TDIBSection& raster) {
  if (raster.empty() || !QGuiApplication::instance()) return false;
  QClipboard* c = QGuiApplication::clipboard();
  if (!c) return false;
  // The deep copy keeps the clipboard's picture independent of the raster's later changes or
  // destruction.
  c->setImage(wrapRasterConst(raster).copy());
  return true;
}

bool clipboardImage(TDIBSection& raster) {
  if (!QGuiApplication::instance()) return false;
  QClipboard* c = QGuiApplication::clipboard();
  if (!c) return false;
  QImage img = c->image();
  if (img.isNull()) return false;
  imageToRaster(img, raster);
  return true;
}
