/*
 * Keeps a base picture and a live picture of the same size and brings the live one up to date by
 * copying base pixels and drawing objects over them through handlers. A partial redraw points the
 * shared view at a scratch bitmap, narrows it to the damaged rectangle, draws, and copies back
 * just that rectangle; a scope guard then restores the view. Objects drawn are registered in a
 * list whose indices match the caption boxes, which later redraws read to widen their rectangle.
 * The selection part works in order: the highlight calls store pixels, centre and start angle, and
 * the drag and rotation calls use them.
 */
#include "mapview/r_LiveMan2.h"

#include "mapview/r_PolyClip2.h"
#include "mapview/r_bufLine2.h"
#include "mapview/r_labels.h"
#include "mapview/r_markers.h"
#include "mapview/s3_events_proc.h"
#include "geometry/r_base_view.h"
#include "platform/p_canvas.h"
#include "platform/p_types.h"
#include "platform/p_window.h"
#include "raster/r_base_bitmap.h"
#include "raster/r_blend.h"
#include "vector/r_Dra.h"

#include <algorithm>
#include <cmath>
#include <functional>
#include <numbers>

// The two scratch bitmaps start without a size and get one from checksize. The object list and the
// caption boxes start equally long, as one index serves both.
TliveMan2::TliveMan2()
    : tempbm(std::make_unique<Tbm24>()),
      idbm(std::make_unique<Tbm24>()),
      bufLine(std::make_unique<TbufLine2>()),
      polyAdd(std::make_unique<TpolyAdd2>()),
      markers(std::make_unique<Tmarkers>()),
      groupLabels(std::make_unique<TgroupLabels>()),
      vis(1000, nullptr),
      captionBoxes(1000) {}

// Defined here because the unique_ptr members point to types the header just forward declares;
// destroying them needs the full definitions included above.
TliveMan2::~TliveMan2() = default;

namespace {
// Right and bottom are exclusive, so a rectangle with equal edges holds no pixel; an inverted one
// counts as empty too.
bool emptyRect(const TRect& r) { return r.right <= r.left || r.bottom <= r.top; }

// An empty rectangle adds nothing. Without the two early returns, a default one at the origin
// would stretch the result to (0, 0).
TRect unite(const TRect& a, const TRect& b) {
  if (emptyRect(a)) return b;
  if (emptyRect(b)) return a;
  return TRect{std::min(a.left, b.left), std::min(a.top, b.top), std::max(a.right, b.right), std::max(a.bottom, b.bottom)};
}

// Rectangles that do not overlap give the default rectangle rather than an inverted one, so
// callers can test the result with emptyRect.
TRect intersect(const TRect& a, const TRect& b) {
  TRect r{std::max(a.left, b.left), std::max(a.top, b.top), std::min(a.right, b.right), std::min(a.bottom, b.bottom)};
  return emptyRect(r) ? TRect{} : r;
}

// the rectangle's pixels of one bitmap copied into another of the same size
void copyRect(TrawBitmap24& from, TrawBitmap24& to, TRect r) {
  // Clipping to the smaller of both sizes keeps the row copies below inside both buffers, even
  // when the bitmaps differ in size.
  r = intersect(r, TRect{0, 0, std::min(from.width(), to.width()), std::min(from.height(), to.height())});
  if (emptyRect(r)) return;
  // Pixels take three bytes: for left 10 and right 14, 12 bytes are copied from byte 30 of the
  // row.
  for (int32_t y = r.top; y < r.bottom; ++y)
    std::copy_n(from.rowPt(y) + 3 * r.left, 3 * (r.right - r.left), to.rowPt(y) + 3 * r.left);
}

// The target takes the source's size first, so the copy covers the whole picture.
void copyAll(TrawBitmap24& from, TrawBitmap24& to) {
  if (to.width() != from.width() || to.height() != from.height()) to.setsize(from.width(), from.height());
  copyRect(from, to, TRect{0, 0, from.width(), from.height()});
}

// Falls back to the unscaled pixel count while there is no services object.
int gp(int pixels) { return os ? os->gp(pixels) : pixels; }

// the left mouse button is held: partial redraws gather their rectangles meanwhile
bool leftButtonDown() { return Application.keyDown(VK_LBUTTON); }

// runs its work when the scope ends, also when a drawing handler fails
class OnScopeExit {
public:
  explicit OnScopeExit(std::function<void()> work) : fn(std::move(work)) {}
  ~OnScopeExit() { fn(); }
  // Not copyable, since a copy would run the work a second time when it went out of scope.
  OnScopeExit(const OnScopeExit&) = delete;
  OnScopeExit& operator=(const OnScopeExit&) = delete;

private:
  std::function<void()> fn;
};

// a point turned clockwise about a centre by an angle in radians
void turn(double cx, double cy, double angle, double& x, double& y) {
  // With y pointing north, a point one unit north of the centre turned by pi/2 lands one unit
  // east: dx = 0, dy = 1 gives x = cx + 1, y = cy. Both offsets are taken before x and y are
  // overwritten.
  const double dx = x - cx, dy = y - cy, c = std::cos(angle), s = std::sin(angle);
  x = cx + dx * c + dy * s;
  y = cy - dx * s + dy * c;
}

// the bearing from (x1, y1) to (x2, y2), clockwise from north, in radians
double bearingTo(double x1, double y1, double x2, double y2) { return std::atan2(x2 - x1, y2 - y1); }
}  // namespace

// Needs basebm to be set. It runs at the start of a redraw, so a resized base layer is followed
// before any pixels are copied.
void TliveMan2::checksize() {
  for (Tbm24* b : {tempbm.get(), idbm.get()})
    if (b->width() != basebm->width() || b->height() != basebm->height()) b->setsize(basebm->width(), basebm->height());
}

void TliveMan2::clearRedrawRect() {
  edgeG.clear();
  used = false;
}

// Clears the gathered caption objects just when a live redraw has completed since the last
// clearing; before that they are still waiting to widen one.
void TliveMan2::repaintFinished() {
  if (used) clearRedrawRect();
}

bool TliveMan2::hasLive() const { return liveG && liveG->count() > 0; }

// The view narrowed to the rectangle and centred on the world point of its middle, so that
// every world point keeps its pixel.
void TliveMan2::narrowView(const TRect& r) {
  double cx, cy;
  // The world point must be read while the view still has its old box and centre. For a rectangle
  // from 20 to 60 across, the point under pixel 40 becomes the new centre.
  view->worldXY(cx, cy, (r.left + r.right) / 2.0, (r.top + r.bottom) / 2.0);
  view->box = r;
  view->centrex = cx;
  view->centrey = cy;
}

void TliveMan2::RedrawBaseMap(const TRect* box) {
  TprocScope proc(*this, "RedrawBaseMap");
  checksize();
  const TRect whole = view->box;
  const double cx = view->centrex, cy = view->centrey;
  Tbm24* keep = view->fbm24;
  TCanvas* keepCanvas = view->canvas;
  // No box, an empty box and the whole view box all lead to a full redraw.
  const bool full = !box || emptyRect(*box) || *box == whole;
  // a handler that fails must not leave the view narrowed onto the scratch bitmap
  OnScopeExit restore([&] {
    view->box = whole;
    view->centrex = cx;
    view->centrey = cy;
    // a whole redraw leaves the view on the base layer
    view->fbm24 = full ? basebm : keep;
    view->canvas = full ? &basebm->cv() : keepCanvas;
  });
  if (full) {
    stepMark(*this, "a");
    basebm->fillWhite();
    view->fbm24 = basebm;
    view->canvas = &basebm->cv();
    if (onDrawBasemap) onDrawBasemap(view);
    lastViewBox = whole;
    return;
  }
  TRect r = intersect(*box, whole);
  if (emptyRect(r)) return;
  stepMark(*this, "b");
  // The rectangle is whitened in the base layer before the copy, so the handler draws on a blank
  // area and old content does not show through.
  basebm->fillRect(r, Tbgr{255, 255, 255}, 100);
  copyAll(*basebm, *tempbm);
  narrowView(r);
  view->fbm24 = tempbm.get();
  view->canvas = &tempbm->cv();
  if (onDrawBasemap) onDrawBasemap(view);
  // The handler may draw beyond the rectangle on the scratch bitmap; those pixels are left behind
  // there and the base layer outside r stays as it was.
  copyRect(*tempbm, *basebm, r);
  lastViewBox = whole;
}

// Passing no box also makes redrawLive forget the rectangle of the previous drag step.
void TliveMan2::RedrawLive(const TRect* box) {
  std::vector<Tgob*> ex;
  if (excludeGob) ex.push_back(excludeGob);
  redrawLive(box, ex, box == nullptr);
}

void TliveMan2::RedrawLive(const TRect* box, Tgob* exclude) {
  std::vector<Tgob*> ex;
  if (exclude) ex.push_back(exclude);
  redrawLive(box, ex, box == nullptr);
}

void TliveMan2::RedrawLive(const TRect* box, TgobArray* exclude) {
  std::vector<Tgob*> ex;
  if (exclude)
    for (int i = 0; i < exclude->count(); ++i)
      if (Tgob* g = exclude->getItem(i)) ex.push_back(g);
  redrawLive(box, ex, box == nullptr);
}

void TliveMan2::RedrawLive(double x1, double y1, double x2, double y2) {
  int32_t ax, ay, bx, by;
  view->screenXY(x1, y1, ax, ay);
  view->screenXY(x2, y2, bx, by);
  // World y and screen y run in opposite directions, so the corners are sorted. The added 1 makes
  // the far pixel part of the rectangle: two corners on pixel (40, 70) give 40, 70, 41, 71,
  // whereas an empty box would be taken as a request for a full redraw.
  TRect r{std::min(ax, bx), std::min(ay, by), std::max(ax, bx) + 1, std::max(ay, by) + 1};
  RedrawLive(&r);
}

void TliveMan2::RedrawLiveWithout(Tgob* exclude) {
  if (exclude) redrawWithout(std::vector<Tgob*>{exclude});
}

void TliveMan2::RedrawLiveWithout(TgobArray* exclude) {
  if (!exclude) return;
  std::vector<Tgob*> ex;
  for (int i = 0; i < exclude->count(); ++i)
    if (Tgob* g = exclude->getItem(i)) ex.push_back(g);
  redrawWithout(ex);
}

// Builds one rectangle around the objects that are to vanish and redraws it with them hidden. An
// empty list does nothing.
void TliveMan2::redrawWithout(const std::vector<Tgob*>& exclude) {
  if (exclude.empty()) return;
  TRect r;
  for (Tgob* g : exclude) {
    // The object's own bounds are set first, so they stand when there is no extent handler or it
    // leaves them alone.
    pendingx1 = g->x1, pendingy1 = g->y1, pendingx2 = g->x2, pendingy2 = g->y2;
    if (onGobExtent) onGobExtent(g);
    int32_t ax, ay, bx, by;
    view->screenXY(pendingx1, pendingy1, ax, ay);
    view->screenXY(pendingx2, pendingy2, bx, by);
    const int m = 10;
    // The margin covers what is drawn a little outside the bounds: pixels 100 to 140 become 90 to
    // 150. The first union starts from an empty rectangle and so takes this one as it is.
    r = unite(r, TRect{std::min(ax, bx) - m, std::min(ay, by) - m, std::max(ax, bx) + m, std::max(ay, by) + m});
  }
  redrawLive(&r, exclude, false);
}

// The one routine behind the live redraws. It settles the rectangle, prepares the target bitmap,
// hides the excluded objects, asks for priorities, draws objects, then group labels, captions and
// dots, and copies a partial result back.
void TliveMan2::redrawLive(const TRect* box, const std::vector<Tgob*>& exclude, bool withoutBox) {
  TprocScope proc(*this, "RedrawLive");
  stepMark(*this, "a");
  checksize();
  pendingGob = nullptr;
  // With nothing live, the live layer is just the base layer. This returns before the view is
  // changed, so there is nothing to restore.
  if (!hasLive()) {
    clearVis();
    copyAll(*basebm, *livebm);
    idbm->fillWhite();
    return;
  }
  const TRect whole = view->box;
  bool full = true;
  TRect r = whole;
  if (box) {
    if (emptyRect(*box)) {
      // An empty box during a drag means nothing to redraw; with the button up it falls through to
      // a full redraw.
      if (leftButtonDown()) return;
    } else if (!(*box == whole)) {
      r = *box;
      if (withCaptions)
        for (Tgob* g : edgeG) {
          captionBoxRec cb;
          if (findCaption(g, cb)) r = unite(r, cb.bounds);
        }
      // Three more pixels on each side, cut to the view: 50 to 80 becomes 47 to 83. If that
      // reaches the whole view, the redraw turns into a full one.
      r = intersect(TRect{r.left - 3, r.top - 3, r.right + 3, r.bottom + 3}, whole);
      if (emptyRect(r)) return;
      full = r == whole;
    }
  }
  if (withoutBox) priorRect = TRect{};
  const double cx = view->centrex, cy = view->centrey;
  Tbm24* keep = view->fbm24;
  TCanvas* keepCanvas = view->canvas;
  // Declared ahead of the scope guard, which refers to both lists: locals are destroyed in reverse
  // order, so they still exist when it runs.
  std::vector<int32_t> states;
  std::vector<Tgob*> drawn;
  // also when a handler fails: the view gets its box, centre and bitmap back, and the
  // excluded objects their states, so that none stays hidden from drawing and hit tests
  OnScopeExit restore([&] {
    // a handler that failed part way leaves no object with a priority or caption index
    for (auto& g : drawn) g->transitoryIndex = 0;
    view->box = whole;
    view->centrex = cx;
    view->centrey = cy;
    // a whole redraw leaves the view on the live layer
    view->fbm24 = full || !keep ? livebm : keep;
    view->canvas = full || !keepCanvas ? &livebm->cv() : keepCanvas;
    // Goes by the number of saved states, not of excluded objects, so a failure part way through
    // the hiding restores just those already hidden.
    for (size_t k = 0; k < states.size(); ++k) exclude[k]->state = states[k];
  });
  stepMark(*this, "b");
  if (full) {
    clearVis();
    idbm->fillWhite();
    copyAll(*basebm, *livebm);
    view->fbm24 = livebm;
    view->canvas = &livebm->cv();
  } else {
    if (leftButtonDown()) {
      // While dragging, the place the object has left must be redrawn as well. The unwidened
      // rectangle is stored, so the area does not grow from step to step: after 10 to 30, a step
      // to 25 to 45 redraws 10 to 45 and stores 25 to 45.
      TRect both = unite(r, priorRect);
      priorRect = r;
      r = intersect(both, whole);
    }
    // Must follow the last change to r, as the box, the centre, the cull below and the final copy
    // all have to agree on the same rectangle.
    narrowView(r);
    copyAll(*basebm, *tempbm);
    view->fbm24 = tempbm.get();
    view->canvas = &tempbm->cv();
    idbm->fillRect(r, Tbgr{255, 255, 255}, 100);
  }
  // the excluded objects drop out for this redraw
  for (Tgob* g : exclude) {
    states.push_back(g->state);
    g->state = gsHidden;
    // Removal shifts the later entries down, so it has to be done before this redraw collects any
    // indices in drawnNow.
    removeFromVis(g);
  }
  stepMark(*this, "c");
  // group labels stay switched on only while some caption is shared
  if (withGrouplabels && withCaptions) {
    groupLabels->setg(liveG);
    // Once switched off here, group labels stay off in later redraws until the flag is set again
    // from outside.
    withGrouplabels = groupLabels->found;
  }
  const bool grouped = withGrouplabels && withCaptions;
  // priorities: the handler leaves each object's in its transitory index
  std::vector<int32_t> priorities{0};
  if (onDrawLiveGob) onDrawLiveGob(nullptr, nullptr);
  double bx1, by1, bx2, by2;
  // Taken after the view was narrowed, so a partial redraw skips objects whose world bounds miss
  // the rectangle.
  view->bounds(bx1, by1, bx2, by2);
  for (int i = 0; i < liveG->count(); ++i) {
    Tgob* g = liveG->getItem(i);
    if (!g || g->state == gsHidden) continue;
    if (g->x2 < bx1 || g->x1 > bx2 || g->y2 < by1 || g->y1 > by2) continue;
    // The value 6 is neither of the edge values tested for the dots below, so an object whose
    // handler sets no justification has its dot at the middle of its caption box.
    g->transitoryHjustify = 6;
    g->transitoryVjustify = 6;
    // Reset before asking, so an object whose handler sets no priority gets 0 and not a leftover.
    g->transitoryIndex = 0;
    if (onDrawLiveGob) onDrawLiveGob(g, nullptr);
    drawn.push_back(g);
    if (std::find(priorities.begin(), priorities.end(), g->transitoryIndex) == priorities.end())
      priorities.push_back(g->transitoryIndex);
  }
  // Lower priorities are drawn first and end up beneath. With A = 5, B = 0 and C = 5 the order is
  // B, A, C, as list order holds within one priority.
  std::sort(priorities.begin(), priorities.end());
  std::vector<int32_t> priorityOf(drawn.size());
  // The priorities are copied out because the drawing loop overwrites the same field with caption
  // indices, while later passes of that loop still need them.
  for (size_t k = 0; k < drawn.size(); ++k) priorityOf[k] = drawn[k]->transitoryIndex;
  stepMark(*this, "d");
  std::vector<int> drawnNow;
  for (int32_t pr : priorities)
    for (size_t k = 0; k < drawn.size(); ++k) {
      if (priorityOf[k] != pr) continue;
      Tgob* g = drawn[k];
      // A full redraw has just emptied the list, so objects are appended without a search. A
      // partial one must look first, or an object already listed would get a second entry.
      const int at = full ? addToVis(g) : findOrAddToVis(g);
      drawnNow.push_back(at);
      pendingGob = g;
      // a box of its own: an object whose drawing sets none keeps no box of the one before
      pendingBox = captionBoxRec{};
      pendingBox.gob = g;
      if (onDrawLiveGob) onDrawLiveGob(g, view);
      if (withCaptions) {
        captionBoxes[static_cast<size_t>(at)] = pendingBox;
        g->transitoryIndex = at;
      } else {
        g->transitoryIndex = -1;
      }
    }
  // The field goes back to 0 so that a caption index is not taken for a priority later.
  for (Tgob* g : drawn) g->transitoryIndex = 0;
  stepMark(*this, "e");
  if (grouped) groupLabels->Draw(*view, clWhite, 100);
  // A separate pass after the objects, so captions lie on top of all of them. The handler works on
  // pendingBox, and its changes are copied back into the stored box.
  if (withCaptions && onDrawLiveCaption)
    for (int at : drawnNow) {
      captionBoxRec& cb = captionBoxes[static_cast<size_t>(at)];
      Tgob* g = vis[static_cast<size_t>(at)];
      if (!g) continue;
      // A text object gets no caption call; its anchor alone is brought up to date from its first
      // point.
      if (g->obType() == obText) {
        if (!g->xy.empty() && !g->xy[0].empty()) view->screenXY(g->xy[0][0].x, g->xy[0][0].y, cb.inx, cb.iny);
        continue;
      }
      pendingGob = g;
      pendingBox = cb;
      onDrawLiveCaption(view);
      cb = pendingBox;
    }
  stepMark(*this, "f");
  if (withBlueDots && view->canvas) {
    TCanvas& c = *view->canvas;
    c.pen = TPen{};
    c.pen.color = clBlue;
    // Before scaling, a radius of 3 gives dots 7 pixels across, from x - 3 up to but not including
    // x + 4.
    const int rad = gp(3);
    auto dot = [&](int32_t x, int32_t y, TColor fill) {
      c.brush.color = fill;
      c.brush.style = TBrushStyle::bsSolid;
      c.ellipse(x - rad, y - rad, x + rad + 1, y + rad + 1);
    };
    for (int at : drawnNow) {
      Tgob* g = vis[static_cast<size_t>(at)];
      if (!g) continue;
      const captionBoxRec& cb = captionBoxes[static_cast<size_t>(at)];
      int32_t x, y;
      // The dot marks a text's first point, else the seed point plus label offset when there is no
      // usable caption box, else the edge or middle of the box that the justification names.
      if (withCaptions && g->obType() == obText && !g->xy.empty() && !g->xy[0].empty()) {
        view->screenXY(g->xy[0][0].x, g->xy[0][0].y, x, y);
      } else if (!withCaptions || cb.empty || emptyRect(cb.box)) {
        view->screenXY(g->seedx + g->labelx, g->seedy + g->labely, x, y);
      } else {
        const int h = g->transitoryHjustify, v = g->transitoryVjustify;
        x = h == 0 ? cb.box.left : h == 2 ? cb.box.right : (cb.box.left + cb.box.right) / 2;
        y = v == 0 ? cb.box.top : v == 8 ? cb.box.bottom : (cb.box.top + cb.box.bottom) / 2;
      }
      dot(x, y, 0xFFFF00);   // aqua
      if (withCaptions && g->tipType != 0 && g->obType() != obPoint && (g->tipx != 0 || g->tipy != 0) &&
          cb.linelabelmode < 10) {
        // The tip offset is in world units and is divided by the world size of a pixel: 50 at 2
        // per pixel is 25 pixels. A size of 0 or less counts as 1 to avoid dividing by it. The y
        // offset is subtracted because screen y grows downwards.
        const double mp = view->mp() > 0 ? view->mp() : 1;
        dot(cb.inx + static_cast<int32_t>(std::lround(g->tipx / mp)),
            cb.iny - static_cast<int32_t>(std::lround(g->tipy / mp)), 0x00FFFF);   // yellow
      }
    }
  }
  // the box this redraw drew in: the narrowed one of a partial redraw
  lastViewBox = view->box;
  if (!full) copyRect(*tempbm, *livebm, r);
  used = true;
}

// Markers or useLivebm also select the live layer here, unlike in DrawAllToCanvas, which goes by
// live objects alone. Both fall back to the base layer when there is no live bitmap.
void TliveMan2::DrawToCanvas(TCanvas& canvas) {
  const bool live = hasLive() || (markers && markers->count() > 0) || useLivebm;
  if (live && livebm) livebm->Draw(canvas);
  else if (basebm) basebm->Draw(canvas);
}

void TliveMan2::DrawAllToCanvas(TCanvas& canvas) {
  if (hasLive() && livebm) livebm->Draw(canvas);
  else if (basebm) basebm->Draw(canvas);
}

int32_t TliveMan2::getId(int32_t x, int32_t y) {
  // Three bytes give values from 0 to 16,777,215, so -1 cannot be mistaken for a pixel's value.
  if (!tempbm || x < 0 || y < 0 || x >= tempbm->width() || y >= tempbm->height() || !tempbm->hasPixels()) return -1;
  uint8_t r, g, b;
  tempbm->getPixel(x, y, r, g, b);
  return r + 256 * g + 65536 * b;
}

void TliveMan2::HighlightObject(Tview& v, Tgob& gob, TColor colour, bool withFill) {
  bufLine->highlightObject(v, gob.xy, gob.obType(), gp(18), gp(8), colour, 60, withFill);
}

void TliveMan2::HighlightObjects(Tview& v, TgobArray& g, TColor colour) {
  TpolyPolyXYvalues xy;
  TiList types;
  // the screen points of the highlighted objects are kept for the drag preview
  obTypes.clear();
  a.clear();
  polys.clear();
  for (int i = 0; i < g.count(); ++i) {
    Tgob* o = g.getItem(i);
    if (!o) continue;
    xy.push_back(o->xy);
    // A hidden object keeps its slot with type 0, so types and outlines stay aligned by index. It
    // is left out of the three preview lists, which are filled together further down and share an
    // index of their own.
    types.push_back(o->state == gsHidden ? 0 : o->obType());
    if (o->state == gsHidden) continue;
    Tpoints pts;
    TiList rings;
    if (!v.screenXY(o->xy, pts, rings)) continue;
    obTypes.push_back(o->obType());
    a.push_back(std::move(pts));
    polys.push_back(std::move(rings));
  }
  bufLine->highlightObjects(v, xy, types, gp(16), gp(6), colour, 60);
}

void TliveMan2::HighlightStart(TCanvas& canvas, Tview& v, Tgob& gob) {
  if (gob.obType() != obLine || gob.xy.empty() || gob.xy[0].empty()) return;
  int32_t x, y;
  v.screenXY(gob.xy[0][0].x, gob.xy[0][0].y, x, y);
  canvas.pen = TPen{};
  canvas.pen.width = 2;
  canvas.pen.color = Tos::FadeColour(0xFFFF00, clBlue, 25);
  canvas.brush.style = TBrushStyle::bsClear;
  // 13 pixels across, as the previews' 8-pixel circles are 8 across
  canvas.ellipse(x - 6, y - 6, x + 7, y + 7);
}

// Must run before showRotated and applyRotation, which use the list, centre and start angle stored
// here. The list is kept as a pointer, so it has to outlive the selection.
void TliveMan2::HighlightBox(Tview& v, TgobArray& g) {
  g.updateBounds();
  selG = &g;
  int32_t ax, ay, bx, by;
  v.screenXY(g.x1, g.y1, ax, ay);
  v.screenXY(g.x2, g.y2, bx, by);
  selBox = TRect{std::min(ax, bx), std::min(ay, by), std::max(ax, bx), std::max(ay, by)};
  selXc = (g.x1 + g.x2) / 2;
  selYc = (g.y1 + g.y2) / 2;
  selXci = (selBox.left + selBox.right) / 2;
  selYci = (selBox.top + selBox.bottom) / 2;
  const int w = gp(8);
  // The handles sit 4 pixels outside opposite corners. For a box 100, 100, 200, 180 and w = 8, the
  // rotate handle is 88, 88, 96, 96 and the move handle 204, 184, 212, 192.
  rotateBox = TRect{selBox.left - 4 - w, selBox.top - 4 - w, selBox.left - 4, selBox.top - 4};
  dragBox = TRect{selBox.right + 4, selBox.bottom + 4, selBox.right + 4 + w, selBox.bottom + 4 + w};
  double hx, hy;
  v.worldXY(hx, hy, (rotateBox.left + rotateBox.right) / 2.0, (rotateBox.top + rotateBox.bottom) / 2.0);
  // The bearing of the rotate handle's middle is the zero of the rotation, so grabbing the handle
  // there does not make the objects jump.
  startAngle = bearingTo(selXc, selYc, hx, hy);
  // The geometry above is stored even when there is no canvas to draw the frame on.
  if (!v.canvas) return;
  TCanvas& c = *v.canvas;
  c.pen = TPen{};
  c.pen.color = clRed;
  c.pen.style = TPenStyle::psDot;
  c.brush.style = TBrushStyle::bsClear;
  c.rectangle(selBox.left - 4, selBox.top - 4, selBox.right + 4, selBox.bottom + 4);
  const int arm = gp(30);
  c.moveTo(selXci - arm, selYci);
  c.lineTo(selXci + arm, selYci);
  c.moveTo(selXci, selYci - arm);
  c.lineTo(selXci, selYci + arm);
  c.pen.color = clBlack;
  c.brush.style = TBrushStyle::bsSolid;
  c.brush.color = 0xFFFF00;
  const int mx = (dragBox.left + dragBox.right) / 2, my = (dragBox.top + dragBox.bottom) / 2;
  const TPoint diamond[4] = {{mx, dragBox.top}, {dragBox.right, my}, {mx, dragBox.bottom}, {dragBox.left, my}};
  c.polygon(diamond, 4);
  c.ellipse(rotateBox.left, rotateBox.top, rotateBox.right, rotateBox.bottom);
}

// Clockwise is positive: with the handle at -pi/4, a pointer due north gives pi/4. The result is
// not brought into one turn, which does not matter to the sine and cosine it is used in.
double TliveMan2::rotationTo(double x, double y) const { return bearingTo(selXc, selYc, x, y) - startAngle; }

namespace {
// the screen points of an object, its rings in one list with their counts
bool objectPixels(Tview& v, const TpolyXyValues& xy, Tpoints& a, TiList& polys) { return v.screenXY(xy, a, polys); }

void drawPixels(TCanvas& c, int32_t type, const Tpoints& a, const TiList& polys) {
  if (a.empty()) return;
  if (type == obPoint || type == obText) {
    for (const TPoint& p : a) c.ellipse(p.x - 4, p.y - 4, p.x + 4, p.y + 4);
    return;
  }
  std::vector<int> counts(polys.begin(), polys.end());
  // Without part counts, all the points form a single part.
  if (counts.empty()) counts.push_back(static_cast<int>(a.size()));
  if (type == obPolygon) c.polyPolygon(a.data(), counts.data(), static_cast<int>(counts.size()));
  else c.polyPolyline(a.data(), counts.data(), static_cast<int>(counts.size()));
}
// A polygon (parts by point counts) tinted in a colour at half opacity over what the canvas
// holds, through the blending services' polygon tint.
void tintPolygon(TCanvas& c, const Tpoints& a, const TiList& polys, TColor colour) {
  if (!os) return;
  // The blending service is made on first use and then kept by the services object.
  if (!os->blend) os->blend = std::make_unique<Tblend>();
  const TDIBSection& target = c.target();
  os->blend->Tint(c, TRect{0, 0, target.width(), target.height()}, a, polys, colour, 50);
}
}  // namespace

void TliveMan2::showDragged(TCanvas& canvas, int32_t dx, int32_t dy) {
  // drawn as the rotation preview draws: points as circles, lines in red, polygons tinted
  // red at half opacity
  canvas.pen = TPen{};
  canvas.pen.color = clRed;
  canvas.brush.style = TBrushStyle::bsClear;
  for (size_t k = 0; k < a.size(); ++k) {
    // A copy is shifted, so dx and dy count from the place where HighlightObjects recorded the
    // points, not from the previous preview.
    Tpoints shifted = a[k];
    for (TPoint& p : shifted) {
      p.x += dx;
      p.y += dy;
    }
    const int32_t type = k < obTypes.size() ? obTypes[k] : obPolygon;
    const TiList parts = k < polys.size() ? polys[k] : TiList{};
    if (type == obPolygon) tintPolygon(canvas, shifted, parts, clRed);
    else drawPixels(canvas, type, shifted, parts);
  }
}

void TliveMan2::showRotated(Tview& v, double x, double y) {
  if (!v.canvas) return;
  const double angle = rotationTo(x, y);
  TCanvas& c = *v.canvas;
  c.pen = TPen{};
  c.pen.color = clRed;
  c.brush.style = TBrushStyle::bsClear;
  // the frame turned with the objects
  double fx[4] = {selG->x1, selG->x2, selG->x2, selG->x1}, fy[4] = {selG->y1, selG->y1, selG->y2, selG->y2};
  TPoint frame[5];
  for (int i = 0; i < 4; ++i) {
    turn(selXc, selYc, angle, fx[i], fy[i]);
    v.screenXY(fx[i], fy[i], frame[i].x, frame[i].y);
  }
  // The first corner is repeated to close the outline.
  frame[4] = frame[0];
  c.polyline(frame, 5);
  for (int i = 0; i < selG->count(); ++i) {
    Tgob* o = selG->getItem(i);
    if (!o || o->state == gsHidden) continue;
    // The preview turns a copy; the objects keep their coordinates until applyRotation.
    TpolyXyValues xy = o->xy;
    for (auto& part : xy)
      for (auto& p : part) turn(selXc, selYc, angle, p.x, p.y);
    Tpoints pts;
    TiList rings;
    if (!objectPixels(v, xy, pts, rings)) continue;
    if (o->obType() == obPolygon) {
      // Polygons are filled at half opacity through the view's bitmap, so without one they are
      // left out of the preview.
      if (v.fbm24) {
        v.fbm24->cv().brush.color = clRed;
        v.fbm24->fillPolygon(pts, rings, 50);
      }
      continue;
    }
    drawPixels(c, o->obType(), pts, rings);
  }
  const int arm = gp(30);
  c.moveTo(selXci - arm, selYci);
  c.lineTo(selXci + arm, selYci);
  c.moveTo(selXci, selYci - arm);
  c.lineTo(selXci, selYci + arm);
}

// Writes the rotation into the objects. The centre and start angle stay as they were, so
// HighlightBox has to run again before a further rotation is measured from the new frame.
void TliveMan2::applyRotation(Tview&, double x, double y) {
  const double angle = rotationTo(x, y);
  for (int i = 0; i < selG->count(); ++i) {
    Tgob* o = selG->getItem(i);
    if (!o || o->state == gsHidden) continue;
    for (auto& part : o->xy)
      for (auto& p : part) turn(selXc, selYc, angle, p.x, p.y);
    // The stored area is reset along with the changed coordinates, then the bounds of the object,
    // and after the loop those of the list, are renewed.
    o->farea = 0;
    o->updateBounds();
  }
  selG->updateBounds();
}

// Caption boxes are left as they are; addToVis resets a slot when it is taken again.
void TliveMan2::clearVis() {
  std::fill(vis.begin(), vis.end(), nullptr);
  viscnt = 0;
}

int TliveMan2::addToVis(Tgob* gob) {
  if (viscnt >= static_cast<int32_t>(vis.size())) {
    // Both vectors grow in one step, which keeps an index valid in the two of them.
    vis.resize(vis.size() + 1000, nullptr);
    captionBoxes.resize(vis.size());
  }
  vis[static_cast<size_t>(viscnt)] = gob;
  captionBoxes[static_cast<size_t>(viscnt)] = captionBoxRec{};
  captionBoxes[static_cast<size_t>(viscnt)].gob = gob;
  return viscnt++;
}

int TliveMan2::findOrAddToVis(Tgob* gob) {
  for (int i = 0; i < viscnt; ++i)
    if (vis[static_cast<size_t>(i)] == gob) return i;
  return addToVis(gob);
}

void TliveMan2::removeFromVis(Tgob* gob) {
  for (int i = 0; i < viscnt; ++i) {
    if (vis[static_cast<size_t>(i)] != gob) continue;
    // Both vectors lose the same slot and gain an empty one at the end, so their lengths stay
    // equal. Indices above the removed one drop by 1, which makes any kept by a caller stale.
    vis.erase(vis.begin() + i);
    vis.push_back(nullptr);
    captionBoxes.erase(captionBoxes.begin() + i);
    captionBoxes.emplace_back();
    --viscnt;
    return;
  }
}

// Hands out a copy of the box; cbr is left untouched when the object is not listed.
bool TliveMan2::findCaption(Tgob* gob, captionBoxRec& cbr) const {
  for (int i = 0; i < viscnt; ++i)
    if (vis[static_cast<size_t>(i)] == gob) {
      cbr = captionBoxes[static_cast<size_t>(i)];
      return true;
    }
  return false;
}

void TliveMan2::updateCaptionBox(captionBoxRec& cb) {
  const TRect& b = cb.box;
  const TPoint corners[4] = {{b.left, b.top}, {b.right, b.top}, {b.right, b.bottom}, {b.left, b.bottom}};
  // A box without an object counts as unrotated, and its corners are then taken over without
  // rounding.
  const double r = cb.gob ? cb.gob->labelRotation : 0;
  if (r == 0) {
    for (int i = 0; i < 4; ++i) cb.pt[i] = corners[i];
    cb.pt[4] = corners[0];
    cb.bounds = b;
    return;
  }
  const double turn = r * std::numbers::pi / 180;
  for (int i = 0; i < 4; ++i) {
    const double dx = corners[i].x - cb.inx, dy = corners[i].y - cb.iny;
    // Screen y grows downwards, so subtracting the angle turns counterclockwise as seen. With the
    // anchor at (100, 100) and a rotation of 90, the corner (110, 100) moves to (100, 90).
    const double d = std::hypot(dx, dy), a = std::atan2(dy, dx) - turn;
    cb.pt[i] = TPoint{static_cast<int32_t>(std::nearbyint(cb.inx + d * std::cos(a))),
                      static_cast<int32_t>(std::nearbyint(cb.iny + d * std::sin(a)))};
  }
  cb.pt[4] = cb.pt[0];
  // The upright box around the turned corners, which redrawLive uses to widen a partial redraw so
  // that a slanted caption is covered whole.
  TRect bb{cb.pt[0].x, cb.pt[0].y, cb.pt[0].x, cb.pt[0].y};
  for (int i = 1; i < 4; ++i) {
    bb.left = std::min(bb.left, cb.pt[i].x);
    bb.top = std::min(bb.top, cb.pt[i].y);
    bb.right = std::max(bb.right, cb.pt[i].x);
    bb.bottom = std::max(bb.bottom, cb.pt[i].y);
  }
  cb.bounds = bb;
}
