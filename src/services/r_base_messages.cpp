// The program's message boxes and the small reporting helpers around them.
#include "platform/p_sound.h"
#include "platform/p_canvas.h"
#include "platform/p_dialogs.h"
#include "platform/p_files.h"
#include "platform/p_window.h"
#include "services/r_base.h"
#include "services/r_base_lent.h"
#include "services/r_base_yo.h"
#include "services/r_fault.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <memory>

std::function<int(Tyo* box, const std::string& text)> onMessageBox;
std::function<void(const std::string& what)> onProgramFault;

void programFault(const std::string& what) {
  log("program fault: " + what);
  if (onProgramFault) onProgramFault(what);
}

namespace {
constexpr TColor navy = RGB(0, 0, 128);
constexpr TColor green = RGB(0, 128, 0);
constexpr TColor maroon = RGB(128, 0, 0);

int gpx(double design) { return os ? os->gp(design) : static_cast<int>(std::nearbyint(design)); }

std::string wording(const std::string& term) { return os ? os->wd("general", term) : term; }

// a canvas to measure text in the box's font
TCanvas& measure(int points) {
  static TDIBSection bm(1, 1);
  TCanvas& c = bm.canvas();
  c.font.name = os ? os->fontname() : std::string("Arial");
  c.font.styles = 0;
  c.font.setSize(points, 96);
  return c;
}
}  // namespace

// ---------------------------------------------------------------- Tyo

Tyo::Tyo() : TForm(true) {
  colour = clWhite;
  labelwidth = 240;
  cap1 = wording("OK");
  setStayOnTop(true);
  setCaption("Tarnwick");
  setCursor(crHandPoint);
  onResize = [this](TWinControl*) { doResize(); };
}

int Tyo::fontsize() const {
  int v = os ? os->fontsize() : 8;
  return v < 11 ? 11 : v;
}

int Tyo::textWidth(const std::string& s) const { return measure(fontsize()).textWidth(s); }

int Tyo::lineHeight() const { return measure(fontsize()).textHeight("Ag"); }

void Tyo::setcaption(const std::string& value) {
  fcaption = value;
  setColor(colour);
  lab.text = value;
  // the text wraps between words at the wrapping width; a word wider than that (a file's full
  // path) keeps a line of its own and the label widens to it; the label is at least 120 wide
  int width = gpx(labelwidth);
  lab.lines.clear();
  std::string para;
  auto wrap = [&](const std::string& p) {
    std::string line, word;
    size_t i = 0;
    while (i <= p.size()) {
      size_t sp = p.find(' ', i);
      if (sp == std::string::npos) sp = p.size();
      word = p.substr(i, sp - i);
      std::string candidate = line.empty() ? word : line + " " + word;
      if (!line.empty() && textWidth(candidate) > width) {
        lab.lines.push_back(line);
        line = word;
      } else {
        line = candidate;
      }
      i = sp + 1;
    }
    lab.lines.push_back(line);
  };
  size_t start = 0;
  for (size_t i = 0; i <= value.size(); ++i) {
    if (i == value.size() || value[i] == '\n' || value[i] == '\r') {
      wrap(value.substr(start, i - start));
      if (i + 1 < value.size() && value[i] == '\r' && value[i + 1] == '\n') ++i;
      start = i + 1;
    }
  }
  for (const std::string& line : lab.lines) width = std::max(width, textWidth(line));
  if (width < gpx(120)) width = gpx(120);
  int height = lineHeight() * static_cast<int>(lab.lines.size());
  lab.bounds = Bounds(gpx(6), gpx(4), width, height);
  setBounds(0, 0, width + gpx(12), height + gpx(32));
  // a hidden form is told of its new size only when it shows: laid out now as well
  doResize();
}

void Tyo::doResize() {
  int W = width(), H = height();
  box1 = Rect(0, 0, 0, 0);
  box1.right = W - gpx(4);
  box1.bottom = H - gpx(4);
  box1.left = box1.right - gpx(8) - textWidth(cap1);
  box1.top = box1.bottom - gpx(18);
  box2 = box3 = TRect{};
  if (!cap2.empty()) {
    box2.right = box1.left - gpx(4);
    box2.bottom = box1.bottom;
    box2.top = box1.top;
    box2.left = box2.right - gpx(8) - textWidth(cap2);
  }
  if (!cap3.empty()) {
    box3.right = box2.left - gpx(4);
    box3.bottom = box1.bottom;
    box3.top = box1.top;
    box3.left = box3.right - gpx(8) - textWidth(cap3);
  }
  lab.bounds = Bounds(gpx(6), gpx(4), lab.bounds.width(), lab.bounds.height());
}

void Tyo::paint(TCanvas& canvas) {
  canvas.brush.style = TBrushStyle::bsSolid;
  canvas.brush.color = colour;
  canvas.fillRect(clientRect());
  canvas.font.name = os ? os->fontname() : std::string("Arial");
  canvas.font.setSize(fontsize(), 96);
  canvas.font.color = fontcolour;
  canvas.brush.style = TBrushStyle::bsClear;
  canvas.pen.color = clBlack;
  canvas.pen.width = 1;
  canvas.rectangle(clientRect());
  canvas.pen.color = fontcolour;
  canvas.rectangle(1, 1, width() - 1, height() - 1);
  canvas.setBkMode(TRANSPARENT);
  canvas.setTextAlign(TA_LEFT | TA_TOP);
  int lh = lineHeight();
  for (size_t i = 0; i < lab.lines.size(); ++i)
    canvas.textOut(lab.bounds.left, lab.bounds.top + static_cast<int>(i) * lh, lab.lines[i]);
  // the message is in the box's own size; the button captions are in the program's default
  // size, as in every other control, inside boxes measured at the message's size
  canvas.font.setSize(os ? os->fontsize() : 8, 96);
  const std::pair<const TRect*, const std::string*> buttons[] = {{&box1, &cap1}, {&box2, &cap2}, {&box3, &cap3}};
  for (const auto& [box, cap] : buttons) {
    if (cap->empty()) continue;
    canvas.brush.style = TBrushStyle::bsSolid;
    canvas.brush.color = colour;
    canvas.rectangle(*box);
    canvas.brush.style = TBrushStyle::bsClear;
    TfontsLender& fonts = fontsLender();
    if (fonts.haveFonts()) fonts.centredText(canvas, box->left + gpx(3), *cap, box->top, box->bottom);
  }
}

void Tyo::finish(int result) {
  // the modal loop ends on the result; the box never ends the program as a main form would
  modalResult = static_cast<TModalResult>(result);
  hide();
}

void Tyo::doMouseDown(int x, int y) {
  downx = x;
  downy = y;
  dragging = true;
}

void Tyo::doMouseMove(int x, int y) {
  if (!dragging) return;
  try {
    setBounds(left() + x - downx, top() + y - downy, width(), height());
  } catch (...) {
  }
}

void Tyo::doMouseUp(bool right, int x, int y) {
  dragging = false;
  if (right) {
    finish(2);
    return;
  }
  if (Tos::PtInRect(box1, x, y)) finish(1);
  else if (!cap2.empty() && Tos::PtInRect(box2, x, y)) finish(2);
  else if (!cap3.empty() && Tos::PtInRect(box3, x, y)) finish(7);
}

void Tyo::doKeyDown() { gonedown = true; }

void Tyo::doKeyUp() {
  if (!gonedown) return;
  gonedown = false;
  finish(2);
}

void Tyo::wndProc(TMsg& msg) {
  int x = loSigned(msg.lParam), y = hiSigned(msg.lParam);
  switch (msg.message) {
    case WM_LBUTTONDOWN:
    case WM_MBUTTONDOWN:
    case WM_RBUTTONDOWN: doMouseDown(x, y); break;
    case WM_MOUSEMOVE: doMouseMove(x, y); break;
    case WM_LBUTTONUP:
    case WM_MBUTTONUP: doMouseUp(false, x, y); break;
    case WM_RBUTTONUP: doMouseUp(true, x, y); break;
    case WM_KEYDOWN: doKeyDown(); break;
    case WM_KEYUP: doKeyUp(); break;
    default: TForm::wndProc(msg);
  }
}

int Tyo::ShowModal() {
  setColor(colour);
  // laid out again as it shows, so that a caption given after the text still gets its box
  doResize();
  if (onMessageBox) return onMessageBox(this, fcaption);
  return static_cast<int>(showModal());
}

// ---------------------------------------------------------------- the box functions

namespace {
// `noAfterText`: the second caption is given once the text is set (the error box's copy button)
int showBox(TColor background, const std::string& text, const std::string& yes, const std::string& no, int labelWidth,
            const TPoint* at, bool noAfterText = false) {
  auto box = std::make_unique<Tyo>();
  box->colour = background;
  box->fontcolour = clWhite;
  if (labelWidth > 0) box->labelwidth = labelWidth;
  if (!yes.empty()) box->cap1 = yes;
  if (!noAfterText) box->cap2 = no;
  box->setcaption(text);
  if (noAfterText) box->cap2 = no;
  if (at) box->setBounds(at->x, at->y, box->width(), box->height());
  else
    box->setBounds((Application.screenWidth() - box->width()) / 2, (Application.screenHeight() - box->height()) / 2,
                   box->width(), box->height());
  return box->ShowModal();
}
}  // namespace

void yo(const std::string& s) { showBox(navy, s, "", "", 0, nullptr); }

void yo(const std::string& s, int xi, int yi) {
  TPoint at{xi, yi};
  showBox(navy, s, "", "", 0, &at);
}

bool confirm(const std::string& question, int xi, int yi) {
  TPoint at{xi, yi};
  return showBox(green, question, wording("Yes"), wording("No"), 0, &at) == 1;
}

void errmsg(const std::string& s) {
  Application.clipCursor(nullptr);
  // a control that holds the pointer would take the clicks meant for the box's buttons
  Application.releaseCapture();
  if (showBox(maroon, s, "", "copy to clipboard", 500, nullptr, true) == 2) Application.setClipboardText(s);
}

// without an object "nil" stands for its class name, rather than reading a missing object
void errmsg(TObject* ob, const std::string& s) { errmsg(std::string(ob ? ob->className() : "nil") + " " + s); }

void winYo(const std::string& s) {
  if (onMessageBox) {
    onMessageBox(nullptr, s);
    return;
  }
  systemMessageBox(s, appTitle);
}

void beep() {
  // the program's own beep where the resources hold one, played beside the work; else the bell.
  // A file that cannot be played (no sound device, not a wave) rings the bell in its place, as
  // the system's default sound stands in for a sound file it cannot play
  if (os) {
    const std::string file = os->resourcedir + "sound_beep.wav";
    if (fileExists(file) && playWaveFile(file, false) == SoundPlay::played) return;
  }
  desktopBell();
}

int getdecplaces(double d, int max) {
  if (max == 0 || d == std::trunc(d)) return 0;
  char buf[512];
  auto r = std::to_chars(buf, buf + sizeof buf, d, std::chars_format::fixed, max);
  if (r.ec != std::errc()) return 2;
  std::string s(buf, r.ptr);
  int result = max;
  for (size_t i = s.size(); i-- > 0 && s[i] == '0';) --result;
  return result <= 0 ? max : result;
}

std::string st(double d) { return Tos::DoubleToStrUK(getdecplaces(d, 10), d); }

namespace {
// with a head, the text is its first line even when empty; each number takes a line of its own
void showNumbers(const std::string* head, std::initializer_list<double> values) {
  std::string s = head ? *head : std::string();
  bool first = !head;
  for (double v : values) {
    s += (first ? "" : "\r") + st(v);
    first = false;
  }
  yo(s);
}
}  // namespace

void YoNumbers(const std::string& s, double a) { showNumbers(&s, {a}); }
void YoNumbers(const std::string& s, double a, double b) { showNumbers(&s, {a, b}); }
void YoNumbers(const std::string& s, double a, double b, double c) { showNumbers(&s, {a, b, c}); }
void YoNumbers(const std::string& s, double a, double b, double c, double d) { showNumbers(&s, {a, b, c, d}); }
void YoNumbers(const std::string& s, double a, double b, double c, double d, double e, double f) {
  showNumbers(&s, {a, b, c, d, e, f});
}
void Numbers(double a) { showNumbers(nullptr, {a}); }
void Numbers(double a, double b) { showNumbers(nullptr, {a, b}); }
void Numbers(double a, double b, double c) { showNumbers(nullptr, {a, b, c}); }
void Numbers(double a, double b, double c, double d, double e, double f, double g, double h) {
  showNumbers(nullptr, {a, b, c, d, e, f, g, h});
}

std::string LastErrorMessage() {
  std::string s = lastSystemErrorText();
  while (!s.empty() && (static_cast<unsigned char>(s.back()) < 33 || s.back() == '.')) s.pop_back();
  return s;
}

void appcap(const std::string& s) {
  Application.mainForm()->setCaption(std::to_string(getTickCount() % 1000) + "  " + s);
}
