// The services object for the topology tests: it creates util, units and trig as the
// program does. Message boxes go to a list that tests can read instead of blocking.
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
}  // namespace
