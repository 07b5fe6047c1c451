// The side bar at the left of a page: a stack of collapsible items, at most one open, whose
// panels are made on demand; below them the information panel and, at the foot, the mini
// tool strip.
#pragma once
#include "controls/r_base_control.h"
#include "controls/r_edit_button.h"
#include "services/r_File.h"

#include <memory>
#include <string>
#include <vector>

class TsideBar;
class TsideItem;
class TquickMenuArrow;
class Tbm24;
class TQVini;
class TwordWrapLite;

// The information panel: a bold title and a text word-wrapped to its width, as tall as the
// text needs; hidden while the text is empty.
class TinfoPanel : public TQVcontrol {
public:
  explicit TinfoPanel(TWinControl* aowner);
  ~TinfoPanel() override;
  const char* className() const override { return "TinfoPanel"; }
  std::string value;             // the text; empty hides the panel
  std::string ftitle;            // the bold title; empty means none
  int32_t fsize = 9;
  std::unique_ptr<TwordWrapLite> ww;
  std::string fontname;
  uint32_t fontstyle = 0;
  int32_t fontsize() const { return fsize; }
  void setFontsize(int32_t size) { fsize = size; }
  const std::string& text() const { return value; }
  const std::string& title() const { return ftitle; }
  void setTitle(const std::string& t) { ftitle = t; }
  void setText(const std::string& t);
  void setText(const std::string& title, const std::string& t);
  void paint(TCanvas& canvas) override;

private:
  std::unique_ptr<TDIBSection> measure_;
  void wrap();
  void doResize();
};

// The strip of map tool buttons at the foot of the side bar; they work as radio buttons.
class TminiToolStrip : public TQVcontrol {
public:
  explicit TminiToolStrip(TWinControl* aowner);
  ~TminiToolStrip() override;
  const char* className() const override { return "TminiToolStrip"; }
  int32_t ftool = 0;
  int32_t fwidth = 0;
  std::vector<std::unique_ptr<Tbutton>> a;
  TNotifyEvent onTool;
  int32_t tool() const { return ftool; }
  Tbutton* add(int32_t toolCode);
  void setTool(int32_t code);
  void clear();
  void paint(TCanvas& canvas) override;

private:
  std::vector<std::unique_ptr<TDIBSection>> icons_;
  void doResize();
  void doDraw(Tbutton* b, const TRect& box);
};

extern int32_t defaultWidth;

// The status line: the bar reports the open item's status text to it. None at start.
class Tstatus : public TQVcontrol {
public:
  explicit Tstatus(TWinControl* aowner);
  ~Tstatus() override;
  const char* className() const override { return "Tstatus"; }
  std::unique_ptr<TDIBSection> bm;
  std::string fcap;
  TNotifyEvent onStatus;
  const std::string& caption() const { return fcap; }
  void setcap(const std::string& text);
  void paint(TCanvas& canvas) override;
};
extern Tstatus* status;

// the help text of "section|key", empty when there is none
std::string helpText(const std::string& sectionAndKey);

class TsideItem : public TQVcontrol {
public:
  explicit TsideItem(TWinControl* aowner);
  ~TsideItem() override;
  const char* className() const override { return "TsideItem"; }

  int32_t fcapHt = 0;
  int32_t fheight = 0;
  int32_t fx = 0, fy = 0;
  TColor fcolour = 0;
  std::string fsubcaption;
  bool fopen = false;
  bool fenabled = true;
  TWinControl* fpage = nullptr;
  TWinControl* fpanel = nullptr;
  TRect buttonBox;
  int32_t capHt = 0;
  int32_t openingCursor = -1;   // nothing reads it
  TsideBar* sidebar = nullptr;
  TsideItem* previouslySelected = nullptr;
  TNotifyEvent onClose, onNeedSize, onchangesize, onNeedPanel, onStatus, onPostPaint;
  std::string fStatus;
  std::string caption;
  std::string helpString;
  std::string buttonCaption;
  int32_t defaultHeight = 0;
  int32_t maxheight = 0;
  int32_t code = 0;
  bool alwaysShowSubCaption = false, hidepage = false;   // nothing reads them
  bool hidden = false;
  TColor specialColour = 0;
  TquickMenuArrow* quickArrow = nullptr;   // a child of the item when set

  bool open() const { return fopen; }
  int32_t openHeight() const { return fheight; }
  void setOpenHeight(int32_t value) { fheight = value; }
  TWinControl* page() const { return fpage; }
  bool enabled() const { return fenabled; }
  TWinControl* panel() const { return fpanel; }
  TColor currentColour() const { return fcolour; }
  const std::string& subCaption() const { return fsubcaption; }
  const std::string& currentstatus() const { return fStatus; }
  void setOpen(bool value);
  void setPanel(TWinControl* panel);
  void setPage(TWinControl* control) { fpage = control; }
  void setSubCaption(const std::string& text);
  void setStatus(const std::string& text);
  void setEnabled(bool value);
  void doChangeHeight(TObject* sender);
  TColor getColour() const;
  void doTopClick();
  void paint(TCanvas& canvas) override;

  void doMouseMove(int x, int y);
  void doMouseEnter();
  void doMouseLeave();

private:
  void doResize();
};

class TsideBar : public TQVcontrol {
public:
  explicit TsideBar(TWinControl* aowner);
  ~TsideBar() override;
  const char* className() const override { return "TsideBar"; }

  std::vector<TsideItem*> a;
  TsideItem* fselected = nullptr;
  int32_t infoY = 0;
  std::unique_ptr<Tbm24> bm;   // the banner
  std::string fPopText;
  TNotifyEvent onOpen, onClose, onStatus, onPaint2, onNeedPanel;
  TminiToolStrip* tools = nullptr;
  TinfoPanel* infoPanel = nullptr;
  bool withGradient = true;
  TColor colour = 128;
  TColor fontcolour = clWhite;
  TColor fontcolour2 = 14474460;
  int32_t boldBorder = -1;      // nothing reads it
  std::string prompt;
  TWinControl* topPanel = nullptr;
  TWinControl* bottomPanel = nullptr;

  TsideItem* add(const std::string& caption);
  TsideItem* add(const std::string& caption, int32_t code);
  TsideItem* find(int32_t code) const;
  void open(int32_t code);
  void setSel(TsideItem* item);
  TsideItem* getSel();
  TsideItem* selected() { return getSel(); }
  int getcount() const { return static_cast<int>(a.size()); }
  int count() const { return getcount(); }
  TsideItem* getitem(int i) const { return a[static_cast<size_t>(i)]; }
  TsideItem* item(int i) const { return getitem(i); }
  int32_t getMaxHeight() const;
  void refreshHeight();
  void clear();
  // frees the panel the variable holds when it is one of the items' panels
  bool clear(TWinControl*& panel);
  void setInfoText(const std::string& title, const std::string& value);
  void setInfoText(const std::string& text);
  void setPopUpInfoText(const std::string& text);
  void setHelp(const std::string& key);
  void setBanner(const std::string& fileName);
  void NullFill(TCanvas& canvas, const TRect& box);
  void doChangeOpen(TsideItem* item);
  void paint(TCanvas& canvas) override;

private:
  void doResize();
  void doClose(TObject* sender);
  void doStatus(TObject* sender);
};

// A caption above the items of a side bar, its top panel.
class TsideHeader : public TQVcontrol {
public:
  explicit TsideHeader(TsideBar* sidebar);
  const char* className() const override { return "TsideHeader"; }
  TsideBar* sb;
  std::string caption;
  int32_t getHeight();
  void paint(TCanvas& canvas) override;
};
