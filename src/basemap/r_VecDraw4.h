// Vector-file layers of the base map: the style options of one kind of object, the fill,
// line and symbol drawers they drive, the text and label drawers, the shared set of drawers
// `obDraw`, and `TvecDraw4`, which draws the points, lines, polygons and texts of a file or
// a folder of files into a map view, labels them, or paints their polygons into a mask.
//
// The names live in their own namespace: the style unit has drawers of the same names.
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
class TbitmapMono;
class TStringList;
class TgobArray;
class Tgob;
class TmicroSymbols;
class TsimpleText;
class TsimpleCaption;

namespace r_VecDraw4 {

// ---- label contents: a small vocabulary of names with integer codes
constexpr int ccNone = 0, ccCaption = 1, ccNumericId = 2, ccArea = 3, ccLength = 4, ccCoordinate = 10,
              ccStyleNumber = 8, ccObjectId = 20, ccData = 21, ccExternal = 22, ccMultiple = 23, ccHectares = 26,
              ccColumn = 100;
std::string captionChoiceName(int code);
int captionChoiceCode(const std::string& name);

// One set of style options for one kind of object (1 point, 2 line, 6 polygon, 20 text).
// Sizes are millimetres on the screen unless named in metres.
class TstyleOpt : public TqvObject {
public:
  explicit TstyleOpt(int32_t obType = 0);
  ~TstyleOpt() override;
  const char* className() const override { return "TstyleOpt"; }
  const char* unitName() const override { return "r_VecDraw4"; }

  int32_t obType = 0;
  TColor fillcolour = 14474460;
  int32_t filltype = 1;             // a TfillKind: empty, solid or one of the six hatches
  TColor hatchColour = 0;
  int32_t fillOpacity = 100;
  TColor linecolour = 0;
  int32_t linetype = 20;            // 20 solid, 21 dashed, 22 dots, 23 dot dash, 24 dot dot dash
  double linewidthmm = 0.2;
  double hatchStepmm = 4.0;
  double hatchLinewidthmm = 0.1;
  int32_t symbolType = 1;
  TColor symbolColour = 0;
  double symbolSizemm = 5.0;
  bool bold = false, italic = false;
  double textSizeM = 5.0;
  std::string fontname = "Arial";
  double labelSizemm = 2.4;
  TColor labelColour = 0;
  int32_t labelMargin = 10;
  int32_t labelVisIn = 0;
  int32_t labelVisOut = 100000000;
  int32_t labelBack = 0;
  TColor labelBackColour = 16777215;
  int32_t labelBackOpacity = 100;
  // the label's entries, each with its content code as the entry's object
  std::unique_ptr<TStringList> labelContent;

  void addContent(const std::string& entry, int code);
  int contentCode(int index) const;
};

class TpolyDraw : public TqvObject {
public:
  TpolyDraw();
  ~TpolyDraw() override;
  const char* className() const override { return "TpolyDraw"; }
  const char* unitName() const override { return "r_VecDraw4"; }

  std::unique_ptr<TbitmapMono> mono;   // grows to the largest view box, never shrinks
  TRect viewBox;
  TColor colour = 14474460, hatchColour = 0;
  Tbm24* bm = nullptr;                 // the target bitmap, not owned; may be absent
  int fillstyle = 1, linewidth = 1, opacity = 100, hatchStep = 8;

  void clear();
  void setStyleOpt(const TstyleOpt& opt);
  void setViewBox(const TRect& box);
  void Draw(TCanvas& canvas, const Tpoints& points, const TiList& ringCounts);
  void Draw(TCanvas& canvas, const Tpoints& points);
  void DrawRect(TCanvas& canvas, const TRect& box);

private:
  void hatch(const TRect& work);
};

class TlineDraw : public TqvObject {
public:
  const char* className() const override { return "TlineDraw"; }
  const char* unitName() const override { return "r_VecDraw4"; }
  TColor colour = 0;
  int linestyle = 20;
  int linewidth = 1;

  void setStyleOpt(const TstyleOpt& opt);
  void Draw(TCanvas& canvas, const Tpoints& points, const TiList& partCounts);
  void Draw(TCanvas& canvas, const Tpoints& points);
  void DrawRect(TCanvas& canvas, const TRect& box);
  void DrawWavyLine(TCanvas& canvas, const TRect& box);
};

class TsymbolDraw : public TqvObject {
public:
  TsymbolDraw();
  ~TsymbolDraw() override;
  const char* className() const override { return "TsymbolDraw"; }
  const char* unitName() const override { return "r_VecDraw4"; }

  std::unique_ptr<TmicroSymbols> symbols;
  std::unique_ptr<TStringList> names;
  TColor colour = 0;
  int symbolstyle = 1;
  int symbolsize = 10;
  double rotation = 0;

  void setStyleOpt(const TstyleOpt& opt);
  // draws nothing for a code the symbol set does not know
  void Draw(TCanvas& canvas, int x, int y);
  void DrawRect(TCanvas& canvas, const TRect& box);
};

class TtextDraw : public TqvObject {
public:
  TtextDraw();
  ~TtextDraw() override;
  const char* className() const override { return "TtextDraw"; }
  const char* unitName() const override { return "r_VecDraw4"; }

  std::unique_ptr<TsimpleText> st;
  std::string fontname = "Arial";
  std::string textstr;
  double sizeM = 5;
  double rotation = 0;
  bool italic = false, bold = false;
  TColor colour = 0;
  int hjustify = 0, vjustify = 8;

  void setStyleOpt(const TstyleOpt& opt);
  // the text of an object with its points (map metres)
  void Draw(Tview& view, const Txyvalues& xy);
  void Draw(TCanvas& canvas, const Tpoints& screenPoints);

private:
  // the simple text given this drawer's settings; false when there is nothing to draw
  bool prepareText();
};

class TlabelDraw : public TqvObject {
public:
  TlabelDraw();
  ~TlabelDraw() override;
  const char* className() const override { return "TlabelDraw"; }
  const char* unitName() const override { return "r_VecDraw4"; }

  TstyleOpt* opt = nullptr;            // not owned
  bool fwanted = false;
  Tgob* gob = nullptr;                 // not owned
  std::unique_ptr<TsimpleCaption> caption;

  // resolves "data: column" entries to 100 + the column's index; drops those naming none
  static void initFields(TgobArray& g, TstyleOpt& opt);
  void setOpt(TstyleOpt* value);
  // the text of one content code for the current object; false when it gives no line
  bool lineFor(int code, std::string& text);
  void Draw(TCanvas& canvas, int x, int y);
  void setText(const std::string& value);
  void setLines(const TStringList& value);
  void Draw(TCanvas& canvas, const Tpoints& screenPoints);
};

// The drawers shared by all vector-file layers, with the settings of the current view.
class TobDraw : public TObject {
public:
  TobDraw();
  ~TobDraw() override;
  const char* className() const override { return "TobDraw"; }
  const char* unitName() const override { return "r_VecDraw4"; }

  double ppmm = 4, mp = 1, scale = 10000;
  std::unique_ptr<TlineDraw> lineDraw;
  std::unique_ptr<TpolyDraw> polyDraw;
  std::unique_ptr<TsymbolDraw> symbolDraw;
  std::unique_ptr<TtextDraw> textDraw;
  std::unique_ptr<TlabelDraw> labeldraw;

  // millimetres to pixels: 0 for 0, otherwise at least 1
  int px(double mm) const;
};

extern std::unique_ptr<TobDraw> obDraw;
TobDraw& getObDraw();
void releaseObDraw();

// ---- vector file formats. Each format answers its header (bounds and the kinds of object
// it holds) and reads its objects; a format whose reader is not part of the program answers
// false ("not available").
// A GeoPackage is read one layer at a time: the layer table named, else the file's first.
bool vectorFileHeader(const std::string& fname, double& x1, double& y1, double& x2, double& y2, bSet& kinds);
bool vectorFileRead(const std::string& fname, TgobArray& g);
bool vectorFileHeader(const std::string& fname, const std::string& table, double& x1, double& y1, double& x2,
                      double& y2, bSet& kinds);
bool vectorFileRead(const std::string& fname, const std::string& table, TgobArray& g);
bool drawingFileHeader(const std::string& fname, double& x1, double& y1, double& x2, double& y2, bSet& kinds);
bool drawingFileRead(const std::string& fname, TgobArray& g);
bool shapefileHeader(const std::string& fname, double& x1, double& y1, double& x2, double& y2, bSet& kinds);
bool shapefileRead(const std::string& fname, TgobArray& g);

class TfileRec : public TObject {
public:
  TfileRec();
  ~TfileRec() override;
  const char* className() const override { return "TfileRec"; }
  const char* unitName() const override { return "r_VecDraw4"; }
  double x1 = 0, y1 = 0, x2 = 0, y2 = 0;
  std::unique_ptr<TgobArray> g;
  bSet obTypes;
  std::string fname;
  std::string table;                   // the layer of a GeoPackage; empty for other files

  // loads the objects when not loaded; false when there are none to draw
  bool load();
  void drop();
};

class TvecDraw4 : public TqvObject {
public:
  TvecDraw4();
  ~TvecDraw4() override;
  const char* className() const override { return "TvecDraw4"; }
  const char* unitName() const override { return "r_VecDraw4"; }

  bSet obTypes;
  std::vector<std::unique_ptr<TfileRec>> files;
  double x1 = 0, y1 = 0, x2 = 0, y2 = 0;
  TstyleOpt* pointOpt = nullptr;       // not owned, each only when the layer holds that kind
  TstyleOpt* lineOpt = nullptr;
  TstyleOpt* polyOpt = nullptr;
  TstyleOpt* textOpt = nullptr;

  void setFilename(const std::string& fname, const std::string& table = std::string());
  void setFiles(const TStringList& list);
  void setObTypes(const bSet& value) { obTypes = value; }
  TgobArray* g();
  void Draw(Tview& view);
  // the polygons painted white into the mask (or the view's canvas without one)
  void DrawMono(Tview& view, TbitmapMono* dc);

private:
  void clearFiles();
  void addRecord(std::unique_ptr<TfileRec> rec);
  static bool overlaps(const Tview& view, double ax1, double ay1, double ax2, double ay2);
};

}  // namespace r_VecDraw4
