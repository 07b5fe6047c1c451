// TlineNet: a set of lines cut where they cross, with ends that can be extended.
// TpolyNet: polygons that overlap or leave slivers made into a clean partition of faces,
// each face carrying the attributes of the first source polygon that holds it; from it the
// outline, borders, joins by attribute or selection, and slivers dissolved.
#pragma once
#include "geometry/r_base_coords.h"
#include "services/r_base.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

class TgobArray;
class TlinksLite;
class TpolyIntersect;
class TStringList;

struct intersectRec {
  int32_t index = 0;   // the line
  double x = 0, y = 0; // the crossing point
  double u = 0;        // position along that line
};

class TlineNet : public TqvObject {
public:
  struct Box {
    double minx = 0, miny = 0, maxx = 0, maxy = 0;
  };

private:
  Txyzvalues xyu;        // working list of split positions
  std::vector<Box> br;   // one box per line
  std::unique_ptr<TpolyIntersect> pi;
  std::unique_ptr<TgobArray> fg;   // a drawing-object list slot, freed with the object

public:
  TlineNet();
  ~TlineNet() override;
  const char* className() const override { return "TlineNet"; }

  double startPc = 0, finishPc = 0;   // progress range; both 0: none
  std::vector<intersectRec> intersect;
  TpolyXyValues xy;

  // copies of every part of the list's lines and polygons, in order
  void load(TgobArray& source);
  void load(const TpolyXyValues& lines);
  // the pieces of the lines near the box grown by 1 on every side
  void loadRelevantLines(const TpolyXyValues& lines, double x1, double y1, double x2, double y2);
  // both ends of every line move outward by v along their end segments; an end segment of
  // zero length has no direction and leaves its end where it is
  void extendLines(double v);
  // the lines cut at their mutual crossings (not at their ends), then tidied
  void findIntersections();

private:
  void progress(double fraction);
};

class TpolyNet : public TqvObject {
  std::unique_ptr<TlinksLite> lil;
  std::unique_ptr<TlineNet> lineNet;
  // The faces of the last load, copied out of the network's face list: a join on attributes
  // traces the network again, and idList must keep naming the faces it was computed for.
  std::unique_ptr<TgobArray> allPolys;
  TgobArray* source = nullptr;   // not owned
  TiList idList;
  // per traced face the index of that face in allPolys (-1 once deleted), and per link its
  // traced faces on the right and the left, kept from the tracing that made allPolys
  TiList faceOfTrace;
  TiList linkRight, linkLeft;
  TiList cols;
  std::unique_ptr<TStringList> Alist, Blist;
  bool keepOthers = false;
  double minarea = 0, maxarea = 0, minaspect = 0;
  std::unique_ptr<TgobArray> temp;

public:
  TpolyNet();
  ~TpolyNet() override;
  const char* className() const override { return "TpolyNet"; }

  TNotifyEvent onNeedLevel;   // border styling: sees pendingLeftid, pendingRightid; sets pendingStyle
  int32_t pendingLeftid = -1, pendingRightid = -1, pendingStyle = 0;

  // builds the partition; a list that is not well formed is tidied in place first
  void load(TgobArray& source, bool wellFormed);
  // the faces of the last load (owned by the network)
  TgobArray* allPolygons();
  // the faces lying in a source polygon, with its attributes (owned, valid until the next call)
  TgobArray* allValidPolygons();
  TgobArray* OutsideEdge();
  TgobArray* InternalBorders();
  TgobArray* AllBorders();
  TgobArray* JoinOnAttribute(int32_t col);
  TgobArray* JoinOnAttributes(const TiList& cols);
  // the selected source polygons (state selected) merged; keepTheRest keeps the others too
  TgobArray* JoinSelected(bool keepTheRest);
  // merges the polygons of source by their values in cols into target
  void JoinOnAttributes(TgobArray& source, TgobArray& target, const TiList& cols);
  void EliminateSlivers(double minarea, double maxarea, double narrowness);
  // how deep in a hierarchy of identifiers two neighbouring polygons part
  int32_t borderLevel(const std::string& idA, const std::string& idB);

  // per face of allPolygons, the source polygon that holds it; -1 none
  const TiList& faceSources() const { return idList; }

private:
  enum class Mode { outline, internal, all, joinAttributes, joinSelected };
  TgobArray* borders(Mode mode);
  int32_t sideId(int32_t tracedFace) const;
  int32_t idWithin(const TpolyXyValues& poly);
  void takeFaces();
  int32_t sourceOf(double x, double y);
};
