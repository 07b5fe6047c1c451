// TTwoPolys: the overlay of two shapes A and B. Both boundaries are snapped and tidied
// together, built into one line network and traced into faces; each face is classed by
// whether it lies in A, in B, in both, in neither, or in a gap enclosed between them, and
// every result is read off those classes.
//
// A shape is a polygon with holes (part 0 the outline, later parts holes) or one open line.
#pragma once
#include "geometry/r_base_coords.h"
#include "services/r_base.h"

#include <functional>
#include <memory>
#include <vector>

class TlinksLite;
class TvertexTidy;
struct TtracedFace;
class Tgob;
class TgobArray;

// Face classes of an overlay.
enum : int32_t {
  faceDropped = -1,   // re-classed away by a result
  faceNeither = 0,    // in neither A nor B (a hole of A or of B)
  faceAonly = 1,
  faceBonly = 2,
  faceBoth = 3,
  faceGap = 4         // in neither, outside A's outline and not inside B's outline
};

// The rings bounding the faces of a traced network that wanted answers for (by face index,
// -1 for no face): outlines clockwise, holes anticlockwise, every ring closed.
void walkFaceBoundaries(const TlinksLite& net, const std::function<bool(int32_t faceIndex)>& wanted,
                        std::vector<Txyvalues>& outlines, std::vector<Txyvalues>& holes);

class TTwoPolys : public TqvObject {
  // declared before the network, so that the network is freed first
  std::unique_ptr<TgobArray> source;   // the working copies of A and B handed to the tidy
  TpolyXyValues lines;   // the tidied boundaries the network is built from, kept for their storage
  TgobArray* g1 = nullptr;             // the network's face list, not owned
  std::unique_ptr<TvertexTidy> vt;
  TpolyXyValues originalXY;
  bool fintersects = false, fcuts = false, ftouch = false, fAinB = false, fBinA = false;

public:
  TTwoPolys();
  ~TTwoPolys() override;
  const char* className() const override { return "TTwoPolys"; }

  // when set, every load inserts the junction points of the overlay into A
  bool insertVerticesToA = false;
  std::unique_ptr<TlinksLite> lil;   // the network of the last overlay
  TvertexTidy& vertexTidy() { return *vt; }

  bool intersects() const { return fintersects; }
  bool cuts() const { return fcuts; }
  bool touches() const { return ftouch; }
  bool AinB() const { return fAinB; }
  bool BinA() const { return fBinA; }

  // all of B takes part
  void load(TpolyXyValues& a, const TpolyXyValues& b);
  // only the pieces of B's boundary near the box (A's box unless given) take part
  void loadForA(TpolyXyValues& a, const TpolyXyValues& b);
  void loadForA(TpolyXyValues& a, const TpolyXyValues& b, double x1, double y1, double x2, double y2);
  void loadForA(TpolyXyValues& a, const Txyvalues& b, double x1, double y1, double x2, double y2);
  // drawing objects: their parts; for A, a's box
  void load(Tgob& a, Tgob& b);
  void loadForA(Tgob& a, Tgob& b);
  // B the polygons of a list, of which those near the box take part
  void loadForA(TpolyXyValues& a, TgobArray& b, double x1, double y1, double x2, double y2);
  // the network of the boundaries of the objects of b near the box, with the box's own
  // outline when asked; no faces traced, no dangles removed
  TlinksLite* loadForBox(TgobArray& b, double x1, double y1, double x2, double y2, bool withBox);

  // results of the last load, each a polygon with holes per face in tracing order
  bool Aonly(TpolyPolyXYvalues& polys);
  bool Bonly(TpolyPolyXYvalues& polys);
  bool BorAandBonly(TpolyPolyXYvalues& polys);
  bool AorAandBonly(TpolyPolyXYvalues& polys);
  bool intersection(TpolyPolyXYvalues& polys);
  void all(TpolyPolyXYvalues& Apolys, TpolyPolyXYvalues& Bpolys, TpolyPolyXYvalues& ABpolys);
  // the merged outline of A and B
  bool Union(TpolyXyValues& xy);
  // A with the gaps between A and B filled
  bool AorGaps(TpolyXyValues& xy);
  // the same after every gap taken by a polygon that inTaken answers for is re-classed
  bool AorGaps(TpolyXyValues& xy, const std::function<bool(double x, double y)>& inTaken);
  // the piece of A around the point, with the gaps between it and the line
  bool SnapAtoLine(TpolyXyValues& xy, double seedx, double seedy,
                   const std::function<bool(double x, double y)>& inTaken);
  // the same with the polygons of a list taking the gaps
  bool AorGaps(TpolyXyValues& xy, TgobArray& source);
  bool SnapAtoLine(TpolyXyValues& xy, double seedx, double seedy, TgobArray* source);
  // the network's nodes inserted into a shape
  void PostCheckVertices(TpolyXyValues& xy);
  void PostCheckVertices(Tgob& b);
  // the boxes of the two objects meet (touching counts)
  static bool BoxesOverlap(const Tgob& a, const Tgob& b);

  // the faces of the last overlay, each face's style number its class; nullptr when there
  // was none
  TgobArray* faces() const { return g1; }
  // the classes of the faces in order; empty when there was no overlay
  std::vector<int32_t> classes() const;

protected:
  // what the overlay knows of B beyond its boundary: whether a point lies in it, and in
  // its outline (for a list B: in one of its polygons, in one of their outlines), its kind,
  // its area (0 for a line) and the number of its parts
  struct TshapeTest {
    std::function<bool(double, double)> inside;
    std::function<bool(double, double)> inOutline;
    bool isList = false;
    bool isLine = false;
    double area = 0;
    int32_t partCount = 0;
  };
  // the box a load for A read B's lines in, corners in either order
  struct TloadWindow {
    double x1 = 0, y1 = 0, x2 = 0, y2 = 0;
  };
  // the common part of every load; bParts the working pieces of B; window the box of a load
  // for A, none for a whole load
  void doLoad(TpolyXyValues& a, const TpolyXyValues& bParts, const TshapeTest& testB, const TloadWindow* window);
  // the pieces of the parts near the box grown by 1 m, as open lines
  static void relevantPieces(const TpolyXyValues& parts, double x1, double y1, double x2, double y2,
                             TpolyXyValues& pieces);

private:
  void collect(TpolyPolyXYvalues& polys, std::initializer_list<int32_t> wanted, bool logRejects);
  // the outline, with its holes, of the first piece (in link order) made of the faces whose
  // class is wanted
  bool outlineOf(TpolyXyValues& xy, const std::function<bool(int32_t faceClass)>& wanted);
  int32_t classOfSide(int32_t faceIndex) const;

};
