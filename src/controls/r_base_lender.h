// What the geometry, the images and fonts and the controls lend the services object (see
// services/r_base_lent.h), one lender to each concern: the program-wide helpers (the geometry's
// util, units and trig, the random numbers, the blender, the hint window, the network manager),
// the fonts' manager, the wait window and spinner, the progress of the program's controls, and
// the routing of input to them.
#pragma once

// Sets all the lenders of the services object at once; the main of every program calls it
// first, before anything makes `os`. Calling it again changes nothing.
void lendToServices();
