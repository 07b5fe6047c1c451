// The style library: colours with tints and their names, the style manager `styleman` with
// its defaults, pixel sizes and vocabularies, vector symbols, the parts of a style definition,
// style definitions and records, and the schema of style property keys.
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

class TStringList;
class TDIBSection;
class TCanvas;
class TWinControl;
class Tblend;
class Ttrans;
class TrgnMake;
class TRgn;
class Tstyledef;
class Tstylesetrec;
class TsymbolDraw;
class TlineDraw;
class TtextDraw;
class TcaptionDraw;
class TfillDraw;
class ThierarchyLines;
class TrawBitmap24;
class TQVini;
class Tview;
class TcolourRange;

// ---------------------------------------------------------------- tinted colours

// A colour and its tint: the percentage by which it is painted from white (100 the colour).
class Tcolour : public TObject {
public:
  Tcolour() { clear(); }
  const char* className() const override { return "Tcolour"; }
  const char* unitName() const override { return "r_style"; }

  TColor base = 0;   // -1 no colour
  int32_t tint = 100;

  void clear() { base = 0, tint = 100; }
  void assign(const Tcolour& other) { base = other.base, tint = other.tint; }
  void setColour(TColor colour, int32_t t) { base = colour, tint = t; }
  void setcol(TColor colour) { base = colour, tint = 100; }
  TColor gettint(int32_t t) const;
  TColor getcol() const { return gettint(tint); }
  std::string getS() const;
  void setS(const std::string& text);
};

// the colour painted for a base colour at a tint (clamped to 0..100); -1 for no colour
TColor tintedColour(TColor base, int32_t tint);

// ---------------------------------------------------------------- vector symbols

class Tsymbol;
class TsymbolMan;

// element kinds of vector symbols
constexpr int32_t veNone = -1, veLine = 0, vePolygon = 1, veText = 3, veCircle = 4, veRectangle = 6,
                  veEllipse = 7, veSymbol = 8, veImage = 9;

class Telement : public TObject {
public:
  Telement() { clear(); }
  const char* className() const override { return "Telement"; }
  const char* unitName() const override { return "r_style"; }

  int32_t index = 0;
  Tsymbol* parent = nullptr;
  int32_t obType = veNone;
  // points of lines and polygons in parts; for box kinds one part with the two corners
  TpolyXyValues xy;
  double size = 10;
  double width = 200, height = 200;
  double cx = 0, cy = 0;
  double frotation = 0;
  int32_t repeats = 1;
  std::string text;
  std::string fontname = "Arial";
  double fontsize = 100;
  bool bold = false, italic = false, underline = false, outline = false;
  int32_t outlinewidth = 5;
  bool transparent = false;
  bool HalfTones = true;
  TColor linec = -1, fillc = -1, fontc = -1, symbolc = -1, tranc = -1;
  int32_t linet = 100, fillt = 100, fontt = 100, symbolt = 100, trant = 100;
  TColor linecolour = -1, fillcolour = -1, fontcolour = -1, symbolcolour = -1, transparentColour = -1;
  std::string symbolName;
  std::string bitmapfile;
  TrawBitmap24* bm = nullptr;   // lent by a style set

  void clear();
  void assign(const Telement& e);
  double rotation() const { return frotation; }
  void setRotation(double radians);
  void rotate(double a);
  void getboundingbox(double& x1, double& y1, double& x2, double& y2);
  void setboundingbox(double x1, double y1, double x2, double y2, double fixedx, double fixedy);
  void setboundingbox(double x1, double y1, double x2, double y2) { setboundingbox(x1, y1, x2, y2, x1, y1); }
  std::string definition() const;
  void setDefinition(const std::string& text);
  // the comma form of the table of basic symbols
  void setCommaDefinition(const std::string& text);
  void setproperty(const std::string& key, const std::string& value);
};

class Tsymbol : public TObject {
public:
  Tsymbol() = default;
  ~Tsymbol() override;
  Tsymbol(const Tsymbol&) = delete;
  Tsymbol& operator=(const Tsymbol&) = delete;
  const char* className() const override { return "Tsymbol"; }
  const char* unitName() const override { return "r_style"; }

  std::string fname;
  int32_t uid = 0;
  Tstylesetrec* ssr = nullptr;
  std::vector<std::unique_ptr<Telement>> elements;
  TColor colourc = -1;
  int32_t colourt = 100;
  double anchorx = 0, anchory = 0;
  std::string description;
  bool bold = false, italic = false;
  std::string fontname, ch;
  TrawBitmap24* bm = nullptr;   // lent
  bool transparent = false;
  std::string preview;          // the preview picture's JPEG bytes; copied, not drawn here

  const std::string& name() const { return fname; }
  void setName(const std::string& n) { fname = n; }
  int count() const { return static_cast<int>(elements.size()); }
  Telement* element(int i) const { return elements.at(static_cast<size_t>(i)).get(); }
  void clear();
  int add();
  int duplicate(const Telement& ele);
  void deleteAt(int index);
  int indexof(const Telement* ele) const;
  void Swap(int a, int b);
  bool containsSymbols() const;
  bool containsBitmaps() const;
  std::string symbolRefs() const;
  void assign(const Tsymbol& source);
  std::string definition();
  void setDefinition(const std::string& text);
  void setProperty(const std::string& key, const std::string& value);

private:
  void setCount(int n);
  int countLimit_ = -1;   // while a definition is written: the element lines it holds
};

// ---------------------------------------------------------------- fill kinds

// The kinds of fill a fill part draws (`filltype`), by the number style files store for them;
// the words are the names the style text uses. The numbers never change.
enum TfillKind : int32_t {
  fillEmpty = 0,                   // "empty": no fill, the edge alone
  fillSolid = 1,                   // "solid"
  fillLeftHatch = 2,               // "left hatch"
  fillRightHatch = 3,              // "right hatch"
  fillDiamondHatch = 4,            // "diamond hatch": left and right hatch together
  fillVerticalHatch = 5,           // "vertical hatch"
  fillHorizontalHatch = 6,         // "horizontal hatch"
  fillCrossHatch = 7,              // "cross hatch": vertical and horizontal together
  fillOffsetHorizontalHatch = 8,   // "offset horizontal hatch": every other row shifted
  fillSymbols = 9,                 // "symbols"
  fillDots = 10,                   // "dots"
  fillBitmap = 11,                 // "bitmap"
};

// ---------------------------------------------------------------- style definition parts

namespace r_style {

class TLineData;
class TSymbolData;

class TLineData : public TObject {
public:
  explicit TLineData(Tstyledef* owner);
  const char* className() const override { return "TLineData"; }
  const char* unitName() const override { return "r_style"; }
  Tstyledef* fsd = nullptr;
  int32_t linetype = lineSolid;   // a TlineKind
  TColor colour = 0;
  int32_t tint = 100;
  double width = 0.2, dot = 0.5, dash = 2, gap = 1, spacing = 3;
  bool withBackLine = false;
  TColor dotcolour = -1;
  int32_t dottint = 100;
  TColor backcolour = 0;
  int32_t backtint = 100;
  double backextrawidth = 0;
  int32_t autocolour = 0;
  void clear();
  void setProperty(const std::string& key, const std::string& value);
  void slideProperty(const std::string& key, double value, double percent);
  void properties(const std::string& parent, TStringList& list, int32_t parentCode);
};

class TeffectData : public TObject {
public:
  explicit TeffectData(Tstyledef* owner = nullptr);
  const char* className() const override { return "TeffectData"; }
  const char* unitName() const override { return "r_style"; }
  Tstyledef* fsd = nullptr;
  int32_t effectType = effectNone;   // a TlineEffect
  std::string colourStr = "0";
  double width = 6, spacing = 10;
  int32_t randomwidth = 0, randomspacing = 0;
  void clear();
  void assign(const TeffectData* source);
  void setProperty(const std::string& key, const std::string& value);
  void slideProperty(const std::string& key, double value, double percent);
  void properties(const std::string& parent, TStringList& list, int32_t parentCode);
};

class TSymbolData : public TObject {
public:
  explicit TSymbolData(Tstyledef* owner);
  ~TSymbolData() override;
  const char* className() const override { return "TSymbolData"; }
  const char* unitName() const override { return "r_style"; }
  Tstyledef* fsd = nullptr;
  std::string symbolType;
  std::string symbolset;
  Tstylesetrec* ssr = nullptr;
  std::unique_ptr<Tsymbol> symb;
  std::string fontname = "Arial", ch = " ";
  std::string filename;
  TrawBitmap24* bm = nullptr;
  TColor colour = 0;
  int32_t tint = 100;
  bool transparent = true;
  double size = 4, rotation = 0, spacing = 5;
  bool bold = false, italic = false;
  void clear();
  void setProperty(const std::string& key, const std::string& value);
  void slideProperty(const std::string& key, double value, double percent);
  void properties(const std::string& parent, TStringList& list, int32_t parentCode);
};

class TFontData : public TObject {
public:
  explicit TFontData(Tstyledef* owner);
  const char* className() const override { return "TFontData"; }
  const char* unitName() const override { return "r_style"; }
  Tstyledef* fsd = nullptr;
  std::string font = "Arial";
  bool bold = false, italic = false, outline = false, underline = false;
  TColor colour = 0;
  int32_t tint = 100;
  int32_t opacity = 100;
  TColor outlinecolour = 0;
  int32_t outlinetint = 100;
  double outlinewidth = 3;
  double height = 2;
  int32_t hJustify = 0, vjustify = 0;
  int32_t percentSize = 100;
  int32_t effect = 0;
  void clear();
  void assign(const TFontData& source);
  void setProperty(const std::string& key, const std::string& value);
  void slideProperty(const std::string& key, double value, double percent);
  void properties(const std::string& parent, TStringList& list, int32_t parentCode);
};

class TpanelData : public TObject {
public:
  explicit TpanelData(Tstyledef* owner);
  ~TpanelData() override;
  const char* className() const override { return "TpanelData"; }
  const char* unitName() const override { return "r_style"; }
  Tstyledef* fsd = nullptr;
  int32_t backType = backRectangle;   // a TcaptionBack
  TColor colour = clWhite;
  int32_t tint = 100;
  int32_t opacity = 100;
  double shadow = 0, vmargin = 0.8, hmargin = 1.5;
  std::unique_ptr<TLineData> linedata;
  void clear();
  void setProperty(const std::string& key, const std::string& value);
  void slideProperty(const std::string& key, double value, double percent);
  void properties(const std::string& parent, TStringList& list, int32_t parentCode);
};

class TarrowData : public TObject {
public:
  explicit TarrowData(Tstyledef* owner);
  const char* className() const override { return "TarrowData"; }
  const char* unitName() const override { return "r_style"; }
  Tstyledef* fsd = nullptr;
  int32_t tipType = tipSharpArrow;   // a TarrowTip
  TColor colour = 0;
  bool curved = false;
  double linewidth = 0.4, size = 3;
  void clear();
  void setProperty(const std::string& key, const std::string& value);
  void properties(const std::string& parent, TStringList& list, int32_t parentCode);
};

class TcaptionData : public TObject {
public:
  explicit TcaptionData(Tstyledef* owner);
  ~TcaptionData() override;
  const char* className() const override { return "TcaptionData"; }
  const char* unitName() const override { return "r_style"; }
  Tstyledef* fsd = nullptr;
  std::unique_ptr<TFontData> font;
  std::unique_ptr<TpanelData> panel;
  std::unique_ptr<TSymbolData> symbol;
  std::unique_ptr<TarrowData> arrow;
  int32_t location = labelHorizontal;   // a TlineLabel
  double lineJustify = 50, rotation = 0;
  double labeloffsetX = 0, labelOffsetY = 0, pointLabelOffsetY = -8;
  void clear();
  void setProperty(const std::string& key, const std::string& value);
  void slideProperty(const std::string& key, double value, double percent);
  void properties(const std::string& parent, TStringList& list, int32_t parentCode);

private:
  void setOwnProperty(const std::string& key, const std::string& value);
  TFontData& fontPart();
  TpanelData& panelPart();
};

class TFillData : public TObject {
public:
  explicit TFillData(Tstyledef* owner);
  ~TFillData() override;
  const char* className() const override { return "TFillData"; }
  const char* unitName() const override { return "r_style"; }
  Tstyledef* fsd = nullptr;
  int32_t filltype = fillSolid;
  TColor colour = 0;
  int32_t tint = 100;
  int32_t opacity = 60;
  double randomness = 0;
  TColor dotcolour = 0;
  int32_t dottint = 100;
  double dotsize = 0.3, dotspacing = 1, dotsizerandomness = 0, dotspacerandomness = 0;
  TColor edgecolour = RGB(0, 255, 0);
  int32_t edgetint = 100;
  double edgewidth = 0;
  int32_t edgeopacity = 10;
  bool edgegraded = false, edgeout = false;
  bool hassecondhatch = false, hassecondsymbol = false, symbolsspillout = false;
  std::unique_ptr<TLineData> hatch, hatch2;
  std::unique_ptr<TSymbolData> symbol, symbol2;
  std::unique_ptr<TDIBSection> tile;
  std::string secondfill;
  std::unique_ptr<Tstyledef> secondSD;
  void clear();
  void setProperty(const std::string& key, const std::string& value);
  void slideProperty(const std::string& key, double value, double percent);
  void properties(const std::string& parent, TStringList& list, int32_t parentCode);
};

class TlineEndData : public TObject {
public:
  explicit TlineEndData(Tstyledef* owner);
  const char* className() const override { return "TlineEndData"; }
  const char* unitName() const override { return "r_style"; }
  Tstyledef* fsd = nullptr;
  int32_t endType = endNone;   // a TlineEndKind
  double size = 3;
  void clear();
  void setProperty(const std::string& key, const std::string& value);
  void properties(const std::string& parent, TStringList& list, int32_t parentCode);
};

class TFancyLineData : public TObject {
public:
  explicit TFancyLineData(Tstyledef* owner);
  ~TFancyLineData() override;
  const char* className() const override { return "TFancyLineData"; }
  const char* unitName() const override { return "r_style"; }
  Tstyledef* fsd = nullptr;
  int32_t symbolOrientation = 0;
  bool hassecondsymbol = false, curved = false;
  double maxgap = 10;
  std::unique_ptr<TLineData> base, right, left, centre;
  std::unique_ptr<TeffectData> righteffect, lefteffect, centreeffect;
  std::unique_ptr<TlineEndData> startEnd, finishEnd;
  std::unique_ptr<TSymbolData> symbol, symbol2;
  void clear();
  void setProperty(const std::string& key, const std::string& value);
  void slideProperty(const std::string& key, double value, double percent);
  void properties(const std::string& parent, TStringList& list, int32_t parentCode);
};

}  // namespace r_style

// ---------------------------------------------------------------- style definition and record

class Tstyledef : public TObject {
public:
  Tstyledef();
  ~Tstyledef() override;
  Tstyledef(const Tstyledef&) = delete;
  Tstyledef& operator=(const Tstyledef&) = delete;
  const char* className() const override { return "Tstyledef"; }
  const char* unitName() const override { return "r_style"; }

  std::string name, uid, basedon, caption, description, category;
  int32_t obType = 6;
  bool hidden = false, sizeOnTheGround = false, showInLegend = true;
  int32_t priority = 0;
  double styleNum = 0, previewscale = 10000;
  bool rectangularPreview = true, straightPreview = false;
  std::unique_ptr<r_style::TcaptionData> cap;
  std::unique_ptr<r_style::TFillData> Fill;
  std::unique_ptr<r_style::TFancyLineData> Line;
  std::unique_ptr<r_style::TSymbolData> Symbol;
  std::unique_ptr<r_style::TFontData> Text;
  std::unique_ptr<TDIBSection> preview;
  Tstylesetrec* ssr = nullptr;
  std::unique_ptr<TStringList> thisdef, basedondef, modifiers, resList;
  bool storeValues = false, storeModifiedValues = false;
  TNotifyEvent onChanged;
  std::string modifiedKey;

  void clear();
  void setProperty(const std::string& key, const std::string& value);
  void setProperties(const TStringList* lines);
  void setProperties(const std::string& text);
  void properties(TStringList& list);
  void slideProperty(const std::string& key, double value, double percent);
  void revert(const std::string& key);
  TStringList& getResolved();
  void refresh();

private:
  void record(TStringList& list, const std::string& key, const std::string& value);
};

// One style record of a style set: its keys, object type and property lines. Every change of
// the lines goes through the record, which drops its cached preview and reports the change.
class Tstylerec : public TObject {
public:
  explicit Tstylerec(Tstylesetrec* set);
  ~Tstylerec() override;
  Tstylerec(const Tstylerec&) = delete;
  Tstylerec& operator=(const Tstylerec&) = delete;
  const char* className() const override { return "Tstylerec"; }
  const char* unitName() const override { return "r_style"; }

  std::string uid;
  int32_t globalUid = 0;
  int32_t obType = 0;
  std::unique_ptr<TDIBSection> fpreview;
  Tstylesetrec* fssr = nullptr;
  TNotifyEvent onChange;

  const TStringList& a() const { return *a_; }
  // key=value: replaces the line of that key, or appends one
  void setLine(const std::string& key, const std::string& value);
  void deleteLine(int index);
  void setLines(const std::string& text);
  // appends a line as it stands (a second line of a key is kept)
  void addLine(const std::string& line);
  void assignLines(const TStringList& lines);
  // removes the line of a key, compared without regard to case
  void clearKey(const std::string& key);
  void doChange();
  void assign(const Tstylerec& source);
  // the preview, drawn when there is none; it stays the record's. Nil for a record outside a
  // style set or of a type that has no sample.
  TDIBSection* getPreview();
  void refreshPreview();

private:
  std::unique_ptr<TStringList> a_;
};

// ---------------------------------------------------------------- the holder of open style sets

class TstyleSetMan : public TqvObject {
public:
  TstyleSetMan();
  ~TstyleSetMan() override;
  const char* className() const override { return "TstyleSetMan"; }

  std::unique_ptr<TStringList> list;   // file name, with the set as the line's object
  Tstylesetrec* defaultSSR = nullptr;
  Tstylesetrec* ssr = nullptr;
  std::unique_ptr<TQVini> ini;   // the file a macro opened, while it runs

  void doCreate(Tstylesetrec* set, const std::string& filename);
  void doDestroy(Tstylesetrec* set);
  // every set registered under exactly that file name reloads itself
  void Update(const std::string& filename);
  void close();
  // the style-set macro (code 192): lines of key=value that edit the styles of a set file
  void Macro(int32_t code, const TStringList& lines);

private:
  std::unique_ptr<Tstylesetrec> ownedSet_;   // the set a macro made over its file
};

// ---------------------------------------------------------------- the style manager

// There is one manager, `styleman`; theStyleMan() makes it, and the constructor stores itself
// there first because the parts and drawers it builds read it back.
class TstyleMan : public TqvObject {
public:
  TstyleMan();
  ~TstyleMan() override;
  TstyleMan(const TstyleMan&) = delete;
  TstyleMan& operator=(const TstyleMan&) = delete;
  const char* className() const override { return "TstyleMan"; }

  // ---- fields in declaration order
  TObject* fsymbolMan = nullptr;   // the symbol library, made by its first user
  int32_t fobType = 0;
  Tstyledef* fstyleDef = nullptr;
  std::unique_ptr<Tstyledef> defStyleDef;
  std::unique_ptr<TcaptionDraw> caption;
  std::unique_ptr<TStringList> fstyles;
  std::unique_ptr<TStringList> ffillTypes;
  std::unique_ptr<TStringList> flineTypes;
  std::unique_ptr<TrgnMake> rm;
  std::unique_ptr<Tsymbol> fsym;
  std::string fstyle, fprefix;
  std::unique_ptr<TDIBSection> vertexBM, vertexBM2;
  std::unique_ptr<Tstyledef> basicStyle;
  std::vector<TPoint> a;
  int32_t polys = 0;
  TNotifyEvent onDrawn, onCaption, onGetStyle;
  TRect LastCaptionBox;
  double LastCaptionAngle = 0, pendingArea = 0;
  std::unique_ptr<TfillDraw> fill;
  std::unique_ptr<TlineDraw> line;
  TNotifyEvent onLineSymbol, onSecondLineSymbol;
  double currentMp = 1.0;
  std::string currentPolygonStyle, currentLinestyle, currentPointstyle, currentTextStyle;
  std::unique_ptr<TtextDraw> text;
  std::unique_ptr<TsymbolDraw> symbol;
  std::string currentCaption;
  std::unique_ptr<Ttrans> trans;
  std::unique_ptr<r_style::TLineData> defLine;
  std::unique_ptr<r_style::TLineData> defBlankLine;
  std::unique_ptr<r_style::TFillData> defFill;
  std::unique_ptr<r_style::TSymbolData> defSymbol;
  std::unique_ptr<r_style::TFontData> defFont;
  std::unique_ptr<r_style::TarrowData> defArrow;
  double defLineWidth = 0.2, defLineGap = 1.0, defLineDot = 0.5, defLineDash = 2.0;
  TColor defaultColour = 0xDCFFFF;
  int32_t defOpacity = 60;
  std::string defFontName = "Arial";
  std::string defLegendCaption = "Abc";
  double defFontSize = 2.0, defSymbolSize = 4.0;
  int32_t defSymbolCode = 1;
  double defPointLabelOffset = 8.0;
  std::function<void(TsymbolDraw*)> onSymbolDraw;
  double ppmm = 4.0;
  std::unique_ptr<TstyleSetMan> styleSetMan;
  TColor ghostcolour = 0xDCDCDC;
  int32_t showvertices = 0;
  TColor lastcolour = -1;
  bool quickpolys = false, ghost = false, showLineEnds = false, quicktransparent = false, invisible = false,
       supressBoundaries = false, actualSizePointsInPatch = false, selectedShowVertices = false, selected = false,
       focused = false, grayscale = false, fillOnly = false;
  int32_t roadstatus = 0;
  std::string defaultStylefile;
  // a clip laid over every polygon's clip and restored after each polygon; nullptr: none (not owned)
  const TRgn* clipR = nullptr;
  std::unique_ptr<Tblend> blend;
  std::unique_ptr<ThierarchyLines> LineHierarchy;
  int32_t mintextheight = 6;
  bool withpolys = true, withlines = true, withpoints = true, withtext = true;
  std::unique_ptr<TStringList> basicstyles;

  // ---- progress and pixel sizes
  void setProgress(double fraction);
  double PixelWidthD(double size, double minimum);
  double PixelWidthD(double size) { return PixelWidthD(size, 1); }
  int PixelWidth(double size);

  // ---- unit conversions of size texts for style editors, through the user's units
  std::string worldToMetric(const std::string& text) const;   // linear units to metres
  std::string ToMetric(const std::string& text) const;        // paper units to millimetres
  std::string worldFromMetric(double metres) const;
  std::string FromMetric(double millimetres) const;
  std::string worldUnitStr() const;
  std::string UnitStr(bool sizeOnGround) const;
  // The map tools' words, as the services object keeps them.
  std::string toolname(uint32_t code) const;
  int32_t ToolCode(const std::string& word) const;
  // the caption left of an edit control and the unit of its size right of it
  void SizeCaption(TCanvas& canvas, TWinControl* control, const std::string& caption, bool sizeOnGround);

  // ---- colours and their names
  bool colourFromName(const std::string& text, TColor& colour, int32_t& tint) const;
  TColor colourFromName(const std::string& text) const;
  static int32_t colourCodeFromName(const std::string& name);
  static TColor colourFromCode(int32_t code);
  static std::string colourNameFromCode(int32_t code);
  static std::string colourNameFromRGB(TColor colour);
  static int32_t colourCodeFromRGB(TColor colour);
  static TColor colourToGray(TColor colour);
  static void colourList(TStringList& list);

  // ---- the property schema
  static int32_t PropertyType(const std::string& key);
  std::string defProp(int32_t obType, const std::string& key, const TStringList* basedOn) const;
  std::string defProp(const std::string& key) const { return defProp(6, key, nullptr); }
  int32_t defPropI(const std::string& key) const;
  double defPropD(const std::string& key) const;
  std::string getProperty(Tstyledef& definition, const std::string& key) const;

  // ---- vocabularies: name from code, code from name
  static std::string arrowName(int32_t code);
  static int32_t arrowCode(const std::string& s);
  static std::string arrowPathName(int32_t code);
  static int32_t arrowPathCode(const std::string& s);
  static std::string captionbackName(int32_t code);
  static int32_t captionbackCode(const std::string& s);
  static std::string captionfillName(int32_t code);
  static int32_t captionfillCode(const std::string& s);
  static std::string captionName(int32_t code);
  static int32_t captionCode(const std::string& s);
  static std::string captionChoiceName(int32_t code);
  static int32_t captionChoiceCode(const std::string& s);
  static std::string lineName(int32_t code);
  static int32_t lineCode(const std::string& s);
  static std::string alignmentName(int32_t code);
  static int32_t alignmentCode(const std::string& s);
  static std::string FillName(int32_t code);
  static int32_t FillCode(const std::string& s);
  static bool isHatchFill(int32_t code) { return code >= fillLeftHatch && code <= fillOffsetHorizontalHatch; }
  static std::string JustifyName(int32_t code);
  static int32_t JustifyCode(const std::string& s);
  static std::string lineJustifyName(int32_t code);
  static int32_t lineJustifyCode(const std::string& s);
  static std::string textName(int32_t code);
  static int32_t textCode(const std::string& s);
  static std::string endtypeName(int32_t code);
  static int32_t endtypeCode(const std::string& s);
  static std::string anchorName(int32_t code);
  static int32_t anchorCode(const std::string& s);
  static std::string borderName(int32_t code);
  static int32_t borderCode(const std::string& s);
  static std::string furnitureName(int32_t code);
  static int32_t furnitureCode(const std::string& s);
  static std::string paperName(int32_t code);
  static int32_t paperCode(const std::string& s);
  static std::string SymbolName(int32_t code);
  static int32_t SymbolCode(const std::string& s);
  static std::string TreeFromCode(int32_t code);
  static int32_t TreeFromName(const std::string& s);
  static std::string ObjectName(int32_t code);
  static int32_t ObjectCode(const std::string& s);
  static std::string ObjectNames(int32_t code);
  static std::string ModName(int32_t code);
  static int32_t ModCode(const std::string& s);
  static std::string labelName(int32_t code);
  static int32_t labelCode(const std::string& s);
  static std::string EffectFromCode(int32_t code);
  static int32_t EffectFromName(const std::string& s);
  static std::string TextEffectFromCode(int32_t code);
  static int32_t TextEffectFromName(const std::string& s);
  static std::string sizeFromCode(int32_t code);
  static int32_t sizeFromName(const std::string& s);
  static std::string criteriaFromCode(int32_t code);
  static int32_t criteriaFromName(const std::string& s);
  static std::string RelationFromCode(int32_t code);
  static int32_t RelationFromName(const std::string& s);
  static std::string FindFromCode(int32_t code);
  static int32_t FindFromName(const std::string& s);
  static std::string NameFromCollar(int32_t code);
  static int32_t CollarFromName(const std::string& s);
  static std::string NameFromGrid(int32_t code);
  static int32_t gridFromName(const std::string& s);
  static std::string NameFromTime(int32_t code);
  static int32_t TimeFromName(const std::string& s);
  static std::string opStr(int32_t code);
  static int32_t OpCode(const std::string& s);
  static std::string DataRuleName(int32_t code);
  static int32_t DataRuleCode(const std::string& s);
  static std::string TokenName(int32_t code);
  static int32_t TokenCode(const std::string& s);
  static std::string BasicStyleName(int32_t code);
  static int32_t BasicStyleCode(const std::string& s);
  static std::string ChartName(int32_t code);
  static int32_t ChartCode(const std::string& s);

  // ---- styles of style sets, looked up by name, key or type
  void setProperty(Tstylesetrec* set, const std::string& key, const std::string& property, const std::string& value);
  void setProperty(Tstylesetrec* set, int32_t obType, const std::string& name, const std::string& property,
                   const std::string& value);
  bool styleExists(Tstylesetrec* set, int32_t obType, const std::string& key);
  bool getStyle(Tstylesetrec* set, const std::string& name, int32_t obType, Tstyledef& def);
  bool getStyle(Tstylesetrec* set, const std::string& name, int32_t obType, Tstyledef& def, const TStringList* modifiers);
  bool getNewStyle(Tstylesetrec* set, const std::string& name, int32_t obType, Tstyledef& def);
  bool getStyle(Tstylesetrec* set, const std::string& name, Tstyledef& def, const TStringList* modifiers,
                int32_t obType, bool newStyle);
  bool getStyle(Tstylesetrec* set, const std::string& key, Tstyledef& def);
  void quickGetStyle(Tstylesetrec* set, const std::string& name, int32_t obType, Tstyledef& def);
  void quickGetStyle(Tstylesetrec* set, int32_t number, Tstyledef& def);
  void getDefaultStyle(int32_t obType, Tstyledef& def);
  void getStyleList(Tstylesetrec* set, TStringList& list);
  // the filter is taken and not applied: every style is listed
  void getStyleList(Tstylesetrec* set, const std::string& filter, TStringList& list);
  void getTypeList(int32_t obType, Tstylesetrec* set, TStringList& list);
  void getTypeList(const std::vector<int32_t>& obTypes, Tstylesetrec* set, TStringList& list);
  // based-on rules; a chain of "based on" values that loops ends at a style already visited
  bool CanBeBasedOn(Tstylesetrec* set, int32_t obType, const std::string& key, const std::string& base);
  void getAllowableBasedOn(Tstylesetrec* set, const std::string& key, TStringList& list);
  int32_t GetPriority(Tstylesetrec* set, const std::string& name, int32_t obType);
  bool RenameStyle(Tstylesetrec* set, int32_t obType, const std::string& oldName, const std::string& newName);
  void deleteStyle(Tstylesetrec* set, int32_t obType, const std::string& name);
  Tstylerec* addRange(const std::string& obWord, Tstylesetrec* set, const std::string& definition);
  void Importstyles(Tstylesetrec* source, Tstylesetrec* target, const TStringList& keys, bool overwrite);
  // CSV tables of style sets; an empty set of types means all
  void ExportStyles(Tstylesetrec* set, const std::string& filename, const std::vector<int32_t>& obTypes = {});
  bool importStyles(const std::string& csvFile, const std::string& styleFile);
  bool importStyles(const std::string& csvFile, Tstylesetrec* set);
  void ExportStyles(Tstylesetrec* set, const TStringList* objectsAndNames, const std::string& filename);
  void SaveDefaultStyles(TQVini& ini);
  void SaveDefaultStyles(const std::string& filename);
  // the manager's vector symbol library, made on the first call
  TsymbolMan& getSymbolMan();
  // a symbol style loaded into the manager's one symbol object; always true
  bool getSymbol(Tstylesetrec* set, Tstylerec* rec, Tsymbol*& symbol);
  // a symbol by the id of a symbol style (false) or by a basic symbol's name (true)
  bool getSymbol(Tstylesetrec* set, const std::string& name, Tsymbol*& symbol);

  // ---- the current definition
  // makes a definition current (the default one for nil) and resets the drawers
  void setStyleDef(Tstyledef* sd);

  // ---- drawing features on a view (screen points) through the manager's drawers, with the
  // editor's marks: selection bands, vertex marks and line-end marks
  void DefaultCanvas(TCanvas& canvas);
  void Polygon(Tview& view, const std::vector<std::vector<TPoint>>& rings);
  void Polygon(Tview& view, const std::vector<TPoint>& points, const std::vector<int>& counts);
  void Polyline(Tview& view, const std::vector<TPoint>& points, const std::vector<int>& counts);
  void Polyline(Tview& view, const std::vector<TPoint>& points) { Polyline(view, points, false); }
  void Polyline(Tview& view, const std::vector<TPoint>& points, bool closed);
  // the symbol of a definition (made current) or of the current one at a screen point
  void Point(Tview& view, int x, int y, Tstyledef* sd);
  void Point(Tview& view, int x, int y);
  // a text object: screen points, height in pixels, justification codes, rotation in
  // radians, letter spacing in per cent of the height, world points for text along a line
  void TextObject(Tview& view, const std::vector<TPoint>& points, double textHeight, int hJustify, int vJustify,
                  double rotation, const std::string& text, double letterSpacing, const Txyvalues* worldPoints);
  void TextObject(Tview& view, int x, int y, double textHeight, const std::string& text);
  // the caption of a definition as a text object along its world points, sized on the ground
  void TextObject(Tview& view, const Txyvalues& worldPoints, Tstyledef* sd);

  // ---- previews: the current definition's sample in a box (ppmm the target's pixels per
  // millimetre); false when there is no sample. The short form draws the border unless
  // `fillOnly` is set.
  bool Patch(TCanvas& canvas, const TRect& box, double ppmm);
  bool Patch(TCanvas& canvas, const TRect& box, double ppmm, bool withBorder, bool enabled);
  // the preview bitmap of a point, line, polygon or text style record, 140 pixels wide
  void UpdatePreview(Tstylerec* sr);
  // the previews of every record of a set, in set order
  void UpdatePreviews(Tstylesetrec* set);
  // a colour range as a strip of its bands, styles taken from the set
  void RangePatch(TCanvas& canvas, const TRect& box, Tstylesetrec* ssr, TcolourRange& cr, double ppmm);
  void RangePatch(TCanvas& canvas, const TRect& box, Tstylesetrec* ssr, TcolourRange& cr, double ppmm, bool enabled);

  // the sample line of a line style's preview patch in a box: straight across its middle, or one
  // period of a sine wave of 13 points
  static std::vector<TPoint> LineSample(const TRect& box, bool straight);

private:
  // vertex mode 2: arrow markers along the line, a circle where a vertex has no direction
  void vertexMarkers(TCanvas& canvas, const std::vector<TPoint>& points, bool closed);
  // the sample of a polygon or compound style
  bool polygonPatch(TCanvas& canvas, const TRect& box, bool withBorder, bool enabled);

public:

  // ---- captions of features, in the current definition's caption part ("§" marks are
  // left out of what is drawn); a tip x of -1000 is no call-out
  void DrawCaption(Tview& view, int x, int y, const std::string& text);
  void DrawCaption(Tview& view, int x, int y, int tipx, int tipy, const std::string& text);
  void DrawCaption(Tview& view, int x, int y, int tipx, int tipy, double rotation, const std::string& text);
  // the screen box the caption would take; empty for an empty text
  TRect MeasureCaption(Tview& view, int x, int y, int tipx, int tipy, double rotation, const std::string& text);
  // the caption of a line at (x, y), (dx, dy) the line's unit direction on the screen there
  void DrawLineCaption(Tview& view, int x, int y, double dx, double dy, const std::string& text);

  // ---- call-out arrows
  // the path of a call-out arrow from a caption at (x, y) to its tip; angles are radians
  // clockwise from the top of the screen; an unknown path code leaves no points and the
  // angle as it was. The canvas is not used.
  void ArrowPath(TCanvas* canvas, int tipSize, int x, int y, int tipx, int tipy, int pathType,
                 double labelRotation, const TRect& extent, std::vector<TPoint>& points, double& arrowAngle);
};

// the style manager: nil until its first user creates it; freed, then the font manager, when
// the program ends
extern std::unique_ptr<TstyleMan> styleman;
extern double lastTextHeight;
// makes the style manager when there is none
TstyleMan& theStyleMan();
// the unit's shut-down: frees the style manager, then the font manager
void finalizeStyles();
