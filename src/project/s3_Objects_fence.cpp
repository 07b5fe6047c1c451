/*
 * Paints a deer fence into a rendered landscape as posts, optional drops and a lightened mesh,
 * each tested against the depth buffer so that nearer ground hides it. The line is cut into evenly
 * limited gaps, and the layer's callbacks give each post its ground height and pixel. Posts gather
 * into a run that ends at the line's end or too near the observer, and is then painted. Posts and
 * drops write depth and the mesh only reads it, so the mesh comes last.
 */
#include "geometry/r_Geom.h"
#include "geometry/r_base_trig.h"
#include "project/s3_Objects.h"
#include "project/s3_Objects_3d.h"
#include "project/s3_Objects_options.h"
#include "project/s3_project_layers.h"
#include "raster/r_base_bitmap.h"
#include "terrain3d/r_depthBase.h"
#include "terrain3d/r_rgnBase.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace {
constexpr double degreesPerRadian = 180 / std::numbers::pi;
// ground nearer than this is not drawn by the renderer, and a post there has no size
constexpr double nearest = 2.0;
constexpr Tbgr postColour{220, 250, 255};
constexpr double postWidth = 0.15;

// Moves a channel percent of the way to target: 100 toward 255 at 12 gives 118.6, stored as 119.
uint8_t toward(uint8_t c, uint8_t target, double percent) {
  return static_cast<uint8_t>(roundEven(c + (target - c) * percent / 100));
}
}  // namespace

TdeerFence::TdeerFence() : linear(std::make_unique<Tlinear>()) { linear->setType(featureDeerFence); }

TdeerFence::~TdeerFence() = default;

std::string TdeerFence::getOption(const std::string& key) const {
  using namespace s3options;
  if (key == "all")
    return pairs("height,spacing,with drops,with rabbit", "", [this](const std::string& k) { return getOption(k); }) +
           "," + linear->getOption("line", "all");
  if (key == "height") return Tos::DoubleToStrUK(1, height);
  if (key == "spacing") return Tos::DoubleToStrUK(1, spacing);
  if (key == "with drops") return yesNo(withdrops);
  if (key == "with rabbit") return yesNo(withRabbit);
  if (key.rfind("line.", 0) == 0) return linear->getOption(key.substr(5));
  return "";
}

void TdeerFence::setOption(const std::string& key, const std::string& value) {
  using namespace s3options;
  if (key == "height") height = number(value);
  else if (key == "spacing") spacing = number(value);
  else if (key == "with drops") withdrops = value == "yes";
  else if (key == "with rabbit") withRabbit = value == "yes";
  else if (key.rfind("line.", 0) == 0) linear->setOption(key.substr(5), value);
}

void TdeerFence::draw(const Txyvalues& points, double dpp) {
  posts.clear();
  // without the ground and the screen a post has no place
  if (!layer || !layer->onNeedZ || !layer->onNeedScreenXY || !bm || !depth || !(dpp > 0) || points.empty()) return;
  Txyvalues xy = points;
  // A gap that is not positive would insert posts without end: the posts stand at the
  // vertices only.
  if (spacing > 0) theLineMan().resampleWithoutloss(xy, spacing);
  // Emptying the run after painting keeps mesh and drops from being stretched across the gap to
  // the next run.
  auto finishRun = [this] {
    drawPosts();
    drawFence();
    posts.clear();
  };
  const double ox = layer->ox, oy = layer->oy;
  for (size_t i = 0; i < xy.size(); ++i) {
    postRec post;
    post.distance = Ttrig::getdistance(ox, oy, xy[i].x, xy[i].y);
    // a post at the observer cannot be drawn: the fence is drawn as the runs either side
    if (!(post.distance >= nearest)) {
      finishRun();
      continue;
    }
    // The pending fields carry arguments into the callbacks and results out, so they are set
    // before each call and copied before the next vertex overwrites them.
    layer->pendingX = xy[i].x;
    layer->pendingY = xy[i].y;
    layer->onNeedZ(layer);
    post.z = layer->pendingZ;
    layer->pendingInView = false;
    layer->onNeedScreenXY(layer);
    post.xi = layer->pendingXi;
    post.yi = layer->pendingYi;
    post.inView = layer->pendingInView;
    // Size over distance is the angle in radians while it is small. At 100 m and 0.05 degrees per
    // pixel a 2.1 m fence spans 1.203 degrees, or 24 pixels. The minimums keep far posts visible.
    post.pixelHt = std::max(2, roundEven(height / post.distance * degreesPerRadian / dpp));
    post.pixelWid = std::max(1, roundEven(postWidth / post.distance * degreesPerRadian / dpp));
    if (withdrops && i + 1 < xy.size()) post.space = Ttrig::getdistance(xy[i].x, xy[i].y, xy[i + 1].x, xy[i + 1].y);
    posts.push_back(post);
  }
  finishRun();
}

void TdeerFence::doPixel(int32_t x, int32_t y, double distance, double percent) {
  if (!depth->inView(x, y) || x >= bm->width() || y >= bm->height()) return;
  const double behind = depth->getitem(x, y);
  if (!(distance < behind)) return;
  Tbgr c{0, 0, 0};
  // Against an unset depth the pixel goes black, and one already black stays so. Elsewhere it
  // takes the post colour, darkened by up to 40 percent: at percent 0 the red 255 becomes 153.
  if (behind != Tdepth8::unset) {
    bm->getPixel(x, y, c);
    if (c.red != 0 || c.green != 0 || c.blue != 0) {
      c = postColour;
      if (percent < 100) {
        const double fade = (100 - percent) * 0.4;
        c = Tbgr{toward(c.blue, 0, fade), toward(c.green, 0, fade), toward(c.red, 0, fade)};
      }
    }
  }
  depth->setitem(x, y, distance);
  bm->setPixel(x, y, c);
}

void TdeerFence::drawPosts() {
  const int32_t cols = std::min(depth->cols(), bm->width()), rows = std::min(depth->rows(), bm->height());
  for (const postRec& p : posts) {
    // only the pixels inside the bitmap are visited; the rest would be ignored anyway
    const int32_t top = std::max(0, p.yi - p.pixelHt + 1), bottom = std::min(rows - 1, p.yi);
    for (int32_t i = std::max(0, -p.xi); i < p.pixelWid && p.xi + i < cols; ++i) {
      // Shades from 100 at the left column to 0 at the right: 100, 50, 0 for a width of 3. One
      // column needs its own case, as the division would be by 0.
      const double percent = p.pixelWid == 1 ? 100 : (1 - double(i) / (p.pixelWid - 1)) * 100;
      // The 0.2 m brings the post in front of what lies at its own distance, including the mesh
      // painted later.
      for (int32_t row = bottom; row >= top; --row) doPixel(p.xi + i, row, p.distance - 0.2, percent);
    }
  }
  // a fence lower than the drops' 1.5 m would hang them below the ground: it has none
  if (!withdrops || height < 1.5) return;
  for (size_t k = 0; k + 1 < posts.size(); ++k) {
    const postRec &p = posts[k], &q = posts[k + 1];
    const int32_t hp = roundEven(p.pixelHt * (height - 1.5)), hq = roundEven(q.pixelHt * (height - 1.5));
    int32_t steps = p.pixelWid;
    for (int n = 0; n < 3 && steps > 1; ++n) --steps;
    // Drops start every metre and run 1.5 m along the fence: with posts 6 m apart they start at 0
    // to 4 and the last ends at 5.5. A gap under 2 m has none, which also keeps a zero space out
    // of the divisions.
    for (double d = 0; d <= p.space - 2; d += 1) {
      const double u1 = d / p.space, u2 = (d + 1.5) / p.space;
      const double d1 = p.distance + (q.distance - p.distance) * u1, d2 = p.distance + (q.distance - p.distance) * u2;
      const int32_t x1 = roundEven(p.xi + (q.xi - p.xi) * u1);
      const int32_t y1 = roundEven((p.yi - p.pixelHt) + ((q.yi - q.pixelHt) - (p.yi - p.pixelHt)) * u1);
      const int32_t x2 = roundEven(p.xi + (q.xi - p.xi) * u2);
      const int32_t y2 = roundEven((p.yi - hp) + ((q.yi - hq) - (p.yi - hp)) * u2);
      for (int32_t c = 0; c < steps; ++c) dropLine(x1 + c, y1, x2 + c, y2, d1, d2);
    }
  }
}

void TdeerFence::dropLine(int32_t x1, int32_t y1, int32_t x2, int32_t y2, double d1, double d2) {
  if (x1 == x2) return;
  const int32_t cols = depth->cols(), rows = depth->rows();
  // Stepping along the longer axis leaves no holes, and its length is never 0 here because x1 and
  // x2 differ.
  if (std::abs(y2 - y1) < std::abs(x2 - x1)) {
    // pixels outside the bitmap would be ignored: only the columns inside are stepped
    const int32_t from = std::max(std::min(x1, x2), 0), to = std::min(std::max(x1, x2), cols - 1);
    for (int32_t x = from; x <= to; ++x) {
      const double e = double(x - x1) / (x2 - x1);
      doPixel(x, roundEven(y1 + (y2 - y1) * e), d1 + (d2 - d1) * e, 100);
    }
  } else {
    const int32_t from = std::max(std::min(y1, y2), 0), to = std::min(std::max(y1, y2), rows - 1);
    for (int32_t y = from; y <= to; ++y) {
      const double e = double(y - y1) / (y2 - y1);
      doPixel(roundEven(x1 + (x2 - x1) * e), y, d1 + (d2 - d1) * e, 100);
    }
  }
}

void TdeerFence::lightenPanel(const postRec& p, const postRec& q, int32_t htp, int32_t htq, double nearer,
                              double percent) {
  const TPoint pts[5] = {{p.xi, p.yi}, {p.xi, p.yi - htp}, {q.xi, q.yi - htq}, {q.xi, q.yi}, {p.xi, p.yi}};
  const int32_t count = 5;
  const TRect screen{0, 0, std::min(depth->cols(), bm->width()), std::min(depth->rows(), bm->height())};
  const TscanRegion region = TscanRegion::fromPolygons(pts, &count, 1, false, &screen);
  const double dp = p.distance - nearer, dq = q.distance - nearer;
  for (const TRect& r : region.rects)
    for (int32_t x = r.left; x < r.right; ++x) {
      // Needs p.xi and q.xi to differ, which drawFence checks. Posts at 100 and 110 m in columns
      // 10 and 30 give 105 at column 20.
      const double d = dp + (dq - dp) * double(x - p.xi) / (q.xi - p.xi);
      for (int32_t y = r.top; y < r.bottom; ++y) {
        // The depth is left as it is, so the mesh tints what lies behind and hides nothing drawn
        // later.
        if (!(depth->getitem(x, y) > d)) continue;
        Tbgr c;
        bm->getPixel(x, y, c);
        bm->setPixel(x, y, Tbgr{toward(c.blue, 255, percent), toward(c.green, 255, percent), toward(c.red, 255, percent)});
      }
    }
}

void TdeerFence::drawFence() {
  for (size_t k = 0; k + 1 < posts.size(); ++k) {
    const postRec &p = posts[k], &q = posts[k + 1];
    if (!p.inView && !q.inView) continue;
    if (p.xi == q.xi) continue;
    lightenPanel(p, q, p.pixelHt, q.pixelHt, 0, 12);
    // Pixel height over height in metres gives a strip 1 m high: 11 pixels for 24 at 2.1 m. It is
    // tinted on top of the mesh, so a channel of 100 goes to 119 and then 146.
    if (withRabbit && height > 0)
      lightenPanel(p, q, roundEven(p.pixelHt / height), roundEven(q.pixelHt / height), 0.1, 20);
  }
}
