// Small editors of a base-map layer: the address of a WMS or XYZ tile layer, typed or picked
// from a predefined list that can be extended (`TurlEdit`), the attribute table of a vector
// file's objects (`TattributeEdit`), and the scales between which the layer is drawn
// (`TvisPopOut`).
#pragma once
#include "controls/r_base_control.h"
#include "controls/r_edit_modal.h"
#include "controls/r_edit_popout.h"

#include <cstdint>
#include <memory>
#include <string>

class Tedit;
class TlistBox;
class Tbutton;
class TbaseMapRec;
class TgobArray;
class TdataTable;

class TurlEdit : public TmodalControl {
public:
  // type 4 for WMS addresses, 5 for XYZ tile templates
  explicit TurlEdit(int32_t type);
  ~TurlEdit() override;
  const char* className() const override { return "TurlEdit"; }
  const char* unitName() const override { return "r_baseMap4"; }

  bool changed = false;
  std::string fUrl;
  int32_t fcode = 5;
  std::unique_ptr<Tedit> edit, nameEdit;
  std::unique_ptr<TlistBox> listBox;
  std::unique_ptr<Tbutton> recentBut;

  const std::string& url() const { return fUrl; }
  void setUrl(const std::string& address);
  // the add button, or the list (its clicked entry)
  void doClick(TObject* sender);
  void dodrawItem(TCanvas& canvas, int index, const TRect& rect);
  void paint(TCanvas& canvas) override;

  // an entry's title and address ("title|address|")
  static void splitEntry(const std::string& line, std::string& title, std::string& address);

private:
  void layout();
  void pickEntry(int index);
};

// Edits a working copy of the objects; only OK followed by updateOriginal changes the objects
// being edited (those the layer holds in memory; the file on disk is not written).
class TattributeEdit : public TmodalControl {
public:
  TattributeEdit();
  ~TattributeEdit() override;
  const char* className() const override { return "TattributeEdit"; }
  const char* unitName() const override { return "r_baseMap4"; }

  std::unique_ptr<TgobArray> fg;
  TgobArray* fOriginal = nullptr;      // not owned
  std::unique_ptr<TdataTable> ftable;
  std::string filename;

  void setG(TgobArray* objects);
  void doChanged();
  void doResize();
  void paint(TCanvas& canvas) override;
  void updateOriginal();
};

class TvisPopOut : public TsideAutoPopOut {
public:
  explicit TvisPopOut(TWinControl* owner);
  ~TvisPopOut() override;
  const char* className() const override { return "TvisPopOut"; }
  const char* unitName() const override { return "r_baseMap4"; }

  TbaseMapRec* fbmr = nullptr;   // not owned
  std::unique_ptr<Tedit> inEdit, OutEdit;
  TNotifyEvent onChange;

  TbaseMapRec* bmr() const { return fbmr; }
  void setBmr(TbaseMapRec* layer);
  void doClick(TObject* sender);
  void doResize();
  void paint(TCanvas& canvas) override;
};
