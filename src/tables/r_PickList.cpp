#include "tables/r_PickList.h"

#include "platform/p_strings.h"

std::unique_ptr<TpickListMan> pickListMan;

TpickListMan::TpickListMan() { a.setSorted(true); }

TpickListMan::~TpickListMan() {
  for (int i = 0; i < a.count(); ++i) delete static_cast<Tvalues*>(a.objects(i));
}

int TpickListMan::getcount() const { return a.count(); }

TpickListMan::Tvalues* TpickListMan::values(int index) const {
  return index >= 0 && index < getcount() ? static_cast<Tvalues*>(a.objects(index)) : nullptr;
}

TStringList* TpickListMan::getitem(int index) const {
  Tvalues* v = values(index);
  return v ? &v->list : nullptr;
}

bool TpickListMan::getAuto(int index) const {
  Tvalues* v = values(index);
  return v && v->autoAdd;
}

void TpickListMan::setAuto(int index, bool value) {
  if (Tvalues* v = values(index)) v->autoAdd = value;
}

int TpickListMan::find(const std::string& name) const { return a.indexOf(name); }

int TpickListMan::findOrAdd(const std::string& name) {
  int i = find(name);
  if (i >= 0) return i;
  i = a.add(name, new Tvalues);
  currentItem = -1;
  changed = true;
  return i;
}

void TpickListMan::addItems(const std::string& picklist, const TStringList& items) {
  if (items.empty()) return;
  TStringList& list = *getitem(findOrAdd(picklist));
  for (int i = 0; i < items.count(); ++i)
    if (list.indexOf(items[i]) < 0) list.add(items[i]);
  changed = true;
}

bool TpickListMan::stillValid(const TStringList* list) const {
  if (!list) return false;
  for (int i = 0; i < getcount(); ++i)
    if (getitem(i) == list) return true;
  return false;
}

std::string TpickListMan::listName(const TStringList* list) const {
  for (int i = 0; i < getcount(); ++i)
    if (list && getitem(i) == list) return a[i];
  return std::string();
}

void TpickListMan::UpdateList(TStringList& list, const std::string& value) {
  if (list.indexOf(value) >= 0) return;
  list.add(value);
  list.sort();
  changed = true;
}
