// The column schema of every table the program reads, writes or shows: a list of column
// definitions with name, data type, display name, units, default, decimal places, width and
// pick list, events when columns come, go or swap, and a one-line text form per column by
// which drawing files keep their columns in the ini section "columns".
#pragma once
#include "services/r_base.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

class TStringList;
class TQVini;
class Tcolumns;

class Tcolumn : public TObject {
public:
  Tcolumn();
  ~Tcolumn() override;
  const char* className() const override { return "Tcolumn"; }
  const char* unitName() const override { return "r_Data"; }
  Tcolumn(const Tcolumn&) = delete;
  Tcolumn& operator=(const Tcolumn&) = delete;

  int32_t fttype = 1;
  std::string fdisplay;
  intptr_t tag = 0;            // free for the owner of the schema
  int32_t rawIndex = 0;        // position of the column in its source
  Tcolumns* columns = nullptr; // the schema that made the column; not owned
  bool isLink = false;
  bool hidden = false;
  std::string name = "new";
  std::string value;
  std::string unitname;
  std::string Default;         // the default value as text
  int32_t decplaces = 2;
  int32_t width = 10;
  int32_t dbfwidth = 0;
  bool multiline = false;
  bool isIndexed = false;
  bool readOnly = false;
  bool customWidth = false;
  std::string pickListName;
  TStringList* pickList = nullptr;   // shared by copies; not owned

  int32_t datatype() const { return fttype; }
  void setdatatype(int32_t v) { settype(v); }
  // the display name, or the name when none is set
  std::string getdisplay() const { return fdisplay.empty() ? name : fdisplay; }
  std::string displayname() const { return getdisplay(); }

  void clear();
  // the type with its own default text and display width
  void settype(int32_t value);
  void assign(const Tcolumn& source);
};

class Tcolumns : public TObject {
public:
  static constexpr int maxColumns = 250;

  Tcolumns();
  ~Tcolumns() override;
  const char* className() const override { return "Tcolumns"; }
  const char* unitName() const override { return "r_Data"; }
  Tcolumns(const Tcolumns&) = delete;
  Tcolumns& operator=(const Tcolumns&) = delete;

private:
  struct Slot {
    Tcolumn* col = nullptr;
    std::unique_ptr<Tcolumn> owned;
  };
  std::unique_ptr<TStringList> flist;   // the names, rebuilt by getnames
  std::vector<Slot> a;

public:
  int32_t fileType = 0;
  TNotifyEvent onInsert, onDelete, onSwap;   // sender: the schema
  int32_t changedcolumn = 0;
  int32_t swapcolumn = 0;
  // true: the schema frees the columns handed to it. Columns it makes itself are always
  // freed by it, so that none is left without an owner.
  bool ownsColumns = true;
  std::string setname;
  int32_t setIndex = 0;

  int getcount() const { return static_cast<int>(a.size()); }
  int count() const { return getcount(); }
  // a value above 250 empties the schema; no event
  void setcount(int value);
  void clear() { setcount(0); }
  Tcolumn* getitem(int index) const { return a[static_cast<size_t>(index)].col; }
  Tcolumn* item(int index) const { return getitem(index); }
  std::string getName(int index) const { return getitem(index)->name; }
  std::string name(int index) const { return getName(index); }
  // the names, each with its type code as the item's number
  TStringList& getnames();
  TStringList& columnNames() { return getnames(); }

  int indexOf(const Tcolumn* column) const;
  // without regard to the case of A to Z
  int indexOf(const std::string& name) const;
  Tcolumn* findOrAdd(const std::string& name, int dataType);
  Tcolumn* findOnTag(intptr_t tag) const;

  Tcolumn* Insert(int index, int dataType);
  Tcolumn* Add(int dataType) { return Insert(getcount(), dataType); }
  Tcolumn* Add() { return Insert(getcount(), 1); }
  Tcolumn* Add(int dataType, const std::string& name);
  // a column built from its text form; no event
  Tcolumn* Add(const std::string& columnDef);
  // hands a column to the schema; no event
  int Add(Tcolumn* column);
  void Delete(int index);
  void Swap(int a, int b);
  void assign(const Tcolumns& source);
  bool sameNames(const Tcolumns& source) const;
  void Merge(const Tcolumns& c);
  static int DBFtype(int ftType);

  std::string columnDef(int index) const;
  void savetoList(TStringList& list) const;
  void LoadFromList(const TStringList* list);
  void saveToIni(TQVini& ini) const;
  void loadFromIni(TQVini& ini);

private:
  Tcolumn* makeColumn();
};
