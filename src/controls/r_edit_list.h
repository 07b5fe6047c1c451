// The choice widgets, drawn by the program: the combo box with item ids and its drop-down
// window, the font picker with recent fonts first, the list box with hover, check-list look
// and a pop-up use; and the captions written beside edit and combo boxes.
#pragma once
#include "controls/r_edit.h"
#include "platform/p_strings.h"

#include <functional>
#include <memory>
#include <string>
#include <vector>

class Tbutton;
class TdeadPanel;
class TeditPlus;
class TQVdlg;
class TQVscrollBar;
class TcomboDrop;
class TCanvas;

// the number of rows a drop-down list shows at once unless the combo box says otherwise
constexpr int comboDropCount = 8;

class TcomboBox : public TWinControl, public TObject {
public:
  explicit TcomboBox(TWinControl* aowner);
  ~TcomboBox() override;
  const char* className() const override { return "TcomboBox"; }
  const char* unitName() const override { return "r_edit"; }

  std::string ftext;
  bool fcumulative = false, fwithCharPick = false, fsorted = false, fvarious = false, feditable = false;
  bool fenabled = true;
  std::unique_ptr<TdeadPanel> varPanel;
  std::unique_ptr<TdeadPanel> deadPanel;
  std::unique_ptr<Tbutton> downBut;
  int32_t tag2 = -1;
  int32_t over = 0;
  std::unique_ptr<TStringList> values;
  std::unique_ptr<TeditPlus> editBox;
  TNotifyEvent onCloseUp, onPopulate, onFinishEdit, onTextEdit, onChange, onClick, onItemsChanged;
  int32_t fontsize = 0;
  std::string caption;
  std::string key;

  // the platform combo's state
  TStringList& items() { return *items_; }
  const TStringList& items() const { return *items_; }
  int count() const;
  int itemHeight = 16;
  // the most rows the open list shows at once; more items scroll
  int dropDownCount = comboDropCount;
  // the rows the open list shows for the items it holds now
  int dropRows() const;
  bool droppedDown() const { return drop_ != nullptr; }
  void setDroppedDown(bool value);
  int topIndex() const { return topIndex_; }
  TWinControl* dropWindow() const;

  int add(const std::string& s, int32_t id);
  int32_t id(int index) const;
  int32_t itemId() const;
  // the id of the selected item, -1 when none (the same as itemId)
  int32_t getselId() const { return itemId(); }
  void setselid(int32_t id);
  int itemIndex() const { return fitemIndex_; }
  void setIndex(int value);
  std::string gettext() const;
  void settext(const std::string& value);
  void setEnabled(bool value);
  void setFontColour(TColor value);
  void setTopIndex(int value);
  void setSorted(bool value);
  void setWithCharPick(bool value);
  void setCumulative(bool value) { fcumulative = value; }
  void setEditable(bool value);
  void setVarious(bool value);
  bool various() const { return fvarious; }
  bool editable() const { return feditable; }
  bool withCharPick() const { return fwithCharPick; }
  bool cumulative() const { return fcumulative; }
  bool sorted() const { return fsorted; }
  std::string bartext() const;
  void setBartext(const std::string& value);
  void AbandonEdit();
  int addText();
  void clear();

  // drawing of one item (index -1: the face of the closed list)
  virtual void drawItem(TCanvas& canvas, int index, const TRect& rect, bool selected, bool inList);
  void paint(TCanvas& canvas) override;
  void wndProc(TMsg& msg) override;
  void doResize();
  // the user chose an item of the open list
  void chooseFromList(int index);
  // a right release over an item of the open list
  void deleteFromList(int index, int y);
  void doFinishEdit();
  // the control made for it; a combo box that lost its parent goes back to it
  TWinControl* owner() const { return owner_; }

protected:
  virtual void dropDown();
  void restoreParent();
  virtual void closeUp(bool chose);
  virtual void platformClick();
  void doClick(TObject* sender);
  std::unique_ptr<TStringList> items_;
  int fitemIndex_ = -1;
  int topIndex_ = 0;
  TColor fontColour_ = clBlack;
  std::unique_ptr<TcomboDrop> drop_;
  TWinControl* owner_ = nullptr;
  friend class TcomboDrop;
};

class TfontPick : public TcomboBox {
public:
  explicit TfontPick(TWinControl* aowner);
  // the picker inside a layout panel: the panel's child over its whole face, items as high
  // as the panel less 6
  static std::unique_ptr<TfontPick> inPanel(TWinControl& panel);
  const char* className() const override { return "TfontPick"; }

  std::string ffontname;
  TColor fbackColour = clWhite;
  TNotifyEvent onChange, onClick;
  std::unique_ptr<TStringList> reducedList;

  const std::string& fontname() const { return ffontname; }
  void setname(const std::string& value);
  void setBackColour(TColor value);
  TColor backColour() const { return fbackColour; }
  void refreshSize() {}
  // the rescale message leaves the picker's sizes as they are
  void wndProc(TMsg& msg) override;
  void drawItem(TCanvas& canvas, int index, const TRect& rect, bool selected, bool inList) override;

protected:
  void dropDown() override;
  void platformClick() override;
};

class TlistBox : public TWinControl, public TObject {
public:
  explicit TlistBox(TWinControl* aowner);
  ~TlistBox() override;
  const char* className() const override { return "TlistBox"; }
  const char* unitName() const override { return "r_edit"; }

  TQVdlg* dlg = nullptr;
  bool modalFlag = false;         // declared, never used
  std::string fresult;
  bool fcheckList = false;
  bool fvarious = false;
  bool incheck = false;
  bool supresspaint = false;      // declared, never used
  int32_t tag2 = 0;               // declared, never used
  int32_t mousex = 0, mousey = 0, downx = 0, downy = 0;
  int32_t downIndex = -1;
  int32_t over = -1;
  TRect downRect;
  bool readonly = false;
  bool withNullFill = true;
  bool hideFocusRect = false;
  bool showItemindex = false;     // declared, never used
  TColor unselectColour = 0x0000FF;
  TColor selectcolour = 0;
  TColor selectFontColour = clWhite;
  int32_t fontsize = 0;
  TNotifyEvent onChangeOver, onScroll, onMouseDown2, onMouseMove2, onMouseUp2, onMouseLeave2;
  std::function<void(TWinControl* control, int index, bool selected, const TRect& rect)> onPostDrawItem;
  std::unique_ptr<TStringList> suffix;
  // the platform list's own click event and measure-item handler (variable heights)
  TNotifyEvent onListClick;
  std::function<int(TlistBox* sender, int index)> onMeasureItem;

  TStringList& items() { return *items_; }
  const TStringList& items() const { return *items_; }
  int count() const { return items_->count(); }
  int itemHeight = 18;
  int add(const std::string& s, int32_t id);
  int32_t id(int index) const;
  int32_t getItemId() const;
  int32_t selId() const { return getItemId(); }
  int32_t itemId() const { return getItemId(); }
  void setItemID(int32_t id);
  int itemIndex() const { return fitemIndex_; }
  void setItemIndex(int value);
  bool selected(int index) const;
  void setSelected(int index, bool value);
  const std::string& result() const { return fresult; }
  std::string text() const { return fresult; }
  void setResult(const std::string& value);
  bool asCheckList() const { return fcheckList; }
  void setcheckList(bool value);
  bool multiSelect() const { return multi_; }
  void setMultiSelect(bool value) { multi_ = value; }
  void setVar(bool variable);
  void setVarious(bool value);
  bool various() const { return fvarious; }
  int getNheight() const;
  int NaturalHeight() const { return getNheight(); }
  int getNwidth();
  int NaturalWidth() { return getNwidth(); }
  void reCalculateHeights();
  void resetHeight(int index, int height);
  void setbounds(int left, int top, int width, int height);
  bool PopUp(TWinControl* c);
  bool PopUp(TWinControl* c, int maxHeight);
  bool PopUp(const TRect& box, int maxHeight);
  void scrollIntoView();
  void scrollToTop();
  int topIndex() const { return topIndex_; }
  void setTopIndex(int value);
  // the width the items span, which can be scrolled across: wider than the room the items have,
  // a horizontal scroll bar shows (as the platform list's scroll width); 0 for none
  int scrollWidth() const { return scrollWidth_; }
  void setScrollWidth(int value);
  // how far the items are scrolled across, in pixels
  int scrollLeft() const { return hpos_; }
  void setScrollLeft(int value);
  bool horizontalBar() const;
  int bottomIndex() const;
  int itemsInView() const;
  void centreOnSelected();
  void DrawBackground(TCanvas& canvas);
  int itemAt(int x, int y) const;
  TRect itemRect(int index) const;
  void clear();
  void paint(TCanvas& canvas) override;
  void wndProc(TMsg& msg) override;

private:
  void drawItem(TCanvas& c, int index, TRect rect, bool isSelected, bool isFocused);
  void emptyArea(TCanvas& c, int index, const TRect& rect);
  void doClick(bool fromDelay);
  void layoutScroll();
  int contentHeight() const;
  int rowsShown() const;
  std::unique_ptr<TStringList> items_;
  std::vector<bool> selected_;
  std::vector<int> heights_;
  bool multi_ = false, variable_ = false;
  int fitemIndex_ = -1;
  int topIndex_ = 0;
  int scrollWidth_ = 0, hpos_ = 0;
  std::unique_ptr<TQVscrollBar> scroll_, hscroll_;
  std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};

class TcontrolMan {
public:
  void paint(TWinControl* win, TCanvas& canvas);
  int left(TWinControl* control);
  // a right caption as drawn: the unit words become the user's units, any other text stays
  static std::string unitCaption(const std::string& caption);
};
extern TcontrolMan cm;

// writes the caption of every combo box directly on the control above it
void doLabels(TWinControl* control, TCanvas& canvas);
