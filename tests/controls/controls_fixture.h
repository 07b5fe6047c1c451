// Controls and windows need the services object with its folders in place.
#pragma once
#include "with_services.h"

class ControlsTest : public WithServices {
protected:
  void SetUp() override {
    WithServices::SetUp();
    os->initDirectories("Silvanta 3", false);
  }
};
