// The open, save and folder dialogs answered by the dialog hook: what each request asks,
// where it starts, what the answers leave behind, and the names that cannot be used.
#include "controls/r_edit_filedlg.h"
#include "platform/p_filedialog.h"
#include "platform/p_files.h"
#include "platform/p_strings.h"
#include "services/r_File.h"
#include "services/r_base_ini.h"
#include "widgets_fixture.h"

#include <sys/stat.h>

namespace {
class FileDialogTest : public WidgetsTest {
protected:
  void SetUp() override {
    WidgetsTest::SetUp();
    folder = data->path() + "work/";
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

TEST(FileDialogFilter, ExtensionsMatchInAnyCase) {
  EXPECT_EQ(caseInsensitiveGlob("shp"), "*.[sS][hH][pP]");
  EXPECT_EQ(caseInsensitiveGlob("tif"), "*.[tT][iI][fF]");
  EXPECT_EQ(caseInsensitiveGlob("*"), "*");
  EXPECT_EQ(caseInsensitiveGlob("7z"), "*.7[zZ]");
}

TEST_F(FileDialogTest, OpenStartsInDocumentsThenInTheLastPath) {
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
  EXPECT_EQ(p.filename(), folder);
  EXPECT_EQ(p.path(), folder);
  answer = {};
  EXPECT_FALSE(p.ChooseFolder());
}

TEST_F(FileDialogTest, FilePickerRemembersTheGroupFolderAndAsksBeforeReplacing) {
  std::string a = make("a.shp"), b = make("b.shp");
  TwinFilePicker f;
  f.filter.set(3);
  f.filter.set(6);
  f.defaultext = 6;
  f.multiselect = true;
  answer = {a, b};
  ASSERT_TRUE(f.open("layers"));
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
