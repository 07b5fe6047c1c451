/*
 * Draws raster map tiles into a view from SQLite caches on disk, and fetches in the background
 * whatever the caches lack. TosWmtsDB works directly in the agency's grid and paints upright
 * rectangles, while TwebTilesDb goes through longitude and latitude and paints each tile as a
 * quadrilateral. Both hand their fetcher two callbacks, one building a tile's URL and one checking
 * and storing the bytes that arrive, so drawing reads tiles back only from the cache. TwebTilesMan
 * owns the databases and gathers missing tiles from several views between startDownloadCheck and
 * finishDownloadCheck. At the end releaseWebTiles stops the transfers before it destroys the
 * databases.
 */
#include "basemap/r_download.h"

#include "basemap/r_Http.h"
#include "basemap/r_bmTriangle2.h"
#include "basemap/r_tileFetch.h"
#include "basemap/r_wms2.h"
#include "basemap/win_bmTriangle.h"
#include "coords/r_ll.h"
#include "geometry/r_base_view.h"
#include "platform/p_canvas.h"
#include "platform/p_fetch.h"
#include "platform/p_files.h"
#include "platform/p_imageio.h"
#include "platform/p_strings.h"
#include "raster/r_base_bitmap.h"
#include "services/r_base_stream.h"
#include "storage/r_sqlite.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <ctime>
#include <set>
#include <stdexcept>

// When not empty, this folder overrides every other choice of cache folder. It is read as a
// database is opened, so it has to be set before the first use of that cache; releaseWebTiles
// empties it again.
std::string forcedDir;

namespace {

// Built by the first call of webTilesMan and destroyed by releaseWebTiles, after which a further
// call builds a new one.
std::unique_ptr<TwebTilesMan> fWebTilesMan;

const char* builtInTileKey = "Vq7TnW2pLc9RxZb4Hs8MdJ6yKe3GfA5u";
std::string tileKeySetting() { return serviceSetting("tile key", builtInTileKey); }
std::string mapHost() { return serviceSetting("map host", "https://api.os.uk"); }
std::string osmHost() { return serviceSetting("osm host", "http://tile.openstreetmap.org"); }

// The view's own canvas comes first, then that of its 24-bit bitmap, then that of its other
// bitmap. The result is null when the view has none of them, so callers test it before drawing.
TCanvas* viewCanvas(Tview& view) {
  if (view.canvas) return view.canvas;
  if (view.fbm24) return &view.fbm24->cv();
  if (view.fbm) return &view.fbm->canvas();
  return nullptr;
}

std::string lower(std::string s) {
  // The cast keeps bytes above 127 from reaching tolower as negative values, for which its
  // behaviour is undefined.
  for (char& c : s) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return s;
}

void replaceAll(std::string& s, const std::string& from, const std::string& to) {
  // The search resumes behind the inserted text, so a replacement that contains the searched text
  // is not replaced again without end. The searched text must not be empty, since an empty one is
  // found at every position and the loop would not finish.
  for (size_t p = 0; (p = s.find(from, p)) != std::string::npos; p += to.size()) s.replace(p, from.size(), to);
}

// Each zoom level has its own table, named by its number. The name is quoted in every statement
// because SQL does not take a bare number as a table name.
void createLevelTable(TliteDB& db, int level) {
  std::string t = std::to_string(level);
  if (!db.tableExists(t))
    db.ExecSQL("CREATE TABLE IF NOT EXISTS \"" + t + "\" (col INTEGER, row INTEGER, date INTEGER, tile BLOB)");
}

// True only when there is a row and its blob has bytes; a missing table, a missing row and an
// empty blob all give false. The stream is cleared first, so a failed read never leaves an earlier
// tile's bytes in it.
bool readTile(TliteDB& db, int level, int32_t col, int32_t row, TMemoryStream& mem) {
  mem.clear();
  std::string t = std::to_string(level);
  if (!db.tableExists(t)) return false;
  TSQLiteStmt s = db.start("SELECT tile FROM \"" + t + "\" WHERE col = " + std::to_string(col) +
                           " AND row = " + std::to_string(row));
  bool found = s && db.getnext(s) && db.getBlob(s, 0, mem) && mem.size() > 0;
  // Reached whether or not a row was found, so the statement does not stay open; the stream is
  // then rewound for whoever reads it from the start.
  db.finish(s);
  mem.position = 0;
  return found;
}

bool hasTile(TliteDB& db, int level, int32_t col, int32_t row) {
  std::string t = std::to_string(level);
  if (!db.tableExists(t)) return false;
  return db.GetRowCount(t, "col = " + std::to_string(col) + " AND row = " + std::to_string(row)) > 0;
}

bool dropTile(TliteDB& db, int level, int32_t col, int32_t row) {
  return db.ExecSQL("DELETE FROM \"" + std::to_string(level) + "\" WHERE col = " + std::to_string(col) +
             " AND row = " + std::to_string(row));
}

// A tile's bytes decoded by what they are, not by what was asked for; false when they are no
// picture of the tile's size.
bool decodeTile(TMemoryStream& mem, TDIBSection& tile) {
  auto reader = TimageReader::open(mem.memory(), static_cast<size_t>(mem.size()));
  if (!reader) return false;
  // A picture of exactly the tile's size is unpacked straight into the tile's own rows. One of
  // another size is decoded separately and stretched to fit: checkFreshTile turns such pictures
  // away on arrival, but a row already in the cache is still shown.
  if (reader->width() == tile.width() && reader->height() == tile.height())
    return reader->extract(TRect{0, 0, tile.width(), tile.height()}, tile.scanLine(0), tile.stride());
  TDIBSection picture;
  if (!decodeImage(mem.memory(), static_cast<size_t>(mem.size()), picture)) return false;
  tile.canvas().stretchDraw(TRect{0, 0, tile.width(), tile.height()}, picture,
                            TRect{0, 0, picture.width(), picture.height()}, true);
  return true;
}

// The tiles of a level's table that lie in a range of columns and rows, read in one query. A
// row without bytes holds no tile: it counts as missing, so that it is fetched, rather than
// drawn as whatever picture came before it.
std::set<std::pair<int32_t, int32_t>> tilesIn(TliteDB& db, int level, int32_t c1, int32_t r1, int32_t c2, int32_t r2) {
  // Drawing looks tiles up in this set, so a tile that is not cached costs no query of its own.
  std::set<std::pair<int32_t, int32_t>> found;
  std::string t = std::to_string(level);
  if (!db.tableExists(t)) return found;
  TSQLiteStmt s = db.start("SELECT col, row FROM \"" + t + "\" WHERE col BETWEEN " + std::to_string(c1) + " AND " +
                           std::to_string(c2) + " AND row BETWEEN " + std::to_string(r1) + " AND " + std::to_string(r2) +
                           " AND length(tile) > 0");
  while (s && db.getnext(s)) found.emplace(db.getint(s, 0), db.getint(s, 1));
  db.finish(s);
  return found;
}

}  // namespace

// Returns the reason for refusing the bytes, or an empty text when they are good. The tests run
// from cheap to costly: kind, readable header, size, and last a full decode, which catches a
// picture that is cut short. The tile serves as scratch space and holds the new picture
// afterwards.
std::string checkFreshTile(const std::string& bytes, const std::string& kind, TDIBSection& tile) {
  if (kind != "png" && kind != "jpg") return "not a picture";
  auto reader = TimageReader::open(bytes.data(), bytes.size());
  if (!reader) return TimageReader::refusal().empty() ? std::string("not a picture") : TimageReader::refusal();
  if (reader->width() != tile.width() || reader->height() != tile.height())
    return "a picture of " + std::to_string(reader->width()) + " x " + std::to_string(reader->height()) + " pixels";
  if (!reader->extract(TRect{0, 0, tile.width(), tile.height()}, tile.scanLine(0), tile.stride()))
    return "a broken picture";
  return "";
}

namespace {

// A tile the cache lacks: a grey frame with its diagonals, so that what is missing shows as
// missing while the layers below stay visible through it.
void drawMissing(TCanvas& cv, const TPoint q[4]) {
  cv.pen.color = missingTileColour;
  cv.pen.width = 1;
  cv.pen.style = TPenStyle::psSolid;
  // The first corner is repeated as the fifth point because a polyline does not close itself.
  TPoint ring[5] = {q[0], q[1], q[2], q[3], q[0]};
  cv.polyline(ring, 5);
  cv.moveTo(q[0].x, q[0].y);
  cv.lineTo(q[2].x, q[2].y);
  cv.moveTo(q[1].x, q[1].y);
  cv.lineTo(q[3].x, q[3].y);
}

// The folder must end in a slash, as the file name is simply appended to it. It is created first,
// so that the database file can be created inside it.
std::string openDb(TliteDB& db, const std::string& name, const std::string& folder = tileCacheFolder()) {
  forceDirectories(folder);
  std::string file = folder + name;
  db.setfile(file);
  return file;
}

// The folder of the agency's cache: forcedDir, else the common data folder of the services,
// which is set up under the common application data when they have none yet.
std::string openMapCacheFolder() {
  if (!forcedDir.empty()) return tileCacheFolder();
  // Here os must be set, unlike in tileCacheFolder, which tests it. The folder chosen is written
  // back to os, so from then on tileCacheFolder returns the same one for the other caches.
  if (os->commonDataDir.empty()) {
    os->commonDataDir = specialFolder(TspecialFolder::commonAppData) + "Tarnwick/common data/";
    forceDirectories(os->commonDataDir);
  }
  return includeTrailingSlash(os->commonDataDir);
}

}  // namespace

// The forced folder wins, then the services' common data folder, then one under the user's
// documents. Every branch ends in a slash, as openDb needs.
std::string tileCacheFolder() {
  if (!forcedDir.empty()) return includeTrailingSlash(forcedDir);
  if (os && !os->commonDataDir.empty()) return includeTrailingSlash(os->commonDataDir);
  return specialFolder(TspecialFolder::documents) + "Tarnwick/";
}

// Keeps letters, digits, spaces, hyphens and underscores and turns every other byte into an
// underscore, so that a title cannot bring path separators into the file name: "OSM (UK)/2"
// becomes "OSM _UK__2". An empty title gives "_".
std::string safeCacheName(const std::string& title) {
  std::string out = title;
  for (char& c : out) {
    auto u = static_cast<unsigned char>(c);
    if (!(std::isalnum(u) || c == ' ' || c == '-' || c == '_')) c = '_';
  }
  return out.empty() ? std::string("_") : out;
}

// Day counts from 30 December 1899 become Julian dates by adding 2415018.5. Julian dates turn at
// noon, and the rounding moves the change to midnight: 45000.25 gives 2460018.75 and 45000.9 gives
// 2460019.4, both stored as 2460019, while 45001.1 gives 2460020.
int32_t julianDayNow() { return static_cast<int32_t>(std::nearbyint(utcNowDateTime() + 2415018.5)); }

std::string openMapXyzTemplate() { return mapHost() + "/maps/raster/v1/zxy/Road_3857/{z}/{x}/{y}.png?key="; }

// ================================================================ TosWmtsDB

TosWmtsDB::TosWmtsDB() : TosWmtsDB(std::string()) {}

TosWmtsDB::TosWmtsDB(const std::string& k)
    : db(std::make_unique<TliteDB>()), mem(std::make_unique<TMemoryStream>()), bm(std::make_unique<TDIBSection>(256, 256)) {
  rowL = bm->stride();
  // Both callbacks hold a plain pointer to this object, so it must outlive any fetch still under
  // way. The first turns a tile's key into its URL; the second returns an empty text when the tile
  // was stored and the reason when it was not.
  fetch = std::make_unique<TtileFetch>(
      hostOf(mapHost()), [this](const TtileKey& t) { return tileUrl(t.level, t.col, t.row); },
      [this](const TtileKey& t, const std::string& bytes) { return storeTile(t, bytes); });
  openDb(*db, "openmap.db", openMapCacheFolder());
  // premium tiles are not kept from one run to the next
  for (int t = 10; t <= 13; ++t)
    if (db->tableExists(std::to_string(t))) db->ExecSQL("DELETE FROM \"" + std::to_string(t) + "\"");
  setKey(k);
  std::time_t now = std::time(nullptr);
  std::tm utc{};
  gmtime_r(&now, &utc);
  credit = "Contains OS data \xC2\xA9 Crown copyright and database right (" + std::to_string(utc.tm_year + 1900) + ")";
}

TosWmtsDB::~TosWmtsDB() = default;

// An empty value selects the key from the settings and the 10 ordinary levels; any other value
// counts as a premium key and opens 14. The level table is rebuilt whole, so it always has as many
// entries as the key allows.
void TosWmtsDB::setKey(const std::string& value) {
  static const int colLimit[14] = {4, 9, 19, 39, 79, 158, 317, 635, 1270, 2541, 5083, 10165, 20329, 40657};
  static const int rowLimit[14] = {6, 12, 24, 48, 96, 192, 384, 768, 1536, 3072, 6232, 12463, 24925, 49849};
  fpremium = !value.empty();
  fkey = fpremium ? value : tileKeySetting();
  int n = fpremium ? 14 : 10;
  a.assign(static_cast<size_t>(n), tilesRec{});
  double mp = 896;
  // The metres per pixel halve from level to level: 896 at level 0, 1.75 at level 9 and 0.109375
  // at level 13. A tile has 256 pixels a side, so it spans 229376 units at level 0 and 448 at
  // level 9.
  for (int i = 0; i < n; ++i, mp /= 2) {
    a[i].mp = mp;
    a[i].width = mp * 256;
    a[i].cols = colLimit[i] + 1;
    a[i].rows = rowLimit[i] + 1;
  }
}

// Takes the first, and so coarsest, level that is at least as fine as the view's scale divided by
// zoomFactor. With a factor of 1 and 300 per pixel, 896 and 448 are too coarse and level 2 with
// 224 is chosen. A view finer than every level gets the last one.
int TosWmtsDB::getLevel(double mp) {
  double m = mp / zoomFactor;
  for (int i = 0; i < levels(); ++i)
    if (a[i].mp <= m) return i;
  return levels() - 1;
}

double TosWmtsDB::getNearestMp(double mp) { return a[static_cast<size_t>(getLevel(mp))].mp; }

// Valid only after getTiles, which sets the anchor and the tile width used here. Rows count
// downwards from the top while northings grow upwards, hence the subtraction for y.
void TosWmtsDB::getTileBounds(int index, double& x1, double& y1, double& x2, double& y2) {
  x1 = x0 + (tiles[index].first - x0i) * wid;
  y1 = y0 - (tiles[index].second - y0i) * wid;
  x2 = x1 + wid;
  y2 = y1 - wid;
}

std::string TosWmtsDB::tileUrl(int32_t level, int32_t col, int32_t row) const {
  return mapHost() + "/maps/raster/v1/wmts?key=" + fkey + "&" +
         "service=WMTS&request=GetTile&version=2.0.0&height=256&width=256&" +
         "outputFormat=image/png&style=default&layer=" + fdata + "_27700&" +
         "tileMatrixSet=EPSG:27700&tileMatrix=EPSG:27700:" + std::to_string(level) +
         "&tileRow=" + std::to_string(row) + "&tileCol=" + std::to_string(col);
}

// Works out which tiles cover the view, then finds those the cache lacks. With a list they are
// only written down for finishDownloadCheck; without one they are asked for at once. It also
// leaves tiles, the anchor and walkCached behind, on which draw and getTileBounds rely.
void TosWmtsDB::getTiles(Tview& view, TStringList* download) {
  tiles.clear();
  // A locked level leaves zoomLevel as it stands. It indexes the level table, so it must stay
  // below the number of levels the current key allows.
  if (lockedZoomLevel == 0) zoomLevel = getLevel(view.mp());
  createLevelTable(*db, zoomLevel);
  const tilesRec& lv = a[static_cast<size_t>(zoomLevel)];
  wid = lv.width;
  // the walk goes on while the next column (row) is below the level's limit; cols and rows
  // hold the limits plus one
  const int colLimit = lv.cols - 1, rowLimit = lv.rows - 1;
  // Number of the column holding the view's left edge: with an origin of 0, tiles 1000 wide and an
  // edge at 2500, it is 2. A view that begins left of or above the grid starts at tile 0.
  int xi = std::max(0, static_cast<int>(std::trunc((view.leftx() - leftx) / wid)));
  int yi = std::max(0, static_cast<int>(std::trunc((topy - view.topy()) / wid)));
  double y = topy - yi * wid;
  int i = yi;
  // Both loops test at the end, so the list always holds at least the starting tile, even for a
  // view that lies outside the grid.
  while (true) {
    double x = leftx + xi * wid;
    int j = xi;
    while (true) {
      tiles.emplace_back(j, i);
      x += wid;
      if (!(x < view.rightx() && j + 1 < colLimit)) break;
      ++j;
    }
    y -= wid;
    if (!(view.bottomy() < y && i + 1 < rowLimit)) break;
    ++i;
  }
  // World position and number of the first tile walked. Every other tile's position is reckoned
  // from this pair by its distance in columns and rows.
  x0 = leftx + xi * wid;
  y0 = topy - yi * wid;
  x0i = xi;
  y0i = yi;
  int32_t lastCol = xi, lastRow = yi;
  for (const auto& t : tiles) {
    lastCol = std::max(lastCol, t.first);
    lastRow = std::max(lastRow, t.second);
  }
  walkCached = tilesIn(*db, zoomLevel, xi, yi, lastCol, lastRow);
  std::vector<std::pair<int32_t, int32_t>> missing;
  // With purge set, cached tiles count as missing too, and the same flag is passed on to the
  // fetcher.
  for (const auto& t : tiles)
    if (purge || !walkCached.count(t)) missing.push_back(t);
  if (missing.empty()) return;
  if (download) {
    // Each line reads "level,column,row" and carries its owner as a TObject pointer, the very type
    // finishDownloadCheck casts back to before it asks which kind of database it is.
    for (const auto& t : missing)
      download->add(std::to_string(zoomLevel) + "," + std::to_string(t.first) + "," + std::to_string(t.second),
                    static_cast<TObject*>(this));
    return;
  }
  log("OS needed: " + std::to_string(missing.size()));
  // asked for in the background; the view draws what the cache holds and again as they come
  for (const auto& t : missing) fetch->ask(TtileKey{zoomLevel, t.first, t.second}, purge);
}

void TosWmtsDB::askTile(int32_t level, int32_t col, int32_t row) { fetch->ask(TtileKey{level, col, row}); }

std::string TosWmtsDB::storeTile(const TtileKey& t, const std::string& bytes) {
  std::string kind = imageSignature(bytes.data(), bytes.size());
  // The URL asks for image/png, so anything else, such as an error text, is refused before it can
  // reach the cache.
  if (kind != "png") return "not a PNG picture";
  std::string why = checkFreshTile(bytes, kind, *bm);
  if (!why.empty()) return why;
  // Marks how far the work has got, so that the logged letter tells a failure in the delete (d),
  // in the insert (e) or after it (f).
  char step = 'd';
  // a statement the cache refuses is a failed step like one that throws: logged, and the tile
  // not counted as kept (else every redraw would fetch it again at once)
  auto failed = [&] {
    log(std::string("failed ") + step + " " + std::to_string(t.level) + " " + std::to_string(t.col) + " " +
        std::to_string(t.row));
    return std::string("failed ") + step;
  };
  try {
    createLevelTable(*db, t.level);
    // The level tables have no unique key on column and row, so the old tile is deleted before the
    // insert; otherwise a refetched tile would sit beside its predecessor.
    if (!dropTile(*db, t.level, t.col, t.row)) return failed();
    step = 'e';
    TMemoryStream mem;
    mem.write(bytes.data(), static_cast<int64_t>(bytes.size()));
    mem.position = 0;
    if (!db->ExecSQL("INSERT INTO \"" + std::to_string(t.level) + "\" (col, row, date, tile) VALUES (" +
                         std::to_string(t.col) + ", " + std::to_string(t.row) + ", " + std::to_string(julianDayNow()) +
                         ", ?)",
                     &mem))
      return failed();
    step = 'f';
    // Levels above 9 exist only with a premium key, and the callback runs only once the tile is in
    // the cache.
    if (fpremium && t.level > 9 && onPremium) onPremium(this);
  } catch (const std::exception&) {
    return failed();
  }
  return "";
}

void TosWmtsDB::DownloadCheck(Tview& view, TStringList& download) { getTiles(view, &download); }

// Blends each colour byte towards white by the share missing from 100. At an intensity of 60 a
// byte of 100 becomes 100 + 0.4 * 155 = 162; at 100 or more the picture is left alone. It changes
// bm in place, which does not add up because draw decodes every tile afresh.
void TosWmtsDB::fade() {
  if (fintensity >= 100) return;
  double f = 1 - fintensity / 100.0;
  for (int r = 0; r < bm->height(); ++r) {
    uint8_t* p = bm->scanLine(0) + static_cast<size_t>(r) * static_cast<size_t>(rowL);
    for (int i = 0; i < bm->width() * 3; ++i) p[i] = static_cast<uint8_t>(std::nearbyint(p[i] + f * (255 - p[i])));
  }
}

void TosWmtsDB::draw(Tview& view) {
  // Runs before the canvas is looked for, so missing tiles are asked for even when the view has
  // nothing to draw on.
  getTiles(view, nullptr);
  TCanvas* cv = viewCanvas(view);
  if (!cv) return;
  int saved = cv->saveDC();
  cv->intersectClipRect(view.box.left, view.box.top, view.box.right, view.box.bottom);
  // One transaction spans all the tile reads. It is ended below only if it was begun here.
  bool inTransaction = db->beginUpdate();
  for (const auto& t : tiles) {
    double left = x0 + (t.first - x0i) * wid, top = y0 - (t.second - y0i) * wid;
    int32_t sx1, sy1, sx2, sy2;
    view.screenXY(left, top, sx1, sy1);
    view.screenXY(left + wid, top - wid, sx2, sy2);
    // The set is consulted first, so only tiles known to be cached are read from the database.
    bool have = walkCached.count(t) && readTile(*db, zoomLevel, t.first, t.second, *mem);
    if (have && !decodeTile(*mem, *bm)) {
      // a stored tile that does not decode is dropped, so that it is fetched again, and is
      // drawn as missing: the picture left in bm is another tile's, which would show in its
      // place
      log("bad tile dropped " + std::to_string(zoomLevel) + " " + std::to_string(t.first) + " " + std::to_string(t.second));
      dropTile(*db, zoomLevel, t.first, t.second);
      fetch->ask(TtileKey{zoomLevel, t.first, t.second});
      have = false;
    }
    if (!have) {
      if (markMissing) {
        const TPoint q[4] = {{sx1, sy1}, {sx2, sy1}, {sx2, sy2}, {sx1, sy2}};
        drawMissing(*cv, q);
      }
      continue;
    }
    fade();
    cv->stretchDraw(TRect{sx1, sy1, sx2, sy2}, *bm, TRect{0, 0, 256, 256}, true);
  }
  if (inTransaction) db->endUpdate();
  if (withCredit) {
    cv->font.name = os->fontname();
    cv->font.setSize(os->fontsize(8.0));
    cv->setBkMode(TRANSPARENT);
    cv->setTextAlign(TA_LEFT | TA_BASELINE);
    int g4 = os->gp(4);
    cv->textOut(view.box.left + g4, view.box.bottom - g4, credit);
  }
  cv->restoreDC(saved);
}

// ================================================================ TwebTilesDb

TwebTilesDb::TwebTilesDb(const std::string& name, const std::string& paramstr, int32_t limit) {
  // The template's text decides the first format, 140 when it contains ".png" and 5 otherwise;
  // storeTile later sets it by the bytes received.
  int32_t fmt = paramstr.find(".png") != std::string::npos ? 140 : 5;
  // (set first: the fetcher names the service by the template's host)
  paramstring = paramstr;
  construct(name, "", "", fmt);
  // Has to follow construct, which sets the limit to 19 itself. A limit of 0 asks for that same
  // default.
  zoomLimit = limit == 0 ? 19 : limit;
  std::string agency = openMapXyzTemplate();
  if (paramstr == agency || paramstr == "https://api.os.uk/maps/raster/v1/zxy/Road_3857/{z}/{x}/{y}.png?key=") {
    // The agency's template ends in an empty key parameter, which is filled in here. The fetcher
    // already exists by now but still gets the completed template, since urlAt reads paramstring
    // at each request. The limit of 16 replaces whatever the caller passed.
    paramstring = paramstr + tileKeySetting();
    zoomLimit = 16;
  }
}

TwebTilesDb::TwebTilesDb(const std::string& name, const std::string& servername, const std::string& sfx, int32_t fmt) {
  construct(name, servername, sfx, fmt);
}

void TwebTilesDb::construct(const std::string& name, const std::string& servername, const std::string& sfx, int32_t fmt) {
  db = std::make_unique<TliteDB>();
  // Taken once, at opening: it is the date given to stored tiles and the day from which their age
  // is measured.
  day = julianDayNow();
  fname = openDb(*db, safeCacheName(name) + ".db");
  db->ExecSQL("CREATE TABLE IF NOT EXISTS \"settings\" (\"group\" TEXT, \"key\" TEXT, \"value\" TEXT, \"blob\" BLOB)");
  std::string v = db->getstr("SELECT value FROM \"settings\" WHERE \"group\" = 'tiles' AND \"key\" = 'max age'");
  if (v.empty()) {
    db->ExecSQL("INSERT INTO \"settings\" (\"group\", \"key\", \"value\") VALUES ('tiles', 'max age', '1000')");
    v = "1000";
  }
  // Tiles older than the maximum age are deleted on opening: with day 2460000 and an age of 1000,
  // those dated before 2459000 go. An age of zero or less keeps everything.
  fmaxAge = Tos::StrToInt(v);
  if (fmaxAge > 0)
    for (int t = 1; t <= 20; ++t)
      if (db->tableExists(std::to_string(t)))
        db->ExecSQL("DELETE FROM \"" + std::to_string(t) + "\" WHERE date < " + std::to_string(day - fmaxAge));
  serverName = servername;
  suffix = sfx;
  setname = name;
  colFirst = true;
  // Creates the table for level 0, so the database must be open by this point.
  setZoom(0);
  LL = std::make_unique<TlatLong2>();
  LL->setProj(69);
  zoomLimit = 19;
  tile = std::make_unique<TDIBSection>(256, 256);
  format = fmt;
  tri = std::make_unique<TbmTriangle2>();
  mem = std::make_unique<TMemoryStream>();
  fetch = std::make_unique<TtileFetch>(
      setname + " (" + hostOf(servername.empty() ? paramstring : servername) + ")",
      [this](const TtileKey& t) { return urlAt(t.level, t.col, t.row); },
      [this](const TtileKey& t, const std::string& bytes) { return storeTile(t, bytes); });
}

TwebTilesDb::~TwebTilesDb() = default;

// A zoom level divides the square from -w to w into 2 to the power of z tiles each way: at zoom 3
// there are 8, each w / 4 wide. The level's table is created here, so that it exists before the
// level is read.
void TwebTilesDb::setZoom(int32_t z) {
  fzoom = z;
  rows = 1 << fzoom;
  wid = 2 * w / rows;
  createLevelTable(*db, fzoom);
}

// Only the setting changes here. Old tiles are deleted in construct, so the new age takes effect
// when the cache is next opened.
void TwebTilesDb::setMaxAge(int32_t days) {
  fmaxAge = days;
  db->ExecSQLwith("UPDATE \"settings\" SET \"value\" = ? WHERE \"group\" = 'tiles' AND \"key\" = 'max age'",
                  {std::to_string(days)});
}

// Finds the deepest zoom whose pixels are still larger than the view's. If a were 1024 at zoom 0
// and mp 300, 512 would raise z to 1 and 256 would end the loop, giving 1. A view at least as
// coarse as zoom 0 gets 0, and zoomLimit caps the other end.
int32_t TwebTilesDb::getZoom(double mp) const {
  double a = 2 * w / 256;
  int32_t z = 0;
  while (z < zoomLimit && mp < a) {
    a /= 2;
    if (mp < a) ++z;
  }
  return z;
}

// The grid starts at its top left corner, (-w, w), so y is subtracted from w. At zoom 3 the
// projected point (0, 0) falls into column 4, row 4. Uses the tile width of the last setZoom.
bool TwebTilesDb::getTile(double lon, double lat, int32_t& col, int32_t& row) {
  double x = 0, y = 0;
  LL->getXY(lon, lat, x, y);
  col = static_cast<int32_t>(std::trunc((x + w) / wid));
  row = static_cast<int32_t>(std::trunc((w - y) / wid));
  return true;
}

bool TwebTilesDb::getTileCorners(int32_t col, int32_t row, double lon[4], double lat[4]) {
  // The corners run top left, top right, bottom right, bottom left. tileScreenCorners and Draw
  // depend on this order.
  const int dc[4] = {0, 1, 1, 0}, dr[4] = {0, 0, 1, 1};
  for (int k = 0; k < 4; ++k) {
    double x = (col + dc[k]) * wid - w, y = w - (row + dr[k]) * wid;
    if (!LL->getLL(x, y, lon[k], lat[k])) return false;
  }
  return true;
}

// Carries each corner from the tiles' projection through longitude and latitude into the view's,
// then to pixels. The four points therefore need not form an upright rectangle.
bool TwebTilesDb::tileScreenCorners(Tview& view, TlatLong2& target, int32_t col, int32_t row, double x[4], double y[4]) {
  double lon[4], lat[4];
  if (!getTileCorners(col, row, lon, lat)) return false;
  for (int k = 0; k < 4; ++k) {
    double gx = 0, gy = 0;
    target.getXY(lon[k], lat[k], gx, gy);
    int32_t xi = 0, yi = 0;
    view.screenXY(gx, gy, xi, yi);
    x[k] = xi;
    y[k] = yi;
  }
  return true;
}

std::string TwebTilesDb::getUrl(int32_t col, int32_t row) {
  std::string url = urlAt(fzoom, col, row);
  if (!paramstring.empty()) format = url.find(".png") != std::string::npos ? 140 : 5;
  return url;
}

// Fills in the template, with placeholders in either case or in angle brackets, or without a
// template joins server, zoom, column, row and suffix. The zoom is a parameter because a
// background request may still be waiting after fzoom has changed.
std::string TwebTilesDb::urlAt(int32_t zoom, int32_t col, int32_t row) {
  std::string z = std::to_string(zoom), c = std::to_string(col), r = std::to_string(row);
  std::string url;
  if (!paramstring.empty()) {
    url = paramstring;
    replaceAll(url, "{Z}", z);
    replaceAll(url, "{z}", z);
    replaceAll(url, "{X}", c);
    replaceAll(url, "{x}", c);
    replaceAll(url, "{Y}", r);
    replaceAll(url, "{y}", r);
    replaceAll(url, "<x>", c);
    replaceAll(url, "<y>", r);
    replaceAll(url, "<z>", z);
  } else {
    url = serverName + z + "/" + (colFirst ? c + "/" + r : r + "/" + c) + suffix;
  }
  return url;
}

bool TwebTilesDb::TileExists(int32_t zoom, int32_t col, int32_t row) { return hasTile(*db, zoom, col, row); }

bool TwebTilesDb::getTileMem(int32_t zoom, int32_t col, int32_t row, TMemoryStream& mem) {
  return readTile(*db, zoom, col, row, mem);
}

void TwebTilesDb::askTile(int32_t zoom, int32_t col, int32_t row) { fetch->ask(TtileKey{zoom, col, row}); }

std::string TwebTilesDb::storeTile(const TtileKey& t, const std::string& bytes) {
  std::string kind = imageSignature(bytes.data(), bytes.size());
  if (kind != "png" && kind != "jpg") log("failed " + std::to_string(t.col) + " " + std::to_string(t.row));
  std::string why = checkFreshTile(bytes, kind, *tile);
  if (!why.empty()) return why;
  // The format follows the signature of the bytes, not the ending in the URL, as a service may
  // answer with the other kind.
  format = kind == "png" ? 140 : 5;
  try {
    createLevelTable(*db, t.level);
    TMemoryStream mem;
    mem.write(bytes.data(), static_cast<int64_t>(bytes.size()));
    mem.position = 0;
    // a statement the cache refuses fails like one that throws: the tile is not counted as kept
    if (!db->ExecSQL("INSERT INTO \"" + std::to_string(t.level) + "\" (col, row, date, tile) VALUES (" +
                         std::to_string(t.col) + ", " + std::to_string(t.row) + ", " + std::to_string(day) + ", ?)",
                     &mem))
      throw std::runtime_error("refused");
  } catch (const std::exception&) {
    log("saveas");
    return "saveas";
  }
  return "";
}

// Converts the view's corners to longitude and latitude, picks the zoom and returns the block of
// tiles around them. The range is only to be used when the result is true.
bool TwebTilesDb::viewRange(Tview& view, TlatLong2& target, bool switchNonOSTN, int32_t& c1, int32_t& r1, int32_t& c2,
                            int32_t& r2) {
  const double vx[4] = {view.leftx(), view.rightx(), view.rightx(), view.leftx()};
  const double vy[4] = {view.topy(), view.topy(), view.bottomy(), view.bottomy()};
  double lon[4], lat[4];
  if (switchNonOSTN) target.acceptNonOSTN = true;
  bool ok = true;
  for (int k = 0; k < 4 && ok; ++k) ok = target.getLL(vx[k], vy[k], lon[k], lat[k]);
  // Switched off before the early return below, so that a failed conversion does not leave it on.
  if (switchNonOSTN) target.acceptNonOSTN = false;
  if (!ok) {
    log("webtiles not valid");
    return false;
  }
  // A lock holds only once a zoom other than 0 is set; until then the scale of the view still
  // decides. The zoom has to be settled before getTile, which divides by its tile width.
  if (!(lockZoomLevel && fzoom != 0)) setZoom(getZoom(view.mp()));
  getTile(lon[0], lat[0], c1, r1);
  c2 = c1;
  r2 = r1;
  if (lon[0] == 0) return false;
  // The view's edges may run at an angle to the tile grid, so no two corners are sure to hold the
  // extremes and all four widen the range.
  for (int k = 1; k < 4; ++k) {
    int32_t c, r;
    getTile(lon[k], lat[k], c, r);
    c1 = std::min(c1, c);
    c2 = std::max(c2, c);
    r1 = std::min(r1, r);
    r2 = std::max(r2, r);
  }
  return true;
}

void TwebTilesDb::DownloadCheck(Tview& view, TStringList& download, TlatLong2& target) {
  int32_t c1, r1, c2, r2;
  if (!viewRange(view, target, false, c1, r1, c2, r2)) return;
  for (int32_t r = r1; r <= r2; ++r)
    for (int32_t c = c1; c <= c2; ++c)
      if (!TileExists(fzoom, c, r))
        download.add(std::to_string(fzoom) + "," + std::to_string(c) + "," + std::to_string(r), static_cast<TObject*>(this));
}

void TwebTilesDb::Draw(Tview& view, TlatLong2& target) {
  setproc("Draw");
  auto gdi = std::make_unique<TbmTriangle>();
  seterr("a");
  int32_t c1, r1, c2, r2;
  seterr("b");
  if (!viewRange(view, target, true, c1, r1, c2, r2)) {
    setproc("");
    return;
  }
  seterr("c");
  std::set<std::pair<int32_t, int32_t>> cached = tilesIn(*db, fzoom, c1, r1, c2, r2);
  std::vector<std::pair<int32_t, int32_t>> missing;
  for (int32_t r = r1; r <= r2; ++r)
    for (int32_t c = c1; c <= c2; ++c)
      if (!cached.count({c, r})) missing.emplace_back(c, r);
  log("needed " + std::to_string(missing.size()) + "  rows*cols=" + std::to_string((r2 - r1 + 1) * (c2 - c1 + 1)));
  seterr("d");
  // asked for in the background; the view draws what the cache holds and again as they come
  for (size_t i = 0; i < missing.size(); ++i) {
    seterr("e " + std::to_string(i));
    fetch->ask(TtileKey{fzoom, missing[i].first, missing[i].second});
  }
  seterr("f");
  TCanvas* cv = viewCanvas(view);
  // one read transaction for the whole view instead of one per tile
  bool inTransaction = db->beginUpdate();
  // Rounds to the nearest pixel, so neighbouring tiles that share a corner meet at the same point.
  auto pt = [](double a, double b) {
    return TPoint{static_cast<int32_t>(std::nearbyint(a)), static_cast<int32_t>(std::nearbyint(b))};
  };
  for (int32_t r = r1; r <= r2; ++r)
    for (int32_t c = c1; c <= c2; ++c) {
      const std::string at = std::to_string(c) + " " + std::to_string(r);
      seterr("g " + at);
      bool have = cached.count({c, r}) && getTileMem(fzoom, c, r, *mem);
      if (have && !decodeTile(*mem, *tile)) {
        // a stored tile that does not decode is dropped and fetched again, and drawn as
        // missing: the picture left in tile is another tile's
        dropTile(*db, fzoom, c, r);
        fetch->ask(TtileKey{fzoom, c, r});
        have = false;
      }
      double x[4], y[4];
      // A tile with a corner that cannot be converted to longitude and latitude has no place on
      // the screen and is left out.
      if (!tileScreenCorners(view, target, c, r, x, y)) continue;
      if (!have) {
        // No frame is drawn while onPixel is set, since the pixels then go to that handler and not
        // to the canvas.
        if (markMissing && !onPixel && cv) {
          const TPoint q[4] = {pt(x[0], y[0]), pt(x[1], y[1]), pt(x[2], y[2]), pt(x[3], y[3])};
          int saved = cv->saveDC();
          cv->intersectClipRect(view.box.left, view.box.top, view.box.right, view.box.bottom);
          drawMissing(*cv, q);
          cv->restoreDC(saved);
        }
        continue;
      }
      seterr("h " + at);
      if (highQuality) {
        // tri outlives this call, so the pointer to the view's box is cleared again after the
        // drawing.
        tri->clipBox = &view.box;
        tri->setBM(tile.get());
        tri->onPixel = onPixel;
        if (onPixel) tri->Draw(x[0], y[0], x[1], y[1], x[2], y[2], x[3], y[3]);
        else if (view.fbm24) tri->Draw(*view.fbm24, x[0], y[0], x[1], y[1], x[2], y[2], x[3], y[3]);
        else if (view.fbm) tri->Draw(*view.fbm, x[0], y[0], x[1], y[1], x[2], y[2], x[3], y[3]);
        else if (cv) tri->Draw(*cv, view.box, x[0], y[0], x[1], y[1], x[2], y[2], x[3], y[3]);
        tri->clipBox = nullptr;
      } else if (cv) {
        TquadPoint q;
        // The quadrilateral begins at the bottom left corner and goes on clockwise, so the
        // corners, numbered from the top left, are shifted by one place.
        q.p[0] = pt(x[3], y[3]);
        q.p[1] = pt(x[0], y[0]);
        q.p[2] = pt(x[1], y[1]);
        q.p[3] = pt(x[2], y[2]);
        gdi->drawRect(*tile, *cv, TRect{0, 0, 256, 256}, q);
      }
    }
  if (inTransaction) db->endUpdate();
  setproc("");
}

// ================================================================ TwebTilesMan

TwebTilesMan::TwebTilesMan() : download(std::make_unique<TStringList>()) {}
TwebTilesMan::~TwebTilesMan() = default;

void TwebTilesMan::askAgain() { askTileServicesAgain(); }

// Names are compared without regard to case, and a name already known returns its existing
// database with the template and limit it was made with. The pointer stays good as the list grows,
// because each database is held by its own unique_ptr.
TwebTilesDb* TwebTilesMan::FindOrAdd(const std::string& name, const std::string& paramstr, int32_t zoomLimit) {
  for (auto& n : names)
    if (lower(n.first) == lower(name)) return n.second.get();
  names.emplace_back(name, std::make_unique<TwebTilesDb>(name, paramstr, zoomLimit));
  return names.back().second.get();
}

TwebTilesDb* TwebTilesMan::FindOrAdd(const std::string& name, const std::string& servername, const std::string& sfx,
                                     int32_t format) {
  // Searches the same list as the other overload, so a name belongs to one database however it was
  // first described.
  for (auto& n : names)
    if (lower(n.first) == lower(name)) return n.second.get();
  names.emplace_back(name, std::make_unique<TwebTilesDb>(name, servername, sfx, format));
  return names.back().second.get();
}

TwebTilesDb* TwebTilesMan::OSMmap() { return FindOrAdd("osm", osmHost() + "/{Z}/{X}/{Y}.png", 19); }

TosWmtsDB* TwebTilesMan::OpenMap() {
  if (!fOpenMap) fOpenMap = std::make_unique<TosWmtsDB>();
  return fOpenMap.get();
}

// Empties the list before the views add to it through their DownloadCheck calls;
// finishDownloadCheck then sends off what was gathered. The list holds plain pointers, so the
// databases must live until then.
void TwebTilesMan::startDownloadCheck() { download->clear(); }

void TwebTilesMan::finishDownloadCheck() {
  int n = download->count();
  log("finishDownloadCheck: " + std::to_string(n));
  // the tiles are asked for in the background: the views draw what the cache holds now and
  // the tiles as they come; a tile listed by several views is asked for once
  for (int i = 0; i < n; ++i) {
    try {
      std::string line = (*download)[i];
      // The three calls take the fields in the order DownloadCheck wrote them: zoom, column, row.
      // A field that is no number makes stoi throw, which skips that line alone.
      int32_t z = std::stoi(Tos::GetnextEx(line, ',', true));
      int32_t c = std::stoi(Tos::GetnextEx(line, ',', true));
      int32_t r = std::stoi(Tos::GetnextEx(line, ',', true));
      auto* ob = static_cast<TObject*>(download->objects(i));
      // The owner's real type decides which database is asked; an agency database is accepted only
      // if it is the one this manager owns.
      if (auto* xyz = dynamic_cast<TwebTilesDb*>(ob)) xyz->askTile(z, c, r);
      else if (auto* wmts = dynamic_cast<TosWmtsDB*>(ob); wmts && wmts == fOpenMap.get()) wmts->askTile(z, c, r);
    } catch (const std::exception&) {
      // one bad line does not stop the others
    }
  }
  download->clear();
}

// Accepts a template that starts with "http" in lower case, which covers https too, has all three
// placeholders in braces in either case, and names a .jpg or .png picture.
bool ValidWMTS(const std::string& s) {
  if (s.rfind("http", 0) != 0) return false;
  std::string l = lower(s);
  return l.find("{x}") != std::string::npos && l.find("{y}") != std::string::npos && l.find("{z}") != std::string::npos &&
         (l.find(".jpg") != std::string::npos || l.find(".png") != std::string::npos);
}

TwebTilesMan& webTilesMan() {
  if (!fWebTilesMan) fWebTilesMan = std::make_unique<TwebTilesMan>();
  return *fWebTilesMan;
}

// The order matters: the fetchers' callbacks point into the databases the manager owns, so the
// transfers end before it is destroyed.
void releaseWebTiles() {
  // answers still under way find nobody to hand their tiles to
  httpFetchStop();
  forgetWmsServices();
  fWebTilesMan.reset();
  forcedDir.clear();
}
