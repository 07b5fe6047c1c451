// Texts of vector-file layers on a map view: a text whose height is metres on the ground
// (`TsimpleText`), a label of a fixed pixel size with its optional panel or badge
// (`TsimpleCaption`), and a text fitted along its own points (`TstretchText`).
//
// Justification codes: horizontal 0 left, 2 right, 6 centre, 32 along the object's line;
// vertical 0 top, 6 middle, 8 bottom (for a map text: the baseline on the point).
#pragma once
#include "geometry/r_base_coords.h"
#include "platform/p_types.h"
#include "services/r_base.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

class TCanvas;
class Tview;
class Tbm24;
class TStringList;
struct TFont;

// Characters spread evenly along a path of map points: two points a straight line, three an
// arc of the circle through them, four or more a smooth curve of cubic Bezier segments.
class TstretchText : public TObject {
public:
  TstretchText();
  ~TstretchText() override;
  const char* className() const override { return "TstretchText"; }
  const char* unitName() const override { return "r_text2"; }

  // the text along the points on the view's canvas; vjustify 0 tops on the path, 6 centred,
  // 8 bottoms on it (any other value as 0)
  void Draw(Tview& view, const Txyvalues& ctrlPts, double textHtM, int vjustify, const std::string& textStr);

  // ---- the curve
  void setXY(const Txyvalues& pts);
  xyrec getXY(double u);
  // the direction of the curve at u, radians counterclockwise from east
  double getDirection(double u);
  static xyrec GetBezier(const xyrec& p0, const xyrec& p1, const xyrec& p2, const xyrec& p3, double t);
  static double getBezierLength(const xyrec& p0, const xyrec& p1, const xyrec& p2, const xyrec& p3);

  // where the last drawing put each character: the point on the path (map metres) before
  // the justification moved it, and the rotation of its font (degrees counterclockwise)
  struct Tplaced {
    double x = 0, y = 0, angle = 0;
    std::string ch;
  };
  std::vector<Tplaced> placed;

  Txyvalues points;            // the points passed in
  Txyvalues ctrl;              // 3n - 2 control points
  Tdlist segLength;            // per Bezier segment
  double totalLength = 0;
  Tdlist fractions;            // cumulative fraction at the start of each segment, then 1
  Txyvalues samples;           // the curve at 101 parameters
  int lastSeg = 0;
  double lastT = 0;
};

class TsimpleText : public TObject {
public:
  TsimpleText();
  ~TsimpleText() override;
  const char* className() const override { return "TsimpleText"; }
  const char* unitName() const override { return "r_text2"; }

  void clear();

  // ---- properties; every write marks the font for rebuilding
  const std::string& fontname() const { return ffontname; }
  void setFontname(const std::string& value);
  bool bold() const { return fbold; }
  void setBold(bool value);
  bool italic() const { return fitalic; }
  void setItalic(bool value);
  double height() const { return fheight; }
  void setHeight(double metres);            // clears pixelHeight
  double mp() const { return fmp; }
  void setMp(double value);
  double ppmm() const { return fppmm; }
  void setPpmm(double value);
  double pixelHeight() const { return fpixelHeight; }
  void setPixelHeight(double pixels);       // clears height
  double orientation() const { return forientation; }
  void setOrientation(double degrees);      // counterclockwise on the screen
  TColor colour() const { return fcolour; }
  void setColour(TColor value);
  int hjustify() const { return fhjustify; }
  void setHjustify(int value);
  int vjustify() const { return fvjustify; }
  void setVjustify(int value);
  // a 3 x 3 grid: column (left, centre, right) x 3 + row (bottom, middle, top)
  void setAnchorPosition(int value);

  static constexpr int smallestHeight = 4;

  // ---- drawing
  void Draw(TCanvas& canvas, int x, int y, const std::string& text);
  void Draw(Tview& view, int x, int y, const std::string& text);
  void Draw(Tview& view, const Tpoints& screenPoints, const std::string& text);
  void Draw(Tview& view, const Txyvalues& mapPoints, const std::string& text);
  // the pixel box the text would take, empty when it would not be drawn
  TRect Bounds(TCanvas& canvas, int x, int y, const std::string& text);

  // the pixel height of the last preparation, and the reference point the last drawing used
  double currentPixelHeight() const { return fcurrentPx; }
  TPoint lastReference;

private:
  bool prepare(TCanvas& canvas);
  TPoint reference(int x, int y) const;
  std::string ffontname = "Arial";
  double fontFactor = 1;
  bool fbold = false, fitalic = false;
  double fheight = 5, fmp = 1, fppmm = 4, fpixelHeight = 0, forientation = 0;
  TColor fcolour = 0;
  int fhjustify = 0, fvjustify = 8;
  int fanchor = 4;
  bool changed = true;
  std::unique_ptr<TFont> font;
  double sina = 0, cosa = 1;
  double fcurrentPx = 0;
  std::unique_ptr<TstretchText> stretch;
};

class TsimpleCaption : public TqvObject {
public:
  TsimpleCaption();
  ~TsimpleCaption() override;
  const char* className() const override { return "TsimpleCaption"; }
  const char* unitName() const override { return "r_text2"; }

  std::string fontname = "Arial";
  std::unique_ptr<TStringList> lines;
  bool italic = false, bold = false;
  TColor colour = 0;
  double hectares = 0;
  int hjustify = 6, vjustify = 6;
  int sizePx = 8;
  int backType = 0;          // 0 text, 2 circle, 3 split circle, 4 panel, 5 panel with border
  int marginPercent = 30;
  TColor backColour = clWhite;
  int borderPx = 1;
  std::unique_ptr<Tbm24> scratch;

  void clear();
  // onto a 24-bit bitmap, the background at an opacity (percent)
  void Draw(Tbm24& bm, int x, int y, int opacity);
  void Draw(TCanvas& canvas, int x, int y);
  void Draw(TCanvas& canvas, const Tpoints& screenPoints);

  // the rows of the text block of the last drawing (first line's top, block height, pitch)
  int lastTop = 0, lastHeight = 0, lastPitch = 0;
  // the two texts of the last split circle
  std::string lastWhole, lastFraction;
  int lastFirstHeight = 0;   // the font height of a split circle's first line
  int lastWholeHeight = 0, lastFractionHeight = 0;   // and of its whole and hundredths hectares

private:
  void doDraw(TCanvas& canvas, Tbm24* target, int x, int y, int opacity);
  void drawBlock(TCanvas& canvas, Tbm24* target, int x, int y, int opacity, int margin);
  void drawBadge(TCanvas& canvas, Tbm24* target, int x, int y, int opacity);
};
