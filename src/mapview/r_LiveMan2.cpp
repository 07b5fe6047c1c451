#include "mapview/r_LiveMan2.h"

#include "mapview/r_PolyClip2.h"
#include "mapview/r_bufLine2.h"
#include "mapview/r_labels.h"
#include "mapview/r_markers.h"
#include "vector/r_Dra.h"

#include <algorithm>
#include <cmath>
#include <numbers>

TliveMan2::TliveMan2()
    : bufLine(std::make_unique<TbufLine2>()),
      polyAdd(std::make_unique<TpolyAdd2>()),
      markers(std::make_unique<Tmarkers>()),
      groupLabels(std::make_unique<TgroupLabels>()),
      vis(1000, nullptr),
      captionBoxes(1000) {}

TliveMan2::~TliveMan2() = default;

void TliveMan2::clearVis() {
  std::fill(vis.begin(), vis.end(), nullptr);
  viscnt = 0;
}

int TliveMan2::addToVis(Tgob* gob) {
  if (viscnt >= static_cast<int32_t>(vis.size())) {
    vis.resize(vis.size() + 1000, nullptr);
    captionBoxes.resize(vis.size());
  }
  vis[static_cast<size_t>(viscnt)] = gob;
  captionBoxes[static_cast<size_t>(viscnt)] = captionBoxRec{};
  captionBoxes[static_cast<size_t>(viscnt)].gob = gob;
  return viscnt++;
}

int TliveMan2::findOrAddToVis(Tgob* gob) {
  for (int i = 0; i < viscnt; ++i)
    if (vis[static_cast<size_t>(i)] == gob) return i;
  return addToVis(gob);
}

void TliveMan2::removeFromVis(Tgob* gob) {
  for (int i = 0; i < viscnt; ++i) {
    if (vis[static_cast<size_t>(i)] != gob) continue;
    vis.erase(vis.begin() + i);
    vis.push_back(nullptr);
    captionBoxes.erase(captionBoxes.begin() + i);
    captionBoxes.emplace_back();
    --viscnt;
    return;
  }
}

bool TliveMan2::findCaption(Tgob* gob, captionBoxRec& cbr) const {
  for (int i = 0; i < viscnt; ++i)
    if (vis[static_cast<size_t>(i)] == gob) {
      cbr = captionBoxes[static_cast<size_t>(i)];
      return true;
    }
  return false;
}

void TliveMan2::updateCaptionBox(captionBoxRec& cb) {
  const TRect& b = cb.box;
  const TPoint corners[4] = {{b.left, b.top}, {b.right, b.top}, {b.right, b.bottom}, {b.left, b.bottom}};
  const double r = cb.gob ? cb.gob->labelRotation : 0;
  if (r == 0) {
    for (int i = 0; i < 4; ++i) cb.pt[i] = corners[i];
    cb.pt[4] = corners[0];
    cb.bounds = b;
    return;
  }
  const double turn = r * std::numbers::pi / 180;
  for (int i = 0; i < 4; ++i) {
    const double dx = corners[i].x - cb.inx, dy = corners[i].y - cb.iny;
    const double d = std::hypot(dx, dy), a = std::atan2(dy, dx) - turn;
    cb.pt[i] = TPoint{static_cast<int32_t>(std::nearbyint(cb.inx + d * std::cos(a))),
                      static_cast<int32_t>(std::nearbyint(cb.iny + d * std::sin(a)))};
  }
  cb.pt[4] = cb.pt[0];
  TRect bb{cb.pt[0].x, cb.pt[0].y, cb.pt[0].x, cb.pt[0].y};
  for (int i = 1; i < 4; ++i) {
    bb.left = std::min(bb.left, cb.pt[i].x);
    bb.top = std::min(bb.top, cb.pt[i].y);
    bb.right = std::max(bb.right, cb.pt[i].x);
    bb.bottom = std::max(bb.bottom, cb.pt[i].y);
  }
  cb.bounds = bb;
}
