/*
 * Keeps the markers as point objects whose radius, colour and units are held as text columns, so a
 * file's values go in as they stand and are turned into numbers only when used. Drawing the whole
 * list remembers the view, and its snap distance then serves hit testing and the joining of
 * markers into a line, so a list that holds markers must have been drawn before it is hit tested.
 * Loading builds its markers through the same add as interactive use, then overwrites the columns
 * the file supplies. The CSV helpers work on text in memory and carry a position from record to
 * record.
 */
#include "mapview/r_markers.h"

#include "geometry/r_base_hits.h"
#include "geometry/r_base_view.h"
#include "platform/p_canvas.h"
#include "platform/p_types.h"
#include "raster/r_Font.h"
#include "raster/r_base_bitmap.h"
#include "raster/r_bitmapRaw.h"
#include "storage/r_settings.h"
#include "storage/r_sqlite.h"
#include "platform/p_files.h"
#include "services/r_Data.h"
#include "vector/r_Dra.h"
#include "vector/r_Dra_file.h"

#include <algorithm>
#include <charconv>
#include <cctype>
#include <cmath>
#include <cstdio>
#include <fstream>
#include <sstream>

namespace {
// These positions must match the order in which the constructor adds the columns, since the
// columns are read and set by number.
constexpr int colRadius = 0, colColour = 1, colUnits = 2;

std::string lower(std::string s) {
  for (char& c : s) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return s;
}

// Codes 53 and 62 are both shown as feet, though radiusMetres converts them with slightly
// different factors. unitCode gives only 53 for feet, so 62 arrives through a loaded file.
std::string unitText(int code) {
  switch (code) {
    case 1: return "km";
    case 51: return "miles";
    case 52: return "yards";
    case 53:
    case 62: return "feet";
    default: return "m";
  }
}

int unitCode(const std::string& name) {
  const std::string n = lower(name);
  if (n == "km") return 1;
  if (n == "miles") return 51;
  if (n == "yards") return 52;
  if (n == "feet") return 53;
  return 0;
}

// numbers in the files and columns always have '.' decimals, whatever the user's language
double number(const std::string& s, double deflt) {
  // from_chars skips no leading white space and refuses a plus sign, so both are taken off first.
  size_t b = 0, e = s.size();
  while (b < e && std::isspace(static_cast<unsigned char>(s[b]))) ++b;
  while (e > b && std::isspace(static_cast<unsigned char>(s[e - 1]))) --e;
  if (b < e && s[b] == '+') ++b;
  double v = 0;
  const auto r = std::from_chars(s.data() + b, s.data() + e, v);
  // Text after the number is ignored, so "12 m" gives 12. An empty, overflowing, infinite or NaN
  // value gives the default.
  return r.ec == std::errc() && r.ptr != s.data() + b && std::isfinite(v) ? v : deflt;
}

// a column written as stored, quoted only where a comma, quote or line end would break it
std::string csvField(const std::string& field) {
  return field.find_first_of(",\"\r\n") == std::string::npos ? field : csvQuote(field);
}
}  // namespace

std::string csvQuote(const std::string& field) {
  std::string out = "\"";
  for (char c : field) {
    if (c == '"') out += '"';
    out += c;
  }
  return out + "\"";
}

// Reads one record a character at a time; commas and line ends inside quotes belong to the field.
// The text "a""b",2 gives the fields a"b and 2. A blank line gives a single empty field, by which
// load recognises it, and false comes only when pos is already at the end of the text.
bool csvRecord(const std::string& text, size_t& pos, std::vector<std::string>& fields) {
  fields.clear();
  if (pos >= text.size()) return false;
  std::string field;
  bool quoted = false, wasQuoted = false;
  while (pos < text.size()) {
    const char c = text[pos++];
    if (quoted) {
      if (c == '"') {
        if (pos < text.size() && text[pos] == '"') {
          field += '"';
          ++pos;
        } else {
          quoted = false;
        }
      } else {
        field += c;
      }
    } else if (c == '"' && (field.empty() || !wasQuoted)) {
      quoted = true;
      wasQuoted = true;
    } else if (c == ',') {
      fields.push_back(field);
      field.clear();
      wasQuoted = false;
    } else if (c == '\r' || c == '\n') {
      // CR LF counts as one line end; otherwise the LF would be read as a blank record of its own.
      if (c == '\r' && pos < text.size() && text[pos] == '\n') ++pos;
      break;
    } else {
      field += c;
    }
  }
  // The last field has no comma after it, so it is added here, also when the text ends without a
  // line end.
  fields.push_back(field);
  return true;
}

Tmarkers::Tmarkers()
    : g(std::make_unique<TgobArray>()), hitsA(std::make_unique<ThitList>()), hitsB(std::make_unique<ThitList>()) {
  g->addColumn("radius", "0", ftDouble);
  g->addColumn("colour", "0", ftInteger);
  g->addColumn("units", "0", ftInteger);
}

Tmarkers::~Tmarkers() = default;

void Tmarkers::clear() {
  g->clearObjects();
  // Hidden markers become visible again, so a list filled by load is shown.
  visible = true;
}

void Tmarkers::Delete(int index) { g->Delete(index); }

// Gives null for an index out of range, which radiusMetres and the drawing of a single marker rely
// on.
Tgob* Tmarkers::getitem(int index) const { return index >= 0 && index < g->getcount() ? g->getItem(index) : nullptr; }

int Tmarkers::count() const { return g->getcount(); }

int Tmarkers::add(double x, double y, const std::string& caption) {
  const int k = g->addPoint(x, y);
  Tgob* m = g->getItem(k);
  // An unnamed marker is captioned with its place in the list counted from 1, so the first one is
  // "1".
  m->fcaption = caption.empty() ? std::to_string(k + 1) : caption;
  // The drawing has no case for 6, so the flag is centred over the point.
  m->setHjustify(6);
  m->setcol(colRadius, "0");
  m->setcol(colColour, std::to_string(Tos::FadeColour(15386796, 16777215, 60)));
  std::string unit = "m";
  // Settings that cannot be read must not stop a marker from being added; the unit is then metres.
  try {
    unit = r_settings::settings().readString("preferences", "marker unit", "m");
  } catch (const std::exception&) {
  }
  m->setcol(colUnits, std::to_string(unitCode(unit)));
  m->updateBounds();
  g->updateBounds();
  // The shorter add passes pendingName itself by reference as the caption, so it may be emptied
  // only after the caption has been used.
  pendingName.clear();
  return k;
}

int Tmarkers::hit(double x, double y) {
  if (g->getcount() == 0) return -1;
  return g->hitOne(x, y, fview->snap());
}

// A radius of "1.5" with units 51 gives 1.5 × 0.9144 × 1760 = 2414.016 m. A missing marker or a
// radius that is no number gives 0, which draws no ring.
double Tmarkers::radiusMetres(int index) const {
  Tgob* m = getitem(index);
  if (!m) return 0;
  const double r = number(m->getcol(colRadius), 0);
  // a units code of a read file may lie beyond any code (or any int): such a ring is in metres
  const double units = number(m->getcol(colUnits), 0);
  switch (units > -1000 && units < 1000 ? static_cast<int>(units) : 0) {
    case 1: return r * 1000;
    case 51: return r * 0.9144 * 1760;
    case 52: return r * 0.9144;
    case 53: return r * 0.9144 / 3;
    case 62: return r * 0.304800609;
    default: return r;
  }
}

void Tmarkers::Draw(Tview& view) {
  // hit and toLine take their snap distance from this view; drawing a single marker leaves fview
  // unchanged.
  fview = &view;
  const bool bitmap = view.fbm24 && view.fbm24->hasPixels();
  pt0 = bitmap ? view.fbm24->rowPt(0) : nullptr;
  rowL = bitmap ? view.fbm24->rowLength() : 0;
  for (int i = 0; i < g->getcount(); ++i) {
    Tgob* m = g->getItem(i);
    if (m && g->inView(i, view)) Draw(view, i);
  }
}

// The ring is tinted straight into the bitmap's pixels first, so that the radius text and the
// flag, drawn through the canvas, lie on top of it.
void Tmarkers::Draw(Tview& view, int index) {
  if (!visible) return;
  Tgob* m = getitem(index);
  if (!m || m->xy.empty() || m->xy[0].empty()) return;
  int32_t xi = 0, yi = 0;
  view.screenXY(m->xy[0][0].x, m->xy[0][0].y, xi, yi);
  const double mp = view.mp();
  const double radius = radiusMetres(index);
  int32_t r = 0;
  if (view.fbm24 && view.fbm24->hasPixels()) {
    pt0 = view.fbm24->rowPt(0);
    rowL = view.fbm24->rowLength();
  } else {
    pt0 = nullptr;
    rowL = 0;
  }
  if (pt0 && radius > 0 && mp > 0) {
    // a ring thousands of pixels wide is tinted only where it meets the bitmap, and a radius
    // beyond any screen is held to ten million pixels, which still counts as an integer
    r = static_cast<int32_t>(std::nearbyint(std::min(radius / mp, 1e7)));
    Tbm24& bm = *view.fbm24;
    // The box's right and bottom edges are exclusive, hence the - 1; the loops include both ends.
    const int32_t bx1 = std::max({0, view.box.left, xi - r}), bx2 = std::min({bm.width() - 1, view.box.right - 1, xi + r});
    const int32_t by1 = std::max({0, view.box.top, yi - r}), by2 = std::min({bm.height() - 1, view.box.bottom - 1, yi + r});
    // Squared as a double, because a radius of ten million pixels squared is far beyond a 32-bit
    // integer.
    const double r2 = static_cast<double>(r) * r;
    // A ring that rounds to 0 pixels starts past the last row, so not even its centre pixel is
    // tinted.
    for (int32_t y = r > 0 ? by1 : by2 + 1; y <= by2; ++y) {
      uint8_t* row = pt0 + static_cast<ptrdiff_t>(y) * rowL;
      for (int32_t x = bx1; x <= bx2; ++x) {
        const double dx = x - xi, dy = y - yi;
        if (dx * dx + dy * dy > r2) continue;
        // The row and column through the centre get the stronger tint, which shows as a cross. A
        // first byte of 55 becomes 235 in the ring and 215 on the cross; another byte of 200
        // becomes 180 and 160.
        const double f = (x == xi || y == yi) ? 0.8 : 0.9;
        uint8_t* p = row + x * 3;
        p[0] = static_cast<uint8_t>(std::nearbyint(p[0] + (255 - p[0]) * f));
        p[1] = static_cast<uint8_t>(std::nearbyint(p[1] * f));
        p[2] = static_cast<uint8_t>(std::nearbyint(p[2] * f));
      }
    }
  }
  // a view whose bitmap has no pixels yet has no canvas to draw the flag on
  if (!view.canvas) return;
  TCanvas& cv = *view.canvas;
  const int keepAlign = cv.textAlign();
  const double ppmm = view.ppmm();
  cv.font.name = os ? os->fontname() : std::string("Arial");
  cv.font.styles = 0;
  // Sets the font height for capitals of the given millimetres, at least one pixel. The font's
  // name and styles are set beforehand because fontHeight is handed the canvas with its font.
  auto capitals = [&](double mm) {
    const int32_t visual = std::max(1, static_cast<int32_t>(std::nearbyint(mm * ppmm)));
    const int32_t h = fontman ? fontman->fontHeight(cv, visual) : -visual;
    cv.font.height = h == 0 ? -1 : h;
  };
  if (pt0 && radius > 0) {
    // the ring's radius beside the marker, half way out along the ring (on the marker when
    // the ring is less than a pixel)
    capitals(1.6);
    cv.font.color = clBlue;
    cv.brush.style = TBrushStyle::bsClear;
    const std::string text = m->getcol(colRadius) + " " + unitText(static_cast<int>(number(m->getcol(colUnits), 0)));
    cv.setTextAlign(TA_CENTER | TA_BASELINE);
    if (fontman) fontman->VCentredText(cv, xi + r / 2, yi, text);
    else cv.textOut(xi + r / 2, yi, text);
  }
  // the flag: a box above the anchor on a pointed stem, to the right, to the left or centred
  capitals(3);
  // At 4 pixels a millimetre a = 12, b = 3, c = 6 and d = 3, so the box reaches from 18 to 36
  // pixels above the anchor. The caption's baseline lies at e - b, 21 pixels up, and its 12 pixel
  // capitals leave 3 pixels free above and below. A caption 40 pixels wide gives a box of 46.
  const int32_t a = static_cast<int32_t>(std::nearbyint(3 * ppmm)), b = static_cast<int32_t>(std::nearbyint(0.8 * ppmm));
  const int32_t c = 2 * b, d = (a + c) / 5;
  const int32_t e = yi - a - c, top = yi - 2 * (a + c);
  const int32_t tw = m->fcaption.empty() ? 0 : cv.textWidth(m->fcaption);
  const int32_t f = tw + c, gg = f / 2;
  std::vector<TPoint> outline;
  int32_t middle = xi;
  switch (m->hJustify()) {
    case 0:
      outline = {{xi, yi}, {xi + 2 * d, e}, {xi + f, e}, {xi + f, top}, {xi, top}};
      middle = xi + gg;
      break;
    case 2:
      outline = {{xi, yi}, {xi, top}, {xi - f, top}, {xi - f, e}, {xi - 2 * d, e}};
      middle = xi - gg;
      break;
    default:
      outline = {{xi, yi}, {xi + d, e}, {xi + gg, e}, {xi + gg, top}, {xi - gg, top}, {xi - gg, e}, {xi - d, e}};
      break;
  }
  outline.push_back(outline.front());
  cv.pen = TPen{};
  cv.pen.color = clBlack;
  cv.pen.width = std::max(1, static_cast<int>(std::nearbyint(0.2 * ppmm)));
  cv.brush.style = TBrushStyle::bsSolid;
  // A colour column that is no number gives a white flag.
  cv.brush.color = static_cast<TColor>(number(m->getcol(colColour), 16777215));
  cv.polygon(outline.data(), static_cast<int>(outline.size()));
  cv.font.color = clBlack;
  cv.brush.style = TBrushStyle::bsClear;
  if (!m->fcaption.empty()) {
    cv.setTextAlign(TA_CENTER | TA_BASELINE);
    cv.textOut(middle, e - b, m->fcaption);
  }
  // The brush is still clear here, so the small circle round the anchor stays hollow. It is 8
  // pixels wide at any scale.
  cv.pen = TPen{};
  cv.pen.color = RGB(255, 255, 0);
  cv.ellipse(xi - 4, yi - 4, xi + 4, yi + 4);
  // The solid brush and the caller's text alignment are put back for whatever is drawn next on
  // this canvas.
  cv.brush.style = TBrushStyle::bsSolid;
  cv.setTextAlign(keepAlign);
}

bool Tmarkers::saveAs(const std::string& filename) {
  if (g->getcount() == 0) return false;
  const std::string ext = Tos::ExtractFileExt(filename);
  if (ext == "dra") {
    TwriteDra w;
    return w.write(*g, filename);
  }
  if (ext != "csv" && ext != "loc") return false;
  std::ofstream out(filename, std::ios::binary);
  if (!out) return false;
  out << "id,x,y,radius,colour,units\r\n";
  for (int i = 0; i < g->getcount(); ++i) {
    Tgob* m = g->getItem(i);
    if (!m || m->xy.empty() || m->xy[0].empty()) continue;
    char xy[96];
    std::snprintf(xy, sizeof xy, "%.2f,%.2f", m->xy[0][0].x, m->xy[0][0].y);
    // The caption is always quoted, the other columns only where their text needs it. Positions
    // are rounded to two decimals, so a reloaded marker may shift by up to 0.005 units.
    out << csvQuote(m->fcaption) << ',' << xy << ',' << csvField(m->getcol(colRadius)) << ','
        << csvField(m->getcol(colColour)) << ',' << csvField(m->getcol(colUnits)) << "\r\n";
  }
  return static_cast<bool>(out);
}

bool Tmarkers::load(const std::string& filename) {
  const std::string ext = Tos::ExtractFileExt(filename);
  if (ext == "dra") {
    TgobArray read;
    TreadDra2 reader;
    // the markers are cleared only once the file has been read: a file that cannot be read
    // leaves the list as it is
    if (!fileExists(filename) || !reader.Read(read, filename)) return false;
    clear();
    // Columns are looked up by name, so their order in the file does not matter; where one is
    // missing, the value set by add stays.
    const int cr = read.hasColumns() ? read.columns().indexOf("radius") : -1;
    const int cc = read.hasColumns() ? read.columns().indexOf("colour") : -1;
    const int cu = read.hasColumns() ? read.columns().indexOf("units") : -1;
    for (int i = 0; i < read.getcount(); ++i) {
      Tgob* o = read.getItem(i);
      if (!o || o->xy.empty() || o->xy[0].empty()) continue;
      // the label seed: the point itself, the middle of a line, inside a polygon
      read.getseed(*o);
      // seedx alone tells whether a seed was found; without one both coordinates come from the
      // first vertex.
      const double x = o->seedx != unsetSeed ? o->seedx : o->xy[0][0].x;
      const double y = o->seedx != unsetSeed ? o->seedy : o->xy[0][0].y;
      const int k = add(x, y, o->fcaption);
      Tgob* m = g->getItem(k);
      if (cr >= 0) m->setcol(colRadius, o->getcol(cr));
      if (cc >= 0) m->setcol(colColour, o->getcol(cc));
      if (cu >= 0) m->setcol(colUnits, o->getcol(cu));
    }
    return true;
  }
  if (ext != "csv" && ext != "loc") return false;
  if (notARegularFile(filename)) return false;
  std::ifstream in(filename, std::ios::binary);
  if (!in) return false;
  std::stringstream ss;
  ss << in.rdbuf();
  const std::string text = ss.str();
  size_t pos = 0;
  std::vector<std::string> head, row;
  if (!csvRecord(text, pos, head)) return false;
  int cCaption = -1, cx = -1, cy = -1, cr = -1, cc = -1, cu = -1;
  // Headings may stand in any order and in any case, and unknown ones are passed over. If a
  // heading occurs twice, the later column is used.
  for (size_t i = 0; i < head.size(); ++i) {
    const std::string h = lower(head[i]);
    const int k = static_cast<int>(i);
    if (h == "id" || h == "name" || h == "caption") cCaption = k;
    else if (h == "x") cx = k;
    else if (h == "y") cy = k;
    else if (h == "radius") cr = k;
    else if (h == "colour") cc = k;
    else if (h == "units") cu = k;
  }
  // a file without positions or without a marker leaves the list as it is
  if (cx < 0 || cy < 0 || pos >= text.size()) return false;
  // All rows are collected before clear, so a file holding nothing but blank lines after its
  // header does not empty the list.
  std::vector<std::vector<std::string>> rows;
  while (csvRecord(text, pos, row))
    if (!(row.size() == 1 && row[0].empty())) rows.push_back(row);
  if (rows.empty()) return false;
  clear();
  // A row shorter than the header gives empty text for the missing columns; later that reads as
  // radius 0, a white flag and metres.
  auto field = [](const std::vector<std::string>& r, int c) { return c >= 0 && c < static_cast<int>(r.size()) ? r[c] : std::string(); };
  for (const auto& r : rows) {
    // NAN as the default keeps a missing position apart from a real coordinate of 0.
    const double x = number(field(r, cx), NAN), y = number(field(r, cy), NAN);
    // a row whose position is no number adds no marker: read as 0 it would stand at the
    // grid's origin, hundreds of kilometres from the others
    if (!std::isfinite(x) || !std::isfinite(y)) continue;
    const int k = add(x, y, field(r, cCaption));
    Tgob* m = g->getItem(k);
    if (cr >= 0) m->setcol(colRadius, field(r, cr));
    if (cc >= 0) m->setcol(colColour, field(r, cc));
    if (cu >= 0) m->setcol(colUnits, field(r, cu));
  }
  return true;
}

namespace {
// the stretch of a ring from position u1 to u2 (vertex plus fraction), walking forward
Txyvalues stretch(const Txyvalues& ring, double u1, double u2, bool closedRing) {
  Txyvalues out;
  const int n = static_cast<int>(ring.size());
  if (n < 2) return out;
  auto at = [&](double u) {
    // The clamp lets a position on the last vertex be computed as the end of the last edge, with a
    // fraction of 1, rather than reading past the ring.
    const int i = std::clamp(static_cast<int>(std::floor(u)), 0, n - 2);
    const double f = u - i;
    return xyrec{ring[i].x + f * (ring[i + 1].x - ring[i].x), ring[i].y + f * (ring[i + 1].y - ring[i].y)};
  };
  out.push_back(at(u1));
  if (u2 >= u1) {
    // The upper bound stops short of u2 when u2 is a whole number, so that vertex is not added
    // twice.
    for (int v = static_cast<int>(std::floor(u1)) + 1; v <= static_cast<int>(std::ceil(u2)) - 1 && v < n; ++v)
      out.push_back(ring[v]);
  } else if (closedRing) {
    for (int v = static_cast<int>(std::floor(u1)) + 1; v < n; ++v) out.push_back(ring[v]);
    for (int v = 1; v <= static_cast<int>(std::ceil(u2)) - 1; ++v) out.push_back(ring[v]);
  }
  out.push_back(at(u2));
  return out;
}

double lengthOf(const Txyvalues& l) {
  double s = 0;
  for (size_t i = 1; i < l.size(); ++i) s += std::hypot(l[i].x - l[i - 1].x, l[i].y - l[i - 1].y);
  return s;
}
}  // namespace

bool Tmarkers::toLine(Txyvalues& xy, bool asPoly) {
  xy.clear();
  const int n = g->getcount();
  if (n < (asPoly ? 3 : 2)) return false;
  // Without a drawn view the snap distance is 0, and then every pair is joined by a straight line.
  const double snap = fview ? fview->snap() : 0;
  auto append = [&](const Txyvalues& part) {
    // Neighbouring pairs share a marker, so a point equal to the one before it is dropped.
    for (const xyrec& p : part)
      if (xy.empty() || !(xy.back() == p)) xy.push_back(p);
  };
  auto pos = [&](int i) { return g->getItem(i)->xy[0][0]; };
  const int pairs = asPoly ? n : n - 1;
  for (int k = 0; k < pairs; ++k) {
    // For a ring the remainder makes the last pair run from the last marker back to the first.
    const xyrec p1 = pos(k), p2 = pos((k + 1) % n);
    bool followed = false;
    // live is tried before others, and the first ring that both markers touch decides the path.
    for (TgobArray* list : {live, others}) {
      if (followed || !list || list->getcount() == 0 || snap <= 0) continue;
      if (!list->hitEdge(*hitsA, p1.x, p1.y, snap) || !list->hitEdge(*hitsB, p2.x, p2.y, snap)) continue;
      for (int a = 0; a < hitsA->count() && !followed; ++a) {
        const Thitrec& ha = hitsA->getitem(a);
        for (int b = 0; b < hitsB->count() && !followed; ++b) {
          const Thitrec& hb = hitsB->getitem(b);
          // Both hits must lie on the same ring of the same object; a shared object is not enough,
          // as its rings are not connected.
          if (ha.index != hb.index || ha.loop != hb.loop) continue;
          Tgob* o = list->getItem(ha.index);
          if (!o || ha.loop < 0 || ha.loop >= static_cast<int>(o->xy.size())) continue;
          const Txyvalues& ring = o->xy[static_cast<size_t>(ha.loop)];
          const double u1 = ha.vertex + ha.u, u2 = hb.vertex + hb.u;
          if (o->fobtype == obPolygon) {
            // of the two ways round, the shorter
            const Txyvalues fwd = stretch(ring, u1, u2, true);
            // The other way round is walked forward from u2 to u1 and then reversed, so that it
            // too starts at the first marker. On a square with sides of 10, going from 0.5 to 3.5
            // measures 30 forward and 10 back, so the way back is taken.
            Txyvalues back = stretch(ring, u2, u1, true);
            std::reverse(back.begin(), back.end());
            append(lengthOf(fwd) <= lengthOf(back) ? fwd : back);
          } else {
            // An open line offers only one way between two positions; it is walked from the lower
            // to the higher and reversed if the markers stand the other way.
            Txyvalues part = stretch(ring, std::min(u1, u2), std::max(u1, u2), false);
            if (u2 < u1) std::reverse(part.begin(), part.end());
            append(part);
          }
          followed = true;
        }
      }
    }
    if (!followed) append(Txyvalues{p1, p2});
  }
  // The path may start at a point on a followed edge and end at the marker itself, so the last
  // point is set to the first to close the ring exactly.
  if (asPoly && !xy.empty()) xy.back() = xy.front();
  return !xy.empty();
}
