// The services object for the style tests, over a private configuration folder; message
// boxes are answered at once and their texts kept. The style manager goes before `os`.
#include "styles_env.h"

#include "services/r_base.h"
#include "styles/r_style.h"
#include "test_support.h"

#include <gtest/gtest.h>

std::vector<std::string>& boxTexts() {
  static std::vector<std::string> texts;
  return texts;
}

namespace {
class StylesEnvironment : public ::testing::Environment {
public:
  void SetUp() override {
    suppressCursors = true;
    os = std::make_unique<Tos>();
    config_ = std::make_unique<TempFolder>();
    os->setconfig(config_->path());
    onMessageBox = [](Tyo*, const std::string& text) {
      boxTexts().push_back(text);
      return 0;
    };
  }
  void TearDown() override {
    finalizeStyles();
    onMessageBox = nullptr;
    finalizeServices();
    config_.reset();
  }

private:
  std::unique_ptr<TempFolder> config_;
};
const auto* const environment = ::testing::AddGlobalTestEnvironment(new StylesEnvironment);
}  // namespace
