#include "controls/r_edit_quick.h"

#include "controls/r_edit_menu.h"
#include "controls/r_edit_sidemenu.h"
#include "platform/p_canvas.h"
#include "raster/r_Font.h"
#include "services/r_base.h"

#include <algorithm>
#include <cmath>

std::unique_ptr<TquickmenuMonitor> QuickMenuMonitor;

bool isTrue(const bool* b) { return b && *b; }

void TquickmenuMonitor::remove(TquickMenu* m) { menus.erase(std::remove(menus.begin(), menus.end(), m), menus.end()); }

void TquickmenuMonitor::clear() {
  while (!menus.empty()) delete menus.back();   // each removes itself
}

namespace {
bool isMenuWindow(TWinControl* w) {
  return dynamic_cast<TquickMenu*>(w) || dynamic_cast<Tquickmenuitem*>(w);
}
TWinControl* underPointer() { return Application.controlAtPos(Application.cursorPos()); }
}  // namespace

// ---------------------------------------------------------------- entries

Tquickmenuitem::Tquickmenuitem(TWinControl* aowner, TmenuItem3* it) : TQVcontrol(aowner), item(it) {
  TDIBSection bm(1, 1);
  TCanvas& c = bm.canvas();
  c.font.name = os->ffontname;
  setFontSize(c.font, os->fontsize());
  const std::string& cap = item->caption;
  int w = c.textWidth(cap);
  if (cap.find("<-") != std::string::npos || cap.find("->") != std::string::npos) w += os->gp(20);
  w += os->gp(12);
  if (item->count() > 0) w += os->gp(16);
  if (item->boolValue) w += os->gp(14);
  minwidth = w;
  int h = item->id == -10 ? os->gp(14) : os->gp(18);
  setBounds(0, 0, w, h);
  setCursor(crHandPoint);
  onMouseEvent = [this](TObject* s) { doEvent(s); };
  onClick = [this](TWinControl*) {
    if (onEntryClick && item->enabled) onEntryClick(this);
  };
}

void Tquickmenuitem::doEvent(TObject*) {
  if (mouseEvent == qvMouseEnter) doEnter();
  else if (mouseEvent == qvMouseLeave) doLeave();
}

void Tquickmenuitem::doEnter() {
  isOver = true;
  TquickMenu* holder = ownerqm;
  if (holder && holder->subqm && holder->subqm->ownerqmi != this) {
    Tquickmenuitem* other = holder->subqm->ownerqmi;
    delete holder->subqm;
    holder->subqm = nullptr;
    if (other) {
      other->subqm = nullptr;
      other->onEntryClick = [holder](TObject* s) { holder->domenuclick(s); };
      other->repaint();
    }
  }
  if (item->enabled && item->count() > 0 && !subqm) {
    if (onMenuOver) onMenuOver(item);
    auto* sub = new TquickMenu(this, item);
    sub->ownerqmi = this;
    sub->onMenuOver = onMenuOver;
    sub->parentQm = holder;
    sub->onMenuClick = [holder](TObject* s) { if (holder) holder->domenuclick(s); };
    if (holder) holder->subqm = sub;
    subqm = sub;
    sub->showMenu();
    onEntryClick = nullptr;   // an entry that opens a sub-menu is not itself a choice
  } else if (item->enabled && onMenuOver) {
    onMenuOver(item);
  }
  repaint();
}

void Tquickmenuitem::doLeave() {
  isOver = false;
  if (onMenuOver) onMenuOver(nullptr);
  if (subqm) {
    TWinControl* at = underPointer();
    bool keep = false;
    for (TWinControl* w = at; w && !keep; w = w->parent())
      if (w == subqm) keep = true;
    if (auto* e = dynamic_cast<Tquickmenuitem*>(at); e && e->item->count() == 0) keep = true;
    if (!keep) {
      if (ownerqm && ownerqm->subqm == subqm) ownerqm->subqm = nullptr;
      delete subqm;
      subqm = nullptr;
    }
  }
  repaint();
  if (onMouseleave2) onMouseleave2(ownerqm);
}

void Tquickmenuitem::paint(TCanvas& c) {
  TQVcontrol::paint(c);
  bool heading = item->id == -10;
  TColor brush = menuColour;
  TColor text = item->fontcolour;
  if (item->selected) {
    brush = os->selColour;
    text = clWhite;
  } else if (!item->enabled) {
    brush = Tos::FadeColour(menuColour, clBlack, 5);
    text = 8421504;
  }
  if (heading) {
    brush = Tos::FadeColour(15386796, menuColour, 50);
    text = clBlue;
  }
  TColor pen = item->endOfGroup ? TColor(12632256) : Tos::FadeColour(brush, clBlack, 3);
  if ((isOver && item->enabled) || subqm) brush = Tos::FadeColour(brush, 255, 5);
  TRect r = clientRect();
  if (heading) {
    c.gradientBox(r, brush, menuColour, false);
    pen = menuColour;
  } else {
    c.brush.color = brush;
    c.fillRect(r);
  }
  c.pen.color = pen;
  c.moveTo(0, height() - 1);
  c.lineTo(width(), height() - 1);
  c.font.name = heading ? "Times New Roman" : os->ffontname;
  int size = os->fontsize();
  setFontSize(c.font, heading ? static_cast<int>(std::lround(size * 1.1)) : size);
  c.font.styles = item->bold ? fsBold : heading ? fsItalic : 0;
  c.font.color = text;
  c.setBkMode(TRANSPARENT);
  std::string cap = item->caption.empty() ? "empty" : item->caption;
  std::string after;
  if (size_t bar = cap.find('|'); bar != std::string::npos) {
    after = cap.substr(bar + 1);
    cap = cap.substr(0, bar);
  }
  int x = os->gp(6);
  if (item->boolValue) {
    TFont keep = c.font;
    c.font.name = "Wingdings";
    setFontSize(c.font, os->fontsize(12.0));
    c.font.color = item->selected ? TColor(clWhite) : isTrue(item->boolValue) ? TColor(32768) : TColor(128);
    std::string glyph(1, static_cast<char>(isTrue(item->boolValue) ? 252 : 251));
    c.textOut(os->gp(2), (height() - c.textHeight(glyph)) / 2, glyph);
    c.font = keep;
    x = os->gp(20);
  }
  int th = c.textHeight("X");
  int y = ((heading ? height() - 2 : height()) - th) / 2;
  c.textOut(x, y, cap);
  if (!after.empty()) {
    int ax = x + c.textWidth(cap + " ");
    c.font.styles = 0;
    c.font.color = 12632256;
    c.textOut(ax, y, "(");
    ax += c.textWidth("(");
    c.font.color = clBlue;
    c.textOut(ax, y, after);
    ax += c.textWidth(after);
    c.font.color = 12632256;
    c.textOut(ax, y, ")");
  }
  if (item->count() > 0) {
    c.font.name = "Arial";
    setFontSize(c.font, os->ArialFontSize(7.0));
    c.font.color = text;
    c.textOut(width() - os->gp(13), (height() - c.textHeight("\u25BA")) / 2, "\u25BA");
  }
}

// ---------------------------------------------------------------- the menu

TquickMenu::TquickMenu(TWinControl* aowner, TmenuItem3* r) : TQVcontrol(aowner), root(r), opener_(aowner) {
  if (!QuickMenuMonitor) QuickMenuMonitor = std::make_unique<TquickmenuMonitor>();
  QuickMenuMonitor->add(this);
  if (TForm* mf = Application.mainForm()) setParent(mf);
  colour = Tos::FadeColour(menucolour, 255, 5);
  hide();
  onMouseEvent = [this](TObject*) {
    if (mouseEvent == qvMouseLeave) domouseleave(this);
  };
}

TquickMenu::~TquickMenu() {
  if (QuickMenuMonitor) QuickMenuMonitor->remove(this);
  // the entries go first, deaf: a leave that the window system sends while they close must
  // not reach this half-freed menu
  onMouseEvent = nullptr;
  for (Tquickmenuitem* e : entries) {
    e->onMouseEvent = nullptr;
    e->onMouseleave2 = nullptr;
    e->onEntryClick = nullptr;
  }
  hide();
  if (subqm) {
    TquickMenu* s = subqm;
    subqm = nullptr;
    delete s;
  }
  if (parentQm && parentQm->subqm == this) parentQm->subqm = nullptr;
  if (ownerqmi && ownerqmi->subqm == this) ownerqmi->subqm = nullptr;
  for (Tquickmenuitem* e : entries) delete e;
  entries.clear();
}

void TquickMenu::showMenu() { doShow(false, 0); }

void TquickMenu::showMenu(int screenx, int screeny) {
  TForm* mf = Application.mainForm();
  TPoint p = mf ? mf->screenToClient(TPoint{screenx, screeny}) : TPoint{screenx, screeny};
  forceX = p.x;
  forceY = p.y;
  doShow(false, 0);
}

void TquickMenu::doShow(bool above, int offset) {
  if (ownerControl) setParent(ownerControl);
  if (root->onPopulate) root->onPopulate(root);
  for (Tquickmenuitem* e : entries) delete e;
  entries.clear();
  for (int i = 0; i < root->count(); ++i) {
    TmenuItem3* it = root->getMi(i);
    auto* e = new Tquickmenuitem(this, it);
    e->menuColour = it->backcolour == 16119285 ? menucolour : it->backcolour;
    e->onMenuOver = onMenuOver;
    e->endOfGroup = it->endOfGroup;
    if (it->enabled) e->onEntryClick = [this](TObject* s) { domenuclick(s); };
    e->parentqm = this;
    e->ownerqm = this;
    e->onMouseleave2 = [this](TObject* s) { domouseleave(s); };
    e->isOver = it->id == highlitID;
    entries.push_back(e);
  }
  int row = entries.empty() ? 0 : entries.front()->height();
  int rows = above ? static_cast<int>(entries.size()) - 1 : offset < 1 ? 0 : offset;
  TWinControl* host = parent();
  TPoint p{forceX, forceY};
  if (forceX < 0 && opener_) {
    TPoint s = opener_->clientToScreen(TPoint{opener_->width() - 1, -rows * row});
    p = host ? host->screenToClient(s) : s;
    p.y = std::max(p.y, 24);
  }
  int inner = 0;
  for (Tquickmenuitem* e : entries) inner = std::max(inner, e->minwidth);
  int y = 1;
  for (Tquickmenuitem* e : entries) {
    e->setBounds(1, y, inner, e->height());
    y += e->height();
  }
  int h = y + 1, w = inner + 2;
  if (host) {
    if (p.y + h >= host->clientHeight()) p.y = host->clientHeight() - h;
    if (p.x + w > host->clientWidth()) p.x = host->clientWidth() - inner - 2;
  }
  setBounds(p.x, p.y, w, h);
  show();
  bringToFront();
}

bool TquickMenu::MouseInMenu() const {
  TWinControl* at = underPointer();
  for (TWinControl* w = at; w; w = w->parent())
    if (w == this) return true;
  for (Tquickmenuitem* e : entries)
    if (e->subqm && e->subqm->MouseInMenu()) return true;
  return false;
}

int32_t TquickMenu::naturalHeight() const {
  int32_t h = 0;
  for (Tquickmenuitem* e : entries) h += e->height();
  return h;
}

void TquickMenu::domouseleave(TObject*) {
  TWinControl* at = underPointer();
  if (at && (isMenuWindow(at) || at == noCloseControl)) return;
  if (smi) smi->doMouseleave(this);
  else if (parentQm) parentQm->domouseleave(this);
  else if (onMouseleave2) onMouseleave2(this);
}

void TquickMenu::domenuclick(TObject* sender) {
  if (delayActive) return;
  if (!sender) {
    log("NIL");
    return;
  }
  try {
    log(sender->className());
    TObject* pass = sender;
    if (auto* e = dynamic_cast<Tquickmenuitem*>(sender)) {
      log("domenuClick " + e->caption() + " " + std::to_string(e->item->id) + " " + e->item->caption);
      TquickMenu* top = this;
      while (top->parentQm) top = top->parentQm;
      if (top->smi && top->smi->sidemenu) {
        TPoint a = e->clientToScreen(TPoint{0, 0});
        top->smi->sidemenu->menurect = TRect{a.x, a.y, a.x + e->width(), a.y + e->height()};
      }
      pass = isTrue(e->item->boolValue) || forceQmi ? static_cast<TObject*>(e) : static_cast<TObject*>(e->item);
    }
    if (onMenuClick) os->delay(50, onMenuClick, pass);
  } catch (const std::exception&) {
    log("doMenuClick failed");
  }
}

void TquickMenu::paint(TCanvas& c) {
  TQVcontrol::paint(c);
  c.brush.color = colour;
  c.fillRect(clientRect());
  c.brush.color = 4210752;
  c.frameRect(clientRect());
}
