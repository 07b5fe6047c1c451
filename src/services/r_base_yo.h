// The program's message box: a small borderless form with a wrapped text and up to three
// buttons, dragged by the pointer, closed by a button, a right click or any key.
#pragma once
#include "platform/p_window.h"
#include "services/r_base.h"

#include <string>
#include <vector>

class Tyo : public TForm {
public:
  Tyo();
  const char* className() const override { return "Tyo"; }

  TRect box1, box2, box3;              // button boxes; box1 is the rightmost
  std::string cap1, cap2, cap3;        // an empty caption is no button
  struct Tlabel {
    std::string text;
    std::vector<std::string> lines;    // the text wrapped at the label's width
    TRect bounds;
  } lab;
  std::string fcaption;
  int32_t downx = 0, downy = 0;
  bool dragging = false;
  bool gonedown = false;
  TColor colour = clWhite;
  TColor fontcolour = clBlack;
  int32_t labelwidth = 240;            // design pixels

  int fontsize() const;
  void setcaption(const std::string& value);
  void doResize();
  void paint(TCanvas& canvas) override;
  int ShowModal();
  void wndProc(TMsg& msg) override;

  void doMouseDown(int x, int y);
  void doMouseMove(int x, int y);
  void doMouseUp(bool right, int x, int y);
  void doKeyDown();
  void doKeyUp();
  // the width of a text in the box's font
  int textWidth(const std::string& s) const;

private:
  int lineHeight() const;
  void finish(int result);
};
