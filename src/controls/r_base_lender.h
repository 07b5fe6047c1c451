// What the geometry, the images and fonts and the controls lend the services object (see
// services/r_base_lent.h): its program-wide helpers, the fonts' manager, the blender, the hint
// window, and the delivery of input and progress to the program's controls.
#pragma once

// Sets the lender of the services object; the main of every program calls it first, before
// anything makes `os`. Calling it again changes nothing.
void lendToServices();
