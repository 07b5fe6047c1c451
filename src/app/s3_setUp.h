// The dialog that the program start shows before the main window when the terrain database
// is not in place: the three national data sets, each picked from disk or downloaded and
// installed into the common-data folder, and registered as named data locations on OK.
#pragma once
#include "controls/r_edit_modal.h"

#include <memory>
#include <string>

class Tedit;
class TopenFileButton;
class Tbutton;

class TsetUpDlg : public TmodalControl {
public:
  TsetUpDlg();
  ~TsetUpDlg() override;
  const char* className() const override { return "TsetUpDlg"; }
  const char* unitName() const override { return "s3_setUp"; }

  static constexpr int rows = 3;
  std::unique_ptr<Tedit> edit[rows];
  std::unique_ptr<TopenFileButton> but[rows];
  std::unique_ptr<Tbutton> down[rows];
  std::string terfile, nfiFile, nfRoadsFile;

  // the terrain location read into terfile; true when it names a terrain database
  bool alreadyOK();
  void doOk(TObject* sender);
  void doClick(TObject* sender);
  // the file to use after the download of url into target, "" on failure
  std::string doDownload(const std::string& url, const std::string& target);
  void doResize();
  void paint(TCanvas& canvas) override;

  // the web folder the national data sets are downloaded from (a setting), with a trailing
  // '/'; empty when none is set
  static std::string downloadFolder();
  static const char* rowLocation(int row);
  static const char* rowDownload(int row);
  std::string& rowFile(int row);
  // a file offered to a row (typed, chosen or downloaded) is taken when it exists
  void offer(int row, const std::string& file);
};
