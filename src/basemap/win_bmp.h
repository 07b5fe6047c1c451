// A 24-bit raster with its own drawing context, as the warping uses it to shrink a source
// picture before the parallelogram copies, with direct pixel access, copies to other
// contexts, transparent drawing, blending, fading, per-pixel walks and BMP transfer.
#pragma once
#include "platform/p_types.h"
#include "raster/r_ColourBase.h"

#include <functional>
#include <memory>
#include <string>
#include <vector>

class TCanvas;
class TDIBSection;
class TMemoryStream;

class Tbmp {
public:
  using TpixelEvent = std::function<void(Tbmp* sender)>;

  Tbmp();                                 // 50 × 50
  Tbmp(int width, int height);
  explicit Tbmp(const std::string& filename);
  ~Tbmp();
  Tbmp(const Tbmp&) = delete;
  Tbmp& operator=(const Tbmp&) = delete;

  // the pixel being handed to a per-pixel event, its colour and its place along a line
  int sCol = 0, sRow = 0;
  Tbgr sBgr;
  double sU = 0;
  int pxCnt = 0;                          // pixel reads that found a pixel

  // rebuilt at the new size, the old pixels not kept; nothing for sizes of 0 or less or the
  // same size
  void resize(int width, int height);
  TCanvas& dc();
  TDIBSection& raster() { return *fbm; }
  int width() const;
  int height() const;
  int rowLength() const;

  void fillblack(const TRect& box);
  void fillblack();
  void fillwhite();
  // a rectangle copied to (leftx, topy) of a context, or to its own place there with its
  // right and bottom edges included
  void drawBox(const TRect& source, TCanvas& target, int leftx, int topy);
  void drawBox(const TRect& source, TCanvas& target);
  void draw(TCanvas& target, int x, int y);
  void draw(TCanvas& target, int x, int y, double multiplier);
  void draw(TCanvas& target, const TRect& box);
  // stretched into the box with one colour left transparent
  void draw(TCanvas& target, const TRect& box, TColor transparentColour);
  // every pixel of the box (or the whole picture) whose colour differs is handed to onPixel
  void DrawTransparent(const TRect& box, TColor transColour, const TpixelEvent& onPixel);
  void DrawTransparent(TColor transColour, const TpixelEvent& onPixel);
  // every pixel not of the colour copied into another picture at (left, top), blended with
  // what lies there when the opacity is below 100
  void drawTransparent(Tbmp& target, TColor transColour, int left, int top, int opacity);

  bool inView(int col, int row) const { return col >= 0 && row >= 0 && col < width() && row < height(); }
  bool getPxRGB(int col, int row, uint8_t& r, uint8_t& g, uint8_t& b);
  void setPxRGB(int col, int row, uint8_t r, uint8_t g, uint8_t b);
  // black outside
  Tbgr getPx(int col, int row);
  void setPx(int col, int row, Tbgr c);
  TColor getPxi(int col, int row) { Tbgr c = getPx(col, row); return RGB(c.red, c.green, c.blue); }
  void setPxi(int col, int row, TColor c) { setPx(col, row, Tbgr{uint8_t(GetBValue(c)), uint8_t(GetGValue(c)), uint8_t(GetRValue(c))}); }
  // the four neighbours weighted by the fractions; black outside
  Tbgr getPxd(double col, double row);
  // the first byte of a row, row 0 at the top
  uint8_t* getLine(int row);

  // one pixel faded toward a colour (100 replaces it)
  void blend(int col, int row, Tbgr source, int percent);
  // the picture (or the part under the clip box) laid on a context at a constant opacity
  void blend(TCanvas& target, int x, int y, int percent);
  void blend(TCanvas& target, int x, int y, int percent, const TRect& clipBox);
  // this picture placed at (x, y) of another, each covered pixel faded from this picture's
  // colour toward the target's by the percentage
  void blend(Tbmp& target, int x, int y, int percent);
  // every pixel faded toward white, and greyed when asked
  void fade(int percent, bool makeGrey);

  // the pixels of a polygon (several parts by their point counts, alternate filling) handed
  // to onPixel and written back unless it set sCol negative
  void ProcessRgn(const std::vector<TPoint>& points, const std::vector<int>& parts, const TpixelEvent& onPixel);
  // the pixels of a line along its longer axis, sU running from 0 to 1
  void processLine(int x1, int y1, int x2, int y2, const TpixelEvent& onPixel);

  bool loadfromfile(const std::string& filename);
  bool loadFromMem(TMemoryStream& mem);
  bool saveToMem(TMemoryStream& mem);
  bool savetofile(const std::string& filename);
  bool saveToClipboard();

private:
  std::unique_ptr<TDIBSection> fbm;
};
