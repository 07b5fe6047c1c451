// The text engine of the micro-style engine: captions of text objects drawn or measured at a
// point with justification, rotation, spacing, outline and halo, stretched along a line or a
// curve through an object's points, and an object's points kept in step with its justification.
#pragma once
#include "geometry/r_base_coords.h"

#include <cstdint>
#include <memory>
#include <string>

class TCanvas;
class TDIBSection;
class TStringList;
class Tgob;
class Tsinuous;
class Ttrans;
class Tview;
namespace r_fancyStyle {
class TFontData;
}

class TtextMan {
public:
  TtextMan();
  ~TtextMan();
  TtextMan(const TtextMan&) = delete;
  TtextMan& operator=(const TtextMan&) = delete;

  std::unique_ptr<Ttrans> trans;
  std::unique_ptr<TDIBSection> refbm;
  std::unique_ptr<Tview> vw;
  std::unique_ptr<Tsinuous> sinuous;
  std::unique_ptr<TStringList> captions;
  int32_t projectVersion = 5;
  TRect textExtenti{0, 0, 0, 0};
  std::unique_ptr<r_fancyStyle::TFontData> fontData;

  // the object's justifications and the "text." codes of the list (none: the object's own)
  void LoadGobStyle(const Tgob& g, const Tpoints* externalStyle);
  // the caption with its anchor at pixel (x, y): height and outline width in pixels, extra
  // spacing between characters in percent of the height, rotation in degrees, a white halo
  // when withHalo is set; sets textExtenti
  void DrawText(TCanvas& canvas, int x, int y, int height, TColor colour, int spacePercent, int outlinewidth,
                double rotation, bool bold, bool italic, bool withHalo, const std::string& fontName,
                const std::string& caption);
  // textExtenti as DrawText would leave it, without drawing
  void MeasureText(TCanvas& canvas, int x, int y, int height, int spacePercent, double rotation, bool bold,
                   bool italic, const std::string& fontName, const std::string& caption);
  void MeasureText(Tview& view, Tgob& g, int spacePercent, bool bold, bool italic, const std::string& fontName);
  void UpdateTextBounds(Tgob& g);
  void DrawStretchText(Tview& view, Tgob& g, TColor colour, const std::string& fontName);
  void DrawCurvedText(Tview& view, Tgob& g);
  void drawChar(Tview& view, const std::string& ch, double x, double y, double h, double rotate);
  void checkTextJustify(int32_t oldJ, Tgob& g);

private:
  // how a caption is set, as DrawText takes it
  struct TtextLook {
    int height = 0;
    TColor colour = 0;
    int spacePercent = 0;
    int outlinewidth = 0;
    double rotation = 0;
    bool bold = false, italic = false, withHalo = false;
    std::string fontName;
  };
  void doText(TCanvas& canvas, int x, int y, const TtextLook& look, const std::string& caption, bool drawing);
  void doLines(TCanvas& canvas, int x, int y, const TtextLook& look, const std::string& caption, bool drawing);
  void rotatedExtent(int ax, int ay, double theta);
  void stretch(Tview& view, Tgob& g, bool curved);
};
