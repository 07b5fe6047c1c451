#include "platform/p_metafile.h"

#include "platform/p_qt.h"

#include <QByteArray>
#include <QSvgRenderer>

#include <cstring>
#include <vector>

#include <emf2svg.h>

namespace {
int32_t readInt32(const uint8_t* p) {
  int32_t v;
  std::memcpy(&v, p, 4);   // EMF is little-endian, as is every machine this runs on
  return v;
}
}  // namespace

bool metafileSizeMM(const uint8_t* bytes, size_t count, double& widthMM, double& heightMM) {
  // EMR_HEADER: type 1, then the bounds, then the frame in hundredths of a millimetre,
  // then the " EMF" signature at byte 40
  if (!bytes || count < 88 || readInt32(bytes) != 1 || std::memcmp(bytes + 40, " EMF", 4) != 0) return false;
  int32_t left = readInt32(bytes + 24), top = readInt32(bytes + 28);
  int32_t right = readInt32(bytes + 32), bottom = readInt32(bytes + 36);
  widthMM = (static_cast<double>(right) - left) / 100.0;
  heightMM = (static_cast<double>(bottom) - top) / 100.0;
  return widthMM > 0 && heightMM > 0;
}

bool playMetafile(TCanvas& canvas, const TRect& dest, const uint8_t* bytes, size_t count) {
  double w, h;
  if (dest.isEmpty() || !metafileSizeMM(bytes, count, w, h)) return false;
  // the converter takes a mutable buffer
  std::vector<char> input(bytes, bytes + count);
  generatorOptions options{};
  options.nameSpace = const_cast<char*>("svg");
  options.svgDelimiter = true;
  options.emfplus = true;
  options.imgWidth = dest.width();
  options.imgHeight = dest.height();
  char* svg = nullptr;
  size_t svgLength = 0;
  int ok = emf2svg(input.data(), input.size(), &svg, &svgLength, &options);
  if (!ok || !svg) {
    std::free(svg);
    return false;
  }
  QSvgRenderer renderer(QByteArray(svg, static_cast<qsizetype>(svgLength)));
  std::free(svg);
  if (!renderer.isValid()) return false;
  QPainter& p = canvas.impl()->painter();
  if (!p.isActive()) return false;
  p.save();
  renderer.render(&p, QRectF(dest.left, dest.top, dest.width(), dest.height()));
  p.restore();
  return true;
}
