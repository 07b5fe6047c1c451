// The micro-style line drawer: a base strand with its back line and ends, centre, left and
// right strands, bands or rows of marks on either side and in the centre, and symbols along
// the line; strands at an opacity are drawn into a mask first and blended once.
#pragma once
#include "geometry/r_base_coords.h"
#include "platform/p_types.h"
#include "services/r_base.h"

#include <cstdint>
#include <memory>

class TCanvas;
class TbufferLite;
class TmicroStyle;
class TpolyClip;
class Ttrans;
class Tview;
struct TPen;
namespace r_fancyStyle {
class TLineData;
class TeffectData;
class TFancyLineData;
class TSymbolData;
class TlineEndData;
}

namespace r_style2 {

class TlineDraw : public TqvObject {
public:
  TlineDraw();
  ~TlineDraw() override;
  TlineDraw(const TlineDraw&) = delete;
  TlineDraw& operator=(const TlineDraw&) = delete;
  const char* className() const override { return "TlineDraw"; }
  const char* unitName() const override { return "r_style2"; }

  Tview* fview = nullptr;
  TmicroStyle* ms = nullptr;
  std::unique_ptr<TpolyClip> pc;
  std::unique_ptr<TbufferLite> buffer;
  std::unique_ptr<Ttrans> trans;
  TpolyPoints tempPt;
  bool asMetres = false;
  bool iscentre = false;
  bool ghost = false;
  int32_t intensity = 0;
  bool roundEnd = false;

  TPen solidpen(TColor colour, int width) const;
  TPen solidpenSquare(TColor colour, int width) const;
  TPen dashDotPen(TColor colour, int width, int dash, int dot, int gap) const;
  TPen dashDotDotPen(TColor colour, int width, int dash, int dot, int gap) const;
  double pxm() const;   // metres per pixel in use
  double pxd(double s) const;
  int px(double s) const;
  // without the view's magnification (effect and symbol spacings and widths)
  double pxd0(double s) const;
  TColor processColour(TColor c) const;

  // the pen of a strand's line type; false for a type that draws no line
  bool linePen(const r_fancyStyle::TLineData& ld, TColor colour, int width, TPen& pen) const;
  void doLine(TCanvas& canvas, const Tpoints& points, const r_fancyStyle::TLineData& ld, TColor colour, int width);
  void doLineEnd(TCanvas& canvas, int x1, int y1, int x2, int y2, int width, const r_fancyStyle::TlineEndData& end);
  void doDraw(const Tpoints& points, const r_fancyStyle::TLineData& ld);
  void doDraw(const Tpoints& points, int width, r_fancyStyle::TeffectData* ed, const r_fancyStyle::TLineData* ld,
              const r_fancyStyle::TFancyLineData* fld, TColor colour);
  void Draw(Tview& view, const Txyvalues& xy, const r_fancyStyle::TFancyLineData& style) { Draw(view, xy, false, style); }
  void Draw(Tview& view, const Txyvalues& xy, bool showVertices, const r_fancyStyle::TFancyLineData& style);
  void Draw(Tview& view, const Tpoints& points, const r_fancyStyle::TFancyLineData& style) {
    Draw(view, points, false, style);
  }
  void Draw(Tview& view, const Tpoints& points, bool showVertices, const r_fancyStyle::TFancyLineData& style);
  bool DrawBackground(Tview& view, const Txyvalues& xy, const r_fancyStyle::TFancyLineData& style);
  bool DrawBackground(Tview& view, const Tpoints& points, const r_fancyStyle::TFancyLineData& style);
  void doVertices(const Tpoints& points);
  void doEffect(TCanvas& canvas, const Tpoints& points, r_fancyStyle::TeffectData& ed, TColor colour, int width);
  void doSymbols(const Tpoints& points, const r_fancyStyle::TFancyLineData& style);

private:
  void drawBase(const Tpoints& points, const r_fancyStyle::TFancyLineData& style);
  void drawSymbol(int x, int y, const r_fancyStyle::TSymbolData& sd, double ca, double sa);
  Tpoints toPixels(const Txyvalues& xy) const;
};

}  // namespace r_style2
