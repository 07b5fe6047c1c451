/*
 * Draws land, sea, lakes, foreshore and rivers from an SQLite file. Draw2 first has StartView load
 * the objects of the view's box into g, unless the box loaded last already holds it. Land is drawn
 * white into the mask mono, and when the first object of another kind comes up, paintSea colours
 * the pixels the mask leaves black; that object and the later ones are drawn afterwards. makeIt is
 * a separate step that fills the land table from another database.
 */
#include "basemap/r_water.h"

#include "geometry/r_base_trig.h"
#include "geometry/r_base_view.h"
#include "platform/p_canvas.h"
#include "platform/p_files.h"
#include "raster/r_BitBase.h"
#include "raster/r_base_bitmap.h"
#include "services/r_base_stream.h"
#include "storage/r_settings.h"
#include "storage/r_sqlite.h"
#include "vector/r_Dra.h"
#include "vector/r_draDb.h"

#include <algorithm>
#include <charconv>
#include <cstring>

std::unique_ptr<TwaterGB> GBwater;

namespace {

// to_chars ignores the locale, so the decimal sign is always a point; a comma would split one
// number into two in the SQL lists built here. 1234.5 gives "1234.50".
std::string fixed2(double v) {
  char buf[64];
  auto r = std::to_chars(buf, buf + sizeof buf, v, std::chars_format::fixed, 2);
  return std::string(buf, r.ptr);
}

// The style number each object of the cached view carries: the table it came from.
enum TwaterStyle : int32_t {
  waterLand = 1,        // "land": polygons
  waterBodies = 2,      // "bodies": polygons of lakes and sea
  waterForeshore = 3,   // "foreshore": polygons
  waterRivers = 4,      // "rivers": lines
};

struct TwaterTable {
  const char* name;
  int32_t obType;
  int32_t style;
};
// StartView loads the tables in this order and Draw2 draws in it. Land must stay first, because
// the mask has to be complete before the sea is painted from it.
const TwaterTable kTables[] = {{"land", obPolygon, waterLand},
                               {"bodies", obPolygon, waterBodies},
                               {"foreshore", obPolygon, waterForeshore},
                               {"rivers", obLine, waterRivers}};

}  // namespace

// The foreshore table alone marks a water file; the other tables may be missing, as StartView
// passes over them.
bool validWaterFile(const std::string& filename) {
  if (filename.empty() || !fileExists(filename)) return false;
  TliteDB db;
  db.setfile(filename);
  return db.valid() && db.tableExists("foreshore");
}

namespace r_water {

// parts changes only when a usable geometry was read; on false it keeps what it held. An object
// type not handled here gives true with parts untouched.
bool decodeGeom(int32_t objectType, TpolyXyValues& parts, const uint8_t* bytes, int64_t size) {
  // the vector layer's reader checks the header, honours the envelope flag and bounds every
  // count by the bytes left, so a damaged blob cannot read past its end
  if (objectType != obPoint && objectType != obText && objectType != obLine && objectType != obPolygon) return true;
  TpolyXyValues read;
  TpolyPolyXYvalues polys;
  std::string error;
  int32_t type = decodeGeometry(bytes, size, read, polys, error);
  if (type == obNone) return false;
  // The rings of all the polygons go into one list, so the cases below need not tell a polygon
  // from a multipolygon.
  if (type == obMultipolygon)
    for (TpolyXyValues& p : polys)
      for (Txyvalues& ring : p) read.push_back(std::move(ring));
  switch (objectType) {
    case obPoint:
    case obText:
      if (read.empty() || read[0].empty()) return false;
      parts.assign(1, Txyvalues{read[0][0]});
      return true;
    // Several lines are run together into a single part, which is why Draw2 can draw a river from
    // its first part alone.
    case obLine: {
      Txyvalues all;
      for (Txyvalues& p : read) all.insert(all.end(), p.begin(), p.end());
      if (all.empty()) return false;
      parts.assign(1, std::move(all));
      return true;
    }
    case obPolygon: {
      // A closed ring repeats its first point, so a triangle has four points; rings with three or
      // fewer enclose nothing and are dropped. The object fails only when no ring is left.
      TpolyXyValues kept;
      for (Txyvalues& ring : read)
        if (ring.size() > 3) kept.push_back(std::move(ring));
      if (kept.empty()) return false;
      parts = std::move(kept);
      return true;
    }
    default: return true;
  }
}

bool decodeGeom(int32_t objectType, TpolyXyValues& parts, const TMemoryStream& stream) {
  return decodeGeom(objectType, parts, stream.memory(), stream.size());
}

}  // namespace r_water

TwaterGB::TwaterGB(const std::string& filename)
    : fname(filename), g(std::make_unique<TgobArray>()), mono(std::make_unique<TbitmapMono>()) {
  open();
}

TwaterGB::~TwaterGB() = default;

// A missing file leaves db null and the name empty; StartView then loads nothing.
void TwaterGB::open() {
  db.reset();
  if (fname.empty() || !fileExists(fname)) {
    fname.clear();
    return;
  }
  db = std::make_unique<TliteDB>();
  db->setfile(fname);
}

void TwaterGB::changeFile(const std::string& filename) {
  if (db) db->close();
  db.reset();
  fname = filename;
  open();
  // A box of zeros holds no view that has an extent, so the next StartView drops the old file's
  // objects and reads the new one.
  lastx1 = lasty1 = lastx2 = lasty2 = 0;
}

void TwaterGB::StartView(double x1, double y1, double x2, double y2) {
  // Zooming in needs no query: with 0 to 1000 loaded both ways, a view from 100 to 900 returns
  // here. A pan past any edge loads the whole new box.
  if (lastx1 <= x1 && lasty1 <= y1 && lastx2 >= x2 && lasty2 >= y2) return;
  g->clear();
  if (db) {
    // Two boxes overlap when each starts before the other ends, so objects partly inside the view
    // are found too. Strict comparison leaves out those that merely touch its edge.
    std::string where = " WHERE x1 < " + fixed2(x2) + " AND y1 < " + fixed2(y2) + " AND x2 > " + fixed2(x1) +
                        " AND y2 > " + fixed2(y1);
    for (const TwaterTable& t : kTables) {
      // a table the file lacks is passed over: its failing query would put up an error box at
      // every redraw of the map
      if (!db->tableExists(t.name)) continue;
      TSQLiteStmt stmt = db->start(std::string("SELECT * FROM `") + t.name + "`" + where);
      if (!stmt) continue;
      bool isRivers = t.style == waterRivers;
      while (db->getnext(stmt)) {
        // The column is read by its position in SELECT *, so the order of the fields in the rivers
        // table matters.
        if (isRivers && db->getstr(stmt, 5) == "MLW") continue;
        int size = 0;
        const void* data = nullptr;
        TpolyXyValues parts;
        // a blob that cannot be read leaves the object without parts, which draws nothing
        if (db->getBlob(stmt, 0, size, data))
          r_water::decodeGeom(t.obType, parts, static_cast<const uint8_t*>(data), size);
        int index = g->add(t.obType, std::move(parts));
        if (Tgob* gob = g->item(index)) gob->styleNumber = t.style;
      }
      db->finish(stmt);
    }
  }
  // The box is recorded even when there is no database or no object in it, so an empty area is not
  // queried again at each redraw.
  lastx1 = x1;
  lasty1 = y1;
  lastx2 = x2;
  lasty2 = y2;
}

void TwaterGB::Draw2(Tview& view) {
  StartView(view.leftx(), view.bottomy(), view.rightx(), view.topy());
  // The mask reaches from 0 to the box's right and bottom edges, not just over the box's own
  // width, so mask and view share pixel coordinates without an offset.
  int w = view.box.right, h = view.box.bottom;
  mono->setSize(w, h);
  // Black stands for sea until land is drawn over it in white.
  mono->fillBlack();
  mono->whiteBrush();
  mono->whitePen();
  TCanvas& mc = mono->getBMdc();
  TCanvas& canvas = *view.canvas;
  canvas.pen.style = TPenStyle::psSolid;
  bool seaPainted = false;
  Tpoints pts;
  TiList parts;
  for (int i = 0; i < g->count(); ++i) {
    Tgob* gob = g->item(i);
    if (!gob) continue;
    // The loaded box can be much larger than the view after zooming in, so objects outside the
    // view are passed over here.
    if (!Ttrig::BoxesIntersect(view.leftx(), view.bottomy(), view.rightx(), view.topy(), gob->x1, gob->y1, gob->x2,
                               gob->y2))
      continue;
    int style = gob->styleNumber;
    // This stands before the scale tests below, so even a foreshore or river too small to be drawn
    // at this scale brings on the sea.
    if (style != waterLand && !seaPainted) {
      seaPainted = true;
      paintSea(*view.fbm24, view.box.left, view.box.top, w, h);
    }
    switch (style) {
      case waterLand:
        if (view.screenXY(gob->xy, pts, parts)) {
          if (parts.size() > 1) mc.polyPolygon(pts.data(), parts.data(), static_cast<int>(parts.size()));
          else mc.polygon(pts.data(), static_cast<int>(pts.size()));
        }
        break;
      case waterBodies:
      case waterForeshore: {
        if (style == waterForeshore && view.scale() >= 50000) break;
        if (!view.screenXY(gob->xy, pts, parts)) break;
        // Without a pen the areas get no outline, so neighbouring polygons show no line between
        // them.
        canvas.pen.style = TPenStyle::psClear;
        canvas.brush.style = TBrushStyle::bsSolid;
        canvas.brush.color = style == waterBodies ? seaColour : sandColour;
        if (parts.size() > 1) canvas.polyPolygon(pts.data(), parts.data(), static_cast<int>(parts.size()));
        else canvas.polygon(pts.data(), static_cast<int>(pts.size()));
        break;
      }
      case waterRivers: {
        // An object whose blob could not be read has no parts, and taking xy[0] of it would be out
        // of bounds.
        if (view.scale() >= 50000 || gob->xy.empty()) break;
        Tpoints line;
        if (!view.screenXY(gob->xy[0], line)) break;
        // A polygon drawn earlier may have left the pen clear, which would make the river
        // invisible.
        canvas.pen.style = TPenStyle::psSolid;
        canvas.pen.width = 1;
        canvas.pen.color = riverColour;
        canvas.polyline(line.data(), static_cast<int>(line.size()));
        break;
      }
      default: break;
    }
  }
}

void TwaterGB::paintSea(Tbm24& target, int left, int top, int right, int bottom) {
  const Tbgr sea = bgr(seaColour);
  // the columns and rows both the mask and the target hold; a pixel outside either is left
  const int c0 = std::max(left, 0), r0 = std::max(top, 0);
  // With right at 800, a mask 800 wide and a target 640 wide, c1 is 640, so no row is written past
  // its end.
  const int c1 = std::min({right, mono->width(), target.width()}), r1 = std::min({bottom, mono->height(), target.height()});
  if (c0 >= c1 || r0 >= r1 || !target.hasPixels()) return;
  // The mask is read as isWhite reads it: from its picture while it has one, where a pixel is
  // white when its channels add up to 384 or more, else from its bits.
  TDIBSection& picture = mono->getBMdc().target();
  // The picture must cover the whole clipped area, or its scan lines would be read past their end;
  // a smaller one sends the loop to the mask's bits.
  const bool fromPicture = !picture.empty() && picture.width() >= c1 && picture.height() >= r1;
  for (int r = r0; r < r1; ++r) {
    uint8_t* row = target.rowPt(r) + 3 * c0;
    if (!fromPicture) {
      for (int c = c0; c < c1; ++c, row += 3)
        if (!mono->isWhite(c, r)) std::memcpy(row, &sea, 3);
      continue;
    }
    const uint8_t* p = picture.scanLine(r) + 3 * c0;
    // The three channels add up to 765 at most, so the limit lies near the middle: a grey of 120
    // sums to 360 and becomes sea, one of 130 sums to 390 and stays land.
    for (int c = c0; c < c1; ++c, p += 3, row += 3)
      if (p[0] + p[1] + p[2] < 384) std::memcpy(row, &sea, 3);
  }
}

// Needs an open database, as db is used without a test. The source must hold a land table and its
// rtree_land_geom index.
void TwaterGB::makeIt(const std::string& source) {
  r_settings::settings().writestring(*db, "general", "type", "water");
  r_settings::settings().writestring(*db, "general", "version", "1");
  // The old table goes first, so a second run replaces the land instead of adding it twice.
  db->deleteTable("land");
  db->startTable("land");
  db->addField("geom", 15);
  db->addField("x1", 6);
  db->addField("y1", 6);
  db->addField("x2", 6);
  db->addField("y2", 6);
  db->finishTable();
  TliteDB src;
  src.setfile(source);
  // The bounds come from the spatial index, which saves decoding each geometry; the inner join
  // leaves out land that has no entry there.
  TSQLiteStmt stmt = src.start(
      "SELECT geom, minx, miny, maxx, maxy FROM land INNER JOIN rtree_land_geom ON rtree_land_geom.id = land.id");
  db->beginUpdate();
  TMemoryStream mem;
  while (src.getnext(stmt)) {
    src.getBlob(stmt, 0, mem);
    // The geometry is bound to the "?" from mem and copied as it is. The bounds follow in the
    // order of the fields x1, y1, x2, y2, which StartView's query compares.
    db->addnewRow("land", "?, " + fixed2(src.getdouble(stmt, 1)) + ", " + fixed2(src.getdouble(stmt, 2)) + ", " +
                              fixed2(src.getdouble(stmt, 3)) + ", " + fixed2(src.getdouble(stmt, 4)),
                  &mem);
  }
  db->endUpdate();
  src.finish(stmt);
}
