// The 128-bit integer and double lanes the drawing loops are written in. On x86-64 these are
// the processor's own SSE2 instructions; elsewhere (ARM and others) the same names come from
// the portable header library that maps them onto that processor's vectors or plain code, so
// the loops build and give the same bytes everywhere.
#pragma once

#if defined(__SSE2__)
#include <emmintrin.h>
#else
#define SIMDE_ENABLE_NATIVE_ALIASES
#include <simde/x86/sse2.h>
#endif
