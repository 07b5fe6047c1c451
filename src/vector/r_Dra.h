// Drawing objects and object lists: `Tgob`, one vector object (point, line, polygon,
// multi-part object or text) with its caption, id, attribute values, style and label values
// and cached bounds, area and length; `TgobArray`, the list of objects of one layer with its
// column definitions, bounds, hit tests and events; the columns and pseudo-columns by which
// values are read and written; and the edit records that editing tools hand to owners.
#pragma once
#include "geometry/r_base_coords.h"
#include "geometry/r_base_obtypes.h"
#include "services/r_base.h"

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

class TStringList;
class TQVini;
class ThitList;
class Tcolumns;
class TsymbolElements;
class Tview;
class TgobArray;

// ---- object states, compared for equality
constexpr int32_t gsNormal = 0, gsLeftOut = 2, gsSelected = 4, gsInvalid = 64, gsHidden = 128;
// the seed x of an object whose seed point is still to be computed
constexpr double unsetSeed = 2147483647.0;

// the word of an object type code; empty for codes without one
std::string ObTypeStr(int32_t code);

// the record of a file attached to an object; nothing makes one yet
class Tfilerec : public TObject {
public:
  ~Tfilerec() override;
  int32_t address = 0, size = 0;
  Tpoints attach, att;
  int32_t extras = 0;
};

// one file attached to an object or a list: where it came from and its size then
class TfileImage : public TObject {
public:
  const char* className() const override { return "TfileImage"; }
  std::string original;
  uint32_t size = 0;
  uint32_t usecount = 0;
};

// frees the TfileImage records held as the objects of a list of attached files, and empties it
void freeFileImages(TStringList& list);

// The attribute values of one object, in column order. A layer keeps one such list for each
// of its objects, so the values are held compactly, in one block at its exact size: the byte
// count and the value count, then each value as its length (7 bits a byte, the lowest first,
// the top bit set when more follow) and its bytes. An empty list holds no block. Values are
// answered as copies; an index outside the list throws std::out_of_range. An object has a
// few dozen values at most, so they are found by walking.
class TgobValues {
public:
  TgobValues() = default;
  TgobValues(const TgobValues& other) { put(other.bytes(), other.count()); }
  TgobValues& operator=(const TgobValues& other) {
    if (this != &other) put(other.bytes(), other.count());
    return *this;
  }
  TgobValues(TgobValues&& other) noexcept : block_(other.block_) { other.block_ = nullptr; }
  TgobValues& operator=(TgobValues&& other) noexcept {
    std::swap(block_, other.block_);
    return *this;
  }
  ~TgobValues() { delete[] block_; }
  int count() const;
  bool empty() const { return block_ == nullptr; }
  std::string operator[](int i) const;
  std::string strings(int i) const { return (*this)[i]; }
  void setString(int i, const std::string& s);
  void add(const std::string& s);
  void deleteAt(int i);
  void exchange(int a, int b);
  void clear();
  // the lines of a list, each one value
  void assign(const TStringList& list);
  void assign(const TgobValues& other) { *this = other; }
  // every value followed by a line break, as a string list's text
  std::string text() const;

private:
  // the encoded values
  std::string_view bytes() const;
  // the block made anew for these bytes and this many values; none when there are no bytes
  void put(std::string_view bytes, int count);
  // where value i starts (its bytes) and how long it is
  void locate(int i, size_t& at, size_t& length) const;
  // the bytes from..to replaced, the count changed by the values added (or taken)
  void splice(size_t from, size_t to, std::string_view with, int added);
  char* block_ = nullptr;
};

struct TgobExtras;

// One drawing object. A layer may hold hundreds of thousands of them, so the object carries
// only what most objects use; notes, category, the last style name, valid times, symbol
// elements and attached files are held apart in one block made when the first of them is set
// (read through the accessors, they answer their defaults while it is absent).
class Tgob : public TObject {
public:
  Tgob();
  ~Tgob() override;
  const char* className() const override { return "Tgob"; }
  const char* unitName() const override { return "r_Dra"; }
  Tgob(const Tgob&) = delete;
  Tgob& operator=(const Tgob&) = delete;

  TgobArray* g = nullptr;           // the list holding the object; not owned
  int32_t flags = 0;
  int32_t fobtype = 0;              // written through setType only
  uint32_t uid = 0;
  uint32_t parentuid = 0;
  uint32_t index = 0;
  int32_t styleNumber = 0;
  TgobValues fdataList;             // the attribute values
  int32_t state = 0;
  int32_t fHjustify = 6;
  int32_t fVjustify = 6;
  int32_t labelJustify = 0;
  double z = 0;
  double seedx = unsetSeed, seedy = 0;
  std::string fid;
  std::string fcaption;
  TObject* transitory = nullptr;    // a renderer's working object; not owned
  int32_t transitoryIndex = 0;
  uint8_t transitoryHjustify = 0;
  uint8_t transitoryVjustify = 0;
  uint8_t groupId = 0;
  bool isNoSymbol = false;
  TpolyXyValues xy;
  TpolyPolyXYvalues polyxy;         // the polygons of a multipolygon
  double textheight = 0;
  double textrotation = 0;
  double labelRotation = 0;
  double labelFactor = 1.0;
  double labelx = 0, labely = 0;
  double tipx = 0, tipy = 0;
  double farea = 0;                 // 0: not computed yet
  double flength = 0;               // 0: not computed yet
  double x1 = 0, y1 = 0, x2 = 0, y2 = 0;
  int32_t tipType = 0;
  int32_t justifyFlags = 0;         // 1 horizontal, 2 vertical justification set explicitly
  int32_t symbolMultiply = 100;
  uint32_t dataid = 0;
  Tpoints microstyle;               // (code, value) pairs

  // ---- settings held apart; a setter makes the block, and setting a default makes none
  const std::string& notes() const;
  void setNotes(const std::string& value);
  const std::string& category() const;
  void setCategory(const std::string& value);
  const std::string& lastStyleName() const;
  void setLastStyleName(const std::string& value);
  const Txyvalues& validTimes() const;
  void setValidTimes(const Txyvalues& value);
  // the symbol elements of the object; null when it has none
  TsymbolElements* symbolElements() const;
  // the object's own, made empty when it has none
  TsymbolElements& makeSymbolElements();
  // texts: working copies of attached files; objects: their TfileImage (owned); null when none
  TStringList* attachments() const;
  TStringList& makeAttachments();
  // the attached-file record; nothing makes one, so it is null
  Tfilerec* filerec() const;

  // ---- properties
  int32_t obType() const { return fobtype; }
  std::string getcaption() const { return fcaption; }
  std::string caption() const { return fcaption; }
  std::string getid() const { return fid; }
  std::string id() const { return fid; }
  int32_t hJustify() const { return fHjustify; }
  int32_t vJustify() const { return fVjustify; }
  double area() { return getarea(); }
  double lineLength() { return getlength(); }
  TgobValues& dataList() { return fdataList; }

  void clear();
  void setType(int32_t code);
  TgobValues& getDataList() { return fdataList; }
  int dataCount() const;

  // attribute columns (code 0 and up) and pseudo-columns (negative codes)
  std::string getcol(int32_t code);
  void setcol(int32_t code, const std::string& text);
  std::string data(int32_t code) { return getcol(code); }
  std::string getdata(const std::string& name);
  std::string dataValue(const std::string& name) { return getdata(name); }
  void setdata(const std::string& name, const std::string& text);

  void updateStyle(int32_t code, int32_t value);
  void updateStyle(int32_t code, int32_t value, int32_t Default);
  int32_t styleValue(int32_t code, int32_t Default) const;

  void updateBounds() { updateBounds(true); }
  void updateBounds(bool changeLabel);
  void setHjustify(int32_t value);
  void setVjustify(int32_t value);
  void inherit(const Tgob& source) { inherit(source, true); }
  void inherit(const Tgob& source, bool withdata);
  void assign(const Tgob& source);
  double getarea();
  double getlength();

private:
  double ringSum(TpolyXyValues& rings, bool& reversed);
  TgobExtras& extras();
  std::unique_ptr<TgobExtras> extras_;
};

// true when the object's geometry suits its type; otherwise the type becomes 0 and the
// state invalid
bool gobOK(Tgob& g);

// ---- columns and pseudo-columns
std::string gobValue(Tgob& g, int32_t code);
// a value as the user sees it: the object's list keeps a value holding a comma between
// double quotes, which are not part of it
std::string plainValue(const std::string& stored);
int32_t gobColIndex(TgobArray* list, const std::string& name);
std::string colTypeStr(int32_t code);
int32_t colTypeType(int32_t code);

// the default set of object types of the hit tests: points, lines, polygons and texts
bSet defaultHitTypes();
bSet makeSet(std::initializer_list<int> codes);

// The objects of one layer in numbered slots. An empty slot is an object not loaded yet;
// onGetItem loads it on first access. The list owns its objects until an outside object is
// added; from then on it is a view that frees none.
class TgobArray : public TqvObject {
public:
  TgobArray();
  ~TgobArray() override;
  const char* className() const override { return "TgobArray"; }
  const char* unitName() const override { return "r_Dra"; }
  TgobArray(const TgobArray&) = delete;
  TgobArray& operator=(const TgobArray&) = delete;

  std::unique_ptr<ThitList> fhits;
  bool fchanged = false;
  std::unique_ptr<TQVini> fini;

private:
  struct Slot {
    Tgob* p = nullptr;
    std::unique_ptr<Tgob> own;   // set while the list owns the object
  };
  // the slots; an empty one holds an object not loaded yet
  std::vector<Slot> a;

public:
  bool owned = true;
  bool parentOwned = false;
  bool ignoreUpdateBounds = false;
  double version = 3.0;
  uint32_t highestDataId = 0;
  std::unique_ptr<Tcolumns> fcolumns;
  int32_t HaDecPlaces = 2, areaDecPlaces = 2, linearDecPlaces = 2;
  double lastDx = 0, lastDy = 0;
  double x1 = 0, y1 = 0, x2 = 0, y2 = 0;
  int32_t hittest = 0;
  int32_t pendingIndex = 0;
  int32_t polyIn = -1;
  TNotifyEvent onChanged, onDelete, onAdd, onChangeArea, onGet, onGetItem;
  std::unique_ptr<TStringList> metadata;
  // working copies of files attached to the list; objects: their TfileImage (owned)
  std::unique_ptr<TStringList> fileList;
  std::string projectionDef;

  // ---- properties
  ThitList& hits() { return *fhits; }
  bool changed() const { return fchanged; }
  TQVini& ini() { return getIni(); }
  Tcolumns& columns() { return getColumns(); }
  int count() const { return getcount(); }
  Tgob* item(int index) { return getItem(index); }
  Tgob* operator[](int index) { return getItem(index); }
  // the slot's content without loading it
  Tgob* slot(int index) const { return a[static_cast<size_t>(index)].p; }

  // ---- lifetime and settings
  void clear();
  void setChanged(bool value);
  TQVini& getIni();
  Tcolumns& getColumns();
  bool hasColumns() const;
  void inheritColumns(const TgobArray& source);

  // ---- slots and objects
  int getcount() const { return static_cast<int>(a.size()); }
  Tgob* getItem(int index);
  void setlengthOfArray(int n);
  int add();
  int add(int index);
  int add(int32_t obType, const Txyvalues& xy);
  int add(int32_t obType, const TpolyXyValues& xy) { return add(-1, obType, xy); }
  int add(int index, int32_t obType, const TpolyXyValues& xy);
  // takes the parts instead of copying them
  int add(int index, int32_t obType, TpolyXyValues&& xy);
  int addPoint(double x, double y);
  // an outside object, not owned; the list becomes a view
  int add(Tgob* g);
  void add(Tgob* g, int index);
  void insert(int index);
  bool Delete(int index);
  void Exchange(int index1, int index2);
  void MoveItem(int fromIndex, int toIndex);
  int Bringtotop(int index);
  int SendToBack(int index);
  int UpOne(int index);
  int BackOne(int index);
  void clearObjects();
  void clearObjectsButNotArray();
  int IndexOf(const Tgob* g) const { return IndexOf(g, getcount()); }
  int IndexOf(const Tgob* g, int max) const;
  int IndexOf(int64_t uid) const;
  int findParent(const Tgob* g) const;
  bool findChildren(const Tgob* g, TiList& list) const;
  void ChangeArea(int index);

  // ---- geometry of the list
  void updateBounds() { updateBounds(false); }
  void updateBounds(bool excludeNegative);
  void repairBounds();
  bool inView(int index, const Tview& view);
  bool inView(int index, double x1, double y1, double x2, double y2);
  void getseed(Tgob& g);

  // ---- copies
  void copy(TgobArray& source) { copy(source, false); }
  void copy(TgobArray& source, bool selectionOnly);
  void copy(TgobArray& source, const TiList& idList);
  void copy(TgobArray& source, const bSet& obTypes);
  void append(TgobArray& source, bool appendData, bool selectionOnly);

  // ---- attached files: index -1 the list's own files, otherwise the object's
  int FindFile(int index, const std::string& filename);
  std::string FindOrAddFile(int index, const std::string& filename, bool updateIfExists);
  void deleteAttachment(int index, const std::string& filename);
  void ListAttachments(int index, TStringList& list);

  // ---- columns
  int addColumn(const std::string& name, const std::string& Default, int32_t ftType) {
    return addColumn(name, Default, ftType, 2);
  }
  int addColumn(const std::string& name, const std::string& Default, int32_t ftType, int32_t decplaces);
  void insertColumn(int index, const std::string& name, const std::string& Default, int32_t ftType) {
    insertColumn(index, name, Default, ftType, 2);
  }
  void insertColumn(int index, const std::string& name, const std::string& Default, int32_t ftType,
                    int32_t decplaces);
  void DeleteColumn(int index);
  void DeleteColumns(const TiList& cols);
  void DeleteAllColumns();
  void swapColumns(int indexA, int indexB);
  int FindFromDataValue(int32_t col, const std::string& value);
  int FindFromDataValue(const std::string& key, const std::string& value);
  void setCaption(Tgob& g, const std::string& value);

  // ---- attribute export to a dBase (".dbf") or CSV (".csv") file: one row per object
  // (rows: slot indexes, whatever their state; none: every slot, or the selected ones),
  // optionally after the built-in columns; false when there was nothing to write or the
  // file could not be written
  bool SaveAttributes(const std::string& filename, bool withid, bool includeIntrinsicAttributes, bool onlyselected,
                      const TiList* rows);
  bool SaveAttributes(const std::string& filename, bool includeIntrinsicAttributes, bool onlyselected,
                      const TiList* rows) {
    return SaveAttributes(filename, false, includeIntrinsicAttributes, onlyselected, rows);
  }
  bool SaveAttributes(const std::string& filename, bool includeIntrinsicAttributes, bool onlyselected) {
    return SaveAttributes(filename, false, includeIntrinsicAttributes, onlyselected, nullptr);
  }
  bool SaveAttributes(const std::string& filename, bool withId) {
    return SaveAttributes(filename, withId, false, false, nullptr);
  }
  // chosen columns and pseudo-columns, also to a drawing file (".dra")
  bool SaveAttributes(const std::string& filename, const TiList& colList);

  // ---- hit tests
  bool doHit(ThitList& fhits, bool withInside, double x, double y, double snap, bool justOne, const bSet& obTypes);
  bool hit(double x, double y, double snap, const bSet& obTypes);
  bool hit(double x, double y, double snap) { return hit(x, y, snap, defaultHitTypes()); }
  int hitOne(double x, double y, double snap);
  int hitPoly(double x, double y);
  bool hitEdge(double x, double y, double snap);
  bool hitEdge(double x, double y, double snap, bool justOne);
  bool hitEdge(ThitList& hits, double x, double y, double snap);
  bool hitEdge(ThitList& hits, double x, double y, double snap, const bSet& obTypes);
  int hitPolyOuterLoop(double x, double y);
  bool BoxHit(double x1, double y1, double x2, double y2, const bSet& obTypes);
  bool BoxHit(double x1, double y1, double x2, double y2) { return BoxHit(x1, y1, x2, y2, defaultHitTypes()); }
  bool CircleHit(double x, double y, double radius, const bSet& obTypes);
  bool CircleHit(double x, double y, double radius) { return CircleHit(x, y, radius, defaultHitTypes()); }
  bool LineHit(const Txyvalues& linexy, double snap, const bSet& obTypes);
  bool LineHit(const Txyvalues& linexy, double snap) { return LineHit(linexy, snap, defaultHitTypes()); }
  bool PolyHit(const TpolyXyValues& poly, const bSet& obTypes);
  bool PolyHit(const Txyvalues& poly, const bSet& obTypes);
  bool PolyHit(const TpolyXyValues& poly) { return PolyHit(poly, defaultHitTypes()); }
  bool PolyHit(const Txyvalues& poly) { return PolyHit(poly, defaultHitTypes()); }

private:
  Tgob* doAdd(int index);
  template <class Take>
  void copyWhere(TgobArray& source, bool recompute, Take take);
  void becomeView();
  TStringList* attachmentList(int index, bool create);
  template <class Test>
  bool areaHit(const bSet& obTypes, double bx1, double by1, double bx2, double by2, bool refreshBounds, Test test);
  void putInSlot(int index, Tgob* g, bool take);
  // objects the list made but no longer frees (it became a view, or dropped their slots):
  // they stay alive until the list goes
  std::vector<std::unique_ptr<Tgob>> made_;
};

// the projection text a list without one would be written with; empty
extern std::string defaultProjectionDef;
// the end of the drawing unit: frees the user's custom symbols (saving them when they changed)
// and clears defaultProjectionDef; called at program end before the services go
void finalizeDrawings();

// ---- edit records: what an editing tool did, handed to the owner of the objects
constexpr int32_t gcNew = 1, gcChanged = 2, gcDeleted = 3;

class TgobChange : public TqvObject {
public:
  TgobChange() = default;
  ~TgobChange() override { clear(); }
  const char* className() const override { return "TgobChange"; }
  const char* unitName() const override { return "r_Dra"; }

  TpolyXyValues newXY;
  int32_t changeType = 0;
  Tgob* oldGob = nullptr;      // the object as it was; held by the tool
  int32_t uid = 0;
  int32_t index = -1;
  int32_t oldIndex = -1;
  bool implemented = false;

  void clear() {
    newXY.clear();
    changeType = 0;
    index = -1;
  }
};

class TgobChangeList : public TqvObject {
public:
  const char* className() const override { return "TgobChangeList"; }
  const char* unitName() const override { return "r_Dra"; }
  int32_t flags = 0;
  int add() {
    a_.push_back(std::make_unique<TgobChange>());
    return static_cast<int>(a_.size()) - 1;
  }
  TgobChange& getItem(int index) const { return *a_.at(static_cast<size_t>(index)); }
  int getcount() const { return static_cast<int>(a_.size()); }
  int count() const { return getcount(); }
  void clear() { a_.clear(); }

private:
  std::vector<std::unique_ptr<TgobChange>> a_;
};
