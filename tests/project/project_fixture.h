// Services over private folders, a settings database of the test's own, and the sample
// species database written once per test program by the sample maker's own code.
#pragma once
#include "../../tools/sample_species.h"
#include "platform/p_strings.h"
#include "project/s3_treeProfile.h"
#include "project/s3_treebase.h"
#include "project/s3_treebase_sql.h"
#include "services/r_base.h"
#include "storage/r_sqlite.h"
#include "test_support.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

class ProjectTest : public ::testing::Test {
protected:
  static void SetUpTestSuite() {
    if (!sampleFolder) {
      sampleFolder = std::make_unique<TempFolder>();
      std::string error;
      ASSERT_TRUE(sample_species::write(sampleFolder->file("species.db"), error)) << error;
    }
  }
  static std::string sampleSpecies() { return sampleFolder->file("species.db"); }

  void SetUp() override {
    data = std::make_unique<TempFolder>();
    ::setenv("XDG_DATA_HOME", (data->path() + "data").c_str(), 1);
    ::setenv("XDG_DOCUMENTS_DIR", (data->path() + "documents").c_str(), 1);
    os = std::make_unique<Tos>();
    boxes.clear();
    onMessageBox = [this](Tyo*, const std::string& text) {
      boxes.push_back(text);
      return 1;
    };
    settingsDb = std::make_unique<TliteDB>();
    settingsDb->setfile(file("settings.db"));
  }
  void TearDown() override {
    profiles.reset();
    treeMan.reset();
    settingsDb.reset();
    onMessageBox = nullptr;
    finalizeServices();
    data.reset();
  }
  std::string file(const std::string& name) const { return data->file(name); }

  // the global tree manager on the sample species and a pictures folder of the test's own
  TtreeMan& makeTreeMan(const std::string& species = "") {
    treeMan = std::make_unique<TtreeMan>(*settingsDb, species.empty() ? sampleSpecies() : species,
                                         file("custom trees/"));
    return *treeMan;
  }

  // rows of a query as text, read straight through SQLite
  static std::vector<std::vector<std::string>> rows(TliteDB& db, const std::string& sql) {
    std::vector<std::vector<std::string>> out;
    TSQLiteStmt s = db.start(sql);
    while (s && db.getnext(s)) {
      std::vector<std::string> r;
      for (int c = 0; c < db.ColumnCount(s); ++c) r.push_back(db.getstr(s, c));
      out.push_back(r);
    }
    db.finish(s);
    return out;
  }

  // removed when the test program ends
  static inline std::unique_ptr<TempFolder> sampleFolder;
  std::unique_ptr<TempFolder> data;
  std::unique_ptr<TliteDB> settingsDb;
  std::vector<std::string> boxes;
};
