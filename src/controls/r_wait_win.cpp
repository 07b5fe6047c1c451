/*
 * Shows a progress window and a small spinner that keep moving while the program is busy. Each has
 * a painter thread that draws into a bitmap and publishes it with a frame number under a mutex,
 * and a timer on the user-interface side that repaints when the number has changed. The wait
 * window hands its texts, percentage and size to the painter while that is suspended, then sizes
 * itself, has one frame drawn on the calling thread and resumes the painter. Progress from other
 * objects comes in through the global waitNotify handler. Both windows stop their timer before
 * they end the painter.
 */
#include "controls/r_wait_win.h"

#include "platform/p_files.h"
#include "platform/p_window.h"
#include "services/r_base.h"
#include "services/r_wait.h"

#include <chrono>
#include <cmath>

namespace {
const char* const abortHint = "Press \"Esc\" to abort";
constexpr int frameMs = 200;

TColor rgbOf(int r, int g, int b) { return RGB(r, g, b); }
}  // namespace

TNotifyEvent waitNotify;

// ---------------------------------------------------------------- both painters

void TframeThread::terminate() {
  {
    // The lock is released before the join, since the painter needs the same mutex to wake up and
    // leave its loop. A second call finds the thread no longer joinable and does nothing more, so
    // a window and the painter's destructor may both call this.
    std::lock_guard<std::mutex> lock(m_);
    terminated_ = true;
    cv_.notify_all();
  }
  if (thread_.joinable()) thread_.join();
}

// Picture and number are taken under one lock so that they belong together. False, with both
// arguments untouched, until a first frame exists.
bool TframeThread::latestFrame(TDIBSection& out, uint32_t& frameNumber) {
  std::lock_guard<std::mutex> lock(m_);
  if (frames_ == 0) return false;
  out = latest_;
  frameNumber = frames_;
  return true;
}

// Waits until more than n frames exist, so n = 0 waits for the first one; false when the time runs
// out first.
bool TframeThread::waitForFrame(uint32_t n, int timeoutMs) {
  std::unique_lock<std::mutex> lock(m_);
  return cv_.wait_for(lock, std::chrono::milliseconds(timeoutMs), [&] { return frames_ > n; });
}

// ---------------------------------------------------------------- the wait painter

TwaitThread::TwaitThread(const std::string& fontname) : fontname(fontname) {
  // The fonts and brushes must be ready before the thread starts, because drawFrame uses them.
  setUp();
  thread_ = std::thread([this] { execute(); });
}

TwaitThread::~TwaitThread() { terminate(); }

// the fonts and brushes every frame draws with
void TwaitThread::setUp() {
  cnt = 0;
  font1.name = fontname;
  font1.height = -13;
  font1.weight = 400;
  font1.color = clWhite;
  font2 = font1;
  font2.height = -11;
  font2.color = rgbOf(220, 220, 220);
  br.color = rgbOf(60, 80, 120);
  br1.color = rgbOf(172, 200, 234);
}

TDIBSection& TwaitThread::ratFrame(int k) {
  switch (k) {
    case 0: return rat1;
    case 1: return rat2;
    case 2: return rat3;
    case 3: return rat4;
    default: return rat5;
  }
}

// Returns only when no frame is in progress. From then until resume the painter reads neither the
// texts, the percentage nor the size, so the caller may change them without the lock.
void TwaitThread::suspend() {
  std::unique_lock<std::mutex> lock(m_);
  paused_ = true;
  cv_.wait(lock, [this] { return !inFrame_; });
}

void TwaitThread::resume() {
  std::lock_guard<std::mutex> lock(m_);
  paused_ = false;
  cv_.notify_all();
}

uint32_t TwaitThread::framesDrawn() {
  std::lock_guard<std::mutex> lock(m_);
  return frames_;
}

// Draws one frame on the caller's thread. It shares rb with the painter, so it does nothing unless
// the painter is suspended and between frames, or when the size is not positive.
void TwaitThread::drawNow() {
  std::lock_guard<std::mutex> lock(m_);
  if (!paused_ || inFrame_ || width <= 0 || height <= 0) return;
  if (rb.width() != width || rb.height() != height) {
    rb.releaseCanvas();
    rb.setSize(width, height);
  }
  std::string second = caption2;
  drawFrame(caption, second, percent, withPercent.load());
  caption2 = second;
  latest_ = rb;
  ++frames_;
}

void TwaitThread::execute() {
  for (;;) {
    std::string cap, cap2;
    double pc;
    int w, h;
    {
      // The inputs are copied under the lock and the drawing is done without it, so callers are
      // not held up by a frame. The inFrame_ flag keeps suspend and drawNow away from rb
      // meanwhile.
      std::unique_lock<std::mutex> lock(m_);
      cv_.wait(lock, [this] { return !paused_ || terminated_; });
      if (terminated_) break;
      inFrame_ = true;
      cap = caption;
      cap2 = caption2;
      pc = percent;
      w = width;
      h = height;
    }
    bool drawn = false;
    if (w > 0 && h > 0) {
      if (rb.width() != w || rb.height() != h) {
        rb.releaseCanvas();
        rb.setSize(w, h);
      }
      std::string second = cap2;
      drawFrame(cap, second, pc, withPercent.load());
      drawn = true;
      // drawFrame may have filled an empty second line with the abort hint; it is stored so that
      // start can measure it.
      if (second != cap2) {
        std::lock_guard<std::mutex> lock(m_);
        caption2 = second;
      }
    }
    {
      std::unique_lock<std::mutex> lock(m_);
      if (drawn) {
        latest_ = rb;
        ++frames_;
      }
      inFrame_ = false;
      ++cnt;
      // every two seconds the user-interface thread is asked to take one waiting input
      if (cnt % 10 == 0 && win && !finish) Application.postMessage(win, WM_USER, 0, 0);
      cv_.notify_all();
      // Sleeps between frames; told to end, it wakes at once. Reading the tick count in a loop
      // instead would hold a processor for as long as the window shows, taken from the long
      // work the window waits on.
      cv_.wait_for(lock, std::chrono::milliseconds(frameMs), [this] { return terminated_; });
      if (terminated_) break;
    }
  }
  std::lock_guard<std::mutex> lock(m_);
  inFrame_ = false;
  cv_.notify_all();
}

// Draws a whole frame into rb. cap2 is also a result: it comes back holding the abort hint if it
// was empty and the hint applies.
void TwaitThread::drawFrame(const std::string& cap, std::string& cap2, double pc, bool withPc) {
  TCanvas& dc = rb.canvas();
  t = TRect{0, 0, rb.width(), rb.height()};
  const int right = t.right, bottom = t.bottom;
  dc.setBkMode(TRANSPARENT);
  dc.setTextAlign(TA_CENTER | TA_TOP);
  dc.font = font1;
  dc.brush = br;
  dc.fillRect(t);

  TRect track{10, 50, right - 10, 64};
  // A wide track is cut to 400 pixels and centred: at a width of 500 it would run from 10 to 490,
  // so it becomes 50 to 450.
  if (track.width() > 400) {
    track.right = right / 2 + 200;
    track.left = track.right - 400;
  }
  // A negative percentage means no progress is known, and neither bar nor number is drawn.
  if (withPc && pc >= 0) {
    dc.brush.color = clBlack;
    dc.fillRect(track);
    if (pc > 100) pc = 100;
    if (pc > 0) {
      const TDIBSection& frame = ratFrame(cnt % 5);
      if (withFrames) {
        if (!frame.empty()) {
          int fw = frame.width();
          // The picture travels the track plus its own width, so it slides in from the left and
          // out at the right. With a track from 10 to 390 and a picture 40 wide, 50 percent gives
          // 10 + 210 = 220 as its right edge and 180 as its left.
          int run = track.width() + fw;
          int frameRight = track.left + static_cast<int>(std::nearbyint(run * pc / 100.0));
          int frameLeft = frameRight - fw;
          for (int y = 0; y < frame.height(); ++y)
            for (int x = 0; x < fw; ++x) {
              int px = frameLeft + x;
              // Cuts off the columns that lie outside the track while the picture enters or
              // leaves.
              if (px >= track.left && px <= track.right) rb.setPixel(px, track.top + y, frame.pixel(x, y));
            }
        }
      } else {
        dc.brush = br1;
        dc.fillRect(TRect{track.left, track.top,
                          track.left + static_cast<int>(std::nearbyint(track.width() * pc / 100.0)), track.bottom});
      }
    }
    dc.textOut(right / 2, track.bottom + 2, std::to_string(static_cast<long long>(std::nearbyint(pc))) + "%");
  }
  if (!cap.empty()) {
    dc.textOut(right / 2, 6, cap);
    // The right end of the centred caption; nought to nine dots follow it, 4 pixels apart, one
    // more with each round of the painter.
    int e = right / 2 + dc.textWidth(cap) / 2;
    for (int i = 1; i <= cnt % 10; ++i) rb.setPixel(e + 4 * i, 18, clWhite);
    if (waitShowsAbort() && cap2.empty()) cap2 = abortHint;
    if (!cap2.empty()) {
      dc.font = font2;
      dc.textOut(right / 2, 24, cap2);
      dc.font = font1;
    }
  } else {
    // Without a caption a growing row of up to 14 small discs near the bottom edge shows that work
    // goes on.
    dc.brush.color = clWhite;
    dc.pen.color = clWhite;
    for (int i = 1; i <= cnt % 15; ++i) dc.ellipse(9 + 12 * i, bottom - 21, 12 + 12 * i, bottom - 18);
  }
}

// ---------------------------------------------------------------- the wait window

TwaitWin::TwaitWin(TWinControl* owner) : TQVcontrol(owner) {
  const int sw = Application.screenWidth(), sh = Application.screenHeight();
  setBounds((sw - 500) / 2, (sh - 100) / 3, 500, 100);
  show();
  wt = std::make_unique<TwaitThread>(os ? os->fontname() : std::string("Arial"));
  wt->win = this;
  // The handler holds this window's pointer, so the destructor has to clear it.
  waitNotify = [this](TObject* sender) { doPercent(sender); };
  // the animation: five frame files beside the program, else the five slices of one strip
  std::string base = os ? os->basedir() : programFolder();
  std::string res = os ? os->resourcedir : programFolder() + "resources/";
  if (fileExists(base + "mini1.bmp")) {
    wt->withFrames = true;
    for (int k = 0; k < 5; ++k) {
      TDIBSection f;
      if (f.loadImage(base + "mini" + std::to_string(k + 1) + ".bmp")) wt->ratFrame(k) = std::move(f);
    }
  } else {
    TDIBSection strip;
    if (fileExists(res + "WaitBm.bmp") && strip.loadImage(res + "WaitBm.bmp")) {
      wt->withFrames = true;
      // Whole division: a strip 203 pixels wide gives slices of 40, and the last 3 columns are not
      // used.
      int fw = strip.width() / 5;
      for (int k = 0; k < 5; ++k) {
        wt->ratFrame(k).setSize(fw, strip.height());
        for (int y = 0; y < strip.height(); ++y)
          for (int x = 0; x < fw; ++x) wt->ratFrame(k).setPixel(x, y, strip.pixel(k * fw + x, y));
      }
    }
  }
  // the latest frame is shown whenever the message loop runs
  timer_ = std::make_unique<TTimer>();
  // Half the painter's interval, so a new frame is picked up within about 100 ms when the message
  // loop is free.
  timer_->setInterval(frameMs / 2);
  timer_->onTimer = [this](TTimer*) { showFrame(); };
  timer_->setEnabled(true);
  bringToFront();
}

TwaitWin::~TwaitWin() {
  // Handler and timer go first, as both call into this object. The painter posts messages to the
  // window through win, so it is joined before the window is gone.
  waitNotify = nullptr;
  timer_.reset();
  wt->finish = true;
  wt->terminate();
}

// Measures on a scratch bitmap of its own, because the painter's canvas may be in use on the other
// thread.
int TwaitWin::textWidth(const std::string& s, int height) {
  TDIBSection scratch(1, 1);
  TCanvas& c = scratch.canvas();
  c.font.name = os ? os->fontname() : std::string("Arial");
  c.font.height = -height;
  return c.textWidth(s);
}

void TwaitWin::setcaption(const std::string& value) {
  if (value == fcaption) return;
  fcaption = value;
  if (frunning) {
    wt->suspend();
    frunning = false;
  }
  wt->caption = value;
  minwidth = textWidth(value, 13) + (os ? os->gp(60) : 60);
  wt->percent = fpercent;
  start();
}

// Stores the line and leaves the painter suspended; the next setcaption or setpercent that brings
// a change calls start, which sizes the window for it.
void TwaitWin::setcaption2(const std::string& value) {
  if (frunning) {
    wt->suspend();
    frunning = false;
  }
  wt->caption2 = value;
}

void TwaitWin::setpercent(double value) {
  if (os) os->ClearNull();
  // Only a change of the whole percent counts: 41.2 to 41.9 is ignored, 42 goes through. This
  // spares a suspend and a redraw for each small step.
  if (std::trunc(value) == std::trunc(fpercent)) return;
  fpercent = value;
  if (value < 0) return;
  if (frunning) {
    wt->suspend();
    frunning = false;
  }
  if (fcaption.empty()) fcaption = "Processing";
  if (wt->caption != fcaption) wt->caption = fcaption;
  wt->percent = fpercent;
  start();
}

void TwaitWin::setShowPercent(bool value) {
  fshowPercent = value;
  wt->withPercent = value;
}

// Expects a suspended painter, which is why the setters suspend and clear frunning first. A
// caption 150 pixels wide gives a width of 230, or 400 when the percentage is shown, unless the
// second line or minwidth asks for more.
void TwaitWin::start() {
  if (frunning) return;
  // the second line as the painter holds it, the abort hint included once it has put it in
  const std::string& second = wt->caption2;
  int w = textWidth(fcaption, 13);
  if (!second.empty()) w = std::max(w, textWidth(second, 12));
  w += 80;
  w = std::max(w, 200);
  if (fshowPercent) w = std::max(w, 400);
  w = std::max(w, minwidth);
  int h = fshowPercent ? 90 : !second.empty() ? 48 : 40;
  TPoint at{(Application.screenWidth() - w) / 2, (Application.screenHeight() - h) / 3};
  if (parent()) at = parent()->screenToClient(at);
  setBounds(at.x, at.y, w, h);
  show();
  if (os) os->ClearNull();
  frunning = true;
  bringToFront();
  // The size must be set before drawNow, and resume must come after it, since drawNow refuses to
  // draw beside a running painter.
  wt->width = w;
  wt->height = h;
  // the first frame is drawn here and shown at once: the work that follows may keep the
  // message loop from showing the painter's frames for a long while
  wt->drawNow();
  repaint();
  wt->resume();
}

// Hides the window but keeps the thread for the next use. Clearing the caption and percentage
// makes the next values count as changes even if they equal the last ones.
void TwaitWin::stop() {
  if (frunning) {
    wt->suspend();
    frunning = false;
  }
  fcaption.clear();
  fpercent = -1;
  hide();
}

void TwaitWin::pause() {
  wt->suspend();
  frunning = false;
}

void TwaitWin::resume() {
  frunning = true;
  wt->resume();
}

void TwaitWin::forceRefresh() {
  wt->suspend();
  wt->percent = fpercent;
  wt->resume();
}

// Takes the percentage from either of two kinds of sender and ignores others. The flag is set
// before the value because start chooses the window's size by it.
void TwaitWin::doPercent(TObject* sender) {
  int32_t pc = -1;
  if (auto* q = dynamic_cast<TqvObject*>(sender)) pc = q->percent();
  else if (auto* c = dynamic_cast<TQVcontrol*>(sender)) pc = c->percent();
  else return;
  setShowPercent(true);
  setpercent(pc);
}

void TwaitWin::wm_user() {
  if (os) os->ClearNull();
}

void TwaitWin::wndProc(TMsg& msg) {
  if (msg.message == WM_USER) {
    wm_user();
    return;
  }
  TQVcontrol::wndProc(msg);
}

void TwaitWin::paint(TCanvas& canvas) {
  TDIBSection frame;
  uint32_t n = 0;
  if (wt->finish || !wt->latestFrame(frame, n)) {
    canvas.brush.style = TBrushStyle::bsSolid;
    // The same colour as the painter's background, so the first frame does not flash.
    canvas.brush.color = RGB(60, 80, 120);
    canvas.fillRect(clientRect());
    return;
  }
  shown_ = n;
  canvas.draw(0, 0, frame);
}

void TwaitWin::showFrame() {
  if (!visible() || wt->finish) return;
  // Compares numbers only, so no picture is fetched when nothing is new.
  if (wt->framesDrawn() != shown_) repaint();
}

// ---------------------------------------------------------------- the spinner

TwaitThread2::TwaitThread2() { thread_ = std::thread([this] { execute(); }); }

TwaitThread2::~TwaitThread2() { terminate(); }

void TwaitThread2::execute() {
  // The eight outer cells of a 3 by 3 grid, clockwise from the top left. Cells start at 4, 10 and
  // 16, so 5-pixel squares stand 1 pixel apart; cnt = 3 gives x = 16, y = 10. One turn takes about
  // 1.6 seconds.
  static const int cells[8][2] = {{0, 0}, {1, 0}, {2, 0}, {2, 1}, {2, 2}, {1, 2}, {0, 2}, {0, 1}};
  TDIBSection rb(25, 25);
  for (;;) {
    rb.fill(colour);
    int x = 4 + 6 * cells[cnt][0], y = 4 + 6 * cells[cnt][1];
    for (int j = y; j <= y + 4; ++j)
      for (int i = x; i <= x + 4; ++i) rb.setPixel(i, j, clWhite);
    std::unique_lock<std::mutex> lock(m_);
    latest_ = rb;
    ++frames_;
    cv_.notify_all();
    cnt = (cnt + 1) % 8;
    cv_.wait_for(lock, std::chrono::milliseconds(frameMs), [this] { return terminated_; });
    if (terminated_) break;
  }
}

TwaitWin2::TwaitWin2(TWinControl* aowner, int x, int y) : TQVcontrol(aowner) {
  // Puts the middle pixel of the 25 by 25 square on the given point.
  setBounds(x - 12, y - 12, 25, 25);
  wt = std::make_unique<TwaitThread2>();
  timer_ = std::make_unique<TTimer>();
  timer_->setInterval(frameMs / 2);
  timer_->onTimer = [this](TTimer*) { showFrame(); };
  timer_->setEnabled(true);
  bringToFront();
}

TwaitWin2::~TwaitWin2() {
  timer_.reset();
  wt->terminate();
}

void TwaitWin2::paint(TCanvas& canvas) {
  TDIBSection frame;
  uint32_t n = 0;
  if (!wt->latestFrame(frame, n)) {
    canvas.brush.style = TBrushStyle::bsSolid;
    canvas.brush.color = wt->colour;
    canvas.fillRect(clientRect());
    return;
  }
  shown_ = n;
  canvas.draw(0, 0, frame);
}

void TwaitWin2::showFrame() {
  TDIBSection frame;
  uint32_t n = 0;
  if (visible() && wt->latestFrame(frame, n) && n != shown_) repaint();
}

// ---------------------------------------------------------------- the current windows

TwaitWin* currentWaitWindow() { return dynamic_cast<TwaitWin*>(shownWaitWindow()); }
// Null when shownSpinner gives null or a control of another type.
TwaitWin2* currentSpinner() { return dynamic_cast<TwaitWin2*>(shownSpinner()); }
