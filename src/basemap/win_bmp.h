// A raster of 1, 8 or 24 bits a pixel with its own drawing context, as the warping uses it
// (24-bit) to shrink a source picture before the parallelogram copies, with direct pixel
// access, copies to other contexts, transparent drawing, blending, fading, masks, per-pixel
// walks and BMP transfer.
//
// 24-bit pixels live in the drawing context's raster. 1-bit and 8-bit pixels live in rows
// laid out as in a BMP file (bottom-up, 1-bit pixels eight to a byte with the leftmost in the
// highest bit); the platform's painter has no such target, so once the drawing context or the
// raster is asked for, a 24-bit picture of the pixels holds them, pixel reads and writes go to
// it, and the rows are brought up to date from it whenever they are read as memory.
#pragma once
#include "basemap/a_base.h"
#include "platform/p_types.h"
#include "raster/r_ColourBase.h"

#include "services/r_base.h"

#include <functional>
#include <memory>
#include <string>
#include <vector>

class TCanvas;
class TDIBSection;
class TRgn;
class TMemoryStream;

class Tbmp : public TObject {
public:
  const char* className() const override { return "Tbmp"; }
  const char* unitName() const override { return "win_bmp"; }
  using TpixelEvent = std::function<void(Tbmp* sender)>;

  Tbmp();                                 // 24-bit, 50 × 50
  Tbmp(int width, int height);            // 24-bit
  explicit Tbmp(const std::string& filename);
  // a 1-bit bitmap (all black) and an 8-bit one of the 256 greys (all 0)
  static std::unique_ptr<Tbmp> createMono(int width, int height);
  static std::unique_ptr<Tbmp> create8bit(int width, int height);
  // a bitmap resource of the program (a picture in its resources folder), copied in; an empty
  // bitmap when there is none. (There is no form from a bitmap handle: the platform has no
  // handles of the window system's bitmaps to copy from.)
  static std::unique_ptr<Tbmp> createFromResource(const std::string& resourcename);
  ~Tbmp() override;
  Tbmp(const Tbmp&) = delete;
  Tbmp& operator=(const Tbmp&) = delete;

  // the pixel being handed to a per-pixel event, its colour and its place along a line
  int sCol = 0, sRow = 0;
  Tbgr sBgr;
  double sU = 0;
  int pxCnt = 0;                          // pixel reads that found a pixel
  bool whitefirst = false;                // 1-bit: palette entry 0 is white (files made elsewhere)
  bool isGrey = false;                    // 8-bit: the palette is the 256 greys

  // rebuilt at the new size, the old pixels not kept; nothing for sizes of 0 or less or the
  // same size
  void resize(int width, int height);
  TCanvas& dc();
  // the 24-bit picture of the pixels (for 1-bit and 8-bit bitmaps it holds them from now on)
  TDIBSection& raster();
  int width() const { return fwidth; }
  int height() const { return fheight; }
  int depth() const { return fdepth; }
  // bytes per row as the bitmap's own depth lays them out, a multiple of 4
  int rowLength() const { return rowL; }
  // the palette of a 1-bit or 8-bit bitmap, index by index
  const std::vector<Tbgr>& palette() const { return pal; }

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
  // Any depth; black outside. A 1-bit pixel is written white when the blue byte is 255, a
  // grey 8-bit one takes the red byte as its level, a palette 8-bit one the nearest entry.
  Tbgr getPx(int col, int row);
  void setPx(int col, int row, Tbgr c);
  // the palette index of an 8-bit pixel; 0 outside or for other depths
  uint8_t getPx8(int col, int row);
  void setPx8(int col, int row, uint8_t index);
  // 1-bit pixels by colour, whichever palette entry is white
  bool isWhite(int col, int row);
  void setWhite(int col, int row, bool white);
  TColor getPxi(int col, int row) { Tbgr c = getPx(col, row); return rgb(c.red, c.green, c.blue); }
  void setPxi(int col, int row, TColor c) { setPx(col, row, bgr(c)); }
  // the four neighbours weighted by the fractions; black outside
  Tbgr getPxd(double col, double row);
  // The first byte of a row (row 0 at the top) in the bitmap's own depth; nothing outside.
  // For 1-bit and 8-bit bitmaps whose picture holds the pixels the row is brought up to date
  // from it, and bytes written there count only until the picture is next drawn or written.
  uint8_t* getLine(int row);

  // one pixel faded toward a colour (100 replaces it)
  void blend(int col, int row, Tbgr source, int percent);
  // the picture (or the part under the clip box) laid on a context at a constant opacity
  void blend(TCanvas& target, int x, int y, int percent);
  void blend(TCanvas& target, int x, int y, int percent, const TRect& clipBox);
  // this picture placed at (x, y) of another, each covered pixel faded from this picture's
  // colour toward the target's by the percentage; with a 1-bit mask of this picture's size,
  // only where the mask is white
  void blend(Tbmp& target, int x, int y, int percent, Tbmp* monoMask = nullptr);
  // every pixel faded toward white, and greyed when asked; with a 1-bit mask, only where the
  // mask is white
  void fade(int percent, bool makeGrey) { fade(percent, nullptr, makeGrey); }
  void fade(int percent, Tbmp* monoMask, bool makeGrey);
  // a new 1-bit bitmap of this size, white where the colour differs from the given one
  void makeMask(TColor transparentColour, std::unique_ptr<Tbmp>& mask);

  // the pixels of a polygon (several parts by their point counts, alternate filling) handed
  // to onPixel and written back unless it set sCol negative
  void ProcessRgn(const std::vector<TPoint>& points, const std::vector<int>& parts, const TpixelEvent& onPixel);
  // the same for the pixels of a region that lie in the bitmap
  void ProcessRgn(const TRgn& r, const TpixelEvent& onPixel);
  // the pixels of a line along its longer axis, sU running from 0 to 1
  void processLine(int x1, int y1, int x2, int y2, const TpixelEvent& onPixel);

  // 1-bit and 8-bit BMP files keep their depth and palette; other images read as 24-bit.
  // False, the bitmap unchanged, when the data is not a readable image.
  bool loadfromfile(const std::string& filename);
  bool loadFromMem(TMemoryStream& mem);
  // a BMP of the bitmap's depth, with its own palette
  bool saveToMem(TMemoryStream& mem);
  bool savetofile(const std::string& filename);
  bool saveToClipboard();

private:
  explicit Tbmp(int depth, int width, int height);
  void build(int width, int height);
  enum class TbmpRead { read, broken, other };
  TbmpRead loadBmp(const uint8_t* data, size_t size);
  void take24(const TDIBSection& d);
  // 1-bit and 8-bit: the palette index of a pixel, from the rows or from the picture
  int indexAt(int col, int row) const;
  void setIndex(int col, int row, int index);
  int indexOf(Tbgr c) const;                 // the index a written colour takes
  int indexOfDrawn(const uint8_t* p) const;  // the index a colour painted on the picture stands for
  void pack();                               // the picture into the rows
  int whiteIndex() const { return whitefirst ? 0 : 1; }

  int fdepth = 24, fwidth = 0, fheight = 0, rowL = 0;
  std::vector<Tbgr> pal;
  size_t palEntries = 0;                     // the palette's own entries (pal reads black past them)
  std::vector<uint8_t> bits;                 // 1-bit and 8-bit rows, bottom-up
  bool pictureHolds = false;                 // 1-bit and 8-bit: fbm holds the pixels
  std::unique_ptr<TDIBSection> fbm;
};
