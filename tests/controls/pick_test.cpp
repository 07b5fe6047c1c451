// The picker's entry points answered by the dialog hook: what they return and record, the
// sheet or layer question of workbooks and GeoPackages, overwriting, the extension captions
// and the file buttons that browse through the picker.
#include "controls/r_edit_edit.h"
#include "controls/r_edit_list.h"
#include "controls/r_edit_modal.h"
#include "controls/r_edit_pick.h"
#include "controls/r_edit_filepicker.h"
#include "controls/r_edit_pickers.h"
#include "platform/p_filedialog.h"
#include "platform/p_files.h"
#include "platform/p_strings.h"
#include "platform/p_zipwrite.h"
#include "services/r_File.h"
#include "services/r_base_ini.h"
#include "storage/r_sqlite.h"
#include "vector/r_Dra.h"
#include "vector/r_shp.h"
#include "platform/p_canvas.h"
#include "widgets_fixture.h"

#include <array>
#include <filesystem>
#include <map>

namespace {
class PickTest : public WidgetsTest {
protected:
  void SetUp() override {
    WidgetsTest::SetUp();
    folder = data->path() + "work/";
    forceDirectories(folder);
    if (!recent) recent = std::make_unique<Trecent>();
    onFileDialog = [this](const TfileDialogRequest& r) {
      asked.push_back(r);
      return answer;
    };
  }
  void TearDown() override {
    onFileDialog = nullptr;
    WidgetsTest::TearDown();
  }
  std::string make(const std::string& name, const std::string& text = "x") {
    writeFileAtomic(folder + name, text);
    return folder + name;
  }
  // a workbook that lists the sheets given
  std::string workbook(const std::string& name, const std::vector<std::string>& sheets) {
    std::string src = folder + name + ".d/";
    std::string list, rels;
    std::map<std::string, std::string> parts;
    for (size_t i = 0; i < sheets.size(); ++i) {
      std::string n = std::to_string(i + 1);
      list += "<sheet name=\"" + sheets[i] + "\" sheetId=\"" + n + "\" r:id=\"rId" + n + "\"/>";
      rels += "<Relationship Id=\"rId" + n + "\" Target=\"worksheets/sheet" + n + ".xml\"/>";
      parts["xl/worksheets/sheet" + n + ".xml"] = "<worksheet><sheetData/></worksheet>";
    }
    parts["[Content_Types].xml"] = "<Types/>";
    parts["xl/workbook.xml"] = "<workbook xmlns:r=\"r\"><sheets>" + list + "</sheets></workbook>";
    parts["xl/_rels/workbook.xml.rels"] = "<Relationships>" + rels + "</Relationships>";
    std::vector<TzipEntry> entries;
    for (const auto& [path, text] : parts) {
      forceDirectories(extractFilePath(src + path));
      writeFileAtomic(src + path, text);
      entries.push_back(TzipEntry{src + path, path});
    }
    EXPECT_TRUE(zipFileList(entries, folder + name));
    return folder + name;
  }
  std::string geoPackage(const std::string& name, const std::vector<std::string>& layers) {
    std::string f = folder + name;
    TliteDB db;
    db.setfile(f);
    db.ExecSQL("CREATE TABLE gpkg_geometry_columns (table_name TEXT, column_name TEXT)");
    for (const std::string& l : layers) db.ExecSQLwith("INSERT INTO gpkg_geometry_columns VALUES (?, 'geom')", {l});
    return f;
  }
  std::string folder;
  std::vector<TfileDialogRequest> asked;
  std::vector<std::string> answer;

  // picks the row of the table question that reads text, or cancels it when empty
  // Answers the table question once it shows. Opening a workbook can take longer than the
  // first delay on a busy machine, so an answer that comes too early looks again a little later
  // rather than leaving the modal list waiting for ever.
  static void answerTableQuestion(int ms, const std::string& text, TPoint* seenAt = nullptr, int triesLeft = 500) {
    later(ms, [text, seenAt, triesLeft] {
      auto* p = dynamic_cast<TPopList2*>(Application.modalForm());
      if (!p && triesLeft > 0) {
        answerTableQuestion(20, text, seenAt, triesLeft - 1);
        return;
      }
      ASSERT_NE(p, nullptr) << "the table question is not shown";
      EXPECT_EQ(p->caption, "Choose table");
      if (seenAt) *seenAt = TPoint{p->left(), p->top()};
      if (text.empty()) {
        p->modalResult = TModalResult::mrCancel;
        return;
      }
      for (int i = 0; i < p->lb->count(); ++i)
        if (p->lb->items()[i] == text) p->lb->setItemIndex(i);
      p->modalResult = TModalResult::mrOk;
    });
  }
};

}  // namespace

TEST(PickExtensions, OneTypeWithStarSeveralAsAListNoneEmpty) {
  os = std::make_unique<Tos>();
  EXPECT_EQ(extStr(TfileTypes{}), "");
  EXPECT_EQ(extStr(fileTypes(27)), "*.csv");
  TfileTypes two = fileTypes(4);
  two.set(3);
  EXPECT_EQ(extStr(two), "bmp,tif");
  finalizeServices();
}

TEST_F(PickTest, OpenReturnsTheFileItsFolderAndRecordsItInTheGroup) {
  std::string f = make("plots.csv");
  answer = {f};
  Tpick p(form.get());
  EXPECT_EQ(p.path(), "") << "nothing chosen yet";
  ASSERT_TRUE(p.Open(form.get(), "analysis", 27));
  EXPECT_EQ(p.option, 3);
  EXPECT_EQ(p.filename(), f);
  EXPECT_EQ(p.path(), folder);
  ASSERT_EQ(p.files().count(), 1);
  EXPECT_EQ(p.files()[0], "plots.csv");
  EXPECT_EQ(p.table(), "");
  ASSERT_EQ(asked.size(), 1u);
  ASSERT_EQ(asked[0].filters.size(), 1u);
  EXPECT_EQ(asked[0].filters[0].second, "csv");
  EXPECT_FALSE(asked[0].multiselect);
  EXPECT_EQ(includeTrailingSlash(recent->getrecent("analysis")), folder);
  EXPECT_EQ(recent->getGroup("analysis")[0], f);
  EXPECT_FALSE(p.visible()) << "on the platform's route the picker never shows";

  // group from the type, and cancel changes nothing
  answer = {};
  Tpick q(nullptr);
  EXPECT_FALSE(q.Open(27));
  EXPECT_EQ(q.filename(), "");
  EXPECT_EQ(q.path(), "");
  answer = {f};
  ASSERT_TRUE(q.Open(27));
  EXPECT_EQ(recent->getGroup("csv")[0], f);
  // the forms at a point and beside a button take their group from the type as well
  for (bool atPoint : {true, false}) {
    std::string g = make(atPoint ? "trees.csv" : "hedges.csv");
    answer = {g};
    Tpick r(form.get());
    ASSERT_TRUE(atPoint ? r.Open(120, 90, 27) : r.Open(form.get(), 27));
    EXPECT_EQ(r.filename(), g);
    EXPECT_EQ(recent->getGroup("csv")[0], g) << atPoint;
  }
}

// The save forms by type: the group is the type's extension, or the extensions of a set
// joined by ","; the chosen name is recorded in it.
TEST_F(PickTest, SaveFormsTakeTheirGroupFromTheTypes) {
  const std::string f = folder + "export.csv";
  answer = {f};
  Tpick p(form.get());
  TWinControl button(form.get());
  button.setBounds(10, 10, 40, 20);
  ASSERT_TRUE(p.Save(&button, 27));
  EXPECT_EQ(p.filename(), f);
  EXPECT_EQ(recent->getGroup("csv")[0], f);
  const std::string g = folder + "again.csv";
  answer = {g};
  ASSERT_TRUE(p.Save(27));
  EXPECT_EQ(recent->getGroup("csv")[0], g);
  TfileTypes pictures = fileTypes(4);
  pictures.set(3);
  const std::string h = folder + "picture.tif";
  answer = {h};
  ASSERT_TRUE(p.Save("pictures", pictures));
  EXPECT_EQ(recent->getGroup("pictures")[0], h);
  ASSERT_GE(asked.size(), 3u);
  EXPECT_EQ(asked.back().filters.size(), 2u);
  answer = {};
  EXPECT_FALSE(p.Save(27));   // cancelled
  EXPECT_EQ(p.filename(), h);
}

TEST_F(PickTest, MultiselectOpenGivesEveryFile) {
  std::string a = make("a.asc"), b = make("b.asc");
  answer = {a, b};
  Tpick p(form.get());
  p.multiselect = true;
  ASSERT_TRUE(p.Open("ter", Tos::getFileType(a)));
  EXPECT_TRUE(asked.back().multiselect);
  ASSERT_EQ(p.files().count(), 2);
  EXPECT_EQ(p.files()[1], "b.asc");
  EXPECT_EQ(p.filename(), a);
}

TEST_F(PickTest, AFileThatIsGoneIsRefused) {
  std::vector<std::string> told;
  onMessageBox = [&](Tyo*, const std::string& text) {
    told.push_back(text);
    return 1;
  };
  answer = {folder + "gone.csv"};
  Tpick p(form.get());
  EXPECT_FALSE(p.Open(27));
  EXPECT_EQ(p.filename(), "");
  ASSERT_EQ(told.size(), 1u);
  EXPECT_NE(told[0].find("gone.csv"), std::string::npos);
  onMessageBox = nullptr;
}

TEST_F(PickTest, WorkbooksAskForTheSheetOnlyWhenThereAreSeveral) {
  // one sheet: no question
  answer = {workbook("one.xlsx", {"Trees"})};
  Tpick p(form.get());
  ASSERT_TRUE(p.Open("files", 162));
  EXPECT_EQ(p.table(), "Trees");

  // several: the list at the requested point; the chosen sheet
  answer = {workbook("three.xlsx", {"Trees", "Shrubs", "Costs"})};
  Tpick q(form.get());
  TPoint seen{0, 0};
  answerTableQuestion(60, "Shrubs", &seen);
  ASSERT_TRUE(q.Open(120, 90, "files", 162));
  EXPECT_EQ(q.table(), "Shrubs");
  EXPECT_EQ(seen.x, 120);
  EXPECT_EQ(seen.y, 90);

  // cancelled: false although a file was chosen
  Tpick r(form.get());
  answerTableQuestion(60, "");
  EXPECT_FALSE(r.Open("files", 162));
  EXPECT_EQ(r.filename(), answer[0]);
  EXPECT_EQ(r.table(), "");

  // a file that is no workbook holds no sheet
  answer = {make("broken.xlsx", "not a zip")};
  Tpick s(form.get());
  EXPECT_FALSE(s.Open("files", 162));
}

TEST_F(PickTest, GeoPackagesOpenWithoutAQuestionButGetTableAsksForTheLayer) {
  std::string g = geoPackage("woods.gpkg", {"compartments", "rides"});
  answer = {g};
  Tpick p(form.get());
  ASSERT_TRUE(p.Open("files", 211));
  EXPECT_EQ(p.table(), "");
  answerTableQuestion(60, "rides");
  EXPECT_EQ(getTable(g, 10, 10), "rides");
  EXPECT_EQ(getTable(geoPackage("one.gpkg", {"plots"}), 10, 10), "plots");
  EXPECT_EQ(getTable(make("a.csv"), 10, 10), "") << "other types have no tables";
}

TEST_F(PickTest, SaveSuggestsTheNameAsksBeforeReplacingAndRecords) {
  std::string existing = make("old.csv");
  Tpick p(form.get());
  p.setFilename(folder + "new.csv");
  answer = {folder + "new"};
  TfileTypes set = fileTypes(27);
  set.set(3);
  ASSERT_TRUE(p.Save(form.get(), set));
  EXPECT_EQ(p.option, 4);
  EXPECT_EQ(asked.back().kind, TfileDialogKind::save);
  EXPECT_EQ(asked.back().suggestedName, "new.csv");
  EXPECT_EQ(p.filename(), folder + "new.bmp") << "the first type's extension is added";
  EXPECT_EQ(recent->getGroup("bmp,csv")[0], folder + "new.bmp") << "group from the set's extensions";

  // replacing an existing file asks; No keeps it
  int questions = 0;
  onMessageBox = [&](Tyo*, const std::string&) {
    ++questions;
    return 2;
  };
  answer = {existing};
  Tpick q(form.get());
  EXPECT_FALSE(q.Save("csv", 27));
  EXPECT_EQ(questions, 1);
  onMessageBox = nullptr;
}

TEST_F(PickTest, APickerWithoutAnOwnerBelongsToTheMainWindow) {
  Tpick p(nullptr);
  ASSERT_NE(Application.mainForm(), nullptr);
  EXPECT_EQ(p.parent(), Application.mainForm());
  EXPECT_EQ(p.returnControl, Application.mainForm());
}

TEST_F(PickTest, ChooseDirEndsWithASlashAndRecordsNothing) {
  std::string d = folder + "tiles";
  forceDirectories(d);
  answer = {d};
  std::string before = recent->getrecent("ter");
  Tpick p(form.get());
  ASSERT_TRUE(p.chooseDir("ter", 5));
  EXPECT_EQ(p.option, 2);
  EXPECT_EQ(p.path(), d + "/");
  EXPECT_EQ(asked.back().kind, TfileDialogKind::folder);
  EXPECT_EQ(recent->getrecent("ter"), before);
  answer = {};
  EXPECT_FALSE(p.chooseDir("ter"));
  EXPECT_EQ(p.path(), d + "/") << "a cancelled request keeps the folder";
  // at a point, with no type: a plain folder choice
  std::string e = folder + "photos";
  forceDirectories(e);
  answer = {e};
  ASSERT_TRUE(p.chooseDir(120, 90, "ter"));
  EXPECT_EQ(p.option, 1);
  EXPECT_EQ(p.path(), e + "/");
}

TEST_F(PickTest, OverwriteOKFollowsTheSettingAndTheQuestion) {
  std::string f = make("here.csv");
  EXPECT_TRUE(OverwriteOK(0, 0, folder + "absent.csv"));
  later(60, [f] {
    auto* m = dynamic_cast<TpopMessage2*>(Application.modalForm());
    ASSERT_NE(m, nullptr);
    EXPECT_EQ(m->caption, "\"" + f + " already exists. Overwrite?");
    m->modalResult = TModalResult::mrCancel;
  });
  EXPECT_FALSE(OverwriteOK(100, 100, f));
  settings().writestring("settings", "allow overwrite", "yes");
  EXPECT_TRUE(OverwriteOK(100, 100, f));
  Tpick p(form.get());
  EXPECT_TRUE(p.allowOverwrite);
}

TEST_F(PickTest, FileButtonsBrowseThroughThePicker) {
  std::string f = make("a.QVcolour");
  picking::TopenFileButton open(form.get(), "colours", 130, fileTypes(130));
  open.setBounds(10, 10, 120, 24);
  int results = 0;
  open.onResult = [&](TObject*) { ++results; };
  answer = {f};
  open.click();   // nothing recent: browses at once
  EXPECT_EQ(results, 1);
  EXPECT_EQ(open.filename(), f);
  EXPECT_EQ(recent->getGroup("colours")[0], f);

  picking::TsaveFileButton save(form.get(), "colours", 130, fileTypes(130));
  answer = {folder + "b.QVcolour"};
  ASSERT_TRUE(save.browse());
  EXPECT_EQ(save.filename(), folder + "b.QVcolour");
  answer = {};
  EXPECT_FALSE(save.browse()) << "a cancelled browse after a good one reports false";
}

// ---------------------------------------------------------------- the own panel

namespace {
class OwnPickTest : public PickTest {
protected:
  void SetUp() override {
    PickTest::SetUp();
    useWindows = false;
    std::filesystem::create_directories("gallery");
  }
  void TearDown() override {
    useWindows = true;
    PickTest::TearDown();
  }
  // runs f on the own panel once its dialog shows it ready: the panel fills itself a moment
  // after the dialog's run begins, out of sight, and the dialog then shows again
  void onPanel(std::function<void(TQVdlg& d, Tpick& p)> f, int triesLeft = 300) {
    later(20, [this, f, triesLeft] {
      auto* d = dynamic_cast<TQVdlg*>(Application.modalForm());
      auto* p = d ? dynamic_cast<Tpick*>(d->fwin) : nullptr;
      if (!(p && p->stv && d->visible()) && triesLeft > 0) {
        onPanel(f, triesLeft - 1);
        return;
      }
      ASSERT_NE(d, nullptr) << "the own picker's dialog is not shown";
      ASSERT_NE(p, nullptr);
      ASSERT_TRUE(p->stv && d->visible()) << "the panel never showed ready";
      f(*d, *p);
    });
  }
  static std::vector<std::string> rows(TlistBox* l) {
    std::vector<std::string> out;
    for (int i = 0; i < l->count(); ++i) out.push_back(l->items()[i]);
    return out;
  }
};
}  // namespace

TEST_F(OwnPickTest, OpenListsOnlyFilesOfTheTypeAndTakesTheClickedOne) {
  make("a.csv");
  make("b.CSV");
  make("notes.txt");
  make("README");
  forceDirectories(folder + "sub");
  forceDirectories(folder + "old.csv");   // a folder named like a file of the type
  recent->setRecent("analysis", folder);
  std::vector<std::string> listed, tree;
  bool okBefore = true, okAfter = false;
  onPanel([&](TQVdlg& d, Tpick& p) {
    listed = rows(p.fileList);
    tree = rows(p.stv);
    // the path bar goes back up to the part clicked
    ASSERT_TRUE(p.pickPath);
    p.pickPath->setPath(folder + "sub/");
    p.pickPath->hit = static_cast<int>(p.pickPath->list.size()) - 2;
    EXPECT_EQ(p.pickPath->getPath(), folder);
    p.pickPath->hit = -1;
    EXPECT_EQ(p.pickPath->getPath(), "");
    // each folder of the tree shows the desktop's picture of it before its name: coloured pixels
    // where the row's depth puts the picture (the plain list has only black text there)
    Application.processMessages();
    TDIBSection shot = Application.grab(p.stv);
    const int last = p.stv->count() - 1;
    const TRect row = p.stv->itemRect(last);
    const int depth = static_cast<int>(tree.back().find_first_not_of(' ') / 2);
    const int left = row.left + os->gp(4) + depth * os->gp(12);
    int coloured = 0;
    for (int y = row.top; y < row.bottom; ++y)
      for (int x = left; x < left + os->gp(16); ++x) {
        TColor c = shot.pixel(x, y);
        int r = GetRValue(c), g = GetGValue(c), b = GetBValue(c);
        if (std::max({r, g, b}) - std::min({r, g, b}) > 40) ++coloured;
      }
    EXPECT_GT(coloured, 10) << "no folder picture in the tree's last row";
    // the file list's columns: name, size, the type hidden, date modified; each file's size
    // and date stand in theirs
    const int w = p.fileList->width();
    EXPECT_EQ(p.fileColumns, (std::array<int32_t, 4>{w - 104 - os->gp(104), os->gp(80), 0, os->gp(104)}));
    {
      Application.processMessages();
      TDIBSection list = Application.grab(p.fileList);
      const TRect first = p.fileList->itemRect(0);
      auto inked = [&](int from, int to) {
        int n = 0;
        for (int y = first.top; y < first.bottom; ++y)
          for (int x = first.left + from; x < first.left + to && x < list.width(); ++x) {
            const TColor c = list.pixel(x, y);
            n += std::max({GetRValue(c), GetGValue(c), GetBValue(c)}) < 100;
          }
        return n;
      };
      const int sizeLeft = p.fileColumns[0], dateLeft = sizeLeft + p.fileColumns[1];
      EXPECT_GT(inked(sizeLeft, dateLeft), 0) << "no size in its column";
      EXPECT_GT(inked(dateLeft, dateLeft + p.fileColumns[3]), 0) << "no date in its column";
    }
    okBefore = d.okbut->isEnabled();
    p.fileList->setItemIndex(1);
    p.doClick(p.fileList);
    okAfter = d.okbut->isEnabled();
    Application.processMessages();
    EXPECT_TRUE(Application.grab(&p).saveImage("gallery/own_picker.png"));
    click(d.okbut.get(), 4, 4);
  });
  Tpick p(form.get());
  ASSERT_TRUE(p.Open("analysis", 27));
  EXPECT_EQ(listed, (std::vector<std::string>{"a.csv", "b.CSV"})) << "any case; never files without an extension, nor folders";
  ASSERT_FALSE(tree.empty());
  EXPECT_EQ(tree.back(), std::string(tree.back().find_first_not_of(' '), ' ') + "sub/");
  EXPECT_FALSE(okBefore);
  EXPECT_TRUE(okAfter);
  EXPECT_EQ(p.filename(), folder + "b.CSV");
  EXPECT_EQ(p.path(), folder);
  EXPECT_EQ(recent->getGroup("analysis")[0], folder + "b.CSV");
}

TEST_F(OwnPickTest, SaveCompletesTheNameAndAsksBeforeReplacing) {
  Tpick q(form.get());
  q.setext("dra");
  EXPECT_EQ(q.newname("plan"), "plan.dra");
  EXPECT_EQ(q.newname("plan.dra"), "plan.dra");
  EXPECT_EQ(q.newname("plan.v2"), "plan.v2.dra");
  EXPECT_EQ(q.newname(""), ".dra");
  EXPECT_FALSE(q.setDivider(150));
  EXPECT_FALSE(q.setDivider(400));
  EXPECT_TRUE(q.setDivider(200));
  EXPECT_EQ(settings().readInteger("settings", "picker divider", 0), 200);

  recent->setRecent("analysis", folder);
  int dragged = 0, tooFar = 0;
  onPanel([&](TQVdlg& d, Tpick& p) {
    // the divider follows a drag and becomes the divide on release; not past 150 or 400
    auto drag = [&](int by) {
      const TPoint from = at(p.split, 2, 20);
      Application.simulateMouse(WM_MOUSEMOVE, from);
      Application.simulateMouse(WM_LBUTTONDOWN, from);
      Application.simulateMouse(WM_MOUSEMOVE, TPoint{from.x + by, from.y});
      Application.simulateMouse(WM_LBUTTONUP, TPoint{from.x + by, from.y});
      return p.xdivide;
    };
    dragged = drag(30);
    tooFar = drag(os->gp(400));
    p.saveedit->settext("plan");
    p.doClick(p.saveedit);
    EXPECT_TRUE(d.okbut->isEnabled());
    click(d.okbut.get(), 4, 4);
  });
  Tpick p(form.get());
  ASSERT_TRUE(p.Save("analysis", 27));
  EXPECT_EQ(p.filename(), folder + "plan.csv");
  EXPECT_EQ(dragged, 230);
  EXPECT_EQ(tooFar, 230) << "a drag past 400 leaves the divider where it was";
  EXPECT_EQ(settings().readInteger("settings", "picker divider", 0), 230);

  // an existing file is replaced only when the user agrees
  make("plan.csv");
  onPanel([&](TQVdlg& d, Tpick& p2) {
    p2.saveedit->settext("plan.csv");
    p2.doClick(p2.saveedit);
    click(d.okbut.get(), 4, 4);
    later(150, [] {
      auto* m = dynamic_cast<TpopMessage2*>(Application.modalForm());
      ASSERT_NE(m, nullptr) << "no overwrite question";
      m->modalResult = TModalResult::mrCancel;
    });
  });
  Tpick r(form.get());
  EXPECT_FALSE(r.Save("analysis", 27));
}

TEST_F(OwnPickTest, ChooseDirMovesThroughTheTreeWithoutAPathBar) {
  forceDirectories(folder + "tiles/north");
  std::string before;
  int shownWidth = 0;
  onPanel([&](TQVdlg& d, Tpick& p) {
    shownWidth = p.width();
    p.setPath(folder);
    int row = -1;
    for (int i = 0; i < p.stv->count(); ++i)
      if (p.stv->items()[i].find("tiles/") != std::string::npos) row = i;
    ASSERT_GE(row, 0);
    p.stv->setItemIndex(row);
    p.doClick(p.stv);
    EXPECT_EQ(p.path(), folder + "tiles/");
    EXPECT_EQ(p.pickPath, nullptr) << "the path bar is an open's only";
    p.setPath(folder + "missing/");
    EXPECT_EQ(p.path(), folder + "tiles/") << "a folder that does not exist is not entered";
    // a new sub-directory is entered, once the click is done, and its name edited in the tree
    p.allowNewDir = true;
    p.doClick(p.newBut);
    EXPECT_TRUE(directoryExists(folder + "tiles/new sub-directory"));
    EXPECT_EQ(p.path(), folder + "tiles/");
    waitFor([&] { return p.path() == folder + "tiles/new sub-directory/"; });
    ASSERT_TRUE(p.editing);
    EXPECT_TRUE(p.editing->visible());
    EXPECT_EQ(p.editing->gettext(), "new sub-directory");
    EXPECT_EQ(p.path(), folder + "tiles/new sub-directory/");
    p.editing->settext("south");
    EXPECT_TRUE(p.editing->commit());
    EXPECT_TRUE(directoryExists(folder + "tiles/south"));
    EXPECT_FALSE(directoryExists(folder + "tiles/new sub-directory"));
    EXPECT_EQ(p.path(), folder + "tiles/south/");
    // a name in use is refused and the folder keeps its own
    p.setPath(folder + "tiles/");
    p.doClick(p.newBut);
    waitFor([&] { return p.path() == folder + "tiles/new sub-directory/"; });
    ASSERT_TRUE(p.editing);
    p.editing->settext("north");
    EXPECT_FALSE(p.editing->commit());
    EXPECT_EQ(p.editing->gettext(), "new sub-directory");
    EXPECT_TRUE(directoryExists(folder + "tiles/new sub-directory"));
    // the tree scrolls across only when a row is wider than its room
    const std::string deep = folder + "tiles/" + std::string(80, 'w') + "/";
    forceDirectories(deep);
    p.setPath(deep);
    EXPECT_TRUE(p.stv->horizontalBar());
    EXPECT_GT(p.stv->scrollWidth(), p.stv->width());
    p.setPath(folder + "tiles/");
    click(d.okbut.get(), 4, 4);
  });
  Tpick p(form.get());
  p.withExtrawidth = true;   // only opening and saving take the extra width
  ASSERT_TRUE(p.chooseDir("ter", 0));
  EXPECT_EQ(shownWidth, os->gp(328));
  EXPECT_EQ(p.path(), folder + "tiles/");
  EXPECT_EQ(includeTrailingSlash(recent->getrecent("ter")), folder + "tiles/");
}

// the dialog's run begins before the panel fills: out of sight and under the busy cursor the
// tree is made and the panel moved to its folder; then the dialog shows it ready
TEST_F(OwnPickTest, ThePanelFillsOutOfSightThenTheDialogShowsIt) {
  make("a.csv");
  recent->setRecent("files", folder);
  bool shownUnfilled = false, hiddenBusy = false, hiddenFilled = false;
  int cursorAfter = crHourGlass;
  std::string treeFolder;
  std::vector<std::string> listed;
  std::function<void(int)> watch = [&](int triesLeft) {
    later(5, [&, triesLeft] {
      auto* d = dynamic_cast<TQVdlg*>(Application.modalForm());
      auto* p = d ? dynamic_cast<Tpick*>(d->fwin) : nullptr;
      ASSERT_NE(p, nullptr) << "the dialog's run ended early";
      if (d->visible() && !p->stv) shownUnfilled = true;
      if (!d->visible()) {
        hiddenBusy = hiddenBusy || Application.screenCursor() == crHourGlass;
        hiddenFilled = hiddenFilled || (p->fileList && p->fileList->count() == 1);
      }
      if (!(d->visible() && p->stv) && triesLeft > 0) {
        watch(triesLeft - 1);
        return;
      }
      cursorAfter = Application.screenCursor();
      const int row = p->stv->itemIndex();
      if (row >= 0) treeFolder = p->treeFolders[static_cast<size_t>(p->stv->id(row))];
      listed = rows(p->fileList);
      d->cancel();
    });
  };
  watch(1000);
  Tpick p(form.get());
  EXPECT_FALSE(p.Open("files", 27));
  EXPECT_TRUE(shownUnfilled) << "the panel fills only once the dialog's run has begun";
  EXPECT_TRUE(hiddenBusy);
  EXPECT_TRUE(hiddenFilled) << "the panel moves to its folder while out of sight";
  EXPECT_NE(cursorAfter, crHourGlass);
  EXPECT_EQ(includeTrailingSlash(treeFolder), folder) << "the tree stands at the folder";
  EXPECT_EQ(listed, (std::vector<std::string>{"a.csv"}));
}

// the folder tree here lists only the current path's folders: a start folder that is gone
// leaves the panel in the documents folder, with folders to go to, not in none
TEST_F(OwnPickTest, AStartFolderThatIsGoneOpensTheDocumentsFolder) {
  const std::string docs = includeTrailingSlash(specialFolder(TspecialFolder::documents));
  forceDirectories(docs);
  std::string start;
  int treeRows = 0;
  onPanel([&](TQVdlg& d, Tpick& p) {
    start = p.path();
    treeRows = p.stv->count();
    d.cancel();
  });
  Tpick p(form.get());
  p.setInitialdir(folder + "gone/");
  EXPECT_FALSE(p.chooseDir(""));
  EXPECT_EQ(start, docs);
  EXPECT_GT(treeRows, 0);
}

// a GeoPackage lists its layers, the first taken; one without layers lists none and gives no table
TEST_F(OwnPickTest, TheTableListShowsTheLayersOfTheClickedGeoPackage) {
  geoPackage("woods.gpkg", {"compartments", "rides"});
  geoPackage("none.gpkg", {});
  recent->setRecent("files", folder);
  std::vector<std::string> woods, none;
  std::string woodsTable, noneTable = "?";
  onPanel([&](TQVdlg& d, Tpick& p) {
    auto pick = [&](const std::string& name) {
      for (int i = 0; i < p.fileList->count(); ++i)
        if (p.fileList->items()[i] == name) p.fileList->setItemIndex(i);
      p.doClick(p.fileList);
    };
    pick("woods.gpkg");
    // the table list scrolls 400 across, more than its room here
    EXPECT_EQ(p.tableList->scrollWidth(), os->gp(400));
    EXPECT_TRUE(p.tableList->horizontalBar());
    woods = rows(p.tableList);
    woodsTable = p.table();
    pick("none.gpkg");
    none = rows(p.tableList);
    noneTable = p.table();
    d.cancel();
  });
  Tpick p(form.get());
  EXPECT_FALSE(p.Open("files", 211));
  EXPECT_EQ(woods, (std::vector<std::string>{"compartments", "rides"}));
  EXPECT_EQ(woodsTable, "compartments");
  EXPECT_TRUE(none.empty());
  EXPECT_EQ(noneTable, "");
}

TEST_F(OwnPickTest, PreviewDrawsTheSelectedShapefile) {
  {
    TgobArray g;
    g.add(obPolygon, TpolyXyValues{{{0, 0}, {0, 100}, {200, 100}, {200, 0}, {0, 0}}});
    g.add(obLine, TpolyXyValues{{{-50, -50}, {250, 150}}});
    ASSERT_TRUE(SaveVectorFile(g, folder + "wood.shp"));
  }
  TColor centre = 0, corner = 0;
  onPanel([&](TQVdlg& d, Tpick& p) {
    for (int i = 0; i < p.fileList->count(); ++i)
      if (p.fileList->items()[i] == "wood.shp") p.fileList->setItemIndex(i);
    p.doClick(p.fileList);
    Application.processMessages();
    ASSERT_TRUE(p.pp->visible());
    TDIBSection shot = Application.grab(p.pp);
    EXPECT_TRUE(shot.saveImage("gallery/own_picker_preview.png"));
    centre = shot.pixel(shot.width() / 2 + 10, shot.height() / 2 + 10);
    corner = shot.pixel(2, 2);
    d.cancel();
  });
  recent->setRecent("files", folder);
  Tpick p(form.get());
  EXPECT_FALSE(p.Open("files", 6));
  EXPECT_EQ(centre, TColor(0xDCDCDC)) << "the polygon is filled light grey";
  EXPECT_NE(corner, TColor(0xDCDCDC));
}

// the bit-depth probe reads TIFF headers only: a bitmap is previewed without it
TEST_F(OwnPickTest, PreviewShowsABitmap) {
  {
    TDIBSection red(40, 30);
    red.fill(clRed);
    ASSERT_TRUE(red.saveImage(folder + "plot.bmp"));
  }
  TColor centre = 0;
  onPanel([&](TQVdlg& d, Tpick& p) {
    for (int i = 0; i < p.fileList->count(); ++i)
      if (p.fileList->items()[i] == "plot.bmp") p.fileList->setItemIndex(i);
    p.doClick(p.fileList);
    Application.processMessages();
    TDIBSection shot = Application.grab(p.pp);
    centre = shot.pixel(shot.width() / 2, shot.height() / 2);
    d.cancel();
  });
  recent->setRecent("files", folder);
  Tpick p(form.get());
  EXPECT_FALSE(p.Open("files", Tos::getFileType("x.bmp")));
  EXPECT_EQ(centre, TColor(clRed));
}

TEST_F(OwnPickTest, AFileNamedOnTheClipboardIsSelected) {
  make("a.csv");
  std::string other = folder + "other/";
  forceDirectories(other);
  writeFileAtomic(other + "far.csv", "x");
  recent->setRecent("files", folder);
  bool byName = false, byPath = false, missing = true;
  onPanel([&](TQVdlg& d, Tpick& p) {
    Application.setClipboardText("a.csv");
    byName = p.selectFromClipboard();
    Application.setClipboardText(other + "far.csv");
    byPath = p.selectFromClipboard();
    Application.setClipboardText("nothing.csv");
    missing = p.selectFromClipboard();
    click(d.okbut.get(), 4, 4);
  });
  Tpick p(form.get());
  ASSERT_TRUE(p.Open("files", 27));
  EXPECT_TRUE(byName);
  EXPECT_TRUE(byPath);
  EXPECT_FALSE(missing);
  EXPECT_EQ(p.filename(), other + "far.csv");
}

TEST_F(OwnPickTest, SeveralTypesOfferATypeListAndTheWideBoxWidensThePanel) {
  make("a.csv");
  make("b.bmp");
  recent->setRecent("files", folder);
  std::vector<std::string> before, after;
  int narrow = 0, wide = 0;
  std::string hint;
  onPanel([&](TQVdlg& d, Tpick& p) {
    EXPECT_TRUE(p.typeBox->visible());
    EXPECT_EQ(p.typeBox->count(), 2);
    EXPECT_EQ(p.typeBox->itemIndex(), 0);   // the first type shows chosen
    before = rows(p.fileList);
    p.typeBox->setItemID(27);
    p.doClick(p.typeBox);
    after = rows(p.fileList);
    narrow = p.width();
    // the pointer over the wide box says what a click does; the click widens the panel
    const TRect box = p.extraBox;
    click(&p, (box.left + box.right) / 2, (box.top + box.bottom) / 2);
    hint = p.hint;
    wide = p.width();
    // the name's column takes the list's new width, less the date's column and 104
    EXPECT_EQ(p.fileColumns[0], p.fileList->width() - p.fileColumns[3] - 104);
    d.cancel();
  });
  TfileTypes set = fileTypes(27);
  set.set(3);
  Tpick p(form.get());
  EXPECT_FALSE(p.Open("files", set));
  EXPECT_EQ(before, (std::vector<std::string>{"a.csv", "b.bmp"}));
  EXPECT_EQ(after, (std::vector<std::string>{"a.csv"}));
  EXPECT_EQ(wide, narrow + 250);
  EXPECT_EQ(hint, "wider");
  EXPECT_EQ(settings().readString("settings", "show picker wide", ""), "yes");
  Tpick q(form.get());
  EXPECT_TRUE(q.withExtrawidth) << "the next picker starts wide";
}
