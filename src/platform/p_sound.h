// The desktop's bell: the window system's own alert sound, where it has one.
#pragma once

// Rings the bell of the window system; nothing happens without a display or a sound device,
// and nothing is reported.
void desktopBell();
