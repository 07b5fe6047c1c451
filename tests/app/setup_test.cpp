// The set-up dialog: data sets picked or downloaded from a loopback server of the test's own,
// each landing under its national name only once it proved whole and valid, zips unpacked
// only through the guarded extractor.
#include "../basemap/loopback_server.h"
#include "app/s3_setUp.h"
#include "app_fixture.h"
#include "controls/r_edit_button.h"
#include "controls/r_edit_edit.h"
#include "controls/r_edit_filebutton.h"
#include "platform/p_strings.h"

#include <map>
#include <mutex>

namespace {
// Each test fills `replies` on its own thread while the server's handler reads it from the
// server's side, so both go through `m`. A test calls `serve()` first, then `dialog()`, then
// clicks a row's button and looks at the dialog's fields and at the files under `common()`. Rows
// 0, 1 and 2 are the terrain, the inventory and the roads.
class SetUpTest : public AppTest {
protected:
  void SetUp() override {
    AppTest::SetUp();
    os = std::make_unique<Tos>();
    r_settings::release();
    os->initDirectories("Silvanta 3", false);
    recent2 = std::make_unique<Trecent2>();
    ASSERT_TRUE(readFileBytes(sampleTerrain(), terrainBytes));
    server = std::make_unique<TloopbackServer>([this](TloopbackConnection& c) {
      std::string body;
      std::string kind;
      {
        // The lock covers only the lookup and the copying of kind and body, so the reply itself is
        // sent without holding up `serve()`. A path that was never served gets a 404.
        std::lock_guard<std::mutex> g(m);
        auto it = replies.find(c.path);
        if (it == replies.end()) {
          c.reply(404, "missing", "text/plain");
          return;
        }
        kind = it->second.first;
        body = it->second.second;
      }
      if (kind == "cut") {
        // a length promised and only half of it sent before the line drops
        c.send("HTTP/1.1 200 OK\r\nContent-Length: " + std::to_string(body.size()) + "\r\n\r\n" +
               body.substr(0, body.size() / 2));
        return;
      }
      c.reply(200, body, kind);
    });
  }
  // The order matters: the dialog goes while its server still runs, and the server goes while `m`
  // and `replies` still exist. Left to the destructor, members would go in reverse order of
  // declaration, taking `replies` and `m` away before the server whose handler uses them.
  void TearDown() override {
    dlg.reset();
    server.reset();
    AppTest::TearDown();
  }
  // Serving a name again replaces its earlier reply, which lets a loop try several bodies under
  // one name. The kind is sent as the content type, except "cut", which selects the broken-off
  // transfer.
  void serve(const std::string& name, const std::string& kind, const std::string& body) {
    std::lock_guard<std::mutex> g(m);
    replies["/data/" + name] = {kind, body};
  }
  // The address is written before the dialog is constructed, so the dialog can find it from the
  // start. The returned reference lasts only until the next call or `dlg.reset()`, because the
  // fixture owns a single dialog.
  TsetUpDlg& dialog(bool withAddress = true) {
    r_settings::settings().writestring("settings", "data download address", withAddress ? server->url("/data") : "");
    dlg = std::make_unique<TsetUpDlg>();
    dlg->setBounds(100, 100, dlg->width(), dlg->height());
    dlg->doResize();
    dlg->show();
    Application.processMessages();
    return *dlg;
  }
  // a zip made by the standard tool from entries given as name and text
  std::string zipOf(const std::vector<std::pair<std::string, std::string>>& entries) {
    std::string script = "import zipfile,sys\nz=zipfile.ZipFile(sys.argv[1],'w')\n";
    for (const auto& e : entries) script += "z.writestr(" + quoted(e.first) + "," + quoted(e.second) + ")\n";
    script += "z.close()\n";
    std::string py = data->file("mk.py"), out = data->file("made.zip");
    writeFileAtomic(py, script);
    // Without this, a failed run of the script would hand back the zip of an earlier call instead
    // of empty bytes.
    deleteFile(out);
    commandOutput("python3 '" + py + "' '" + out + "'");
    std::string bytes;
    readFileBytes(out, bytes);
    return bytes;
  }
  // Nothing is escaped, so names and texts given to `zipOf()` must hold no single quote or
  // backslash.
  static std::string quoted(const std::string& s) { return "'" + s + "'"; }
  std::string common() { return includeTrailingSlash(os->commonDataDir); }

  std::string terrainBytes;
  std::unique_ptr<TloopbackServer> server;
  std::unique_ptr<TsetUpDlg> dlg;
  std::mutex m;
  std::map<std::string, std::pair<std::string, std::string>> replies;
};
}  // namespace

TEST_F(SetUpTest, WithoutADownloadAddressTheButtonsSaySo) {
  TsetUpDlg& d = dialog(false);
  for (int row = 0; row < TsetUpDlg::rows; ++row) {
    EXPECT_FALSE(d.down[row]->isEnabled());
    EXPECT_EQ(d.down[row]->caption(), "No download address is set");
  }
  EXPECT_FALSE(d.okbut->isEnabled());
  EXPECT_FALSE(d.alreadyOK());
}

TEST_F(SetUpTest, TheTerrainIsInstalledWholeAndRegisteredOnOk) {
  serve("GBterrain.terDb", "application/octet-stream", terrainBytes);
  TsetUpDlg& d = dialog();
  click(d.down[0].get());
  const std::string target = common() + "GBterrain.terDb";
  // On failure the first message box is printed, since it is the likeliest to tell why the
  // download was refused.
  ASSERT_EQ(d.terfile, target) << (boxes.empty() ? "" : boxes[0]);
  EXPECT_EQ(d.edit[0]->gettext(), target);
  EXPECT_EQ(fileSize(target), static_cast<int64_t>(terrainBytes.size()));
  EXPECT_FALSE(fileExists(target + ".part"));
  EXPECT_TRUE(d.okbut->isEnabled());
  EXPECT_TRUE(boxes.empty());
  // The download alone fills the row; the location is registered by OK, and only for the row that
  // has a file, so the other two stay empty.
  d.doOk(nullptr);
  EXPECT_EQ(recent2->getLoc("Terrain (altitude)"), target);
  EXPECT_EQ(recent2->getLoc("National Forest Inventory"), "");
  EXPECT_EQ(recent2->getLoc("National forest tracks"), "");
  EXPECT_TRUE(d.alreadyOK());
}

// The "cut" case sends the first half of a genuine terrain database, so the missing half is the
// only thing wrong with it. The web page arrives complete with status 200, so it has to be refused
// for what it is.
TEST_F(SetUpTest, AWebPageOrABrokenOffTransferNeverTakesTheNationalName) {
  const std::string target = common() + "GBterrain.terDb";
  for (const auto& [kind, body] : std::vector<std::pair<std::string, std::string>>{
           {"text/html", "<html><body>Sorry, the file has moved.</body></html>"}, {"cut", terrainBytes}}) {
    // Emptied each round, so that the message found below belongs to this case and not to the one
    // before.
    boxes.clear();
    serve("GBterrain.terDb", kind, body);
    TsetUpDlg& d = dialog();
    click(d.down[0].get());
    EXPECT_TRUE(boxSaid("failed")) << kind;
    EXPECT_EQ(d.terfile, "") << kind;
    EXPECT_FALSE(fileExists(target)) << kind;
    EXPECT_FALSE(fileExists(target + ".part")) << kind;
    EXPECT_FALSE(d.okbut->isEnabled());
  }
}

TEST_F(SetUpTest, ADownloadedZipReplacesItsFolderAndGivesItsShapefile) {
  forceDirectories(common() + "nfi");
  // A leftover from an earlier install; its absence afterwards shows that the folder is replaced,
  // not merged into.
  writeFileAtomic(common() + "nfi/old.txt", "from before");
  serve("nfi.zip", "application/zip", zipOf({{"woods.shp", "shape"}, {"woods.dbf", "table"}}));
  TsetUpDlg& d = dialog();
  click(d.down[1].get());
  EXPECT_TRUE(boxes.empty());
  EXPECT_EQ(d.nfiFile, common() + "nfi/woods.shp");
  EXPECT_FALSE(fileExists(common() + "nfi/old.txt"));
  EXPECT_TRUE(fileExists(common() + "nfi/woods.dbf"));
  EXPECT_TRUE(fileExists(common() + "nfi.zip"));
  EXPECT_FALSE(d.okbut->isEnabled());   // the terrain is still missing
}

TEST_F(SetUpTest, ZipsThatEscapeTheirFolderOrHideTheirShapefileFail) {
  struct Case {
    const char* what;
    // The first two cases also hold a good top-level roads.shp, so only the stray entry can make
    // them fail. "../escaped.shp" would land directly in `common()`, one level above the unpacking
    // folder, which is where the test looks for it. The nested case strays nowhere but has no
    // shapefile at its top level.
    std::vector<std::pair<std::string, std::string>> entries;
  } cases[] = {
      {"parent", {{"roads.shp", "shape"}, {"../escaped.shp", "bad"}}},
      {"absolute", {{"roads.shp", "shape"}, {data->path() + "absolute.shp", "bad"}}},
      {"nested", {{"deeper/roads.shp", "shape"}}},
  };
  forceDirectories(common() + "nf_roads");
  writeFileAtomic(common() + "nf_roads/kept.shp", "earlier install");
  for (const auto& c : cases) {
    boxes.clear();
    serve("nf_roads.zip", "application/zip", zipOf(c.entries));
    TsetUpDlg& d = dialog();
    click(d.down[2].get());
    EXPECT_TRUE(boxSaid("failed")) << c.what;
    EXPECT_EQ(d.nfRoadsFile, "") << c.what;
    EXPECT_FALSE(fileExists(common() + "escaped.shp")) << c.what;
    EXPECT_FALSE(fileExists(data->path() + "absolute.shp")) << c.what;
    // the earlier install stays as it was, and no half-unpacked folder is left
    EXPECT_TRUE(fileExists(common() + "nf_roads/kept.shp")) << c.what;
    EXPECT_FALSE(directoryExists(common() + "nf_roads.unpacking")) << c.what;
    EXPECT_FALSE(fileExists(common() + "nf_roads.zip.part")) << c.what;
  }
}

// A registered terrain location whose file is something else shows the dialog again.
TEST_F(SetUpTest, ARegisteredFileThatIsNoTerrainDatabaseIsNotTakenAsDone) {
  const std::string other = data->file("notes.terDb");
  writeFileAtomic(other, "these are notes, not heights");
  recent2->setLoc("Terrain (altitude)", other);
  TsetUpDlg& d = dialog(false);
  EXPECT_FALSE(d.alreadyOK());
  // The same dialog now answers differently, so `alreadyOK()` must look at the registered location
  // at each call.
  recent2->setLoc("Terrain (altitude)", sampleTerrain());
  EXPECT_TRUE(d.alreadyOK());
}

TEST_F(SetUpTest, TypedNamesAreTakenOnlyWhenTheyNameAFile) {
  TsetUpDlg& d = dialog(false);
  const std::string full = sampleTerrain();
  // typing character by character offers every partial name; none of them exists
  for (size_t n = 1; n < full.size(); n += 7) {
    d.edit[0]->settext(full.substr(0, n));
    // `doClick` with the edit as sender is how the dialog is told that the text changed.
    d.doClick(d.edit[0].get());
    EXPECT_EQ(d.terfile, "") << full.substr(0, n);
  }
  d.edit[0]->settext(full);
  d.doClick(d.edit[0].get());
  EXPECT_EQ(d.terfile, full);
  EXPECT_TRUE(d.okbut->isEnabled());
  // a stored location whose file has gone is shown empty
  recent2->setLoc("National Forest Inventory", data->file("gone.shp"));
  // `d` refers to the dialog freed here and must not be used below.
  dlg.reset();
  TsetUpDlg& again = dialog(false);
  EXPECT_EQ(again.nfiFile, "");
  EXPECT_EQ(again.edit[1]->gettext(), "");
}

TEST_F(SetUpTest, AChosenFileGoesIntoItsRowAndEnablesOk) {
  TsetUpDlg& d = dialog(false);
  choices.push_back(sampleTerrain());
  click(d.but[0].get());
  waitFor([&] { return !d.terfile.empty(); }, 10000);
  ASSERT_FALSE(requests.empty());
  EXPECT_EQ(d.terfile, sampleTerrain());
  EXPECT_EQ(d.edit[0]->gettext(), sampleTerrain());
  EXPECT_TRUE(d.okbut->isEnabled());
}

// Run as at start, Enter is OK once a terrain is given (and registers it) and Esc is Cancel.
TEST_F(SetUpTest, EnterTakesTheGivenTerrainAndEscCancels) {
  r_settings::settings().writestring("settings", "data download address", "");
  // Escape has to come first: both rounds share `recent2`, and the Escape round expects no
  // registered terrain, which an earlier Enter round would have left behind.
  for (int vk : {VK_ESCAPE, VK_RETURN}) {
    TsetUpDlg d;
    bool over = false;
    // `execute()` does not return until the dialog ends, so the typing and the key press are
    // scheduled before it is called.
    os->delay(50, [&](TObject*) {
      d.edit[0]->setFocus();
      d.edit[0]->settext(sampleTerrain());
      // The terrain is given in both rounds, so the Escape round shows that cancelling drops a
      // file already accepted by the row.
      d.doClick(d.edit[0].get());
      Application.simulateKey(WM_KEYDOWN, vk);
      Application.simulateKey(WM_KEYUP, vk);
      os->delay(50, [&](TObject*) {
        // Ends a dialog that ignored the key, so that the test fails on the result below instead
        // of hanging.
        if (d.visible()) d.modalResult = TModalResult::mrAbort;   // the key was not taken
        over = true;
      });
    });
    const int result = d.execute(100, 100);
    // The inner callback holds references to `d`, `vk` and `over`, locals of this round, so the
    // round must not end before it has run.
    waitFor([&] { return over; }, 10000);
    EXPECT_EQ(result, vk == VK_RETURN ? 1 : 2) << vk;
    EXPECT_EQ(recent2->getLoc("Terrain (altitude)"), vk == VK_RETURN ? sampleTerrain() : "") << vk;
  }
}
