/*
 * Implements byte streams over memory, files and borrowed blocks. The file reader keeps one block
 * loaded and splits its position into a block number and an offset; small reads are copied from
 * that block, while reads that do not fit go straight to the file. The file writer gathers bytes
 * until its buffer is full or commit is called, and its first error stops further output. The two
 * memory streams share the same seek rules and differ in who owns the bytes.
 */
#include "services/r_base_stream.h"

#include "platform/p_filehandle.h"
#include "platform/p_files.h"

#include <algorithm>
#include <cerrno>
#include <cstring>

void TMemoryStream::setSize(int64_t n) {
  bytes_.resize(static_cast<size_t>(std::max<int64_t>(0, n)));
  position = std::min(position, size());
}

int64_t TMemoryStream::seek(int64_t offset, int origin) {
  int64_t base = origin == 1 ? position : origin == 2 ? size() : 0;
  // Only the lower end is limited: a position past the end is allowed, where read returns 0 and
  // write fills the gap with zeros.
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
  // A failed load leaves the present bytes and position as they were.
  if (!readFileBytes(fileName, b)) return false;
  bytes_.assign(b.begin(), b.end());
  position = 0;
  return true;
}

bool TMemoryStream::saveToFile(const std::string& fileName) const {
  return writeFileAtomic(fileName, std::string_view(reinterpret_cast<const char*>(bytes_.data()), bytes_.size()));
}

// ---- Treadstream

namespace {
constexpr uint32_t readBufferSize = 1000000;
}

Treadstream::Treadstream(const std::string& filename) : fname(filename) {
  // opened for reading; Linux has no share mode that keeps other programs from writing to it
  mem = fileHandleOpen(filename, false);
  if (mem == invalidFileHandle) throw EFOpenError("Cannot open file \"" + filename + "\"");
  fsize = fileHandleSeek(mem, 0, 2);
  if (fsize < 0) fsize = 0;
  fileHandleSeek(mem, 0, 0);
  // The buffer is no larger than the file: 300 bytes get a buffer of 300, and an empty file gets
  // 0, which the methods below test before dividing by it.
  fBufSize = static_cast<uint32_t>(std::min<int64_t>(readBufferSize, fsize));
  buf.resize(fBufSize);
}

Treadstream::~Treadstream() {
  if (mem != invalidFileHandle) fileHandleClose(mem);
}

void Treadstream::loadBlock(int64_t block) {
  // Cleared first, so that after a failed seek the block counts as empty and read turns to the
  // file.
  lastSize = 0;
  if (fBufSize == 0 || mem == invalidFileHandle) return;
  if (fileHandleSeek(mem, block * fBufSize, 0) < 0) return;
  lastSize = static_cast<uint32_t>(fileHandleRead(mem, buf.data(), fBufSize));
}

void Treadstream::setPos(int64_t value) {
  if (value < 0) value = 0;
  const int64_t old = fposition;
  fposition = value;
  if (fBufSize == 0) {
    bufPosition = 0;
    return;
  }
  // With a buffer of 1000000, position 2500000 is offset 500000 in block 2.
  bufPosition = static_cast<uint32_t>(value % fBufSize);
  // within the block of the old position and not at its start: the loaded block still holds it
  if (value / fBufSize == old / fBufSize && bufPosition != 0) return;
  loadBlock(value / fBufSize);
}

int64_t Treadstream::read(void* v, int64_t size) {
  if (fBufSize == 0) {
    fposition += size;
    return 0;
  }
  // The constructor loads nothing, so the first read fills the buffer here, as does any read that
  // begins at a block's start.
  if (fposition % fBufSize == 0) setPos(fposition);
  if (static_cast<int64_t>(bufPosition) + size > static_cast<int64_t>(lastSize)) {
    // not wholly in the loaded block: straight from the file, the buffer left as it is
    int64_t n = 0;
    if (mem != invalidFileHandle && fileHandleSeek(mem, fposition, 0) >= 0) n = fileHandleRead(mem, v, size);
    // The position advances by the full size even when fewer bytes came, and a new block is loaded
    // if the move leaves the present one.
    setPos(fposition + size);
    return n;
  }
  std::memcpy(v, buf.data() + bufPosition, static_cast<size_t>(size));
  bufPosition += static_cast<uint32_t>(size);
  fposition += size;
  // A block used to its last byte gives way to the next at once, so bufPosition stays below
  // fBufSize.
  if (bufPosition == fBufSize) setPos(fposition);
  return size;
}

int64_t Treadstream::directread(int64_t position, void* v, int64_t size) {
  if (size <= 0 || position < 0 || mem == invalidFileHandle) return 0;
  // This moves the file's own offset, which does no harm because loadBlock and read seek before
  // they read.
  if (fileHandleSeek(mem, position, 0) < 0) return 0;
  return fileHandleRead(mem, v, size);
}

void Treadstream::setBufSize(uint32_t value) {
  fBufSize = value;
  buf.assign(fBufSize, 0);
  buf.shrink_to_fit();
}

void Treadstream::setrest(bool value) {
  fresting = value;
  if (value) {
    if (mem != invalidFileHandle) fileHandleClose(mem);
    mem = invalidFileHandle;
  } else {
    // a file still open lets go of its handle before it is opened again
    if (mem != invalidFileHandle) fileHandleClose(mem);
    mem = fileHandleOpen(fname, false);
    setPos(0);
  }
}

// ---- TwriteStream

TwriteStream::TwriteStream(const std::string& filename) : fname_(filename) {
  // Linux names files in UTF-8: the name goes to the file system as it stands, with no
  // conversion to a narrower code page that would lose its accented letters
  if (!Tos::fileCreate(f, filename)) {
    // No buffer is allocated after this; write and commit check failed() before they touch it.
    fail("cannot create");
    return;
  }
  pt = std::make_unique_for_overwrite<uint8_t[]>(bufsize);
}

TwriteStream::~TwriteStream() {
  // A failure here can no longer be reported, so a caller that must know calls commit itself
  // beforehand.
  commit();
  if (f != invalidFileHandle) Tos::FileClose(f);
}

void TwriteStream::fail(const std::string& what) {
  if (!ferror.empty()) return;
  // Taken before the strings are built, since their allocation could change errno.
  int code = errno;
  ferror = what + " \"" + fname_ + "\"";
  if (code != 0) ferror += ": " + std::string(std::strerror(code));
}

void TwriteStream::write(const void* buffer, int64_t size) {
  if (size <= 0 || failed()) return;
  const auto* in = static_cast<const uint8_t*>(buffer);
  // With 9999000 bytes waiting, a write of 3000 copies 1000, commits the full buffer, then keeps
  // the other 2000 waiting.
  while (size > 0 && !failed()) {
    int64_t room = bufsize - cnt;
    int64_t n = std::min(room, size);
    std::memcpy(pt.get() + cnt, in, static_cast<size_t>(n));
    cnt += static_cast<uint32_t>(n);
    in += n;
    size -= n;
    if (cnt == bufsize) commit();
  }
}

bool TwriteStream::commit() {
  if (cnt > 0 && !failed()) {
    // Cleared so that an older error's text does not end up in the message.
    errno = 0;
    if (!Tos::FileWrite(f, pt.get(), cnt)) fail("cannot write");
  }
  cnt = 0;
  return !failed();
}

int64_t TwriteStream::getPos() {
  int64_t here = f == invalidFileHandle ? 0 : Tos::filePosition(f);
  // Bytes still waiting in the buffer count as written.
  return std::max<int64_t>(0, here) + cnt;
}

void TwriteStream::setPos(int64_t value) {
  // The waiting bytes belong at the old position, so they go out before the file is moved.
  commit();
  if (failed()) return;
  errno = 0;
  if (value < 0 || !Tos::FileSeek(f, value)) fail("cannot move to " + std::to_string(value) + " in");
}

// ---- TPtrStream

void TPtrStream::SetPointer(const void* block, int64_t size) {
  // Only the pointer is kept, so the block must outlive its use here; position is not reset.
  block_ = static_cast<const uint8_t*>(block);
  size_ = size;
}

int64_t TPtrStream::seek(int64_t offset, int origin) {
  int64_t base = origin == 1 ? position : origin == 2 ? size_ : 0;
  position = std::max<int64_t>(0, base + offset);
  return position;
}

int64_t TPtrStream::read(void* buffer, int64_t count) {
  if (count <= 0 || position >= size_) return 0;
  int64_t n = std::min(count, size_ - position);
  std::memcpy(buffer, block_ + position, static_cast<size_t>(n));
  position += n;
  return n;
}

void TPtrStream::read(void* buffer, int64_t count, int64_t offset) {
  seek(offset, 0);
  // On a short read the bytes that were there have already been copied and the position moved
  // before the throw.
  if (count < 0 || read(buffer, count) != count) throw EReadError("Stream read error");
}
