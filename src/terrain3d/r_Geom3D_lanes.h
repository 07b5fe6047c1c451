// Which way the surface works out a cell's four edges: side by side in one AVX2 register
// where the processor has them, in pairs of SSE2 lanes otherwise. Both give the same bits;
// tests switch to pairs to check that way on a processor with AVX2.
#pragma once

bool cellLanesWide();
// wide is kept only where the processor has AVX2; not to be switched while lookups run
void setCellLanesWide(bool wide);
