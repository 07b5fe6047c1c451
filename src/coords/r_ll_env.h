// What the coordinate unit takes from the services around it: folders, the program's
// settings, wording and the run log.
#pragma once
#include <string>

std::string llProgramFolder();   // with a trailing separator
std::string llConfigFolder();    // with a trailing separator, or empty
std::string llSetting(const std::string& section, const std::string& key, const std::string& fallback);
std::string llWord(const std::string& group, const std::string& term);
bool llWriteTextFile(const std::string& fileName, const std::string& text);
void llLog(const std::string& text);
