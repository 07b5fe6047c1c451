/*
 * Copies 24-bit bitmaps, draws polygons in parts, and keeps canvas state and colour gradients for
 * drawing code. A translucent polygon becomes a clip path, and its bounding box is then filled
 * through that clip. Ttrans keeps two independent stacks, world transforms and saved canvas
 * states, each undone last in, first out. Tgradient gathers corners and triangle indices in its
 * own vectors and passes them to the function in pt, which is platformGradientFill from
 * construction on; a result of 0 sends the two box fills to a flat colour.
 */
#include "raster/r_base_bitmap.h"

#include "geometry/r_base_trig.h"
#include "platform/p_canvas.h"
#include "services/r_base.h"

#include <algorithm>
#include <cmath>
#include <cstring>

// ---------------------------------------------------------------- polygons in parts

namespace {
// the part counts that fit the points: a count past the end of the points (or a negative one)
// would make the multi-part call read beyond the array, so the parts stop before it
std::vector<int> fittingCounts(const Tpoints& points, const TiList& parts) {
  std::vector<int> counts;
  size_t k = 0;
  for (int32_t n : parts) {
    // The sign is tested first, since a negative count cast to size_t would become huge. With 5
    // points and parts {3, 4} the result is {3}, because 3 + 4 passes 5; parts after the misfit
    // are dropped too, as their starting points depend on it.
    if (n < 0 || k + static_cast<size_t>(n) > points.size()) break;
    counts.push_back(n);
    k += static_cast<size_t>(n);
  }
  return counts;
}
}  // namespace

void copyPixels(Tbm24& source, Tbm24& target) {
  if (target.width() != source.width() || target.height() != source.height())
    target.setsize(source.width(), source.height());
  // Tested after the resize, because the row copies below need a raster on both sides.
  if (!source.hasPixels() || !target.hasPixels()) return;
  // Only the 3 bytes of each pixel are copied, row by row through rowPt, so nothing is assumed
  // about row padding or about the order of rows in memory.
  size_t n = static_cast<size_t>(source.width()) * 3;
  for (int32_t r = 0; r < source.height(); ++r) std::memcpy(target.rowPt(r), source.rowPt(r), n);
}

void polygonParts(TCanvas& canvas, const Tpoints& points, const TiList& parts) {
  if (points.empty()) return;
  // A single count is not consulted: parts {3} with 5 points still draws all 5 as one ring.
  if (parts.size() > 1) {
    std::vector<int> counts = fittingCounts(points, parts);
    canvas.polyPolygon(points.data(), counts.data(), static_cast<int>(counts.size()));
  } else {
    canvas.polygon(points.data(), static_cast<int>(points.size()));
  }
}

void polylineParts(TCanvas& canvas, const Tpoints& points, const TiList& parts) {
  if (points.empty()) return;
  if (parts.size() > 1) {
    std::vector<int> counts = fittingCounts(points, parts);
    canvas.polyPolyline(points.data(), counts.data(), static_cast<int>(counts.size()));
  } else {
    canvas.polyline(points.data(), static_cast<int>(points.size()));
  }
}

// ---------------------------------------------------------------- Tbm24

Tbm24::Tbm24() = default;
Tbm24::~Tbm24() = default;

TCanvas& Tbm24::cv() { return getBMdc(); }

void Tbm24::fillPolygon(const Tpoints& points, const TiList& parts, int opacity) {
  // Limiting the box to the raster keeps the fill inside the pixels when the polygon reaches past
  // an edge.
  TRect box = clippedTo(pointsBox(points.data(), points.size()), TRect{0, 0, fwidth, fheight});
  TCanvas& c = cv();
  // Between beginPath and endPath the polygon is recorded, not painted, so it can serve as a clip.
  c.beginPath();
  polygonParts(c, points, parts);
  c.endPath();
  c.selectClipPath(RGN_AND);
  fillRect(box, bgr(c.brush.color), opacity);
  c.selectClipRect(nullptr);
}

// ---------------------------------------------------------------- Ttrans

void Ttrans::move(TCanvas& canvas, double dx, double dy, double sine, double cosine, double scaleX, double scaleY) {
  // One pointer serves the whole transform stack and clear() writes to it, so the pushes must stay
  // on one canvas until they are popped.
  fcanvas = &canvas;
  XFORM before = canvas.worldTransform();
  int mode = canvas.setGraphicsMode(GM_ADVANCED);
  a.push_back(XformRec{before, mode});
  // A point (x, y) becomes (x·cosine·scaleX - y·sine·scaleY + dx, x·sine·scaleX + y·cosine·scaleY
  // + dy). With sine 1, cosine 0, scales 2 and 3 and shift (10, 20), the point (1, 0) lands on
  // (10, 22).
  space = XFORM{cosine * scaleX, sine * scaleX, -sine * scaleY, cosine * scaleY, dx, dy};
  canvas.modifyWorldTransform(space, MWT_LEFTMULTIPLY);
  canvas.setHalftone(true);
}

void Ttrans::move(TCanvas& canvas, double dx, double dy, double rotation) {
  double sine, cosine;
  Ttrig::sinCos(rotation, sine, cosine);
  move(canvas, dx, dy, sine, cosine, 1, 1);
}

bool Ttrans::clear() {
  if (a.empty()) return false;
  XformRec r = a.back();
  a.pop_back();
  // The transform is set while advanced mode is in force, and the saved mode goes back last.
  fcanvas->setGraphicsMode(GM_ADVANCED);
  fcanvas->setWorldTransform(r.form);
  fcanvas->setGraphicsMode(r.mode);
  return true;
}

void Ttrans::clearAll() {
  while (clear()) {
  }
}

// Each record names its own canvas, so unlike the transforms this stack can hold saves of several
// canvases.
void Ttrans::saveclip(TCanvas& canvas) { dcr.push_back(dcRec{&canvas, canvas.saveDC()}); }

void Ttrans::clip(TCanvas& canvas, int left, int top, int right, int bottom) {
  saveclip(canvas);
  canvas.intersectClipRect(left, top, right, bottom);
}

bool Ttrans::clipToPath(TCanvas& canvas, bool keepAll) {
  saveclip(canvas);
  // The clip stays as it is, but the state was pushed, so the caller pairs this with unclip() as
  // in the clipped case.
  if (keepAll) return true;
  if (!canvas.selectClipPath(RGN_AND)) {
    // The push is taken back here, so after a false result the caller must not call unclip() for
    // it.
    unclip();
    return false;
  }
  return true;
}

void Ttrans::unclip() {
  if (dcr.empty()) return;
  dcRec r = dcr.back();
  dcr.pop_back();
  // the saved state holds no drawing tools: the canvas keeps the ones set since
  TPen pen = r.canvas->pen;
  TBrush brush = r.canvas->brush;
  TFont font = r.canvas->font;
  r.canvas->restoreDC(r.saved);
  r.canvas->pen = pen;
  r.canvas->brush = brush;
  r.canvas->font = font;
}

// ---------------------------------------------------------------- Tgradient

namespace {
int platformGradientFill(TCanvas& canvas, const TTRIVERTEX* corners, int vertexCount, const uint32_t* mesh,
                         int meshCount, int mode) {
  if (!corners || !mesh || vertexCount <= 0 || meshCount <= 0) return 0;
  // the canvas takes the colour of a vertex as 8-bit channels
  std::vector<TTriVertex> vertices(static_cast<size_t>(vertexCount));
  for (int i = 0; i < vertexCount; ++i) {
    const TTRIVERTEX& v = corners[i];
    // The shift undoes the × 256 of sc(): a channel of 200 is stored as 51200 and comes back as
    // 200.
    vertices[static_cast<size_t>(i)] = TTriVertex{v.x, v.y, RGB(v.Red >> 8, v.Green >> 8, v.Blue >> 8)};
  }
  // An index past the vertices gives null, which ends the fill with 0 instead of reading outside
  // the array.
  auto vertex = [&](uint32_t i) -> const TTriVertex* {
    return i < static_cast<uint32_t>(vertexCount) ? &vertices[i] : nullptr;
  };
  try {
    if (mode == GRADIENT_FILL_TRIANGLE) {
      for (int m = 0; m < meshCount; ++m) {
        const TTriVertex *p = vertex(mesh[m * 3]), *q = vertex(mesh[m * 3 + 1]), *r = vertex(mesh[m * 3 + 2]);
        if (!p || !q || !r) return 0;
        canvas.gradientTriangle(*p, *q, *r);
      }
      return 1;
    }
    if (mode != GRADIENT_FILL_RECT_H && mode != GRADIENT_FILL_RECT_V) return 0;
    for (int m = 0; m < meshCount; ++m) {
      const TTriVertex *p = vertex(mesh[m * 2]), *q = vertex(mesh[m * 2 + 1]);
      if (!p || !q) return 0;
      // The two corners may come in either order; the box is sorted here and the colours follow
      // through swap. In a vertical fill with p at y 50 and q at y 10, q's colour is at the top.
      TRect box{std::min(p->x, q->x), std::min(p->y, q->y), std::max(p->x, q->x), std::max(p->y, q->y)};
      // the colours belong to the corners: the upper-left one's colour starts the run
      bool swap = (mode == GRADIENT_FILL_RECT_V) ? p->y > q->y : p->x > q->x;
      canvas.gradientBox(box, swap ? q->color : p->color, swap ? p->color : q->color, mode == GRADIENT_FILL_RECT_V);
    }
    return 1;
  } catch (...) {
    return 0;
  }
}
}  // namespace

Tgradient::Tgradient() : pt(platformGradientFill) {}
Tgradient::~Tgradient() = default;

int Tgradient::GradientFill(TCanvas& canvas, const TTRIVERTEX* vertices, int vertexCount, const uint32_t* mesh,
                            int meshCount, int mode) {
  if (!pt) return 0;
  // pt is public and can be bound to another function; an exception from it counts as 0, so the
  // box fills still reach their flat colour.
  try {
    return pt(canvas, vertices, vertexCount, mesh, meshCount, mode);
  } catch (...) {
    return 0;
  }
}

void Tgradient::sc(int index, int x, int y, TColor colour) {
  // The vector grows to reach the index but does not shrink here, so the fills clear it before
  // setting new corners.
  if (corners.size() <= static_cast<size_t>(index)) corners.resize(static_cast<size_t>(index) + 1);
  TTRIVERTEX& v = corners[static_cast<size_t>(index)];
  v.x = x;
  v.y = y;
  // The largest channel, 255, gives 65280, which still fits 16 bits.
  v.Red = static_cast<uint16_t>(GetRValue(colour) * 256);
  v.Green = static_cast<uint16_t>(GetGValue(colour) * 256);
  v.Blue = static_cast<uint16_t>(GetBValue(colour) * 256);
  v.Alpha = 0xFF00;
}

void Tgradient::tr(int index, int a, int b, int c) {
  if (tri.size() <= static_cast<size_t>(index)) tri.resize(static_cast<size_t>(index) + 1);
  tri[static_cast<size_t>(index)] = {static_cast<uint32_t>(a), static_cast<uint32_t>(b), static_cast<uint32_t>(c)};
}

void Tgradient::gradBox(TCanvas& canvas, const TRect& box, TColor colourTop, TColor colourBottom) {
  if (box.top >= box.bottom) return;
  corners.clear();
  sc(0, box.left, box.top, colourTop);
  sc(1, box.right, box.bottom, colourBottom);
  const uint32_t mesh[2] = {0, 1};
  if (GradientFill(canvas, corners.data(), 2, mesh, 1, GRADIENT_FILL_RECT_V) == 0) {
    // The brush keeps this mid-colour after the call.
    canvas.brush.color = Tos::FadeColour(colourTop, colourBottom, 50);
    canvas.fillRect(box);
  }
}

void Tgradient::gradBoxH(TCanvas& canvas, const TRect& box, TColor colourLeft, TColor colourRight) {
  corners.clear();
  sc(0, box.left, box.top, colourLeft);
  sc(1, box.right, box.bottom, colourRight);
  const uint32_t mesh[2] = {0, 1};
  if (GradientFill(canvas, corners.data(), 2, mesh, 1, GRADIENT_FILL_RECT_H) == 0) {
    canvas.brush.color = Tos::FadeColour(colourLeft, colourRight, 50);
    canvas.fillRect(box);
  }
}

void Tgradient::GradientTriangle(TCanvas& canvas, int x1, int y1, TColor colour1, int x2, int y2, TColor colour2,
                                 int x3, int y3, TColor colour3) {
  corners.clear();
  sc(0, x1, y1, colour1);
  sc(1, x2, y2, colour2);
  sc(2, x3, y3, colour3);
  const uint32_t mesh[3] = {0, 1, 2};
  GradientFill(canvas, corners.data(), 3, mesh, 1, GRADIENT_FILL_TRIANGLE);
}

void Tgradient::gradepoly(TCanvas& canvas, const TPoint* points, uint16_t count, int seedX, int seedY,
                          TColor edgeColour, TColor seedColour) {
  corners.clear();
  tri.clear();
  for (int i = 0; i < count; ++i) sc(i, points[i].x, points[i].y, edgeColour);
  // The points hold indices 0 to count - 1, so the seed gets index count.
  sc(count, seedX, seedY, seedColour);
  // Each triangle joins two neighbouring points to the seed: 4 points give (0,1,4), (1,2,4) and
  // (2,3,4). None joins the last point to the first, so a closed ring must repeat its first point
  // at the end.
  for (int i = 0; i + 1 < count; ++i) tr(i, i, i + 1, count);
  std::vector<uint32_t> mesh;
  for (const auto& t : tri) mesh.insert(mesh.end(), t.begin(), t.end());
  GradientFill(canvas, corners.data(), static_cast<int>(corners.size()), mesh.data(), static_cast<int>(tri.size()),
               GRADIENT_FILL_TRIANGLE);
}
