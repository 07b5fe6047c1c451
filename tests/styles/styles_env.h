// Shared state of the style tests.
#pragma once
#include <string>
#include <vector>

// the texts of the message boxes shown so far
std::vector<std::string>& boxTexts();
