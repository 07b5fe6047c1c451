// The page of the System set-up tab: a side bar of set-up items whose panels edit what
// belongs to the whole installation: the data sources with their pop-out, the codes and
// colours of the woodland themes, the tree aliases and characters with their shared
// preview, the user's own terrain tiles, the default base map of new projects and the
// preferences.
#pragma once
#include "basemap/r_baseMap4_control.h"
#include "controls/r_base_control.h"
#include "controls/r_edit_popout.h"

#include <array>
#include <memory>
#include <string>
#include <vector>

class TlatLong2;
class TsideBar;
class TsideItem;
class Tsidemenu;
class Tsidemenuitem;
class TtreePanel;
class TtreeView;
class TaliasPanel;
class TterPanel;
class TbaseMap4;
class TliteDB;
class Tedit;
class Tmemo;
class TwordWrapLite;
class TopenFileButton;
class TsaveFileButton;
class TlistBox;
class Tbutton;
class TcomboBox;
class TquickButton;
class TcolourButton;
class TcheckBox;
class TTimer;
class TStringList;

class TsourcePopout;
class TsourcesPanel;
class TcolourPanel;
class TcolourPopout;
class TnewProjectPanel;
class TprefPanel;
class TdirPanel;

class TutilityPage : public TQVcontrol {
public:
  TutilityPage(TWinControl* owner, TlatLong2* converter);
  ~TutilityPage() override;
  const char* className() const override { return "TutilityPage"; }
  const char* unitName() const override { return "s3_Utility"; }

  // the side bar's items by code
  enum Item : int32_t {
    itemSources = 1,          // "manage data sources"
    itemColours = 2,          // "codes and colours"
    itemTerrain = 3,          // "supplementary altitude data"
    itemNewProject = 4,       // "default base map for new projects"
    itemPreferences = 5,      // "preferences"
    itemCharacter = 6,        // "tree character"
    itemAliases = 7,          // "tree aliases"
  };

  int32_t xdivide = 0;
  TlatLong2* latLong = nullptr;   // not owned
  std::unique_ptr<TsideBar> sb;
  std::unique_ptr<TsourcesPanel> sourcesPanel;
  std::unique_ptr<TcolourPanel> colourPanel;
  std::unique_ptr<TnewProjectPanel> newPanel;
  std::unique_ptr<TprefPanel> prefPanel;
  std::unique_ptr<TterPanel> terPanel;
  std::unique_ptr<TtreePanel> treepanel;
  std::unique_ptr<TtreeView> treeView;
  std::unique_ptr<TaliasPanel> aliasPanel;

  void doResize();
  void paint(TCanvas& canvas) override;
  void doNeedPanel(TObject* sender);
  void doOpen(TObject* sender);
  // the user's own terrain database in the configuration folder; while that folder cannot be
  // written, one copy of it in the run's temporary folder
  static std::string userTerrainFile();

private:
  void needTreeView();
};

// The data-sources list: one item per layer type, each opening the one source pop-out.
class TsourcesPanel : public TQVcontrol {
public:
  explicit TsourcesPanel(TWinControl* owner);
  ~TsourcesPanel() override;
  const char* className() const override { return "TsourcesPanel"; }
  const char* unitName() const override { return "s3_Utility"; }

  std::unique_ptr<Tsidemenu> menu;
  std::unique_ptr<TsourcePopout> spo;

  void doResize();
  void doClick(TObject* sender);
};

// The pop-out that edits the installation-wide data location of one layer type.
// The set-up pop-outs' common frame: the dialog colour, a grey border and the title in bold
// at the left, titleTop below the top; the canvas is left in the plain program font.
void paintPopoutFrame(TCanvas& c, const TRect& client, const std::string& title, int titleTop);

class TsourcePopout : public TsideAutoPopOut {
public:
  explicit TsourcePopout(TWinControl* owner);
  ~TsourcePopout() override;
  const char* className() const override { return "TsourcePopout"; }
  const char* unitName() const override { return "s3_Utility"; }

  std::unique_ptr<TTimer> timer;
  std::unique_ptr<Tedit> edit, nameedit, copyEdit;
  std::string desc;
  std::unique_ptr<TwordWrapLite> ww;
  std::unique_ptr<Tedit> dayEdit;
  std::unique_ptr<TopenFileButton> openBut;
  std::unique_ptr<TopenFileButton> importBut;
  std::unique_ptr<TsaveFileButton> exportBut;
  std::unique_ptr<TlistBox> listBox;
  std::unique_ptr<Tbutton> downBut, delBut, newBut;
  std::unique_ptr<TcomboBox> optionBox;
  std::unique_ptr<TquickButton> dirBut, wmtsBut;

  // the layer type of the item that opened the pop-out; 0 without one
  int32_t type() const;
  void doPreshow(TObject* sender);
  void doClick(TObject* sender);
  void doTimer();
  // the file to use after the download of url into target; "" on failure
  std::string doDownload(const std::string& url, const std::string& target);
  void updateButtons();
  void doResize();
  void paint(TCanvas& canvas) override;
  void dodrawItem(TCanvas& canvas, int index, const TRect& rect);

  // the tile cache of a tile-server type (51 to 54) and its maximum tile age in days
  static std::string tileCacheFile(int type);
  static int maxTileAge(int type);
  // the download's file name of a national data set type (1, 6, 8, 9), else ""
  static std::string downloadName(int type);

private:
  void listClick();
  void exportSites(const std::string& file);
  void importSites(const std::string& file);
  void commitDays();
  void stopCommit();
  std::string selectedLine() const;
  int32_t height_ = 0;
};

// The site-list CSV: the header "name,url,copyright", then one site a line, each field quoted
// with inner quotes doubled. Sites are the list's lines "name|url|copyright".
std::string siteListText(const std::vector<std::string>& sites);
// The sites of a site-list file's text; false, with why, when the header is not exactly
// "name,url,copyright" or a quoted field is left open.
bool readSiteList(const std::string& text, std::vector<std::string>& sites, std::string& why);

class TprefPanel : public TQVcontrol {
public:
  explicit TprefPanel(TWinControl* owner);
  ~TprefPanel() override;
  const char* className() const override { return "TprefPanel"; }
  const char* unitName() const override { return "s3_Utility"; }

  std::unique_ptr<Tsidemenu> menu;
  std::unique_ptr<TdirPanel> dirs;   // the program's folders, beside "show program folders"
  void doClick(TObject* sender);
  void doResize();
  void showFolders(Tsidemenuitem* item);
};

// The default base map that new projects copy, kept in the program's settings database.
class TnewProjectPanel : public TbaseMapPanel {
public:
  TnewProjectPanel(TWinControl* owner, TsideItem* item);
  ~TnewProjectPanel() override;
  const char* className() const override { return "TnewProjectPanel"; }
  const char* unitName() const override { return "s3_Utility"; }

  TliteDB* db = nullptr;   // not owned
  std::unique_ptr<TbaseMap4> fbase924;
  // the two "Include" check items; these hide the base panel's own doClick and doChange,
  // which its menu and layer controls go on calling
  void doClick(TObject* sender);
  // the template changed: it is saved into the settings database
  void doChange(TObject* sender);
};

// The list of the program's folders.
class TdirPanel : public TsideAutoPopOut {
public:
  explicit TdirPanel(TWinControl* owner);
  ~TdirPanel() override;
  const char* className() const override { return "TdirPanel"; }
  const char* unitName() const override { return "s3_Utility"; }
  std::unique_ptr<Tmemo> memo;
  static std::vector<std::string> lines();
};

// The codes-and-colours menu and its editor.
class TcolourPanel : public TQVcontrol {
public:
  explicit TcolourPanel(TWinControl* owner);
  ~TcolourPanel() override;
  const char* className() const override { return "TcolourPanel"; }
  const char* unitName() const override { return "s3_Utility"; }

  std::unique_ptr<Tsidemenu> menu;
  std::unique_ptr<TcolourPopout> cpo;
  void doResize();
  void doClick(TObject* sender);
};

class TcolourPopout : public TsideAutoPopOut {
public:
  explicit TcolourPopout(TWinControl* owner);
  ~TcolourPopout() override;
  const char* className() const override { return "TcolourPopout"; }
  const char* unitName() const override { return "s3_Utility"; }

  std::unique_ptr<TlistBox> listBox;
  int32_t fOption = 0;
  std::string group;
  std::array<int, 7> itemindex{-1, -1, -1, -1, -1, -1, -1};
  std::unique_ptr<TcolourButton> colourBut;
  std::unique_ptr<Tedit> nameedit, capEdit;
  std::unique_ptr<Tbutton> delBut, newBut, restoreBut;
  std::unique_ptr<TcheckBox> broadBox;
  std::string caption;

  void setOption(int32_t option, bool force = false);
  void doClick(TObject* sender);
  void doResize();
  void paint(TCanvas& canvas) override;
  void dodrawItem(TCanvas& canvas, int index, const TRect& rect, bool selected);
  // the colours group of a menu id (1 to 6), "" for others
  static std::string groupOf(int32_t option);

private:
  struct Entry {
    int32_t code = 0;
    std::string colour, name, caption;
  };
  // the selected line read, its kind prefix taken into broadBox
  bool get(Entry& e);
  void update(Entry& e);
};
