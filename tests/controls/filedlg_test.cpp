// The open, save and folder dialogs answered by the dialog hook: what each request asks,
// where it starts, what the answers leave behind, and the names that cannot be used.
#include "controls/r_edit_filebutton.h"
#include "controls/r_edit_filedlg.h"
#include "controls/r_edit_menu.h"
#include "platform/p_filedialog.h"
#include "platform/p_folderdialog.h"
#include "platform/p_files.h"
#include "platform/p_strings.h"
#include "services/r_File.h"
#include "services/r_base_ini.h"
#include "widgets_fixture.h"

#include <algorithm>
#include <sys/stat.h>

namespace {
class FileDialogTest : public WidgetsTest {
protected:
  void SetUp() override {
    WidgetsTest::SetUp();
    folder = data->path() + "work/";
    if (!recent) recent = std::make_unique<Trecent>();
    forceDirectories(folder);
    onFileDialog = [this](const TfileDialogRequest& r) {
      asked.push_back(r);
      return answer;
    };
    onMessageBox = [this](Tyo*, const std::string& text) {
      boxes.push_back(text);
      return boxAnswer;
    };
  }
  void TearDown() override {
    onFileDialog = nullptr;
    onMessageBox = nullptr;
    WidgetsTest::TearDown();
  }
  std::string make(const std::string& name, const std::string& text = "x") {
    std::string p = folder + name;
    writeFileAtomic(p, text);
    return p;
  }
  std::string folder;
  std::vector<TfileDialogRequest> asked;
  std::vector<std::string> answer;
  std::vector<std::string> boxes;
  int boxAnswer = 2;   // No
};
}  // namespace

TEST_F(FileDialogTest, OpenStartsInDocumentsThenInTheLastPath) {
  forceDirectories(specialFolder(TspecialFolder::documents));
  std::string a = make("a.shp");
  TwinPick p;
  p.addType(6);
  p.addType(3);
  answer = {a};
  ASSERT_TRUE(p.choosefile());
  ASSERT_EQ(asked.size(), 1u);
  EXPECT_EQ(asked[0].kind, TfileDialogKind::open);
  EXPECT_EQ(asked[0].title, "Choose file");
  EXPECT_EQ(asked[0].startFolder, specialFolder(TspecialFolder::documents));
  ASSERT_EQ(asked[0].filters.size(), 2u);
  EXPECT_EQ(asked[0].filters[0].second, "shp");
  EXPECT_EQ(asked[0].filters[1].second, "bmp");
  EXPECT_FALSE(asked[0].multiselect);
  EXPECT_EQ(p.filename(), a);
  EXPECT_EQ(p.path(), folder);
  EXPECT_EQ(p.count(), 1);
  EXPECT_EQ(settings().readString("settings", "last path", ""), folder);

  TwinPick q;
  q.setMultiselect(true);
  std::string b = make("b.shp");
  answer = {a, b};
  ASSERT_TRUE(q.open());
  EXPECT_EQ(asked[1].startFolder, folder);
  EXPECT_TRUE(asked[1].multiselect);
  EXPECT_EQ(q.count(), 2);
  EXPECT_EQ(q.files()[1], b);

  // cancelled: false and nothing stored
  answer = {};
  TwinPick c;
  EXPECT_FALSE(c.open());
  EXPECT_EQ(c.filename(), "");
  // a file that is gone is refused with a message
  answer = {folder + "gone.shp"};
  EXPECT_FALSE(c.open());
  ASSERT_EQ(boxes.size(), 1u);
  EXPECT_NE(boxes[0].find("gone.shp"), std::string::npos);
}

// With no last folder, or one that is gone, the choosers start in the documents folder, and in
// the home folder where there is no documents folder: a folder that does not exist would leave
// the dialog in the program's working folder.
TEST_F(FileDialogTest, WithoutAnExistingLastFolderChoosersStartInDocumentsOrHome) {
  const std::string documents = specialFolder(TspecialFolder::documents);
  const bool hadDocuments = directoryExists(documents);
  forceDirectories(documents);
  struct Case {
    std::string last;
    bool documentsExist;
    std::string start;
  } cases[] = {{"", true, documents},
               {data->path() + "gone/", true, documents},
               {"", false, specialFolder(TspecialFolder::home)},
               {folder, false, folder}};
  for (const Case& k : cases) {
    SCOPED_TRACE(k.last + (k.documentsExist ? " with documents" : " without documents"));
    if (k.documentsExist) forceDirectories(documents);
    else removeDir(excludeTrailingSlash(documents));
    settings().writestring("settings", "last path", k.last);
    answer = {};
    for (bool save : {false, true}) {
      TwinPick p;
      p.addType(6);
      EXPECT_FALSE(save ? p.saveAs() : p.choosefile());
      ASSERT_FALSE(asked.empty());
      EXPECT_EQ(includeTrailingSlash(asked.back().startFolder), k.start) << (save ? "save" : "open");
    }
  }
  if (hadDocuments) forceDirectories(documents);
}

TEST_F(FileDialogTest, SaveAsSuggestsItsNameAddsTheExtensionAndAsksBeforeReplacing) {
  std::string existing = make("plan.bmp", "keep");
  TwinPick p;
  p.addType(3);
  p.setFilename(folder + "plan.bmp");
  answer = {folder + "newplan"};   // no extension: the first type's is added
  ASSERT_TRUE(p.saveAs());
  EXPECT_EQ(asked[0].kind, TfileDialogKind::save);
  EXPECT_EQ(asked[0].startFolder, folder);
  EXPECT_EQ(asked[0].suggestedName, "plan.bmp");
  EXPECT_EQ(p.filename(), folder + "newplan.bmp");
  EXPECT_TRUE(boxes.empty());

  // an existing file: the question is asked, and No keeps it
  answer = {existing};
  boxAnswer = 2;
  EXPECT_FALSE(p.saveAs());
  ASSERT_EQ(boxes.size(), 1u);
  boxAnswer = 1;
  EXPECT_TRUE(p.saveAs());
  EXPECT_EQ(p.filename(), existing);
  // without the prompt nothing is asked
  p.withOverwritePrompt = false;
  size_t before = boxes.size();
  EXPECT_TRUE(p.saveAs());
  EXPECT_EQ(boxes.size(), before);

  // a folder that cannot be written to is refused with a message
  std::string ro = data->path() + "readonly/";
  forceDirectories(ro);
  ::chmod(ro.c_str(), 0555);
  if (!isWritable(ro)) {   // running as root, every folder is writable
    answer = {ro + "x.bmp"};
    before = boxes.size();
    EXPECT_FALSE(p.saveAs());
    EXPECT_EQ(boxes.size(), before + 1);
  }
  ::chmod(ro.c_str(), 0755);
}

TEST_F(FileDialogTest, FolderComesBackWithItsTrailingSeparator) {
  TwinPick p;
  answer = {excludeTrailingSlash(folder)};
  ASSERT_TRUE(p.ChooseFolder());
  EXPECT_EQ(asked[0].kind, TfileDialogKind::folder);
  EXPECT_EQ(asked[0].title, "Select a Directory");
  EXPECT_EQ(asked[0].acceptLabel, "Select");
  EXPECT_EQ(p.filename(), folder);
  EXPECT_EQ(p.path(), folder);
  EXPECT_EQ(asked[0].owner, nullptr);
  answer = {};
  EXPECT_FALSE(p.ChooseFolder());
  answer = {folder + "nowhere"};
  EXPECT_FALSE(p.ChooseFolder()) << "a typed name that is no folder is no choice";
  // the platform's own folder chooser is answered by the same hook
  answer = {folder};
  EXPECT_EQ(chooseFolder("Data folder", data->path(), true), folder);
  EXPECT_EQ(asked.back().kind, TfileDialogKind::folder);
  EXPECT_EQ(asked.back().startFolder, data->path());
}

TEST_F(FileDialogTest, FilePickerRemembersTheGroupFolderAndAsksBeforeReplacing) {
  std::string a = make("a.shp"), b = make("b.shp");
  TwinFilePicker f;
  f.filter.set(3);
  f.filter.set(6);
  f.defaultext = 6;
  f.multiselect = true;
  TQVcontrol button(form.get());
  f.butwin = &button;
  answer = {a, b};
  ASSERT_TRUE(f.open("layers"));
  EXPECT_EQ(asked[0].owner, static_cast<TWinControl*>(&button)) << "the dialog belongs to the button's window";
  EXPECT_EQ(f.butwin, nullptr);
  EXPECT_EQ(asked[0].filterIndex, 1);
  EXPECT_EQ(f.fmulti, folder + "|a.shp|b.shp");
  EXPECT_EQ(f.flist->count(), 2);
  EXPECT_EQ(f.fslist->count(), 2);
  EXPECT_EQ(f.getgroupdir("layers"), excludeTrailingSlash(folder));

  TwinFilePicker g;
  g.filter.set(3);
  g.defaultext = 6;   // not in the set: the first entry
  answer = {folder + "colour.bmp"};
  ASSERT_TRUE(g.save("layers"));
  EXPECT_EQ(asked[1].filterIndex, 0);
  EXPECT_EQ(asked[1].startFolder, excludeTrailingSlash(folder));
  EXPECT_EQ(g.fmulti, folder + "|colour.bmp");

  // picking an existing file to save over asks first; No leaves it as it was
  std::string old = make("old.bmp", "precious");
  TwinFilePicker h;
  h.filter.set(3);
  answer = {old};
  boxAnswer = 2;
  EXPECT_FALSE(h.save(""));
  EXPECT_EQ(boxes.size(), 1u);
  std::string bytes;
  ASSERT_TRUE(readFileBytes(old, bytes));
  EXPECT_EQ(bytes, "precious");
}

namespace {
std::bitset<256> types(std::initializer_list<int> codes) {
  std::bitset<256> f;
  for (int c : codes) f.set(static_cast<size_t>(c));
  return f;
}
std::vector<std::pair<intptr_t, std::string>> entries(TmenuItem3& root) {
  std::vector<std::pair<intptr_t, std::string>> out;
  for (int i = 0; i < root.count(); ++i) out.emplace_back(root.getMi(i)->id, root.getMi(i)->caption);
  return out;
}
}  // namespace

TEST_F(FileDialogTest, FileButtonWithNothingToOfferBrowsesAtOnceAndRecordsTheFile) {
  TopenFileButton b(form.get(), types({6}), 6, "layers");
  EXPECT_EQ(b.filtercap, "(shp)");
  EXPECT_EQ(b.hint, "Open: shp");
  TsaveFileButton s(form.get(), types({6, 3}), 3, "layers");
  EXPECT_EQ(s.hint, "Save: bmp,shp");   // ascending codes
  EXPECT_EQ(s.defaultext, 3);
  int results = 0;
  b.onResult = [&](TObject*) { ++results; };
  answer = {};
  b.click();   // cancelled: nothing
  EXPECT_EQ(asked.size(), 1u);
  EXPECT_EQ(results, 0);
  std::string a = make("roads.shp");
  answer = {a};
  b.click();
  EXPECT_EQ(results, 1);
  EXPECT_EQ(b.filename(), a);
  EXPECT_EQ(b.count(), 1);
  EXPECT_EQ(recent->getGroup("layers")[0], a);
}

TEST_F(FileDialogTest, FileButtonMenuOffersExistingRecentFilesOfItsTypesAndCustomEntries) {
  std::string gone = make("gone.shp"), bmp = make("photo.bmp"), one = make("one.shp"), two = make("two.shp"),
              three = make("three.shp");
  // stamped apart, oldest first, so that a choice made now is the newest
  int day = 1;
  for (const std::string& f : {gone, bmp, three, two, one})
    recent->ini->writestring("layers", f, "2020-01-0" + std::to_string(day++) + " 10:00:00");
  deleteFile(gone);
  TopenFileButton b(form.get(), types({6}), 6, "layers");
  b.customList->add("Defaults", reinterpret_cast<void*>(intptr_t{10}));
  TmenuItem3 root;
  ASSERT_TRUE(b.buildMenu(root));
  auto e = entries(root);
  ASSERT_EQ(e.size(), 6u);
  EXPECT_EQ(e[0], (std::pair<intptr_t, std::string>{310, "Defaults"}));
  EXPECT_EQ(e[1].first, 3);
  EXPECT_EQ(root.getMi(1)->prompt, "(shp)");
  EXPECT_EQ(e[2].first, 0);   // the separator before the files
  std::vector<std::string> files;
  for (size_t i = 3; i < e.size(); ++i) {
    EXPECT_GE(e[i].first, 100);
    files.push_back(root.getMi(static_cast<int>(i))->hint);
  }
  EXPECT_EQ(std::count(files.begin(), files.end(), bmp), 0);
  EXPECT_EQ(std::count(files.begin(), files.end(), gone), 0);

  bool customSeen = false;
  b.onResult = [&](TObject*) { customSeen = b.isCustom; };
  b.choose(root.getMi(0));
  EXPECT_EQ(b.resultID(), 10);
  EXPECT_TRUE(customSeen);
  EXPECT_FALSE(b.isCustom);

  // choosing the third file: id 2, the full path, and it becomes the newest
  TmenuItem3* third = root.getMi(5);
  std::string chosen = third->hint;
  b.choose(third);
  EXPECT_EQ(b.resultID(), 2);
  EXPECT_EQ(b.filename(), chosen);
  EXPECT_EQ(b.multiname(), "");
  EXPECT_EQ(recent->getGroup("layers")[0], chosen);

  // browsing from the menu through the dialog hook records the file as newest
  std::string picked = make("picked.shp");
  answer = {picked};
  b.choose(root.getMi(1));
  EXPECT_EQ(b.resultID(), 3);
  EXPECT_EQ(recent->getGroup("layers")[0], picked);
  int aborts = 0;
  b.onAbort = [&](TObject*) { ++aborts; };
  answer = {};
  b.choose(root.getMi(1));
  EXPECT_EQ(aborts, 1);

  // "clear" and the live-layer entry follow "Browse", each with its text as its hint; the
  // live entry is off while there is no live layer
  b.withclear = b.withlive = true;
  ASSERT_TRUE(b.buildMenu(root));
  ASSERT_EQ(root.getMi(2)->id, 1);
  TmenuItem3* live = root.getMi(3);
  ASSERT_EQ(live->id, 4);
  EXPECT_EQ(live->hint, live->caption);
  EXPECT_FALSE(live->enabled);
}

// The filter set from a text of extensions and file names, and the last browse result split
// into its folder and file names.
TEST_F(FileDialogTest, FileButtonFilterFromTextAndResultAsList) {
  TopenFileButton b(form.get(), types({3}), 3, "layers");
  b.setFilter("shp,trees.dbf,,nothing-known");
  const int shp = Tos::getFileType("x.shp"), dbf = Tos::getFileType("x.dbf");
  ASSERT_GE(shp, 0);
  EXPECT_TRUE(b.ffilter.test(static_cast<size_t>(shp)));
  EXPECT_TRUE(b.ffilter.test(static_cast<size_t>(dbf)));
  EXPECT_FALSE(b.ffilter.test(3));   // the set was emptied first
  EXPECT_EQ(b.defaultext, shp);

  std::string where;
  TStringList names;
  EXPECT_EQ(b.asList(where, names), 0);   // nothing browsed yet
  const std::string one = make("one.shp"), two = make("two.shp");
  b.multiselect = true;
  answer = {one, two};
  ASSERT_TRUE(b.browse());
  ASSERT_EQ(b.asList(where, names), 2);
  EXPECT_EQ(includeTrailingSlash(where), folder);
  EXPECT_EQ(names[0], "one.shp");
  EXPECT_EQ(names[1], "two.shp");
  b.multiselect = false;
  answer = {two};
  ASSERT_TRUE(b.browse());
  ASSERT_EQ(b.asList(where, names), 1);
  EXPECT_EQ(names[0], "two.shp");
  EXPECT_EQ(includeTrailingSlash(where), folder);
}

TEST_F(FileDialogTest, DataSourceEntriesShowTheirTableAndAreNotRecorded) {
  std::string gpkg = make("sites.gpkg");
  recent->add("data", gpkg + "|roads");
  TopenFileButton b(form.get(), types({6}), 6, "data");
  b.asData = true;
  TmenuItem3 root;
  ASSERT_TRUE(b.buildMenu(root));
  ASSERT_EQ(root.count(), 3);
  EXPECT_EQ(root.getMi(2)->caption, gpkg + "  [roads]");
  b.choose(root.getMi(2));
  EXPECT_EQ(b.filename(), gpkg + "|roads");
  EXPECT_EQ(b.resultID(), 2);
  EXPECT_EQ(recent->getGroup("data").count(), 1);   // data sources are not recorded
  // an onBrowse handler that cancels gives false
  b.onBrowse = [&](TObject*) {};
  EXPECT_FALSE(b.browse());
  b.onBrowse = [&](TObject*) {
    b.fname = gpkg;
    b.pendingResult = true;
  };
  EXPECT_TRUE(b.browse());
}
