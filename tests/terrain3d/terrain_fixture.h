// A services object over private folders, message boxes counted instead of shown, and
// helpers that write small height tiles and build terrain databases from them.
#pragma once
#include "platform/p_strings.h"
#include "services/r_base.h"
#include "terrain3d/r_TerLite_edit.h"
#include "test_support.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <functional>
#include <memory>
#include <string>

class TerrainTest : public ::testing::Test {
protected:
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
  }
  void TearDown() override {
    onMessageBox = nullptr;
    finalizeServices();
    data.reset();
  }
  std::string file(const std::string& name) const { return data->file(name); }

  // an ASCII grid of cols × rows nodes from (x0, y0) with the heights of f
  std::string writeAsc(const std::string& name, int cols, int rows, double x0, double y0, double cell,
                       const std::function<double(double x, double y)>& f) const {
    std::string s = "ncols " + std::to_string(cols) + "\nnrows " + std::to_string(rows) + "\nxllcenter " +
                    Tos::DoubleToStrUK(3, x0) + "\nyllcenter " + Tos::DoubleToStrUK(3, y0) + "\ncellsize " +
                    Tos::DoubleToStrUK(3, cell) + "\nNODATA_value -9999\n";
    for (int r = rows - 1; r >= 0; --r) {
      for (int c = 0; c < cols; ++c) {
        if (c) s += ' ';
        s += Tos::DoubleToStrUK(3, f(x0 + c * cell, y0 + r * cell));
      }
      s += "\n";
    }
    std::string path = file(name);
    Tos::WriteTextFile(path, s);
    return path;
  }

  // a terrain database with one dataset built from the listed files
  int build(const std::string& db, const std::string& dataset, const std::vector<std::string>& files) {
    TterDbEdit e(file(db));
    e.showProgress = false;
    TStringList list;
    for (const auto& f : files) list.add(f);
    return e.add(dataset, list);
  }

  std::unique_ptr<TempFolder> data;
  std::vector<std::string> boxes;
};
