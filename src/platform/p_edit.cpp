/*
 * Puts a QLineEdit or a QPlainTextEdit inside a control's host widget and carries calls and events
 * between the two sides. The constructor picks one editor for the control's whole life, and the
 * methods branch on which pointer is set. In the other direction, Qt events reach the overrides in
 * FilteredEditor, which call the owner's callbacks where these are set, while text changes come
 * through connected signals. A key press runs onKeyPressed, then onCharFilter, and only then edits
 * the text. Positions and lengths are Qt's own, counted in UTF-16 units.
 */
#include "platform/p_edit.h"
#include "platform/p_qt.h"

#include <QAbstractTextDocumentLayout>
#include <QFocusEvent>
#include <QHideEvent>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QScrollBar>
#include <QTextBlock>
#include <QVBoxLayout>
#include <QWidget>

namespace {
// Letters and digits are mapped by their distance from the start of their range, so Key_C gives
// 'A' + 2 = 'C', with or without Shift. A key outside the table gives 0, and the key callbacks
// still run with that 0.
int vkOfKey(int key) {
  switch (key) {
    case Qt::Key_Return: case Qt::Key_Enter: return VK_RETURN;
    case Qt::Key_Up: return VK_UP;
    case Qt::Key_Down: return VK_DOWN;
    case Qt::Key_Left: return VK_LEFT;
    case Qt::Key_Right: return VK_RIGHT;
    case Qt::Key_Home: return VK_HOME;
    case Qt::Key_End: return VK_END;
    case Qt::Key_Backspace: return VK_BACK;
    case Qt::Key_Delete: return VK_DELETE;
    case Qt::Key_Escape: return VK_ESCAPE;
    case Qt::Key_Tab: return VK_TAB;
    default:
      if (key >= Qt::Key_A && key <= Qt::Key_Z) return 'A' + (key - Qt::Key_A);
      if (key >= Qt::Key_0 && key <= Qt::Key_9) return '0' + (key - Qt::Key_0);
      if (key == Qt::Key_Minus) return VK_SUBTRACT;
      if (key == Qt::Key_Period) return 190;
      return 0;
  }
}

QColor qcolour(TColor c) { return QColor(GetRValue(c), GetGValue(c), GetBValue(c)); }
}  // namespace

// The editor widget passes keys, focus and paste through the control's callbacks.
template <class Base>
class FilteredEditor : public Base {
public:
  FilteredEditor(TEditControl* owner, QWidget* parent) : Base(parent), owner_(owner) {}
  TEditControl* owner_;

protected:
  void keyPressEvent(QKeyEvent* e) override {
    TEditControl* o = owner_;
    int vk = vkOfKey(e->key());
    if (o->onKeyPressed) o->onKeyPressed(o, vk);
    QString t = e->text();
    if (!t.isEmpty() && o->onCharFilter) {
      // Decoding to UCS-4 first hands the filter a whole character even when QString stores it as
      // a surrogate pair.
      char32_t ch = t.toUcs4().value(0);
      // Codes below 8, DEL (127) and Ctrl combinations skip the filter, so shortcuts work whatever
      // it refuses; Backspace (8) and Return (13) do go through it. Accepting the event of a
      // refused character keeps it from travelling on to the parent widget.
      if (ch >= 8 && ch != 127 && !(e->modifiers() & Qt::ControlModifier) && !o->onCharFilter(o, ch)) {
        e->accept();
        return;
      }
    }
    Base::keyPressEvent(e);
  }
  void keyReleaseEvent(QKeyEvent* e) override {
    Base::keyReleaseEvent(e);
    // A held key sends repeated releases too. Dropping them means several onKeyPressed calls can
    // be followed by a single onKeyReleased.
    if (e->isAutoRepeat()) return;
    if (owner_->onKeyReleased) owner_->onKeyReleased(owner_, vkOfKey(e->key()));
  }
  void focusInEvent(QFocusEvent* e) override {
    Base::focusInEvent(e);
    if (owner_->onFocusIn) owner_->onFocusIn(owner_);
  }
  void focusOutEvent(QFocusEvent* e) override {
    Base::focusOutEvent(e);
    if (owner_->onFocusOut) owner_->onFocusOut(owner_);
  }
  void hideEvent(QHideEvent* e) override {
    Base::hideEvent(e);
    if (owner_->onHidden) owner_->onHidden(owner_);
  }
};

class LineEditor : public FilteredEditor<QLineEdit> {
public:
  using FilteredEditor::FilteredEditor;
};

class TextEditor : public FilteredEditor<QPlainTextEdit> {
public:
  using FilteredEditor::FilteredEditor;
  // Dropped text takes this route as well as the clipboard, and onPasted runs once the insertion
  // has been made. LineEditor has no such override, so a one-line control does not fire onPasted.
  void insertFromMimeData(const QMimeData* source) override {
    QPlainTextEdit::insertFromMimeData(source);
    if (owner_->onPasted) owner_->onPasted(owner_);
  }
  // The memo's own paint, then the post-paint callback. Nothing is invalidated first and no
  // answer is given for a read-only memo: Qt paints the damaged area without erasing it
  // separately, and an update asked for inside a paint would only schedule another paint.
  void paintEvent(QPaintEvent* e) override {
    QPlainTextEdit::paintEvent(e);
    if (owner_->onPainted) owner_->onPainted(owner_);
  }
};

// The constructor sets exactly one of the two pointers; a null line therefore means a memo, which
// is the test the methods use.
struct TEditControl::Editor {
  LineEditor* line = nullptr;
  TextEditor* text = nullptr;
  QWidget* widget() const { return line ? static_cast<QWidget*>(line) : static_cast<QWidget*>(text); }
};

TEditControl::TEditControl(TWinControl* parent, bool multiLine)
    : TWinControl(parent), multiLine_(multiLine), editor_(new Editor) {
  nativeInput = true;
  QWidget* host = widgetOf(this);
  auto* layout = new QVBoxLayout(host);
  layout->setContentsMargins(0, 0, 0, 0);
  if (multiLine) {
    editor_->text = new TextEditor(this, host);
    QObject::connect(editor_->text, &QPlainTextEdit::textChanged, [this] {
      if (onTextChanged) onTextChanged(this);
    });
  } else {
    editor_->line = new LineEditor(this, host);
    QObject::connect(editor_->line, &QLineEdit::textChanged, [this](const QString&) {
      if (onTextChanged) onTextChanged(this);
    });
  }
  layout->addWidget(editor_->widget());
  // Focus given to the host goes on to the editor, which is the widget that takes the typing.
  host->setFocusProxy(editor_->widget());
  host->setCursor(Qt::IBeamCursor);
}

TEditControl::~TEditControl() {
  // the widgets go with the host; no callback may reach a half-destroyed control
  QObject::disconnect(editor_->widget(), nullptr, nullptr, nullptr);
  onTextChanged = nullptr;
  onFocusOut = nullptr;
  onFocusIn = nullptr;
  onHidden = nullptr;
  editor_->widget()->blockSignals(true);
  delete editor_;
}

// Nothing to draw here: the editor fills the host without margins and paints itself.
void TEditControl::paint(TCanvas&) {}

std::string TEditControl::text() const {
  return editor_->line ? editor_->line->text().toStdString() : editor_->text->toPlainText().toStdString();
}

void TEditControl::setText(const std::string& value) {
  QString t = QString::fromStdString(value);
  if (editor_->line) editor_->line->setText(t);
  else editor_->text->setPlainText(t);
}

int TEditControl::selStart() const {
  if (editor_->line) {
    // QLineEdit answers -1 when nothing is selected, so the caret position stands in. The memo
    // needs no such case, as a QTextCursor without a selection returns its own position.
    int s = editor_->line->selectionStart();
    return s >= 0 ? s : editor_->line->cursorPosition();
  }
  return editor_->text->textCursor().selectionStart();
}

void TEditControl::setSelStart(int value) {
  if (editor_->line) {
    editor_->line->setCursorPosition(value);
  } else {
    QTextCursor c = editor_->text->textCursor();
    // QTextCursor ignores a position outside the document, so the value is brought into range
    // first: 50 in a text of 12 units becomes 12. Moving the cursor this way also drops the
    // selection.
    c.setPosition(std::clamp(value, 0, static_cast<int>(editor_->text->toPlainText().size())));
    editor_->text->setTextCursor(c);
  }
}

int TEditControl::selLength() const {
  if (editor_->line) return static_cast<int>(editor_->line->selectedText().size());
  QTextCursor c = editor_->text->textCursor();
  return c.selectionEnd() - c.selectionStart();
}

void TEditControl::selectAll() {
  if (editor_->line) editor_->line->selectAll();
  else editor_->text->selectAll();
}

bool TEditControl::readOnly() const {
  return editor_->line ? editor_->line->isReadOnly() : editor_->text->isReadOnly();
}

void TEditControl::setReadOnly(bool value) {
  if (editor_->line) editor_->line->setReadOnly(value);
  else editor_->text->setReadOnly(value);
}

void TEditControl::setFont(const TFont& font) { editor_->widget()->setFont(toQFont(font)); }

void TEditControl::setColours(TColor background, TColor text) {
  QPalette p = editor_->widget()->palette();
  p.setColor(QPalette::Base, qcolour(background));
  p.setColor(QPalette::Text, qcolour(text));
  editor_->widget()->setPalette(p);
  editor_->widget()->update();
}

void TEditControl::paste() {
  if (editor_->line) editor_->line->paste();
  else editor_->text->paste();
}

int TEditControl::naturalHeight() const { return editor_->widget()->sizeHint().height(); }

int TEditControl::lineCount() const {
  if (editor_->line) return 1;
  // Blocks are paragraphs: one that wraps over three rows counts once. topLine and caretLine
  // number lines the same way, from 0.
  return editor_->text->document()->blockCount();
}

int TEditControl::topLine() const {
  if (editor_->line) return 0;
  // Asks which text lies just inside the viewport's top left corner. When a wrapped paragraph is
  // partly scrolled off, its number is still the answer.
  return editor_->text->cursorForPosition(QPoint(2, 2)).blockNumber();
}

void TEditControl::scrollLines(int lines) {
  if (!editor_->text) return;
  QScrollBar* b = editor_->text->verticalScrollBar();
  // The memo's scroll bar moves in lines, not pixels, and setValue keeps the result within the
  // bar's range, so a large count stops at the end.
  b->setValue(b->value() + lines);
}

int TEditControl::caretLine() const {
  if (editor_->line) return 0;
  return editor_->text->textCursor().blockNumber();
}

void TEditControl::setCaretLine(int line) {
  if (!editor_->text) return;
  QTextCursor c = editor_->text->textCursor();
  int column = c.positionInBlock();
  QTextBlock b = editor_->text->document()->findBlockByNumber(std::clamp(line, 0, lineCount() - 1));
  // A block's length includes its separator, hence the - 1. From column 12 to a line of 5
  // characters, length is 6 and the caret lands at column 5, the end of that line, not in the next
  // one.
  c.setPosition(b.position() + std::min(column, std::max(0, b.length() - 1)));
  editor_->text->setTextCursor(c);
}

void TEditControl::caretToLineStart() {
  if (editor_->line) {
    editor_->line->home(false);
    return;
  }
  QTextCursor c = editor_->text->textCursor();
  c.movePosition(QTextCursor::StartOfBlock);
  editor_->text->setTextCursor(c);
}

void TEditControl::caretToLineEnd() {
  if (editor_->line) {
    editor_->line->end(false);
    return;
  }
  QTextCursor c = editor_->text->textCursor();
  c.movePosition(QTextCursor::EndOfBlock);
  editor_->text->setTextCursor(c);
}

void TEditControl::setScrollBars(bool horizontal, bool vertical) {
  if (!editor_->text) return;
  editor_->text->setHorizontalScrollBarPolicy(horizontal ? Qt::ScrollBarAsNeeded : Qt::ScrollBarAlwaysOff);
  editor_->text->setVerticalScrollBarPolicy(vertical ? Qt::ScrollBarAsNeeded : Qt::ScrollBarAlwaysOff);
  // Without a horizontal bar the text wraps at the widget's width, since long lines could
  // otherwise not be scrolled into view.
  editor_->text->setLineWrapMode(horizontal ? QPlainTextEdit::NoWrap : QPlainTextEdit::WidgetWidth);
}
