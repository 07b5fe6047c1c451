// A failure said for an object that is not there names "nil" in its place.
#include "services/r_base.h"
#include "services/r_base_yo.h"
#include "services_fixture.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

TEST_F(ServicesTest, GuardsAFailureOfNoObjectIsSaidForNil) {
  os = std::make_unique<Tos>();
  std::vector<std::string> shown;
  onMessageBox = [&](Tyo*, const std::string& text) {
    shown.push_back(text);
    return 1;
  };
  errmsg(static_cast<TObject*>(nullptr), "could not draw");
  onMessageBox = nullptr;
  ASSERT_EQ(shown.size(), 1u);
  EXPECT_NE(shown[0].find("nil could not draw"), std::string::npos) << shown[0];
}
