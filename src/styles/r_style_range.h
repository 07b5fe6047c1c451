// Colour ranges: numbers mapped to colours, symbol sizes and style names through ordered bands,
// or texts mapped to colours and styles; with terrain-surface and legend settings and a text form.
#pragma once
#include "platform/p_types.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

class Tstylesetrec;
class Tstyledef;
class TCanvas;
class Tgradient;
class Ttrans;

class Tbandrec {
public:
  TColor minColour = 0;
  int32_t minIntensity = 0;
  TColor maxColour = 0;
  int32_t maxIntensity = 0;
  int32_t mode = 0;   // 0 solid, 1 use max, 2 use next min
  double min = 0;
  double minsize = 5, maxsize = 5;
  std::string strValue, caption, stylename;

  std::string getdef() const;
  void setdef(const std::string& text);
};

class TcolourRange {
public:
  TcolourRange();
  ~TcolourRange();
  TcolourRange(const TcolourRange&) = delete;
  TcolourRange& operator=(const TcolourRange&) = delete;

  std::string fType = "colour";
  std::vector<std::unique_ptr<Tbandrec>> bands;
  std::unique_ptr<Tgradient> grad;
  std::unique_ptr<Ttrans> trans;   // the legend's clip stack
  std::unique_ptr<Tstyledef> sd;
  Tstylesetrec* ssr = nullptr;
  double topvalue = 100, snap = 5;
  bool asStrings = false, grayscale = false, withcontours = true, withseacontour = false;
  std::string contourColour = "172,113,106";
  bool withedges = false, hidden = false;
  double contourspacing = 50, singlecontour = -9999;
  int32_t units = 0, slopemin = 3, slopemax = 25, altPercent = 40, slopePercent = 20, bearPercent = 20;
  std::string name, allOtherStr;
  TColor defaultcolour = 0;
  int32_t defaultintensity = 30;
  std::string defaultstyle = "default";
  std::string legTitle, legUserUnits;
  double legWidth = 80, legHeight = 80, legMargin = 6, legColWidth = 30;
  std::string legTitleFont, legFont, legTitleFontColour = "black", legFontColour = "black", Legbackcolour = "none";
  bool legTitleBold = false, legTitleItalic = false, legTitleUnderline = false;
  double legTitleFontSize = 4;
  bool legBold = false, legItalic = false, legUnderline = false;
  double legFontSize = 3;
  bool LegTerrain = false;
  int32_t LegUnits = 0;

  void clear();
  int getcount() const { return static_cast<int>(bands.size()); }
  Tbandrec& getItem(int index) const { return *bands.at(static_cast<size_t>(index)); }
  double getmin() const { return bands.front()->min; }
  double getmax() const { return bands.back()->min; }
  int add();
  void insert(int index);
  void deleteAt(int index);
  void swap(int i, int j);
  void setType(const std::string& kind);
  std::string getdef() const;
  void setdef(const std::string& text);
  TColor getColour(double value) const;
  double getSize(double value) const;
  std::string getStyle(double value) const;
  std::string getStrStyle(const std::string& text) const;
  // one band per colour, from lowest to highest; a single colour makes one band at lowest
  void initRange(const std::vector<TColor>& colours, int32_t mode, double lowest, double highest);
  void TerrainColours(double top);
  void UKterraincolours();
  void DataSurface(double lowest, double highest);
  // one band's swatch (-1: the texts that match no band) into a box; swatches of styles are
  // drawn by the style previews
  void DrawBand(TCanvas& canvas, int index, const TRect& box, double ppmm);
  // the whole legend with its top left corner at (x, y)
  void DrawLegend(TCanvas& canvas, int x, int y, double ppmm);

private:
  // one band's style from the set drawn into a box, at a symbol size and colour (0 and -1
  // leave the style's own)
  void styleSwatch(TCanvas& canvas, const TRect& box, const std::string& style, double size, TColor colour,
                   double ppmm);
  // the band a value falls in and its fraction through the band; -1 below the first band
  int bandOf(double value, bool boundaryRule, double& fraction) const;
};
