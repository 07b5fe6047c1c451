#include "tables/r_PickList.h"

#include "platform/p_strings.h"

#include <algorithm>

std::unique_ptr<TpickListMan> pickListMan;

TpickListMan::TpickListMan() = default;
TpickListMan::~TpickListMan() = default;

int TpickListMan::getcount() const { return static_cast<int>(a_.size()); }

TStringList* TpickListMan::getitem(int index) const {
  return index >= 0 && index < getcount() ? a_[static_cast<size_t>(index)].values.get() : nullptr;
}

bool TpickListMan::getAuto(int index) const { return index >= 0 && index < getcount() && a_[static_cast<size_t>(index)].autoAdd; }

void TpickListMan::setAuto(int index, bool value) {
  if (index >= 0 && index < getcount()) a_[static_cast<size_t>(index)].autoAdd = value;
}

int TpickListMan::find(const std::string& name) const {
  for (int i = 0; i < getcount(); ++i)
    if (sameText(a_[static_cast<size_t>(i)].name, name)) return i;
  return -1;
}

int TpickListMan::findOrAdd(const std::string& name) {
  int i = find(name);
  if (i >= 0) return i;
  a_.push_back({name, std::make_unique<TStringList>(), true});
  std::stable_sort(a_.begin(), a_.end(), [](const Tlist& x, const Tlist& y) { return compareText(x.name, y.name) < 0; });
  currentItem = -1;
  return find(name);
}

void TpickListMan::addItems(const std::string& picklist, const TStringList& items) {
  if (items.empty()) return;
  TStringList& list = *getitem(findOrAdd(picklist));
  for (int i = 0; i < items.count(); ++i)
    if (list.indexOf(items[i]) < 0) list.add(items[i]);
  changed = true;
}

bool TpickListMan::stillValid(const TStringList* list) const {
  return list && std::any_of(a_.begin(), a_.end(), [&](const Tlist& l) { return l.values.get() == list; });
}

std::string TpickListMan::listName(const TStringList* list) const {
  for (const auto& l : a_)
    if (l.values.get() == list) return l.name;
  return std::string();
}

void TpickListMan::UpdateList(TStringList& list, const std::string& value) {
  if (list.indexOf(value) >= 0) return;
  list.add(value);
  list.sort();
  changed = true;
}
