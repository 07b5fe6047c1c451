// A services object over fresh, private data and Documents folders.
#pragma once
#include "services/r_base.h"
#include "test_support.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>
#include <string>

class ServicesTest : public ::testing::Test {
protected:
  void SetUp() override {
    data = std::make_unique<TempFolder>();
    ::setenv("XDG_DATA_HOME", (data->path() + "data").c_str(), 1);
    ::setenv("XDG_DOCUMENTS_DIR", (data->path() + "documents").c_str(), 1);
  }
  void TearDown() override {
    finalizeServices();
    data.reset();
  }
  // the services object with its final folders
  void startServices(bool inMyDocuments = false) {
    os = std::make_unique<Tos>();
    os->initDirectories("Silvanta 3", inMyDocuments);
  }
  std::unique_ptr<TempFolder> data;
};
