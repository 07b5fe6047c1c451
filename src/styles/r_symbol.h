// Point symbols: a set of small drawings of circles, lines, polygons and texts in a square of
// 200 units, read from "symbols.ini" and drawn at a screen point at any height in pixels,
// rotation, outline width and colour. Codes of 1,000,000 and more are the user's custom
// symbols, which the set draws the same way.
#pragma once
#include "platform/p_types.h"
#include "services/r_base.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

class TCanvas;
class TQVini;
class TStringList;
class Ttrans;
class TsymbolElements;
class TelementRec;
class TcustomSymbols;

// codes of the symbol kinds the drawers treat specially
constexpr int32_t symFont = 15, symStyleOwn = 999, symNone = 1000, firstCustomSymbol = 1000000;

class TmicroSymbols : public TObject {
public:
  // an empty set, filled from the ini file when the name is given and the file exists
  explicit TmicroSymbols(const std::string& inifile);
  ~TmicroSymbols() override;
  TmicroSymbols(const TmicroSymbols&) = delete;
  TmicroSymbols& operator=(const TmicroSymbols&) = delete;
  const char* className() const override { return "TmicroSymbols"; }
  const char* unitName() const override { return "r_symbol"; }

  std::unique_ptr<Ttrans> trans;
  double fixedwidth = 0;                 // > 0: every outline this wide, in symbol units
  std::vector<std::unique_ptr<TsymbolElements>> symbols;
  bool showselection = false;
  bool overrideColours = false;
  TColor forcedColour = 0;
  int32_t insertionx = 0, insertiony = 0;   // symbol units
  int32_t maxheight = 0;                    // pixels; 0 for no limit
  double maxScaling = 1;                    // how much the last draw reduced the height
  TRect lastSymbolBox;                      // canvas pixels covered by the last draw
  TcustomSymbols* StyleSetSymbols = nullptr;   // searched before the user's list; not owned
  std::unique_ptr<TStringList> legacy;

  int count() const { return static_cast<int>(symbols.size()); }
  void loadSymbols(TQVini& ini);
  void loadSymbols(TcustomSymbols& custom);
  int add();
  TsymbolElements* getSymbolFromIndex(int index) const;
  void getSymbolNames(TStringList& lines, bool withfont, bool withcustom);
  void getSymbolNames(TStringList& lines) { getSymbolNames(lines, true, false); }
  TsymbolElements* getSymbol(int32_t code);

  // rotation in degrees, clockwise on the screen
  void DrawSymbol(TCanvas& canvas, int x, int y, int height, int linePx, TColor colour, TColor fillcolour,
                  double rotation, TsymbolElements* symbol);
  void DrawSymbol(TCanvas& canvas, int x, int y, int height, int linePx, TColor colour, TColor fillcolour,
                  double sing, double cosg, TsymbolElements* symbol);

  // nested symbols are drawn this many levels deep at most
  static constexpr int maxNesting = 8;

private:
  struct DrawState;
  void drawElement(TCanvas& canvas, DrawState& st, TelementRec& e, int index, TRect& box);
  std::vector<const TsymbolElements*> drawing_;   // the symbols being drawn, outermost first
};
