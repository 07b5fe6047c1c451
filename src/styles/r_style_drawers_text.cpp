// Text of text objects and captions: straight, turned, multi-line and curved, with outlines,
// halos and translucency, and a short line for text too small to read.
#include "styles/r_style_drawers.h"

#include "geometry/r_Geom_sinuous.h"
#include "geometry/r_base_view.h"
#include "platform/p_canvas.h"
#include "platform/p_strings.h"
#include "raster/r_Font.h"
#include "raster/r_base_bitmap.h"
#include "raster/r_blend.h"
#include "styles/r_style.h"

#include <algorithm>
#include <cmath>

namespace {

constexpr double pi = 3.14159265358979323846;
inline int rnd(double v) { return static_cast<int>(std::lrint(v)); }
TColor tinted(TColor colour, int32_t tint) { return colour == -1 ? -1 : Tos::FadeColour(clWhite, colour, tint); }

TfontMan& fonts() {
  if (!fontman) fontman = std::make_unique<TfontMan>();
  return *fontman;
}

TRect unite(const TRect& a, const TRect& b) {
  if (a.isEmpty()) return b;
  if (b.isEmpty()) return a;
  return TRect{std::min(a.left, b.left), std::min(a.top, b.top), std::max(a.right, b.right), std::max(a.bottom, b.bottom)};
}

TRect intersect(const TRect& a, const TRect& b) {
  return TRect{std::max(a.left, b.left), std::max(a.top, b.top), std::min(a.right, b.right), std::min(a.bottom, b.bottom)};
}

// the saved background blended back over the box at a percentage, only where keep allows
void blendBack(TCanvas& cv, const TDIBSection& saved, const TRect& t, double percent,
               const std::vector<uint8_t>* keep = nullptr) {
  TDIBSection& target = cv.target();
  const double f = percent / 100;
  for (int y = std::max(0, t.top); y < std::min(t.bottom, target.height()); ++y) {
    uint8_t* d = target.scanLine(y);
    const uint8_t* s = saved.scanLine(y - t.top);
    for (int x = std::max(0, t.left); x < std::min(t.right, target.width()); ++x) {
      if (keep && !(*keep)[static_cast<size_t>(y - t.top) * t.width() + (x - t.left)]) continue;
      for (int c = 0; c < 3; ++c) {
        const double v = d[3 * x + c] + (s[3 * (x - t.left) + c] - d[3 * x + c]) * f;
        d[3 * x + c] = static_cast<uint8_t>(std::clamp<long>(std::lrint(v), 0, 255));
      }
    }
  }
}

}  // namespace

void TtextDraw::load(r_style::TFontData* fd) {
  if (!fd) fd = theStyleMan().defFont.get();
  if (!fd) return;
  font = fd->font;
  bold = fd->bold;
  italic = fd->italic;
  outline = fd->outline;
  underline = fd->underline;
  colour = tinted(fd->colour, fd->tint);
  opacity = fd->opacity;
  outlinecolour = tinted(fd->outlinecolour, fd->outlinetint);
  outlinewidth = fd->outlinewidth;
  height = fd->percentSize * fd->height / 100.0;
  percentsize = fd->percentSize;
  effect = fd->effect;
}

bool TtextDraw::Draw(TCanvas& cv, int x, int y, double textHeight, const std::string& text, const TRect* clipBox) {
  return Draw(cv, {{x, y}}, textHeight, 0, 0, 0, text, nullptr, clipBox, 0, nullptr, false);
}

void TtextDraw::halo(TCanvas& cv, const std::function<void()>& outlinePath) {
  if (effect <= 0 || !temp) return;
  // the font's size in whole points, as the font reports it
  const double s = fontSizeOf(cv.font);
  const TColor c = (effect == 1 || effect == 4) ? clWhite : (effect == 2 || effect == 5) ? 0xC0C0C0 : clBlack;
  auto stroke = [&](int width) {
    cv.pen = TPen{};
    cv.pen.color = c;
    cv.pen.width = std::max(1, width);
    cv.beginPath();
    outlinePath();
    cv.endPath();
    cv.strokePath();
  };
  if (effect >= 4) {
    int w = std::max(4, rnd(s * 0.25));
    if (w % 2) ++w;
    stroke(w);
  } else {
    const int cw = rnd(s * 0.8);
    const int m = std::clamp(cw / 3, 3, 10);
    const int q = rnd(10 - (6.0 * m - 18) / 7);
    for (int i = 1; i <= m; ++i) {
      stroke(rnd(static_cast<double>(cw) * (m - i + 1) / m));
      blendBack(cv, *temp, t, q);
    }
    blendBack(cv, *temp, t, effect == 1 ? 15 : effect == 2 ? 50 : 75);
  }
  cv.pen = TPen{};
}

void TtextDraw::showLine(TCanvas& cv, const LinePlace& where, double b, const std::string& line, double blockX) {
  const int x0 = where.x0, y0 = where.y0, hjustify = where.hjustify, h = where.h;
  const double r = where.rotation;
  const TRect* const clipBox = where.clipBox;
  const bool justExtent = where.justExtent;
  TfontMan& fm = fonts();
  const int w = cv.textWidth(line);
  double xo;
  if (blockX != 0) xo = multiLineJustify == 2 ? w + blockX : blockX;
  else xo = hjustify == justifyCentre ? w / 2.0 : hjustify == justifyRight ? w : 0;
  int dx, dy;
  if (r != 0) {
    dx = rnd(-b * std::sin(r) - xo * std::cos(r));
    dy = rnd(-b * std::cos(r) + xo * std::sin(r));
  } else {
    dx = rnd(-xo);
    dy = rnd(-b);
  }
  const int px = x0 + dx, py = y0 - dy;
  cv.setTextAlign(TA_LEFT | TA_BASELINE);
  if (r != 0) fm.TextExtent(cv, px, py, line, r, fextent);
  else fm.TextExtent(cv, px, py, line, fextent);
  if (justExtent) return;
  // the line on its baseline at (x, y) of canvas c; a turned line in a font of the same name,
  // height, boldness and slant turned by r, set back to the unturned font afterwards
  auto write = [&](TCanvas& c, int x, int y) {
    const TFont unturned = c.font;
    if (r != 0) selectFont(c.font, fm.anglefont(-c.font.height, rnd(r * 1800 / pi), bold, italic, c.font.name));
    c.setTextAlign(TA_LEFT | TA_BASELINE);
    c.textOut(x, y, line);
    c.font = unturned;
  };
  const bool saveBack = (opacity > 0 && opacity < 100) || effect != 0;
  if (saveBack) {
    t = clipBox ? intersect(fextent, *clipBox) : fextent;
    if (t.isEmpty()) return;
    if (effect != 0) {
      const int g = fontSizeOf(cv.font) / 2;
      t = TRect{t.left - g, t.top - g, t.right + g, t.bottom + g};
    }
    if (!temp) temp = std::make_unique<TDIBSection>();
    temp->setSize(t.width(), t.height());
    TDIBSection& src = cv.target();
    for (int y = 0; y < t.height(); ++y)
      for (int x = 0; x < t.width(); ++x) {
        const int sx = t.left + x, sy = t.top + y;
        if (sx >= 0 && sy >= 0 && sx < src.width() && sy < src.height())
          std::copy_n(src.scanLine(sy) + 3 * sx, 3, temp->scanLine(y) + 3 * x);
      }
    if (effect != 0) halo(cv, [&]() { write(cv, px, py); });
  }
  write(cv, px, py);
  if (saveBack && opacity < 100) {
    if (effect != 0) {
      // only the letters turn translucent: the halo stays
      TDIBSection mask(t.width(), t.height());
      mask.fill(clWhite);
      TCanvas& mc = mask.canvas();
      mc.font = cv.font;
      mc.font.color = clBlack;
      mc.setBkMode(TRANSPARENT);
      mc.setTextCharacterExtra(cv.textCharacterExtra());
      write(mc, px - t.left, py - t.top);
      std::vector<uint8_t> keep(static_cast<size_t>(t.width()) * t.height());
      for (int y = 0; y < t.height(); ++y)
        for (int x = 0; x < t.width(); ++x) keep[static_cast<size_t>(y) * t.width() + x] = mask.pixel(x, y) != clWhite;
      blendBack(cv, *temp, t, 100 - opacity, &keep);
    } else {
      blendBack(cv, *temp, t, 100 - opacity);
    }
  }
  if (outline) {
    cv.pen = TPen{};
    cv.pen.color = outlinecolour;
    cv.pen.width = outlinePixelwidth > 0 ? outlinePixelwidth : std::max(1, rnd(h * outlinewidth / 100));
    cv.beginPath();
    write(cv, px, py);
    cv.endPath();
    cv.strokePath();
  }
}

void TtextDraw::drawCurved(TCanvas& cv, const std::string& text, int h, int vjustify, Tview& view,
                           const Txyvalues& worldPoints, double maxgap, bool justExtent) {
  Tsinuous curve;
  curve.setXY(worldPoints);
  const double T = curve.total;
  const double m = view.mp();
  const int W = cv.textWidth(text);
  const std::vector<std::string> chars = utf8Characters(text);
  const int n = static_cast<int>(chars.size());
  // a curve of no length has no place along it for the letters
  if (!(T > 0)) return;
  double g = n > 1 ? (T - W * m) / (n - 1) : 0;
  if (maxgap > 0 && maxgap < g / h * 100) g = maxgap / 100 * h;
  cv.setTextAlign(TA_CENTER | TA_BASELINE);
  cv.setBkMode(TRANSPARENT);
  // the letters are h pixels high (the text height scaled by percentsize): their boxes, the
  // background saved under a halo and the baseline shift follow that height, or a scaled
  // label's halo would fade only in a square smaller than its letters
  const int e = h / 2;
  const int shift = vjustify == justifyBottom ? -e : vjustify == justifyTop ? e : 0;
  struct Letter {
    int x, y;
    double angle;
    std::string ch;
  };
  std::vector<Letter> letters;
  std::string before;   // the first k - 1 characters
  for (int k = 1; k <= n; ++k) {
    const std::string& ch = chars[k - 1];
    const double dist = cv.textWidth(before) * m + (k - 1) * g + cv.textWidth(ch) / 2.0 * m;
    before += ch;
    if (ch == " ") continue;
    const double u = std::min(1.0, dist / T);
    double wx, wy, sx, sy;
    curve.getXY(wx, wy, u);
    view.screenXYd(wx, wy, sx, sy);
    // the curve's direction as the screen shows it, turned on by the view's clockwise rotation
    letters.push_back({rnd(sx), rnd(sy), curve.getDirection(u) + view.rotation * pi / 180, ch});
  }
  fextent = TRect{};
  for (const Letter& l : letters) fextent = unite(fextent, TRect{l.x - e, l.y - e, l.x + e, l.y + e});
  if (justExtent) return;
  // the letter turned about its place, centred on the baseline shift at local x 0
  auto letterAt = [&](const Letter& l, bool asPath) {
    trans->move(cv, l.x, l.y, std::sin(l.angle), std::cos(l.angle));
    cv.setTextAlign(TA_CENTER | TA_BASELINE);
    if (asPath) cv.beginPath();
    fonts().VCentredText(cv, 0, shift, l.ch);
    if (asPath) cv.endPath();
    trans->clear();
  };
  if (effect > 0)
    for (const Letter& l : letters) {
      t = TRect{l.x - e, l.y - e, l.x + e, l.y + e};
      if (!temp) temp = std::make_unique<TDIBSection>();
      temp->setSize(std::max(1, t.width()), std::max(1, t.height()));
      TDIBSection& src = cv.target();
      for (int y = 0; y < t.height(); ++y)
        for (int x = 0; x < t.width(); ++x) {
          const int sx = t.left + x, sy = t.top + y;
          if (sx >= 0 && sy >= 0 && sx < src.width() && sy < src.height())
            std::copy_n(src.scanLine(sy) + 3 * sx, 3, temp->scanLine(y) + 3 * x);
        }
      halo(cv, [&]() { letterAt(l, false); });
    }
  for (const Letter& l : letters) {
    letterAt(l, false);
    if (outlinePixelwidth > 0) {
      cv.pen = TPen{};
      cv.pen.color = outlinecolour;
      cv.pen.width = outlinePixelwidth;
      letterAt(l, true);
      cv.strokePath();
    }
  }
}

bool TtextDraw::Draw(TCanvas& cv, const std::vector<TPoint>& points, double textHeight, int hjustify, int vjustify,
                     double rotation, const std::string& text, Tview* view, const TRect* clipBox, double maxgap,
                     const Txyvalues* worldPoints, bool justExtent) {
  *oldFont = cv.font;
  if (selected) {
    outlinecolour = clBlack;
    outlinePixelwidth = 1;
    colour = RGB(255, 255, 0);
  }
  const int h = rnd(percentsize * textHeight / 100);
  const bool readable = h > 3;
  TfontMan& fm = fonts();
  try {
    auto setFont = [&](int fontHeight) {
      cv.font.name = fm.getFontName(font);
      cv.font.color = colour;
      cv.font.styles = (bold ? fsBold : 0) | (italic ? fsItalic : 0) | (underline ? fsUnderline : 0);
      cv.font.height = fontHeight;
    };
    if (readable && hjustify == justifyStretched && points.size() >= 2 && view && worldPoints && worldPoints->size() >= 2) {
      setFont(0);
      cv.font.height = fm.fontHeight(cv, h);
      drawCurved(cv, text, h, vjustify, *view, *worldPoints, maxgap, justExtent);
      if (selected) outlinePixelwidth = 0;
      return true;
    }
    if (points.size() >= 2) rotation = std::atan2(points[1].y - points[0].y, points[1].x - points[0].x);
    if (!isTextObject) opacity = 100;
    setFont(100);
    if (outline || outlinePixelwidth > 0) outline = true;
    const int x0 = points[0].x, y0 = points[0].y;
    if (!readable) {
      // too small to read: a line along the baseline stands for the text
      // the width at the provisional height of 100, scaled to the height of h
      const double wide = cv.textWidth(text) * std::fabs(static_cast<double>(fm.fontHeight(cv, std::max(h, 1)))) / 100;
      double L = wide;
      if (hjustify == justifyStretched && points.size() >= 2)
        L = std::hypot(points[1].x - points[0].x, points[1].y - points[0].y);
      double a = 0, b = L;
      if (hjustify == justifyCentre) a = -L / 2, b = L / 2;
      else if (hjustify == justifyRight) a = -L, b = 0;
      if (!justExtent) {
        cv.pen = TPen{};
        cv.pen.color = colour;
        trans->move(cv, x0, y0, std::sin(rotation), std::cos(rotation));
        // a line ends before its last point: one of no length draws nothing (this canvas
        // would put a dot there)
        if (rnd(a) != rnd(b)) {
          cv.moveTo(rnd(a), 0);
          cv.lineTo(rnd(b), 0);
        }
        trans->clear();
      }
      const int half = std::max(10, rnd(L));
      fextent = TRect{x0 - half, y0 - half, x0 + half, y0 + half};
      cv.font = *oldFont;
      return false;
    }
    cv.font.height = fm.fontHeight(cv, h);
    cv.setBkMode(TRANSPARENT);
    const size_t characters = utf8Characters(text).size();
    if (characters == 1 && hjustify == justifyStretched) hjustify = justifyLeft;
    // the letter spacing is the canvas's own state: it is set back after the draw, or every
    // later text on the same canvas would be spread as this one was
    const int savedExtra = cv.textCharacterExtra();
    if (hjustify < 3 && maxgap != 0 && characters > 1) cv.setTextCharacterExtra(rnd(h / 100.0 * maxgap));
    const int n = list ? list->count() : 1;
    const double H = n > 1 ? n * h + rnd((n - 1) * h * 0.4) : h;
    double y;
    if (vjustify >= 100 && vjustify <= 499) y = -rnd((vjustify - 100) / 100.0 * H);
    else if (vjustify >= 500 && vjustify <= 899) y = -rnd(((vjustify - 500) / 100.0 + 1) * H);
    else y = -(static_cast<int>(H) / 2);
    const LinePlace where{x0, y0, rotation, hjustify, clipBox, justExtent, h};
    if (list && n == 0) {
      // a block of no lines shows nothing and measures as an empty box, never as the box of
      // whatever this drawer drew before (a caption of no text would wear an earlier panel)
      fextent = TRect{};
    } else if (n <= 1) {
      showLine(cv, where, -y, list && n == 1 ? (*list)[0] : text, 0);
    } else {
      double X = 0;
      for (int k = 0; k < n; ++k) {
        const int w = cv.textWidth((*list)[k]);
        double o = 0;
        if (multiLineJustify == 0) o = hjustify == justifyCentre ? w / 2.0 : hjustify == justifyRight ? w : 0;
        else if (multiLineJustify == 1) o = w / 2.0;
        else if (multiLineJustify == 2) o = -w / 2.0;
        if (std::fabs(o) > std::fabs(X)) X = o;
      }
      TRect all;
      for (int k = 0; k < n; ++k) {
        showLine(cv, where, -y - (n - k - 1) * h * 1.4, (*list)[k], X);
        all = unite(all, fextent);
      }
      fextent = all;
    }
    cv.setTextCharacterExtra(savedExtra);
    if (outline || selected) {
      outlinePixelwidth = 0;
      outline = false;
      cv.pen = TPen{};
    }
  } catch (...) {
  }
  cv.font = *oldFont;
  return readable;
}

bool TtextDraw::Draw_old(TCanvas& cv, const std::vector<TPoint>& points, double textHeight, int hjustify,
                         int vjustify, double rotation, const std::string& text, Tview* view, const TRect* clipBox,
                         double maxgap, const Txyvalues* worldPoints, bool justExtent) {
  (void)worldPoints;
  pass = 0;
  strWidth = 0;
  if (points.empty()) return false;
  const int h = rnd(percentsize * textHeight / 100);
  const bool stretched = hjustify == justifyStretched && points.size() >= 2 && (!list || list->count() <= 1);
  const size_t characters = utf8Characters(text).size();
  if (stretched && h > 3 && characters > 1) {
    // the letters spread so that the line spans the first segment, no wider apart than maxgap
    const TFont saved = cv.font;
    cv.font.name = fonts().getFontName(font);
    cv.font.styles = (bold ? fsBold : 0) | (italic ? fsItalic : 0) | (underline ? fsUnderline : 0);
    cv.font.height = fonts().fontHeight(cv, h);
    strWidth = cv.textWidth(text);
    cv.font = saved;
    const double L = std::hypot(points[1].x - points[0].x, points[1].y - points[0].y);
    double gap = std::max(0.0, (L - strWidth) / (static_cast<double>(characters) - 1));
    if (maxgap > 0) gap = std::min(gap, maxgap / 100 * h);
    hjustify = justifyLeft;
    // the full form spaces letters by a percentage of the height
    maxgap = gap / h * 100;
  } else if (hjustify == justifyStretched) {
    hjustify = justifyLeft;
  }
  const bool drawn = Draw(cv, points, textHeight, hjustify, vjustify, rotation, text, view, clipBox, maxgap, nullptr,
                          justExtent);
  if (!justExtent && drawn) pass = (effect != 0 ? 1 : 0) + 1 + (outline || outlinePixelwidth > 0 ? 1 : 0);
  return drawn;
}
