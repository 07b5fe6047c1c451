// The micro-style engine: draws drawing objects by the (code, value) list each carries, with
// their labels, previews of library styles and legend entries, and reads and writes the
// objects' style codes.
#pragma once
#include "geometry/r_base_coords.h"
#include "services/r_base.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

class TCanvas;
class TDIBSection;
class TStringList;
class Tgob;
class TgobArray;
class Tview;
class Ttrans;
class TpolyClip;
class TrgnMake;
class TBitOps;
class TmicroSymbols;
class TmicroLibrary;
class TmicroLibraryItem;
class TmicroArray;
class TtextMan;
namespace r_fancyStyle {
class TFancyStyleData;
}
namespace r_style2 {
class TlineDraw;
}

class TmicroStyle : public TqvObject {
public:
  explicit TmicroStyle(const std::string& filename);
  ~TmicroStyle() override;
  TmicroStyle(const TmicroStyle&) = delete;
  TmicroStyle& operator=(const TmicroStyle&) = delete;
  const char* className() const override { return "TmicroStyle"; }
  const char* unitName() const override { return "r_style2"; }

  std::string fname;
  std::unique_ptr<TDIBSection> previewBm;
  std::unique_ptr<Tgob> previewG;
  std::unique_ptr<Tview> previewV;
  TpolyClip* pc = nullptr;   // the line drawer's
  std::unique_ptr<TrgnMake> rm;   // traces a callout's outline; made on first use
  std::unique_ptr<r_fancyStyle::TFancyStyleData> fsd;
  std::unique_ptr<TmicroSymbols> fsymbols;
  std::unique_ptr<Ttrans> trans;
  bool useDefaultArrow = false;
  double lineX = 0, lineY = 0;
  std::unique_ptr<TStringList> capList;
  int32_t borderOption = 0;
  std::unique_ptr<TmicroLibrary> microLibrary;
  bool ghost = false;
  int32_t intensity = 0;
  bool showvertices = false;
  bool showBoundaries = true;
  bool wantBorders = true;
  bool readOnly = false;
  bool ovalPreview = false;
  std::unique_ptr<TBitOps> bo;
  TColor forcedColour = -1;
  TColor ghostColour = 14474460;
  std::unique_ptr<TtextMan> textMan;
  std::unique_ptr<r_style2::TlineDraw> lineDraw;
  bool lastLabelCircle = false;
  bool measureOnly = false;
  double lastFontHt = 0;
  int32_t lineLabelMode = 0;
  TPoint lastInx{0, 0};
  double labelOffsetXmm = 0, labelOffsetYmm = 0;
  // the two texts of the last split circle drawn (whole hectares, fraction)
  std::string lastCircleWhole, lastCircleFraction;

  // ---- style codes of objects
  void clear();
  int32_t defaultValue(int32_t code) const;
  int32_t getvalue(const Tgob& g, int32_t code) const;
  void setvalue(Tgob& g, int32_t code, int32_t value);
  void setValues(TgobArray& gobs, int32_t code, int32_t value);
  void setValues(TgobArray& gobs, int32_t code, const std::string& text);
  bool isVarious(TgobArray& gobs, int32_t code);
  bool isVarious(const TmicroArray& items, int32_t code) const;
  bool isEqual(const TmicroLibraryItem& item, const Tgob& g) const;
  bool isEqual(uint32_t uid, const Tgob& g) const;
  bool isEqual(const TmicroLibraryItem& item, const Tgob& g, int32_t code) const;
  bool isEqual(uint32_t uid, const Tgob& g, int32_t code) const;
  void restoreDefaults(const TmicroLibraryItem& item, Tgob& g) const;
  void restoreDefaults(uint32_t uid, Tgob& g) const;
  void restoreDefault(const TmicroLibraryItem& item, Tgob& g, int32_t code) const;
  void restoreDefault(uint32_t uid, Tgob& g, int32_t code) const;
  std::string getCaption(const Tgob& g) const;
  void inherit(const Tgob& source, Tgob& target) const;

  // ---- drawing
  TColor processColour(TColor c) const;
  // a style length (already ÷ 100) in pixels of the view; rounded, positive sizes at least 1
  int px(const Tview& v, double s) const;
  double pxd(const Tview& v, double s) const;
  void Draw(Tview& view, Tgob& g) { Draw(view, g, 0, nullptr); }
  void Draw(Tview& view, Tgob& g, bool selected) { Draw(view, g, selected ? 4 : 0, nullptr); }
  void Draw(Tview& view, Tgob& g, bool selected, const Tpoints* externalStyle) {
    Draw(view, g, selected ? 4 : 0, externalStyle);
  }
  void Draw(Tview& view, Tgob& g, int state, const Tpoints* externalStyle);
  bool DrawRoadBase(Tview&, Tgob&, const Tpoints* = nullptr) { return false; }
  void DrawPreview(TCanvas& canvas, const TRect& box, double ppmm, const TmicroLibraryItem& item) {
    DrawPreview(canvas, box, true, ppmm, item);
  }
  void DrawPreview(TCanvas& canvas, const TRect& box, bool erase, double ppmm, const TmicroLibraryItem& item);
  void DrawPreview(TCanvas& canvas, const TRect& box, int32_t obType, const Tpoints& codes, const std::string& label,
                   double ppmm, bool erase, int32_t borderType);

  // ---- labels
  double getLineLabelRotation(Tgob& g);
  void getLabelXY(Tview& view, Tgob& g, double& x, double& y, int lines, double fontHt);
  bool DrawLabel(Tview& view, Tgob& g, const std::string& caption, TRect& box) {
    return DrawLabel(view, g, caption, nullptr, box);
  }
  bool DrawLabel(Tview& view, Tgob& g, const std::string& caption, const Tpoints* externalStyle, TRect& box);
  bool DrawLabel(Tview& view, Tgob& g, const std::vector<std::string>& lines, TRect& box) {
    return DrawLabel(view, g, lines, nullptr, box);
  }
  bool DrawLabel(Tview& view, Tgob& g, const std::vector<std::string>& lines, const Tpoints* externalStyle,
                 TRect& box);
  TRect DrawCircleLabel(Tview& view, Tgob& g, const std::string& caption, double fontHtmm, bool split);
  // one label for doDrawLabel: its anchor (xi, yi), font height and justifications; the panel
  // behind it (backOption, its colour, opacity in percent, shadow offset, and margin in percent
  // of the font height); the arrow to the anchor moved by (arrowx, arrowy), its type, colour,
  // size and line width; the rotation in radians. Sizes are pixels.
  struct TlabelDrawing {
    int xi = 0, yi = 0;
    int fontHt = 0;
    int hJustify = 0, vJustify = 0;
    int backOption = 0;
    TColor backColour = clWhite;
    int opacity = 100;
    int shadow = 0, backMargin = 0;
    int arrowx = 0, arrowy = 0;
    int arrowType = 0;
    TColor arrowColour = clBlack;
    int arrowSize = 0, arrowLinewidth = 0;
    double rotation = 0;
  };
  TRect doDrawLabel(TDIBSection& bm, const TRect& clipBox, TlabelDrawing label, const std::vector<std::string>& lines,
                    Tgob* g);
  void doDrawArrow(TDIBSection& bm, int x, int y, int tipx, int tipy, int arrowType, TColor arrowColour,
                   int arrowSize, int arrowLinewidth, const std::vector<TPoint>* exclude);

  // ---- legends
  int DrawlegendTitle(TCanvas& canvas, int leftx, int topy, TmicroLibrary& ml, double ppmm);
  int measureLegendTitle(TmicroLibrary& ml, double ppmm);
  void DrawLegendItem(TCanvas& canvas, int leftx, int topy, TmicroLibrary& ml, int index, double ppmm) {
    DrawLegendItem(canvas, leftx, topy, ml, index, ppmm, true);
  }
  void DrawLegendItem(TCanvas& canvas, int leftx, int topy, TmicroLibrary& ml, int index, double ppmm, bool erase);
  int LegendItemMinHeight(TCanvas& canvas, TmicroLibrary& ml, int index, double ppmm);
  int ScreenLegendItemHeight(TCanvas& canvas, int notesWidth, const TmicroLibraryItem* item);
  void DrawScreenLegendItem(TCanvas& canvas, const TRect& box, int width, bool selected, bool current,
                            const TmicroLibraryItem& item);

private:
  void drawPolygon(Tview& view, Tgob& g);
  void drawText(Tview& view, Tgob& g, const Tpoints* externalStyle);
  void drawPoint(Tview& view, Tgob& g);
};
