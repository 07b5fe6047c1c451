// Plain types shared by the platform layer and its callers: points, rectangles, colours,
// window messages and virtual keys, shaped like the ones the rest of the program was written
// against so that calls read straight across.
#pragma once
#include <cstddef>
#include <cstdint>
#include <string>

using TColor = int32_t;              // red in the lowest byte; -1 is no colour
constexpr TColor clNone = -1;
constexpr TColor clBlack = 0x000000;
constexpr TColor clWhite = 0xFFFFFF;
constexpr TColor clRed = 0x0000FF;
constexpr TColor clLime = 0x00FF00;
constexpr TColor clBlue = 0xFF0000;

inline constexpr TColor RGB(int r, int g, int b) { return (r & 255) | ((g & 255) << 8) | ((b & 255) << 16); }
inline constexpr int GetRValue(TColor c) { return c & 255; }
inline constexpr int GetGValue(TColor c) { return (c >> 8) & 255; }
inline constexpr int GetBValue(TColor c) { return (c >> 16) & 255; }

struct TPoint {
  int32_t x = 0, y = 0;
  bool operator==(const TPoint&) const = default;
};

struct TSize {
  int32_t cx = 0, cy = 0;
  bool operator==(const TSize&) const = default;
};

struct TRect {
  int32_t left = 0, top = 0, right = 0, bottom = 0;
  int32_t width() const { return right - left; }
  int32_t height() const { return bottom - top; }
  bool isEmpty() const { return right <= left || bottom <= top; }
  // left and top edges inside, right and bottom edges outside
  bool contains(int32_t x, int32_t y) const { return x >= left && x < right && y >= top && y < bottom; }
  bool operator==(const TRect&) const = default;
};
inline TRect Rect(int l, int t, int r, int b) { return TRect{l, t, r, b}; }
inline TRect Bounds(int l, int t, int w, int h) { return TRect{l, t, l + w, t + h}; }
// the smallest box that holds count points (at least one), its right and bottom edges on the
// last points, not past them
inline TRect pointsBox(const TPoint* points, size_t count) {
  TRect box{points[0].x, points[0].y, points[0].x, points[0].y};
  for (size_t i = 1; i < count; ++i) {
    const TPoint& p = points[i];
    box.left = p.x < box.left ? p.x : box.left;
    box.top = p.y < box.top ? p.y : box.top;
    box.right = p.x > box.right ? p.x : box.right;
    box.bottom = p.y > box.bottom ? p.y : box.bottom;
  }
  return box;
}

// A world transform: (x, y) maps to (x*eM11 + y*eM21 + eDx, x*eM12 + y*eM22 + eDy).
struct XFORM {
  double eM11 = 1, eM12 = 0, eM21 = 0, eM22 = 1, eDx = 0, eDy = 0;
  bool operator==(const XFORM&) const = default;
};
// a * b: first a, then b
XFORM combineTransform(const XFORM& a, const XFORM& b);

class TWinControl;
using HWND = TWinControl*;           // a window is the control that owns it

// A queued input message, as the application's message hook sees it.
struct TMsg {
  HWND hwnd = nullptr;
  uint32_t message = 0;
  uint32_t wParam = 0;
  uint32_t lParam = 0;
  uint32_t time = 0;
  TPoint pt;                         // pointer in screen coordinates
};

// the low and high signed 16-bit halves of a message parameter
inline int16_t loSigned(uint32_t v) { return static_cast<int16_t>(v & 0xFFFF); }
inline int16_t hiSigned(uint32_t v) { return static_cast<int16_t>((v >> 16) & 0xFFFF); }
inline uint32_t makeLParam(int x, int y) { return (static_cast<uint32_t>(y & 0xFFFF) << 16) | static_cast<uint32_t>(x & 0xFFFF); }

constexpr uint32_t WM_SIZE = 5;
constexpr uint32_t WM_ACTIVATE = 6;
constexpr uint32_t WM_ERASEBKGND = 20;
constexpr uint32_t WM_DISPLAYCHANGE = 126;
constexpr uint32_t WM_NCACTIVATE = 134;               // wParam 1: the window became active
constexpr uint32_t WM_KEYDOWN = 256;
constexpr uint32_t WM_KEYUP = 257;
constexpr uint32_t WM_CHAR = 258;
constexpr uint32_t WM_MOUSEMOVE = 512;
constexpr uint32_t WM_LBUTTONDOWN = 513;
constexpr uint32_t WM_LBUTTONUP = 514;
constexpr uint32_t WM_LBUTTONDBLCLK = 515;
constexpr uint32_t WM_RBUTTONDOWN = 516;
constexpr uint32_t WM_RBUTTONUP = 517;
constexpr uint32_t WM_MBUTTONDOWN = 519;
constexpr uint32_t WM_MBUTTONUP = 520;
constexpr uint32_t WM_MOUSEWHEEL = 522;
constexpr uint32_t WM_SIZING = 532;
constexpr uint32_t WM_MOUSELEAVE = 675;
constexpr uint32_t WM_USER = 0x0400;

// wParam flags of mouse messages
constexpr uint32_t MK_LBUTTON = 1, MK_RBUTTON = 2, MK_SHIFT = 4, MK_CONTROL = 8, MK_MBUTTON = 16;
constexpr int WHEEL_DELTA = 120;

// virtual keys
constexpr int VK_BACK = 8, VK_TAB = 9, VK_RETURN = 13, VK_SHIFT = 16, VK_CONTROL = 17, VK_MENU = 18,
              VK_PAUSE = 19, VK_CAPITAL = 20, VK_ESCAPE = 27, VK_SPACE = 32, VK_PRIOR = 33, VK_NEXT = 34,
              VK_END = 35, VK_HOME = 36, VK_LEFT = 37, VK_UP = 38, VK_RIGHT = 39, VK_DOWN = 40,
              VK_INSERT = 45, VK_DELETE = 46, VK_LBUTTON = 1, VK_RBUTTON = 2, VK_MBUTTON = 4,
              VK_NUMPAD0 = 96, VK_MULTIPLY = 106, VK_ADD = 107, VK_SEPARATOR = 108, VK_SUBTRACT = 109,
              VK_DECIMAL = 110, VK_DIVIDE = 111, VK_F1 = 112, VK_F12 = 123;

// cursor numbers of the stock cursors; the program's own tool cursors use positive numbers
constexpr int crDefault = 0, crNone = -1, crArrow = -2, crCross = -3, crIBeam = -4, crSize = -22,
              crSizeNESW = -6, crSizeNS = -7, crSizeNWSE = -8, crSizeWE = -9, crUpArrow = -10,
              crHourGlass = -11, crDrag = -12, crNoDrop = -13, crHSplit = -14, crVSplit = -15,
              crMultiDrag = -16, crSQLWait = -17, crNo = -18, crAppStart = -19, crHelp = -20,
              crHandPoint = -21, crSizeAll = -22;
