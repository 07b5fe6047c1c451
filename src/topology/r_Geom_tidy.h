// TvertexTidy: turns the boundaries of objects that nearly meet into lines that meet only
// at their ends. Vertices of different objects within `snap` of each other are snapped
// together, vertices lying on another object's boundary are inserted into it, crossing
// segments are split at their crossing, and the segments are assembled into lines from
// junction to junction.
#pragma once
#include "geometry/r_base_coords.h"
#include "services/r_base.h"

#include <cstdint>
#include <memory>
#include <vector>

class TgobArray;

class TvertexTidy : public TqvObject {
public:
  TvertexTidy();
  ~TvertexTidy() override;
  const char* className() const override { return "TvertexTidy"; }

  double snap = 0.001;   // the snapping tolerance

  // the objects of the list are snapped and have vertices inserted, in place; the graph is
  // forgotten (the next SaveAsLines builds it)
  TgobArray* g() const { return fg; }
  void setg(TgobArray* list);
  // a point object for each junction point of the last graph
  void saveIntersections(TgobArray& source);
  // source := the faces of the network of the lines; with deleteIfNotInOriginal, those
  // lying in no polygon of g go
  void SaveAsPolygons(TgobArray& source, bool deleteIfNotInOriginal);
  // nested polygons become holes of the polygon immediately around them
  void parentPolys(TgobArray& source);

  // The coordinate-list form of setting the objects: each entry is one object's parts,
  // changed in place by snapping and vertex insertion; the graph is forgotten, and so is g.
  void tidyParts(const std::vector<TpolyXyValues*>& objects);
  // the lines of the graph of the objects last tidied (built when there is none)
  void SaveAsLines(TpolyXyValues& lines);
  // the junction points of the last graph inserted into a line or each line of a set
  void insertIntersections(Txyvalues& xy);
  void insertIntersections(TpolyXyValues& xy);
  // the junction points of the last graph
  void saveIntersections(Txyvalues& xy);

private:
  struct Txyi {
    double x = 0, y = 0;
    int32_t i = 0, loop = 0, v = 0;
  };
  struct Tlnk {
    uint32_t a = 0, b = 0;
    bool used = false;
    double minx = 0, miny = 0, maxx = 0, maxy = 0;
  };
  void initLinks();
  // the graph of a list is built from the objects the list holds when it is built
  void takePartsOfG();
  void snapVertices(const std::vector<TpolyXyValues*>& objects);
  void insertVertices(const std::vector<TpolyXyValues*>& objects);

  std::vector<Txyi> xyi;
  std::vector<Tlnk> lnk;
  // the look-up tables of building the graph, kept from one overlay to the next so that
  // overlays pair by pair do not allocate them afresh each time
  struct Scratch;
  std::unique_ptr<Scratch> scratch;
  int32_t cnt = 0, lcnt = 0;
  std::vector<TpolyXyValues*> fparts;   // the objects the graph is built from (not owned)
  TgobArray* fg = nullptr;              // not owned
};
