// The owner-drawn tab strip: tabs drawn into a bitmap one tab high, pages made on first
// choice and shown below the selected tab, scroll arrows, hover hints and a disabled look.
#pragma once
#include "controls/r_base_control.h"
#include "controls/r_edit_tabplugin.h"
#include "platform/p_strings.h"

#include <memory>
#include <string>
#include <vector>

class Ttabs;
class TQVbutton;
class Tbutton;
class TPopHint;
class TDelayedEvent;
class Tgradient;

// the fill of tabs and of panel pages of new tab strips
extern TColor defaultTabColour;

using TTabEvent = std::function<void(class Ttab* tab)>;
using TCanvasEvent = std::function<void(TCanvas& canvas)>;
using TPageEvent = std::function<void(TWinControl* page)>;

class Ttab : public TObject {
public:
  explicit Ttab(Ttabs* host);
  ~Ttab() override;
  const char* className() const override { return "Ttab"; }

  int32_t leftx = 0;
  int32_t topy = 0;
  TWinControl* fpage = nullptr;
  Ttabs* fhost = nullptr;
  std::unique_ptr<Ttabs> fsub;
  bool fwithsubtabs = false;
  TRect tabbox;
  TTabEvent onResize, onLeave, onIcon, onNeedPage;
  TPageEvent onPreDisplay;
  TCanvasEvent onPostPaint;
  TNotifyEvent onMenu;
  bool selected = false;
  bool enabled = true;
  bool openedFromMenu = false;
  std::unique_ptr<Tbutton> menuBut;
  TColor fontcolour = clBlack;
  TColor baseLineColour = clNone;
  TColor tabcolour = 0xFFFAF5;
  TColor selectColour = clNone;
  int32_t id = 0;
  bool isMenu = false;
  int32_t maxwidth = 0;
  int32_t index = 0;
  int32_t group = 0;
  int32_t leftIndent = 0;
  int32_t topEdge = 0;
  int32_t dx = 0, dy = 0;
  TRect iconRect;
  const TDIBSection* hoverBm = nullptr;
  bool alwaysShowHint = false;
  std::string hoverCaption;
  std::string dynaCaption;

  TWinControl* page() const { return fpage; }
  void setPage(TWinControl* value);
  Ttabs* tabs() const { return fhost; }
  Ttabs* subTabs() const { return fsub.get(); }
  bool withSubTabs() const { return fwithsubtabs; }
  void setwithsub(bool value);
  bool current() const;
};

// a control that holds a window of another module as its page
class TtabHost : public TWinControl {
public:
  TtabHost(TWinControl* aowner, intptr_t w);
  ~TtabHost() override;
  const char* className() const override { return "TtabHost"; }
  intptr_t w = 0;
  // false where the window system cannot adopt the window
  bool refresh();
};

class Ttabs : public TQVcontrol {
public:
  explicit Ttabs(TWinControl* aowner);
  ~Ttabs() override;
  const char* className() const override { return "Ttabs"; }

  TtabPluginEntry dll = nullptr;   // the entry of the last plug-in library loaded
  // no delayed event of the strip's own is ever started; `add` forgets any it finds
  TDelayedEvent* de = nullptr;
  std::unique_ptr<Tgradient> g;    // paints the lower half of the tab row
  TStringList list;   // the tab's name with the Ttab as its object
  Ttab* fsel = nullptr;
  Ttab* foldsel = nullptr;
  Ttab* hit = nullptr;
  Ttab* fcentre = nullptr;
  bool fsupress = false;
  bool fenabled = true;
  int32_t showing = 0;
  TRect helpbox, dropBox;
  // the help picture, made once from the resource bitmap "HELPBIG" at the tabs' height
  // (empty when the resource cannot be read: a "?" stands in)
  std::unique_ptr<TDIBSection> helpbm;
  bool fHideSingle = false;
  std::unique_ptr<TQVbutton> leftBut, rightBut;
  int32_t ffontsize = 8;
  int32_t fextent = 0;
  std::string fdomain;
  std::unique_ptr<TPopHint> ph;
  TCanvasEvent onPostDraw, onPostPaint;
  TTabEvent onPreSelect;
  int32_t maxWidth = 0;
  bool tight = false;
  bool suppressProcessmessages = false;
  bool sizeOnSelect = false;
  bool withDropDown = false;
  TColor selTabColour = 0;
  bool grayed = false;
  bool ischoice = false;
  bool DrawOnly = false;
  TDIBSection bm;
  TTabEvent onTab, onPageShown;
  TColor colour = 0;
  int32_t firstTab = 0;
  bool centred = false;
  int32_t centreIndent = 0, leftIndent = 0, pageIndent = 0;
  std::string caption;
  std::string helptopic;
  bool withCentreVtab = false;
  TColor baseLineColour = clNone;
  TColor highLightColour = clBlue;
  TColor backcolour = clWhite, backcolour2 = clWhite;
  bool closeOnMouse = false;
  TRect rightRect, leftRect;
  std::vector<void*> h;                        // the plug-in libraries loaded
  std::vector<std::unique_ptr<TtabHost>> hosts;   // pages of plug-in tabs
  std::string fDLLprefix;
  const std::string& DLLprefix() const { return fDLLprefix; }
  // loads the plug-in libraries of the program folder whose names begin with the prefix
  void setDLLprefix(const std::string& value);
  // a plug-in's message: kind 0 adds a tab (answers its index), kind 1 gives a tab its page
  intptr_t copyData(uint32_t kind, const void* data, uint32_t length);

  Ttab* add(const std::string& name, const std::string& hint, int32_t id);
  Ttab* add(const std::string& name, int32_t id) { return add(name, "", id); }
  Ttab* add(const std::string& name) { return add(name, "", 0); }
  Ttab* insert(int index, const std::string& name);
  void deleteTab(int index);
  Ttab* cut(int index);
  void paste(const std::string& name, Ttab* tab);
  void swap(int a, int b);
  void clear();
  int count() const { return list.count(); }
  int VisibleCount() const;
  Ttab* item(int index) const;
  Ttab* idTab(int32_t id) const;
  int IndexOfID(int32_t id) const;
  int IndexOfPage(const TWinControl* p) const;
  int indexOf(const Ttab* tab) const;
  std::string name(int index) const { return list[index]; }
  void setName(int index, const std::string& value) { list.setString(index, value); }
  int32_t itemid() const { return fsel ? fsel->id : -1; }
  void setItemid(int32_t id);
  Ttab* selected() const { return fsel; }
  void setSel(Ttab* tab);
  Ttab* previouslySelected() const { return foldsel; }
  void setPreviouslySelected(Ttab* value) { foldsel = value; }
  const TStringList& names() const { return list; }
  Ttab* centreTab() const { return fcentre; }
  void setCentre(Ttab* value);
  bool enabled() const { return fenabled; }
  void setEnabled(bool value);
  int32_t fontsize() const { return ffontsize; }
  void setFontsize(int32_t value);
  bool supressRedraw() const { return fsupress; }
  void setSupressRedraw(bool value);
  bool HideSingleTab() const { return fHideSingle; }
  void setHideSingle(bool value) { fHideSingle = value; }
  int tabHeight() const;
  int extent() const { return fextent; }
  TPopHint* hintBox() const { return ph.get(); }
  std::string helpdomain() const;
  void redraw() { doResize(); }
  void redrawtabs();
  void repairSize();
  void SetBounds(int left, int top, int width, int height);
  void doResize();
  void placeNarrow(Ttab* tab);
  void scrollLeft();
  void scrollRight();
  void paint(TCanvas& canvas) override;
  void wndProc(TMsg& msg) override;
  void mouseMove(int x, int y);
  void mouseDown(TMouseButton b, int x, int y);
  void mouseLeave();
  // the font the tabs are drawn in
  std::string tabFont() const;

private:
  void renumber();
  void unloadPlugins();
  std::unique_ptr<struct TtabPluginHost> pluginHost_;
  void scrollIntoView(bool afterLayout);
  void drawTab(TCanvas& c, Ttab* tab, const TRect& r);
  // the outline every tab box has, stroked with the pen and filled with the brush
  void tabOutline(TCanvas& c, const TRect& r);
  // the 2-pixel blue line from the selected tab's top up and across to the left edge
  void drawCentreVtab(TCanvas& c);
  void makeHelpPicture(int size);
  // copies the tab row to the screen and tints the tab under the pointer
  void PaintTabs(TCanvas& c);
  int defaultSize() const;
};
