// Buttons that choose a file of given types: a click drops the group's recent files that
// still exist beside "Browse", or opens the file dialog at once when there is nothing else
// to offer.
#pragma once
#include "controls/r_edit_button.h"

#include <bitset>
#include <memory>

class TmenuItem3;

extern bool livelayerpresent;

class TopenFileButton : public TQVbutton {
public:
  TopenFileButton(TWinControl* aowner, const std::bitset<256>& filter, int32_t defaultType, const std::string& group);
  ~TopenFileButton() override;
  const char* className() const override { return "TopenFileButton"; }

  int32_t fid = 0;
  std::bitset<256> ffilter;
  std::string filtercap;
  TNotifyEvent onResult, onPreClick, onPreBrowse, onBrowse, onAbort;
  std::string fname;
  std::string fmultiname;
  int32_t fcount = 0;
  int32_t defaultext = 0;
  bool issave = false;
  bool asData = false;
  bool withlive = false, withLiveAppend = false, withSelect = false;
  bool withclear = false;
  bool pendingResult = false;
  bool rightmenu = false;
  bool multiselect = false;
  std::string group;
  bool isCustom = false;
  std::unique_ptr<TStringList> customList;

  int32_t resultID() const { return fid; }
  const std::bitset<256>& filter() const { return ffilter; }
  const std::string& filename() const { return fname; }
  const std::string& multiname() const { return fmultiname; }
  int32_t count() const { return fcount; }
  void setF(const std::bitset<256>& filter);
  void setFilter(const std::string& text);
  void click() { doClick3(this); }
  bool browse();
  int asList(std::string& folder, TStringList& list) const;
  // fills the menu a click drops; false when it offers nothing but browsing
  bool buildMenu(TmenuItem3& root);
  // the choice of one entry of that menu
  void choose(TmenuItem3* entry);

protected:
  void doClick3(TObject* sender);

private:
  TmenuItem3* addmenu(TmenuItem3& root, TmenuItem3*& lastTop, const std::string& text, intptr_t id);
};

class TsaveFileButton : public TopenFileButton {
public:
  TsaveFileButton(TWinControl* aowner, const std::bitset<256>& filter, int32_t defaultType, const std::string& group);
  const char* className() const override { return "TsaveFileButton"; }
};
