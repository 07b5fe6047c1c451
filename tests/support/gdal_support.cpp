/*
 * Runs short Python scripts and gives what they print back as lines, tables or CSV records, so
 * that tests can compare files with an independent reader. The public functions go through
 * runPython, which writes the script to a temporary file, runs it by the shell and collects its
 * output. The callers then split that text, at line breaks or at control characters. Error output
 * is dropped or mixed into the result as the caller asks. havePython stands apart and tells
 * beforehand whether the interpreter can run.
 */
#include "gdal_support.h"

#include "platform/p_files.h"
#include "test_support.h"

#include <cstdlib>

std::vector<std::string> textLines(const std::string& text, bool keepEmpty) {
  std::vector<std::string> out;
  size_t from = 0;
  while (from < text.size()) {
    size_t end = text.find('\n', from);
    if (end == std::string::npos) end = text.size();
    // "a\n\nb" gives a and b, or a, an empty line and b with keepEmpty; a final line break adds no
    // line.
    if (keepEmpty || end > from) out.push_back(text.substr(from, end - from));
    from = end + 1;
  }
  return out;
}

namespace {
// a word for the shell, whatever it holds
std::string shellWord(const std::string& s) {
  std::string out = "'";
  // A single quote cannot stand inside single quotes, so it closes them, adds an escaped quote and
  // opens them again: it's becomes 'it'\''s'.
  for (char c : s) out += c == '\'' ? std::string("'\\''") : std::string(1, c);
  return out + "'";
}

// what a Python script prints, as it prints it
std::string runPython(const std::string& script, const std::vector<std::string>& args, bool withErrors) {
  static TempFolder scripts;
  static int made = 0;
  const std::string file = scripts.file("script" + std::to_string(++made) + ".py");
  writeFileAtomic(file, script);
  std::string command = "/usr/bin/python3 " + shellWord(file);
  for (const std::string& a : args) command += " " + shellWord(a);
  command += withErrors ? " 2>&1" : " 2>/dev/null";
  std::string out = commandOutput(command);
  deleteFile(file);
  return out;
}
}  // namespace

std::vector<std::string> pythonLines(const std::string& script, const std::vector<std::string>& args, bool withErrors) {
  return textLines(runPython(script, args, withErrors));
}

std::vector<std::string> gdalTable(const std::string& file, bool withWidths, bool withErrors) {
  // The first line names the fields, the others are the features; an unset field and a null one
  // both print as nothing.
  static const char* const script = R"(import sys
from osgeo import ogr
ds = ogr.Open(sys.argv[1]); l = ds.GetLayer(); d = l.GetLayerDefn()
fs = [d.GetFieldDefn(i) for i in range(d.GetFieldCount())]
def kind(f): return ogr.GetFieldSubTypeName(f.GetSubType()) if f.GetSubType() else f.GetTypeName()
if sys.argv[2] == '1': print('|'.join('%s:%s(%d.%d)' % (f.GetName(), kind(f), f.GetWidth(), f.GetPrecision()) for f in fs))
else: print('|'.join(f.GetName() + ':' + f.GetTypeName() for f in fs))
for f in l: print('|'.join('' if not f.IsFieldSetAndNotNull(i) else f.GetFieldAsString(i) for i in range(len(fs))))
)";
  return pythonLines(script, {file, withWidths ? "1" : "0"}, withErrors);
}

std::vector<std::vector<std::string>> pythonCsvRecords(const std::string& file) {
  // records apart by character 30, fields by 31: neither is in the tests' texts
  static const char* const script = R"(import csv, sys
sys.stdout.buffer.write(chr(30).join(chr(31).join(r) for r in csv.reader(open(sys.argv[1], newline='', encoding='utf-8'))).encode('utf-8'))
)";
  const std::string text = runPython(script, {file}, true);
  std::vector<std::vector<std::string>> records;
  size_t from = 0;
  // With <=, an empty output still gives one record with one empty field.
  while (from <= text.size()) {
    size_t end = text.find('\x1e', from);
    if (end == std::string::npos) end = text.size();
    std::vector<std::string> fields;
    const std::string r = text.substr(from, end - from);
    size_t f = 0;
    while (true) {
      size_t e = r.find('\x1f', f);
      fields.push_back(r.substr(f, e == std::string::npos ? std::string::npos : e - f));
      if (e == std::string::npos) break;
      f = e + 1;
    }
    records.push_back(std::move(fields));
    from = end + 1;
  }
  return records;
}

bool havePython() { return std::system("/usr/bin/python3 -c 'import csv' >/dev/null 2>&1") == 0; }
