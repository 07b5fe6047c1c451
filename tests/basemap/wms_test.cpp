#include "basemap/r_Http.h"
#include "basemap/r_wms2.h"
#include "geometry/r_base_view.h"
#include "loopback_server.h"
#include "platform/p_canvas.h"
#include "platform/p_files.h"
#include "platform/p_imageio.h"
#include "raster/r_base_bitmap.h"
#include "storage/r_xmlLite.h"
#include "basemap_fixture.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <map>

namespace {

const char* caps =
    "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
    "<WMS_Capabilities version=\"1.3.0\" xmlns=\"http://www.opengis.net/wms\">\n"
    "<Service><Name>WMS</Name><Title>Test maps</Title><Abstract>For tests</Abstract></Service>\n"
    "<Capability>\n"
    " <Request><GetMap><Format>image/jpeg</Format></GetMap></Request>\n"
    " <Layer>\n"
    "  <Title>Root</Title>\n"
    "  <CRS>EPSG:27700</CRS><CRS>EPSG:4326</CRS><CRS>CRS:84</CRS>\n"
    "  <BoundingBox CRS=\"EPSG:27700\" minx=\"0\" miny=\"0\" maxx=\"700000\" maxy=\"1300000\"/>\n"
    "  <Layer queryable=\"0\">\n"
    "   <Name>roads &amp; rail</Name><Title>Roads</Title>\n"
    "   <Style><Name>default</Name><Title>Default style</Title></Style>\n"
    "   <MinScaleDenominator>1000</MinScaleDenominator><MaxScaleDenominator>50000</MaxScaleDenominator>\n"
    "  </Layer>\n"
    "  <Layer>\n"
    "   <Name>woods</Name><Title>Woods</Title>\n"
    "   <EX_GeographicBoundingBox><westBoundLongitude>-8</westBoundLongitude>"
    "<eastBoundLongitude>2</eastBoundLongitude><southBoundLatitude>49</southBoundLatitude>"
    "<northBoundLatitude>61</northBoundLatitude></EX_GeographicBoundingBox>\n"
    "  </Layer>\n"
    " </Layer>\n"
    "</Capability>\n"
    "</WMS_Capabilities>\n";

class Wms : public BasemapTest {
protected:
  struct View {
    Tbm24 bm;
    Tview v;
    explicit View(double mp) {
      bm.setsize(120, 80);
      bm.fillAll(Tbgr{0, 0, 255});
      v.fbm24 = &bm;
      v.canvas = &bm.cv();
      v.box = TRect{0, 0, 120, 80};
      v.centrex = 400000;
      v.centrey = 300000;
      v.setppmm(96 / 25.4);
      v.setmp(mp);
    }
  };
};

}  // namespace

TEST_F(Wms, CapabilitiesBecomeALayerTree) {
  std::string jpg, png;
  {
    TDIBSection d(120, 80);
    d.fill(RGB(0, 150, 0));
    encodeImage(d, data->file("m.jpg"), "jpg");
    readFileBytes(data->file("m.jpg"), jpg);
    d.fill(RGB(0, 0, 200));
    encodeImage(d, data->file("m.png"), "png");
    readFileBytes(data->file("m.png"), png);
  }
  const std::string* answer = &jpg;
  std::vector<std::string> maps;
  TloopbackServer server([&](TloopbackConnection& c) {
    if (c.path.find("GetCapabilities") != std::string::npos || c.path.find("caps=1") != std::string::npos) {
      std::string body = caps;
      c.send("HTTP/1.1 200 OK\r\nContent-Length: " + std::to_string(body.size()) + "\r\nConnection: close\r\n\r\n");
      c.send(body.substr(0, 200));
      c.pause(30);
      c.send(body.substr(200));
    } else if (c.path.find("GetMap") != std::string::npos) {
      maps.push_back(c.path);
      c.reply(200, *answer, answer == &jpg ? "image/jpeg" : "image/png");
    } else {
      c.reply(404, "<html/>", "text/html");
    }
  });
  Twms2 wms;
  wms.setUrl(server.url("/wms"));
  EXPECT_EQ(wms.serverURL(), server.url("/wms?"));
  EXPECT_EQ(wms.version(), "1.3.0");
  EXPECT_EQ(wms.title, "Test maps");
  EXPECT_EQ(wms.description, "For tests");
  ASSERT_EQ(wms.layers().size(), 2u);
  EXPECT_EQ(wms.layers()[0].first, "roads &amp; rail");
  TwmsLayer2* roads = wms.getItem(0);
  EXPECT_TRUE(roads->queryable);
  EXPECT_TRUE(wms.hasHitableLayers());
  EXPECT_EQ(roads->title, "Roads");   // the style's title is not the layer's
  EXPECT_EQ(roads->fullTitle(), "Root|Roads");
  EXPECT_EQ(roads->description, " (range 1:1000 - 1:50000)");
  EXPECT_EQ(wms.LayerFromTitle("Woods"), 1);
  EXPECT_EQ(wms.LayerFromTitle("woods"), -1);
  double x1, y1, x2, y2;
  ASSERT_TRUE(roads->bounds("EPSG:27700", x1, y1, x2, y2));
  EXPECT_DOUBLE_EQ(y2, 1300000);

  // at 1:10,000 both are drawn: the root's national-grid box stands for every layer
  View view(10 * 0.264583333);
  wms.image().addLayer("roads &amp; rail");
  wms.image().addLayer("woods");
  wms.image().addLayer("unknown");
  // the picture comes in the background and is drawn by the next draw of the same view
  EXPECT_FALSE(wms.image().Draw(view.v, 27700));
  awaitFetches();
  ASSERT_TRUE(wms.image().Draw(view.v, 27700));
  ASSERT_EQ(maps.size(), 1u);
  EXPECT_NE(maps[0].find("LAYERS=roads%20%26amp%3B%20rail,woods&STYLES=&SRS=EPSG:27700&CRS=EPSG:27700&BBOX="),
            std::string::npos)
      << maps[0];
  EXPECT_NE(maps[0].find("&WIDTH=120&HEIGHT=80&FORMAT=image/jpeg"), std::string::npos);
  Tbgr c;
  view.bm.getPixel(60, 40, c);
  EXPECT_NEAR(c.green, 150, 6);
  // a system the service does not list is still named; only scale limits the layers
  View far(1000);
  EXPECT_FALSE(wms.image().Draw(far.v, 3857));   // 1:3.8 million: beyond the roads' range
  awaitFetches();
  EXPECT_TRUE(wms.image().Draw(far.v, 3857));
  EXPECT_EQ(maps.size(), 2u);
  EXPECT_NE(maps[1].find("LAYERS=woods&STYLES=&SRS=EPSG:3857"), std::string::npos);
  // a map answered as a PNG is drawn as well
  answer = &png;
  View pngView(20 * 0.264583333);
  EXPECT_FALSE(wms.image().Draw(pngView.v, 27700));
  awaitFetches();
  ASSERT_TRUE(wms.image().Draw(pngView.v, 27700));
  pngView.bm.getPixel(60, 40, c);
  EXPECT_EQ(c.blue, 200);
  EXPECT_EQ(c.green, 0);
  // the format follows a TIFF or JPEG file name; any other name names none
  answer = &jpg;
  struct Saved {
    const char* file;
    const char* tail;
  };
  for (const Saved& f : {Saved{"saved.jpeg", "&FORMAT=image/jpeg"}, Saved{"saved.TIF", "&FORMAT=image/tiff"},
                         Saved{"saved.png", "&FORMAT=image/"}, Saved{"saved", "&FORMAT=image/"}}) {
    ASSERT_TRUE(wms.image().saveImage("woods", 27700, 300000, 700000, 1, 120, 80, data->file(f.file)));
    const std::string& asked = maps.back();
    ASSERT_GE(asked.size(), std::string(f.tail).size());
    EXPECT_EQ(asked.substr(asked.size() - std::string(f.tail).size()), f.tail) << asked;
  }
  EXPECT_NE(maps.back().find("&BBOX=299940,699960,300060,700040&WIDTH=120&HEIGHT=80"), std::string::npos) << maps.back();

  // a service saved with a layer's title opens again with that layer
  const std::string saved = data->file("service.ini");
  ASSERT_TRUE(wms.savetofile(saved));   // the first requested layer's title
  EXPECT_EQ(wms.filename(), saved);
  Twms2 again;
  std::string title = "x";
  ASSERT_TRUE(again.loadfromfile(saved, title));
  EXPECT_EQ(title, "Roads");
  EXPECT_EQ(again.serverURL(), server.url("/wms?"));
  ASSERT_TRUE(wms.savetofile(saved, "Woods"));
  Twms2 chosen;
  ASSERT_TRUE(chosen.loadfromfile(saved));
  EXPECT_EQ(chosen.layerTitle, "Woods");
  ASSERT_EQ(chosen.image().list.size(), 1u);
  EXPECT_EQ(chosen.image().list[0], "woods");
  ASSERT_TRUE(wms.savetofile(saved, "Not offered"));
  ASSERT_TRUE(again.loadfromfile(saved, title));
  EXPECT_EQ(title, "");
  title = "Roads";
  EXPECT_FALSE(again.loadfromfile(data->file("none.ini"), title));
  EXPECT_EQ(title, "");
  EXPECT_EQ(again.filename(), data->file("none.ini"));
}

TEST_F(Wms, FailedAndCutFetchesLeaveNoLayers) {
  int mode = 0;
  std::string small;
  {
    TDIBSection d(60, 40);
    d.fill(RGB(0, 150, 0));
    ASSERT_TRUE(encodeImageToBytes(d, "jpg", small));
  }
  TloopbackServer server([&](TloopbackConnection& c) {
    std::string body = caps;
    if (mode == 4) {
      c.reply(200, small, "image/jpeg");
    } else if (mode == 0) {
      c.reply(200, body, "text/xml");
    } else if (mode == 1) {
      c.reply(500, "<html>down</html>", "text/html");
    } else if (mode == 2) {
      c.send("HTTP/1.1 200 OK\r\nContent-Length: " + std::to_string(body.size()) + "\r\nConnection: close\r\n\r\n");
      c.send(body.substr(0, body.size() / 2));
    } else {
      c.reply(200, body.substr(0, body.find("<Layer>") + 40), "text/xml");   // a document that simply stops
    }
  });
  Twms2 wms;
  wms.setUrl(server.url("/wms?caps=1&x=2"));
  EXPECT_EQ(wms.param(), "caps=1&x=2");
  EXPECT_EQ(wms.serverURL(), server.url("/wms?"));
  ASSERT_EQ(wms.layers().size(), 2u);
  EXPECT_EQ(server.paths().back(), "/wms?caps=1&x=2");
  for (int m : {1, 2}) {
    mode = m;
    wms.setUrl(server.url("/wms"));
    EXPECT_EQ(wms.layers().size(), 0u) << "mode " << m;   // the earlier document is not read again
  }
  mode = 3;
  wms.setUrl(server.url("/wms"));
  EXPECT_LE(wms.layers().size(), 1u);
  // a map request answered by something other than a JPEG leaves the view as it was
  mode = 1;
  wms.setCapabilities(server.url("/wms"), caps);
  ASSERT_EQ(wms.layers().size(), 2u);
  wms.image().addLayer("woods");
  View view(1000);
  EXPECT_FALSE(wms.image().Draw(view.v, 3857));
  awaitFetches();
  int asked = server.requests();
  EXPECT_FALSE(wms.image().Draw(view.v, 3857));
  awaitFetches();
  EXPECT_EQ(server.requests(), asked) << "a refused picture is not asked again before its back-off";
  Tbgr c;
  view.bm.getPixel(5, 5, c);
  EXPECT_EQ(c.red, 255);
  // a picture of another size than the view's would lie askew on the map: it is not drawn
  mode = 4;
  View other(900);
  EXPECT_FALSE(wms.image().Draw(other.v, 3857));
  awaitFetches();
  EXPECT_FALSE(wms.image().Draw(other.v, 3857));
  other.bm.getPixel(5, 5, c);
  EXPECT_EQ(c.red, 255);
  EXPECT_NE(logText().find("picture not kept: a picture of 60 x 40 pixels"), std::string::npos) << logText();
  // without a box in the map's system, a layer's geographic box is compared with the view's
  // grid box, so in a national-grid view it is not requested: the view goes white
  std::string noBox = caps;
  noBox.erase(noBox.find("  <BoundingBox"), noBox.find("\n", noBox.find("  <BoundingBox")) - noBox.find("  <BoundingBox") + 1);
  wms.setCapabilities(server.url("/wms"), noBox);
  ASSERT_EQ(wms.layers().size(), 2u);
  EXPECT_EQ(wms.image().mapRequest(view.v, 27700), "");
  EXPECT_FALSE(wms.image().Draw(view.v, 27700));
  view.bm.getPixel(5, 5, c);
  EXPECT_EQ(c.blue, 255);
}

TEST_F(Wms, FeatureInformationIsAskedOfTheQueryableLayersAndOpenedAsXml) {
  const std::string capabilities =
      "<?xml version=\"1.0\"?>\n<WMS_Capabilities version=\"1.3.0\"><Service><Title>Q</Title></Service>\n"
      "<Capability><Layer><Title>Root</Title><CRS>EPSG:27700</CRS>\n"
      "<BoundingBox CRS=\"EPSG:27700\" minx=\"0\" miny=\"0\" maxx=\"700000\" maxy=\"1300000\"/>\n"
      " <Layer queryable=\"1\"><Name>roads</Name><Title>Roads</Title>"
      "<MinScaleDenominator>1000</MinScaleDenominator><MaxScaleDenominator>50000</MaxScaleDenominator></Layer>\n"
      " <Layer><Name>woods</Name><Title>Woods</Title></Layer>\n"
      " <Layer queryable=\"1\"><Name>near</Name><Title>Near</Title>"
      "<MaxScaleDenominator>5000</MaxScaleDenominator></Layer>\n"
      "</Layer></Capability></WMS_Capabilities>\n";
  const std::string info = "<FeatureInfoResponse><FIELDS kind=\"Oak &amp; ash\"/></FeatureInfoResponse>\n";
  std::vector<std::string> asked;
  TloopbackServer server([&](TloopbackConnection& c) {
    if (c.path.find("GetCapabilities") != std::string::npos) {
      c.reply(200, capabilities, "text/xml");
    } else if (c.path.find("GetFeatureInfo") != std::string::npos) {
      asked.push_back(c.path);
      c.reply(200, info, "text/xml");
    } else {
      c.reply(404, "<html/>", "text/html");
    }
  });
  auto wms = std::make_unique<Twms2>();
  wms->setUrl(server.url("/wms"));
  ASSERT_EQ(wms->layers().size(), 3u);
  ASSERT_TRUE(wms->hasHitableLayers());
  TwmsImage2& image = wms->image();
  View view(10 * 0.264583333);   // 1:10,000: "near" shows only closer in

  // no requested layer is queryable: nothing is asked
  image.addLayer("woods");
  EXPECT_FALSE(image.Hit(view.v, "27700", 30, 20));
  EXPECT_TRUE(asked.empty());
  EXPECT_EQ(image.xml, nullptr);

  // the queryable layers in scale are asked, the map's layers and box kept from the map request
  image.addLayer("roads");
  image.addLayer("near");
  EXPECT_FALSE(image.Hit(view.v, "27700", 30, 20));   // no hits are kept
  ASSERT_EQ(asked.size(), 1u);
  const std::string& q = asked[0];
  EXPECT_EQ(q.find("REQUEST=GetMap"), std::string::npos) << q;
  EXPECT_NE(q.find("&REQUEST=GetFeatureInfo&QUERY_LAYERS=roads&LAYERS=woods,roads&STYLES=&SRS=EPSG:27700"
                   "&CRS=EPSG:27700&BBOX="),
            std::string::npos)
      << q;
  const std::string tail = "&WIDTH=120&HEIGHT=80&FORMAT=image/jpeg&X=30.000000&Y=20.000000&I=30.000000"
                           "&J=20.000000&FORMAT=text/plain&INFO_FORMAT=text/xml";
  ASSERT_GE(q.size(), tail.size());
  EXPECT_EQ(q.substr(q.size() - tail.size()), tail);

  // the reply is kept in the object's temporary file and opened as XML
  const std::string file = image.tempfile;
  EXPECT_EQ(extractFileExt(file), ".txt");
  std::string saved;
  ASSERT_TRUE(readFileBytes(file, saved));
  EXPECT_EQ(saved, info);
  ASSERT_NE(image.xml, nullptr);
  std::string token, kind;
  std::vector<std::string> tags;
  while (image.xml->readNext(token))
    if (image.xml->xmlType() == TxmlLite::xmlStart || image.xml->xmlType() == TxmlLite::xmlEmptyElement) {
      tags.push_back(image.xml->getname());
      if (kind.empty()) kind = image.xml->attributes().values("kind");
    }
  EXPECT_EQ(tags, (std::vector<std::string>{"FeatureInfoResponse", "FIELDS"}));
  EXPECT_EQ(kind, "Oak &amp; ash");

  // a second question reuses the file; a closer view asks "near" as well
  View closer(2 * 0.264583333);
  EXPECT_FALSE(image.Hit(closer.v, "27700", 5, 6));
  ASSERT_EQ(asked.size(), 2u);
  EXPECT_NE(asked[1].find("QUERY_LAYERS=roads,near&"), std::string::npos) << asked[1];
  EXPECT_EQ(image.tempfile, file);
  // another client's reply has a file of its own
  {
    Twms2 other;
    other.setUrl(server.url("/wms"));
    other.image().addLayer("roads");
    EXPECT_FALSE(other.image().Hit(view.v, "27700", 30, 20));
    ASSERT_EQ(asked.size(), 3u);
    EXPECT_NE(other.image().tempfile, file);
    ASSERT_NE(other.image().xml, nullptr);
  }
  EXPECT_TRUE(fileExists(file));
  // the file goes with the object
  wms.reset();
  EXPECT_FALSE(fileExists(file));
}

namespace {
std::string capabilitiesOf(const std::string& layers) {
  return "<?xml version=\"1.0\"?>\n<WMS_Capabilities version=\"1.3.0\"><Service><Title>Deep</Title></Service>"
         "<Capability>" + layers + "</Capability></WMS_Capabilities>\n";
}
}  // namespace

// A server nesting 100,000 layers one in another: the layers down to the depth limit are
// kept, the deeper ones left out, and the user is told once, naming the server.
TEST_F(Wms, LayersNestedBeyondTheLimitAreLeftOutAndTheUserTold) {
  const int nested = 100000;
  std::string layers;
  layers.reserve(static_cast<size_t>(nested) * 40);
  for (int i = 0; i < nested; ++i) layers += "<Layer><Name>n" + std::to_string(i) + "</Name><Title>t</Title>";
  for (int i = 0; i < nested; ++i) layers += "</Layer>";
  // a sibling after the deep one is still read
  const std::string body = capabilitiesOf("<Layer><Title>Top</Title>" + layers + "<Layer><Name>after</Name></Layer></Layer>");
  TloopbackServer server([&](TloopbackConnection& c) { c.reply(200, body, "text/xml"); });
  std::vector<std::string> notices;
  onTileServiceNotice = [&](const std::string& text) { notices.push_back(text); };
  for (int time = 0; time < 2; ++time) {
    Twms2 wms;
    wms.setUrl(server.url("/wms"));
    // the root's own layer and its 31 nested levels are kept
    ASSERT_EQ(wms.layers().size(), static_cast<size_t>(Twms2::maxLayerDepth));
    EXPECT_EQ(wms.layers()[static_cast<size_t>(Twms2::maxLayerDepth) - 2].first, "n" + std::to_string(Twms2::maxLayerDepth - 2));
    EXPECT_EQ(wms.layers().back().first, "after");
    EXPECT_NE(wms.capabilitiesWarning().find("127.0.0.1:" + std::to_string(server.port())), std::string::npos)
        << wms.capabilitiesWarning();
  }
  waitFor([&] { return !notices.empty(); });
  ASSERT_EQ(notices.size(), 1u);
  EXPECT_EQ(notices[0], "The map service 127.0.0.1:" + std::to_string(server.port()) + " nests its layers more than " +
                            std::to_string(Twms2::maxLayerDepth) + " deep: the deeper layers are left out");
  // a service within the limit is told nothing
  Twms2 plain;
  plain.setUrl("http://127.0.0.1:1/wms", caps);
  EXPECT_EQ(plain.capabilitiesWarning(), "");
}

// A layer starts with copies of the systems its parent holds; the systems read afterwards
// collect at the root alone.
TEST_F(Wms, ALayerStartsWithTheSystemsItsParentHolds) {
  Twms2 wms;
  wms.setUrl("http://127.0.0.1:1/wms",
             capabilitiesOf("<Layer><Title>A</Title><CRS>EPSG:27700</CRS>"
                            "<BoundingBox CRS=\"EPSG:27700\" minx=\"1\" miny=\"2\" maxx=\"3\" maxy=\"4\"/></Layer>"
                            "<Layer><Name>b</Name><Title>B</Title><CRS>EPSG:4326</CRS></Layer>"));
  ASSERT_NE(wms.root, nullptr);
  ASSERT_EQ(wms.root->items.size(), 2u);
  EXPECT_TRUE(wms.root->items[0]->projections.empty());   // made before any system was read
  const TwmsLayer2& b = *wms.root->items[1];
  ASSERT_EQ(b.projections.size(), 1u);
  EXPECT_EQ(b.projections[0].first, "EPSG:27700");
  EXPECT_EQ(b.projections[0].second.code, 27700);
  EXPECT_EQ(b.projections[0].second.maxx, 3);
  EXPECT_EQ(wms.root->projections.size(), 2u);
}

// Geographic boxes of version 1.1 (the element spelt "LatLonBoundingBox" by its services, or
// "LatLongBoundingBox") and scale hints, the diagonal of a pixel on the ground.
TEST_F(Wms, GeographicBoxesAndScaleHintsOfVersionOneOne) {
  for (const std::string element : {"LatLonBoundingBox", "LatLongBoundingBox"}) {
    Twms2 wms;
    wms.setUrl("http://127.0.0.1:1/wms",
               capabilitiesOf("<Layer><Name>a</Name><Title>A</Title><SRS>EPSG:27700</SRS><" + element +
                              " minx=\"-8\" miny=\"49\" maxx=\"2\" maxy=\"61\"/>"
                              "<ScaleHint min=\"1.4142136\" max=\"14.142136\"/></Layer>"));
    ASSERT_EQ(wms.layers().size(), 1u) << element;
    const TwmsLayer2& a = *wms.getItem(0);
    EXPECT_EQ(a.minLong, -8) << element;
    EXPECT_EQ(a.maxLong, 2) << element;
    EXPECT_EQ(a.minLat, 49) << element;
    EXPECT_EQ(a.maxLat, 61) << element;
    EXPECT_NEAR(a.dropIn, os->fppmm * 1000, 1e-6);
    EXPECT_NEAR(a.dropOut, os->fppmm * 10000, 1e-5);
    EXPECT_EQ(a.description, "");
  }
}

// A Capability element with attributes opens the layers as a bare one does.
TEST_F(Wms, AnEmptyServiceTitleAndACapabilityWithAttributes) {
  Twms2 wms;
  // the service read before had a title: an empty one replaces it
  wms.setUrl("http://127.0.0.1:1/wms", "<?xml version=\"1.0\"?>\n<WMS_Capabilities version=\"1.3.0\"><Service>"
                                       "<Title>Old</Title></Service><Capability></Capability></WMS_Capabilities>\n");
  ASSERT_EQ(wms.title, "Old");
  wms.setUrl("http://127.0.0.1:1/wms",
             "<?xml version=\"1.0\"?>\n<WMS_Capabilities version=\"1.3.0\"><Service><Title></Title>"
             "<Abstract>For tests</Abstract></Service><Capability xmlns:x=\"urn:x\">"
             "<Layer><Name>a</Name><Title>A</Title></Layer></Capability></WMS_Capabilities>\n");
  EXPECT_EQ(wms.title, "");
  EXPECT_EQ(wms.description, "For tests");
  ASSERT_EQ(wms.layers().size(), 1u);
  EXPECT_EQ(wms.getItem(0)->title, "A");
}

// Many layers, each with systems of its own and some shared: the service's systems are those
// a plain scan of the document finds, in order of first mention, each with the first box given
// for it.
TEST_F(Wms, ManyLayersAndSystemsGiveTheSystemsOfAPlainScan) {
  std::string layers;
  std::vector<std::string> expected;
  std::map<std::string, double> firstMaxX;
  for (int i = 0; i < 400; ++i) {
    layers += "<Layer><Name>l" + std::to_string(i) + "</Name>";
    for (int k = 0; k < 6; ++k) {
      // every other system is the layer's own; the rest are shared by all layers
      const std::string crs = "EPSG:" + std::to_string(k % 2 ? 100000 + i * 6 + k : 27700 + k);
      layers += "<CRS>" + crs + "</CRS>";
      if (std::find(expected.begin(), expected.end(), crs) == expected.end()) expected.push_back(crs);
      // a box of 0 width keeps the system open to the next box given for it
      const double maxx = (i + k) % 3 == 0 ? 0 : i * 10 + k + 1;
      layers += "<BoundingBox CRS=\"" + crs + "\" minx=\"0\" miny=\"0\" maxx=\"" + std::to_string(static_cast<int>(maxx)) +
                "\" maxy=\"5\"/>";
      if (!firstMaxX.count(crs) || firstMaxX[crs] == 0) firstMaxX[crs] = maxx;
    }
    layers += "</Layer>";
  }
  Twms2 wms;
  wms.setUrl("http://127.0.0.1:1/wms", capabilitiesOf("<Layer><Title>Top</Title>" + layers + "</Layer>"));
  ASSERT_EQ(wms.layers().size(), 400u);
  ASSERT_EQ(wms.root->projections.size(), expected.size());
  for (size_t i = 0; i < expected.size(); ++i) {
    const auto& [name, p] = wms.root->projections[i];
    SCOPED_TRACE(name);
    EXPECT_EQ(name, expected[i]);
    EXPECT_EQ(p.code, std::stoi(name.substr(5)));
    EXPECT_EQ(p.maxx, firstMaxX[name]);
  }
  double x1, y1, x2, y2;
  ASSERT_TRUE(wms.getItem(399)->bounds("EPSG:27700", x1, y1, x2, y2));
  EXPECT_EQ(x2, firstMaxX["EPSG:27700"]);
}

// A capabilities document is fetched while the window waits: an endless reply, one that says
// it is huge, one that trickles, a silent server and the user's Esc each end the fetch within
// its bounds, keep no file and say why, naming the service.
TEST_F(Wms, ACapabilitiesFetchIsBoundedInSizeAndTimeAndCancellable) {
  int mode = 0;
  TloopbackServer server([&](TloopbackConnection& c) {
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(4);
    auto going = [&] { return std::chrono::steady_clock::now() < until; };
    if (mode == 0) {
      c.send("HTTP/1.1 200 OK\r\nContent-Type: text/xml\r\nConnection: close\r\n\r\n<WMS_Capabilities>");
      const std::string chunk(64 << 10, ' ');
      while (going() && c.send(chunk)) {
      }
    } else if (mode == 1) {
      c.send("HTTP/1.1 200 OK\r\nContent-Length: 100000000000\r\nConnection: close\r\n\r\n<WMS_Capabilities>");
      TloopbackConnection::pause(500);
    } else if (mode == 2 || mode == 4) {
      c.send("HTTP/1.1 200 OK\r\nContent-Type: text/xml\r\nConnection: close\r\n\r\n");
      while (going() && c.send("  ")) TloopbackConnection::pause(200);
    } else {
      c.awaitClose(4000);
    }
  });
  const int64_t maxBytes = Twms2::capabilitiesMaxBytes;
  const int timeoutMs = Twms2::capabilitiesTimeoutMs;
  Twms2::capabilitiesMaxBytes = 1 << 20;
  Twms2::capabilitiesTimeoutMs = 1000;
  const std::string host = "The map service 127.0.0.1:" + std::to_string(server.port()) + " could not be read: ";
  struct Case {
    int mode;
    std::string why;
  } cases[] = {{0, "its reply is larger than 1048576 bytes"},
               {1, "its reply is larger than 1048576 bytes"},
               {2, "it did not answer in full within 1 second"},
               {3, "it did not answer in full within 1 second"},
               {4, "it was cancelled"}};
  for (const Case& c : cases) {
    mode = c.mode;
    if (c.mode == 4) os->setabort(true);
    const auto began = std::chrono::steady_clock::now();
    Twms2 wms;
    wms.setUrl(server.url("/wms"));
    EXPECT_LT(std::chrono::steady_clock::now() - began, std::chrono::seconds(3)) << c.mode;
    EXPECT_TRUE(wms.layers().empty()) << c.mode;
    EXPECT_EQ(wms.capabilitiesWarning(), host + c.why) << c.mode;
    EXPECT_FALSE(fileExists(programTempFolder() + "wms.txt")) << c.mode;
  }
  EXPECT_FALSE(os->getabort()) << "the cancel is spent on the fetch it stopped";
  Twms2::capabilitiesMaxBytes = maxBytes;
  Twms2::capabilitiesTimeoutMs = timeoutMs;
}
