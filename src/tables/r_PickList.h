// Named lists of values that a table cell offers when edited. The program makes no manager:
// the global stays empty, and its users offer no pick lists when it is.
#pragma once
#include "services/r_base.h"

#include <memory>
#include <string>
#include <vector>

class TStringList;

class TpickListMan : public TObject {
public:
  TpickListMan();
  ~TpickListMan() override;
  const char* className() const override { return "TpickListMan"; }
  const char* unitName() const override { return "r_PickList"; }
  TpickListMan(const TpickListMan&) = delete;
  TpickListMan& operator=(const TpickListMan&) = delete;

  std::string fname;
  bool changed = false;
  int currentItem = -1;

  int getcount() const;
  int count() const { return getcount(); }
  TStringList* getitem(int index) const;
  bool getAuto(int index) const;
  void setAuto(int index, bool value);
  int find(const std::string& name) const;
  int findOrAdd(const std::string& name);
  void addItems(const std::string& picklist, const TStringList& items);
  bool stillValid(const TStringList* list) const;
  std::string listName(const TStringList* list) const;
  void UpdateList(TStringList& list, const std::string& value);

private:
  struct Tlist {
    std::string name;
    std::unique_ptr<TStringList> values;
    bool autoAdd = true;
  };
  // kept in name order, letter case ignored
  std::vector<Tlist> a_;
};

// empty for the life of the program unless something makes one
extern std::unique_ptr<TpickListMan> pickListMan;
