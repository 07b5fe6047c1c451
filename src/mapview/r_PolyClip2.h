// The polygon set operations behind the map's area edits: a shape is added to, erased
// from, clipped to or cut through the polygons of an object list in place, and the
// operation reports what it did in three index lists and a list of before-copies, from
// which the tools build the woodland's change records.
#pragma once
#include "geometry/r_base_coords.h"
#include "services/r_base.h"

#include <memory>

class TgobArray;
class Tgob;
class TTwoPolys;
class TpolyIntersect;
class TlinksLite;
class TsnapPoly;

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
  void appendHole(Tgob& target, const Txyvalues& ring);
  void removeListed(TgobArray& g);
};
