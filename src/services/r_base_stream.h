// Streams of bytes: one held in memory, a buffered reader and writer of binary files, and a
// reader over a memory block that belongs to someone else (a database blob).
#pragma once
#include "services/r_base.h"

#include <cstdint>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

// A file that cannot be opened for a stream.
class EFOpenError : public std::runtime_error {
public:
  using std::runtime_error::runtime_error;
};
// A file that cannot be written.
class EInOutError : public std::runtime_error {
public:
  using std::runtime_error::runtime_error;
};
// An exact read that found fewer bytes than asked for.
class EReadError : public std::runtime_error {
public:
  using std::runtime_error::runtime_error;
};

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

// Reads a file through an aligned block buffer, so that many small reads of headers and
// fields cost one file read per block. Positions and sizes are 64-bit.
class Treadstream : public TObject {
public:
  // throws EFOpenError when the file cannot be opened
  explicit Treadstream(const std::string& filename);
  ~Treadstream() override;
  const char* className() const override { return "Treadstream"; }
  Treadstream(const Treadstream&) = delete;
  Treadstream& operator=(const Treadstream&) = delete;

  // copies size bytes at the position and advances the position by size, even past the
  // end; the number of bytes copied
  int64_t read(void* v, int64_t size);
  // straight from the file at a position; the stream's position and buffer stay
  int64_t directread(int64_t position, void* v, int64_t size);

  int64_t position() const { return fposition; }
  void setPos(int64_t value);
  int64_t size() const { return fsize; }
  uint32_t bufsize() const { return fBufSize; }
  // a new buffer of that size; set the position afterwards to fill it
  void setBufSize(uint32_t value);
  bool resting() const { return fresting; }
  // true closes the file so that others may get at it; false opens it again at position 0
  void setrest(bool value);

  std::string fname;

private:
  void loadBlock(int64_t block);
  int mem = -1;                 // the open file, shared for reading
  std::vector<uint8_t> temp;
  std::vector<uint8_t> buf;
  bool fresting = false;
  uint32_t fBufSize = 0;
  uint32_t bufPosition = 0;
  uint32_t lastSize = 0;
  int64_t fposition = 0;
  int64_t fsize = 0;
};

// Writes a file through a buffer of 10,000,000 bytes. The first failure (a file that could
// not be made, a full disk) is kept: later writes are dropped and commit answers false, so
// that a writer never reports a file as saved when it is not.
class TwriteStream : public TObject {
public:
  explicit TwriteStream(const std::string& filename);
  ~TwriteStream() override;
  const char* className() const override { return "TwriteStream"; }
  TwriteStream(const TwriteStream&) = delete;
  TwriteStream& operator=(const TwriteStream&) = delete;

  void write(const void* buffer, int64_t size);
  // writes the waiting bytes; false when this or any earlier step of the stream failed
  bool commit();
  int64_t getPos();
  // commits, then later writes overwrite from value on
  void setPos(int64_t value);
  int64_t position() { return getPos(); }
  bool failed() const { return !ferror.empty(); }
  const std::string& error() const { return ferror; }    // the first failure, or empty

  static constexpr uint32_t defaultBufSize = 10000000;

private:
  void fail(const std::string& what);
  int f = -1;
  std::unique_ptr<uint8_t[]> pt;
  uint32_t bufsize = defaultBufSize;
  uint32_t cnt = 0;
  std::string fname_;
  std::string ferror;
};

// Reads a memory block that someone else owns without copying it; it never frees the block.
// The platform layer has no memory-stream base to build on: the stream's seek and reads are
// its own.
class TPtrStream {
public:
  TPtrStream() = default;
  void SetPointer(const void* block, int64_t size);
  int64_t size() const { return size_; }
  const uint8_t* memory() const { return block_; }
  int64_t position = 0;
  int64_t seek(int64_t offset, int origin);
  int64_t read(void* buffer, int64_t count);
  // exactly count bytes from offset; throws EReadError when fewer are there
  void read(void* buffer, int64_t count, int64_t offset);

private:
  const uint8_t* block_ = nullptr;
  int64_t size_ = 0;
};
