// Letter grid references of the British National Grid and the names and bounds of the map
// tiles named the same way.
#pragma once
#include "services/r_base.h"

#include <cstdint>
#include <string>

class TukGridRef : public TObject {
public:
  TukGridRef() = default;
  const char* className() const override { return "TukGridRef"; }
  const char* unitName() const override { return "r_OStn15"; }

  uint32_t cell = 10000;    // width of a square named by two letters and two digits
  int32_t lastFormat = 0;   // digits of the last reference read by GridReftoXY

  // figures 0, 2, 4, 6, 8 or 10; any other count gives an empty text
  std::string OScoord(double easting, double northing, int32_t figures, bool withsubref, bool withSpaces) const;
  std::string OScoord(double easting, double northing, int32_t figures, bool withsubref) const {
    return OScoord(easting, northing, figures, withsubref, true);
  }
  std::string OScoord(double easting, double northing, int32_t figures) const {
    return OScoord(easting, northing, figures, true, true);
  }
  // widths 1,000, 5,000 and 10,000; any other width gives an empty text
  std::string getTileName(int64_t x, int64_t y, int32_t width) const;
  bool getTileBox(const std::string& name, double& x1, double& y1, double& x2, double& y2) const;
  bool GridReftoXY(const std::string& reference, double& easting, double& northing);

private:
  // south-west corner and width of a tile name (folder part and extension dropped)
  bool readTile(const std::string& name, double& x, double& y, double& width) const;
};
