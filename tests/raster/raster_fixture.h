// The raster routines that belong to the services object need one.
#pragma once
#include "with_services.h"

class RasterServices : public WithServices {};
