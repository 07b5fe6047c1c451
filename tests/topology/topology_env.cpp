// The services object for the topology tests: it creates util, units and trig as the
// program does. Message boxes go to a list that tests can read instead of blocking.
#include "geometry/r_base_trig.h"
#include "services/r_base.h"
#include "topology_support.h"

#include <gtest/gtest.h>

std::vector<std::string> shownBoxes;

namespace {
class TopologyEnvironment : public ::testing::Environment {
public:
  void SetUp() override {
    suppressCursors = true;
    os = std::make_unique<Tos>();
    onMessageBox = [](Tyo*, const std::string& text) {
      shownBoxes.push_back(text);
      return 1;
    };
  }
  void TearDown() override {
    onMessageBox = nullptr;
    finalizeServices();
  }
};
const auto* const environment = ::testing::AddGlobalTestEnvironment(new TopologyEnvironment);

// Some builds leave their node tolerance in the shared one; every test starts from the
// program's start value.
class ToleranceReset : public ::testing::EmptyTestEventListener {
  void OnTestStart(const ::testing::TestInfo&) override {
    if (trig) trig->equality = trig->defEquality;
  }
};
const bool listening = [] {
  ::testing::UnitTest::GetInstance()->listeners().Append(new ToleranceReset);
  return true;
}();
}  // namespace
