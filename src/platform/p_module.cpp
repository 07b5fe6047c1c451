/*
 * Loads shared libraries by path, looks up their symbols, and embeds native X11 windows in the
 * program's own controls. A failed load leaves its reason in lastError for moduleError. Adopting,
 * fitting and releasing share one map, which holds at most one container per host.
 */
#include "platform/p_module.h"

#include "platform/p_qt.h"
#include "platform/p_window.h"

#include <QGuiApplication>
#include <QWidget>
#include <QWindow>

#include <dlfcn.h>

#include <map>

namespace {
std::string lastError;
std::map<const TWinControl*, QWidget*>& adopted() {
  static std::map<const TWinControl*, QWidget*> m;
  return m;
}
}  // namespace

void* loadModule(const std::string& fileName) {
  // a name without a folder would be searched for; only a path is loaded
  if (fileName.find('/') == std::string::npos) {
    lastError = "not a path: " + fileName;
    return nullptr;
  }
  // RTLD_NOW makes an unresolved function fail here, not at its first call; RTLD_LOCAL keeps the
  // module's symbols from later loads.
  void* h = dlopen(fileName.c_str(), RTLD_NOW | RTLD_LOCAL);
  if (!h) {
    const char* e = dlerror();
    lastError = e ? e : "cannot load";
  }
  return h;
}

void* moduleSymbol(void* module, const std::string& name) {
  if (!module) return nullptr;
  return dlsym(module, name.c_str());
}

void freeModule(void* module) {
  if (module) dlclose(module);
}

// A later successful load does not clear the text, so it means something only after loadModule
// returned null.
std::string moduleError() { return lastError; }

bool adoptForeignWindow(TWinControl* host, intptr_t window) {
  if (!host || window == 0) return false;
  if (QGuiApplication::platformName() != QLatin1String("xcb")) return false;
  QWidget* parent = widgetOf(host);
  if (!parent) return false;
  QWindow* foreign = QWindow::fromWinId(static_cast<WId>(window));
  if (!foreign) return false;
  // Must precede the map assignment, which would overwrite the old container's pointer; the
  // failures above leave an earlier adoption in place.
  releaseForeignWindow(host);
  QWidget* container = QWidget::createWindowContainer(foreign, parent);
  adopted()[host] = container;
  fitForeignWindow(host);
  container->show();
  return true;
}

void fitForeignWindow(TWinControl* host) {
  auto it = adopted().find(host);
  if (it == adopted().end()) return;
  it->second->setGeometry(0, 0, host->width(), host->height());
}

void releaseForeignWindow(TWinControl* host) {
  auto it = adopted().find(host);
  if (it == adopted().end()) return;
  // Deletion waits for the event loop, but the host is forgotten at once.
  it->second->deleteLater();
  adopted().erase(it);
}
