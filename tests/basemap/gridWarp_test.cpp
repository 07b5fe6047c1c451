// GeoTIFFs in other coordinate systems warped onto the national grid, checked pixel by pixel
// against gdalwarp's nearest-neighbour answer on the same grid.
#include "basemap/r_gridWarp.h"
#include "platform/p_files.h"
#include "raster/r_BitBase_georef.h"
#include "raster/r_base_bitmap.h"
#include "raster/r_wic.h"
#include "gdal_support.h"
#include "with_services.h"

#include <gtest/gtest.h>

#include <cstdio>

namespace {

// an RGB GeoTIFF of blocks 5 pixels square, each block its own colour and none black or
// white, with the geotransform and EPSG code given and no world file
const char* const makeImage = R"(import sys
from osgeo import gdal, osr
name, w, h, code = sys.argv[1], int(sys.argv[2]), int(sys.argv[3]), int(sys.argv[4])
ds = gdal.GetDriverByName('GTiff').Create(name, w, h, 3, gdal.GDT_Byte)
ds.SetGeoTransform([float(v) for v in sys.argv[5:11]])
r = osr.SpatialReference(); r.ImportFromEPSG(code); ds.SetProjection(r.ExportToWkt())
for band, f in ((1, lambda bx, by: 10 + 20 * (bx % 12)), (2, lambda bx, by: 10 + 40 * (by % 6)), (3, lambda bx, by: 10 + 120 * ((bx + by) % 2))):
    ds.GetRasterBand(band).WriteRaster(0, 0, w, h, bytes(f(c // 5, r // 5) for r in range(h) for c in range(w)))
ds = None
)";

class GridWarp : public WithServices {
protected:
  void SetUp() override {
    WithServices::SetUp();
    if (!haveGdal()) GTEST_SKIP() << "gdalwarp and python3-gdal are not installed: warping not checked against GDAL";
    os->setTempDir(dir.path() + "temp/");
    forceDirectories(dir.path() + "temp/");
  }
  TempFolder dir;
};

std::string fixed(double v) {
  char b[40];
  std::snprintf(b, sizeof b, "%.6f", v);
  return b;
}

}  // namespace

TEST_F(GridWarp, imagesInOtherSystemsLandWhereGdalwarpPutsThem) {
  struct Case {
    const char* name;
    int epsg;
    const char* geotransform;   // GDAL's six numbers
    const char* refusal;        // part of the reason when the program cannot convert it
  };
  const Case cases[] = {
      {"WGS 84 degrees", 4326, "-3.30 0.0005 0 55.96 0 -0.0003", ""},
      {"web Mercator", 3857, "-367000 30 0 7550000 0 -30", ""},
      {"UTM zone 30 north", 32630, "480000 25 0 6200000 0 -25", ""},
      {"OSGB 1936 degrees", 4277, "-3.30 0.0005 0 55.96 0 -0.0003", "not one the program knows"},
  };
  const int w = 90, h = 60;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string src = dir.file(std::to_string(c.epsg) + ".tif");
    std::vector<std::string> args{src, std::to_string(w), std::to_string(h), std::to_string(c.epsg)};
    // the six numbers, word by word
    std::string g = std::string(c.geotransform) + " ";
    for (size_t from = 0, end; (end = g.find(' ', from)) != std::string::npos; from = end + 1)
      if (end > from) args.push_back(g.substr(from, end - from));
    const std::vector<std::string> said = pythonLines(makeImage, args);
    ASSERT_TRUE(fileExists(src)) << (said.empty() ? "" : said[0]);

    TgridWarpPlan plan;
    std::string why;
    Tbm24 ours;
    if (*c.refusal) {
      EXPECT_FALSE(gridWarpPlan(src, plan, why));
      EXPECT_NE(why.find(c.refusal), std::string::npos) << why;
      EXPECT_NE(why.find("EPSG:" + std::to_string(c.epsg)), std::string::npos) << why;
      EXPECT_EQ(gridWarpedCopy(src, why), "");
      EXPECT_FALSE(why.empty());
      continue;
    }
    ASSERT_TRUE(warpToGrid(src, ours, plan, why)) << why;
    ASSERT_EQ(ours.width(), plan.width);
    ASSERT_EQ(ours.height(), plan.height);
    EXPECT_NEAR(plan.x2 - plan.x1, plan.width * plan.mp, 1e-6);

    // gdalwarp onto the same grid, nearest neighbour, its transformation exact
    const std::string theirs = dir.file(std::to_string(c.epsg) + "-gdal.tif");
    const std::string out = commandOutput("gdalwarp -q -overwrite -t_srs EPSG:27700 -te " + fixed(plan.x1) + " " +
                                          fixed(plan.y1) + " " + fixed(plan.x2) + " " + fixed(plan.y2) + " -ts " +
                                          std::to_string(plan.width) + " " + std::to_string(plan.height) +
                                          " -r near -et 0 '" + src + "' '" + theirs + "' 2>&1");
    Tbm24 gdal;
    ASSERT_TRUE(BMload(gdal, theirs)) << out;
    ASSERT_EQ(gdal.width(), plan.width);
    ASSERT_EQ(gdal.height(), plan.height);
    // every pixel that either side fills (the program leaves white, GDAL black, where the
    // image has none); they differ only where the two conversions fall on either side of
    // a block's edge
    int filled = 0, same = 0, oursOnly = 0, theirsOnly = 0;
    for (int r = 0; r < plan.height; ++r)
      for (int col = 0; col < plan.width; ++col) {
        Tbgr a, b;
        ours.getPixel(col, r, a);
        gdal.getPixel(col, r, b);
        const bool inA = !(a.red == 255 && a.green == 255 && a.blue == 255);
        const bool inB = !(b.red == 0 && b.green == 0 && b.blue == 0);
        if (!inA && !inB) continue;
        ++filled;
        if (inA && inB && a.red == b.red && a.green == b.green && a.blue == b.blue) ++same;
        oursOnly += inA && !inB;
        theirsOnly += inB && !inA;
      }
    ASSERT_GT(filled, w * h / 2);
    EXPECT_GE(same, filled * 97 / 100) << "filled " << filled << ", only ours " << oursOnly << ", only GDAL's "
                                       << theirsOnly;

    // the copy the base map draws: a bitmap placed by its world file where the plan says
    const std::string copy = gridWarpedCopy(src, why);
    ASSERT_FALSE(copy.empty()) << why;
    double x1, y1, x2, y2, mp;
    ASSERT_TRUE(getCalibration(copy, x1, y1, x2, y2, mp));
    EXPECT_NEAR(x1, plan.x1, 1e-3);
    EXPECT_NEAR(y2, plan.y2, 1e-3);
    EXPECT_NEAR(mp, plan.mp, 1e-6);
    EXPECT_EQ(gridWarpedCopy(src, why), copy) << "made once";
  }
}
