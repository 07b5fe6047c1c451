/*
 * Message boxes and error text taken straight from Qt and errno.
 */
#include "platform/p_dialogs.h"

#include <QApplication>
#include <QMessageBox>

#include <cerrno>
#include <cstring>

void systemMessageBox(const std::string& text, const std::string& caption) {
  // A widget cannot exist before QApplication, so the message is then dropped silently.
  if (!QApplication::instance()) return;
  QMessageBox box(QMessageBox::Question, QString::fromStdString(caption), QString::fromStdString(text),
                  QMessageBox::Ok, QApplication::activeWindow());
  box.setWindowModality(Qt::ApplicationModal);
  box.setWindowFlag(Qt::WindowStaysOnTopHint, true);
  box.exec();
}

// An errno of 0 gives an empty string.
std::string lastSystemErrorText() { return errno ? std::string(std::strerror(errno)) : std::string(); }
