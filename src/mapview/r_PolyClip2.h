// The polygon set operations behind the map's area edits: a shape is added to, erased
// from, clipped to or cut through the polygons of an object list in place, and the
// operation reports what it did in three index lists and a list of before-copies, from
// which the tools build the woodland's change records.
#pragma once
#include "geometry/r_base_coords.h"
#include "services/r_base.h"

#include <memory>
#include <string>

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

  // a band wider than this many pixels is drawn this wide: its grey levels have no finer
  // steps, and each pixel of width costs one more pass over the rings
  static constexpr int32_t maxBandPixels = 255;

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
  double bandMM = 5;
  int32_t bandPercent = 35, bandColour = 255;
  double boundaryMM = 0.4;
  int32_t boundaryColour = 100;
  // the program-wide defaults read at creation
  bool defshowclip = false, defasMetres = false, defshowBoundary = false;
  int32_t defintensity = 25, defbandPercent = 35, defbandColour = 255, defboundaryColour = 100;
  double defbandMM = 5, defboundaryMM = 0.4;

  void clear();
  // a document's settings: the mask file and how it is shown
  void loadFromIni(const std::string& group, TQVini& ini);
  void SaveToIni(const std::string& group, TQVini& ini);
  TbitmapMono* getBm();
  // false, the overlay left empty, when the file is missing or unreadable
  bool loadFromFile(const std::string& filename);
  void setClip(Tview& view, TgobArray& g);
  void refreshClip(Tview& view);
  void refreshClip();
  bool isActive() const;
  void Draw(Tbm24& bm);
  void DrawBoundary(Tview& view);
  // a width in pixels for the view: millimetres on the screen, or metres with asMetres
  int32_t pixels(const Tview& view, double size) const;
};
