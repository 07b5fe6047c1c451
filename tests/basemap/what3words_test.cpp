/*
 * Exercises the what3words client: how it splits a reply into items, where it keeps its key, and
 * its lookups in both directions. Constructing a client takes the key from the settings or the key
 * file into its key field, and the requests carry that value. The lookup test points the host
 * setting at a loopback server whose handler answers by request path, so the exact encoding of
 * each address is checked along with the parsed result.
 */
#include "basemap/r_what3words.h"
#include "loopback_server.h"
#include "platform/p_files.h"
#include "platform/p_secret.h"
#include "services/r_base_ini.h"
#include "basemap_fixture.h"

#include <gtest/gtest.h>

namespace {
class What3words : public BasemapTest {};
}  // namespace

TEST(What3wordsItems, GetNextSkipsQuotedAndBracedSeparators) {
  // Commas inside quotes or braces must not split: the four items come off the front in turn, and
  // the string is consumed down to empty.
  std::string s = "\"a\":1,\"b\":\"x,y\",\"c\":{\"d\":1,\"e\":2},last";
  EXPECT_EQ(Twhat3words::getNext(s, ','), "\"a\":1");
  EXPECT_EQ(Twhat3words::getNext(s, ','), "\"b\":\"x,y\"");
  EXPECT_EQ(Twhat3words::getNext(s, ','), "\"c\":{\"d\":1,\"e\":2}");
  EXPECT_EQ(Twhat3words::getNext(s, ','), "last");
  EXPECT_EQ(s, "");
}

TEST_F(What3words, KeyMovesOutOfTheIniIntoAPrivateFile) {
  settings().writestring("settings", "w3w key", "ABC123");
  Twhat3words w;
  EXPECT_EQ(w.key, "ABC123");
  EXPECT_EQ(settings().readString("settings", "w3w key", ""), "");
  ASSERT_TRUE(fileExists(Twhat3words::keyFile()));
  EXPECT_TRUE(isPrivateFile(Twhat3words::keyFile()));
  Twhat3words again;
  EXPECT_EQ(again.key, "ABC123");
  // made without the services object, the client still reads the ini's key (its key file then
  // lies in the desktop's configuration folder)
  settings().writestring("settings", "w3w key", "NOOS9");
  auto held = std::move(os);
  // Deleted while the services object is away, so the path is the one the next client will use and
  // no earlier key there can stand in for the ini's.
  deleteFile(Twhat3words::keyFile());
  std::string withoutOs;
  {
    Twhat3words w2;
    withoutOs = w2.key;
  }
  // Taken before the services object returns, because the path depends on it.
  std::string file = Twhat3words::keyFile();
  os = std::move(held);
  EXPECT_EQ(withoutOs, "NOOS9");
  EXPECT_EQ(settings().readString("settings", "w3w key", ""), "");
  deleteFile(file);
}

TEST_F(What3words, AddressesAndPositionsThroughTheService) {
  TloopbackServer server([](TloopbackConnection& c) {
    // Latitude comes first with six decimals; the comma and the key's ampersand must arrive
    // escaped.
    if (c.path.rfind("/v3/convert-to-3wa?coordinates=51.500000%2C-0.125000&key=k%26y", 0) == 0) {
      c.reply(200, "{\"country\":\"GB\",\"square\":{\"southwest\":{\"lng\":-0.1,\"lat\":51.5}},\"words\":\"index.home.raft\"}");
    } else if (c.path.rfind("/v3/convert-to-3wa?coordinates=1.000000%2C3.000000&", 0) == 0) {
      // a reply laid out with blanks, as JSON may be
      c.reply(200, "{ \"country\": \"GB\", \"words\": \"filled.count.soap\" }");
    } else if (c.path == "/v3/convert-to-coordinates?words=index.home.raft%20%26x&key=k%26y") {
      c.reply(200, "{\"nearestPlace\":\"Bayswater, London\",\"coordinates\":{\"lng\":-0.195521,\"lat\":51.520847},"
                   "\"words\":\"index.home.raft\"}");
    } else if (c.path.rfind("/v3/convert-to-coordinates?words=no.numbers.here&", 0) == 0) {
      // A longitude that is text, not a number, must fail the lookup.
      c.reply(200, "{\"coordinates\":{\"lng\":\"west\",\"lat\":51.5},\"words\":\"no.numbers.here\"}");
    } else {
      c.reply(400, "{\"error\":{\"code\":\"BadWords\"}}");
    }
  });
  settings().writestring("services", "w3w host", server.host());
  ASSERT_TRUE(Twhat3words::storeKey("k&y"));
  Twhat3words w;
  EXPECT_EQ(w.getThreeWords(51.5, -0.125), "index.home.raft");
  EXPECT_EQ(w.getThreeWords(1, 3), "filled.count.soap");
  double lon = 0, lat = 0;
  std::string place;
  // Longitude is returned before latitude, the reverse of getThreeWords' arguments.
  ASSERT_TRUE(w.getCoords("index.home.raft &x", lon, lat, place));
  EXPECT_DOUBLE_EQ(lon, -0.195521);
  EXPECT_DOUBLE_EQ(lat, 51.520847);
  EXPECT_EQ(place, "Bayswater, London");
  EXPECT_FALSE(w.getCoords("bad", lon, lat));
  EXPECT_FALSE(w.getCoords("no.numbers.here", lon, lat));
  // Matches no prefix above, so the 400 reply gives an empty string.
  EXPECT_EQ(w.getThreeWords(1, 2), "");
  int before = server.requests();
  // With no key, the lookup must return empty without sending a request.
  w.key.clear();
  EXPECT_EQ(w.getThreeWords(51.5, -0.125), "");
  EXPECT_EQ(server.requests(), before);
}
