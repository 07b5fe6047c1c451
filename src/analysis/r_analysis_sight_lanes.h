// Which way the lines-of-sight sweep works out the cells whose lines run more north-south than
// east-west: eight at a time in AVX2 registers where the processor has them, one by one
// otherwise. Both give the same bits; tests switch to one by one to compare the two.
#pragma once

// true where the processor has AVX2 unless a test asked for one by one
bool sightLanesWide();
// wide is kept only where the processor has AVX2; not to be switched while a pass runs
void setSightLanesWide(bool wide);
