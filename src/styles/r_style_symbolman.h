// The symbol library: the basic vector symbols kept in the program's ini file, and the
// custom symbols and bitmaps of a style set.
#pragma once
#include "styles/r_style.h"

#include <memory>
#include <string>

class TQVini;
class TrawBitmap24;

class TsymbolMan : public TObject {
public:
  TsymbolMan();
  ~TsymbolMan() override;
  const char* className() const override { return "TsymbolMan"; }
  const char* unitName() const override { return "r_style"; }

  std::unique_ptr<TStringList> basicSymbols;   // name, with the id as object
  std::unique_ptr<Tsymbol> symb;

  void MakeBasicSymbols();
  void doMakeBasicSymbols(TQVini& ini);
  Tsymbol* getbasic(const std::string& name);
  bool GetBasicSymbolDef(const std::string& name, TStringList& list);

  void SymbolList(Tstylesetrec* ssr, TStringList& list);
  bool symbolExists(Tstylesetrec* ssr, const std::string& name);
  std::string NewSymbol(Tstylesetrec* ssr);
  std::string DuplicateSymbol(Tstylesetrec* ssr, const std::string& name);
  std::string DuplicateSymbol(Tstylesetrec* ssr, const std::string& name, bool isPredefined);
  Tstylerec* DuplicateSymbol(Tstylesetrec* ssr, Tstylerec* sr, const std::string& predefinedName);
  void RenameSymbol(Tstylesetrec* ssr, const std::string& oldname, const std::string& newname);
  void DeleteSymbol(Tstylesetrec* ssr, const std::string& name);
  void DeleteAllSymbols(Tstylesetrec* ssr);
  std::string getdesc(Tstylesetrec* ssr, const std::string& name);
  void setdesc(Tstylesetrec* ssr, const std::string& name, const std::string& value);
  std::string SymbolRefs(Tstylesetrec* ssr, const std::string& name);

  TrawBitmap24* getBitmap(Tstylesetrec* ssr, const std::string& name);
  // a bitmap is stored under the name and taken over (the pointer becomes empty); none removes
  // the entry. A replaced or removed bitmap lives on with the set, as parts may still show it.
  void UpdateBitmap(Tstylesetrec* ssr, const std::string& name, std::unique_ptr<TrawBitmap24>& bitmap);
  bool BitmapList(Tstylesetrec* ssr, TStringList& list);
  void PurgeBitmaps(Tstylesetrec* ssr);

private:
  std::string uniqueSymbolName(Tstylesetrec* ssr, const std::string& base);
};

// the global manager's symbol library (TstyleMan::getSymbolMan), made on first use
TsymbolMan& getSymbolMan();
