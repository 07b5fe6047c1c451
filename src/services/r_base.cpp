#include "services/r_base.h"
#include "services/r_base_delay.h"
#include "services/r_base_proc.h"

#include "platform/p_canvas.h"
#include "platform/p_cursorfile.h"
#include "platform/p_defer.h"
#include "platform/p_files.h"
#include "platform/p_fonts.h"
#include "platform/p_locale.h"
#include "platform/p_strings.h"
#include "platform/p_window.h"
#include "services/r_File.h"
#include "services/r_Monitors.h"
#include "services/r_base_ini.h"
#include "services/r_base_lent.h"
#include "services/r_base_screen.h"
#include "services/r_date.h"
#include "services/r_fileBase.h"
#include "services/r_log.h"
#include "services/r_wait.h"

#include <cxxabi.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <vector>

// The services unit's globals. `os` is defined last so that, should it still exist when the
// program's static objects go, it is freed before the globals it frees itself.
bool logging = true;
bool suppressCursors = false;
bool closing = false;
bool delayActive = false;
uint32_t wm_tarnwick = 0;
double uiMagnify = 1.0;
TColor dlgColour = RGB(230, 238, 249);
TColor dlgFontColour = clBlack;
std::unique_ptr<TQVini> fsettings;
TNotifyEvent onChangedChanged;
std::string lastUnassign;
std::string appTitle = "Tarnwick";
std::unique_ptr<Tos> os;

std::string demangledQualifiedClassName(const std::type_info& info) {
  int status = 0;
  char* d = abi::__cxa_demangle(info.name(), nullptr, nullptr, &status);
  std::string name = (status == 0 && d) ? d : info.name();
  std::free(d);
  return name;
}

std::string demangledClassName(const std::type_info& info) {
  std::string name = demangledQualifiedClassName(info);
  size_t colons = name.rfind("::");
  return colons == std::string::npos ? name : name.substr(colons + 2);
}

void closeProcOf(TObject* ob) {
  if (!os) return;
  os->err.clear();
  if (!os->procnames) return;
  TStringList& st = *os->procnames;
  int own = st.count() - 1;
  while (own >= 0 && st.objects(own) != ob) --own;
  if (own < 0) return;
  while (st.count() > own) st.deleteAt(st.count() - 1);
  os->procOb = st.count() > 0 ? static_cast<TObject*>(st.objects(st.count() - 1)) : nullptr;
}

bool openOrCloseProc(TObject* ob, const std::string& fullName, TprocState state) {
  state.procname = fullName;
  if (fullName.empty()) {
    // the stack goes back to the caller: a mark now would unwind the caller's entry
    closeProcOf(ob);
    state.err.clear();
    state.extraLogging = false;
    return false;
  }
  if (os) {
    os->procOb = ob;
    os->setproc(fullName);
  }
  return true;
}

void unwindProcsAbove(TObject* ob) {
  if (!os || !os->procnames || os->procOb == ob) return;
  TStringList& st = *os->procnames;
  while (st.count() > 0) {
    st.deleteAt(st.count() - 1);
    os->procOb = st.count() > 0 ? static_cast<TObject*>(st.objects(st.count() - 1)) : nullptr;
    if (os->procOb == ob) break;
  }
}

void logFrom(const TObject* ob, bool enabled, const std::string& s) {
  if (enabled) ::log(std::string(ob->unitName()) + "." + ob->className() + "." + s);
}

void forgetOnProcStack(TObject* ob) {
  forgetDelayedSender(ob);
  if (!os) return;
  if (os->procOb == ob) os->procOb = nullptr;
  if (!os->procnames) return;
  for (int i = 0; i < os->procnames->count(); ++i)
    if (os->procnames->objects(i) == ob) os->procnames->setObject(i, nullptr);
}

namespace {

int roundHalfEven(double v) { return static_cast<int>(std::nearbyint(v)); }

TservicesLenders lenders;

// the lender the caller asked for, or a stop with a message naming it
template <class T> T& lent(T* lender, const char* which) {
  if (!lender) {
    std::fprintf(stderr,
                 "The services object has no lender: the program's main must call lendToServices "
                 "(controls/r_base_lender.h) before anything makes `os` (asked for: %s).\n",
                 which);
    std::abort();
  }
  return *lender;
}
}  // namespace

void setServicesLenders(const TservicesLenders& l) { lenders = l; }

ThelpersLender& helpersLender() { return lent(lenders.helpers, "the helpers"); }
TfontsLender& fontsLender() { return lent(lenders.fonts, "the fonts"); }
TwaitLender& waitLender() { return lent(lenders.wait, "the wait window"); }
TprogressLender& progressLender() { return lent(lenders.progress, "the controls' progress"); }
TinputLender& inputLender() { return lent(lenders.input, "the controls' input"); }

// ---------------------------------------------------------------- TqvObject

TqvObject::TqvObject() : logging(true) {}

TqvObject::TqvObject(const std::string& anId) : id(anId), logging(true) {}

TqvObject::~TqvObject() { forgetOnProcStack(this); }

void TqvObject::setpercent(int32_t value) {
  fpercent = value;
  if (finishPC == 0) finishPC = 100;
  if (startPc > 0 || finishPC < 100) fpercent = roundHalfEven(value / 100.0 * (finishPC - startPc) + startPc);
  if (onPercent) onPercent(this);
  else if (os && this != os.get()) os->setpercent(fpercent);
}

void TqvObject::seterr(const std::string& value) {
  unwindProcsAbove(this);
  std::string v = value;
  if (!v.empty() && fprocname.empty()) v = std::string(unitName()) + "." + className() + "." + v;
  ferr = v;
  if (os) os->err = v;
}

void TqvObject::setproc(const std::string& value) {
  std::string v = value.empty() ? std::string() : std::string(className()) + "." + value;
  if (openOrCloseProc(this, v, {fprocname, ferr, extraLogging})) seterr("");
}

void TqvObject::log(const std::string& s) { logFrom(this, logging, s); }

void TqvObject::logEx(const std::string& s) { logFrom(this, logging && extraLogging, s); }

// ---------------------------------------------------------------- Tos creation

namespace {
// A program that ends without finalizeServices would free the services object in the
// static destruction, after the log and the settings it writes to are gone. Freed from
// this handler, registered when the first services object is made and so run before those
// objects' own destructors, it finds them still there.
//
// The toolkit's own data may be gone by then: a run that logged nothing has no log made for
// the finalization's lines (its heading formats dates through the toolkit).
bool freeingAtExit = false;

void freeServicesAtExit() {
  freeingAtExit = true;
  if (os || fsettings) finalizeServices();
}
}  // namespace

Tos::Tos() { create(1); }

Tos::Tos(double magnification) { create(magnification); }

void Tos::create(double m) {
  // both lenders `os` needs as it is made are asked for first, so that a program without them
  // stops before it has made anything
  ThelpersLender& helpers = helpersLender();
  TfontsLender& fonts = fontsLender();
  static const bool freedAtExit = std::atexit(freeServicesAtExit) == 0;
  (void)freedAtExit;
  logging = true;
  // the platform has no modal pop-up mode and no older style of file dialog to choose: the
  // message hook is all the application object is given
  Application.onMessage = [this](TMsg& msg, bool& handled) { MsgHandler(msg, handled); };
  appTitle = "Tarnwick";
  std::srand(static_cast<unsigned>(std::time(nullptr)) ^ static_cast<unsigned>(getTickCount()));
  sessionID = static_cast<uint32_t>(std::rand() % 9999999);
  wm_tarnwick = Application.registerWindowMessage("wm_tarnwick");
  dlgColour = FadeColour(RGB(172, 200, 234), clWhite, 70);
  dlgFontColour = clBlack;

  refbm = std::make_unique<TDIBSection>(1, 1);
  fffontMagnification = userFontMagnification = oldmagnification = fontTypeFactor = 1;
  fontTypeTopFactor = 0.25;
  maxPercent = 100;

  std::string exe = programFile();
  size_t slash = exe.find_last_of("\\/");
  setBaseDir(slash == std::string::npos ? std::string("./") : exe.substr(0, slash + 1));
  std::string name = slash == std::string::npos ? exe : exe.substr(slash + 1);
  // the program's name without its extension (programs here carry none)
  if (name.size() > 4 && sameText(name.substr(name.size() - 4), ".exe")) name.erase(name.size() - 4);
  for (char& c : name)
    if (c == ' ') c = '_';
  fapp = name;

  ftempdir = fbasedir;
  fsettings = std::make_unique<TStringList>();
  setconfig(fbasedir);

  setAppDir(LocationOf(CSIDL_LOCAL_APPDATA) + "Tarnwick/");
  CommonAppDir = fappdir;
  epsgDir = fappdir + "epsg/";
  documents = LocationOf(CSIDL_PERSONAL);

  thousandseparator = GetLocaleChar(15, ',');
  decimalseparator = GetLocaleChar(14, '.');
  keepSeparatorsApart(decimalseparator, thousandseparator);

  if (!dateman) dateman = std::make_unique<TdateMan>();

  fcorrect = 1 / m;
  monitors = std::make_unique<TmyMonitors>();
  random = helpers.makeRandom();

  fRawPpmm = getdpi() / 25.4 * fcorrect;
  fppmm = fRawPpmm;

  // there is no Windows version here; the program is treated as on the newest it knows
  fwinID = 104;

  useOEM = true;
  procnames = std::make_unique<TStringList>();
  WindowsUserName = userName().substr(0, 59);

  basecolour = 12845056;
  baseColourHigh = 16777215;
  selColour = 8409148;

  helpers.makeHelpers();

  installFonts();

  fonts.makeFonts();
  fdeffontname = fonts.sansSerif();
  setfontname("");

  fscreenInfo = std::make_unique<TscreenInfo2>();
  monitors->onChange = [this](TmyMonitors* sender) {
    if (fscreenInfo) fscreenInfo->doRefresh(sender);
  };

  if (!suppressCursors) loadCursors();

  blend = helpers.makeBlend();

  // the program's own hint window; the platform shows no hints of its own
  hintclass = "THintWindow";
  if (Application.initialized()) hintWindow_ = helpers.makeHintWindow();
  doShowHint();
}

void Tos::loadCursors() {
  static const struct {
    const char* name;
    int ids[3];
  } cursors[] = {{"TOOL_NONE", {0, -1, -1}},       {"TOOL_PAN", {1, -1, -1}},
                 {"TOOL_ZOOM", {2, -1, -1}},       {"TOOL_SELECT", {3, 21, -1}},
                 {"TOOL_RECT", {5, 59, -1}},       {"TOOL_POLYGON", {6, 64, -1}},
                 {"TOOL_LINE", {7, -1, -1}},       {"TOOL_POINT", {8, -1, -1}},
                 {"TOOL_CIRCLE", {9, -1, -1}},     {"TOOL_ELLIPSE", {10, -1, -1}},
                 {"TOOL_TEXT", {11, -1, -1}},      {"TOOL_EDIT", {12, 50, 65}},
                 {"TOOL_ROTATE", {14, -1, -1}},    {"TOOL_TAPE", {15, 28, -1}},
                 {"TOOL_CUTTER", {16, -1, -1}},    {"TOOL_BRUSH", {18, 61, -1}},
                 {"TOOL_DROPPER", {19, -1, -1}},   {"TOOL_REPARENT", {22, -1, -1}},
                 {"TOOL_IMAGE", {33, -1, -1}},     {"TOOL_VLINE", {47, -1, -1}},
                 {"TOOL_HLINE", {48, -1, -1}},     {"TOOL_EDIT_HIT", {52, -1, -1}},
                 {"TOOL_EDIT_DRAG", {53, -1, -1}}, {"TOOL_CUTTER_NO", {54, -1, -1}},
                 {"TOOL_SNAP", {55, -1, -1}},      {"TOOL_JOIN", {56, -1, -1}},
                 {"TOOL_CUTTER_HIT", {57, -1, -1}}, {"TOOL_EDIT_HIT_VERTEX", {58, -1, -1}},
                 {"TOOL_ERASER", {62, -1, -1}},    {"TOOL_MODIFY", {63, -1, -1}}};
  if (!Application.initialized()) return;
  // the pictures lie in the resources' folder "cursors" as <name>.png, each with its hot spot;
  // one that is missing or unreadable leaves its tools with the plain arrow
  std::string missing;
  for (const auto& c : cursors) {
    std::string f = findCaseInsensitive(resourcedir + "cursors/" + c.name + ".png");
    bool loaded = false;
    for (int id : c.ids)
      if (id >= 0) loaded = registerCursorFile(id, f);
    if (!loaded) missing += (missing.empty() ? "" : ", ") + std::string(c.name);
  }
  if (!missing.empty()) log("cursor pictures missing or unreadable in " + resourcedir + "cursors: " + missing);
}

// ---------------------------------------------------------------- Tos destruction

Tos::~Tos() {
  // the application's message handler calls this object: it goes first, so that no message
  // that comes while the services are freed reaches a freed object
  Application.onMessage = nullptr;
  log("destroying Tos");
  TDelayedEvent::dropAllPending();
  // the temporary files this run named may hold copies of the user's data; they go with the
  // run, so that the shared temporary folder keeps none of them for others to read
  removeSessionTempFiles();
  if (fsettings && fsettings->count() > 0) {
    fsettings->sort();
    fsettings->saveToFile(fconfig + fapp + ".settings");
  }
  if (flingua) {
    flingua->sort();
    flingua->saveToFile(flinguafile);
    flingua.reset();
  }
  try {
    unassign(fscreenInfo);
    unassign(monitors);
    helpersLender().freeRandom(*this);
    unassign(bbm);
    unassign(ebm);
    unassign(fsettings);
    // the fonts installed from the resources stay installed; the desktop's font configuration
    // is told of no change, as when they were installed
    helpersLender().freeBlend(*this);
    unassign(stripBM);
    unassign(refbm);
    unassign(tempbm);
    helpersLender().freeHelpers(*this);
    fontsLender().freeFonts(*this);
    helpersLender().freeUnits(*this);
    hintWindow_.reset();
    unassign(procnames);
    log("destroyed Tos");
    if (r_log::log) {
      std::unique_ptr<Tlog> l = std::move(r_log::log);
      l.reset();
      logging = false;
    }
  } catch (const std::exception& e) {
    showFreeingFailure(e.what());
  } catch (...) {
    showFreeingFailure("");
  }
}

// A failure while the services object frees what it holds, shown in the information box. At
// the program's exit the window system may be gone, and then there is no box to show it in.
void Tos::showFreeingFailure(const std::string& what) {
  if (freeingAtExit || !Application.initialized()) return;
  try {
    yo("! " + what);
  } catch (...) {
  }
}

// ---------------------------------------------------------------- folders

void Tos::setBaseDir(const std::string& value) {
  fbasedir = includeTrailingSlash(value);
  std::string trimmed = excludeTrailingSlash(fbasedir);
  size_t p = trimmed.find_last_of('/');
  parentdir = p == std::string::npos ? fbasedir : trimmed.substr(0, p + 1);
  resourcedir = directoryExists(fbasedir + "resources") ? fbasedir + "resources/" : fbasedir;
}

void Tos::setAppDir(const std::string& value) {
  fappdir = includeTrailingSlash(value);
  MakeDirectory(fappdir);
}

void Tos::setTempDir(const std::string& value) {
  deleteFile(ftempdir + "log.txt");
  ftempdir = includeTrailingSlash(value);
  MakeDirectory(ftempdir);
  deleteFile(ftempdir + "log.txt");
  TStringList l;
  l.add(programFile());
  l.saveToFile(ftempdir + "log.txt");
}

void Tos::setconfig(const std::string& value) {
  if (value == fconfig) return;
  // the first folder set has no older one; an empty name would be the working folder's file
  if (!fconfig.empty()) deleteFile(fconfig + "log.txt");
  fconfig = includeTrailingSlash(value);
  fsettings->clear();
  const std::string f = fconfig + fapp + ".settings";
  if (FileExists(f)) fsettings->loadFromFile(f);
  MakeDirectory(fconfig);
  deleteFile(fconfig + "log.txt");
  // a folder that could not be made cannot be written either
  fconfigReadOnly = !directoryExists(fconfig) || !isWritable(fconfig);
}

void Tos::initDirectories(const std::string& progName, bool inMyDocuments) {
  initDirectories(progName, inMyDocuments, false);
}

void Tos::initDirectories(const std::string& progName, bool inMyDocuments, bool underTarnwick) {
  std::string C = LocationOf(CSIDL_COMMON_APPDATA);
  std::string D = documents;
  std::string U = WindowsUserName;
  std::string S = C + "Tarnwick/";
  commonDataDir = S + "common data/";
  epsgDir = commonDataDir + "epsg/";
  if (inMyDocuments) {
    if (underTarnwick) {
      S = D + "Tarnwick/" + progName + "/";
      commonDataDir = D + "Tarnwick/common data/";
    } else {
      S = D + progName + "/";
      commonDataDir = S + "common data/";
    }
    epsgDir = commonDataDir + "epsg/";
  } else {
    MakeDirectory(C + "Tarnwick/" + U + "/");
    S = C + "Tarnwick/" + U + "/" + progName + "/";
  }
  MakeDirectory(S);
  MakeDirectory(commonDataDir);
  MakeDirectory(epsgDir);
  setconfig(S);
  CommonAppDir = S;
  setAppDir(S);
  MakeDirectory(S + "log/");
  MakeDirectory(S + "log/archive/");
  if (!r_log::log) {
    r_log::log = std::make_unique<Tlog>(fconfig + "log/");
    r_log::log->setUserDir(fconfig + "log/archive/");
    r_log::log->saveEachTime = true;
  }
}

// ---------------------------------------------------------------- freeing

bool Tos::unassignObject(const TfreedClass& cls, const std::function<void()>& freeIt, bool showerror,
                         const std::string& context) {
  std::string stage = "free";
  try {
    try {
      freeIt();
      lastUnassign = cls.name + " ";
      return true;
    } catch (...) {
      stage = "report";
      std::string ctx = context.empty() ? std::string() : "context: " + context + "\r";
      if (showerror)
        winYo(ctx + "unassign: " + cls.name + " \r" + cls.qualified + "  " + cls.unit + " previous: " + lastUnassign);
      log(ctx + "unassign: " + cls.name + " |" + cls.qualified + "  |previous: " + lastUnassign);
      return false;
    }
  } catch (...) {
    log("unassign error B: " + stage + " |" + context);
    return false;
  }
}

namespace {
// An object freed by a one-shot timer, which then goes itself.
struct TdelayedFree {
  TTimer timer;
  std::function<void()> freeIt;
};

// the delayed frees whose timer has not fired, on the user-interface thread; never freed, as
// the delayed events' list
std::vector<TdelayedFree*>& pendingFrees() {
  static auto* frees = new std::vector<TdelayedFree*>();
  return *frees;
}

void runFree(TdelayedFree& d) {
  d.timer.setEnabled(false);
  auto& p = pendingFrees();
  p.erase(std::remove(p.begin(), p.end(), &d), p.end());
  try {
    if (d.freeIt) d.freeIt();
  } catch (...) {
  }
  d.freeIt = nullptr;
}
}  // namespace

void Tos::delayFree(std::function<void()> freeIt, int32_t delayMs) {
  auto* d = new TdelayedFree;
  d->freeIt = std::move(freeIt);
  // a timer of interval 0 never fires: the object would never be freed
  d->timer.setInterval(delayMs > 0 ? delayMs : 1);
  d->timer.onTimer = [d](TTimer*) {
    runFree(*d);
    // the timer cannot be freed inside its own event
    postDelete(d);
  };
  pendingFrees().push_back(d);
  d->timer.setEnabled(true);
}

namespace {
// The program ends before some delayed frees are due: their timers will not fire, so the
// objects are freed now, while the services they may use are still there.
void freePendingDelayed() {
  while (!pendingFrees().empty()) {
    TdelayedFree* d = pendingFrees().back();
    runFree(*d);
    delete d;
  }
}
}  // namespace

void Tos::unassignTimer(std::unique_ptr<TTimer>& v) {
  try {
    if (v) v->setEnabled(false);
    unassign(v);
  } catch (...) {
  }
  v.reset();
}

// ---------------------------------------------------------------- fonts, locale, status

namespace {
// the program's own font files and the faces they hold
struct TprogramFont {
  const char* face;   // the face as the system lists it, with " (TrueType)" for TrueType files
  const char* file;
};
constexpr TprogramFont programFonts[] = {
    {"Open Sans (TrueType)", "OpenSans-Regular.ttf"},
    {"Open Sans Bold (TrueType)", "OpenSans-Bold.ttf"},
    {"Open Sans Italic (TrueType)", "OpenSans-Italic.ttf"},
    {"Open Sans Bold Italic (TrueType)", "OpenSans-BoldItalic.ttf"},
    {"Open Sans Extrabold (TrueType)", "OpenSans-ExtraBold.ttf"},
    {"Open Sans Extrabold Italic (TrueType)", "OpenSans-ExtraBoldItalic.ttf"},
    {"Open Sans Light (TrueType)", "OpenSans-Light.ttf"},
    {"Open Sans Light Italic (TrueType)", "OpenSans-LightItalic.ttf"},
    {"Open Sans Semibold (TrueType)", "OpenSans-Semibold.ttf"},
    {"Open Sans Semibold Italic (TrueType)", "OpenSans-SemiboldItalic.ttf"},
    {"Railway Regular", "Railway.otf"},
};

// Whether the system knows a face named as "Open Sans Bold Italic (TrueType)": some first words
// are an installed family and the rest its style ("Regular" when nothing is left).
bool faceInstalled(const std::string& name) {
  std::string n = name;
  for (const char* kind : {" (TrueType)", " (OpenType)"}) {
    const std::string k = kind;
    if (n.size() > k.size() && n.compare(n.size() - k.size(), k.size(), k) == 0) n.erase(n.size() - k.size());
  }
  for (size_t cut = n.size(); cut != std::string::npos && cut > 0; cut = n.rfind(' ', cut - 1)) {
    const std::string family = n.substr(0, cut);
    const std::string style = cut < n.size() ? n.substr(cut + 1) : std::string("Regular");
    if (fontFaceInstalled(family, style)) return true;
    if (cut == 0) break;
  }
  return false;
}
}  // namespace

void Tos::installFonts() {
  // Each font the system lacks is installed for the user from the program's resources; the
  // running program has it at once and the desktop's font configuration finds it in the user's
  // fonts folder, so no notice of the change is needed. A font that fails is left out.
  for (const TprogramFont& f : programFonts)
    if (!faceInstalled(f.face) && fileExists(resourcedir + f.file)) installUserFontFile(resourcedir + f.file);
  fdeffontname = fontFaceInstalled("Open Sans", "Regular") ? std::string("Open Sans") : TFont().name;
}

void Tos::loadFont(const std::string& name, const std::string& filename) {
  if (faceInstalled(name)) return;
  installUserFontFile(filename);
}

namespace {
// One character for a locale's separator: the spaces outside ASCII that French or Russian
// group digits with stand as a plain space; anything else outside ASCII gives the default.
char separatorChar(const std::string& s, char Default) {
  if (s == "\xC2\xA0" || s == "\xE2\x80\xAF" || s == "\xE2\x80\x89") return ' ';
  if (s.empty() || static_cast<unsigned char>(s[0]) >= 128) return Default;
  return s[0];
}
}  // namespace

// One character for both separators would read "2,50" as 250: the thousands separator then
// gives way.
void Tos::keepSeparatorsApart(char decimal, char& thousand) {
  if (thousand == decimal) thousand = decimal == ',' ? ' ' : ',';
}

char Tos::GetLocaleChar(int LocaleType, char Default) {
  std::string s;
  if (LocaleType == 14) s = localeText(TlocaleItem::decimalSeparator);
  else if (LocaleType == 15) s = localeText(TlocaleItem::thousandSeparator);
  return separatorChar(s, Default);
}

void Tos::separatorsFromLocale(const std::string& decimalText, const std::string& thousandText, char& decimal,
                               char& thousand) {
  decimal = separatorChar(decimalText, '.');
  thousand = separatorChar(thousandText, ',');
  keepSeparatorsApart(decimal, thousand);
}

void Tos::doShowHint() {
  // hints of the platform show at once; there is no re-show time-out to set
}

void Tos::setstatus(const std::string& value) {
  fstatusStr = value;
  if (onStatus) onStatus(this);
}

void Tos::setChanged(TObject*) { ::setChanged(); }

// ---------------------------------------------------------------- progress and procedures

void Tos::doPercent(TObject* sender) {
  if (!onPercent) return;
  // the sender is a custom control or one of the program's objects: each keeps a percentage
  TcontrolProgress control = progressLender().controlProgress(sender);
  auto* object = dynamic_cast<TqvObject*>(sender);
  const int32_t p = control.percent ? *control.percent : object->fpercent;
  int32_t v = roundHalfEven(static_cast<double>((maxPercent - minPercent) * p) / 100.0 + minPercent);
  if (control.percent) {
    setpercent(v);
    onPercent(this);
    if (*control.onPercent) (*control.onPercent)(this);
  } else {
    object->setpercent(v);
    onPercent(object);
    if (object->onPercent) object->onPercent(object);
  }
}

void Tos::setproc(const std::string& value) {
  if (procnames) {
    if (!value.empty()) procnames->add(value, procOb);
    else if (procnames->count() > 0) procnames->deleteAt(procnames->count() - 1);
  }
  err.clear();
}

std::string Tos::geterr(int index) {
  if (!procnames || index < 0 || index >= procnames->count()) return std::string();
  auto* ob = static_cast<TObject*>(procnames->objects(index));
  if (!ob) return std::string();
  if (std::string* e = progressLender().controlProgress(ob).err) return " [" + *e + "]]";
  if (auto* o = dynamic_cast<TqvObject*>(ob)) return " [[" + o->ferr + "]";
  return std::string();
}

std::string Tos::getProc() {
  std::string s;
  if (!procnames) return s;
  for (int i = 0; i < procnames->count(); ++i) {
    if (i > 0) s += ":";
    s += (*procnames)[i] + geterr(i);
  }
  return s;
}

// ---------------------------------------------------------------- scaling and the program font

double Tos::getdpi() {
  if (ffdpi == 0) {
    int32_t d = getdPI(getPrimaryMonitor());
    ffdpi = d < 96 ? 96 : d;
    fffontMagnification = ffdpi / 96.0;
  }
  return ffdpi / fcorrect;
}

double Tos::ffontMagnification() const {
  if (monitors && monitors->screenInfo()) return fffontMagnification * monitors->screenInfo()->fontMagnifier();
  return fffontMagnification;
}

void Tos::setfontname(const std::string& value) {
  std::string v = value;
  TfontsLender& lentFonts = fontsLender();
  // before the font manager is made there is nothing to ask: the name is taken as given
  bool fonts = lentFonts.haveFonts();
  if (fonts && (v.empty() || !lentFonts.fontInstalled(v))) {
    if (!fdeffontname.empty()) v = fdeffontname;
    v = lentFonts.fontName(v);
    if (!lentFonts.fontInstalled(v)) {
      // the desktop's general font stands in for the system's menu font; without a display
      // there is none, and the manager's choice stays
      std::string menu = systemMenuFontFamily();
      if (!menu.empty()) v = menu;
    }
  }
  ffontname = v;
  if (fonts) {
    double pttommLower, pttomm;
    fontTypeFactor = lentFonts.fontFactor(ffontname, fontTypeTopFactor, pttommLower, pttomm, fontTypeBaseline);
  }
}

// ---------------------------------------------------------------- unit level

TQVini& settings() {
  if (!fsettings) {
    // without the services object there is no application-data folder yet: the program's own
    // folder stands in
    std::string dir = os ? os->fappdir : programFolder();
    std::string exe = extractFileName(programFile());
    fsettings = std::make_unique<TQVini>(dir + changeFileExt(exe, "") + ".ini");
  }
  return *fsettings;
}

void setChanged() {
  if (!fsettings) return;
  if (fsettings->readString("settings", "changed", "no") != "yes") {
    fsettings->writestring("settings", "changed", "yes");
    if (onChangedChanged) onChangedChanged(fsettings.get());
  }
}

void log(const std::string& s) {
  logging = true;
  if (!r_log::log) {
    // without the services object there is no folder of the program's own to log into
    if (!os || freeingAtExit) return;
    r_log::log = std::make_unique<Tlog>(os->fconfig);
    r_log::log->saveEachTime = true;
    std::string exe = programFile();
    r_log::log->log(exe + "  compiled:" + dateman->LongDateTimestrDT(fileAge(exe)));
  }
  r_log::log->log(s);
}

void finalizeServices() {
  delayActive = false;
  // the services built on this one go first
  finalizeWait();
  if (os) {
    os->unassign(recent);
    os->unassign(helpIni);
  } else {
    recent.reset();
    helpIni.reset();
  }
  // a program that has lent nothing and made no `os` has nothing of the layers above to free
  if (lenders.helpers || os) helpersLender().freeAtEnd();
  // what waits to be freed later is freed now, before the services go; at the static
  // destruction the window system may be gone, and what it held with it
  if (!freeingAtExit || Application.initialized()) freePendingDelayed();
  if (os) os->log("finalization");
  fsettings.reset();
  if (os) os->log("finalization2");
  os.reset();
  lastUnassign.clear();
  appTitle.clear();
}
