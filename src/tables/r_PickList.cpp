/*
 * Keeps sorted names, each with a value list it owns, and hands out bare pointers to those lists,
 * which stillValid and listName recognise by address alone.
 */
#include "tables/r_PickList.h"

#include "platform/p_strings.h"

std::unique_ptr<TpickListMan> pickListMan;

TpickListMan::TpickListMan() { a.setSorted(true); }

TpickListMan::~TpickListMan() {
  // The names hold their lists as plain object pointers, so the lists must be freed here.
  for (int i = 0; i < a.count(); ++i) delete static_cast<Tvalues*>(a.objects(i));
}

int TpickListMan::getcount() const { return a.count(); }

// a position outside the names raises the string list's index error, as any list index does
TpickListMan::Tvalues* TpickListMan::values(int index) const {
  return static_cast<Tvalues*>(a.objects(index));
}

TStringList* TpickListMan::getitem(int index) const { return &values(index)->list; }

bool TpickListMan::getAuto(int index) const { return values(index)->autoAdd; }

void TpickListMan::setAuto(int index, bool value) { values(index)->autoAdd = value; }

int TpickListMan::find(const std::string& name) const { return a.indexOf(name); }

int TpickListMan::findOrAdd(const std::string& name) {
  int i = find(name);
  if (i >= 0) return i;
  i = a.add(name, new Tvalues);
  // The name goes in at its sorted place and shifts those after it, so a remembered position no
  // longer holds.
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
  // The pointer is compared and not followed, so a list already gone may be asked about.
  for (int i = 0; i < getcount(); ++i)
    if (getitem(i) == list) return true;
  return false;
}

std::string TpickListMan::listName(const TStringList* list) const {
  for (int i = 0; i < getcount(); ++i)
    if (getitem(i) == list) return a[i];
  return std::string();
}

void TpickListMan::UpdateList(TStringList& list, const std::string& value) {
  // A value already present leaves the order and the changed flag alone.
  if (list.indexOf(value) >= 0) return;
  list.add(value);
  list.sort();
  changed = true;
}
