// Images in another coordinate system than the national grid (a GeoTIFF in WGS 84 degrees,
// web Mercator or a UTM zone) warped onto the grid with the program's own coordinate
// conversions, so that the base map draws them where they belong.
#pragma once
#include <cstdint>
#include <string>

class TrawBitmap24;

// Where an image lands once warped: the grid box (left, bottom, right, top), the pixel size
// and the size of the warped picture. Its pixels are square; its diagonal holds as many
// pixels as the source's diagonal does.
struct TgridWarpPlan {
  double x1 = 0, y1 = 0, x2 = 0, y2 = 0, mp = 0;
  int32_t width = 0, height = 0;
};

// The plan of an image whose georeference is in another system than the grid. False, with
// why "" for an image on the grid or without a georeference of its own, and with why naming
// the system when the program cannot convert it.
bool gridWarpPlan(const std::string& filename, TgridWarpPlan& plan, std::string& why);

// The image warped onto the grid by nearest neighbour, the sampling that keeps a map's own
// colours: each pixel of the warped picture takes the source pixel its centre falls in, white
// where the source has none. False, with why, when the image cannot be read or placed.
bool warpToGrid(const std::string& filename, TrawBitmap24& target, TgridWarpPlan& plan, std::string& why);

// The image warped onto the grid as a bitmap with its world file in the temporary folder,
// made again when the image changed; "" (why saying why, or empty for an image that needs
// no warping) when there is none.
std::string gridWarpedCopy(const std::string& filename, std::string& why);
