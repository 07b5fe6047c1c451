// The run log: what the program did during one run, as text lines in the log folder, with
// a copy per run in the archive folder.
#pragma once
#include "services/r_base.h"

#include <cstdint>
#include <memory>
#include <string>

class TStringList;

class Tlog : public TObject {
public:
  // an empty logdir means the Documents folder + "Tarnwick/"
  explicit Tlog(const std::string& logdir);
  ~Tlog() override;
  const char* className() const override { return "Tlog"; }
  const char* unitName() const override { return "r_log"; }
  Tlog(const Tlog&) = delete;
  Tlog& operator=(const Tlog&) = delete;

  void log(const std::string& s);
  void save();
  void saveTo(const std::string& filename);
  void purge();
  void takebreath();

  const std::string& userDir() const { return fuserDir; }
  // sets the archive folder and deletes copies there older than `limit` days
  void setUserDir(const std::string& value);
  const std::string& filename() const { return fname; }
  // switches to appending each line straight to this file
  void setName(const std::string& value);

  uint32_t logcnt = 0;
  double limit = 30;
  std::string userName;
  std::string startTime;
  std::string fname;
  std::string fuserDir;
  std::unique_ptr<TStringList> list;
  std::unique_ptr<TStringList> temp;
  std::string logdir;
  // after every line both files hold every kept line. Rewriting them whole for each line
  // made a line cost the whole log twice; instead each line is appended to both files
  // (written straight through, so a crash keeps it), and they are rewritten whenever they no
  // longer hold exactly the kept lines: at the first line, after a purge, and when a file was
  // removed, replaced or changed behind the log's back
  bool saveEachTime = false;

  // the name of the main log file, with its extension
  std::string mainFile() const;
  // the name of this run's archive copy; empty without an archive folder
  std::string archiveFile() const;

private:
  // how many of the kept lines both files hold, and their length in bytes; 0 when they must
  // be rewritten
  int onDisk_ = 0;
  int64_t onDiskBytes_ = 0;
  // the files held open for appending; -1 when closed
  int mainHandle_ = -1;
  int archiveHandle_ = -1;
  void closeHandles();
  bool append(int& handle, const std::string& file, const std::string& bytes);
};

// The local date and time as year-month-day hour-minute-second, for file names.
std::string SQLtimestamp();
std::string SQLtimestamp(double dateTime);

namespace r_log {
extern std::unique_ptr<Tlog> log;     // the one run log, or none
extern std::string logname;           // the log file's name without extension, "log"
}  // namespace r_log
