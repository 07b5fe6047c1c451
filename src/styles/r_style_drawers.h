// The drawers of the style unit: each paints one feature on a canvas by one part of a style
// definition (a point symbol, a line strand, line ends and call-out arrows, a composite line,
// text, a caption with its panel, a polygon fill). The style manager owns one of each. Sizes
// are kept in pixels and colours resolved; `clear` returns a drawer to its defaults.
#pragma once
#include "geometry/r_base_coords.h"
#include "platform/p_types.h"
#include "services/r_base.h"
#include "styles/r_fancyStyle.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

class TCanvas;
class TDIBSection;
class TStringList;
class Ttrans;
class TbufferLite;
class Tstyledef;
class Tsymbol;
class Tview;
struct TFont;
namespace r_style {
class TeffectData;
class TLineData;
class TSymbolData;
class TFontData;
class TpanelData;
class TcaptionData;
class TlineEndData;
class TarrowData;
}

// The point-symbol drawer.
class TsymbolDraw : public TObject {
public:
  TsymbolDraw();
  ~TsymbolDraw() override;
  const char* className() const override { return "TsymbolDraw"; }
  const char* unitName() const override { return "r_style"; }

  std::unique_ptr<Ttrans> trans;
  Tstyledef* fsd = nullptr;
  std::string symbolType;
  std::string setname;
  Tsymbol* symb = nullptr;
  TColor colour = 0;
  double size = 0, spacing = 0, rotation = 0;
  TRect extent;
  int xi = 0, yi = 0;
  TCanvas* canvas = nullptr;

  // no symbol record, "solid circle", black, 4 millimetres in pixels
  void clear();
  // the symbol part of a style definition; none takes the manager's default symbol
  void load(r_style::TSymbolData* sd);
  // centred on (xi, yi), unrotated
  void Draw(TCanvas& canvas, int xi, int yi);
  // turned by the sine and cosine about (xi, yi)
  void Draw(TCanvas& canvas, int xi, int yi, double sine, double cosine);
};

// One patterned line strand.
class TSimplelineDraw : public TObject {
public:
  TSimplelineDraw();
  const char* className() const override { return "TSimplelineDraw"; }
  const char* unitName() const override { return "r_style"; }

  int32_t ftype = lineSolid;   // a TlineKind
  TCanvas* fcanvas = nullptr;
  TNotifyEvent onSymbol;
  bool hasSecondSymbol = false, isSecondSymbol = false;
  int symbolx = 0, symboly = 0;
  double symboldx = 0, symboldy = 0;
  double offset = 0;
  int steps = 0;
  std::vector<double> step;      // pattern elements in pixels: drawn at even indices, gaps at odd
  double patternRepeat = 0;
  int width = 1;
  double dot = 1, gap = 2, dash = 4, spacing = 0;
  TColor colour = 0, dotcolour = -1, backcolour = -1;
  int backwidth = 0;
  int32_t autocolour = 0;

  // a solid black strand 0.2 millimetres wide
  void clear();
  // the line type and the pattern it makes of the current dash, dot, gap and spacing
  void settype(int32_t code);
  // the line part of a style definition, whose unusable dash, dot, gap and spacing it repairs
  // in place; none leaves a strand of type "none"
  void load(r_style::TLineData* ld);
  // along a polyline of screen points
  void Draw(TCanvas& canvas, const std::vector<TPoint>& points);
  // along each figure of the canvas's current path
  void DrawPath(TCanvas& canvas);

private:
  void walk(TCanvas& canvas, const std::vector<TPoint>& points, int pass, bool hasDots);
};

class TlineDraw;

// The start or finish decoration of a composite line.
class TlineEnd : public TObject {
public:
  explicit TlineEnd(TlineDraw* owner);
  ~TlineEnd() override;
  const char* className() const override { return "TlineEnd"; }
  const char* unitName() const override { return "r_style"; }

  int32_t endType = endNone;   // a TlineEndKind
  double size = 0;
  std::unique_ptr<TDIBSection> bm;
  TRect bmbox, box;
  TlineDraw* line = nullptr;
  bool isStart = false;
  std::unique_ptr<Ttrans> trans;

  void clear() { endType = endNone; }
  // the line-end part of a style definition; none gives no decoration
  void load(r_style::TlineEndData* ed);
  // before the line: the casing round the end point (x1, y1), whose neighbour is (x2, y2)
  void PreDraw(TCanvas& canvas, int x1, int y1, int x2, int y2);
  // after the line: the filled decoration and the line's edge strands round it
  void Draw(TCanvas& canvas, int x1, int y1, int x2, int y2);
};

// The call-out arrow of a caption.
class TarrowDraw : public TObject {
public:
  TarrowDraw();
  ~TarrowDraw() override;
  const char* className() const override { return "TarrowDraw"; }
  const char* unitName() const override { return "r_style"; }

  std::unique_ptr<Ttrans> trans;   // made on first use
  bool curved = false;
  TColor colour = 0;
  double linewidth = 0.3, size = 2.0;   // millimetres
  int32_t tipType = tipSharpArrow;   // a TarrowTip

  // the arrow part of a style definition; none takes the manager's default arrow
  void load(r_style::TarrowData* ad);
  void clear() { load(nullptr); }
  // a straight arrow from the end point to the tip
  void Draw(TCanvas& canvas, int tipx, int tipy, int endx, int endy);
  // the shaft through the points and the head at the first point
  void Draw(TCanvas& canvas, const std::vector<TPoint>& points);
  // the head at (x, y), pointing away from (x2, y2)
  void arrowHead(TCanvas& canvas, int x, int y, int x2, int y2);
};

// The composite line's effects in a one-pixel pen (ticks and the like) write their marks into
// the canvas's raster while this is on, where its clip and transform let them; switched off
// each mark is a line drawn by the painter, as before. For comparing the two in tests and
// benchmarks.
void setEffectMarksHere(bool here);
bool effectMarksHereOn();

// A composite line: base, side and centre strands, symbols, ends and effects.
class TlineDraw : public TObject {
public:
  TlineDraw();
  ~TlineDraw() override;
  const char* className() const override { return "TlineDraw"; }
  const char* unitName() const override { return "r_style"; }

  TCanvas* canvas = nullptr;
  std::unique_ptr<Ttrans> trans;
  std::unique_ptr<TSimplelineDraw> base, left, right, centre;
  std::unique_ptr<TsymbolDraw> symbol1, symbol2;
  std::unique_ptr<TlineEnd> start, finish;
  std::unique_ptr<TbufferLite> buffer;
  std::unique_ptr<r_style::TeffectData> righteffect, lefteffect, centreeffect;
  int32_t symbolorientation = 0;

  void clear();
  // the line part of a style definition; none, or one without a line part, clears
  void load(Tstyledef* sd);
  // along screen points; a closed line gets no end decorations
  void Draw(TCanvas& canvas, const std::vector<TPoint>& points, bool closed);
  void doLineSymbol(TObject* sender);
  // one effect along the points, marks toward the right-hand side (the left side for isLeft)
  void Lineeffect(TCanvas& canvas, const std::vector<TPoint>& points, const r_style::TeffectData& effect,
                  int penWidth, TColor colour, bool isLeft, bool isCentre);
};

// Lines styled by their hierarchy level, through the manager's composite line.
class ThierarchyLines : public TObject {
public:
  ThierarchyLines();
  ~ThierarchyLines() override;
  const char* className() const override { return "ThierarchyLines"; }
  const char* unitName() const override { return "r_style"; }

  Tstyledef* styledef = nullptr;
  TlineDraw* line = nullptr;
  std::unique_ptr<TStringList> flist;

  void loadDefs(const TStringList& strings);
  void clear();
  // one line in the style of a hierarchy level, through the view onto its canvas
  void DrawHierarchicalLine(Tview& view, int level, const Txyvalues& points);
};

// Text of text objects and captions.
class TtextDraw : public TObject {
public:
  TtextDraw();
  ~TtextDraw() override;
  const char* className() const override { return "TtextDraw"; }
  const char* unitName() const override { return "r_style"; }

  TRect fextent, t;
  std::unique_ptr<TDIBSection> temp;   // made on first use
  int pass = 0;
  std::unique_ptr<Ttrans> trans;
  std::unique_ptr<TFont> oldFont;
  int strWidth = 0;
  bool isTextObject = false;
  std::string font;
  bool bold = false, italic = false, outline = false, underline = false, selected = false;
  TColor colour = 0;
  int32_t opacity = 100;
  TColor outlinecolour = 0;
  double outlinewidth = 3;
  int outlinePixelwidth = 0;
  int32_t effect = 0;
  // a drawer fresh from its constructor draws text at its full size with a visible outline
  // width, not at a size of 0 (every text a short line) before its first load or clear
  int32_t percentsize = 100;
  int32_t multiLineJustify = 0;
  double height = 3;
  TStringList* list = nullptr;

  void clear();
  // the font part of a style definition; none takes the manager's default font
  void load(r_style::TFontData* fd);
  // The full form: points are the anchor and, for turned or stretched text, the baseline;
  // rotation in radians; view and world points serve curved text; the clip box (may be
  // none) limits the saved background; maxgap limits letter spacing (per cent of the
  // height); justExtent only measures. True when the text is at least 4 pixels high.
  bool Draw(TCanvas& canvas, const std::vector<TPoint>& points, double textHeight, int hjustify, int vjustify,
            double rotation, const std::string& text, Tview* view, const TRect* clipBox, double maxgap,
            const Txyvalues* worldPoints, bool justExtent);
  // one anchor, centred both ways, unturned
  bool Draw(TCanvas& canvas, int x, int y, double textHeight, const std::string& text, const TRect* clipBox);
  // The earlier form, with the arguments of the full form: a stretched one-line text is
  // spread along the first segment by letter spacing rather than along a curve; `pass`
  // counts the passes drawn (halo, text, outline) and `strWidth` holds the unspread width.
  bool Draw_old(TCanvas& canvas, const std::vector<TPoint>& points, double textHeight, int hjustify, int vjustify,
                double rotation, const std::string& text, Tview* view, const TRect* clipBox, double maxgap,
                const Txyvalues* worldPoints, bool justExtent);

private:
  // what every line of one draw shares: the anchor in screen pixels, the turn in radians, the
  // horizontal justification code, the box the saved background is cut to (nil for none),
  // whether only the box is measured, and the text height in pixels
  struct LinePlace {
    int x0, y0;
    double rotation;
    int hjustify;
    const TRect* clipBox;
    bool justExtent;
    int h;
  };
  // one line with its baseline b pixels below the anchor and the block offset blockX
  void showLine(TCanvas& canvas, const LinePlace& where, double b, const std::string& line, double blockX);
  void halo(TCanvas& canvas, const std::function<void()>& outlinePath);
  void drawCurved(TCanvas& canvas, const std::string& text, int h, int vjustify, Tview& view,
                  const Txyvalues& worldPoints, double maxgap, bool justExtent);
};

// The background panel and call-out of a caption.
class TrectPanel : public TObject {
public:
  TrectPanel();
  ~TrectPanel() override;
  const char* className() const override { return "TrectPanel"; }
  const char* unitName() const override { return "r_style"; }

  std::unique_ptr<TSimplelineDraw> line;
  std::unique_ptr<TDIBSection> bm, sbm;
  TColor colour = clWhite;
  int32_t opacity = 60;
  int32_t arrowType = tipNone;         // a TarrowTip
  int32_t arrowPath = pathCurved;      // a TarrowPath
  int32_t backType = backRectangle;    // a TcaptionBack
  int vmargin = 0, hmargin = 0, tipsize = 0, shadow = 0;

  void clear();
  // the panel part of a caption; the call-out settings keep their values
  void load(r_style::TpanelData* pd);
  // the panel for a text box, turned by the rotation (radians) about its centre
  void Draw(TCanvas& canvas, const TRect& box, double rotation) { Draw(canvas, box, rotation, nullptr); }
  // with a call-out to the tip
  void Draw(TCanvas& canvas, const TRect& box, double rotation, const TPoint* tip);

private:
  // the panel itself; stage tells how far it got, for the error box
  void drawPanel(TCanvas& canvas, const TRect& box, double rotation, const TPoint* tip, Ttrans& trans,
                 std::vector<TPoint>& outline, std::string& stage);
};

// Feature captions.
class TcaptionDraw : public TObject {
public:
  TcaptionDraw();
  ~TcaptionDraw() override;
  const char* className() const override { return "TcaptionDraw"; }
  const char* unitName() const override { return "r_style"; }

  std::unique_ptr<TrectPanel> panel;
  std::unique_ptr<TtextDraw> text;
  std::unique_ptr<TsymbolDraw> symbol;
  std::unique_ptr<TarrowDraw> arrow;
  int32_t location = labelHorizontal;   // a TlineLabel
  int32_t hjustify = 0, vjustify = 0;
  bool justSymbol = false;
  std::unique_ptr<TStringList> list;
  std::unique_ptr<Ttrans> trans;

  // the caption's lines; an empty text or "just_symbol" makes a symbol-only caption
  void setcaption(const std::string& text);
  std::string getcaption() const;
  void load(r_style::TcaptionData* cd);
  // at the anchor; a tip x of -1000 means no call-out; returns the caption's box (empty when
  // nothing was placed)
  TRect draw(TCanvas& canvas, int xi, int yi) { return draw(canvas, xi, yi, -1000, 0, 0, 0, 0); }
  TRect draw(TCanvas& canvas, int xi, int yi, int tipx, int tipy) {
    return draw(canvas, xi, yi, tipx, tipy, 0, 0, 0);
  }
  TRect draw(TCanvas& canvas, int xi, int yi, int tipx, int tipy, double rotation, double offsety,
             double offsetpercent) {
    return place(canvas, {xi, yi}, {tipx, tipy}, rotation, offsety, offsetpercent, false);
  }
  TRect measure(TCanvas& canvas, int xi, int yi, int tipx, int tipy, double rotation, double offsety,
                double offsetpercent) {
    return place(canvas, {xi, yi}, {tipx, tipy}, rotation, offsety, offsetpercent, true);
  }

private:
  TRect place(TCanvas& canvas, TPoint anchor, TPoint tipAt, double rotation, double offsety, double offsetpercent,
              bool measuring);
};

// Polygon fills.
class TfillDraw : public TObject {
public:
  TfillDraw();
  ~TfillDraw() override;
  const char* className() const override { return "TfillDraw"; }
  const char* unitName() const override { return "r_style"; }

  Tview* view = nullptr;
  // the mask of the edge band: greys from black (no band) to white, laid by the blender as a
  // texture; a 24-bit picture with equal channels, as the platform's canvas paints 24-bit ones
  std::unique_ptr<TDIBSection> graybm;
  std::unique_ptr<Ttrans> tran;
  int32_t filltype = 0;
  TColor colour = 0;
  int32_t opacity = 60;
  std::unique_ptr<TSimplelineDraw> hatch1, hatch2;
  bool hassecondhatch = false;
  std::unique_ptr<TsymbolDraw> symbol1, symbol2;
  bool hassecondsymbol = false, symbolsspillout = false;
  std::unique_ptr<TDIBSection> bm1, bm2, bm1a, bm2a;
  double randomness = 0, dotsize = 0, dotsizerandomness = 0, dotspacing = 0;
  TColor dotcolour = 0;
  int32_t dottint = 100;
  TColor edgecolour = 0;
  int edgewidth = 0;
  int32_t edgeopacity = 10;
  bool edgegraded = false, edgeOut = false;
  const std::vector<TPoint>* pa = nullptr;
  const std::vector<int32_t>* pp = nullptr;
  Tstyledef* secondSD = nullptr;
  std::unique_ptr<TfillDraw> secondFd;
  // solid hatch lines one pixel wide are cut to the canvas's clip by its runs and written
  // into the raster; off, the painter draws and clips every line (the same pixels)
  bool directHatch = true;
  // symbols are laid by a plan of the tile made once: rows cut to the pixels the symbol
  // covers, and pixels it covers whole written as their final bytes; off, every pixel of the
  // square weighs its ground against the sums (the same bytes)
  bool plannedSymbols = true;
  // the perimeter's band is blended straight from its levels, the ring stepped into them;
  // off, its grey picture is made and laid as a texture (the same bytes)
  bool bandLevels = true;

  // a solid fill in the manager's default colour and opacity
  void clear();
  // the fill part of a style definition, or the manager's default fill
  void load(Tstyledef* sd);
  // fills the box (screen pixels); the caller has clipped the canvas to the polygon
  void Draw(TCanvas& canvas, const TRect& box);
  // the edge band along the rings (one count per ring; fewer than 2 counts: one ring)
  void DrawPerimeter(TCanvas& canvas, const std::vector<TPoint>& points, const std::vector<int32_t>& parts,
                     const TRect& box);
  void DrawPerimeter(TCanvas& canvas, const std::vector<TPoint>& points, const TRect& box) {
    DrawPerimeter(canvas, points, {}, box);
  }
  void DrawPerimeter(TCanvas& canvas, const TRect& box);

  // n / d for every n < 256 d with d up to 222 × 222 (a block of the symbol tile) as a multiply
  // and a shift: with m = ceil(2^40 / d) the error n (m d - 2^40) / 2^40 stays below one d-th
  struct TexactDivide {
    uint64_t m = 1;
    explicit TexactDivide(uint32_t d = 1) : m(((uint64_t{1} << 40) + d - 1) / d) {}
    uint32_t operator()(uint32_t n) const { return static_cast<uint32_t>((n * m) >> 40); }
  };
  // A symbol's tile shrunk to the square a placed symbol covers: per pixel of the square, how
  // many tile pixels its block holds, how many of them the symbol covers and their summed
  // blue, green and red. Laying it is a weighted sum with the pixel under it, so the tile is
  // drawn and shrunk once, not once per placed symbol.
  struct TshrunkTile {
    std::string symbolType, setname;
    const void* symb = nullptr;
    TColor colour = 0, ghostcolour = 0;
    double size = -1, rotation = 0;
    bool ghost = false, callback = false;
    int side = -1;                       // 2 × the half-side the counts were made for
    std::vector<uint32_t> count, covered, sum;
    // per pixel as laid: the ground's weight, the sums with half the count for rounding, and
    // the division by the count
    std::vector<uint32_t> ground, add;
    std::vector<TexactDivide> divide;
    // the plan: per pixel 0 (not covered), 1 (covered whole: its bytes are in whole), 2
    // (weighed against the ground) or 3 (weighed through its own table of the answers for
    // every shade of each channel, 768 bytes at slot: a tile with few pixels covered in part);
    // per row the columns [from, to) of its covered pixels
    std::vector<uint8_t> kind, whole, answers;
    std::vector<uint16_t> slot;
    std::vector<int> from, to;
  };

private:
  TshrunkTile shrunk[2];
  void makeTile(TsymbolDraw& symbol, TDIBSection& tile, TshrunkTile& t);
  void snap(TRect& box, double P, double rowPitch) const;
  // how the hatch lines lie in the box: the spacings of the first and second lines and
  // their sum P, in pixels; for diagonal hatching, where the runs of lines start and how
  // long each line is
  struct HatchLayout {
    double p1, p2, P;
    bool diagonal;
    double x0, y0, d;
  };
  void hatch(TCanvas& canvas, const TRect& box, const HatchLayout& layout);
  void lattice(TCanvas& canvas, TRect box, double P, double p2);
};
