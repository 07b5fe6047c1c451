#include "basemap/r_Http.h"
#include "basemap/r_download.h"
#include "coords/r_ll.h"
#include "geometry/r_base_view.h"
#include "loopback_server.h"
#include "platform/p_canvas.h"
#include "platform/p_files.h"
#include "platform/p_imageio.h"
#include "platform/p_strings.h"
#include "platform/p_fetch.h"
#include "raster/r_base_bitmap.h"
#include "services/r_base_ini.h"
#include "services/r_base_stream.h"
#include "storage/r_sqlite.h"
#include "basemap_fixture.h"

#include <gtest/gtest.h>

#include <atomic>
#include <set>
#include <cmath>
#include <vector>

namespace {

std::string solidImage(TColor colour, const std::string& format) {
  TDIBSection d(256, 256);
  d.fill(colour);
  TempFolder t;
  std::string f = t.file("x." + format);
  EXPECT_TRUE(encodeImage(d, f, format));
  std::string bytes;
  readFileBytes(f, bytes);
  return bytes;
}

class Tiles : public BasemapTest {
protected:
  void pointServicesAt(const TloopbackServer& s) { settings().writestring("services", "map host", s.host()); }
  // a national-grid view of 200 × 150 pixels drawing into its own buffer
  struct View {
    Tbm24 bm;
    Tview v;
    View(double cx, double cy, double mp) {
      bm.setsize(200, 150);
      bm.fillAll(Tbgr{255, 255, 255});
      v.fbm24 = &bm;
      v.canvas = &bm.cv();
      v.box = TRect{0, 0, 200, 150};
      v.centrex = cx;
      v.centrey = cy;
      v.setmp(mp);
    }
    Tbgr at(int x, int y) {
      Tbgr c;
      bm.getPixel(x, y, c);
      return c;
    }
    int count(TColor c) {
      int n = 0;
      for (int y = 0; y < bm.height(); ++y)
        for (int x = 0; x < bm.width(); ++x)
          if (colouri(at(x, y)) == c) ++n;
      return n;
    }
  };
};

}  // namespace

TEST_F(Tiles, NationalGridLevelsAndWalk) {
  TosWmtsDB free;
  EXPECT_EQ(free.getLevel(5), 8);
  EXPECT_EQ(free.getLevel(0.05), 9);
  EXPECT_EQ(free.levels(), 10);
  EXPECT_FALSE(free.premium());
  EXPECT_EQ(free.key(), "Vq7TnW2pLc9RxZb4Hs8MdJ6yKe3GfA5u");
  TosWmtsDB keyed("mine");
  EXPECT_EQ(keyed.getLevel(0.05), 13);
  EXPECT_TRUE(keyed.premium());
  // a view north-west of the origin starts at column 0 and row 0
  TStringList list;
  View west(-300000, 1500000, 900);
  free.DownloadCheck(west.v, list);
  ASSERT_FALSE(free.tiles.empty());
  EXPECT_EQ(free.tiles.front(), (std::pair<int32_t, int32_t>{0, 0}));
  EXPECT_EQ(list.count(), static_cast<int>(free.tiles.size()));
  EXPECT_EQ(list[0], "0,0,0");
  EXPECT_EQ(free.getNearestMp(5), 3.5);
  EXPECT_EQ(free.getNearestMp(900), 896);
  // the world box of a walked tile: left, top, right, bottom
  double x1 = 0, y1 = 0, x2 = 0, y2 = 0;
  free.getTileBounds(0, x1, y1, x2, y2);
  EXPECT_EQ(x1, free.leftx);
  EXPECT_EQ(y1, free.topy);
  EXPECT_EQ(x2, free.leftx + 229376);
  EXPECT_EQ(y2, free.topy - 229376);
  // a view past the whole tile matrix walks columns and rows while the next one is below the
  // level's limits (4 and 6 at level 0)
  View all(300000, 700000, 12000);
  free.DownloadCheck(all.v, list);
  EXPECT_EQ(free.tiles.size(), 24u);
  EXPECT_EQ(free.tiles.back(), (std::pair<int32_t, int32_t>{3, 5}));
}

TEST_F(Tiles, NationalGridTilesComeInTheBackgroundOnceEach) {
  std::string png = solidImage(RGB(200, 0, 0), "png");
  TloopbackServer server([&](TloopbackConnection& c) { c.reply(200, png, "image/png"); });
  pointServicesAt(server);
  int told = 0;
  int listener = addTileListener([&] { ++told; });
  TosWmtsDB client;
  View view(400000, 300000, 10);
  client.draw(view.v);
  // drawn at once without the tiles: each is marked missing and asked for in the background
  EXPECT_NE(view.at(100, 75).red, 200);
  EXPECT_GT(view.count(missingTileColour), 0);
  // the run log says how many the view needs, in a line of its own
  EXPECT_NE(logText().find(" OS needed: " + std::to_string(client.tiles.size()) + "\r"), std::string::npos) << logText();
  awaitFetches();
  waitFor([&] { return told > 0; });
  EXPECT_EQ(told, 1) << "a run of tiles is announced once";
  int first = server.requests();
  EXPECT_EQ(first, static_cast<int>(client.tiles.size()));
  EXPECT_NE(server.paths()[0].find("key=Vq7TnW2pLc9RxZb4Hs8MdJ6yKe3GfA5u"), std::string::npos);
  View again(400000, 300000, 10);
  client.draw(again.v);
  Tbgr mid = again.at(100, 75);
  EXPECT_EQ(mid.red, 200);
  EXPECT_EQ(mid.blue, 0);
  // everything cached: no network access, nothing more to fetch
  awaitFetches();
  EXPECT_EQ(server.requests(), first);
  TStringList list;
  client.DownloadCheck(again.v, list);
  EXPECT_EQ(list.count(), 0);
  removeTileListener(listener);
}

TEST_F(Tiles, BadAnswersLeaveTheTileMissingAndNothingKept) {
  // an error page, a page that calls itself a tile, a cut-off picture, a picture of the wrong
  // size and an answer slower than the fetch waits
  std::string png = solidImage(RGB(200, 0, 0), "png");
  std::string small;
  {
    TDIBSection d(128, 128);
    d.fill(RGB(200, 0, 0));
    ASSERT_TRUE(encodeImageToBytes(d, "png", small));
  }
  enum Mode { errorPage, htmlTile, truncated, wrongSize, slow };
  std::atomic<int> mode{errorPage};
  TloopbackServer server([&](TloopbackConnection& c) {
    switch (mode.load()) {
      case errorPage: c.reply(500, "<html>busy</html>", "text/html"); break;
      case htmlTile: c.reply(200, "<html>not a tile</html>", "image/png"); break;
      case truncated: c.reply(200, png.substr(0, png.size() / 2), "image/png"); break;
      case wrongSize: c.reply(200, small, "image/png"); break;
      case slow:
        c.send("HTTP/1.1 200 X\r\nContent-Type: image/png\r\nContent-Length: " + std::to_string(png.size()) + "\r\n\r\n");
        TloopbackConnection::pause(800);
        c.send(png);
        break;
    }
  });
  pointServicesAt(server);
  tileFetchTiming().timeoutMs = 300;
  // a view in the middle of one tile of level 8: one request for each kind of answer
  const double cx = -238375.0000149319 + 712.5 * 896, cy = 1376256.0000176653 - 1201.5 * 896;
  for (int m : {errorPage, htmlTile, truncated, wrongSize, slow}) {
    mode = m;
    TosWmtsDB client;
    View view(cx, cy, 4);
    client.draw(view.v);
    // the draw did not wait: the answers are still to come
    EXPECT_GT(httpFetchesPending(), 0) << m;
    awaitFetches(10000);
    EXPECT_EQ(client.database().GetRowCount(std::to_string(client.zoomLevel)), 0) << m;
    EXPECT_EQ(server.requests(), m + 1);
    View again(cx, cy, 4);
    int before = server.requests();
    client.draw(again.v);
    ASSERT_EQ(client.tiles.size(), 1u);
    EXPECT_EQ(again.at(30, 20).red, 255) << m;
    EXPECT_GT(again.count(missingTileColour), 0) << m;
    // a refused tile is not asked again before its back-off
    awaitFetches();
    EXPECT_EQ(server.requests(), before) << m;
  }
  std::string text = logText();
  EXPECT_NE(text.find("tile service 127.0.0.1:" + std::to_string(server.port())), std::string::npos) << text;
  EXPECT_NE(text.find("status 500"), std::string::npos);
  EXPECT_NE(text.find("a picture of 128 x 128 pixels"), std::string::npos);
}

TEST_F(Tiles, UnreachableServiceIsToldOnceAndAskedAgainAfterItsBackOff) {
  std::string png = solidImage(RGB(200, 0, 0), "png");
  std::atomic<bool> answer{false};
  // a server that hangs up without a word stands for one that cannot be reached
  TloopbackServer server([&](TloopbackConnection& c) {
    if (answer) c.reply(200, png, "image/png");
  });
  pointServicesAt(server);
  // the back-off is ended by setting it to nothing, not by waiting it out, so that a slow
  // machine cannot run out the back-off during the draws that must ask nothing
  tileFetchTiming().serviceBackOffMs = 60000;
  std::vector<std::string> notices;
  onTileServiceNotice = [&](const std::string& text) { notices.push_back(text); };
  TosWmtsDB client;
  View view(400000, 300000, 10);
  client.draw(view.v);
  awaitFetches();
  int asked = server.requests();
  EXPECT_GE(asked, 1);
  EXPECT_FALSE(client.fetcher().reachable());
  waitFor([&] { return !notices.empty(); });
  ASSERT_EQ(notices.size(), 1u);
  EXPECT_NE(notices[0].find("127.0.0.1:" + std::to_string(server.port())), std::string::npos) << notices[0];
  // draws within the back-off (a resize, a pan) ask nothing
  for (int w : {180, 160}) {
    View resized(400000, 300000, 10);
    resized.v.box = TRect{0, 0, w, 150};
    client.draw(resized.v);
    EXPECT_GT(resized.count(missingTileColour), 0);
  }
  awaitFetches();
  EXPECT_EQ(server.requests(), asked);
  // after the back-off the next draw asks again, and the tiles come
  answer = true;
  EXPECT_FALSE(client.fetcher().reachable());
  tileFetchTiming().serviceBackOffMs = 0;
  EXPECT_TRUE(client.fetcher().reachable());
  client.draw(view.v);
  awaitFetches();
  EXPECT_GT(server.requests(), asked);
  client.draw(view.v);
  awaitFetches();
  View filled(400000, 300000, 10);
  client.draw(filled.v);
  EXPECT_EQ(filled.at(100, 75).red, 200);
  EXPECT_EQ(notices.size(), 1u) << "the user is told once";
}

TEST_F(Tiles, AskingAgainForgetsTheBackOff) {
  std::atomic<bool> answer{false};
  std::string png = solidImage(RGB(0, 200, 0), "png");
  TloopbackServer server([&](TloopbackConnection& c) {
    if (answer) c.reply(200, png, "image/png");
  });
  pointServicesAt(server);
  TosWmtsDB client;
  View view(400000, 300000, 10);
  client.draw(view.v);
  awaitFetches();
  ASSERT_FALSE(client.fetcher().reachable());
  answer = true;
  webTilesMan().askAgain();
  client.draw(view.v);
  awaitFetches();
  View filled(400000, 300000, 10);
  client.draw(filled.v);
  EXPECT_EQ(filled.at(100, 75).green, 200);
}

namespace {
// level 8 of the national grid: 896 m a tile, 4 m a pixel leaves a view of 200 pixels two
// tiles wide when centred on the edge between columns 712 and 713 of row 1201
const double gridLeft = -238375.0000149319, gridTop = 1376256.0000176653;

void cacheTile(TosWmtsDB& client, int level, int32_t col, int32_t row, const std::string& bytes) {
  TliteDB& db = client.database();
  const std::string t = "\"" + std::to_string(level) + "\"";
  db.ExecSQL("CREATE TABLE IF NOT EXISTS " + t + " (col INTEGER, row INTEGER, date INTEGER, tile BLOB)");
  TMemoryStream m;
  m.write(bytes.data(), static_cast<int64_t>(bytes.size()));
  m.position = 0;
  ASSERT_TRUE(db.ExecSQL("INSERT INTO " + t + " VALUES (" + std::to_string(col) + ", " + std::to_string(row) + ", 0, ?)", &m));
}
}  // namespace

// A stored tile that does not decode (or holds no bytes) is not drawn as the picture decoded
// before it: it is drawn as missing, dropped and fetched again.
TEST_F(Tiles, StoredTilesThatDoNotDecodeAreFetchedAgainNotDrawnAsTheTileBefore) {
  std::string red = solidImage(RGB(200, 0, 0), "png"), green = solidImage(RGB(0, 200, 0), "png");
  TloopbackServer server([&](TloopbackConnection& c) { c.reply(200, green, "image/png"); });
  pointServicesAt(server);
  int asked = 0;
  for (const std::string& bad : {std::string("not a picture"), std::string()}) {
    forcedDir = data->path() + "tiles" + std::to_string(asked) + "/";
    TosWmtsDB client;
    cacheTile(client, 8, 712, 1201, red);
    cacheTile(client, 8, 713, 1201, bad);
    View view(gridLeft + 713 * 896, gridTop - 1201.5 * 896, 4);
    client.draw(view.v);
    ASSERT_EQ(client.tiles.size(), 2u);
    EXPECT_EQ(view.at(30, 75).red, 200) << bad;
    Tbgr right = view.at(170, 75);
    EXPECT_EQ(right.red, 255) << bad;
    EXPECT_EQ(right.green, 255) << bad;
    awaitFetches();
    EXPECT_EQ(server.requests(), ++asked) << bad;
    View fetched(gridLeft + 713 * 896, gridTop - 1201.5 * 896, 4);
    client.draw(fetched.v);
    EXPECT_EQ(fetched.at(170, 75).green, 200) << bad;
    EXPECT_EQ(fetched.at(30, 75).red, 200) << bad;
  }
}

// The intensity lightens each tile towards white; the credit line is written at the view's
// bottom left only when asked for.
TEST_F(Tiles, IntensityFadesTilesAndTheCreditIsWrittenWhenAsked) {
  TosWmtsDB client;
  cacheTile(client, 8, 712, 1201, solidImage(RGB(200, 0, 0), "png"));
  client.setIntensity(50);
  int inked[2] = {0, 0};
  for (bool credit : {false, true}) {
    client.withCredit = credit;
    View view(gridLeft + 712.5 * 896, gridTop - 1201.5 * 896, 4);
    client.draw(view.v);
    Tbgr mid = view.at(100, 75);
    EXPECT_EQ(mid.red, 228);
    EXPECT_EQ(mid.green, 128);
    EXPECT_EQ(mid.blue, 128);
    for (int y = 120; y < 150; ++y)
      for (int x = 0; x < 150; ++x)
        if (colouri(view.at(x, y)) != RGB(228, 128, 128)) ++inked[credit];
  }
  EXPECT_EQ(inked[0], 0);
  EXPECT_GT(inked[1], 0);
  EXPECT_NE(client.credit.find("Contains OS data \xC2\xA9 Crown copyright and database right ("), std::string::npos);
}

// With purge every tile of the view is fetched again although cached, but once only: the
// tiles that come redraw the view, which must not fetch them again.
TEST_F(Tiles, PurgeFetchesTheViewsCachedTilesAgainOnce) {
  std::string png = solidImage(RGB(0, 200, 0), "png");
  TloopbackServer server([&](TloopbackConnection& c) { c.reply(200, png, "image/png"); });
  pointServicesAt(server);
  TosWmtsDB client;
  cacheTile(client, 8, 712, 1201, solidImage(RGB(200, 0, 0), "png"));
  client.purge = true;
  for (int i = 0; i < 3; ++i) {
    View view(gridLeft + 712.5 * 896, gridTop - 1201.5 * 896, 4);
    client.draw(view.v);
    awaitFetches();
  }
  EXPECT_EQ(server.requests(), 1);
  View view(gridLeft + 712.5 * 896, gridTop - 1201.5 * 896, 4);
  client.draw(view.v);
  EXPECT_EQ(view.at(100, 75).green, 200);
  EXPECT_EQ(client.database().GetRowCount("8"), 1);
}

// A tile the cache refuses to store is logged with the step that failed and counted as a failed
// fetch: it is not fetched again at once with each redraw.
TEST_F(Tiles, ATileTheCacheRefusesIsLoggedAndNotFetchedAgainAtOnce) {
  std::string png = solidImage(RGB(200, 0, 0), "png");
  TloopbackServer server([&](TloopbackConnection& c) { c.reply(200, png, "image/png"); });
  pointServicesAt(server);
  int boxes = 0;
  onMessageBox = [&](Tyo*, const std::string&) { return ++boxes, 0; };
  struct Reset {
    ~Reset() { onMessageBox = nullptr; }
  } reset;
  TosWmtsDB client;
  cacheTile(client, 8, 0, 0, png);
  client.database().ExecSQL("CREATE TRIGGER refuse BEFORE INSERT ON \"8\" BEGIN SELECT RAISE(ABORT, 'full'); END");
  for (int i = 0; i < 3; ++i) {
    View view(gridLeft + 712.5 * 896, gridTop - 1201.5 * 896, 4);
    client.draw(view.v);
    awaitFetches();
  }
  EXPECT_EQ(server.requests(), 1);
  EXPECT_EQ(client.database().GetRowCount("8", "col = 712"), 0);
  const std::string text = logText();
  EXPECT_NE(text.find("failed e 8 712 1201"), std::string::npos) << text;
  EXPECT_NE(text.find("tile 8 712 1201 not kept: failed e"), std::string::npos) << text;
}

// Premium levels: stored tiles call onPremium, a new client starts with them cleared, and a
// locked level the free matrix lacks is held to its finest level.
TEST_F(Tiles, PremiumLevels) {
  std::string png = solidImage(RGB(200, 0, 0), "png");
  TloopbackServer server([&](TloopbackConnection& c) { c.reply(200, png, "image/png"); });
  pointServicesAt(server);
  int premiumCalls = 0;
  {
    TosWmtsDB keyed("mine");
    keyed.onPremium = [&](TObject* sender) {
      EXPECT_EQ(sender, static_cast<TObject*>(&keyed));
      ++premiumCalls;
    };
    View view(400000, 300000, 0.3);
    keyed.draw(view.v);
    ASSERT_GT(keyed.zoomLevel, 9);
    awaitFetches();
    EXPECT_EQ(premiumCalls, static_cast<int>(keyed.tiles.size()));
    EXPECT_EQ(keyed.database().GetRowCount(std::to_string(keyed.zoomLevel)), premiumCalls);
    EXPECT_NE(server.paths()[0].find("key=mine&"), std::string::npos);
  }
  TosWmtsDB next("mine");
  EXPECT_EQ(next.database().GetRowCount(std::to_string(next.getLevel(0.3))), 0);
  // a locked level is used unchanged, whatever the view's scale
  TosWmtsDB free;
  free.lockedZoomLevel = 1;
  free.zoomLevel = 5;
  TStringList list;
  View view(400000, 300000, 500);
  free.DownloadCheck(view.v, list);
  EXPECT_EQ(free.zoomLevel, 5);
  ASSERT_GT(list.count(), 0);
  EXPECT_EQ(list[0].substr(0, 2), "5,");
}

// An answer whose hand-back to the window's thread fails is a failed fetch of its tile: the
// tile is no longer on its way, nothing is kept, the log says why, and the tile is fetched
// again when asked again. When even the failed answer cannot be handed back, it goes with the
// next answer handed back.
TEST_F(Tiles, AnAnswerThatCannotBeHandedBackIsAFailedFetchAndItsTileIsAskedAgain) {
  TloopbackServer server([&](TloopbackConnection& c) { c.reply(200, "tile", "image/png"); });
  std::vector<TtileKey> kept;
  TtileFetch fetch(
      "handed", [&](const TtileKey& k) { return server.url("/" + std::to_string(k.col)); },
      [&](const TtileKey& k, const std::string&) {
        kept.push_back(k);
        return std::string();
      });
  auto failures = std::make_shared<std::atomic<int>>(0);
  onFetchHandBack = [failures] {
    if (failures->fetch_sub(1) > 0) throw std::bad_alloc();
  };
  struct Reset {
    ~Reset() { onFetchHandBack = nullptr; }
  } reset;
  const TtileKey one{5, 1, 1}, two{5, 2, 1}, three{5, 3, 1};

  // the first hand-back fails, the second hands back a failed fetch
  *failures = 1;
  fetch.ask(one);
  awaitFetches();
  EXPECT_EQ(httpFetchesPending(), 0);
  EXPECT_EQ(fetch.busy(), 0) << "the tile stays on its way for ever";
  EXPECT_TRUE(kept.empty());
  const std::string text = logText();
  EXPECT_NE(text.find("tile service handed tile 5 1 1 not kept"), std::string::npos) << text;
  EXPECT_NE(text.find("could not be handed back"), std::string::npos) << text;
  fetch.askAgain();
  fetch.ask(one);
  awaitFetches();
  ASSERT_EQ(kept.size(), 1u) << "the tile is not fetched again";
  EXPECT_EQ(kept[0], one);

  // both fail: the failed answer waits for the next request's and goes before it
  *failures = 2;
  fetch.ask(two);
  waitFor([&] { return server.requests() >= 3 && *failures <= 0; }, 5000);
  waitFor([] { return false; }, 50);
  EXPECT_EQ(fetch.busy(), 1);
  fetch.ask(three);
  awaitFetches();
  EXPECT_EQ(httpFetchesPending(), 0);
  EXPECT_EQ(fetch.busy(), 0);
  ASSERT_EQ(kept.size(), 2u);
  EXPECT_EQ(kept[1], three);
  fetch.askAgain();
  fetch.ask(two);
  awaitFetches();
  ASSERT_EQ(kept.size(), 3u);
  EXPECT_EQ(kept[2], two);
}

TEST(TileNames, TemplatesAndCacheNames) {
  struct V {
    const char* s;
    bool ok;
  };
  for (const V& v : {V{"https://a/{z}/{x}/{y}.png", true}, V{"HTTP://a/{z}/{x}/{y}.png", false},
                     V{"https://a/{Z}/{X}/{Y}.jpg", true}, V{"https://a/{z}/{x}/{y}", false},
                     V{"https://a/<z>/<x>/<y>.png", false}}) {
    EXPECT_EQ(ValidWMTS(v.s), v.ok) << v.s;
  }
  struct N {
    const char* in;
    const char* out;
  };
  for (const N& n : {N{"osm", "osm"}, N{"../../etc/x", "______etc_x"}, N{"My layer-2_b", "My layer-2_b"},
                     N{"a/b\\c:d", "a_b_c_d"}}) {
    EXPECT_EQ(safeCacheName(n.in), n.out);
  }
}

TEST_F(Tiles, XyzZoomUrlsAndCacheFile) {
  TwebTilesDb src("../escape", "https://h/{z}/{x}/{y}.png?a=<x>", 16);
  EXPECT_EQ(extractFilePath(src.fileName()), forcedDir);
  EXPECT_TRUE(fileExists(forcedDir + "___escape.db"));
  EXPECT_EQ(src.getZoom(78271.52), 0);
  EXPECT_EQ(src.getZoom(78271.51), 1);
  EXPECT_EQ(src.getZoom(0.001), 16);
  TwebTilesDb free("free", "https://h/{Z}/{X}/{Y}.jpg", 0);
  EXPECT_EQ(free.getZoom(10), 13);
  EXPECT_EQ(free.zoomLimit, 19);
  src.setZoom(5);
  EXPECT_EQ(src.zoomLevel(), 5);
  EXPECT_EQ(src.getUrl(3, 4), "https://h/5/3/4.png?a=3");
  EXPECT_EQ(src.format, 140);
  TwebTilesDb angle("angle", "http://h/<z>/<x>/<y>.jpg", 19);
  angle.setZoom(2);
  EXPECT_EQ(angle.getUrl(1, 3), "http://h/2/1/3.jpg");
  EXPECT_EQ(angle.format, 5);
  // the service is named, in the log and to the user, with its host
  EXPECT_EQ(angle.fetcher().service(), "angle (h)");
  TwebTilesDb old("old", "http://srv/", ".jpeg", 5);
  EXPECT_EQ(old.fetcher().service(), "old (srv)");
  old.setZoom(7);
  old.colFirst = false;
  EXPECT_EQ(old.getUrl(10, 20), "http://srv/7/20/10.jpeg");
  // the register by name, in the older form too; a known name keeps its source
  TwebTilesDb* oldForm = webTilesMan().FindOrAdd("older", "http://srv/", ".jpeg", 5);
  ASSERT_NE(oldForm, nullptr);
  oldForm->setZoom(3);
  EXPECT_EQ(oldForm->getUrl(1, 2), "http://srv/3/1/2.jpeg");
  EXPECT_EQ(webTilesMan().FindOrAdd("OLDER", "http://else/", ".png", 140), oldForm);
  TwebTilesDb* osm = webTilesMan().OSMmap();
  ASSERT_NE(osm, nullptr);
  EXPECT_EQ(webTilesMan().FindOrAdd("osm", "https://x/{z}/{x}/{y}.png", 3), osm);
  EXPECT_EQ(osm->zoomLimit, 19);
  osm->setZoom(4);
  EXPECT_EQ(osm->getUrl(5, 6).substr(osm->getUrl(5, 6).size() - 10), "/4/5/6.png");
  // the agency's template gets the key from the settings and its own zoom limit
  TwebTilesDb agency("agency", openMapXyzTemplate(), 19);
  EXPECT_EQ(agency.zoomLimit, 16);
  EXPECT_EQ(agency.paramstring, openMapXyzTemplate() + "Vq7TnW2pLc9RxZb4Hs8MdJ6yKe3GfA5u");
  // without a forced folder or a common data folder, caches lie under Documents, and the
  // program's folders are left as they are
  const std::string forced = forcedDir, common = os->commonDataDir;
  forcedDir.clear();
  os->commonDataDir.clear();
  EXPECT_EQ(tileCacheFolder(), specialFolder(TspecialFolder::documents) + "Tarnwick/");
  EXPECT_TRUE(os->commonDataDir.empty());
  {
    // the agency's client sets up the common data folder under the common application data
    // and keeps its cache there
    TosWmtsDB openMap;
    const std::string made = specialFolder(TspecialFolder::commonAppData) + "Tarnwick/common data/";
    EXPECT_EQ(os->commonDataDir, made);
    EXPECT_TRUE(directoryExists(made));
    EXPECT_EQ(openMap.database().database(), made + "openmap.db");
    EXPECT_EQ(tileCacheFolder(), made);
  }
  os->commonDataDir = forced + "common";
  EXPECT_EQ(tileCacheFolder(), forced + "common/");
  os->commonDataDir = common;
  forcedDir = forced;
}

TEST_F(Tiles, OldTilesArePurgedByAge) {
  // the age as the cache holds it, and what the source reads from it: a value that is no
  // number reads 0, so nothing is purged
  const std::pair<std::string, int> ages[] = {{"1000", 1000}, {"0", 0}, {"12 days", 0}};
  for (const auto& [stored, maxAge] : ages) {
    std::string name = "aged " + stored;
    {
      TwebTilesDb src(name, "https://h/{z}/{x}/{y}.png", 19);
      if (stored == std::to_string(maxAge)) src.setMaxAge(maxAge);
      else
        src.database().ExecSQL("UPDATE \"settings\" SET \"value\" = '" + stored +
                               "' WHERE \"group\" = 'tiles' AND \"key\" = 'max age'");
      src.setZoom(3);
      for (int z : {0, 3}) {
        src.database().ExecSQL("CREATE TABLE IF NOT EXISTS \"" + std::to_string(z) +
                               "\" (col INTEGER, row INTEGER, date INTEGER, tile BLOB)");
        src.database().ExecSQL("INSERT INTO \"" + std::to_string(z) + "\" VALUES (1, 1, " +
                               std::to_string(src.day - 2000) + ", x'00')");
        src.database().ExecSQL("INSERT INTO \"" + std::to_string(z) + "\" VALUES (2, 2, " + std::to_string(src.day) +
                               ", x'00')");
      }
    }
    TwebTilesDb again(name, "https://h/{z}/{x}/{y}.png", 19);
    EXPECT_EQ(again.maxage(), maxAge) << stored;
    EXPECT_EQ(again.database().GetRowCount("0"), 2) << "level 0 is never purged";
    EXPECT_EQ(again.database().GetRowCount("3"), maxAge > 0 ? 1 : 2) << stored;
  }
}

TEST_F(Tiles, XyzCornersLandWhereSphericalMercatorSays) {
  TwebTilesDb src("corners", "https://h/{z}/{x}/{y}.png", 19);
  TlatLong2 grid;
  grid.acceptNonOSTN = true;
  View view(400000, 300000, 10);
  src.setZoom(src.getZoom(10));
  const double pi = 3.14159265358979323846;
  int32_t col0 = 0, row0 = 0;
  double lonC, latC;
  ASSERT_TRUE(grid.getLL(400000, 300000, lonC, latC));
  src.getTile(lonC, latC, col0, row0);
  double n = std::pow(2.0, src.zoomLevel());
  for (int dc = -1; dc <= 1; ++dc)
    for (int dr = -1; dr <= 1; ++dr) {
      int32_t col = col0 + dc, row = row0 + dr;
      double x[4], y[4];
      ASSERT_TRUE(src.tileScreenCorners(view.v, grid, col, row, x, y));
      const int cc[4] = {0, 1, 1, 0}, rr[4] = {0, 0, 1, 1};
      for (int k = 0; k < 4; ++k) {
        double lon = (col + cc[k]) / n * 360.0 - 180.0;
        double lat = std::atan(std::sinh(pi * (1 - 2.0 * (row + rr[k]) / n))) * 180.0 / pi;
        double gx = 0, gy = 0;
        grid.getXY(lon, lat, gx, gy);
        double ex, ey;
        view.v.screenXYd(gx, gy, ex, ey);
        // each corner is the view pixel of its grid position
        int32_t px = 0, py = 0;
        view.v.screenXY(gx, gy, px, py);
        EXPECT_EQ(x[k], px);
        EXPECT_EQ(y[k], py);
        EXPECT_NEAR(x[k], ex, 1.0);
        EXPECT_NEAR(y[k], ey, 1.0);
      }
    }
}

// Without the transformation library and without the EPSG database no corner of a national-grid
// view converts: the drawing, which accepts the fall-back, asks for no tiles rather than work
// from corners that were never set.
TEST_F(Tiles, AViewWhoseCornersDoNotConvertAsksForNoTiles) {
  TloopbackServer server([&](TloopbackConnection& c) { c.reply(200, "", "image/png"); });
  TwebTilesDb src("nodb", server.url("/{z}/{x}/{y}.png"), 19);
  std::vector<std::string> boxes;
  onMessageBox = [&](Tyo*, const std::string& text) {
    boxes.push_back(text);
    return 0;
  };
  const std::string base = os->fbasedir;
  os->setBaseDir(data->path() + "no-database/");
  {
    TlatLong2 grid;
    View view(400000, 300000, 10);
    src.Draw(view.v, grid);
    EXPECT_FALSE(grid.acceptNonOSTN);
  }
  os->setBaseDir(base);
  onMessageBox = nullptr;
  awaitFetches();
  EXPECT_EQ(server.requests(), 0);
  EXPECT_NE(logText().find("webtiles not valid"), std::string::npos) << logText();
  EXPECT_FALSE(boxes.empty()) << "the storage layer says the database is missing";
}

TEST_F(Tiles, XyzTilesAreFetchedWarpedAndBatched) {
  std::string jpg = solidImage(RGB(0, 0, 220), "jpg");
  TloopbackServer server([&](TloopbackConnection& c) { c.reply(200, jpg, "image/jpeg"); });
  TlatLong2 grid;
  for (bool hq : {false, true}) {
    TwebTilesDb& src = *webTilesMan().FindOrAdd(hq ? "hq" : "plain", server.url("/{z}/{x}/{y}.png"), 19);
    EXPECT_EQ(webTilesMan().FindOrAdd(hq ? "HQ" : "PLAIN", "https://other/{z}/{x}/{y}.png", 3), &src);
    src.highQuality = hq;
    View first(400000, 300000, 10);
    src.Draw(first.v, grid);
    awaitFetches();
    View view(400000, 300000, 10);
    src.Draw(view.v, grid);
    Tbgr mid = view.at(100, 75);
    EXPECT_NEAR(mid.blue, 220, 6) << hq;
    EXPECT_LT(mid.red, 10);
    EXPECT_EQ(src.format, 5);                                 // a JPEG where a PNG was asked
    src.getUrl(0, 0);
    EXPECT_EQ(src.format, 140);
  }
  // a tile being warped is named in the error report by its column and row
  {
    TwebTilesDb& src = *webTilesMan().FindOrAdd("hq", "", 19);
    std::set<std::string> marks;
    src.onPixel = [&](TbmTriangle2*) { marks.insert(src.err()); };
    View view(400000, 300000, 10);
    src.Draw(view.v, grid);
    src.onPixel = nullptr;
    ASSERT_FALSE(marks.empty());
    for (const std::string& m : marks) {
      std::string rest = m;
      EXPECT_EQ(Tos::GetnextEx(rest, ' ', true), "h") << m;
      std::string c = Tos::GetnextEx(rest, ' ', true);
      EXPECT_TRUE(src.TileExists(src.zoomLevel(), std::stoi(c), std::stoi(rest))) << m;
    }
  }
  // the batch run fetches what two views lack; its checks do not switch the fallback on themselves
  grid.acceptNonOSTN = true;
  int before = server.requests();
  TwebTilesDb& batch = *webTilesMan().FindOrAdd("batch", server.url("/{z}/{x}/{y}.jpg"), 19);
  View a(400000, 300000, 10), b(410000, 300000, 10);
  webTilesMan().startDownloadCheck();
  batch.DownloadCheck(a.v, *webTilesMan().download, grid);
  batch.DownloadCheck(b.v, *webTilesMan().download, grid);
  int lines = webTilesMan().download->count();
  ASSERT_GT(lines, 0);
  webTilesMan().finishDownloadCheck();
  EXPECT_EQ(webTilesMan().download->count(), 0);
  awaitFetches();
  EXPECT_EQ(server.requests() - before, lines);
  TStringList left;
  batch.DownloadCheck(a.v, left, grid);
  EXPECT_EQ(left.count(), 0);
  // an answer that is neither JPEG nor PNG is refused, logged with its column and row, and not kept
  TloopbackServer text([&](TloopbackConnection& c) { c.reply(200, "<html>no tile</html>", "image/jpeg"); });
  TwebTilesDb& refused = *webTilesMan().FindOrAdd("refused", text.url("/{z}/{x}/{y}.jpg"), 19);
  TStringList wanted;
  refused.DownloadCheck(a.v, wanted, grid);
  ASSERT_GT(wanted.count(), 0);
  std::string line = wanted[0];
  std::string z = Tos::GetnextEx(line, ',', true), c = Tos::GetnextEx(line, ',', true);
  refused.Draw(a.v, grid);
  EXPECT_FALSE(grid.acceptNonOSTN) << "a draw switches the fallback off after its corners";
  awaitFetches();
  EXPECT_NE(logText().find("failed " + c + " " + line), std::string::npos) << logText();
  EXPECT_FALSE(refused.TileExists(std::stoi(z), std::stoi(c), std::stoi(line)));
}

// A cached tile that does not decode is dropped and fetched again; a tile the cache refuses to
// store is logged as "saveas" and is not fetched again at once with each redraw.
TEST_F(Tiles, XyzTilesTheCacheCannotDecodeOrRefusesToStore) {
  std::string jpg = solidImage(RGB(0, 0, 220), "jpg");
  TloopbackServer server([&](TloopbackConnection& c) { c.reply(200, jpg, "image/jpeg"); });
  int boxes = 0;
  onMessageBox = [&](Tyo*, const std::string&) { return ++boxes, 0; };
  struct Reset {
    ~Reset() { onMessageBox = nullptr; }
  } reset;
  TlatLong2 grid;
  TwebTilesDb src("damaged", server.url("/{z}/{x}/{y}.jpg"), 19);
  src.setZoom(src.getZoom(10));
  double lon, lat;
  grid.acceptNonOSTN = true;
  ASSERT_TRUE(grid.getLL(400000, 300000, lon, lat));
  grid.acceptNonOSTN = false;
  int32_t col = 0, row = 0;
  src.getTile(lon, lat, col, row);
  const int z = src.zoomLevel();
  const std::string table = "\"" + std::to_string(z) + "\"";
  src.database().ExecSQL("INSERT INTO " + table + " VALUES (" + std::to_string(col) + ", " + std::to_string(row) +
                         ", " + std::to_string(src.day) + ", x'0102030405')");
  View view(400000, 300000, 10);
  src.Draw(view.v, grid);
  awaitFetches();
  TMemoryStream mem;
  ASSERT_TRUE(src.getTileMem(z, col, row, mem));
  EXPECT_EQ(mem.size(), static_cast<int64_t>(jpg.size())) << "the damaged tile is fetched again";
  EXPECT_EQ(src.database().GetRowCount(std::to_string(z), "col = " + std::to_string(col) + " AND row = " + std::to_string(row)), 1);

  src.database().ExecSQL("DELETE FROM " + table);
  src.database().ExecSQL("CREATE TRIGGER refuse BEFORE INSERT ON " + table + " BEGIN SELECT RAISE(ABORT, 'full'); END");
  int before = server.requests();
  for (int i = 0; i < 3; ++i) {
    View again(400000, 300000, 10);
    src.Draw(again.v, grid);
    awaitFetches();
  }
  EXPECT_EQ(src.database().GetRowCount(std::to_string(z)), 0);
  const int tilesOfView = server.requests() - before;
  EXPECT_GT(tilesOfView, 0);
  // one request for each tile of the view: none is asked again by the later draws
  TStringList wanted;
  grid.acceptNonOSTN = true;
  src.DownloadCheck(view.v, wanted, grid);
  EXPECT_EQ(tilesOfView, wanted.count());
  EXPECT_NE(logText().find("saveas"), std::string::npos);
}
