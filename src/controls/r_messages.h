// The symbolic names of window messages, for error reports.
#pragma once
#include <cstdint>
#include <string>

// The name of a window message number up to 1024; "unknown message" for any other.
std::string messageName(uint32_t number);
