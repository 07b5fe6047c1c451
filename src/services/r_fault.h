// Faults of the program's own code: what it must never do, reported where it is noticed.
#pragma once
#include <functional>
#include <string>

// A fault of the program itself, something its own code must never do (a change made by a
// tool that nothing takes, say): a line "program fault: " and the text in the run log, and the
// hook, through which the test programs count it as a failure.
void programFault(const std::string& what);
extern std::function<void(const std::string& what)> onProgramFault;
