// The undo journal: operations recorded, undone and redone, kept across reopening, and
// whole operations only when the program stops half-way.
#include "platform/p_strings.h"
#include "services/r_base_stream.h"
#include "storage/r_sqlite.h"
#include "services/r_Data.h"
#include "vector/r_Dra.h"
#include "vector/r_backUpDb.h"
#include "vector/r_draDb.h"
#include "test_support.h"

#include <gtest/gtest.h>

#include <functional>

#include <filesystem>

namespace {

TpolyXyValues square(double x, double y, double side) {
  return {{{x, y}, {x, y + side}, {x + side, y + side}, {x + side, y}, {x, y}}};
}

// a woodland of two compartments with a journal over a project database
class Journal : public ::testing::Test {
protected:
  void SetUp() override {
    db = std::make_unique<TliteDB>();
    db->onError = [this](TObject*) { ++reports; };
    db->setfile(tmp.file("project.db"));
    woodland.addColumn("species", "", ftString);
    for (int i = 0; i < 2; ++i) {
      Tgob& g = *woodland.getItem(woodland.add(obPolygon, square(i * 100.0, 0, 50)));
      g.fcaption = "compartment " + std::to_string(i + 1);
      g.setcol(0, i ? "ash" : "oak");
    }
    open();
  }
  void open() {
    journal = std::make_unique<TbackUpDb>();
    journal->onChanged = [this](TObject* s) { changedBy.push_back(s); };
    journal->onUndo = [this](TObject*) { ++undos; };
    journal->setDb(db.get());
    journal->setG(&woodland);
  }
  void reopen() {
    journal.reset();
    db->close();
    db->setfile(tmp.file("project.db"));
    open();
  }
  int rows(const std::string& where) { return db->GetRowCount("undo", where); }
  Tgob& at(int i) { return *woodland.getItem(i); }

  TempFolder tmp;
  std::unique_ptr<TliteDB> db;
  TgobArray woodland;
  std::unique_ptr<TbackUpDb> journal;
  std::vector<TObject*> changedBy;
  int undos = 0;
  int reports = 0;
};

}  // namespace

TEST_F(Journal, ChangesUndoneAndRedone) {
  // the journal is one table of seven columns, in this order
  EXPECT_EQ(db->getstr("SELECT group_concat(`name`) FROM pragma_table_info('undo')"),
            "op_id,op_type,uid,ob_type,data,geom,style");
  EXPECT_FALSE(journal->undoAvailable());
  EXPECT_FALSE(journal->redoAvailable());
  journal->startOp();
  journal->toBeAmendedGob(at(0));
  at(0).xy = square(0, 0, 80);
  at(0).fcaption = "changed";
  at(0).updateBounds();
  journal->amendedGob(at(0));
  journal->finishOp();
  EXPECT_EQ(rows("op_id = 1 AND op_type = 2"), 1);
  EXPECT_EQ(rows("op_id = 1 AND op_type = 3"), 1);
  EXPECT_EQ(changedBy, std::vector<TObject*>{nullptr});
  EXPECT_TRUE(journal->undoAvailable());

  journal->undo();
  EXPECT_EQ(at(0).xy, square(0, 0, 50));
  EXPECT_EQ(at(0).fcaption, "compartment 1");
  EXPECT_EQ(at(0).getcol(0), "oak");
  EXPECT_EQ(at(0).x2, 50);
  EXPECT_EQ(undos, 1);
  EXPECT_EQ(changedBy.back(), journal.get());
  EXPECT_TRUE(journal->redoAvailable());
  journal->redo();
  EXPECT_EQ(at(0).xy, square(0, 0, 80));
  EXPECT_EQ(at(0).fcaption, "changed");
  EXPECT_FALSE(journal->redoAvailable());
  EXPECT_EQ(reports, 0);
}

TEST_F(Journal, NewAndDeletedObjects) {
  Tgob& g = *woodland.getItem(woodland.add(obPolygon, square(300, 0, 10)));
  g.uid = 7;
  journal->maxUid = 6;
  journal->newGob(g);   // a lone call is an operation of its own
  EXPECT_EQ(g.uid, 7u);
  EXPECT_EQ(journal->opId, 1);
  journal->undo();
  EXPECT_EQ(woodland.getcount(), 2);
  EXPECT_EQ(woodland.IndexOf(int64_t(7)), -1);
  journal->redo();
  ASSERT_EQ(woodland.getcount(), 3);
  EXPECT_EQ(at(2).uid, 7u);
  EXPECT_EQ(at(2).fobtype, obPolygon);
  EXPECT_EQ(at(2).xy, square(300, 0, 10));

  Tgob& victim = at(1);
  victim.styleNumber = 5;
  victim.textheight = 3.5;
  uint32_t uid = victim.uid;
  journal->Delete(victim);
  woodland.Delete(1);
  journal->undo();
  int i = woodland.IndexOf(int64_t(uid));
  ASSERT_GE(i, 0);
  EXPECT_EQ(at(i).fobtype, obPolygon);
  EXPECT_EQ(at(i).xy, square(100, 0, 50));
  EXPECT_EQ(at(i).styleNumber, 5);
  EXPECT_EQ(at(i).textheight, 3.5);
  EXPECT_EQ(at(i).getcol(0), "ash");
  EXPECT_EQ(at(i).fcaption, "compartment 2");
  journal->redo();
  EXPECT_EQ(woodland.IndexOf(int64_t(uid)), -1);
}

TEST_F(Journal, RecordingAfterUndoDiscardsWhatCouldBeRedone) {
  journal->amendedGob(at(0));
  journal->amendedGob(at(1));
  journal->undo();
  EXPECT_TRUE(journal->redoAvailable());
  journal->amendedGob(at(1));
  EXPECT_FALSE(journal->redoAvailable());
  EXPECT_EQ(journal->opId, 2);
  EXPECT_EQ(rows("op_id = 2"), 1);
  EXPECT_EQ(rows("op_id > 2"), 0);
}

TEST_F(Journal, VertexEdits) {
  TvertexChange& vc = journal->vertexChange();
  TxRec& move = vc.getItem(vc.add(static_cast<int32_t>(at(0).uid), 0, 0, 0, 0));
  move.x = -5;
  move.y = -5;
  at(0).xy[0][0] = {-5, -5};
  at(0).xy[0][4] = {-5, -5};
  TxRec& ins = vc.getItem(vc.add(static_cast<int32_t>(at(1).uid), 0, 2, 0, 0));
  ins.flag = vxInserted;
  ins.x = 125;
  ins.y = 60;
  at(1).xy[0].insert(at(1).xy[0].begin() + 2, xyrec{125, 60});
  // the edits through a stream and back: every field of each 48-byte record
  TMemoryStream mem;
  vc.saveToMem(mem);
  EXPECT_EQ(mem.size(), 96);
  TvertexChange back;
  back.loadFromMem(mem);
  ASSERT_EQ(back.count(), 2);
  EXPECT_EQ(back.getItem(1).uid, static_cast<int32_t>(at(1).uid));
  EXPECT_EQ(back.getItem(1).vertex, 2);
  EXPECT_EQ(back.getItem(1).flag, vxInserted);
  EXPECT_EQ(back.getItem(1).x, 125);
  EXPECT_EQ(back.getItem(0).y, -5);
  journal->amendVertex();
  EXPECT_EQ(db->getstr("SELECT length(geom) FROM undo WHERE op_type = 8"), "96");   // 48 bytes an edit
  journal->undo();
  EXPECT_EQ(at(0).xy, square(0, 0, 50));   // first and last vertex of the ring back
  EXPECT_EQ(at(0).x1, 0);
  EXPECT_EQ(at(1).xy, square(100, 0, 50));
  journal->redo();
  EXPECT_EQ(at(0).xy[0][4], (xyrec{-5, -5}));
  EXPECT_EQ(at(1).xy[0].size(), 6u);
  EXPECT_EQ(at(1).xy[0][2], (xyrec{125, 60}));
}

// Edits read from a damaged journal leave the objects as they were, one way or the other.
TEST_F(Journal, DamagedVertexEditsChangeNothing) {
  struct Case {
    const char* what;
    int32_t loop, vertex, flag;
  } cases[] = {
      {"an unknown flag", 0, 1, 7},
      {"a part the object does not have", 3, 1, vxMoved},
      {"a vertex past the end", 0, 9, vxMoved},
      {"an insertion past the end", 0, 6, vxInserted},
      {"a deletion past the end", 0, 6, vxDeleted},
      {"a negative vertex", 0, -1, vxDeleted},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    TvertexChange vc;
    TxRec& e = vc.getItem(vc.add(static_cast<int32_t>(at(0).uid), c.loop, c.vertex, 1, 1));
    e.flag = c.flag;
    e.x = e.y = 2;
    vc.redo(woodland);
    EXPECT_EQ(at(0).xy, square(0, 0, 50));
    vc.undo(woodland);
    EXPECT_EQ(at(0).xy, square(0, 0, 50));
  }
}

// A multipolygon keeps all its polygons through undo and redo.
TEST_F(Journal, AMultipolygonComesBackWhole) {
  Tgob& g = *woodland.getItem(woodland.add(obPolygon, TpolyXyValues()));
  g.fobtype = obMultipolygon;
  g.polyxy = {square(300, 0, 10), square(400, 0, 10)};
  journal->startOp();
  journal->toBeAmendedGob(g);
  g.polyxy.pop_back();
  journal->amendedGob(g);
  journal->finishOp();
  journal->undo();
  ASSERT_EQ(g.polyxy.size(), 2u);
  EXPECT_EQ(g.polyxy[1], square(400, 0, 10));
  journal->redo();
  EXPECT_EQ(g.polyxy, (TpolyPolyXYvalues{square(300, 0, 10)}));
}

TEST_F(Journal, UidsOfAttachedLists) {
  TgobArray list;
  for (uint32_t uid : {3u, 5u, 3u}) list.getItem(list.addPoint(1, 1))->uid = uid;
  TbackUpDb j;
  j.setG(&list);
  EXPECT_EQ(list.getItem(2)->uid, 6u);
  EXPECT_EQ(j.NextUid(), 7);
  Tgob& g = *list.getItem(list.addPoint(2, 2));
  g.uid = 4;
  j.newGob(g);   // without a connection nothing is written, but the uid is given
  EXPECT_EQ(g.uid, 7u);
}

TEST_F(Journal, AttributeText) {
  Tgob& g = at(0);
  g.fcaption = "A";
  g.fid = "12";
  g.styleNumber = 3;
  woodland.addColumn("second", "", ftString);
  g.setcol(0, "x");
  g.setcol(1, "y");
  EXPECT_EQ(journal->attributeText(g), "escaped=1\r\ncaption=A\r\nid=12\r\nstyle=3\r\ndata=x^y\r\n");
  journal->applyAttributeText(g, "caption=B\r\ndata= padded ^\"quoted, with comma\"\r\n");
  EXPECT_EQ(g.fcaption, "B");
  EXPECT_EQ(g.fid, "");
  EXPECT_EQ(g.styleNumber, 0);
  EXPECT_EQ(g.getcol(0), "padded");
  EXPECT_EQ(g.getcol(1), "quoted, with comma");

  journal->toBeAmendedAttributes(g);
  g.fcaption = "C";
  journal->amendedAttributes(g);
  EXPECT_EQ(rows("op_type = 6"), 1);
  EXPECT_EQ(rows("op_type = 7"), 1);
  EXPECT_EQ(db->isColumnNull("undo", "geom", "op_type = 6"), true);
  journal->undo();
  EXPECT_EQ(g.fcaption, "C");   // two lone calls are two operations
  journal->undo();
  EXPECT_EQ(g.fcaption, "B");
}

TEST_F(Journal, AttributeValuesHoldingLineBreaksAndSeparatorsComeBackAsTheyWere) {
  Tgob& g = at(0);
  woodland.addColumn("second", "", ftString);
  woodland.addColumn("third", "", ftString);
  const std::string caption = "Top wood\r\nid=forged\r\nstyle=99\ndata=a^b";
  g.fcaption = caption;
  g.fid = "C:\\maps\\new";
  g.styleNumber = 4;
  g.setcol(0, "oak^ash");
  g.setcol(1, "back\\slash\\r");
  g.setcol(2, "");
  const std::string text = journal->attributeText(g);
  Tgob& other = at(1);
  journal->applyAttributeText(other, text);
  EXPECT_EQ(other.fcaption, caption);
  EXPECT_EQ(other.fid, "C:\\maps\\new");
  EXPECT_EQ(other.styleNumber, 4);
  EXPECT_EQ(other.getcol(0), "oak^ash");
  EXPECT_EQ(other.getcol(1), "back\\slash\\r");
  EXPECT_EQ(other.getcol(2), "");
  // blanks at a value's ends and double quotes in it come back as they were
  g.setcol(1, " padded ");
  g.setcol(2, "5\" pipe");
  journal->applyAttributeText(other, journal->attributeText(g));
  EXPECT_EQ(other.getcol(1), " padded ");
  EXPECT_EQ(other.getcol(2), "5\" pipe");
  g.setcol(1, "back\\slash\\r");
  g.setcol(2, "");

  // an undo through the table brings the forged-looking caption back whole
  journal->startOp();
  journal->toBeAmendedAttributes(g);
  g.fcaption = "plain";
  g.setcol(0, "birch");
  journal->amendedAttributes(g);
  journal->finishOp();
  journal->undo();
  EXPECT_EQ(g.fcaption, caption);
  EXPECT_EQ(g.fid, "C:\\maps\\new");
  EXPECT_EQ(g.styleNumber, 4);
  EXPECT_EQ(g.getcol(0), "oak^ash");

  // rows written before values were escaped read as they always did
  journal->applyAttributeText(other, "caption=C:\\new\r\nid=7\r\ndata=x^y\r\n");
  EXPECT_EQ(other.fcaption, "C:\\new");
  EXPECT_EQ(other.fid, "7");
  EXPECT_EQ(other.getcol(0), "x");
  EXPECT_EQ(other.getcol(1), "y");
}

TEST_F(Journal, KeptAcrossReopening) {
  for (int i = 0; i < 4; ++i) {
    at(0).fcaption = "step " + std::to_string(i);
    journal->amendedGob(at(0));
  }
  reopen();
  EXPECT_EQ(journal->opId, 4);
  EXPECT_TRUE(journal->undoAvailable());
  EXPECT_FALSE(journal->redoAvailable());

  journal->undo();
  journal->undo();
  reopen();
  EXPECT_EQ(journal->opId, 2);   // the journal goes on where it stood
  EXPECT_EQ(journal->maxOpId, 4);
  ASSERT_TRUE(journal->redoAvailable());
  journal->redo();
  EXPECT_EQ(at(0).fcaption, "step 2");

  // back at the end, away from it again, and a new edit there: each stand survives a reopen
  struct Step {
    std::function<void()> act;
    int32_t opId, maxOpId;
  } steps[] = {
      {[&] { journal->redo(); }, 4, 4},
      {[&] { journal->undo(); }, 3, 4},
      {[&] { journal->undo(); }, 2, 4},
      {[&] { at(0).fcaption = "new"; journal->amendedGob(at(0)); }, 3, 3},
      {[&] { journal->undo(); }, 2, 3},
      {[&] { journal->redo(); }, 3, 3},
  };
  for (const Step& step : steps) {
    step.act();
    reopen();
    EXPECT_EQ(journal->opId, step.opId);
    EXPECT_EQ(journal->maxOpId, step.maxOpId);
    EXPECT_EQ(journal->redoAvailable(), step.opId < step.maxOpId);
  }

  journal->clear();
  reopen();
  EXPECT_FALSE(journal->undoAvailable());
  EXPECT_FALSE(journal->redoAvailable());
}

TEST_F(Journal, HoldsWholeOperationsWhenTheProgramStops) {
  // one edit done, a second one half-way when the program is killed: what is on disk then
  // is what the files hold at this moment
  journal->startOp();
  journal->toBeAmendedGob(at(0));
  journal->amendedGob(at(0));
  journal->finishOp();
  journal->startOp();
  journal->toBeAmendedGob(at(1));
  journal->Delete(at(0));
  namespace fs = std::filesystem;
  fs::create_directory(tmp.file("crash"));
  for (const char* f : {"project.db", "project.db-journal"})
    if (fs::exists(tmp.file(f))) fs::copy_file(tmp.file(f), tmp.file(std::string("crash/") + f));

  TliteDB after;
  after.setfile(tmp.file("crash/project.db"));
  TbackUpDb reopened;
  reopened.setDb(&after);
  EXPECT_EQ(reopened.opId, 1);
  EXPECT_EQ(after.GetRowCount("undo", "op_id = 1 AND op_type IN (2, 3)"), 2);
  EXPECT_EQ(after.GetRowCount("undo", "op_id = 2"), 0);
  journal->finishOp();
}

TEST_F(Journal, AbandonedOperationsLeaveNothing) {
  journal->startOp();
  journal->amendedGob(at(0));
  journal->abandonOp();
  EXPECT_EQ(journal->opId, 0);
  EXPECT_FALSE(journal->inOp());
  EXPECT_EQ(rows("op_id = 1"), 0);
  EXPECT_FALSE(journal->undoAvailable());
}

TEST_F(Journal, DamagedRowsPassOverWithAReason) {
  journal->toBeAmendedGob(at(0));
  TMemoryStream cut;
  cut.write("GP\0\3", 4);
  db->setColumnBlob("undo", "geom", "op_type = 2", &cut);
  at(0).fcaption = "kept";
  journal->undo();
  EXPECT_EQ(at(0).fcaption, "kept");
  ASSERT_EQ(journal->replayErrors.size(), 1u);
  EXPECT_NE(journal->replayErrors[0].find("truncated"), std::string::npos);
}

// An operation started inside the caller's transaction is a savepoint in it: finishing it
// leaves the caller's transaction open, and the caller's rollback takes the operation too.
TEST_F(Journal, AnOperationInsideTheCallersTransactionNests) {
  ASSERT_TRUE(db->beginUpdate());
  db->ExecSQL("CREATE TABLE `mine` (`v` INTEGER)");
  db->ExecSQL("INSERT INTO `mine` VALUES (1)");
  journal->startOp();
  journal->amendedGob(at(0));
  journal->finishOp();
  EXPECT_TRUE(db->inTrans) << "the caller's transaction is still open";
  db->statementFailed();
  db->endUpdate();
  EXPECT_FALSE(db->tableExists("mine"));
  EXPECT_EQ(rows("op_id = 1"), 0) << "the caller's rollback took the operation with it";

  // abandoned inside the caller's transaction: only the operation goes
  ASSERT_TRUE(db->beginUpdate());
  db->ExecSQL("CREATE TABLE `mine` (`v` INTEGER)");
  journal->opId = journal->maxOpId = 0;
  journal->startOp();
  journal->amendedGob(at(0));
  journal->abandonOp();
  EXPECT_TRUE(db->inTrans);
  db->endUpdate();
  EXPECT_TRUE(db->tableExists("mine"));
  EXPECT_EQ(rows("op_id = 1"), 0);
}

// With a mirror table every change, undo and redo is written through to the table in its own
// transaction, by uid, and an object comes back at its old place.
TEST_F(Journal, ChangesAreWrittenThroughToTheMirrorTable) {
  journal->mirrorTable = "woods";
  auto table = [&] {
    std::vector<std::string> out;
    TSQLiteStmt s = db->start("SELECT `uid`, `qv_caption`, `species` FROM `woods` ORDER BY `uid`");
    while (s && db->getnext(s)) out.push_back(db->getstr(s, 0) + " " + db->getstr(s, 1) + " " + db->getstr(s, 2));
    db->finish(s);
    return out;
  };
  at(0).uid = 10;
  at(1).uid = 20;
  journal->setG(&woodland);
  at(1).fcaption = "renamed";
  journal->amendedGob(at(1));
  EXPECT_EQ(table(), (std::vector<std::string>{"20 renamed ash"}));
  journal->Delete(at(0));
  woodland.Delete(0);
  Tgob& made = *woodland.getItem(woodland.add(obPolygon, square(300, 0, 10)));
  made.fcaption = "new";
  journal->newGob(made);
  EXPECT_EQ(made.uid, 21u);
  EXPECT_EQ(table(), (std::vector<std::string>{"20 renamed ash", "21 new "}));
  journal->undo();
  journal->undo();
  EXPECT_EQ(table(), (std::vector<std::string>{"10 compartment 1 oak", "20 renamed ash"}));
  ASSERT_EQ(woodland.getcount(), 2);
  EXPECT_EQ(at(0).uid, 10u) << "back at its old place";
  journal->redo();
  EXPECT_EQ(table(), (std::vector<std::string>{"20 renamed ash"}));
  // vertex moves write the moved object
  journal->vertexChange().add(20, 0, 2, 150, 50);
  woodland.getItem(0)->xy[0][2] = {160, 50};
  journal->vertexChange().getItem(0).x = 160;
  journal->vertexChange().getItem(0).y = 50;
  journal->amendVertex();
  EXPECT_EQ(db->getstr("SELECT CAST(`maxx` AS INTEGER) FROM `woods` WHERE `uid` = 20"), "160");
  // a save rebuilds the table with a column the list has gained: the next change writes it
  woodland.addColumn("owner", "", ftString);
  TdraDb saved(*db);
  ASSERT_TRUE(saved.write("woods", woodland));
  woodland.getItem(0)->setdata("owner", "estate");
  journal->amendedGob(*woodland.getItem(0));
  EXPECT_EQ(db->getstr("SELECT `owner` FROM `woods` WHERE `uid` = 20"), "estate");
  // a table that has gone is made again with the list's columns
  db->ExecSQL("DROP TABLE `woods`");
  woodland.getItem(0)->fcaption = "again";
  journal->amendedGob(*woodland.getItem(0));
  EXPECT_EQ(db->getstr("SELECT `qv_caption` || ',' || `owner` FROM `woods` WHERE `uid` = 20"), "again,estate");
  EXPECT_EQ(reports, 0);
}

// The journal lives in a database with a write-ahead log. A kill while a commit is written
// leaves a log whose last frames are torn: the file opens with every whole operation and
// nothing of the torn one.
TEST_F(Journal, ATornLastRecordReplaysUpToTheLastWholeOne) {
  ASSERT_EQ(db->getstr("PRAGMA journal_mode=WAL"), "wal");
  db->getstr("PRAGMA wal_autocheckpoint=0");
  db->getstr("PRAGMA wal_checkpoint(TRUNCATE)");
  for (int i = 0; i < 3; ++i) {
    at(0).fcaption = "step " + std::to_string(i);
    journal->amendedGob(at(0));
  }
  namespace fs = std::filesystem;
  const auto whole = fs::file_size(tmp.file("project.db-wal"));
  at(0).fcaption = std::string(3000, 'x');   // an operation of several pages
  journal->amendedGob(at(0));
  const auto longer = fs::file_size(tmp.file("project.db-wal"));
  ASSERT_GT(longer, whole);
  for (auto cut : {longer - 100, whole + (longer - whole) / 2, whole + 30}) {
    SCOPED_TRACE(cut);
    fs::remove_all(tmp.file("torn"));
    fs::create_directory(tmp.file("torn"));
    fs::copy_file(tmp.file("project.db"), tmp.file("torn/project.db"));
    fs::copy_file(tmp.file("project.db-wal"), tmp.file("torn/project.db-wal"));
    fs::resize_file(tmp.file("torn/project.db-wal"), cut);
    TliteDB after;
    after.setfile(tmp.file("torn/project.db"));
    ASSERT_TRUE(after.valid());
    EXPECT_EQ(after.getstr("PRAGMA integrity_check"), "ok");
    TbackUpDb reopened;
    reopened.setDb(&after);
    EXPECT_EQ(reopened.opId, 3);
    EXPECT_EQ(after.GetRowCount("undo", "op_id = 4"), 0);
  }
}
