// A stream of bytes held in memory.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

class TMemoryStream {
public:
  TMemoryStream() = default;
  virtual ~TMemoryStream() = default;

  int64_t size() const { return static_cast<int64_t>(bytes_.size()); }
  // the position is kept within the new size
  void setSize(int64_t n);
  uint8_t* memory() { return bytes_.data(); }
  const uint8_t* memory() const { return bytes_.data(); }
  int64_t position = 0;
  // origin 0 from the start, 1 from the position, 2 from the end; the new position
  int64_t seek(int64_t offset, int origin);
  int64_t read(void* buffer, int64_t count);
  int64_t write(const void* buffer, int64_t count);
  void clear();
  bool loadFromFile(const std::string& fileName);
  bool saveToFile(const std::string& fileName) const;
  std::string asString() const { return std::string(bytes_.begin(), bytes_.end()); }

private:
  std::vector<uint8_t> bytes_;
};
