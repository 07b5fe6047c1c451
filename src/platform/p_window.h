// Windows, controls, timers and the message loop, in place of the forms, controls and
// application object the program was written for. Every pointer, wheel, key and size
// event becomes a queued message that passes the application's one message hook
// (Application.onMessage) before it reaches the control it is addressed to.
#pragma once
#include "platform/p_canvas.h"
#include "platform/p_types.h"

#include <exception>
#include <functional>
#include <memory>
#include <string>
#include <vector>

class TForm;

enum class TMouseButton { mbLeft, mbRight, mbMiddle };

class TWinControl {
public:
  explicit TWinControl(TWinControl* parent = nullptr);
  virtual ~TWinControl();
  TWinControl(const TWinControl&) = delete;
  TWinControl& operator=(const TWinControl&) = delete;

  // the class name by which the program tells controls apart
  virtual const char* className() const { return "TWinControl"; }

  TWinControl* parent() const { return parent_; }
  void setParent(TWinControl* parent);
  const std::vector<TWinControl*>& controls() const { return children_; }
  TWinControl* topLevel();

  // bounds in the parent's client coordinates (screen coordinates for a top-level window)
  TRect boundsRect() const;
  void setBounds(int left, int top, int width, int height);
  int left() const { return boundsRect().left; }
  int top() const { return boundsRect().top; }
  int width() const { return boundsRect().width(); }
  int height() const { return boundsRect().height(); }
  int clientWidth() const { return width(); }
  int clientHeight() const { return height(); }
  TRect clientRect() const { return TRect{0, 0, width(), height()}; }

  bool visible() const;
  void setVisible(bool v);
  void show() { setVisible(true); }
  void hide() { setVisible(false); }
  bool showing() const;                                    // visible with every parent
  bool enabled() const;
  void setEnabled(bool v);

  TColor color() const { return color_; }
  void setColor(TColor c);

  // the control paints itself into its own raster; Qt then shows that raster
  void invalidate();
  void invalidate(const TRect& r);                         // only that part, client coordinates
  void repaint();                                          // paints now
  virtual void paint(TCanvas& canvas);                     // default: fill with the colour
  std::function<void(TWinControl* sender, TCanvas& canvas)> onPaint;
  TDIBSection& raster() { return raster_; }

  // messages that passed the hook unhandled; codes as WM_*. The default turns pointer
  // messages into the mouse events below; overrides that want them call it.
  virtual void wndProc(TMsg& msg);
  std::function<void(TWinControl* sender)> onResize;
  // Pointer events in client coordinates; keys holds the MK_* flags of the message. A click is
  // a left press and release on the control with the release inside it; the press of a double
  // click gives onDblClick, and its release no click.
  std::function<void(TWinControl* sender, TMouseButton button, uint32_t keys, int x, int y)> onMouseDown, onMouseUp;
  std::function<void(TWinControl* sender, uint32_t keys, int x, int y)> onMouseMove;
  std::function<void(TWinControl* sender)> onClick, onDblClick, onMouseLeave;

  TPoint clientToScreen(TPoint p) const;
  TPoint screenToClient(TPoint p) const;

  int cursor() const { return cursor_; }
  void setCursor(int cursorId);
  void setCapture();
  void setFocus();
  bool focused() const;
  void bringToFront();

  std::string caption() const { return caption_; }
  // the title the window system holds for a top-level window; empty for any other
  std::string windowTitle() const;
  void setCaption(const std::string& s);

  // Native input controls let Qt deliver their input after the hook has seen it.
  bool nativeInput = false;
  int tag = 0;
  // the text the program's hint window shows while the pointer rests on the control, when
  // showHint is set
  std::string hint;
  bool showHint = false;

  // private to the platform layer
  struct Impl;
  Impl* impl() const { return impl_.get(); }

protected:
  // top-level windows make their own Qt window
  TWinControl(TWinControl* parent, bool topLevel, bool borderless = false);

private:
  void init(TWinControl* parent, bool topLevel, bool borderless);
  std::unique_ptr<Impl> impl_;
  TWinControl* parent_ = nullptr;
  std::vector<TWinControl*> children_;
  TColor color_ = RGB(240, 240, 240);
  bool clicking_ = false;
  int cursor_ = crDefault;
  std::string caption_;
  TDIBSection raster_;
  friend struct TWinControlPrivate;
};

enum class TModalResult { mrNone = 0, mrOk = 1, mrCancel = 2, mrAbort = 3, mrRetry = 4, mrIgnore = 5, mrYes = 6, mrNo = 7, mrClose = 8 };

class TForm : public TWinControl {
public:
  explicit TForm(bool borderless = false);
  ~TForm() override;
  const char* className() const override { return "TForm"; }

  void close();                                            // hides; a modal loop ends
  // runs a modal loop until the form closes or modalResult is set. A handler may free the
  // form while its loop runs: the loop then ends at once with the form's last result (mrCancel
  // when none was set) and touches nothing of it; a caller that goes on after the loop asks
  // lifeline() taken before it whether the form is still there.
  TModalResult showModal();
  struct Tlifeline {
    bool freed = false;
    TModalResult result = TModalResult::mrNone;   // set when the form is freed
  };
  std::shared_ptr<const Tlifeline> lifeline() const { return lifeline_; }
  TModalResult modalResult = TModalResult::mrNone;
  bool modal() const { return inModal_; }
  bool borderless() const { return borderless_; }
  void setStayOnTop(bool on);
  // a dialog's frame: a title bar with its close box but no minimise or maximise box, and a
  // size the user cannot drag (the program's own setBounds still sizes it)
  void setFixedFrame(bool on);
  // read back from the window: no minimise or maximise box and its size pinned
  bool fixedFrame() const;
  // shown without taking the activation or the keyboard focus, as a drop-down list is
  void setNoActivate(bool on);
  // A window that belongs to another's (a drop-down list to the dialog of its box): it takes
  // the pointer while that window's modal loop runs, as a part of that window does. None: a
  // window of its own again.
  void setOwnerWindow(TWinControl* owner);
  // the smallest box the window system lets the user size the window to; a window drawing its
  // own caption has no frame to keep it from being dragged smaller than its contents
  void setMinimumSize(int width, int height);
  TSize minimumSize() const;
  void maximize();
  void minimize();
  void restore();
  bool maximized() const;                                  // zoomed by the window system
  bool minimized() const;
  // answers whether the form may close
  std::function<bool(TForm* sender)> onCloseQuery;
  std::function<void(TForm* sender)> onClose;

private:
  bool borderless_;
  bool inModal_ = false;
  std::shared_ptr<Tlifeline> lifeline_;
};

class TTimer {
public:
  TTimer();
  ~TTimer();
  TTimer(const TTimer&) = delete;
  TTimer& operator=(const TTimer&) = delete;

  void setInterval(int ms);
  int interval() const { return interval_; }
  void setEnabled(bool on);
  bool enabled() const { return enabled_; }
  // the getTickCount() tick from which the timer may fire, counted from its last start: it never
  // fires before it, so a test reads when a timer is due rather than timing its own waits
  uint32_t dueAt() const { return dueAt_; }
  std::function<void(TTimer* sender)> onTimer;

  struct Impl;

private:
  std::unique_ptr<Impl> impl_;
  int interval_ = 1000;
  bool enabled_ = false;
  uint32_t dueAt_ = 0;
};

class TApplication {
public:
  // Makes the platform's application object. Without a display, or with headless set,
  // windows are made off screen. Called once before any window.
  void initialize(int& argc, char** argv, bool headless = false);
  bool initialized() const;
  bool headless() const { return headless_; }
  void finalize();

  void run();                                              // the message loop
  void terminate();
  bool terminated() const { return terminated_; }
  void processMessages();                                  // runs what is pending, then returns
  // runs what is pending, waiting for something to run first: one turn of a modal loop
  void waitMessages();
  // Pending input only: key state is brought up to date for long work that polls Esc.
  // Other events wait until the loop runs again: a window's new size reaches its control, a
  // control paints afresh (its last picture is shown meanwhile) and a fetch's answer is
  // handed over once the work has ended, so that nothing the work is using changes under it.
  void pumpInput();
  bool inInputPump() const { return inputPump_ > 0; }
  // runs f now, or, while long work pumps input, once the loop runs again
  void afterPump(std::function<void()> f);
  // A window's close (the window system's close button, a log-out) came while long work
  // pumped input, or while a loop ran inside a handler (a modal dialog other than the form's
  // own, a file chooser, a menu): the form closes once the outermost loop runs again, since
  // its close may free what the work or the handler is using. The work itself runs on; only
  // Esc ends it early.
  bool closeWaiting() const;
  // a loop runs inside a handler: a modal form's, a dialog's of the window system, or a turn
  // of the message loop that a handler asked for
  bool inNestedLoop() const;

  // The application-wide hook: every queued pointer, wheel, key and size message passes it
  // before its window; setting handled stops the message there.
  std::function<void(TMsg& msg, bool& handled)> onMessage;
  // exceptions that escape a handler of the loop end here instead of ending the program
  std::function<void(const std::exception& e)> onException;
  // the program's windows became the active ones, or another program's did
  std::function<void()> onActivate, onDeactivate;
  // posts a message into the queue; it passes the hook when the loop takes it
  void postMessage(HWND hwnd, uint32_t message, uint32_t wParam, uint32_t lParam);
  uint32_t registerWindowMessage(const std::string& name);

  // The main form: closing it ends the loop. None until the program names one, so that
  // dialogs shown before the main window never end the program.
  void setMainForm(TForm* form);
  TForm* mainForm() const;

  // the control whose window lies at a screen point, the deepest visible one
  TWinControl* controlAtPos(TPoint screen) const;
  TWinControl* captureControl() const;
  void releaseCapture();
  TWinControl* focusedControl() const;
  // the window the window system reports active; it may follow a newly shown form late
  TWinControl* activeForm() const;
  // the innermost form whose modal loop runs, none outside every modal loop; known at once,
  // whatever the window system makes active
  TForm* modalForm() const;
  // whether a modal window of the program keeps the pointer from the control's window, as the
  // window system does: true for a window that is neither the modal one nor one it owns
  bool inputBlocked(const TWinControl* control) const;

  // key and button state: bit 0x8000 when down now, bit 1 when pressed since the last query
  int16_t getAsyncKeyState(int vk);
  bool keyDown(int vk) const;
  TPoint cursorPos() const;
  void setCursorPos(TPoint p);                             // only where the window system allows
  // keeps the pointer inside the screen rectangle (none: free); only where the window
  // system lets a program move the pointer
  void clipCursor(const TRect* screen);
  bool cursorClipped() const;

  int screenWidth() const;
  int screenHeight() const;
  int pixelsPerInch() const;

  // a cursor over every window of the program (crHourGlass during work); crDefault lets each
  // control show its own again
  void setScreenCursor(int cursorId);
  int screenCursor() const { return screenCursor_; }

  // cursors of the program's own, by number
  bool registerCursor(int id, const TDIBSection& image, const TDIBSection* mask, int hotX, int hotY);
  // a registered cursor's picture laid over the background colour; false for stock cursors
  bool cursorImage(int id, TDIBSection& out, TColor background) const;

  // plain text on the clipboard
  void setClipboardText(const std::string& text);
  std::string clipboardText() const;

  // ---- for tests: input as the window system would give it, and the pixels shown
  void simulateMouse(uint32_t message, TPoint screen, uint32_t keys = 0);
  // the same input queued, as the window system queues it: taken when the loop or a pump next runs
  void postMouse(uint32_t message, TPoint screen, uint32_t keys = 0);
  void simulateWheel(TPoint screen, int delta);
  void simulateKey(uint32_t message, int vk);
  // the window system's close request (its close button), queued to the window
  void simulateClose(TWinControl* window);
  // the session's end, which asks every window of the program to close
  void simulateSessionEnd();
  // typed characters, each pressed and released on the focused control
  void simulateText(const std::string& text);
  TDIBSection grab(TWinControl* control);
  // the whole primary screen as the window system shows it (empty where it cannot be read)
  TDIBSection grabScreen();

  struct Impl;
  Impl* impl() { return impl_.get(); }
  TApplication();
  ~TApplication();

private:
  void mouseInput(uint32_t message, TPoint screen, uint32_t keys, bool queued);
  std::unique_ptr<Impl> impl_;
  bool headless_ = false;
  bool terminated_ = false;
  int inputPump_ = 0;
  int screenCursor_ = 0;
  friend struct TApplicationPrivate;
};

extern TApplication Application;
