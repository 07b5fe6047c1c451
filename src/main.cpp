// The program start: the tabbed main window with the program's six pages, and the message
// loop. Each page is made the first time its tab is chosen.
#include "controls/r_baseForm.h"
#include "platform/p_window.h"
#include "services/r_base.h"
#include "services/r_base_ini.h"
#include "styles/r_style.h"

#include <memory>
#include <vector>

namespace {
class TmainForm : public TtabForm {
public:
  TmainForm() {
    sizeStatus = sizeInitializing;
    start();
    add("Map", 1);
    add("Panorama", 2);
    add("Orthographic view", 5);
    add("Photo-montage", 3);
    add("Surface analysis", 4);
    add("System set-up", 9);
    redrawtabs(false);
    onNeedpage = [this](TObject* sender) {
      auto* tab = static_cast<TformTab*>(sender);
      auto page = std::make_unique<TQVcontrol>(this);
      page->withBackground = true;
      tab->page = page.get();
      pages_.push_back(std::move(page));
    };
    onCloseQuery = [this](TForm*) {
      sizeStatus = sizeClosing;
      closedown();
      return true;
    };
    setx(200);
    sizeStatus = sizeNone;
    selectTab(0);
    // closed maximized last time: maximized again, restoring later to the saved box
    if (settings().readString("settings", "last box", "").rfind("yes", 0) == 0) setMaximized(true);
  }
  ~TmainForm() override { pages_.clear(); }

private:
  std::vector<std::unique_ptr<TQVcontrol>> pages_;
};
}  // namespace

int main(int argc, char** argv) {
  Application.initialize(argc, argv);
  {
    TmainForm mainForm;
    Application.setMainForm(&mainForm);
    mainForm.show();
    Application.run();
    Application.setMainForm(nullptr);
  }
  // the style unit ends before the services: the style manager, then the font manager
  finalizeStyles();
  finalizeServices();
  Application.finalize();
  return 0;
}
