// A notes bundle: named text notes, attached files copied in, and links to outside files,
// kept in a small database file that travels whole in one blob cell of its owning table.
#pragma once
#include "services/r_base.h"

#include <memory>
#include <string>

class TliteDB;
class TliteRead;
class TMemoryStream;
class TStringList;

class Tnotes : public TObject {
public:
  Tnotes();
  ~Tnotes() override;
  const char* className() const override { return "Tnotes"; }
  const char* unitName() const override { return "r_sqlite"; }
  Tnotes(const Tnotes&) = delete;
  Tnotes& operator=(const Tnotes&) = delete;

  std::unique_ptr<TliteDB> db;
  std::string fdatabase;
  bool fchanged = false;
  std::unique_ptr<TStringList> fusernames, fsysnames, tempnames;
  std::unique_ptr<TliteRead> lr;
  bool preserveFile = false;

  bool changed() const { return fchanged; }
  const std::string& database() const { return fdatabase; }
  // opens that file as the bundle
  void database(const std::string& file) { setdata(file); }
  int getcount() const;
  int count() const { return getcount(); }
  TStringList& systemKeys() { return *fsysnames; }
  TStringList& userKeys() { return *fusernames; }

  void clear();
  void setdata(const std::string& file);
  bool LoadFromMem(const TMemoryStream& mem);
  void addSystemKey(const std::string& name);
  std::string gettext(const std::string& name);
  void settext(const std::string& name, const std::string& value);
  std::string getfname(const std::string& name);
  bool setfname(const std::string& name, const std::string& value);
  bool add(const std::string& filename);
  bool setLink(const std::string& name, const std::string& value);
  bool addAsLink(const std::string& filename);
  std::string getLink(const std::string& name);
  std::string getOriginal(const std::string& name);
  bool isLink(const std::string& name);
  // the array properties by their names
  std::string text(const std::string& name) { return gettext(name); }
  void text(const std::string& name, const std::string& value) { settext(name, value); }
  std::string filename(const std::string& name) { return getfname(name); }
  bool filename(const std::string& name, const std::string& value) { return setfname(name, value); }
  std::string link(const std::string& name) { return getLink(name); }
  bool link(const std::string& name, const std::string& value) { return setLink(name, value); }
  std::string originalFilename(const std::string& name) { return getOriginal(name); }
  bool deleteKey(const std::string& name);
  void deleteAll();
  bool rename(const std::string& oldname, const std::string& newname);

private:
  bool exists(const std::string& name);
  // the last entry of that name's column value, its stored quote doubling undone
  std::string read(const std::string& name, const std::string& column);
  // one entry written: the columns given, a new entry made when there is none
  bool write(const std::string& name, const std::vector<std::pair<std::string, std::string>>& texts,
             const TMemoryStream* blob, bool systemEntry);
  void ensureBundle();
};
