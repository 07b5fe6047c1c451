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

bool TboundStatement::step(const std::vector<Tvalue>& values) {
  if (!stmt_) return false;
  db_.lastquery = sql_;
  try {
    q->SQLite3_Reset(stmt_);
    q->SQLite3_Clear_Bindings(stmt_);
    for (size_t i = 0; i < values.size(); ++i) {
      const int index = static_cast<int>(i) + 1;
      int rc;
      if (const auto* blob = std::get_if<const TMemoryStream*>(&values[i])) {
        const TMemoryStream* m = *blob;
        rc = m && m->size() > 0 ? q->SQLite3_BindBlob(stmt_, index, m->memory(), static_cast<int>(m->size()),
                                                      TsqlBase::transient())
                                : q->SQLite3_BindNull(stmt_, index);
      } else {
        const std::string& t = std::get<std::string>(values[i]);
        rc = q->SQLite3_BindText16(stmt_, index, t.data(), static_cast<int>(t.size()), TsqlBase::transient());
      }
      if (rc != SQLITE_OK) {
        db_.RaiseError("Error binding values to database\rError: " + q->errorMessage(rc) + "\rFile: " + db_.database(),
                       sql_);
        return false;
      }
    }
    int rc = q->Sqlite3_Step(stmt_);
    if (rc != SQLITE_DONE) {
      db_.RaiseError("Error executing SQL statement\rError: " + q->errorMessage(rc) + "\rFile: " + db_.database(),
                     sql_);
      q->SQLite3_Reset(stmt_);
      return false;
    }
    return true;
  } catch (const std::exception&) {
    return false;
  }
}
