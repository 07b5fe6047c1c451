// The wait window and the busy spinner: feedback that keeps moving while the user-interface
// thread works. Each is painted by a thread of its own into its own raster; the painter never
// touches a window or `os`, and the user-interface thread shows the latest frame whenever
// long work polls (or the message loop runs). Everything is reached through these functions,
// which do nothing while the program has no main form.
#pragma once
#include <string>

class TWinControl;
class TwaitWindowBase;
class TspinnerBase;

bool supressWait();
void wait(const std::string& caption);
void wait(const std::string& caption, const std::string& caption2);
// a percentage update of the current wait window (made when there is none, as "Processing")
void wait(double percent);
void wait(const std::string& caption, double percent);
void wait(const std::string& caption, const std::string& caption2, double percent);
// as wait(caption, percent), with the hint that Esc aborts under the caption until hidden
void waitWithAbort(const std::string& caption, double percent);
void waitHide();
void waitFree();
void simpleWait(TWinControl* aowner, int x, int y);
void simpleWait(TWinControl* aowner);
void simpleWait();
void simpleFree();

// the current windows, or none (controls/r_wait_win.h gives them as the controls they are)
TwaitWindowBase* shownWaitWindow();
TspinnerBase* shownSpinner();
// whether the wait window shows the hint that Esc aborts (from waitWithAbort until hidden)
bool waitShowsAbort();
// the end of the program: a remaining wait window and spinner are stopped and freed
void finalizeWait();
// copies the painters' latest frames into their windows; long work calls it when it polls
void showWaitFrames();
