// The virtual cell grid under every table view, and the table control that frames it with
// a row-header strip and a column-header strip with their menus. The grid keeps no table
// data: it asks its owner for each visible cell, draws the view into an off-screen bitmap
// and edits one cell at a time in place.
#pragma once
#include "controls/r_base_control.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

class TStringList;
class TTimer;
class Tcolumns;
class Tcolumn;
class Tedit;
class Tmemo;
class TcomboBox;
class Tquicklist;
class THscrollBar2;
class TVscrollBar2;
class TmenuItem3;
class TpopUpMenu3;
class TquickMenu;
class TQVgrid;
using TiList = std::vector<int32_t>;

// canvas, col, row, box
using TDrawCell = std::function<void(TCanvas& canvas, int col, int row, const TRect& box)>;

// the column menu commands and row commands, as the owner receives them
enum : int32_t {
  cmdDeleteColumn = 1, cmdInsertColumn = 2, cmdAddColumn = 3, cmdMoveLeft = 4, cmdMoveRight = 5,
  cmdColumnWidth = 6, cmdPickList = 7, cmdRenameColumn = 9, cmdDeleteRow = 10, cmdRowUp = 11,
  cmdRowDown = 12, cmdInsertRow = 13, cmdInsertRowCopy = 14, cmdDecimalPlaces = 15, cmdFilter = 20,
  cmdClearFilter = 21, cmdClearFilters = 22, cmdSetAll = 23, cmdSaveAs = 26, cmdUniqueValues = 27,
  cmdSortAscending = 28, cmdSortDescending = 29, cmdStatistics = 30, cmdClearUserColumns = 42,
  cmdUpdateOriginal = 41, cmdClearPickList = 50, cmdEditPickList = 52, cmdNewPickList = 53,
  cmdUsePickList = 5000
};

// One grid column: its look, edit rights, header menu and where it comes from.
class TgridCol : public TqvObject {
public:
  TgridCol();
  ~TgridCol() override;
  const char* className() const override { return "TgridCol"; }
  const char* unitName() const override { return "r_Table2"; }

  TQVgrid* g = nullptr;
  TDrawCell onDraw;
  TObject* menu = nullptr;                  // not used
  std::unique_ptr<TStringList> menuItems;   // captions; each item's object is its command code
  int32_t index = 0;
  int32_t tag = 0;
  int32_t menuCode = 0;
  TRect box;
  TRect menuBox;
  TNotifyEvent onClick;                     // none: the column is not editable
  TStringList* pickList = nullptr;          // not owned
  TColor colour = clWhite;
  bool multiline = false;
  bool readonly = false;
  int32_t setIndex = 0;
  Tcolumns* columns = nullptr;              // not owned
  int32_t colIndex = 0;
  int32_t ftType = 1;
  int32_t decplaces = 0;
  bool filtered = false;

  void addMenu(const std::string& caption, int32_t code);
  int32_t menuCount() const;
  std::string menuCaption(int i) const;
  int32_t menuCodeAt(int i) const;
};

// The exchange record between a data display and its owner.
class TQVdataDisplay : public TQVcontrol {
public:
  explicit TQVdataDisplay(TWinControl* owner);
  ~TQVdataDisplay() override;
  const char* className() const override { return "TQVdataDisplay"; }

  TgridCol* pendingGridCol = nullptr;
  int32_t pendingcol = 0;
  int32_t pendingrow = 0;
  bool pendingValid = true;
  std::string pendingValue;
  std::unique_ptr<TStringList> pendingList;
  int32_t pendingCommand = 0;
  int32_t pendingCommandCol = 0;
  TRect pendingBox;
};

// The multi-line cell editor: a memo with a close box; its text travels in bar form.
class TmultiLine : public TQVcontrol {
public:
  explicit TmultiLine(TWinControl* owner);
  ~TmultiLine() override;
  const char* className() const override { return "TmultiLine"; }

  std::unique_ptr<Tmemo> memo;
  int32_t hit = 0;
  TRect closeBox;
  TNotifyEvent onCloseEdit;

  std::string getText() const;
  void setText(const std::string& value);
  // the text in bar form ("|" for each line break)
  std::string barText() const { return getText(); }
  void barText(const std::string& value) { setText(value); }
  void layout();
  void paint(TCanvas& canvas) override;
};

class TQVgrid : public TQVdataDisplay {
public:
  explicit TQVgrid(TWinControl* owner);
  ~TQVgrid() override;
  const char* className() const override { return "TQVgrid"; }

  std::unique_ptr<TStringList> values;      // the view's cells row by row; object 1 valid, 0 not
  TDIBSection bm;
  std::unique_ptr<Tquicklist> ql;           // the open pick-list drop-down
  std::unique_ptr<TTimer> redrawTimer;       // the pending delayed redraw, or none
  bool ffiltered = false;
  bool redrawing = false, abort = false, scrolling = false;
  std::unique_ptr<THscrollBar2> hscroll;
  std::unique_ptr<TVscrollBar2> vscroll;
  int32_t maxx = 0, maxy = 0;
  int32_t currentValue = -1;
  int32_t fmaxcol = 0, fmaxrow = 0;
  int32_t sLeft = 0, sTop = 0;
  double sHpos = 0, sVpos = 0;
  int32_t fcolOver = -1, frowOver = -1;
  int32_t qlCol = -1, qlRow = -1;
  int32_t editCol = -1, editRow = -1;
  TRect overBox, editRect, arrowBox;
  bool colDragging = false;
  bool withNewRow = false, withMoveRow = false, withDeleteRow = false, withFilter = false;
  std::unique_ptr<Tedit> editBox;
  std::unique_ptr<TmultiLine> memo;
  std::unique_ptr<TcomboBox> combo;
  std::vector<std::unique_ptr<TgridCol>> g;
  TiList colwidths;
  bool editing = false, supressRedraw = false, wantDelay = true;
  TNotifyEvent onNeedValue, onEdited, onRedraw, onNeedRow, onNewRow, onFilename, onRequestNewRow, onMenu;
  int32_t toprow = 0, leftcol = 0;
  int32_t rows = 0;
  int32_t rowHt = 20;
  // how many cells the owner was asked for in the last fetch of the view (for checks)
  int64_t cellRequests = 0;

  int32_t maxcol() const { return fmaxcol; }
  int32_t maxrow() const { return fmaxrow; }
  int32_t colOver() const { return fcolOver; }
  int32_t rowOver() const { return frowOver; }
  bool filtered() const { return ffiltered; }
  void setFiltered(bool v) { ffiltered = v; }
  int colCount() const { return static_cast<int>(g.size()); }
  TgridCol* col(int i) const { return i >= 0 && i < colCount() ? g[static_cast<size_t>(i)].get() : nullptr; }

  int addCol(int width, TColor colour, TDrawCell onDraw, TNotifyEvent onClick);
  void deleteCol(int index);
  void swapCols(int a, int b);
  void clearColumns();
  void initScroll();
  void reenter() { initScroll(); }
  void redraw();
  void doRedraw();
  void refreshValues();
  void drawcell(TCanvas& canvas, int col, bool valid, const std::string& value, const TRect& box, int row);
  bool cellFromXY(int x, int y, int& row, int& col) const;
  bool inView(int col, int row) const;
  bool getCellRect(TRect& box, int col, int row) const;
  bool scrollIntoView(int col, int row);
  void scrollToTop();
  void savePosition();
  void restorePosition();
  void leave();
  void closeEdit();
  void doStringClick(TObject* sender);
  void doMenu(TObject* sender);
  // the item of `values` that holds a cell of the view, -1 outside
  int valueIndex(int col, int row) const;

  void doResize();
  void doMouseMove(int x, int y);
  void doMouseLeave(TObject* sender = nullptr);
  void doMouseWheel();
  void doClick(TObject* sender);
  void paint(TCanvas& canvas) override;

private:
  void doScroll2(TObject* sender);
  void doCloseEdit(TObject* sender);
  void openPickList();
  void closePickList();
  bool editable(const TgridCol* c) const { return c && c->onClick && !c->readonly; }
  int32_t totalRows() const { return rows + (withNewRow ? 1 : 0); }
  void startDateEdit(TgridCol* c, const std::string& value);
  std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};

// the first line of a multi-line cell text: up to the first "|" outside double quotes
std::string firstBarLine(const std::string& value, bool& more);
// the text drawn for a cell of a type in place of a picture: the stand-in character and its
// face for the ticked and crossed boxes (boolean), the blob mark and the file mark
std::string cellSymbol(int code, std::string& fontname);

class TQVstrTable;

class TrowList : public TQVcontrol {
public:
  explicit TrowList(TWinControl* owner);
  ~TrowList() override;
  const char* className() const override { return "TrowList"; }

  TQVgrid* g = nullptr;
  TDIBSection bm;
  int32_t frowover = -1;
  std::unique_ptr<TpopUpMenu3> menu;
  TNotifyEvent onmenu, onRowSelect;
  bool withEditing = false;
  int32_t index = -1;
  // the captions and codes of the last row menu built (for checks)
  std::vector<std::pair<std::string, int32_t>> lastMenu;

  void redraw();
  void paint(TCanvas& canvas) override;
  void doMouseMove(int x, int y);
  void doMouseUp(int x, int y);
  // builds the row menu of a row, as a release over it does
  void buildMenu(int row);
};

class TcolList : public TQVcontrol {
public:
  explicit TcolList(TWinControl* owner);
  ~TcolList() override;
  const char* className() const override { return "TcolList"; }

  TQVgrid* g = nullptr;
  TRect menuRect;
  std::unique_ptr<TmenuItem3> root;
  TQVstrTable* st = nullptr;
  int32_t leftMargin = 50;
  TDIBSection bm;
  int32_t overLine = -1, overcol = -1, menux = 0, hit = -1;
  std::vector<TPoint> pt;
  TObject* menu = nullptr;                  // not used
  std::unique_ptr<TquickMenu> qm;
  TDrawCell onDrawCell, onPostDrawHeader;
  TNotifyEvent onMenu;
  bool wantUpdateMenu = false;

  void redraw();
  void paint(TCanvas& canvas) override;
  void doMouseMove(uint32_t keys, int x, int y);
  void doMouseUp(int x, int y);
  void doMenuClick(TObject* sender);
  void doLeaveMenu(TObject* sender);
  // fills the root item from a column's menu entries with their enabling, as hovering the
  // column's menu arrow does
  void buildColumnMenu(int col);
  void closeMenu();
  // an empty root for the next menu; the entries of the last one stay alive a while
  void freshRoot();

  // the column whose menu is open
  int32_t menuCol_ = -1;

private:
  std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};

class TQVstrTable : public TQVcontrol {
public:
  explicit TQVstrTable(TWinControl* owner);
  ~TQVstrTable() override;
  const char* className() const override { return "TQVstrTable"; }

  bool fwithEditing = false, fwithRowNew = false, fwithRowMoving = false, fwithRowDelete = false,
       fwithFilter = false, fcolEdit = true, fwithPick = false;
  Tcolumns* fcolumns = nullptr;              // not owned
  Tcolumns* ffcolumns = nullptr;             // not owned
  int32_t frowcnt = 0;
  std::vector<std::unique_ptr<TStringList>> frows;
  TNotifyEvent onDataChanged, onSaveExtract, onColsChanged;
  std::unique_ptr<TQVgrid> g;
  std::unique_ptr<TrowList> rowList;
  std::unique_ptr<TcolList> colList;
  int32_t topmargin = 50, leftmargin = 50, bottommargin = 0;
  TNotifyEvent onNewRow, onNeedRow, onEdited, onCommand;
  bool withSaveas = false, readonly = false;

  Tcolumns* columns() const { return fcolumns; }
  void setCols(Tcolumns* value);
  int32_t rows() const { return frowcnt; }
  void setRows(int32_t value);
  void setRow(int index, const TStringList& list);
  TStringList* getRow(int index) const;
  void refreshCell(int col, int row, const std::string& value);
  void setWithEdit(bool value);
  void setWithRowNew(bool value);
  void setWithRowMove(bool value);
  void setWithRowDelete(bool value);
  void setWithFilter(bool value);
  bool withColumnEdit() const { return fcolEdit; }
  void withColumnEdit(bool value) { fcolEdit = value; }
  bool withPickLists() const { return fwithPick; }
  void withPickLists(bool value) { fwithPick = value; }
  void doRefreshColumns();
  void doRefreshRows();
  void doChangeStructure(TObject* sender);
  bool SaveAsCSV(const std::string& filename);
  void reenter();

  void doResize();
  void paint(TCanvas& canvas) override;
  void doMenu(TObject* sender);
  void doGetValue(TObject* sender);
  void doSetValue(TObject* sender);
  void doNewRow(TObject* sender);
  void doDrawColumns(TCanvas& canvas, int col, int row, const TRect& box);

private:
  void buildMenu(TgridCol* gc, Tcolumn* c, int i, bool editable);
  std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};
