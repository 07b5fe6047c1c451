// A services object over fresh, private folders for tests that need `os`, freed after each
// test before the platform it stands on.
#pragma once
#include "platform/p_files.h"
#include "platform/p_window.h"
#include "services/r_base.h"
#include "test_support.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <functional>
#include <memory>

class WithServices : public ::testing::Test {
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
  // runs the message loop until done or the time is up
  static void waitFor(const std::function<bool()>& done, int ms = 2000) {
    uint32_t start = getTickCount();
    while (!done() && getTickCount() - start < static_cast<uint32_t>(ms)) Application.processMessages();
  }
  static void pump(int ms = 30) {
    uint32_t start = getTickCount();
    while (getTickCount() - start < static_cast<uint32_t>(ms)) Application.processMessages();
  }
  std::unique_ptr<TempFolder> data;
};
