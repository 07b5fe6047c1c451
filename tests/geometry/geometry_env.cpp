// The services object for the geometry tests: it creates util, units and trig as the
// program does.
#include "services/r_base.h"

#include <gtest/gtest.h>

namespace {
class GeometryEnvironment : public ::testing::Environment {
public:
  void SetUp() override {
    suppressCursors = true;
    os = std::make_unique<Tos>();
  }
  void TearDown() override { finalizeServices(); }
};
const auto* const environment = ::testing::AddGlobalTestEnvironment(new GeometryEnvironment);
}  // namespace
