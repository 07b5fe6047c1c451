// Which way the surface works out a cell's four edges: side by side in one AVX2 register
// where the processor has them, in pairs of SSE2 lanes otherwise. Both give the same bits;
// tests switch to pairs to check that way on a processor with AVX2.
#pragma once
#include <atomic>

// set where the processor has AVX2 unless a test asked for pairs; read through cellLanesWide
extern std::atomic<bool> cellLanesWideNow;
// read inline: a lookup of one height asks it every time
inline bool cellLanesWide() { return cellLanesWideNow.load(std::memory_order_relaxed); }
// wide is kept only where the processor has AVX2; not to be switched while lookups run
void setCellLanesWide(bool wide);
