// The services object for the vector tests, over a private configuration folder; message
// boxes are answered at once and their texts kept.
#include "vector_env.h"

#include "services/r_base.h"
#include "test_support.h"

#include <gtest/gtest.h>

std::vector<std::string>& boxTexts() {
  static std::vector<std::string> texts;
  return texts;
}

namespace {
class VectorEnvironment : public ::testing::Environment {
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
    onMessageBox = nullptr;
    finalizeServices();
    config_.reset();
  }

private:
  std::unique_ptr<TempFolder> config_;
};
const auto* const environment = ::testing::AddGlobalTestEnvironment(new VectorEnvironment);
}  // namespace
