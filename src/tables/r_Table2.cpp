/*
 * Makes a table out of a grid, a strip of row numbers on its left and a strip of column headers
 * above it. TQVstrTable links the three by events. Requests travel through the grid's pending
 * fields: the caller sets pendingcol and pendingrow, and the handler answers in pendingValue. Rows
 * are fetched through onNeedRow when first shown and then kept in frows, and menu choices leave
 * through onCommand with the code in pendingCommand. The strips draw into bitmaps of their own,
 * and the header strip's redraw also records the places its mouse handling tests against.
 */
#include "tables/r_Table2.h"
#include "tables/r_Table2_paint.h"

#include "controls/r_edit_menu.h"
#include "controls/r_edit_quick.h"
#include "controls/r_edit_scroll.h"
#include "platform/p_files.h"
#include "platform/p_strings.h"
#include "raster/r_Font.h"
#include "services/r_Data.h"
#include "services/r_base_filekinds.h"
#include "tables/r_PickList.h"

#include <algorithm>

namespace {
int gp(int v) { return os->gp(v); }
std::string wd(const std::string& group, const std::string& term) { return os->wd(group, term); }

using table2::fillBox;
using table2::line;

// Starts from a fresh font so that no style of earlier drawing carries over. A size of 0 takes the
// program's font size.
void programFont(TCanvas& c, int size = 0) {
  c.font = TFont{};
  c.font.name = os->fontname().empty() ? std::string("Arial") : os->fontname();
  setFontSize(c.font, size > 0 ? size : os->fontsize());
  c.setBkMode(TRANSPARENT);
}

void arrowMark(TCanvas& c, const TRect& box, TColor colour) {
  c.font.color = colour;
  if (fontman) fontman->drawCharInBox(c, "\xE2\x96\xBC", "Arial", box);
}

TColor stripColour() { return Tos::FadeColour(RGB(255, 255, 0), clWhite, 95); }

// a CSV field: quoted when it holds a control character, a blank, a quote or a comma
std::string csvField(const std::string& s) {
  bool quote = false;
  // Unsigned, as the bytes of accented letters would otherwise be negative, count as control
  // characters and force quotes.
  for (unsigned char ch : s)
    if (ch < 33 || ch == '"' || ch == ',') quote = true;
  if (!quote) return s;
  std::string out = "\"";
  for (char ch : s) {
    // A quote inside the field is doubled, so a"b is written as "a""b".
    if (ch == '"') out += '"';
    out += ch;
  }
  return out + "\"";
}
}  // namespace

// ---------------------------------------------------------------- TrowList

TrowList::TrowList(TWinControl* owner) : TQVcontrol(owner), menu(std::make_unique<TpopUpMenu3>(this)) {
  onResize = [this](TWinControl*) {
    // A strip without area keeps its last bitmap.
    if (width() > 0 && height() > 0) bm.setSize(width(), height());
    redraw();
  };
  onMouseMove = [this](TWinControl*, uint32_t, int x, int y) { doMouseMove(x, y); };
  onMouseUp = [this](TWinControl*, TMouseButton, uint32_t, int x, int y) { doMouseUp(x, y); };
}

TrowList::~TrowList() = default;

// Draws the whole strip into the bitmap; paint only copies it. Anything that changes the selected
// row, the top row or the number of rows needs a redraw and not just an invalidate.
void TrowList::redraw() {
  if (bm.empty() || !g) return;
  TCanvas& c = bm.canvas();
  int w = bm.width(), h = bm.height();
  fillBox(c, TRect{0, 0, w, h}, stripColour());
  c.brush.color = RGB(128, 128, 128);
  c.frameRect(TRect{0, 0, w, h});
  line(c, w - 1, 0, w - 1, h, clBlack);
  line(c, w - 2, 0, w - 2, h, RGB(192, 192, 192));
  programFont(c);
  // At least 1, or the loop below would never move on.
  int rowHt = std::max(1, g->rowHt);
  // y is the bottom edge of a row, and the limit lets in a row that is cut off: with 100 pixels
  // and rows of 30 the fourth, from 90 to 120, is still drawn.
  for (int r = g->toprow, y = rowHt; y <= h + rowHt; ++r, y += rowHt) {
    if (r < g->rows) {
      if (r == index) fillBox(c, TRect{1, y - rowHt + 1, w - 2, y - 1}, Tos::FadeColour(RGB(255, 255, 0), clWhite, 50));
      c.font.color = clBlack;
      if (fontman) fontman->VCentredText(c, 4, std::to_string(r + 1), y - rowHt, y);
      if (withEditing && onmenu) arrowMark(c, TRect{w - 9, y - 12, w - 4, y - 2}, clBlack);
    } else if (r == g->rows && g->withNewRow) {
      c.font.color = clBlue;
      if (fontman) fontman->VCentredText(c, 4, wd("general", "new"), y - rowHt, y);
    } else {
      break;
    }
    line(c, 0, y, w, y, clBlack);
    line(c, 0, y - 1, w, y - 1, RGB(192, 192, 192));
  }
  invalidate();
}

void TrowList::paint(TCanvas& canvas) {
  if (!bm.empty()) canvas.draw(0, 0, bm);
}

void TrowList::doMouseMove(int, int y) {
  if (!g || g->rowHt <= 0) return;
  // Whole rows from the top plus the first row in view: y 45 with rows of 20 and toprow 10 is row
  // 12. The line for a new row counts as no row.
  int r = y / g->rowHt + g->toprow;
  frowover = r < g->rows ? r : -1;
  setCursor(frowover >= 0 && withEditing ? crHandPoint : crDefault);
}

// Fills the menu for one row and records the same captions and codes in lastMenu. The first row
// cannot move up nor the last one down.
void TrowList::buildMenu(int row) {
  menu->clear();
  lastMenu.clear();
  auto add = [&](const std::string& caption, int32_t code) {
    menu->add(caption, code);
    lastMenu.emplace_back(caption, code);
  };
  if (row > 0) add("Move row up", cmdRowUp);
  if (row < g->rows - 1) add("Move row down", cmdRowDown);
  if (g->withNewRow || g->withDeleteRow) add("Delete row", cmdDeleteRow);
  if (g->withNewRow) {
    add("Insert row", cmdInsertRow);
    add("Insert row as copy", cmdInsertRowCopy);
  }
}

void TrowList::doMouseUp(int x, int y) {
  if (!g || g->rowHt <= 0 || !os->checkmenu()) return;
  int r = y / g->rowHt + g->toprow;
  frowover = r < g->rows ? r : -1;
  // A click on another row selects it first. When someone listens for that, only a click near the
  // right edge goes on to open the menu.
  if (frowover >= 0 && frowover != index) {
    index = frowover;
    redraw();
    if (onRowSelect) {
      onRowSelect(this);
      if (x < width() - gp(16)) return;
    }
  }
  if (frowover < 0 || !withEditing) return;
  buildMenu(frowover);
  // Set before the menu opens, so the row is known by the time a choice is reported.
  g->pendingrow = frowover;
  // The menu opens at the top right corner of the clicked row.
  TPoint p = clientToScreen(TPoint{width(), (frowover - g->toprow) * g->rowHt});
  if (menu->PopUp(p.x, p.y) && menu->selected() && onmenu) onmenu(menu.get());
  os->menuTickcount = getTickCount();
}

// ---------------------------------------------------------------- TcolList

TcolList::TcolList(TWinControl* owner) : TQVcontrol(owner), root(std::make_unique<TmenuItem3>()) {
  onResize = [this](TWinControl*) {
    if (width() > 0 && height() > 0) bm.setSize(width(), height());
    redraw();
  };
  onMouseMove = [this](TWinControl*, uint32_t keys, int x, int y) { doMouseMove(keys, x, y); };
  onMouseUp = [this](TWinControl*, TMouseButton, uint32_t, int x, int y) { doMouseUp(x, y); };
  onMouseLeave = [this](TWinControl*) { doLeaveMenu(this); };
}

TcolList::~TcolList() {
  // The menu window holds a bare pointer to root, so it has to go first.
  qm.reset();
  // a choice of the last menu may still be on its way (it arrives 50 ms after the click)
  // and names one of the entries: they outlive the strip a little
  os->unassign(root, 500);
}

// Gives an empty root for the next menu. One with entries is handed over for later release, as in
// the destructor; one without has nothing a late choice could name and is simply reused.
void TcolList::freshRoot() {
  if (root && root->count() > 0 && os) {
    os->unassign(root, 500);
    root = std::make_unique<TmenuItem3>();
  } else if (root) {
    root->clear();
  }
}

void TcolList::redraw() {
  if (bm.empty() || !g) return;
  // Holds a point for each draggable column edge: x is the edge in pixels and y is the column's
  // index. The mouse handlers read it, so it must match what is on screen.
  pt.clear();
  TCanvas& c = bm.canvas();
  int w = bm.width(), h = bm.height();
  fillBox(c, TRect{0, 0, w, h}, stripColour());
  c.brush.color = RGB(128, 128, 128);
  c.frameRect(TRect{0, 0, w, h});
  line(c, 0, h - 1, w, h - 1, clBlack);
  line(c, 0, h - 2, w, h - 2, RGB(192, 192, 192));
  line(c, leftMargin, 0, leftMargin, h, clBlack);
  int prev = leftMargin;
  for (int i = g->leftcol; i < g->colCount() && prev < w; ++i) {
    TgridCol* gc = g->col(i);
    int x = prev + g->colwidths[static_cast<size_t>(i)];
    TRect cell{prev + 1, 0, x - 1, h - 1};
    // The boxes kept in the column are used later to place its menu and to find the arrow under
    // the mouse.
    gc->box = cell;
    TColor back = stripColour();
    // The last test that holds decides the colour: filtered goes before read-only, which goes
    // before the column's set.
    if (gc->setIndex > 0) back = Tos::FadeColour(back, RGB(0, 0, 255), 3);
    if (gc->setIndex < 0) back = Tos::FadeColour(RGB(0, 255, 0), clWhite, 95);
    if (gc->readonly) back = Tos::FadeColour(clBlack, clWhite, 97);
    if (gc->filtered) back = Tos::FadeColour(RGB(255, 255, 0), clWhite, 60);
    fillBox(c, TRect{cell.left, 1, cell.right + 1, h - 2}, back);
    if (gc->readonly) {
      programFont(c, os->fontsize(5.0));
      c.font.color = RGB(128, 128, 128);
      std::string ro = "READ ONLY";
      int tw = c.textWidth(ro);
      int tx = x - 3 - tw;
      // Set against the right edge, but kept clear of the menu arrow at the left when the column
      // is narrow.
      if (tx < prev + 16) tx = prev + 16;
      if (fontman) fontman->BaseTextOut(c, tx, h - 3, ro);
    }
    if (x < w) pt.push_back(TPoint{x, i});
    if (gc->menuCount() > 0) {
      arrowMark(c, TRect{prev + gp(4), h - 12, prev + gp(10), h - 2}, gc->filtered ? clRed : clBlack);
      // Wider than the arrow itself, so that it is easier to hit. A column without entries gets an
      // empty box and thus no menu.
      gc->menuBox = TRect{prev + gp(4), h - 12, prev + gp(20), h};
    } else {
      gc->menuBox = TRect{};
    }
    line(c, x, 0, x, h, clBlack);
    line(c, x - 1, 0, x - 1, h, RGB(192, 192, 192));
    // The handlers below may change font and clipping; restoring the state keeps that out of the
    // next column.
    int saved = c.saveDC();
    programFont(c);
    c.font.color = gc->filtered ? clRed : clBlack;
    if (onDrawCell) onDrawCell(c, i, 0, TRect{cell.left, 1, cell.right, cell.bottom});
    if (onPostDrawHeader) onPostDrawHeader(c, i, 0, TRect{cell.left, 1, cell.right, cell.bottom});
    c.restoreDC(saved);
    prev = x;
  }
  invalidate();
}

void TcolList::paint(TCanvas& canvas) {
  if (!bm.empty()) canvas.draw(0, 0, bm);
  if (!g || !fontman) return;
  programFont(canvas);
  canvas.font.color = RGB(0, 0, 128);
  // Written over the copied bitmap and not into it, so a changed number of records needs only an
  // invalidate of this corner.
  fontman->TopTextOut(canvas, 2, gp(2), std::to_string(g->rows));
  fontman->TopTextOut(canvas, 2, gp(14), wd("data", "records"));
  if (g->filtered()) fontman->TopTextOut(canvas, 2, gp(26), wd("data", "filtered"), RGB(255, 255, 0));
  if (onMenu) {
    arrowMark(canvas, TRect{4, height() - 12, 10, height() - 2}, clBlack);
    // The corner's menu area is set while painting, and is empty as long as nobody handles onMenu.
    menuRect = TRect{gp(4), height() - 12, gp(20), height() - 2};
  } else {
    menuRect = TRect{};
  }
}

// The window is handed over and not destroyed here, because doMenuClick calls this from within the
// window's own click event.
void TcolList::closeMenu() {
  if (!qm) return;
  qm->hide();
  os->unassign(qm, 0);
  invalidate();
}

// Builds the menu tree for one column from the entries TQVstrTable::buildMenu gave it, and decides
// which are enabled at this moment.
void TcolList::buildColumnMenu(int col) {
  TgridCol* gc = g ? g->col(col) : nullptr;
  freshRoot();
  if (!gc) return;
  TmenuItem3* last = nullptr;
  for (int i = 0; i < gc->menuCount(); ++i) {
    int code = gc->menuCodeAt(i);
    // Code 0 makes no entry; it marks the one before it as the end of a group, and is dropped when
    // nothing comes before it.
    if (code == 0) {
      if (last) last->endOfGroup = true;
      continue;
    }
    TmenuItem3* mi = root->add(gc->menuCaption(i), code);
    last = mi;
    switch (code) {
      // The left neighbour must have a menu of its own for a column to move past it.
      case cmdMoveLeft: mi->enabled = col > 0 && g->col(col - 1)->menuCount() > 0; break;
      case cmdMoveRight: mi->enabled = col + 1 < g->colCount(); break;
      case cmdClearFilter: mi->enabled = g->filtered(); break;
      case cmdPickList:
        mi->enabled = pickListMan != nullptr;
        if (pickListMan) {
          // an entry with children carries no code of its own
          mi->id = 0;
          mi->add("clear pick list", cmdClearPickList)->enabled = gc->pickList != nullptr;
          mi->add("edit pick list", cmdEditPickList)->enabled = gc->pickList != nullptr;
          mi->add("create pick list from current values", cmdNewPickList);
          for (int k = 0; k < pickListMan->count(); ++k) {
            // The list's position is carried in the code, so the list at position 3 is
            // cmdUsePickList + 3. It holds only while the lists keep their order.
            TmenuItem3* li = mi->add(pickListMan->listName(pickListMan->getitem(k)), cmdUsePickList + k);
            li->selected = gc->pickList == pickListMan->getitem(k);
          }
        }
        break;
      default: break;
    }
  }
}

// Handles dragging an edge, opening and closing menus by hovering, and finding the edge under the
// pointer. The edge found by one move is what the next move drags once the left button is down.
void TcolList::doMouseMove(uint32_t keys, int x, int y) {
  if (!g || g->colCount() == 0) {
    overcol = hit = -1;
    return;
  }
  if ((keys & MK_LBUTTON) && overLine >= 0 && overLine < static_cast<int>(pt.size())) {
    int c = pt[static_cast<size_t>(overLine)].y;
    int& w = g->colwidths[static_cast<size_t>(c)];
    // The width grows by the distance from the edge as last drawn: 100 wide with its edge at 150
    // and the mouse at 170 becomes 120. The redraw below then records the edge at 170, so the next
    // move adds only what is new. It stops at 50.
    w = std::max(50, w + x - pt[static_cast<size_t>(overLine)].x);
    g->colDragging = true;
    g->invalidate();
    redraw();
    return;
  }
  overLine = -1;
  overcol = -1;
  hit = -1;
  int cursor = crDefault;
  if (x < leftMargin) {
    // -2 stands for the corner left of the columns, and -1 for no column.
    overcol = -2;
    if (menuRect.contains(x, y)) {
      cursor = crUpArrow;
      hit = -2;
      if (!qm && onMenu) {
        freshRoot();
        // onMenu is called in three ways: here with the root to be filled, later with the chosen
        // entry, and on a click in the corner with the strip itself. A handler has to tell them
        // apart by the sender.
        onMenu(root.get());
        TPoint tl = clientToScreen(TPoint{0, 0});
        g->pendingBox = TRect{tl.x, tl.y, tl.x + leftMargin, tl.y + height()};
        // the choice arrives 50 ms later: it names the menu entry, which outlives the menu window
        qm = std::make_unique<TquickMenu>(this, root.get());
        // The token is weak, so a choice arriving after the strip has gone is dropped before it
        // touches any member.
        std::weak_ptr<bool> alive = alive_;
        qm->onMenuClick = [this, alive](TObject* s) {
          if (!alive.expired() && onMenu) onMenu(s);
        };
        qm->onMouseleave2 = [this](TObject* s) { doLeaveMenu(s); };
        TPoint p = clientToScreen(TPoint{0, height() - 2});
        qm->show(p.x, p.y);
      }
    } else {
      closeMenu();
    }
  } else {
    int prev = leftMargin;
    for (int i = g->leftcol; i < g->colCount() && prev < width(); ++i) {
      int next = prev + g->colwidths[static_cast<size_t>(i)];
      if (x >= prev && x < next) {
        overcol = i;
        menux = prev;
        break;
      }
      prev = next;
    }
    TgridCol* gc = g->col(overcol);
    if (gc && gc->menuBox.contains(x, y)) {
      hit = overcol;
      cursor = crUpArrow;
      if (!qm) {
        buildColumnMenu(overcol);
        // Kept apart from overcol, which changes as the mouse moves on before the delayed choice
        // arrives.
        menuCol_ = overcol;
        TPoint tl = clientToScreen(TPoint{gc->box.left, gc->box.top});
        g->pendingBox = TRect{tl.x, tl.y, tl.x + gc->box.width(), tl.y + gc->box.height()};
        qm = std::make_unique<TquickMenu>(this, root.get());
        std::weak_ptr<bool> alive = alive_;
        qm->onMenuClick = [this, alive](TObject* s) {
          if (!alive.expired()) doMenuClick(s);
        };
        qm->onMouseleave2 = [this](TObject* s) { doLeaveMenu(s); };
        TPoint p = clientToScreen(TPoint{gc->box.left, height()});
        qm->show(p.x, p.y);
      }
    } else {
      closeMenu();
    }
  }
  // An edge counts up to 3 pixels to either side. Being tested last, it takes the cursor over from
  // the menu arrow.
  for (size_t i = 0; i < pt.size(); ++i)
    if (std::abs(pt[i].x - x) < 4) {
      overLine = static_cast<int>(i);
      break;
    }
  if (overLine >= 0) cursor = crHSplit;
  setCursor(cursor);
}

// Called when the mouse leaves the strip or the menu. Moving from one to the other must not close
// the menu, so the controls under the pointer are followed upwards, and a menu is recognised by
// its class name.
void TcolList::doLeaveMenu(TObject*) {
  if (!qm) return;
  TWinControl* under = Application.controlAtPos(Application.cursorPos());
  for (TWinControl* c = under; c; c = c->parent())
    if (std::string(c->className()) == "Tquickmenuitem" || std::string(c->className()) == "TquickMenu") return;
  closeMenu();
}

void TcolList::doMouseUp(int x, int) {
  if (!g) return;
  // The end of a drag: the new width is already in colwidths, and the column is sent on with
  // cmdColumnWidth as if it had been picked from a menu.
  if (g->colDragging && overLine >= 0 && overLine < static_cast<int>(pt.size())) {
    int c = pt[static_cast<size_t>(overLine)].y;
    g->pendingcol = c;
    if (TgridCol* gc = g->col(c)) {
      gc->colIndex = c;
      gc->menuCode = cmdColumnWidth;
      if (g->onMenu) g->onMenu(gc);
    }
    overLine = -1;
    g->colDragging = false;
    // the scroll ranges follow the new width, or the view could pass the last column
    g->initScroll();
    g->redraw();
    return;
  }
  overLine = -1;
  g->colDragging = false;
  if (x < leftMargin && onMenu) onMenu(this);
}

void TcolList::doMenuClick(TObject* sender) {
  auto* mi = dynamic_cast<TmenuItem3*>(sender);
  TgridCol* gc = g ? g->col(menuCol_) : nullptr;
  // Closed even when the choice turns out to be unusable. The entry is still valid afterwards, as
  // it belongs to root and not to the window.
  closeMenu();
  if (!mi || !gc) return;
  // The code travels in the column, where TQVstrTable::doMenu picks it up.
  gc->menuCode = static_cast<int32_t>(mi->id);
  g->doMenu(gc);
}

// ---------------------------------------------------------------- TQVstrTable

TQVstrTable::TQVstrTable(TWinControl* owner) : TQVcontrol(owner) {
  g = std::make_unique<TQVgrid>(this);
  rowList = std::make_unique<TrowList>(this);
  rowList->g = g.get();
  rowList->onmenu = [this](TObject* s) { doMenu(s); };
  colList = std::make_unique<TcolList>(this);
  colList->g = g.get();
  colList->st = this;
  colList->onDrawCell = [this](TCanvas& c, int col, int row, const TRect& box) { doDrawColumns(c, col, row, box); };
  topmargin = gp(50);
  leftmargin = gp(50);
  bottommargin = 0;
  fcolEdit = true;
  g->onNeedValue = [this](TObject* s) { doGetValue(s); };
  g->onNewRow = [this](TObject* s) { doNewRow(s); };
  g->onEdited = [this](TObject* s) { doSetValue(s); };
  g->onRedraw = [this](TObject*) {
    rowList->redraw();
    colList->redraw();
  };
  g->onMenu = [this](TObject* s) { doMenu(s); };
  onResize = [this](TWinControl*) { doResize(); };
}

TQVstrTable::~TQVstrTable() {
  // The columns belong to someone else and may live longer, so their events must no longer lead
  // into this table.
  if (fcolumns) fcolumns->onInsert = fcolumns->onDelete = fcolumns->onSwap = nullptr;
  frows.clear();
  // The strips point to the grid and therefore go before it.
  colList.reset();
  rowList.reset();
}

void TQVstrTable::reenter() { g->reenter(); }

void TQVstrTable::doResize() {
  int sb = gp(16);
  // The grid comes first because the row strip's height is worked out from its new top and height.
  // Both strips stop gp(16) short of the far edge.
  g->setBounds(leftmargin, topmargin, width() - leftmargin - 1, height() - topmargin - 1);
  rowList->setBounds(1, topmargin, leftmargin, std::max(1, g->top() + g->height() - sb - topmargin - 1));
  colList->setBounds(0, 1, std::max(1, width() - sb - 1), topmargin);
  colList->leftMargin = leftmargin;
  g->doResize();
  rowList->redraw();
  colList->redraw();
}

void TQVstrTable::paint(TCanvas& canvas) {
  TQVcontrol::paint(canvas);
  fillBox(canvas, clientRect(), stripColour());
  canvas.brush.color = RGB(128, 128, 128);
  canvas.frameRect(clientRect());
}

// Attaches a set of columns that stays the caller's; null leaves the table without any. Inserting,
// deleting or swapping a column later rebuilds the grid's columns.
void TQVstrTable::setCols(Tcolumns* value) {
  if (fcolumns && fcolumns != value) fcolumns->onInsert = fcolumns->onDelete = fcolumns->onSwap = nullptr;
  fcolumns = value;
  ffcolumns = value;
  if (fcolumns) {
    TNotifyEvent change = [this](TObject* s) { doChangeStructure(s); };
    fcolumns->onInsert = fcolumns->onDelete = fcolumns->onSwap = change;
  }
  doChangeStructure(this);
}

// Gives a grid column its menu entries, depending on type, set and the table's switches. Entries
// with code 0 separate groups.
void TQVstrTable::buildMenu(TgridCol* gc, Tcolumn* c, int i, bool editable) {
  auto add = [&](const char* caption, int32_t code) { gc->addMenu(wd("data", caption), code); };
  int n = fcolumns->count();
  int type = c->fttype;
  bool ro = gc->readonly;
  int setOf = gc->setIndex;
  auto setAt = [&](int k) { return fcolumns->getitem(k)->columns ? fcolumns->getitem(k)->columns->setIndex : 0; };
  auto filterEntries = [&] {
    add("Filter", cmdFilter);
    add("Clear filter/sort", cmdClearFilter);
    if (type != ftBoolean) {
      add("Sort ascending", cmdSortAscending);
      add("Sort descending", cmdSortDescending);
    }
    if (!ro) add("Set all values to", cmdSetAll);
    if (type != ftBoolean && type != ftBlob) add("Copy unique values to clipboard", cmdUniqueValues);
    if (type == ftInteger || type == ftDouble) add("Statistics", cmdStatistics);
  };
  // Tells whether the entry was added, so the caller can close the group only when there is one.
  auto pickEntry = [&]() -> bool {
    if (!pickListMan || type != ftString || ro || c->multiline) return false;
    gc->addMenu("-", 0);
    add("Pick list", cmdPickList);
    return true;
  };
  auto editingEntries = [&] {
    int ft = c->columns ? c->columns->fileType : 0;
    // Columns can be changed only in sets 0 and -1, and not when they come from one of these
    // database or spreadsheet file types.
    if (!(setOf == 0 || setOf == -1) || ft == fileMdb || ft == fileXls || ft == fileXlsx || ft == fileAccdb) return;
    // A column moves only within its own set: with sets 0, 0 and -1 the second one may go left but
    // not right.
    if (i > 0 && setAt(i - 1) == setOf) add("Move column left", cmdMoveLeft);
    if (i + 1 < n && setAt(i + 1) == setOf) add("Move column right", cmdMoveRight);
    if (!ro) add("Delete column", cmdDeleteColumn);
    add("Insert new column", cmdInsertColumn);
    if (i == n - 1) add("Add new column", cmdAddColumn);
    if (!ro) add("Rename column", cmdRenameColumn);
    int tag = static_cast<int>(c->tag);
    if ((type == ftDouble && !ro) || (setOf == -1 && (tag == -8 || tag == -5 || tag == -6)))
      add("Change decimal places", cmdDecimalPlaces);
  };
  // Columns that cannot be edited still get the filter, pick and column entries, each under its
  // own switch; for editable ones fcolEdit governs the whole menu.
  if (!editable || !fwithEditing) {
    if (fwithFilter) filterEntries();
    if (fwithPick) pickEntry();
    if (fcolEdit) editingEntries();
  } else if (fcolEdit) {
    if (fwithFilter) filterEntries();
    if (fwithPick && !readonly && pickEntry()) gc->addMenu("-", 0);
    editingEntries();
    bool lastPseudo = setOf == -1 && (i == n - 1 || setAt(i + 1) != -1);
    if (lastPseudo) {
      if (fwithPick) gc->addMenu("-", 0);
      add("Add new column", cmdAddColumn);
    }
  }
}

// Rebuilds the grid's columns from fcolumns. The number of rows stays, but the stored rows go,
// those given through setRow included.
void TQVstrTable::doChangeStructure(TObject*) {
  g->clearColumns();
  if (fcolumns) {
    for (int i = 0; i < fcolumns->count(); ++i) {
      Tcolumn* c = fcolumns->getitem(i);
      // The minimum of 40 applies after scaling, so even a column with width 0 can be seen and
      // dragged.
      int w = std::max(40, gp(c->width));
      TColor colour = clWhite;
      switch (c->fttype) {
        case ftInteger: colour = Tos::FadeColour(RGB(255, 0, 0), clWhite, 96); break;
        case ftBoolean: colour = Tos::FadeColour(RGB(255, 220, 200), clWhite, 95); break;
        case ftDouble: colour = Tos::FadeColour(RGB(255, 0, 0), clWhite, 94); break;
        case ftDate:
        case ftTime:
        case ftDateTime: colour = Tos::FadeColour(RGB(0, 255, 0), clWhite, 95); break;
        case ftBlob: colour = Tos::FadeColour(RGB(0, 255, 255), clWhite, 90); break;
        default: break;
      }
      int k = g->addCol(w, colour, nullptr, [this](TObject* s) { g->doStringClick(s); });
      TgridCol* gc = g->col(k);
      gc->columns = fcolumns;
      gc->setIndex = c->columns ? c->columns->setIndex : 0;
      gc->colIndex = i;
      gc->ftType = c->fttype;
      gc->decplaces = c->decplaces;
      gc->multiline = c->multiline;
      gc->pickList = c->pickList;
      gc->readonly = c->readOnly || readonly || c->fttype == ftBlob;
      // A missing click handler is what marks a column as not editable: buildMenu is told so from
      // it, and doDrawColumns writes the name in grey.
      if (gc->readonly || Tos::StrEqual(c->name, "qv_rowid")) gc->onClick = nullptr;
      buildMenu(gc, c, i, gc->onClick != nullptr);
    }
  }
  // Stored rows hold their values by column position, which may no longer match.
  frows.clear();
  g->initScroll();
  g->redraw();
  if (onDataChanged) onDataChanged(this);
  if (onColsChanged) onColsChanged(this);
}

void TQVstrTable::setRows(int32_t value) {
  if (value < 0) {
    frowcnt = 0;
    g->rows = 0;
    return;
  }
  // Shrinking drops the rows past the end. Growing adds nothing here, as the new rows are fetched
  // when their values are asked for.
  if (static_cast<int32_t>(frows.size()) > value) frows.resize(static_cast<size_t>(value));
  frowcnt = value;
  g->rows = value;
  if (value > 0) {
    g->initScroll();
    g->redraw();
  }
  // This corner shows the number of records.
  colList->invalidate(TRect{0, 0, leftmargin, topmargin});
}

void TQVstrTable::setRow(int index, const TStringList& list) {
  if (index < 0) return;
  // Rows skipped over stay empty pointers: storing row 4 in an empty table gives 5 rows, of which
  // 0 to 3 are still to be fetched.
  if (static_cast<int>(frows.size()) <= index) frows.resize(static_cast<size_t>(index) + 1);
  frows[static_cast<size_t>(index)] = std::make_unique<TStringList>(list);
  g->rows = static_cast<int32_t>(frows.size());
  // the values answer only rows below the count: rows stored here would otherwise show empty
  frowcnt = g->rows;
}

// Null means that the index is out of range or that the row has not been fetched yet.
TStringList* TQVstrTable::getRow(int index) const {
  return index >= 0 && index < static_cast<int>(frows.size()) ? frows[static_cast<size_t>(index)].get() : nullptr;
}

void TQVstrTable::refreshCell(int col, int row, const std::string& value) {
  TRect box;
  // A cell out of view has no box and needs nothing.
  if (!g->getCellRect(box, col, row)) return;
  // Leaves out the lines at the right and bottom of the cell.
  box.right -= 1;
  box.bottom -= 1;
  g->drawcell(g->bm.canvas(), col, true, value, box, row);
  // the view's text of the cell goes with its picture: the next edit of the cell opens on that
  // text, and after a refused edit it must be what the table kept, not what was typed
  int vi = g->valueIndex(col, row);
  if (vi >= 0) g->values->setString(vi, value);
  g->invalidate(box);
}

void TQVstrTable::setWithEdit(bool value) {
  fwithEditing = value;
  g->onMenu = [this](TObject* s) { doMenu(s); };
}

void TQVstrTable::setWithRowNew(bool value) {
  fwithRowNew = value;
  g->withNewRow = value;
  // withEditing is shared by the three row switches; each of them can set it and none clears it,
  // so turning one off does not take the row menu away.
  if (value) rowList->withEditing = true;
  if (rowList->withEditing) rowList->onmenu = [this](TObject* s) { doMenu(s); };
  else rowList->onmenu = nullptr;
  rowList->redraw();
}

void TQVstrTable::setWithRowMove(bool value) {
  fwithRowMoving = value;
  g->withMoveRow = value;
  if (value) rowList->withEditing = true;
  if (rowList->withEditing) rowList->onmenu = [this](TObject* s) { doMenu(s); };
  else rowList->onmenu = nullptr;
  rowList->redraw();
}

void TQVstrTable::setWithRowDelete(bool value) {
  fwithRowDelete = value;
  g->withDeleteRow = value;
  if (value) rowList->withEditing = true;
  if (rowList->withEditing) rowList->onmenu = [this](TObject* s) { doMenu(s); };
  else rowList->onmenu = nullptr;
}

void TQVstrTable::setWithFilter(bool value) {
  fwithFilter = value;
  g->withFilter = value;
}

// Goes back to the columns last given to setCols and rebuilds from them.
void TQVstrTable::doRefreshColumns() {
  fcolumns = ffcolumns;
  doChangeStructure(this);
}

// Expects the new number of rows in pendingrow; with the stored rows gone, all values are fetched
// afresh.
void TQVstrTable::doRefreshRows() {
  frows.clear();
  setRows(g->pendingrow);
}

// Answers the grid's request for the cell at pendingcol and pendingrow. A row at or beyond the
// count leaves pendingValue untouched.
void TQVstrTable::doGetValue(TObject*) {
  int c = g->pendingcol, r = g->pendingrow;
  if (r >= frowcnt) return;
  // The first cell asked for fetches its whole row, and the others are then served from the copy.
  // If the handler leaves the list empty nothing is kept, and the next cell asks again.
  if ((r >= static_cast<int>(frows.size()) || !frows[static_cast<size_t>(r)]) && onNeedRow) {
    g->pendingList->clear();
    onNeedRow(g.get());
    if (g->pendingList->count() > 0) {
      if (static_cast<int>(frows.size()) <= r) frows.resize(static_cast<size_t>(r) + 1);
      frows[static_cast<size_t>(r)] = std::make_unique<TStringList>(*g->pendingList);
    }
  }
  TStringList* row = getRow(r);
  // A row may be shorter than the columns: with 3 values, the column at index 3 shows its default.
  g->pendingValue = row && c < row->count() ? (*row)[c] : fcolumns->getitem(c)->Default;
}

void TQVstrTable::doSetValue(TObject*) {
  if (readonly || g->pendingrow < 0 || g->pendingcol < 0) return;
  TStringList* row = getRow(g->pendingrow);
  // The stored row is changed before onEdited is told, so a handler that refuses the value has to
  // put the old one back.
  if (row && g->pendingcol < row->count()) row->setString(g->pendingcol, g->pendingValue);
  if (onEdited) onEdited(g.get());
}

void TQVstrTable::doNewRow(TObject* sender) {
  if (onNewRow) {
    onNewRow(sender);
    // The count grows only when onNewRow has made the row; with onCommand, adding it is left to
    // the receiver.
    setRows(frowcnt + 1);
  } else if (onCommand) {
    g->pendingCommand = cmdInsertRow;
    g->frowOver = -1;
    onCommand(g.get());
  }
  if (onDataChanged) onDataChanged(this);
}

void TQVstrTable::doMenu(TObject* sender) {
  // Choices from the row strip go out at once, while those of a column are delayed below.
  if (sender == rowList->menu.get()) {
    TmenuItem3* mi = rowList->menu->selected();
    if (!mi) return;
    g->pendingCommand = static_cast<int32_t>(mi->id);
    g->frowOver = rowList->frowover;
    if (onCommand) onCommand(g.get());
    return;
  }
  auto* gc = dynamic_cast<TgridCol*>(sender);
  if (!gc) return;
  g->pendingGridCol = gc;
  // pendingcol also serves value requests, and SaveAsCSV for one overwrites it. The second field
  // keeps the command's column through the delay.
  g->pendingcol = g->pendingCommandCol = gc->colIndex;
  g->pendingCommand = gc->menuCode;
  if (!onCommand) return;
  // the table may be gone when the delay ends: the event carries no pointer into it
  std::weak_ptr<bool> alive = alive_;
  os->delay(50, [this, alive](TObject*) {
    if (!alive.expired() && onCommand) onCommand(g.get());
  });
}

void TQVstrTable::doDrawColumns(TCanvas& canvas, int col, int, const TRect& box) {
  if (!fcolumns || col < 0 || col >= fcolumns->count() || !fontman) return;
  Tcolumn* c = fcolumns->getitem(col);
  TgridCol* gc = g->col(col);
  int saved = canvas.saveDC();
  canvas.intersectClipRect(box.left, box.top, box.right - 1, box.bottom - 1);
  programFont(canvas);
  // Grey for a column that cannot be edited, blue for one of a set other than 0, black for the
  // rest.
  canvas.font.color = gc && !gc->onClick ? RGB(128, 128, 128) : gc && gc->setIndex != 0 ? RGB(0, 0, 255) : clBlack;
  std::string name = c->getdisplay();
  int y = box.top + gp(4);
  size_t start = 0;
  while (true) {
    // A bar in the name starts a new line, so "Depth|m" is written as two, with the type on a line
    // of its own below.
    size_t bar = name.find('|', start);
    fontman->TopTextOut(canvas, box.left + gp(4), y, name.substr(start, bar == std::string::npos ? std::string::npos : bar - start));
    if (bar == std::string::npos) break;
    start = bar + 1;
    y += gp(12);
  }
  canvas.font.color = RGB(192, 192, 192);
  std::string typeWord;
  switch (c->fttype) {
    case ftString: typeWord = wd("data", c->multiline ? "multi-line string" : "string"); break;
    case ftDouble: typeWord = wd("data", "decimal"); break;
    case ftFilename: typeWord = wd("data", "file"); break;
    default: typeWord = wd("data", Tos::dataTypeStr(c->fttype)); break;
  }
  fontman->TopTextOut(canvas, box.left + gp(4), y + gp(12), typeWord);
  canvas.restoreDC(saved);
}

// Writes the column names and all rows, fetching those not yet loaded on the way. The text is
// built completely before the file is touched. It leaves pendingcol and pendingrow at the last
// cell, and returns false without columns or when writing fails.
bool TQVstrTable::SaveAsCSV(const std::string& filename) {
  if (!fcolumns) return false;
  auto lineOf = [](const std::vector<std::string>& cells) {
    // With a single column an empty value would give a blank line, which readers of such files
    // often skip; the quotes keep the row.
    if (cells.size() == 1 && cells[0].empty()) return std::string("\"\"");
    std::string s;
    for (size_t i = 0; i < cells.size(); ++i) s += (i ? "," : "") + csvField(cells[i]);
    return s;
  };
  std::string out;
  std::vector<std::string> cells;
  for (int i = 0; i < fcolumns->count(); ++i) cells.push_back(fcolumns->getName(i));
  out += lineOf(cells) + "\r\n";
  for (int r = 0; r < frowcnt; ++r) {
    cells.clear();
    for (int c = 0; c < fcolumns->count(); ++c) {
      g->pendingcol = c;
      g->pendingrow = r;
      // Cleared so that a cell left unanswered does not repeat the value before it.
      g->pendingValue.clear();
      doGetValue(g.get());
      cells.push_back(g->pendingValue);
    }
    out += lineOf(cells) + "\r\n";
  }
  return writeFileAtomic(filename, out);
}
