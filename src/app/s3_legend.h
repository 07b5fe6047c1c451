// The woodland legend under the woodland panel's menu: one entry per class of the current
// display theme (swatch, caption, area or stems with the share), built from the woodland
// statistics, saved as a JPEG for print at 300 dots per inch or as a text report.
#pragma once
#include "controls/r_base_control.h"
#include "project/s3_woodland.h"

#include <memory>
#include <string>
#include <vector>

class Tbm24;
class TVscrollControl2;
class TsideItem;

class TlegendItem : public TQVcontrol {
public:
  explicit TlegendItem(TWinControl* owner);
  ~TlegendItem() override;
  const char* className() const override { return "TlegendItem"; }
  const char* unitName() const override { return "Silvanta3main"; }

  std::unique_ptr<Tbm24> bm;
  int option = woSpecies;
  legendRec lr;
  TwoodStats* stats = nullptr;   // for the density bands' names; not owned

  void redraw();
  // the entry drawn at the size of the box onto another canvas
  void drawTo(TCanvas& canvas, const TRect& box);
  void paint(TCanvas& canvas) override;

  // what the entry writes: its colour, caption and second line ("" for none)
  TColor swatchColour() const;
  std::string caption() const;
  std::string secondLine() const;
  // the swatch's right edge at the factor f of a drawing
  int swatchRight(double f) const;

private:
  void doResize();
};

class TlegendPanel : public TQVcontrol {
public:
  TlegendPanel(TWinControl* owner, Twoodland* woodland);
  ~TlegendPanel() override;
  const char* className() const override { return "TlegendPanel"; }
  const char* unitName() const override { return "Silvanta3main"; }

  std::vector<std::unique_ptr<TlegendItem>> a;
  int capHt = 0;
  // not owned; none while no woodland is open, when the legend makes no entries, saves
  // nothing and its strip names the species theme
  TwoodStats* fstats = nullptr;
  TsideItem* sideItem = nullptr;  // the side item that hosts the woodland panel; not owned
  std::unique_ptr<TVscrollControl2> panel;

  void clear();
  void reDraw();
  void reenter();
  int NaturalHeight() const;
  void doResize();
  // no name: the report to the clipboard; ".txt" the report, ".jpg" the entries for print;
  // false when nothing was written
  bool savetofile(const std::string& fileName);
  // the caption strip's title of a theme
  static std::string title(int option);
  void paint(TCanvas& canvas) override;
};
