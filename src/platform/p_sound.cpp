#include "platform/p_sound.h"

#include <QApplication>

void desktopBell() {
  if (qobject_cast<QApplication*>(QCoreApplication::instance())) QApplication::beep();
}
