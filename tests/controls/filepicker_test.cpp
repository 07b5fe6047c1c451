// The older file picker: its platform route answered by the dialog hook, its own panel
// driven in the dialog host, data-store paths and the sizes it shows.
#include "controls/r_edit_filepicker.h"
#include "controls/r_edit_edit.h"
#include "controls/r_edit_modal.h"
#include "controls/r_edit_pickers.h"
#include "platform/p_filedialog.h"
#include "platform/p_files.h"
#include "platform/p_folderdialog.h"
#include "platform/p_filetimes.h"
#include "platform/p_places.h"
#include "platform/p_strings.h"
#include "services/r_File.h"
#include "services/r_base_ini.h"
#include "widgets_fixture.h"

#include <unistd.h>

#include <filesystem>

namespace {
class FilePickerTest : public WidgetsTest {
protected:
  void SetUp() override {
    WidgetsTest::SetUp();
    folder = data->path() + "work/";
    forceDirectories(folder);
    if (!recent) recent = std::make_unique<Trecent>();
    recent->setRecent("files", folder);
  }
  void TearDown() override {
    UseWindowsFilePicker = true;
    onFileDialog = nullptr;
    WidgetsTest::TearDown();
  }
  std::string make(const std::string& name) {
    writeFileAtomic(folder + name, "x");
    return folder + name;
  }
  void onPanel(std::function<void(TQVdlg& d, TfilePicker& p)> f) {
    later(150, [f] {
      auto* d = dynamic_cast<TQVdlg*>(Application.modalForm());
      ASSERT_NE(d, nullptr);
      auto* p = dynamic_cast<TfilePicker*>(d->fwin);
      ASSERT_NE(p, nullptr);
      f(*d, *p);
    });
  }
  std::string folder;
};
}  // namespace

TEST(FilePickerSizes, BytesKilobytesMegabytesGigabytes) {
  EXPECT_EQ(fileSizeText(0), "0 bytes");
  EXPECT_EQ(fileSizeText(1023), "1023 bytes");
  EXPECT_EQ(fileSizeText(1536), "1.5 Kb");
  EXPECT_EQ(fileSizeText(2 * 1024 * 1024), "2.0 Mb");
  EXPECT_EQ(fileSizeText(int64_t{3} * 1024 * 1024 * 1024), "3.0 Gb");
}

TEST_F(FilePickerTest, TheFolderTreeStartsFromTheUsersPlaces) {
  const std::string home = specialFolder(TspecialFolder::home), docs = specialFolder(TspecialFolder::documents);
  // a folder of this run's own under the home folder, so that a home used before (or the user's
  // own) neither shows folders of an earlier run nor loses any of its own
  const std::string plans = "plans-" + std::to_string(::getpid());
  struct Tidy {
    std::string path;
    ~Tidy() { std::filesystem::remove_all(path); }
  } tidy{home + plans};
  forceDirectories(docs);
  forceDirectories(home + plans + "/2027/north");
  forceDirectories(home + plans + "/2027/south");
  std::vector<TuserPlace> places = userPlaces();
  ASSERT_GE(places.size(), 3u);
  EXPECT_EQ(places[0].path, home);
  EXPECT_EQ(places[0].name, "Home");
  EXPECT_EQ(places[1].path, docs);
  EXPECT_EQ(places.back().path, "/");
  EXPECT_EQ(places.back().name, "File system");

  // under the deepest place that holds the folder: the folders down to it, then its own
  TdirView tree(form.get());
  tree.setBounds(10, 10, 200, 300);
  // the documents folder is a place of its own only when asked for
  tree.setPath(home + plans + "/2027");
  for (int i = 0; i < tree.count(); ++i) EXPECT_NE(tree.items()[i], "Documents");
  tree.withDocs = true;
  tree.setPath(home + plans + "/2027");
  // the rows of the path, from its place down to it, are the highlighted ones
  EXPECT_TRUE(tree.onPath(0));
  EXPECT_TRUE(tree.onPath(2));
  EXPECT_FALSE(tree.onPath(3));
  auto rowsOf = [&] {
    std::vector<std::string> v;
    for (int i = 0; i < tree.count(); ++i) v.push_back(tree.items()[i]);
    return v;
  };
  std::vector<std::string> rows = rowsOf();
  ASSERT_GE(rows.size(), 6u);
  EXPECT_EQ(std::vector<std::string>(rows.begin(), rows.begin() + 5),
            (std::vector<std::string>{"Home", "  " + plans + "/", "    2027/", "      north/", "      south/"}));
  EXPECT_EQ(tree.itemIndex(), 2);
  EXPECT_EQ(tree.folders[static_cast<size_t>(tree.id(3))], home + plans + "/2027/north/");
  EXPECT_EQ(rows[5], "Documents");
  // a folder the user creates shows once the tree is built again
  forceDirectories(home + plans + "/2027/east");
  tree.Restart();
  EXPECT_EQ(tree.items()[3], "      east/");
  EXPECT_EQ(tree.itemIndex(), 2);
  // a click on a place moves there
  int changes = 0;
  tree.onChangePath = [&](TObject*) { ++changes; };
  rows = rowsOf();
  tree.setItemIndex(static_cast<int>(std::find(rows.begin(), rows.end(), "Documents") - rows.begin()));
  tree.onListClick(&tree);
  EXPECT_EQ(tree.fpath, docs);
  EXPECT_EQ(changes, 1);
}

TEST_F(FilePickerTest, PathBarPartsRowHintsAndRenamingInPlace) {
  forceDirectories(folder + "north/");
  const std::string plan = make("plan.shp");
  make("other.shp");
  UseWindowsFilePicker = false;
  std::vector<std::string> parts;
  std::string afterPathClick, rowHint, upHint;
  bool editorOpened = false, refused = false, renamed = false;
  std::string startedAt;
  const std::string dataWas = os->defaultDataDir;
  os->defaultDataDir = data->path() + "store/";
  forceDirectories(os->defaultDataDir);
  onPanel([&](TQVdlg& d, TfilePicker& p) {
    startedAt = p.fpath;
    p.goTo(folder + "north/");
    upHint = p.upBut->hint;
    p.repaint();
    Application.processMessages();
    parts = p.paths;
    ASSERT_GE(p.boxes.size(), 2u);
    // a click on the part before the last goes to the folder up to that part
    const TRect b = p.boxes[p.boxes.size() - 2];
    moveTo(at(&p, (b.left + b.right) / 2, (b.top + b.bottom) / 2));
    click(&p, (b.left + b.right) / 2, (b.top + b.bottom) / 2);
    Application.processMessages();
    afterPathClick = p.fpath;
    // the row under the pointer names its file in full
    const auto& names = p.dl->names;
    const int row = static_cast<int>(std::find(names.begin(), names.end(), "plan.shp") - names.begin());
    ASSERT_LT(row, p.dl->count());
    const TRect r = p.dl->itemRect(row);
    moveTo(at(p.dl, 20, (r.top + r.bottom) / 2));
    rowHint = p.dl->showHint ? p.dl->hint : std::string();
    // F2 edits the selected row's name: a name that is taken is refused, another renames the file
    p.dl->setItemIndex(row);
    p.dl->setFocus();
    key(VK_F1 + 1);   // F2
    Application.processMessages();
    editorOpened = p.dl->renameEdit != nullptr;
    if (!editorOpened) p.dl->startRename(row);
    p.dl->renameEdit->settext("other.shp");
    refused = !p.dl->renameEdit->commit();
    // a typed name cannot move the file out of its folder
    for (const char* away : {"../moved.shp", "..", ""}) {
      p.dl->renameEdit->settext(away);
      refused = refused && !p.dl->renameEdit->commit();
    }
    p.dl->renameEdit->settext("larch.shp");
    renamed = p.dl->renameEdit->commit();
    d.cancel();
  });
  TfilePicker p(form.get());
  std::bitset<256> f;
  f.set(6);
  p.setF(f);
  EXPECT_FALSE(p.open("files"));
  // with no folder set the panel opens at the program's data folder, not at the group's
  // recent one
  EXPECT_EQ(startedAt, data->path() + "store/");
  os->defaultDataDir = dataWas;
  ASSERT_FALSE(parts.empty());
  EXPECT_EQ(parts.back(), folder + "north/");
  EXPECT_EQ(parts.front(), "/");
  EXPECT_EQ(afterPathClick, folder);
  EXPECT_EQ(upHint, os->wd("general", "Up one level") + ": " + folder);
  EXPECT_EQ(rowHint, folder + "plan.shp");
  EXPECT_TRUE(editorOpened);
  EXPECT_TRUE(refused);
  EXPECT_FALSE(fileExists(data->path() + "moved.shp"));
  EXPECT_TRUE(fileExists(folder + "other.shp"));
  EXPECT_TRUE(renamed);
  EXPECT_TRUE(fileExists(folder + "larch.shp"));
  EXPECT_FALSE(fileExists(plan));
}

TEST_F(FilePickerTest, DataStorePathsAreWrittenWithTheLongestStore) {
  TfilePicker p(form.get());
  p.fini->writestring("data stores", "maps", "/data/maps");
  p.fini->writestring("data stores", "os", "/data/maps/os");
  p.projectDir = "/home/me/project";
  EXPECT_EQ(p.tokenIze("/data/maps/os/tile.tif"), "<os>tile.tif");
  EXPECT_EQ(p.tokenIze("/data/maps/a.shp"), "<maps>a.shp");
  EXPECT_EQ(p.tokenIze("/home/me/project/plan.dra"), "<root>plan.dra");
  EXPECT_EQ(p.tokenIze("/elsewhere/x"), "/elsewhere/x");
  // folder names differ by case: another folder is no store
  EXPECT_EQ(p.tokenIze("/data/Maps/a.shp"), "/data/Maps/a.shp");
  EXPECT_EQ(p.tokenIze("/home/me/Project/plan.dra"), "/home/me/Project/plan.dra");
  EXPECT_EQ(p.deTokenIze("<os>tile.tif"), "/data/maps/os/tile.tif");
  EXPECT_EQ(p.deTokenIze("<root>plan.dra"), "/home/me/project/plan.dra");
  EXPECT_EQ(p.deTokenIze("<unknown>x"), "<unknown>x");
}

TEST_F(FilePickerTest, PlatformRouteFillsNamesAndTheRecentFolder) {
  std::string a = make("a.shp"), b = make("b.shp");
  onFileDialog = [&](const TfileDialogRequest& r) {
    EXPECT_EQ(r.startFolder, folder);
    EXPECT_TRUE(r.multiselect);
    return std::vector<std::string>{a, b};
  };
  TfilePicker p(form.get());
  std::bitset<256> f;
  f.set(6);
  p.setF(f);
  p.multiselect = true;
  ASSERT_TRUE(p.open("files"));
  EXPECT_EQ(p.getFname(), a);
  EXPECT_EQ(p.fMultiName, folder + "|a.shp|b.shp");
  EXPECT_EQ(p.flonglist->count(), 2);
  // the recent store is made by its first user: a pick with none yet records the folder;
  // the save dialog is asked for several names too and gives one all the same
  recent.reset();
  const std::string c = folder + "c.shp";
  onFileDialog = [&](const TfileDialogRequest& r) {
    EXPECT_EQ(r.kind, TfileDialogKind::save);
    EXPECT_TRUE(r.multiselect);
    return std::vector<std::string>{c};
  };
  ASSERT_TRUE(p.save("files"));
  onFileDialog = nullptr;
  ASSERT_NE(recent, nullptr);
  EXPECT_EQ(recent->getrecent("files"), folder);
  EXPECT_EQ(p.getFname(), c);
}

// The folder choosers: the services' folder browser titled "Choose directory", from the
// group's recent folder; only the save variant offers a new folder.
TEST_F(FilePickerTest, FolderChoosersStartFromTheGroupAndRecordTheChoice) {
  const std::string chosen = data->path() + "chosen";
  forceDirectories(chosen);
  struct Asked {
    std::string title, start;
    bool allowNew;
  };
  std::vector<Asked> asked;
  std::string reply = chosen;
  onFolderDialog = [&](const std::string& title, const std::string& start, bool allowNew) {
    asked.push_back({title, start, allowNew});
    return reply;
  };
  TfilePicker p(form.get());
  ASSERT_TRUE(p.ChooseDirectory("files"));
  EXPECT_EQ(p.fpath, chosen + "/");
  EXPECT_EQ(recent->getrecent("files"), chosen + "/");
  ASSERT_TRUE(p.ChooseSaveDirectory("files"));
  reply.clear();   // cancelled
  EXPECT_FALSE(p.ChooseDirectory("files"));
  const std::string kept = p.fpath;
  // without a group's recent folder the browser starts in the current folder
  reply = chosen;
  EXPECT_TRUE(p.ChooseDirectory(""));
  onFolderDialog = nullptr;
  ASSERT_EQ(asked.size(), 4u);
  EXPECT_EQ(asked[0].title, "Choose directory");
  EXPECT_EQ(asked[0].start, folder);
  EXPECT_FALSE(asked[0].allowNew);
  EXPECT_EQ(asked[1].start, chosen + "/");
  EXPECT_TRUE(asked[1].allowNew);
  EXPECT_EQ(kept, chosen + "/");   // a cancel keeps the last choice
  EXPECT_EQ(asked[3].start, includeTrailingSlash(std::filesystem::current_path().string()));
}

TEST_F(FilePickerTest, OwnPanelListsFoldersThenFilesAndOpensTheChosenOne) {
  make("b.shp");
  make("a.shp");
  make("notes.txt");
  forceDirectories(folder + "zones");
  UseWindowsFilePicker = false;
  std::vector<std::string> rows;
  onPanel([&](TQVdlg& d, TfilePicker& p) {
    for (int i = 0; i < p.dl->count(); ++i) rows.push_back(p.dl->items()[i]);
    EXPECT_EQ(d.okbut->caption(), "Open");
    p.dl->setItemIndex(2);
    p.doSelect();
    EXPECT_TRUE(d.okbut->isEnabled());
    click(d.okbut.get(), 4, 4);
  });
  TfilePicker p(form.get());
  p.fpath = folder;   // the folder the panel opens at
  std::bitset<256> f;
  f.set(6);
  p.setF(f);
  ASSERT_TRUE(p.open("files"));
  EXPECT_EQ(rows, (std::vector<std::string>{"  zones", "a.shp", "b.shp"}));
  EXPECT_EQ(p.getFname(), folder + "b.shp");
  // the next showing runs in the same dialog host
  TQVdlg* first = p.dlg.get();
  TQVdlg* second = nullptr;
  onPanel([&](TQVdlg& d, TfilePicker&) {
    second = &d;
    d.cancel();
  });
  EXPECT_FALSE(p.open("files"));
  EXPECT_NE(first, nullptr);
  EXPECT_EQ(second, first);
}

TEST_F(FilePickerTest, NamesGivenBeforehandAreSelectedAndTakenAndTheTreeIsBuiltAgain) {
  make("a.shp");
  make("b.shp");
  make("c.shp");
  UseWindowsFilePicker = false;
  std::vector<std::string> picked;
  bool eastShown = false, typedSelected = false;
  onPanel([&](TQVdlg& d, TfilePicker& p) {
    for (int i = 0; i < p.dl->count(); ++i)
      if (p.dl->selected(i)) picked.push_back(p.dl->names[static_cast<size_t>(i)]);
    // the name in the name box is selected too when the list is filled
    p.edit->settext("b.shp");
    p.goTo(folder);
    for (int i = 0; i < p.dl->count(); ++i)
      if (p.dl->names[static_cast<size_t>(i)] == "b.shp") typedSelected = p.dl->selected(i);
    // a folder made while the dialog is open shows once the tree is built again
    forceDirectories(folder + "east");
    p.RefreshTree();
    for (int i = 0; i < p.dv->count(); ++i) eastShown |= p.dv->items()[i].find("east/") != std::string::npos;
    click(d.okbut.get(), 4, 4);
  });
  TfilePicker p(form.get());
  p.fpath = folder;   // the folder the panel opens at
  std::bitset<256> f;
  f.set(6);
  p.setF(f);
  p.multiselect = true;
  TStringList names;
  names.add("c.shp");
  names.add("a.shp");
  p.setnames(names);
  ASSERT_TRUE(p.open("files"));
  EXPECT_EQ(picked, (std::vector<std::string>{"a.shp", "c.shp"}));
  EXPECT_TRUE(typedSelected);
  EXPECT_TRUE(eastShown);
  EXPECT_EQ(p.flonglist->count(), 3);
  EXPECT_EQ(p.fMultiName, folder + "|" + (*p.fList)[0] + "|" + (*p.fList)[1] + "|" + (*p.fList)[2]);
}

TEST_F(FilePickerTest, OpenOrNewOpensAGivenFileCreatesANewOneAndRefusesWhatItCannotWrite) {
  make("plan.dra");
  UseWindowsFilePicker = false;
  std::vector<std::string> boxes;
  onMessageBox = [&](Tyo*, const std::string& text) {
    boxes.push_back(text);
    return 1;
  };
  struct Case {
    const char* typed;   // nullptr: keep the name given beforehand
    const char* caption;
    bool ok;
    std::string file;
  };
  for (const Case& k : {Case{nullptr, "Open", true, folder + "plan.dra"},
                        // the name as typed: only a save completes the extension
                        Case{"fresh", "Create new file", true, folder + "fresh"},
                        Case{"gone/new.dra", "Create new file", false, ""}}) {
    std::string caption;
    onPanel([&](TQVdlg& d, TfilePicker& p) {
      if (k.typed) p.edit->setText(k.typed);
      Application.processMessages();
      caption = d.okbut->caption();
      click(d.okbut.get(), 4, 4);
    });
    TfilePicker p(form.get());
    std::bitset<256> f;
    f.set(1);
    p.setF(f);
    p.setDef(1);
    p.setname(folder + "plan.dra");
    EXPECT_EQ(p.openOrNew("files"), k.ok) << caption;
    EXPECT_EQ(caption, k.caption);
    if (k.ok) EXPECT_EQ(p.getFname(), k.file);
  }
  onMessageBox = nullptr;
  ASSERT_EQ(boxes.size(), 1u);
  EXPECT_EQ(boxes[0], "Cannot write to \"" + folder + "gone/new.dra\"");
}

TEST_F(FilePickerTest, TheFileListShowsSizeAndDatesInColumnsUnderTheirTitles) {
  std::string big = folder + "big.shp";
  ASSERT_TRUE(writeFileAtomic(big, std::string(2048, 'x')));
  ASSERT_TRUE(setFileAge(big, 43957 + (7 * 60 + 8) / 1440.0));   // 6 May 2020 07:08
  forceDirectories(folder + "zones");
  UseWindowsFilePicker = false;
  std::vector<std::vector<std::string>> rows;
  int headerBottom = -1, listTop = -2;
  size_t inkInFolderDetails = 1, inkInFileSize = 0, inkInTitles = 0;
  TColor gridUnder = 0, gridBetween = 0;
  onPanel([&](TQVdlg& d, TfilePicker& p) {
    for (int i = 0; i < p.dl->count(); ++i)
      rows.push_back({p.dl->columnText(i, 0), p.dl->columnText(i, 1), p.dl->columnText(i, 2)});
    ASSERT_EQ(p.dl->count(), 2);
    // the created time is the file system's, when it keeps one
    double created = fileCreatedTime(big);
    if (created > 0) { EXPECT_NEAR(created, nowDateTime(), 1.0 / 1440); }
    EXPECT_EQ(p.dl->columnText(1, 3).empty(), created <= 0);
    EXPECT_TRUE(p.dl->columnText(0, 3).empty());
    ASSERT_TRUE(p.dl->header);
    EXPECT_TRUE(p.dl->header->visible());
    headerBottom = p.dl->header->top() + p.dl->header->height();
    listTop = p.dl->top();
    // the size column is written on the file's row and left blank on the folder's
    auto dark = [](TColor c) { return (c & 255) + ((c >> 8) & 255) + ((c >> 16) & 255) < 400; };
    TDIBSection shot = Application.grab(p.dl);
    auto ink = [&](const TDIBSection& bm, int row) {
      TRect r = p.dl->itemRect(row);
      size_t n = 0;
      for (int y = r.top + 1; y < r.bottom - 1; ++y)
        for (int x = TDirList::columnLeft(1); x < TDirList::columnLeft(2); ++x) n += dark(bm.pixel(x, y));
      return n;
    };
    inkInFolderDetails = ink(shot, 0);
    inkInFileSize = ink(shot, 1);
    // grid lines run under each row and at the right edge of each column
    const TRect r0 = p.dl->itemRect(0);
    gridUnder = shot.pixel(r0.left + TDirList::columnLeft(1) + 5, r0.bottom - 1);
    gridBetween = shot.pixel(r0.left + TDirList::columnLeft(1) - 1, (r0.top + r0.bottom) / 2);
    TDIBSection titles = Application.grab(p.dl->header);
    for (int y = 0; y < titles.height() - 1; ++y)
      for (int x = TDirList::columnLeft(3); x < std::min(titles.width(), TDirList::columnLeft(4)); ++x)
        inkInTitles += dark(titles.pixel(x, y));
    d.cancel();
  });
  TfilePicker p(form.get());
  p.fpath = folder;   // the folder the panel opens at
  std::bitset<256> f;
  f.set(6);
  p.setF(f);
  EXPECT_FALSE(p.open("files"));
  EXPECT_EQ(rows, (std::vector<std::vector<std::string>>{{"  zones", "", ""},
                                                          {"big.shp", "2.0 Kb", "06/05/2020 07:08"}}));
  EXPECT_EQ(headerBottom, listTop);
  EXPECT_EQ(inkInFolderDetails, 0u);
  EXPECT_GT(inkInFileSize, 0u);
  EXPECT_GT(inkInTitles, 0u);
  EXPECT_EQ(gridUnder, TColor(0xF0F0F0));
  EXPECT_EQ(gridBetween, TColor(0xF0F0F0));
}

TEST_F(FilePickerTest, DeleteRemovesTheSelectedFileAtOnceAndNewFoldersTakeTheFirstFreeName) {
  std::string doomed = make("old.shp");
  UseWindowsFilePicker = false;
  int deleted = -1;
  std::string first, second, third;
  bool renamedListed = false;
  onPanel([&](TQVdlg& d, TfilePicker& p) {
    p.dl->setItemIndex(0);
    // no question comes between the button and the deletion
    deleted = p.deleteSelected();
    EXPECT_EQ(Application.modalForm(), &d);
    first = p.newFolder();
    // its name is edited in place in the list at once
    ASSERT_TRUE(p.nameEdit);
    EXPECT_EQ(p.nameEdit->gettext(), "New folder");
    p.nameEdit->settext("Larch stands");
    EXPECT_TRUE(p.nameEdit->commit());
    renamedListed = std::find(p.dl->names.begin(), p.dl->names.end(), "Larch stands") != p.dl->names.end();
    second = p.newFolder();
    third = p.newFolder();
    p.nameEdit->settext("Larch stands");
    EXPECT_FALSE(p.nameEdit->commit());   // taken: the folder keeps its name
    d.cancel();
  });
  TfilePicker p(form.get());
  p.fpath = folder;   // the folder the panel opens at
  std::bitset<256> f;
  f.set(6);
  p.setF(f);
  EXPECT_FALSE(p.save("files"));
  EXPECT_EQ(deleted, 1);
  EXPECT_FALSE(fileExists(doomed));
  EXPECT_EQ(first, folder + "New folder");
  EXPECT_TRUE(directoryExists(folder + "Larch stands"));
  EXPECT_TRUE(renamedListed);
  EXPECT_EQ(second, folder + "New folder");
  EXPECT_EQ(third, folder + "New folder 1");
  EXPECT_TRUE(directoryExists(third));
}

TEST_F(FilePickerTest, OwnSaveCompletesTheExtensionAndNamesTheButtonByTheFile) {
  make("plan.dra");
  UseWindowsFilePicker = false;
  const std::string ext = Tos::getEXT(1);
  // the name typed and the file it saves to: a name of a type the filter does not allow
  // takes the default type's extension
  const std::pair<std::string, std::string> cases[] = {
      {"newplan", "newplan." + ext}, {"newplan.txt", "newplan.txt." + ext}, {"other." + ext, "other." + ext}};
  for (const auto& [typed, saved] : cases) {
    std::string overwrite, create;
    onPanel([&](TQVdlg& d, TfilePicker& p) {
      p.edit->setText("plan.dra");
      Application.processMessages();
      overwrite = d.okbut->caption();
      p.edit->setText(typed);
      Application.processMessages();
      create = d.okbut->caption();
      if (d.okbut->isEnabled()) click(d.okbut.get(), 4, 4);
      else d.cancel();
    });
    TfilePicker p(form.get());
    p.fpath = folder;   // the folder the panel opens at
    std::bitset<256> f;
    f.set(1);
    p.setF(f);
    p.setDef(1);
    ASSERT_TRUE(p.save("files")) << typed;
    EXPECT_EQ(overwrite, "Overwrite existing file");
    EXPECT_EQ(create, "Create new file");
    EXPECT_EQ(p.getFname(), folder + saved);
  }
}
