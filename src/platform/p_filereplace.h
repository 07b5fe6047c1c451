// Moving a finished file over its target in one step.
#pragma once
#include <string>

// Renames from to to, replacing an existing to at once (never a moment without either).
bool moveFileReplacing(const std::string& from, const std::string& to);
