// Whole numbers and doubles in little- and big-endian byte order, as files and blobs hold
// them, read from and written to bytes at any alignment.
#pragma once

#include <cstdint>
#include <cstring>
#include <string>

// Built from single bytes, so neither alignment nor the machine's own byte order matters: the
// bytes 34 12 (hex) give 0x1234.
inline uint16_t le16(const uint8_t* p) { return static_cast<uint16_t>(p[0] | (p[1] << 8)); }
inline uint32_t le32(const uint8_t* p) {
  // Each byte is widened to unsigned 32 bits before its shift; left as int, a top byte of 0x80 or
  // more would run into the sign bit.
  return uint32_t(p[0]) | (uint32_t(p[1]) << 8) | (uint32_t(p[2]) << 16) | (uint32_t(p[3]) << 24);
}
inline uint64_t le64(const uint8_t* p) { return uint64_t(le32(p)) | (uint64_t(le32(p + 4)) << 32); }
// Values from 0x80000000 up come out negative: four bytes of FF give -1.
inline int32_t leI32(const uint8_t* p) { return static_cast<int32_t>(le32(p)); }
inline double leDouble(const uint8_t* p) {
  const uint64_t v = le64(p);
  double d;
  // The bit pattern is copied, since reading the integer through a double pointer would break the
  // aliasing rules.
  std::memcpy(&d, &v, 8);
  return d;
}
inline uint16_t be16(const uint8_t* p) { return static_cast<uint16_t>((p[0] << 8) | p[1]); }
inline uint32_t be32(const uint8_t* p) {
  return (uint32_t(p[0]) << 24) | (uint32_t(p[1]) << 16) | (uint32_t(p[2]) << 8) | uint32_t(p[3]);
}
inline int32_t beI32(const uint8_t* p) { return static_cast<int32_t>(be32(p)); }

// the same read from text holding bytes
inline uint16_t le16(const char* p) { return le16(reinterpret_cast<const uint8_t*>(p)); }
inline uint32_t le32(const char* p) { return le32(reinterpret_cast<const uint8_t*>(p)); }

inline void putLE16(uint8_t* p, uint16_t v) {
  p[0] = static_cast<uint8_t>(v);
  p[1] = static_cast<uint8_t>(v >> 8);
}
inline void putLE32(uint8_t* p, uint32_t v) {
  // Lowest byte first: i = 1 writes bits 8 to 15.
  for (int i = 0; i < 4; ++i) p[i] = static_cast<uint8_t>(v >> (8 * i));
}
inline void putLE64(uint8_t* p, uint64_t v) {
  putLE32(p, static_cast<uint32_t>(v));
  putLE32(p + 4, static_cast<uint32_t>(v >> 32));
}
inline void putLEDouble(uint8_t* p, double d) {
  uint64_t v;
  std::memcpy(&v, &d, 8);
  putLE64(p, v);
}
// Adds exactly two bytes, zeros included: the string holds raw bytes.
inline void appendLE16(std::string& s, uint16_t v) {
  s += static_cast<char>(v & 0xFF);
  s += static_cast<char>(v >> 8);
}
inline void appendLE32(std::string& s, uint32_t v) {
  appendLE16(s, static_cast<uint16_t>(v & 0xFFFF));
  appendLE16(s, static_cast<uint16_t>(v >> 16));
}
