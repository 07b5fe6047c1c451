/*
 * Scratch folders tied to an object's lifetime, and shell commands run for their output or exit
 * status.
 */
#include "test_support.h"

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <stdexcept>

TempFolder::TempFolder() {
  const char* t = std::getenv("TMPDIR");
  std::string base = (t && *t) ? t : "/tmp";
  std::string tmpl = base + "/silvanta-XXXXXX";
  // mkdtemp fills in the six X's within tmpl itself, so path_ must be built after it.
  if (!::mkdtemp(tmpl.data())) throw std::runtime_error("cannot make a temporary folder");
  path_ = tmpl + "/";
}

TempFolder::~TempFolder() {
  // With an error code a failed removal is ignored; an exception leaving a destructor would end
  // the program.
  std::error_code ec;
  std::filesystem::remove_all(path_, ec);
}

std::string testDataPath(const std::string& name) { return std::string(SILVANTA_TEST_DATA) + "/" + name; }

std::string commandOutput(const std::string& command) {
  std::string out;
  FILE* p = popen(command.c_str(), "r");
  if (!p) return out;
  char buf[4096];
  size_t n;
  while ((n = fread(buf, 1, sizeof buf, p)) > 0) out.append(buf, n);
  // The exit status is dropped: a failing command still yields what it printed.
  pclose(p);
  return out;
}

bool haveGdal() {
  return std::system("command -v ogrinfo >/dev/null 2>&1 && command -v ogr2ogr >/dev/null 2>&1 && "
                     "/usr/bin/python3 -c 'import osgeo.ogr' >/dev/null 2>&1") == 0;
}
