// The raster share of the services object: pens, marks, hatches, polygons in parts,
// translucent polygons, fills, small text routines, hit tests and pixel helpers.
#include "geometry/r_base_units.h"
#include "geometry/r_base_view.h"
#include "platform/p_files.h"
#include "platform/p_canvas.h"
#include "platform/p_strings.h"
#include "platform/p_window.h"
#include "raster/r_ColourBase.h"
#include "raster/r_Font.h"
#include "raster/r_base_bitmap.h"
#include "raster/r_blend.h"
#include "services/r_base.h"

#include <algorithm>
#include <cmath>

namespace {
// Flat ends stop each dash at its stated length; other caps would run on past it and narrow the
// gaps. An empty dash list gives an unbroken line.
TPen geometricPen(TColor colour, int width, std::vector<int> dashes) {
  TPen p;
  p.color = colour;
  p.width = width;
  p.dashes = std::move(dashes);
  p.endCap = TPenEnd::flat;
  p.cosmetic = false;
  return p;
}
}  // namespace

// ---------------------------------------------------------------- pens

TPen Tos::dottedpen(TColor colour) {
  TPen p;
  p.color = colour;
  p.width = 1;
  p.dashes = {1, 1};
  return p;
}

// The dash is as long as the line is wide, so the dots are square: width 3 and gap 5 give 3 on, 5
// off.
TPen Tos::dottedpen(TColor colour, int width, int gap) { return geometricPen(colour, width, {width, gap}); }

TPen Tos::dottedpensparse(TColor colour, int gap) { return dottedpen(colour, 1, gap); }

TPen Tos::dashpen(TColor colour, int width, int dash, int gap) { return geometricPen(colour, width, {dash, gap}); }

TPen Tos::dashDotPen(TColor colour, int width, int dash, int dot, int gap) {
  // The pattern alternates drawn and blank lengths, so the gap is listed twice to part the dot
  // from the dash on both sides.
  return geometricPen(colour, width, {dash, gap, dot, gap});
}

TPen Tos::solidpen(TColor colour) {
  TPen p;
  p.color = colour;
  return p;
}

// The end cap stays at TPen's default here, whereas solidpenSquare sets flat ends.
TPen Tos::solidpen(TColor colour, int width) {
  TPen p;
  p.color = colour;
  p.width = width;
  p.cosmetic = false;
  return p;
}

TPen Tos::solidpenSquare(TColor colour, int width) { return geometricPen(colour, width, {}); }

void Tos::dotBox(TCanvas& canvas, TColor colour, const TRect& box) {
  canvas.pen = dottedpen(colour);
  // A clear brush leaves the inside of the rectangle unpainted. The style is then set to solid
  // whatever it was before, and the dotted pen stays on the canvas.
  canvas.brush.style = TBrushStyle::bsClear;
  canvas.rectangle(box);
  canvas.brush.style = TBrushStyle::bsSolid;
}

// ---------------------------------------------------------------- marks, hatches, the page

TRect Tos::drawCloseCross(TCanvas& canvas, const TRect& box, int semiwidth) {
  canvas.pen.color = canvas.font.color;
  canvas.pen.width = 2;
  // The centre lies half a box height in from the right edge, so the cross sits in a square at the
  // box's right end: a box of 100 by 20 at the origin gives (90, 10).
  int cx = box.right - (box.bottom - box.top) / 2, cy = (box.top + box.bottom) / 2;
  int a = gp(semiwidth);
  canvas.moveTo(cx - a, cy - a);
  canvas.lineTo(cx + a, cy + a);
  canvas.moveTo(cx - a, cy + a);
  canvas.lineTo(cx + a, cy - a);
  canvas.pen.width = 1;
  // The returned box is 2 pixels wider than the strokes on each side, leaving room for the pen of
  // width 2.
  return TRect{cx - a - 2, cy - a - 2, cx + a + 2, cy + a + 2};
}

namespace {
// one arrow character centred at x and on the box's middle, in Arial
TRect drawArrow(Tos& o, TCanvas& canvas, const TRect& box, uint16_t code) {
  // Font name and text alignment are saved and put back; the font size set below stays changed for
  // the caller.
  std::string name = canvas.font.name;
  int align = canvas.textAlign();
  canvas.font.name = "Arial";
  canvas.setTextAlign(TA_CENTER);
  canvas.font.setSize(o.fontsize(7.0), 96);
  // With centred alignment, gp(8) from the right edge is the middle of the gp(16) wide strip that
  // is returned as the arrow's box.
  fontman->VCentredText(canvas, box.right - o.gp(8), utf8Of(code), box.top, box.bottom);
  canvas.setTextAlign(align);
  canvas.font.name = name;
  return TRect{box.right - o.gp(16), box.top, box.right, box.bottom};
}
}  // namespace

TRect Tos::drawRightArrow(TCanvas& canvas, const TRect& box, bool open) {
  // The open state shows the left-pointing triangle, the closed one the right-pointing triangle.
  return drawArrow(*this, canvas, box, open ? 0x25C4 : 0x25BA);
}

TRect Tos::drawDownArrow(TCanvas& canvas, const TRect& box, bool open) {
  // The open state shows the upward triangle, the closed one the downward triangle.
  return drawArrow(*this, canvas, box, open ? 0x25B2 : 0x25BC);
}

TRect Tos::tick(TCanvas& canvas, const TRect& box) {
  canvas.pen.color = canvas.font.color;
  canvas.pen.width = 2;
  int cx = box.right - (box.bottom - box.top) / 2, cy = (box.top + box.bottom) / 2;
  int a = gp(4);
  // With a = 6 the stroke runs from (cx - 6, cy) down to (cx - 2, cy + 6) and up to (cx + 6, cy -
  // 6). The pen keeps width 2 and the font's colour afterwards.
  TPoint mark[3] = {{cx - a, cy}, {cx - a + 2 * a / 3, cy + a}, {cx + a, cy - a}};
  canvas.polyline(mark, 3);
  return TRect{cx - a - 2, cy - a - 2, cx + a + 2, cy + a + 2};
}

void Tos::tick(TCanvas& canvas, int x, int y) {
  // Three copies, each one pixel lower, thicken the mark without touching the caller's pen.
  for (int i = 0; i < 3; ++i) {
    TPoint mark[3] = {{x, y + gp(7) + i}, {x + gp(2), y + gp(9) + i}, {x + gp(7), y + gp(1) + i}};
    canvas.polyline(mark, 3);
  }
}

void Tos::anchor(TCanvas& canvas, int x, int y) {
  // The offsets are plain pixels, not gp() distances as in tick, so the anchor keeps one size
  // whatever gp() returns.
  canvas.moveTo(x, y - 8);
  canvas.lineTo(x, y + 10);
  TPoint arms[5] = {{x - 7, y + 5}, {x - 5, y + 7}, {x, y + 8}, {x + 5, y + 7}, {x + 8, y + 5}};
  canvas.polyline(arms, 5);
  canvas.moveTo(x - 6, y - 4);
  canvas.lineTo(x + 6, y - 4);
  canvas.moveTo(x - 1, y - 8);
  canvas.lineTo(x + 2, y - 8);
}

void Tos::drawHatch(TCanvas& canvas, const TRect& box, int hatch, int gap) {
  // Hatch 2 draws falling diagonals, 3 rising ones and 4 both; 5 draws vertical lines, 6
  // horizontal ones and 7 both. Other values draw nothing.
  if (hatch < 2 || hatch > 7) return;
  // Diagonals are stepped along the horizontal, so the step is stretched by √2 to keep the
  // distance across the lines near the gap: 10 becomes 14, and 14 / √2 is about 9.9.
  if (hatch <= 4) gap = roundEven(std::sqrt(2.0) * gap);
  // a gap of 0 or below has no multiples to step through: the lines would never end
  if (gap <= 0) return;
  // A diagonal at 45 degrees moves h sideways over the height of the box, so the start is looked
  // for h left of it. With left 100, h 40 and gap 14 the first line starts at 14 × (60 / 14 + 1) =
  // 70. The ends can lie beyond the box's sides and no clip is set here, so the caller's clip has
  // to hold them in.
  int h = box.bottom - box.top;
  // lines at multiples of the gap in canvas coordinates, so that neighbouring boxes continue
  if (hatch == 2 || hatch == 4)
    for (int a = gap * ((box.left - h) / gap + 1); a < box.right; a += gap) {
      canvas.moveTo(a, box.top);
      canvas.lineTo(a + h, box.bottom);
    }
  if (hatch == 3 || hatch == 4)
    for (int a = gap * ((box.left - h) / gap + 1); a < box.right; a += gap) {
      canvas.moveTo(a, box.bottom);
      canvas.lineTo(a + h, box.top);
    }
  // The first line is the next multiple to the right of the edge: left 25 with gap 10 starts at
  // 30.
  if (hatch == 5 || hatch == 7)
    for (int a = gap * (box.left / gap + 1); a < box.right; a += gap) {
      canvas.moveTo(a, box.top);
      canvas.lineTo(a, box.bottom);
    }
  if (hatch == 6 || hatch == 7)
    for (int a = gap * (box.top / gap + 1); a < box.bottom; a += gap) {
      canvas.moveTo(box.left, a);
      canvas.lineTo(box.right, a);
    }
}

void Tos::drawPage(TCanvas& canvas, const TRect& viewbox, const TRect& page) {
  const TColor slate = 0x786450;
  NullFill(canvas, viewbox, FadeColour(slate, clWhite, 75), FadeColour(slate, clWhite, 80));
  TRect shadow{page.left + 16, page.top + 16, page.right + 16, page.bottom + 16};
  // Eight boxes are painted over one another, each 2 pixels shorter at the right and bottom and
  // with fade percentages 2 lower, so a 2 pixel band of each stays visible. The last still reaches
  // 2 pixels past the page, which is painted on top afterwards and must come last.
  for (int i = 0; i <= 7; ++i) {
    NullFill(canvas, shadow, FadeColour(slate, clWhite, 70 - 2 * i), FadeColour(slate, clWhite, 76 - 2 * i));
    shadow.right -= 2;
    shadow.bottom -= 2;
  }
  canvas.brush.style = TBrushStyle::bsSolid;
  canvas.brush.color = clWhite;
  canvas.fillRect(page);
}

// ---------------------------------------------------------------- scale bar

int Tos::DrawMiniScaleBar(TCanvas& canvas, int x, int y, int maxwidth, double scale) {
  return DrawMiniScaleBar(canvas, x, y, maxwidth, scale, false);
}

int Tos::DrawMiniScaleBar(TCanvas& canvas, int x, int y, int maxwidth, double scale, bool isLL) {
  double ppmm = getppmm();
  // a scale or pixel size of 0 gives no metres per pixel to divide by: no bar is drawn
  if (!(ppmm > 0) || !(scale > 0)) return 0;
  int32_t subdivs = 1;
  // The width limit is passed in millimetres, and subdivs is filled in by the call.
  double ground = Tunits::appropriateGrid(scale, maxwidth / ppmm, subdivs);
  // Ground metres divided by metres per pixel: at scale 1000 and 4 pixels per mm a pixel covers
  // 0.25 m, so 20 m gives a bar of 80 pixels.
  int length = roundEven(ground / (scale / (ppmm * 1000)));
  canvas.pen.width = 1;
  TPoint bar[4] = {{x, y - 7}, {x, y}, {x + length, y}, {x + length, y - 7}};
  canvas.polyline(bar, 4);
  if (subdivs > 1)
    for (int i = 1; i < subdivs; ++i) {
      // Each tick is worked out from the full length, so rounding errors do not add up along the
      // bar.
      int tx = roundEven(static_cast<double>(length) / subdivs * i + x);
      canvas.moveTo(tx, y);
      // With ten subdivisions the fifth tick is 6 high instead of 4, to mark the middle.
      canvas.lineTo(tx, y - (subdivs == 10 && i == 5 ? 6 : 4));
    }
  std::string label;
  // In degrees, a length below 0.01 asks for 6 decimals instead of 3, as it could otherwise round
  // to nothing. In metres, 1500 is labelled in m and 2000 already in km.
  if (isLL) label = DoubleToString(std::fabs(ground) < 0.01 ? 6 : 3, ground) + "\u00B0";
  else if (ground < 2000) label = DoubleToString(2, ground) + "m";
  else label = DoubleToString(2, ground / 1000) + "km";
  // the labels' font and centring stay on the canvas for what the caller draws next
  canvas.font.name = ffontname;
  canvas.font.setSize(fontsize(8.0), 96);
  canvas.font.styles = 0;
  canvas.font.color = canvas.pen.color;
  canvas.setTextAlign(TA_CENTER);
  fontman->BaseTextOut(canvas, x, y - 9, "0");
  fontman->BaseTextOut(canvas, x + length, y - 9, label);
  return length;
}

// ---------------------------------------------------------------- polygons

void Tos::polyline(TCanvas& canvas, const std::vector<TPoint>& points, const std::vector<int32_t>& parts) {
  polylineParts(canvas, points, parts);
}

void Tos::polygon(TCanvas& canvas, const std::vector<TPoint>& points, const std::vector<int32_t>& parts) {
  polygonParts(canvas, points, parts);
}

void Tos::polygon(TCanvas& canvas, const TRect& clipRect, const std::vector<TPoint>& points,
                  const std::vector<int32_t>& parts, int opacity) {
  // From 100 up the canvas draws fill and outline in one call. Below that, Tint lays the
  // translucent fill and the outline is drawn separately over it.
  if (opacity > 99) {
    polygon(canvas, points, parts);
    return;
  }
  if (!blend) blend = std::make_unique<Tblend>();
  // clipRect limits only the box given to Tint; the outline below is not cut to it.
  TRect box = clippedTo(pointsBox(points.data(), points.size()), clipRect);
  blend->Tint(canvas, box, points, parts, canvas.brush.color, opacity);
  // These are open lines, so the closing edge of a ring shows only when its points repeat the
  // first one.
  polylineParts(canvas, points, parts);
}

void Tos::polygon(TCanvas& canvas, const std::vector<TPoint>& points, const std::vector<int32_t>& parts,
                  int opacity) {
  TRect screen{0, 0, 0, 0};
  if (Application.initialized()) screen = TRect{0, 0, Application.screenWidth(), Application.screenHeight()};
  // without a screen the canvas's own raster is the limit
  if (screen.isEmpty()) screen = TRect{0, 0, canvas.target().width(), canvas.target().height()};
  polygon(canvas, screen, points, parts, opacity);
}

void Tos::Ellipse(TCanvas& canvas, int x1, int y1, int x2, int y2) {
  // The corners are sorted first, because the raster size below is taken from their differences.
  if (x1 > x2) std::swap(x1, x2);
  if (y1 > y2) std::swap(y1, y2);
  int w = canvas.pen.width;
  int half = w / 2;
  if (!ebm) ebm = std::make_unique<TDIBSection>();
  // drawn at double size on a copy of the canvas, then stretched back smoothly
  ebm->setSize((x2 + w - x1 + 1) * 2, (y2 + w - y1 + 1) * 2);
  if (ebm->empty()) return;
  TCanvas& e = ebm->canvas();
  // The background has to be copied in first, because the stretch back at the end covers the whole
  // rectangle, including the parts outside the ellipse.
  e.stretchDraw(TRect{0, 0, ebm->width(), ebm->height()}, canvas.target(),
                TRect{x1 - half, y1 - half, x2 + half + 1, y2 + half + 1}, false);
  e.brush = canvas.brush;
  e.pen = canvas.pen;
  // The doubled pen comes back at its own width w once the raster is halved.
  e.pen.width = w * 2;
  // The inset w is half of the doubled pen width, so the stroke stays inside the raster.
  e.ellipse(w, w, ebm->width() - w, ebm->height() - w);
  canvas.stretchDraw(TRect{x1 - half, y1 - half, x1 - half + (x2 + w - x1 + 1), y1 - half + (y2 + w - y1 + 1)}, *ebm,
                     TRect{0, 0, ebm->width(), ebm->height()}, true);
}

// ---------------------------------------------------------------- fills and texts

void Tos::NullFill(TCanvas& canvas, const TRect& box, TColor colour, TColor backColour) {
  canvas.brush.style = TBrushStyle::bsSolid;
  canvas.brush.color = backColour;
  canvas.fillRect(box);
  // The plain base must come first, as a solid fill would cover the cross pattern. The brush ends
  // up solid but keeps the pattern's colour.
  canvas.brush.style = TBrushStyle::bsCross;
  canvas.brush.color = colour;
  canvas.fillRect(box);
  canvas.brush.style = TBrushStyle::bsSolid;
}

void Tos::NullFill(TCanvas& canvas, const TRect& box) { NullFill(canvas, box, 0xFFF0E1, 0xFFFAF0); }

void Tos::PaleFill(TCanvas& canvas, const TRect& box) { NullFill(canvas, box, 0xF5F5F5, clWhite); }

void Tos::textOut(TCanvas& canvas, int x, int y, const std::string& text) { canvas.textOut(x, y, text); }

// Lines break at "|" and at a carriage return; on this system a line feed alone also ends a
// line (texts from files end their lines so), and a CR LF pair is one break.
void Tos::textOutMultiline(TCanvas& canvas, int x, int y, const std::string& text) {
  // Font heights can be negative, so the line step takes the absolute value.
  int step = std::abs(canvas.font.height);
  std::string line;
  // The loop runs one step past the text so that the last line is drawn as well: "a|b" gives a at
  // y and b one step lower, and an empty text gives one empty line.
  for (size_t i = 0; i <= text.size(); ++i) {
    char c = i < text.size() ? text[i] : '\0';
    if (i < text.size() && c != '\r' && c != '\n' && c != '|') {
      line += c;
      continue;
    }
    if (c == '\r' && i + 1 < text.size() && text[i + 1] == '\n') ++i;  // one break for CR LF
    canvas.textOut(x, y, line);
    line.clear();
    y += step;
  }
}

void Tos::CharOut(TCanvas& canvas, const std::string& fontname, int x, int y, uint16_t code) {
  std::string saved = canvas.font.name;
  canvas.font.name = fontname;
  // Only the font name is put back below; the transparent background mode stays on the canvas.
  canvas.setBkMode(TRANSPARENT);
  canvas.textOut(x, y, utf8Of(code));
  canvas.font.name = saved;
}

void Tos::CharOut(TCanvas& canvas, int x, int y, uint16_t code) { CharOut(canvas, "Arial", x, y, code); }

void Tos::setTextHeight(TCanvas& canvas, int h) {
  const int before = canvas.font.height;
  // A large trial height keeps the rounding of the metrics small against the capital height
  // measured from them.
  canvas.font.height = 1000;
  TTextMetric m = canvas.textMetrics();
  int capital = m.ascent - m.internalLeading;
  // a font whose ascent does not rise above its leading has no height to scale by (it would
  // divide by zero): it keeps the height it had
  if (capital <= 0) {
    canvas.font.height = before;
    return;
  }
  const std::string& n = canvas.font.name;
  // The factor corrects the result for fonts matched by their exact name; the others keep 1. An
  // Arial whose capital measures 800 at height 1000 gives, for h = 16, 16 × 1000 / 800 × 1.1 = 22.
  double f = 1;
  if (n == "Webdings" || n == "Wingdings" || n == "Webdings Regular" || n == "Wingdings Regular") f = 1.06;
  else if (n == "Times New Roman") f = 1.18;
  else if (n == "Arial") f = 1.1;
  canvas.font.height = roundEven(h * 1000.0 / capital * f);
}

int Tos::TextWidthBracket(TCanvas& canvas, const std::string& value, const std::string& bracketValue) {
  int w = canvas.textWidth(value);
  // The spaces and brackets count in the width, and an empty bracket value adds nothing.
  if (!bracketValue.empty()) w += canvas.textWidth("  [" + bracketValue + "]");
  return w;
}

void Tos::TextOutBracket(TCanvas& canvas, int x, int y, const std::string& value, const std::string& bracketValue) {
  int align = canvas.textAlign();
  // The mask 6 picks out the horizontal alignment bits. Centred text is turned into a left start
  // by half its width: x 200 with a width of 100 starts at 150.
  if ((align & 6) == TA_CENTER) x -= TextWidthBracket(canvas, value, bracketValue) / 2;
  // The pieces are placed one after another by advancing x, which only works with left alignment;
  // the vertical bits are kept, and the caller's alignment is put back at the end.
  canvas.setTextAlign(align & ~6);
  canvas.textOut(x, y, value);
  x += canvas.textWidth(value);
  canvas.textOut(x, y, "  [");
  x += canvas.textWidth("  [");
  TColor fontColour = canvas.font.color;
  // Only the bracket value is blue; the brackets keep the caller's font colour.
  canvas.font.color = clBlue;
  canvas.textOut(x, y, bracketValue);
  x += canvas.textWidth(bracketValue);
  canvas.font.color = fontColour;
  canvas.textOut(x, y, "]");
  canvas.setTextAlign(align);
}

// ---------------------------------------------------------------- hit tests, bits, pixels

int Tos::boxHit(const TRect& rect, int x, int y, int margin) {
  // The result is a sum of flags: 1 inside the box, 2 near the left edge, 4 top, 8 right, 16
  // bottom; 0 means beyond the margin. In a box of 100 by 50 at the origin with margin 3, (1, 1)
  // gives 1 + 2 + 4 = 7, while (-2, 25) lies outside but near the left edge and gives 2. A box
  // narrower than two margins can report both opposite edges.
  if (x < rect.left - margin || x >= rect.right + margin || y < rect.top - margin || y >= rect.bottom + margin)
    return 0;
  int hit = PtInRect(rect, x, y) ? 1 : 0;
  if (x < rect.left + margin) hit += 2;
  if (y < rect.top + margin) hit += 4;
  if (x > rect.right - margin) hit += 8;
  if (y > rect.bottom - margin) hit += 16;
  return hit;
}

uint32_t Tos::setBit(uint32_t v, int n, bool on) {
  // n must lie in 0 to 31; the unsigned 1 keeps bit 31 valid. Setting bit 1 of 5 gives 7, clearing
  // bit 0 of 7 gives 6.
  return on ? (v | (1u << n)) : (v & ~(1u << n));
}

void Tos::setPixel24(TDIBSection& bm, uint8_t* pt0, int rowL, int x, int y, uint8_t r, uint8_t g, uint8_t b,
                     int opacity) {
  // pt0 is the raster's first byte and rowL its row length: rows lie as the raster keeps them
  if (x < 0 || y < 0 || x >= bm.width() || y >= bm.height()) return;
  // The row offset is multiplied in 64 bits so that large rasters do not overflow an int.
  uint8_t* p = GetOffset(GetOffset(pt0, static_cast<int64_t>(y) * rowL), x * 3);
  // The bytes of a pixel lie as blue, green, red. Each moves towards its new value by the opacity:
  // 100 towards 200 at 25 gives 125.
  const uint8_t v[3] = {b, g, r};
  // an opacity above 100 overshoots past the new colour; below 0 is held at 0, not wrapped
  for (int k = 0; k < 3; ++k)
    p[k] = static_cast<uint8_t>(std::clamp(roundEven(p[k] + (v[k] - p[k]) * opacity / 100.0), 0, 255));
}

void Tos::setPixel24(TDIBSection& bm, int x, int y, uint8_t r, uint8_t g, uint8_t b, int opacity) {
  setPixel24(bm, bm.bits(), bm.stride(), x, y, r, g, b, opacity);
}

void Tos::setPixel24(TDIBSection& bm, int x, int y, uint8_t r, uint8_t g, uint8_t b) {
  setPixel24(bm, x, y, r, g, b, 100);
}

void Tos::partialDraw(Tview* view) {
  if (!onPartialDraw || !view || !view->getbm()) return;
  uint32_t now = getTickCount();
  // The callback runs at most once per 500 ticks. The unsigned difference stays right when the
  // counter wraps: from 0xFFFFFF00 to 0x200 it is 768.
  if (now - drawCnt < 500) return;
  // Stored before the callback, so the time spent in it counts towards the next interval.
  drawCnt = now;
  onPartialDraw(view->getbm());
}

TColor Tos::SmoothenColour(const TDIBSection* bm, double x, double y, bool continuous) {
  if (!bm || bm->empty() || x < 0 || y < 0 || x >= bm->width() || y >= bm->height()) return clWhite;
  int xi = roundEven(x), yi = roundEven(y);
  double dx = x - xi, dy = y - yi;
  // Rounding to the nearest pixel can land above x; stepping back gives the pixel at or below it
  // and a fraction from 0 up to 1. For x = 2.7, xi goes from 3 to 2 and dx from -0.3 to 0.7.
  if (dx < 0) {
    --xi;
    dx += 1;
  }
  if (dy < 0) {
    --yi;
    dy += 1;
  }
  int w = bm->width(), h = bm->height();
  // The right and lower neighbours can fall one past the raster: continuous wraps them to the
  // opposite edge, otherwise the edge pixel is used again.
  auto col = [&](int c) { return continuous ? ((c % w) + w) % w : std::clamp(c, 0, w - 1); };
  auto row = [&](int r) { return continuous ? ((r % h) + h) % h : std::clamp(r, 0, h - 1); };
  // The four neighbours are weighted by nearness, and the weights add up to 1: at x = 2.25 on a
  // whole y, column 2 counts 0.75 and column 3 counts 0.25.
  const struct {
    int c, r;
    double weight;
  } n[4] = {{xi, yi, (1 - dx) * (1 - dy)}, {xi + 1, yi, dx * (1 - dy)}, {xi, yi + 1, (1 - dx) * dy}, {xi + 1, yi + 1, dx * dy}};
  double sum[3] = {0, 0, 0}, weights = 0;
  for (const auto& s : n) {
    // the pixel is only read: the address is worked out as for every row walk
    const uint8_t* base = bm->bits();
    const uint8_t* p = GetOffset(GetOffset(const_cast<uint8_t*>(base), static_cast<int64_t>(row(s.r)) * bm->stride()), col(s.c) * 3);
    for (int k = 0; k < 3; ++k) sum[k] += roundEven(p[k] * s.weight);
    weights += s.weight;
  }
  // Each share is rounded before it is added, so a sum can pass 255: four shares of 63.75 round to
  // 64 and make 256, which is held at 255.
  auto ch = [&](int k) { return std::min(255, roundEven(sum[k] / weights)); };
  // The sums follow the raster's blue, green, red order, so the indices are reversed for RGB.
  return RGB(ch(2), ch(1), ch(0));
}
