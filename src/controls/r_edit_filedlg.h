// The open, save and folder dialogs of the platform driven by file-type codes: TwinPick for
// the picker, remembering one last folder for every request; TwinFilePicker for file buttons,
// remembering a folder per group of recent files.
#pragma once
#include "services/r_base.h"

#include <bitset>
#include <memory>
#include <string>
#include <vector>

struct TfilterRec {
  int32_t ftype = 0;
};

class TwinPick {
public:
  TwinPick();
  ~TwinPick();

  std::vector<TfilterRec> types;
  std::string fname, fpath;
  std::unique_ptr<TStringList> fList;
  bool fmulti = false;
  int32_t fcount = 0;
  bool withOverwritePrompt = true;
  std::string chooseFolderCaption = "Select a Directory";
  std::string chooseFileCaption = "Choose file";
  std::string saveAsCaption = "Save file as";

  const std::string& filename() const { return fname; }
  void setFilename(const std::string& v) { fname = v; }
  const std::string& path() const { return fpath; }
  void setPath(const std::string& v) { fpath = v; }
  TStringList& files() { return *fList; }
  void setMultiselect(bool v) { fmulti = v; }
  int32_t count() const { return fcount; }

  void addType(int32_t fType) { types.push_back(TfilterRec{fType}); }
  bool open() { return choosefile(); }
  bool choosefile();
  bool saveAs();
  bool ChooseFolder();
};

class TwinFilePicker : public TqvObject {
public:
  TwinFilePicker();
  ~TwinFilePicker() override;
  const char* className() const override { return "TwinFilePicker"; }

  TObject* butwin = nullptr;
  std::string fname, fpath;
  std::unique_ptr<TStringList> flist, fslist;
  std::string fmulti;
  std::bitset<256> filter;
  int32_t defaultext = 0;
  bool multiselect = false;

  bool open(const std::string& group);
  bool save(const std::string& group);
  std::string getgroupdir(const std::string& group);
  void setgroupdir(const std::string& group, const std::string& folder);
};

// The checks every chosen name passes: a file to open must exist; a file to save gets the
// default extension when it has none, must lie in a folder that can be written to, and
// replaces an existing file only when the user agrees (when asked to ask). False, with the
// user told why, when the name cannot be used.
bool checkOpenName(const std::string& name);
bool checkSaveName(std::string& name, const std::string& defaultExt, bool askOverwrite);
