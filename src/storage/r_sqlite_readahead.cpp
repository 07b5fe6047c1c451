// The read-ahead file layer: every call goes to the library's default file layer, only the
// reads of a main database file are served from one block of the file read at once. This
// file uses the library's own declarations (its file and layer records) and none of the
// program's SQLite binding, whose result-code names those declarations also define.
#include "storage/r_sqlite_readahead.h"

#include "platform/p_files.h"

#include <sqlite3.h>

#include <algorithm>
#include <atomic>
#include <cstring>
#include <memory>
#include <mutex>

namespace {

constexpr const char* layerName = "silvanta-readahead";

std::atomic<size_t> blocksRead{0};

// The layer's file: the default layer's file lies right behind it, in the room the library
// gives (szOsFile).
struct File {
  sqlite3_file base;
  sqlite3_file* real;
  unsigned char* block;   // none for files that pass through
  sqlite3_int64 at;       // where the block starts in the file
  size_t length;          // bytes the block holds; 0 when it holds none
};

File* own(sqlite3_file* f) { return reinterpret_cast<File*>(f); }
const sqlite3_io_methods& real(sqlite3_file* f) { return *own(f)->real->pMethods; }
void drop(sqlite3_file* f) { own(f)->length = 0; }

int xClose(sqlite3_file* f) {
  File* file = own(f);
  const int rc = file->real->pMethods->xClose(file->real);
  delete[] file->block;
  file->block = nullptr;
  file->length = 0;
  return rc;
}

int xRead(sqlite3_file* f, void* out, int n, sqlite3_int64 offset) {
  File* file = own(f);
  const auto want = static_cast<size_t>(n);
  if (file->block && file->length && offset >= file->at &&
      static_cast<size_t>(offset - file->at) + want <= file->length) {
    std::memcpy(out, file->block + (offset - file->at), want);
    return SQLITE_OK;
  }
  if (!file->block || n <= 0 || want >= readAheadBlock) return real(f).xRead(file->real, out, n, offset);
  sqlite3_int64 size = 0;
  if (real(f).xFileSize(file->real, &size) != SQLITE_OK || offset + n > size) {
    // a read at or past the end keeps the default layer's own answer (a short read zero-filled)
    drop(f);
    return real(f).xRead(file->real, out, n, offset);
  }
  // Blocks lie on whole multiples of their size, so that pages asked for in falling order
  // (a table read backwards, or one whose pages came back from the free list) are found in
  // the block read for the page above them, as rising ones are in the block below: one
  // read a block either way, never one a page. A read across a block's end starts its own.
  auto start = offset - offset % static_cast<sqlite3_int64>(readAheadBlock);
  if (static_cast<size_t>(offset - start) + want > readAheadBlock) start = offset;
  const auto length =
      static_cast<size_t>(std::min<sqlite3_int64>(static_cast<sqlite3_int64>(readAheadBlock), size - start));
  if (real(f).xRead(file->real, file->block, static_cast<int>(length), start) != SQLITE_OK) {
    drop(f);
    return real(f).xRead(file->real, out, n, offset);
  }
  file->at = start;
  file->length = length;
  blocksRead.fetch_add(1, std::memory_order_relaxed);
  std::memcpy(out, file->block + (offset - start), want);
  return SQLITE_OK;
}

int xWrite(sqlite3_file* f, const void* data, int n, sqlite3_int64 offset) {
  drop(f);
  return real(f).xWrite(own(f)->real, data, n, offset);
}
int xTruncate(sqlite3_file* f, sqlite3_int64 size) {
  drop(f);
  return real(f).xTruncate(own(f)->real, size);
}
int xSync(sqlite3_file* f, int flags) { return real(f).xSync(own(f)->real, flags); }
int xFileSize(sqlite3_file* f, sqlite3_int64* size) { return real(f).xFileSize(own(f)->real, size); }
int xLock(sqlite3_file* f, int level) {
  drop(f);
  return real(f).xLock(own(f)->real, level);
}
int xUnlock(sqlite3_file* f, int level) {
  drop(f);
  return real(f).xUnlock(own(f)->real, level);
}
int xCheckReservedLock(sqlite3_file* f, int* out) { return real(f).xCheckReservedLock(own(f)->real, out); }
int xFileControl(sqlite3_file* f, int op, void* arg) {
  drop(f);
  return real(f).xFileControl(own(f)->real, op, arg);
}
int xSectorSize(sqlite3_file* f) { return real(f).xSectorSize(own(f)->real); }
int xDeviceCharacteristics(sqlite3_file* f) { return real(f).xDeviceCharacteristics(own(f)->real); }
int xShmMap(sqlite3_file* f, int page, int size, int extend, void volatile** out) {
  return real(f).xShmMap(own(f)->real, page, size, extend, out);
}
int xShmLock(sqlite3_file* f, int offset, int n, int flags) {
  // a reader of a write-ahead log starts and ends its transactions here, not at xLock
  drop(f);
  return real(f).xShmLock(own(f)->real, offset, n, flags);
}
void xShmBarrier(sqlite3_file* f) { real(f).xShmBarrier(own(f)->real); }
int xShmUnmap(sqlite3_file* f, int deleteFlag) { return real(f).xShmUnmap(own(f)->real, deleteFlag); }
int xFetch(sqlite3_file* f, sqlite3_int64 offset, int n, void** out) {
  return real(f).xFetch(own(f)->real, offset, n, out);
}
int xUnfetch(sqlite3_file* f, sqlite3_int64 offset, void* p) { return real(f).xUnfetch(own(f)->real, offset, p); }

// the methods up to the version the default layer's file offers
sqlite3_io_methods methods(int version) {
  sqlite3_io_methods m{};
  m.iVersion = std::min(version, 3);
  m.xClose = xClose;
  m.xRead = xRead;
  m.xWrite = xWrite;
  m.xTruncate = xTruncate;
  m.xSync = xSync;
  m.xFileSize = xFileSize;
  m.xLock = xLock;
  m.xUnlock = xUnlock;
  m.xCheckReservedLock = xCheckReservedLock;
  m.xFileControl = xFileControl;
  m.xSectorSize = xSectorSize;
  m.xDeviceCharacteristics = xDeviceCharacteristics;
  if (version >= 2) {
    m.xShmMap = xShmMap;
    m.xShmLock = xShmLock;
    m.xShmBarrier = xShmBarrier;
    m.xShmUnmap = xShmUnmap;
  }
  if (version >= 3) {
    m.xFetch = xFetch;
    m.xUnfetch = xUnfetch;
  }
  return m;
}
const sqlite3_io_methods methods1 = methods(1), methods2 = methods(2), methods3 = methods(3);

sqlite3_vfs* under(sqlite3_vfs* layer) { return static_cast<sqlite3_vfs*>(layer->pAppData); }

constexpr int realOffset = (sizeof(File) + 15) / 16 * 16;

int xOpen(sqlite3_vfs* layer, sqlite3_filename name, sqlite3_file* f, int flags, int* outFlags) {
  File* file = own(f);
  file->real = reinterpret_cast<sqlite3_file*>(reinterpret_cast<unsigned char*>(f) + realOffset);
  file->block = nullptr;
  file->at = 0;
  file->length = 0;
  file->base.pMethods = nullptr;
  sqlite3_vfs* u = under(layer);
  const int rc = u->xOpen(u, name, file->real, flags, outFlags);
  if (!file->real->pMethods) return rc == SQLITE_OK ? SQLITE_CANTOPEN : rc;
  const int version = file->real->pMethods->iVersion;
  file->base.pMethods = version >= 3 ? &methods3 : version == 2 ? &methods2 : &methods1;
  if (rc == SQLITE_OK && (flags & SQLITE_OPEN_MAIN_DB)) file->block = new (std::nothrow) unsigned char[readAheadBlock];
  return rc;
}
int xDelete(sqlite3_vfs* l, const char* name, int syncDir) { return under(l)->xDelete(under(l), name, syncDir); }
int xAccess(sqlite3_vfs* l, const char* name, int flags, int* out) {
  return under(l)->xAccess(under(l), name, flags, out);
}
int xFullPathname(sqlite3_vfs* l, const char* name, int n, char* out) {
  return under(l)->xFullPathname(under(l), name, n, out);
}
void* xDlOpen(sqlite3_vfs* l, const char* name) { return under(l)->xDlOpen(under(l), name); }
void xDlError(sqlite3_vfs* l, int n, char* out) { under(l)->xDlError(under(l), n, out); }
void (*xDlSym(sqlite3_vfs* l, void* h, const char* symbol))(void) { return under(l)->xDlSym(under(l), h, symbol); }
void xDlClose(sqlite3_vfs* l, void* h) { under(l)->xDlClose(under(l), h); }
int xRandomness(sqlite3_vfs* l, int n, char* out) { return under(l)->xRandomness(under(l), n, out); }
int xSleep(sqlite3_vfs* l, int microseconds) { return under(l)->xSleep(under(l), microseconds); }
int xCurrentTime(sqlite3_vfs* l, double* out) { return under(l)->xCurrentTime(under(l), out); }
int xGetLastError(sqlite3_vfs* l, int n, char* out) { return under(l)->xGetLastError(under(l), n, out); }
int xCurrentTimeInt64(sqlite3_vfs* l, sqlite3_int64* out) { return under(l)->xCurrentTimeInt64(under(l), out); }

using Tfind = sqlite3_vfs* (*)(const char*);
using Tregister = int (*)(sqlite3_vfs*, int);
using TopenV2 = int (*)(const char*, sqlite3**, int, const char*);

std::mutex registering;
sqlite3_vfs layer{};

// the layer registered with the loaded library (again after the library was loaded anew);
// false when the library lacks what it needs
bool registered(TdynLib& lib) {
  auto find = reinterpret_cast<Tfind>(lib.symbol("sqlite3_vfs_find"));
  auto enrol = reinterpret_cast<Tregister>(lib.symbol("sqlite3_vfs_register"));
  if (!find || !enrol) return false;
  std::lock_guard<std::mutex> hold(registering);
  if (find(layerName)) return true;
  sqlite3_vfs* u = find(nullptr);
  if (!u) return false;
  layer = sqlite3_vfs{};
  layer.iVersion = u->iVersion >= 2 && u->xCurrentTimeInt64 ? 2 : 1;
  layer.szOsFile = realOffset + u->szOsFile;
  layer.mxPathname = u->mxPathname;
  layer.zName = layerName;
  layer.pAppData = u;
  layer.xOpen = xOpen;
  layer.xDelete = xDelete;
  layer.xAccess = xAccess;
  layer.xFullPathname = xFullPathname;
  layer.xDlOpen = xDlOpen;
  layer.xDlError = xDlError;
  layer.xDlSym = xDlSym;
  layer.xDlClose = xDlClose;
  layer.xRandomness = xRandomness;
  layer.xSleep = xSleep;
  layer.xCurrentTime = xCurrentTime;
  layer.xGetLastError = xGetLastError;
  if (layer.iVersion >= 2) layer.xCurrentTimeInt64 = xCurrentTimeInt64;
  return enrol(&layer, 0) == SQLITE_OK;
}

}  // namespace

int openReadAhead(TdynLib& lib, const std::string& fileName, sqlite3** db) {
  *db = nullptr;
  auto open = reinterpret_cast<TopenV2>(lib.symbol("sqlite3_open_v2"));
  if (!open || !registered(lib)) return SQLITE_ERROR;
  return open(fileName.c_str(), db, SQLITE_OPEN_READONLY | SQLITE_OPEN_NOMUTEX, layerName);
}

size_t readAheadBlocksRead() { return blocksRead.load(std::memory_order_relaxed); }
