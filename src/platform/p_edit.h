// The platform's line and text editors inside a control: caret, selection, clipboard and
// input methods are the window system's. Every key still passes the application's message
// hook first; then each typed character is offered to onCharFilter before it reaches the text.
#pragma once
#include "platform/p_window.h"

#include <functional>
#include <string>

class TEditControl : public TWinControl {
public:
  // one line, or many (a memo)
  TEditControl(TWinControl* parent, bool multiLine);
  ~TEditControl() override;
  const char* className() const override { return "TEditControl"; }

  bool multiLine() const { return multiLine_; }
  std::string text() const;
  void setText(const std::string& value);   // fires onTextChanged as typing does
  int selStart() const;                     // caret position in characters
  void setSelStart(int value);
  int selLength() const;
  void selectAll();
  bool readOnly() const;
  void setReadOnly(bool value);
  void setFont(const TFont& font);
  void setColours(TColor background, TColor text);
  void paste();
  // the height the platform gives one line of text in the font, with its frame
  int naturalHeight() const;

  // memo: lines, the first visible line, the caret's line, and scroll bars
  int lineCount() const;
  int topLine() const;
  void scrollLines(int lines);
  int caretLine() const;
  void setCaretLine(int line);               // keeps the caret's column where it can
  void caretToLineStart();
  void caretToLineEnd();
  void setScrollBars(bool horizontal, bool vertical);

  // a typed character on its way to the text; false drops it
  std::function<bool(TEditControl* sender, char32_t ch)> onCharFilter;
  std::function<void(TEditControl* sender, int vk)> onKeyPressed, onKeyReleased;
  std::function<void(TEditControl* sender)> onTextChanged, onFocusIn, onFocusOut, onPasted, onPainted, onHidden;

  struct Editor;
  void paint(TCanvas& canvas) override;

private:
  bool multiLine_;
  Editor* editor_;
};
