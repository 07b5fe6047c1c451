/*
 * Checks how the services object deals with the desktop: opening files and addresses, starting
 * programs, launchers, file associations, icons, cursors, monitors and sounds, and the formats of
 * stored blobs. The ShellTest cases work in the fixture's private data folder, where scripts,
 * launchers and pictures are written first and the traces they leave are compared afterwards.
 * Programs that run on their own are awaited by polling for a file they write. Failures show as a
 * false answer, an empty string or a log line. The tests for tool names, blobs, hit boxes and
 * cursors start no services object.
 */
#include "platform/p_canvas.h"
#include "platform/p_cursorfile.h"
#include "platform/p_window.h"
#include "platform/p_files.h"
#include "platform/p_monitors.h"
#include "platform/p_shell.h"
#include "platform/p_sound.h"
#include "services/r_base.h"
#include "services/r_Monitors.h"
#include "services/r_base_stream.h"
#include "platform/p_strings.h"
#include "services/r_log.h"
#include "services_fixture.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include <sys/stat.h>
#include <unistd.h>

class ShellTest : public ServicesTest {
protected:
  void SetUp() override {
    ServicesTest::SetUp();
    startServices();
    root = data->path();
  }
  std::string root;
};

TEST_F(ShellTest, FilesAndAddressesGoToTheDesktopAsOneArgument) {
  // Gathers addresses of these three schemes in urls, in the order they are handed over, for the
  // comparison at the end.
  TurlCatcher opened({"file", "http", "https"});
  ASSERT_TRUE(writeFileAtomic(root + "my plan.pdf", "%PDF-1.7"));
  ASSERT_TRUE(writeFileAtomic(root + "photo.png", "png"));
  ASSERT_TRUE(writeFileAtomic(root + "web.qvlink", "https://example.org/help?a=1&b=2\r\n"));
  // A link file holds its target as text, and the line end after it is not part of the target; a
  // target may be an address or another file.
  ASSERT_TRUE(writeFileAtomic(root + "doc.qvlink", root + "my plan.pdf\n"));
  ASSERT_TRUE(writeFileAtomic(root + "blank.qvlink", "\r\n"));
  ASSERT_TRUE(writeFileAtomic(root + "tool.sh", "#!/bin/sh\ntouch " + root + "ran\n"));
  ASSERT_EQ(::chmod((root + "tool.sh").c_str(), 0755), 0);
  ASSERT_TRUE(writeFileAtomic(root + "run.qvlink", root + "tool.sh"));

  EXPECT_TRUE(os->ViewFile(root + "my plan.pdf"));
  EXPECT_FALSE(os->ViewFile(root + "photo.png"));          // pictures answer false though shown
  EXPECT_FALSE(os->ViewFile(root + "web.qvlink"));
  EXPECT_TRUE(os->ViewFile(root + "doc.qvlink"));
  EXPECT_FALSE(os->ViewFile(root + "blank.qvlink"));
  EXPECT_FALSE(os->ViewFile(root + "absent.pdf"));
  EXPECT_FALSE(os->ViewFile(root + "run.qvlink"));         // a program is never started
  // The local address is turned back into a path: %20 becomes a blank and the part from # on is
  // dropped, so the plain file name arrives.
  os->gotoWeb("file://" + root + "my%20plan.pdf#page=2");
  os->gotoWeb("https://example.org/", "maps/index.html");
  os->gotoWeb("file://" + root + "tool.sh");                // nor through a local address
  // a link file is named in small letters; any other name is a file to open as it is
  ASSERT_TRUE(writeFileAtomic(root + "caps.QVLINK", "https://example.org/caps\n"));
  EXPECT_TRUE(os->ViewFile(root + "caps.QVLINK"));
  const std::string pdf = "file://" + root + "my plan.pdf";
  // Of eleven calls seven reach the desktop; the blank link, the absent file and the two ways to
  // the script leave no entry.
  EXPECT_EQ(opened.urls, (std::vector<std::string>{pdf, "file://" + root + "photo.png",
                                                   "https://example.org/help?a=1&b=2", pdf, pdf,
                                                   "https://example.org/maps/index.html",
                                                   "file://" + root + "caps.QVLINK"}));
  EXPECT_FALSE(fileExists(root + "ran"));
}

TEST_F(ShellTest, ProgramsTakeArgumentListsAndOcxRegistrationAnswersNothing) {
  ASSERT_TRUE(writeFileAtomic(root + "a b.txt", "copy me"));
  // a name with a blank and a quote stays one argument: no shell reads it
  EXPECT_TRUE(os->ExecAndWait("/bin/cp", {root + "a b.txt", root + "c'; touch x.txt"}));
  std::string b;
  EXPECT_TRUE(readFileBytes(root + "c'; touch x.txt", b));
  EXPECT_EQ(b, "copy me");
  EXPECT_FALSE(fileExists(root + "x.txt"));
  EXPECT_FALSE(os->ExecAndWait(root + "no-such-program", {}));
  // a program name already in double quotes is the name between them
  EXPECT_TRUE(os->ExecAndWait("\"/bin/cp\"", {root + "a b.txt", root + "d.txt"}));
  EXPECT_TRUE(fileExists(root + "d.txt"));

  EXPECT_FALSE(Tos::AssociateIcon(33, root + "i.ico", "plans"));   // no such picture
  EXPECT_FALSE(Tos::RegisterOCX(root + "x.so"));
  Tos::MakeShortcut(root + "link", root + "a b.txt", "");
  EXPECT_EQ(Tos::GetShortcutTarget(root + "link"), root + "a b.txt");
  EXPECT_EQ(Tos::GetShortcutTarget(root + "a b.txt"), "");

  uint32_t total = 0, used = 0;
  Tos::MemoryStatus(total, used);
  EXPECT_GT(total, 0u);
  EXPECT_LE(used, total);
  EXPECT_EQ(Tos::LocationOf(5), os->documents);
  EXPECT_EQ(Tos::LocationOf(12345), "");
  // the machine's services are added behind what the list holds
  TStringList services;
  services.add("kept");
  std::vector<std::string> units;
  EXPECT_EQ(Tos::windowsServices(services), systemServices(units));
  EXPECT_EQ(services.count(), 1 + static_cast<int>(units.size()));
  EXPECT_EQ(services[0], "kept");

  int calls = 0;
  os->onHelpTopic = [&](TObject* sender) { calls += sender == os.get(); };
  os->setTopic("viewshed");
  EXPECT_EQ(os->HelpTopic(), "viewshed");
  EXPECT_EQ(calls, 1);
}

TEST_F(ShellTest, LaunchStartsAProgramWithItsArgumentsAndLogsOneThatCannotStart) {
  // The script writes to args.part and then renames it. The rename within one folder is a single
  // step, so the polling loop cannot read args.txt half written.
  ASSERT_TRUE(writeFileAtomic(root + "record.sh", "#!/bin/sh\nprintf '%s\\n' \"$@\" > \"" + root + "args.part\"\nmv \"" +
                                                      root + "args.part\" \"" + root + "args.txt\"\n"));
  ASSERT_EQ(::chmod((root + "record.sh").c_str(), 0755), 0);
  Tos::Launch(root + "record.sh", {"a b", "c;d"}, true);
  std::string got;
  // Up to 500 tries 20 ms apart give the script about 10 seconds; the loop ends as soon as the
  // file can be read.
  for (int i = 0; i < 500 && !readFileBytes(root + "args.txt", got); ++i) usleep(20000);
  EXPECT_EQ(got, "a b\nc;d\n");
  Tos::Launch(root + "no-such-program", {}, false);
  std::string logText;
  readFileBytes(os->configdir() + "log/log.txt", logText);
  EXPECT_NE(logText.find("** Launch: cannot start " + root + "no-such-program"), std::string::npos) << logText;
  EXPECT_EQ(Tos::getIcon(33, true), 0) << "the desktop gives the program no icons by file type";
}

// Starting again runs in a child process, as it ends the application it is called in: the copy it
// starts is this test program, told to run nothing and to leave its report where the test looks.
TEST_F(ShellTest, ReStartStartsTheProgramAgainWithTheArgumentsAndEndsThisOne) {
  const std::string report = root + "again.json";
  // The code runs in a child, which ends with 0 if the application was told to terminate and with
  // 3 if not. ::_exit leaves without running exit handlers or static destructors in the child.
  EXPECT_EXIT(
      {
        Tos::ReStart({"--gtest_filter=NoSuchSuite.NoSuchTest", "--gtest_output=json:" + report});
        ::_exit(Application.terminated() ? 0 : 3);
      },
      ::testing::ExitedWithCode(0), "");
  // The new copy runs apart from the child, so its report is awaited; no test matches the filter,
  // hence the count of 0.
  std::string json;
  for (int i = 0; i < 500 && !readFileBytes(report, json); ++i) usleep(20000);
  EXPECT_NE(json.find("\"tests\": 0"), std::string::npos) << json;
}

TEST(ToolNames, WordsAndCodes) {
  EXPECT_EQ(Tos::toolname(1), "pan");
  EXPECT_EQ(Tos::toolname(65), "flood-fill");
  // The numbering has gaps: codes without a tool, such as 4 and 13, give the word none, which
  // leads back to 0.
  for (uint32_t code : {0u, 4u, 13u, 100u}) EXPECT_EQ(Tos::toolname(code), "none") << code;
  EXPECT_EQ(Tos::toolcode("pan"), 1);
  EXPECT_EQ(Tos::toolcode("Pan"), 0);
  // Several words lead to 21, among them the one for code 3, so 3 does not come back as itself;
  // code 50 has a word that leads to no code.
  EXPECT_EQ(Tos::toolcode(Tos::toolname(3)), 21);
  EXPECT_EQ(Tos::toolcode("data query"), 21);
  EXPECT_EQ(Tos::toolcode("select"), 21);
  EXPECT_EQ(Tos::toolname(50), "reference point");
  EXPECT_EQ(Tos::toolcode("reference point"), 0);
  EXPECT_EQ(Tos::toolcode("none"), 0);
  // every other word names its own code
  for (uint32_t code = 1; code < 70; ++code) {
    std::string w = Tos::toolname(code);
    if (w != "none" && code != 3 && code != 50) {
      EXPECT_EQ(Tos::toolcode(w), static_cast<int32_t>(code)) << w;
    }
  }
}

namespace {
// Builds a blob with a stored name: the mark, the name's length as four bytes with the lowest
// first, the name in UTF-16 with the low byte first, then the content. The length is given apart
// from the name so that a wrong one can be tried.
std::string namedBlob(uint32_t declaredLength, const std::u16string& name, const std::string& rest = "") {
  std::string b = "QVBLOB";
  for (int i = 0; i < 4; ++i) b += static_cast<char>((declaredLength >> (8 * i)) & 255);
  for (char16_t c : name) {
    b += static_cast<char>(c & 255);
    b += static_cast<char>(c >> 8);
  }
  return b + rest;
}
}  // namespace

TEST(BlobFormats, MarksAndStoredNames) {
  struct Case {
    std::string bytes;
    int code;
    std::string name;
  };
  // A known mark at the start decides the code. For a blob with a stored name the ending of that
  // name decides, so plan.pdf gives 33; an unknown ending such as .abc, like bytes without a mark,
  // falls back to 5. Lengths count UTF-16 units: plan.pdf has 8, and the accented name has 7
  // though its UTF-8 form is longer. A length of 6 for a.pdf claims one unit more than its five.
  const Case cases[] = {
      {"\xFF\xD8\xFF\xE0rest", 5, ""},
      {"BMxxxx", 3, ""},
      {"%PDF-1.7", 33, ""},
      {"\x89PNG\r\n\x1A\n", 140, ""},
      {"QVNOTE and text", 156, ""},
      {std::string(6, '\0'), 5, ""},
      {namedBlob(8, u"plan.pdf", "body"), 33, "plan.pdf"},
      {namedBlob(8, u"plan.abc"), 5, "plan.abc"},
      {namedBlob(7, u"\u00e9t\u00e9.png"), 140, "\xC3\xA9t\xC3\xA9.png"},
      // a length past the blob's end is not read
      {namedBlob(0xFFFFFFFFu, u"a.pdf"), 5, ""},
      {namedBlob(6, u"a.pdf"), 5, ""},
      {"QVBLOB\x01", 5, ""},
  };
  for (const Case& c : cases) {
    // Starts with old text, so that a blob without a name is seen to empty it.
    std::string name = "stale";
    EXPECT_EQ(Tos::blobFormat(c.bytes.data(), static_cast<int64_t>(c.bytes.size()), name), c.code) << c.bytes;
    EXPECT_EQ(name, c.name) << c.bytes;
  }
  EXPECT_EQ(Tos::blobFormat(nullptr, 20), 0);
}

TEST(BlobFormats, ComparisonsAndBitmapsInStreams) {
  TMemoryStream a, b;
  a.write("abcdef", 6);
  b.write("abcdef", 6);
  // The two positions differ, yet the comparison covers the whole streams and leaves both
  // positions where they were.
  a.position = 2;
  b.position = 5;
  EXPECT_TRUE(Tos::BlobsEqual(a, b));
  EXPECT_EQ(a.position, 2);
  EXPECT_EQ(b.position, 5);
  b.memory()[5] = 'x';
  EXPECT_FALSE(Tos::BlobsEqual(a, b));
  b.setSize(3);
  EXPECT_FALSE(Tos::BlobsEqual(a, b));
  TMemoryStream e1, e2;
  EXPECT_TRUE(Tos::BlobsEqual(e1, e2));
  // The count bounds the comparison: the first two bytes agree, the third does not. A count of 0
  // or less compares nothing and answers true.
  EXPECT_TRUE(Tos::isEqual("abc", "abd", 2));
  EXPECT_FALSE(Tos::isEqual("abc", "abd", 3));
  EXPECT_TRUE(Tos::isEqual("a", "b", 0));
  EXPECT_TRUE(Tos::isEqual(nullptr, "abc", 0));   // no bytes: nothing is read
  EXPECT_TRUE(Tos::isEqual("a", "b", -1));

  TDIBSection bm(3, 2);
  bm.fill(clWhite);
  bm.setPixel(0, 0, clRed);
  bm.setPixel(2, 1, clBlue);
  TMemoryStream mem;
  Tos::SaveBitmap(bm, mem);
  // 54 bytes of headers, then two rows: three pixels of 3 bytes make 9, filled up to 12 as BMP
  // rows end on a multiple of 4. That is 78 in all.
  EXPECT_EQ(mem.size(), 54 + 2 * 12);
  EXPECT_EQ(mem.position, mem.size());   // left after what was written, as any write
  EXPECT_EQ(Tos::blobFormat(mem.memory(), mem.size()), 3);
  TempFolder tmp;
  ASSERT_TRUE(mem.saveToFile(tmp.file("b.bmp")));
  TDIBSection back;
  ASSERT_TRUE(back.loadImage(tmp.file("b.bmp")));
  ASSERT_EQ(back.width(), 3);
  ASSERT_EQ(back.height(), 2);
  EXPECT_EQ(back.pixel(0, 0), clRed);
  EXPECT_EQ(back.pixel(2, 1), clBlue);
  EXPECT_EQ(back.pixel(1, 1), clWhite);
}

TEST(HitBoxes, EdgesAndCursors) {
  const TRect box{100, 100, 200, 200};
  struct Case {
    int x, y, code, cursor;
  };
  // The code is a sum: 1 top, 2 left, 4 bottom, 8 right, and 512 when the point lies inside the
  // box. With a margin of 3, (101, 150) is inside and near the left edge, 512 + 2 = 514; (99, 99)
  // is outside but near the top left corner, 1 + 2 = 3; (300, 300) is near none and gives 0.
  const Case cases[] = {{101, 150, 514, crSizeWE},  {150, 150, 512, crSize},   {99, 99, 3, crSizeNWSE},
                        {300, 300, 0, crDefault},   {150, 98, 1, crSizeNS},     {201, 150, 8, crSizeWE},
                        {199, 101, 512 + 9, crSizeNESW}, {102, 198, 512 + 6, crSizeNESW}};
  for (const Case& c : cases) {
    int cursor = 99;
    EXPECT_EQ(Tos::hitbox(box, c.x, c.y, 3, cursor), c.code) << c.x << "," << c.y;
    EXPECT_EQ(cursor, c.cursor) << c.x << "," << c.y;
    EXPECT_EQ(Tos::hitbox(box, c.x, c.y, 3), c.code);
  }
  TRect w = Tos::workarea();
  EXPECT_FALSE(w.isEmpty());
  // the work area is that of the monitor holding (0, 0), even where another is the primary one
  TmonitorInfo left, right;
  // The primary monitor lies left of the origin, so picking by the primary flag and picking by
  // position give different areas.
  left.box = Rect(-1280, 0, 0, 1024);
  left.workArea = Rect(-1280, 0, 0, 984);
  left.primary = true;
  right.box = Rect(0, 0, 1920, 1080);
  right.workArea = Rect(0, 32, 1920, 1080);
  right.primary = false;
  // a desktop that reports no work area leaves the whole monitor
  TmonitorInfo bare = right;
  bare.workArea = TRect{};
  // The third row has no monitors at all and expects a fixed area of 1920 by 1040; the last falls
  // back to the monitor's box.
  const struct {
    std::vector<TmonitorInfo> monitors;
    TRect area;
  } areas[] = {{{left, right}, right.workArea}, {{left}, left.workArea}, {{}, Rect(0, 0, 1920, 1040)}, {{bare}, bare.box}};
  for (const auto& a : areas) {
    const TRect got = workareaOf(a.monitors);
    EXPECT_TRUE(got.left == a.area.left && got.top == a.area.top && got.right == a.area.right &&
                got.bottom == a.area.bottom)
        << a.monitors.size() << " monitors";
  }
  auto bm = Tos::CursorToBitmap(crHourGlass);
  ASSERT_EQ(bm->width(), 32);
  EXPECT_EQ(bm->pixel(31, 31), clRed);
}

TEST(CursorFiles, PicturesKeepTheirTransparencyAndUnreadableFilesAreRefused) {
  TempFolder dir;
  TDIBSection image(32, 32), mask(32, 32);
  image.fill(clWhite);
  mask.fill(clWhite);
  for (int i = 4; i < 20; ++i) {
    // In the mask black marks drawn pixels and white the see-through ones. The diagonal from 4 to
    // 19 is black in both, so (10, 10) is drawn and (25, 5) is not.
    image.setPixel(i, i, clBlack);
    mask.setPixel(i, i, clBlack);
  }
  const std::string file = dir.file("TOOL_TEST.png");
  ASSERT_TRUE(saveCursorFile(file, image, mask, 4, 4));
  ASSERT_TRUE(registerCursorFile(900, file));
  TDIBSection shown;
  ASSERT_TRUE(Application.cursorImage(900, shown, clRed));
  // drawn pixels show, the rest lets the background through
  EXPECT_EQ(shown.pixel(10, 10), clBlack);
  EXPECT_EQ(shown.pixel(25, 5), clRed);
  auto bm = Tos::CursorToBitmap(900);
  EXPECT_EQ(bm->pixel(10, 10), clBlack);
  EXPECT_EQ(bm->pixel(31, 31), clRed);

  std::FILE* f = std::fopen(dir.file("broken.png").c_str(), "wb");
  ASSERT_NE(f, nullptr);
  std::fputs("not a picture", f);
  std::fclose(f);
  EXPECT_FALSE(registerCursorFile(901, dir.file("broken.png")));
  EXPECT_FALSE(registerCursorFile(902, dir.file("missing.png")));
  EXPECT_FALSE(Application.cursorImage(901, shown, clRed));
}

TEST_F(ShellTest, ShortcutsAreDesktopLaunchersWithTheirArguments) {
  // a Windows shortcut name becomes a launcher; every argument stays as written
  const std::string odd = root + "we\"ird $HOME `x` 100%.sh";
  Tos::MakeShortcut(root + "plan.lnk", odd, "-open \"north wood\" 5%");
  const std::string launcher = root + "plan.desktop";
  std::string text;
  ASSERT_TRUE(readFileBytes(launcher, text));
  EXPECT_NE(text.find("[Desktop Entry]\nType=Application\nName=plan\n"), std::string::npos);
  // The text is split into arguments with the quotes respected, then each is quoted again. A
  // percent sign is doubled because a single one starts a field code in an Exec line.
  EXPECT_NE(text.find(" \"-open\" \"north wood\" \"5%%\"\n"), std::string::npos) << text;
  EXPECT_NE(text.find("Path=" + root + "\n"), std::string::npos);
  struct stat st{};
  ASSERT_EQ(::stat(launcher.c_str(), &st), 0);
  EXPECT_TRUE(st.st_mode & S_IXUSR);
  // The .lnk name is led to the .desktop file here as well, so either name finds the target.
  EXPECT_EQ(Tos::GetShortcutTarget(root + "plan.lnk"), odd);
  EXPECT_EQ(Tos::GetShortcutTarget(launcher), odd);
}

TEST_F(ShellTest, AssociationsComeFromTheDesktopsDefaultApplications) {
  const char* dataHome = std::getenv("XDG_DATA_HOME");
  const std::string appDir = (dataHome && *dataHome ? std::string(dataHome) + "/" : specialFolder(TspecialFolder::home) + ".local/share/") + "applications/";
  const char* configHome = std::getenv("XDG_CONFIG_HOME");
  const std::string config = configHome && *configHome ? std::string(configHome) + "/" : specialFolder(TspecialFolder::home) + ".config/";
  forceDirectories(appDir);
  forceDirectories(config);
  ASSERT_TRUE(writeFileAtomic(appDir + "plan-viewer.desktop", "[Desktop Entry]\nType=Application\nName=Plan viewer\nExec=/opt/viewer/bin/view --page 1 %f\n"));
  // The default applications go before the added ones, and a launcher that is not installed is
  // passed over: other.desktop is not taken, missing.desktop has no file, so plan-viewer.desktop
  // is the answer.
  ASSERT_TRUE(writeFileAtomic(config + "mimeapps.list", "[Added Associations]\napplication/pdf=other.desktop;\n[Default Applications]\napplication/pdf=missing.desktop;plan-viewer.desktop;\n"));
  // Just the program is answered; its arguments and the %f place for the file are cut off.
  EXPECT_EQ(Tos::GetAssociation("report.pdf"), "/opt/viewer/bin/view");
  EXPECT_EQ(Tos::GetAssociation("pdf"), "/opt/viewer/bin/view");   // the name taken as the extension
  EXPECT_EQ(Tos::GetAssociation("notes.qqzzqq"), "");                // a type nobody knows

  // a file viewed with parameters: they reach its program ahead of the file, one by one, and
  // the program runs in the file's folder
  const std::string folder = root + "plans/";
  ASSERT_TRUE(forceDirectories(folder));
  ASSERT_TRUE(writeFileAtomic(root + "record.sh", "#!/bin/sh\nprintf '%s\\n' \"$PWD\" \"$@\" > \"" + root + "args.part\"\nmv \"" +
                                                      root + "args.part\" \"" + root + "args.txt\"\n"));
  ASSERT_EQ(::chmod((root + "record.sh").c_str(), 0755), 0);
  ASSERT_TRUE(writeFileAtomic(appDir + "plan-viewer.desktop", "[Desktop Entry]\nType=Application\nName=Plan viewer\nExec=" + root + "record.sh %f\n"));
  ASSERT_TRUE(writeFileAtomic(folder + "my plan.pdf", "%PDF-1.7"));
  EXPECT_TRUE(os->ViewFile(folder + "my plan.pdf", "-page \"2 of 3\""));
  std::string got;
  for (int i = 0; i < 200 && !readFileBytes(root + "args.txt", got); ++i) usleep(20000);
  EXPECT_EQ(got, root + "plans\n-page\n2 of 3\n" + folder + "my plan.pdf\n");
}

TEST_F(ShellTest, AMissingSoundIsSilenceAndOneLogLine) {
  os->resourcedir = root + "resources/";
  forceDirectories(os->resourcedir);
  // A log line may be in the list, in the temporary list or already in the file, so the text of
  // all three is joined.
  auto logText = [] {
    std::string text = r_log::log && r_log::log->list ? r_log::log->list->text() : std::string();
    if (r_log::log && r_log::log->temp) text += r_log::log->temp->text();
    if (r_log::log && !r_log::log->filename().empty()) text += Tos::ReadTextFile(r_log::log->filename());
    return text;
  };
  auto count = [](const std::string& text, const std::string& what) {
    int n = 0;
    for (size_t p = 0; (p = text.find(what, p)) != std::string::npos; p += what.size()) ++n;
    return n;
  };
  const std::string tada = "sound: no file " + os->resourcedir + "sound_tada.wav";
  // a sound without its file beeps, and so do 3 (the beep itself) and any other choice
  const uint32_t bells = desktopBellsRung();
  // Two calls ring twice but write one line: a missing file is named in the log just the first
  // time.
  os->sound(4);
  os->sound(4);
  EXPECT_EQ(desktopBellsRung(), bells + 2);
  os->sound(3);    // the bell itself needs no file
  os->sound(99);   // any other choice is the beep's file
  EXPECT_EQ(desktopBellsRung(), bells + 4);
  std::string text = logText();
  EXPECT_EQ(count(text, tada), 1) << text;
  EXPECT_EQ(count(text, "sound: no file " + os->resourcedir + "sound_beep.wav"), 1);
  EXPECT_EQ(count(text, "sound_snap"), 0);
  // a sound that is there plays (or, without a sound device, rings the bell) without a word in
  // the log; one that is no wave file is named once with why; with sounds off nothing is looked for
  std::string wave = "RIFF" + std::string("\x2c\0\0\0", 4) + "WAVEfmt " + std::string("\x10\0\0\0\x01\0\x01\0", 8) +
                     std::string("\x40\x1f\0\0\x80\x3e\0\0\x02\0\x10\0", 12) + "data" +
                     std::string("\x08\0\0\0", 4) + std::string(8, '\0');
  ASSERT_TRUE(writeFileAtomic(os->resourcedir + "sound_snap.wav", wave));
  ASSERT_TRUE(writeFileAtomic(os->resourcedir + "sound_tap.wav", "RIFF"));
  os->sound(1);
  os->sound(6);
  os->sound(6);
  os->nosounds = true;
  os->sound(2);
  text = logText();
  EXPECT_EQ(count(text, "sound_snap"), 0);
  EXPECT_EQ(count(text, "sound: " + os->resourcedir + "sound_tap.wav: not a RIFF wave file"), 1) << text;
  EXPECT_EQ(count(text, "sound_delete"), 0);
}

// A 2x2 picture of one colour as a 24-bit BMP file.
static std::string bmpOf(unsigned char r, unsigned char g, unsigned char b) {
  auto u32 = [](uint32_t v) { return std::string{char(v), char(v >> 8), char(v >> 16), char(v >> 24)}; };
  // Pixels are stored blue, green, red; two of them take 6 bytes and two zeros fill the row up to
  // 8. With 54 bytes of headers the file has 54 + 16 = 70.
  std::string row = {char(b), char(g), char(r), char(b), char(g), char(r), 0, 0};
  std::string pixels = row + row;
  return "BM" + u32(54 + uint32_t(pixels.size())) + u32(0) + u32(54) + u32(40) + u32(2) + u32(2) +
         std::string{1, 0, 24, 0} + u32(0) + u32(uint32_t(pixels.size())) + u32(2835) + u32(2835) + u32(0) + u32(0) +
         pixels;
}

TEST_F(ShellTest, AFileTypesIconIsRegisteredForTheUserInTheDesktopsMimeDatabase) {
  ASSERT_TRUE(writeFileAtomic(root + "red.bmp", bmpOf(255, 0, 0)));
  ASSERT_TRUE(writeFileAtomic(root + "blue.bmp", bmpOf(0, 0, 255)));
  // Long enough for the headers, 2 + 52 = 54 bytes, but they describe no picture.
  ASSERT_TRUE(writeFileAtomic(root + "broken.bmp", std::string("BM") + std::string(52, '\0')));
  const int type = 33;
  const std::string ext = lowerAscii(Tos::getEXT(type));
  ASSERT_NE(ext, "*");
  const char* data = std::getenv("XDG_DATA_HOME");
  ASSERT_TRUE(data && *data) << "the tests run with a data folder of their own";
  const std::string package = std::string(data) + "/mime/packages/QV_" + ext + ".xml";
  const std::string icon = std::string(data) + "/icons/hicolor/48x48/mimetypes/QV_" + ext + ".png";

  EXPECT_TRUE(Tos::AssociateIcon(type, root + "red.bmp", "Plans & <maps>"));
  std::string xml;
  ASSERT_TRUE(readFileBytes(package, xml));
  EXPECT_NE(xml.find("<glob pattern=\"*." + ext + "\"/>"), std::string::npos) << xml;
  EXPECT_NE(xml.find("<comment>Plans &amp; &lt;maps&gt;</comment>"), std::string::npos) << xml;
  EXPECT_NE(xml.find("<mime-type type=\"application/x-QV_" + ext + "\">"), std::string::npos) << xml;
  EXPECT_NE(xml.find("<icon name=\"QV_" + ext + "\"/>"), std::string::npos) << xml;
  EXPECT_TRUE(fileExists(icon));
  // the same picture again changes nothing, whatever the description; another picture does
  EXPECT_FALSE(Tos::AssociateIcon(type, root + "red.bmp", "other words"));
  EXPECT_TRUE(Tos::AssociateIcon(type, root + "blue.bmp", "Plans"));
  EXPECT_FALSE(Tos::AssociateIcon(type, root + "broken.bmp", "plans")) << "an unreadable picture registers nothing";
  EXPECT_FALSE(Tos::AssociateIcon(-1, root + "red.bmp", "plans")) << "a type without an extension";

  // refreshing rebuilds the user's type database from the registered packages
  const std::string globs = std::string(data) + "/mime/globs2";
  // The database is there by now if registering the icons could build it; without a builder there
  // is nothing to refresh.
  if (!fileExists(globs)) GTEST_SKIP() << "no type database builder on this system";
  // Removed first, so that finding it again proves the refresh built it.
  std::remove(globs.c_str());
  Tos::RefreshAssociations();
  std::string built;
  ASSERT_TRUE(readFileBytes(globs, built));
  EXPECT_NE(built.find("*." + ext), std::string::npos) << built;
}
