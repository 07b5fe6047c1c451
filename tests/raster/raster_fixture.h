// A services object over fresh, private folders, for the raster routines that belong to it.
#pragma once
#include "services/r_base.h"
#include "test_support.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>

class RasterServices : public ::testing::Test {
protected:
  void SetUp() override {
    data = std::make_unique<TempFolder>();
    ::setenv("XDG_DATA_HOME", (data->path() + "data").c_str(), 1);
    ::setenv("XDG_DOCUMENTS_DIR", (data->path() + "documents").c_str(), 1);
    os = std::make_unique<Tos>();
  }
  void TearDown() override {
    finalizeServices();
    data.reset();
  }
  std::unique_ptr<TempFolder> data;
};
