// The throttle on Tos::ClearNull, which pumps waiting input at most once every few
// milliseconds however often long loops call it.
#pragma once

// the next ClearNull pumps, whenever the last one did (a test that posts input and then starts
// a long loop)
void resetClearNullThrottle();
