// The kind of the forest inventory layer: the inventory's woodland polygons hatched on the
// map in their species colours, only where no compartment or context wood lies over them.
#pragma once
#include "raster/r_ColourBase.h"
#include "services/r_base.h"

#include <memory>
#include <string>

class Tview;
class Trgn;
class TfeatureLayer;

class TnatForest : public TqvObject {
public:
  TnatForest();
  ~TnatForest() override;
  const char* className() const override { return "TnatForest"; }
  const char* unitName() const override { return "s3_Objects"; }
  TnatForest(const TnatForest&) = delete;
  TnatForest& operator=(const TnatForest&) = delete;

  Tview* view = nullptr;            // of the current drawing; not owned
  TfeatureLayer* layer = nullptr;   // not owned
  std::unique_ptr<Trgn> rgn;
  Tbgr pendingC{};
  bool isHidden = false;
  int32_t opacity = 35;             // per cent
  bool wantAll = false;             // areas without trees drawn too

  // "opacity", "want all" or "all" (the two as key=value pairs)
  std::string getOption(const std::string& key) const;
  void setOption(const std::string& key, const std::string& value);
  // the inventory polygons of the program's inventory into the view's bitmap
  void Draw(Tview& view);
  void doPixel(Trgn* sender, bool outline);

private:
  int32_t identityAt(int32_t x, int32_t y) const;
};
