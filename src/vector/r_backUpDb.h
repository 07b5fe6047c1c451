// The undo journal: every change to one object list recorded in the table "undo" of the
// project database, one operation at a time, so that changes can be undone and redone, also
// after the project has been closed and opened again. The rows of an operation are written
// in one transaction, so that the table holds whole operations only.
//
// With a mirror table the journal also writes every object an operation, an undo or a redo
// changes into that table, in the same transaction as its rows: the table then holds at every
// commit exactly the list as the user left it, so that nothing completed is lost when the
// program is killed. Rows are keyed by the objects' uids, which never change.
#pragma once
#include "services/r_base.h"

#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

class TliteDB;
class TMemoryStream;
class TStringList;
class TgobArray;
class Tgob;
class TdraDb;

// ---- row kinds of the journal
constexpr int32_t jkBefore = 2;          // object state before a change
constexpr int32_t jkAfter = 3;           // object state after a change
constexpr int32_t jkNew = 4;             // object created
constexpr int32_t jkDeleted = 5;         // object deleted
constexpr int32_t jkAttributesBefore = 6;
constexpr int32_t jkAttributesAfter = 7;
constexpr int32_t jkVertices = 8;        // vertex edits
// The journal's position (how many operations are applied) in the uid column of a row of
// operation 0, so that after reopening undo and redo continue where they stood.
constexpr int32_t jkPosition = 9;

// vertex edit flags
constexpr int32_t vxMoved = 0, vxInserted = 1, vxDeleted = 2;

// one vertex edit; stored as 48 bytes
class TxRec : public TObject {
public:
  int32_t uid = 0, loop = 0, vertex = 0;
  double oldx = 0, oldy = 0;
  double x = 0, y = 0;
  int32_t flag = 0;
};

class TvertexChange : public TqvObject {
public:
  const char* className() const override { return "TvertexChange"; }
  const char* unitName() const override { return "r_backUpDb"; }
  static constexpr int recordSize = 48;

  std::vector<std::unique_ptr<TxRec>> a;

  int add(int32_t uid, int32_t loop, int32_t vertex, double oldx, double oldy);
  TxRec& getItem(int index) const { return *a.at(static_cast<size_t>(index)); }
  int count() const { return static_cast<int>(a.size()); }
  void clear() { a.clear(); }
  void saveToMem(TMemoryStream& mem) const;
  void loadFromMem(const TMemoryStream& mem);
  void loadFromMem(const uint8_t* bytes, int64_t size);
  void undo(TgobArray& list);
  void redo(TgobArray& list);
  void assign(const TvertexChange& source);
};

class TbackUpDb : public TqvObject {
public:
  TbackUpDb();
  ~TbackUpDb() override;
  const char* className() const override { return "TbackUpDb"; }
  const char* unitName() const override { return "r_backUpDb"; }
  TbackUpDb(const TbackUpDb&) = delete;
  TbackUpDb& operator=(const TbackUpDb&) = delete;

  std::string ftable = "undo";
  // the vector table the list is written through to; empty: none
  std::string mirrorTable;
  TliteDB* fdb = nullptr;            // not owned
  int32_t opId = 0;                  // the last operation applied
  int32_t maxOpId = 0;               // the highest operation that can be redone
  int32_t maxUid = 0;
  TgobArray* fg = nullptr;           // not owned
  bool factive = false;
  bool flocal = false;
  std::array<std::unique_ptr<TMemoryStream>, 2> mem;   // 0 geometry, 1 style attributes
  std::unique_ptr<TvertexChange> vc;
  std::unique_ptr<TStringList> list;
  TNotifyEvent onChanged, onUndo;
  // the rows the last undo or redo could not replay, and why
  std::vector<std::string> replayErrors;

  TliteDB* db() const { return fdb; }
  void setDb(TliteDB* value);
  TgobArray* g() const { return fg; }
  void setG(TgobArray* value);
  TvertexChange& vertexChange() { return *vc; }

  // An operation is a transaction of its own, or a savepoint inside the caller's open
  // transaction, which it then leaves open.
  void startOp();
  // false when the operation's rows could not be written (a full disk, say): nothing of it
  // reached the file, and the journal stands as before it; the caller takes the change back
  bool finishOp();
  bool inOp() const { return factive; }
  void abandonOp();

  void toBeAmendedGob(Tgob& g);
  void amendedGob(Tgob& g);
  void newGob(Tgob& g);
  void Delete(Tgob& g);
  void amendVertex();
  void toBeAmendedAttributes(Tgob& g);
  void amendedAttributes(Tgob& g);

  void undo();
  void redo();
  bool undoAvailable() const { return opId > 0; }
  bool redoAvailable() const { return opId < maxOpId; }
  int32_t NextUid() const { return maxUid + 1; }
  void clear();

  // the caption, id, style number and column values of an object as journal text
  std::string attributeText(Tgob& g);
  void applyAttributeText(Tgob& g, const std::string& text);

private:
  struct Row;
  template <class F>
  void record(F write);
  void recordObject(int32_t kind, Tgob& g);
  void recordAttributes(int32_t kind, Tgob& g);
  bool addRow(int32_t kind, int64_t uid, int32_t obType, const std::string& data);
  void writePosition();
  std::vector<Row> readOperation(int32_t op, bool newestFirst);
  bool restore(Tgob& g, const Row& row);
  void replay(int32_t op, bool undoing, std::vector<int64_t>& touched);
  void replayed();
  // 0 nothing begun, 1 a transaction of its own, 2 a savepoint in the caller's
  int beginWork();
  bool endWork(int begun, bool keep);
  void mirrorPut(Tgob& g);
  void mirrorRemove(int64_t uid);
  void mirror(const std::vector<int64_t>& uids);
  // writes the mirror table's rows; made for the connection, kept while it stays
  std::unique_ptr<TdraDb> mirrorWriter_;
  // the row id of the position row, 0 when not known
  int64_t positionRow_ = 0;
  int opWork_ = 0;
  int32_t abandonedMax_ = 0;
};
