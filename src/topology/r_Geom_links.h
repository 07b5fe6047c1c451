// The line network: nodes at the ends of polylines, links (the polylines between nodes)
// and, at each node, the spokes by which links leave it, ordered by bearing clockwise from
// grid north. Faces traced from the network, and the network saved as drawing objects.
//
// The node tolerance is the shared equality tolerance of `trig`; the building operations
// set it as each says.
#pragma once
#include "geometry/r_base_coords.h"
#include "services/r_base.h"

#include <cstdint>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

class TlinkLite;
class TnodeLite;
class TStringList;
class TgobArray;

// one end of a link at a node
class TspokeLite {
public:
  TlinkLite* link = nullptr;   // not owned
  double bearing = 0;          // the direction in which the link leaves the node, 0 .. 2 pi
  bool goingForward = false;   // the link starts at this node
  void assign(const TspokeLite& source) { *this = source; }
};

class TlinkLite : public TObject {
public:
  TlinkLite() = default;
  const char* className() const override { return "TlinkLite"; }
  int32_t rowid = 0;
  TnodeLite* start = nullptr;    // not owned
  TnodeLite* finish = nullptr;   // not owned
  int32_t leftid = -1, rightid = -1;          // areas on each side followed in point order
  int32_t rightIndex = -1, leftIndex = -1;    // faces on each side; -1 none
  int32_t index = 0;                          // position in the network's list (set by tracing)
  bool leftUsed = false, rightUsed = false;   // face-tracing marks
  bool enabled = true;
  int32_t level = 0;                          // hierarchy level of a boundary
  Txyvalues xy;
  double minx = 0, miny = 0, maxx = 0, maxy = 0;

  bool closed() const { return start == finish; }
  // cached signed area; an area of exactly 0 is measured again at every read
  double area();
  // copies the ids, face indices, level and points; the nodes stay as they are
  void assign(const TlinkLite& source);
  void updateBounds();

private:
  double farea = 0;
};

class TnodeLite : public TObject {
public:
  const char* className() const override { return "TnodeLite"; }
  int32_t rowid = 0;
  double x = 0, y = 0;
  std::vector<TspokeLite> spokes;   // ascending bearing

  // a spoke for the link, before any spoke of equal or greater bearing
  void add(TlinkLite* link, bool goingForward);
  // removes the last spoke with that link and direction
  void deleteSpoke(TlinkLite* link, bool goingForward);
  // deleteSpoke, then the link is detached from both of its nodes
  void deleteLink(TlinkLite* link, bool goingForward);
  void assign(const TnodeLite& source);
};

// the bearing of a link leaving a node: by its first segment, or its last segment reversed
double spokeBearing(const TlinkLite& link, bool goingForward);

struct TSeedLite {
  double x = 0, y = 0;
  std::string caption;
};

struct TcaptionLite {
  double x = 0, y = 0, area = 0;
  int32_t level = 0;
  std::string caption;
};

using Tlinks = std::vector<std::unique_ptr<TlinkLite>>;

// Whether a point lies inside a ring by the even-odd count of the ring's crossings with the
// vertical above it, each edge counted over [least x, greatest x) so that a vertex straight
// above the point counts once; a point on the ring (within trig's equality) is outside.
bool pointInRing(double x, double y, const Txyvalues& ring);
// inside the outline and inside none of the further rings
bool pointInPolygon(double x, double y, const TpolyXyValues& parts);

// A point well inside a polygon with holes, on a row between vertex heights, in the middle
// of the widest stretch inside; false (with the first vertex) when there is no inside.
bool interiorPoint(const TpolyXyValues& parts, double& x, double& y);

// One traced face: its outline (clockwise) followed by its holes (anticlockwise), the id
// on the traced side of the link where tracing started, and one text per link side on its
// outline ("+" and the link's index when followed forward, "-" when backward).
struct TtracedFace : TObject {
  const char* className() const override { return "TtracedFace"; }
  TpolyXyValues parts;
  int32_t dataid = -1;
  std::vector<std::string> sides;
  double area = 0;   // of the outline
  double minx = 0, miny = 0, maxx = 0, maxy = 0;
  int32_t index = 0, state = 0;
  std::string caption;
  double seedx = 0, seedy = 0;
  bool hasSeed = false;
  // an interior point of the face, found once
  void seed(double& x, double& y);
  void updateBounds();
};

// The grid of 4,294,967,295 steps across a box onto which tidyCoordinates snaps; an axis
// without extent has no step and leaves its coordinates as they are.
struct TtidyGrid {
  TtidyGrid(double minx, double miny, double maxx, double maxy);
  double snapx(double v) const;
  double snapy(double v) const;
  // the larger of the two steps, or the shared tolerance where neither axis has one
  double step() const;
  double minx, miny, fx, fy;
};

// Snaps every coordinate onto a grid of 4,294,967,295 steps across the lines' box, merges
// consecutive equal points and drops lines of fewer than 2 points; answers one grid step.
double tidyCoordinates(TpolyXyValues& xy);
// The same for the lines and polygons of a list, in place: parts left with too few points
// (2 for a line, 4 for a polygon) go, objects left without parts go, boxes are tidied too.
double tidyCoordinates(TgobArray& g);

class TlinksLite : public TqvObject {
public:
  TlinksLite();
  ~TlinksLite() override;
  const char* className() const override { return "TlinksLite"; }

  TiList indices;
  double startPercent = 0, finishPercent = 0;
  TNotifyEvent onNeedLevel, onNeedCaption, onNeedNodes;
  Tlinks links;
  std::vector<std::unique_ptr<TnodeLite>> nodes;
  std::vector<std::unique_ptr<TcaptionLite>> captions;
  std::vector<std::unique_ptr<TSeedLite>> seeds;
  std::unique_ptr<TStringList> levelNames;
  std::vector<std::unique_ptr<TgobArray>> polys;   // the faces per level as polygon objects
  std::unique_ptr<TgobArray> outer;                // the outer boundaries

  int32_t maxLevel() const { return fmaxLevel; }

  // frees links, nodes, captions and seeds and empties levelNames
  void clear();
  void deleteLink(TlinkLite* link);
  // clears the network and builds it from lines that meet only at their ends; the lines
  // are tidied in place
  void MakeFromLines(TpolyXyValues& lines);
  // one new node per point, in order
  void loadNodes(const Txyvalues& xy);
  void DeleteRedundantNodes();
  void DeleteDangles();
  void DeleteDisabledLinks();
  // the first link passing within snap of the point; -1 when none
  int32_t hitLink(double x, double y, double snap);

  // ---- drawing objects
  // from the line objects of a list (tidied in place); a caption "right|left" gives a
  // link's face indices; onNeedNodes is called after the tidying
  void MakeFromLines(TgobArray& g);
  // from polygons that repeat the very same coordinates along shared boundaries; the
  // level-0 faces are traced too
  void MakeFromPolys2(TgobArray& g);
  // from polygons whose shared boundaries are found by position
  void MakeFromPolys(TgobArray& g);
  // the faces of level 0 as polygon objects (owned by the network, valid until the next
  // tracing); onNeedCaption is sent the face being labelled, which is also pendingFace
  TgobArray* allPolys() { return allPolys(true); }
  TgobArray* allPolys(bool withDangles);
  TgobArray* makePolys();
  TgobArray* levelPolys(int32_t level);
  // one clockwise outline per outermost connected group of links
  void SaveExternalPolys(TgobArray& g);
  // the network as point objects (nodes) and line objects (links) with their spokes
  void Save(TgobArray& g);
  bool Load(TgobArray& g);
  void SaveAsLines(TgobArray& g, int32_t level);
  void SaveInternalBoundaries(TgobArray& g);
  void SaveInternalBoundaries2(TgobArray& g);
  void SaveExternalBoundaries2(TgobArray& g);
  void SavePolys(TgobArray& g, int32_t level);
  // a line style per level, 0 .. maxLevel, named "Level" and the number, written as the
  // styles of the list's ini: the finer the level, the lighter its line
  void SaveLineStyles(TgobArray& g);

  // ---- faces on coordinate lists (the drawing-object forms read these)
  // traces all faces at level 0 ignoring the links' own levels; with dangles, a dangling
  // link shows as a spike of the face it sticks into
  const std::vector<TtracedFace>& traceAllFaces(bool withDangles);
  // the faces of one level as last traced; empty when none
  const std::vector<TtracedFace>& tracedFaces(int32_t level) const;
  std::vector<TtracedFace>& tracedFaces(int32_t level);
  // the outer boundaries of the last tracing
  const std::vector<TtracedFace>& tracedOuter() const { return outerFaces; }
  // The face being labelled during onNeedCaption; its caption may be set there.
  TtracedFace* pendingFace = nullptr;
  // every link's level := 0, then level 0 traced
  const std::vector<TtracedFace>& traceLevelZero();
  // maxLevel := the highest level onNeedLevel gives the links (-1 without links or callback)
  void RemakeLinkLevels();
  // the levels remade and the faces of every level traced, also as polygon objects
  void Remake();
  // one line per link: a copy of its points, or an empty line for a disabled link when
  // justEnabled is set
  void SaveAsLines(TpolyXyValues& lines, bool justEnabled);
  void SaveAsLines(TpolyXyValues& lines) { SaveAsLines(lines, false); }
  // the links with a face on exactly one side
  void SaveExternalLines(TpolyXyValues& lines);

protected:
  // traces the faces of a level (-2: level 0 with the used marks as they are; other
  // negative levels: everything into the outer boundaries)
  void makepolys(int32_t level);
  std::vector<std::vector<TtracedFace>> faceLists;
  std::vector<TtracedFace> outerFaces;
  // the first node within the node tolerance of the point, which then takes the node's
  // position; a new node when none matches
  TnodeLite* FindNode(double& x, double& y);
  void addLink(Txyvalues&& xy, int32_t rightid, int32_t leftid, int32_t level, bool moveEnds);
  void forgetNodeIndex() { nodeIndexValid = false; }
  int32_t fmaxLevel = 0;

private:
  struct TwalkLoop {
    Txyvalues ring;
    int32_t id = -1;
    std::vector<std::pair<int32_t, bool>> sides;   // link index, forward
  };
  void traceLoop(size_t start, bool forward, int32_t level, TwalkLoop& loop);
  TwalkLoop walk;
  // the traced faces of a level, and the outer boundaries, into their object lists
  void syncFaceList(int32_t level);
protected:
  // the first level fields of a source polygon's hierarchical name, joined by "|"
  std::string levelName(int32_t index, int32_t level) const;
private:
  void buildNodeIndex();
  // nodes by their cell on a grid of the node tolerance, for FindNode
  std::unordered_map<uint64_t, std::vector<int32_t>> nodeIndex;
  bool nodeIndexValid = false;
  double nodeCell = 0;
};
