#include "services/r_wait.h"

#include "platform/p_window.h"
#include "services/r_base.h"
#include "services/r_base_lent.h"

#include <atomic>

namespace {
// Never destroyed at exit: by then the platform's windows may be gone, and a window left
// over must not be freed after them. waitFree and simpleFree free them while it runs.
std::unique_ptr<TwaitWindowBase>& ww = *new std::unique_ptr<TwaitWindowBase>();
std::unique_ptr<TspinnerBase>& ww2 = *new std::unique_ptr<TspinnerBase>();
std::atomic<bool> showAbort{false};
}  // namespace

// ---------------------------------------------------------------- the wait functions

bool supressWait() { return Application.mainForm() == nullptr; }

void wait(const std::string& caption) { wait(caption, std::string()); }

void wait(const std::string& caption, const std::string& caption2) {
  if (supressWait()) return;
  try {
    waitFree();
    if (caption.empty()) {
      waitHide();
      return;
    }
    ww = waitLender().makeWaitWindow(Application.mainForm());
    ww->setcaption2(caption2);
    ww->setcaption(caption);
  } catch (...) {
    log("wait failed");
  }
}

void wait(double percent) {
  if (supressWait()) return;
  if (!ww) ww = waitLender().makeWaitWindow(Application.mainForm());
  ww->setShowPercent(true);
  ww->setpercent(percent);
}

void wait(const std::string& caption, double percent) { wait(caption, std::string(), percent); }

void wait(const std::string& caption, const std::string& caption2, double percent) {
  if (supressWait()) return;
  waitHide();
  ww = waitLender().makeWaitWindow(Application.mainForm());
  log("wait created");
  if (caption.empty()) return;
  ww->setShowPercent(true);
  ww->setcaption2(caption2);
  ww->setcaption(caption);
  ww->setpercent(percent);
}

void waitWithAbort(const std::string& caption, double percent) {
  if (supressWait()) return;
  wait(caption, percent);
  showAbort = true;
}

void waitHide() {
  if (supressWait()) return;
  if (ww) {
    try {
      ww->stop();
    } catch (...) {
    }
    try {
      ww->setcaption2(std::string());
    } catch (...) {
    }
  }
  showAbort = false;
  waitFree();
}

void waitFree() {
  if (supressWait()) return;
  if (ww) {
    ww->stop();
    ww.reset();
  }
  showAbort = false;
}

void simpleWait(TWinControl* aowner, int x, int y) {
  if (supressWait() || ww2 || !aowner) return;
  ww2 = waitLender().makeSpinner(aowner, x, y);
}

void simpleWait(TWinControl* aowner) {
  if (aowner) simpleWait(aowner, aowner->width() / 2, aowner->height() / 3);
}

void simpleWait() { simpleWait(Application.mainForm()); }

void simpleFree() {
  if (supressWait()) return;
  ww2.reset();
}

// The module variables own both windows (a control's owner does not free it here), so a spinner
// left over is freed with the wait window: its painter ends before the program does.
void finalizeWait() {
  try {
    if (ww) ww->stop();
  } catch (...) {
  }
  ww.reset();
  ww2.reset();
  showAbort = false;
}

TwaitWindowBase* shownWaitWindow() { return ww.get(); }
TspinnerBase* shownSpinner() { return ww2.get(); }

bool waitShowsAbort() { return showAbort; }

void showWaitFrames() {
  if (ww) ww->showFrame();
  if (ww2) ww2->showFrame();
}
