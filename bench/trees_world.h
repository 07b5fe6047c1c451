// Services over a scratch folder, the sample species file and a settings database, with the
// tree library loaded from them: what the benchmarks that place or draw trees stand on.
// The folder is removed again when the world goes.
#pragma once
#include "../tools/sample_species.h"
#include "scratch_folder.h"
#include "controls/r_base_lender.h"
#include "project/s3_treeProfile.h"
#include "project/s3_treebase.h"
#include "services/r_base.h"
#include "storage/r_sqlite.h"

#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>

struct TreesWorld {
  std::string folder;   // with a trailing '/'
  std::unique_ptr<TliteDB> settingsDb;
  // name tells the scratch folders apart; programDirectories sets up the program's own
  // folders as well, before the tree library is loaded
  explicit TreesWorld(const std::string& name, bool programDirectories = false) {
    folder = scratchFolder(name);
    ::setenv("XDG_DATA_HOME", (folder + "data").c_str(), 1);
    ::setenv("XDG_CONFIG_HOME", (folder + "config").c_str(), 1);
    ::setenv("XDG_DOCUMENTS_DIR", (folder + "documents").c_str(), 1);
    lendToServices();
    os = std::make_unique<Tos>();
    if (programDirectories) os->initDirectories("Silvanta 3 bench", false);
    std::string error;
    if (!sample_species::write(folder + "species.db", error)) std::abort();
    settingsDb = std::make_unique<TliteDB>();
    settingsDb->setfile(folder + "settings.db");
    treeMan = std::make_unique<TtreeMan>(*settingsDb, folder + "species.db", folder + "custom trees/");
    profiles = std::make_unique<TtreeProfiles>(*settingsDb);
  }
  ~TreesWorld() {
    finalizeTrees();
    settingsDb.reset();
    finalizeServices();
    std::error_code ec;
    std::filesystem::remove_all(folder, ec);
  }
  TreesWorld(const TreesWorld&) = delete;
  TreesWorld& operator=(const TreesWorld&) = delete;
};
