// Helpers shared by the test programs.
#pragma once
#include <string>

// A fresh empty folder under the test's temporary folder, removed when the object goes.
class TempFolder {
public:
  TempFolder();
  ~TempFolder();
  const std::string& path() const { return path_; }   // with a trailing '/'
  std::string file(const std::string& name) const { return path_ + name; }

private:
  std::string path_;
};

std::string testDataPath(const std::string& name);

// What a shell command writes to its standard output ("" when it cannot be started).
std::string commandOutput(const std::string& command);
// True when GDAL's ogrinfo and ogr2ogr and its Python binding are installed.
bool haveGdal();
