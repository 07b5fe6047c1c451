// Named lists of values that a table cell offers when edited. The program makes no manager:
// the global stays empty, and its users offer no pick lists when it is.
#pragma once
#include "platform/p_strings.h"
#include "services/r_base.h"

#include <memory>
#include <string>
#include <vector>

class TpickListMan : public TObject {
public:
  TpickListMan();
  ~TpickListMan() override;
  const char* className() const override { return "TpickListMan"; }
  const char* unitName() const override { return "r_PickList"; }
  TpickListMan(const TpickListMan&) = delete;
  TpickListMan& operator=(const TpickListMan&) = delete;

  // the names of the lists, sorted without regard to case; each name's object is its value
  // list (a Tvalues), owned here
  TStringList a;
  std::string fname;
  bool changed = false;
  int currentItem = 0;

  int getcount() const;
  int count() const { return getcount(); }
  TStringList* getitem(int index) const;
  TStringList* items(int index) const { return getitem(index); }
  // the auto flag of a list ("auto" itself is a word of the language); a position outside
  // the lists raises std::out_of_range, as the item access does
  bool getAuto(int index) const;
  void setAuto(int index, bool value);
  const std::string& name() const { return fname; }
  void setName(const std::string& value) { fname = value; }
  int find(const std::string& name) const;
  int findOrAdd(const std::string& name);
  void addItems(const std::string& picklist, const TStringList& items);
  bool stillValid(const TStringList* list) const;
  std::string listName(const TStringList* list) const;
  void UpdateList(TStringList& list, const std::string& value);

private:
  // a value list with its auto flag: a value typed into a cell that uses the list joins it
  struct Tvalues {
    TStringList list;
    bool autoAdd = true;
  };
  Tvalues* values(int index) const;
};

// empty for the life of the program unless something makes one
extern std::unique_ptr<TpickListMan> pickListMan;
