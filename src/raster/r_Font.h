// The font manager: the installed fonts with their ids, the sans-serif font of the user
// interface, the proportions of each font measured once against Arial, and every text
// output of the program, placed by the visual height of capital letters rather than by the
// font's cell.
#pragma once
#include "platform/p_canvas.h"
#include "services/r_base.h"

#include <cstdint>
#include <memory>
#include <string>
#include <utility>
#include <vector>

class TStringList;
class TWinControl;

// Canvases count font sizes in points at this many pixels per inch: the program scales its
// sizes itself (design pixels at 96 DPI), so every canvas is a 96 DPI device.
constexpr int canvasPixelsPerInch = 96;
// The point size of a font as a whole number, from its pixel height.
int fontSizeOf(const TFont& font);
void setFontSize(TFont& font, int points);
// Takes the face, height, weight, slant and angle of a font made by `anglefont`, keeping the
// colour and the underline and strike-out styles, as selecting a font handle does.
void selectFont(TFont& target, const TFont& handle);

// The measurements of one font, per point of font size.
class TfontRec : public TObject {
public:
  const char* className() const override { return "TfontRec"; }
  const char* unitName() const override { return "r_Font"; }
  double top = 0;           // top of the capital "A" below the top of the text cell, reference pixels
  double baseline = 0;      // bottom of the capital "A" below the top of the cell, reference pixels
  double pttomm = 0;        // height of the capital "A" in millimetres
  double pttommLower = 0;   // height of the lower-case "m" in millimetres
  double height = 1;        // the font factor: Arial's capital height over this font's
};

// Colour and style (fsBold | fsItalic | ...) of one character of the next text output.
struct attRec {
  TColor colour = clBlack;
  uint8_t style = 0;
};

class TfontMan : public TObject {
public:
  TfontMan();
  ~TfontMan() override;
  const char* className() const override { return "TfontMan"; }
  const char* unitName() const override { return "r_Font"; }
  TfontMan(const TfontMan&) = delete;
  TfontMan& operator=(const TfontMan&) = delete;

  // ---- the list and the ids
  // installed font names, sorted; an entry's object is its TfontRec once measured
  const TStringList& fonts() const { return *ffonts; }
  const std::string& SansSerif() const { return fsans; }
  // the 4-byte id of a name: first character, 16-bit hash, last character
  static int32_t fontIdOf(const std::string& name);
  int32_t fontID(const std::string& fontname) const;
  std::string fontnameFromId(int32_t id) const;
  // the installed font for a requested name, with fallbacks
  std::string getFontName(const std::string& name) const;
  bool installed(const std::string& name) const;
  bool addTTF(const std::string& filename, const std::string& name);
  int CharactersInFont(TCanvas& canvas);
  // The symbol faces ("Wingdings", "Webdings") are not on this system: a code of theirs is
  // drawn as the Unicode character of symbolFace that looks like it. Answers the face and the
  // UTF-8 text to draw; the face itself with the code's own character when it is installed,
  // and false when it is neither installed nor has a stand-in (then the fallback face).
  bool symbolGlyph(const std::string& face, int code, std::string& fontname, std::string& text) const;
  // the stand-in character of a code of a symbol face, 0 when there is none
  static char32_t symbolStandIn(const std::string& face, int code);
  static constexpr const char* symbolFace = "DejaVu Sans";
  // every (face, code) pair that has a stand-in, for checks
  static std::vector<std::pair<std::string, int>> symbolCodes();

  // ---- measurement and sizes (mms: a visual height in millimetres)
  double fontfactor(const std::string& fontname, double& topgap, double& baseline, double& pttomm,
                    double& pttommLower);
  double fontfactor(const std::string& fontname, double& topgap);
  double fontfactor(const std::string& fontname);
  double fontsize(const std::string& fontname, double mms);
  int fontsizePx(const std::string& fontname, double mms);
  double fontsizemm(const std::string& fontname, double points);
  double MMtoPoints(const std::string& fontname);
  static double ppmm(TCanvas& canvas);
  int fontHeight(TCanvas& canvas, const std::string& fontname, double mms);
  int fontHeight(TCanvas& canvas, const std::string& fontname, double ppmm, double mms);
  int fontHeight(TCanvas& canvas, int visualHeight);
  // pixels from the base line to the top of the capitals of the canvas's font
  double VisualFontHeight(TCanvas& canvas);
  TCanvas& refCanvas(const std::string& fontname, int fontsize);
  int TextWidth(const std::string& fontname, int fontsize, const std::string& s);
  TSize TextExtent(const std::string& fontname, int fontsize, const std::string& s);

  // ---- font handles and spacing
  // a font of characters height pixels tall (em height), turned clockwise by angle10 tenths
  // of a degree; the name is cut before a blank and a bracketed note
  TFont anglefont(int height, int angle10, bool bold, bool italic, const std::string& font);
  void fontSpace(TCanvas& canvas, int percent);
  void spacing(TCanvas& canvas, int percent) { fontSpace(canvas, percent); }
  void DisableAntiAliasing(TFont& font);

  // ---- text placed at a point; all do nothing for an empty text
  void TopTextOut(TCanvas& canvas, int x, int y, const std::string& s);
  void TopTextOut(TCanvas& canvas, int x, int y, const std::string& s, TColor highLightColour);
  void TopTextOut(TCanvas& canvas, int x, int y, const std::string& s, TColor highLightColour, int highlightWidth);
  void BaseTextOut(TCanvas& canvas, int x, int y, const std::string& s, TColor highLightColour = clNone);
  void VCentredText(TCanvas& canvas, int x, int y, const std::string& text, TColor highlightcolour = clNone);
  void VCentredText(TCanvas& canvas, int x, int y1, int y2, const std::string& text);
  // the text from x, centred on the integer mean of y1 and y2 (the message boxes' form)
  void VCentredText(TCanvas& canvas, int x, const std::string& text, int y1, int y2) {
    VCentredText(canvas, x, y1, y2, text);
  }
  int TopMultiTextOut(TCanvas& canvas, int x, int y, const std::string& bartext);
  void drawVerticallyCentredText(TCanvas& canvas, const std::string& text, int x, int y, int hAlign);
  void drawCentredText(TCanvas& canvas, const std::string& text, int x, int y) {
    drawVerticallyCentredText(canvas, text, x, y, TA_CENTER);
  }
  void drawCharInBox(TCanvas& canvas, const std::string& ch, const std::string& fontname, const TRect& box,
                     double degrees = 0);
  void ShadowTopTextOut(TCanvas& canvas, int x, int y, const std::string& s);
  void StretchText(TCanvas& canvas, int x, int y, int width, const std::string& s);
  // the halo's pen width for a visual height h and a requested width (0 default, <0 wide)
  static int haloWidth(double h, int highlightWidth);

  // ---- captions beside a box
  void CaptionL(TCanvas& canvas, const TRect& box, const std::string& caption, TColor colour = clNone);
  void CaptionR(TCanvas& canvas, const TRect& box, const std::string& caption);
  void CaptionT(TCanvas& canvas, const TRect& box, const std::string& caption);
  void CaptionB(TCanvas& canvas, const TRect& box, const std::string& caption);
  // ---- captions beside a control (its bounds in its parent's coordinates)
  void CaptionL(TCanvas& canvas, TWinControl* c, const std::string& caption);
  void CaptionL(TCanvas& canvas, int yoffset, TWinControl* c, const std::string& caption);
  void CaptionL(TCanvas& canvas, TWinControl* c, const std::string& caption, TColor colour);
  void CaptionR(TCanvas& canvas, TWinControl* c, const std::string& caption);
  void CaptionR(TCanvas& canvas, TWinControl* c, const std::string& caption, TColor colour);
  void CaptionT(TCanvas& canvas, TWinControl* c, const std::string& caption);
  void CaptionT(TCanvas& canvas, TWinControl* c, const std::string& caption, TColor colour);
  void CaptionB(TCanvas& canvas, TWinControl* c, const std::string& caption);
  void CaptionLT(TCanvas& canvas, TWinControl* c, const std::string& caption, const std::string& caption2 = "",
                 TColor colour = clBlack);
  void CaptionLT(TCanvas& canvas, TWinControl* c, const std::string& caption, TColor colour) {
    CaptionLT(canvas, c, caption, "", colour);
  }
  static void refreshL(TWinControl* win, TWinControl* c);
  static void refreshR(TWinControl* win, TWinControl* c);
  static void InvalidateL(TWinControl* c);
  static void InvalidateR(TWinControl* c);

  // ---- layout and measuring
  int WordWrap(TCanvas& canvas, int x, int y, int width, const std::string& caption, bool drawit = true,
               double lineSpacing = 1.5);
  int BracketTextWidth(TCanvas& canvas, const std::string& text, const std::string& bracketText);
  void BracketText(TCanvas& canvas, int x, int y, const std::string& text, const std::string& bracketText);
  void VcentredBracketText(TCanvas& canvas, int x, int y, const std::string& text, const std::string& bracketText);
  TSize TextExtent(TCanvas& canvas, const std::string& s);
  // the ink box of s drawn at (x, y) with the canvas's alignment; the canvas shows nothing
  void TextExtent(TCanvas& canvas, int x, int y, const std::string& s, TRect& box);
  void TextExtent(TCanvas& canvas, int x, int y, const std::string& s, double rotation, TRect& box);
  static int align(TCanvas& canvas, int value);
  static void getJustify(TCanvas& canvas, int& hjustify, int& vjustify);

  // ---- text along a circle (bearings in radians, 0 up, clockwise) or at an angle
  void Arctext3(TCanvas& canvas, int cx, int cy, double radius, double angle, double gap, double maxAngularExtent,
                const std::string& s, bool invert);
  void ArcText(TCanvas& canvas, int cx, int cy, double radius, double angle, double gap, const std::string& s);
  void Arctext2(TCanvas& canvas, int cx, int cy, double radius, double angle, double gap, const std::string& s,
                bool invert);
  void ArcText(TCanvas& canvas, int cx, int cy, double radius, double angle, double gap, const std::string& s,
               bool invert);
  void Arctext(TCanvas& canvas, int cx, int cy, double radius, double angle, double gap, const std::string& s,
               const std::string& prefix, const std::string& prefixfont, bool invert = false);
  void Arctext(TCanvas& canvas, int cx, int cy, double radius, double angle, const std::vector<double>& gaps,
               const std::string& s, bool invert);
  void AngleText(TCanvas& canvas, int cx, int cy, int hjustify, int vjustify, double angle, double gapPercent,
                 const std::string& s);

  // ---- fields
  int dpi = canvasPixelsPerInch;   // of the reference bitmap at the last measurement
  bool opaque = false;             // text outputs paint their background
  bool includeLowerHt = false;
  std::vector<attRec> charAtt;     // per character, consumed by the next output of that length
  std::vector<int32_t> charsInFont;
  int32_t arialID = 0;
  int lastWordWrapWidth = 0;
  bool antiAlias = true;

private:
  TfontRec measure(const std::string& fontname);
  int indexOfFont(const std::string& name) const;
  void computeIds();
  void setBkMode(TCanvas& canvas) const;
  void doText(TCanvas& canvas, int x, int y, const std::string& s);
  void haloPath(TCanvas& canvas, int x, int y, const std::string& s, TColor colour, int width);
  // the box of the path that drawing s at (x, y) makes, empty when it makes none
  static TRect pathBox(TCanvas& canvas, int x, int y, const std::string& s);
  // the circle text runs along: its centre, radius and the bearing it is centred on (radians),
  // and whether it reads the other way round
  struct ArcPlace {
    int cx, cy;
    double radius, angle;
    bool invert;
  };
  // characters set before the text in a font of their own, each followed by gap pixels
  struct ArcPrefix {
    std::string text, font;
    int gap = 0;
  };
  void arcCharacters(TCanvas& canvas, const ArcPlace& arc, const std::vector<int>& gapPx, const std::string& s,
                     const ArcPrefix& before);
  // what the paragraphs of one word wrap share: the left edge and width in pixels, whether
  // the lines are drawn or only measured, and the line spacing as a factor of the font size
  struct WrapPlace {
    int x, width;
    bool drawit;
    double lineSpacing;
  };
  // one paragraph at y, which moves down past it; height grows by as much
  void wrapParagraph(TCanvas& canvas, const WrapPlace& at, int& y, const std::string& para, bool last, int& height);

  std::unique_ptr<TStringList> ffonts;
  std::vector<int32_t> ffontId;
  std::vector<std::unique_ptr<TfontRec>> recs_;   // owned measurements, referenced from the list
  std::string fsans;
  std::unique_ptr<TDIBSection> refbm;
};

extern std::unique_ptr<TfontMan> fontman;
