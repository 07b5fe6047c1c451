#include "services/r_base_stream.h"
#include "storage/r_sqlite.h"
#include "vector/r_draDb.h"

TboundStatement::TboundStatement(TliteDB& db, const std::string& sql) : db_(db), sql_(sql) {
  stmt_ = db_.start(sql_);
}

TboundStatement::~TboundStatement() { db_.finish(stmt_); }

// A failure marks the connection's open transaction failed, as every statement of the
// connection does, so that the transaction is rolled back as a whole when it ends.
bool TboundStatement::run(const std::vector<Tvalue>& values) {
  bool ok = step(values);
  if (!ok) db_.statementFailed();
  return ok;
}

namespace {
// binds the values in order (blobs, an empty or missing stream as NULL, and texts) and steps
// the statement once; a failure is reported by the connection
bool bindAndStep(TliteDB& db, TSQLiteStmt stmt, const std::string& sql,
                 const std::vector<TboundStatement::Tvalue>& values) {
  db.lastquery = sql;
  try {
    q->SQLite3_Reset(stmt);
    q->SQLite3_Clear_Bindings(stmt);
    for (size_t i = 0; i < values.size(); ++i) {
      const int index = static_cast<int>(i) + 1;
      int rc;
      if (const auto* blob = std::get_if<const TMemoryStream*>(&values[i])) {
        const TMemoryStream* m = *blob;
        rc = m && m->size() > 0 ? q->SQLite3_BindBlob(stmt, index, m->memory(), static_cast<int>(m->size()),
                                                      TsqlBase::transient())
                                : q->SQLite3_BindNull(stmt, index);
      } else {
        const std::string& t = std::get<std::string>(values[i]);
        rc = q->SQLite3_BindText16(stmt, index, t.data(), static_cast<int>(t.size()), TsqlBase::transient());
      }
      if (rc != SQLITE_OK) {
        db.RaiseError("Error binding values to database\rError: " + q->errorMessage(rc) + "\rFile: " + db.database(),
                       sql);
        return false;
      }
    }
    int rc = q->Sqlite3_Step(stmt);
    if (rc != SQLITE_DONE) {
      db.RaiseError("Error executing SQL statement\rError: " + q->errorMessage(rc) + "\rFile: " + db.database(),
                     sql);
      q->SQLite3_Reset(stmt);
      return false;
    }
    return true;
  } catch (const std::exception&) {
    return false;
  }
}
}  // namespace

bool TboundStatement::step(const std::vector<Tvalue>& values) {
  if (!stmt_) return false;
  return bindAndStep(db_, stmt_, sql_, values);
}

bool runKept(TliteDB& db, const std::string& sql, const std::vector<TboundStatement::Tvalue>& values) {
  // the connection keeps the statement prepared and finalises it when it closes
  TSQLiteStmt stmt = db.cached(sql, {});
  bool ok = stmt && bindAndStep(db, stmt, sql, values);
  db.release(stmt);
  if (!ok) db.statementFailed();
  return ok;
}
