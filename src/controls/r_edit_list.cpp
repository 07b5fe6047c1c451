/*
 * Draws and runs a drop-down box, a font picker built on it, a scrolling list box with optional
 * check marks, and the captions beside edit and combo controls. A combo box opens its list as a
 * separate window and stays in its own message loop until an item is chosen or the list closes;
 * the index is then stored, the closed face brought up to date and the owner told, in that order.
 * The list box works without such a loop: a press changes the selection, the release reports it,
 * and when the list runs inside a dialog the report also ends that dialog. Strings and their ids
 * live in one string list per control, while selection marks and row heights sit in vectors that
 * run parallel to it by index. Sizes pass through one scaling helper and are worked out again when
 * a rescale message arrives.
 */
#include "controls/r_edit_list.h"
#include "platform/p_monitors.h"
#include "platform/p_window_extras.h"

#include "controls/r_edit_button.h"
#include "controls/r_edit_edit.h"
#include "controls/r_edit_modal.h"
#include "controls/r_edit_scroll.h"
#include "geometry/r_base_units.h"
#include "platform/p_strings.h"
#include "raster/r_Font.h"
#include "services/r_File.h"

#include <algorithm>
#include <cmath>

TcontrolMan cm;

namespace {
// While os is null the number comes back unscaled, so a control can be built and laid out without
// it.
int gp(int v) { return os ? os->gp(v) : v; }
int defaultSize() { return os ? os->fontsize() : 8; }
constexpr TColor disabledBack = 0xDCDCDC;
constexpr TColor grey = RGB(128, 128, 128);
constexpr TColor silver = RGB(192, 192, 192);
// The border on one side of the list box; widths and heights take it off twice, positions add it
// once.
constexpr int systemEdge = 2;
constexpr TColor platformSelection = RGB(0, 120, 215);

TColor selColour() { return os ? os->selColour : 8409148; }

// A size below 1 asks for the default size. Styles are reset so that bold or italic left on the
// canvas by an earlier drawing does not carry over.
void programFont(TFont& f, int size) {
  f.name = os ? os->fontname() : std::string("Arial");
  setFontSize(f, size < 1 ? defaultSize() : size);
  f.styles = 0;
}

// The ground of a drop-down item and its text colour: grey on pale grey when disabled, white
// on the platform's selection when selected, else the given pair; the text goes on clear.
void fillItem(TCanvas& c, const TRect& rect, bool enabled, bool selected, TColor back, TColor text) {
  // Disabled is tested before selected, so a selected item of a disabled box turns grey as well.
  if (!enabled) {
    c.brush.color = disabledBack;
    c.font.color = grey;
  } else if (selected) {
    c.brush.color = platformSelection;
    c.font.color = clWhite;
  } else {
    c.brush.color = back;
    c.font.color = text;
  }
  c.brush.style = TBrushStyle::bsSolid;
  c.fillRect(rect);
  c.setBkMode(TRANSPARENT);
}
}  // namespace

// ---------------------------------------------------------------- the drop-down window

// The open list of a combo box: a borderless window below it that shows up to
// dropRows() rows and scrolls the rest.
class TcomboDrop : public TForm {
public:
  explicit TcomboDrop(TcomboBox* combo) : TForm(true), combo_(combo) {
    setStayOnTop(true);
    setNoActivate(true);
    // the list belongs to the box's window: inside a modal dialog the window system would
    // otherwise keep every click from it, and the list would close with nothing chosen
    setOwnerWindow(combo);
    // The 2 is the one-pixel frame above and below the rows: 8 rows of 16 give a height of 130.
    // The size is set before place() because place() reads it back to decide where the list fits.
    int n = combo->count();
    rows = combo->dropRows();
    int h = rows * combo->itemHeight + 2;
    setBounds(0, 0, combo->width(), h);
    place();
    // Compared after place(), which may have lowered rows; a list that was cut to the screen gets
    // its scroll bar here even if its full length was within dropRows().
    if (n > rows) {
      scroll = std::make_unique<TQVscrollBar>(this);
      scroll->setBounds(width() - gp(16) - 1, 1, gp(16), height() - 2);
      scroll->setRange(0, n, rows);
      scroll->onScroll = [this](TObject*) { setTop(scroll->position); };
      scroll->onTrack = [this](TObject*) { setTop(scroll->position); };
    }
    hot = combo->itemIndex();
    setTop(combo->topIndex());
    // a list cut to the room on the screen still shows the chosen item
    if (hot >= top + rows) setTop(hot - rows + 1);
  }
  const char* className() const override { return "ComboLBox"; }

  // below the box when the list fits there on the box's screen, else above it when it fits
  // there, else on whichever side has more room, cut to that room; never past the sides
  void place() {
    const TPoint top = combo_->clientToScreen(TPoint{0, 0});
    // The whole screen is the fallback when no monitor holds the box's top left corner.
    TRect area{0, 0, Application.screenWidth(), Application.screenHeight()};
    for (const TmonitorInfo& m : enumerateMonitors())
      if (m.box.contains(top.x, top.y)) area = m.workArea.width() > 0 ? m.workArea : m.box;
    const int below = area.bottom - (top.y + combo_->height()), above = top.y - area.top;
    int h = height();
    int y = top.y + combo_->height();
    // With 210 wanted, 100 free below and 150 above, the list goes above and is cut to 150. With
    // 210 wanted and 300 above it goes above uncut. It stays below when that side has at least as
    // much room and neither side is enough.
    if (h > below && (h <= above || above > below)) {
      if (h > above) h = std::max(combo_->itemHeight + 2, above);
      y = top.y - h;
    } else if (h > below) {
      h = std::max(combo_->itemHeight + 2, below);
    }
    if (h != height()) {
      // A cut height is rounded down to whole rows: 150 with rows of 16 gives 9 rows and a height
      // of 146.
      rows = std::max(1, (h - 2) / combo_->itemHeight);
      h = rows * combo_->itemHeight + 2;
      // A y above the box marks a list placed on the upper side; having shrunk, it is moved down
      // again so that its lower edge still touches the box.
      if (y < top.y) y = top.y - h;
    }
    // The inner max keeps the upper bound from falling below the lower one, which std::clamp
    // requires, when the list is wider than the screen area.
    int x = std::clamp(top.x, area.left, std::max(area.left, area.right - width()));
    setBounds(x, y, width(), h);
  }

  int listWidth() const { return width() - 2 - (scroll ? scroll->width() : 0); }
  // Takes a screen point and gives the item index, or -1 on the frame, the scroll bar or the blank
  // below the last item. With rows of 16 and top at 5, a point 40 pixels down is (40 - 1) / 16 = 2
  // rows on, so item 7.
  int rowAt(TPoint screen) const {
    TPoint p = screenToClient(screen);
    if (p.x < 1 || p.x >= 1 + listWidth() || p.y < 1 || p.y >= height() - 1) return -1;
    int row = top + (p.y - 1) / combo_->itemHeight;
    return row < combo_->count() ? row : -1;
  }
  bool onScrollBar(TPoint screen) const {
    if (!scroll) return false;
    TPoint p = screenToClient(screen);
    return scroll->boundsRect().contains(p.x, p.y);
  }
  // The clamp keeps the last page full: 20 items in 8 rows allow a top of at most 12. The combo
  // box's topIndex_ and the scroll bar are kept equal to the row shown first, so scrolling has to
  // go through here.
  void setTop(int value) {
    int n = combo_->count();
    top = std::clamp(value, 0, std::max(0, n - rows));
    combo_->topIndex_ = top;
    if (scroll) scroll->setPosition(top);
    invalidate();
  }
  // Scrolls by the least that brings the item into view: with top 0 and 8 rows, moving to item 8
  // sets top to 1. An index of -1 takes the highlight off without scrolling.
  void setHot(int value) {
    if (value == hot) return;
    hot = value;
    if (hot >= 0 && hot < top) setTop(hot);
    if (hot >= top + rows) setTop(hot - rows + 1);
    invalidate();
  }
  void paint(TCanvas& c) override {
    c.brush.color = clWhite;
    c.brush.style = TBrushStyle::bsSolid;
    c.pen = TPen{};
    c.pen.color = grey;
    c.rectangle(clientRect());
    for (int k = 0; k < rows; ++k) {
      int i = top + k;
      // After a deletion the list can hold fewer items than rows, since rows stays at least 1 even
      // when the list is empty.
      if (i >= combo_->count()) break;
      TRect r{1, 1 + k * combo_->itemHeight, 1 + listWidth(), 1 + (k + 1) * combo_->itemHeight};
      combo_->drawItem(c, i, r, i == hot, true);
    }
  }

  // Not owned; the combo box owns this window through drop_ and so has to outlive it.
  TcomboBox* combo_;
  std::unique_ptr<TQVscrollBar> scroll;
  // rows is the number of rows the window shows, top the item in the first of them, hot the
  // highlighted item or -1 for none.
  int rows = 1, top = 0, hot = -1;
};

// ---------------------------------------------------------------- TcomboBox

TcomboBox::TcomboBox(TWinControl* aowner) : TWinControl(aowner), owner_(aowner) {
  items_ = std::make_unique<TStringList>();
  tag2 = -1;
  values = std::make_unique<TStringList>();
  programFont(raster().canvas().font, os ? os->ArialFontSize(9) : 9);
  itemHeight = gp(16);
  setBounds(0, 0, gp(120), gp(16) + 4);
  setColor(clWhite);
  downBut = std::make_unique<Tbutton>(this);
  downBut->option = 6;
  downBut->widthLimit = 0.6;
  downBut->autoSize = false;
  // The button, the panels and the edit box report to the same doClick, which tells them apart by
  // the sender's address.
  downBut->onClick = [this](TObject* s) { doClick(s); };
  deadPanel = std::make_unique<TdeadPanel>(this);
  deadPanel->onClick = [this](TWinControl*) { doClick(deadPanel.get()); };
  deadPanel->hide();
  fenabled = true;
  fwithCharPick = false;
  // Hooked up after the first setBounds because doResize uses the button and the panel, which did
  // not exist then; the direct call below does the layout that was missed.
  onResize = [this](TWinControl*) { doResize(); };
  doResize();
}

TcomboBox::~TcomboBox() {
  // The drop window holds a pointer to this object, so it goes while the combo box is still whole.
  drop_.reset();
  // Cleared so that nothing the edit box does while it is being destroyed can call doFinishEdit on
  // a half-destroyed combo box.
  if (editBox) editBox->onFinish = nullptr;
}

int TcomboBox::count() const { return items_->count(); }

// An empty list still opens one row high. The inner max keeps the clamp's range valid if
// dropDownCount is 0 or negative.
int TcomboBox::dropRows() const { return std::clamp(count(), 1, std::max(1, dropDownCount)); }

// A dialog that borrowed the combo box and went without handing it back leaves it without a
// parent; it goes back to the control it was made for, while that one exists.
void TcomboBox::restoreParent() {
  if (!parent() && controlExists(owner_)) setParent(owner_);
}

TWinControl* TcomboBox::dropWindow() const { return drop_.get(); }

int TcomboBox::add(const std::string& s, int32_t anId) {
  int i = Tos::addListID(*items_, s, anId);
  invalidate();
  return i;
}

// An index outside the list gives -1, the same answer as itemId() gives for no selection.
int32_t TcomboBox::id(int index) const {
  if (index < 0 || index >= count()) return -1;
  return Tos::ListID(*items_, index);
}

int32_t TcomboBox::itemId() const { return fitemIndex_ < 0 ? -1 : id(fitemIndex_); }

// An id that no item carries leaves the selection as it was.
void TcomboBox::setselid(int32_t anId) {
  int i = Tos::ListIndexOfID(*items_, anId);
  if (i >= 0) setIndex(i);
}

// An index past the end selects the first item, not none: with 5 items, 7 becomes 0. An empty list
// or a value below -1 gives -1. In an editable box the text, the face and the edit box follow;
// neither onClick nor onChange is called from here.
void TcomboBox::setIndex(int value) {
  if (value >= count()) value = count() > 0 ? 0 : -1;
  if (value < -1) value = -1;
  fitemIndex_ = value;
  if (feditable) {
    ftext = fitemIndex_ >= 0 ? (*items_)[fitemIndex_] : std::string();
    deadPanel->setCaption(" " + ftext);
    if (editBox) editBox->setText(ftext);
  }
  invalidate();
}

// An editable box returns its text, which need not match an item; otherwise the text is read from
// the selected item, so it cannot go stale when the items change.
std::string TcomboBox::gettext() const {
  if (feditable) return ftext;
  return fitemIndex_ >= 0 && fitemIndex_ < count() ? (*items_)[fitemIndex_] : std::string();
}

void TcomboBox::settext(const std::string& value) {
  ftext = value;
  deadPanel->setCaption(" " + value);
  if (feditable) {
    // An editable box accepts a text that is in no item; the index then becomes -1 while ftext
    // keeps the text. The open list is closed first because its highlight belongs to the old text.
    setDroppedDown(false);
    fitemIndex_ = items_->indexOf(value);
    if (editBox) editBox->setText(value);
    doResize();
  } else {
    int i = items_->indexOf(value);
    // A list that is not editable cannot show a foreign text, so an unknown value falls back to
    // the first item, or to none when the list is empty.
    if (i < 0) {
      fitemIndex_ = count() > 0 ? 0 : -1;
      ftext = fitemIndex_ >= 0 ? (*items_)[0] : std::string();
    } else {
      fitemIndex_ = i;
    }
  }
  invalidate();
}

void TcomboBox::setEnabled(bool value) {
  // Kept beside the base class's state because the painting and the mouse press in wndProc read
  // this flag.
  fenabled = value;
  TWinControl::setEnabled(value);
  try {
    if (editBox) editBox->setenabled(value);
    invalidate();
  } catch (...) {
  }
}

void TcomboBox::setFontColour(TColor value) {
  // The control's ground is white, so white text would not be seen; it is taken as black.
  if (value == clWhite) value = clBlack;
  fontColour_ = value;
  deadPanel->raster().canvas().font.color = value;
  deadPanel->invalidate();
  if (editBox) editBox->edit->setFontColour(value);
  invalidate();
}

void TcomboBox::setTopIndex(int value) {
  // Clamped here to an existing item only; an open list clamps further, to its last full page, and
  // writes that value back into topIndex_.
  topIndex_ = std::clamp(value, 0, std::max(0, count() - 1));
  if (drop_) drop_->setTop(topIndex_);
}

void TcomboBox::setSorted(bool value) {
  fsorted = value;
  items_->setSorted(value);
  invalidate();
}

void TcomboBox::setWithCharPick(bool value) {
  // Stored even without an edit box, since setEditable hands it on when it creates one.
  fwithCharPick = value;
  if (editBox) {
    editBox->withCharPick = value;
    editBox->layout();
  }
}

void TcomboBox::setEditable(bool value) {
  feditable = value;
  // The edit box is made the first time the box becomes editable and kept when that is switched
  // off again. It starts hidden: dropDown shows it over the face, and the dead panel carries the
  // text until then.
  if (value && !editBox) {
    editBox = std::make_unique<TeditPlus>(this);
    if (fontsize > 0) editBox->setSize(fontsize);
    editBox->withCharPick = fwithCharPick;
    editBox->edit->onChange = [this](TObject*) { doClick(editBox->edit.get()); };
    editBox->onFinish = [this](TObject*) { doFinishEdit(); };
    editBox->edit->setFontColour(fontColour_);
    editBox->hide();
  }
  deadPanel->setVisible(value);
  doResize();
}

void TcomboBox::setVarious(bool value) {
  fvarious = value;
  if (value) {
    // No single item stands for differing values, so the selection is cleared while the panel
    // covers the face. Choosing from the list removes the panel again in platformClick.
    fitemIndex_ = -1;
    if (!varPanel) {
      auto p = std::make_unique<TdeadPanel>(this);
      p->colour = varColour;
      p->setCaption("  " + (os ? os->wd("general", "Various") : std::string("Various")));
      p->onPaint = [](TWinControl* s, TCanvas& c) {
        c.brush.color = varColour;
        c.fillRect(s->clientRect());
        programFont(c.font, defaultSize());
        c.font.color = 0x000080;
        c.setBkMode(TRANSPARENT);
        if (fontman) fontman->VCentredText(c, 0, 0, s->height(), s->caption());
      };
      // varPanel is read at the click, not now, so the sender matches what doClick compares it
      // with although p is moved into varPanel afterwards.
      p->onClick = [this](TWinControl*) { doClick(varPanel.get()); };
      varPanel = std::move(p);
    }
  } else {
    varPanel.reset();
  }
  // The new panel has no bounds yet; doResize places it and brings it in front of the dead panel.
  doResize();
  invalidate();
}

std::string TcomboBox::bartext() const { return Tos::Bartext(items_->text()); }

void TcomboBox::setBartext(const std::string& value) {
  // An empty value is ignored rather than emptying the list; clear() does that.
  if (value.empty()) return;
  items_->setText(Tos::deBarText(value));
  invalidate();
}

void TcomboBox::AbandonEdit() {
  // Does nothing unless the typing is really going on, that is, the edit box has the focus.
  // Otherwise the box is hidden, the focus given to the parent and the list closed without the
  // text being added as an item.
  if (!editBox || !editBox->edit->focused()) return;
  editBox->hide();
  if (parent()) parent()->setFocus();
  setDroppedDown(false);
  downBut->tag = 0;
}

// Makes the typed text the selection and returns its index. A text already in the list is reused,
// so no duplicate arises; a new one is added with id 0.
int TcomboBox::addText() {
  std::string t = editBox ? editBox->getText() : ftext;
  ftext = t;
  if (editBox) editBox->hide();
  if (parent()) parent()->setFocus();
  setDroppedDown(false);
  int i = items_->indexOf(t);
  if (i < 0) i = add(t, 0);
  fitemIndex_ = i;
  invalidate();
  return i;
}

// ftext is left alone, so an editable box goes on showing its text after the items are gone.
void TcomboBox::clear() {
  items_->clear();
  fitemIndex_ = -1;
  topIndex_ = 0;
  invalidate();
}

void TcomboBox::doResize() {
  restoreParent();
  int sb = gp(16);
  int w = width(), h = height();
  // Used as left, top, width and height, not as two corners. For a box 120 by 20 with a button
  // size of 16 the panel starts at 1, 1 and is 100 wide and 17 high.
  TRect face{1, 1, std::max(1, w - sb - 4), std::max(1, h - 3)};
  if (varPanel) {
    varPanel->setBounds(face.left, face.top, face.right, face.bottom);
    varPanel->show();
    varPanel->bringToFront();
  }
  deadPanel->setBounds(face.left, face.top, face.right, face.bottom);
  deadPanel->setVisible(feditable);
  // The qualified call goes straight to the base class, past any sizing rules of the button
  // itself.
  downBut->TWinControl::setBounds(w - sb - 4, 1, sb + 2, std::max(1, h - 3));
  // An empty list is filled from values, ids included. A list emptied by clear() is therefore
  // filled again at the next resize if values holds something.
  if (count() == 0 && values && values->count() > 0)
    for (int i = 0; i < values->count(); ++i) Tos::addListID(*items_, (*values)[i], Tos::ListID(*values, i));
}

// An index below 0 asks for the closed face, as paint() does; the other indexes come from the open
// list.
void TcomboBox::drawItem(TCanvas& c, int index, const TRect& rect, bool isSelected, bool) {
  restoreParent();
  programFont(c.font, fontsize);
  // The closed face of a list that is not editable shows the selected item, and nothing when
  // none is selected: the text last taken would show a choice no item holds any more (after
  // the selection was cleared or the items replaced).
  std::string text = index < 0 ? (feditable ? ftext : gettext()) : (*items_)[index];
  fillItem(c, rect, fenabled, isSelected, clWhite, clBlack);
  if (fontman && !text.empty()) fontman->VCentredText(c, rect.left + gp(4), rect.top, rect.bottom, text);
}

void TcomboBox::paint(TCanvas& c) {
  restoreParent();
  try {
    c.pen = TPen{};
    c.pen.color = silver;
    c.brush.color = fenabled ? clWhite : disabledBack;
    c.brush.style = TBrushStyle::bsSolid;
    c.rectangle(clientRect());
    // Drawn as not selected, so the closed face keeps its plain ground whichever item is chosen.
    // The width leaves out the drop button.
    drawItem(c, -1, TRect{1, 1, std::max(1, width() - gp(16) - 4), height() - 2}, false, false);
  } catch (...) {
    // an item that cannot be drawn is left as it is
  }
}

void TcomboBox::wndProc(TMsg& msg) {
  if (msg.message == WM_RESCALE) {
    // The scale has changed, so the row height and the box height are worked out afresh; position
    // and width stay.
    itemHeight = gp(16);
    setBounds(left(), top(), width(), gp(16) + 4);
    return;
  }
  if (msg.message == WM_MOUSEWHEEL) return;   // a closed list keeps its choice
  if (msg.message == WM_LBUTTONDOWN && fenabled) {
    doClick(this);
    return;
  }
  TWinControl::wndProc(msg);
}

// Opening does not return until the list has closed, because dropDown runs its own message loop.
// Closing merely hides the window: that loop notices it, leaves and destroys the window itself, so
// drop_ is not deleted while the loop still uses it.
void TcomboBox::setDroppedDown(bool value) {
  if (value == droppedDown()) return;
  if (value) dropDown();
  else if (drop_) drop_->hide();
}

void TcomboBox::doClick(TObject* sender) {
  if (sender == downBut.get()) {
    // A tag of 1 means that the press belonging to this click has just closed the list. The click
    // is used up once to clear the mark; without that it would open the list again.
    if (downBut->tag == 1) {
      downBut->tag = 0;
      return;
    }
    setDroppedDown(!droppedDown());
  } else if (varPanel && sender == varPanel.get()) {
    setDroppedDown(!droppedDown());
  } else if (editBox && sender == editBox->edit.get()) {
    // The typed text is taken as the text without the full text setter: that would close the
    // open list and hide the box at the first change, so the typing and its entry were lost.
    ftext = editBox->getText();
    deadPanel->setCaption(" " + ftext);
    if (onTextEdit) onTextEdit(this);
  } else if (sender == deadPanel.get()) {
    // In an editable box the face only opens the list; closing is left to the other paths.
    if (feditable) setDroppedDown(true);
    else setDroppedDown(!droppedDown());
  } else if (sender == this) {
    setDroppedDown(!droppedDown());
  }
}

void TcomboBox::platformClick() {
  // An actual choice ends the state of differing values, so the covering panel goes before the new
  // text is shown and onClick is called.
  varPanel.reset();
  fvarious = false;
  ftext = gettext();
  if (fitemIndex_ >= 0) ftext = (*items_)[fitemIndex_];
  if (editBox) {
    editBox->setText(ftext);
    deadPanel->setCaption(" " + ftext);
  }
  if (onClick) onClick(this);
}

// Stores the index alone. The text and the event follow in platformClick, after the list has
// closed.
void TcomboBox::chooseFromList(int index) {
  if (index < 0 || index >= count()) return;
  fitemIndex_ = index;
  invalidate();
}

void TcomboBox::deleteFromList(int index, int y) {
  // Items can be deleted by the user in a cumulative list only, and after a confirmation shown
  // near the row.
  if (!fcumulative || index < 0 || index >= count()) return;
  TPoint p = clientToScreen(TPoint{width() - 40, y});
  if (!confirm("delete \"" + (*items_)[index] + "\"", p.x, p.y)) return;
  // Noted before the deletion, since the indexes shift afterwards. With item 4 selected, deleting
  // item 2 makes it 3; deleting item 4 itself selects the first item, or none if the list is now
  // empty.
  bool wasSelected = index == fitemIndex_;
  items_->deleteAt(index);
  if (wasSelected) fitemIndex_ = count() > 0 ? 0 : -1;
  else if (fitemIndex_ > index) --fitemIndex_;
  if (onItemsChanged) onItemsChanged(this);
}

// Opens the list and blocks until it closes. Handlers called from the loop must not destroy the
// combo box, because the code after the loop still uses it.
void TcomboBox::dropDown() {
  // Comes first because the row count, the scroll position and the window size below depend on the
  // items.
  if (onPopulate) onPopulate(this);
  if (feditable && editBox) {
    editBox->setBounds(0, 0, width() - gp(16) - 4, gp(20));
    editBox->setText(ftext);
    editBox->show();
    try {
      editBox->edit->setFocus();
    } catch (...) {
    }
  } else if (fitemIndex_ < dropRows()) {
    topIndex_ = 0;
  } else {
    // Puts the selected item on the last row: item 10 with 8 rows gives a top of 3, showing items
    // 3 to 10.
    topIndex_ = std::max(0, fitemIndex_ - dropRows() + 1);
  }
  if (!feditable) setFocus();
  // The window's constructor reads topIndex_ and the selection, so both have to be settled by now.
  drop_ = std::make_unique<TcomboDrop>(this);
  TcomboDrop* d = drop_.get();
  d->show();
  // the open list keeps the input until it closes, as a menu does
  int chosen = -1;
  bool done = false;
  // in editable mode the keys go on to the edit box over the face while the list is open
  auto typing = [this] { return feditable && editBox && editBox->visible(); };
  auto previous = Application.onMessage;
  // The hook captures local variables by reference and must not outlive this call; both the guard
  // after it and the plain assignment after the loop put the previous hook back.
  Application.onMessage = [&](TMsg& msg, bool& handled) {
    bool inside = d->boundsRect().contains(msg.pt.x, msg.pt.y);
    switch (msg.message) {
      case WM_MOUSEMOVE:
        // Moves over the scroll bar are left unhandled so that the bar receives them. Those
        // outside the list are swallowed, so the controls beneath do not react.
        if (inside && !d->onScrollBar(msg.pt)) {
          int r = d->rowAt(msg.pt);
          if (r >= 0) d->setHot(r);
          handled = true;
        } else if (!inside) {
          handled = true;
        }
        return;
      case WM_LBUTTONDOWN:
      case WM_RBUTTONDOWN:
      case WM_LBUTTONDBLCLK:
        // A press elsewhere closes the list without a choice and is used up, so it does not also
        // act on the control it hit.
        if (!inside) {
          done = true;
          handled = true;
          // a press on the drop button closes the list; its release must not open it again
          TPoint b = downBut->screenToClient(msg.pt);
          if (downBut->clientRect().contains(b.x, b.y)) downBut->tag = 1;
        } else if (!d->onScrollBar(msg.pt)) {
          handled = true;
        }
        return;
      case WM_LBUTTONUP:
        // The choice is made at the release, not at the press, so the user can slide to another
        // row with the button held.
        if (inside && !d->onScrollBar(msg.pt)) {
          int r = d->rowAt(msg.pt);
          if (r >= 0) {
            chosen = r;
            done = true;
          }
          handled = true;
        } else if (!inside) {
          handled = true;
        }
        return;
      case WM_RBUTTONUP:
        handled = true;
        if (inside) {
          int r = d->rowAt(msg.pt);
          if (r >= 0) {
            // Rows and top are taken afresh after a possible deletion; setTop also repaints. The
            // window keeps its height.
            deleteFromList(r, d->screenToClient(msg.pt).y);
            d->rows = dropRows();
            d->setTop(d->top);
          }
        }
        return;
      case WM_MOUSEWHEEL:
        handled = true;
        // The high word of wParam is the signed wheel turn, positive away from the user; either
        // way the list moves three rows and setTop stops it at the ends.
        d->setTop(d->top + (hiSigned(msg.wParam) > 0 ? -3 : 3));
        return;
      case WM_KEYDOWN:
        // While typing, the list keeps just Escape, Up and Down for itself; other keys, Return
        // included, go on to the edit box.
        if (typing() && msg.wParam != VK_ESCAPE && msg.wParam != VK_UP && msg.wParam != VK_DOWN) {
          if (previous) previous(msg, handled);
          return;
        }
        handled = true;
        switch (static_cast<int>(msg.wParam)) {
          case VK_ESCAPE: done = true; break;
          // From no highlight, -1, both Up and Down land on item 0. In an empty list Down stays at
          // -1.
          case VK_UP: d->setHot(std::max(0, d->hot - 1)); break;
          case VK_DOWN: d->setHot(std::min(count() - 1, d->hot + 1)); break;
          case VK_RETURN:
            // With nothing highlighted this stays -1, and Return then closes the list like Escape.
            chosen = d->hot;
            done = true;
            break;
          default: break;
        }
        return;
      case WM_KEYUP:
      // Swallowed as well when nobody is typing, so the other half of a key press does not reach
      // the control with the focus.
      case WM_CHAR:
        if (typing()) {
          if (previous) previous(msg, handled);
          return;
        }
        handled = true;
        return;
      default:
        if (previous) previous(msg, handled);
    }
  };
  // Puts the previous hook back if an exception leaves the loop.
  struct Restore {
    std::function<void(TMsg&, bool&)> hook;
    ~Restore() { Application.onMessage = std::move(hook); }
  } restore{previous};
  while (!done && d->visible() && !Application.terminated()) Application.waitMessages();
  Application.onMessage = previous;
  // The window is gone before the owner's handlers run, so they find the list closed and may open
  // it again.
  drop_.reset();
  // The order matters: closeUp takes its text from fitemIndex_, so the choice is stored first, and
  // platformClick tells the owner last, when focus and text are settled.
  if (chosen >= 0) chooseFromList(chosen);
  closeUp(chosen >= 0);
  if (chosen >= 0) platformClick();
}

void TcomboBox::closeUp(bool) {
  if (!feditable) {
    try {
      if (parent()) parent()->setFocus();
    } catch (...) {
      log("TcomboBox.oncloseup failed");
    }
    if (onCloseUp) onCloseUp(this);
    return;
  }
  try {
    // Cleared first, then set again further down if the pointer rests on the drop button.
    downBut->tag = 0;
    TWinControl* under = Application.controlAtPos(Application.cursorPos());
    bool overEdit = false;
    for (TWinControl* c = under; c; c = c->parent())
      if (editBox && c == editBox.get()) overEdit = true;
    // With the pointer over the edit box the user may be about to go on typing, so the box stays
    // open, its text is not yet taken and onCloseUp is not called.
    if (!overEdit) {
      // A selected item wins over what was typed; the typed text counts when no item is selected.
      settext(fitemIndex_ >= 0 ? (*items_)[fitemIndex_] : (editBox ? editBox->getText() : ftext));
      if (editBox) editBox->hide();
      if (parent()) parent()->setFocus();
      TPoint b = downBut->screenToClient(Application.cursorPos());
      if (downBut->clientRect().contains(b.x, b.y)) downBut->tag = 1;
      if (onCloseUp) onCloseUp(this);
    }
  } catch (...) {
  }
}

void TcomboBox::doFinishEdit() {
  // the open list taking the activation for a moment is no end of the typing
  if (drop_ && Application.activeForm() == drop_.get()) return;
  if (!editBox) return;
  // Selects the item with the same text, or none, before onFinishEdit is called, so the handler
  // sees the finished value.
  settext(editBox->getText());
  if (onFinishEdit) onFinishEdit(this);
  editBox->hide();
  if (parent()) parent()->setFocus();
  setDroppedDown(false);
  // A cumulative list learns new texts. Sorting is switched off before the insertion and
  // numberSort then sets the order; since that can move the new item, its index is looked up
  // afterwards.
  if (fcumulative && items_->indexOf(ftext) < 0) {
    if (fsorted) items_->setSorted(false);
    Tos::addListID(*items_, ftext, 0);
    if (os) os->numberSort(*items_, fsorted);
    if (onItemsChanged) onItemsChanged(this);
    fitemIndex_ = items_->indexOf(ftext);
  }
  downBut->tag = 0;
  // Called last, with the text, the items and the index already agreeing.
  if (onChange) onChange(this);
  invalidate();
}

// ---------------------------------------------------------------- TfontPick

TfontPick::TfontPick(TWinControl* aowner) : TcomboBox(aowner) {
  fbackColour = clWhite;
  itemHeight = gp(24);
  setBounds(left(), top(), width(), itemHeight + 6);
}

std::unique_ptr<TfontPick> TfontPick::inPanel(TWinControl& panel) {
  std::unique_ptr<TfontPick> f(new TfontPick(&panel));
  // Keeps the same difference of 6 between box and row as the constructor, here starting from the
  // panel's height. The caller owns the returned picker.
  f->itemHeight = panel.height() - 6;
  f->setBounds(0, 0, panel.width(), panel.height());
  return f;
}

void TfontPick::wndProc(TMsg& msg) {
  if (msg.message == WM_RESCALE) {
    refreshSize();
    return;
  }
  TcomboBox::wndProc(msg);
}

void TfontPick::setBackColour(TColor value) {
  // A negative value, not a plain colour, is taken as white.
  fbackColour = value < 0 ? clWhite : value;
  invalidate();
}

void TfontPick::setname(const std::string& value) {
  try {
    if (os) os->delay(10);
    // The list is filled at the first call and not at construction: from reducedList when one is
    // given, else from the fonts known to fontman.
    if (count() == 0) {
      if (reducedList) {
        for (int i = 0; i < reducedList->count(); ++i) Tos::addListID(*items_, (*reducedList)[i], 0);
      } else if (fontman) {
        const TStringList& f = fontman->fonts();
        for (int i = 0; i < f.count(); ++i) Tos::addListID(*items_, f[i], 0);
      }
      setFontSize(raster().canvas().font, os ? os->fontsize(11) : 11);
    }
    int i = items_->indexOf(value);
    if (i >= 0) {
      ffontname = value;
      fitemIndex_ = i;
    } else if (value != "Arial") {
      // A name not in the list is replaced by Arial through one further call. That call cannot
      // recurse again: if Arial is missing too, the last branch takes the first font.
      setname("Arial");
      return;
    } else if (count() > 0) {
      fitemIndex_ = 0;
      ffontname = (*items_)[0];
    }
    invalidate();
  } catch (const std::exception&) {
    errmsg(this, "setname");
  }
}

void TfontPick::dropDown() {
  // The recent fonts stand at the front, marked by an id above 0. The old ones are removed before
  // the current ones go in, so they do not pile up from one opening to the next.
  if (count() > 0 && recent) {
    while (count() > 0 && id(0) > 0) items_->deleteAt(0);
    const TStringList& fonts = *recent->fonts;
    // At most six are inserted. Their id is 1, except for the last, which gets 2 so that drawItem
    // rules a line below it; three recent fonts have the ids 1, 1, 2.
    const int n = std::min(6, fonts.count());
    for (int k = 0; k < n; ++k)
      items_->insert(k, fonts[k], reinterpret_cast<void*>(static_cast<intptr_t>(k + 1 == n ? 2 : 1)));
    // The insertions have shifted the indexes, so the current font is searched for by name again.
    int sel = items_->indexOf(ffontname);
    fitemIndex_ = sel >= 0 ? sel : 0;
  }
  TcomboBox::dropDown();
}

void TfontPick::platformClick() {
  if (fitemIndex_ < 0) return;
  ffontname = (*items_)[fitemIndex_];
  // Remembered before the owner is told. onChange stands in when no onClick is set; the two are
  // not both called.
  if (recent) recent->addfont(ffontname);
  if (onClick) onClick(this);
  else if (onChange) onChange(this);
}

void TfontPick::drawItem(TCanvas& c, int index, const TRect& rect, bool isSelected, bool inList) {
  if (count() == 0) return;
  try {
    // The closed face passes -1 and shows the selected font.
    int i = index < 0 ? fitemIndex_ : index;
    std::string name = i >= 0 && i < count() ? (*items_)[i] : ffontname;
    // the recent fonts stand on a pale green
    TColor back = inList && id(i) > 0 ? Tos::FadeColour(0x00FF00, fbackColour, 95) : fbackColour;
    fillItem(c, rect, fenabled, isSelected, back, clBlack);
    // Saved because replacing the font with a fresh one would lose the colour fillItem chose.
    TColor textColour = c.font.color;
    c.font = TFont{};
    c.font.color = textColour;
    c.font.name = name;
    double factor = fontman ? fontman->fontfactor(name) : 1;
    setFontSize(c.font, os ? os->fontsize(16, factor) : 16);
    c.saveDC();
    // The sample is clipped to its own column, as a wide font would otherwise run into the name,
    // which starts at gp(50).
    c.intersectClipRect(rect.left, rect.top, rect.left + gp(48), rect.bottom);
    if (fontman) fontman->VCentredText(c, rect.left + 2, rect.top, rect.bottom, "Abc");
    // -1 goes back to the state saved last, which takes the clipping off.
    c.restoreDC(-1);
    // The name is written in the program's font, so it stays readable even for a symbol font.
    programFont(c.font, defaultSize());
    c.font.color = textColour;
    c.saveDC();
    c.intersectClipRect(rect.left, rect.top, rect.right, rect.bottom);
    c.setTextAlign(TA_LEFT | TA_TOP);
    c.textOut(rect.left + gp(50), rect.top + 2, "  " + name);
    c.restoreDC(-1);
    if (id(i) == 2) {
      c.pen = TPen{};
      c.pen.color = clBlack;
      c.moveTo(rect.left, rect.bottom - 1);
      c.lineTo(rect.right, rect.bottom - 1);
    }
  } catch (...) {
  }
}

// ---------------------------------------------------------------- TlistBox

TlistBox::TlistBox(TWinControl* aowner) : TWinControl(aowner) {
  items_ = std::make_unique<TStringList>();
  programFont(raster().canvas().font, defaultSize());
  over = -1;
  withNullFill = true;
  unselectColour = 0x0000FF;
  selectFontColour = clWhite;
  itemHeight = gp(18);
  setColor(clWhite);
  scroll_ = std::make_unique<TQVscrollBar>(this);
  scroll_->hide();
  // the user's scrolling is told after it is done; a top item set by the program is not
  scroll_->onScroll = [this](TObject*) {
    setTopIndex(scroll_->position);
    if (onScroll) onScroll(this);
  };
  scroll_->onTrack = [this](TObject*) {
    setTopIndex(scroll_->position);
    if (onScroll) onScroll(this);
  };
  hscroll_ = std::make_unique<TQVscrollBar>(this);
  hscroll_->setHoriz(true);
  hscroll_->hide();
  hscroll_->onScroll = [this](TObject*) { setScrollLeft(hscroll_->position); };
  hscroll_->onTrack = [this](TObject*) { setScrollLeft(hscroll_->position); };
  onResize = [this](TWinControl*) { layoutScroll(); };
  onMouseDown = [this](TWinControl*, TMouseButton b, uint32_t, int x, int y) {
    mousex = downx = x;
    mousey = downy = y;
    // Remembered from the press, because in a check list only a press within the first 20 pixels
    // changes the mark.
    incheck = fcheckList && x < 20;
    downIndex = itemAt(x, y);
    downRect = downIndex >= 0 ? itemRect(downIndex) : TRect{};
    if (b == TMouseButton::mbLeft && downIndex >= 0) {
      fitemIndex_ = downIndex;
      if (multi_) {
        // only a press in the check area changes an item's state
        if (!fcheckList || incheck) setSelected(downIndex, !selected(downIndex));
      } else {
        // A plain list has one selected item at most, so the other marks are cleared first.
        std::fill(selected_.begin(), selected_.end(), false);
        setSelected(downIndex, true);
      }
      invalidate();
    }
    if (onMouseDown2) onMouseDown2(this);
  };
  onMouseMove = [this](TWinControl*, uint32_t, int x, int y) {
    mousex = x;
    mousey = y;
    int i = itemAt(x, y);
    // Told and repainted only when the pointer reaches another item, not at each pixel of
    // movement.
    if (i != over) {
      over = i;
      if (onChangeOver) onChangeOver(this);
      invalidate();
    }
    if (onMouseMove2) onMouseMove2(this);
  };
  onMouseLeave = [this](TWinControl*) {
    over = -1;
    if (onChangeOver) onChangeOver(this);
    if (onMouseLeave2) onMouseLeave2(this);
    invalidate();
  };
  onMouseUp = [this](TWinControl*, TMouseButton b, uint32_t, int x, int y) {
    if (b == TMouseButton::mbRight) {
      int i = itemAt(x, y);
      // In a multiple selection the right button takes a selected item off and reports it; it does
      // not select one.
      if (multi_ && i >= 0 && selected(i)) {
        setSelected(i, false);
        doClick(false);
      }
      return;
    }
    if (b != TMouseButton::mbLeft) return;
    // doClick runs the owner's handler, which may destroy this list; the weak pointer shows that,
    // and no member is touched afterwards.
    std::weak_ptr<bool> alive = alive_;
    // The press must have hit an item. Where the button is released is not checked.
    if (fitemIndex_ >= 0 && downIndex >= 0) doClick(false);
    if (alive.expired()) return;
    if (fitemIndex_ >= 0 && onMouseUp2) onMouseUp2(this);
  };
}

TlistBox::~TlistBox() = default;

int TlistBox::add(const std::string& s, int32_t anId) {
  int i = Tos::addListID(*items_, s, anId);
  // The item may have landed in the middle of the list, so its mark and its height are inserted at
  // the same index to keep the vectors in step. The min guards against a vector shorter than the
  // list.
  selected_.insert(selected_.begin() + std::min<size_t>(i, selected_.size()), false);
  if (variable_) heights_.insert(heights_.begin() + std::min<size_t>(i, heights_.size()), itemHeight);
  layoutScroll();
  invalidate();
  return i;
}

void TlistBox::clear() {
  items_->clear();
  selected_.clear();
  heights_.clear();
  fitemIndex_ = -1;
  topIndex_ = 0;
  layoutScroll();
  invalidate();
}

int32_t TlistBox::id(int index) const {
  if (index < 0 || index >= count()) return -1;
  return Tos::ListID(*items_, index);
}

// The current item must also be selected: in a multiple selection a second press can clear its
// mark while it stays current.
int32_t TlistBox::getItemId() const { return fitemIndex_ >= 0 && selected(fitemIndex_) ? id(fitemIndex_) : -1; }

void TlistBox::setItemIndex(int value) {
  // An index past the end means no item, unlike in the combo box, which then takes the first. In a
  // multiple selection the earlier marks stay and this item is added to them.
  if (value >= count()) value = -1;
  if (!multi_) std::fill(selected_.begin(), selected_.end(), false);
  fitemIndex_ = value;
  if (value >= 0) setSelected(value, true);
  invalidate();
}

void TlistBox::setItemID(int32_t anId) { setItemIndex(Tos::ListIndexOfID(*items_, anId)); }

bool TlistBox::selected(int index) const {
  return index >= 0 && index < static_cast<int>(selected_.size()) && selected_[index];
}

void TlistBox::setSelected(int index, bool value) {
  // The marks are brought up to the list's length before use, as they may be shorter than the
  // list.
  if (static_cast<int>(selected_.size()) < count()) selected_.resize(count(), false);
  if (index < 0 || index >= count()) return;
  selected_[index] = value;
  invalidate();
}

void TlistBox::setResult(const std::string& value) {
  setItemIndex(items_->indexOf(value));
}

void TlistBox::setcheckList(bool value) {
  fcheckList = value;
  // A check list is by nature a multiple selection, so the two are switched together.
  multi_ = value;
  invalidate();
}

void TlistBox::setVar(bool variable) {
  variable_ = variable;
  // The ordinary height is the starting value, and it remains when no onMeasureItem is set.
  heights_.assign(count(), itemHeight);
  reCalculateHeights();
}

void TlistBox::setVarious(bool value) {
  fvarious = value;
  repaint();
}

int TlistBox::contentHeight() const {
  if (!variable_) return count() * itemHeight;
  int h = 0;
  for (int i = 0; i < count(); ++i) h += i < static_cast<int>(heights_.size()) ? heights_[i] : itemHeight;
  return h;
}

// The height at which no scrolling is needed: 5 items of 18 give 90 + 4 = 94, an empty list 4.
int TlistBox::getNheight() const { return (count() == 0 ? 0 : contentHeight()) + 2 * systemEdge; }

int TlistBox::getNwidth() {
  int w = 0;
  std::string name = os ? os->fontname() : std::string("Arial");
  for (int i = 0; i < count(); ++i)
    w = std::max(w, fontman ? fontman->TextWidth(name, defaultSize(), (*items_)[i]) : 8 * static_cast<int>((*items_)[i].size()));
  w += gp(8) + 2 * systemEdge;
  // Depends on the present height, so the height has to be set before the width is asked for.
  if (height() < getNheight()) w += gp(16);
  return w;
}

void TlistBox::reCalculateHeights() {
  if (!onMeasureItem) return;
  heights_.resize(count(), itemHeight);
  for (int i = 0; i < count(); ++i) resetHeight(i, onMeasureItem(this, i));
}

void TlistBox::resetHeight(int index, int h) {
  if (index < 0 || index >= count()) return;
  heights_.resize(count(), itemHeight);
  heights_[index] = h;
  layoutScroll();
  invalidate();
}

void TlistBox::setbounds(int l, int t, int w, int h) {
  try {
    setBounds(l, t, w, h);
  } catch (...) {
  }
}

TRect TlistBox::itemRect(int index) const {
  int w = width() - 2 * systemEdge - (scroll_->visible() ? scroll_->width() : 0);
  int x = systemEdge;
  // scrolled across, an item spans the scroll width and starts left of the list's edge
  if (horizontalBar()) {
    x -= hpos_;
    w = std::max(w, scrollWidth_);
  }
  // Measured from the item shown first: with topIndex_ 3 and rows of 18, item 5 starts at 2 + 2 *
  // 18 = 38. Items above the top get a y above the list.
  int y = systemEdge;
  if (!variable_) {
    y += (index - topIndex_) * itemHeight;
    return TRect{x, y, x + w, y + itemHeight};
  }
  // With varying heights the distance is summed item by item, downwards or upwards from the top
  // one. heights_ must cover the index.
  for (int i = topIndex_; i < index; ++i) y += heights_[i];
  for (int i = index; i < topIndex_; ++i) y -= heights_[i];
  return TRect{x, y, x + w, y + heights_[index]};
}

bool TlistBox::horizontalBar() const { return hscroll_ && hscroll_->visible(); }

void TlistBox::setScrollWidth(int value) {
  value = std::max(0, value);
  if (value == scrollWidth_) return;
  scrollWidth_ = value;
  layoutScroll();
  invalidate();
}

void TlistBox::setScrollLeft(int value) {
  const int room = width() - 2 * systemEdge - (scroll_->visible() ? scroll_->width() : 0);
  // Without a visible bar the offset is 0, so a list that has become wide enough does not stay
  // shifted.
  hpos_ = horizontalBar() ? std::clamp(value, 0, std::max(0, scrollWidth_ - room)) : 0;
  // Left alone when it already agrees, as it does when the bar itself made the call.
  if (horizontalBar() && hscroll_->position != hpos_) hscroll_->setPosition(hpos_);
  invalidate();
}

int TlistBox::itemAt(int x, int y) const {
  if (x < 0 || x >= width() || y < 0 || y >= height()) return -1;
  // Begins at the top item and stops at the first row past the lower edge, so the cost follows the
  // visible rows and not the length of the list.
  for (int i = topIndex_; i < count(); ++i) {
    TRect r = itemRect(i);
    if (r.top >= height()) break;
    if (y >= r.top && y < r.bottom) return i;
  }
  return -1;
}

int TlistBox::itemsInView() const { return itemHeight > 0 ? (height() - 2 * systemEdge) / itemHeight : 0; }

// the rows the platform list shows whole above a horizontal scroll bar
int TlistBox::rowsShown() const {
  const int rows = height() - 2 * systemEdge - (horizontalBar() ? hscroll_->height() : 0);
  return itemHeight > 0 ? rows / itemHeight : 0;
}

// The item at the lower edge, or count() when the items end above it, so the result can lie one
// past the last index.
int TlistBox::bottomIndex() const {
  int i = itemAt(10, height() - 2 * systemEdge);
  return i < 0 ? count() : i;
}

void TlistBox::setTopIndex(int value) {
  // 20 items with 8 whole rows shown allow a top of at most 12, which keeps the last page full.
  // The inner max counts at least one row in a very low list.
  int maxTop = std::max(0, count() - std::max(1, rowsShown()));
  topIndex_ = std::clamp(value, 0, maxTop);
  if (scroll_->visible()) scroll_->setPosition(topIndex_);
  invalidate();
}

void TlistBox::layoutScroll() {
  // a horizontal bar takes a row's room at the bottom, which may call for the vertical one, whose
  // room in turn may call for the horizontal one
  const int bar = gp(16);
  const int rows = height() - 2 * systemEdge, room = width() - 2 * systemEdge;
  bool need = contentHeight() > rows && height() > 0;
  bool across = scrollWidth_ > room - (need ? bar : 0) && height() > 0;
  // In a list 100 by 100 with a bar of 16, 90 pixels of rows fit into 96. A scroll width of 120
  // calls for the horizontal bar, which leaves 80, so the vertical bar is needed too and the width
  // is tested again against 80.
  if (across && !need) {
    need = contentHeight() > rows - bar;
    across = scrollWidth_ > room - (need ? bar : 0);
  }
  // Set before the vertical bar's range, because rowsShown() asks whether the horizontal bar is
  // visible.
  hscroll_->setVisible(across);
  if (across) {
    const int w = room - (need ? bar : 0);
    hscroll_->setBounds(systemEdge, height() - systemEdge - bar, w, bar);
    hscroll_->setRange(0, scrollWidth_, std::max(1, w));
    hscroll_->largeChange = std::max(1, w);
    hscroll_->smallChange = gp(8);
  } else {
    hpos_ = 0;
  }
  scroll_->setVisible(need);
  if (need) {
    scroll_->setBounds(width() - bar - systemEdge, systemEdge, bar, rows - (across ? bar : 0));
    // The vertical bar counts items, the horizontal one pixels.
    scroll_->setRange(0, count(), std::max(1, rowsShown()));
    scroll_->largeChange = std::max(1, rowsShown());
  } else {
    topIndex_ = 0;
  }
  // Comes last, since the room across depends on whether the vertical bar is visible; the old
  // offset is clamped to the new room.
  if (across) setScrollLeft(hpos_);
}

void TlistBox::scrollIntoView() {
  if (fitemIndex_ < 0) return;
  int v = itemsInView();
  if (fitemIndex_ < topIndex_) setTopIndex(fitemIndex_);
  else if (topIndex_ + v < fitemIndex_) setTopIndex(fitemIndex_ - v);
}

void TlistBox::scrollToTop() {
  if (!os) return;
  // The delayed call may come after the list has been destroyed, so it checks for that first. With
  // true, doClick scrolls to the top and reports nothing.
  std::weak_ptr<bool> alive = alive_;
  os->delay(40, [this, alive](TObject*) {
    if (!alive.expired()) doClick(true);
  });
}

void TlistBox::centreOnSelected() {
  if (fitemIndex_ <= 0) return;
  // With item 20 and 8 rows in view the top becomes 20 - 4 - 1 = 15, which leaves the item near
  // the middle. A list that fits as a whole is not scrolled.
  if (itemsInView() < count()) setTopIndex(std::max(0, fitemIndex_ - itemsInView() / 2 - 1));
}

void TlistBox::doClick(bool fromDelay) {
  if (fromDelay) {
    if (count() > 0) setTopIndex(0);
    return;
  }
  // The text is stored before the handler runs, so the handler can read it.
  if (fitemIndex_ >= 0 && fitemIndex_ < count()) fresult = (*items_)[fitemIndex_];
  if (onListClick) onListClick(this);
  // Ends the dialog that PopUp started. A check list stays open so that several items can be
  // ticked.
  if (dlg && !fcheckList) dlg->modalResult = TModalResult::mrOk;
}

bool TlistBox::PopUp(TWinControl* c) { return PopUp(c, gp(200)); }

bool TlistBox::PopUp(TWinControl* c, int maxHeight) {
  TPoint tl = c->clientToScreen(TPoint{0, 0});
  return PopUp(TRect{tl.x, tl.y, tl.x + c->width(), tl.y + c->height()}, maxHeight);
}

bool TlistBox::PopUp(const TRect& box, int maxHeight) {
  if (count() == 0) return false;
  // the height first: the width wants a scroll bar's room only when the list is lower than
  // its items at the height it pops up with
  setBounds(left(), top(), width(), std::min(maxHeight, getNheight()));
  setBounds(left(), top(), std::max(getNwidth(), 100), height());
  layoutScroll();
  TQVdlg d(this);
  // Points to a local object and is valid only during showModal; doClick ends the dialog through
  // it, and it is cleared straight afterwards.
  dlg = &d;
  int r = d.showModal(box, this);
  dlg = nullptr;
  return r == 1;
}

void TlistBox::emptyArea(TCanvas& c, int index, const TRect& rect) {
  // Acts once per painting, after the last item, and only if that item ends above the lower edge.
  if (!withNullFill || index != count() - 1 || rect.bottom >= height()) return;
  TRect area{rect.left, rect.bottom, rect.right, height()};
  if (os) os->NullFill(c, area, clWhite, Tos::FadeColour(0xEAC8AC, clWhite, 85));
  if (os) c.pen = os->dottedpen(0x808080);
  c.moveTo(area.left, area.top);
  c.lineTo(area.right, area.top);
}

void TlistBox::DrawBackground(TCanvas& c) {
  if (count() > 0) return;
  TRect r{0, 0, width(), 0};
  if (withNullFill && os) {
    os->NullFill(c, TRect{0, 0, width(), height()}, clWhite, Tos::FadeColour(0xEAC8AC, clWhite, 85));
    c.pen = os->dottedpen(0x808080);
    c.moveTo(r.left, r.top);
    c.lineTo(r.right, r.top);
  }
}

void TlistBox::drawItem(TCanvas& c, int index, TRect rect, bool isSelected, bool isFocused) {
  if (index < 0) return;
  programFont(c.font, fontsize);
  // A read-only list shows neither selection nor focus, whatever its marks say.
  if (readonly) {
    isSelected = false;
    isFocused = false;
    c.brush.color = clWhite;
    c.font.color = clBlack;
  } else {
    c.brush.color = isSelected && !fcheckList ? platformSelection : clWhite;
    c.font.color = isSelected && !fcheckList ? clWhite : clBlack;
  }
  std::string glyph, glyphFace;
  if (fcheckList) {
    c.brush.color = clWhite;
    if (isSelected) {
      glyph = symbolText("Wingdings", 254, glyphFace);
      // A selectcolour of 0 gives green on pale green and white gives blue on white; another value
      // becomes the ground, with selectFontColour for the text.
      if (selectcolour == 0) c.font.color = 0x00A000, c.brush.color = 0xE6FFE6;
      else if (selectcolour == clWhite) c.font.color = clBlue, c.brush.color = clWhite;
      else c.font.color = selectFontColour, c.brush.color = selectcolour;
    } else {
      glyph = symbolText("Wingdings", 168, glyphFace);
      if (unselectColour == clWhite) c.font.color = clBlack, c.brush.color = clWhite;
      else c.font.color = unselectColour, c.brush.color = Tos::FadeColour(unselectColour, clWhite, 90);
    }
  }
  // This second choice overrides the ground set above. For an enabled list the order is differing
  // values, then selection, then the item under the pointer; a disabled list ends in greys
  // whatever was chosen before.
  if (enabled()) {
    if (fvarious) c.brush.color = varColour;
    else if (isSelected && !fcheckList && !readonly) c.brush.color = selColour();
    else if (index == over) c.brush.color = Tos::FadeColour(clWhite, selColour(), 5);
  } else if (isSelected) {
    c.font.color = 0x404040;
    c.brush.color = silver;
  } else {
    c.font.color = grey;
    c.brush.color = disabledBack;
  }
  c.brush.style = TBrushStyle::bsSolid;
  c.fillRect(rect);
  c.brush.color = clWhite;
  emptyArea(c, index, rect);
  c.setBkMode(TRANSPARENT);
  const std::string& text = (*items_)[index];
  int x = rect.left + gp(4);
  if (fcheckList) {
    // The mark needs its own font face; the text's face is put back before the item's text is
    // drawn and measured.
    std::string keep = c.font.name;
    c.font.name = glyphFace;
    if (fontman) fontman->drawVerticallyCentredText(c, glyph, x, (rect.top + rect.bottom) / 2, TA_LEFT);
    c.font.name = keep;
    x = rect.left + gp(24);
  }
  if (fontman) fontman->VCentredText(c, x, rect.top, rect.bottom, text);
  // The suffix follows directly after the text and is blue unless the item is selected. The list
  // of suffixes may be shorter than the items.
  if (suffix && index < suffix->count() && !(*suffix)[index].empty()) {
    if (!isSelected) c.font.color = clBlue;
    if (fontman) fontman->VCentredText(c, x + c.textWidth(text), rect.top, rect.bottom, (*suffix)[index]);
  }
  // the focus rectangle the platform list draws over a focused item; only a plain list takes
  // it off with hideFocusRect
  if (isFocused && (fcheckList || !hideFocusRect)) {
    if (os) c.pen = os->dottedpen(grey);
    c.brush.style = TBrushStyle::bsClear;
    c.rectangle(rect);
    c.brush.style = TBrushStyle::bsSolid;
  }
  if (!fcheckList && onPostDrawItem) onPostDrawItem(this, index, isSelected, rect);
}

void TlistBox::paint(TCanvas& c) {
  c.brush.color = clWhite;
  c.brush.style = TBrushStyle::bsSolid;
  c.pen = TPen{};
  c.pen.color = RGB(130, 135, 144);
  c.rectangle(clientRect());
  if (count() == 0) {
    DrawBackground(c);
    return;
  }
  c.saveDC();
  // Keeps partly visible rows, and items shifted sideways, off the border.
  c.intersectClipRect(systemEdge, systemEdge, width() - systemEdge, height() - systemEdge);
  for (int i = topIndex_; i < count(); ++i) {
    TRect r = itemRect(i);
    if (r.top >= height()) break;
    try {
      // A failure in one item is swallowed here, so the rest are still drawn and the saved canvas
      // state is restored.
      drawItem(c, i, r, selected(i), i == fitemIndex_ && focused());
    } catch (...) {
    }
  }
  c.restoreDC(-1);
}

void TlistBox::wndProc(TMsg& msg) {
  if (msg.message == WM_RESCALE) {
    programFont(raster().canvas().font, defaultSize());
    itemHeight = gp(16);
    layoutScroll();
    invalidate();
    return;
  }
  if (msg.message == WM_MOUSEWHEEL) {
    // Three rows a step, clamped by setTopIndex. onScroll is called because the user did the
    // scrolling.
    setTopIndex(topIndex_ + (hiSigned(msg.wParam) > 0 ? -3 : 3));
    if (onScroll) onScroll(this);
    return;
  }
  TWinControl::wndProc(msg);
}

// ---------------------------------------------------------------- captions

void TcontrolMan::paint(TWinControl* win, TCanvas& canvas) {
  if (!win || !fontman) return;
  for (TWinControl* c : win->controls()) {
    auto* e = dynamic_cast<Tedit*>(c);
    if (!e) continue;
    if (!e->leftCaption.empty()) fontman->CaptionL(canvas, c, e->leftCaption);
    if (e->rightCaption.empty()) continue;
    // Translated at each painting and not when the caption is set, so the units shown follow the
    // current settings.
    fontman->CaptionR(canvas, c, unitCaption(e->rightCaption));
  }
}

std::string TcontrolMan::unitCaption(const std::string& caption) {
  // The fixed phrases below stand for units and are matched exactly; another caption is returned
  // as it is, as are the phrases themselves while units is null.
  if (!units) return caption;
  if (caption == "area unit") return units->shortUnitName(units->AreaUnits);
  if (caption == "area units") return units->LongUnitName(units->AreaUnits);
  if (caption == "linear unit") return units->shortUnitName(units->LinearUnits);
  if (caption == "linear units") return units->LongUnitsName(units->LinearUnits);
  if (caption == "paper unit") return units->shortUnitName(units->PaperUnits);
  if (caption == "paper units") return units->LongUnitName(units->PaperUnits);
  return caption;
}

int TcontrolMan::left(TWinControl* control) {
  int x = gp(4);
  auto* e = dynamic_cast<Tedit*>(control);
  // A left caption pushes the position right by its width plus a gap; without one it is just
  // gp(4).
  if (e && !e->leftCaption.empty() && fontman)
    x += fontman->TextWidth(os ? os->fontname() : std::string("Arial"), defaultSize(), e->leftCaption) + gp(4);
  return x;
}

void doLabels(TWinControl* control, TCanvas& canvas) {
  if (!control || !fontman) return;
  for (TWinControl* c : control->controls()) {
    // The exact class name is compared, so a derived control reporting another name gets no label;
    // the match is also what the static_cast below relies on.
    if (std::string(c->className()) != "TcomboBox") continue;
    auto* cb = static_cast<TcomboBox*>(c);
    if (cb->caption.empty()) continue;
    if (cb->fenabled) fontman->CaptionT(canvas, c, cb->caption);
    else fontman->CaptionT(canvas, c, cb->caption, silver);
  }
}
