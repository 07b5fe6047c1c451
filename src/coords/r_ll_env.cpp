/*
 * Answers the coordinate unit's questions from the program object os, and while os is null falls
 * back to programFolder(), an empty configuration folder, the caller's fallback or the bare term;
 * writing and logging never look at os.
 */
#include "coords/r_ll_env.h"

#include "platform/p_files.h"
#include "services/r_base.h"
#include "services/r_base_ini.h"

std::string llProgramFolder() { return os ? includeTrailingSlash(os->fbasedir) : programFolder(); }

std::string llConfigFolder() { return os ? includeTrailingSlash(os->configdir()) : std::string(); }

std::string llSetting(const std::string& section, const std::string& key, const std::string& fallback) {
  if (!os) return fallback;
  return settings().readString(section, key, fallback);
}

std::string llWord(const std::string& group, const std::string& term) { return os ? os->wd(group, term) : term; }

bool llWriteTextFile(const std::string& fileName, const std::string& text) { return writeFileAtomic(fileName, text); }

void llLog(const std::string& text) { log(text); }
