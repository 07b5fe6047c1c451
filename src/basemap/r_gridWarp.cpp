// The warp runs backwards: each target pixel's centre is taken from grid metres to the
// image's system and the source pixel found there. The conversion is exact at the corners
// of cells 8 pixels square and interpolated inside them; across 8 pixels a projection bends
// by far less than a pixel.
#include "basemap/r_gridWarp.h"

#include "coords/r_ll.h"
#include "coords/r_ll_epsg.h"
#include "platform/p_filehandle.h"
#include "platform/p_files.h"
#include "raster/r_BitBase_georef.h"
#include "raster/r_base_bitmap.h"
#include "raster/r_bitmapRaw.h"
#include "raster/r_wic.h"
#include "vector/r_shp_internal.h"
#include "services/r_base.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <memory>
#include <vector>

namespace {

// positions between an image's system and the grid
class TgridMove {
public:
  // false, with why, for a system the program does not convert
  bool setup(const TgeoTiffModel& m, std::string& why) {
    // every move onto the grid takes its datum shift from the projection database
    if (epsgDatabasePath().empty()) {
      why = missingEpsgDatabase(m.system);
      return false;
    }
    grid_ = std::make_unique<TlatLong2>();
    grid_->setProj(0);
    grid_->acceptNonOSTN = true;
    if (m.geographic) {
      // WGS 84 and ETRS89 degrees agree to well under a metre in Great Britain
      if (m.epsg == 4326 || m.epsg == 4258) return true;
      why = "its coordinate system " + m.system + " is not one the program knows";
      return false;
    }
    if (m.epsg > 0) {
      source_ = std::make_unique<TlatLong2>();
      source_->setEpsg(m.epsg);
      source_->acceptNonOSTN = true;
      if (source_->latLong()->epsgCode == m.epsg) return true;
      source_.reset();
    }
    why = "its coordinate system " + (m.system.empty() ? std::string("without a code") : m.system) +
          " is not one the program can convert";
    return false;
  }
  bool toGrid(double sx, double sy, double& x, double& y) {
    double lon = sx, lat = sy;
    if (source_ && (!source_->getLL(sx, sy, lon, lat) || !std::isfinite(lon) || !std::isfinite(lat))) return false;
    if (!(std::fabs(lat) <= 90) || !(std::fabs(lon) <= 180)) return false;
    x = y = NAN;
    grid_->getXY(lon, lat, x, y);
    return std::isfinite(x) && std::isfinite(y);
  }
  bool fromGrid(double x, double y, double& sx, double& sy) {
    double lon = NAN, lat = NAN;
    if (!grid_->getLL(x, y, lon, lat) || !std::isfinite(lon) || !std::isfinite(lat)) return false;
    sx = lon, sy = lat;
    if (!source_) return true;
    sx = sy = NAN;
    source_->getXY(lon, lat, sx, sy);
    return std::isfinite(sx) && std::isfinite(sy);
  }

private:
  std::unique_ptr<TlatLong2> source_, grid_;
};

// An image placed by a world file whose projection file names another system than the grid:
// the model as a GeoTIFF's keys would give it. False, why empty, for any other image.
bool worldFileModel(const std::string& filename, TgeoTiffModel& m, std::string& why) {
  m = TgeoTiffModel{};
  TworldFile w;
  const std::string world = worldFileName(filename);
  if (world.empty() || readWorldFile(world, w, why) != TworldRead::foreign) {
    why.clear();
    return false;
  }
  if (!getImageSize(filename, m.width, m.height)) {
    why = "its pixel size cannot be read";
    return false;
  }
  // a world file gives the centre of the top-left pixel
  m.sx = w.sx, m.sy = w.sy, m.x0 = w.cx - w.sx / 2, m.y0 = w.cy + w.sy / 2;
  std::string text;
  readFileBytes(worldFilePrj(world), text);
  const shp::TprjSystem sys = shp::readProjection(text);
  m.geographic = sys.kind == shp::TprjSystem::Kind::lonLat;
  m.epsg = m.geographic ? 4326 : sys.kind == shp::TprjSystem::Kind::epsg ? sys.epsg : 0;
  m.system = w.system + (m.epsg > 0 ? " (EPSG:" + std::to_string(m.epsg) + ")" : std::string()) + " of its projection file";
  return true;
}

bool planOf(const std::string& filename, TgeoTiffModel& m, TgridMove& move, TgridWarpPlan& plan, std::string& why) {
  why.clear();
  // the keys place the image, as they do in GDAL, before any world file beside it (which
  // would be in the same system)
  if (!(getfiletype(filename) == 4 && geoTiffModel(filename, m) && !m.system.empty()) && !worldFileModel(filename, m, why))
    return false;
  if (!move.setup(m, why)) return false;
  // the source box's edges walked in steps and moved: the warped picture holds them all
  constexpr int steps = 32;
  double a1 = INFINITY, b1 = INFINITY, a2 = -INFINITY, b2 = -INFINITY;
  const double left = m.x0, top = m.y0, right = m.x0 + m.width * m.sx, bottom = m.y0 - m.height * m.sy;
  for (int i = 0; i <= steps; ++i) {
    const double f = double(i) / steps;
    const double pts[4][2] = {{left + (right - left) * f, top},
                              {left + (right - left) * f, bottom},
                              {left, top + (bottom - top) * f},
                              {right, top + (bottom - top) * f}};
    for (const auto& p : pts) {
      double gx, gy;
      if (!move.toGrid(p[0], p[1], gx, gy)) {
        why = "a corner of it lies outside what its coordinate system " + m.system + " converts";
        return false;
      }
      a1 = std::min(a1, gx), b1 = std::min(b1, gy), a2 = std::max(a2, gx), b2 = std::max(b2, gy);
    }
  }
  const double res = std::hypot(a2 - a1, b2 - b1) / std::hypot(double(m.width), double(m.height));
  if (!(res > 0)) {
    why = "it covers no ground";
    return false;
  }
  plan.mp = res;
  plan.width = std::max(1, static_cast<int32_t>(std::lround((a2 - a1) / res)));
  plan.height = std::max(1, static_cast<int32_t>(std::lround((b2 - b1) / res)));
  plan.x1 = a1;
  plan.y2 = b2;
  plan.x2 = a1 + plan.width * res;
  plan.y1 = b2 - plan.height * res;
  return true;
}

}  // namespace

bool gridWarpPlan(const std::string& filename, TgridWarpPlan& plan, std::string& why) {
  TgeoTiffModel m;
  TgridMove move;
  return planOf(filename, m, move, plan, why);
}

bool warpToGrid(const std::string& filename, TrawBitmap24& target, TgridWarpPlan& plan, std::string& why) {
  TgeoTiffModel m;
  TgridMove move;
  if (!planOf(filename, m, move, plan, why)) return false;
  Tbm24 source;
  if (!BMload(source, filename) || source.width() != m.width || source.height() != m.height) {
    why = "its pixels cannot be read";
    return false;
  }
  target.setsize(plan.width, plan.height);
  if (!target.hasPixels()) {
    why = "it is too large to warp";
    return false;
  }
  target.fillWhite();
  // the source column and row of the target pixel centres on a lattice 8 pixels apart
  constexpr int step = 8;
  const int lw = (plan.width + step - 1) / step + 1, lh = (plan.height + step - 1) / step + 1;
  std::vector<double> lc(size_t(lw) * lh, NAN), lr(size_t(lw) * lh, NAN);
  for (int j = 0; j < lh; ++j)
    for (int i = 0; i < lw; ++i) {
      const double x = plan.x1 + (i * step + 0.5) * plan.mp, y = plan.y2 - (j * step + 0.5) * plan.mp;
      double sx, sy;
      if (!move.fromGrid(x, y, sx, sy)) continue;
      lc[size_t(j) * lw + i] = (sx - m.x0) / m.sx;
      lr[size_t(j) * lw + i] = (m.y0 - sy) / m.sy;
    }
  for (int r = 0; r < plan.height; ++r) {
    const int j = r / step;
    const double fy = double(r - j * step) / step;
    uint8_t* out = target.rowPt(r);
    for (int c = 0; c < plan.width; ++c) {
      const int i = c / step;
      const double fx = double(c - i * step) / step;
      const size_t k = size_t(j) * lw + i;
      const double c00 = lc[k], c10 = lc[k + 1], c01 = lc[k + lw], c11 = lc[k + lw + 1];
      const double r00 = lr[k], r10 = lr[k + 1], r01 = lr[k + lw], r11 = lr[k + lw + 1];
      const double col = (c00 * (1 - fx) + c10 * fx) * (1 - fy) + (c01 * (1 - fx) + c11 * fx) * fy;
      const double row = (r00 * (1 - fx) + r10 * fx) * (1 - fy) + (r01 * (1 - fx) + r11 * fx) * fy;
      if (!(col >= 0 && col < m.width && row >= 0 && row < m.height)) continue;
      const uint8_t* in = source.rowPt(static_cast<int32_t>(row)) + 3 * static_cast<int32_t>(col);
      std::copy(in, in + 3, out + 3 * c);
    }
  }
  return true;
}

std::string gridWarpedCopy(const std::string& filename, std::string& why) {
  why.clear();
  TgridWarpPlan plan;
  if (!gridWarpPlan(filename, plan, why)) return "";
  // one copy for each image and version of it
  const std::string stamp = filename + "|" + std::to_string(fileSize(filename)) + "|" + std::to_string(fileTimeUtc(filename));
  uint64_t h = 1469598103934665603ull;
  for (unsigned char c : stamp) h = (h ^ c) * 1099511628211ull;
  char name[40];
  std::snprintf(name, sizeof name, "grid-%016llx.bmp", static_cast<unsigned long long>(h));
  const std::string folder = includeTrailingSlash(specialFolder(TspecialFolder::temp)) + "silvanta-warped/";
  const std::string copy = folder + name;
  if (fileExists(copy) && fileExists(worldFileName(copy))) return copy;
  forceDirectories(folder);
  Tbm24 warped;
  if (!warpToGrid(filename, warped, plan, why)) return "";
  const bool written = BMsave(warped, copy) && writeWorldFile(copy, plan.width, plan.height, plan.x1, plan.y1, plan.mp);
  if (!written) {
    why = "its warped copy cannot be written in " + folder;
    deleteFile(copy);
    return "";
  }
  return copy;
}
