// The brush tools: a stroke is stamped into a 1-bit mask of the view while the button is
// held, and on release the painted pixels are traced into polygons that add to, erase from
// or grow the woodland.
#include "geometry/r_Geom.h"
#include "geometry/r_base_view.h"
#include "mapview/r_PolyClip2.h"
#include "mapview/s3_events.h"
#include "mapview/s3_events_proc.h"
#include "platform/p_canvas.h"
#include "platform/p_types.h"
#include "raster/r_BitBase.h"
#include "raster/r_base_bitmap.h"
#include "raster/r_bitmapRaw.h"
#include "storage/r_settings.h"
#include "topology/r_Geom_region.h"
#include "vector/r_Dra.h"

#include <algorithm>
#include <cmath>

namespace {
int32_t roundHalfEven(double v) { return static_cast<int32_t>(std::nearbyint(v)); }

void blend(uint8_t* px, Tbgr c, int percent) {
  px[0] = static_cast<uint8_t>(roundHalfEven(px[0] + (c.blue - px[0]) * percent / 100.0));
  px[1] = static_cast<uint8_t>(roundHalfEven(px[1] + (c.green - px[1]) * percent / 100.0));
  px[2] = static_cast<uint8_t>(roundHalfEven(px[2] + (c.red - px[2]) * percent / 100.0));
}
}  // namespace

void stampBrush(TbitmapMono& mono, int32_t x, int32_t y, int32_t size, int32_t shape) {
  TCanvas& cv = mono.dc();
  switch (shape) {
    case brushTriangleUp:
    case brushTriangleDown: {
      const int32_t k = size / 3, h = roundHalfEven(k * 1.732);
      const int32_t s = shape == brushTriangleUp ? 1 : -1;
      const TPoint pts[] = {{x, y - 2 * k * s}, {x + h, y + k * s}, {x - h, y + k * s}, {x, y - 2 * k * s}};
      cv.polygon(pts, 4);
      break;
    }
    case brushSquare: {
      const int32_t k = size / 2;
      cv.fillRect(TRect{x - k, y - k, x + k, y + k});
      break;
    }
    default: {
      const int32_t k = size / 2;
      if (k == 0) mono.setPixel(x, y, true);
      else cv.ellipse(x - k, y - k, x + k, y + k);
      break;
    }
  }
}

// how far from its centre the stamp of a brush paints: half the size, but a triangle's tip
// lies 2 × (size div 3) and its corners round(1.732 × (size div 3)) away, past half the size
int32_t stampReach(int32_t size, int32_t shape) {
  if (shape == brushTriangleUp || shape == brushTriangleDown) {
    const int32_t k = size / 3;
    return std::max({size / 2, 2 * k, roundHalfEven(k * 1.732)});
  }
  return size / 2;
}

// ---------------------------------------------------------------- the cursor

TcursorDraw::TcursorDraw() : mbm(std::make_unique<TbitmapMono>()) {}

TcursorDraw::~TcursorDraw() = default;

void TcursorDraw::DrawCursor(TbitmapMono& bitmap, int32_t x, int32_t y) { stampBrush(bitmap, x, y, size, shape); }

void TcursorDraw::Draw(Tbm24& bitmap, int32_t x, int32_t y, int32_t asize, int32_t ashape) {
  if (ashape != shape || asize != size) {
    shape = ashape;
    size = asize;
    w = roundHalfEven(size * 1.3);
    mbm = std::make_unique<TbitmapMono>();
    mbm->setSize(w, w);
    mbm->fillBlack();
    mbm->whitePen();
    mbm->whiteBrush();
    DrawCursor(*mbm, w / 2, w / 2);
  }
  if (!bitmap.hasPixels()) return;
  const Tbgr c{255, 140, 100};
  for (int32_t row = 0; row < w; ++row) {
    const int32_t by = y + row - w / 2;
    if (by < 0 || by >= bitmap.height()) continue;
    for (int32_t col = 0; col < w; ++col) {
      const int32_t bx = x + col - w / 2;
      if (bx < 0 || bx >= bitmap.width() || !mbm->isWhite(col, row)) continue;
      blend(bitmap.rowPt(by) + bx * 3, c, 40);
    }
  }
}

// ---------------------------------------------------------------- the brush

TbrushTool::TbrushTool()
    : liveSnap(std::make_unique<TliveSnap>()),
      polyAdd(std::make_unique<TpolyAdd2>()),
      cursorDraw(std::make_unique<TcursorDraw>()),
      rm(std::make_unique<TrgnMake>()),
      mono(std::make_unique<TbitmapMono>()),
      mono2(std::make_unique<TbitmapMono>()) {
  liveSnap->withTidy = true;
  setTool(toolBrush);
}

TbrushTool::~TbrushTool() { setTool(toolNone); }

void TbrushTool::needRefresh() {
  if (onNeedRefresh) onNeedRefresh(this);
}

std::string TbrushTool::brushName() const {
  switch (ftool) {
    case toolEraser: return "erase brush";
    case toolModify: return "modify brush";
    default: return "add brush";
  }
}

void TbrushTool::setTool(int32_t code) {
  auto& s = r_settings::settings();
  if (ftool > toolNone) {
    // a pointer move must cost no database write: only what changed is stored
    const std::string n = brushName();
    if (size != storedSize) s.writeInt("tools", n + " size", size);
    if (shape != storedShape) s.writeInt("tools", n + " shape", shape);
    if (static_cast<int>(ignoreIslands) != storedIslands) s.writeBool("tools", n + " no islands", ignoreIslands);
    if (clipType != storedClip) s.writeInt("tools", n + " clip", clipType);
  }
  ftool = code;
  if (code == toolNone) return;
  size = 30;
  shape = brushCircle;
  ignoreIslands = false;
  const std::string n = brushName();
  size = s.readInt("tools", n + " size", size);
  shape = s.readInt("tools", n + " shape", shape);
  ignoreIslands = s.readBool("tools", n + " no islands", ignoreIslands);
  clipType = s.readInt("tools", n + " clip", clipType);
  storedSize = size;
  storedShape = shape;
  storedIslands = ignoreIslands;
  storedClip = clipType;
}

int32_t TbrushTool::modeInForce() const {
  switch (ftool) {
    case toolBrush:
      return clipIndex < 0 && clipType != brushClipOutside && clipType != brushClipAll ? brushClipNone : clipType;
    case toolEraser: return clipType == brushClipOne && clipIndex >= 0 ? brushClipOne : brushClipNone;
    default: return brushClipNone;
  }
}

void TbrushTool::process(Tview& view, int32_t eventType) {
  const double mp = view.mp();
  switch (eventType) {
    case mvMove:
      if (!xy.empty() && std::hypot(view.worldx - xy.back().x, view.worldy - xy.back().y) > 6 * mp) {
        process(view, mvLeftDown);
      } else {
        needRefresh();
      }
      break;
    case mvLeftDown:
      if (xy.empty()) {
        clipIndex = clippingPolygons && (clipType == brushClipOne || ftool == toolModify)
                        ? clippingPolygons->hitPoly(view.worldx, view.worldy)
                        : -1;
        dragging = true;
      }
      if (dragging) {
        xy.push_back(xyrec{view.worldx, view.worldy});
        needRefresh();
      }
      break;
    case mvLeftUp:
      if (dragging) {
        dragging = false;
        // the last repaint stamped the stroke up to the pointer
        repaint(view);
        xy.clear();
        Finish(view);
        needRefresh();
      }
      break;
    case mvLeave: needRefresh(); break;
    case mvResized:
      if (view.fbm24) {
        mono->setSize(view.fbm24->width(), view.fbm24->height());
        mono2->setSize(view.fbm24->width(), view.fbm24->height());
      }
      break;
    default: break;
  }
}

void TbrushTool::DrawLink(int32_t x1, int32_t y1, int32_t x2, int32_t y2) {
  const int32_t n = std::max(std::abs(x2 - x1), std::abs(y2 - y1));
  for (int32_t i = 0; i <= n; ++i) {
    const double u = n == 0 ? 0 : static_cast<double>(i) / n;
    stampBrush(*mono, roundHalfEven(x1 + (x2 - x1) * u), roundHalfEven(y1 + (y2 - y1) * u), size, shape);
  }
}

void TbrushTool::repaint(Tview& view) {
  if (!view.fbm24 || !view.fbm24->hasPixels()) return;
  Tbm24& bm = *view.fbm24;
  const int32_t W = bm.width(), H = bm.height();
  if (xy.empty()) {
    if (view.tag != mvLeave) {
      int32_t cx = 0, cy = 0;
      view.screenXY(view.worldx, view.worldy, cx, cy);
      cursorDraw->Draw(bm, cx, cy, size, shape);
    }
    return;
  }
  // A view that took its size before the tools were bound to it sends the brush no resize:
  // the stroke's mask takes the view's size here, or a stroke would paint and add nothing.
  if (mono->width() != W || mono->height() != H) mono->setSize(W, H);
  a.clear();
  for (const xyrec& p : xy) {
    int32_t xi = 0, yi = 0;
    view.screenXY(p.x, p.y, xi, yi);
    a.push_back(TPoint{xi, yi});
  }
  int32_t cx = 0, cy = 0;
  view.screenXY(view.worldx, view.worldy, cx, cy);
  if (a.back().x != cx || a.back().y != cy) a.push_back(TPoint{cx, cy});
  int32_t x1 = a[0].x, y1 = a[0].y, x2 = x1, y2 = y1;
  for (const TPoint& p : a) {
    x1 = std::min(x1, p.x);
    y1 = std::min(y1, p.y);
    x2 = std::max(x2, p.x);
    y2 = std::max(y2, p.y);
  }
  // the box of the stroke grown by the stamp's reach, so that no stamp is cut at the box
  const int32_t g = stampReach(size, shape);
  x1 = std::max(0, x1 - g);
  y1 = std::max(0, y1 - g);
  x2 = std::min(W - 1, x2 + g);
  y2 = std::min(H - 1, y2 + g);
  mono->fillBlack();
  mono->whitePen();
  mono->whiteBrush();
  if (a.size() == 1) stampBrush(*mono, a[0].x, a[0].y, size, shape);
  for (size_t i = 0; i + 1 < a.size(); ++i) DrawLink(a[i].x, a[i].y, a[i + 1].x, a[i + 1].y);
  const int32_t mode = modeInForce();
  const Tregion* region = nullptr;
  if ((mode == brushClipOne || mode == brushClipOverlay) && clipIndex >= 0 && clippingPolygons) {
    if (Tgob* c = clippingPolygons->getItem(clipIndex)) {
      Tpoints pts;
      TiList counts;
      if (view.screenXY(c->xy, pts, counts)) region = rm->PolyRgn(x1, y1, x2, y2, pts, counts);
    }
  }
  used = TRect{0, 0, 0, 0};
  bool any = false;
  if (x2 >= x1 && y2 >= y1)
    for (int32_t y = y1; y <= y2; ++y) {
      uint8_t* row = bm.rowPt(y);
      for (int32_t x = x1; x <= x2; ++x) {
        if (!mono->isWhite(x, y)) continue;
        if (!any) {
          used = TRect{x, y, x + 1, y + 1};
          any = true;
        } else {
          used.left = std::min(used.left, x);
          used.top = std::min(used.top, y);
          used.right = std::max(used.right, x + 1);
          used.bottom = std::max(used.bottom, y + 1);
        }
        bool allowed = true;
        const bool inWood = mono2->isWhite(x, y);
        switch (mode) {
          case brushClipOne: allowed = region ? region->contains(x, y) : clipIndex >= 0; break;
          case brushClipAll: allowed = inWood; break;
          case brushClipOutside: allowed = !inWood; break;
          case brushClipOverlay: allowed = (region && region->contains(x, y)) || !inWood; break;
          default: break;
        }
        if (allowed) blend(row + x * 3, Tbgr{0, 0, 255}, 50);
      }
    }
}

void TbrushTool::redrawLive(Tview& view) {
  if (!clippingPolygons || clippingPolygons->getcount() == 0 || !view.fbm24) return;
  const int32_t W = view.fbm24->width(), H = view.fbm24->height();
  if (W <= 100) return;
  TprocScope proc(*this, "redrawLive");
  stepMark(*this, "a");
  // A view that took its size before the tools were bound to it sends no resize to the
  // brush until it is resized again: the mask takes the view's size here, or it would stay
  // empty and the clipped overlays would paint over the woodland they keep out of.
  if (mono2->width() != W || mono2->height() != H) mono2->setSize(W, H);
  mono2->fillBlack();
  mono2->whitePen();
  mono2->whiteBrush();
  TCanvas& cv = mono2->dc();
  stepMark(*this, "b");
  for (int i = 0; i < clippingPolygons->getcount(); ++i) {
    Tgob* g = clippingPolygons->getItem(i);
    if (!g || g->fobtype != obPolygon) continue;
    Tpoints pts;
    TiList counts;
    if (!view.screenXY(g->xy, pts, counts)) continue;
    Tos::polygon(cv, pts, counts);
  }
}

void TbrushTool::Finish(Tview& view) {
  TprocScope proc(*this, "finish");
  // a project that failed to load has a woodland without a list, and the page binds that
  // nothing: a stroke there has nowhere to go
  if (!clippingPolygons) return;
  stepMark(*this, "a");
  HRGN r = rm->MonoToRgn(used.left, used.top, used.right - 1, used.bottom - 1, *mono);
  if (!r) return;
  if (s3e->onMakeBackUp) s3e->onMakeBackUp(this);
  stepMark(*this, "b");
  TpolyPolyXYvalues polys;
  rm->RgnToXY(view, r, polys);
  TgobChangeList& changes = *s3e->changeList;
  changes.clear();
  deletions.clear();
  if (keptCopies) keptCopies->clear();
  stepMark(*this, "c");
  const double minSpacing = 4 * view.mp();
  for (TpolyXyValues& rings : polys) {
    if (ignoreIslands && rings.size() > 1) rings.resize(1);
    for (Txyvalues& ring : rings) liveSnap->tidyLine->tidy(minSpacing, ring);
    // A ring that tidying has left with fewer than four points (a stamp of a pixel or two)
    // encloses nothing: it would reach the woodland as a polygon of no area.
    rings.erase(std::remove_if(rings.begin(), rings.end(), [](const Txyvalues& ring) { return ring.size() < 4; }),
                rings.end());
    if (rings.empty()) continue;
    switch (ftool) {
      case toolEraser: doErase(view, rings); break;
      case toolModify: doModify(view, rings); break;
      default: doAdd(view, rings); break;
    }
  }
  // deletions last and highest first, so that every earlier record's index still holds
  std::sort(deletions.begin(), deletions.end(), std::greater<int32_t>());
  deletions.erase(std::unique(deletions.begin(), deletions.end()), deletions.end());
  for (int32_t d : deletions) {
    Tgob* g = clippingPolygons->getItem(d);
    if (!g) continue;
    TgobChange& c = changes.getItem(changes.add());
    c.changeType = gcDeleted;
    c.uid = static_cast<int32_t>(g->uid);
    c.index = d;
    c.implemented = false;
  }
  stepMark(*this, "d");
  clippingPolygons->repairBounds();
  if (s3e->onLiveChanged) {
    if (changes.count() > 0) s3e->onLiveChanged(&changes);
    s3e->viewPanel->redrawLive();
  }
}

void TbrushTool::recordChanges() {
  TgobChangeList& changes = *s3e->changeList;
  for (int32_t m : polyAdd->modifiedPolys) {
    Tgob* g = clippingPolygons->getItem(m);
    if (!g) continue;
    TgobChange& c = changes.getItem(changes.add());
    c.changeType = gcChanged;
    c.uid = static_cast<int32_t>(g->uid);
    // the before-copies live in a list of their own per operation: keep a copy for the record
    c.oldGob = nullptr;
    if (Tgob* before = polyAdd->beforeCopy(g->uid)) {
      if (!keptCopies) keptCopies = std::make_unique<TgobArray>();
      if (keptCopies->getcount() == 0) keptCopies->inheritColumns(*clippingPolygons);
      const int k = keptCopies->add(obPolygon, before->xy);
      Tgob* copy = keptCopies->getItem(k);
      copy->inherit(*before);
      copy->updateBounds(false);
      c.oldGob = copy;
    }
    c.index = m;
    c.newXY = g->xy;
  }
  polyAdd->recordNewPolys(*clippingPolygons, changes);
  for (int32_t d : polyAdd->deletedPolys) deletions.push_back(d);
}

void TbrushTool::doAdd(Tview&, TpolyXyValues& rings) {
  polyAdd->implementDelete = false;
  switch (modeInForce()) {
    case brushClipOne: polyAdd->AddOverwrite(nullptr, *clippingPolygons, clipIndex, rings); break;
    case brushClipAll: {
      // inside all polygons: each piece of the stroke that lies in a polygon is painted
      // into that polygon as a compartment of its kind; nothing is added outside them
      TpolyPolyXYvalues pieces;
      polyAdd->clipToOutline(*clippingPolygons, rings, pieces);
      TlineMan& lm = theLineMan();
      for (TpolyXyValues& piece : pieces) {
        double sx = 0, sy = 0;
        if (!lm.seedPoint(sx, sy, piece)) continue;
        const int under = clippingPolygons->hitPoly(sx, sy);
        if (under < 0) continue;
        polyAdd->AddOverwrite(nullptr, *clippingPolygons, under, piece);
        recordChanges();
      }
      return;
    }
    case brushClipOutside: {
      TpolyPolyXYvalues pieces;
      polyAdd->OutsideOutline(*clippingPolygons, rings, pieces);
      TgobChangeList& changes = *s3e->changeList;
      for (TpolyXyValues& piece : pieces) {
        TgobChange& c = changes.getItem(changes.add());
        c.changeType = gcNew;
        c.implemented = false;
        c.index = -1;
        c.oldIndex = -1;
        c.newXY = piece;
      }
      polyAdd->newPolys.clear();
      polyAdd->modifiedPolys.clear();
      polyAdd->deletedPolys.clear();
      return;
    }
    default: polyAdd->AddOverwrite(*clippingPolygons, rings); break;
  }
  recordChanges();
}

void TbrushTool::doErase(Tview&, TpolyXyValues& rings) {
  TprocScope proc(*this, "doErase");
  stepMark(*this, "a");
  polyAdd->implementDelete = false;
  if (clipIndex < 0) polyAdd->Erase(*clippingPolygons, rings);
  else polyAdd->Erase(*clippingPolygons, clipIndex, rings);
  stepMark(*this, "b");
  recordChanges();
}

void TbrushTool::doModify(Tview&, TpolyXyValues& rings) {
  TprocScope proc(*this, "doModify");
  stepMark(*this, "a");
  polyAdd->implementDelete = false;
  polyAdd->onlyModify = true;
  polyAdd->AddModify(nullptr, *clippingPolygons, clipIndex, rings, false);
  polyAdd->onlyModify = false;
  stepMark(*this, "b");
  recordChanges();
}
