/*
 * Collects the polygons of an object list into groups that share a caption and draws one circle
 * per group, at its largest polygon, with arrows to the members. setg does the collecting:
 * getCaption seeds each polygon and builds its text lines, and the first line becomes the group's
 * key. Draw then works from the stored records alone, so later changes to the objects show only
 * after another setg. The label options and the scale must be set before setg, since they decide
 * the captions. DrawCircle and DrawSplitCircle draw a similar circle without any group.
 */
#include "mapview/r_labels.h"

#include "geometry/r_Geom.h"
#include "geometry/r_base_units.h"
#include "geometry/r_base_view.h"
#include "platform/p_canvas.h"
#include "platform/p_strings.h"
#include "platform/p_types.h"
#include "raster/r_Font.h"
#include "raster/r_base_bitmap.h"
#include "raster/r_bitmapRaw.h"
#include "vector/r_Dra.h"

#include <algorithm>
#include <cmath>
#include <exception>
#include <cstdio>
#include <numbers>

TgroupLabels::TgroupLabels()
    : trans(std::make_unique<Ttrans>()), captions(std::make_unique<TStringList>()), list(std::make_unique<TStringList>()) {
  // a group is the objects of one caption exactly as written: "Oak" and "oak" are two groups
  captions->caseSensitive = true;
  fontname = os ? os->fontname() : std::string("Arial");
}

TgroupLabels::~TgroupLabels() { clear(); }

// The caption list holds its groups as plain pointers, so they are deleted here before the strings
// go; clearing captions alone would leak them.
void TgroupLabels::clear() {
  for (int i = 0; i < captions->count(); ++i) delete &groupAt(i);
  captions->clear();
  found = false;
}

// The cast relies on each caption carrying a TgroupLabel in its object slot, as setg adds them.
TgroupLabel& TgroupLabels::groupAt(int i) const { return *static_cast<TgroupLabel*>(captions->objects(i)); }

// Finds the anchor point of an object and stores it in the object, so the work is done once; a
// seed already set is kept.
void TgroupLabels::seed(Tgob& gob) {
  if (gob.seedx != unsetSeed) return;
  TlineMan& lm = theLineMan();
  switch (gob.fobtype) {
    case obPoint:
    case obText:
      gob.seedx = gob.xy[0][0].x;
      gob.seedy = gob.xy[0][0].y;
      break;
    case obLine: {
      const Txyvalues& l = gob.xy[0];
      double total = 0;
      for (size_t i = 1; i < l.size(); ++i) total += std::hypot(l[i].x - l[i - 1].x, l[i].y - l[i - 1].y);
      double run = 0;
      gob.seedx = l[0].x;
      gob.seedy = l[0].y;
      // Walks to the point at half the line's length. For (0,0), (10,0), (10,30) the total is 40;
      // the first segment ends at 10, so f = (20 - 10) / 30 and the seed is (10,10). The s > 0
      // test avoids a division by zero at repeated vertices, and a line without length keeps its
      // first vertex.
      for (size_t i = 1; i < l.size(); ++i) {
        const double s = std::hypot(l[i].x - l[i - 1].x, l[i].y - l[i - 1].y);
        if (run + s >= total / 2 && s > 0) {
          const double f = (total / 2 - run) / s;
          gob.seedx = l[i - 1].x + f * (l[i].x - l[i - 1].x);
          gob.seedy = l[i - 1].y + f * (l[i].y - l[i - 1].y);
          break;
        }
        run += s;
      }
      break;
    }
    case obPolygon: {
      double x = 0, y = 0;
      // When no point is found the seed stays unset and is looked for again on the next call.
      if (lm.seedPoint(x, y, gob.xy)) {
        gob.seedx = x;
        gob.seedy = y;
      }
      break;
    }
    default: break;
  }
}

// The result is the shared member list, overwritten by the next call, so a caller must take what
// it needs first. It is null when there are no label options, but the seed is found even then.
TStringList* TgroupLabels::getCaption(Tgob& gob) {
  list->clear();
  seed(gob);
  if (!labelOptions || labelOptions->empty()) return nullptr;
  // Lengths, areas and seed coordinates get two decimals at scales up to 1250 and none above: 12.3
  // reads 12.30 at 1250 and 12 at 2500.
  const int dec = scale <= 1250 ? 2 : 0;
  auto num = [&](double v) {
    char t[64];
    std::snprintf(t, sizeof t, "%.*f", dec, v);
    std::string s = t;
    if (os && os->decimalseparator != '.')
      for (char& c : s)
        if (c == '.') c = os->decimalseparator;
    return s;
  };
  for (int k = 0; k < labelOptions->count(); ++k) {
    // The object slot of an option holds its code as a plain integer, not a pointer to anything.
    const auto code = static_cast<int32_t>(reinterpret_cast<intptr_t>(labelOptions->objects(k)));
    std::string text;
    if (code == 1) text = gob.fcaption;
    else if (code == 3) text = num(std::fabs(gob.getarea())) + "m²";
    else if (code == 4) text = num(gob.getlength()) + "m";
    else if (code == 8) text = std::to_string(gob.styleNumber);
    else if (code == 10) text = num(gob.seedx) + "m, " + num(gob.seedy) + "m";
    else if (code >= 11 && code <= 14) {
      // Codes 11 to 14 pass 83 down to 80 as the last argument.
      text = units->OrdnanceSurveyStr(gob.seedx, gob.seedy, 83 - (code - 11));
    } else if (code == 20) text = gob.fid;
    else if (code == 26) {
      char t[64];
      // Hectares keep two decimals at any scale: 12345 square metres becomes 1.23 ha.
      std::snprintf(t, sizeof t, "%.2f", std::fabs(gob.getarea()) / 10000);
      std::string ha = t;
      if (os && os->decimalseparator != '.') std::replace(ha.begin(), ha.end(), '.', os->decimalseparator);
      text = ha + " ha";
    } else if (code >= 100 && code <= 999) text = gob.getcol(code - 100);
    else if (code == 9 || (code >= 1000 && code <= 9999 && onData)) {
      // The handler is told the column and object through the pending fields and answers in
      // pendingString. Code 1005 asks for column 5, code 9 for column -16. Clearing the string
      // first means that a handler which sets nothing yields no line, not the previous answer.
      pendingCol = code == 9 ? -16 : code - 1000;
      pendingGob = &gob;
      pendingString.clear();
      onData(this);
      text = pendingString;
    }
    if (!text.empty()) list->add(text);
  }
  return list.get();
}

// Rebuilds the groups from nothing; null just empties them. Hidden objects, other object types and
// polygons without a caption line are left out.
void TgroupLabels::setg(TgobArray* value) {
  clear();
  fg = value;
  if (!fg) return;
  for (int i = 0; i < fg->getcount(); ++i) {
    Tgob* o = fg->getItem(i);
    if (!o || (o->fobtype != obPolygon && o->fobtype != obMultipolygon) || o->state == gsHidden) continue;
    TStringList* lines = getCaption(*o);
    if (!lines || lines->count() == 0) continue;
    const std::string key = (*lines)[0];
    // With allowDuplicates the lookup is skipped and each polygon gets a group of its own, even
    // when captions match.
    int gi = allowDuplicates ? -1 : captions->indexOf(key);
    if (gi < 0) {
      gi = captions->count();
      captions->add(key, new TgroupLabel);
    } else {
      found = true;
    }
    TgroupLabel& g = groupAt(gi);
    labelRec r;
    r.seedx = o->seedx;
    r.seedy = o->seedy;
    // The label sits at the seed plus the object's own offset, while the seed itself stays the
    // arrow's target.
    r.x = o->seedx + o->labelx;
    r.y = o->seedy + o->labely;
    r.area = std::fabs(o->getarea());
    r.index = i;
    g.a.push_back(r);
    // The comparison is strict, so on a tie the earlier member keeps the label: areas 3, 5, 5
    // choose index 1.
    if (g.a.size() > 1 && r.area > g.a[static_cast<size_t>(g.largestIndex)].area)
      g.largestIndex = static_cast<int32_t>(g.a.size() - 1);
    g.area += r.area;
  }
  // Otherwise found means that at least two polygons share a caption; in this mode it only means
  // that there is a label.
  if (allowDuplicates) found = !captions->empty();
}

// 12370 square metres is 1.237 ha: truncated it reads 1.23, rounded 1.24. Rounding 1.997 gives 100
// hundredths, which the carry turns into 2.00. The separator is a point whatever the system
// setting, and writeSplit splits the text there.
std::string TgroupLabels::areaText(double squareMetres, bool roundHundredths) {
  const double ha = squareMetres / 10000;
  long whole = static_cast<long>(std::floor(ha));
  long hundredths = roundHundredths ? std::lround((ha - whole) * 100) : static_cast<long>((ha - whole) * 100);
  if (hundredths >= 100) {
    ++whole;
    hundredths -= 100;
  }
  char t[64];
  std::snprintf(t, sizeof t, "%ld.%02ld", whole, hundredths);
  return t;
}

// The two ends must differ for types above 1, because the direction is divided by the length. Type
// 1 is a bare line and returns before that.
void TgroupLabels::DrawArrow(TCanvas& canvas, int32_t arrowSize, int32_t x1, int32_t y1, int32_t x2, int32_t y2) {
  if (arrowType == 0) return;
  const int keepWidth = canvas.pen.width;
  const double dx = x2 - x1, dy = y2 - y1, len = std::hypot(dx, dy);
  if (arrowType == 1) {
    canvas.moveTo(x1, y1);
    canvas.lineTo(x2, y2);
    return;
  }
  const double ux = dx / len, uy = dy / len;
  canvas.moveTo(x1, y1);
  // The shaft stops half an arrowSize short of the end, so that it does not show past the tip of a
  // pointed head and meets the rim of a round one, whose radius is the same half.
  canvas.lineTo(static_cast<int>(std::nearbyint(x2 - ux * arrowSize / 2.0)),
                static_cast<int>(std::nearbyint(y2 - uy * arrowSize / 2.0)));
  // Type 6 keeps the line's width for its open ring; the other heads get a thin outline.
  if (arrowType != 6) canvas.pen.width = 1;
  canvas.brush.color = canvas.pen.color;
  if (arrowType == 3 || arrowType == 4) {
    // k is half the head's breadth: an arrowSize of 30 gives 10 for type 3 and 6 for the slimmer
    // type 4, with the notch 21 behind the tip.
    const int k = static_cast<int>(std::nearbyint(arrowSize / (arrowType == 3 ? 3.0 : 5.0)));
    // the head in a frame moved to the end point and turned along the line: the tip at the
    // origin, the barbs and the notch behind it on the negative x axis
    const int back = arrowSize, notch = static_cast<int>(std::nearbyint(0.7 * arrowSize));
    const TPoint head[] = {{0, 0}, {-back, k}, {-notch, 0}, {-back, -k}};
    canvas.brush.style = TBrushStyle::bsSolid;
    trans->move(canvas, x2, y2, uy, ux);
    canvas.polygon(head, 4);
    // The transform has to be cleared at once, or everything drawn later would be moved and turned
    // as well.
    trans->clear();
  } else if (arrowType == 5 || arrowType == 6) {
    const int r = static_cast<int>(std::nearbyint(arrowSize / 2.0));
    canvas.brush.style = arrowType == 5 ? TBrushStyle::bsSolid : TBrushStyle::bsClear;
    canvas.ellipse(x2 - r, y2 - r, x2 + r, y2 + r);
  }
  // Only the pen width is put back. The brush keeps the head's colour and style, so a caller has
  // to set it again, as Draw does before its circle.
  canvas.pen.width = keepWidth;
}

void TgroupLabels::Draw(Tview& view, TColor colour, int32_t opacity) {
  view.canvas->font.color = clBlack;
  Draw(view, fontMM, colour, opacity, labelType);
}

void TgroupLabels::Draw(Tview& view, double fontHtMM, TColor colour, int32_t opacity, int32_t aLabelType) {
  TCanvas& cv = *view.canvas;
  const double m = view.magnify;
  // Pixels per unit of size: per map metre with asMetres, else per millimetre. At 4 pixels per
  // millimetre and magnify 1, a font of 2.5 gives w = 10, a line width of 2 and an arrowSize of 7.
  const double perUnit = asMetres ? 1 / view.mp() : view.ppmm();
  int32_t w = static_cast<int32_t>(std::nearbyint(fontHtMM * perUnit * m));
  int32_t lineWidth = static_cast<int32_t>(std::nearbyint(fontHtMM / 6 * perUnit * m));
  double arrowSize = fontHtMM * perUnit * 0.7 * m;
  const bool tooSmall = w < 2;
  // Below 2 pixels text could not be read, so the group becomes a small marker of radius w, at
  // least 1, and its text is skipped.
  if (tooSmall) w = std::max(1, static_cast<int32_t>(std::nearbyint(fontHtMM * 2 / view.mp() * m)));
  if (lineWidth <= 0) lineWidth = 1;
  if (arrowSize <= 0) arrowSize = 1;
  cv.font.name = fontname;
  cv.font.color = fontcolour;
  cv.pen = TPen{};
  cv.pen.color = fontcolour;
  cv.pen.width = lineWidth;
  // The try stands inside the loop so that a group which fails is logged and the rest are still
  // drawn.
  for (int gi = 0; gi < captions->count(); ++gi) try {
    TgroupLabel& g = groupAt(gi);
    if (g.a.empty()) continue;
    const labelRec& big = g.a[static_cast<size_t>(g.largestIndex)];
    int32_t xi = 0, yi = 0;
    view.screenXY(big.x, big.y, xi, yi);
    auto arrowTo = [&](const labelRec& r) {
      int32_t sx = 0, sy = 0;
      view.screenXY(r.seedx, r.seedy, sx, sy);
      const double d = std::hypot(sx - xi, sy - yi);
      // The circle has radius 2 * w, so a target nearer than 2.5 * w would leave hardly any arrow
      // outside it.
      if (d <= 2.5 * w) return;
      // Starts the arrow on the circle's rim: with w = 10 and a target 100 pixels to the right, f
      // = 0.2 and the arrow begins 20 pixels from the centre.
      const double f = 2.0 * w / d;
      const int32_t ax = static_cast<int32_t>(std::nearbyint(xi + f * (sx - xi)));
      const int32_t ay = static_cast<int32_t>(std::nearbyint(yi + f * (sy - yi)));
      // Caught here, a failed arrow does not cost the group its circle and text.
      try {
        DrawArrow(cv, static_cast<int32_t>(std::nearbyint(arrowSize * 1.4)), ax, ay, sx, sy);
      } catch (const std::exception&) {
        log("arrow error: " + std::to_string(ax) + " " + std::to_string(ay) + " " + std::to_string(sx) + " " +
            std::to_string(sy));
      }
    };
    // The largest member gets an arrow too, which shows once its label has been moved far enough
    // from its seed. Arrows go first so that the circle covers their inner ends.
    arrowTo(big);
    for (size_t k = 0; k < g.a.size(); ++k)
      if (static_cast<int32_t>(k) != g.largestIndex) arrowTo(g.a[k]);
    const int32_t radius = tooSmall ? w : 2 * w;
    if (opacity == 100) {
      // The fill is drawn without an outline, since the rim is added below for both the solid and
      // the blended fill; that needs the solid pen back.
      cv.pen.style = TPenStyle::psClear;
      cv.brush.style = TBrushStyle::bsSolid;
      cv.brush.color = colour;
      cv.ellipse(xi - radius, yi - radius, xi + radius, yi + radius);
      cv.pen.style = TPenStyle::psSolid;
    } else {
      Tbm24& bm = *view.fbm24;
      // The pixels are written straight into the bitmap's rows, so both loops are held within its
      // height and width.
      for (int32_t y = std::max(0, yi - radius); y <= std::min(bm.height() - 1, yi + radius); ++y) {
        uint8_t* row = bm.rowPt(y);
        for (int32_t x = std::max(0, xi - radius); x <= std::min(bm.width() - 1, xi + radius); ++x) {
          if ((x - xi) * (x - xi) + (y - yi) * (y - yi) > radius * radius) continue;
          uint8_t* p = row + x * 3;
          // Bytes lie in the order blue, green, red. At opacity 40 an old value of 200 and a new
          // one of 100 give 0.4 * (100 - 200) + 200 = 160.
          p[0] = static_cast<uint8_t>(std::nearbyint(opacity / 100.0 * (GetBValue(colour) - p[0]) + p[0]));
          p[1] = static_cast<uint8_t>(std::nearbyint(opacity / 100.0 * (GetGValue(colour) - p[1]) + p[1]));
          p[2] = static_cast<uint8_t>(std::nearbyint(opacity / 100.0 * (GetRValue(colour) - p[2]) + p[2]));
        }
      }
    }
    cv.brush.style = TBrushStyle::bsClear;
    cv.ellipse(xi - radius, yi - radius, xi + radius, yi + radius);
    if (tooSmall) continue;
    cv.font.height = heightForCapitals(cv, w);
    const std::string& caption = (*captions)[gi];
    // Type 3 splits the circle into caption and group area, type 2 writes the caption alone, and
    // other types leave the circle empty.
    if (aLabelType == 3) {
      cv.moveTo(xi - radius, yi);
      cv.lineTo(xi + radius, yi);
      writeSplit(cv, w, radius, xi, yi, caption, g.area, false);
    } else if (aLabelType == 2) {
      cv.font.styles |= fsBold;
      const TSize ext = cv.textExtent(caption);
      cv.textOut(xi - ext.cx / 2, yi - ext.cy / 2, caption);
    }
  } catch (const std::exception&) {
    log("doLabel " + (*captions)[gi]);
  }
}

// Works in pixels and always fills white: fontHt 12 gives a radius of 24 and a pen of 3.
void TgroupLabels::DrawCircle(TCanvas& canvas, int32_t fontHt, int32_t xi, int32_t yi, const std::string& caption) {
  const int32_t r = 2 * fontHt;
  canvas.font.name = fontname;
  canvas.font.color = fontcolour;
  canvas.pen = TPen{};
  canvas.pen.color = fontcolour;
  canvas.pen.width = std::max(1, static_cast<int>(std::nearbyint(fontHt / 4.0)));
  canvas.brush.style = TBrushStyle::bsSolid;
  canvas.brush.color = clWhite;
  canvas.ellipse(xi - r, yi - r, xi + r, yi + r);
  canvas.font.height = heightForCapitals(canvas, fontHt);
  canvas.font.styles |= fsBold;
  const TSize ext = canvas.textExtent(caption);
  // A clear brush keeps the text from painting a background box over the circle.
  canvas.brush.style = TBrushStyle::bsClear;
  canvas.textOut(xi - ext.cx / 2, yi - ext.cy / 2, caption);
}

void TgroupLabels::DrawSplitCircle(TCanvas& canvas, int32_t fontHt, int32_t xi, int32_t yi, const std::string& caption,
                                   double area) {
  const int32_t w = fontHt, r = 2 * w;
  canvas.font.name = fontname;
  canvas.font.color = fontcolour;
  canvas.pen = TPen{};
  canvas.pen.color = fontcolour;
  canvas.pen.width = std::max(1, static_cast<int>(std::nearbyint(fontHt / 4.0)));
  canvas.brush.style = TBrushStyle::bsSolid;
  canvas.brush.color = clWhite;
  canvas.ellipse(xi - r, yi - r, xi + r, yi + r);
  canvas.moveTo(xi - r, yi);
  canvas.lineTo(xi + r, yi);
  canvas.brush.style = TBrushStyle::bsClear;
  // the hundredths rounded here, where the group label truncates them
  writeSplit(canvas, w, r, xi, yi, caption, area, true);
}

// The TfontMan is created on first need and reused. Callers put the font name on the canvas before
// asking for a height.
int32_t TgroupLabels::heightForCapitals(TCanvas& canvas, int32_t visual) {
  if (!fontman) fontman = std::make_unique<TfontMan>();
  return fontman->fontHeight(canvas, visual);
}

void TgroupLabels::writeSplit(TCanvas& canvas, int32_t w, int32_t radius, int32_t xi, int32_t yi,
                              const std::string& caption, double area, bool roundHundredths) {
  const int32_t height = heightForCapitals(canvas, w);
  canvas.font.height = height;
  canvas.font.styles |= fsBold;
  const int32_t baseline = yi - w / 3;
  // Distance from the centre to an upper corner of the caption. With w = 10, radius 20, a half
  // width of 24 and an ascent of 15 it is hypot(24, 18) = 30, so a height of 15 shrinks to 20 * 15
  // / 30 - 1 = 9. The negative sign asks Windows for character height, not cell height.
  const double corner = std::hypot(canvas.textWidth(caption) / 2.0, w / 3 + canvas.textMetrics().ascent);
  if (corner > radius)
    canvas.font.height = -static_cast<int32_t>(std::trunc(radius * std::abs(height) / corner - 1));
  // Aligning on the baseline keeps the caption at the same distance above the dividing line even
  // when it was shrunk.
  canvas.setTextAlign(TA_CENTER | TA_BASELINE);
  canvas.textOut(xi, baseline, caption);
  canvas.font.styles &= ~fsBold;
  // whole hectares at 0.8 of the font height and the hundredths after the point at 0.6,
  // the pair centred a little right of the middle, both from one top
  const std::string text = areaText(area, roundHundredths);
  const size_t point = text.find('.');
  // The point stays with the second part: 12.34 splits into 12 and .34.
  const std::string whole = text.substr(0, point), hundredths = point == std::string::npos ? "" : text.substr(point);
  // Both sizes come from height, not from the canvas font, so a shrunk caption does not shrink the
  // area.
  const int32_t wholeHeight = static_cast<int32_t>(height * 0.8);
  const int32_t partHeight = static_cast<int32_t>(height * 0.6);
  canvas.font.height = wholeHeight;
  const int32_t wholeWidth = canvas.textWidth(whole);
  canvas.font.height = partHeight;
  const int32_t partWidth = canvas.textWidth(hundredths);
  // Each width was measured at its own height. With w = 10, xi = 100 and widths 16 and 12, left is
  // 100 + 2 - 14 = 88 and the hundredths start at 104.
  const int32_t left = xi + w / 5 - (wholeWidth + partWidth) / 2, top = yi + w / 3;
  // Replaces the centred alignment set for the caption; left in force afterwards, it is also what
  // the plain textOut calls of the other labels count on.
  canvas.setTextAlign(TA_LEFT | TA_TOP);
  canvas.font.height = wholeHeight;
  canvas.textOut(left, top, whole);
  canvas.font.height = partHeight;
  canvas.textOut(left + wholeWidth, top, hundredths);
}
