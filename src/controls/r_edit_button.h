// The program's push button: drawn into the shared scratch bitmap of the services object and
// copied out, with up and down states, hover, state buttons, symbol glyphs, tool icons and a
// modal result for its form.
#pragma once
#include "controls/r_base_control.h"

#include <functional>
#include <memory>
#include <string>

class TmenuItem3;
class TTransform;
class Ttrans;

// control, index, rectangle, selected
using TDrawItemEvent = std::function<void(TWinControl* control, int index, const TRect& rect, bool selected)>;

constexpr int32_t buttonUp = 514, buttonDown = 513;
// the program's rescale message: widgets take the program font and sizes again
constexpr uint32_t WM_RESCALE = 0x8001;

class TQVbutton : public TQVcontrol {
public:
  explicit TQVbutton(TWinControl* aowner);
  ~TQVbutton() override;
  const char* className() const override { return "TQVbutton"; }
  const char* unitName() const override { return "r_edit"; }

  int32_t fstate = buttonUp;
  bool fhover = false;
  bool ffenabled = true;
  uint32_t fshift = 0;
  std::string fcaption;
  int32_t fsize = 8;
  std::unique_ptr<TDIBSection> toolbm;
  TPoint downTp, moveTp;
  TDrawItemEvent onDraw, onDrawing;
  TNotifyEvent onDown, onMove, onUp, onOption, onEnable, onClick;
  int32_t option = 0;
  TColor hovercolour = 0;
  const TDIBSection* toolicon = nullptr;
  int32_t fixx = 0, fixy = 0;
  TColor fontcolour = clBlack, fontHoverColour = clBlue, downLineColour = 0, boldEdgeColour = 0, selectedColour = 0,
         disabledColour = 0;
  bool autoSize = true;
  int32_t extraMargin = 0, texttop = 0, align = 0;
  bool hasOptions = false, hasrightarrow = false, hasDownArrow = false;
  int32_t minwidth = 0;
  TmenuItem3* menu = nullptr;
  bool isStateBut = false, isQuickBut = false, bold = false;
  double rotation = 0, widthLimit = 0;   // rotation in degrees of the symbol glyphs
  std::unique_ptr<Ttrans> trans;         // made when a turned glyph is first drawn
  char16_t ch = 0;
  int32_t modalResult = 0;
  std::string value;

  int setBounds(int left, int top, int width, int height);
  int setBounds(int left, int top);
  int setBoundsR(int right, int top, int width, int height);
  int setBoundsR(int right, int top);
  void setCaption(const std::string& text);
  const std::string& caption() const { return fcaption; }
  void setEnabled(bool value);
  bool isEnabled() const { return ffenabled; }
  void setstate(int32_t value);
  int32_t state() const { return fstate; }
  void setHover(bool value);
  void setfsize(int32_t value);
  int32_t getfsize() const { return fsize; }
  TCanvas& getBackCanvas();
  void redraw() { invalidate(); }
  void paint(TCanvas& canvas) override;
  void wndProc(TMsg& msg) override;

private:
  bool live() const;
  void drawContent(TCanvas& c, int r, TColor faceColour);
  void doMove(uint32_t keys, int x, int y);
  void doDown(uint32_t keys, int x, int y);
  void doUp(uint32_t keys, int x, int y);
  bool paintFailureLogged_ = false;
};

class Tbutton : public TQVbutton {
public:
  using TQVbutton::TQVbutton;
  const char* className() const override { return "Tbutton"; }
};

// draws a code of a symbol face ("Wingdings", "Webdings") at the canvas's font size
void symbolOut(TCanvas& canvas, const std::string& face, int code, int x, int y);
// the text of a symbol code and the face to draw it in
std::string symbolText(const std::string& face, int code, std::string& fontname);
