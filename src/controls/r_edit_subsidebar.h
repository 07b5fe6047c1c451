// The sub side bar: the panel of a side-bar item that holds a scrolling list of sub-items of
// its own, each with a caption strip, small buttons to remove, move and hide it, and, when
// open, its own button menu and panel.
#pragma once
#include "controls/r_base_control.h"

#include <vector>

// The small button of a sub-item under the pointer, kept in `TsubSideItem::hit`; the bar's
// remove, reorder and hide handlers read it to tell which button was clicked.
enum TsubSideHit : int32_t {
  subHitNone = -1,    // none
  subHitRemove = 1,   // remove
  subHitDown = 2,     // move down
  subHitUp = 3,       // move up
  subHitHide = 4,     // hide or show
};

class TsideBar;
class TsideItem;
class Tsidemenu;
class TsubSideBar;
class TVscrollControl2;

class TsubSideItem : public TQVcontrol {
public:
  explicit TsubSideItem(TWinControl* aowner);
  ~TsubSideItem() override;
  const char* className() const override { return "TsubSideItem"; }

  TsubSideBar* ssb = nullptr;
  TWinControl* fpanel = nullptr;
  int32_t fheight = 0;              // not used
  int32_t fx = 0, fy = 0;
  bool fopen = false;
  bool fenabled = true;
  TRect closeBox, upBox, downBox, hideBox;
  int32_t id = 0;
  TColor colour = 0;
  TColor fontcolour = clWhite;
  int32_t capHt = 0;
  int32_t hit = subHitNone;  // a TsubSideHit
  int32_t index = 0;
  int32_t captionX = 0;
  Tsidemenu* menu = nullptr;
  bool active = true;
  std::string rightText;
  TNotifyEvent onOpen, onChangeHeight, onNeedPanel, onVisible;

  bool open() const { return fopen; }
  TWinControl* panel() const { return fpanel; }
  void click() { doClick(); }
  void setPanel(TWinControl* panel);
  int32_t naturalHeight() const;
  void setEnabled(bool value);
  TsideBar* getSideBar() const;
  // fires onChangeHeight
  void doPanelChangeHeight(TObject* /*sender*/) { if (onChangeHeight) onChangeHeight(this); }
  void paint(TCanvas& canvas) override;

private:
  void doClick();
  void doMouseMove(int x, int y);
  // the pointer left: no small button is under it any more
  void doMouseLeave();
  void doMouseEnter() {}
  void doResize();
};

class TsubSideBar : public TQVcontrol {
public:
  TsubSideBar(TWinControl* aowner, TsideItem* sideItem);
  ~TsubSideBar() override;
  const char* className() const override { return "TsubSideBar"; }

  std::vector<TsubSideItem*> a;
  TVscrollControl2* vScroll = nullptr;
  int32_t fmax = 0;
  TsideItem* si = nullptr;
  Tsidemenu* menu = nullptr;
  bool noMinus = false;
  bool menuBelow = false;
  bool onlyOneOpen = false;
  TNotifyEvent onNeedPanel, onOpen, onDelete, onReorder, onHide, onChangeheight;
  TColor fontcolour = clWhite;

  int getCount() const { return static_cast<int>(a.size()); }
  int count() const { return getCount(); }
  TsubSideItem* getItem(int i) const { return a[static_cast<size_t>(i)]; }
  int32_t maxHeight() const { return fmax; }
  int add(const std::string& caption, int32_t id);
  void addAtTop(const std::string& caption, int32_t id);
  // frees the sub-item at that index; an index outside the list changes nothing
  void deleteItem(int index);
  void exchange(int i, int j);
  void clear();
  int find(int32_t id) const;
  int find(TsubSideItem* item) const;
  int32_t naturalHeight() const;
  void setMax(int32_t value);
  void RefreshSize() { doResize(); }
  void scrollIntoView(TsubSideItem* item);
  void doChangeHeight(TsubSideItem* item);
  void paint(TCanvas& canvas) override;

private:
  TsubSideItem* make(const std::string& caption, int32_t id);
  void renumber();
  int32_t menuRoom() const;
  void setRange();
  // the tree lines in the margin follow the list as it scrolls
  void doScroll(TObject* sender);
  void doResize();
};
