// The services object `os` and the base object of every non-visual object of the program.
// `os` is created first and freed last; every other part of the program reaches folders,
// settings, conversions, logging and the abort flag through it.
#pragma once
#include "platform/p_types.h"
#include "services/r_base_fieldtypes.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <type_traits>
#include <typeinfo>
#include <vector>

class TStringList;
class TQVini;
class TDIBSection;
class TCanvas;
struct TPen;
class TrawBitmap24;
class Tbm24;
class Tview;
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
class TMemoryStream;
class Tyo;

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
  const std::string& err() const { return ferr; }
  const std::string& procname() const { return fprocname; }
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
// The class name with its unit in front ("r_base.Tos"); a class outside the program's own
// tree gives its full name, namespaces included.
std::string demangledQualifiedClassName(const std::type_info& info);
template <class T>
std::string qualifiedClassNameOf(const T* p) {
  if constexpr (requires { p->unitName(); p->className(); })
    return std::string(p->unitName()) + "." + p->className();
  else if constexpr (std::is_polymorphic_v<T>) return demangledQualifiedClassName(typeid(*p));
  else return demangledQualifiedClassName(typeid(T));
}
// The unit of an object of the program's own classes; empty for any other.
template <class T>
std::string unitNameOf(const T* p) {
  if constexpr (requires { p->unitName(); }) return p->unitName();
  else return std::string();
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
  bool fconfigReadOnly = false;
  std::string fapp;
  std::string flinguafile;
  std::unique_ptr<TStringList> flingua;
  std::string fbasedir;
  std::string fappdir;
  std::unique_ptr<TStringList> fsettings;
  TNotifyEvent onLingua;
  TNotifyEvent onStatus, onHelpTopic;
  TNotifyEvent onMouseWheel;                              // a wheel turn no control takes
  std::function<void(uint32_t lParam)> onMouseMoving;     // every pointer move
  std::function<void(HWND window)> onMouseActivity;       // pointer moves and button presses
  TNotifyEvent onArrowKey, onWmTarnwick;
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
  // the number of the last temporary name given: the next search starts there
  int32_t tempCounter = 1;
  // made by the images' layer through the lender: a shared pointer, as it carries the deleter of
  // the layer that made it
  std::shared_ptr<Tblend> blend;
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
  std::shared_ptr<Trandom> random;   // made by the geometry's layer through the lender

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
  // The configuration folder cannot be written (its mode, a read-only file system), as found
  // when it was set: the program then works read-only on copies of its files there.
  bool configReadOnly() const { return fconfigReadOnly; }
  void setBaseDir(const std::string& value);
  void setAppDir(const std::string& value);
  void setTempDir(const std::string& value);

  // ---- number and text conversions. The "UK" forms always use '.', for files and SQL;
  // the others use the user's locale separators, for what the user sees and types.
  static std::string DoubleToStrUK(int decplaces, double d);
  static std::string DoubleToStrUK(double d);
  std::string DoubleToStr(int decplaces, double d);
  std::string DoubleToStr(double d);
  static std::string DoubleToStr(int decplaces, char separator, double d);
  static std::string DoubleToStr(char separator, double d);
  int getdecplaces(int max, double d);
  int getdecplaces(double d);
  static std::string DoubleToString(int maxdecplaces, char separator, double d);
  std::string DoubleToString(int maxdecplaces, double d);
  static std::string DoubleToStringUK(int maxdecplaces, double d);
  // '.' or ',' as the decimal point; on failure d holds the part read before the fault
  static bool StrToDoubleUK(const std::string& s, double& d);
  static double StrToDoubleUK(const std::string& s);
  bool StrToDouble(const std::string& s, double& d);
  double StrToDouble(const std::string& s);
  bool IsNumeric(const std::string& s);
  static int32_t StrToInt(const std::string& s);
  static bool StrToInt(const std::string& s, int32_t& i);
  static uint32_t StrToCardinal(const std::string& s);      // throws EConvertError on bad text
  static bool StrToCardinal(const std::string& s, uint32_t& c);
  static std::string CardinalToStr(uint32_t c);
  static std::string BoolAsStr(bool value);
  static bool StrAsBool(const std::string& value);
  static std::string fuzzyBoolAsStr(int value);
  static int StrAsFuzzyBool(const std::string& value);
  static TColor strToRGB(const std::string& s);
  static bool isEqual(double a, double b, double snap);
  static bool isEqual(double a, double b);
  // numbers first in ascending order, then the other lines
  void numberSort(TStringList& list, bool alphaSort);

  // ---- key=value text lists: keys trimmed and compared in lower case, values trimmed
  static int IndexOfKey(const TStringList* list, const std::string& key);
  static int IndexOfKey(const TStringList& list, const std::string& key) { return IndexOfKey(&list, key); }
  static int IndexOfValue(const TStringList& list, const std::string& value);
  static void clearKey(TStringList& list, const std::string& key);
  static std::string ReadS(const TStringList& list, const std::string& key, const std::string& Default);
  static std::string ReadS(const std::string& lines, const std::string& key, const std::string& Default);
  static int32_t ReadI(const TStringList& list, const std::string& key, int32_t Default);
  double ReadD(const TStringList& list, const std::string& key, double Default);
  static double ReadDUK(const TStringList& list, const std::string& key, double Default);
  static uint32_t ReadC(const TStringList& list, const std::string& key, uint32_t Default);
  static TColor readRGB(const TStringList& list, const std::string& key, TColor Default);
  static void WriteS(TStringList& list, const std::string& key, const std::string& value);
  static void WriteS(std::string& lines, const std::string& key, const std::string& value);
  static void WriteI(TStringList& list, const std::string& key, int32_t value);
  static void WriteDUK(TStringList& list, const std::string& key, double value);

  // ---- file and folder operations: none raises; copy, delete and make log their failures
  static bool FileExists(const std::string& FileName);
  static bool DirectoryExists(const std::string& Dir);
  static std::string ExtractFilePath(const std::string& FileName);
  static std::string ExtractFileName(const std::string& FileName);
  static std::string ExtractFilePrefix(const std::string& FileName);
  static std::string ExtractFileExt(const std::string& FileName);   // lower case, without the dot
  static void appendBackslash(std::string& dir);                    // appends the separator '/'
  bool ValidFilename(const std::string& Filename, bool NewDirAllowed);
  static bool IsDirectoryWriteable(const std::string& dir);
  static bool readOnlyFile(const std::string& filename);
  static bool FileInUse(const std::string& fName);
  static std::string shortenedFilename(TCanvas& canvas, int maxwidth, const std::string& filename);
  bool MakeDirectory(const std::string& Dir);
  bool deletefile(const std::string& filename);
  bool copyfile(const std::string& source, const std::string& target);
  static void clearReadOnly(const std::string& filename);
  void copyDirectory(const std::string& source, const std::string& target);
  bool clearDirectory(const std::string& path, bool removeit);
  static bool FileListEx(const std::string& dir, const std::string& prefix, bool shortformat, TStringList& items,
                         const std::string& ext);
  static bool FileList(const std::string& dir, const std::string& ext, TStringList& items);
  static bool ShortFileList(const std::string& dir, const std::string& ext, TStringList& items);
  static bool SubDirList(const std::string& dir, TStringList& items);
  static bool SubDirListShort(const std::string& dir, TStringList& items);
  static bool FileListWithSubdirs(const std::string& dir, const std::string& prefix, TStringList& items,
                                  const std::string& ext);
  static int FileCountWithSubdirs(const std::string& dir, const std::string& ext);
  static std::string ReadTextFile(const std::string& filename);
  static void WriteTextFile(const std::string& filename, const std::string& s);
  static void AppendToTextFile(const std::string& filename, const std::string& s);
  static bool fileOpen(int& f, const std::string& filename);
  static bool fileCreate(int& f, const std::string& filename);
  static bool fileamend(int& f, const std::string& filename);
  static bool FileClose(int f);
  static int64_t FileRead(int f, void* buffer, int64_t n);
  static bool FileWrite(int f, const void* buffer, int64_t n);
  static bool FileSeek(int f, int64_t position);
  static int64_t filePosition(int f);
  static int64_t filesize(int f);
  static bool fileEnd(int f);
  static uint64_t getfilesize(const std::string& filename);
  std::string getfilesizeStr(uint64_t size);
  std::string getfilesizeStr(const std::string& filename);
  // file times in universal time, in two-second steps; 0 when missing
  static double FileDateTime(const std::string& filename);
  static double FileLastModified(const std::string& filename);
  static bool SetDateTime(const std::string& FileName, double dtCreation, double dtLastAccessTime,
                          double dtLastWriteTime);
  static double GetDirectoryDate(const std::string& Folder);

  // ---- path tokens, stored paths and temporary names
  std::string enToken(const std::string& rootdir, const std::string& path);
  std::string detoken(const std::string& rootdir, const std::string& path);
  std::string checkPathReverse(const std::string& refname, const std::string& filename);
  std::string checkPathReverse(const std::string& filename) { return checkPathReverse(std::string(), filename); }
  bool checkpath(const std::string& refname, std::string& filename, bool asDir);
  bool checkpath(std::string& filename) { return checkpath(std::string(), filename, false); }
  bool checkpath(const std::string& refname, std::string& filename) { return checkpath(refname, filename, false); }
  std::string getTempDir();
  std::string tempfiledir() { return getTempDir(); }
  std::string tempfilename(const std::string& ext);
  std::string tempfilename() { return tempfilename("tmp"); }
  std::string autofilename(const std::string& dir, const std::string& prefix, const std::string& ext);
  std::string autofilename(const std::string& dir, const std::string& ext) { return autofilename(dir, "", ext); }
  void clearTempDir();
  // deletes the temporary files named after this run (tempfilename's); done when os goes
  void removeSessionTempFiles();

  // ---- wording and text parsing
  std::string wd(const std::string& group, const std::string& term);
  std::string wd(const std::string& term) { return wd(std::string(), term); }
  void setLanguage(const std::string& filename);
  static std::string Trim(const std::string& S);
  // s without the characters (codes up to 255) of exclude
  static std::string strip(const std::string& s, const std::string& exclude);
  static bool StrEqual(const std::string& a, const std::string& b);
  static std::string StrPas(const char16_t* p);
  // the next field off the front of s; blanks around fields dropped, quotes protect ch
  static std::string GetnextEx(std::string& s, char ch, bool removeQuotes = true);
  // the same over a view that shrinks as fields are taken: a long text is read field by
  // field without copying its rest each time
  static std::string GetnextEx(std::string_view& s, char ch, bool removeQuotes = true);
  static std::string getnext(std::string& s) { return GetnextEx(s, ',', true); }
  static std::string getnext(std::string_view& s) { return GetnextEx(s, ',', true); }
  static std::string getnextdot(std::string& s) { return GetnextEx(s, '.', true); }
  static std::string getLast(std::string& s, char ch);
  static int32_t addListID(TStringList& list, const std::string& item, int32_t id);
  static int32_t ListID(const TStringList& list, int index);
  static int32_t ListIndexOfID(const TStringList& list, int32_t id);
  static void AmendListID(TStringList& list, int index, int32_t id);
  static std::string UniqueName(const TStringList& list, const std::string& rawname, int option = 0);
  static std::string UniqueName(const std::string& dir, const std::string& rawname);
  static bool IsWideString(const std::string& s);
  static std::string encodeToHTML(const std::string& s);
  static std::string decodeFromHTML(const std::string& s);
  static std::string Bartext(const std::string& s);
  static std::string deBarText(const std::string& s);
  static std::string hexFromStr(const std::string& s);
  static std::string hexToStr(const std::string& hex);
  static std::string hexFromMem(const TMemoryStream& mem);
  static void memFromHex(TMemoryStream& mem, const std::string& s, int offset = 0);
  static bool isUK();

  // ---- freeing an object held in a variable; the variable is always cleared
  template <class T> bool unassign(std::unique_ptr<T>& v, bool showerror, const std::string& context);
  template <class T> bool unassign(std::unique_ptr<T>& v) { return unassign(v, true, std::string()); }
  template <class T> bool unassign(std::unique_ptr<T>& v, const std::string& context) { return unassign(v, true, context); }
  template <class T> bool unassign(std::unique_ptr<T>& v, const char* context) { return unassign(v, true, std::string(context)); }
  template <class T> bool unassign(std::unique_ptr<T>& v, bool showerror) { return unassign(v, showerror, std::string()); }
  // frees the object later, from a one-shot timer of that interval
  template <class T> bool unassign(std::unique_ptr<T>& v, int32_t delayMs);
  // a shared holder lets go of its object the same way: the variable is cleared and the
  // object freed when no one else holds it
  template <class T> bool unassign(std::shared_ptr<T>& v, bool showerror = true, const std::string& context = std::string());
  void unassignTimer(std::unique_ptr<TTimer>& v);

  // ---- fonts, locale, status
  void loadFont(const std::string& name, const std::string& filename);
  char GetLocaleChar(int LocaleType, char Default);
  // a thousands separator equal to the decimal one gives way (' ' beside ',', else ',')
  static void keepSeparatorsApart(char decimal, char& thousand);
  // The decimal and thousands separators from the texts a locale gives for them; the two
  // always differ, so that what DoubleToStr writes StrToDouble reads back.
  static void separatorsFromLocale(const std::string& decimalText, const std::string& thousandText, char& decimal,
                                   char& thousand);
  void doShowHint();
  void setstatus(const std::string& value);
  void setChanged(TObject* sender);

  // ---- progress relay and procedure stack
  void doPercent(TObject* sender);
  void setproc(const std::string& value);
  std::string getProc();
  std::string geterr(int index);
  std::string procname() { return getProc(); }
  void procname(const std::string& value) { setproc(value); }

  // ---- the application's message hook, the abort flag and key states
  void MsgHandler(TMsg& msg, bool& handled);
  bool getabort();
  void setabort(bool value);
  bool abort() { return getabort(); }
  bool isMouseButtonDown();
  bool isShiftKeyDown();
  bool isControlKeyDown();
  bool isAltKeyDown();
  bool isEditActive();
  bool checkmenu();
  void ClearNull();
  void absorbMouseUp(HWND window);
  void toScreen(HWND window, int32_t& x, int32_t& y);

  // ---- delayed events: the event is called once from the message loop after the interval
  void delay(uint32_t milliseconds);                      // a busy wait; no messages run
  void delay(uint32_t milliseconds, TNotifyEvent event);
  void delay(uint32_t milliseconds, TNotifyEvent event, const std::string& logHint);
  void delay(uint32_t milliseconds, TNotifyEvent event, TObject* sender);
  void delay(uint32_t milliseconds, TNotifyEvent event, TObject* sender, const std::string& logHint);

  // ---- pixel scaling and the program font
  double getdpi();
  double getppmm() const { return fppmm / fcorrect; }
  double screenPPMM() const { return getppmm(); }
  int32_t screenDPI() { return static_cast<int32_t>(getdpi()); }
  double ffontMagnification() const;
  double fontMagnification() const { return ffontMagnification(); }
  void setMagnify(double value) { fffontMagnification = value; }
  // design pixels (96 DPI, magnification 1) to screen pixels
  double gpd(double pixels) const;
  int gp(double pixels) const;
  int gp(int pixels) const { return growPixels(pixels); }
  int growPixels(int pixels) const;
  int shrinkPixels(int pixels) const;
  int pixels(double mms);
  // point sizes of fonts for a design height
  int fontsize(double height, double fonttypefactor) const;
  int fontsize(double height) const;
  int fontsize() const;
  int fontsize(const std::string& name, double height);
  int ArialFontSize(double height) const;
  void setfontname(const std::string& value);
  void setdesignWidth(int value);
  void UseWindowsfontScaling();
  void setcorrect(double value) { fcorrect = value; }

  // ---- file types and field data types
  static int getFileType(const std::string& name) { return getFileTypeEx(name, 0); }
  static int getFileTypeEx(const std::string& name, int Default);
  static std::string getEXT(int ftype);
  std::string fileDescription(int code);
  static int FileClass(int fType);
  static std::string fileclassName(int value);
  static intptr_t getIcon(int fType, bool small);
  static std::string dataTypeStr(int ftType);
  static int dataTypeFromStr(const std::string& s);
  static int genericType(int ftType);

  // ==== the raster share of the services object (bodies in src/raster/r_base_*.cpp) ====
  // ---- colours: percent clamped to 0..100, channels rounded and capped at 255
  // (static: they read no state of the services object)
  static TColor FadeColour(TColor original, TColor target, double percent);   // -1 when target is -1
  static void FadeColour(TColor base, TColor target, double percent, uint8_t& r, uint8_t& g, uint8_t& b);
  static uint8_t fadeByte(uint8_t base, uint8_t target, double percent);        // percent not clamped
  TColor levelcolour(double level);
  // ---- pens, handed to the caller to set on a canvas
  TPen dottedpen(TColor colour);                                   // every other pixel
  TPen dottedpen(TColor colour, int width, int gap);
  TPen dottedpensparse(TColor colour, int gap);
  // uses nothing of the object: callers without one (the style drawers) call it on the class
  static TPen dashpen(TColor colour, int width, int dash, int gap);
  TPen dashDotPen(TColor colour, int width, int dash, int dot, int gap);
  TPen solidpen(TColor colour);
  TPen solidpen(TColor colour, int width);
  TPen solidpenSquare(TColor colour, int width);
  void dotBox(TCanvas& canvas, TColor colour, const TRect& box);
  // ---- marks, hatches and the page sheet; each mark returns its hit rectangle
  TRect drawCloseCross(TCanvas& canvas, const TRect& box, int semiwidth);
  TRect drawCloseCross(TCanvas& canvas, const TRect& box) { return drawCloseCross(canvas, box, 4); }
  TRect drawRightArrow(TCanvas& canvas, const TRect& box, bool open);
  TRect drawDownArrow(TCanvas& canvas, const TRect& box, bool open);
  TRect tick(TCanvas& canvas, const TRect& box);
  void tick(TCanvas& canvas, int x, int y);
  void anchor(TCanvas& canvas, int x, int y);
  void drawHatch(TCanvas& canvas, const TRect& box, int hatch, int gap);
  void drawPage(TCanvas& canvas, const TRect& viewbox, const TRect& page);
  // the small scale bar with its baseline at y; the length drawn in pixels
  int DrawMiniScaleBar(TCanvas& canvas, int x, int y, int maxwidth, double scale);
  int DrawMiniScaleBar(TCanvas& canvas, int x, int y, int maxwidth, double scale, bool isLL);
  // ---- polygons and polylines in parts (these two use nothing of the object: callers without
  // one, such as the bitmap operations, call them on the class)
  static void polyline(TCanvas& canvas, const std::vector<TPoint>& points, const std::vector<int32_t>& parts);
  static void polygon(TCanvas& canvas, const std::vector<TPoint>& points, const std::vector<int32_t>& parts);
  // translucent inside (brush colour at opacity), outline at full strength
  void polygon(TCanvas& canvas, const TRect& clipRect, const std::vector<TPoint>& points,
               const std::vector<int32_t>& parts, int opacity);
  void polygon(TCanvas& canvas, const std::vector<TPoint>& points, const std::vector<int32_t>& parts, int opacity);
  void Ellipse(TCanvas& canvas, int x1, int y1, int x2, int y2);   // smoothed
  // ---- fills and texts
  void NullFill(TCanvas& canvas, const TRect& box, TColor colour, TColor backColour);
  void NullFill(TCanvas& canvas, const TRect& box);                // the "no data" fill
  void PaleFill(TCanvas& canvas, const TRect& box);
  void textOut(TCanvas& canvas, int x, int y, const std::string& text);
  void textOutMultiline(TCanvas& canvas, int x, int y, const std::string& text);
  void CharOut(TCanvas& canvas, const std::string& fontname, int x, int y, uint16_t code);
  void CharOut(TCanvas& canvas, int x, int y, uint16_t code);
  void setTextHeight(TCanvas& canvas, int h);
  int TextWidthBracket(TCanvas& canvas, const std::string& value, const std::string& bracketValue);
  void TextOutBracket(TCanvas& canvas, int x, int y, const std::string& value, const std::string& bracketValue);
  // ---- hit tests, bits and pixel rows
  static bool PtInRect(const TRect& rect, int x, int y);
  int boxHit(const TRect& rect, int x, int y, int margin);
  int boxHit(const TRect& rect, int x, int y) { return boxHit(rect, x, y, 3); }
  bool bitset(uint32_t v, int n) { return ((v >> n) & 1u) != 0; }
  uint32_t setBit(uint32_t v, int n, bool on);
  uint8_t* GetOffset(void* buffer, int64_t offset) { return static_cast<uint8_t*>(buffer) + offset; }
  // pixels of a 24-bit bitmap, ignored outside it; the opacity forms blend each channel
  void setPixel24(TDIBSection& bm, uint8_t* pt0, int rowL, int x, int y, uint8_t r, uint8_t g, uint8_t b,
                  int opacity);
  void setPixel24(TDIBSection& bm, int x, int y, uint8_t r, uint8_t g, uint8_t b, int opacity);
  void setPixel24(TDIBSection& bm, int x, int y, uint8_t r, uint8_t g, uint8_t b);
  // hands the view's bitmap to onPartialDraw, at most once every 500 ms
  void partialDraw(Tview* view);
  // bilinear colour at a real position; white when there is no bitmap or the position is outside
  TColor SmoothenColour(const TDIBSection* bm, double x, double y, bool continuous);
  // ---- pictures fitted into boxes: as large as they go, proportions kept, centred
  // the core: the bmWidth × bmHeight top-left part, the free bands filled with the canvas
  // brush; stretchMode HALFTONE (4) or COLORONCOLOR (3); used is the fitted rectangle
  void BitmapToBox(TCanvas& canvas, const TDIBSection& bm, const TRect& box, TRect& used, int bmWidth, int bmHeight,
                   int stretchMode);
  void BitmapToBox(TCanvas& canvas, const TDIBSection& bm, const TRect& box, TRect& used, int bmWidth, int bmHeight);
  void BitmapToBox(TCanvas& canvas, const TDIBSection& bm, const TRect& box, TRect& used);
  void BitmapToBox(TCanvas& canvas, const TDIBSection& bm, const TRect& box);
  void BitmapToBox(TCanvas& canvas, const TDIBSection& bm, const TRect& box, int bmWidth, int bmHeight);
  // no bands; pixels of the transparent colour (-1: none) leave the canvas alone
  void BitmapToBox(TCanvas& canvas, const TDIBSection& bm, const TRect& box, TColor transparentColour);
  void BitmapToBox(TCanvas& canvas, const TDIBSection& bm, const TRect& box, bool transparent);
  void BitmapToBox(TCanvas& canvas, Tbm24& bm, const TRect& box);
  void GraphicToBox(TCanvas& canvas, const TDIBSection& g, const TRect& box, TColor transparentColour);
  void GraphicToBox(TCanvas& canvas, const TDIBSection& g, const TRect& box);
  // Plays an enhanced metafile (its bytes) fitted by its frame in millimetres; the free bands
  // are filled with the canvas brush unless transparent. Answers the fitted rectangle, empty
  // (and nothing drawn) when the bytes are no metafile.
  TRect MetafileToBox(TCanvas& canvas, const std::vector<uint8_t>& emf, const TRect& box, bool transparent = false);
  // ==== end of the raster share ====

  // ---- shell and system services. Files and addresses go to the desktop's default
  // programs as one argument; programs start with argument lists, never a command line.
  static std::string LocationOf(int32_t code);
  // Opens a file with its default program (pictures with the desktop's viewer), or the
  // address or file a ".qvlink" file holds; true only when an ordinary file was opened.
  // Executable files are never opened this way.
  bool ViewFile(const std::string& filename, const std::string& parameters = std::string(), bool hidden = false);
  // Unpacks every entry of the archive into the existing folder through the guarded
  // extractor; false with the reason in the run log.
  bool unzip(const std::string& source, const std::string& targetdir);
  void gotoWeb(const std::string& base, const std::string& page = std::string());
  // inflates a gzip file beside itself (name without its last two characters, then ext);
  // the new name, or empty
  std::string UnzipGZ(const std::string& source, const std::string& ext);
  // file associations are the desktop's: the default application of a file's type is read
  // from the desktop's lists, and an icon is registered in the user's own type database
  static std::string GetAssociation(const std::string& FileName);
  static bool AssociateIcon(int ftype, const std::string& icoFile, const std::string& description);
  static void RefreshAssociations();
  bool ExecAndWait(const std::string& ExecuteFile, const std::vector<std::string>& params);
  static bool RegisterOCX(const std::string& dllpath);             // no such registry: false
  static std::string GetShortcutTarget(const std::string& LinkFileName);   // a symbolic link's target
  static void MakeShortcut(const std::string& LinkFileName, const std::string& target, const std::string& params);
  // plays one of the program's wave files to its end; nothing with nosounds
  void sound(uint32_t choice);
  const std::string& HelpTopic() const { return ftopic; }
  void setTopic(const std::string& value);
  static void Launch(const std::string& exeName, const std::vector<std::string>& params, bool hidden);
  static void ReStart(const std::vector<std::string>& params);
  static bool windowsServices(TStringList& list);                  // the system's service units
  static void MemoryStatus(uint32_t& totalMb, uint32_t& usedMb);

  // ---- tool names and codes
  static std::string toolname(uint32_t id);
  static int32_t toolcode(const std::string& name);

  // ---- blob formats: the file-type code of a blob by its first bytes; size is the blob's
  // length, and a stored name that does not fit in it gives 5
  static int blobFormat(const void* pt, int64_t size, std::string& name);
  static int blobFormat(const void* pt, int64_t size);
  static bool BlobsEqual(TMemoryStream& msOne, TMemoryStream& msTwo);
  static bool isEqual(const void* a, const void* b, int32_t size);
  static void SaveBitmap(const TDIBSection& bm, TMemoryStream& mem);   // as a BMP file

  // ---- work area, hit boxes and control rescaling
  static TRect workarea();
  static int32_t hitbox(const TRect& box, int x, int y, int snap, int& cursor);
  static int32_t hitbox(const TRect& box, int x, int y, int snap);
  static std::unique_ptr<TDIBSection> CursorToBitmap(int cursor);
  // the program's edit boxes and buttons inside the control take the font magnification
  // that replaced oldmagnification (the controls' share of this unit holds it)
  void RescaleControl(TWinControl* win);

private:
  void create(double magnification);
  void installFonts();
  void loadCursors();
  void showFreeingFailure(const std::string& what);
  struct TfreedClass {
    std::string name, qualified, unit;
  };
  bool unassignObject(const TfreedClass& cls, const std::function<void()>& freeIt, bool showerror,
                      const std::string& context);
  void delayFree(std::function<void()> freeIt, int32_t delayMs);
  void doMouseMove(TMsg& msg);
  void doMouseWheel(TMsg& msg);
  void doKey(TMsg& msg);
  void doSize(TMsg& msg);
  void doComboList(TMsg& msg, bool& handled);
  HWND absorbUpFor_ = nullptr;
  std::unique_ptr<TWinControl> hintWindow_;   // the program's hint window, made by the controls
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
// ---- message boxes: modal boxes of the program's own, on top of every window
void yo(const std::string& s);
void yo(const std::string& s, int xi, int yi);
bool confirm(const std::string& question, int xi, int yi);
void errmsg(const std::string& s);
void errmsg(TObject* ob, const std::string& s);
void winYo(const std::string& s);
void beep();
void YoNumbers(const std::string& s, double a);
void YoNumbers(const std::string& s, double a, double b);
void YoNumbers(const std::string& s, double a, double b, double c);
void YoNumbers(const std::string& s, double a, double b, double c, double d);
void YoNumbers(const std::string& s, double a, double b, double c, double d, double e, double f);
void Numbers(double a);
void Numbers(double a, double b);
void Numbers(double a, double b, double c);
void Numbers(double a, double b, double c, double d, double e, double f, double g, double h);
std::string LastErrorMessage();
void appcap(const std::string& s);
// a number for checking: fixed notation with '.', as many decimals as it needs up to 10
std::string st(double d);
int getdecplaces(double d, int max);
// When set, boxes are not shown: the hook is given each box (none for the system's box)
// and its text, and its answer is taken as the box's result.
extern std::function<int(Tyo* box, const std::string& text)> onMessageBox;

// Clears every entry of the procedure stack that points at an object about to go.
void forgetOnProcStack(TObject* ob);
// The end of the program: frees the ini file (which saves it) and then `os`.
void finalizeServices();

// ---- template bodies
template <class T>
bool Tos::unassign(std::unique_ptr<T>& v, bool showerror, const std::string& context) {
  if (!v) return true;
  TfreedClass cls{classNameOf(v.get()), qualifiedClassNameOf(v.get()), unitNameOf(v.get())};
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
bool Tos::unassign(std::shared_ptr<T>& v, bool showerror, const std::string& context) {
  if (!v) return true;
  TfreedClass cls{classNameOf(v.get()), qualifiedClassNameOf(v.get()), unitNameOf(v.get())};
  auto held = std::make_shared<std::shared_ptr<T>>(std::move(v));
  return unassignObject(cls, [held] { held->reset(); }, showerror, context);
}

template <class T>
bool Tos::unassign(std::unique_ptr<T>& v, int32_t delayMs) {
  if (!v) return true;
  std::shared_ptr<T> held(v.release());
  delayFree([held]() mutable { held.reset(); }, delayMs);
  return true;
}
