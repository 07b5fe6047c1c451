#include "controls/r_edit_button.h"
#include "controls/r_edit_date.h"
#include "controls/r_edit_edit.h"
#include "controls/r_edit_list.h"
#include "controls/r_edit_quick.h"
#include "controls/r_edit_scroll.h"
#include "platform/p_strings.h"
#include "raster/r_Font.h"
#include "raster/r_blend.h"
#include "services/r_date.h"
#include "tables/r_PickList.h"
#include "tables/r_Table2.h"
#include "tables/r_Table2_paint.h"

#include <algorithm>
#include <cmath>
#include <exception>

namespace {
int gp(int v) { return os ? os->gp(v) : v; }

void programFont(TCanvas& c) {
  c.font = TFont{};
  if (os) {
    c.font.name = os->fontname().empty() ? std::string("Arial") : os->fontname();
    setFontSize(c.font, os->fontsize());
  }
}

using table2::fillBox;
using table2::line;

void tint(TCanvas& c, const TRect& box, TColor colour, int percent) {
  if (os && os->blend) os->blend->Tint(c, box, colour, percent);
}

void charInBox(TCanvas& c, const std::string& text, const std::string& font, const TRect& box) {
  if (fontman && !box.isEmpty()) fontman->drawCharInBox(c, text, font, box);
}

TdateMan& dates() {
  if (!dateman) dateman = std::make_unique<TdateMan>();
  return *dateman;
}
}  // namespace

namespace table2 {
void fillBox(TCanvas& c, const TRect& r, TColor colour) {
  c.brush.style = TBrushStyle::bsSolid;
  c.brush.color = colour;
  c.fillRect(r);
}

// Grid lines are upright or level: drawn as one-pixel fills, which the painter does far
// faster than stroked lines, the last pixel left out as a line leaves it.
void line(TCanvas& c, int x1, int y1, int x2, int y2, TColor colour) {
  c.brush.style = TBrushStyle::bsSolid;
  c.brush.color = colour;
  if (x1 == x2) c.fillRect(TRect{x1, std::min(y1, y2), x1 + 1, std::max(y1, y2)});
  else if (y1 == y2) c.fillRect(TRect{std::min(x1, x2), y1, std::max(x1, x2), y1 + 1});
  else {
    c.pen = TPen{};
    c.pen.color = colour;
    c.moveTo(x1, y1);
    c.lineTo(x2, y2);
  }
}
}  // namespace table2

std::string firstBarLine(const std::string& value, bool& more) {
  bool quoted = false;
  for (size_t i = 0; i < value.size(); ++i) {
    if (value[i] == '"') quoted = !quoted;
    else if (value[i] == '|' && !quoted) {
      more = true;
      return value.substr(0, i);
    }
  }
  more = false;
  return value;
}

std::string cellSymbol(int code, std::string& fontname) { return symbolText("Wingdings", code, fontname); }

// ---------------------------------------------------------------- TgridCol

TgridCol::TgridCol() : menuItems(std::make_unique<TStringList>()) {}
TgridCol::~TgridCol() = default;

void TgridCol::addMenu(const std::string& caption, int32_t code) {
  menuItems->add(caption, reinterpret_cast<void*>(static_cast<intptr_t>(code)));
}
int32_t TgridCol::menuCount() const { return menuItems->count(); }
std::string TgridCol::menuCaption(int i) const { return (*menuItems)[i]; }
int32_t TgridCol::menuCodeAt(int i) const {
  return static_cast<int32_t>(reinterpret_cast<intptr_t>(menuItems->objects(i)));
}

// ---------------------------------------------------------------- TQVdataDisplay

TQVdataDisplay::TQVdataDisplay(TWinControl* owner) : TQVcontrol(owner), pendingList(std::make_unique<TStringList>()) {}
TQVdataDisplay::~TQVdataDisplay() = default;

// ---------------------------------------------------------------- TmultiLine

TmultiLine::TmultiLine(TWinControl* owner) : TQVcontrol(owner) {
  memo = std::make_unique<Tmemo>(this);
  memo->setColours(RGB(250, 255, 250), clBlack);
  onResize = [this](TWinControl*) { layout(); };
  onMouseMove = [this](TWinControl*, uint32_t, int x, int y) {
    hit = closeBox.contains(x, y) ? 1 : 0;
    setCursor(hit ? crHandPoint : crDefault);
  };
  onMouseUp = [this](TWinControl*, TMouseButton, uint32_t, int x, int y) {
    if (!closeBox.contains(x, y)) return;
    if (onCloseEdit) onCloseEdit(this);
    else hide();
  };
}

TmultiLine::~TmultiLine() = default;

std::string TmultiLine::getText() const { return memo->barText(); }
void TmultiLine::setText(const std::string& value) { memo->setBar(value); }

void TmultiLine::layout() {
  int strip = gp(12);
  memo->setBounds(0, 0, std::max(1, width() - strip), std::max(1, height()));
  closeBox = TRect{width() - strip, 0, width(), strip};
}

void TmultiLine::paint(TCanvas& canvas) {
  TQVcontrol::paint(canvas);
  fillBox(canvas, clientRect(), RGB(225, 255, 225));
  if (os) os->drawCloseCross(canvas, closeBox);
}

// ---------------------------------------------------------------- TQVgrid

TQVgrid::TQVgrid(TWinControl* owner) : TQVdataDisplay(owner), values(std::make_unique<TStringList>()) {
  currentValue = -1;
  fcolOver = -1;
  wantDelay = true;
  vscroll = std::make_unique<TVscrollBar2>(this);
  vscroll->reversed = true;
  vscroll->thumbColour = RGB(255, 255, 200);
  hscroll = std::make_unique<THscrollBar2>(this);
  hscroll->thumbColour = RGB(255, 255, 200);
  vscroll->onChange = vscroll->onTrack = [this](TObject* s) { doScroll2(s); };
  hscroll->onChange = hscroll->onTrack = [this](TObject* s) { doScroll2(s); };
  editBox = std::make_unique<Tedit>(this);
  editBox->hide();
  editBox->onReturn = [this](TObject* s) { doClick(s); };
  memo = std::make_unique<TmultiLine>(this);
  memo->hide();
  memo->onCloseEdit = [this](TObject* s) { doCloseEdit(s); };
  combo = std::make_unique<TcomboBox>(this);
  combo->hide();
  combo->onCloseUp = [this](TObject* s) { doClick(s); };
  // The edit box's height sets the rows. A Windows edit box is made as high as a line of its
  // font; the toolkit's starts at a fixed size that has nothing to do with the font, so it is
  // given one line of the program font with a little air first.
  editBox->setBounds(0, 0, gp(100), gp(22));
  rowHt = editBox->height();
  onResize = [this](TWinControl*) { doResize(); };
  onMouseMove = [this](TWinControl*, uint32_t, int x, int y) { doMouseMove(x, y); };
  onMouseLeave = [this](TWinControl*) { doMouseLeave(); };
  onMouseWheel2 = [this](TObject*) { doMouseWheel(); };
  onClick = [this](TWinControl*) { doClick(this); };
}

TQVgrid::~TQVgrid() {
  if (redrawTimer) redrawTimer->setEnabled(false);
  closePickList();
  clearColumns();
}

int TQVgrid::addCol(int width, TColor colour, TDrawCell draw, TNotifyEvent click) {
  auto c = std::make_unique<TgridCol>();
  c->g = this;
  c->index = colCount();
  c->colour = colour;
  c->onDraw = std::move(draw);
  c->onClick = std::move(click);
  c->multiline = false;
  c->ftType = 1;
  c->pickList = nullptr;
  g.push_back(std::move(c));
  colwidths.push_back(width);
  return colCount() - 1;
}

void TQVgrid::deleteCol(int index) {
  if (index < 0 || index >= colCount()) return;
  g.erase(g.begin() + index);
  colwidths.erase(colwidths.begin() + index);
  for (int i = 0; i < colCount(); ++i) g[static_cast<size_t>(i)]->index = i;
  redraw();
}

void TQVgrid::swapCols(int a, int b) {
  if (a < 0 || b < 0 || a >= colCount() || b >= colCount()) return;
  std::swap(g[static_cast<size_t>(a)], g[static_cast<size_t>(b)]);
  std::swap(colwidths[static_cast<size_t>(a)], colwidths[static_cast<size_t>(b)]);
  for (int i = 0; i < colCount(); ++i) g[static_cast<size_t>(i)]->index = i;
  redraw();
}

void TQVgrid::clearColumns() {
  g.clear();
  colwidths.clear();
  leftcol = 0;
  toprow = 0;
  if (hscroll) hscroll->setPos(0);
  if (vscroll) vscroll->setPos(0);
}

void TQVgrid::doResize() {
  if (width() < 100 || height() < 100) return;
  closeEdit();
  int w = gp(16);
  vscroll->setBounds(width() - w, 0, w, height() - w);
  hscroll->setBounds(0, height() - w, width() - w, w);
  bm.setSize(width() - w, height() - w);
  initScroll();
  redraw();
}

void TQVgrid::initScroll() {
  if (bm.width() <= 0) return;
  int n = colCount();
  int k = 0;
  if (n > 1) {
    k = n - 1;
    int sum = colwidths[static_cast<size_t>(k)];
    while (k > 0 && sum + colwidths[static_cast<size_t>(k - 1)] < bm.width()) {
      sum += colwidths[static_cast<size_t>(k - 1)];
      --k;
    }
  }
  // the first column and row shown stay within what the bars can reach: with fewer columns or
  // rows than before (a column dropped, rows filtered) those left of or above the view could
  // not be scrolled back into it
  if (k == 0) {
    hscroll->setenabled(false);
    leftcol = 0;
  } else {
    hscroll->setenabled(true);
    hscroll->setRange(0, k + 1, 1);
    if (hscroll->position() > k + 1) hscroll->setPos(k + 1);
    leftcol = std::clamp(leftcol, 0, k);
  }
  int total = totalRows();
  if (rowHt > 0 && static_cast<int64_t>(total) * rowHt > bm.height()) {
    int page = bm.height() / rowHt;
    vscroll->setenabled(true);
    vscroll->setRange(0, total, page);
    toprow = std::clamp(toprow, 0, std::max(0, total - page));
    vscroll->setPos(toprow);
  } else {
    vscroll->setenabled(false);
    toprow = 0;
  }
}

void TQVgrid::doScroll2(TObject* sender) {
  if (sender == hscroll.get()) {
    leftcol = std::clamp(static_cast<int>(std::lround(hscroll->position())), 0, std::max(0, colCount() - 1));
    scrolling = hscroll->tracking();
  } else {
    int page = static_cast<int>(std::lround(vscroll->pageSize));
    toprow = std::clamp(vscroll->getPosi(), 0, std::max(0, totalRows() - page));
    scrolling = vscroll->tracking();
  }
  doRedraw();
}

void TQVgrid::doMouseWheel() {
  if (!vscroll->isEnabled()) return;
  bool up = os && os->wheelPositive;
  int page = static_cast<int>(std::lround(vscroll->pageSize));
  toprow = std::clamp(toprow + (up ? -1 : 1), 0, std::max(0, totalRows() - page));
  vscroll->setPos(toprow);
  doRedraw();
}

void TQVgrid::doRedraw() {
  if (!wantDelay) {
    redraw();
    return;
  }
  if (!redrawTimer) {
    abort = false;
    redrawTimer = std::make_unique<TTimer>();
    redrawTimer->setInterval(50);
    redrawTimer->onTimer = [this](TTimer*) { redraw(); };
    redrawTimer->setEnabled(true);
  } else if (!scrolling) {
    abort = true;
  }
}

void TQVgrid::redraw() {
  if (redrawing) return;
  if (redrawTimer) {
    // the pending timer goes; it may be the one whose tick runs this redraw, and a timer is
    // never freed inside its own tick: it is stopped now and freed a moment later
    redrawTimer->setEnabled(false);
    os->unassign(redrawTimer, 10);
  }
  if (supressRedraw) return;
  int keepCursor = Application.screenCursor();
  Application.setScreenCursor(crHourGlass);
  redrawing = true;
  closeEdit();
  bool aborted = abort;
  std::weak_ptr<bool> alive = alive_;
  if (!aborted) {
    try {
      TCanvas& c = bm.canvas();
      if (g.empty()) {
        os->NullFill(c, TRect{0, 0, bm.width(), bm.height()});
        invalidate();
      } else {
        fillBox(c, TRect{0, 0, bm.width(), bm.height()}, clWhite);
        int y = static_cast<int>(std::min<int64_t>(static_cast<int64_t>(totalRows() - toprow) * rowHt, 1 << 30));
        // lines and fills stop at the bitmap: a million rows below it are no work for the painter
        int yDraw = std::min(y, bm.height() + rowHt);
        fmaxcol = leftcol;
        for (int col = leftcol, x = 0; col < colCount() && x < bm.width(); x += colwidths[static_cast<size_t>(col)], ++col)
          fmaxcol = col;
        int slots = 0;
        for (int s = 1; s * rowHt <= y && (s - 1) * rowHt < bm.height(); ++s) slots = s;
        fmaxrow = slots > 0 ? toprow + slots : -1;
        refreshValues();
        int x = 0;
        for (int col = leftcol; col <= fmaxcol; ++col) {
          int w = colwidths[static_cast<size_t>(col)];
          fillBox(c, TRect{col == leftcol ? x : x + 1, 0, x + w, yDraw}, g[static_cast<size_t>(col)]->colour);
          x += w;
        }
        maxx = x;
        if (rows > 0) {
          int item = 0;
          for (int r = toprow; r <= fmaxrow + 1; ++r) {
            int top = (r - toprow) * rowHt;
            x = 0;
            for (int col = leftcol; col <= fmaxcol; ++col) {
              int right = x + colwidths[static_cast<size_t>(col)];
              // each column's right grid line is drawn once, with the first row
              if (r == toprow) line(c, right, 0, right, yDraw, RGB(128, 128, 128));
              if (item < values->count()) {
                bool valid = values->objects(item) != nullptr;
                drawcell(c, col, valid, (*values)[item], TRect{x, top, right, top + rowHt}, r);
              }
              ++item;
              maxx = right;
              x = right;
            }
            // only a grid with a new-row line has one to tint: without it the row after the
            // last is no row, and its tint would leave a yellow streak at the foot of the rows
            if (r == rows && withNewRow) {
              tint(c, TRect{0, top, bm.width(), top + rowHt}, RGB(255, 255, 0), 15);
              line(c, 0, top + 1, bm.width(), top + 1, clBlack);
            }
          }
        }
        maxy = rowHt;
        for (int yy = rowHt; yy <= y && yy < bm.height() + rowHt; yy += rowHt) {
          line(c, 0, yy, maxx, yy, RGB(128, 128, 128));
          maxy = yy;
        }
        if (maxx + 1 < bm.width()) os->NullFill(c, TRect{maxx + 1, 0, bm.width(), std::min(y, bm.height())});
        if (y + 1 < bm.height()) os->NullFill(c, TRect{0, y + 1, bm.width(), bm.height()});
        if (!ql) {
          fcolOver = -1;
          frowOver = -1;
        }
        invalidate();
        Application.processMessages();
        if (alive.expired()) return;
        if (onRedraw) onRedraw(this);
      }
    } catch (const std::exception&) {
      log("redraw failed");
    }
  }
  if (alive.expired()) return;
  if (!scrolling) Application.setScreenCursor(keepCursor == crHourGlass ? crDefault : keepCursor);
  redrawing = false;
  scrolling = false;
  if (aborted) {
    abort = false;
    doRedraw();
  }
}

void TQVgrid::refreshValues() {
  if (rows == 0 || g.empty()) return;
  values->clear();
  for (int r = toprow; r <= fmaxrow + 1 && !abort; ++r) {
    pendingrow = r;
    if (onNeedRow) onNeedRow(this);
    for (int col = leftcol; col <= fmaxcol; ++col) {
      pendingValue.clear();
      pendingcol = col;
      pendingrow = r;
      pendingValid = true;
      if (onNeedValue) onNeedValue(this);
      ++cellRequests;
      values->add(pendingValue, pendingValid ? reinterpret_cast<void*>(1) : nullptr);
    }
  }
}

int TQVgrid::valueIndex(int col, int row) const {
  if (col < leftcol || col > fmaxcol || row < toprow) return -1;
  int i = (row - toprow) * (fmaxcol - leftcol + 1) + (col - leftcol);
  return i < values->count() ? i : -1;
}

void TQVgrid::drawcell(TCanvas& canvas, int col, bool valid, const std::string& value, const TRect& box, int row) {
  TgridCol* gc = this->col(col);
  if (!gc) return;
  programFont(canvas);
  int saved = canvas.saveDC();
  canvas.intersectClipRect(box.left + 1, box.top + 1, box.right, box.bottom);
  if (gc->readonly) gc->onClick = nullptr;
  if (gc->onDraw) {
    gc->onDraw(canvas, col, row, box);
    canvas.restoreDC(saved);
    return;
  }
  TColor back = valid ? gc->colour : RGB(244, 240, 235);
  if (valid && gc->setIndex > 0) back = Tos::FadeColour(back, RGB(0, 0, 255), 3);
  fillBox(canvas, TRect{box.left + 1, box.top + 1, box.right, box.bottom}, back);
  TColor ink = !valid ? RGB(192, 192, 192) : !gc->onClick ? RGB(128, 128, 128) : gc->setIndex < 1 ? clBlack : RGB(0, 0, 255);
  canvas.font.color = ink;
  canvas.setBkMode(TRANSPARENT);
  std::string text = value;
  if (gc->multiline) {
    bool more = false;
    text = firstBarLine(value, more);
    if (more) {
      canvas.font.color = clBlue;
      charInBox(canvas, "\xE2\x86\x93", "Arial", TRect{box.right - 12, box.top + 4, box.right - 4, box.bottom - 6});
      canvas.font.color = ink;
    }
  }
  std::string font;
  switch (gc->ftType) {
    case 5: {
      // a logical with no value shows neither mark
      if (Tos::Trim(text).empty()) break;
      bool on = Tos::StrAsBool(text);
      std::string mark = cellSymbol(on ? 254 : 253, font);
      canvas.font.color = on ? RGB(0, 128, 0) : RGB(128, 0, 0);
      charInBox(canvas, mark, font, TRect{box.left, box.top + 4, box.right, box.bottom - 4});
      break;
    }
    case 15:
      if (!text.empty()) charInBox(canvas, cellSymbol(52, font), font, TRect{box.left, box.top + 4, box.right, box.bottom - 4});
      break;
    case 69:
      if (!text.empty()) charInBox(canvas, cellSymbol(38, font), font, TRect{box.left, box.top + 4, box.right, box.bottom - 4});
      break;
    case 11: {
      size_t at = text.find("00:00:00");
      if (at != std::string::npos) text = text.substr(0, at);
      [[fallthrough]];
    }
    default:
      if (fontman && !text.empty()) fontman->VCentredText(canvas, box.left + 4, text, box.top, box.bottom);
      break;
  }
  canvas.restoreDC(saved);
}

bool TQVgrid::cellFromXY(int x, int y, int& row, int& col) const {
  row = col = -1;
  if (x < 0 || y < 0 || x > maxx - 1 || y > maxy - 1 || g.empty() || rowHt <= 0) return false;
  int sum = 0;
  for (int c = leftcol; c < colCount(); ++c) {
    sum += colwidths[static_cast<size_t>(c)];
    if (sum >= x) {
      col = c;
      break;
    }
  }
  if (col < 0) return false;
  row = y / rowHt + toprow;
  return true;
}

bool TQVgrid::inView(int col, int row) const {
  return col >= leftcol && col <= fmaxcol && row >= toprow && row <= fmaxrow;
}

bool TQVgrid::getCellRect(TRect& box, int col, int row) const {
  if (!inView(col, row)) return false;
  int left = 0;
  for (int c = leftcol; c < col; ++c) left += colwidths[static_cast<size_t>(c)];
  int top = (row - toprow) * rowHt;
  box = TRect{left, top, left + colwidths[static_cast<size_t>(col)] + 1, top + rowHt + 1};
  return true;
}

bool TQVgrid::scrollIntoView(int col, int row) {
  bool moved = false;
  if (col >= 0 && col < leftcol) {
    leftcol = col;
    moved = true;
  } else if (col >= fmaxcol && col < colCount()) {
    int right = 0;
    for (int c = leftcol; c <= col; ++c) right += colwidths[static_cast<size_t>(c)];
    while (right > bm.width() && leftcol < col) {
      right -= colwidths[static_cast<size_t>(leftcol)];
      ++leftcol;
      moved = true;
    }
  }
  if (row >= 0 && row < toprow) {
    toprow = row;
    moved = true;
  } else if (row >= fmaxrow - 1 && fmaxrow >= 0) {
    // The rows move up until the cell's own bottom lies within half a row of the view's. Taken
    // by the bottom of the rows drawn, which never passes the view by a whole row, the view
    // would never move, and a cell showing only a sliver would be edited out of sight.
    int bottom = (row - toprow + 1) * rowHt;
    while (bottom > bm.height() + rowHt / 2 && toprow < row) {
      bottom -= rowHt;
      ++toprow;
      moved = true;
    }
  }
  if (moved) {
    hscroll->setPos(leftcol);
    vscroll->setPos(toprow);
    doRedraw();
  }
  return moved;
}

void TQVgrid::scrollToTop() {
  toprow = 0;
  vscroll->setPos(0);
  doRedraw();
}

void TQVgrid::savePosition() {
  sLeft = leftcol;
  sTop = toprow;
  sHpos = hscroll->position();
  sVpos = vscroll->getPos();
}

void TQVgrid::restorePosition() {
  // The owner rebuilds its columns between saving and restoring, and may hold fewer columns
  // or rows by then: the ranges are worked out afresh and the position kept within them, where
  // a first column past the last one would read widths that are no longer there.
  leftcol = std::clamp(sLeft, 0, std::max(0, colCount() - 1));
  toprow = std::max(0, sTop);
  hscroll->setPos(sHpos);
  vscroll->setPos(sVpos);
  initScroll();
  doRedraw();
}

void TQVgrid::leave() {
  closePickList();
  fcolOver = frowOver = -1;
  overBox = TRect{};
  invalidate();
}

void TQVgrid::closeEdit() {
  std::weak_ptr<bool> alive = alive_;
  auto store = [&](const std::string& value) {
    if (currentValue >= 0 && currentValue < values->count()) values->setString(currentValue, value);
    if (!editRect.isEmpty()) {
      drawcell(bm.canvas(), editCol, true, value, editRect, editRow);
      invalidate(editRect);
    }
    pendingcol = editCol;
    pendingrow = editRow;
    pendingValue = value;
  };
  if (editBox->visible()) {
    std::string v = editBox->gettext();
    TgridCol* c = col(editCol);
    // A decimal column shows what was typed with its own places. An emptied number is no
    // value, not 0; and text that reads as no number goes on as typed, so that the owner
    // refuses it and says so: read as a number it would be stored as 0 in silence.
    double d = 0;
    if (c && c->ftType == ftDouble && os && !Tos::Trim(v).empty() && os->StrToDouble(v, d))
      v = os->DoubleToStr(c->decplaces, d);
    if (c && c->pickList && pickListMan && pickListMan->stillValid(c->pickList) && !v.empty())
      pickListMan->UpdateList(*c->pickList, v);
    editBox->hide();
    store(v);
    if (onEdited) onEdited(this);
  } else if (memo->visible()) {
    std::string v = memo->getText();
    memo->hide();
    store(v);
    if (onEdited) onEdited(this);
  } else if (combo->count() > 0) {
    std::string v = combo->gettext();
    combo->hide();
    combo->setBounds(-200, combo->top(), combo->width(), combo->height());
    store(v);
    combo->clear();
    if (onEdited) onEdited(this);
  }
  // the owner may free the grid while it takes the edit
  if (!alive.expired()) editing = false;
}

void TQVgrid::doCloseEdit(TObject*) { closeEdit(); }

void TQVgrid::doStringClick(TObject*) {
  closeEdit();
  int c = fcolOver, r = frowOver;
  TgridCol* gc = col(c);
  if (!gc || r < 0) return;
  if (scrollIntoView(c, r)) {
    bool keep = wantDelay;
    wantDelay = false;
    redraw();
    wantDelay = keep;
    getCellRect(overBox, c, r);
  }
  pendingcol = c;
  pendingrow = r;
  currentValue = valueIndex(c, r);
  if (currentValue < 0) return;
  if (values->objects(currentValue) == nullptr) {
    pendingValid = false;
    if (onRequestNewRow) onRequestNewRow(this);
    if (!pendingValid) return;
    refreshValues();
    TRect strip;
    if (getCellRect(strip, c, r)) invalidate(TRect{0, strip.top, width(), strip.bottom});
    doRedraw();
    pendingcol = c;
    pendingrow = r;
    currentValue = valueIndex(c, r);
    if (currentValue < 0) return;
  }
  std::string value = (*values)[currentValue];
  TRect cell;
  if (!getCellRect(cell, c, r)) return;
  editCol = c;
  editRow = r;
  switch (gc->ftType) {
    case 5: {
      std::string v = Tos::BoolAsStr(!Tos::StrAsBool(value));
      values->setString(currentValue, v);
      drawcell(bm.canvas(), c, true, v, cell, r);
      invalidate(cell);
      pendingValue = v;
      if (onEdited) onEdited(this);
      return;
    }
    case 9:
    case 11: startDateEdit(gc, value); return;
    case 69: {
      pendingValue = value;
      TPoint tl = clientToScreen(TPoint{cell.left, cell.top});
      pendingBox = TRect{tl.x, tl.y, tl.x + cell.width(), tl.y + cell.height()};
      if (onFilename) onFilename(this);
      std::string v = pendingValue;
      if (currentValue >= 0 && currentValue < values->count()) values->setString(currentValue, v);
      drawcell(bm.canvas(), c, true, v, cell, r);
      invalidate(cell);
      pendingcol = c;
      pendingrow = r;
      if (onEdited) onEdited(this);
      return;
    }
    default: break;
  }
  editing = true;
  editRect = cell;
  if (gc->multiline) {
    int h = gp(60);
    int top = cell.top;
    if (top + h > bm.height()) top = std::max(0, bm.height() - h);
    memo->setBounds(cell.left, top, cell.width() - 1, h);
    memo->setText(value);
    memo->show();
    memo->bringToFront();
    memo->memo->setFocus();
  } else {
    editBox->setBounds(cell.left, cell.top, cell.width() - 1, cell.height() - 1);
    editBox->settext(value);
    editBox->show();
    editBox->bringToFront();
    editBox->setFocus();
    editBox->selectAll();
  }
}

void TQVgrid::startDateEdit(TgridCol*, const std::string& value) {
  TRect cell = overBox;
  getCellRect(cell, editCol, editRow);
  // while the pop-up is open the cell being edited is held in screen coordinates
  TPoint tl = clientToScreen(TPoint{cell.left, cell.top});
  editRect = TRect{tl.x, tl.y, tl.x + cell.width(), tl.y + cell.height()};
  TPoint p = clientToScreen(TPoint{cell.left, cell.bottom - 1});
  auto pick = std::make_unique<Tpickdate2>();
  TdateMan& d = dates();
  if (value.size() < 6) {
    pick->setDate(Date());
  } else if (value[4] == '-') {
    pick->setDate(d.SQLtimeDT(value));
  } else if (value[4] == ' ') {
    std::string rest = value.substr(5);
    std::string month = Tos::GetnextEx(rest, ' ');
    try {
      int m = TdateMan::MonthIndex(month) + 1;
      int y = Tos::StrToInt(value.substr(0, 4));
      int day = Tos::StrToInt(Tos::Trim(rest));
      // a month name not known gives the date manager's default date
      pick->setDate(d.EncodeDateTime(y, m, day, 0.0));
    } catch (const std::exception&) {
      // A month of one or two characters that is no number raises a conversion error; out of
      // the click handler it would end the program. The pop-up stays on its own first date.
    }
  }
  editing = true;
  std::weak_ptr<bool> alive = alive_;
  bool ok = pick->execute(p.x, p.y) == 1;
  if (alive.expired()) return;
  if (ok) {
    std::string v = d.SQLdatestampDT(pick->getDate());
    if (currentValue >= 0 && currentValue < values->count()) values->setString(currentValue, v);
    pendingcol = editCol;
    pendingrow = editRow;
    pendingValue = v;
    if (onEdited) onEdited(this);
    if (alive.expired()) return;
    drawcell(bm.canvas(), editCol, true, pendingValue, cell, editRow);
    invalidate(cell);
  }
  editing = false;
}

void TQVgrid::doMenu(TObject* sender) {
  fcolOver = -1;
  if (onMenu) onMenu(sender);
}

void TQVgrid::doMouseMove(int x, int y) {
  try {
    closePickList();
    int r = -1, c = -1;
    cellFromXY(x, y, r, c);
    if (c != fcolOver || r != frowOver) {
      fcolOver = c;
      frowOver = r;
      overBox = TRect{};
      arrowBox = TRect{};
      if (c >= 0) {
        getCellRect(overBox, c, r);
        TgridCol* gc = col(c);
        if (gc && gc->pickList && gc->pickList->count() > 0 &&
            (gc->ftType == ftString || gc->ftType == ftInteger || gc->ftType == ftDouble))
          arrowBox = TRect{overBox.right - 12, overBox.top, overBox.right, overBox.bottom};
      }
      if (!editing && showing()) setFocus();
      invalidate();
    }
    if (!arrowBox.isEmpty() && arrowBox.contains(x, y) && !ql) openPickList();
  } catch (const std::exception&) {
    // hover marks are redrawn on the next move
  }
}

void TQVgrid::openPickList() {
  TgridCol* gc = col(fcolOver);
  if (!gc || !gc->pickList) return;
  ql = std::make_unique<Tquicklist>(this, gc->pickList, this);
  // a list taller than the room below the cell would run past the grid's edge, where its last
  // values could be neither seen nor chosen: it shows as many rows as the room takes (at least
  // 40 pixels) and scrolls to the rest
  const int room = std::max(40, bm.height() - overBox.bottom);
  if (ql->naturalHeight > room) ql->setmax(std::max(1, (room - 2) / std::max(1, ql->itemheight)));
  int w = std::max(ql->naturalwidth, overBox.width());
  ql->setBounds(std::max(0, arrowBox.right - w), overBox.bottom, w, ql->naturalHeight);
  ql->onSelect = [this](TObject* s) { doClick(s); };
  ql->onMouseLeave2 = [this](TObject* s) { doMouseLeave(s); };
  ql->show();
  ql->bringToFront();
  editRect = overBox;
  editCol = qlCol = fcolOver;
  editRow = qlRow = frowOver;
}

void TQVgrid::closePickList() {
  if (!ql) return;
  ql->hide();
  os ? (void)os->unassign(ql, 0) : ql.reset();
}

void TQVgrid::doMouseLeave(TObject* sender) {
  // the list's own leave closes it; leaving the grid keeps it while the pointer is over the grid
  if (ql && sender == ql.get()) closePickList();
  if (ql) {
    TPoint p = screenToClient(Application.cursorPos());
    if (clientRect().contains(p.x, p.y)) return;
    closePickList();
  }
  fcolOver = frowOver = -1;
  overBox = TRect{};
  invalidate();
}

void TQVgrid::doClick(TObject* sender) {
  std::weak_ptr<bool> alive = alive_;
  if (ql && sender == ql.get()) {
    // the string under the pointer when the list was clicked
    if (ql->hit >= 0) {
      pendingValue = ql->result;
      pendingcol = qlCol;
      pendingrow = qlRow;
      if (onEdited) onEdited(ql.get());
      if (alive.expired()) return;
      closePickList();
      int vi = valueIndex(qlCol, qlRow);
      if (vi >= 0) values->setString(vi, pendingValue);
      TRect cell;
      if (getCellRect(cell, qlCol, qlRow)) {
        drawcell(bm.canvas(), qlCol, true, pendingValue, cell, qlRow);
        invalidate(cell);
      }
    }
    closePickList();
    return;
  }
  if (sender == editBox.get() || sender == combo.get()) {
    closeEdit();
    return;
  }
  closeEdit();
  if (alive.expired()) return;
  TgridCol* gc = col(fcolOver);
  if (!gc) return;
  bool clickable = editable(gc) || gc->ftType == ftBoolean || gc->ftType == ftDateTime;
  if (withNewRow && frowOver == rows && clickable) {
    int before = rows, c = fcolOver, r = frowOver;
    pendingrow = rows;
    if (onNewRow) onNewRow(this);
    if (alive.expired() || rows == before) return;
    // the new row's cells are fetched before it is edited, and the pointer stays on it
    bool keep = wantDelay;
    wantDelay = false;
    initScroll();
    redraw();
    wantDelay = keep;
    fcolOver = c;
    frowOver = r;
    getCellRect(overBox, c, r);
  }
  if (gc->onClick) gc->onClick(this);
  else if (gc->ftType == ftBoolean || gc->ftType == ftDateTime) doStringClick(this);
}

void TQVgrid::paint(TCanvas& canvas) {
  try {
    TQVcontrol::paint(canvas);
    if (!bm.empty()) canvas.draw(0, 0, bm);
    canvas.intersectClipRect(0, 0, bm.width(), bm.height());
    TgridCol* gc = col(fcolOver);
    if (gc && frowOver >= 0 && !overBox.isEmpty()) {
      tint(canvas, TRect{0, overBox.top, maxx, overBox.bottom}, clRed, 5);
      if (editable(gc) || gc->ftType == ftBoolean) {
        canvas.brush.color = clRed;
        canvas.frameRect(overBox);
        setCursor(crHandPoint);
      } else {
        setCursor(crDefault);
      }
      if (gc->pickList && pickListMan && !pickListMan->stillValid(gc->pickList)) gc->pickList = nullptr;
      if (!pickListMan && gc->pickList) gc->pickList = nullptr;
      if (gc->pickList && gc->pickList->count() > 0 &&
          (gc->ftType == ftString || gc->ftType == ftInteger || gc->ftType == ftDouble)) {
        canvas.font.color = clRed;
        charInBox(canvas, "\xE2\x96\xBC", "Arial",
                  TRect{overBox.right - 12, overBox.bottom - 12, overBox.right - 4, overBox.bottom - 2});
      }
    }
    if (colDragging && os) {
      canvas.pen = os->dottedpen(RGB(128, 128, 128));
      int x = 0;
      for (int c = leftcol; c < colCount() && x < bm.width(); ++c) {
        x += colwidths[static_cast<size_t>(c)];
        canvas.moveTo(x, 0);
        canvas.lineTo(x, bm.height());
      }
    }
  } catch (const std::exception&) {
    log("paint error");
  }
}
