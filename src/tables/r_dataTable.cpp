#include "tables/r_dataTable.h"

#include "platform/p_locale.h"

#include "controls/r_edit_button.h"
#include "controls/r_edit_filedlg.h"
#include "controls/r_edit_input.h"
#include "controls/r_edit_list.h"
#include "controls/r_edit_menu.h"
#include "controls/r_edit_pick.h"
#include "controls/r_edit_pickers.h"
#include "controls/r_edit_quick.h"
#include "platform/p_files.h"
#include "platform/p_strings.h"
#include "raster/r_Font.h"
#include "services/r_Data.h"
#include "services/r_File.h"
#include "tables/r_PickList.h"
#include "tables/r_Table2.h"
#include "tables/r_attEdit.h"
#include "tables/r_dataBase.h"
#include "tables/r_dataLink.h"
#include "vector/r_Dra.h"

#include <algorithm>
#include <cmath>
#include <exception>

namespace {
int gp(int v) { return os ? os->gp(v) : v; }
std::string wd(const std::string& group, const std::string& term) { return os ? os->wd(group, term) : term; }

struct PseudoKey {
  const char* key;
  int code;
};
// the pseudo-columns of drawn objects, in the order the panel shows them
constexpr PseudoKey pseudoKeys[] = {{"QV:obtype", -3},  {"QV:id", -4},       {"QV:style", -2},
                                    {"QV:stylename", -16}, {"QV:caption", -10}, {"QV:hectares", -8},
                                    {"QV:acres", -9},   {"QV:area", -5},     {"QV:length", -6}};

std::string keyOfCode(int code) {
  for (const PseudoKey& k : pseudoKeys)
    if (k.code == code) return k.key;
  return std::string();
}

std::string firstWord(const std::string& s) {
  std::string t = Tos::Trim(s);
  size_t b = t.find(' ');
  return b == std::string::npos ? t : t.substr(0, b);
}

bool isPseudo(const Tcolumn* c) { return c && c->columns && c->columns->setIndex < 0; }

// the corner menu's entry that writes the linked outside table back to its file
constexpr int32_t cmdUpdateExternal = 1001;
}  // namespace

// ---------------------------------------------------------------- helpers

void columnStatistics(const std::vector<double>& v, TStringList& lines) {
  lines.clear();
  size_t n = v.size();
  lines.add("records=" + std::to_string(n));
  // with no number there is nothing to sum up; a mean of nothing is no number
  if (n == 0) return;
  double total = 0, mn = v[0], mx = v[0];
  for (double d : v) {
    total += d;
    mn = std::min(mn, d);
    mx = std::max(mx, d);
  }
  double mean = total / static_cast<double>(n);
  double sq = 0;
  for (double d : v) sq += (d - mean) * (d - mean);
  double sd = std::sqrt(sq / static_cast<double>(n));
  lines.add("total=" + Tos::DoubleToStringUK(5, total));
  lines.add("min value=" + Tos::DoubleToStringUK(5, mn));
  lines.add("max value=" + Tos::DoubleToStringUK(5, mx));
  lines.add("mean value=" + Tos::DoubleToStringUK(5, mean));
  lines.add("standard deviation=" + Tos::DoubleToStringUK(5, sd));
}

void uniqueTexts(const std::vector<std::string>& texts, TStringList& out) {
  out.clear();
  std::vector<std::string> given;
  for (const std::string& t : texts)
    if (!t.empty()) given.push_back(t);
  // without regard to case for every letter, accented capitals included, the first given kept
  for (size_t i : distinctByLocale(given)) out.add(given[i]);
}

// ---------------------------------------------------------------- TdataTable

TdataTable::TdataTable(TWinControl* owner) : TQVcontrol(owner) {
  fgroup = "data options";
  withMenu = withDRAcolumns = withStylename = true;
  getRecent();
  noDataStr = wd("data", "no data");
  fmenulist = std::make_unique<TStringList>();
  visColumns = std::make_unique<Tcolumns>();
  visColumns->ownsColumns = false;
  allColumns = std::make_unique<Tcolumns>();
  allColumns->ownsColumns = false;
  tb = std::make_unique<TQVstrTable>(this);
  TQVgrid* gr = tb->g.get();
  gr->onNeedRow = [](TObject*) {};
  gr->onNeedValue = [this](TObject* s) { doNeedCol(s); };
  gr->onRequestNewRow = [this](TObject* s) { doRequestNewRow(s); };
  gr->onEdited = [this](TObject* s) { doEdited(s); };
  tb->setWithEdit(true);
  tb->setWithFilter(true);
  tb->fwithPick = true;
  tb->onCommand = [this](TObject* s) { doCommand(s); };
  tb->colList->onMenu = [this](TObject* s) { doClick(s); };
  fdata = std::make_unique<Tdata>();
  ffilter = std::make_unique<TdataFilter>();
  menuBut = std::make_unique<Tbutton>(this);
  menuBut->option = 32;
  menuBut->setCaption("Menu");
  onResize = [this](TWinControl*) { layout(); };
}

TdataTable::~TdataTable() {
  log("data table destroy");
  writeBack();
  if (fdata) fdata->setFilter(nullptr);
  if (tb) tb->setRows(-1);
  tb.reset();
  pL.reset();
  ffilter.reset();
  fdata.reset();
  log("data table destroy end");
}

TQVgrid* TdataTable::grid() const { return tb->g.get(); }

void TdataTable::writeBack() {
  if (fdata && fdata->changed()) fdata->updateOriginal();
}

void TdataTable::layout() {
  int strip = (withMenu || withStatus) ? gp(20) : 0;
  tb->setBounds(-1, strip, width() + 1, std::max(1, height() - strip));
  menuBut->setVisible(withMenu);
  if (withMenu) menuBut->setBounds(gp(2), gp(2), menuBut->width(), gp(16));
}

void TdataTable::paint(TCanvas& canvas) {
  TQVcontrol::paint(canvas);
  int strip = (withMenu || withStatus) ? gp(20) : 0;
  canvas.brush.style = TBrushStyle::bsSolid;
  canvas.brush.color = dlgColour;
  canvas.fillRect(TRect{0, 0, width(), strip});
  if (withStatus && !fname.empty() && fontman) {
    canvas.font.color = clBlue;
    setFontSize(canvas.font, os ? os->fontsize(11.0) : 9);
    std::string s = fname + (ftable.empty() ? std::string() : "  (" + ftable + ")");
    int x = withMenu ? menuBut->left() + menuBut->width() + gp(8) : menuBut->left();
    fontman->VCentredText(canvas, x, s, 0, strip);
  }
}

void TdataTable::setLink(TdataLinkLite* link) {
  fLink = link;
  attachLinkToFilter();
  settable(ftable);
}

bool TdataTable::isLinked(const Tcolumn* c) const {
  return c && c->columns && c->columns->setIndex >= 1 && fLink && fLink->data && c->columns == fLink->data->columns();
}

int32_t TdataTable::linkedRow(int32_t rawRow) {
  if (!fLink || !fLink->data || rawRow < 0) return -1;
  if (ftype == dkObjects) {
    Tgob* o = fg ? fg->getItem(rawRow) : nullptr;
    return o ? fLink->rowOf(*o) : -1;
  }
  if (fLink->serialOrder()) return rawRow;
  // a table's rows are joined by the value of its column of the key's name
  Tcolumns* cols = fdata->columns();
  int key = -1;
  for (int i = 0; cols && i < cols->count(); ++i)
    if (sameText(cols->getName(i), fLink->internalField())) key = i;
  return key < 0 ? -1 : fLink->rowOfId(fdata->getRawItem(key, rawRow));
}

void TdataTable::attachLinkToFilter() {
  bool linked = fLink && fLink->data;
  ffilter->linked = linked ? fLink->data.get() : nullptr;
  if (linked) ffilter->linkedRow = [this](int32_t r) { return linkedRow(r); };
  else ffilter->linkedRow = nullptr;
}

std::string TdataTable::cellText(Tcolumn* c, int32_t a, int32_t displayedRow) {
  if (!isLinked(c)) return fdata->getitem(a, displayedRow);
  return fLink->getValue(linkedRow(fdata->trueRow(displayedRow)), a);
}

void TdataTable::updateExternal() {
  if (!fLink || !fLink->data) return;
  // done only when the outside file took the rows: a write that failed must not look done
  if (fLink->data->updateOriginal()) done();
}

void TdataTable::setg(TgobArray* list) {
  writeBack();
  fname.clear();
  ftype = dkObjects;
  fg = list;
  fdata->setg(list);
  log("setg c");
  settable("");
  log("setg d");
}

// Before another file opens: the edits in hand written back and the grid emptied. The value
// is the file, then after a '|' the table; the file becomes the name, the table is answered.
std::string TdataTable::beginOpen(const std::string& value) {
  writeBack();
  tb->setRows(0);
  std::string rest = value;
  fname = Tos::GetnextEx(rest, '|', false);
  // the list handed over before is the caller's, who may change or free it: nothing of the
  // file opened now (a drawing file's objects included) may be read from it
  fg = nullptr;
  return rest;
}

void TdataTable::setname(const std::string& value) {
  std::string rest = beginOpen(value);
  fdata->setname(fname);
  ftype = fdata->filetype();
  if (!rest.empty() || ftype == dkObjects || ftype == dkDbase || ftype == dkCsv) settable(rest);
}

void TdataTable::setSqlite(const std::string& value) {
  std::string rest = beginOpen(value);
  ftype = dkSqlite;
  fdata->sqlLiteOpen(fname);
  if (!rest.empty()) settable(rest);
}

void TdataTable::refreshRows() {
  setname(fname);
  settable(ftable);
}

void TdataTable::redraw() { grid()->redraw(); }
void TdataTable::reenter() { tb->reenter(); }

void TdataTable::setGroup(const std::string& value) {
  fgroup = value == "live" ? std::string("data options") : value;
  RefreshColList();
}

void TdataTable::settable(const std::string& name) {
  log("setTable " + fname + " " + name);
  ftable = name;
  // A sheet that cannot be read raises once the model has dropped the sheet shown before,
  // whose columns the grid still holds: the table is shown again as it now stands (no
  // columns, no rows) and only then does the failure go on to be reported.
  std::exception_ptr failed;
  try {
    fdata->setTable(name);
  } catch (...) {
    failed = std::current_exception();
  }
  log("setTable a");
  RefreshColList();
  log("setTable b");
  ffilter->setData(fdata.get());
  fdata->setFilter(ffilter.get());
  attachLinkToFilter();
  log("setTable c");
  bool editing = tb->fwithEditing;
  tb->setWithRowNew(editing && (ftype == dkDbase || ftype == dkCsv || ftype == dkSqlite));
  tb->setWithRowDelete(editing && (ftype == dkObjects || ftype == dkDbase || ftype == dkCsv || ftype == dkSqlite));
  log("setTable d");
  tb->setCols(visColumns.get());
  tb->setRows(fdata->records());
  log("setTable e");
  grid()->wantDelay = ftype != dkObjects;
  if (ftype == dkObjects) grid()->redraw();
  else grid()->doRedraw();
  invalidate(TRect{0, 0, width(), gp(20)});
  log("setTable f");
  if (failed) std::rethrow_exception(failed);
}

void TdataTable::RefreshColList() {
  try {
    visColumns->clear();
    allColumns->clear();
    pseudo_.clear();
    Trecent& rec = getRecent();
    Tcolumns* model = fdata->columns();
    std::string setName = model ? model->setname : std::string();
    bool dataFirst = rec.ColVisible(fieldOptions, setName, "QV:datafirst");
    // an unnamed set (the attribute columns of an object list) has no saved settings of its
    // own: the settings store would read it as the default object columns
    if (model && (!setName.empty() || fieldOptions)) rec.getcolumns(fieldOptions, setName, *model);
    std::string font = os && !os->fontname().empty() ? os->fontname() : std::string("Arial");
    int fsize = os ? os->fontsize() : 8;
    auto addData = [&] {
      if (!model) return;
      for (int i = 0; i < model->count(); ++i) {
        Tcolumn* c = model->getitem(i);
        if (pickListMan && !c->pickListName.empty()) {
          int k = pickListMan->find(c->pickListName);
          c->pickList = k >= 0 ? pickListMan->getitem(k) : nullptr;
        }
        allColumns->Add(c);
        if (c->hidden) continue;
        visColumns->Add(c);
        c->tag = i;
        int tw = fontman ? fontman->TextWidth(font, fsize, c->name) + 6 : 60;
        if (c->width < tw || !c->customWidth) c->width = tw;
      }
    };
    if (dataFirst) addData();
    // the pseudo-columns are read from the list handed over (`setg`); a drawing file opened
    // by name comes without one
    if (ftype == dkObjects && fg) {
      Tcolumns& defaults = rec.getDefaultCols();
      for (const PseudoKey& k : pseudoKeys) {
        Tcolumn* d = defaults.findOnTag(k.code);
        if (!d) continue;
        auto c = std::make_unique<Tcolumn>();
        c->assign(*d);
        c->columns = &defaults;
        c->tag = k.code;
        c->decplaces = k.code == -8 || k.code == -9 ? fg->HaDecPlaces
                       : k.code == -6               ? fg->linearDecPlaces
                       : k.code == -5               ? fg->areaDecPlaces
                                                    : 2;
        c->hidden = !rec.ColVisible(fieldOptions, fgroup, k.key);
        if (k.code == -10) c->multiline = true;
        allColumns->Add(c.get());
        if (!c->hidden) visColumns->Add(c.get());
        pseudo_.push_back(std::move(c));
      }
    }
    if (!dataFirst) addData();
    colVisible.clear();
    for (int i = 0; i < allColumns->count(); ++i) colVisible.push_back(!allColumns->getitem(i)->hidden);
    Tcolumns* linked = fLink && fLink->data ? fLink->data->columns() : nullptr;
    if (linked && linked->count() > 0) {
      if (ftype == dkObjects && fg && fLink->fserial == false && fLink->internalCol() == -99 && fg->count() > 0)
        fLink->rowOf(*fg->getItem(0));   // looks the objects' key column up by name
      for (int i = 0; i < visColumns->count(); ++i) {
        Tcolumn* v = visColumns->getitem(i);
        v->isLink = !fLink->serialOrder() && !isLinked(v) && v->tag == fLink->internalCol();
      }
      linked->setIndex = 1;
      if (!linked->setname.empty() || fieldOptions) rec.getcolumns(fieldOptions, linked->setname, *linked);
      for (int i = 0; i < linked->count(); ++i) {
        Tcolumn* c = linked->getitem(i);
        if (pickListMan && !c->pickListName.empty()) {
          int k = pickListMan->find(c->pickListName);
          c->pickList = k >= 0 ? pickListMan->getitem(k) : nullptr;
        }
        c->tag = i;
        c->isLink = !fLink->serialOrder() && i == fLink->fexternalcol;
        allColumns->Add(c);
        if (c->hidden) continue;
        visColumns->Add(c);
      }
    }
  } catch (const std::exception&) {
    log("refreshcollist error");
  }
}

void TdataTable::refreshColumns() {
  TQVgrid* gr = grid();
  gr->leave();
  gr->supressRedraw = true;
  gr->savePosition();
  RefreshColList();
  tb->setCols(visColumns.get());
  gr->supressRedraw = false;
  gr->restorePosition();
}

void TdataTable::clearFilters() {
  ffilter->clearFilterAndSelectAll();
  grid()->setFiltered(false);
  settable(ftable);
}

int32_t TdataTable::addressOf(Tcolumn* c) const {
  if (!c) return -1;
  return static_cast<int32_t>(c->tag);
}

void TdataTable::doNeedCol(TObject*) {
  TQVgrid* gr = grid();
  try {
    gr->pendingValue = "x";
    int col = gr->pendingcol, row = gr->pendingrow;
    Tcolumn* c = visColumns->getitem(col);
    // the new-row line and the rows below it are no rows of the table: they keep the "x"
    if (row >= tb->rows()) return;
    int32_t r = fdata->trueRow(row);
    if (isPseudo(c)) {
      Tgob* o = fg ? fg->getItem(r) : nullptr;
      if (!o) return;
      int code = static_cast<int>(c->tag);
      switch (code) {
        case -16:
          if (onNeedStyleName) {
            o->setLastStyleName("");
            onNeedStyleName(o);
            gr->pendingValue = o->lastStyleName();
          }
          break;
        case -10: gr->pendingValue = o->getcaption(); break;
        case -9: gr->pendingValue = os->DoubleToStr(fg->HaDecPlaces, o->getarea() / 4046.86); break;
        case -8: gr->pendingValue = os->DoubleToStr(fg->HaDecPlaces, o->getarea() / 10000); break;
        case -6: gr->pendingValue = os->DoubleToStr(fg->linearDecPlaces, o->getlength()); break;
        case -5: gr->pendingValue = os->DoubleToStr(fg->areaDecPlaces, o->getarea()); break;
        case -4: gr->pendingValue = o->getid(); break;
        case -3: gr->pendingValue = ObTypeStr(o->fobtype); break;
        case -2: gr->pendingValue = std::to_string(o->styleNumber); break;
        default: gr->pendingValue = "z"; break;
      }
    } else if (isLinked(c)) {
      // a row the link does not join shows as no data
      gr->pendingValue = fLink->getValue(linkedRow(r), static_cast<int>(c->tag));
      if (!fLink->found()) {
        gr->pendingValue = noDataStr;
        gr->pendingValid = false;
      }
    } else {
      gr->pendingValue = fdata->getRawItem(static_cast<int>(c->tag), r);
    }
  } catch (const std::exception&) {
    log("doneedcol error");
  }
}

void TdataTable::doEdited(TObject*) {
  TQVgrid* gr = grid();
  int col = gr->pendingcol, row = gr->pendingrow;
  // an edit box left open while a column is deleted closes on the next redraw with the column it
  // was opened in, which may now lie past the end of the shown columns: it is written nowhere
  if (col < 0 || col >= visColumns->count()) return;
  Tcolumn* c = visColumns->getitem(col);
  int32_t a = addressOf(c);
  if (isLinked(c)) {
    if (row >= tb->rows()) return;
    int32_t lr = linkedRow(fdata->trueRow(row));
    if (lr < 0) {
      // nothing to write to: the cell keeps showing what the link reads
      tb->refreshCell(col, row, noDataStr);
    } else {
      fLink->setValue(lr, a, gr->pendingValue);
      const std::string refused = fLink->data->takeRefusedReport();
      if (!refused.empty()) errmsg(refused);
      std::string stored = fLink->getValue(lr, a);
      if (c->fttype == ftDate || c->fttype == ftDateTime) gr->pendingValue = stored;
      else if (stored != gr->pendingValue) tb->refreshCell(col, row, stored);
    }
    if (onLinkedDataChanged) onLinkedDataChanged(this);
    if (onDataChanged) onDataChanged(this);
  } else if (row < tb->rows()) {
    fdata->setitem(a, row, gr->pendingValue);
    // a value the source would not take is said: the edit must not look done
    const std::string refused = fdata->takeRefusedReport();
    if (!refused.empty()) errmsg(refused);
    std::string stored = isPseudo(c) ? gr->pendingValue : fdata->getitem(a, row);
    if (c->fttype == ftDate || c->fttype == ftDateTime) {
      gr->pendingValue = stored;
    } else if (stored != gr->pendingValue) {
      // the source keeps what its column type allows: show that, not what was typed
      tb->refreshCell(col, row, stored);
    }
    if (onDataChanged) onDataChanged(this);
  }
  if (ftype == dkObjects && onNeedStyleName && fg && row < tb->rows()) {
    Tgob* o = fg->getItem(fdata->trueRow(row));
    if (!o) return;
    for (int i = 0; i < visColumns->count(); ++i) {
      Tcolumn* v = visColumns->getitem(i);
      if (!isPseudo(v) || v->tag != -16) continue;
      o->setLastStyleName("");
      onNeedStyleName(o);
      tb->refreshCell(i, row, o->lastStyleName());
    }
  }
}

void TdataTable::doRequestNewRow(TObject*) {
  // an object that the link joins to no row gets a new outside row keyed by its own key
  TQVgrid* gr = grid();
  int row = gr->pendingrow;
  if (row < 0 || row >= tb->rows() || ftype != dkObjects || !fg || !fLink || !fLink->allownewRow()) return;
  if (fLink->serialOrder()) return;
  Tgob* o = fg->getItem(fdata->trueRow(row));
  if (!o || fLink->rowOf(*o) >= 0) return;
  if (fLink->newRow(o->getcol(fLink->internalCol())) >= 0) {
    gr->pendingValid = true;
    if (onLinkedDataChanged) onLinkedDataChanged(this);
  }
}

TStringList& TdataTable::menuItems() {
  fmenulist->clear();
  Tos::addListID(*fmenulist, wd("data", "Load data table"), 40);
  if (fdata->records() > 0) {
    if (ffilter->filtered()) Tos::addListID(*fmenulist, wd("data", "Clear filters"), 21);
    if (fdata->filetype() == dkCsv && fdata->changed())
      Tos::addListID(*fmenulist, wd("data", "Update original data table"), 41);
    Tos::addListID(*fmenulist, wd("data", ffilter->filtered() ? "Save selection as" : "Save as"), 26);
  }
  return *fmenulist;
}

TStringList& TdataTable::recentDatabases() { return getRecent().getGroup("database"); }

TStringList& TdataTable::recentSavedTo() {
  int t = fdata->filetype() == dkXlsx ? dkCsv : fdata->filetype();
  return getRecent().getGroup("data_" + Tos::getEXT(t));
}

void TdataTable::toggleColumn(int index) {
  if (index < 0 || index >= allColumns->count()) return;
  Tcolumn* c = allColumns->getitem(index);
  c->hidden = !c->hidden;
  if (isPseudo(c))
    getRecent().updateCol(fieldOptions, fgroup, !c->hidden, c->width, c->fttype, keyOfCode(static_cast<int>(c->tag)));
  else
    getRecent().updateCol(fieldOptions, *c);
  settable(ftable);
}

void TdataTable::chooseColumns() {
  TPoint p = tb->clientToScreen(TPoint{0, tb->colList->height()});
  pL = std::make_unique<TPopList2>(p.x, p.y);
  pL->caption = wd("data", "Visible columns");
  pL->listBox()->setcheckList(true);
  for (int i = 0; i < allColumns->count(); ++i) {
    std::string name = allColumns->getitem(i)->getdisplay();
    std::replace(name.begin(), name.end(), '|', ' ');
    pL->listBox()->add(name, i);
    pL->listBox()->setSelected(i, !allColumns->getitem(i)->hidden);
  }
  pL->onCheckListClick = [this](TObject*) {
    int i = pL->listBox()->itemIndex();
    if (i >= 0) toggleColumn(pL->listBox()->id(i));
  };
  pL->execute();
  pL.reset();
}

void TdataTable::doClick(TObject* sender) {
  TcolList* strip = tb->colList.get();
  if (sender == strip->root.get()) {
    TmenuItem3* root = strip->root.get();
    if (root->id == 1000) {
      chooseColumns();
      return;
    }
    bool filtered = grid()->filtered();
    if (wantUpdateMenu) {
      if (ftype != dkObjects) root->add(wd("data", "Update original file"), cmdUpdateOriginal);
      if (fLink && fLink->data && fLink->allownewRow())
        root->add(wd("data", "Update external data file"), cmdUpdateExternal);
      root->add(wd("data", filtered ? "Save selection as" : "Save as"), cmdSaveAs);
    }
    root->add(wd("data", "Clear filters"), cmdClearFilters)->enabled = filtered;
    if (ftype == dkObjects && fg)
      root->add(wd("data", "Clear user-defined columns"), cmdClearUserColumns)->enabled = fg->getColumns().count() > 0;
    return;
  }
  intptr_t id = 0;
  if (auto* e = dynamic_cast<Tquickmenuitem*>(sender)) id = e->mi->id;
  else if (auto* mi = dynamic_cast<TmenuItem3*>(sender)) id = mi->id;
  else return;
  switch (id) {
    case cmdClearFilters:
      strip->closeMenu();
      clearFilters();
      break;
    case cmdClearUserColumns:
      strip->closeMenu();
      if (fg) {
        fg->DeleteAllColumns();
        fdata->setg(fg);
        settable(ftable);
      }
      break;
    case cmdSaveAs:
      strip->closeMenu();
      saveAs();
      break;
    case cmdUpdateOriginal:
      strip->closeMenu();
      // the done flash only for a write-back that went through: a failed one is said by the
      // model, and a flash after it would tell the user the file holds the edits
      if (fdata->filename().empty() ? fdata->updateOriginal(fname) : fdata->updateOriginal()) done();
      break;
    case cmdUpdateExternal:
      strip->closeMenu();
      updateExternal();
      break;
    case 1000: chooseColumns(); break;
    default:
      if (id >= 100 && id < 1000) toggleColumn(static_cast<int>(id - 100));
      break;
  }
}

void TdataTable::saveAs() {
  Tpick pick(this);
  TfileTypes types;
  if (ftype == dkObjects) {
    types.set(1);
    types.set(6);
  } else {
    types.set(dkDbase);
    types.set(dkCsv);
    // a workbook's rows may go into a workbook as a new sheet
    if (ftype == dkXlsx) types.set(dkXlsx);
  }
  if (!pick.Save("data", types)) return;
  std::string target = pick.filename();
  bool ok;
  if (ftype == dkXlsx)
    ok = fdata->saveAs(target, ffilter->filtered() ? ffilter->selected() : TiList{});
  else
    ok = ffilter->filtered() ? ffilter->makeExtract(target, ftable) : fdata->saveAs(target);
  // a save that did not go through is said: passed over, it would look done
  if (!ok) errmsg(this, wd("data", "could not save") + " " + target);
}

void TdataTable::statistics(Tcolumn* c, int32_t a) {
  std::vector<double> v;
  int32_t n = fdata->DisplayedRecords();
  for (int32_t i = 0; i < n; ++i) {
    std::string t = cellText(c, a, i);
    if (t.empty()) continue;
    v.push_back(Tos::StrToDoubleUK(firstWord(t)));
  }
  TStringList lines;
  columnStatistics(v, lines);
  Application.setClipboardText(lines.text());
  TRect b = grid()->pendingBox;
  int x = b.left - 1;
  if (Application.screenWidth() < x + 200) x = b.right - 200;
  TpopMessage2 pop;
  pop.showKeyValueList(x, b.bottom - 1, lines);
}

void TdataTable::uniqueValues(Tcolumn* c, int32_t a) {
  std::vector<std::string> texts;
  int32_t n = fdata->DisplayedRecords();
  for (int32_t i = 0; i < n; ++i) texts.push_back(cellText(c, a, i));
  TStringList out;
  uniqueTexts(texts, out);
  std::string s;
  for (int i = 0; i < out.count(); ++i) s += out[i] + "\n";
  Application.setClipboardText(s);
  done();
}

void TdataTable::setAllValues(Tcolumn*, int32_t a) {
  TgobArray* list = fdata->filetype() == dkObjects ? fdata->g() : nullptr;
  TattEdit dlg(list, fdata->columns(), a, ms);
  // just inside the header's box, moved left to end at its right where it would pass the
  // screen's right edge
  const TRect b = grid()->pendingBox;
  int x = b.left - 1;
  if (Application.screenWidth() < x + dlg.width()) x = b.right - dlg.width();
  if (dlg.execute(x, b.bottom - 1) != 1) return;
  bool filtered = ffilter && ffilter->filtered();
  if (list && !filtered) {
    dlg.apply(*list);
  } else if (list) {
    int32_t n = fdata->DisplayedRecords();
    for (int32_t i = 0; i < n; ++i) {
      Tgob* gob = list->item(fdata->trueRow(i));
      if (gob) dlg.apply(*gob, i);
    }
  } else if (filtered) {
    int32_t n = fdata->DisplayedRecords();
    for (int32_t i = 0; i < n; ++i) dlg.apply(*fdata, i, fdata->trueRow(i));
  } else {
    int32_t n = fdata->records();
    for (int32_t i = 0; i < n; ++i) dlg.apply(*fdata, i, i);
  }
  // the calculator writes an object list's objects straight, past the model: the model is told,
  // so that a drawing file opened by name is written back with them
  fdata->setchanged(true);
  grid()->redraw();
}

void TdataTable::doCommand(TObject*) {
  std::weak_ptr<bool> alive = alive_;
  TQVgrid* gr = grid();
  int code = gr->pendingCommand;
  int col = gr->pendingCommandCol;
  gr->pendingcol = col;
  log(std::to_string(code) + " " + std::to_string(col));
  bool rowCommand = code >= cmdDeleteRow && code <= cmdInsertRowCopy;
  Tcolumn* c = !rowCommand && col >= 0 && col < visColumns->count() ? visColumns->getitem(col) : nullptr;
  int32_t a = addressOf(c);
  TgridCol* gc = gr->pendingGridCol;
  auto selectionCount = [this] { return fdata->DisplayedRecords(); };
  // the model's structure commands address model columns: a linked column is not one of them
  const bool linkedColumn = isLinked(c);
  auto columnCommand = [&] { return c != nullptr && !linkedColumn; };
  Tdata* source = linkedColumn ? fLink->data.get() : fdata.get();
  switch (code) {
    case cmdDeleteColumn:
      if (columnCommand()) fdata->DeleteColumn(a);
      refreshColumns();
      break;
    case cmdInsertColumn:
    case cmdAddColumn: {
      // an insertion needs the model column it goes before; an addition goes at the end
      if (code == cmdInsertColumn && !columnCommand()) break;
      TnewCol dlg(this, fdata->columns());
      dlg.fileType = ftype;
      if (code == cmdInsertColumn) dlg.title = wd("data", "Insert new column");
      if (!dlg.execute(gr->pendingBox)) break;
      if (code == cmdInsertColumn) fdata->InsertColumn(a, dlg.fttype, dlg.decplaces, dlg.newname, dlg.Default);
      else fdata->addColumn(dlg.fttype, dlg.decplaces, dlg.newname, dlg.Default);
      refreshColumns();
      break;
    }
    case cmdMoveLeft:
    case cmdMoveRight: {
      int other = code == cmdMoveLeft ? col - 1 : col + 1;
      if (columnCommand() && other >= 0 && other < visColumns->count() && !isLinked(visColumns->getitem(other)))
        fdata->swapColumns(a, addressOf(visColumns->getitem(other)));
      refreshColumns();
      break;
    }
    case cmdColumnWidth:
      if (c && gc && gc->index >= 0 && gc->index < static_cast<int>(gr->colwidths.size())) {
        // The grid shows a column at its width grown to the screen's scale: the width kept is
        // the design width, or on a scaled screen the column would widen at every rebuild. A
        // width set by dragging is the user's, which the rebuild keeps.
        c->width = os ? os->shrinkPixels(gr->colwidths[static_cast<size_t>(gc->index)]) : gr->colwidths[static_cast<size_t>(gc->index)];
        c->customWidth = true;
        if (isPseudo(c))
          getRecent().updateCol(fieldOptions, fgroup, true, c->width, c->fttype, keyOfCode(static_cast<int>(c->tag)));
        else
          getRecent().updateCol(fieldOptions, *c);
        gr->initScroll();
      }
      break;
    case cmdRenameColumn: {
      if (!columnCommand()) break;
      TnameCol dlg(fdata->columns());
      if (!dlg.execute(gr->pendingBox)) break;
      fdata->RenameColumn(a, dlg.newname);
      refreshColumns();
      break;
    }
    case cmdDeleteRow: {
      int32_t r = fdata->trueRow(gr->frowOver);
      if (r >= 0 && fdata->deleteRow(r)) {
        // the selection names raw rows: the deleted one goes and every later one moves up
        ffilter->deleteRow(r);
        tb->setRows(selectionCount());
        gr->redraw();
      }
      break;
    }
    case cmdRowUp:
    case cmdRowDown: {
      int other = gr->frowOver + (code == cmdRowUp ? -1 : 1);
      fdata->swapRows(fdata->trueRow(gr->frowOver), fdata->trueRow(other));
      gr->redraw();
      break;
    }
    case cmdInsertRow: {
      // the new row joins the selection, and the grid counts the rows shown: while filtered,
      // the record count would add rows below the selection that answer for no record
      int32_t r;
      if (gr->frowOver < 0) {
        r = fdata->addrow();
      } else {
        r = fdata->trueRow(gr->frowOver);
        fdata->insertRow(r);
      }
      if (r >= 0) ffilter->insertRow(r);
      tb->setRows(selectionCount());
      gr->redraw();
      break;
    }
    case cmdInsertRowCopy: {
      int32_t r = fdata->trueRow(gr->frowOver);
      if (r >= 0) {
        fdata->insertRowAsCopy(r);
        ffilter->insertRow(r);
      }
      tb->setRows(selectionCount());
      gr->redraw();
      break;
    }
    case cmdDecimalPlaces: {
      if (!c) break;
      int32_t places = c->decplaces;
      if (fg && (a == -8 || a == -9)) places = fg->HaDecPlaces;
      else if (fg && a == -6) places = fg->linearDecPlaces;
      else if (fg && a == -5) places = fg->areaDecPlaces;
      TplacesCol dlg;
      if (!dlg.execute(gr->pendingBox, places)) break;
      c->decplaces = places;
      if (fg && (a == -8 || a == -9)) fg->HaDecPlaces = places;
      else if (fg && a == -6) fg->linearDecPlaces = places;
      else if (fg && a == -5) fg->areaDecPlaces = places;
      refreshColumns();
      break;
    }
    case cmdFilter: {
      if (!c) break;
      auto dlg = std::make_unique<TfilterDlg>(ffilter.get(), a, source);
      bool ok = dlg->execute(gr->pendingBox);
      if (alive.expired()) return;
      if (ok) {
        gr->setFiltered(true);
        if (gc) gc->filtered = true;
        ffilter->search();
        tb->setRows(selectionCount());
        gr->scrollToTop();
      }
      dlg.reset();
      gr->redraw();
      gr->leave();
      break;
    }
    case cmdClearFilter:
      ffilter->clearFilterOnCol(a, source);
      tb->setRows(selectionCount());
      gr->setFiltered(ffilter->filtered());
      if (gc) gc->filtered = false;
      gr->redraw();
      break;
    case cmdSetAll:
      if (columnCommand()) setAllValues(c, a);
      break;
    case cmdUniqueValues: uniqueValues(c, a); break;
    case cmdSortAscending:
    case cmdSortDescending:
      if (!c) break;
      ffilter->SortSelection(source, a, code == cmdSortAscending, c->fttype != ftString);
      for (int i = 0; i < gr->colCount(); ++i) gr->col(i)->filtered = false;
      if (gc) gc->filtered = true;
      gr->setFiltered(true);
      gr->redraw();
      break;
    case cmdStatistics: statistics(c, a); break;
    case cmdClearPickList:
      if (!c) break;
      if (gc) gc->pickList = nullptr;
      c->pickList = nullptr;
      c->pickListName.clear();
      getRecent().updateCol(fieldOptions, *c);
      gr->redraw();
      break;
    case cmdEditPickList:
    case cmdNewPickList: {
      if (!c || !pickListMan) break;
      TpicklistDlg dlg(fdata.get(), a);
      dlg.listName = code == cmdEditPickList ? c->pickListName : std::string();
      if (dlg.execute(gr->pendingBox)) {
        dlg.SaveIt();
        c->pickListName = dlg.chosenName();
        int k = pickListMan->find(c->pickListName);
        c->pickList = k >= 0 ? pickListMan->getitem(k) : nullptr;
        if (gc) gc->pickList = c->pickList;
        getRecent().updateCol(fieldOptions, *c);
      }
      gr->redraw();
      gr->leave();
      break;
    }
    default:
      if (code >= cmdUsePickList && code < cmdUsePickList + 100 && c && pickListMan) {
        int k = code - cmdUsePickList;
        if (k < pickListMan->count()) {
          c->pickList = pickListMan->getitem(k);
          c->pickListName = pickListMan->listName(c->pickList);
          if (gc) gc->pickList = c->pickList;
          getRecent().updateCol(fieldOptions, *c);
          gr->redraw();
        }
      } else {
        Numbers(col, code);
      }
      break;
  }
  if (alive.expired()) return;
  gr->pendingcol = -1;
  if (onUpdateButtons) onUpdateButtons(this);
  if (code != cmdFilter && code != cmdClearFilter && onDataChanged) onDataChanged(this);
}
