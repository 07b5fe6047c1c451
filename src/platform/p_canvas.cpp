/*
 * Draws device-context style graphics with Qt's painter onto a 24-bit bitmap held in memory. The
 * canvas wraps the bitmap's own pixels as an image, so whatever replaces those pixels first ends
 * the painter and afterwards binds it again. Drawing calls turn the current pen, brush and font
 * into Qt's at the time of the call. Between beginPath and endPath, lines and shapes gather as
 * outlines in device pixels, to be stroked, filled, widened or made the clip later. Clips and
 * saved states can reach the painter late, so painting code asks for it through the accessor that
 * catches up.
 */
#include "platform/p_canvas.h"
#include "platform/p_pages.h"
#include "platform/p_files.h"
#include "platform/p_qt.h"
#include "platform/p_smallfill.h"
#include "platform/p_textruns.h"

#include <QImageReader>
#include <QImageWriter>
#include <QPainterPath>
#include <QPolygon>
#include <QTextLayout>
#include <QRegion>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstring>
#include <new>

// The result applies a first and b second, with points as row vectors. If a moves by 10 and b
// doubles, eDx is 10 * 2 + 0 = 20, so x = 1 lands on 22, which is (1 + 10) * 2. With the two
// swapped it lands on 1 * 2 + 10 = 12.
XFORM combineTransform(const XFORM& a, const XFORM& b) {
  XFORM r;
  r.eM11 = a.eM11 * b.eM11 + a.eM12 * b.eM21;
  r.eM12 = a.eM11 * b.eM12 + a.eM12 * b.eM22;
  r.eM21 = a.eM21 * b.eM11 + a.eM22 * b.eM21;
  r.eM22 = a.eM21 * b.eM12 + a.eM22 * b.eM22;
  r.eDx = a.eDx * b.eM11 + a.eDy * b.eM21 + b.eDx;
  r.eDy = a.eDx * b.eM12 + a.eDy * b.eM22 + b.eDy;
  return r;
}

QFont toQFont(const TFont& f) {
  QFont q(QString::fromStdString(f.name));
  // The sign of the height chooses its meaning: negative is the em size in pixels, positive the
  // height of the whole cell, and 0 counts as an em of 13 pixels.
  int h = f.height == 0 ? -13 : f.height;
  if (h < 0) q.setPixelSize(-h);
  else {
    // a positive height is the whole cell: scale the em size by the font's own proportions
    QFont probe(q);
    probe.setPixelSize(100);
    QFontMetricsF m(probe);
    double cell = m.ascent() + m.descent();
    // If the probe's cell is 115 pixels at an em of 100, a height of 23 gives 23 * 100 / 115 = 20
    // pixels. The lower bound of 1 matters because Qt refuses a pixel size of 0.
    q.setPixelSize(std::max(1, static_cast<int>(h * 100.0 / (cell > 0 ? cell : 100) + 0.5)));
  }
  // A weight above 0 overrides the bold style and is held to 100 to 900, so 950 becomes 900; the
  // bold flag counts only when no weight is set.
  if (f.weight > 0) q.setWeight(static_cast<QFont::Weight>(std::clamp(f.weight, 100, 900)));
  else q.setBold(f.styles & fsBold);
  q.setItalic(f.styles & fsItalic);
  q.setUnderline(f.styles & fsUnderline);
  q.setStrikeOut(f.styles & fsStrikeOut);
  q.setKerning(true);
  q.setStyleStrategy(f.antialias ? QFont::PreferAntialias : QFont::NoAntialias);
  q.setHintingPreference(QFont::PreferNoHinting);
  return q;
}

void imageToRaster(const QImage& img, TDIBSection& r) {
  // BGR888 keeps blue, green and red in that byte order, the same order in which pixel and
  // setPixel address the raster, so rows can be copied as they are.
  QImage c = img.convertToFormat(QImage::Format_BGR888);
  r.setSize(c.width(), c.height());
  int rowBytes = c.width() * 3;
  // Copied row by row and only for the pixels' own bytes, because Qt pads its rows (5 pixels are
  // 15 bytes in a row of 16) and the raster has a stride of its own.
  for (int y = 0; y < c.height(); ++y) std::memcpy(r.scanLine(y), c.constScanLine(y), rowBytes);
}

// ---------------------------------------------------------------- TDIBSection

TDIBSection::~TDIBSection() {
  // The canvas goes first: its painter still refers to the pixels that releaseStore frees.
  releaseCanvas();
  releaseStore();
}

// Copies size and pixels only; the copy has no canvas until canvas() is called on it.
TDIBSection::TDIBSection(const TDIBSection& other) { *this = other; }

TDIBSection& TDIBSection::operator=(const TDIBSection& other) {
  // Assigning a picture to itself must stop here, since allocate would clear the very pixels that
  // are to be copied.
  if (this == &other) return *this;
  // The painter is ended before the memory under it is cleared or freed. The canvas object itself
  // stays, so references handed out by canvas() remain valid after the rebind.
  if (canvas_) canvas_->impl()->detach();
  allocate(other.width_, other.height_);
  if (bits_) std::memcpy(bits_, other.bits_, byteSize());
  if (canvas_) canvas_->rebind();
  return *this;
}

// Leaves the object without memory and with a capacity of 0; a second call does nothing.
void TDIBSection::releaseStore() {
  if (!store_) return;
  // Memory goes back the way it came: a mapping is released with its full mapped length, which is
  // why capacity_ holds that length and not the bytes asked for.
  if (mapped_) unmapLargePages(store_, capacity_);
  else delete[] store_;
  store_ = bits_ = nullptr;
  capacity_ = 0;
  mapped_ = false;
}

// Sets the size and gives zeroed pixels, that is black; negative sizes count as 0. It knows
// nothing of the canvas, so callers detach the painter before and rebind it after. When the memory
// cannot be had it throws with the new size already set and bits_ null, which setSize turns into
// an empty picture.
void TDIBSection::allocate(int width, int height) {
  width_ = std::max(0, width);
  height_ = std::max(0, height);
  stride_ = strideFor(width_);
  const size_t bytes = static_cast<size_t>(stride_) * height_;
  bits_ = nullptr;
  // A picture made small gives its memory back: all of it when empty, and when it needs less
  // than a quarter of what it holds (a render's picture that was once 8000x6000 would otherwise
  // keep its 144 MB for the rest of the run). Sizes that move up and down within a factor of four,
  // as a view's picture does when the window is resized, keep their memory.
  if (bytes == 0 || bytes < capacity_ / 4) releaseStore();
  if (bytes == 0) return;
  // After a release the capacity is 0 and this test fails, so only kept memory passes. With
  // 4,000,000 bytes held, a need of 1,000,000 keeps the memory and one of 999,999 has already
  // freed it.
  if (bytes <= capacity_) {
    // memory that held pixels before is cleared; new memory from the system is zero already
    std::memset(store_, 0, bytes);
    bits_ = store_;
    return;
  }
  releaseStore();
  // Large pictures try the mapping first. When that gives null, store_ is still null and the
  // ordinary allocation below takes over.
  if (bytes >= mappedFrom) {
    size_t length = 0;
    if (uint8_t* p = mapLargePages(bytes, length)) {
      store_ = p;
      capacity_ = length;
      mapped_ = true;
    }
  }
  if (!store_) {
    // The empty parentheses zero the array; without them a new picture would show whatever the
    // memory held.
    store_ = new uint8_t[bytes]();
    capacity_ = bytes;
  }
  bits_ = store_;
}

// The old pixels are lost even when the size stays the same, because allocate clears memory it
// reuses. False means there was not enough memory and the picture is now 0 by 0; the canvas is
// bound again in both cases.
bool TDIBSection::setSize(int width, int height) {
  bool ok = true;
  if (canvas_) canvas_->impl()->detach();
  try {
    allocate(width, height);
  } catch (const std::bad_alloc&) {
    allocate(0, 0);
    ok = false;
  }
  if (canvas_) canvas_->rebind();
  return ok;
}

// Outside the picture the answer is clNone, so callers can probe neighbours without testing the
// bounds first.
TColor TDIBSection::pixel(int x, int y) const {
  if (x < 0 || y < 0 || x >= width_ || y >= height_) return clNone;
  const uint8_t* p = scanLine(y) + x * 3;
  return RGB(p[2], p[1], p[0]);
}

void TDIBSection::setPixel(int x, int y, TColor c) {
  if (x < 0 || y < 0 || x >= width_ || y >= height_) return;
  uint8_t* p = scanLine(y) + x * 3;
  p[0] = static_cast<uint8_t>(GetBValue(c));
  p[1] = static_cast<uint8_t>(GetGValue(c));
  p[2] = static_cast<uint8_t>(GetRValue(c));
}

void TDIBSection::fill(TColor c) {
  if (empty()) return;
  uint8_t b = static_cast<uint8_t>(GetBValue(c)), g = static_cast<uint8_t>(GetGValue(c)),
          r = static_cast<uint8_t>(GetRValue(c));
  // Only the first row is filled pixel by pixel, and the others are copies of it. This writes
  // straight to memory, so a clip or transform on the canvas has no effect here.
  uint8_t* row0 = scanLine(0);
  for (int x = 0; x < width_; ++x) {
    row0[x * 3] = b;
    row0[x * 3 + 1] = g;
    row0[x * 3 + 2] = r;
  }
  for (int y = 1; y < height_; ++y) std::memcpy(scanLine(y), row0, static_cast<size_t>(width_) * 3);
}

// Made on first use and then kept. The reference is valid until releaseCanvas or the end of the
// picture.
TCanvas& TDIBSection::canvas() {
  if (!canvas_) canvas_ = std::make_unique<TCanvas>(*this);
  return *canvas_;
}

void TDIBSection::releaseCanvas() { canvas_.reset(); }

bool TDIBSection::loadImage(const std::string& fileName) {
  // a named pipe or a device is never opened: its open would wait
  if (!fileExists(fileName)) return false;
  QImageReader reader(QString::fromStdString(fileName));
  // The content decides the format, so an image with the wrong file extension still loads.
  reader.setDecideFormatFromContent(true);
  QImage img = reader.read();
  // A file that cannot be decoded leaves the present picture untouched, as nothing has been
  // written to it yet.
  if (img.isNull()) return false;
  if (img.hasAlphaChannel()) {
    // transparent parts show white, as on a plain page
    QImage flat(img.size(), QImage::Format_RGB32);
    flat.fill(Qt::white);
    QPainter p(&flat);
    p.drawImage(0, 0, img);
    p.end();
    img = flat;
  }
  imageToRaster(img, *this);
  return true;
}

bool TDIBSection::saveImage(const std::string& fileName, int quality) const {
  if (empty()) return false;
  // The wrapper only points at this picture's memory; the copy gives the writer an image that owns
  // its pixels.
  QImage img = wrapRasterConst(*this).copy();
  QImageWriter writer(QString::fromStdString(fileName));
  // A negative quality leaves the format's default in place. Qt takes the format from the file
  // name's suffix, as none is set here.
  if (quality >= 0) writer.setQuality(quality);
  return writer.write(img);
}

// ---------------------------------------------------------------- TCanvas

struct TCanvas::Saved {
  // The settings restoreDC brings back; the clip is kept beside them in savedClips. Pen position,
  // arc direction, character spacing and the path are not saved, so they come through a restore
  // unchanged.
  TPen pen;
  TBrush brush;
  TFont font;
  int fillMode, textAlign, bkMode, graphicsMode;
  XFORM xform;
  bool halftone;
};

TCanvas::TCanvas(TDIBSection& target) : target_(target), impl_(std::make_unique<Impl>()) { rebind(); }

// The painter has to end before the image it paints on is destroyed with impl_.
TCanvas::~TCanvas() { impl_->detach(); }

void TCanvas::Impl::detach() {
  // the states the painter saved end with it, and so do those it was still to save
  savesBehind = 0;
  // This order is required by Qt: a painter must not outlive its paint device, so it ends before
  // the image is dropped.
  if (qpainter.isActive()) qpainter.end();
  image = QImage();
}

// Binds the canvas to the raster's present memory and size. Pen, brush, font, fill mode, text
// alignment and background mode carry over; transform, clip, path and saved states do not.
void TCanvas::rebind() {
  impl_->detach();
  impl_->image = wrapRaster(target_);
  // An empty raster gives a null image and no active painter, and the drawing calls then do
  // nothing because they test for an active one.
  if (!impl_->image.isNull()) impl_->painterAsIs().begin(&impl_->image);
  // a new device context: no clip, no transform, no path
  graphicsMode_ = GM_COMPATIBLE;
  xform_ = XFORM{};
  saved_.clear();
  pathState_ = 0;
  impl_->path = QPainterPath();
  impl_->clip.none();
  impl_->savedClips.clear();
}

static Qt::PenStyle qtPenStyle(TPenStyle s) {
  switch (s) {
    case TPenStyle::psDash: return Qt::DashLine;
    case TPenStyle::psDot: return Qt::DotLine;
    case TPenStyle::psDashDot: return Qt::DashDotLine;
    case TPenStyle::psDashDotDot: return Qt::DashDotDotLine;
    case TPenStyle::psClear: return Qt::NoPen;
    default: return Qt::SolidLine;
  }
}

static Qt::BrushStyle qtBrushStyle(TBrushStyle s) {
  switch (s) {
    case TBrushStyle::bsClear: return Qt::NoBrush;
    case TBrushStyle::bsHorizontal: return Qt::HorPattern;
    case TBrushStyle::bsVertical: return Qt::VerPattern;
    case TBrushStyle::bsFDiagonal: return Qt::BDiagPattern;
    case TBrushStyle::bsBDiagonal: return Qt::FDiagPattern;
    case TBrushStyle::bsCross: return Qt::CrossPattern;
    case TBrushStyle::bsDiagCross: return Qt::DiagCrossPattern;
    default: return Qt::SolidPattern;
  }
}

static QPen makeQPen(const TPen& pen);

QPen toQPen(const TPen& pen) {
  // drawing code sets the same pen line after line: the last one made is handed out again,
  // which also lets the painter see at once that its pen has not changed
  thread_local TPen last;
  thread_local QPen made;
  thread_local bool have = false;
  // The cached pen is compared field by field. A field added to TPen and read by makeQPen must be
  // added here too, or a pen that differs only in it would be drawn as the previous one.
  if (!have || pen.color != last.color || pen.width != last.width || pen.style != last.style ||
      pen.endCap != last.endCap || pen.join != last.join || pen.cosmetic != last.cosmetic || pen.dashes != last.dashes) {
    made = makeQPen(pen);
    last = pen;
    have = true;
  }
  return made;
}

static QPen makeQPen(const TPen& pen) {
  // A clear style and the colour clNone both mean no line at all.
  if (pen.style == TPenStyle::psClear || pen.color == clNone) return QPen(Qt::NoPen);
  QPen q(toQColor(pen.color));
  q.setWidth(pen.width <= 1 ? 0 : pen.width);  // 0 is Qt's one-pixel cosmetic pen
  q.setStyle(qtPenStyle(pen.style));
  if (!pen.dashes.empty()) {
    // Qt counts dash lengths in pen widths
    double w = std::max(1, pen.width);
    QList<qreal> pattern;
    // With a pen 3 wide, dashes of 6 and 3 pixels become 2 and 1. A dash of 0 or less counts as
    // one pixel.
    for (int d : pen.dashes) pattern << std::max(1, d) / w;
    // Qt expects pairs of dash and gap, so an odd list repeats its last entry: 4, 2, 1 becomes 4,
    // 2, 1, 1.
    if (pattern.size() % 2) pattern << pattern.back();
    // This also switches the pen to Qt's custom dash style, so explicit dashes win over the style
    // set above.
    q.setDashPattern(pattern);
  }
  // A cosmetic pen keeps its width in pixels under a scaling transform; pens up to 1 wide are
  // treated so even when not marked cosmetic.
  q.setCosmetic(pen.cosmetic || pen.width <= 1);
  q.setCapStyle(pen.endCap == TPenEnd::flat ? Qt::FlatCap : pen.endCap == TPenEnd::square ? Qt::SquareCap : Qt::RoundCap);
  q.setJoinStyle(pen.join == TPenJoin::bevel ? Qt::BevelJoin : pen.join == TPenJoin::miter ? Qt::MiterJoin : Qt::RoundJoin);
  return q;
}

static void usePen(QPainter& p, const TPen& pen) { p.setPen(toQPen(pen)); }

static void useBrush(QPainter& p, const TBrush& brush) {
  if (brush.style == TBrushStyle::bsClear || brush.color == clNone) {
    p.setBrush(Qt::NoBrush);
    return;
  }
  p.setBrush(QBrush(toQColor(brush.color), qtBrushStyle(brush.style)));
}

// Path points are mapped by the transform in force when they are added. A later change of
// transform therefore does not move them, and whoever uses the path must do so with the transform
// reset.
static QPointF devicePoint(const QPainter& p, int x, int y) { return p.transform().map(QPointF(x, y)); }

void TCanvas::moveTo(int x, int y) {
  penPos_ = {x, y};
  if (pathState_ == 1) impl_->path.moveTo(devicePoint(impl_->painterAsIs(), x, y));
}

void TCanvas::lineTo(int x, int y) {
  if (pathState_ == 1) {
    // A path that begins with a line starts at the current pen position, which may have been set
    // before beginPath.
    if (impl_->path.elementCount() == 0) impl_->path.moveTo(devicePoint(impl_->painterAsIs(), penPos_.x, penPos_.y));
    impl_->path.lineTo(devicePoint(impl_->painterAsIs(), x, y));
  } else if (impl_->active()) {
    usePen(impl_->painter(), pen);
    impl_->painter().drawLine(penPos_.x, penPos_.y, x, y);
  }
  // The position moves on in every case, also when no painter is active, so that a following line
  // starts from the right point.
  penPos_ = {x, y};
}

static QPolygon toQPolygon(const TPoint* pts, int count) {
  QPolygon poly(count);
  for (int i = 0; i < count; ++i) poly.setPoint(i, pts[i].x, pts[i].y);
  return poly;
}

void TCanvas::polyline(const TPoint* pts, int count) {
  // In an open path the points go through moveTo and lineTo, which map them to device pixels and
  // leave the pen at the last point.
  if (pathState_ == 1 && count >= 1) {
    moveTo(pts[0].x, pts[0].y);
    for (int i = 1; i < count; ++i) lineTo(pts[i].x, pts[i].y);
    return;
  }
  if (!impl_->active() || count < 2) return;
  usePen(impl_->painterAsIs(), pen);
  // True means the line has been drawn already. Otherwise Qt draws it, and only then is the
  // painter asked for with its waiting clip applied, which is why the pen is set through
  // painterAsIs.
  if (strokePolylineHere(*this, pts, count)) return;
  impl_->painter().drawPolyline(toQPolygon(pts, count));
}

void TCanvas::polygon(const TPoint* pts, int count) {
  if (pathState_ == 1 && count >= 2) {
    QPolygonF poly;
    for (int i = 0; i < count; ++i) poly << devicePoint(impl_->painterAsIs(), pts[i].x, pts[i].y);
    impl_->path.addPolygon(poly);
    impl_->path.closeSubpath();
    return;
  }
  if (!impl_->active() || count < 2) return;
  QPainter& p = impl_->painterAsIs();
  usePen(p, pen);
  // True means the inside is filled already; the brush is then emptied so that Qt adds the outline
  // only. When it is false Qt draws fill and outline together.
  if (fillPolygonHere(*this, pts, count, fillMode_ == WINDING)) {
    // the outline over the fill, as the painter draws them
    if (p.pen().style() == Qt::NoPen) return;
    p.setBrush(Qt::NoBrush);
  } else {
    useBrush(p, brush);
  }
  impl_->painter().drawPolygon(toQPolygon(pts, count), fillMode_ == WINDING ? Qt::WindingFill : Qt::OddEvenFill);
}

void TCanvas::polyPolygon(const TPoint* pts, const int* counts, int polyCount) {
  if (pathState_ == 1) {
    int k = 0;
    for (int i = 0; i < polyCount; ++i) {
      polygon(pts + k, counts[i]);
      k += counts[i];
    }
    return;
  }
  if (!impl_->active() || polyCount <= 0) return;
  // All rings go into one path and are filled together, so under the alternate rule a ring lying
  // inside another leaves a hole. Drawn one by one, the inner ring would be painted over.
  QPainterPath path;
  path.setFillRule(fillMode_ == WINDING ? Qt::WindingFill : Qt::OddEvenFill);
  int k = 0;
  for (int i = 0; i < polyCount; ++i) {
    if (counts[i] >= 2) {
      QPolygonF poly;
      for (int j = 0; j < counts[i]; ++j) poly << QPointF(pts[k + j].x, pts[k + j].y);
      path.addPolygon(poly);
      path.closeSubpath();
    }
    // A ring with fewer than two points is left out, but its points are still stepped over, or the
    // later rings would start at the wrong place.
    k += counts[i];
  }
  QPainter& p = impl_->painterAsIs();
  usePen(p, pen);
  if (fillPolygonsHere(*this, pts, counts, polyCount, fillMode_ == WINDING)) {
    if (p.pen().style() == Qt::NoPen) return;
    p.setBrush(Qt::NoBrush);
  } else {
    useBrush(p, brush);
  }
  impl_->painter().drawPath(path);
}

void TCanvas::polyPolyline(const TPoint* pts, const int* counts, int lineCount) {
  if (pathState_ == 1 || !impl_->active()) {
    int k = 0;
    for (int i = 0; i < lineCount; ++i) {
      polyline(pts + k, counts[i]);
      k += counts[i];
    }
    return;
  }
  // one pen for all the lines, each line drawn on its own as polyline draws it
  usePen(impl_->painter(), pen);
  int k = 0;
  for (int i = 0; i < lineCount; ++i) {
    if (counts[i] >= 2) impl_->painter().drawPolyline(toQPolygon(pts + k, counts[i]));
    // A negative count must not move the index back into the points of earlier lines.
    k += std::max(0, counts[i]);
  }
}

void TCanvas::rectangle(int left, int top, int right, int bottom) {
  if (pathState_ == 1) {
    // As elsewhere here, right and bottom lie just outside the shape. The corners are mapped to
    // device pixels, so under a rotation the path gets a turned four-sided figure.
    impl_->path.addPolygon(impl_->painterAsIs().transform().map(QPolygonF(QRectF(left, top, right - left, bottom - top))));
    impl_->path.closeSubpath();
    return;
  }
  if (!impl_->active() || right <= left || bottom <= top) return;
  QPainter& p = impl_->painter();
  if (brush.style != TBrushStyle::bsClear && brush.color != clNone) {
    // The fill is drawn without a pen so that it covers the full rectangle; the frame follows
    // separately on top.
    p.setPen(Qt::NoPen);
    useBrush(p, brush);
    p.drawRect(QRect(left, top, right - left, bottom - top));
  }
  if (pen.style != TPenStyle::psClear && pen.color != clNone && !frameHere(*this, TRect{left, top, right, bottom})) {
    usePen(p, pen);
    p.setBrush(Qt::NoBrush);
    int w = std::max(1, pen.width);
    // The frame is moved inwards so a wide pen stays inside the rectangle. For 0 to 10 with a pen
    // of 3 the inset is 1 and the side 10 - 1 - 2 = 7: lines centred on pixels 1 and 8 cover 0 to
    // 2 and 7 to 9.
    int inset = w / 2;
    p.drawRect(QRect(left + inset, top + inset, right - left - 1 - 2 * inset, bottom - top - 1 - 2 * inset));
  }
}

void TCanvas::ellipse(int left, int top, int right, int bottom) {
  if (pathState_ == 1) {
    QPainterPath e;
    e.addEllipse(QRectF(left, top, right - left, bottom - top));
    impl_->path.addPath(impl_->painterAsIs().transform().map(e));
    return;
  }
  if (!impl_->active() || right <= left || bottom <= top) return;
  QPainter& p = impl_->painter();
  usePen(p, pen);
  useBrush(p, brush);
  // One less each way, because Qt's outline reaches one pixel past the given size: a box from 0 to
  // 10 ends on pixel 9.
  p.drawEllipse(QRect(left, top, right - left - 1, bottom - top - 1));
}

void TCanvas::fillRect(const TRect& r) {
  if (!impl_->active() || r.isEmpty() || brush.style == TBrushStyle::bsClear || brush.color == clNone) return;
  impl_->painter().fillRect(QRect(r.left, r.top, r.width(), r.height()), QBrush(toQColor(brush.color), qtBrushStyle(brush.style)));
}

// The brush's colour makes the frame, not the pen: four strips one pixel thick inside the
// rectangle. For 0 to 10 the right strip is column 9.
void TCanvas::frameRect(const TRect& r) {
  if (!impl_->active() || r.isEmpty() || brush.color == clNone) return;
  QPainter& p = impl_->painter();
  QColor c = toQColor(brush.color);
  p.fillRect(QRect(r.left, r.top, r.width(), 1), c);
  p.fillRect(QRect(r.left, r.bottom - 1, r.width(), 1), c);
  p.fillRect(QRect(r.left, r.top, 1, r.height()), c);
  p.fillRect(QRect(r.right - 1, r.top, 1, r.height()), c);
}

void TCanvas::setPixel(int x, int y, TColor c) {
  if (!impl_->active()) return;
  // Only the painter knows about transforms and clips, so the point goes through it when either
  // may apply. Otherwise the three bytes are written straight into the memory both share.
  if (graphicsMode_ == GM_ADVANCED || impl_->clipping()) {
    impl_->painter().fillRect(QRect(x, y, 1, 1), toQColor(c));
  } else {
    target_.setPixel(x, y, c);
  }
}

static QFont canvasFont(const TFont& f, int charExtra) {
  QFont q = toQFont(f);
  if (charExtra) q.setLetterSpacing(QFont::AbsoluteSpacing, charExtra);
  return q;
}

// the canvas font as the toolkit's, with its ascent and descent, kept while it stays the same
static TtextFont& textFont(TCanvas::Impl& impl, const TFont& f, int charExtra) {
  TtextFont& t = impl.text;
  // Asking Qt for a font and its metrics is costly, so it is done only when the font or the
  // character spacing differs from the last call.
  if (t.same(f, charExtra)) return t;
  t.made = true;
  t.name = f.name;
  t.height = f.height;
  t.styles = f.styles;
  t.weight = f.weight;
  t.antialias = f.antialias;
  t.charExtra = charExtra;
  t.font = canvasFont(f, charExtra);
  QFontMetrics m(t.font);
  t.ascent = m.ascent();
  t.descent = m.descent();
  // Widths and glyph runs belong to the font they were made with and would be wrong for the new
  // one.
  t.widths.clear();
  t.runs.clear();
  return t;
}

// The advance width in whole pixels, measured once per text while the font stays. The string text
// is the key and s must be the same text already converted, since only s is measured.
static int textWidthIn(TtextFont& t, const std::string& text, const QString& s) {
  auto at = t.widths.find(text);
  if (at != t.widths.end()) return at->second;
  // a bounded store: a map of ever new texts starts it afresh
  if (t.widths.size() >= 4096) t.widths.clear();
  const int w = QFontMetrics(t.font).horizontalAdvance(s);
  t.widths.emplace(text, w);
  return w;
}

// One switch for all canvases and threads. Relaxed order is enough because no other data depends
// on seeing the change.
static std::atomic<bool> runsKept{true};

bool textRunsKept() { return runsKept.load(std::memory_order_relaxed); }
void keepTextRuns(bool keep) { runsKept.store(keep, std::memory_order_relaxed); }

// a text the layout shapes as the painter's own drawing does: one line, left to right, no
// marks drawn beside the glyphs
static bool plainText(const QFont& f, const QString& s) {
  if (f.underline() || f.strikeOut() || f.overline()) return false;
  // Whole code points are tested, not UTF-16 halves, so a character beyond the basic plane is
  // judged by its own direction and category. "12 km" passes; a text with a tab or a right-to-left
  // letter does not.
  for (char32_t c : s.toUcs4()) {
    if (c < 0x20 || c == 0x7F) return false;
    switch (QChar::direction(c)) {
      case QChar::DirL:
      case QChar::DirEN:
      case QChar::DirES:
      case QChar::DirET:
      case QChar::DirCS:
      case QChar::DirWS:
      case QChar::DirON: break;
      default: return false;
    }
    const QChar::Category k = QChar::category(c);
    if (k == QChar::Separator_Line || k == QChar::Separator_Paragraph || k == QChar::Other_Control ||
        k == QChar::Other_Format)
      return false;
  }
  return true;
}

// the text's glyphs in the canvas font, shaped on its first drawing and kept with the font;
// an empty run where the text is left to the painter (more than one font or run of glyphs)
static const QGlyphRun& textRunIn(TtextFont& t, const std::string& text, const QString& s) {
  auto at = t.runs.find(text);
  if (at != t.runs.end()) return at->second;
  // a bounded store, as the widths
  if (t.runs.size() >= 4096) t.runs.clear();
  QGlyphRun run;
  if (plainText(t.font, s)) {
    QTextLayout layout(s, t.font);
    layout.beginLayout();
    QTextLine line = layout.createLine();
    layout.endLayout();
    // The run is usable only if one line took in the whole text and needed a single run of glyphs.
    // With a second font mixed in there would be several, and the painter has to draw the text.
    if (line.isValid() && layout.lineCount() == 1 && line.textLength() == s.size()) {
      const QList<QGlyphRun> glyphs = line.glyphRuns();
      if (glyphs.size() == 1) {
        run = glyphs.front();
        // from the line's top to the text's origin on the baseline
        QList<QPointF> positions = run.positions();
        for (QPointF& p : positions) p.ry() -= line.ascent();
        run.setPositions(positions);
      }
    }
  }
  // An empty run is stored as well, so a text left to the painter is not shaped again at each
  // drawing. The reference holds until the store is cleared, so it is to be used at once.
  return t.runs.emplace(text, std::move(run)).first->second;
}

// The height is ascent plus descent whatever the text, so an empty text still has the height of a
// line. The font's rotation is not taken into account.
TSize TCanvas::textExtent(const std::string& text) {
  TtextFont& t = textFont(*impl_, font, charExtra_);
  return TSize{textWidthIn(t, text, QString::fromStdString(text)), t.ascent + t.descent};
}

TTextMetric TCanvas::textMetrics() {
  QFontMetrics m(toQFont(font));
  TTextMetric t;
  t.ascent = m.ascent();
  t.descent = m.descent();
  t.height = t.ascent + t.descent;
  QFont f = toQFont(font);
  // The part of the cell beyond the em size: a cell of 23 pixels for an em of 20 gives 3. The
  // bound keeps it at 0 for fonts whose cell is smaller than the em.
  t.internalLeading = std::max(0, t.height - f.pixelSize());
  t.externalLeading = std::max(0, m.leading());
  t.aveCharWidth = m.averageCharWidth();
  t.maxCharWidth = m.maxWidth();
  return t;
}

void TCanvas::textOut(int x, int y, const std::string& text) {
  if (!impl_->active() || text.empty()) return;
  QPainter& p = impl_->painter();
  TtextFont& tf = textFont(*impl_, font, charExtra_);
  const QFont& f = tf.font;
  p.setFont(f);
  QString s = QString::fromStdString(text);
  const int ascent = tf.ascent;
  int w = textWidthIn(tf, text, s);
  int h = ascent + tf.descent;
  // the reference point in text space, before the font's own rotation
  int dx = 0, dy = 0;
  // The alignment is two small numbers packed into one value. They are compared whole and not bit
  // by bit, since TA_CENTER includes the bit of TA_RIGHT.
  int horiz = textAlign_ & 6;
  if (horiz == TA_CENTER) dx = -w / 2;
  else if (horiz == TA_RIGHT) dx = -w;
  int vert = textAlign_ & 24;
  // dy is where the top of the text goes relative to y. With an ascent of 12, baseline alignment
  // gives -12, and the drawing below at dy + ascent then puts the baseline exactly on y.
  if (vert == TA_BASELINE) dy = -ascent;
  else if (vert == TA_BOTTOM) dy = -h;
  if (pathState_ == 1) {
    // inside a path the text adds its outlines, as a device context does
    QPainterPath glyphs;
    glyphs.addText(QPointF(dx, dy + ascent), f, s);
    QTransform t;
    t.translate(x, y);
    // The orientation is in tenths of a degree counterclockwise, while Qt turns clockwise on a
    // y-down surface. Hence the division and the sign: 900 becomes -90.
    if (font.orientation != 0) t.rotate(-font.orientation / 10.0);
    // The text's own turn about (x, y) comes first and the canvas transform second, which leaves
    // the outlines in device pixels like the rest of the path.
    impl_->path.addPath((t * p.transform()).map(glyphs));
    return;
  }
  // Kept glyph runs serve only upright text that is at most shifted by the transform. Rotated or
  // scaled text takes the longer way below.
  if (font.orientation == 0 && p.transform().type() <= QTransform::TxTranslate && textRunsKept()) {
    const QGlyphRun& run = textRunIn(tf, text, s);
    if (!run.isEmpty()) {
      if (bkMode_ == OPAQUE && brush.style != TBrushStyle::bsClear && brush.color != clNone)
        p.fillRect(QRect(x + dx, y + dy, w, h), toQColor(brush.color));
      // This way does without save and restore, so the one thing it changes, the pen, is put back
      // by hand.
      const QPen keep = p.pen();
      p.setPen(toQColor(font.color == clNone ? clBlack : font.color));
      p.drawGlyphRun(QPointF(x + dx, y + dy + ascent), run);
      p.setPen(keep);
      return;
    }
  }
  p.save();
  // The origin is moved to the reference point first, so that the rotation turns the text about
  // that point and not about the canvas corner.
  p.translate(x, y);
  if (font.orientation != 0) p.rotate(-font.orientation / 10.0);
  if (bkMode_ == OPAQUE && brush.style != TBrushStyle::bsClear && brush.color != clNone)
    p.fillRect(QRect(dx, dy, w, h), toQColor(brush.color));
  p.setPen(toQColor(font.color == clNone ? clBlack : font.color));
  p.drawText(QPoint(dx, dy + ascent), s);
  p.restore();
}

void TCanvas::selectClipRect(const TRect* deviceRect) {
  if (!impl_->active()) return;
  // the clip is replaced: one the painter has not been given yet is dropped unseen
  QPainter& p = impl_->painterAsIs();
  if (!deviceRect) {
    // dropped, not switched off: the toolkit keeps a clip switched off as its state's own
    // and would take a rectangle or region set next at the same level into it still switched
    // off, drawing unclipped
    p.setClipRect(QRect(), Qt::NoClip);
    impl_->clip.none();
    return;
  }
  // The rectangle is in device pixels, so the transform is set aside while the clip is given and
  // put back afterwards.
  QTransform t = p.transform();
  p.resetTransform();
  const QRect r(deviceRect->left, deviceRect->top, deviceRect->width(), deviceRect->height());
  p.setClipRect(r, Qt::ReplaceClip);
  p.setTransform(t);
  // impl_->clip is the canvas's own record of the clip and has to follow each change made to the
  // painter's.
  impl_->clip.replace(QRegion(r));
}

void TCanvas::intersectClipRect(int left, int top, int right, int bottom) {
  if (!impl_->active()) return;
  // The full accessor is needed here: a clip still waiting must reach the painter before it can be
  // narrowed.
  QPainter& p = impl_->painter();
  QRect r(left, top, right - left, bottom - top);
  // Unlike selectClipRect, this takes the coordinates through the current transform. With no clip
  // set there is nothing to intersect with, and the rectangle becomes the clip.
  p.setClipRect(r, p.hasClipping() ? Qt::IntersectClip : Qt::ReplaceClip);
  // The record is in device pixels, so it can take the rectangle only when no transform changes
  // it; otherwise it is marked as unknown.
  if (p.transform().isIdentity()) impl_->clip.narrow(QRegion(r));
  else impl_->clip.unknown();
}

void TCanvas::selectClipPolygon(const TPoint* pts, const int* counts, int polyCount, int mode) {
  if (!impl_->active()) return;
  QPainterPath path;
  path.setFillRule(mode == WINDING ? Qt::WindingFill : Qt::OddEvenFill);
  // room for every element at once: a ring's points and its closing line
  int elements = 0;
  // Rings of 4 and 3 points need (4 + 1) + (3 + 1) = 9 elements.
  for (int i = 0; i < polyCount; ++i) elements += std::max(0, counts[i]) + 1;
  path.reserve(elements);
  // the rings' points are gathered in one kept list rather than one grown point by point
  thread_local QPolygonF poly;
  int k = 0;
  for (int i = 0; i < polyCount; ++i) {
    poly.clear();
    poly.reserve(counts[i]);
    for (int j = 0; j < counts[i]; ++j) poly.append(QPointF(pts[k + j].x, pts[k + j].y));
    path.addPolygon(poly);
    path.closeSubpath();
    k += counts[i];
  }
  // A small clip is drawn through next: the picture's rows it covers are asked for from memory
  // now, so that their waits pass while its runs are worked out, rather than one by one as the
  // first fill reaches them.
  if (k > 0 && !impl_->image.isNull()) {
    const TRect b = pointsBox(pts, static_cast<size_t>(k));
    const QImage& image = impl_->image;
    const int x0 = std::max(0, b.left), x1 = std::min(image.width(), b.right + 1);
    const int y0 = std::max(0, b.top), y1 = std::min(image.height(), b.bottom + 1);
    // The box is already cut to the image. The limit of 16384 pixels is for example 128 by 128;
    // larger clips skip the prefetch.
    if (x0 < x1 && y0 < y1 && static_cast<int64_t>(x1 - x0) * (y1 - y0) <= 16384) {
      const int depth = image.depth() / 8;
      const uchar* bits = image.constBits();
      const ptrdiff_t stride = image.bytesPerLine();
      for (int y = y0; y < y1; ++y) {
        const uchar* row = bits + y * stride;
        for (int at = x0 * depth; at < x1 * depth; at += 64) __builtin_prefetch(row + at, 1);
        // The steps of 64 bytes start wherever the row happens to lie in a cache line, so they can
        // miss the line holding the last byte; this one asks for it. The argument 1 says the
        // memory will be written.
        __builtin_prefetch(row + x1 * depth - 1, 1);
      }
    }
  }
  // kept back from the painter until it draws through it (Impl::painter)
  impl_->clip.replace(path);
  impl_->clip.painterBehind = true;
  // When clips are not to be held back, the painter gets this one at once.
  if (!polygonClipsKeptBack()) impl_->catchUpClip();
}

void TCanvas::Impl::catchUpClip() {
  clip.painterBehind = false;
  if (!qpainter.isActive()) return;
  // States still waiting to be saved are saved before the clip changes; otherwise they would hold
  // the new clip and a later restore could not bring the old one back.
  saveBehind();
  // in device pixels, whatever transform the painter holds now
  const QTransform t = qpainter.transform();
  qpainter.resetTransform();
  qpainter.setClipPath(clip.outline, Qt::ReplaceClip);
  qpainter.setTransform(t);
}

bool TCanvas::hasClip() const { return impl_->active() && impl_->clipping(); }

// Brings the painter in line with the canvas mode: the world transform counts only in advanced
// mode, and in compatible mode the painter works in plain pixels.
void TCanvas::applyTransform() {
  if (!impl_->active()) return;
  if (graphicsMode_ == GM_ADVANCED) impl_->painterAsIs().setTransform(toQTransform(xform_));
  else impl_->painterAsIs().resetTransform();
}

// Returns the former mode, or 0 when the change is refused and nothing has been altered.
int TCanvas::setGraphicsMode(int mode) {
  int old = graphicsMode_;
  if (mode != GM_ADVANCED && mode != GM_COMPATIBLE) return 0;
  // leaving the advanced mode needs an identity transform, as on Windows
  if (mode == GM_COMPATIBLE && !(xform_ == XFORM{})) return 0;
  graphicsMode_ = mode;
  applyTransform();
  return old;
}

bool TCanvas::setWorldTransform(const XFORM& x) {
  if (graphicsMode_ != GM_ADVANCED) return false;
  xform_ = x;
  applyTransform();
  return true;
}

bool TCanvas::modifyWorldTransform(const XFORM& x, int mode) {
  if (graphicsMode_ != GM_ADVANCED) return false;
  switch (mode) {
    case MWT_IDENTITY: xform_ = XFORM{}; break;
    // Left applies x before the present transform, right applies it after. With a present shift of
    // 10 and x tripling, the point 1 goes to 3 + 10 = 13 on the left and to 11 * 3 = 33 on the
    // right.
    case MWT_LEFTMULTIPLY: xform_ = combineTransform(x, xform_); break;
    case MWT_RIGHTMULTIPLY: xform_ = combineTransform(xform_, x); break;
    default: return false;
  }
  applyTransform();
  return true;
}

// Settings, painter state and clip record are pushed together and have to be popped together. The
// result is the level to give to restoreDC, 1 for the first save.
int TCanvas::saveDC() {
  saved_.push_back(Saved{pen, brush, font, fillMode_, textAlign_, bkMode_, graphicsMode_, xform_, halftone_});
  // saved by the painter when it is next used (Impl::savesBehind)
  if (impl_->active()) {
    if (painterSavesKeptBack()) ++impl_->savesBehind;
    else impl_->painterAsIs().save();
  }
  impl_->savedClips.push_back(impl_->clip);
  return static_cast<int>(saved_.size());
}

bool TCanvas::restoreDC(int level) {
  if (saved_.empty()) return false;
  // A negative level counts back from the newest. With three states saved, -1 gives 3 + -1 + 1 = 3
  // and undoes one, while -2 gives 2 and undoes two. A level outside 1 to the number saved fails
  // without changing anything.
  int target = level < 0 ? static_cast<int>(saved_.size()) + level + 1 : level;
  if (target < 1 || target > static_cast<int>(saved_.size())) return false;
  // a state the painter has not saved yet is dropped unsaved: the painter was not used since
  // it was saved, so it stands as it was then
  bool restored = false;
  while (static_cast<int>(saved_.size()) >= target) {
    Saved s = saved_.back();
    saved_.pop_back();
    if (impl_->active()) {
      // The saves the painter has not made are the newest ones, so they are used up before any
      // real restore.
      if (impl_->savesBehind > 0) {
        --impl_->savesBehind;
      } else {
        impl_->painterAsIs().restore();
        restored = true;
      }
    }
    if (!impl_->savedClips.empty()) {
      impl_->clip = impl_->savedClips.back();
      impl_->savedClips.pop_back();
    }
    pen = s.pen;
    brush = s.brush;
    font = s.font;
    fillMode_ = s.fillMode;
    textAlign_ = s.textAlign;
    bkMode_ = s.bkMode;
    graphicsMode_ = s.graphicsMode;
    xform_ = s.xform;
    halftone_ = s.halftone;
  }
  // a painter not used since the state was saved holds the transform of that state still
  if (restored) applyTransform();
  return true;
}

void TCanvas::draw(int x, int y, const TDIBSection& source) {
  if (!impl_->active() || source.empty()) return;
  impl_->painter().drawImage(QPoint(x, y), wrapRasterConst(source));
}

void TCanvas::drawTransparent(int x, int y, const TDIBSection& source, TColor transparentColour) {
  if (!impl_->active() || source.empty()) return;
  QImage img = wrapRasterConst(source).convertToFormat(QImage::Format_ARGB32);
  // Pixels converted from a bitmap without alpha are fully opaque, and so is the key made by qRgb,
  // so comparing whole values compares the colours. Matching pixels are set to 0, which is fully
  // transparent.
  const QRgb key = qRgb(GetRValue(transparentColour), GetGValue(transparentColour), GetBValue(transparentColour));
  for (int y0 = 0; y0 < img.height(); ++y0) {
    QRgb* row = reinterpret_cast<QRgb*>(img.scanLine(y0));
    for (int x0 = 0; x0 < img.width(); ++x0)
      if (row[x0] == key) row[x0] = 0;
  }
  QPainter& p = impl_->painter();
  p.save();
  p.setRenderHint(QPainter::SmoothPixmapTransform, halftone_);
  p.drawImage(QPoint(x, y), img);
  p.restore();
}

void TCanvas::stretchDraw(const TRect& dest, const TDIBSection& source, const TRect& sourceRect, bool halftone) {
  if (!impl_->active() || source.empty() || dest.isEmpty() || sourceRect.isEmpty()) return;
  QPainter& p = impl_->painter();
  p.save();
  // Smoothing is on if either the caller or the canvas's own halftone setting asks for it.
  p.setRenderHint(QPainter::SmoothPixmapTransform, halftone || halftone_);
  p.drawImage(QRect(dest.left, dest.top, dest.width(), dest.height()), wrapRasterConst(source),
              QRect(sourceRect.left, sourceRect.top, sourceRect.width(), sourceRect.height()));
  p.restore();
}

// ---------------------------------------------------------------- paths

void TCanvas::beginPath() {
  // Any earlier path is dropped. pathState_ is 0 without a path, 1 while one is open and
  // gathering, and 2 once it is closed and ready for use.
  impl_->path = QPainterPath();
  pathState_ = 1;
}

void TCanvas::endPath() {
  // Only an open path can be closed; in the other states the call changes nothing.
  if (pathState_ == 1) pathState_ = 2;
}

void TCanvas::abortPath() {
  impl_->path = QPainterPath();
  pathState_ = 0;
}

void TCanvas::closeFigure() {
  if (pathState_ == 1) impl_->path.closeSubpath();
}

// Draws the closed path in device pixels with the pen and or the brush, and discards it.
static bool paintPath(TCanvas& c, TCanvas::Impl* impl, int& state, bool stroke, bool fill) {
  if (state != 2 || !impl->active()) return false;
  QPainter& p = impl->painter();
  p.save();
  // The points are device pixels already, and the present transform would be applied to them a
  // second time. The pen's width therefore counts in device pixels too.
  p.resetTransform();
  impl->path.setFillRule(c.polyFillMode() == WINDING ? Qt::WindingFill : Qt::OddEvenFill);
  if (stroke) usePen(p, c.pen);
  else p.setPen(Qt::NoPen);
  if (fill) useBrush(p, c.brush);
  else p.setBrush(Qt::NoBrush);
  p.drawPath(impl->path);
  p.restore();
  // The path is used up, so a second call without a new path returns false. To fill and outline
  // the same path, use strokeAndFillPath.
  impl->path = QPainterPath();
  state = 0;
  return true;
}

bool TCanvas::strokePath() { return paintPath(*this, impl_.get(), pathState_, true, false); }
bool TCanvas::fillPath() { return paintPath(*this, impl_.get(), pathState_, false, true); }
bool TCanvas::strokeAndFillPath() { return paintPath(*this, impl_.get(), pathState_, true, true); }

bool TCanvas::selectClipPath(int mode) {
  if (pathState_ != 2 || !impl_->active()) return false;
  QPainter& p = impl_->painter();
  QTransform t = p.transform();
  // With the transform reset, both the present clip and the path are in device pixels and can be
  // combined.
  p.resetTransform();
  QPainterPath path = impl_->path;
  path.setFillRule(fillMode_ == WINDING ? Qt::WindingFill : Qt::OddEvenFill);
  QPainterPath current;
  // Without a clip the whole picture counts as the present one, so RGN_DIFF leaves everything
  // except the path.
  if (p.hasClipping()) current = p.clipPath();
  else current.addRect(QRectF(0, 0, target_.width(), target_.height()));
  switch (mode) {
    case RGN_COPY: break;
    case RGN_AND: path = current.intersected(path); break;
    case RGN_OR: path = current.united(path); break;
    case RGN_DIFF: path = current.subtracted(path); break;
    case RGN_XOR: path = current.united(path).subtracted(current.intersected(path)); break;
    // An unknown mode changes neither clip nor path, but the transform must still be put back.
    default: p.setTransform(t); return false;
  }
  p.setClipPath(path, Qt::ReplaceClip);
  p.setTransform(t);
  impl_->clip.replace(path);
  impl_->path = QPainterPath();
  pathState_ = 0;
  return true;
}

std::vector<std::vector<TPoint>> TCanvas::pathPolygons() {
  std::vector<std::vector<TPoint>> out;
  if (pathState_ == 0) return out;
  // Works on an open path as well as a closed one and leaves it in place. Curves come out as short
  // straight pieces, and each coordinate is rounded to the nearest pixel.
  for (const QPolygonF& poly : impl_->path.toSubpathPolygons()) {
    std::vector<TPoint> ring;
    for (const QPointF& pt : poly) ring.push_back(TPoint{static_cast<int>(std::lround(pt.x())), static_cast<int>(std::lround(pt.y()))});
    out.push_back(std::move(ring));
  }
  return out;
}

bool TCanvas::widenPath() {
  if (pathState_ != 2) return false;
  QPainterPathStroker stroker;
  stroker.setWidth(std::max(1, pen.width));
  stroker.setCapStyle(pen.endCap == TPenEnd::flat ? Qt::FlatCap : pen.endCap == TPenEnd::square ? Qt::SquareCap : Qt::RoundCap);
  stroker.setJoinStyle(pen.join == TPenJoin::bevel ? Qt::BevelJoin : pen.join == TPenJoin::miter ? Qt::MiterJoin : Qt::RoundJoin);
  // The path becomes the outline of the stroke the pen would make, with overlaps merged. It stays
  // closed and ready, so it can then be filled or made the clip.
  impl_->path = stroker.createStroke(impl_->path).simplified();
  return true;
}

// ---------------------------------------------------------------- gradients and blending

void TCanvas::gradientBox(const TRect& box, TColor first, TColor second, bool vertical) {
  if (!impl_->active() || box.isEmpty()) return;
  QLinearGradient g(QPointF(box.left, box.top), vertical ? QPointF(box.left, box.bottom) : QPointF(box.right, box.top));
  g.setColorAt(0, toQColor(first));
  g.setColorAt(1, toQColor(second));
  impl_->painter().fillRect(QRect(box.left, box.top, box.width(), box.height()), QBrush(g));
}

void TCanvas::gradientTriangle(const TTriVertex& a, const TTriVertex& b, const TTriVertex& c) {
  if (!impl_->active()) return;
  QPainter& p = impl_->painter();
  QTransform t = p.transform();
  QPointF pa = t.map(QPointF(a.x, a.y)), pb = t.map(QPointF(b.x, b.y)), pc = t.map(QPointF(c.x, c.y));
  // Twice the signed area of the triangle in device pixels. Corners on one line give about 0 and
  // nothing is drawn, which also prevents a division by zero below.
  double det = (pb.y() - pc.y()) * (pa.x() - pc.x()) + (pc.x() - pb.x()) * (pa.y() - pc.y());
  if (std::abs(det) < 1e-12) return;
  QRectF bounds = QPolygonF({pa, pb, pc}).boundingRect();
  QRect box = bounds.toAlignedRect().intersected(QRect(0, 0, target_.width(), target_.height()));
  if (box.isEmpty()) return;
  // shade the triangle's box in a scratch image, then draw it through the painter so the
  // clip holds; pixels whose centres lie outside stay transparent
  QImage shade(box.size(), QImage::Format_ARGB32_Premultiplied);
  shade.fill(Qt::transparent);
  for (int y = 0; y < box.height(); ++y) {
    auto* row = reinterpret_cast<QRgb*>(shade.scanLine(y));
    double py = box.top() + y + 0.5;
    for (int x = 0; x < box.width(); ++x) {
      double px = box.left() + x + 0.5;
      // Each weight is 1 at its own corner and 0 along the opposite side, and the three add up to
      // 1. A negative weight means the pixel's centre lies outside; the small tolerance keeps
      // centres that fall on an edge.
      double wa = ((pb.y() - pc.y()) * (px - pc.x()) + (pc.x() - pb.x()) * (py - pc.y())) / det;
      double wb = ((pc.y() - pa.y()) * (px - pc.x()) + (pa.x() - pc.x()) * (py - pc.y())) / det;
      double wc = 1 - wa - wb;
      if (wa < -1e-9 || wb < -1e-9 || wc < -1e-9) continue;
      auto mix = [&](int (*ch)(TColor)) {
        // With weights 0.5, 0.25 and 0.25 and red values 200, 100 and 0, this gives 125 + 0.5, cut
        // to 125.
        return std::clamp(static_cast<int>(wa * ch(a.color) + wb * ch(b.color) + wc * ch(c.color) + 0.5), 0, 255);
      };
      row[x] = qRgb(mix(GetRValue), mix(GetGValue), mix(GetBValue));
    }
  }
  p.save();
  // The corners were mapped to device pixels above, so the scratch image must be placed without
  // the transform.
  p.resetTransform();
  p.drawImage(box.topLeft(), shade);
  p.restore();
}

void TCanvas::alphaBlend(const TRect& dest, const TDIBSection& source, const TRect& sourceRect, int opacity) {
  if (!impl_->active() || source.empty() || dest.isEmpty() || sourceRect.isEmpty()) return;
  QPainter& p = impl_->painter();
  p.save();
  // Opacity runs from 0, invisible, to 255, fully covering; 51 gives 0.2. Values outside are held
  // to that range.
  p.setOpacity(std::clamp(opacity, 0, 255) / 255.0);
  p.setRenderHint(QPainter::SmoothPixmapTransform, true);
  p.drawImage(QRect(dest.left, dest.top, dest.width(), dest.height()), wrapRasterConst(source),
              QRect(sourceRect.left, sourceRect.top, sourceRect.width(), sourceRect.height()));
  p.restore();
}

void TCanvas::arc(int left, int top, int right, int bottom, int x1, int y1, int x2, int y2) {
  if (!impl_->active() || right <= left || bottom <= top) return;
  double cx = (left + right) / 2.0, cy = (top + bottom) / 2.0;
  // angles counter-clockwise from three o'clock, y up, as the arc runs
  double a1 = std::atan2(-(y1 - cy), x1 - cx) * 180 / M_PI;
  double a2 = std::atan2(-(y2 - cy), x2 - cx) * 180 / M_PI;
  // Starting at the top (90) and ending at the right (0), the span is -90 and becomes 270, the
  // long way round counterclockwise. Equal angles give the full 360.
  double span = a2 - a1;
  while (span <= 0) span += 360;
  usePen(impl_->painter(), pen);
  // Qt counts these angles in sixteenths of a degree, so 90 degrees are passed as 1440.
  impl_->painter().drawArc(QRectF(left, top, right - left - 1, bottom - top - 1), static_cast<int>(std::lround(a1 * 16)),
                         static_cast<int>(std::lround(span * 16)));
}

void TCanvas::arcTo(int left, int top, int right, int bottom, int x1, int y1, int x2, int y2) {
  if (right <= left || bottom <= top) return;
  const double cx = (left + right) / 2.0, cy = (top + bottom) / 2.0;
  // angles counter-clockwise from three o'clock as seen on the screen, y up
  const double a1 = std::atan2(-(y1 - cy), x1 - cx) * 180 / M_PI;
  const double a2 = std::atan2(-(y2 - cy), x2 - cx) * 180 / M_PI;
  // The span is first made positive in the direction of travel and then negated for clockwise, as
  // Qt expects. From 90 to 0 clockwise it is 90 - 0 = 90, passed on as -90.
  double span = arcDirection_ == AD_CLOCKWISE ? a1 - a2 : a2 - a1;
  while (span <= 0) span += 360;
  if (arcDirection_ == AD_CLOCKWISE) span = -span;
  QPainterPath arcPath(QPointF(penPos_.x, penPos_.y));
  arcPath.arcTo(QRectF(left, top, right - left, bottom - top), a1, span);   // joined by a line from the pen
  const QPointF end = arcPath.currentPosition();
  if (pathState_ == 1) {
    QPainterPath mapped = impl_->painterAsIs().transform().map(arcPath);
    // An empty path takes over the arc with its starting point at the pen; otherwise the arc is
    // connected to the end of what is there.
    if (impl_->path.elementCount() == 0) impl_->path = mapped;
    else impl_->path.connectPath(mapped);
  } else if (impl_->active()) {
    QPainter& p = impl_->painter();
    usePen(p, pen);
    p.setBrush(Qt::NoBrush);
    p.drawPath(arcPath);
  }
  // The pen moves to where the arc really ends, which need not be (x2, y2): that point only gives
  // a direction from the centre.
  penPos_ = {static_cast<int>(std::lround(end.x())), static_cast<int>(std::lround(end.y()))};
}

void TCanvas::roundRect(int left, int top, int right, int bottom, int w, int h) {
  if (!impl_->active() || right <= left || bottom <= top) return;
  QPainter& p = impl_->painter();
  usePen(p, pen);
  useBrush(p, brush);
  // w and h are the full width and height of the corner ellipses while Qt wants radii, so a w of
  // 10 becomes 5.
  p.drawRoundedRect(QRectF(left, top, right - left - 1, bottom - top - 1), w / 2.0, h / 2.0);
}
