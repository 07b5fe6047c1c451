// The panel of the Map tab's "Woodland" item: how the woodland is shown (display theme,
// current and approval year of a temporal woodland, opacity), exporting its polygons,
// updating them from a vector file, deleting them all, and its legend.
#pragma once
#include "controls/r_base_control.h"

#include <memory>
#include <string>

class Tsilvanta;
class Twoodland;
class Tsidemenu;
class TsideItem;
class TsliderLite2;
class TlegendPanel;
class TmapPage;

class TwoodlandPanel : public TQVcontrol {
public:
  TwoodlandPanel(TWinControl* owner, TsideItem* sideItem);
  ~TwoodlandPanel() override;
  const char* className() const override { return "TwoodlandPanel"; }
  const char* unitName() const override { return "Silvanta3main"; }

  // the menu's entries by id, and the entries of their submenus
  enum Item : int32_t {
    itemYear = 3,             // "current year"
    itemExport = 4,           // "export woodland polygons"
    itemTheme = 5,            // "display theme": a submenu of the themes
    itemLegend = 6,           // "save legend as": a submenu of the ways
    itemUpdate = 8,           // "update woodland polygons from file"
    itemApprovalYear = 9,     // "approval year"
    itemDeleteAll = 10,       // "delete all woodland polygons"
    themeSpecies = 51,        // "species"
    themeSchematic = 52,      // "schematic"
    themeAge = 53,            // "age"
    themeFelling = 54,        // "felling programme"
    themeForester = 55,       // "\"Forester Web\" management categories"
    themeDensity = 56,        // "density"
    legendClipboard = 1,      // "as text to clipboard"
  };

  TsideItem* sideItem = nullptr;
  TmapPage* mapPage = nullptr;   // redraws after changes; not owned
  Tsilvanta* fproject = nullptr;
  std::unique_ptr<Tsidemenu> menu;
  std::unique_ptr<TlegendPanel> legendPanel;
  std::unique_ptr<TsliderLite2> opacityBox;
  int stripHt = 0;

  Twoodland* woodland() const;
  void setProject(Tsilvanta* project);
  void reenter();
  void updateButtons();
  int NaturalHeight();
  void doClick(TObject* sender);
  void doPopulate(TObject* sender);
  void doResize();
  void paint(TCanvas& canvas) override;

  // the render option of a theme's sub-id; -1 for other ids
  static int themeOption(int subId);
  // the menu's actions after their pop-ups
  void setYear(int year);
  void setApprovalYear(int year);
  void setTheme(int option);
  void setOpacity(double value);
  // false when nothing was written
  bool exportPolygons(const std::string& fileName);
  bool updatePolygons(const std::string& fileName);
  void deleteAll();

private:
  // the theme's name on the menu and the side item's caption
  void showTheme();
  void showYears();
  // the identities, the live layer and the preview after a change of the woodland's look
  void commonRefresh();
};
