/* What a tab plug-in library and the tab strip say to each other. A plug-in is a shared
   library in the program's folder whose name begins with the strip's prefix; it exports
     intptr_t qv(void* strip, int32_t code, intptr_t window, intptr_t param);
   which the strip calls with code 0 (window: the program's main window), code 1 (window: a
   pointer to the TtabPluginHost below) and code 99 before it unloads the library. The library
   adds its tabs through copyData: kind 0 with a UTF-16 tab name of the given byte length
   answers the new tab's index; kind 1 with a pointer to a foreign window handle makes that
   window the page, in a tab host, of the tab whose index is the length. */
#ifndef SILVANTA_TAB_PLUGIN_H
#define SILVANTA_TAB_PLUGIN_H
#include <stdint.h>

#define TAB_PLUGIN_START 0
#define TAB_PLUGIN_WINDOW 1
#define TAB_PLUGIN_UNLOAD 99

typedef struct TtabPluginHost {
  void* strip;
  intptr_t (*copyData)(void* strip, uint32_t kind, const void* data, uint32_t length);
} TtabPluginHost;

typedef intptr_t (*TtabPluginEntry)(void* strip, int32_t code, intptr_t window, intptr_t param);
#endif
