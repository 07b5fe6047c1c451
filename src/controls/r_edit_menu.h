// The menu tree shared by every presenter of menus, and the pop-up menu that shows a tree in
// a window of the program with its own modal menu loop, measuring and drawing each entry.
#pragma once
#include "controls/r_edit.h"

#include <functional>
#include <memory>
#include <string>
#include <vector>

class TmenuItem3 : public TObject {
public:
  TmenuItem3();
  ~TmenuItem3() override;
  const char* className() const override { return "TmenuItem3"; }
  const char* unitName() const override { return "r_edit"; }

  TmenuItem3* parent = nullptr;
  TNotifyEvent onPopulate;          // sender: the entry; fills its children on demand
  intptr_t id = 0;                  // negative: a header line; 0: an entry with children
  intptr_t topid = 0;
  bool* boolValue = nullptr;        // a switch of a side menu
  std::string caption;              // "-" is a separator
  std::string hint;
  std::string prompt;               // a second text after the caption
  bool bold = false;
  TColor fontcolour = 0;
  TColor backcolour = 16119285;
  TColor specialColour = 0;
  bool enabled = true;
  bool endOfGroup = false;
  bool selected = false;
  bool highlit = false;
  std::unique_ptr<TStringList> items;   // captions, each with its child entry as object

  void clear();
  TmenuItem3* add(const std::string& caption, intptr_t id);
  TmenuItem3* insert(int index, const std::string& caption, intptr_t id);
  TmenuItem3* getMi(int index) const;
  int getcount() const;
  int count() const { return getcount(); }
};

// Told when a menu loop of the program begins (true) and ends (false).
extern std::function<void(bool entering)> onMenuLoop;

class TmenuWindow;
struct TplatformMenu;

class TpopUpMenu3 : public TCustomControl {
public:
  explicit TpopUpMenu3(TWinControl* aowner);
  ~TpopUpMenu3() override;
  const char* className() const override { return "TpopUpMenu3"; }

  std::unique_ptr<TplatformMenu> menu;   // the entries appended for tracking
  TCanvas* cv = nullptr;                 // the canvas of the entry being drawn; not owned
  TmenuItem3* fsel = nullptr;
  TNotifyEvent onMeasureItem, onDrawItem;
  int32_t pendingwidth = 0, pendingheight = 0;
  TRect pendingBox;
  std::string pendingCaption;
  TmenuItem3* pendingItem = nullptr;
  TCanvas* pendingCanvas = nullptr;
  std::unique_ptr<TmenuItem3> root;
  int32_t result = 0;
  TColor defaultBackColour;
  bool rightAlign = false;
  bool absorbAfterClick = false;

  TmenuItem3* selected() const { return fsel; }
  void clear();
  TmenuItem3* add(const std::string& caption, intptr_t id);
  bool PopUp(int x, int y);
  bool PopUp(int x, int y, TmenuItem3* tree);
  bool PopUp(TWinControl* button);
  bool PopUpRight(TWinControl* button);

  // measuring and drawing of one entry, as the menu window asks for them
  void WM_Measure(TmenuItem3* item, int& width, int& height);
  void WM_Draw(TmenuItem3* item, TCanvas& canvas, const TRect& box, bool platformSelected);

  // the windows of the running menu loop, top level first (for tests and the gallery)
  const std::vector<TmenuWindow*>& openWindows() const { return open_; }
  TWinControl* openWindow(size_t level) const;

private:
  int track(int x, int y);
  std::string shortened(const std::string& caption) const;
  TDIBSection measureBm_;
  std::vector<TmenuWindow*> open_;
  friend class TmenuWindow;
};
