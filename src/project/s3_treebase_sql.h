// Prepared statements with bound values, and all-or-nothing transactions, over a connection
// of the storage layer. Failures raise ESQLiteException with the library's message.
#pragma once
#include <cstdint>
#include <string>

class TliteDB;
struct sqlite3_stmt;

class Tstatement {
public:
  // prepares once; raises when the text does not prepare
  Tstatement(TliteDB& db, const std::string& sql);
  ~Tstatement();
  Tstatement(const Tstatement&) = delete;
  Tstatement& operator=(const Tstatement&) = delete;

  // parameters count from 1
  Tstatement& bind(int index, int value);
  Tstatement& bind(int index, double value);
  Tstatement& bind(int index, const std::string& value);
  Tstatement& bindBlob(int index, const void* data, int bytes);
  Tstatement& bindNull(int index);
  // true while a row is ready; raises on failure
  bool step();
  // a statement that returns no rows, run to its end
  void run();
  // ready for the next bindings
  void reset();

  // columns of the current row count from 0
  int columns();
  int type(int col);
  int getint(int col);
  int64_t getint64(int col);
  double getdouble(int col);
  std::string getstr(int col);
  // the blob's bytes; empty for an empty blob or another type
  std::string getblob(int col);

private:
  TliteDB& db_;
  sqlite3_stmt* stmt_ = nullptr;
  std::string sql_;
};

// runs one statement without results; raises on failure
void execSQL(TliteDB& db, const std::string& sql);

// BEGIN at construction; COMMIT by commit(); anything else, an exception included, rolls
// the whole transaction back.
class Ttransaction {
public:
  explicit Ttransaction(TliteDB& db);
  ~Ttransaction();
  void commit();

private:
  TliteDB& db_;
  bool open_ = false;
};
