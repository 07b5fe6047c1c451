// Check boxes (also radio buttons and three-state boxes), the clickable label, the word-wrap
// layout of descriptions, and the grid from which a character of a font is picked.
#pragma once
#include "controls/r_edit.h"

#include <memory>
#include <string>
#include <vector>

class TQVdlg;
class TQVscrollBar;

class TcheckBox : public TCustomControl {
public:
  explicit TcheckBox(TWinControl* aowner);
  ~TcheckBox() override;
  const char* className() const override { return "TcheckBox"; }

  std::string fcaption;
  bool fchecked = false;
  bool fauto = true;
  bool fenabled = true;
  bool fvarious = false;
  TColor fcolour = 0;
  TDIBSection bm;
  bool debug = false;
  TNotifyEvent onClick;
  bool rightaligned = false;
  bool negative = false;
  int32_t indent = 0;
  bool asRadio = false;
  TColor fontcolour = clBlack, selectedFontColour = clBlack;
  int32_t fontsize = 8;

  void setColour(TColor value);
  void setCaption(const std::string& text);
  const std::string& caption() const { return fcaption; }
  void setEnabled(bool value);
  void setchecked(bool value);
  bool checked() const { return fchecked; }
  void setVarious(bool value);
  void doresize();
  int getNwidth();
  int getNheight();
  void redraw();
  void paint(TCanvas& canvas) override;

private:
  // A weak_ptr taken from this token expires when the box is destroyed, so a callback that
  // outlives the box can find that out before it touches any member.
  std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};

class ThitLabel : public TCustomControl {
public:
  explicit ThitLabel(TWinControl* aowner);
  const char* className() const override { return "ThitLabel"; }
  std::string fcaption;
  bool fvarious = false;
  // Starts false where TcheckBox::fenabled starts true, so the two controls do not share a
  // default.
  bool fenabled = false;
  TColor colour;
  bool withborder = false;   // frame drawn with the canvas pen (set it on raster().canvas())
  void setcap(const std::string& text);
  void setVarious(bool value);
  void setEnabled(bool value);
  void paint(TCanvas& canvas) override;
};

struct charRec {
  char32_t code = 0;       // 13 is a paragraph break
  int32_t x = 0, y = 0;
  int32_t width = 0;
  std::string text;        // the character as drawn
};

class TwordWrapLite {
public:
  TwordWrapLite();
  std::vector<charRec> chars;
  int32_t fwidth = 0;
  int32_t fheight = 0;
  int32_t factualwid = 0;
  double fspace = 1.0;
  bool issmall = false;
  // A plain pointer, with no destructor in this class to release it: whoever sets it keeps
  // ownership and must keep the canvas alive for as long as it is set here.
  TCanvas* canvas = nullptr;
  int32_t hangingIndent = 0, paraSpace = 0, Indent = 0;
  TColor fontColour = clBlack;

  void setvalue(const std::string& text);
  std::string getvalue() const;
  void draw(int x, int y);
};

class TcharPickLt : public TCustomControl {
public:
  explicit TcharPickLt(TWinControl* aowner);
  // scroll holds a TQVscrollBar that is only declared in this header, so the destructor has to be
  // defined where that type is complete; a defaulted one here would fail to compile for includers
  // that lack the definition.
  ~TcharPickLt() override;
  const char* className() const override { return "TcharPickLt"; }

  TQVdlg* dlg = nullptr;
  std::vector<int32_t> codes;
  TDIBSection bm, bm1;
  std::unique_ptr<TQVscrollBar> scroll;
  std::string ffont;
  int32_t targetcolwidth = 17, rowheight = 20, colwidth = 0, cols = 0, rows = 0, start = 0;
  // A code point, not UTF-8: TeditPlus::pickCharacter reads it after execute has answered true and
  // converts it before pasting.
  char32_t result = 0;
  TNotifyEvent onClick;
  int32_t fontsize = 16;

  void setFont(const std::string& name);
  bool execute(const TRect& screenBox);
  bool execute(TWinControl* control);
  void layout();
  void drawGrid();
  void paint(TCanvas& canvas) override;
};
