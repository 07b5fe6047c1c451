/*
 * Registers a test environment that answers message boxes with 0 and appends their texts to one
 * list shared by the whole test program.
 */
#include "boxes.h"

#include "services/r_base.h"

#include <gtest/gtest.h>

std::vector<std::string>& boxTexts() {
  static std::vector<std::string> texts;
  return texts;
}

namespace {
class AnswerBoxes : public ::testing::Environment {
public:
  void SetUp() override {
    onMessageBox = [](Tyo*, const std::string& text) {
      boxTexts().push_back(text);
      return 0;
    };
  }
  void TearDown() override { onMessageBox = nullptr; }
};
// gtest takes ownership and deletes the environment.
const auto* environment = ::testing::AddGlobalTestEnvironment(new AnswerBoxes);
}  // namespace
