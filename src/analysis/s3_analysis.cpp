/*
 * Samples the terrain at even steps along the route held by the analysis engine and draws the
 * heights as a chart. RefreshProfile turns the route into xyzList, dList and the extreme values;
 * doRedraw reads these to draw bm, refresh copies bm to topbm, and paint shows topbm. The engine,
 * its view and the project database are reached through the map, and a null engine gives an empty
 * profile. Whatever changes the route has to run RefreshProfile before the next drawing. Loading
 * replaces the engine's route, while the save methods write the route, the section or a larger
 * chart.
 */
#include "analysis/s3_analysis.h"

#include "analysis/r_analysis.h"
#include "analysis/r_analysisPage.h"
#include "controls/r_edit_input.h"
#include "geometry/r_base_view.h"
#include "platform/p_canvas.h"
#include "raster/r_base_bitmap.h"
#include "raster/r_wic.h"
#include "services/r_Data.h"
#include "storage/r_settings.h"
#include "storage/r_sqlite.h"
#include "vector/r_Dra.h"
#include "vector/r_Dra_file.h"
#include "vector/r_shp.h"

#include <algorithm>
#include <cmath>

namespace {

constexpr double kDeg = M_PI / 180;
constexpr const char* kGroup = "transect";
// a route longer than this (a file in another grid, say) would ask for billions of samples
constexpr double kMaxRouteLength = 2e6;

// Halves go to the even number (2.5 gives 2) in the default rounding mode. The clamp keeps the
// conversion inside the range of int, but a value that is not a number passes through it, so
// callers must keep such values out.
int rnd(double v) { return static_cast<int>(std::nearbyint(std::clamp(v, -1e9, 1e9))); }

constexpr int kDra = 1, kShp = 6;

// writes the list by the name's file type; false, and nothing written, for any other type
bool writeVectors(TgobArray& g, const std::string& filename) {
  int type = Tos::getFileType(filename);
  if (type == kDra) {
    TwriteDra w;
    return w.write(g, filename);
  }
  if (type == kShp) {
    TwriteSHP w;
    // a table needs at least one column: a list of its own columns leaves the defaults out
    w.withDefaultColumns = g.columns().count() == 0;
    return w.Write(g, filename);
  }
  return false;
}

}  // namespace

TtransectView::TtransectView(TWinControl* owner, TanalysisMap2* map)
    : TQVcontrol(owner), map(map), bm(std::make_unique<Tbm24>()), topbm(std::make_unique<Tbm24>()) {
  readSettings();
  onResize = [this](TWinControl*) { doResize(); };
}

Tanalysis* TtransectView::engine() const { return map ? map->anl : nullptr; }

TliteDB* TtransectView::db() const { return engine() ? engine()->fdb : nullptr; }

void TtransectView::readSettings() {
  zMagnify = 1;
  z0 = 0;
  if (TliteDB* d = db()) {
    auto& s = r_settings::settings();
    zMagnify = s.readDouble(*d, kGroup, "z magnify", 1);
    z0 = s.readDouble(*d, kGroup, "base z", 0);
  }
  // a stored value that is not a number would leave every position of the chart undefined
  if (!std::isfinite(zMagnify)) zMagnify = 1;
  if (!std::isfinite(z0)) z0 = 0;
}

TtransectView::~TtransectView() = default;

double TtransectView::spacing() const { return engine() && engine()->view ? engine()->view->mp() : 0; }

// Five samples 2 m apart span 8 m. The result can fall short of the route's own length by less
// than one spacing, as the last sample need not land on the route's end.
double TtransectView::planLength() const {
  return xyzList.empty() ? 0 : (static_cast<double>(xyzList.size()) - 1) * spacing();
}

// The value is kept and written to the project when one is bound, but the chart is not redrawn
// here: that is left to the caller.
void TtransectView::setZMagnify(double value) {
  // (as in readSettings: not a number leaves the chart's positions undefined)
  if (!std::isfinite(value)) return;
  zMagnify = value;
  if (TliteDB* d = db()) r_settings::settings().writeDouble(*d, kGroup, "z magnify", value);
}

void TtransectView::setZ0(double value) {
  // (as in readSettings)
  if (!std::isfinite(value)) return;
  z0 = value;
  if (TliteDB* d = db()) r_settings::settings().writeDouble(*d, kGroup, "base z", value);
}

// Walks the route segment by segment, placing a sample every s metres and carrying the remainder
// across the vertices. All results are reset first, so a route that cannot be sampled leaves an
// empty list and zeros. The onVertex handler runs last, when the profile is complete.
void TtransectView::RefreshProfile() {
  setproc("refreshProfile");
  xyzList.clear();
  dList.clear();
  slopeLength = 0;
  maxSlope = maxSlopeD = minzD = maxzD = 0;
  minz = maxz = 0;
  // The conditional mixes a stored route with a temporary, so R is a copy, kept alive by the
  // reference to the end of the method.
  const Txyvalues& R = engine() ? engine()->xy : Txyvalues{};
  double s = spacing();
  double L = 0;
  for (size_t k = 0; k + 1 < R.size(); ++k) {
    double d = std::hypot(R[k + 1].x - R[k].x, R[k + 1].y - R[k].y);
    dList.push_back(d);
    L += d;
  }
  // a route of one point, of equal points, or too long to sample has no profile
  if (R.size() >= 2 && s > 0 && L > 0 && L <= kMaxRouteLength) {
    // The number of whole steps, one less than the number of samples. With s = 2 and segments of 5
    // and 4 m, L is 9, count is 4, and samples fall at 0, 2, 4, 6 and 8 m.
    auto count = static_cast<size_t>(std::trunc(L / s));
    xyzList.reserve(count + 1);
    size_t i = 0;
    // carry is the distance from the start of the current segment to the next sample. In that
    // example the first segment takes 0, 2 and 4, carry reaches 6 and drops to 1, so the second
    // segment is sampled 1 and 3 m in.
    double carry = 0, dzmax = 0;
    for (size_t k = 0; k + 1 < R.size() && i <= count; ++k) {
      double dk = dList[k];
      // A segment between equal points is skipped, as t would divide by 0; carry passes over it
      // unchanged.
      if (dk > 0) {
        double t = carry / dk;
        // The limit on i holds the list to count + 1 samples, even when rounding in carry would
        // let one more in.
        while (t <= 1 && i <= count) {
          xyzaRec p;
          p.x = R[k].x + t * (R[k + 1].x - R[k].x);
          p.y = R[k].y + t * (R[k + 1].y - R[k].y);
          p.z = map->anl->getZinter(p.x, p.y);
          if (i == 0 || p.z < minz) {
            minz = p.z;
            minzD = i * s;
          }
          if (i == 0 || p.z > maxz) {
            maxz = p.z;
            maxzD = i * s;
          }
          carry += s;
          t = carry / dk;
          // Neighbouring samples are taken as s apart on plan, even across a bend. The steepest
          // place is put midway: between samples 3 and 4 it lies 3.5 spacings along.
          if (i > 0) {
            double dz = std::fabs(p.z - xyzList.back().z);
            slopeLength += std::sqrt(s * s + dz * dz);
            if (dz > dzmax) {
              dzmax = dz;
              maxSlopeD = (i - 0.5) * s;
            }
          }
          xyzList.push_back(p);
          ++i;
        }
      }
      carry -= dk;
    }
    maxSlope = std::atan(dzmax / s) / kDeg;
    if (xyzList.size() > 2) {
      // The angle of rise between two samples, over their direct distance on plan. The change is
      // positive where the ground turns downward: a climb of 10 degrees followed by a fall of 5
      // gives 15.
      auto theta = [&](size_t p, size_t q) {
        return std::atan2(xyzList[q].z - xyzList[p].z,
                          std::hypot(xyzList[q].x - xyzList[p].x, xyzList[q].y - xyzList[p].y));
      };
      for (size_t k = 1; k + 1 < xyzList.size(); ++k) xyzList[k].a = (theta(k - 1, k) - theta(k, k + 1)) / kDeg;
    }
  }
  redraw();
  setproc("");
  if (onVertex) onVertex(this);
}

void TtransectView::redraw() { doRedraw(*bm); }

// Draws into bm, or into another bitmap scaled by width: with bm 800 by 200 and a target 2400
// wide, f is 3 and the target becomes 600 high. The route must be the one RefreshProfile last
// sampled, because dList is indexed by its vertices.
void TtransectView::doRedraw(Tbm24& target) {
  setproc("doredraw");
  if (bm->width() < 100 || xyzList.empty()) {
    setproc("");
    return;
  }
  seterr("a");
  double f = static_cast<double>(target.width()) / bm->width();
  int32_t H = rnd(bm->height() * f);
  if (&target != bm.get()) target.setsize(target.width(), H);
  else H = bm->height();
  double s = spacing();
  step = s;
  double Lc = planLength();
  margin = os ? os->gp(40 * f) : rnd(40 * f);
  int W = target.width();
  // Metres per pixel, chosen so that the profile fills the width between the margins. Y uses the
  // same scale for heights, so an exaggeration of 1 draws slopes at their true angle.
  mp = W - 2 * margin > 0 ? Lc / (W - 2 * margin) : 0;
  // a profile of one sample has no length: its chart takes the sample spacing a pixel rather
  // than dividing every position by 0
  if (!(mp > 0)) mp = s > 0 ? s : 1;
  auto X = [&](double d) { return rnd(d / mp) + margin; };
  // Rows count downward, so height is subtracted from the base line. With z0 = 100, exaggeration 2
  // and mp = 5, a height of 150 stands 20 pixels above it.
  auto Y = [&](double z) { return H - margin - rnd((z - z0) * zMagnify / mp); };

  TCanvas& cv = target.cv();
  cv.brush.style = TBrushStyle::bsSolid;
  cv.brush.color = clWhite;
  cv.fillRect(TRect{0, 0, W, H});
  if (os) cv.font.name = os->ffontname;
  cv.font.height = -(os ? os->fontsize(8 * f) : rnd(11 * f));
  seterr("b " + std::to_string(xyzList.size()));
  // the section: a path up from the base, along the profile, back down and home
  std::vector<TPoint> pts;
  pts.push_back(TPoint{X(0), H - margin});
  for (size_t i = 0; i < xyzList.size(); ++i) pts.push_back(TPoint{X(i * s), Y(xyzList[i].z)});
  pts.push_back(TPoint{X(Lc), H - margin});
  pts.push_back(TPoint{margin, H - margin});
  cv.pen = TPen{};
  cv.pen.color = clBlack;
  cv.brush.color = Tos::FadeColour(0x008000, clWhite, 70);
  cv.polygon(pts.data(), static_cast<int>(pts.size()));

  // interior route vertices
  const Txyvalues& R = map->anl->xy;
  if (R.size() > 2 && os) {
    cv.pen = os->dottedpen(0x808080);
    double d = 0;
    for (size_t k = 1; k + 1 < R.size(); ++k) {
      d += dList[k - 1];
      cv.moveTo(X(d), H - margin);
      cv.lineTo(X(d), Y(map->anl->getZinter(R[k].x, R[k].y)));
    }
  }

  // markers
  int r = os ? os->gp(8 * f) : rnd(8 * f);
  int gap = rnd(12 * f);
  cv.brush.style = TBrushStyle::bsClear;
  cv.setBkMode(TRANSPARENT);
  cv.setTextAlign(TA_CENTER | TA_BASELINE);
  auto marker = [&](double d, double z, TColor colour, const std::string& word, const std::string& value) {
    int cx = X(d), cy = Y(z);
    cv.pen = TPen{};
    cv.pen.color = colour;
    cv.ellipse(cx - r, cy - r, cx + r + 1, cy + r + 1);
    cv.font.color = colour;
    cv.textOut(cx, cy - gap, value);
    cv.textOut(cx, cy - 2 * gap, word);
  };
  auto sampleAt = [&](double d) {
    size_t k = s > 0 ? static_cast<size_t>(std::clamp(std::nearbyint(d / s), 0.0, double(xyzList.size() - 1))) : 0;
    return xyzList[k].z;
  };
  marker(minzD, sampleAt(minzD), clRed, "Lowest", Tos::DoubleToStrUK(1, minz) + "m");
  marker(maxzD, sampleAt(maxzD), clRed, "Highest", Tos::DoubleToStrUK(1, maxz) + "m");
  {
    // maxSlopeD lies half a spacing past its first sample, so truncation finds that sample: 3.5
    // spacings give 3, and the marker stands at the mean height of samples 3 and 4.
    size_t j = s > 0 ? static_cast<size_t>(std::trunc(maxSlopeD / s)) : 0;
    j = std::min(j, xyzList.size() - 1);
    double zm = j + 1 < xyzList.size() ? (xyzList[j].z + xyzList[j + 1].z) / 2 : xyzList[j].z;
    marker(maxSlopeD, zm, clBlue, "Steepest", Tos::DoubleToStrUK(1, maxSlope) + "\xC2\xB0");
  }

  // footer
  cv.font.color = clBlack;
  int ty = H - margin + rnd(4 * f);
  cv.setTextAlign(TA_LEFT | TA_TOP);
  cv.textOut(margin, ty, "Route length on plan = " + Tos::DoubleToStrUK(0, Lc) + "m  length on the slope = " +
                             Tos::DoubleToStrUK(0, slopeLength) + "m");
  cv.setTextAlign(TA_RIGHT | TA_TOP);
  cv.textOut(W - margin, ty, z0 == 0 ? std::string("sea level") : Tos::DoubleToStrUK(0, z0) + "m above sea level");
  if (zMagnify != 1) {
    cv.setTextAlign(TA_LEFT | TA_TOP);
    cv.textOut(W / 2, ty, "vertical exaggeration = " + Tos::DoubleToStrUK(2, zMagnify));
  }
  cv.brush.style = TBrushStyle::bsSolid;
  cv.pen = TPen{};
  cv.setTextAlign(TA_LEFT | TA_TOP);
  setproc("");
  // This copies bm, whatever the target was, so drawing into another bitmap leaves the chart on
  // screen as it was.
  refresh();
  invalidate();
}

void TtransectView::refresh() {
  setproc("refresh");
  if (topbm->width() != bm->width() || topbm->height() != bm->height()) topbm->setsize(bm->width(), bm->height());
  if (bm->width() > 0 && bm->height() > 0)
    for (int32_t r = 0; r < bm->height(); ++r) std::copy_n(bm->rowPt(r), 3 * bm->width(), topbm->rowPt(r));
  invalidate();
  setproc("");
}

void TtransectView::paint(TCanvas& canvas) {
  TQVcontrol::paint(canvas);
  if (topbm->width() > 0 && topbm->height() > 0)
    canvas.stretchDraw(TRect{0, 0, topbm->width(), topbm->height()}, topbm->dib(),
                       TRect{0, 0, topbm->width(), topbm->height()}, false);
}

void TtransectView::doResize() {
  bm->setsize(width(), height());
  topbm->setsize(width(), height());
  // The fill matters when doRedraw returns early, for a narrow control or an empty profile, as
  // nothing else then draws on topbm.
  if (width() > 0 && height() > 0) topbm->cv().fillRect(TRect{0, 0, width(), height()});
  redraw();
}

void TtransectView::doClick() {
  RefreshProfile();
  redraw();
}

// ---------------------------------------------------------------- files

bool TtransectView::loadRoute(const std::string& filename, bool fromPoints, bool profile) {
  std::unique_ptr<TgobArray> g;
  Txyvalues route;
  if (GetVectorFile(g, filename) && g) {
    for (int i = 0; i < g->getcount(); ++i) {
      Tgob* ob = g->getItem(i);
      if (!ob) continue;
      if (!fromPoints) {
        // Only the first part of the first line object with any parts is used. If that part has
        // fewer than two points, later lines are not tried.
        if (ob->obType() == obLine && !ob->xy.empty()) {
          route = ob->xy[0];
          break;
        }
      } else if (ob->obType() == obPoint && !ob->xy.empty() && !ob->xy[0].empty()) {
        xyrec p = ob->xy[0][0];
        // A point equal to the one before it is dropped, so A, A, B becomes A, B; a return as in
        // A, B, A is kept.
        if (route.empty() || route.back().x != p.x || route.back().y != p.y) route.push_back(p);
      }
    }
  }
  if (route.size() < 2) {
    yo("line not found");
    return false;
  }
  // a route in another grid (or of one repeated point) has no profile here
  double L = 0;
  for (size_t k = 0; k + 1 < route.size(); ++k) L += std::hypot(route[k + 1].x - route[k].x, route[k + 1].y - route[k].y);
  if (!(L > 0) || L > kMaxRouteLength) {
    yo("The route is too long to profile: is the file in another grid?");
    return false;
  }
  // Reached only after the checks above, so a failed load leaves the engine's old route in place.
  map->anl->xy = std::move(route);
  if (profile) {
    RefreshProfile();
    redraw();
  }
  return true;
}

bool TtransectView::saveRoute(const std::string& filename, bool asPoints) {
  TgobArray g;
  const Txyvalues& R = map->anl->xy;
  if (!asPoints) {
    g.add(obLine, R);
  } else {
    int col = g.addColumn("altitude", "0", ftDouble, 2);
    for (const xyrec& p : R) {
      Tgob& ob = *g.getItem(g.addPoint(p.x, p.y));
      ob.setcol(col, Tos::DoubleToStrUK(1, map->anl->getZinter(p.x, p.y)));
    }
  }
  // a save that wrote nothing is said so, not flashed as done
  if (!writeVectors(g, filename)) {
    yo("Nothing was written: save the route as a drawing file (.dra) or a shapefile (.shp)");
    return false;
  }
  done();
  return true;
}

// Both forms trace the section from the origin at height 0 up along the samples, down at Lc and
// back to the start. Heights are the terrain's own: neither the exaggeration nor the base altitude
// enters.
bool TtransectView::saveTransect(const std::string& filename, bool asPolygon) {
  // a route without a profile has no first sample to set the section on
  if (xyzList.empty()) {
    yo("There is no transect to save");
    return false;
  }
  TgobArray g;
  double s = spacing(), Lc = planLength();
  const xyzaRec& first = xyzList.front();
  const xyzaRec& last = xyzList.back();
  if (asPolygon) {
    Txyvalues ring{xyrec{0, 0}};
    for (size_t i = 0; i < xyzList.size(); ++i) ring.push_back(xyrec{i * s, xyzList[i].z});
    ring.push_back(xyrec{Lc, 0});
    ring.push_back(xyrec{0, 0});
    g.add(obPolygon, TpolyXyValues{ring});
  } else {
    int ce = g.addColumn("easting", "0", ftDouble, 2);
    int cn = g.addColumn("northing", "0", ftDouble, 2);
    int ca = g.addColumn("altitude", "0", ftDouble, 2);
    int cs = g.addColumn("slope", "0", ftDouble, 2);
    auto point = [&](double x, double y, const xyzaRec& at, double altitude) -> Tgob& {
      Tgob& ob = *g.getItem(g.addPoint(x, y));
      ob.setcol(ce, Tos::DoubleToStrUK(at.x));
      ob.setcol(cn, Tos::DoubleToStrUK(at.y));
      ob.setcol(ca, Tos::DoubleToStrUK(1, altitude));
      return ob;
    };
    point(0, 0, first, 0);
    for (size_t i = 0; i < xyzList.size(); ++i) {
      Tgob& ob = point(i * s, xyzList[i].z, xyzList[i], xyzList[i].z);
      // Slope to the following sample, without sign: 2 m over a spacing of 5 m gives 21.8 degrees.
      // The last sample has no follower and sets none.
      if (i + 1 < xyzList.size())
        ob.setcol(cs, Tos::DoubleToStrUK(1, std::atan(std::fabs(xyzList[i].z - xyzList[i + 1].z) / s) / kDeg));
    }
    point(Lc, 0, last, 0);
    point(0, 0, first, 0);
  }
  // a save that wrote nothing is said so, not flashed as done
  if (!writeVectors(g, filename)) {
    yo("Nothing was written: save the transect as a drawing file (.dra) or a shapefile (.shp)");
    return false;
  }
  done();
  return true;
}

bool TtransectView::saveChartImage(const std::string& filename) {
  if (bm->width() < 100 || xyzList.empty()) return false;
  Tbm24 big;
  // The height of 1 is only a start: doRedraw sets the real one from bm's proportions.
  big.setsize(2400, 1);
  doRedraw(big);
  bool ok = BMsave(big, filename);
  // an image that could not be written is not flashed as done
  if (ok) done();
  return ok;
}
