// Group labels: polygons that share a caption get one circle label at the largest of them,
// with arrows to every member, showing the caption or the caption over the group's area.
#pragma once
#include "geometry/r_base_coords.h"
#include "services/r_base.h"

#include <memory>
#include <string>
#include <vector>

class TgobArray;
class Tgob;
class Tview;
class TCanvas;
class TStringList;
class Ttrans;

struct labelRec {
  double x = 0, y = 0;   // the label point: seed plus the object's label offset
  double area = 0;
  double seedx = 0, seedy = 0;
  int32_t index = 0;
};

class TgroupLabel : public TObject {
public:
  const char* className() const override { return "TgroupLabel"; }
  std::vector<labelRec> a;
  double area = 0;
  int32_t largestIndex = 0;   // into a
};

class TgroupLabels : public TqvObject {
public:
  TgroupLabels();
  ~TgroupLabels() override;
  const char* className() const override { return "TgroupLabels"; }
  const char* unitName() const override { return "r_labels"; }

  TgobArray* fg = nullptr;   // not owned
  bool found = false;
  std::unique_ptr<Ttrans> trans;   // the frame an arrowhead is drawn in
  // one line a group, its caption, in the order made; each line's object is its TgroupLabel,
  // which the list's owner frees
  std::unique_ptr<TStringList> captions;
  std::unique_ptr<TStringList> list;
  TNotifyEvent onData;
  int32_t pendingCol = 0;
  Tgob* pendingGob = nullptr;
  std::string pendingString;
  double scale = 0;
  // the label options in order, each line's object its option code; given by the owner (not owned)
  TStringList* labelOptions = nullptr;
  std::string fontname;
  double fontMM = 2.5;
  double arrowLineWidthMM = 0.4;
  bool asMetres = false;
  bool allowDuplicates = false;
  TColor fontcolour = 0;
  int32_t labelType = 0;   // 2 caption in a circle, 3 caption over area in a split circle
  int32_t arrowType = 5;   // 0 none, 1 line, 3 or 4 barbed head, 5 filled dot, 6 open circle

  void clear();
  // the object's caption lines; null without label options
  TStringList* getCaption(Tgob& gob);
  void setg(TgobArray* value);
  void Draw(Tview& view, double fontHtMM, TColor colour, int32_t opacity, int32_t aLabelType);
  void Draw(Tview& view, TColor colour, int32_t opacity);
  void DrawArrow(TCanvas& canvas, int32_t arrowSize, int32_t x1, int32_t y1, int32_t x2, int32_t y2);
  // a white circle label outside any group: the caption, or the caption over an area
  void DrawCircle(TCanvas& canvas, int32_t fontHt, int32_t xi, int32_t yi, const std::string& caption);
  void DrawSplitCircle(TCanvas& canvas, int32_t fontHt, int32_t xi, int32_t yi, const std::string& caption,
                       double area);
  // whole hectares and hundredths (truncated) as the split label writes them
  static std::string areaText(double squareMetres, bool roundHundredths);

private:
  void seed(Tgob& gob);
  // the group attached to caption line i
  TgroupLabel& groupAt(int i) const;
  // the font height whose capitals stand visual pixels tall, in the canvas's font
  static int32_t heightForCapitals(TCanvas& canvas, int32_t visual);
  // a split circle's text: the bold caption over the line, written smaller when its top-left
  // corner would leave the circle, and the hectares under it, the hundredths smaller still
  void writeSplit(TCanvas& canvas, int32_t w, int32_t radius, int32_t xi, int32_t yi, const std::string& caption,
                  double area, bool roundHundredths);
};
