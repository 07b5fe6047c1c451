// The program's own ini files: named sections of lines in file order, keys found without
// regard to ASCII case with blanks around them ignored, typed values, file names stored
// relative to the ini's folder, byte streams as hexadecimal text. An ini is written back
// when it is freed if it changed. A file that could not be read is never written over; a
// file that is not an ini file is set aside before the first write.
#pragma once
#include "services/r_base.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

class TStringList;
class TMemoryStream;

class TQVini : public TObject {
public:
  explicit TQVini(const std::string& filename, bool readOnly = false);
  explicit TQVini(const TMemoryStream* mem);
  explicit TQVini(const TStringList& list);
  static std::unique_ptr<TQVini> createEmpty();
  ~TQVini() override;
  TQVini(const TQVini&) = delete;
  TQVini& operator=(const TQVini&) = delete;
  const char* className() const override { return "TQVini"; }

  // One section: its name and its lines. The string list here sends no change notices, so a
  // section carries whether its changes mark the ini changed and the text they were last
  // seen at, which is how edits made straight in its lines are found.
  struct Section {
    std::string name;
    std::unique_ptr<TStringList> lines;
    bool hooked = false;          // changes of these lines mark the ini changed
    std::string savedText;        // the lines as they stood when last marked or saved
  };

  std::string fname;          // empty: the ini never writes a file
  std::string fdir;           // folder of fname, with its trailing '/'
  std::string fparentDir;     // the folder above, with its trailing '/'; empty for the root

private:
  std::vector<Section> sec;   // the sections in order, each with its lines
  Section* sub = nullptr;     // the section being filled while loading

public:
  bool changed = false;
  bool valid = false;         // the file existed and its first byte was '['
  bool autoUpdate = false;    // every change saves at once
  int32_t decplaces = 8;

  const std::string& filename() const { return fname; }
  void setname(const std::string& value);
  const std::string& dir() const { return fdir; }
  void setDir(const std::string& value) { fdir = value; }
  const std::string& parentDir() const { return fparentDir; }
  const std::vector<Section>& sections() const { return sec; }
  void assign(const TQVini& source);

  // ---- sections
  int sectionCount() const { return static_cast<int>(sec.size()); }
  bool sectionExists(const std::string& section) const;
  TStringList* getSection(const std::string& section);           // live, or none
  TStringList* getSection(int index);
  TStringList& getOrCreateSection(const std::string& section);
  void ReadSection(const std::string& section, TStringList& list);
  void ReadSectionValues(const std::string& section, TStringList& list);
  void ReadSectionWithValues(const std::string& section, TStringList& list);
  TStringList* ReadSection(const std::string& section) { return getSection(section); }
  void ReadSections(TStringList& list) const;
  void WriteSection(const std::string& section, const TStringList* list);
  void ClearSection(const std::string& section);
  void EraseSection(const std::string& section);
  void EraseSection(int index);
  void EraseAll();
  void insertSection(int index, const std::string& section);
  int valueCount(const std::string& section);

  // ---- keys and values
  bool valueExists(const std::string& section, const std::string& key);
  std::string readString(const std::string& section, const std::string& key, const std::string& Default);
  void writestring(const std::string& section, const std::string& key, const std::string& value);
  void writestring(const std::string& section, const std::string& key, const std::string& value, bool clearBlanks);
  void writestring(const std::string& section, const std::string& keyvalue);
  void EraseValue(const std::string& section, const std::string& key);
  std::string readOrCreateString(const std::string& section, const std::string& key, const std::string& Default);
  int32_t readOrCreateInteger(const std::string& section, const std::string& key, int32_t Default);
  std::string wd(const std::string& words);
  int32_t readInteger(const std::string& section, const std::string& key, int32_t Default);
  void writeInteger(const std::string& section, const std::string& key, int32_t value);
  uint32_t readCardinal(const std::string& section, const std::string& key, uint32_t Default);
  void writeCardinal(const std::string& section, const std::string& key, uint32_t value);
  TColor readRGB(const std::string& section, const std::string& key, TColor Default);
  void writeRGB(const std::string& section, const std::string& key, TColor value);
  double readFloat(const std::string& section, const std::string& key, double Default);
  void writeFloat(const std::string& section, const std::string& key, double value);
  double readFloatUK(const std::string& section, const std::string& key, double Default);
  void writeFloatUK(const std::string& section, const std::string& key, double value);
  std::string readFilename(const std::string& section, const std::string& key, const std::string& Default);
  void writeFilename(const std::string& section, const std::string& key, const std::string& value);
  void writeFilename(const std::string& rootdir, const std::string& section, const std::string& key,
                     const std::string& value);
  int64_t readBinaryStream(const std::string& section, const std::string& key, TMemoryStream& mem);
  void writeBinaryStream(const std::string& section, const std::string& key, const TMemoryStream& mem);
  static TColor RGBstr(const std::string& s);
  std::string enToken(const std::string& path) const;
  std::string detoken(const std::string& path) const;

  // ---- saving
  void dochange(TObject* sender);
  void save();
  void saveAs(const std::string& filename);
  void saveToList(TStringList& list) const;
  std::string asText() const;

private:
  void loadLines(const std::vector<std::string>& lines);
  Section* find(const std::string& section);
  Section& addSection(const std::string& name, bool hooked);
  void putKey(Section& s, const std::string& key, const std::string& value);
  void noteChange(Section* s);
  bool hookedEdits() const;
  std::string render(bool allLines) const;
  bool sectionsHooked_ = false;
  bool unreadable_ = false;       // the file exists but could not be read: never written over
  bool setAside_ = false;         // the file is not an ini file: moved aside before the first write
};
