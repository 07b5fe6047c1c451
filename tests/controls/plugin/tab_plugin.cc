// A tab plug-in for the tests: on start it adds two tabs and gives the second a window
// handle as its page; it counts the calls it gets.
#include "controls/r_edit_tabplugin.h"

#include <cstdint>

namespace {
int calls[100];
}

extern "C" __attribute__((visibility("default"))) intptr_t qv(void* strip, int32_t code, intptr_t window, intptr_t) {
  if (code >= 0 && code < 100) ++calls[code];
  if (code == TAB_PLUGIN_WINDOW) {
    auto* host = reinterpret_cast<TtabPluginHost*>(window);
    if (!host || host->strip != strip) return 0;
    const char16_t first[] = u"Plug-in one";
    const char16_t second[] = u"Plug-in \u00e9";
    host->copyData(strip, 0, first, sizeof(first) - 2);
    intptr_t index = host->copyData(strip, 0, second, sizeof(second) - 2);
    intptr_t foreign = 0x1234;
    host->copyData(strip, 1, &foreign, static_cast<uint32_t>(index));
  }
  return 0;
}

extern "C" __attribute__((visibility("default"))) int qvCalls(int code) { return calls[code]; }
