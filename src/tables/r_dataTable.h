// The attribute table panel: one table of a table model shown in the table control, with a
// row filter for filtering and sorting, the pseudo-columns of drawn objects, and the header,
// row and corner commands turned into operations on the model; and the small dialogs those
// commands open (column name, decimal places, new column, filter conditions, pick lists).
#pragma once
#include "controls/r_base_control.h"
#include "controls/r_edit_modal.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

class Tcolumn;
class Tcolumns;
class Tdata;
class TdataFilter;
class TdataFilterItem;
class TdataLinkLite;
class TgobArray;
class TStringList;
class TQVstrTable;
class TQVgrid;
class TgridCol;
class TPopList2;
class Tquicklist;
class Tedit;
class TeditPlus;
class Tmemo;
class TcomboBox;
class TcheckBox;
class ThitLabel;
class Tbutton;
class TmicroStyle;
class TmenuItem3;

// ---------------------------------------------------------------- column dialogs

class TnameCol : public TmodalControl {
public:
  explicit TnameCol(Tcolumns* columns);
  ~TnameCol() override;
  const char* className() const override { return "TnameCol"; }

  std::unique_ptr<Tedit> edit;
  Tcolumns* columns = nullptr;   // not owned
  std::string newname;

  bool execute(const TRect& box);
  // whether the name may be given to a column: not empty, not "?", not already used (any case)
  bool validate();
  void paint(TCanvas& canvas) override;
};

class TplacesCol : public TmodalControl {
public:
  TplacesCol();
  ~TplacesCol() override;
  const char* className() const override { return "TplacesCol"; }

  std::unique_ptr<TcomboBox> placesBox;

  bool execute(const TRect& box, int32_t& decplaces);
  void paint(TCanvas& canvas) override;
};

class TnewCol : public TmodalControl {
public:
  TnewCol(TWinControl* owner, Tcolumns* columns);
  ~TnewCol() override;
  const char* className() const override { return "TnewCol"; }

  std::unique_ptr<Tedit> edit, defEdit;
  std::unique_ptr<TcomboBox> typeBox, placesBox;
  Tcolumns* columns = nullptr;   // not owned
  int32_t fileType = 0;
  int32_t fttype = 1;
  int32_t decplaces = 2;
  std::string newname;
  std::string Default;

  bool execute(const TRect& box);
  bool validate();
  void prepare();
  void doType();
  void paint(TCanvas& canvas) override;
};

// ---------------------------------------------------------------- filter and pick-list dialogs

class TfilterItem : public TQVcontrol {
public:
  TfilterItem(TWinControl* owner, TdataFilterItem* condition);
  ~TfilterItem() override;
  const char* className() const override { return "TfilterItem"; }

  std::string controlClass;           // the class name of the value control; empty without one
  TdataFilterItem* fdfi = nullptr;   // the condition, kept by the filter
  std::unique_ptr<TWinControl> control;
  std::unique_ptr<TcomboBox> opBox;
  std::unique_ptr<Tbutton> clearBut;
  TNotifyEvent onClear, onChange;

  TdataFilterItem* f() const { return fdfi; }
  void layout();
  void doClick(TObject* sender);
  void doDateClick();
  void paint(TCanvas& canvas) override;

private:
  bool filled_ = false;
};

class TfilterDlg : public TmodalControl {
public:
  // conditions on a column of the filter's own table, or of source (a linked table)
  TfilterDlg(TdataFilter* filter, int32_t column, Tdata* source = nullptr);
  ~TfilterDlg() override;
  const char* className() const override { return "TfilterDlg"; }

  TdataFilter* ffilter = nullptr;   // not owned
  Tdata* data = nullptr;
  Tcolumn* fcolumn = nullptr;
  int32_t colIndex = 0;
  std::vector<std::unique_ptr<TfilterItem>> a;
  int32_t fttype = 0;   // not used
  std::unique_ptr<Tbutton> addBut;

  TdataFilter* filter() const { return ffilter; }
  Tcolumn* column() const { return fcolumn; }
  void setFilter(TdataFilter* value) { ffilter = value; }
  TfilterItem* addFilter();
  void removeRow(TfilterItem* row);
  void layoutRows();
  // a row's "Clear filter" (the row is the sender): its condition leaves the filter, the row goes
  void doClick(TObject* sender);
  // any change in a row enables OK
  void doChange(TObject* sender);
};

class TpicklistDlg : public TmodalControl {
public:
  TpicklistDlg(Tdata* data, int32_t col);
  ~TpicklistDlg() override;
  const char* className() const override { return "TpicklistDlg"; }

  Tcolumns* columns = nullptr;
  int32_t col = 0;
  Tdata* data = nullptr;
  std::unique_ptr<TeditPlus> nameedit;
  std::unique_ptr<TcheckBox> asYouGoBox;
  std::unique_ptr<Tmemo> memo;
  std::string listName;

  void prepare();
  void SaveIt();
  void createFromValues();
  std::string chosenName() const;
  void paint(TCanvas& canvas) override;
};

// ---------------------------------------------------------------- the panel

// the statistics report of a column's numbers, six lines, or "records=0" alone when there is
// no value to sum up
void columnStatistics(const std::vector<double>& values, TStringList& lines);
// the distinct non-empty texts, the first of any that differ only in case kept, sorted
// without regard to case
void uniqueTexts(const std::vector<std::string>& texts, TStringList& out);

class TdataTable : public TQVcontrol {
public:
  explicit TdataTable(TWinControl* owner);
  ~TdataTable() override;
  const char* className() const override { return "TdataTable"; }

  int32_t ftype = 0;
  std::unique_ptr<Tdata> fdata;
  std::string noDataStr;
  TgobArray* fg = nullptr;                  // not owned
  TdataLinkLite* fLink = nullptr;           // the linked outside table; not owned
  std::unique_ptr<TdataFilter> ffilter;
  std::unique_ptr<TStringList> fmenulist;
  std::vector<bool> colVisible;
  std::unique_ptr<Tcolumns> visColumns;     // holds, does not own
  std::unique_ptr<Tcolumns> allColumns;     // holds, does not own
  Tquicklist* ql = nullptr;                 // not used
  std::unique_ptr<TPopList2> pL;
  std::string fgroup = "data options";
  std::unique_ptr<TQVstrTable> tb;
  bool withMenu = true, withStatus = false, withDRAcolumns = true, withStylename = true;
  bool wantUpdateMenu = false;
  TNotifyEvent onUpdateButtons, onTableChanged, onDataChanged, onLinkedDataChanged, onNeedStyleName;
  std::string fname, ftable, tableStr;
  TStringList* fieldOptions = nullptr;      // not owned
  TmicroStyle* ms = nullptr;                // not owned
  std::unique_ptr<Tbutton> menuBut;

  Tdata* data() const { return fdata.get(); }
  const std::string& filename() const { return fname; }
  void setname(const std::string& value);
  const std::string& sqLiteFile() const { return fname; }
  void setSqlite(const std::string& value);
  const std::string& table() const { return ftable; }
  void settable(const std::string& name);
  const std::string& group() const { return fgroup; }
  void setGroup(const std::string& value);
  Tcolumns* visibleColumns() const { return visColumns.get(); }
  TdataFilter* filter() const { return ffilter.get(); }
  TgobArray* g() const { return fg; }
  void setg(TgobArray* list);
  TdataLinkLite* dataLink() const { return fLink; }
  // shows the outside table's columns beside the rows, read and written through the link
  void setLink(TdataLinkLite* link);
  TQVgrid* grid() const;

  void refreshColumns();
  void RefreshColList();
  void clearFilters();
  void refreshRows();
  void redraw();
  void reenter();
  TStringList& menuItems();
  TStringList& recentDatabases();
  TStringList& recentSavedTo();
  // the visible-columns chooser
  void chooseColumns();
  void toggleColumn(int index);

  void layout();
  void paint(TCanvas& canvas) override;
  void doNeedCol(TObject* sender);
  void doEdited(TObject* sender);
  void doRequestNewRow(TObject* sender);
  void doClick(TObject* sender);
  void doCommand(TObject* sender);

private:
  int32_t addressOf(Tcolumn* c) const;
  bool isLinked(const Tcolumn* c) const;
  // the outside table's raw row joined to a raw row of the model, -1 when none
  int32_t linkedRow(int32_t rawRow);
  void attachLinkToFilter();
  // the text of a shown column at a displayed row, linked columns through the link
  std::string cellText(Tcolumn* c, int32_t a, int32_t displayedRow);
  void updateExternal();
  void writeBack();
  std::string beginOpen(const std::string& value);
  void saveAs();
  void statistics(Tcolumn* c, int32_t a);
  void uniqueValues(Tcolumn* c, int32_t a);
  void setAllValues(Tcolumn* c, int32_t a);
  std::vector<std::unique_ptr<Tcolumn>> pseudo_;   // the pseudo-columns shown, made per rebuild
  std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};
