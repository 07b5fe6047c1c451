// Message boxes of the storage tests are answered at once and their texts kept.
#pragma once
#include <string>
#include <vector>

std::vector<std::string>& boxTexts();
