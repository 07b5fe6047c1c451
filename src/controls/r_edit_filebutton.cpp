/*
 * Turns a click into a file name or a special choice for the owner of the button. A click builds a
 * menu of custom entries, browsing, live-layer entries and recent files, or goes straight to the
 * file dialog when buildMenu returns false. Each entry carries an id that choose translates into
 * fid and fname before onResult runs, so the ids given in buildMenu and the ranges tested in
 * choose must change together. The recent files come from a store shared between users and keyed
 * by group.
 */
#include "controls/r_edit_filebutton.h"

#include "controls/r_edit_filedlg.h"
#include "controls/r_edit_menu.h"
#include "platform/p_files.h"
#include "platform/p_strings.h"
#include "services/r_File.h"

bool livelayerpresent = false;

TopenFileButton::TopenFileButton(TWinControl* aowner, const std::bitset<256>& filter, int32_t defaultType,
                                 const std::string& grp)
    : TQVbutton(aowner), group(grp), customList(std::make_unique<TStringList>()) {
  option = 7;
  setF(filter);
  // A default type outside 0 to 255, or one the filter lacks, becomes 0. The range is tested first
  // because test throws on an index past the end.
  defaultext = defaultType >= 0 && defaultType < 256 && filter.test(static_cast<size_t>(defaultType)) ? defaultType : 0;
  // buildMenu uses the store without a null test, so it must exist before the first click.
  if (!recent) recent = std::make_unique<Trecent>();
}

TopenFileButton::~TopenFileButton() = default;

void TopenFileButton::setF(const std::bitset<256>& filter) {
  ffilter = filter;
  std::string list;
  for (int code = 0; code < 256; ++code)
    if (filter.test(static_cast<size_t>(code))) list += (list.empty() ? "" : ",") + Tos::getEXT(code);
  filtercap = "(" + list + ")";
  hint = os->wd("general", issave ? "Save" : "Open") + ": " + list;
  showHint = true;
  onClick = [this](TObject* s) { doClick3(s); };
}

// Takes a comma-separated list such as "txt,png". An item without a dot gets "x." in front so that
// it reads as a file name, and the first item recognised becomes the default type. Empty items are
// skipped; if no item is recognised, the filter ends up empty and the default type stays as it
// was.
void TopenFileButton::setFilter(const std::string& text) {
  std::bitset<256> f;
  bool first = true;
  size_t start = 0;
  while (start <= text.size()) {
    size_t comma = text.find(',', start);
    std::string item = text.substr(start, comma == std::string::npos ? std::string::npos : comma - start);
    if (!item.empty()) {
      int code = Tos::getFileType(item.find('.') == std::string::npos ? "x." + item : item);
      if (code >= 0 && code < 256) {
        f.set(static_cast<size_t>(code));
        if (first) defaultext = code;
        first = false;
      }
    }
    if (comma == std::string::npos) break;
    start = comma + 1;
  }
  setF(f);
}

// A leading dot puts the entry under the latest top-level one, and lastTop moves only for
// top-level entries, so several dotted texts in a row share one parent. A text "a|b" is shown as
// "a  [b]", while the hint keeps "a|b", because choose takes the file name from the hint.
TmenuItem3* TopenFileButton::addmenu(TmenuItem3& root, TmenuItem3*& lastTop, const std::string& text, intptr_t id) {
  bool sub = !text.empty() && text[0] == '.' && lastTop;
  std::string t = sub ? text.substr(1) : text;
  std::string cap = t;
  if (size_t bar = t.find('|'); bar != std::string::npos) cap = t.substr(0, bar) + "  [" + t.substr(bar + 1) + "]";
  std::string shown;
  for (char ch : cap) shown += ch == '&' ? std::string("&&&") : std::string(1, ch);
  TmenuItem3* e = sub ? lastTop->add(shown, id) : root.add(shown, id);
  e->hint = t;
  if (!sub) lastTop = e;
  return e;
}

bool TopenFileButton::buildMenu(TmenuItem3& root) {
  root.clear();
  // the store's list is shared: copy what still exists
  std::vector<std::string> files;
  TStringList& stored = recent->getGroup(group);
  // A stored entry may carry more text after a '|'; only the part before it is a path that can be
  // tested.
  for (int i = 0; i < stored.count(); ++i)
    if (fileExists(stored[i].substr(0, stored[i].find('|')))) files.push_back(stored[i]);
  TmenuItem3* lastTop = nullptr;
  // The object slot of a custom entry holds a small number, not a pointer to follow: 5 gives id
  // 305, and choose turns that back into 5. Numbers above 9700 would pass the upper limit there.
  for (int i = 0; i < customList->count(); ++i)
    addmenu(root, lastTop, (*customList)[i], reinterpret_cast<intptr_t>(customList->objects(i)) + 300);
  TmenuItem3* b = root.add(os->wd("layers", "Browse"), 3);
  b->backcolour = clWhite;
  b->prompt = filtercap;
  b->hint = filtercap;
  // Browse is added without addmenu, so lastTop is moved by hand; otherwise a dotted text after it
  // would land under a custom entry.
  lastTop = b;
  if (withclear) addmenu(root, lastTop, os->wd("general", "clear"), 1);
  if (withlive) {
    TmenuItem3* last = nullptr;
    if (issave) {
      last = addmenu(root, lastTop, os->wd("general", "Save as live layer"), 5);
      if (withLiveAppend) last = addmenu(root, lastTop, os->wd("general", "Add to live layer"), 8);
    } else {
      last = addmenu(root, lastTop, os->wd("general", "Load from live layer"), 4);
    }
    last->enabled = livelayerpresent;
    if (withSelect && livelayerpresent)
      addmenu(root, lastTop,
              os->wd("general", issave ? "Save as live layer selection" : "Load from live layer selection"), 9);
  }
  bool offered = false;
  for (int n = 0; n < static_cast<int>(files.size()) && n < 12; ++n) {
    const std::string& f = files[static_cast<size_t>(n)];
    int code = Tos::getFileType(f.substr(0, f.find('|')));
    // Type 255 in the filter lets every file through. With asData, an entry with a '|' part passes
    // whatever its type.
    bool ok = (code >= 0 && code < 256 && ffilter.test(static_cast<size_t>(code))) || ffilter.test(255) ||
              (asData && f.find('|') != std::string::npos);
    if (!ok) continue;
    // The separator is added only once a file qualifies, so the menu never ends in a bare line.
    if (!offered) addmenu(root, lastTop, "-", 0);
    offered = true;
    addmenu(root, lastTop, f, 100 + n);
  }
  return offered || withclear || customList->count() > 0;
}

// Serves two kinds of sender: a menu entry goes straight to choose, anything else counts as a
// click on the button.
void TopenFileButton::doClick3(TObject* sender) {
  if (auto* entry = dynamic_cast<TmenuItem3*>(sender)) {
    choose(entry);
    return;
  }
  fcount = 0;
  if (onPreClick) onPreClick(this);
  Application.setScreenCursor(crHourGlass);
  TmenuItem3 root;
  bool withMenu = buildMenu(root);
  Application.setScreenCursor(crDefault);
  if (!withMenu) {
    if (browse()) {
      recent->addMultifile(group, fmultiname);
      if (onResult) onResult(this);
    }
    return;
  }
  TpopUpMenu3 pm(this);
  TPoint at = rightmenu ? clientToScreen(TPoint{width(), 0}) : clientToScreen(TPoint{0, height()});
  // The chosen entry is used while root, a local, is still alive; choose must not keep the
  // pointer.
  if (pm.PopUp(at.x, at.y, &root) && pm.selected()) choose(pm.selected());
  else if (onAbort) onAbort(this);
}

void TopenFileButton::choose(TmenuItem3* entry) {
  fid = static_cast<int32_t>(entry->id);
  if (fid == 9) {
    fname = "select";
    if (onResult) onResult(this);
  } else if (fid >= 300 && fid <= 10000) {
    fname = entry->hint;
    fid -= 300;
    // Custom numbers can equal the built-in ids, so isCustom tells them apart, but only while
    // onResult runs.
    isCustom = true;
    if (onResult) onResult(this);
    isCustom = false;
  } else if (fid == 3) {
    if (browse()) {
      if (!asData && !fname.empty()) recent->add(group, fname);
      if (onResult) onResult(this);
    } else if (onAbort) {
      onAbort(this);
    }
  } else if (fid == 4 || fid == 5 || fid == 8) {
    if (!withlive) return;
    fname = fid == 8 ? "live append" : "live";
    if (onResult) onResult(this);
  } else {
    fname = fid == 1 ? std::string() : entry->hint;
    // Recent files have ids from 100 up, and all of them are reported as 2; the name tells which
    // one was taken. Clearing fmultiname makes asList fall back on fname.
    if (fid > 99) fid = 2;
    fmultiname.clear();
    if (!asData && !fname.empty()) recent->add(group, fname);
    if (onResult) onResult(this);
  }
}

bool TopenFileButton::browse() {
  if (onPreBrowse) onPreBrowse(this);
  if (onBrowse) {
    // A handler in onBrowse replaces the dialog and must set pendingResult itself. The reset means
    // that a handler which leaves it alone counts as a cancel.
    pendingResult = false;
    Application.processMessages();
    onBrowse(this);
    return pendingResult;
  }
  TwinFilePicker p;
  p.filter = ffilter;
  p.defaultext = defaultext;
  p.multiselect = multiselect;
  p.butwin = this;
  bool ok = issave ? p.save(group) : p.open(group);
  if (ok) {
    fname = p.fname;
    fmultiname = p.fmulti;
    fcount = p.flist->count();
  }
  return ok;
}

// Splits a multiple choice into folder and names: "F|a.png|b.png" gives folder "F" and two names.
// The first '|' is at 1 and the next at 7, so the first name is 7 - 1 - 1 = 5 characters long.
// Without a multiple choice, fname supplies the folder and the single name.
int TopenFileButton::asList(std::string& folder, TStringList& list) const {
  list.clear();
  std::string m = fmultiname.empty() ? fname : fmultiname;
  if (fmultiname.empty()) {
    folder = extractFilePath(fname);
    if (!fname.empty()) list.add(extractFileName(fname));
    return list.count();
  }
  size_t bar = m.find('|');
  folder = m.substr(0, bar);
  while (bar != std::string::npos) {
    size_t next = m.find('|', bar + 1);
    list.add(m.substr(bar + 1, next == std::string::npos ? std::string::npos : next - bar - 1));
    bar = next;
  }
  return list.count();
}

TsaveFileButton::TsaveFileButton(TWinControl* aowner, const std::bitset<256>& filter, int32_t defaultType,
                                 const std::string& grp)
    : TopenFileButton(aowner, filter, defaultType, grp) {
  issave = true;
  option = 8;
  // The base constructor ran setF while issave was still false, so the hint is built again here to
  // say "Save".
  setF(filter);
}
