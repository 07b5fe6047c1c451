// The coordinate records and lists that every subsystem passes around. Lists are values:
// copying one copies every nested list too.
#pragma once
#include "platform/p_types.h"

#include <bitset>
#include <cstdint>
#include <vector>

class TCanvas;

// one world point: metres east and north in the map's grid, or longitude and latitude in degrees
struct xyrec {
  double x = 0, y = 0;
  bool operator==(const xyrec&) const = default;
};

// a point with a third value: a height, a metres-per-pixel value or a sort key
struct xyzrec {
  double x = 0, y = 0, z = 0;
  bool operator==(const xyzrec&) const = default;
};

// a world rectangle: left the smaller x, right the larger x, top the larger y, bottom the smaller y
struct boxrec {
  double left = 0, top = 0, right = 0, bottom = 0;
  bool operator==(const boxrec&) const = default;
};

// a saved view state
struct ViewRec {
  double centrex = 0, centrey = 0, rotation = 0, scale = 0, ppmm = 0;
  TRect box;
  TCanvas* canvas = nullptr;   // not owned
};

using Txyvalues = std::vector<xyrec>;                 // a polyline, or one ring of a polygon
using TpolyXyValues = std::vector<Txyvalues>;         // ring 0 the outer boundary, later rings holes
using TpolyPolyXYvalues = std::vector<TpolyXyValues>; // several polygons
using PxyValues = Txyvalues*;
using TPpolyXYvalues = std::vector<PxyValues>;        // rings held elsewhere, gathered without copying
using Txyzvalues = std::vector<xyzrec>;
using TpolyXyzValues = std::vector<Txyzvalues>;
using Tdlist = std::vector<double>;
// numbers too, but a list type of its own: a Tdlist does not pass for a Ttlist
struct Ttlist : std::vector<double> {
  using std::vector<double>::vector;
};
using TiList = std::vector<int32_t>;
using TcList = std::vector<uint32_t>;
using TboolList = std::vector<bool>;
using TbList = std::vector<uint8_t>;
using TpolyIlist = std::vector<TiList>;
using TpolyDlist = std::vector<Tdlist>;
using TpolyClist = std::vector<TcList>;
using Tpolyblist = std::vector<TbList>;
using Tpoints = std::vector<TPoint>;                  // a line or ring in screen pixels
using TpolyPoints = std::vector<Tpoints>;

using PpolyXyValues = TpolyXyValues*;
using PpolyPolyXYvalues = TpolyPolyXYvalues*;
using PxyzValues = Txyzvalues*;
using PpolyXyzValues = TpolyXyzValues*;
using PdList = Tdlist*;
using PiList = TiList*;
using Ppoints = Tpoints*;
using PpolyPoints = TpolyPoints*;
using Pboxrec = boxrec*;

using bSet = std::bitset<256>;                        // a set of byte values
using charSet = std::bitset<256>;                     // a set of 8-bit characters
