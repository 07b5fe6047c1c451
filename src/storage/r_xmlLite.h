// A forward XML reader with little memory: a fixed read buffer, the attributes of the
// current tag and the path of open elements. No validation, no entity decoding, no
// namespaces.
#pragma once
#include "services/r_base.h"

#include <cstdint>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

class TStringList;

class TxmlLite : public TqvObject {
public:
  TxmlLite();
  ~TxmlLite() override;
  const char* className() const override { return "TxmlLite"; }
  const char* unitName() const override { return "r_xmlLite"; }

  // token types
  static constexpr int xmlEmpty = 0, xmlStart = 1, xmlText = 2, xmlEnd = 3, xmlEmptyElement = 4;

  // Text between tags as written: blanks, tabs and line breaks kept (a CR LF or lone CR read
  // as one line feed). Off, text is trimmed and its line breaks and tabs dropped.
  bool keepText = false;

  // opens the file and reads its first block; std::runtime_error when it cannot be read
  void setname(const std::string& filename);
  void filename(const std::string& value) { setname(value); }
  // the next token; false when the file is exhausted (s then holds what the end cut off)
  bool readNext(std::string& s);
  int xmlType() const { return fxmlType; }
  const std::string& tag() const { return ftag; }
  void setTag(const std::string& t) { ftag = t; }
  void tag(const std::string& t) { setTag(t); }
  bool cdata() const { return fcdata; }
  // the current token's attributes as name=value lines (start and empty-element tags)
  TStringList& getatt();
  TStringList& attributes() { return getatt(); }
  std::string getname() const;
  std::string name() const { return getname(); }
  // an attribute of the current tag read as a number ('.' decimals), 0 when it is not one
  double getAttValueD(const std::string& name);
  // the open elements from index top to the innermost, joined with "."
  std::string dotLevel(int top) const;
  int currentLevel() const;
  bool readInteger(int32_t& i);
  bool readDouble(double& d);
  void saveToList(TStringList& list);
  void returnToStart();

private:
  // the first attribute of that name, whatever its letter case; empty when there is none
  std::string getAttValue(const std::string& name);
  bool nextByte(char& c);
  bool peekByte(char& c);
  bool fill();
  std::ifstream mem;
  std::unique_ptr<TStringList> att, levels;
  std::vector<char> buf;
  char lastchar = 0;
  int fxmlType = 0, lastType = 0;
  std::string last, ftag;
  bool fcdata = false;
  uint32_t cnt = 0, size = 0;
  static constexpr uint32_t bufsize = 1000000;
  int64_t fileSize = 0;
};
