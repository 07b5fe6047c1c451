// Which of the processor's wide instructions the fast routines may use.
//
// Every routine with an AVX2 (or AVX2 with FMA) path asks here, so that one switch puts them
// all on their plain paths: SILVANTA_PLAIN_SIMD=1 in the environment when the program starts.
// The test suite runs the terrain, analysis and raster tests once more with it, so the plain
// loops are run on machines that have the wide instructions too; and the analysis tests that
// search rings run once more with AVX2 at most, so that on a machine with AVX-512 the AVX2 paths
// run too.
#pragma once

// true when the processor has AVX2 and the plain paths are not asked for
bool cpuWideAvx2();
// true when the processor has AVX2 and FMA and the plain paths are not asked for
bool cpuWideAvx2Fma();
// true when the processor has AVX-512 (its foundation) and neither the plain paths nor AVX2 at
// most (SILVANTA_SIMD=avx2 in the environment, read once) are asked for
bool cpuWideAvx512();
// true when SILVANTA_PLAIN_SIMD asks for the plain paths (read once)
bool cpuPlainPathsAsked();
