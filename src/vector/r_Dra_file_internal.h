// What the drawing-file units share: number conversions of the record layout and UTF-16
// texts of attribute entries.
#pragma once
#include <cstdint>
#include <string>

namespace dra {
// whole centimetres toward zero, held in the range of int32
int32_t centimetres(double metres);
// to the nearest whole number, halves to even, held in the range of int32
int32_t roundedInt32(double v);
std::u16string utf16(const std::string& s);
std::string utf8(const char16_t* p, size_t n);
}  // namespace dra
