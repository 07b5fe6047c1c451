// Private to the platform layer: conversions between our plain types and Qt's.
#pragma once
#include "platform/p_canvas.h"
#include "platform/p_clipmask.h"

#include <QColor>
#include <QFont>
#include <QGlyphRun>
#include <QImage>
#include <QPainter>
#include <QPainterPath>
#include <QRegion>
#include <QTransform>

#include <string>
#include <unordered_map>
#include <vector>

inline QColor toQColor(TColor c) { return QColor(GetRValue(c), GetGValue(c), GetBValue(c)); }
inline TColor fromQColor(const QColor& c) { return RGB(c.red(), c.green(), c.blue()); }
inline QTransform toQTransform(const XFORM& x) { return QTransform(x.eM11, x.eM12, x.eM21, x.eM22, x.eDx, x.eDy); }
inline XFORM fromQTransform(const QTransform& t) {
  return XFORM{t.m11(), t.m12(), t.m21(), t.m22(), t.dx(), t.dy()};
}
QFont toQFont(const TFont& f);
// the painter's pen for a canvas pen (no pen for a clear one)
QPen toQPen(const TPen& pen);

// a QImage that shares the raster's memory
inline QImage wrapRaster(TDIBSection& r) {
  return QImage(r.bits(), r.width(), r.height(), r.stride(), QImage::Format_BGR888);
}
inline QImage wrapRasterConst(const TDIBSection& r) {
  return QImage(r.bits(), r.width(), r.height(), r.stride(), QImage::Format_BGR888);
}
class QWidget;
class TWinControl;
// the Qt widget behind a control, for the platform's own controls built inside it
QWidget* widgetOf(const TWinControl* control);
// copies any image into a raster of its size
void imageToRaster(const QImage& img, TDIBSection& r);

struct TclipRuns;
// the runs of closed rings in device pixels, scanned as the painter scans an aliased fill
void scanRings(const QList<QPolygonF>& rings, bool winding, const TRect& box, TclipRuns& runs);

// The clip as the canvas set it, kept beside the painter's so that it can be read back as
// the painter applies it: an outline (device pixels) narrowed by regions, each step exact in
// pixels. Clips made any other way are not known and are read from the painter's outline.
// Each state the clip is put in gets a number of its own (a copy kept and restored keeps
// it), so that what was worked out from one state is known to still hold.
uint64_t newClipStateId();
struct TclipState {
  bool on = false, known = true, hasOutline = false;
  // the outline is not yet the painter's clip: it is handed over when the painter first draws
  // through it (TCanvas::Impl::painter)
  bool painterBehind = false;
  QPainterPath outline;
  std::vector<QRegion> narrowed;
  uint64_t id = 0;
  void none() { *this = TclipState{}; }
  void replace(const QPainterPath& devicePath) {
    none();
    on = hasOutline = true;
    outline = devicePath;
    id = newClipStateId();
  }
  void replace(const QRegion& deviceRegion) {
    none();
    on = true;
    narrowed.push_back(deviceRegion);
    id = newClipStateId();
  }
  void narrow(const QRegion& deviceRegion) {
    if (!on) replace(deviceRegion);
    else narrowed.push_back(deviceRegion);
    id = newClipStateId();
  }
  void unknown() {
    none();
    on = true;
    known = false;
    id = newClipStateId();
  }
};
// the runs of a clip's outline over the part of its extent in the raster, for the state
// numbered id (0: none kept); ok is false when the outline is not one kept this way
struct TclipOutlineRuns {
  uint64_t id = 0;
  bool ok = false;
  TclipRuns runs;
  TPoint offset;     // the runs are those of the outline moved back by this many pixels
};

// The toolkit's font for a canvas font, made again only when the font changes, with the
// widths of the texts measured in it: labels repeat their font, and often their texts.
struct TtextFont {
  bool made = false;
  std::string name;
  int height = 0, styles = 0, weight = 0, charExtra = 0;
  bool antialias = true;
  QFont font;
  int ascent = 0, descent = 0;
  std::unordered_map<std::string, int> widths;
  // each text's glyphs shaped in this font, their positions from the text's origin on the
  // baseline; an empty run where the text is left to the painter
  std::unordered_map<std::string, QGlyphRun> runs;
  bool same(const TFont& f, int extra) const {
    return made && f.name == name && f.height == height && f.styles == styles && f.weight == weight &&
           f.antialias == antialias && extra == charExtra;
  }
};

// A polygon clip is handed to the painter only when the painter draws through it: code that
// writes the raster itself reads the clip from `clip` (clipRuns), and a clip that is set,
// filled through by such code and dropped again never costs the painter the rasterising of
// its outline. Until then the painter keeps whatever clip it had; `clip` says what holds.
struct TCanvas::Impl {
  QImage image;
  QPainterPath path;          // the figures of the open or closed path, in device pixels
  TclipState clip;
  std::vector<TclipState> savedClips;
  TclipOutlineRuns outlineRuns;
  TtextFont text;
  // the painter with the canvas's clip: for every call that draws or reads the clip
  QPainter& painter() {
    saveBehind();
    if (clip.painterBehind) catchUpClip();
    return qpainter;
  }
  // the painter as it stands, for calls that set or read its tools, transform, state or
  // saved states, never its clip
  QPainter& painterAsIs() {
    saveBehind();
    return qpainter;
  }
  const QPainter& painterAsIs() const { return qpainter; }
  // the painter only looked at: its state is neither set nor saved
  const QPainter& painterToRead() const { return qpainter; }
  bool active() const { return qpainter.isActive(); }
  // The canvas's states saved (TCanvas::saveDC) that the painter has not saved yet: the painter
  // saves them when it is next handed out for use, so a state saved and restored with nothing
  // asked of the painter between, as clips filled through by code that writes the raster
  // itself are, costs the painter nothing. The painter's own saved states are the outer ones.
  int savesBehind = 0;
  void saveBehind() {
    for (; savesBehind > 0; --savesBehind) qpainter.save();
  }
  // whether a clip is set, whether or not the painter has it yet
  bool clipping() const { return clip.painterBehind || qpainter.hasClipping(); }
  // hands a kept-back clip to the painter
  void catchUpClip();
  void detach();

private:
  QPainter qpainter;
};
