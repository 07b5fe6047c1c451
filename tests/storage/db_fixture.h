// A connection on a fresh file for the storage tests, and blob bytes to bind.
#pragma once
#include "services/r_base.h"
#include "services/r_base_stream.h"
#include "storage/r_sqlite.h"
#include "test_support.h"

#include <memory>
#include <string>

inline void fill(TMemoryStream& m, const std::string& bytes) {
  m.clear();
  m.write(bytes.data(), static_cast<int64_t>(bytes.size()));
  m.position = 0;
}

// A connection on a fresh file whose failures are counted instead of shown.
struct Db {
  TempFolder tmp;
  TliteDB db;
  int reports = 0;
  explicit Db(const std::string& name = "t.db") {
    db.onError = [this](TObject*) { ++reports; };
    db.setfile(tmp.file(name));
  }
  std::string path() const { return db.database(); }
  int count(const std::string& table) { return db.GetRowCount(table); }
};

// The program's services for a test that has none, as the program makes them before any
// connection: made first, freed last.
struct TestServices {
  const bool made = !os;
  TestServices() {
    if (!made) return;
    os = std::make_unique<Tos>();
    // numbers read back as text are checked as a UK user sees them, whatever the machine's
    // locale (the services' own tests cover the user's separators)
    os->decimalseparator = '.';
    os->thousandseparator = ',';
  }
  ~TestServices() {
    if (made) os.reset();
  }
};
