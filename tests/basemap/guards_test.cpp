// Why a download failed, said in its lastError: abandoned, or a target that cannot be made or
// put in place.
#include "basemap/r_Http.h"
#include "basemap_fixture.h"
#include "loopback_server.h"
#include "platform/p_files.h"

#include <gtest/gtest.h>

TEST_F(BasemapTest, GuardsADownloadSaysWhyItFailed) {
  // Ten pieces of 30000 bytes make up the 300000 declared, and the pauses spread them out so that
  // an abort can land mid-transfer; a failed send ends the handler early.
  TloopbackServer server([&](TloopbackConnection& c) {
    c.send("HTTP/1.1 200 OK\r\nContent-Length: 300000\r\nConnection: close\r\n\r\n");
    for (int i = 0; i < 10; ++i) {
      if (!c.send(std::string(30000, 'z'))) return;
      c.pause(2);
    }
  });
  const std::string folder = data->path() + "taken/";
  ASSERT_TRUE(forceDirectories(folder + "inside"));   // a folder where the file would go
  // A plain file used as a parent folder, so nothing can be created beneath it.
  ASSERT_TRUE(writeFileAtomic(data->file("plain"), "x"));
  struct Case {
    const char* what;
    std::string target;
    bool abandon;
    std::string error;
  } cases[] = {
      {"abandoned", data->file("a.bin"), true, "Aborted"},
      {"no folder to make it in", data->file("plain") + "/a.bin", false, "Failed to create " + data->file("plain") + "/a.bin"},
      {"a folder in its place", data->path() + "taken", false, "Failed to write " + data->path() + "taken"},
  };
  for (const Case& c : cases) {
    Tdownload d;
    // Waits for progress above zero, so the abort comes after the transfer has begun.
    d.onPercent = [&](TObject*) {
      if (c.abandon && d.percent() > 0) d.abort = true;
    };
    EXPECT_FALSE(d.getfile(server.url("/a.bin"), c.target)) << c.what;
    EXPECT_EQ(d.lastError, c.error) << c.what;
    // Whatever the reason for failing, no partial file may stay beside the target.
    EXPECT_FALSE(fileExists(c.target + ".part")) << c.what;
  }
  EXPECT_FALSE(fileExists(data->file("a.bin")));
  // The failed replacement must leave the folder in its way, contents included.
  EXPECT_TRUE(directoryExists(folder + "inside"));
}
