// Style sets: ordered lists of named styles of every object type, stored in the program's ini
// format with the sections "[styles]" and "[bitmaps]", resolved through their "based on"
// chains into style definitions.
#pragma once
#include "styles/r_style.h"

#include <cstdint>
#include <memory>
#include <set>
#include <string>
#include <unordered_set>
#include <vector>

class TQVini;
class TrawBitmap24;

// the file name of the program's default style set, in the program folder
extern const char* const defaultStyleFileName;
// that file's path; empty when there is none
std::string defaultStyleFile();

class Tstylesetrec : public TObject {
public:
  explicit Tstylesetrec(const std::string& filename);
  explicit Tstylesetrec(TQVini* ini) : Tstylesetrec(ini, false) {}
  Tstylesetrec(TQVini* ini, bool allowEmpty);
  ~Tstylesetrec() override;
  Tstylesetrec(const Tstylesetrec&) = delete;
  Tstylesetrec& operator=(const Tstylesetrec&) = delete;
  const char* className() const override { return "Tstylesetrec"; }
  const char* unitName() const override { return "r_style"; }

  std::unique_ptr<TStringList> list;   // id, with the record (owned by the set) as object
  std::string polystyleID = "0", linestyleID = "10000", pointstyleID = "20000", textstyleID = "30000";
  std::unique_ptr<TStringList> fBitmaps;   // name, with a bitmap as object
  std::unique_ptr<TStringList> fCapSymb;
  std::unique_ptr<TStringList> customFields;
  std::string fname;
  bool allowEmpty = false;
  int32_t lastNew = 0;
  std::vector<int> selection;
  bool changed = false;
  int32_t lastIndex = 0;
  std::unique_ptr<Tstyledef> sd;

  TStringList& bitmaps() { return *fBitmaps; }
  TStringList& StylesWithCapSymbols() { return *fCapSymb; }
  const std::string& filename() const { return fname; }
  int count() const;

  // ---- storage
  void clear();
  void assign(const Tstylesetrec& source);
  void savetofile(const std::string& filename);
  void savetofile(const std::string& filename, const TStringList* uidList);
  void savetofile(TQVini& ini) { savetofile(ini, nullptr); }
  void savetofile(TQVini& ini, const TStringList* uidList);
  void savetolist(TStringList& lines);
  void loadFromFile(const std::string& filename);
  void loadFromFile(TQVini& ini);
  void loaddefaults();
  void reload();

  // ---- styles
  Tstylerec* getrec(int index);
  std::string getname(int index);
  void setName(int index, const std::string& value);
  int IndexOf(int32_t obtype, const std::string& name) const;
  int IndexOf(const std::string& name) const { return IndexOf(0, name); }
  // up to 99999 the style whose id is that number, from 100000 the first with that global id
  int IndexOf(uint32_t globalUID) const;
  int IndexOf(const Tstylerec* sr) const;
  // the first style with exactly that id; -1 when none
  int IndexOfId(const std::string& id) const;
  bool ContainsType(int32_t obType) const;
  std::string NextFreeName(int32_t obType);
  Tstylerec* add(int32_t obtype);
  Tstylerec* add(Tstylerec* sr, bool overwriteIfExists);
  Tstylerec* insert(int index, int32_t obType);
  Tstylerec* insert(int index, Tstylerec* sr, bool overwriteIfExists);
  void deleteAt(int index);
  void swap(int a, int b);
  void swap(const Tstylerec* a, const Tstylerec* b);
  void moveup(int index);
  void movedown(int index);
  std::string getPoly() { return defaultName(polystyleID, 6, "0", "unclassified polygon"); }
  std::string getLine() { return defaultName(linestyleID, 2, "10000", "unclassified line"); }
  std::string getPoint() { return defaultName(pointstyleID, 1, "20000", "unclassified point"); }
  std::string getText() { return defaultName(textstyleID, 20, "30000", "unclassified text"); }
  // the same four as properties
  std::string polystyle() { return getPoly(); }
  std::string linestyle() { return getLine(); }
  std::string pointstyle() { return getPoint(); }
  std::string textstyle() { return getText(); }
  bool sortDescending() const;
  void setSortDescending(bool value);
  void setProperty(const std::string& key, const std::string& value);
  void doChange(TObject* sender);
  // a global id from 100000 to 2000099999 that no style of the set has yet
  uint32_t newGlobalUid() const;
  // a fresh global id not in taken, which it joins
  static uint32_t newGlobalUid(std::unordered_set<uint32_t>& taken);
  // appends a new record under a given id, with a fresh global id
  Tstylerec* addId(const std::string& id, int32_t obType);
  // notes the custom data field or caption symbol that a property line of a style names
  void noteLine(const std::string& id, const std::string& line);
  // the same while a file is read, with the fields and caption styles noted so far in sets
  void noteLine(const std::string& id, const std::string& line, std::unordered_set<std::string>& fields,
                std::unordered_set<std::string>& captions);

  // ---- resolution and selection
  bool getStyleDef(Tstyledef& def, int index, const TStringList* modifiers);
  bool getStyleDef(Tstyledef& def, int32_t obtype, const std::string& name, const TStringList* modifiers);
  bool getStyleDef(Tstyledef& def, int32_t obtype, const std::string& name) {
    return getStyleDef(def, obtype, name, nullptr);
  }
  bool getStyleDef(Tstyledef& def, int32_t obtype, const std::string& name, bool allowNew);
  Tstyledef& apply(int32_t obtype, int index);
  Tstyledef& apply(Tstylerec* sr);
  // reads only the record: a record outside any set is applied too (its definition then has
  // no set to refresh from, which refresh reports)
  static void apply(Tstylerec* sr, Tstyledef& def);
  bool update(const Tstyledef& source);
  bool select(const std::set<int32_t>& obTypes, bool sortByType, bool sortByName, bool sortByCat, bool includeHidden,
              std::string nameStartsWith, const std::string& IdStartsWith);

  // takes a bitmap into the set under a name; the set owns it
  void addBitmap(const std::string& name, std::unique_ptr<TrawBitmap24> bitmap);
  // frees the set's bitmaps and empties their list
  void dropBitmaps();

private:
  Tstylerec* newRecord(int32_t obType);
  void freeRecords();
  std::string defaultName(std::string& id, int32_t type, const char* reset, const char* word);
  void resolve(Tstyledef& def, int index, const TStringList* modifiers);
  std::unique_ptr<TStringList> scratch_;
  std::vector<std::unique_ptr<TrawBitmap24>> bitmapStore_;
};
