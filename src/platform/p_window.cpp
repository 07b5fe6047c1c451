#include "platform/p_window.h"
#include "platform/p_window_extras.h"
#include "platform/p_qt.h"
#include "platform/p_fetch.h"
#include "platform/p_files.h"

#include <QApplication>
#include <QBitmap>
#include <QClipboard>
#include <QCloseEvent>
#include <QCursor>
#include <QEventLoop>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPaintEvent>
#include <QPixmap>
#include <QPointer>
#include <QScreen>
#include <QStyleHints>
#include <QThread>
#include <QTimer>
#include <QWheelEvent>
#include <QWidget>
#include <QWindow>

#include <algorithm>
#include <clocale>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <map>
#include <unordered_set>

TApplication Application;

// ---------------------------------------------------------------- the widget behind a control

class QvWidget : public QWidget {
public:
  QvWidget(TWinControl* owner, QWidget* parent, bool topLevel, bool borderless)
      : QWidget(parent, topLevel ? (borderless ? Qt::Window | Qt::FramelessWindowHint : Qt::Window) : Qt::Widget),
        owner_(owner) {
    setMouseTracking(true);
    setAttribute(Qt::WA_OpaquePaintEvent);
    setAttribute(Qt::WA_NoSystemBackground);
    setFocusPolicy(Qt::ClickFocus);
  }
  TWinControl* owner() const { return owner_; }
  void detach() { owner_ = nullptr; }
  // the form's close, held since it came, runs now if the loop is back at its outermost level,
  // else it waits again
  void closeHeldForm();
  // the new size to the control, as the resize event would have given it
  void deliverResize();

protected:
  void paintEvent(QPaintEvent*) override;
  void resizeEvent(QResizeEvent*) override;
  void closeEvent(QCloseEvent* e) override;
  void changeEvent(QEvent* e) override;
  void leaveEvent(QEvent* e) override;

private:
  TWinControl* owner_;
  // a resize or a paint came while long work pumped input and waits for the loop
  bool resizeHeld_ = false, paintHeld_ = false, closeHeld_ = false;
};

struct TWinControl::Impl {
  QvWidget* widget = nullptr;
  bool topLevel = false;
  bool wantVisible = true;
  bool hiddenInModal = false;       // a modal form out of sight whose run goes on
  QPointer<QWidget> activeBefore;   // a window shown without activation hands it back here
};

struct TApplication::Impl : public QObject {
  std::unique_ptr<QApplication> app;
  std::unordered_set<TWinControl*> live;
  std::vector<TWinControl*> topLevels;   // in the order last shown or raised, newest last
  std::vector<TForm*> modalForms;        // forms in their modal loops, innermost last
  TForm* mainForm = nullptr;
  TWinControl* capture = nullptr;
  bool implicitCapture = false;
  TWinControl* lastMouseTarget = nullptr;
  std::map<std::string, uint32_t> registered;
  std::map<int, QCursor> cursors;
  bool keyDown[256] = {};
  bool keyPressed[256] = {};
  Qt::MouseButtons buttons;
  TPoint lastPos;
  bool clipped = false;
  TRect clip;
  // what came while long work pumped input, to run once the loop runs again, in turn
  std::vector<std::function<void()>> held;
  bool heldQueued = false;   // their run is queued into the loop
  int closeWaiting = 0;      // forms whose close waits among them
  // the program's own loops running now: message loop turns, modal loops and input pumps
  int loopDepth = 0;
  void runHeld();
  // The click that ends a modal form ends there. A form closed by a release leaves the second
  // press of a double click to come within the double-click time at the same spot; a form
  // closed while a button is held leaves that button's release: neither reaches what lies
  // beneath the form.
  bool lastInputRelease = false;    // the last press, release or key was a button's release
  bool closedByRelease = false;     // a modal form closed on that release
  uint64_t pointerButtons = 0;      // presses and releases dispatched, to tell what closed a form
  uint64_t releaseStamp = 0;        // the window system's time of the last left release
  uint64_t closedAt = 0;
  size_t closedDepth = 0;           // modal loops running, the closed one's included
  TPoint closedPos;
  bool swallowClick = false;        // dropping pointer buttons until all are up
  void modalEnded(bool byPointer);
  bool swallowed(QEvent* ev, const TPoint& screen);

  bool eventFilter(QObject* obj, QEvent* ev) override;
  void customEvent(QEvent* ev) override;
  void dispatch(TMsg& msg);
  void safely(const std::function<void()>& f);
};

namespace {
// one of the program's own loops running, for as long as it runs, whatever ends it
struct TloopTurn {
  int& depth;
  explicit TloopTurn(int& d) : depth(d) { ++depth; }
  ~TloopTurn() { --depth; }
  TloopTurn(const TloopTurn&) = delete;
  TloopTurn& operator=(const TloopTurn&) = delete;
};

int g_argc = 1;
char g_arg0[] = "silvanta3";
char* g_argv[] = {g_arg0, nullptr};

const QEvent::Type kPostedMessage = static_cast<QEvent::Type>(QEvent::User + 1);
struct PostedMessage : QEvent {
  explicit PostedMessage(const TMsg& m) : QEvent(kPostedMessage), msg(m) {}
  TMsg msg;
};

TWinControl* controlOfWidget(QObject* obj) {
  for (QObject* o = obj; o; o = o->parent()) {
    if (auto* w = dynamic_cast<QvWidget*>(o)) return w->owner();
    if (o->isWidgetType() && static_cast<QWidget*>(o)->isWindow()) break;
  }
  return nullptr;
}

// A window the platform makes itself, such as a stock file chooser, rather than one of the
// program's controls: its input is Qt's to deliver, not the program's hook's.
bool stockWindow(QObject* obj) {
  if (!obj->isWidgetType()) return false;
  return dynamic_cast<QvWidget*>(static_cast<QWidget*>(obj)->window()) == nullptr;
}

int vkFromQtKey(int key) {
  if (key >= Qt::Key_A && key <= Qt::Key_Z) return 'A' + (key - Qt::Key_A);
  if (key >= Qt::Key_0 && key <= Qt::Key_9) return '0' + (key - Qt::Key_0);
  if (key >= Qt::Key_F1 && key <= Qt::Key_F24) return VK_F1 + (key - Qt::Key_F1);
  switch (key) {
    case Qt::Key_Escape: return VK_ESCAPE;
    case Qt::Key_Tab: case Qt::Key_Backtab: return VK_TAB;
    case Qt::Key_Backspace: return VK_BACK;
    case Qt::Key_Return: case Qt::Key_Enter: return VK_RETURN;
    case Qt::Key_Insert: return VK_INSERT;
    case Qt::Key_Delete: return VK_DELETE;
    case Qt::Key_Pause: return VK_PAUSE;
    case Qt::Key_Home: return VK_HOME;
    case Qt::Key_End: return VK_END;
    case Qt::Key_Left: return VK_LEFT;
    case Qt::Key_Up: return VK_UP;
    case Qt::Key_Right: return VK_RIGHT;
    case Qt::Key_Down: return VK_DOWN;
    case Qt::Key_PageUp: return VK_PRIOR;
    case Qt::Key_PageDown: return VK_NEXT;
    case Qt::Key_Shift: return VK_SHIFT;
    case Qt::Key_Control: return VK_CONTROL;
    case Qt::Key_Alt: return VK_MENU;
    case Qt::Key_CapsLock: return VK_CAPITAL;
    case Qt::Key_Space: return VK_SPACE;
    case Qt::Key_Plus: return VK_ADD;
    case Qt::Key_Minus: return VK_SUBTRACT;
    case Qt::Key_Asterisk: return VK_MULTIPLY;
    case Qt::Key_Slash: return VK_DIVIDE;
    case Qt::Key_Period: return 190;
    case Qt::Key_Comma: return 188;
    default: return 0;
  }
}

int qtKeyFromVk(int vk) {
  if (vk >= 'A' && vk <= 'Z') return Qt::Key_A + (vk - 'A');
  if (vk >= '0' && vk <= '9') return Qt::Key_0 + (vk - '0');
  if (vk >= VK_F1 && vk <= VK_F1 + 23) return Qt::Key_F1 + (vk - VK_F1);
  switch (vk) {
    case VK_ESCAPE: return Qt::Key_Escape;
    case VK_TAB: return Qt::Key_Tab;
    case VK_BACK: return Qt::Key_Backspace;
    case VK_RETURN: return Qt::Key_Return;
    case VK_INSERT: return Qt::Key_Insert;
    case VK_DELETE: return Qt::Key_Delete;
    case VK_HOME: return Qt::Key_Home;
    case VK_END: return Qt::Key_End;
    case VK_LEFT: return Qt::Key_Left;
    case VK_UP: return Qt::Key_Up;
    case VK_RIGHT: return Qt::Key_Right;
    case VK_DOWN: return Qt::Key_Down;
    case VK_PRIOR: return Qt::Key_PageUp;
    case VK_NEXT: return Qt::Key_PageDown;
    case VK_SHIFT: return Qt::Key_Shift;
    case VK_CONTROL: return Qt::Key_Control;
    case VK_MENU: return Qt::Key_Alt;
    case VK_SPACE: return Qt::Key_Space;
    case VK_ADD: return Qt::Key_Plus;
    case VK_SUBTRACT: return Qt::Key_Minus;
    default: return Qt::Key_unknown;
  }
}

uint32_t mouseKeys(Qt::MouseButtons b, Qt::KeyboardModifiers m) {
  uint32_t k = 0;
  if (b & Qt::LeftButton) k |= MK_LBUTTON;
  if (b & Qt::RightButton) k |= MK_RBUTTON;
  if (b & Qt::MiddleButton) k |= MK_MBUTTON;
  if (m & Qt::ShiftModifier) k |= MK_SHIFT;
  if (m & Qt::ControlModifier) k |= MK_CONTROL;
  return k;
}

Qt::CursorShape stockCursor(int id) {
  switch (id) {
    case crNone: return Qt::BlankCursor;
    case crCross: return Qt::CrossCursor;
    case crIBeam: return Qt::IBeamCursor;
    case crSizeNESW: return Qt::SizeBDiagCursor;
    case crSizeNS: return Qt::SizeVerCursor;
    case crSizeNWSE: return Qt::SizeFDiagCursor;
    case crSizeWE: return Qt::SizeHorCursor;
    case crUpArrow: return Qt::UpArrowCursor;
    case crHourGlass: case crSQLWait: return Qt::WaitCursor;
    case crDrag: case crMultiDrag: return Qt::DragMoveCursor;
    case crNoDrop: case crNo: return Qt::ForbiddenCursor;
    case crHSplit: return Qt::SplitHCursor;
    case crVSplit: return Qt::SplitVCursor;
    case crAppStart: return Qt::BusyCursor;
    case crHelp: return Qt::WhatsThisCursor;
    case crHandPoint: return Qt::PointingHandCursor;
    case crSizeAll: return Qt::SizeAllCursor;
    default: return Qt::ArrowCursor;
  }
}

// the button of a press or release message
TMouseButton buttonOf(uint32_t message) {
  switch (message) {
    case WM_LBUTTONDOWN: case WM_LBUTTONUP: return TMouseButton::mbLeft;
    case WM_RBUTTONDOWN: case WM_RBUTTONUP: return TMouseButton::mbRight;
    default: return TMouseButton::mbMiddle;
  }
}
}  // namespace

void TApplication::Impl::safely(const std::function<void()>& f) {
  // exceptions must not cross the platform's event loop
  try {
    f();
  } catch (const std::exception& e) {
    if (Application.onException) Application.onException(e);
    else std::fprintf(stderr, "Unhandled exception: %s\n", e.what());
  } catch (...) {
    std::fprintf(stderr, "Unhandled exception of unknown type\n");
  }
}

void TApplication::Impl::dispatch(TMsg& msg) {
  safely([&] {
    bool handled = false;
    if (Application.onMessage) Application.onMessage(msg, handled);
    if (handled || !msg.hwnd || !live.count(msg.hwnd)) return;
    msg.hwnd->wndProc(msg);
  });
}

void TApplication::Impl::modalEnded(bool byPointer) {
  closedByRelease = false;
  if (!byPointer) return;
  if (buttons != Qt::NoButton) {
    swallowClick = true;
    return;
  }
  closedByRelease = lastInputRelease;
  closedAt = releaseStamp;
  closedDepth = modalForms.size();
  closedPos = lastPos;
}

bool TApplication::Impl::swallowed(QEvent* ev, const TPoint& screen) {
  const QEvent::Type t = ev->type();
  auto* me = static_cast<QMouseEvent*>(ev);
  const int near = std::max(2, QGuiApplication::styleHints()->mouseDoubleClickDistance());
  const bool atClose = std::abs(screen.x - closedPos.x) <= near && std::abs(screen.y - closedPos.y) <= near;
  if (t == QEvent::MouseMove) {
    if (!atClose) closedByRelease = false;   // the pointer went elsewhere: a new click follows
    return false;
  }
  if (closedByRelease && (t == QEvent::MouseButtonPress || t == QEvent::MouseButtonDblClick)) {
    closedByRelease = false;
    // input made without the window system's times (0) counts as at once
    const auto interval = static_cast<uint64_t>(QGuiApplication::styleHints()->mouseDoubleClickInterval());
    const bool soon = me->timestamp() == 0 || closedAt == 0 || me->timestamp() - closedAt <= interval;
    // a modal form opened since then is new under the pointer: the press is its own
    const bool newForm = modalForms.size() >= closedDepth;
    if (me->button() == Qt::LeftButton && soon && atClose && !newForm) swallowClick = true;
  }
  if (!swallowClick) return false;
  if (t == QEvent::MouseButtonRelease && me->buttons() == Qt::NoButton) swallowClick = false;
  return true;
}

void TApplication::Impl::customEvent(QEvent* ev) {
  if (ev->type() != kPostedMessage) return;
  TMsg msg = static_cast<PostedMessage*>(ev)->msg;
  if (msg.hwnd && !live.count(msg.hwnd)) return;   // its window is gone
  dispatch(msg);
}

bool TApplication::Impl::eventFilter(QObject* obj, QEvent* ev) {
  switch (ev->type()) {
    case QEvent::Quit: {
      // The session's end asks every window to close. The window system's own asking stops at
      // the first window that does not close at once, which every form of the program is (its
      // close may wait for work, see closeEvent): the main window might never be asked. The
      // program asks them itself: the modal windows first, innermost first, since their
      // closes end their loops; then every other window, the main one's close waiting for the
      // loops to end. The program's own end (terminate) passes.
      if (obj != app.get() || Application.terminated()) return false;
      bool asked = false;   // a form of the program was asked: the rest is up to it
      auto ask = [&asked](QWidget* w) {
        auto* v = dynamic_cast<QvWidget*>(w);
        if (v && v->owner()) {
          asked = true;
          QCloseEvent e;
          QCoreApplication::sendEvent(w, &e);
        } else {
          w->close();
        }
      };
      for (int guard = 0; guard < 100; ++guard) {
        QPointer<QWidget> m = QApplication::activeModalWidget();
        if (!m || !m->isVisible()) break;
        ask(m);
        if (m && m == QApplication::activeModalWidget() && m->isVisible()) break;   // it stays up
      }
      // a close may free other windows
      std::vector<QPointer<QWidget>> windows;
      for (QWidget* w : QApplication::topLevelWidgets()) windows.emplace_back(w);
      for (const QPointer<QWidget>& w : windows)
        if (w && w->isVisible() && w->windowType() != Qt::Desktop && w->windowType() != Qt::Popup) ask(w);
      return asked;
    }
    case QEvent::MouseMove:
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonRelease:
    case QEvent::MouseButtonDblClick: {
      if (!obj->isWidgetType() || stockWindow(obj)) return false;
      auto* me = static_cast<QMouseEvent*>(ev);
      TPoint screen{static_cast<int>(me->globalPosition().x()), static_cast<int>(me->globalPosition().y())};
      if (clipped && !Application.headless() && ev->type() == QEvent::MouseMove && !clip.contains(screen.x, screen.y)) {
        screen.x = std::clamp(screen.x, clip.left, clip.right - 1);
        screen.y = std::clamp(screen.y, clip.top, clip.bottom - 1);
        QCursor::setPos(screen.x, screen.y);
      }
      lastPos = screen;
      buttons = me->buttons();
      if (Application.inInputPump()) {
        // the event is dropped while long work runs, but the state of the buttons and the
        // capture follows it: a release lost here would hold both for good
        int vk = me->button() == Qt::LeftButton ? VK_LBUTTON : me->button() == Qt::RightButton ? VK_RBUTTON
                 : me->button() == Qt::MiddleButton ? VK_MBUTTON : 0;
        if (vk && (ev->type() == QEvent::MouseButtonPress || ev->type() == QEvent::MouseButtonDblClick)) {
          keyDown[vk] = true;
          keyPressed[vk] = true;
        }
        if (vk && ev->type() == QEvent::MouseButtonRelease) keyDown[vk] = false;
        if (ev->type() == QEvent::MouseButtonRelease && me->buttons() == Qt::NoButton) {
          capture = nullptr;
          implicitCapture = false;
        }
        return true;
      }
      if (swallowed(ev, screen)) {
        int vk = me->button() == Qt::LeftButton ? VK_LBUTTON : me->button() == Qt::RightButton ? VK_RBUTTON
                 : me->button() == Qt::MiddleButton ? VK_MBUTTON : 0;
        if (vk && ev->type() == QEvent::MouseButtonRelease) keyDown[vk] = false;
        if (ev->type() == QEvent::MouseButtonRelease && me->buttons() == Qt::NoButton) {
          capture = nullptr;   // the press held it for a control of the closed form
          implicitCapture = false;
        }
        return true;
      }
      TWinControl* target = capture && live.count(capture) ? capture : Application.controlAtPos(screen);
      if (!target) target = controlOfWidget(obj);
      if (!target) return false;
      TMsg msg;
      msg.hwnd = target;
      msg.time = getTickCount();
      msg.pt = screen;
      TPoint local = target->screenToClient(screen);
      msg.lParam = makeLParam(local.x, local.y);
      msg.wParam = mouseKeys(me->buttons(), me->modifiers());
      bool left = me->button() == Qt::LeftButton, right = me->button() == Qt::RightButton;
      bool middle = me->button() == Qt::MiddleButton;
      switch (ev->type()) {
        case QEvent::MouseMove: msg.message = WM_MOUSEMOVE; break;
        case QEvent::MouseButtonPress: msg.message = left ? WM_LBUTTONDOWN : right ? WM_RBUTTONDOWN : WM_MBUTTONDOWN; break;
        case QEvent::MouseButtonDblClick: msg.message = left ? WM_LBUTTONDBLCLK : right ? 518u : 521u; break;
        default: msg.message = left ? WM_LBUTTONUP : right ? WM_RBUTTONUP : WM_MBUTTONUP; break;
      }
      if (!left && !right && !middle && ev->type() != QEvent::MouseMove) return false;
      if (ev->type() == QEvent::MouseButtonPress || ev->type() == QEvent::MouseButtonDblClick) {
        if (!capture) {
          capture = target;   // a pressed button holds the pointer to its control
          implicitCapture = true;
        }
        int vk = left ? VK_LBUTTON : right ? VK_RBUTTON : VK_MBUTTON;
        keyDown[vk] = true;
        keyPressed[vk] = true;
      }
      if (ev->type() == QEvent::MouseButtonRelease) keyDown[left ? VK_LBUTTON : right ? VK_RBUTTON : VK_MBUTTON] = false;
      lastMouseTarget = target;
      bool native = target->nativeInput;
      lastInputRelease = ev->type() == QEvent::MouseButtonRelease && left;
      if (lastInputRelease) releaseStamp = me->timestamp();
      if (ev->type() != QEvent::MouseMove) ++pointerButtons;
      dispatch(msg);
      if (ev->type() == QEvent::MouseButtonRelease && me->buttons() == Qt::NoButton) {
        capture = nullptr;
        implicitCapture = false;
      }
      return !native;
    }
    case QEvent::Wheel: {
      if (!obj->isWidgetType() || stockWindow(obj)) return false;
      if (Application.inInputPump()) return true;
      auto* we = static_cast<QWheelEvent*>(ev);
      TPoint screen{static_cast<int>(we->globalPosition().x()), static_cast<int>(we->globalPosition().y())};
      TWinControl* focus = Application.focusedControl();
      TWinControl* hwnd = focus ? focus : controlOfWidget(obj);
      TMsg msg;
      msg.hwnd = hwnd;
      msg.message = WM_MOUSEWHEEL;
      int delta = we->angleDelta().y();
      msg.wParam = (static_cast<uint32_t>(static_cast<int16_t>(delta)) << 16) | mouseKeys(we->buttons(), we->modifiers());
      msg.lParam = makeLParam(screen.x, screen.y);
      msg.pt = screen;
      msg.time = getTickCount();
      bool native = hwnd && hwnd->nativeInput;
      dispatch(msg);
      return !native;
    }
    case QEvent::KeyPress:
    case QEvent::KeyRelease: {
      if (!obj->isWidgetType() || stockWindow(obj)) return false;
      auto* ke = static_cast<QKeyEvent*>(ev);
      bool press = ev->type() == QEvent::KeyPress;
      if (!press && ke->isAutoRepeat()) return true;
      int vk = vkFromQtKey(ke->key());
      if (vk > 0 && vk < 256) {
        if (press && !keyDown[vk]) keyPressed[vk] = true;
        keyDown[vk] = press;
      }
      if (Application.inInputPump()) return true;
      TWinControl* hwnd = controlOfWidget(obj);
      if (!hwnd) hwnd = Application.focusedControl();
      TMsg msg;
      msg.hwnd = hwnd;
      msg.message = press ? WM_KEYDOWN : WM_KEYUP;
      msg.wParam = static_cast<uint32_t>(vk);
      msg.lParam = press ? 1u : 0xC0000001u;
      msg.pt = lastPos;
      msg.time = getTickCount();
      bool native = hwnd && hwnd->nativeInput;
      bool handled = false;
      safely([&] {
        if (Application.onMessage) Application.onMessage(msg, handled);
        if (!handled && msg.hwnd && live.count(msg.hwnd) && !native) msg.hwnd->wndProc(msg);
      });
      if (handled) return true;
      if (press && !native && !ke->text().isEmpty() && ke->text()[0].isPrint()) {
        TMsg ch = msg;
        ch.message = WM_CHAR;
        ch.wParam = ke->text()[0].unicode();
        dispatch(ch);
      }
      return !native;
    }
    case QEvent::ShortcutOverride:
      return false;
    default:
      return false;
  }
}


// ---------------------------------------------------------------- QvWidget

void QvWidget::paintEvent(QPaintEvent*) {
  QPainter p(this);
  if (!owner_) {
    p.fillRect(rect(), Qt::black);
    return;
  }
  TDIBSection& r = owner_->raster();
  if (Application.inInputPump()) {
    // long work is running: its last picture now, painted afresh once the work has ended
    if (!r.empty()) p.drawImage(0, 0, wrapRaster(r));
    if (!paintHeld_) {
      paintHeld_ = true;
      Application.afterPump([w = QPointer<QvWidget>(this)] {
        if (!w) return;
        w->paintHeld_ = false;
        w->update();
      });
    }
    return;
  }
  if (r.width() != width() || r.height() != height()) r.setSize(width(), height());
  if (r.empty()) return;
  Application.impl()->safely([&] { owner_->paint(r.canvas()); });
  p.drawImage(0, 0, wrapRaster(r));
}

void QvWidget::resizeEvent(QResizeEvent*) {
  if (!owner_) return;
  if (Application.inInputPump()) {
    // long work is running: the control takes its new size (and draws at it) once it has ended
    if (!resizeHeld_) {
      resizeHeld_ = true;
      Application.afterPump([w = QPointer<QvWidget>(this)] {
        if (!w) return;
        w->resizeHeld_ = false;
        w->deliverResize();
      });
    }
    return;
  }
  deliverResize();
}

void QvWidget::deliverResize() {
  if (!owner_) return;
  TMsg msg;
  msg.hwnd = owner_;
  msg.message = WM_SIZE;
  msg.wParam = 0;
  msg.lParam = makeLParam(width(), height());
  msg.time = getTickCount();
  Application.impl()->dispatch(msg);
  TWinControl* o = owner_;
  if (o && o->onResize) Application.impl()->safely([&] { o->onResize(o); });
}

void QvWidget::changeEvent(QEvent* e) {
  QWidget::changeEvent(e);
  if (!owner_ || e->type() != QEvent::ActivationChange || !isWindow()) return;
  if (isActiveWindow() && testAttribute(Qt::WA_ShowWithoutActivating)) {
    // window systems that activate every new window anyway get the activation handed back
    QWidget* before = owner_->impl()->activeBefore;
    if (before && before != this && before->isVisible()) {
      before->activateWindow();
      return;
    }
  }
  // a window's caption follows its activation, as the non-client activation message tells it
  TMsg msg;
  msg.hwnd = owner_;
  msg.message = WM_NCACTIVATE;
  msg.wParam = isActiveWindow() ? 1 : 0;
  msg.time = getTickCount();
  Application.impl()->dispatch(msg);
}

void QvWidget::leaveEvent(QEvent* e) {
  QWidget::leaveEvent(e);
  if (!owner_ || Application.inInputPump()) return;
  TMsg msg;
  msg.hwnd = owner_;
  msg.message = WM_MOUSELEAVE;
  msg.time = getTickCount();
  Application.impl()->dispatch(msg);
}

void QvWidget::closeEvent(QCloseEvent* e) {
  if (auto* f = dynamic_cast<TForm*>(owner_)) {
    e->ignore();
    // Long work is running (it runs on to its end, only Esc ends it early), or a loop inside a
    // handler is (a modal dialog, a file chooser, a menu, a progress pass that runs the
    // queue): the handler that started it goes on once it ends, with what it holds. The form
    // closes once control is back in the outermost loop, since its close may free all that.
    // A modal form's own close is what ends its loop: it closes at once, as does a form that
    // has no close handlers, whose close only hides it (a pop-up whose loop runs while it is
    // shown ends that loop so).
    const bool handled = f->onCloseQuery || f->onClose;
    const bool nested = Application.inNestedLoop() && f != Application.modalForm() && handled;
    if (Application.inInputPump() || nested) {
      if (!closeHeld_) {
        closeHeld_ = true;
        ++Application.impl()->closeWaiting;
        closeHeldForm();
      }
      return;
    }
    f->close();
    return;
  }
  e->accept();
}

void QvWidget::closeHeldForm() {
  QPointer<QvWidget> w(this);
  if (Application.inInputPump()) {
    Application.afterPump([w] {
      if (w) w->closeHeldForm();
      else --Application.impl()->closeWaiting;
    });
    return;
  }
  if (Application.inNestedLoop()) {
    // a dialog may stay up for long: looked at again a little later, not on every turn
    QTimer::singleShot(20, Application.impl(), [w] {
      if (w) w->closeHeldForm();
      else --Application.impl()->closeWaiting;
    });
    return;
  }
  --Application.impl()->closeWaiting;
  closeHeld_ = false;
  if (auto* form = dynamic_cast<TForm*>(owner_)) form->close();
}

// ---------------------------------------------------------------- TWinControl

QWidget* widgetOf(const TWinControl* control) { return control ? control->impl()->widget : nullptr; }

TWinControl::TWinControl(TWinControl* parent) { init(parent, false, false); }
TWinControl::TWinControl(TWinControl* parent, bool topLevel, bool borderless) { init(parent, topLevel, borderless); }

void TWinControl::init(TWinControl* parent, bool topLevel, bool borderless) {
  impl_ = std::make_unique<Impl>();
  impl_->topLevel = topLevel;
  QWidget* pw = (!topLevel && parent) ? parent->impl_->widget : nullptr;
  impl_->widget = new QvWidget(this, pw, topLevel, borderless);
  Application.impl()->live.insert(this);
  if (!topLevel && parent) {
    parent_ = parent;
    parent->children_.push_back(this);
    impl_->widget->show();
  }
  if (topLevel) impl_->wantVisible = false;
}

TWinControl::~TWinControl() {
  auto* app = Application.impl();
  app->live.erase(this);
  if (app->capture == this) app->capture = nullptr;
  if (app->lastMouseTarget == this) app->lastMouseTarget = nullptr;
  std::erase(app->topLevels, this);
  std::erase(app->modalForms, this);
  if (!app->app) {
    // the platform has shut down: its widgets cannot be freed any more and go with the process
    for (TWinControl* c : children_) c->parent_ = nullptr;
    if (parent_) std::erase(parent_->children_, this);
    if (impl_->widget) impl_->widget->detach();
    return;
  }
  // children outlive us only as orphans; their widgets must not die with ours
  for (TWinControl* c : children_) {
    c->parent_ = nullptr;
    if (c->impl_->widget) {
      c->impl_->widget->hide();
      c->impl_->widget->setParent(nullptr);
    }
  }
  if (parent_) std::erase(parent_->children_, this);
  if (impl_->widget) {
    impl_->widget->detach();
    delete impl_->widget;
  }
}

void TWinControl::setParent(TWinControl* parent) {
  if (parent == parent_ || impl_->topLevel) return;
  if (parent_) std::erase(parent_->children_, this);
  parent_ = parent;
  bool vis = impl_->wantVisible;
  impl_->widget->setParent(parent ? parent->impl_->widget : nullptr);
  if (parent) {
    parent->children_.push_back(this);
    impl_->widget->setVisible(vis);
  }
}

TWinControl* TWinControl::topLevel() {
  TWinControl* c = this;
  while (c->parent_) c = c->parent_;
  return c;
}

TRect TWinControl::boundsRect() const {
  QRect g = impl_->widget->geometry();
  return TRect{g.left(), g.top(), g.left() + g.width(), g.top() + g.height()};
}

void TWinControl::setBounds(int left, int top, int width, int height) {
  // a form with a fixed frame keeps the size the program gives it
  if (impl_->topLevel && impl_->widget->property("s3FixedFrame").toBool())
    impl_->widget->setFixedSize(std::max(0, width), std::max(0, height));
  impl_->widget->setGeometry(left, top, std::max(0, width), std::max(0, height));
}

bool TWinControl::visible() const { return impl_->wantVisible; }

void TWinControl::setVisible(bool v) {
  impl_->wantVisible = v;
  if (v && impl_->topLevel && impl_->widget->testAttribute(Qt::WA_ShowWithoutActivating))
    impl_->activeBefore = QApplication::activeWindow();
  if (impl_->topLevel || parent_) impl_->widget->setVisible(v);
  if (v && impl_->topLevel) {
    auto& tl = Application.impl()->topLevels;
    std::erase(tl, this);
    tl.push_back(this);
  }
}

bool TWinControl::showing() const { return impl_->widget->isVisible(); }
bool TWinControl::enabled() const { return impl_->widget->isEnabled(); }
void TWinControl::setEnabled(bool v) { impl_->widget->setEnabled(v); }

void TWinControl::setColor(TColor c) {
  color_ = c;
  invalidate();
}

void TWinControl::invalidate() { impl_->widget->update(); }
void TWinControl::invalidate(const TRect& r) {
  if (!r.isEmpty()) impl_->widget->update(QRect(r.left, r.top, r.width(), r.height()));
}
void TWinControl::repaint() { impl_->widget->repaint(); }

void TWinControl::paint(TCanvas& canvas) {
  if (color_ != clNone) {
    canvas.brush.color = color_;
    canvas.brush.style = TBrushStyle::bsSolid;
    canvas.fillRect(clientRect());
  }
  if (onPaint) onPaint(this, canvas);
}

void TWinControl::wndProc(TMsg& msg) {
  int x = loSigned(msg.lParam), y = hiSigned(msg.lParam);
  switch (msg.message) {
    case WM_MOUSEMOVE:
      if (onMouseMove) onMouseMove(this, msg.wParam, x, y);
      break;
    case WM_LBUTTONDOWN:
    case WM_RBUTTONDOWN:
    case WM_MBUTTONDOWN: {
      TMouseButton b = buttonOf(msg.message);
      if (b == TMouseButton::mbLeft) clicking_ = true;
      if (onMouseDown) onMouseDown(this, b, msg.wParam, x, y);
      break;
    }
    case WM_LBUTTONDBLCLK:
      clicking_ = false;
      if (onDblClick) onDblClick(this);
      if (onMouseDown) onMouseDown(this, TMouseButton::mbLeft, msg.wParam, x, y);
      break;
    case WM_LBUTTONUP:
    case WM_RBUTTONUP:
    case WM_MBUTTONUP: {
      TMouseButton b = buttonOf(msg.message);
      if (b == TMouseButton::mbLeft && clicking_) {
        clicking_ = false;
        // the click may free the control; the release is then not reported
        bool inside = clientRect().contains(x, y);
        if (inside && onClick) {
          auto& live = Application.impl()->live;
          onClick(this);
          if (!live.count(this)) return;
        }
      }
      if (onMouseUp) onMouseUp(this, b, msg.wParam, x, y);
      break;
    }
    case WM_MOUSELEAVE:
      if (onMouseLeave) onMouseLeave(this);
      break;
    default: break;
  }
}

TPoint TWinControl::clientToScreen(TPoint p) const {
  QPoint g = impl_->widget->mapToGlobal(QPoint(p.x, p.y));
  return TPoint{g.x(), g.y()};
}

TPoint TWinControl::screenToClient(TPoint p) const {
  QPoint l = impl_->widget->mapFromGlobal(QPoint(p.x, p.y));
  return TPoint{l.x(), l.y()};
}

void TWinControl::setCursor(int cursorId) {
  cursor_ = cursorId;
  auto& cursors = Application.impl()->cursors;
  auto it = cursors.find(cursorId);
  if (it != cursors.end()) impl_->widget->setCursor(it->second);
  else impl_->widget->setCursor(QCursor(stockCursor(cursorId)));
}

void TWinControl::setCapture() {
  Application.impl()->capture = this;
  Application.impl()->implicitCapture = false;
}

void TWinControl::setFocus() { impl_->widget->setFocus(Qt::OtherFocusReason); }
bool TWinControl::focused() const { return impl_->widget->hasFocus(); }

void TWinControl::bringToFront() {
  impl_->widget->raise();
  if (impl_->topLevel) {
    impl_->widget->activateWindow();
    auto& tl = Application.impl()->topLevels;
    std::erase(tl, this);
    tl.push_back(this);
  }
}

void TWinControl::setCaption(const std::string& s) {
  caption_ = s;
  if (impl_->topLevel) impl_->widget->setWindowTitle(QString::fromStdString(s));
  invalidate();
}

std::string TWinControl::windowTitle() const {
  return impl_->topLevel ? impl_->widget->windowTitle().toStdString() : std::string();
}

// ---------------------------------------------------------------- TForm

TForm::TForm(bool borderless)
    : TWinControl(nullptr, true, borderless), borderless_(borderless), lifeline_(std::make_shared<Tlifeline>()) {
  impl()->widget->setFocusPolicy(Qt::StrongFocus);
}

TForm::~TForm() {
  if (Application.impl()->mainForm == this) Application.impl()->mainForm = nullptr;
  lifeline_->freed = true;
  lifeline_->result = modalResult == TModalResult::mrNone ? TModalResult::mrCancel : modalResult;
}

void TForm::close() {
  if (onCloseQuery && !onCloseQuery(this)) return;
  impl()->hiddenInModal = false;
  hide();
  if (onClose) onClose(this);
  if (inModal_ && modalResult == TModalResult::mrNone) modalResult = TModalResult::mrCancel;
  if (Application.impl()->mainForm == this && !inModal_) Application.terminate();
}

TModalResult TForm::showModal() {
  modalResult = TModalResult::mrNone;
  inModal_ = true;
  impl()->widget->setWindowModality(Qt::ApplicationModal);
  // a form asked from a button-up handler opens while that press still holds the pointer to
  // the control pressed: the hold would take the first click on the form, so the form's
  // buttons answered only the second; no control outside the form keeps it
  auto* app = Application.impl();
  if (app->capture && app->capture->impl()->widget->window() != impl()->widget) {
    app->capture = nullptr;
    app->implicitCapture = false;
  }
  show();
  bringToFront();
  auto& modals = Application.impl()->modalForms;
  modals.push_back(this);
  // a handler run by the loop may free the form: then only what outlives it is read
  const std::shared_ptr<const Tlifeline> life = lifeline_;
  struct Leave {
    std::vector<TForm*>& modals;
    TForm* form;
    ~Leave() {
      auto it = std::find(modals.rbegin(), modals.rend(), form);
      if (it != modals.rend()) modals.erase(std::next(it).base());
    }
  } leave{modals, this};
  uint64_t pointerBefore = app->pointerButtons;
  while (!life->freed && modalResult == TModalResult::mrNone && (visible() || impl()->hiddenInModal) &&
         !Application.terminated()) {
    pointerBefore = app->pointerButtons;
    TloopTurn turn(app->loopDepth);
    QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
  }
  // what the last pass of the loop took in ended the form
  app->modalEnded(app->pointerButtons != pointerBefore);
  if (life->freed) return life->result;
  inModal_ = false;
  impl()->hiddenInModal = false;
  hide();
  impl()->widget->setWindowModality(Qt::NonModal);
  return modalResult;
}

void setHiddenWhileModal(TForm& form, bool hidden) {
  form.impl()->hiddenInModal = hidden && form.modal();
  form.setVisible(!hidden);
  if (!hidden && form.modal()) form.bringToFront();
}

void TForm::setStayOnTop(bool on) {
  QWidget* w = impl()->widget;
  bool vis = w->isVisible();
  w->setWindowFlag(Qt::WindowStaysOnTopHint, on);
  if (vis) w->show();
}

void TForm::setFixedFrame(bool on) {
  QWidget* w = impl()->widget;
  bool vis = w->isVisible();
  w->setProperty("s3FixedFrame", on);
  w->setWindowFlag(Qt::CustomizeWindowHint, on);
  w->setWindowFlag(Qt::WindowTitleHint, true);
  w->setWindowFlag(Qt::WindowSystemMenuHint, true);
  w->setWindowFlag(Qt::WindowCloseButtonHint, true);
  w->setWindowFlag(Qt::WindowMinMaxButtonsHint, !on);
  if (on) {
    w->setFixedSize(w->size());
  } else {
    w->setMinimumSize(0, 0);
    w->setMaximumSize(QWIDGETSIZE_MAX, QWIDGETSIZE_MAX);
  }
  if (vis) w->show();
}

bool TForm::fixedFrame() const {
  const QWidget* w = impl()->widget;
  return !(w->windowFlags() & (Qt::WindowMinimizeButtonHint | Qt::WindowMaximizeButtonHint)) &&
         w->minimumSize() == w->maximumSize() && w->minimumSize() == w->size();
}

void TForm::setNoActivate(bool on) {
  QWidget* w = impl()->widget;
  w->setAttribute(Qt::WA_ShowWithoutActivating, on);
  w->setWindowFlag(Qt::WindowDoesNotAcceptFocus, on);
}

void TForm::setOwnerWindow(TWinControl* owner) {
  QWidget* w = impl()->widget;
  QWidget* top = owner ? owner->impl()->widget->window() : nullptr;
  // the native windows must exist for the one to name the other its owner
  w->winId();
  if (top) top->winId();
  if (QWindow* h = w->windowHandle()) h->setTransientParent(top ? top->windowHandle() : nullptr);
}

void TForm::setMinimumSize(int width, int height) {
  impl()->widget->setMinimumSize(std::max(0, width), std::max(0, height));
}

TSize TForm::minimumSize() const {
  QSize s = impl()->widget->minimumSize();
  return TSize{s.width(), s.height()};
}

void TForm::maximize() { impl()->widget->showMaximized(); }
void TForm::minimize() { impl()->widget->showMinimized(); }
void TForm::restore() { impl()->widget->showNormal(); }
bool TForm::maximized() const { return impl()->widget->isMaximized(); }
bool TForm::minimized() const { return impl()->widget->isMinimized(); }

// ---------------------------------------------------------------- TTimer

struct TTimer::Impl {
  QTimer timer;
};

TTimer::TTimer() : impl_(std::make_unique<Impl>()) {
  impl_->timer.setInterval(interval_);
  impl_->timer.setTimerType(Qt::PreciseTimer);
  QObject::connect(&impl_->timer, &QTimer::timeout, [this] {
    // long work that pumps input for Esc does not run timer events in between
    if (Application.inInputPump()) return;
    if (onTimer) Application.impl()->safely([this] { onTimer(this); });
  });
}

TTimer::~TTimer() = default;

void TTimer::setInterval(int ms) {
  interval_ = std::max(0, ms);
  impl_->timer.setInterval(interval_);
}

void TTimer::setEnabled(bool on) {
  enabled_ = on;
  // read before starting: the timer's own count begins no sooner
  if (on) dueAt_ = getTickCount() + static_cast<uint32_t>(interval_);
  if (on && interval_ > 0) impl_->timer.start();
  else impl_->timer.stop();
}

// ---------------------------------------------------------------- TApplication

TApplication::TApplication() : impl_(std::make_unique<Impl>()) {}

TApplication::~TApplication() {
  // windows still alive belong to their owners; the Qt application goes last
  if (impl_ && impl_->app) impl_->app.release();
}

void TApplication::initialize(int& argc, char** argv, bool headless) {
  if (impl_->app || QApplication::instance()) return;
  const char* display = std::getenv("DISPLAY");
  const char* wayland = std::getenv("WAYLAND_DISPLAY");
  const char* qpa = std::getenv("QT_QPA_PLATFORM");
  if (headless || ((!display || !*display) && (!wayland || !*wayland) && (!qpa || !*qpa)))
    ::setenv("QT_QPA_PLATFORM", "offscreen", 1);
  qpa = std::getenv("QT_QPA_PLATFORM");
  headless_ = qpa && std::string(qpa) == "offscreen";
  // the program scales itself; nothing may be scaled twice
  ::setenv("QT_ENABLE_HIGHDPI_SCALING", "0", 1);
  ::setenv("QT_SCALE_FACTOR", "1", 1);
  if (argc <= 0 || !argv) {
    impl_->app = std::make_unique<QApplication>(g_argc, g_argv);
  } else {
    impl_->app = std::make_unique<QApplication>(argc, argv);
  }
  // the application takes the C library's locale from the user's language; numbers in
  // files, SQL and definitions are written and read with '.' whatever the user's language
  std::setlocale(LC_NUMERIC, "C");
  impl_->app->installEventFilter(impl_.get());
  impl_->app->setQuitOnLastWindowClosed(false);
  // a change of the screens reaches every window as the display-change message
  auto displayChanged = [this] {
    for (TWinControl* w : impl_->topLevels) postMessage(w, WM_DISPLAYCHANGE, 0, 0);
  };
  QObject::connect(impl_->app.get(), &QGuiApplication::screenAdded, impl_.get(), [=](QScreen*) { displayChanged(); });
  QObject::connect(impl_->app.get(), &QGuiApplication::screenRemoved, impl_.get(), [=](QScreen*) { displayChanged(); });
  QObject::connect(impl_->app.get(), &QGuiApplication::primaryScreenChanged, impl_.get(),
                   [=](QScreen*) { displayChanged(); });
  for (QScreen* screen : QGuiApplication::screens())
    QObject::connect(screen, &QScreen::geometryChanged, impl_.get(), [=](const QRect&) { displayChanged(); });
  QObject::connect(impl_->app.get(), &QGuiApplication::applicationStateChanged, impl_.get(),
                   [this](Qt::ApplicationState state) {
                     impl_->safely([&] {
                       if (state == Qt::ApplicationActive && onActivate) onActivate();
                       else if (state != Qt::ApplicationActive && onDeactivate) onDeactivate();
                     });
                   });
}

bool TApplication::initialized() const { return impl_->app != nullptr; }

void TApplication::finalize() {
  if (!impl_->app) return;
  // no fetch may finish into an event loop that is gone
  httpFetchStop();
  impl_->app->removeEventFilter(impl_.get());
  impl_->app.reset();
}

void TApplication::run() {
  if (!impl_->app || terminated_) return;
  impl_->app->exec();
}

void TApplication::terminate() {
  terminated_ = true;
  if (impl_->app) QMetaObject::invokeMethod(impl_->app.get(), "quit", Qt::QueuedConnection);
}

void TApplication::processMessages() {
  if (!impl_->app) return;
  TloopTurn turn(impl_->loopDepth);
  QCoreApplication::processEvents(QEventLoop::AllEvents);
}

void TApplication::waitMessages() {
  if (!impl_->app) return;
  TloopTurn turn(impl_->loopDepth);
  QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
}

bool TApplication::inNestedLoop() const {
  // the program's message loop runs as one event loop of the thread, as does a dialog's own
  // (a file chooser, a message box); each turn or modal loop of the program's counts as one
  // more
  return impl_->loopDepth + QThread::currentThread()->loopLevel() > 1;
}

void TApplication::clipCursor(const TRect* screen) {
  impl_->clipped = screen && !screen->isEmpty();
  if (impl_->clipped) impl_->clip = *screen;
}

bool TApplication::cursorClipped() const { return impl_->clipped; }

void TApplication::pumpInput() {
  if (!impl_->app) return;
  ++inputPump_;
  {
    TloopTurn turn(impl_->loopDepth);
    QCoreApplication::processEvents(QEventLoop::AllEvents);
  }
  --inputPump_;
  // Queued from outside the loop's turn, so the loop takes it on its next turn: a later pump
  // of the same work finds it still pumping and leaves it held, queued again here.
  if (inputPump_ == 0 && !impl_->held.empty() && !impl_->heldQueued) {
    impl_->heldQueued = true;
    Impl* impl = impl_.get();
    QMetaObject::invokeMethod(
        impl,
        [impl] {
          impl->heldQueued = false;
          if (!Application.inInputPump()) impl->runHeld();
        },
        Qt::QueuedConnection);
  }
}

void TApplication::afterPump(std::function<void()> f) {
  if (!f) return;
  if (!inInputPump()) {
    impl_->safely(f);
    return;
  }
  impl_->held.push_back(std::move(f));
}

bool TApplication::closeWaiting() const { return impl_->closeWaiting > 0; }

void TApplication::Impl::runHeld() {
  std::vector<std::function<void()>> now;
  now.swap(held);
  for (auto& f : now) safely(f);
}

void TApplication::postMessage(HWND hwnd, uint32_t message, uint32_t wParam, uint32_t lParam) {
  TMsg m;
  m.hwnd = hwnd;
  m.message = message;
  m.wParam = wParam;
  m.lParam = lParam;
  m.time = getTickCount();
  m.pt = impl_->lastPos;
  QCoreApplication::postEvent(impl_.get(), new PostedMessage(m));
}

uint32_t TApplication::registerWindowMessage(const std::string& name) {
  auto it = impl_->registered.find(name);
  if (it != impl_->registered.end()) return it->second;
  uint32_t id = 0xC000u + static_cast<uint32_t>(impl_->registered.size());
  impl_->registered[name] = id;
  return id;
}

TWinControl* TApplication::controlAtPos(TPoint screen) const {
  QPoint g(screen.x, screen.y);
  // newest window first: the one shown or raised last lies on top
  for (auto it = impl_->topLevels.rbegin(); it != impl_->topLevels.rend(); ++it) {
    QWidget* w = (*it)->impl()->widget;
    if (!w->isVisible()) continue;
    QPoint local = w->mapFromGlobal(g);
    if (!w->rect().contains(local)) continue;
    QWidget* c = w->childAt(local);
    TWinControl* ctl = controlOfWidget(c ? static_cast<QObject*>(c) : w);
    return ctl ? ctl : *it;
  }
  return nullptr;
}

void TApplication::setMainForm(TForm* form) { impl_->mainForm = form; }
TForm* TApplication::mainForm() const { return impl_->mainForm; }

TWinControl* TApplication::captureControl() const { return impl_->capture; }

void TApplication::releaseCapture() {
  impl_->capture = nullptr;
  impl_->implicitCapture = false;
}

TWinControl* TApplication::focusedControl() const {
  QWidget* f = QApplication::focusWidget();
  if (!f) return nullptr;
  return controlOfWidget(f);
}

TWinControl* TApplication::activeForm() const {
  QWidget* w = QApplication::activeWindow();
  return w ? controlOfWidget(w) : nullptr;
}

TForm* TApplication::modalForm() const {
  return impl_->modalForms.empty() ? nullptr : impl_->modalForms.back();
}

int16_t TApplication::getAsyncKeyState(int vk) {
  if (vk <= 0 || vk >= 256) return 0;
  bool down = impl_->keyDown[vk];
  if (impl_->app && !headless_) {
    Qt::KeyboardModifiers m = QGuiApplication::queryKeyboardModifiers();
    if (vk == VK_SHIFT) down = m & Qt::ShiftModifier;
    else if (vk == VK_CONTROL) down = m & Qt::ControlModifier;
    else if (vk == VK_MENU) down = m & Qt::AltModifier;
  }
  bool pressed = impl_->keyPressed[vk];
  impl_->keyPressed[vk] = false;
  return static_cast<int16_t>((down ? 0x8000 : 0) | (pressed ? 1 : 0));
}

bool TApplication::keyDown(int vk) const { return vk > 0 && vk < 256 && impl_->keyDown[vk]; }

TPoint TApplication::cursorPos() const {
  if (headless_ || !impl_->app) return impl_->lastPos;
  QPoint p = QCursor::pos();
  return TPoint{p.x(), p.y()};
}

void TApplication::setCursorPos(TPoint p) {
  impl_->lastPos = p;
  if (!headless_ && impl_->app) QCursor::setPos(p.x, p.y);
}

int TApplication::screenWidth() const {
  QScreen* s = impl_->app ? QGuiApplication::primaryScreen() : nullptr;
  return s ? s->geometry().width() : 1920;
}

int TApplication::screenHeight() const {
  QScreen* s = impl_->app ? QGuiApplication::primaryScreen() : nullptr;
  return s ? s->geometry().height() : 1080;
}

int TApplication::pixelsPerInch() const {
  QScreen* s = impl_->app ? QGuiApplication::primaryScreen() : nullptr;
  return s ? static_cast<int>(s->logicalDotsPerInch() + 0.5) : 96;
}

void TApplication::setScreenCursor(int cursorId) {
  if (!impl_->app) return;
  if (screenCursor_ != crDefault) QApplication::restoreOverrideCursor();
  screenCursor_ = cursorId;
  if (cursorId == crDefault) return;
  auto it = impl_->cursors.find(cursorId);
  QApplication::setOverrideCursor(it != impl_->cursors.end() ? it->second : QCursor(stockCursor(cursorId)));
}

bool TApplication::registerCursor(int id, const TDIBSection& image, const TDIBSection* mask, int hotX, int hotY) {
  if (image.empty()) return false;
  QImage img = wrapRasterConst(image).convertToFormat(QImage::Format_ARGB32);
  if (mask && mask->width() == image.width() && mask->height() == image.height()) {
    // white in the mask is transparent, as in the cursors the program was drawn with
    for (int y = 0; y < img.height(); ++y) {
      auto* row = reinterpret_cast<QRgb*>(img.scanLine(y));
      for (int x = 0; x < img.width(); ++x)
        if (mask->pixel(x, y) == clWhite) row[x] = qRgba(0, 0, 0, 0);
    }
  }
  impl_->cursors[id] = QCursor(QPixmap::fromImage(img), hotX, hotY);
  return true;
}

bool TApplication::cursorImage(int id, TDIBSection& out, TColor background) const {
  auto it = impl_->cursors.find(id);
  if (it == impl_->cursors.end() || it->second.pixmap().isNull()) return false;
  QImage img(it->second.pixmap().size(), QImage::Format_BGR888);
  img.fill(toQColor(background));
  QPainter p(&img);
  p.drawPixmap(0, 0, it->second.pixmap());
  p.end();
  imageToRaster(img, out);
  return true;
}

void TApplication::setClipboardText(const std::string& text) {
  if (impl_->app) QGuiApplication::clipboard()->setText(QString::fromStdString(text));
}

std::string TApplication::clipboardText() const {
  if (!impl_->app) return std::string();
  return QGuiApplication::clipboard()->text().toStdString();
}

bool TApplication::inputBlocked(const TWinControl* control) const {
  if (!control) return false;
  QWindow* modal = QGuiApplication::modalWindow();
  QWindow* w = control->impl()->widget->window()->windowHandle();
  if (!modal || !w) return false;
  return w != modal && !modal->isAncestorOf(w, QWindow::IncludeTransients);
}

void TApplication::simulateMouse(uint32_t message, TPoint screen, uint32_t keys) { mouseInput(message, screen, keys, false); }

void TApplication::postMouse(uint32_t message, TPoint screen, uint32_t keys) { mouseInput(message, screen, keys, true); }

void TApplication::mouseInput(uint32_t message, TPoint screen, uint32_t keys, bool queued) {
  TWinControl* target = impl_->capture ? impl_->capture : controlAtPos(screen);
  if (!target) return;
  QWidget* w = target->impl()->widget;
  QPointF global(screen.x, screen.y);
  QPointF local = w->mapFromGlobal(global.toPoint());
  QEvent::Type type = QEvent::MouseMove;
  Qt::MouseButton button = Qt::NoButton;
  switch (message) {
    case WM_LBUTTONDOWN: type = QEvent::MouseButtonPress; button = Qt::LeftButton; break;
    case WM_LBUTTONUP: type = QEvent::MouseButtonRelease; button = Qt::LeftButton; break;
    case WM_LBUTTONDBLCLK: type = QEvent::MouseButtonDblClick; button = Qt::LeftButton; break;
    case WM_RBUTTONDOWN: type = QEvent::MouseButtonPress; button = Qt::RightButton; break;
    case WM_RBUTTONUP: type = QEvent::MouseButtonRelease; button = Qt::RightButton; break;
    default: break;
  }
  Qt::MouseButtons buttons = impl_->buttons;
  if (type == QEvent::MouseButtonPress || type == QEvent::MouseButtonDblClick) buttons |= button;
  if (type == QEvent::MouseButtonRelease) buttons &= ~Qt::MouseButtons(button);
  Qt::KeyboardModifiers mods;
  if (keys & MK_SHIFT) mods |= Qt::ShiftModifier;
  if (keys & MK_CONTROL) mods |= Qt::ControlModifier;
  if (queued) {
    QCoreApplication::postEvent(w, new QMouseEvent(type, local, global, button, buttons, mods));
    return;
  }
  QMouseEvent ev(type, local, global, button, buttons, mods);
  QCoreApplication::sendEvent(w, &ev);
}

void TApplication::simulateWheel(TPoint screen, int delta) {
  TWinControl* focus = focusedControl();
  TWinControl* target = focus ? focus : controlAtPos(screen);
  if (!target && !impl_->topLevels.empty()) target = impl_->topLevels.back();
  if (!target) return;
  QWidget* w = target->impl()->widget;
  QPointF global(screen.x, screen.y);
  QPointF local = w->mapFromGlobal(global.toPoint());
  QWheelEvent ev(local, global, QPoint(), QPoint(0, delta), impl_->buttons, Qt::NoModifier, Qt::NoScrollPhase, false);
  QCoreApplication::sendEvent(w, &ev);
}

void TApplication::simulateKey(uint32_t message, int vk) {
  TWinControl* focus = focusedControl();
  // a native input control takes keys in the platform's own editor inside it
  QWidget* w = focus ? (focus->nativeInput ? QApplication::focusWidget() : focus->impl()->widget) : nullptr;
  if (!w && !impl_->topLevels.empty()) w = impl_->topLevels.back()->impl()->widget;
  if (!w) return;
  QString text;
  if ((vk >= 'A' && vk <= 'Z') || (vk >= '0' && vk <= '9') || vk == VK_SPACE) text = QString(QChar(vk == VK_SPACE ? ' ' : (vk >= 'A' && vk <= 'Z' ? vk + 32 : vk)));
  QKeyEvent ev(message == WM_KEYUP ? QEvent::KeyRelease : QEvent::KeyPress, qtKeyFromVk(vk), Qt::NoModifier, text);
  QCoreApplication::sendEvent(w, &ev);
}

void TApplication::simulateClose(TWinControl* window) {
  if (window && window->impl()->widget) QCoreApplication::postEvent(window->impl()->widget, new QCloseEvent);
}

void TApplication::simulateSessionEnd() {
  if (impl_->app) QCoreApplication::postEvent(impl_->app.get(), new QEvent(QEvent::Quit));
}

void TApplication::simulateText(const std::string& text) {
  TWinControl* focus = focusedControl();
  QWidget* w = focus ? (focus->nativeInput ? QApplication::focusWidget() : focus->impl()->widget) : nullptr;
  if (!w && !impl_->topLevels.empty()) w = impl_->topLevels.back()->impl()->widget;
  if (!w) return;
  for (QChar c : QString::fromStdString(text)) {
    // printable ASCII has Qt key codes equal to its upper-case code
    int key = c.unicode() < 128 ? static_cast<int>(QChar(c).toUpper().unicode()) : static_cast<int>(Qt::Key_unknown);
    if (c == QChar('\r')) key = Qt::Key_Return;
    if (c == QChar('\b')) key = Qt::Key_Backspace;
    QString t = (c == QChar('\b')) ? QString(QChar(8)) : QString(c);
    QKeyEvent press(QEvent::KeyPress, key, Qt::NoModifier, t);
    QCoreApplication::sendEvent(w, &press);
    QKeyEvent release(QEvent::KeyRelease, key, Qt::NoModifier, t);
    QCoreApplication::sendEvent(w, &release);
  }
}

TDIBSection TApplication::grab(TWinControl* control) {
  TDIBSection out;
  if (!control) return out;
  QPixmap pm = control->impl()->widget->grab();
  imageToRaster(pm.toImage(), out);
  return out;
}

TDIBSection TApplication::grabScreen() {
  TDIBSection out;
  QScreen* screen = QGuiApplication::primaryScreen();
  if (!screen) return out;
  QPixmap pm = screen->grabWindow(0);
  if (!pm.isNull()) imageToRaster(pm.toImage(), out);
  return out;
}


// ---------------------------------------------------------------- p_window_extras.h

bool controlExists(const TWinControl* control) {
  return control && Application.impl()->live.count(const_cast<TWinControl*>(control)) > 0;
}

void setWindowAlpha(TWinControl* window, int alpha) {
  if (!window || window->parent()) return;
  widgetOf(window)->setWindowOpacity(std::clamp(alpha, 0, 255) / 255.0);
}

void makeHintWindow(TWinControl* window) {
  QWidget* w = widgetOf(window);
  if (!w || !w->isWindow()) return;
  // a tooltip window: no frame or title bar from the window manager, and showing it leaves the
  // activation and the keyboard focus with the window the pointer is over
  w->setWindowFlags(Qt::ToolTip | Qt::FramelessWindowHint | Qt::WindowDoesNotAcceptFocus);
  w->setAttribute(Qt::WA_ShowWithoutActivating);
  w->setFocusPolicy(Qt::NoFocus);
}

void setFrameless(TWinControl* window, bool on) {
  QWidget* w = widgetOf(window);
  if (!w || !w->isWindow()) return;
  const bool vis = w->isVisible();
  Qt::WindowFlags f = w->windowFlags();
  // the toolkit keeps a frame for a window that asks for title-bar buttons: they go with it
  if (on)
    f = (f & ~(Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
               Qt::WindowCloseButtonHint | Qt::WindowMinMaxButtonsHint)) |
        Qt::FramelessWindowHint;
  else
    f &= ~Qt::FramelessWindowHint;
  w->setWindowFlags(f);
  if (vis) w->show();
}

bool frameless(const TWinControl* window) {
  const QWidget* w = widgetOf(window);
  return w && w->isWindow() && (w->windowFlags() & Qt::FramelessWindowHint);
}

int windowAlpha(const TWinControl* window) {
  if (!window || window->parent()) return 255;
  return static_cast<int>(std::lround(widgetOf(window)->windowOpacity() * 255));
}
