// The micro-style library: named styles of one object type each, with a uid, a user style
// number and a list of (code, value) pairs, plus the legend settings and the custom symbols
// the styles use. Read from and written to section text, CSV and older style files, and
// numbered per type by TmicroNum.
#pragma once
#include "geometry/r_base_coords.h"
#include "services/r_base.h"

#include <cstdint>
#include <memory>
#include <random>
#include <string>
#include <vector>

class Tgob;
class TgobArray;
class TmicroStyle;
class TmicroLibrary;
class TcustomSymbols;
class TQVini;
class TStringList;

// ---- globals of the unit
extern double QVsymbolMultiply;
extern TmicroStyle* sysMs;
extern int32_t defaultArrowStyle;
extern double defaultArrowWidth;
extern double scaleForLegend;
extern TmicroLibrary* projectStyles;
extern std::string projectStylefile;

// the default value of a micro-style code; 0 for codes below 100 and negative codes
int32_t microDefaultValue(int32_t code);
// the uid offset of an object type: 0 polygons and others, 1e9 lines, 2e9 points, 3e9 text
uint32_t uidOffset(int32_t obtype);
// the style-number offset of an object type: 0 polygons, 10,000 lines, 20,000 points, 30,000 text
int32_t styleNumberOffset(int32_t obtype);
// the first value of a code in a code list, or Default
int32_t codeValue(const Tpoints& codes, int32_t code, int32_t Default);

class TmicroLibraryItem {
public:
  explicit TmicroLibraryItem(TmicroStyle* engine);
  TmicroStyle* ms = nullptr;
  int32_t tag = 0;
  int32_t flag = 0;
  bool changed = false;
  bool unique = false;
  std::string name, category, notes;
  double heightmm = 12;
  double legGap = 0;
  int32_t legBorder = 1;
  std::string legLabel = "Abc";
  std::string legName;
  std::string legStylefile;
  bool legAutoUpdate = false;
  bool withLine = false, withBreak = false;
  int32_t obtype = 0;
  uint32_t uid = 0;
  int32_t UserStyleNum = 0;
  Tpoints codes;

  int32_t defaultValue(int32_t code) const;
  int32_t getvalue(int32_t code) const;
  void setvalue(int32_t code, int32_t value);
  void assign(const TmicroLibraryItem& source);
  void loadfrom(const Tgob& g);
  bool apply2(Tgob& g) const;
  bool isDefault() const { return uid % 1000000000u == 0; }
};

// a selection of library items, not owned
class TmicroArray {
public:
  std::vector<TmicroLibraryItem*> items;
  TmicroLibraryItem* getItem(int index) const {
    return index >= 0 && index < getcount() ? items[static_cast<size_t>(index)] : nullptr;
  }
  int getcount() const { return static_cast<int>(items.size()); }
  void clear() { items.clear(); }
  void add(TmicroLibraryItem* item) { items.push_back(item); }
  void setValue(int32_t code, int32_t value);
  void setRange(int32_t code, int32_t start, int32_t finish);
  void setColourRange(int32_t code, TColor start, TColor finish);
  void setValue(int32_t code, const std::string& text);
  void setRange(int32_t code, const std::string& templ);
};

class TmicroLibrary : public TqvObject {
public:
  TmicroLibrary(const std::string& filename, TmicroStyle* engine);
  ~TmicroLibrary() override;
  TmicroLibrary(const TmicroLibrary&) = delete;
  TmicroLibrary& operator=(const TmicroLibrary&) = delete;
  const char* className() const override { return "TmicroLibrary"; }
  const char* unitName() const override { return "r_style2"; }

  std::string fname;
  std::unique_ptr<TcustomSymbols> extStyleSetSymbols;
  bool fDuplicates = false;
  std::unique_ptr<TmicroLibraryItem> tempMli;
  TmicroStyle* ms = nullptr;
  std::vector<std::unique_ptr<TmicroLibraryItem>> a;
  bool changed = false;
  bool justSymbols = false;
  double legColumnWidth = 70, legPatchWidth = 20;
  std::string legFont = "Arial", legTitleFont = "Arial";
  std::string legTitle;
  double legFontSize = 2.5, legTitleSize = 3.5, legSpace = 0;
  double defaultLegendItemHeight = 0;
  bool suppresslegendLabels = false;
  TColor legTitleColour = 0;
  bool legTitleBold = false, legTitleItalic = false;
  int32_t symbolsOption = 1;
  std::string symbolsFile;
  std::unique_ptr<TcustomSymbols> intStyleSetSymbols;

  // ---- properties
  int getcount() const { return static_cast<int>(a.size()); }
  int count() const { return getcount(); }
  // none for an index outside the list: the searches answer -1 when nothing matches and their
  // callers pass that straight on (getItem(find(uid))), which would read before the list
  TmicroLibraryItem* getItem(int index) const {
    return index >= 0 && index < getcount() ? a[static_cast<size_t>(index)].get() : nullptr;
  }
  TmicroLibraryItem* item(int index) const { return getItem(index); }
  bool withDefaults() const { return !a.empty() && a[0]->uid == 0; }
  bool hasDefaults() const { return withDefaults(); }
  bool duplicatesExist() const { return fDuplicates; }
  int firstUserIndex() const { return withDefaults() ? 4 : 0; }
  TcustomSymbols* getSSS();
  TcustomSymbols* styleSetSymbols() { return getSSS(); }

  // ---- items
  void clear();
  void clearAll();
  void clearDefaults();
  void assign(const TmicroLibrary& source);
  int IndexOf(const TmicroLibraryItem* it) const;
  void exchange(int ai, int bi);
  void exchange(TmicroLibraryItem* itemA, TmicroLibraryItem* itemB);
  // a uid of the type that no item holds; uid is kept when it is not 0 and free
  void checkUid(uint32_t& uid, int32_t obtype);
  // a new uid of the type that no item holds
  uint32_t newUid(int32_t obtype);
  int add(int32_t obtype);
  int add();
  int insert(int index, int32_t obtype);
  void insert(int index, const TmicroArray& items, bool newUids);
  void Delete(int index);
  void Delete(TmicroLibraryItem* it);
  TmicroLibraryItem* remove(int index);
  TmicroLibraryItem* remove(TmicroLibraryItem* it);
  void loadList(int32_t obtype, TStringList& list);
  void loadList(int32_t obtype, const std::string& filter, int32_t min, int32_t max, bool withDefault,
                TStringList& list);
  void loadList(int32_t obtype, const std::string& filter, int32_t min, int32_t max, TStringList& list) {
    loadList(obtype, filter, min, max, false, list);
  }
  TmicroLibraryItem* defaultStyle(int32_t obtype, int32_t styleNumber);
  TmicroLibraryItem* defaultStyle(int32_t obtype) { return defaultStyle(obtype, 0); }
  int find(uint32_t uid) const;
  int find(int32_t obtype, uint32_t uid) const;
  int find(const std::string& name) const;
  int find(const std::string& name, int32_t obtype) const;
  int findOrDefault(uint32_t uid) const;
  int findOrDefault(int32_t obtype, uint32_t uid) const;
  int findFromStyleNumber(int32_t obtype, int32_t styleNum) const;
  int findFromStyleNumber(int32_t styleNum) const;
  void sort(int32_t obtype);
  void sortByStyleNumber(int32_t obtype);
  void updateInternalStyles(TgobArray& g);
  void setAllLabels(const TmicroLibraryItem& source);
  void setAllLines(const TmicroLibraryItem& source);
  void setAllBorders(const TmicroLibraryItem& source);
  void updateLegend();

  // ---- files
  void loadfromfile(const std::string& filename) { doloadfromfile(filename, nullptr); }
  void loadFromIni(TQVini& ini) { doloadfromfile(std::string(), &ini); }
  bool loadfromCSV(const std::string& filename);
  bool loadfrom4(const std::string& filename, TcustomSymbols* projectSymbols, bool standalone);
  bool loadfrom3(const std::string& filename);
  // false when nothing was written
  bool savetofile(const std::string& filename, const TiList* indices);
  bool savetofile(const std::string& filename) { return savetofile(filename, nullptr); }
  bool saveToIni(TQVini* ini, const std::string& filename, TcustomSymbols* symbols, const TiList* indices);
  bool saveToCSV(const std::string& filename, const TiList* indices);
  // 4 when the file opens and its second byte is 'v', else 5
  static int geoVersion(const std::string& filename);

private:
  void doloadfromfile(const std::string& filename, TQVini* ini);
  void resetLegend();
  void addDefaults();
  void recount();
  bool readSectionText(const std::string& filename);
  void readIni(TQVini& ini);
  void sortBy(int32_t obtype, bool byNumber);
  void copyGroup(const TmicroLibraryItem& source, const std::string& prefix, int32_t onlyType);
  std::mt19937 uidGen_;
};

// Counts the style numbers of a library per type and finds, frees and hands out numbers.
class TmicroNum {
public:
  TmicroLibrary* fm = nullptr;
  Tpoints polys, lines, points, textobs;

  void clear();
  void setLib(TmicroLibrary* lib);
  Tpoints* listOf(int32_t obtype);
  int add(Tpoints& list, int32_t value);
  int add(int32_t obtype, int32_t value);
  bool numExists(int32_t obtype, int32_t value);
  int32_t styleCount(int32_t obtype, int32_t value);
  bool isUnique(int32_t obtype, int32_t value) { return styleCount(obtype, value) == 1; }
  static int32_t typeCount(const TmicroLibrary& lib, int32_t obtype);
  int32_t nextFreeNumber(int32_t obtype, int32_t minNewNumber);
  int32_t nextFreeNumber(int32_t obtype) { return nextFreeNumber(obtype, 0); }
  static int32_t nextFreeNumber(const TmicroLibrary& lib, int32_t obtype, int32_t minNewNumber);
  void eliminateDuplicates(int32_t minNewNumber);
  void renumber(const TmicroArray& items, int32_t minNewNumber, int32_t priority);
  static void renumber(TmicroLibrary& lib, int32_t obtype, int32_t firstSerial, int32_t firstNum, int32_t count);
  void renumberAll();
  static void reorder(TmicroLibrary& lib, int32_t obtype);
  static bool duplicatesExist(TmicroLibrary& lib, int32_t obtype);
  static bool duplicatesExist(TmicroLibrary& lib);
};
