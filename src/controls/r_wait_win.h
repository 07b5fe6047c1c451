// The wait window and the busy spinner behind the wait functions of services/r_wait.h, which
// make them through the services object's lender; only those functions and tests use them.
#pragma once
#include "controls/r_base_control.h"
#include "platform/p_canvas.h"
#include "services/r_base_lent.h"

#include <atomic>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <string>
#include <thread>

class TTimer;

// What the two painters share: the thread they draw on, the latest whole frame and its
// number under one lock, and the end of the thread. Each painter's destructor calls
// terminate, so that the thread has ended before the painter's own fields go.
class TframeThread {
public:
  TframeThread(const TframeThread&) = delete;
  TframeThread& operator=(const TframeThread&) = delete;

  void terminate();               // ends within the current frame and joins
  // the latest whole frame; false before the first
  bool latestFrame(TDIBSection& out, uint32_t& frameNumber);
  // waits until a frame numbered above n is whole; false when the time ran out
  bool waitForFrame(uint32_t n, int timeoutMs);

protected:
  TframeThread() = default;
  ~TframeThread() = default;
  std::mutex m_;
  std::condition_variable cv_;
  bool terminated_ = false;
  TDIBSection latest_;
  uint32_t frames_ = 0;
  std::thread thread_;
};

// The wait window's painter: draws a frame every 200 ms into a raster of its own and keeps
// the latest whole frame for the user-interface thread to show. It never touches a window
// or `os`. It pauses only between frames and sleeps between them.
class TwaitThread : public TframeThread {
public:
  explicit TwaitThread(const std::string& fontname);
  ~TwaitThread();

  // the frame buffer the painter draws into, at the window's client size
  TDIBSection rb;
  // the animation frames, set before the painter first runs; an empty one draws nothing
  TDIBSection rat1, rat2, rat3, rat4, rat5;
  TDIBSection& ratFrame(int k);                 // 0 = rat1 .. 4 = rat5
  bool withFrames = false;
  int cnt = 0;                                  // frame counter
  TRect t;                                      // the client rectangle drawn
  TBrush br, br1;                               // background and bar
  // the window that every tenth frame is sent WM_USER, set before the painter first runs
  TWinControl* win = nullptr;
  std::atomic<bool> finish{false};
  std::atomic<bool> withPercent{false};
  TFont font1, font2;                           // caption (13 px) and second line (11 px)
  std::string fontname;                         // the face of both fonts

  // set only while paused
  std::string caption, caption2;
  double percent = -1;
  int width = 0, height = 0;

  void suspend();                 // returns once the painter is between frames
  void resume();
  bool suspended() const { return paused_; }
  // while paused, draws one frame of the current settings on the calling thread and keeps it
  // as the latest, so a window just shown has its picture before the painter's first turn
  void drawNow();
  uint32_t framesDrawn();

private:
  void execute();
  void setUp();
  void drawFrame(const std::string& cap, std::string& cap2, double pc, bool withPc);
  bool paused_ = true;
  bool inFrame_ = false;
};

class TwaitWin : public TQVcontrol, public TwaitWindowBase {
public:
  explicit TwaitWin(TWinControl* owner);
  ~TwaitWin() override;
  const char* className() const override { return "TwaitWin"; }

  const std::string& caption() const { return fcaption; }
  double percent() const { return fpercent; }
  bool running() const { return frunning; }
  bool showPercent() const { return fshowPercent; }
  void setcaption(const std::string& value) override;
  void setcaption2(const std::string& value) override;
  void setpercent(double value) override;
  void setShowPercent(bool value) override;
  void start();
  void stop() override;
  void pause();
  void resume();
  void forceRefresh();
  void doPercent(TObject* sender);
  // WM_USER from the painter, every tenth frame: one waiting input is taken off the queue
  void wm_user();
  void wndProc(TMsg& msg) override;
  void paint(TCanvas& canvas) override;
  // shows the painter's latest frame now
  void showFrame() override;

  std::unique_ptr<TwaitThread> wt;
  std::string fcaption;
  double fpercent = -1;
  int32_t minwidth = 0;
  bool fshowPercent = false;
  bool frunning = false;

private:
  int textWidth(const std::string& s, int height);
  std::unique_ptr<TTimer> timer_;
  uint32_t shown_ = 0;
};

// The busy spinner's painter: a white block stepping around a 3 by 3 grid, every 200 ms.
class TwaitThread2 : public TframeThread {
public:
  TwaitThread2();
  ~TwaitThread2();
  int cnt = 0;                      // the step, 0 to 7: the block's cell on the grid's border
  TColor colour = RGB(220, 220, 220);

private:
  void execute();
};

class TwaitWin2 : public TQVcontrol, public TspinnerBase {
public:
  TwaitWin2(TWinControl* aowner, int x, int y);
  ~TwaitWin2() override;
  const char* className() const override { return "TwaitWin2"; }
  void paint(TCanvas& canvas) override;
  void showFrame() override;
  std::unique_ptr<TwaitThread2> wt;

private:
  std::unique_ptr<TTimer> timer_;
  uint32_t shown_ = 0;
};

// the doPercent of the newest wait window, published at its creation and cleared with it
extern TNotifyEvent waitNotify;

// the current wait window and spinner of the wait functions, or none
TwaitWin* currentWaitWindow();
TwaitWin2* currentSpinner();
