// The services object `os` and the base object of every non-visual object of the program.
// `os` is created first and freed last; every other part of the program reaches folders,
// settings, conversions, logging and the abort flag through it.
#pragma once
#include "platform/p_types.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <type_traits>
#include <typeinfo>

class TStringList;
class TQVini;
class TDIBSection;
class TCanvas;
class TTimer;
class TWinControl;
class TQVcontrol;
class TscreenInfo2;
class TmyMonitors;
class Tblend;
class Trandom;
class Tutil;
class Tunits;
class Ttrig;
class TQVhintWindow;

// The root of the program's own classes: a class name and the unit it belongs to, so that
// log lines and error reports can say where they come from.
class TObject {
public:
  virtual ~TObject() = default;
  virtual const char* className() const { return "TObject"; }
  virtual const char* unitName() const { return "r_base"; }
};

using TNotifyEvent = std::function<void(TObject* sender)>;

// Identifier, progress percentage mapped into an outer range, error text with an entry on
// the procedure stack of `os`, and log lines prefixed with unit and class.
class TqvObject : public TObject {
public:
  TqvObject();
  explicit TqvObject(const std::string& anId);
  ~TqvObject() override;
  const char* className() const override { return "TqvObject"; }

  int32_t fpercent = 0;
  std::string ferr;
  std::string fprocname;
  TNotifyEvent onPercent;
  int32_t startPc = 0;
  int32_t finishPC = 0;          // 0 means 100
  std::string id;
  std::string key;
  bool logging = true;
  bool extraLogging = false;

  int32_t percent() const { return fpercent; }
  void setpercent(int32_t value);
  // an error or step mark; closes the procedures that objects called by this one left open
  void seterr(const std::string& value);
  // opens a procedure by name, or ends it with an empty name
  void setproc(const std::string& value);
  void log(const std::string& s);
  void logEx(const std::string& s);
};

// The class name of an object for reports: its own name where it keeps one.
std::string demangledClassName(const std::type_info& info);
template <class T>
std::string classNameOf(const T* p) {
  if constexpr (std::is_base_of_v<TObject, T>) return p->className();
  else if constexpr (requires { p->className(); }) return p->className();
  else if constexpr (std::is_polymorphic_v<T>) return demangledClassName(typeid(*p));
  else return demangledClassName(typeid(T));
}

class Tos : public TqvObject {
public:
  Tos();
  explicit Tos(double magnification);
  ~Tos() override;
  const char* className() const override { return "Tos"; }

  // ---- fields, in the order the program keeps them
  double fppmm = 0;
  double fRawPpmm = 0;
  double fauto = 0;
  const char* hintclass = nullptr;             // class name of the hint window before ours
  std::unique_ptr<TscreenInfo2> fscreenInfo;
  int32_t fwinID = 90;
  std::unique_ptr<TDIBSection> ebm, bbm;
  bool fabort = false, fsizing = false;
  HWND priorWin = nullptr;
  std::string ftopic;
  std::string ffontname;
  std::string fdeffontname;
  std::string ftempfiledir;
  std::string fstatusStr;
  TObject* procOb = nullptr;
  uint32_t menuTickcount = 0;
  std::string fconfig;
  std::string fapp;
  std::string flinguafile;
  std::unique_ptr<TStringList> flingua;
  std::string fbasedir;
  std::string fappdir;
  std::unique_ptr<TStringList> fsettings;
  TNotifyEvent onLingua;
  TNotifyEvent onStatus, onHelpTopic;
  TNotifyEvent onMouseWheel, onMouseMoving, onMouseActivity, onArrowKey, onWmTarnwick;
  std::function<void(TDIBSection* bm)> onPartialDraw;
  uint16_t arrowCode = 0;
  int32_t ffdpi = 0;
  double fffontMagnification = 1;
  double fcorrect = 1;
  std::unique_ptr<TStringList> procnames;
  std::string linguaGroup, linguaTerm;
  std::string err;
  std::string CommonAppDir;
  std::string commonDataDir;
  uint32_t sessionID = 0;
  std::unique_ptr<Tblend> blend;
  std::unique_ptr<TmyMonitors> monitors;
  TMsg lastMsg;
  uint32_t lastWindowsMessage = 0, lastwparam = 0, lastLparam = 0;
  std::unique_ptr<TDIBSection> stripBM, tempbm, refbm;
  std::string WindowsUserName;
  std::string defaultDataDir;
  std::string documents;
  bool wheelPositive = false;
  TPoint wheelPos;
  HWND wheelWin = nullptr;
  TWinControl* wheelCtrl = nullptr;
  int32_t minPercent = 0, maxPercent = 100;
  uint32_t drawCnt = 0;
  std::string ftempdir;
  std::string parentdir;
  std::string resourcedir;
  std::string epsgDir;
  double fontTypeFactor = 1, fontTypeTopFactor = 0.25, fontTypeBaseline = 0;
  double oldmagnification = 1;
  TColor basecolour = 12845056, baseColourHigh = 16777215, selColour = 8409148;
  bool UKformatDecimals = false;
  double userFontMagnification = 1;
  bool shapefilesinfeet = false;
  bool useOEM = true;
  bool nosounds = false;
  char decimalseparator = '.', thousandseparator = ',';
  std::unique_ptr<Trandom> random;

  // ---- properties
  const std::string& basedir() const { return fbasedir; }
  const std::string& appname() const { return fapp; }
  const std::string& configdir() const { return fconfig; }
  const std::string& appDataDir() const { return fappdir; }
  const std::string& tempdir() const { return ftempdir; }
  const std::string& fontname() const { return ffontname; }
  const std::string& defFontName() const { return fdeffontname; }
  double screenCorrection() const { return fcorrect; }
  double RawScreenPpmm() const { return fRawPpmm; }
  TscreenInfo2* screenInfo() const { return fscreenInfo.get(); }
  int32_t windowsVersion() const { return fwinID; }

  // ---- folders
  void initDirectories(const std::string& progName, bool inMyDocuments);
  void initDirectories(const std::string& progName, bool inMyDocuments, bool underTarnwick);
  void setconfig(const std::string& value);
  void setBaseDir(const std::string& value);
  void setAppDir(const std::string& value);
  void setTempDir(const std::string& value);
  // makes a folder with every missing level; a failure is logged, never raised
  bool MakeDirectory(const std::string& dir);

  // ---- freeing an object held in a variable; the variable is always cleared
  template <class T> bool unassign(std::unique_ptr<T>& v, bool showerror, const std::string& context);
  template <class T> bool unassign(std::unique_ptr<T>& v) { return unassign(v, true, std::string()); }
  template <class T> bool unassign(std::unique_ptr<T>& v, const std::string& context) { return unassign(v, true, context); }
  template <class T> bool unassign(std::unique_ptr<T>& v, const char* context) { return unassign(v, true, std::string(context)); }
  template <class T> bool unassign(std::unique_ptr<T>& v, bool showerror) { return unassign(v, showerror, std::string()); }
  // frees the object later, from a one-shot timer of that interval
  template <class T> bool unassign(std::unique_ptr<T>& v, int32_t delayMs);
  void unassignTimer(std::unique_ptr<TTimer>& v);

  // ---- fonts, locale, status
  void loadFont(const std::string& name, const std::string& filename);
  char GetLocaleChar(int LocaleType, char Default);
  void doShowHint();
  void setstatus(const std::string& value);
  void setChanged(TObject* sender);

  // ---- progress relay and procedure stack
  void doPercent(TObject* sender);
  void setproc(const std::string& value);
  std::string getProc();
  std::string geterr(int index);
  std::string procname() { return getProc(); }

  // ---- pixel scaling and the program font
  double getdpi();
  double getppmm() const { return fppmm / fcorrect; }
  double screenPPMM() const { return getppmm(); }
  int32_t screenDPI() { return static_cast<int32_t>(getdpi()); }
  double ffontMagnification() const;
  double fontMagnification() const { return ffontMagnification(); }
  void setfontname(const std::string& value);

  // ---- the raster share: colour fading and rectangle tests
  TColor FadeColour(TColor original, TColor target, double percent);
  bool PtInRect(const TRect& rect, int x, int y);

private:
  void create(double magnification);
  void installFonts();
  void loadCursors();
  bool unassignObject(const std::string& cls, const std::function<void()>& freeIt, bool showerror,
                      const std::string& context);
  void delayFree(std::function<void()> freeIt, int32_t delayMs);
  std::unique_ptr<TQVhintWindow> hintWindow_;
};

// ---- globals of the services unit
extern std::unique_ptr<Tos> os;
extern std::unique_ptr<Tutil> util;
extern std::unique_ptr<Tunits> units;
extern std::unique_ptr<Ttrig> trig;
extern bool logging;
extern bool suppressCursors;
extern bool closing;
extern bool delayActive;
extern uint32_t wm_tarnwick;
extern double uiMagnify;
extern TColor dlgColour, dlgFontColour;
extern std::unique_ptr<TQVini> fsettings;     // the program's ini file, made by settings()
extern TNotifyEvent onChangedChanged;
extern std::string lastUnassign;
extern std::string appTitle;

// The program's ini file, made on first use in the application-data folder.
TQVini& settings();
// Marks the program's settings as changed ("changed" = "yes" in section "settings").
void setChanged();
// A line into the run log, which is made when there is none.
void log(const std::string& s);
// Clears every entry of the procedure stack that points at an object about to go.
void forgetOnProcStack(TObject* ob);
// The end of the program: frees the ini file (which saves it) and then `os`.
void finalizeServices();

// ---- template bodies
template <class T>
bool Tos::unassign(std::unique_ptr<T>& v, bool showerror, const std::string& context) {
  if (!v) return true;
  std::string cls = classNameOf(v.get());
  T* p = v.release();
  return unassignObject(
      cls,
      [p] {
        if constexpr (std::is_same_v<T, TStringList>) p->clear();
        delete p;
      },
      showerror, context);
}

template <class T>
bool Tos::unassign(std::unique_ptr<T>& v, int32_t delayMs) {
  if (!v) return true;
  std::shared_ptr<T> held(v.release());
  delayFree([held]() mutable { held.reset(); }, delayMs);
  return true;
}
