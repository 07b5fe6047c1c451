// The wind farm in the landscape views: the turbines of the project's wind-farm layers on the
// terrain disk, drawn against the shared depth buffer, and their animation as a looping GIF.
#include "landscape/silvanta3main_landscape.h"

#include "landscape/s3_landscape2.h"
#include "platform/p_canvas.h"
#include "platform/p_window.h"
#include "project/s3_project.h"
#include "project/s3_project_layers.h"
#include "raster/r_base_bitmap.h"
#include "terrain3d/r_3dCoord.h"
#include "terrain3d/r_Gif.h"
#include "terrain3d/r_depthBase.h"
#include "terrain3d/r_windBase.h"
#include "vector/r_Dra.h"

#include <cmath>

namespace {
constexpr double degPerRad = 57.29577951308232;
constexpr int animationFrames = 40;
}  // namespace

bool Tlandscape::windVisible() {
  double scale = mapScale;
  if (currentMapScale)
    if (const double now = currentMapScale(); now > 0) scale = now;
  return fproject && fproject->features && fproject->features->hasWindfarm(scale);
}

Tbm24& Tlandscape::shown() const {
  if (windRender && windRender->topbm && windRender->topbm->width() == bm->width() &&
      windRender->topbm->height() == bm->height() && bm->width() > 0)
    return *windRender->topbm;
  return *bm;
}

void Tlandscape::reenter() {
  if (!windVisible()) {
    windRender.reset();
    timer.reset();
    return;
  }
  if (timer) timer->setEnabled(false);
  if (!windRender) windRender = std::make_unique<TwindRender>();
  TwindRender& w = *windRender;
  fproject->features->getWindfarm(*w.g, true);
  for (int i = 0; i < w.g->getcount(); ++i) {
    Tgob* ob = w.g->getItem(i);
    if (ob && !ob->xy.empty() && !ob->xy[0].empty()) ob->z = diskZ(ob->xy[0][0].x, ob->xy[0][0].y);
  }
  w.getRotors();
  // the still view faces the wind of the visible layer, as the animation that follows does
  w.setWindDirection(fproject->features->windDirection());
  w.onWantXY = [this](TObject* s) { doWantXY(s); };
  // while the animation is suppressed (always, in the views) the rotors stand still at their
  // phases and no timer is made
  if (!supressAnimation) {
    if (!timer) {
      timer = std::make_unique<TTimer>();
      timer->setInterval(50);
      timer->onTimer = [this](TTimer*) { doTimer(this); };
    }
    timer->setEnabled(true);
  }
}

void Tlandscape::doTimer(TObject*) {
  if (!windRender || !fproject || !fproject->features || !bm) return;
  windRender->setWindDirection(fproject->features->windDirection());
  windRender->DrawRotors(*bm);
  if (onPaint) onPaint(this);
}

void Tlandscape::doWantXY(TObject* sender) {
  if (!windRender || sender != windRender.get()) return;
  TwindRender& w = *windRender;
  double xd = 0, yd = 0;
  panoramic->screenXYd(xd, yd, w.pendingx, w.pendingy, w.pendingz);
  w.pendingXd = xd;
  w.pendingYd = yd;
  // a point the camera cannot place lies far off the picture: no number is made from it
  w.pendingxi = std::isfinite(xd) ? static_cast<int32_t>(roundEven(xd)) : -2000000000;
  w.pendingyi = std::isfinite(yd) ? static_cast<int32_t>(roundEven(yd)) : -2000000000;
  w.pendingD = std::hypot(w.pendingx - ox, w.pendingy - oy);
}

void Tlandscape::redrawWindfarm(Tbm24& target) {
  if (!windRender || !depth) return;
  TwindRender& w = *windRender;
  w.pixelsPerRadian = panoramic->pixelsPerDegree() * degPerRad;
  w.onWantXY = [this](TObject* s) { doWantXY(s); };
  w.depthScaleX = w.depthScaleY = 1;
  w.DrawTowers(target, *depth);
  w.DrawRotors(target);
}

bool Tlandscape::saveAnimation(Tbm24& target, const std::string& fileName, std::string* error) {
  auto fail = [&](const std::string& why) {
    if (error) *error = why;
    return false;
  };
  if (!windRender || !depth) return fail("There is no wind farm in the view.");
  if (target.width() <= 0 || target.height() <= 0) return fail("The image has no size.");
  const int cursor = Application.screenCursor();
  Application.setScreenCursor(crHourGlass);
  TwindRender& w = *windRender;
  TanimatedGif gif;
  gif.interval = 10;

  // A fresh render at the export's size leaves the export's depth in the shared buffers for
  // its rotors; the screen's are kept here and given back once the frames are drawn.
  const bool fresh = bm->width() < target.width();
  std::unique_ptr<Tdepth8> keptDepth;
  std::unique_ptr<Tdepth4> keptIds;
  if (fresh && landscapeMap) {
    keptDepth = std::make_unique<Tdepth8>(*landscapeMap->depth);
    keptIds = std::make_unique<Tdepth4>(*landscapeMap->idDepth);
  }
  // the on-screen rotors come back at the phase they show now
  std::vector<int32_t> phases;
  for (const rotorRec& r : w.rotor) phases.push_back(r.angle);

  w.supressRotors = true;
  if (fresh) {
    holdExportBuffers = true;
    DrawTo(target);
    holdExportBuffers = false;
  } else {
    target.cv().stretchDraw(TRect{0, 0, target.width(), target.height()}, bm->bitmap(),
                            TRect{0, 0, bm->width(), bm->height()}, true);
  }
  w.supressRotors = false;

  panoramic->setWid(target.width());
  panoramic->screenheight = target.height();
  w.pixelsPerRadian = panoramic->pixelsPerDegree() * degPerRad;
  w.onWantXY = [this](TObject* s) { doWantXY(s); };
  if (fresh) {
    w.depthScaleX = w.depthScaleY = 1;
  } else {
    // the scaled image keeps the screen's depth: each rotor pixel is tested at its own cell
    w.testAgainst(*depth);
    w.depthScaleX = static_cast<double>(bm->width()) / target.width();
    w.depthScaleY = static_cast<double>(bm->height()) / target.height();
  }
  for (int i = 0; i < animationFrames; ++i) {
    w.DrawRotors(target);
    gif.add(*w.topbm);
  }
  // a file that cannot be written is told to the caller only once the screen has its camera,
  // buffers and rotors back, so that a failed export leaves the view as it was
  const bool ok = gif.savetofile(fileName);

  w.depthScaleX = w.depthScaleY = 1;
  if (keptDepth) {
    *landscapeMap->depth = *keptDepth;
    *landscapeMap->idDepth = *keptIds;
  }
  panoramic->setWid(bm->width());
  panoramic->screenheight = bm->height();
  for (size_t k = 0; k < w.rotor.size() && k < phases.size(); ++k)
    w.rotor[k].angle = (phases[k] + 117) % 120;
  redrawWindfarm(*bm);
  Application.setScreenCursor(cursor);
  if (!ok) return fail(gif.error);
  return true;
}
