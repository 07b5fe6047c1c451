#include "platform/p_files.h"
#include "platform/p_strings.h"
#include "services/r_base.h"
#include "services/r_base_ini.h"
#include "services/r_base_stream.h"
#include "services_fixture.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>

#include <unistd.h>

namespace {
std::string joined(const TStringList& l) {
  std::string s;
  for (int i = 0; i < l.count(); ++i) s += (i ? "|" : "") + l[i];
  return s;
}

std::string fileText(const std::string& f) {
  std::string b;
  readFileBytes(f, b);
  return b;
}
}  // namespace

TEST(IniFiles, ARoundTripKeepsSectionOrderCommentsAndStreams) {
  TempFolder tmp;
  std::string f = tmp.file("a.ini");
  ASSERT_TRUE(writeFileAtomic(f,
                              "[zeta]\r\n; a comment line\r\nk=v\r\n\r\n"
                              "[Alpha]\nName = x \n\n[empty]\n[zeta]\nk=second\n"));
  {
    TQVini ini(f);
    EXPECT_TRUE(ini.valid);
    EXPECT_TRUE(ini.changed);   // loading sections marks the ini changed
    EXPECT_EQ(ini.sectionCount(), 4);
    EXPECT_EQ(ini.readString("alpha", "name", "d"), "x");
    EXPECT_EQ(ini.readString("ZETA", "k", "d"), "v");   // the first of duplicate sections
    TMemoryStream m;
    const char bytes[] = {0x00, 0x7F, static_cast<char>(0xAB)};
    m.write(bytes, 3);
    ini.writeBinaryStream("Alpha", "blob", m);
    ini.writeFloatUK("Alpha", "ratio", 2.5);
  }
  EXPECT_EQ(fileText(f),
            "[zeta]\r\n; a comment line\r\nk=v\r\n\r\n"
            "[Alpha]\r\nName = x \r\nblob=007FAB\r\nratio=2.50000000\r\n\r\n"
            "[zeta]\r\nk=second\r\n\r\n");
  EXPECT_FALSE(fileExists(f + "_old"));
  TQVini again(f);
  TMemoryStream m;
  EXPECT_EQ(again.readBinaryStream("alpha", "BLOB", m), 3);
  EXPECT_EQ(Tos::hexFromMem(m), "007FAB");
  EXPECT_EQ(again.readFloatUK("alpha", "ratio", 0), 2.5);
  EXPECT_EQ(again.readFloatUK("alpha", "missing", 1.25), 1.25);
}

TEST(IniFiles, KeysAndValuesFollowTheLookupRules) {
  TQVini ini(TStringList{});
  TStringList& s = ini.getOrCreateSection("s");
  s.add("  Name  =  x  ");
  s.add("a=b=c");
  s.add("n=not a number");
  s.add("dup=first");
  s.add("dup=second");
  s.add("rgb=10,20");
  s.add("hex=0aFF1");
  EXPECT_EQ(ini.readString("S", "NAME", "d"), "x");
  EXPECT_EQ(ini.readString("s", " name", "d"), "d");   // a sought key is not trimmed
  EXPECT_EQ(ini.readString("s", "a", ""), "b=c");
  EXPECT_EQ(ini.readInteger("s", "n", 5), 0);
  EXPECT_EQ(ini.readInteger("s", "missing", 5), 5);
  EXPECT_EQ(ini.readString("s", "dup", ""), "first");
  EXPECT_EQ(ini.readRGB("s", "rgb", RGB(1, 2, 3)), RGB(10, 20, 3));
  TMemoryStream m;
  EXPECT_EQ(ini.readBinaryStream("s", "hex", m), 2);
  EXPECT_EQ(Tos::hexFromMem(m), "00FF");
  ini.writestring("s", "NAME", "y");
  EXPECT_EQ(s[0], "NAME=y");
  ini.writestring("s", "dup", "new");
  EXPECT_EQ(s[3], "dup=new");
  EXPECT_EQ(s[4], "dup=second");
  ini.writestring("t", " \"q\"= v ");
  EXPECT_EQ(ini.readString("t", "q", ""), "v");
  EXPECT_EQ((*ini.getSection("t"))[0], "q=v");   // stored with both sides trimmed
  ini.writestring("words", "Cancel", "Abbrechen");
  EXPECT_EQ(ini.wd("cancel"), "Abbrechen");   // a term the words section holds is replaced
  EXPECT_EQ(ini.wd("OK"), "OK");
  EXPECT_EQ(ini.readOrCreateString("u", "k", "def"), "def");
  EXPECT_EQ(ini.readString("u", "k", ""), "def");
}

TEST(IniFiles, FilesThatDoNotBeginWithASectionAreRejectedAndSetAside) {
  TempFolder tmp;
  for (const char* text :
       {"\r\n[a]\r\nk=v\r\n", "; note\r\n[a]\r\n", "not an ini file at all", "\xEF\xBB\xBF[a]\r\nk=v\r\n"}) {
    std::string f = tmp.file("r.ini");
    ASSERT_TRUE(writeFileAtomic(f, text));
    {
      TQVini ini(f);
      EXPECT_FALSE(ini.valid);
      EXPECT_EQ(ini.sectionCount(), 0);
      EXPECT_FALSE(ini.changed);
    }
    EXPECT_EQ(fileText(f), text);   // nothing changed, nothing written
    {
      TQVini ini(f);
      ini.writestring("b", "new", "1");
    }
    // the first write keeps what was there under a name beside it
    EXPECT_EQ(fileText(f), "[b]\r\nnew=1\r\n\r\n");
    EXPECT_EQ(fileText(f + ".bak"), text) << text;
    // opened only to be read, a rejected file is never written, whatever the ini is given
    ASSERT_TRUE(writeFileAtomic(f, text));
    deleteFile(f + ".bak");
    {
      TQVini ini(f, true);
      ini.writestring("b", "new", "1");
    }
    EXPECT_EQ(fileText(f), text);
    EXPECT_FALSE(fileExists(f + ".bak"));
    deleteFile(f);
    deleteFile(f + ".bak");
  }
  // junk and a missing final newline: every line is kept, the lone CR dropped
  std::string f = tmp.file("j.ini");
  const char junk[] = "[a]\r\nk=v\rw\nbin=\x01\x02\xFF\x00x\nlast=1";
  ASSERT_TRUE(writeFileAtomic(f, std::string(junk, sizeof junk - 1)));
  TQVini ini(f, true);
  EXPECT_EQ(ini.readString("a", "k", ""), "vw");
  EXPECT_EQ(ini.readString("a", "last", ""), "1");
  EXPECT_EQ(ini.valueCount("a"), 3);
  EXPECT_EQ(ini.filename(), "");   // read-only: never written
}

namespace {
// Opens the ini, writes to it and frees it, as a user who may write in its folder but may
// not read the file; the file's text afterwards, read back with the rights restored.
std::string afterAWriteWithoutReadAccess(const std::string& folder, const std::string& f) {
  namespace fs = std::filesystem;
  fs::permissions(folder, fs::perms::all);
  fs::permissions(f, fs::perms::none);
  auto scenario = [&f] {
    TQVini ini(f);
    bool valid = ini.valid;
    ini.writestring("b", "new", "1");
    return !valid;
  };
  std::string probe;
  if (!readFileBytes(f, probe)) {
    EXPECT_TRUE(scenario());
  } else {
    // this user reads whatever the permissions say: the part falls to an ordinary user
    GTEST_FLAG_SET(death_test_style, "fast");
    EXPECT_EXIT(
        {
          if (::setgid(65534) != 0 || ::setuid(65534) != 0 || readFileBytes(f, probe)) std::_Exit(3);
          if (!fileExists(f)) std::_Exit(5);   // the user must see the file, only not read it
          std::_Exit(scenario() ? 0 : 4);
        },
        ::testing::ExitedWithCode(0), "");
  }
  fs::permissions(f, fs::perms::owner_read | fs::perms::owner_write);
  std::string text;
  readFileBytes(f, text);
  return text;
}
}  // namespace

TEST(IniFiles, AFileThatCannotBeReadIsNeverWrittenOver) {
  // a folder every user can reach: the test's own temporary folder may be closed to others
  std::string folder = "/tmp/silvanta-unreadable-" + std::to_string(::getpid());
  std::filesystem::remove_all(folder);
  ASSERT_TRUE(forceDirectories(folder));
  std::string f = folder + "/locked.ini";
  ASSERT_TRUE(writeFileAtomic(f, "[a]\r\nk=v\r\n"));
  EXPECT_EQ(afterAWriteWithoutReadAccess(folder, f), "[a]\r\nk=v\r\n");
  EXPECT_FALSE(fileExists(f + "_old"));
  std::filesystem::remove_all(folder);
}

TEST(IniFiles, EachLineKeepsItsOwnEncodingAndALoadedFileIsWrittenBack) {
  TempFolder tmp;
  std::string f = tmp.file("enc.ini");
  // one line of UTF-8, one written on Windows with a single Windows-1252 byte
  std::string text = "[a]\r\nutf=caf\xC3\xA9\r\nansi=caf\xE9\r\n\r\n[gone]\r\n";
  ASSERT_TRUE(writeFileAtomic(f, text));
  {
    TQVini ini(f);
    EXPECT_EQ(ini.readString("a", "utf", ""), "caf\xC3\xA9");
    EXPECT_EQ(ini.readString("a", "ansi", ""), "caf\xC3\xA9");
  }
  // read with content, so written back in the saved layout: the empty section goes
  EXPECT_EQ(fileText(f), "[a]\r\nutf=caf\xC3\xA9\r\nansi=caf\xC3\xA9\r\n\r\n");
  {
    TQVini ro(f, true);   // read-only: never written
    ro.writestring("a", "more", "ro");
  }
  EXPECT_EQ(fileText(f).find("ro"), std::string::npos);
  {
    TQVini ini(f);
    ini.writestring("a", "more", "x");
  }
  EXPECT_EQ(fileText(f), "[a]\r\nutf=caf\xC3\xA9\r\nansi=caf\xC3\xA9\r\nmore=x\r\n\r\n");
}

TEST(IniFiles, LineBreaksInValuesStayInTheirValue) {
  TempFolder tmp;
  std::string f = tmp.file("breaks.ini");
  ASSERT_TRUE(writeFileAtomic(f, "[old]\r\npath=C:\\new\\file.shp\r\n\r\n"));
  const std::string note = "first\r\n[evil]\r\nkey=x";
  const std::string marked = "\\e:looks\\escaped";
  {
    TQVini ini(f);
    ini.writestring("main", "note", note);
    ini.writestring("main", "marked", marked);
    ini.writestring("main", "after", "1");
    ini.writestring("main", "lf", "a\nb\rc\\n");
  }
  TQVini ini(f);
  EXPECT_EQ(ini.sectionCount(), 2);
  EXPECT_FALSE(ini.sectionExists("evil"));
  EXPECT_EQ(ini.readString("main", "note", ""), note);
  EXPECT_EQ(ini.readString("main", "marked", ""), marked);
  EXPECT_EQ(ini.readString("main", "after", ""), "1");
  EXPECT_EQ(ini.readString("main", "lf", ""), "a\nb\rc\\n");
  EXPECT_EQ(ini.readString("main", "key", "none"), "none");
  // values of older files read as they always did, backslashes and all
  EXPECT_EQ(ini.readString("old", "path", ""), "C:\\new\\file.shp");
}

TEST(IniFiles, SavingKeepsTheFilesPermissionsAndNewFilesAreTheUsersAlone) {
  namespace fs = std::filesystem;
  TempFolder tmp;
  std::string kept = tmp.file("kept.ini"), fresh = tmp.file("fresh.ini");
  ASSERT_TRUE(writeFileAtomic(kept, "[a]\r\nk=v\r\n"));
  fs::permissions(kept, fs::perms::owner_read | fs::perms::owner_write);
  {
    TQVini a(kept), b(fresh);
    a.writestring("a", "key", "secret");
    b.writestring("a", "key", "secret");
  }
  EXPECT_EQ(fileMode(kept), 0600);
  EXPECT_EQ(fileMode(fresh), 0600);
  EXPECT_EQ(fs::status(fresh).permissions() & fs::perms::others_read, fs::perms::none);
  // any atomic write keeps the mode of what it replaces
  fs::permissions(kept, fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read);
  ASSERT_TRUE(writeFileAtomic(kept, "x"));
  EXPECT_EQ(fileMode(kept), 0640);
  ASSERT_TRUE(writeFileAtomic(tmp.file("new.txt"), "x", 0600));
  EXPECT_EQ(fileMode(tmp.file("new.txt")), 0600);
}

TEST(IniFiles, PathTokensAndEmptySections) {
  TempFolder tmp;
  std::string f = tmp.path() + "sub/p.ini";
  ASSERT_TRUE(forceDirectories(tmp.path() + "sub"));
  {
    TQVini ini(f);
    EXPECT_FALSE(ini.valid);
    EXPECT_FALSE(ini.changed);
    ini.writeFilename("files", "here", tmp.path() + "sub/a.shp");
    ini.writeFilename("files", "above", tmp.path() + "b.shp");
    ini.writeFilename("files", "away", "/elsewhere/c.shp");
    EXPECT_EQ(ini.readString("files", "here", ""), "<root>a.shp");
    EXPECT_EQ(ini.readString("files", "above", ""), "<root parent>b.shp");
    EXPECT_EQ(ini.readFilename("files", "above", ""), tmp.path() + "b.shp");
    EXPECT_EQ(ini.readFilename("files", "away", ""), "/elsewhere/c.shp");
    // a path the Windows program stored after a token reads with this system's separators
    ini.writestring("files", "windows", "<root parent>maps\\old\\d.shp");
    EXPECT_EQ(ini.readFilename("files", "windows", ""), tmp.path() + "maps/old/d.shp");
    ini.EraseValue("files", "windows");
    ini.writestring("gone", "k", "v");
    ini.EraseValue("gone", "k");
  }
  std::string text = fileText(f);
  EXPECT_EQ(text.find("[gone]"), std::string::npos);
  EXPECT_NE(text.find("here=<root>a.shp"), std::string::npos);
  {
    TQVini ini(f);
    ini.EraseAll();
  }
  EXPECT_EQ(fileText(f), "");
}

TEST(IniFiles, AFailedSaveLeavesTheOldFileIntact) {
  TempFolder tmp;
  std::string f = tmp.file("keep.ini");
  ASSERT_TRUE(writeFileAtomic(f, "[a]\r\nk=old\r\n\r\n"));
  // the new text cannot be put in place: a folder stands where it would go
  ASSERT_TRUE(forceDirectories(f + "_new"));
  {
    TQVini ini(f);
    ini.writestring("a", "k", "new");
  }
  EXPECT_EQ(fileText(f), "[a]\r\nk=old\r\n\r\n");
  EXPECT_FALSE(fileExists(f + "_old"));
}

TEST_F(ServicesTest, ARealIsReadWithTheLocaleSeparators) {
  os = std::make_unique<Tos>();
  os->decimalseparator = '.';
  os->thousandseparator = ',';
  TQVini ini(TStringList{});
  EXPECT_DOUBLE_EQ(ini.readFloat("t", "missing", 1.25), 1.25);
  ini.decplaces = 3;
  ini.writeFloat("t", "f", 2.5);
  EXPECT_DOUBLE_EQ(ini.readFloat("t", "f", 0), 2.5);
  os->decimalseparator = ',';
  os->thousandseparator = '.';
  ini.writestring("t", "shown", "1.234,5");
  EXPECT_DOUBLE_EQ(ini.readFloat("t", "shown", 0), 1234.5);
  ini.changed = false;
}

TEST_F(ServicesTest, TheProgramsIniIsMarkedChangedOnce) {
  startServices();
  EXPECT_NO_THROW(setChanged());   // nothing while the ini does not exist
  TQVini& ini = settings();
  EXPECT_EQ(ini.filename(), os->appDataDir() + "test_services.ini");
  int calls = 0;
  onChangedChanged = [&](TObject* sender) {
    ++calls;
    EXPECT_EQ(sender, &ini);
  };
  setChanged();
  setChanged();
  EXPECT_EQ(calls, 1);
  EXPECT_EQ(ini.readString("settings", "changed", ""), "yes");
  // the services object's form does the same: marked already, nothing more is said
  os->setChanged(nullptr);
  EXPECT_EQ(calls, 1);
  ini.writestring("settings", "changed", "no");
  os->setChanged(os.get());
  EXPECT_EQ(calls, 2);
  EXPECT_EQ(ini.readString("settings", "changed", ""), "yes");
  onChangedChanged = nullptr;
  std::string file = ini.filename();
  finalizeServices();
  EXPECT_NE(fileText(file).find("changed=yes"), std::string::npos);
}

// The operations only other subsystems' rare paths (or nobody yet) use: section surgery, copying, the typed
// writers and the read-or-create pair.
TEST(IniFiles, SectionSurgeryCopiesAndTypedValues) {
  TQVini src(TStringList{});
  src.getOrCreateSection("b").add("x=1");
  src.getOrCreateSection("c").add("y=2");
  src.insertSection(0, "a");
  EXPECT_TRUE(src.changed);
  TStringList names;
  src.ReadSections(names);
  EXPECT_EQ(joined(names), "a|b|c");
  EXPECT_EQ(src.valueCount("a"), 0);

  TQVini copy(TStringList{});
  copy.getOrCreateSection("old").add("gone=1");
  copy.assign(src);
  EXPECT_FALSE(copy.sectionExists("old"));
  EXPECT_EQ(copy.readString("B", "X", ""), "1");
  copy.writestring("b", "x", "changed");
  EXPECT_EQ(src.readString("b", "x", ""), "1");   // a copy, not shared lines

  // ReadSection leaves the list alone for a missing section, and gives untrimmed keys
  TStringList keys;
  keys.add("keep");
  copy.ReadSection("missing", keys);
  EXPECT_EQ(keys.count(), 1);
  copy.getOrCreateSection("c").add(" spaced = v");
  copy.getOrCreateSection("c").add("no equals");
  copy.ReadSection("c", keys);
  EXPECT_EQ(joined(keys), "y| spaced |");
  copy.changed = false;
  copy.ClearSection("c");
  EXPECT_TRUE(copy.changed);
  EXPECT_TRUE(copy.sectionExists("c"));
  EXPECT_EQ(copy.valueCount("c"), 0);

  // clearBlanks erases the key in place of writing an empty value
  copy.writestring("b", "x", "", true);
  EXPECT_FALSE(copy.valueExists("b", "x"));
  copy.writestring("b", "x", "", false);
  EXPECT_TRUE(copy.valueExists("b", "x"));

  // a missing section is created with the default; an existing one only reads
  EXPECT_EQ(copy.readOrCreateInteger("new", "n", 7), 7);
  EXPECT_EQ(copy.readString("new", "n", ""), "7");
  EXPECT_EQ(copy.readOrCreateInteger("new", "m", 9), 9);
  EXPECT_FALSE(copy.valueExists("new", "m"));

  copy.writeRGB("t", "rgb", RGB(10, 200, 30));
  EXPECT_EQ(copy.readString("t", "rgb", ""), "10,200,30");
  EXPECT_EQ(TQVini::RGBstr("10,200"), RGB(10, 200, 0));
  copy.writeCardinal("t", "card", 4000000000u);
  EXPECT_EQ(copy.readCardinal("t", "card", 0), 4000000000u);
  copy.decplaces = 3;
  copy.writeFloat("t", "f", 2.5);
  EXPECT_EQ(copy.readString("t", "f", ""), "2.500");   // read back through the services' locale below
}

TEST(IniFiles, AFileNameIsShortenedAgainstAGivenRoot) {
  TempFolder tmp;
  TQVini ini(tmp.file("sub/a.ini"));
  const std::string other = tmp.file("data") + "/";
  ini.writeFilename(other, "f", "inside", other + "trees.shp");
  ini.writeFilename(other, "f", "outside", tmp.file("elsewhere/x.shp"));
  EXPECT_EQ(ini.readString("f", "inside", ""), "<root>trees.shp");
  // only the ini's own folder is replaced: its parent still shortens
  EXPECT_EQ(ini.readString("f", "outside", ""), "<root parent>elsewhere/x.shp");
  ini.writeFilename(other, "f", "far", "/opt/x.shp");
  EXPECT_EQ(ini.readString("f", "far", ""), "/opt/x.shp");
  // the ini's own folders are untouched by the other root
  EXPECT_EQ(ini.enToken(tmp.file("sub/b.shp")), "<root>b.shp");
  ini.changed = false;
}
