/*
 * Keeps a list of drawing symbols, each as a line of text such as "code=name;element;element" that
 * is parsed into objects on demand. parse builds a TsymbolElements through setdef, its TelementRec
 * items hold the shapes, and getdef writes them back as text. Text and parsed object live side by
 * side, and the text is what gets saved, so an edited object must go through an update method
 * before the list closes. A second vector holds the codes and must stay in step with the lines.
 * The default constructor reads the user's file; the destructor writes it back if something
 * changed.
 */
#include "vector/r_Dra_symbols.h"

#include "geometry/r_base_util.h"
#include "platform/p_strings.h"
#include "raster/r_bitmapRaw.h"
#include "services/r_base_filekinds.h"
#include "services/r_base_ini.h"
#include "services/r_base_stream.h"

#include <algorithm>
#include <chrono>
#include <random>
#include <set>

std::unique_ptr<TcustomSymbols> customSymbols;

namespace {

// One engine serves the whole module. It is seeded from the clock on first use and seeded again by
// newSymbolCode(true) and by the base constructor of TcustomSymbols.
std::mt19937& generator() {
  static std::mt19937 g(static_cast<uint32_t>(std::chrono::system_clock::now().time_since_epoch().count()));
  return g;
}

std::string f2(double v) { return Tos::DoubleToStrUK(2, v); }
double num(const std::string& s) { return Tos::StrToDoubleUK(s); }
std::string yesNo(bool v) { return v ? "yes" : "no"; }

Tutil& theUtil() {
  if (!util) util = std::make_unique<Tutil>();
  return *util;
}

// Returns 0 for a word that names no known kind, which setProperty takes as "leave the type
// alone". With withImages false, "bitmap" and "metafile" are unknown words too.
int kindFromWord(const std::string& w, bool withImages) {
  if (w == "line") return elLine;
  if (w == "circle") return elCircle;
  if (w == "ellipse") return elEllipse;
  if (w == "rectangle") return elRectangle;
  if (w == "text") return elText;
  if (w == "polygon") return elPolygon;
  if (w == "symbol") return elSymbol;
  if (withImages && w == "bitmap") return elBitmap;
  if (withImages && w == "metafile") return elMetafile;
  return 0;
}

// a decimal colour, or a colour, ':' and a percentage of it over white
TColor colourValue(const std::string& value) {
  size_t colon = value.find(':');
  if (colon == std::string::npos) return Tos::StrToInt(value);
  TColor c = Tos::StrToInt(value.substr(0, colon));
  double pc = num(value.substr(colon + 1));
  if (pc == 100) return c;
  return Tos::FadeColour(clWhite, c, pc);
}

// "colour:fill", or one number for both
void readColours(TelementRec& e, const std::string& tok) {
  size_t colon = tok.find(':');
  if (colon == std::string::npos) {
    e.colour = e.fillColour = Tos::StrToInt(tok);
  } else {
    e.colour = Tos::StrToInt(tok.substr(0, colon));
    e.fillColour = Tos::StrToInt(tok.substr(colon + 1));
  }
}

// a "yes" for transparent shapes comes before the line width
void readTransparentAndWidth(TelementRec& e, std::string& item) {
  std::string tok = Tos::getnext(item);
  if (tok == "yes") {
    e.transparent = true;
    e.linewidth = num(Tos::getnext(item));
  } else {
    e.linewidth = num(tok);
  }
}

// n points off the item; false when it ends before them
bool readPoints(TelementRec& e, std::string& item, int n) {
  // through a view: taking each number off the front of the text would copy its rest
  std::string_view rest = item;
  bool ok = true;
  for (int i = 0; i < n && ok; ++i) {
    if (rest.empty()) ok = false;
    double x = ok ? num(Tos::getnext(rest)) : 0;
    if (ok && rest.empty()) ok = false;
    if (ok) e.xy.push_back({x, num(Tos::getnext(rest))});
  }
  item = std::string(rest);
  return ok;
}

// The count goes first so that the reader knows where the points end and the trailing fields, such
// as the line width, begin.
std::string pointsText(const Txyvalues& xy) {
  std::string s = std::to_string(xy.size());
  for (const xyrec& p : xy) s += "," + f2(p.x) + "," + f2(p.y);
  return s;
}

}  // namespace

// Codes run from 1,000,000 to 2,000,999,999. The lower end matches checkCode, which accepts
// anything above 999,999, so a code made here is never replaced later.
int32_t newSymbolCode(bool reseed) {
  if (reseed)
    generator().seed(static_cast<uint32_t>(std::chrono::system_clock::now().time_since_epoch().count()));
  std::uniform_int_distribution<int32_t> d(0, 2000000000 - 1);
  // 1,000,000 + below 2,000,000,000 stays within 32 bits
  return 1000000 + d(generator());
}

// ---------------------------------------------------------------------------------------------
// TelementRec

TelementRec::TelementRec() = default;
TelementRec::~TelementRec() = default;

// Makes a deep copy: the bitmap and the metafile stream are owned by each element, so their
// contents are duplicated and not shared. The early return matters, because assigning an element
// to itself would otherwise reset bm and emf before they were read.
void TelementRec::assign(const TelementRec& source) {
  if (&source == this) return;
  obType = source.obType;
  transparent = source.transparent;
  bold = source.bold;
  italic = source.italic;
  symbol = source.symbol;
  colour = source.colour;
  anchorx = source.anchorx;
  anchory = source.anchory;
  fillColour = source.fillColour;
  cx = source.cx;
  cy = source.cy;
  radius = source.radius;
  linewidth = source.linewidth;
  width = source.width;
  height = source.height;
  textstr = source.textstr;
  fontname = source.fontname;
  xy = source.xy;
  bm.reset();
  if (source.bm) {
    bm = std::make_unique<TrawBitmap24>();
    // A bitmap without width or height has no pixels to carry over, so the copy gets a new,
    // unloaded bitmap object.
    if (source.bm->width() > 0 && source.bm->height() > 0) bm->loadFromBytes(source.bm->saveToBytes());
  }
  emf.reset();
  if (source.emf) {
    emf = std::make_unique<TMemoryStream>();
    emf->write(source.emf->memory(), source.emf->size());
    // Writing leaves the position at the end of the stream; going back to 0 lets the next reader
    // start at the first byte.
    emf->position = 0;
  }
  emfDef = source.emfDef;
}

// Sets one field from a key and its value as text. Unknown keys are ignored, and so is an unknown
// "type", which leaves the present one. The key "metafile" switches the type whatever its value,
// since "type" does not accept that word.
void TelementRec::setProperty(const std::string& key, const std::string& value) {
  if (key == "type") {
    int k = kindFromWord(value, false);
    if (k) obType = k;
  } else if (key == "width") {
    width = num(value);
  } else if (key == "height") {
    // Text elements keep their font height in linewidth, which is why two keys lead to the same
    // field.
    height = num(value);
  } else if (key == "line width" || key == "font height") {
    linewidth = num(value);
  } else if (key == "radius") {
    radius = num(value);
  } else if (key == "transparent") {
    transparent = value == "yes";
  } else if (key == "xy") {
    std::string_view rest = value;
    // Points are separated by commas and their coordinates by a blank: "0 0,10 5" gives "0 0" and
    // then "10 5", and each is cut at the blank into x and y.
    while (!rest.empty()) {
      std::string pt = Tos::getnext(rest);
      std::string x = Tos::GetnextEx(pt, ' ');
      theUtil().add(xy, num(x), num(pt));
    }
  } else if (key == "colour" || key == "line colour") {
    colour = colourValue(value);
  } else if (key == "fill colour") {
    fillColour = colourValue(value);
  } else if (key == "cx") {
    cx = num(value);
  } else if (key == "cy") {
    cy = num(value);
  } else if (key == "text") {
    textstr = value;
  } else if (key == "font name") {
    fontname = value;
  } else if (key == "symbol") {
    symbol = Tos::StrToInt(value);
  } else if (key == "bold") {
    bold = value == "yes";
  } else if (key == "italic") {
    italic = value == "yes";
  } else if (key == "metafile") {
    obType = elMetafile;
  }
}

// Writes the element as ";kind,fields". The leading ';' lets TsymbolElements::getdef simply join
// the results. The field order of each kind must match the one setdef reads, so change both
// together. An element with too few points, or of a kind not listed, gives an empty string and so
// vanishes from the text.
std::string TelementRec::getdef() {
  const std::string colours = std::to_string(colour) + ":" + std::to_string(fillColour);
  const std::string lw = f2(linewidth);
  // Written only when set, and just before the line width, where readTransparentAndWidth looks for
  // it. Symbols, lines, texts, bitmaps and metafiles do not write it.
  const std::string yes = transparent ? ",yes" : "";
  switch (obType) {
    case elSymbol:
      return ";symbol," + std::to_string(symbol) + "," + f2(cx) + "," + f2(cy) + "," + f2(radius) + "," + colours +
             "," + lw;
    case elLine:
      if (xy.size() < 2) return "";
      // A line writes a single colour. When it is read back, readColours finds no ':' and gives
      // fillColour that same value.
      return ";line," + lw + "," + std::to_string(colour) + "," + pointsText(xy);
    case elPolygon:
      if (xy.size() < 3) return "";
      return ";polygon," + colours + "," + pointsText(xy) + yes + "," + lw;
    case elText: {
      std::string s = ";text," + f2(cx) + "," + f2(cy) + "," + lw + "," + colours + ",\"" + textstr + "\",\"" +
                      fontname + "\"";
      // The two flags are left out when both are off; setdef reads them only if something remains
      // after the font name.
      if (bold || italic) s += "," + yesNo(bold) + "," + yesNo(italic);
      return s;
    }
    case elCircle:
      return ";circle," + f2(cx) + "," + f2(cy) + "," + f2(radius) + "," + colours + yes + "," + lw;
    case elRectangle:
      // A rectangle given by centre and size gets its corners here: cx 10 and width 4 give x from
      // 8 to 12. The corners are stored in xy, so this call changes the element, and from then on
      // they are what is written, even if cx, cy, width or height change.
      if (xy.size() < 2) {
        xy.clear();
        xy.push_back({cx - width / 2, cy - height / 2});
        xy.push_back({cx + width / 2, cy + height / 2});
      }
      return ";rectangle," + colours + "," + f2(xy[0].x) + "," + f2(xy[0].y) + "," + f2(xy[1].x) + "," +
             f2(xy[1].y) + yes + "," + lw;
    case elEllipse:
      return ";ellipse," + f2(cx) + "," + f2(cy) + "," + f2(width) + "," + f2(height) + "," + colours + yes + "," + lw;
    case elBitmap: {
      TMemoryStream m;
      if (bm) bm->saveToMem(m);
      return ";bitmap," + f2(cx) + "," + f2(cy) + "," + f2(radius) + "," + Tos::hexFromMem(m);
    }
    case elMetafile: {
      std::string body = emfDef;
      // A definition already held as text is used first; the stream is turned into hex only when
      // there is none. setdef fills the stream and not emfDef, so an element read from text takes
      // this second path.
      if (body.empty() && emf) body = Tos::hexFromMem(*emf);
      return ";metafile," + f2(cx) + "," + f2(cy) + "," + f2(radius) + "," + body;
    }
    default: return "";
  }
}

// ---------------------------------------------------------------------------------------------
// TsymbolElements

TsymbolElements::TsymbolElements() : code(newSymbolCode(false)) {}
TsymbolElements::~TsymbolElements() = default;

void TsymbolElements::clear() {
  a.clear();
  name.clear();
  code = 0;
  insertx = inserty = 0;
}

// Copies everything except the code, which is left at 0 by clear. A caller that needs the code has
// to set it afterwards, as TcustomSymbols::add and copy do.
void TsymbolElements::assign(const TsymbolElements& source) {
  if (&source == this) return;
  clear();
  name = source.name;
  insertx = source.insertx;
  inserty = source.inserty;
  for (const auto& e : source.a) {
    auto c = std::make_unique<TelementRec>();
    c->assign(*e);
    a.push_back(std::move(c));
  }
}

int TsymbolElements::add() {
  a.push_back(std::make_unique<TelementRec>());
  return getcount() - 1;
}

// The index must be that of an existing element; it is not checked here, whereas swap throws on a
// bad one.
void TsymbolElements::deleteAt(int index) { a.erase(a.begin() + index); }

void TsymbolElements::swap(int i, int j) { std::swap(a.at(static_cast<size_t>(i)), a.at(static_cast<size_t>(j))); }

// Looks for the same object by address, not for an element with equal contents.
int TsymbolElements::indexof(const TelementRec* element) const {
  for (size_t i = 0; i < a.size(); ++i)
    if (a[i].get() == element) return static_cast<int>(i);
  return -1;
}

// Throws away the present elements and starts with n default ones; it does not extend or shorten
// the list.
void TsymbolElements::setcount(int n) {
  a.clear();
  for (int i = 0; i < n; ++i) add();
}

// A transparent element counts whatever its type.
bool TsymbolElements::getHasLines() const {
  for (const auto& e : a)
    if (e->obType == elLine || e->transparent) return true;
  return false;
}

namespace {
// The next element of a definition, up to a ';' outside a quoted field. A field is quoted when
// it starts with '"' and ends at a '"' that closes the field (before ',', ';' or the end), so a
// text may hold ';', ',' and quotes of its own.
std::string nextElement(std::string& s) {
  bool quoted = false;
  size_t i = 0;
  for (; i < s.size(); ++i) {
    char c = s[i];
    if (quoted) {
      if (c == '"' && (i + 1 == s.size() || s[i + 1] == ',' || s[i + 1] == ';')) quoted = false;
    } else if (c == '"' && (i == 0 || s[i - 1] == ',')) {
      quoted = true;
    } else if (c == ';') {
      break;
    }
  }
  std::string item = Tos::Trim(s.substr(0, i));
  s = i < s.size() ? s.substr(i + 1) : std::string();
  return item;
}
}  // namespace

// The insertion point is written only when it is not 0,0, which is also what clear leaves, so a
// missing "insert" reads back as the same point.
std::string TsymbolElements::getdef() {
  std::string s = std::to_string(code) + "=" + name;
  if (insertx != 0 || inserty != 0) s += ";insert," + f2(insertx) + "," + f2(inserty);
  for (auto& e : a) s += e->getdef();
  return s;
}

// Replaces the whole symbol by the one in the text: the code up to '=', the name up to the first
// ';', then the elements one by one. For "1500000=oak;insert,1,2;circle,..." this gives code
// 1500000, name "oak", insertion point 1,2 and one circle.
void TsymbolElements::setdef(const std::string& text) {
  clear();
  std::string s = text;
  code = Tos::StrToInt(Tos::GetnextEx(s, '='));
  name = Tos::GetnextEx(s, ';');
  while (!s.empty()) {
    // quotes stay in the item so that a quoted text may hold commas
    std::string item = nextElement(s);
    std::string kind = Tos::getnext(item);
    // The insertion point belongs to the symbol, so it is handled before add and makes no element.
    if (kind == "insert") {
      insertx = num(Tos::getnext(item));
      inserty = num(Tos::getnext(item));
      continue;
    }
    TelementRec& e = *a[static_cast<size_t>(add())];
    e.obType = kindFromWord(kind, true);
    // The element is added before its fields are read. Cleared by a point list that is too short,
    // this flag makes the end of the loop remove it again; it is the last one, so pop_back takes
    // the right element.
    bool keep = true;
    switch (e.obType) {
      case elSymbol:
        e.symbol = Tos::StrToInt(Tos::getnext(item));
        e.cx = num(Tos::getnext(item));
        e.cy = num(Tos::getnext(item));
        e.radius = num(Tos::getnext(item));
        readColours(e, Tos::getnext(item));
        e.linewidth = num(Tos::getnext(item));
        // A width of 0 is replaced by 4, and below a bitmap or metafile radius of 0 becomes 100.
        if (e.linewidth == 0) e.linewidth = 4.0;
        break;
      case elLine: {
        e.linewidth = num(Tos::getnext(item));
        readColours(e, Tos::getnext(item));
        int n = Tos::StrToInt(Tos::getnext(item));
        keep = n >= 2 && readPoints(e, item, n);
        break;
      }
      case elPolygon: {
        readColours(e, Tos::getnext(item));
        int n = Tos::StrToInt(Tos::getnext(item));
        keep = n >= 4 && readPoints(e, item, n);
        if (keep) readTransparentAndWidth(e, item);
        break;
      }
      case elText:
        e.cx = num(Tos::getnext(item));
        e.cy = num(Tos::getnext(item));
        e.linewidth = num(Tos::getnext(item));
        readColours(e, Tos::getnext(item));
        e.textstr = Tos::getnext(item);
        e.fontname = Tos::getnext(item);
        if (!item.empty()) {
          e.bold = Tos::getnext(item) == "yes";
          e.italic = Tos::Trim(item) == "yes";
        }
        break;
      case elCircle:
        e.cx = num(Tos::getnext(item));
        e.cy = num(Tos::getnext(item));
        e.radius = num(Tos::getnext(item));
        readColours(e, Tos::getnext(item));
        readTransparentAndWidth(e, item);
        break;
      case elRectangle: {
        readColours(e, Tos::getnext(item));
        double x1 = num(Tos::getnext(item)), y1 = num(Tos::getnext(item));
        double x2 = num(Tos::getnext(item)), y2 = num(Tos::getnext(item));
        e.xy = {{x1, y1}, {x2, y2}};
        readTransparentAndWidth(e, item);
        break;
      }
      case elEllipse:
        e.cx = num(Tos::getnext(item));
        e.cy = num(Tos::getnext(item));
        e.width = num(Tos::getnext(item));
        e.height = num(Tos::getnext(item));
        readColours(e, Tos::getnext(item));
        readTransparentAndWidth(e, item);
        break;
      case elBitmap: {
        e.cx = num(Tos::getnext(item));
        e.cy = num(Tos::getnext(item));
        e.radius = num(Tos::getnext(item));
        if (e.radius == 0) e.radius = 100;
        TMemoryStream m;
        Tos::memFromHex(m, item);
        // Decoding has filled the stream, so it is rewound before the bitmap is loaded from it.
        m.position = 0;
        if (!e.bm) e.bm = std::make_unique<TrawBitmap24>();
        e.bm->loadfromMem(m);
        break;
      }
      case elMetafile:
        e.cx = num(Tos::getnext(item));
        e.cy = num(Tos::getnext(item));
        e.radius = num(Tos::getnext(item));
        if (e.radius == 0) e.radius = 100;
        if (!e.emf) e.emf = std::make_unique<TMemoryStream>();
        Tos::memFromHex(*e.emf, item);
        e.emf->position = 0;
        break;
      default: break;
    }
    if (!keep) a.pop_back();
  }
}

// ---------------------------------------------------------------------------------------------
// TcustomSymbols

bool TcustomSymbols::checkCode(int32_t& code) {
  if (code > 999999) return true;
  code = newSymbolCode(true);
  return false;
}

// The argument is not used; it only sets this constructor apart from the default one, which reads
// the user's file. The others delegate to it for the seeding, and createEmpty uses it for a list
// without a file.
TcustomSymbols::TcustomSymbols(int) { generator().seed(static_cast<uint32_t>(std::chrono::system_clock::now().time_since_epoch().count())); }

TcustomSymbols::TcustomSymbols() : TcustomSymbols(0) {
  fname = os->configdir() + "custom symbols.txt";
  if (Tos::FileExists(fname)) loadFromTextFile(fname);
  // Loading marks the list as changed for each line it adds. Resetting this here means that
  // closing without an edit writes nothing.
  changed = false;
  sharedFile_ = true;
  // Remembers each line as it was read. takeInOthersSymbols compares against this to tell which
  // symbols were edited or deleted since then.
  for (size_t i = 0; i < list.size(); ++i) read_[names[i]] = list[i].text;
}

// Reads either the "symbols" section of an ini or a plain list of lines, depending on the file
// type. Lines go in with an empty code, and the loop at the end fills in the codes. Low codes are
// not replaced here; savetoIni does that when it writes.
TcustomSymbols::TcustomSymbols(const std::string& filename) : TcustomSymbols(0) {
  fname = filename;
  if (!filename.empty() && Tos::FileExists(filename)) {
    int t = Tos::getFileType(filename);
    if (t == fileGeo || t == fileStyles || t == fileSymbols) {
      TQVini ini(filename, true);
      if (ini.valid) {
        if (TStringList* sec = ini.getSection("symbols"))
          for (int i = 0; i < sec->count(); ++i) addLine((*sec)[i], "");
      } else {
        // not an ini: its lines are taken as they are, and it is never written
        TStringList l;
        l.loadFromFile(filename);
        for (int i = 0; i < l.count(); ++i) addLine(l[i], "");
        // Without a file name saveOnClose returns early, which keeps such a file from being
        // overwritten.
        fname.clear();
      }
    } else {
      TStringList l;
      l.loadFromFile(filename);
      for (int i = 0; i < l.count(); ++i) addLine(l[i], "");
    }
    // blanks around the code are dropped, as a text file's lines are read: "1500000 = oak" is
    // found as 1500000
    for (size_t i = 0; i < list.size(); ++i) {
      const std::string& t = list[i].text;
      size_t eq = t.find('=');
      names[i] = Tos::Trim(eq == std::string::npos ? t : t.substr(0, eq));
    }
    os->delay(10);
  }
  changed = false;
}

std::unique_ptr<TcustomSymbols> TcustomSymbols::createEmpty() {
  return std::unique_ptr<TcustomSymbols>(new TcustomSymbols(0));
}

TcustomSymbols::~TcustomSymbols() {
  // An exception leaving a destructor would end the program, so a failed save is swallowed here.
  try {
    saveOnClose();
  } catch (const std::exception&) {
  }
}

// Drops the parsed objects and writes the lines' text, so edits that never went through update are
// lost. Pointers handed out by getItem, find or New are no longer valid after this call.
void TcustomSymbols::saveOnClose() {
  for (Line& l : list) l.parsed.reset();
  se = nullptr;
  if (!changed || fname.empty() || readonly) return;
  // The merge comes before the empty definitions are removed and the lines are gathered, so that
  // symbols saved by another copy are part of what is written.
  if (sharedFile_) takeInOthersSymbols();
  TQVini ini(fname);
  // Entries named "filename" in the section are not symbols; they are carried over and placed
  // ahead of the symbol lines.
  TStringList keep;
  if (TStringList* sec = ini.getSection("symbols"))
    for (int i = 0; i < sec->count(); ++i)
      if (sameText(Tos::Trim(sec->names(i)), "filename")) keep.add((*sec)[i]);
  // Runs from the end so that removing a line does not shift those still to be visited. A line
  // such as "1500000=" has nothing after the '=' and goes; that is what FindOrAdd and New leave
  // when their symbol is never updated.
  for (size_t i = list.size(); i-- > 0;) {
    const std::string& t = list[i].text;
    size_t eq = t.find('=');
    std::string def = eq == std::string::npos ? std::string() : Tos::Trim(t.substr(eq + 1));
    if (def.empty()) removeLine(static_cast<int>(i));
  }
  for (const Line& l : list) keep.add(l.text);
  ini.WriteSection("symbols", &keep);
  ini.save();
}

void TcustomSymbols::takeInOthersSymbols() {
  // Every copy of the program reads the user's list at its start and writes it whole at its
  // close. Written as this copy holds it, the file would lose every symbol another copy added
  // and saved in the meantime, and undo its changes. The file as it stands now is read the
  // way the list was: a symbol this copy left as it read it takes the file's line; a symbol
  // the file holds that this copy never read was added elsewhere and is kept; one this copy
  // read and deleted stays deleted.
  if (!Tos::FileExists(fname)) return;
  TStringList now;
  now.loadFromFile(fname);
  // The file is read here as plain text, so a first line that is a section header has to be taken
  // out.
  if (now.count() > 0 && !now[0].empty() && now[0][0] == '[') now.deleteAt(0);
  std::set<std::string> held;   // the codes the file holds that this copy holds too
  for (int k = 0; k < now.count(); ++k) {
    const std::string& text = now[k];
    const size_t eq = text.find('=');
    if (eq == std::string::npos) continue;
    int32_t code = 0;
    // Entries whose name is not a number, and those with a code below the limit, are left out of
    // the merge. checkCode would give the latter a random code that matches nothing in this list.
    if (!Tos::StrToInt(Tos::Trim(text.substr(0, eq)), code) || !checkCode(code)) continue;
    const std::string name = std::to_string(code);
    const auto read = read_.find(name);
    const auto at = std::find(names.begin(), names.end(), name);
    if (at == names.end()) {
      if (read == read_.end()) addLine(text, name);
      continue;
    }
    Line& mine = list[static_cast<size_t>(at - names.begin())];
    // The file's line wins only if this copy left its own untouched. If both were changed, the
    // line held here stays. The old parsed object is dropped so that the next parse sees the new
    // text.
    if (read != read_.end() && mine.text == read->second && text != mine.text) {
      mine.text = text;
      mine.parsed.reset();
    }
    held.insert(name);
  }
  // a symbol this copy read and left as it was, which the file no longer holds, was deleted
  // elsewhere
  for (size_t i = list.size(); i-- > 0;) {
    const auto read = read_.find(names[i]);
    if (read != read_.end() && list[i].text == read->second && !held.count(names[i])) removeLine(static_cast<int>(i));
  }
}

// Adds to both vectors at once, since a line and its code are matched by index. It does not touch
// changed; that is left to the caller.
void TcustomSymbols::addLine(const std::string& text, const std::string& code) {
  Line l;
  l.text = text;
  list.push_back(std::move(l));
  names.push_back(code);
}

// Destroys the line's parsed object as well, so pointers to it, se included, must be given up by
// the caller.
void TcustomSymbols::removeLine(int index) {
  list.erase(list.begin() + index);
  names.erase(names.begin() + index);
}

void TcustomSymbols::clear() {
  if (!list.empty()) changed = true;
  list.clear();
  names.clear();
  se = nullptr;
}

// Replaces the list by the lines of a text file. A code that is too low, as in "500=oak", gets a
// new one and the line becomes that code, '=' and "oak".
void TcustomSymbols::loadFromTextFile(const std::string& filename) {
  clear();
  if (!Tos::FileExists(filename)) return;
  TStringList l;
  l.loadFromFile(filename);
  if (l.count() > 0 && !l[0].empty() && l[0][0] == '[') l.deleteAt(0);
  bool replaced = false;
  for (int i = 0; i < l.count(); ++i) {
    std::string text = l[i];
    size_t eq = text.find('=');
    std::string name = Tos::Trim(eq == std::string::npos ? text : text.substr(0, eq));
    std::string def = eq == std::string::npos ? std::string() : Tos::Trim(text.substr(eq + 1));
    int32_t code = 0;
    Tos::StrToInt(name, code);
    if (!checkCode(code)) {
      replaced = true;
      text = std::to_string(code) + "=" + def;
    }
    addLine(text, std::to_string(code));
    changed = true;
  }
  // The new codes go back to the file at once. Otherwise the same symbols would get different
  // random codes at the next load.
  if (replaced) {
    TStringList out;
    for (const Line& ln : list) out.add(ln.text);
    out.saveToFile(filename);
  }
}

void TcustomSymbols::loadFromFile(const std::string& filename) {
  clear();
  if (!Tos::FileExists(filename)) return;
  TQVini ini(filename, true);
  addfromini(ini);
}

void TcustomSymbols::loadfromini(TQVini& ini) {
  clear();
  addfromini(ini);
}

// Adds to the present list without clearing it, which is how it differs from loadfromini. A symbol
// whose code is already held is skipped, so the one in the list wins. The section "custom symbols"
// is read only when there is no "symbols".
void TcustomSymbols::addfromini(TQVini& ini) {
  TStringList* sec = ini.getSection("symbols");
  if (!sec) sec = ini.getSection("custom symbols");
  if (!sec) return;
  for (int i = 0; i < sec->count(); ++i) {
    std::string text = (*sec)[i];
    size_t eq = text.find('=');
    std::string name = Tos::Trim(eq == std::string::npos ? text : text.substr(0, eq));
    std::string def = eq == std::string::npos ? std::string() : Tos::Trim(text.substr(eq + 1));
    int32_t code = 0;
    Tos::StrToInt(name, code);
    if (!checkCode(code)) text = std::to_string(code) + "=" + def;
    if (exists(code)) continue;
    addLine(text, std::to_string(code));
    changed = true;
  }
}

// Writes the lines' text, so edited objects need an update first. An empty list leaves the ini
// without symbols, because the section is cleared before the return.
void TcustomSymbols::savetoIni(TQVini& ini) {
  if (ini.sectionExists("symbols")) ini.ClearSection("symbols");
  if (list.empty()) return;
  TStringList out;
  for (size_t i = 0; i < list.size(); ++i) {
    Line& ln = list[i];
    int32_t code = 0;
    Tos::StrToInt(names[i], code);
    // A replaced code has to change in three places: the text, the names vector and the parsed
    // object. If the last were missed, the next update would write the old code back into the
    // text.
    if (!checkCode(code)) {
      size_t eq = ln.text.find('=');
      ln.text = std::to_string(code) + "=" + (eq == std::string::npos ? std::string() : ln.text.substr(eq + 1));
      names[i] = std::to_string(code);
      if (ln.parsed) ln.parsed->code = code;
      changed = true;
    }
    out.add(ln.text);
  }
  ini.WriteSection("symbols", &out);
}

void TcustomSymbols::saveToFile(const std::string& filename) {
  TQVini ini(filename);
  savetoIni(ini);
  ini.save();
}

// Parses a line on first use and keeps the result, so later calls return the same object with any
// edits made to it. The objects sit on the heap, so their addresses survive when lines are added
// or moved.
TsymbolElements* TcustomSymbols::parse(int index) {
  Line& l = list[static_cast<size_t>(index)];
  if (!l.parsed) {
    l.parsed = std::make_unique<TsymbolElements>();
    l.parsed->setdef(l.text);
    if (l.parsed->name.empty()) l.parsed->name = os ? os->wd("general", "unnamed") : "unnamed";
  }
  return l.parsed.get();
}

// Also makes the symbol the current one in se; an index out of range clears se and returns null.
// find returns a symbol without touching se.
TsymbolElements* TcustomSymbols::getItem(int index) {
  se = index < 0 || index >= getcount() ? nullptr : parse(index);
  return se;
}

// Codes are compared as decimal text, so the names vector must hold them in the form
// std::to_string gives.
TsymbolElements* TcustomSymbols::find(int32_t code) {
  std::string c = std::to_string(code);
  for (int i = 0; i < getcount(); ++i)
    if (names[static_cast<size_t>(i)] == c) return parse(i);
  return nullptr;
}

TsymbolElements* TcustomSymbols::FindOrAdd(int32_t code) {
  if (TsymbolElements* s = find(code)) return s;
  TsymbolElements fresh;
  // Removes the random code from the constructor before the requested one is set. The text added
  // is then just the code and '=', for instance "1500000=".
  fresh.clear();
  fresh.code = code;
  addLine(fresh.getdef(), std::to_string(code));
  changed = true;
  return parse(getcount() - 1);
}

bool TcustomSymbols::exists(int32_t code) const {
  std::string c = std::to_string(code);
  for (const std::string& n : names)
    if (n == c) return true;
  return false;
}

int TcustomSymbols::indexOf(const TsymbolElements* definition) const {
  for (size_t i = 0; i < list.size(); ++i)
    if (definition && list[i].parsed.get() == definition) return static_cast<int>(i);
  return -1;
}

// A code that is too low is replaced by a new one, so false means that the code finally chosen is
// already in the list.
bool TcustomSymbols::add(const std::string& name, const std::string& definition) {
  int32_t code = 0;
  Tos::StrToInt(Tos::Trim(name), code);
  checkCode(code);
  if (exists(code)) return false;
  addLine(std::to_string(code) + "=" + definition, std::to_string(code));
  changed = true;
  return true;
}

int TcustomSymbols::add(const std::string& definition) {
  int32_t code = newSymbolCode(false);
  addLine(std::to_string(code) + "=" + definition, std::to_string(code));
  changed = true;
  return getcount() - 1;
}

int32_t TcustomSymbols::insert(int index, const std::string& definition) {
  int32_t code = newSymbolCode(false);
  // an index outside the list puts the symbol at its nearer end: lines and codes stay in step
  if (index < 0) index = 0;
  if (index > getcount()) index = getcount();
  Line l;
  l.text = std::to_string(code) + "=" + definition;
  list.insert(list.begin() + index, std::move(l));
  names.insert(names.begin() + index, std::to_string(code));
  changed = true;
  return code;
}

void TcustomSymbols::add(const TsymbolElements& definition) {
  auto copy = std::make_unique<TsymbolElements>();
  copy->assign(definition);
  // assign leaves the code at 0, and getdef starts the text with it, so it has to be set before
  // the line is made.
  copy->code = definition.code;
  addLine(copy->getdef(), std::to_string(definition.code));
  list.back().parsed = std::move(copy);
  changed = true;
}

// Going through getItem parses the other list's lines and moves its current symbol along to the
// last one.
void TcustomSymbols::append(TcustomSymbols& other) {
  for (int i = 0; i < other.getcount(); ++i)
    if (TsymbolElements* s = other.getItem(i)) add(*s);
}

// The returned object is owned by the list. Its text is only the code and '=' so far, so it must
// be updated after editing or closing drops it.
TsymbolElements* TcustomSymbols::New() {
  auto s = std::make_unique<TsymbolElements>();
  int32_t code = s->code;
  addLine(s->getdef(), std::to_string(code));
  list.back().parsed = std::move(s);
  changed = true;
  return list.back().parsed.get();
}

void TcustomSymbols::deleteAt(int index) {
  // no such line: nothing to delete, and nothing marked changed
  if (index < 0 || index >= getcount()) return;
  // Compared before the removal, because removeLine destroys the object se may point to.
  if (se == list[static_cast<size_t>(index)].parsed.get()) se = nullptr;
  removeLine(index);
  changed = true;
}

// Both vectors move together. A bad index throws at the first line, before anything has been
// exchanged.
void TcustomSymbols::swap(int a, int b) {
  std::swap(list.at(static_cast<size_t>(a)), list.at(static_cast<size_t>(b)));
  std::swap(names.at(static_cast<size_t>(a)), names.at(static_cast<size_t>(b)));
  changed = true;
}

// Copies a symbol under the same code, overwriting one already held here, and returns its index or
// -1 if the source lacks it. The code is set again after assign, and before getdef writes it into
// the text.
int TcustomSymbols::copy(TcustomSymbols& source, int32_t code) {
  TsymbolElements* s = source.find(code);
  if (!s) return -1;
  TsymbolElements* t = FindOrAdd(code);
  t->assign(*s);
  t->code = code;
  int i = indexOf(t);
  list[static_cast<size_t>(i)].text = t->getdef();
  changed = true;
  return i;
}

// A line that was never parsed is skipped, since its text is still the definition. There is no
// early exit, so each parsed line with this code is rewritten.
void TcustomSymbols::update(int32_t code) {
  std::string c = std::to_string(code);
  for (size_t i = 0; i < list.size(); ++i)
    if (names[i] == c && list[i].parsed) {
      list[i].text = list[i].parsed->getdef();
      changed = true;
    }
}

// Takes an object that came from this list; null or one from elsewhere is not found and is
// ignored.
void TcustomSymbols::update(TsymbolElements* definition) {
  int i = indexOf(definition);
  if (i < 0) return;
  list[static_cast<size_t>(i)].text = definition->getdef();
  changed = true;
}

// Rewrites every line from its object, parsing those not opened yet. The list counts as changed
// afterwards even if no text differs.
void TcustomSymbols::update() {
  for (int i = 0; i < getcount(); ++i) {
    ::log("get def");
    TsymbolElements* s = parse(i);
    list[static_cast<size_t>(i)].text = s->getdef();
    ::log(list[static_cast<size_t>(i)].text);
    ::log("got");
  }
  ::log("update end");
  changed = true;
}

// Creates the shared list on first use. Its constructor asks os for the configuration folder, so
// os must be set up before the first call.
TcustomSymbols& theCustomSymbols() {
  if (!customSymbols) customSymbols = std::make_unique<TcustomSymbols>();
  return *customSymbols;
}
