// A link from drawing objects to the rows of an outside table (dBase, CSV or workbook), by
// position or by a key field, so that the outside columns can be read and written beside the
// objects' own attributes. A link is kept as one line of text, alone or in an ini section.
#pragma once
#include "services/r_base.h"

#include <memory>
#include <string>

class Tcolumns;
class Tdata;
class Tgob;
class TQVini;
class TStringList;

class TdataLinkLite : public TqvObject {
public:
  TdataLinkLite();
  ~TdataLinkLite() override;
  const char* className() const override { return "TdataLinkLite"; }
  const char* unitName() const override { return "r_dataLink"; }
  TdataLinkLite(const TdataLinkLite&) = delete;
  TdataLinkLite& operator=(const TdataLinkLite&) = delete;

  std::string finternalField, fexternalField, fname;
  // the objects' key as a column code: -10 caption, -4 id, -2 style number, a column
  // number, or -99 while an attribute column is still to be looked up
  int32_t finternalcol = -99;
  int32_t fexternalcol = 0;
  bool fserial = true;
  bool ffound = false;
  bool fallownew = false;
  TNotifyEvent onNeedStyleName;
  std::unique_ptr<TStringList> idList;
  std::unique_ptr<TStringList> fieldOptions;
  std::unique_ptr<Tdata> data;
  int32_t projectVersion = 5;
  std::unique_ptr<Tcolumns> autoColumns;

  const std::string& internalField() const { return finternalField; }
  const std::string& externalField() const { return fexternalField; }
  const std::string& filename() const { return fname; }
  int32_t internalCol() const { return finternalcol; }
  bool serialOrder() const { return fserial; }
  bool found() const { return ffound; }
  bool allownewRow() const { return fallownew; }
  bool hasTable() const { return data != nullptr; }

  // "file" or "file[table]"
  void setfname(const std::string& value);
  void setInternal(const std::string& value);
  void setExternal(const std::string& value);
  void setSerial(bool value);

  std::string getValue(int32_t serial, int col);
  std::string getValue(const std::string& id, int col);
  std::string getValue(Tgob& gob, int col);
  void setValue(int32_t serial, int col, const std::string& value);
  void setValue(const std::string& id, int col, const std::string& value);
  void setValue(Tgob& gob, int col, const std::string& value);
  // a new row keyed by id; -1 when rows may not be added or the key is empty or taken
  int32_t newRow(const std::string& id);
  // a workbook changed on disk is read again
  void StartRedraw();

  void loadFromStr(const std::string& s) { doLoadFromStr(s, nullptr); }
  // the link as one line, the path relative to the ini's folder when one is given
  std::string saveToStr(TQVini* ini);
  void loadfromIni(const std::string& group, TQVini& ini, Tcolumns& columns);
  void saveToIni(const std::string& group, TQVini& ini, Tcolumns& columns);
  void assign(TdataLinkLite& source, bool releaseData);
  // the raw row of the outside table that an id, or an object, is joined to; -1 when none
  int32_t rowOfId(const std::string& id);
  int32_t rowOf(Tgob& gob);

private:
  void freeTable();
  // the file opened as it is named, at the given table or sheet when not empty
  void openFile(const std::string& file, const std::string& sheet);
  void doLoadFromStr(const std::string& s, TQVini* ini);
  void rebuildIndex();
  void applyColumnSettings();
  bool iniInDocuments(const TQVini& ini) const;
  std::string table;
};
