// GeoTIFFs in other coordinate systems warped onto the national grid, checked pixel by pixel
// against gdalwarp's nearest-neighbour answer on the same grid.
#include "basemap/r_baseMap4.h"
#include "basemap/r_gridWarp.h"
#include "platform/p_files.h"
#include "raster/r_BitBase_georef.h"
#include "raster/r_base_bitmap.h"
#include "raster/r_wic.h"
#include "gdal_support.h"
#include "map_view.h"
#include "with_services.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>

#include <sys/stat.h>
#include <unistd.h>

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

const int w = 90, h = 60;

// the test image of that system and geotransform (GDAL's six numbers, blank separated)
void makeGeoTiff(const std::string& name, int epsg, const std::string& geotransform) {
  std::vector<std::string> args{name, std::to_string(w), std::to_string(h), std::to_string(epsg)};
  const std::string g = geotransform + " ";
  for (size_t from = 0, end; (end = g.find(' ', from)) != std::string::npos; from = end + 1)
    if (end > from) args.push_back(g.substr(from, end - from));
  const std::vector<std::string> said = pythonLines(makeImage, args);
  ASSERT_TRUE(fileExists(name)) << (said.empty() ? "" : said[0]);
}

// The image warped by gdalwarp onto the plan's grid, nearest neighbour, its transformation
// exact, compared with the program's picture of the same grid: every pixel that either side
// fills (the program leaves white, GDAL black, where the image has none) counts, and at least
// 97 % of them must be the same. They differ only where the two conversions fall on either
// side of a block's edge.
void expectAsGdalwarp(const std::string& src, const TgridWarpPlan& plan, Tbm24& ours, const std::string& theirs) {
  const std::string out = commandOutput("gdalwarp -q -overwrite -t_srs EPSG:27700 -te " + fixed(plan.x1) + " " +
                                        fixed(plan.y1) + " " + fixed(plan.x2) + " " + fixed(plan.y2) + " -ts " +
                                        std::to_string(plan.width) + " " + std::to_string(plan.height) +
                                        " -r near -et 0 '" + src + "' '" + theirs + "' 2>&1");
  Tbm24 gdal;
  ASSERT_TRUE(BMload(gdal, theirs)) << out;
  ASSERT_EQ(gdal.width(), plan.width);
  ASSERT_EQ(gdal.height(), plan.height);
  ASSERT_EQ(ours.width(), plan.width);
  ASSERT_EQ(ours.height(), plan.height);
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
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string src = dir.file(std::to_string(c.epsg) + ".tif");
    makeGeoTiff(src, c.epsg, c.geotransform);
    if (HasFatalFailure()) return;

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
    EXPECT_NEAR(plan.x2 - plan.x1, plan.width * plan.mp, 1e-6);
    expectAsGdalwarp(src, plan, ours, dir.file(std::to_string(c.epsg) + "-gdal.tif"));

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

TEST_F(GridWarp, folderLayersDrawEachImageWhereGdalwarpPutsIt) {
  // two GeoTIFFs in other systems, far apart, and one in a system the program cannot convert
  const std::string folder = dir.path() + "tiles/";
  forceDirectories(folder);
  struct Image {
    const char* file;
    int epsg;
    const char* geotransform;
  };
  const Image images[] = {{"edinburgh.tif", 4326, "-3.30 0.0005 0 55.96 0 -0.0003"},
                          {"cardiff.tif", 32630, "480000 25 0 5710000 0 -25"}};
  for (const Image& i : images) makeGeoTiff(folder + i.file, i.epsg, i.geotransform);
  makeGeoTiff(folder + "osgb36.tif", 4277, "-2.0 0.0005 0 53.0 0 -0.0003");
  if (HasFatalFailure()) return;

  std::vector<std::string> said;
  const auto before = onMessageBox;
  onMessageBox = [&said](Tyo*, const std::string& text) {
    said.push_back(text);
    return 1;
  };
  TbaseMapSet layer;
  layer.setFormat(2004);
  layer.setParams("file type=4\rsource=" + folder);
  onMessageBox = before;
  // the image that cannot be placed is named with its system, the others are not
  ASSERT_EQ(said.size(), 1u);
  EXPECT_NE(said[0].find("osgb36.tif: its coordinate system"), std::string::npos) << said[0];
  EXPECT_NE(said[0].find("EPSG:4277"), std::string::npos) << said[0];
  EXPECT_EQ(said[0].find("edinburgh"), std::string::npos) << said[0];

  // the layer covers the two images where they are warped to
  TgridWarpPlan plans[2];
  for (int i = 0; i < 2; ++i) {
    std::string why;
    ASSERT_TRUE(gridWarpPlan(folder + images[i].file, plans[i], why)) << why;
  }
  EXPECT_NEAR(layer.bmr->x1, std::min(plans[0].x1, plans[1].x1), 1e-6);
  EXPECT_NEAR(layer.bmr->y1, std::min(plans[0].y1, plans[1].y1), 1e-6);
  EXPECT_NEAR(layer.bmr->x2, std::max(plans[0].x2, plans[1].x2), 1e-6);
  EXPECT_NEAR(layer.bmr->y2, std::max(plans[0].y2, plans[1].y2), 1e-6);

  // drawn into a view of each image's own grid, each lands where gdalwarp puts it
  TbaseMapDraw d;
  d.setBmr(layer.bmr.get());
  for (int i = 0; i < 2; ++i) {
    SCOPED_TRACE(images[i].file);
    const TgridWarpPlan& p = plans[i];
    // a margin round the image: the base map draws no view smaller than 100 pixels
    const int margin = 60;
    TmapView m(p.width + 2 * margin, p.height + 2 * margin, (p.x1 + p.x2) / 2, (p.y1 + p.y2) / 2, p.mp);
    d.Draw(m.v);
    Tbm24 drawn;
    drawn.setsize(p.width, p.height);
    for (int r = 0; r < p.height; ++r)
      for (int c = 0; c < p.width; ++c) drawn.setPixel(c, r, m.at(c + margin, r + margin));
    expectAsGdalwarp(folder + images[i].file, p, drawn, dir.file(std::to_string(i) + "-gdal.tif"));
  }
}

// An image placed by a world file whose projection file names another system is moved onto
// the grid as the GeoTIFF of the same place is; without the projection database the layer
// says the database is missing.
TEST_F(GridWarp, worldFileImagesWithAProjectionFileInAnotherSystemAreWarped) {
  const std::string tif = dir.file("deg.tif"), png = dir.file("deg.png");
  makeGeoTiff(tif, 4326, "-3.30 0.0005 0 55.96 0 -0.0003");
  if (HasFatalFailure()) return;
  const std::string said = commandOutput("gdal_translate -q -of PNG -co WORLDFILE=YES '" + tif + "' '" + png + "' 2>&1");
  ASSERT_TRUE(fileExists(png)) << said;
  deleteFile(png + ".aux.xml");
  pythonLines("import sys\nfrom osgeo import osr\nr = osr.SpatialReference(); r.ImportFromEPSG(4326); r.MorphToESRI()\n"
              "open(sys.argv[1], 'w').write(r.ExportToWkt())\n",
              {dir.file("deg.prj")});
  ASSERT_TRUE(fileExists(dir.file("deg.prj")));

  double x1, y1, x2, y2, mp;
  std::string refused;
  EXPECT_FALSE(getCalibration(png, x1, y1, x2, y2, mp, refused));
  EXPECT_NE(refused.find("names \"GCS_WGS_1984\""), std::string::npos) << refused;

  TgridWarpPlan fromWorld, fromTags;
  std::string why;
  ASSERT_TRUE(gridWarpPlan(png, fromWorld, why)) << why;
  ASSERT_TRUE(gridWarpPlan(tif, fromTags, why)) << why;
  EXPECT_NEAR(fromWorld.x1, fromTags.x1, 1e-6);
  EXPECT_NEAR(fromWorld.y2, fromTags.y2, 1e-6);
  EXPECT_EQ(fromWorld.width, fromTags.width);
  EXPECT_EQ(fromWorld.height, fromTags.height);
  Tbm24 ours;
  ASSERT_TRUE(warpToGrid(png, ours, fromWorld, why)) << why;
  expectAsGdalwarp(tif, fromWorld, ours, dir.file("deg-gdal.tif"));

  // a layer of such an image (a JPEG, with the same world and projection files) covers the box
  // it is warped onto
  const std::string jpg = dir.file("deg.jpg");
  commandOutput("gdal_translate -q -of JPEG -co WORLDFILE=YES '" + tif + "' '" + jpg + "' 2>&1");
  deleteFile(jpg + ".aux.xml");
  ASSERT_TRUE(fileExists(dir.file("deg.wld")));
  TbaseMapSet layer;
  layer.setFormat(1005);
  layer.setParams("file type=5\rsource=" + jpg);
  EXPECT_NEAR(layer.bmr->x1, fromWorld.x1, 1e-6);
  EXPECT_NEAR(layer.bmr->y2, fromWorld.y2, 1e-6);

  // without the projection database beside the program: said, and by name
  std::vector<std::string> boxes;
  const auto before = onMessageBox;
  onMessageBox = [&boxes](Tyo*, const std::string& text) {
    boxes.push_back(text);
    return 1;
  };
  const std::string kept = os->fbasedir;
  os->fbasedir = dir.file("program/");
  forceDirectories(os->fbasedir + "resources/");
  EXPECT_FALSE(gridWarpPlan(tif, fromTags, why));
  EXPECT_NE(why.find("the projection database epsg.db is missing"), std::string::npos) << why;
  TbaseMapSet missing;
  missing.setFormat(1004);
  missing.setParams("file type=4\rsource=" + tif);
  os->fbasedir = kept;
  onMessageBox = before;
  ASSERT_EQ(boxes.size(), 1u);
  EXPECT_NE(boxes[0].find(tif + ": the projection database epsg.db is missing"), std::string::npos) << boxes[0];
}

// A layer of one image given a named pipe for its file does not open it, and says once, by
// name, that it is not a regular file, as every other reader of the user's files does.
TEST_F(GridWarp, aLayerImageThatIsAPipeIsRefusedInWords) {
  const std::string pipe = dir.file("pipe.tif");
  ASSERT_EQ(::mkfifo(pipe.c_str(), 0600), 0);
  std::vector<std::string> boxes;
  const auto before = onMessageBox;
  onMessageBox = [&boxes](Tyo*, const std::string& text) {
    boxes.push_back(text);
    return 1;
  };
  TbaseMapSet layer;
  layer.setFormat(1004);
  layer.setParams("file type=4\rsource=" + pipe);
  onMessageBox = before;
  ::unlink(pipe.c_str());
  ASSERT_EQ(boxes.size(), 1u);
  EXPECT_NE(boxes[0].find(pipe + ": " + notARegularFileWhy), std::string::npos) << boxes[0];
}
