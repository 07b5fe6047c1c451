// The edit boxes: a one-line edit with a keystroke filter for numbers and a delayed change
// event, a memo with line queries, and the edit with a pick-characters button and a status
// colouring against prohibited values.
#pragma once
#include "controls/r_edit.h"
#include "platform/p_edit.h"

#include <memory>
#include <string>

class TDelayedEvent;
class TQVbutton;
class TQVscrollBar;
class TlistBox;

// a field that shows several differing values at once
extern TColor varColour;
// a developer's switch: layout repairs show what they work on in information boxes (off)
extern bool editdebug;
// how long a brief message stays, in milliseconds
extern int32_t briefMessageTime;

class Tedit : public TEditControl, public TObject {
public:
  explicit Tedit(TWinControl* aowner);
  ~Tedit() override;
  const char* className() const override { return "Tedit"; }
  const char* unitName() const override { return "r_edit"; }

  bool fchanged = false;
  bool fvalid = true;
  bool fvarious = false;
  TColor colour = clWhite;
  TColor fontcolour = clBlack;
  int32_t dc = 0;
  double fmagnify = 1;
  TDelayedEvent* de = nullptr;
  TNotifyEvent onReturn, onChange, onUpArrow, onDownArrow;
  int32_t delay = 0;
  int32_t numeric = 0;
  std::string leftCaption, rightCaption;
  TColor disabledColour = 0xDCDCDC;

  std::string gettext() const { return text(); }
  void settext(const std::string& value);
  bool getenabled() const { return enabled(); }
  void setenabled(bool value);
  bool changed() const { return fchanged; }
  void setchanged(bool value) { fchanged = value; }
  bool valid() const { return fvalid; }
  void setvalid(bool value);
  bool various() const { return fvarious; }
  void setVarious(bool value);
  double magnify() const { return fmagnify; }
  void setMag(double value);
  void ForceChange();
  // whether a typed character passes the filter of the mode
  bool acceptChar(char32_t ch) const;
  // the current background and text colours
  TColor backColour() const { return back_; }
  TColor textColour() const { return text_; }
  void setBrushColour(TColor value);
  void setFontColour(TColor value);
  void wndProc(TMsg& msg) override;
  // repaints counted, for checks that nothing was redrawn
  int repaints = 0;

private:
  void doChange(bool fromDelay);
  void exitRule();
  void applyFont();
  // the pointer is kept inside the edit from a left press until the button comes up, the
  // focus leaves, or the edit is hidden or freed
  void releasePointer();
  bool confining_ = false;
  TColor back_ = clWhite, text_ = clBlack;
  bool variousSaved_ = false;
  std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};

class Tmemo : public TEditControl, public TObject {
public:
  explicit Tmemo(TWinControl* aowner);
  ~Tmemo() override;
  const char* className() const override { return "Tmemo"; }
  const char* unitName() const override { return "r_edit"; }

  int32_t flineheight = 0;
  TColor fcolour = clWhite;
  bool fvarious = false;
  bool fhorz = false, fvert = false;
  double fmagnify = 1;
  // the memo's own canvas, owned by it; the platform edit draws itself, so this canvas draws
  // on a bitmap of the memo rather than on its window
  std::unique_ptr<TDIBSection> fcanvas;
  TNotifyEvent onDraw, onPostDraw, onPostPaste;

  int lineHeight() const { return flineheight; }
  TCanvas& canvas() { return fcanvas->canvas(); }
  bool various() const { return fvarious; }
  double magnify() const { return fmagnify; }
  TColor backColour() const { return back_; }
  void setMag(double value);
  void setVarious(bool value);
  void setenabled(bool value);
  void setHorz(bool value);
  void setVert(bool value);
  bool horizontalScroll() const { return fhorz; }
  bool verticalScroll() const { return fvert; }
  int TopLine() const { return topLine(); }
  void ScrollToTop();
  int VisibleLines() const;
  int LastLine() const;
  TRect lineRect(int index) const;
  int NaturalHeight() const;
  std::string barText() const;
  void setBar(const std::string& value);
  void wndProc(TMsg& msg) override;

private:
  void measure();
  TColor back_ = clWhite;
  bool variousSaved_ = false;
};

class TeditPlus : public TCustomControl {
public:
  // the one-line variant
  explicit TeditPlus(TWinControl* aowner);
  // takes the place of a layout panel on the panel's parent: multi-line when the panel is
  // taller than gp(36), else one-line; it takes the panel's bounds and hides the panel
  explicit TeditPlus(TWinControl& panel);
  ~TeditPlus() override;
  const char* className() const override { return "TeditPlus"; }

  int32_t customIndent = 0;
  TWinControl* panel = nullptr;            // declared, never set or read
  std::unique_ptr<TQVscrollBar> scroll;    // the multi-line variant's side bar
  std::unique_ptr<TQVbutton> tokenBut;
  TFont ffont;                             // the font of the inner edit or memo
  int32_t fsize = 8;
  int32_t ftopline = 0;
  int32_t fhighlit = -1;
  int32_t fstatus = 0;
  TEditControl* ce = nullptr;              // the inner edit or memo
  bool fenabled = true;
  bool flineNum = false;
  TDelayedEvent* de = nullptr;
  std::unique_ptr<TlistBox> lb;
  bool fvalid = true;
  std::unique_ptr<Tmemo> memo;
  std::unique_ptr<Tedit> edit;
  int32_t delay = 0;
  std::unique_ptr<TQVbutton> button;
  TNotifyEvent onCharPickClose, onChange, onClick, onFinish;
  std::unique_ptr<TStringList> prohibited;
  std::unique_ptr<TStringList> pickList;
  bool singleChar = false;
  bool withCharPick = true;
  bool emptyallowed = true;
  std::string permitted;

  std::string getText() const;
  void setText(const std::string& value);
  const TFont& font() const { return ffont; }
  int32_t fontsize() const { return fsize; }
  void setSize(int32_t value);
  bool enabled() const { return fenabled; }
  void setenabled(bool value);
  int32_t status() const { return fstatus; }
  void setstatus(int32_t value);
  bool valid() const { return fvalid; }
  int32_t topLine() const { return ftopline; }
  int32_t highlitLine() const { return fhighlit; }
  void setHighlitLine(int32_t value);
  bool withLineNumbers() const { return flineNum; }
  void setWithLineNumbers(bool value);
  void checkStatus();
  void layout();
  void paint(TCanvas& canvas) override;
  // the side bar takes the memo's position, range and page
  void syncScroll();
  // the width of the line-number gutter of the multi-line variant
  int gutterWidth() const;

private:
  TeditPlus(TWinControl* aowner, bool multiLine);
  void buildEdit();
  void buildMemo();
  void buildButton();
  void layoutMemo();
  void doChange(bool fromDelay);
  void pickCharacter();
  void pickToken();
  std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};
