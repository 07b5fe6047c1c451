// The polygon set operations behind the map's area edits: a shape is added to, erased
// from, clipped to or cut through the polygons of an object list in place, and the
// operation reports what it did in three index lists and a list of before-copies, from
// which the tools build the woodland's change records.
#pragma once

#include "geometry/r_base_coords.h"
#include "services/r_base.h"

#include <functional>
#include <memory>
#include <string>
#include <vector>

class TgobArray;
class TgobChangeList;
class Tgob;
class TTwoPolys;
class TpolyIntersect;
class TlinksLite;
class TsnapPoly;
class TbitmapMono;
class Tview;
class Tbm24;
class TQVini;
class Tgob;

class TpolyAdd2 : public TqvObject {
public:
  TpolyAdd2();
  ~TpolyAdd2() override;
  const char* className() const override { return "TpolyAdd2"; }
  const char* unitName() const override { return "r_PolyClip2"; }

  std::unique_ptr<TTwoPolys> tp;
  std::unique_ptr<TsnapPoly> snapPoly;
  std::unique_ptr<TpolyIntersect> pi;
  // before-copies of the polygons an operation changed or removed, each with the uid and
  // attributes of its polygon
  std::unique_ptr<TgobArray> fmg;
  std::unique_ptr<TlinksLite> lil;
  Tpoints newPolys;        // x: index of an added polygon, y: the index it came from or -1
  TiList deletedPolys;     // descending
  TiList modifiedPolys;
  bool implementDelete = true;
  bool onlyModify = false;
  bool wantInsertVertices = false;
  bool retainCutterIsland = false;

  bool Erase(TgobArray& g, const TpolyXyValues& xy) { return Erase(g, -1, xy); }
  bool Erase(TgobArray& g, int clipIndex, const TpolyXyValues& xy);
  void AddOverwrite(TgobArray& g, const TpolyXyValues& xy);
  void AddOverwrite(TgobArray* outline, TgobArray& g, int clipIndex, const TpolyXyValues& xy);
  void AddModify(TgobArray* outline, TgobArray& g, int index, const TpolyXyValues& xy, bool allowNewIslands);
  // 0 nothing overlaps, 1 the shape lies inside one polygon, 2 a polygon lies inside the
  // shape, 3 partial overlaps
  int clipToOutline(TgobArray& outline, const TpolyXyValues& xy, TpolyPolyXYvalues& pieces);
  bool OutsideOutline(TgobArray& outline, const TpolyXyValues& xy, TpolyPolyXYvalues& pieces);

  bool Cutter(TgobArray& g, const Txyvalues& xy);
  // insideMode: 0 parts inside the buffer kept, 1 removed, 2 removed and added back merged
  void BufferCutter(TgobArray& g, const TpolyXyValues& xy, int insideMode);
  bool Join(TgobArray& g, int a, int b) { return Join(g, a, b, 0, 0, 0); }
  bool Join(TgobArray& g, int a, int b, double x, double y, double preSnap);
  bool SnapAtoB(TgobArray& g, int a, int b, double snap);
  bool SnapAtoB(Tgob& a, Tgob& b, double x, double y, double preSnap);
  static void doPreSnap(TpolyXyValues& rings, const Tgob& b, double preSnap);
  void BufferCutter(TgobArray& g, const TpolyXyValues& xy) { BufferCutter(g, xy, 0); }
  bool SnapAtoB(Tgob& a, Tgob& b, double x, double y) { return SnapAtoB(a, b, x, y, 0); }
  // polygon a grown by the gaps it encloses with polygon b, no covering polygons asked;
  // false when the indices are not two polygons or they neither overlap nor touch
  bool SnapAtoB(TgobArray& g, int a, int b);

  // ---- forms the tools do not use: merging, plain adds, clips of shapes and lines
  // the shape added as one polygon merged with the polygons it overlaps; nothing is added
  // when a polygon holds the shape
  void AddMerge(TgobArray& g, const TpolyXyValues& xy);
  void AddMerge(TgobArray& g, const Txyvalues& xy) { AddMerge(g, TpolyXyValues{xy}); }
  // the shape, cut to outline when there is one, added as new polygons
  void AddSimple(TgobArray* outline, TgobArray& g, const TpolyXyValues& xy);
  // the shape erased from the polygons, then added (cut to outline when there is one)
  void AddOverwrite(TgobArray* outline, TgobArray& g, const TpolyXyValues& xy);
  void AddOverwrite(TgobArray* outline, TgobArray& g, const Txyvalues& xy) { AddOverwrite(outline, g, TpolyXyValues{xy}); }
  void AddOverwrite(TgobArray* outline, TgobArray& g, int clipIndex, const Txyvalues& xy) {
    AddOverwrite(outline, g, clipIndex, TpolyXyValues{xy});
  }
  void AddModify(TgobArray* outline, TgobArray& g, int index, const TpolyXyValues& xy) {
    AddModify(outline, g, index, xy, true);
  }
  void AddModify(TgobArray* outline, TgobArray& g, int index, const Txyvalues& xy) {
    AddModify(outline, g, index, TpolyXyValues{xy}, true);
  }
  // the shape less every other polygon it meets, united with polygon index
  void AddModifyClipped(TgobArray& g, int index, const TpolyXyValues& xy);
  int clipToOutline(TgobArray& outline, const Txyvalues& xy, TpolyPolyXYvalues& pieces) {
    return clipToOutline(outline, TpolyXyValues{xy}, pieces);
  }
  // the shape cut to one outline polygon: 0 no overlap, 1 the shape inside it, 2 the polygon
  // inside the shape, 3 a partial overlap
  int clipToOutline(Tgob& outline, const TpolyXyValues& xy, TpolyPolyXYvalues& pieces);
  int clipToOutline(Tgob& outline, const TpolyXyValues& xy, TpolyPolyXYvalues& pieces, double x1, double y1,
                    double x2, double y2);
  // every object of g cut to the outline polygon: parts outside it go, an object wholly
  // outside is deleted
  void clipToOutline(Tgob& outline, TgobArray& g);
  // the pieces of the line inside the outline
  void clipLineToOutline(Tgob& outline, const Txyvalues& line, TpolyXyValues& lines);
  void clipLineToOutline(TgobArray& outline, const Txyvalues& line, TpolyXyValues& lines);
  // polygon index split into separate polygons where the background's polygons cover it
  bool CutPolyWithBackground(TgobArray& g, int index, TgobArray& background);
  // a less b, the first part kept; false (a emptied) when nothing remains
  bool clipToB(TpolyXyValues& a, const TpolyXyValues& b);
  // a replaced by the union of a and b
  bool Join(TpolyXyValues& a, const TpolyXyValues& b);
  // the part of the shape, split along the lines and polygons of the lists, that holds (x, y)
  bool clipToLines(TpolyXyValues& xy, const std::vector<TgobArray*>& lines, double x, double y);
  // the same, then less every further object of the first list but excludeIndex
  bool clipToLines(TpolyXyValues& xy, const std::vector<TgobArray*>& lines, double x, double y, int excludeIndex);
  // polygon index given the outline of the faces of its neighbourhood that (x, y) and the
  // list's polygons cover
  bool SnapA(TgobArray& g, int index, double x, double y, double distance);
  // the polygons and lines polygon index meets cut along each other's boundaries
  void CutWithPoly(TgobArray& g, int index);

  // adds a change record for each polygon the last operation added to g
  void recordNewPolys(TgobArray& g, TgobChangeList& changes) const;

  // the before-copy with this uid, or null
  Tgob* beforeCopy(uint32_t uid);

private:
  void start(TgobArray& g);
  void snapshot(Tgob& source);
  void snapshotOnce(Tgob& source);
  void listDeleted(int index);
  void listModified(int index);
  // a new polygon of the given rings inheriting parent's attributes (none for -1)
  int addPart(TgobArray& g, const TpolyXyValues& rings, int parent, bool inheritFromParent);
  // gives a clipped polygon the rings left of it, its area and seed to be found again
  void reshape(Tgob& target, int index, const TpolyXyValues& rings);
  void appendHole(Tgob& target, const Txyvalues& ring);
  // a snapped onto b, part by part, when either holds parts apart
  bool snapParts(Tgob& a, Tgob& b, const std::vector<TpolyXyValues>& partsA, const std::vector<TpolyXyValues>& partsB,
                 double preSnap);
  // what a stroke leaves of one part of a polygon: false when it misses the part, else the
  // pieces left (none when it covers the part)
  using PartCut = std::function<bool(const TpolyXyValues& part, TpolyPolyXYvalues& pieces)>;
  // polygon index of parts apart, each part cut in turn: the parts missed and the first piece
  // of each part cut stay with it, further pieces become polygons of its kind, and it is
  // listed deleted when nothing is left; false when the stroke missed every part
  bool cutParts(TgobArray& g, int index, const std::vector<TpolyXyValues>& parts, const PartCut& cut);
  // a and b united into u, their parts apart kept; false when they neither overlap nor touch
  bool unite(const TpolyXyValues& a, const TpolyXyValues& b, TpolyXyValues& u);
  // the band cut through polygon index of several outer rings (whole: its parts)
  void bufferCutParts(TgobArray& g, int index, const std::vector<TpolyXyValues>& whole, const TpolyXyValues& xy,
                      int insideMode, TgobArray& removed);
  void removeListed(TgobArray& g);
};

// A clip area read from a drawing file, overlaid on a map view: everything outside it can be
// darkened, and a soft band drawn inside its boundary fades with the distance from the line.
class TmetaClip2 : public TqvObject {
public:
  TmetaClip2();
  ~TmetaClip2() override;
  const char* className() const override { return "TmetaClip2"; }
  const char* unitName() const override { return "r_PolyClip2"; }

  std::unique_ptr<TgobArray> fclipG;
  std::string fclipfile;
  std::unique_ptr<TgobArray> fg;   // the clip polygons meeting the view; not owning them
  std::unique_ptr<TbitmapMono> fbm;
  Tview* fview = nullptr;
  int32_t savedCount = 0;
  double savedX = 0, savedY = 0, savedMp = 0;
  int32_t wid = 0, hei = 0;
  double fclipArea = 0;
  bool finvert = false;
  bool active = true;
  bool showclip = false;
  int32_t intensity = 25;
  bool showBoundary = false, asMetres = false;
  double bandMM = 0;
  int32_t bandPercent = 0, bandColour = 0;
  double boundaryMM = 0;
  int32_t boundaryColour = 0;
  // the program-wide defaults read at creation
  bool defshowclip = false, defasMetres = false, defshowBoundary = false;
  int32_t defintensity = 25, defbandPercent = 35, defbandColour = 255, defboundaryColour = 100;
  double defbandMM = 5, defboundaryMM = 0.4;

  void clear();
  // a document's settings: the mask file and how it is shown
  void loadFromIni(const std::string& group, TQVini& ini);
  void SaveToIni(const std::string& group, TQVini& ini);
  TbitmapMono* getBm();
  // reads the clip objects; a missing or unreadable file leaves the overlay without a file
  void loadFromFile(const std::string& filename);
  void setClip(Tview& view, TgobArray& g);
  void refreshClip(Tview& view);
  void refreshClip();
  bool isActive() const;
  void Draw(Tbm24& bm);
  void DrawBoundary(Tview& view);
  // a width in pixels for the view: millimetres on the screen, or metres with asMetres
  int32_t pixels(const Tview& view, double size) const;
};
