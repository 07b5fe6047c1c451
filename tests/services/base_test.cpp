#include "controls/r_base_control.h"
#include "platform/p_files.h"
#include "platform/p_fonts.h"
#include "platform/p_locale.h"
#include "platform/p_strings.h"
#include "platform/p_window.h"
#include "raster/r_Font.h"
#include "services/r_base.h"
#include "services/r_base_ini.h"
#include "services/r_base_lent.h"
#include "services/r_date.h"
#include "services/r_log.h"
#include "services_fixture.h"

#include <gtest/gtest.h>

#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include <cstdlib>
#include <sys/wait.h>
#include <unistd.h>

TEST_F(ServicesTest, FoldersAreMadeUnderTheUserAndSettingsRoundTrip) {
  startServices();
  std::string root = data->path() + "data/Tarnwick/";
  std::string config = root + os->WindowsUserName + "/Silvanta 3/";
  EXPECT_EQ(os->configdir(), config);
  EXPECT_EQ(os->appDataDir(), config);
  EXPECT_EQ(os->CommonAppDir, config);
  EXPECT_EQ(os->commonDataDir, root + "common data/");
  EXPECT_EQ(os->epsgDir, root + "common data/epsg/");
  for (const std::string& f : {config, root + "common data/epsg/", config + "log/archive/"})
    EXPECT_TRUE(directoryExists(f)) << f;
  os->log("started");
  EXPECT_TRUE(fileExists(config + "log/log.txt"));

  os->fsettings->add("zeta=last");
  os->fsettings->add("alpha=1.5");
  std::string file = config + os->appname() + ".settings";
  // the temporary files of this run go with it; another run's stay
  const std::string mine = os->tempfilename("txt");
  const std::string other = extractFilePath(mine) + std::to_string(os->sessionID + 1) + "-1.txt";
  ASSERT_TRUE(writeFileAtomic(mine, "copy"));
  ASSERT_TRUE(writeFileAtomic(other, "theirs"));
  finalizeServices();
  EXPECT_FALSE(fileExists(mine));
  EXPECT_TRUE(fileExists(other));
  deleteFile(other);
  TStringList saved;
  ASSERT_TRUE(saved.loadFromFile(file));
  ASSERT_EQ(saved.count(), 2);
  EXPECT_EQ(saved[0], "alpha=1.5");   // sorted when saved

  startServices();
  EXPECT_EQ(os->fsettings->values("zeta"), "last");
  EXPECT_EQ(os->fsettings->values("alpha"), "1.5");
}

TEST_F(ServicesTest, WithThePathsFileTheFoldersLieInDocumentsWithoutTheUser) {
  startServices(true);
  std::string docs = data->path() + "documents/Silvanta 3/";
  EXPECT_EQ(os->configdir(), docs);
  EXPECT_EQ(os->commonDataDir, docs + "common data/");
  EXPECT_TRUE(directoryExists(docs + "log/archive"));
  // an empty settings list writes no file
  finalizeServices();
  EXPECT_FALSE(fileExists(docs + "test_services.settings"));
}

TEST_F(ServicesTest, AConfigurationFolderThatCannotBeMadeDoesNotStopStartUp) {
  // a plain file where the data folder should be
  ASSERT_TRUE(writeFileAtomic(data->path() + "data", "not a folder"));
  startServices();
  ASSERT_TRUE(os);
  os->log("still running");
  EXPECT_FALSE(directoryExists(os->configdir()));
}

TEST_F(ServicesTest, SetconfigWithTheSameFolderChangesNothingAndAnotherReplacesTheSettings) {
  startServices();
  TempFolder other;
  TStringList l;
  l.add("k=other");
  ASSERT_TRUE(l.saveToFile(other.path() + os->appname() + ".settings"));
  ASSERT_TRUE(writeFileAtomic(other.path() + "log.txt", "old"));
  os->fsettings->add("k=mine");
  os->setconfig(os->configdir());
  EXPECT_EQ(os->fsettings->values("k"), "mine");
  os->setconfig(other.path());
  EXPECT_EQ(os->fsettings->values("k"), "other");
  EXPECT_FALSE(fileExists(other.path() + "log.txt"));
  os->fsettings->clear();

  // the first configuration folder has no older one: a "log.txt" in the working folder stays
  finalizeServices();
  char* here = ::getcwd(nullptr, 0);
  ASSERT_EQ(::chdir(other.path().c_str()), 0);
  ASSERT_TRUE(writeFileAtomic(other.path() + "log.txt", "the user's"));
  os = std::make_unique<Tos>();
  const bool kept = fileExists(other.path() + "log.txt");
  EXPECT_EQ(::chdir(here), 0);
  std::free(here);
  EXPECT_TRUE(kept);
}

TEST_F(ServicesTest, TheNameAndFoldersOfTheProgramComeFromItsFile) {
  os = std::make_unique<Tos>();
  EXPECT_EQ(os->appname(), "test_services");
  EXPECT_EQ(os->basedir(), programFolder());
  EXPECT_EQ(os->parentdir + extractFileName(excludeTrailingSlash(os->basedir())) + "/", os->basedir());
  EXPECT_EQ(dlgColour, RGB(230, 238, 249));
  EXPECT_LT(os->sessionID, 9999999u);
  ASSERT_TRUE(fontman);
  EXPECT_FALSE(os->fontname().empty());
  EXPECT_TRUE(util && units && trig && dateman && os->random && os->blend && os->monitors && os->screenInfo());
  EXPECT_EQ(os->refbm->width(), 1);
}

TEST_F(ServicesTest, TheMessageHandlerGoesWithTheServicesObject) {
  os = std::make_unique<Tos>();
  ASSERT_TRUE(Application.onMessage);
  os.reset();
  // a handler left behind would call the freed object with the next message
  EXPECT_FALSE(Application.onMessage);
}

TEST_F(ServicesTest, WithoutItsHelpersTheServicesStillAnswer) {
  // the program's ini asked for before there is a services object lies in the program folder
  ASSERT_FALSE(os);
  EXPECT_EQ(extractFilePath(settings().filename()), programFolder());
  // a font name set while there is no font manager is taken as given
  os = std::make_unique<Tos>();
  fontman.reset();
  os->setfontname("Some Face");
  EXPECT_EQ(os->fontname(), "Some Face");
}

TEST_F(ServicesTest, EveryToolCodeHasItsCursor) {
  os = std::make_unique<Tos>();
  TDIBSection shown;
  for (int id : {0, 1, 2, 3, 21, 5, 59, 6, 64, 7, 8, 9, 10, 11, 12, 50, 65, 14, 15, 28, 16, 18, 61, 19, 22, 33, 47, 48,
                 52, 53, 54, 55, 56, 57, 58, 62, 63})
    EXPECT_TRUE(Application.cursorImage(id, shown, clRed)) << id;
}

TEST_F(ServicesTest, AProgramFontIsInstalledForTheUserOnlyWhenItsFaceIsMissing) {
  os = std::make_unique<Tos>();
  const std::string file = data->path() + "Railway.otf";
  ASSERT_TRUE(copyFile("/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf", file, false));
  const std::string installed = userFontsFolder() + "Railway.otf";
  for (const char* face : {"DejaVu Sans (TrueType)", "DejaVu Sans Bold (TrueType)", "dejavu sans"}) {
    os->loadFont(face, file);
    EXPECT_FALSE(fileExists(installed)) << face << " is installed already";
  }
  os->loadFont("Railway Regular", file);
  EXPECT_TRUE(fileExists(installed));
}

TEST_F(ServicesTest, AServicesObjectMadeWithoutItsLenderStopsTheProgramSayingWhy) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_DEATH(
      {
        setServicesLenders({});
        os = std::make_unique<Tos>();
      },
      "no lender: the program's main must call lendToServices");
}

namespace {
struct Watched {
  explicit Watched(bool& f) : freed(f) {}
  ~Watched() { freed = true; }
  bool& freed;
};
}  // namespace

TEST_F(ServicesTest, UnassignFreesAndClearsTheVariable) {
  os = std::make_unique<Tos>();
  bool freed = false;
  auto w = std::make_unique<Watched>(freed);
  EXPECT_TRUE(os->unassign(w, "context"));
  EXPECT_TRUE(freed);
  EXPECT_EQ(w, nullptr);
  EXPECT_EQ(lastUnassign, "Watched ");
  EXPECT_TRUE(os->unassign(w));   // an empty variable

  auto list = std::make_unique<TStringList>();
  list->add("x");
  EXPECT_TRUE(os->unassign(list, false));
  EXPECT_EQ(list, nullptr);

  // a shared holder: the variable is cleared at once, the object goes with its last holder
  bool sharedFreed = false;
  auto s = std::make_shared<Watched>(sharedFreed);
  std::shared_ptr<Watched> other = s;
  lastUnassign.clear();
  EXPECT_TRUE(os->unassign(s));
  EXPECT_EQ(s, nullptr);
  EXPECT_EQ(lastUnassign, "Watched ");
  EXPECT_FALSE(sharedFreed);
  EXPECT_TRUE(os->unassign(other, false, "context"));
  EXPECT_TRUE(sharedFreed);
  EXPECT_TRUE(os->unassign(other));

  bool later = false;
  auto d = std::make_unique<Watched>(later);
  EXPECT_TRUE(os->unassign(d, 20));
  EXPECT_EQ(d, nullptr);
  EXPECT_FALSE(later);
  // freed from the message loop once its 20 ms are up, however long a busy machine takes
  for (const uint32_t start = getTickCount(); !later && getTickCount() - start < 10000;) Application.processMessages();
  EXPECT_TRUE(later);
}

namespace {
// an object whose freeing fails, with whatever it throws
class TfailingFree {
public:
  explicit TfailingFree(bool plain) : plain_(plain) {}
  ~TfailingFree() noexcept(false) {
    if (plain_) throw 7;
    throw std::runtime_error("no");
  }
  const char* className() const { return "TfailingFree"; }
  const char* unitName() const { return "r_failing"; }

private:
  bool plain_;
};
}  // namespace

TEST_F(ServicesTest, AFreeingThatFailsIsReportedWithTheClassItsUnitAndTheLastFreed) {
  os = std::make_unique<Tos>();
  std::vector<std::string> shown;
  onMessageBox = [&](Tyo*, const std::string& text) {
    shown.push_back(text);
    return 0;
  };
  for (bool plain : {false, true}) {
    SCOPED_TRACE(plain ? "a throw of no exception class" : "an exception");
    shown.clear();
    bool freed = false;
    auto w = std::make_unique<Watched>(freed);
    os->unassign(w);
    auto f = std::make_unique<TfailingFree>(plain);
    EXPECT_FALSE(os->unassign(f, "closing"));
    EXPECT_EQ(f, nullptr);
    ASSERT_EQ(shown.size(), 1u);
    EXPECT_EQ(shown[0], "context: closing\runassign: TfailingFree \rr_failing.TfailingFree  r_failing previous: Watched ");
    // without showerror nothing is shown
    f = std::make_unique<TfailingFree>(plain);
    EXPECT_FALSE(os->unassign(f, false));
    EXPECT_EQ(shown.size(), 1u);
  }
  onMessageBox = nullptr;
}

TEST_F(ServicesTest, AServicesObjectLeftForTheEndOfTheProgramIsFreedWithoutThePlatform) {
  // the program ends without finalizeServices: the services object goes in the static
  // destruction, after the platform has shut down
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_EXIT(
      {
        startServices();
        settings().writestring("main", "k", "v");
        os->log("still here");
        Application.finalize();
        std::exit(0);
      },
      ::testing::ExitedWithCode(0), "");
}

TEST_F(ServicesTest, AProgramThatLoggedNothingEndsCleanlyWithoutFinalizing) {
  // its log would be made in the end, after the toolkit's calendars are gone
  const pid_t pid = ::fork();
  ASSERT_GE(pid, 0);
  if (pid == 0) {
    ::execl(SILVANTA_ENDS_WITHOUT_FINALIZING, SILVANTA_ENDS_WITHOUT_FINALIZING, static_cast<char*>(nullptr));
    ::_exit(127);
  }
  int status = 0;
  ASSERT_EQ(::waitpid(pid, &status, 0), pid);
  EXPECT_TRUE(WIFEXITED(status)) << "ended by signal " << (WIFSIGNALED(status) ? WTERMSIG(status) : 0);
  if (WIFEXITED(status)) { EXPECT_EQ(WEXITSTATUS(status), 0); }
}

TEST_F(ServicesTest, TheFirstLineWithoutARunLogMakesOneInTheConfigurationFolder) {
  // without the services object there is no folder to log into: the line is dropped
  ASSERT_FALSE(r_log::log);
  ::log("before the services");
  EXPECT_FALSE(r_log::log);

  os = std::make_unique<Tos>();
  os->setconfig(data->path() + "config/");
  r_log::log.reset();
  ::log("hello");
  ASSERT_TRUE(r_log::log);
  EXPECT_EQ(r_log::log->mainFile(), data->path() + "config/log.txt");
  EXPECT_EQ(r_log::log->archiveFile(), "");
  TStringList l;
  ASSERT_TRUE(l.loadFromFile(data->path() + "config/log.txt"));
  ASSERT_EQ(l.count(), 3);
  const std::string exe = programFile();
  const std::string compiled = exe + "  compiled:" + dateman->LongDateTimestrDT(fileAge(exe));
  const auto textOf = [](const std::string& line) { return line.substr(line.find(' ') + 1); };
  EXPECT_EQ(textOf(l[1]), compiled);
  EXPECT_EQ(textOf(l[2]), "hello");
}

TEST_F(ServicesTest, StatusTextsLocaleSeparatorsAndTimersLetGo) {
  startServices();
  std::vector<std::string> seen;
  os->onStatus = [&](TObject* s) { seen.push_back(static_cast<Tos*>(s)->fstatusStr); };
  os->setstatus("reading");
  os->setstatus("");
  EXPECT_EQ(seen, (std::vector<std::string>{"reading", ""}));

  // 14 and 15 are the decimal and thousands separators; any other item gives the default
  const std::string dec = localeText(TlocaleItem::decimalSeparator);
  EXPECT_EQ(os->GetLocaleChar(14, '#'), dec.empty() ? '#' : dec[0]);
  const std::string thou = localeText(TlocaleItem::thousandSeparator);
  EXPECT_EQ(os->GetLocaleChar(15, '#'), thou.empty() ? '#' : thou[0]);
  EXPECT_EQ(os->GetLocaleChar(3, '#'), '#');

  // a timer let go is stopped before it is freed: it never fires, and the variable is empty
  int fired = 0;
  auto t = std::make_unique<TTimer>();
  t->setInterval(1);
  t->onTimer = [&](TTimer*) { ++fired; };
  t->setEnabled(true);
  os->unassignTimer(t);
  EXPECT_EQ(t, nullptr);
  os->unassignTimer(t);   // an empty variable
  for (int i = 0; i < 5; ++i) {
    Application.processMessages();
    ::usleep(2000);
  }
  EXPECT_EQ(fired, 0);

  // an object named at creation, and extra log lines only when asked for
  TqvObject named("tiles");
  EXPECT_EQ(named.id, "tiles");
  named.extraLogging = false;
  named.logEx("quiet line 5171");
  named.extraLogging = true;
  named.logEx("loud line 5172");
  ASSERT_TRUE(r_log::log);
  std::string text;
  ASSERT_TRUE(readFileBytes(r_log::log->mainFile(), text));
  EXPECT_NE(text.find("loud line 5172"), std::string::npos);
  EXPECT_EQ(text.find("quiet line 5171"), std::string::npos);
}

TEST_F(ServicesTest, ProgressIsMappedIntoTheStartToFinishRange) {
  os = std::make_unique<Tos>();
  struct Case {
    int start, finish, value, expected;
  } cases[] = {{20, 60, 50, 40}, {20, 60, 0, 20}, {20, 60, 100, 60}, {0, 0, 37, 37}, {0, 50, 25, 12}, {0, 50, 75, 38}};
  for (const Case& c : cases) {
    TqvObject o;
    o.startPc = c.start;
    o.finishPC = c.finish;
    int seen = -1;
    o.onPercent = [&](TObject* s) { seen = static_cast<TqvObject*>(s)->percent(); };
    o.setpercent(c.value);
    EXPECT_EQ(o.percent(), c.expected) << c.start << ".." << c.finish << " " << c.value;
    EXPECT_EQ(seen, c.expected);
  }
  // an object without a handler passes its mapped percentage on to the services object
  TqvObject quiet;
  quiet.startPc = 50;
  quiet.finishPC = 100;
  quiet.setpercent(50);
  EXPECT_EQ(os->percent(), 75);

  // the services object relays an object's progress into its own range
  os->minPercent = 10;
  os->maxPercent = 30;
  TObject* relayed = nullptr;
  os->onPercent = [&](TObject* s) { relayed = s; };
  TqvObject reader;
  reader.fpercent = 50;
  os->doPercent(&reader);
  EXPECT_EQ(reader.percent(), 20);
  EXPECT_EQ(relayed, &reader);
}

TEST_F(ServicesTest, ErrorsCarryTheirPlaceAndCloseWhatCalledObjectsLeftOpen) {
  startServices();
  TqvObject a, b;
  a.seterr("no file");
  EXPECT_EQ(a.ferr, "r_base.TqvObject.no file");
  EXPECT_EQ(os->err, "r_base.TqvObject.no file");

  a.setproc("run");
  b.setproc("read");
  b.seterr("step 2");
  EXPECT_EQ(b.ferr, "step 2");
  EXPECT_EQ(os->getProc(), "TqvObject.run [[]:TqvObject.read [[step 2]");
  // b failed without closing; a's next mark removes b's entry
  a.seterr("after");
  EXPECT_EQ(os->getProc(), "TqvObject.run [[after]");
  a.setproc("");
  EXPECT_EQ(os->getProc(), "");
  os->setproc("");   // popping an empty stack
  EXPECT_EQ(os->err, "");
  // a mark with nothing on the stack removes nothing and so leaves the owner of the top alone
  os->procOb = &a;
  b.seterr("idle");
  EXPECT_EQ(os->procOb, &a);

  // a control's mark closes with two brackets, an object's opens with two
  TqvObject obj;
  obj.ferr = "b";
  TQVcontrol ctl(nullptr);
  os->procOb = &obj;
  os->setproc("A.run");
  os->procOb = &ctl;
  os->setproc("B.paint");
  os->procOb = nullptr;
  os->setproc("C.none");
  EXPECT_EQ(os->getProc(), "A.run [[b]:B.paint []]:C.none");
  // the property pops through setproc too, clearing the step mark
  os->err = "late";
  os->procname("");
  EXPECT_EQ(os->procname(), "A.run [[b]:B.paint []]");
  EXPECT_EQ(os->err, "");
}

// an object freed with its procedure still open leaves no pointer to itself on the stack
TEST_F(ServicesTest, AFreedObjectLeavesNoPointerOnTheProcedureStack) {
  startServices();
  TqvObject a;
  a.setproc("run");
  auto b = std::make_unique<TqvObject>();
  b->setproc("read");
  b->seterr("inner");
  ASSERT_EQ(os->procOb, static_cast<TObject*>(b.get()));
  ASSERT_EQ(os->procnames->count(), 2);
  b.reset();
  EXPECT_EQ(os->procOb, nullptr);
  EXPECT_EQ(os->procnames->objects(1), nullptr);
  EXPECT_EQ(os->procnames->objects(0), static_cast<TObject*>(&a));
  a.seterr("after");
  EXPECT_EQ(os->getProc(), "TqvObject.run [[after]");
  a.setproc("");
}

TEST_F(ServicesTest, ClosingAProcedureHandsTheStackBackToItsCaller) {
  startServices();
  TqvObject a, b;
  a.setproc("run");
  a.seterr("step 1");
  b.setproc("read");
  b.seterr("inner");
  b.setproc("");
  EXPECT_EQ(os->procOb, static_cast<TObject*>(&a));
  // the caller's next mark keeps its own entry, and a report names its place
  a.seterr("step 2");
  EXPECT_EQ(os->getProc(), "TqvObject.run [[step 2]");
  // closing again after a caller's mark already removed the entry takes nothing of the caller's
  b.setproc("late");
  a.seterr("step 3");
  b.setproc("");
  EXPECT_EQ(os->getProc(), "TqvObject.run [[step 3]");
  // a nested procedure of the same object closes only itself, with what it called
  a.setproc("inner");
  b.setproc("left open");
  a.setproc("");
  EXPECT_EQ(os->getProc(), "TqvObject.run [[]");
  EXPECT_EQ(os->procOb, static_cast<TObject*>(&a));
  a.setproc("");
  EXPECT_EQ(os->getProc(), "");
  EXPECT_EQ(os->procOb, nullptr);
}

TEST_F(ServicesTest, AnObjectThatGoesLeavesNoDanglingEntry) {
  os = std::make_unique<Tos>();
  {
    TqvObject gone;
    gone.ferr = "x";
    gone.setproc("work");
  }
  EXPECT_EQ(os->getProc(), "TqvObject.work");
}

TEST_F(ServicesTest, FadingAndRectangleTestsOfTheServicesObject) {
  os = std::make_unique<Tos>();
  Tos* o = os.get();
  EXPECT_EQ(o->FadeColour(RGB(172, 200, 234), clWhite, 70), RGB(230, 238, 249));
  EXPECT_EQ(o->FadeColour(RGB(0, 0, 0), clWhite, 250), clWhite);     // percent clamped
  EXPECT_EQ(o->FadeColour(RGB(10, 20, 30), clWhite, -5), RGB(10, 20, 30));
  EXPECT_EQ(o->FadeColour(RGB(10, 20, 30), clNone, 50), clNone);
  TRect r = Rect(10, 20, 30, 40);
  EXPECT_TRUE(o->PtInRect(r, 10, 20));
  EXPECT_FALSE(o->PtInRect(r, 30, 25));
  EXPECT_FALSE(o->PtInRect(r, 15, 40));
}

TEST(Raster, FontIdsFollowNameCharactersAndHash) {
  EXPECT_EQ(TfontMan::fontIdOf("Arial"), 0x2A006C41);
  EXPECT_EQ(TfontMan::fontIdOf("Tahoma"), 0x2D126154);
}
