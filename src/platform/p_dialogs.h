// The system's own message box, for where the program's boxes cannot be used.
#pragma once
#include <string>

void systemMessageBox(const std::string& text, const std::string& caption);
// The text of the last error the system reported to this thread.
std::string lastSystemErrorText();
