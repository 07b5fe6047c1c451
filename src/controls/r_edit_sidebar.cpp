#include "controls/r_edit_sidebar.h"

#include "controls/r_edit_subsidebar.h"

#include "platform/p_canvas.h"
#include "raster/r_Font.h"
#include "services/r_base.h"

#include <algorithm>
#include <cctype>

int32_t defaultWidth = 300;

namespace {
std::string upper(std::string s) {
  for (char& ch : s) ch = static_cast<char>(std::toupper(static_cast<unsigned char>(ch)));
  return s;
}
}  // namespace

// ---------------------------------------------------------------- information panel

TinfoPanel::TinfoPanel(TWinControl* aowner) : TQVcontrol(aowner) {
  setBounds(0, 0, width(), 40);
  hide();
  onResize = [this](TWinControl*) {
    if (!text.empty()) wrap();
  };
}

void TinfoPanel::wrap() {
  lines_.clear();
  TDIBSection bm(1, 1);
  TCanvas& c = bm.canvas();
  c.font.name = os->ffontname;
  setFontSize(c.font, os->fontsize());
  int room = std::max(1, width() - 4);
  std::string line, word;
  auto flush = [&](const std::string& w) {
    std::string trial = line.empty() ? w : line + " " + w;
    if (!line.empty() && c.textWidth(trial) > room) {
      lines_.push_back(line);
      line = w;
    } else {
      line = trial;
    }
  };
  for (char ch : text) {
    if (ch == ' ') {
      if (!word.empty()) flush(word);
      word.clear();
    } else {
      word += ch;
    }
  }
  if (!word.empty()) flush(word);
  if (!line.empty()) lines_.push_back(line);
  int lh = static_cast<int>(c.textHeight("Xg") * 1.2);
  int h = static_cast<int>(lines_.size()) * lh + 4 + (title.empty() ? 0 : 16);
  if (h != height()) setBounds(left(), top(), width(), h);
}

void TinfoPanel::setText(const std::string& t, const std::string& value) {
  title = t;
  text = value;
  if (text.empty()) {
    hide();
    return;
  }
  wrap();
  show();
  invalidate();
}

void TinfoPanel::paint(TCanvas& c) {
  TQVcontrol::paint(c);
  c.brush.color = colour ? colour : dlgColour;
  c.fillRect(clientRect());
  c.setBkMode(TRANSPARENT);
  int y = 2;
  c.font.name = os->ffontname;
  setFontSize(c.font, os->fontsize());
  if (!title.empty()) {
    c.font.styles = fsBold;
    c.font.color = 8388608;   // navy
    c.textOut(2, 4, title);
    y = 18;
  }
  c.font.styles = 0;
  c.font.color = clBlack;
  int lh = static_cast<int>(c.textHeight("Xg") * 1.2);
  for (const std::string& l : lines_) {
    c.textOut(2, y, l);
    y += lh;
  }
  for (int x = 0; x < width(); x += 2) c.setPixel(x, height() - 1, 8421504);
}

TminiToolStrip::TminiToolStrip(TWinControl* aowner) : TQVcontrol(aowner) { setBounds(0, 0, width(), os->gp(20)); }

// ---------------------------------------------------------------- items

TsideItem::TsideItem(TWinControl* aowner) : TQVcontrol(aowner) {
  fcapHt = capHt = os->gp(16);
  fheight = os->gp(100) + capHt;
  setBounds(0, 0, width(), capHt);
  onClick = [this](TWinControl*) { doTopClick(); };
  onMouseMove = [this](TWinControl*, uint32_t, int mx, int my) {
    fx = mx;
    fy = my;
    setCursor(my < capHt ? crHandPoint : crDefault);
  };
  onResize = [this](TWinControl*) { doResize(); };
}

TsideItem::~TsideItem() = default;

TColor TsideItem::getColour() const {
  if (!fenabled) return 12632256;
  TColor c = specialColour ? specialColour : sidebar ? sidebar->colour : TColor(128);
  return fopen ? Tos::FadeColour(c, clBlack, 25) : c;
}

void TsideItem::setOpen(bool value) {
  if (fopen && !value && onClose) onClose(this);
  fopen = value;
  if (value) {
    if (!fpanel && onNeedPanel) {
      setCursor(crHourGlass);
      onNeedPanel(this);
      setCursor(crDefault);
    }
    setBounds(left(), top(), width(), fheight);
  } else {
    setBounds(left(), top(), width(), capHt);
  }
  if (fpanel) {
    if (fopen) {
      fpanel->setParent(this);
      fpanel->setBounds(0, capHt, width(), height() - capHt);
    }
    fpanel->setVisible(fopen);
  }
  if (fpage) fpage->setVisible(fopen);
  invalidate();
}

void TsideItem::setPanel(TWinControl* p) {
  fpanel = p;
  if (p) {
    fheight = p->height() + capHt;
    p->setParent(this);
    if (fopen) setBounds(left(), top(), width(), fheight);
    p->setVisible(fopen);
  } else {
    fopen = false;
    fheight = capHt;
    setBounds(left(), top(), width(), capHt);
  }
}

void TsideItem::doChangeHeight(TObject*) {
  setPanel(fpanel);
  if (onchangesize) onchangesize(this);
}

void TsideItem::setSubCaption(const std::string& text) {
  if (text == fsubcaption) return;
  fsubcaption = text;
  invalidate(TRect{0, 0, width(), capHt});
}

void TsideItem::setStatus(const std::string& text) {
  fStatus = text;
  if (onStatus) onStatus(this);
}

void TsideItem::setEnabled(bool value) {
  fenabled = value;
  TWinControl::setEnabled(value);
  invalidate();
}

void TsideItem::doTopClick() {
  if (fy >= capHt) return;
  Application.setScreenCursor(crHourGlass);
  setOpen(!fopen);
  if (fopen) {
    if (onchangesize) onchangesize(this);
    // keep the pointer over the caption that moved; only where the window system allows
    Application.setCursorPos(clientToScreen(TPoint{fx, fy}));
  } else if (onchangesize) {
    onchangesize(nullptr);
  }
  Application.setScreenCursor(crDefault);
}

void TsideItem::doResize() {
  if (fpanel && fopen) fpanel->setBounds(0, capHt, width(), height() - capHt);
  if (fpanel) fpanel->setVisible(fopen);
}

void TsideItem::paint(TCanvas& c) {
  TQVcontrol::paint(c);
  fcolour = getColour();
  TRect strip{0, 0, width(), capHt};
  if (!sidebar || sidebar->withGradient) c.gradientBox(strip, fcolour, Tos::FadeColour(fcolour, clWhite, 25), true);
  else {
    c.brush.color = fcolour;
    c.fillRect(strip);
  }
  c.brush.color = Tos::FadeColour(15386796, clWhite, 70);
  c.fillRect(TRect{0, capHt, width(), height()});
  c.setBkMode(TRANSPARENT);
  c.font.name = os->ffontname;
  setFontSize(c.font, os->fontsize(7.0));
  c.font.styles = fsBold;
  c.font.color = sidebar ? sidebar->fontcolour : TColor(clWhite);
  std::string mainPart = caption, second;
  if (size_t bar = caption.find('|'); bar != std::string::npos) {
    mainPart = caption.substr(0, bar);
    second = caption.substr(bar + 1);
  }
  std::string up = upper(mainPart);
  int th = c.textHeight(up);
  int x0 = os->gp(18);
  c.textOut(x0, fcapHt / 2 - th / 2, up);
  int w = c.textWidth(up);
  if (!second.empty()) {
    w += os->gp(4);
    c.font.styles = 0;
    setFontSize(c.font, os->fontsize(8.0));
    c.font.color = Tos::FadeColour(fcolour, clWhite, 70);
    c.textOut(x0 + w, fcapHt / 2 - c.textHeight(second) / 2, second);
    w += c.textWidth(second);
    c.font.styles = fsBold;
    c.font.color = clWhite;
  }
  std::string sign = fopen ? "-" : "+";
  setFontSize(c.font, os->fontsize(fopen ? 16.0 : 12.0));
  int signRoom = fcapHt - (fopen ? os->gp(4) : os->gp(1));
  c.textOut(os->gp(4), (signRoom - c.textHeight(sign)) / 2, sign);
  if (!fsubcaption.empty()) {
    c.font.styles = 0;
    setFontSize(c.font, os->fontsize(8.0));
    c.font.color = sidebar ? sidebar->fontcolour2 : TColor(14474460);
    c.textOut(os->gp(26) + w, fcapHt / 2 - 1 - c.textHeight(fsubcaption) / 2, fsubcaption);
  }
  buttonBox = TRect{};
  if (!fopen) {
    TColor dc = Tos::FadeColour(sidebar ? sidebar->colour : TColor(128), clWhite, 50);
    for (int x = 0; x < width(); x += 2) c.setPixel(x, capHt - 1, dc);
  }
  if (onPostPaint) onPostPaint(this);
}

// ---------------------------------------------------------------- the bar

TsideBar::TsideBar(TWinControl* aowner) : TQVcontrol(aowner) {
  setBounds(0, 0, defaultWidth, height() > 0 ? height() : 400);
  tools = new TminiToolStrip(this);
  infoPanel = new TinfoPanel(this);
  infoPanel->fspace = 1.0;
  infoPanel->hangingIndent = 0;
  onResize = [this](TWinControl*) { doResize(); };
}

TsideBar::~TsideBar() {
  onResize = nullptr;
  clear();
}

TsideItem* TsideBar::add(const std::string& caption) {
  auto* it = new TsideItem(this);
  it->sidebar = this;
  it->onNeedPanel = onNeedPanel;
  it->onStatus = [this](TObject* s) { doStatus(s); };
  it->caption = caption;
  it->onchangesize = [this](TObject* s) { doChangeOpen(dynamic_cast<TsideItem*>(s)); };
  it->onClose = [this](TObject* s) { doClose(s); };
  a.push_back(it);
  return it;
}

TsideItem* TsideBar::add(const std::string& caption, int32_t code) {
  TsideItem* it = add(caption);
  it->code = code;
  return it;
}

TsideItem* TsideBar::find(int32_t code) const {
  TsideItem* found = nullptr;
  for (TsideItem* it : a)
    if (it->code == code) found = it;
  return found;
}

void TsideBar::open(int32_t code) {
  TsideItem* it = find(code);
  if (it && it != getSel()) setSel(it);
}

void TsideBar::setSel(TsideItem* item) {
  if (item) {
    item->previouslySelected = getSel();
    fselected = item;
    item->setOpen(true);
  } else {
    fselected = nullptr;
  }
  doChangeOpen(item);
}

TsideItem* TsideBar::getSel() {
  if (fselected && std::find(a.begin(), a.end(), fselected) == a.end()) fselected = nullptr;
  return fselected;
}

int32_t TsideBar::getMaxHeight() const {
  int32_t h = height();
  for (TsideItem* it : a) h -= it->capHt;
  if (infoPanel && infoPanel->visible()) h -= infoPanel->height();
  return h;
}

void TsideBar::refreshHeight() { doChangeOpen(fselected); }

void TsideBar::clear() {
  try {
    for (size_t i = 0; i < a.size(); ++i) {
      seterr("clear " + std::to_string(i));
      if (a[i]->fpanel) {
        if (auto* o = dynamic_cast<TObject*>(a[i]->fpanel)) seterr(o->className());
        a[i]->fpanel->setParent(nullptr);
      }
      delete a[i];
    }
  } catch (const std::exception&) {
    log("clear " + ferr);
  }
  a.clear();
  fselected = nullptr;
}

bool TsideBar::clear(TWinControl*& panel) {
  if (!panel) return false;
  for (size_t i = 0; i < a.size(); ++i) {
    try {
      if (a[i]->fpanel == panel) {
        panel->setParent(nullptr);
        delete panel;
        panel = nullptr;
        a[i]->fpanel = nullptr;
        a[i]->setPanel(nullptr);
        return true;
      }
    } catch (const std::exception&) {
      log("Tsidebar clear failed " + std::to_string(i));
    }
  }
  return false;
}

void TsideBar::setInfoText(const std::string& title, const std::string& value) {
  if (!infoPanel || value == infoPanel->text) {
    if (!(infoPanel && value.empty() && !fPopText.empty())) return;
  }
  std::string t = title, v = value;
  if (v.empty() && !fPopText.empty()) {
    size_t semi = fPopText.find(';');
    t = semi == std::string::npos ? fPopText : fPopText.substr(0, semi);
    v = semi == std::string::npos ? std::string() : fPopText.substr(semi + 1);
  }
  if (!v.empty()) infoPanel->setBounds(0, infoY, width() - 1, infoPanel->height());
  infoPanel->setText(t, v);
}

void TsideBar::setInfoText(const std::string& text) {
  size_t semi = text.find(';');
  if (semi == std::string::npos) setInfoText(text, "");
  else setInfoText(text.substr(0, semi), text.substr(semi + 1));
}

void TsideBar::setPopUpInfoText(const std::string& text) {
  fPopText = text;
  setInfoText(text);
}

void TsideBar::doClose(TObject* sender) {
  auto* it = dynamic_cast<TsideItem*>(sender);
  if (it && it->fpage) it->fpage->hide();
  if (onClose) onClose(sender);
  if (onStatus) onStatus(nullptr);
  fselected = nullptr;
}

void TsideBar::doStatus(TObject* sender) {
  if (onStatus) onStatus(sender);
}

void TsideBar::doChangeOpen(TsideItem* item) {
  int top0 = topPanel ? topPanel->height() : 0;
  fselected = nullptr;
  setInfoText("", "");
  int sum = 0;
  for (TsideItem* it : a) {
    if (it != item) it->setOpen(false);
    else {
      if (it->onNeedSize) it->onNeedSize(it);
      // a bar lower than its captions leaves the open item its caption, never a negative size
      if (it->fheight > getMaxHeight() + it->capHt) it->fheight = std::max(it->capHt, getMaxHeight() + it->capHt);
      it->setOpen(true);
      fselected = it;
    }
    if (!it->hidden && it != fselected) sum += it->height();
    it->setVisible(!it->hidden);
  }
  if (bottomPanel && bottomPanel->visible()) sum += bottomPanel->height();
  if (infoPanel && infoPanel->visible()) {
    infoPanel->setBounds(infoPanel->left(), infoPanel->top(), width(), infoPanel->height());
    sum += infoPanel->height();
  }
  int y = top0;
  for (TsideItem* it : a) {
    if (it != item) {
      if (it->fopen) it->setOpen(false);
      it->setBounds(0, y, width() - 1, it->height());
      if (!it->hidden) y += it->height();
    } else {
      fselected = it;
      int h = it->height();
      if (it->fopen && it->defaultHeight != 0) {
        int room = std::max(it->capHt, height() - sum);   // never below its own caption
        h = (it->maxheight > 0 && it->maxheight < height() - sum) ? it->maxheight : room;
      }
      it->setBounds(0, y, width() - 1, h);
      y += h;
    }
  }
  if (bottomPanel) {
    bottomPanel->setBounds(0, y, width() - 1, bottomPanel->height());
    y += bottomPanel->height();
  }
  infoY = y;
  if (infoPanel) infoPanel->setBounds(0, y, width() - 1, infoPanel->height());
  if (fselected && onOpen) onOpen(fselected);
  invalidate();
}

void TsideBar::doResize() {
  if (topPanel) topPanel->setBounds(0, 0, width() - 1, topPanel->height());
  if (tools) tools->setBounds(0, height() - tools->height(), width(), tools->height());
  for (TsideItem* it : a) {
    if (it->maxheight > 0) it->maxheight = getMaxHeight();
    if (auto* sub = dynamic_cast<TsubSideBar*>(it->fpanel)) sub->setMax(getMaxHeight());
  }
  if (onOpen) onOpen(fselected);
  doChangeOpen(fselected);
}

void TsideBar::paint(TCanvas& c) {
  TQVcontrol::paint(c);
  os->NullFill(c, clientRect(), Tos::FadeColour(colour, clWhite, 91), Tos::FadeColour(colour, clWhite, 95));
  c.moveTo(width() - 1, 0);
  c.lineTo(width() - 1, height());
  if (!prompt.empty()) {
    c.font.name = os->ffontname;
    setFontSize(c.font, os->fontsize());
    c.font.color = clBlue;
    c.setBkMode(TRANSPARENT);
    c.textOut(width() - os->gp(4) - c.textWidth(prompt), infoY + os->gp(4), prompt);
  }
  if (onPaint2) onPaint2(this);
}
