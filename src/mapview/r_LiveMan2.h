// The live layer manager of the map tools: it owns the raw-bitmap line drawer the tape and
// cutter overlays are drawn with, a set-operation engine, the range-ring markers, and the
// list of the objects drawn at the last redraw with one caption box each.
#pragma once
#include "geometry/r_base_coords.h"
#include "services/r_base.h"

#include <memory>
#include <vector>

class Tview;
class Tgob;
class TgobArray;
class TbufLine2;
class TpolyAdd2;
class Tmarkers;
class TgroupLabels;

struct captionBoxRec {
  int32_t inx = 0, iny = 0;
  int32_t linelabelmode = 0;
  double fontHt = 0;
  TRect box, bounds;
  Tgob* gob = nullptr;
  TPoint pt[5];
  bool circle = false, active = false, empty = false;
};

class TliveMan2 : public TqvObject {
public:
  TliveMan2();
  ~TliveMan2() override;
  const char* className() const override { return "TliveMan2"; }
  const char* unitName() const override { return "r_LiveMan2"; }

  Tview* view = nullptr;   // not owned
  std::unique_ptr<TbufLine2> bufLine;
  std::unique_ptr<TpolyAdd2> polyAdd;
  std::unique_ptr<Tmarkers> markers;
  std::unique_ptr<TgroupLabels> groupLabels;
  std::vector<Tgob*> vis;                  // grows by 1,000 together with captionBoxes
  std::vector<captionBoxRec> captionBoxes;
  int32_t viscnt = 0;
  bool withCaptions = true, withGrouplabels = false, withBlueDots = false, useLivebm = false;

  void clearVis();
  int addToVis(Tgob* gob);
  int findOrAddToVis(Tgob* gob);
  void removeFromVis(Tgob* gob);
  bool findCaption(Tgob* gob, captionBoxRec& cbr) const;
  // the corners of the caption box turned by the object's label rotation about the anchor
  static void updateCaptionBox(captionBoxRec& cb);
};
