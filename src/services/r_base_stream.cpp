#include "services/r_base_stream.h"

#include "platform/p_files.h"

#include <algorithm>
#include <cstring>

void TMemoryStream::setSize(int64_t n) {
  bytes_.resize(static_cast<size_t>(std::max<int64_t>(0, n)));
  position = std::min(position, size());
}

int64_t TMemoryStream::seek(int64_t offset, int origin) {
  int64_t base = origin == 1 ? position : origin == 2 ? size() : 0;
  position = std::max<int64_t>(0, base + offset);
  return position;
}

int64_t TMemoryStream::read(void* buffer, int64_t count) {
  if (count <= 0 || position >= size()) return 0;
  int64_t n = std::min(count, size() - position);
  std::memcpy(buffer, bytes_.data() + position, static_cast<size_t>(n));
  position += n;
  return n;
}

int64_t TMemoryStream::write(const void* buffer, int64_t count) {
  if (count <= 0) return 0;
  if (position + count > size()) bytes_.resize(static_cast<size_t>(position + count));
  std::memcpy(bytes_.data() + position, buffer, static_cast<size_t>(count));
  position += count;
  return count;
}

void TMemoryStream::clear() {
  bytes_.clear();
  position = 0;
}

bool TMemoryStream::loadFromFile(const std::string& fileName) {
  std::string b;
  if (!readFileBytes(fileName, b)) return false;
  bytes_.assign(b.begin(), b.end());
  position = 0;
  return true;
}

bool TMemoryStream::saveToFile(const std::string& fileName) const {
  return writeFileAtomic(fileName, std::string_view(reinterpret_cast<const char*>(bytes_.data()), bytes_.size()));
}
