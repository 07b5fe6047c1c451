// The program's main window: a borderless form that draws its own caption bar (icon, title,
// status texts and the close, maximize, minimize and help buttons), moves by its caption,
// sizes from its edges, maximizes to a monitor's work area itself, remembers its box, and
// reports unhandled exceptions; and the tabbed shell built on it, with page tabs on the
// caption bar beside a divide, each page made the first time its tab is chosen.
#pragma once
#include "controls/r_base_control.h"
#include "platform/p_window.h"
#include "services/r_base.h"

#include <exception>
#include <memory>
#include <string>
#include <vector>

class TDIBSection;
class TQVhintWindow;
class ThintShower;

// what the pointer is over or pressed on (TbaseForm::hit)
enum : int32_t {
  hitNothing = 0, hitCaption = 1, hitMinimize = 2, hitMaximize = 3, hitClose = 4, hitEdge = 5, hitMenu = 6,
  hitMenuPressed = 7, hitDivide = 8, hitStatus = 9, hitHelp = 10
};
// the last size action (TbaseForm::sizeStatus)
enum : int32_t {
  sizeNone = 0, sizeMaximized = 1, sizeRestoredOrMinimized = 2, sizeRestored = 3, sizeEdgeLive = 4,
  sizeEdgeReleased = 5, sizeInitializing = 6, sizeClosing = 7
};

class TbaseForm : public TForm, public TObject {
public:
  TbaseForm();
  ~TbaseForm() override;
  const char* className() const override { return "TbaseForm"; }
  const char* unitName() const override { return "r_baseForm"; }

  TNotifyEvent onInternalSizeChanged;   // after maximize, restore and edge sizing
  TNotifyEvent onInternalPaint;         // at the end of paint, before onPostPaint
  int32_t x0 = 0, y0 = 0;               // client position of the last press or release
  int32_t mouseX = 0;                   // the last x while the divide box is dragged
  int32_t fcapH = 22;
  int32_t hit = hitNothing;
  int32_t leftx = 120;
  int32_t statusx = 120;
  int32_t menuW = 0;                    // set by the menu box when it is drawn
  int32_t captionW = 0;
  bool rightEdge = false, topedge = false;
  bool active = false;
  bool firstResize = false;             // the next resize keeps lastBox
  bool savedMaximized = false;          // the box read at the start was saved while maximized
  TNotifyEvent fonMenu;
  TRect fclient;                        // the client area below the caption bar
  TRect fmenuBox;
  TRect lastBox;                        // the box to restore to, relative to the primary work area
  TRect xBox;                           // the divide's drag box, empty unless the divide can move
  TRect fstatusRect;
  bool fmaximized = false;
  std::string fstatus, frStatus, menuStr, fTitle, fname;
  std::unique_ptr<TDIBSection> iconbm, statusBm, titlebm, titlebm2;
  TNotifyEvent onActivate, onMoveX, onPostPaint, onSizeChanged, onMaximized, onError, onOverStatus, onHelp;
  TPoint menuXY;                        // screen point below the menu box
  TWinControl* main = nullptr;          // kept on the client area when set
  TColor colour = 0;                    // the active caption
  TColor iconTransparentColour = clRed;
  TColor linecolour = clBlack;
  TColor statusFontColour = clBlack;
  int32_t sizeStatus = sizeNone;
  int32_t minwidth = 0, minheight = 0;
  std::string helpHint;

  // ---- properties
  bool maximized() const { return fmaximized; }
  void setMaximized(bool value);
  int32_t capH() const { return fcapH; }
  void setCapH(int32_t value);
  const TRect& clientrect() const { return fclient; }
  const TRect& menuBox() const { return fmenuBox; }
  const TNotifyEvent& onMenu() const { return fonMenu; }
  void setOnmenu(TNotifyEvent value);
  const std::string& status() const { return fstatus; }
  void setStatus(const std::string& text);
  const std::string& filename() const { return fname; }
  void setFname(const std::string& name);
  const TRect& statusRect() const { return fstatusRect; }
  const std::string& rightStatus() const { return frStatus; }
  void setRStatus(const std::string& text);
  const std::string& title() const { return fTitle; }
  void setTitle(const std::string& text);

  // makes the window ready: placement, caption, title, exception report; once, before showing
  virtual void start();
  // keeps the window's box in the settings
  void closedown();
  // width and height raised to minwidth and minheight
  void setBounds(int x, int y, int width, int height);
  void log(const std::string& text);
  // -1 maximize, -2 minimize, -3 restore, -4 close
  void doCommand(int command);
  void ResetMonitor();
  void setMonitor(int index);
  void SimulateMagnification(double value);
  // logs and shows what went wrong, naming the last window message and the context
  void MyExceptionHandler(TObject* sender, const std::exception& e);

  void paint(TCanvas& canvas) override;
  void wndProc(TMsg& msg) override;

protected:
  // the resize handler of the base: client area, restore box, status width, main control
  void doResize();
  // cleared when the form goes, so that delayed work for it knows
  std::shared_ptr<bool> aliveFlag_ = std::make_shared<bool>(true);

private:
  void doMouseMove(uint32_t keys, int x, int y);
  void doMouseDown(int x, int y);
  void doMouseUp(int x, int y);
  void doDblClick();
  void doMouseLeave();
  bool edgeTest(int x, int y);
  void followEdge(int x, int y);
  void hoverTest(int x, int y);
  void ncActivate(bool value);
  void drawMenuBox(TCanvas& canvas, bool pressed);
  void drawStatus();
  void renderTitle(TDIBSection& bm, TColor background);
  void hideHelpHint();
  void followHelpHint();
  std::unique_ptr<TQVhintWindow> hint_;
  bool hintShown_ = false;
  // while the help button's hint shows: looks where the pointer went
  std::unique_ptr<TTimer> helpHintTimer_;
  // the hints of the controls on every window of the program
  std::unique_ptr<ThintShower> hints_;
  bool savedBoxPending_ = false;        // a box saved while maximized waits to be restored to
};

class TtabForm;

// A page tab standing on the caption bar's bottom edge.
class TformTab : public TQVcontrol {
public:
  explicit TformTab(TWinControl* aowner);
  ~TformTab() override;
  const char* className() const override { return "TformTab"; }
  const char* unitName() const override { return "r_baseForm"; }

  TtabForm* form = nullptr;
  std::unique_ptr<TDIBSection> bm;      // the tab is drawn into it
  std::string fname;
  bool fshort = false;                  // a low tab
  TWinControl* page = nullptr;          // belongs to the main form; none until first chosen
  int32_t id = 0;
  int32_t spacer = 0;                   // extra gap after the tab
  std::string currentStatusStr;         // the status text while another tab is shown
  TColor backcolour = 0;                // the caption colour around the corners
  TColor selcolour = 0, nonselcolour = RGB(245, 255, 255), nonSelFontColour = clBlack;

  const std::string& name() const { return fname; }
  void setname(const std::string& text);
  bool isShort() const { return fshort; }
  void setshort(bool value);
  void redraw();
  void paint(TCanvas& canvas) override;
};

// A small button left of the divide.
class TformButton : public TQVcontrol {
public:
  explicit TformButton(TWinControl* aowner);
  ~TformButton() override;
  const char* className() const override { return "TformButton"; }
  const char* unitName() const override { return "r_baseForm"; }

  TtabForm* form = nullptr;
  bool active = true;
  std::unique_ptr<TDIBSection> bm;
  int32_t ftype = 0;                    // the sign at its right: 1, 5 plus; 2, 6 minus; 3 ►; 4 ◄
  std::string fname;
  bool fup = false;
  int32_t id = 0;

  int32_t butType() const { return ftype; }
  void setType(int32_t value);
  const std::string& name() const { return fname; }
  void setname(const std::string& text);
  void redraw();
  void paint(TCanvas& canvas) override;
};

class TtabForm : public TbaseForm {
public:
  TtabForm();
  ~TtabForm() override;
  const char* className() const override { return "TtabForm"; }

  TformTab* fsel = nullptr;
  int32_t fx = 200;                     // the divide, in design pixels
  std::string fleft;
  int32_t maxXdivide = 400, minXdivide = 200;
  TformTab* priorTab = nullptr;
  TColor disabledColour = clWhite;
  TNotifyEvent onSelect, onLeaveTab, onNeedpage, onXdivide, onActivateForm, onButton;

  int tabCount() const { return static_cast<int>(tabs_.size()); }
  int32_t xDivide() const { return fx; }
  void setx(int32_t value);
  void setLeftStatus(const std::string& text);
  TformTab* selected() const { return fsel; }
  void setSel(TformTab* tab);

  void start() override;
  TformTab* add(const std::string& name, int32_t id);
  TformButton* addLeftButton(const std::string& name, int32_t id);
  void redrawtabs() { redrawtabs(true); }
  void redrawtabs(bool startFirst);
  TformTab* getTab(int index) { return tabs_.at(static_cast<size_t>(index)).get(); }
  TformTab* find(int32_t id);
  void selectTab(int index);
  int getCount() const { return tabCount(); }
  void RefreshButtons();
  // the application's activate and deactivate events: the row drawn in colour or grey
  void doActivate() { setActive(true); }
  void doDeActivate() { setActive(false); }

  void paint(TCanvas& canvas) override;

private:
  void tabClick(TWinControl* sender);
  void doTabResize();
  void refit();
  void setActive(bool value);
  void messagePainter();
  void divideMoved();
  bool refitPending_ = false;
  std::vector<std::unique_ptr<TformTab>> tabs_;
  std::vector<std::unique_ptr<TformButton>> buttons_;
};
