/*
 * Copies what Qt knows of each screen into plain records, in Qt's own order.
 */
#include "platform/p_monitors.h"

#include <QGuiApplication>
#include <QScreen>

std::vector<TmonitorInfo> enumerateMonitors() {
  std::vector<TmonitorInfo> out;
  if (!QGuiApplication::instance()) return out;
  QScreen* primary = QGuiApplication::primaryScreen();
  for (QScreen* s : QGuiApplication::screens()) {
    TmonitorInfo m;
    m.handle = reinterpret_cast<intptr_t>(s);
    QRect g = s->geometry();
    // Width and height are added to the origin because QRect::right() is left + width - 1: a
    // screen 1920 wide at 0 gets right = 1920, not 1919.
    m.box = Rect(g.left(), g.top(), g.left() + g.width(), g.top() + g.height());
    QRect a = s->availableGeometry();
    m.workArea = Rect(a.left(), a.top(), a.left() + a.width(), a.top() + a.height());
    m.name = s->model().isEmpty() ? s->name().toStdString() : s->model().toStdString();
    m.primary = s == primary;
    double dpi = s->logicalDotsPerInch();
    m.dpi = dpi > 0 ? static_cast<int>(dpi + 0.5) : 96;
    m.mmWidth = s->physicalSize().width();
    m.mmHeight = s->physicalSize().height();
    out.push_back(m);
  }
  return out;
}
