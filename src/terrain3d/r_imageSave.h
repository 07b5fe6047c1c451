// The page of the dialog in which the user chooses the pixel width of an exported image,
// with a preview of the source, the resulting height and the uncompressed size.
#pragma once
#include "controls/r_base_control.h"

#include <functional>
#include <memory>
#include <string>

class Tbm24;
class Tedit;
class TQVdlg;

class TimagePage24 : public TQVcontrol {
public:
  explicit TimagePage24(TWinControl* owner);
  ~TimagePage24() override;
  const char* className() const override { return "TimagePage24"; }
  const char* unitName() const override { return "r_imageSave"; }

  // with the new target bitmap as sender, after OK
  std::function<void(Tbm24* target)> onDraw;
  int32_t maxwidth = 0;          // 0: no limit
  int32_t images = 1;            // images the export will hold

  Tbm24* sourcebm() const { return sbm; }
  void setSourcebm(Tbm24* value) { sbm = value; }
  // the bitmap made on OK; owned by the page
  Tbm24* targetbm() const { return tbm.get(); }
  // false at once without a source, and on Cancel; placed at the screen point unless
  // screenx is 0, else centred
  bool execute(int32_t screenx, int32_t screeny);
  bool execute(TWinControl* button);
  bool execute() { return execute(0, 0); }

  // the chosen size, and the width field and dialog while shown
  int32_t chosenWidth() const { return wid; }
  int32_t chosenHeight() const { return hei; }
  Tedit& widthField() { return *widedit; }
  // the line of the uncompressed size shown for a single image
  std::string sizeLine() const;
  TQVdlg* dialog() const { return dlg; }

  void doPreshow();
  void doClick();
  void doResize();
  void paint(TCanvas& canvas) override;

private:
  TQVdlg* dlg = nullptr;
  std::unique_ptr<Tbm24> tbm;
  Tbm24* sbm = nullptr;
  std::unique_ptr<Tbm24> minibm;
  int32_t wid = 0, hei = 0;
  std::unique_ptr<Tedit> widedit;
};
