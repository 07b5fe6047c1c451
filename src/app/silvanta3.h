// The program start: the services, the data locations of the paths list and, when the
// terrain database is not in place, the set-up dialog; then the main window and its loop.
#pragma once
#include <string>

class TStringList;

// The name under which the paths list registers each of its keys, or "" for a key it ignores.
std::string pathsListLocation(const std::string& key);
// Registers the locations of a paths list (lines "key=value"); a value is taken only when it
// names an existing file. Gives the number of locations registered.
int registerPathsList(const TStringList& lines);
int registerPathsFile(const std::string& fileName);

// Prepares the services (os is made when missing) and the data locations, and shows the
// set-up dialog when the terrain database is not in place. False: the program must end.
// A configuration folder that cannot be written is said once here (its path, then
// configReadOnlyMessage); the program carries on read-only.
bool isOk();
inline constexpr const char* configReadOnlyMessage =
    " where the program keeps its settings and your unsaved work cannot be written. The program carries on "
    "read-only: it opens your last work as it was, and settings you change last until the program ends. To keep "
    "your work, save the project in another folder.";

// Takes the working copy's lock for the whole run (the system drops it when the process ends);
// none in a configuration folder that cannot be written.
// When another running program holds it, the user is asked to open the project read-only
// ("Open read-only": true) or to quit (false).
bool openWorkingCopy();
// The whole program after the application object is made: isOk, openWorkingCopy, the main
// window, the loop.
int runProgram();
// The program's end after its loop, before the application object goes: the global stores
// holding SQLite statements or connections (the tree register, the settings, the locations,
// the coordinate and terrain databases), then the style and services units, and last the
// SQLite binding itself. Nothing is left for the static destruction to free through a binding
// that is already gone.
void finalizeProgram();
