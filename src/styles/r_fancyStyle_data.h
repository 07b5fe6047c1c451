// Compact style records: a style as a tree of small records whose every property is set by
// an integer code and an integer value (reals × 100, yes 1 and no 0, fonts as font ids,
// words as list codes). The micro-style library loads them from (code, value) pairs.
// These are not the style-definition parts of the same names in namespace r_style.
#pragma once
#include "platform/p_types.h"
#include "services/r_base.h"
#include "styles/r_fancyStyle.h"

#include <cstdint>
#include <memory>
#include <string>
#include <utility>
#include <vector>

// Declared outside r_fancyStyle because it is a global class. A declaration is enough for the
// unique_ptr below, provided that constructors and destructors using it are defined where the full
// type is known.
class TsymbolElements;

namespace r_fancyStyle {

// percentage by which every fill colour set is faded from white; 100 leaves colours as they are
extern int32_t fillOpacity;

// One stroke with its dash pattern, backing line and dots. It serves as a hatch, as a panel border
// and as each of the four strokes of a fancy line, which differ in their default type.
class TLineData : public TObject {
public:
  TLineData();
  const char* className() const override { return "TLineData"; }
  const char* unitName() const override { return "r_fancyStyle"; }
  // True when clear() has something to undo. setProperty raises it, clear() lowers it, and a
  // direct write to a field leaves it as it is.
  bool changed = true;
  int32_t linetype = lineSolid;   // a TlineKind
  TColor colour = 0;
  int32_t tint = 100;
  double width = 0.2, dot = 0.5, dash = 2, gap = 1, spacing = 3;
  bool withBackLine = false, withSymbols = false;
  // -1 lies outside the colours and is kept as it is by clear() and getDefault.
  TColor dotcolour = -1;
  int32_t opacity = 100, dottint = 100;
  TColor backcolour = 0;
  int32_t backtint = 100;
  double backextrawidth = 0;
  int32_t autocolour = 0;
  int32_t defaultType() const { return fdefaultType; }
  // Sets the current type too, without raising changed, so an owner can call it right after
  // construction and needs no clear().
  void setDefaultType(int32_t t) { fdefaultType = linetype = t; }
  void setProperty(int32_t code, int32_t value);
  // Returns the stored integer, so a caller must divide reals by 100 before comparing them with
  // the fields: 300 for a spacing of 3.
  int32_t getDefault(int32_t code) const;
  void clear();

private:
  // What clear() and getDefault(0) return to; not itself reset by clear().
  int32_t fdefaultType = lineSolid;
};

// An effect drawn along one side or the centre of a line; TFancyLineData holds three.
class TeffectData : public TObject {
public:
  TeffectData();
  const char* className() const override { return "TeffectData"; }
  const char* unitName() const override { return "r_fancyStyle"; }
  bool changed = true;
  int32_t effectType = effectNone;   // a TlineEffect
  TColor colour = 0;
  int32_t opacity = 100;
  double width = 6, spacing = 10;
  int32_t randomspacing = 0, randomwidth = 0;
  void setProperty(int32_t code, int32_t value);
  int32_t getDefault(int32_t code) const;
  void clear();
  // Takes a pointer so that a missing source can be passed as null.
  void assign(const TeffectData* source);
};

// A symbol used alone, in a fill, on a line or in a caption. Each owner decides whether it starts
// as type 1 or as symNone.
class TSymbolData : public TObject {
public:
  TSymbolData();
  ~TSymbolData() override;
  const char* className() const override { return "TSymbolData"; }
  const char* unitName() const override { return "r_fancyStyle"; }
  bool changed = true;
  int32_t symbolType = 1;
  // Null unless symbolType was set to 999 through setProperty; owned here and freed by clear().
  // Check it before use, since writing symbolType directly creates nothing.
  std::unique_ptr<TsymbolElements> symbolElements;
  std::string fontname = "Arial";
  // Text in UTF-8, not a char, since one code point may take up to four bytes.
  std::string ch = " ";
  TColor colour = 0;
  int32_t tint = 100;
  bool transparent = true;
  double size = 4, rotation = 0;
  int32_t alignment = 0, randomness = 0;
  double spacing = 5;
  int32_t spacingType = 0;
  bool bold = false, italic = false;
  int32_t customID = 0, insertionx = 0, insertiony = 0;
  int32_t defaultType() const { return fdefaultType; }
  void setDefaultType(int32_t t) { fdefaultType = symbolType = t; }
  void setProperty(int32_t code, int32_t value);
  int32_t getDefault(int32_t code) const;
  void clear();

private:
  int32_t fdefaultType = 1;
};

// Text settings, used for a style's own text and for the font of its caption.
class TFontData : public TObject {
public:
  TFontData();
  const char* className() const override { return "TFontData"; }
  const char* unitName() const override { return "r_fancyStyle"; }
  bool changed = true;
  std::string font = "Arial";
  bool bold = false, italic = false, outline = false, underline = false, autoHeight = true;
  TColor colour = 0;
  int32_t tint = 100, opacity = 100;
  TColor outlinecolour = 0;
  int32_t outlinetint = 100;
  // Set in hundredths by code: 250 for height gives 2.5. For height and textHeight a 0 means the
  // default, while outlinewidth can really be 0.
  double outlinewidth = 3, height = 2, textHeight = 5;
  int32_t hJustify = hjCentre, vjustify = vjCentre, percentSize = 100, effect = 0, extraspace = 0;
  bool halo = false, hidden = false;
  void setProperty(int32_t code, int32_t value);
  int32_t getDefault(int32_t code) const;
  void clear();
  void assign(const TFontData& source);
};

// The pointer between a caption and its object. Both reals treat a stored 0 as their default.
class TarrowData : public TObject {
public:
  TarrowData();
  const char* className() const override { return "TarrowData"; }
  const char* unitName() const override { return "r_fancyStyle"; }
  bool changed = true;
  int32_t tipType = tipListNone;   // a TarrowTip
  TColor colour = 0;
  bool curved = false;
  double linewidth = 0.25, size = 3;
  void setProperty(int32_t code, int32_t value);
  int32_t getDefault(int32_t code) const;
  void clear();
};

// The background of a caption. Its unique_ptr member means it cannot be copied by plain
// assignment.
class TpanelData : public TObject {
public:
  TpanelData();
  const char* className() const override { return "TpanelData"; }
  const char* unitName() const override { return "r_fancyStyle"; }
  bool changed = true;
  TColor colour = 16777215;
  // defaultOpacity is what getDefault answers for opacity; no code sets it, and clear() does not
  // touch it.
  int32_t tint = 100, opacity = 100, defaultOpacity = 100;
  double shadow = 0, vmargin = 0.8, hmargin = 1.5;
  // Takes the codes with hundreds 0 to 2 and must never be null, since setProperty, getDefault and
  // clear() use it unchecked.
  std::unique_ptr<TLineData> linedata;
  int32_t backType = panelPlain, backMargin = 33;   // backType: a TcaptionPanel
  void setProperty(int32_t code, int32_t value);
  int32_t getDefault(int32_t code) const;
  void clear();
};

// One end of a line. It has no changed flag, so its fields can be written directly and clear()
// will still reset them.
class TlineEndData : public TObject {
public:
  TlineEndData() { clear(); }
  const char* className() const override { return "TlineEndData"; }
  const char* unitName() const override { return "r_fancyStyle"; }
  int32_t endType = endNone;   // a TlineEndKind
  double size = 3;
  void setProperty(int32_t code, int32_t value);
  int32_t getDefault(int32_t code) const;
  void clear() { endType = endNone, size = 3; }
};

class TcaptionData : public TObject {
public:
  TcaptionData();
  ~TcaptionData() override;
  const char* className() const override { return "TcaptionData"; }
  const char* unitName() const override { return "r_fancyStyle"; }
  bool changed = true;
  std::unique_ptr<TFontData> font;
  std::unique_ptr<TarrowData> arrow;
  std::unique_ptr<TpanelData> panel;
  std::unique_ptr<TSymbolData> symbol;
  // location and lineJustify hold whole numbers as set, while the other three come from
  // hundredths: a rotation of 4500 is 45.0.
  double location = 1, lineJustify = 50, rotation = 0, labeloffsetX = 0, labelOffsetY = 0;
  void setProperty(int32_t code, int32_t value);
  int32_t getDefault(int32_t code) const;
  void clear();
};

// An area fill with up to two hatches and two symbols. The parts exist even when unused and are
// switched off by their type, lineNone or symNone.
class TFillData : public TObject {
public:
  TFillData();
  const char* className() const override { return "TFillData"; }
  const char* unitName() const override { return "r_fancyStyle"; }
  bool changed = true;
  int32_t filltype = 1;
  TColor colour = 14483455;
  // Through setProperty opacity stays within 0 to 100; direct writes are not clamped.
  int32_t tint = 100, opacity = 60;
  double randomness = 0, dotsize = 0.3;
  TColor dotcolour = 0;
  int32_t dottint = 100;
  double dotsizerandomness = 0, dotspacing = 1, dotspacerandomness = 0;
  TColor edgecolour = 180;
  int32_t edgetint = 100;
  double edgewidth = 0;
  bool edgegraded = false, edgeout = false;
  int32_t edgeopacity = 50;
  bool hassecondhatch = false, hassecondsymbol = false, symbolsspillout = false;
  int32_t symbolTrim = 0, symbolMix = 50;
  bool squarespacing = false;
  int32_t polygonDots = 0;
  // The second of each pair starts as none. The thousands of a code tell the pair apart, with
  // hatch2 from 3000 and symbol2 from 5000.
  std::unique_ptr<TLineData> hatch, hatch2;
  std::unique_ptr<TSymbolData> symbol, symbol2;
  std::string secondfill;
  void setProperty(int32_t code, int32_t value);
  int32_t getDefault(int32_t code) const;
  void clear();
};

// A line made of a base stroke with optional strokes on both sides and in the centre, effects,
// symbols and two ends. By default only base has a visible type.
class TFancyLineData : public TObject {
public:
  TFancyLineData();
  const char* className() const override { return "TFancyLineData"; }
  const char* unitName() const override { return "r_fancyStyle"; }
  bool changed = true;
  int32_t symbolOrientation = 0;
  bool hassecondsymbol = false, curved = false;
  // A stored 1000 is 10.0, the value it starts with.
  double maxgap = 10;
  std::unique_ptr<TlineEndData> startEnd, finishEnd;
  std::unique_ptr<TLineData> base, right, left, centre;
  std::unique_ptr<TeffectData> righteffect, lefteffect, centreeffect;
  std::unique_ptr<TSymbolData> symbol, symbol2;
  void setProperty(int32_t code, int32_t value);
  int32_t getDefault(int32_t code) const;
  void clear();
};

// The root of the tree and the entry point for loading. It owns its five parts for life, and
// load() refills them in place, so pointers to the parts stay valid across loads.
class TFancyStyleData : public TObject {
public:
  TFancyStyleData();
  const char* className() const override { return "TFancyStyleData"; }
  const char* unitName() const override { return "r_fancyStyle"; }
  bool fmetres = false;
  int32_t fobType = 0;
  uint32_t uid = 0;
  std::unique_ptr<TFillData> fillD;
  std::unique_ptr<TFancyLineData> lineD;
  std::unique_ptr<TSymbolData> symbolD;
  std::unique_ptr<TFontData> textD;
  std::unique_ptr<TcaptionData> captionD;
  bool asMetres() const { return fmetres; }
  void setAsMetres(bool metres) { fmetres = metres; }
  int32_t obType() const { return fobType; }
  void setObType(int32_t type) { fobType = type; }
  // (code, value) pairs; a code 801 is turned into 18111 here and in the caller's list
  void load(int32_t obType, std::vector<std::pair<int32_t, int32_t>>& values);
  // Fills the caption from caption codes, symbolD from symbol codes and fmetres, and leaves the
  // caller's list unchanged.
  void loadCaption(int32_t obType, const std::vector<std::pair<int32_t, int32_t>>& values);
  int32_t getDefault(int32_t code) const;
  // Leaves fobType as it was.
  void clear();
};

}  // namespace r_fancyStyle
