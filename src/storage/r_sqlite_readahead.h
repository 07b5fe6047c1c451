// Files only read, opened through a thin file layer under SQLite that reads the main
// database file ahead in blocks of `readAheadBlock` bytes and answers the library's page
// reads from the block it holds: a table read whole then costs one read of the file per
// block instead of one per page. The block is dropped whenever the file may have changed
// for the library: at every lock or unlock of the file (the start and end of each read
// transaction), at every change of the shared-memory locks of a write-ahead log, and
// whenever the file is written or cut. Journals, logs and temporary files pass through
// untouched.
#pragma once
#include <cstddef>
#include <string>

struct sqlite3;
class TdynLib;

constexpr size_t readAheadBlock = 256 * 1024;

// Opens fileName read-only through the layer, in the library's multi-thread mode (the
// connection used by one thread at a time); the library's result code, *db as
// sqlite3_open_v2 leaves it (to be closed by the caller whatever the code). SQLITE_ERROR
// (1), *db none, when the library lacks what the layer needs.
int openReadAhead(TdynLib& lib, const std::string& fileName, sqlite3** db);

// The blocks read through the layer since the program started: the reads of the file it
// made in place of the library's own.
size_t readAheadBlocksRead();
