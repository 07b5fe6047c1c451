// The compartment editor of the side panel, its component and event rows, and the editor
// of a compartment's character.
#include "project/s3_woodland_edit.h"

#include "controls/r_edit_edit.h"
#include "controls/r_edit_list.h"
#include "controls/r_edit_menu.h"
#include "controls/r_edit_pickers.h"
#include "controls/r_edit_quick.h"
#include "controls/r_edit_scroll.h"
#include "controls/r_edit_sidemenu.h"
#include "controls/r_edit_slider.h"
#include "platform/p_canvas.h"
#include "platform/p_strings.h"
#include "platform/p_window.h"
#include "project/s3_treeProfile.h"
#include "project/s3_treebase.h"
#include "project/s3_woodland.h"
#include "project/s3_woodland_util.h"
#include "services/r_wait.h"
#include "vector/r_Dra.h"

#include <algorithm>
#include <cmath>

using namespace woodland_util;

namespace {
// All the component rows use rowBack. An event row uses it too, but just for an event later than
// the compartment's current year or a row with no event or compartment set; see
// TeventItem::backColour for the other three backgrounds.
constexpr TColor editorBack = 16773340, codeBandBack = 14482170, rowBack = 16775408;
constexpr TColor recentBack = 15790320;
constexpr TColor clearFellBack = 13172735, afterFellBack = 13172680, earlierBack = 16119285;

// Layout numbers in the controls below pass through here to be scaled to the screen. Without an os
// object they are used as they stand.
int gp(int pixels) { return os ? os->gp(pixels) : pixels; }

// children are freed with their owner; the platform does not own them
template <class T>
T* child(TWinControl* owner, std::vector<std::unique_ptr<TWinControl>>& keep) {
  // The raw pointer is read before the move, which leaves p empty. It stays valid until `keep` is
  // cleared, so the members that hold such pointers must not be used after that.
  auto p = std::make_unique<T>(owner);
  T* raw = p.get();
  keep.push_back(std::move(p));
  return raw;
}

// two or more tree characters offer a choice of character
bool offersCharacters() { return profiles && profiles->count() >= 2; }

// the names of all characters by uid; the first, "default", stands for the species' default
void fillCharacters(TquickMenuArrow& arrow, int uid) {
  TmenuItem3& root = arrow.root();
  // Cleared before the test for profiles, so that without any profiles the menu is empty rather
  // than showing entries left from an earlier filling.
  root.clear();
  if (!profiles) return;
  for (int i = 0; i < profiles->count(); ++i) {
    TtreeProfile* p = profiles->getItem(i);
    if (!p) continue;
    TmenuItem3* mi = root.add(p->name, p->uid);
    // The mark follows the uid, not the position in the list. A uid that matches no character
    // leaves every entry unmarked.
    mi->selected = p->uid == uid;
  }
}

// The current uid comes as a function, not as a value, because the menu is filled again each time
// it is populated and must then mark the character the row has at that moment. Both handlers
// capture the raw arrow pointer, which is sound because the arrow itself holds them.
TquickMenuArrow* characterArrow(TWinControl* owner, std::vector<std::unique_ptr<TWinControl>>& keep,
                                std::function<int()> uid, std::function<void(int)> chosen) {
  auto p = std::make_unique<TquickMenuArrow>(owner);
  TquickMenuArrow* arrow = p.get();
  keep.push_back(std::move(p));
  fillCharacters(*arrow, uid());
  arrow->hint = "choose the tree character";
  arrow->showHint = true;
  arrow->onPopulate = [arrow, uid](TObject*) { fillCharacters(*arrow, uid()); };
  arrow->onmenu = [arrow, chosen](TObject*) { chosen(static_cast<int>(arrow->id())); };
  return arrow;
}

// the close cross at the top right of a row or the editor
TRect crossBox(int width, int size) { return TRect{width - size, 1, width - 1, size}; }

void drawCross(TCanvas& canvas, const TRect& box, bool hit) {
  canvas.pen.color = hit ? 255 : 180;
  canvas.pen.width = hit ? 2 : 1;
  canvas.moveTo(box.left + 2, box.top + 2);
  canvas.lineTo(box.right - 2, box.bottom - 2);
  canvas.moveTo(box.right - 2, box.top + 2);
  canvas.lineTo(box.left + 2, box.bottom - 2);
  // The rows draw their dotted bottom line with this same pen straight afterwards, so the width of
  // 2 used for a hit cross must not stay behind.
  canvas.pen.width = 1;
}

// the pointer over a close cross: hand cursor and its hint
void trackCross(TQVcontrol& control, int& hit, bool over, const std::string& hint) {
  // Mouse moves arrive in numbers; nothing is done until the pointer crosses the edge of the box,
  // which saves a repaint for each move. `hit` is also what the click handlers test, so a click
  // counts as a close when the last move left it at 1.
  if ((hit == 1) == over) return;
  hit = over ? 1 : 0;
  control.setCursor(over ? crHandPoint : crDefault);
  control.hint = over ? hint : std::string();
  control.showHint = over;
  control.invalidate();
}

// the small wait window for as long as a compartment is written back
struct WaitWhile {
  explicit WaitWhile(TWinControl* owner) { simpleWait(owner); }
  ~WaitWhile() { simpleFree(); }
  // A copy would run simpleFree a second time for a single simpleWait, so copying is ruled out.
  // The destructor closes the window on every way out of the scope, an exception included.
  WaitWhile(const WaitWhile&) = delete;
  WaitWhile& operator=(const WaitWhile&) = delete;
};

// A uid of 0 or less, or one that is no longer among the profiles, gives "default". If the species
// has a default character named X the result is "default (X)".
std::string characterName(int uid, int species) {
  if (uid > 0 && profiles) {
    int i = profiles->find(uid);
    if (i >= 0) return profiles->getItem(i)->name;
  }
  std::string d = "default";
  // the species' default character, the first one when the alias names none
  if (profiles)
    if (TtreeProfile* p = profiles->getDefault(species)) d += " (" + p->name + ")";
  return d;
}

// the species of one kind: the mixture, the recent species, then all
void fillSpecies(TStringList& list, bool broadleaf) {
  // The result has up to three parts: the marked mixture, the marked recent species, then all
  // species unmarked. A recent species therefore appears twice, once with "#" and once without,
  // both under the same code.
  list.clear();
  const int mixture = broadleaf ? speciesMixedBroadleaves : speciesMixedConifers;
  Tos::addListID(list, broadleaf ? "#Mixed broadleaf" : "#Mixed conifer", mixture);
  auto& tm = treeManager();
  TStringList& recent = tm.recent();
  for (int i = 0; i < recent.count(); ++i) {
    int code = Tos::ListID(recent, i);
    // The mixture of this kind is already the first item and the other mixture belongs to the
    // other kind, so both are passed over here.
    if (code == speciesMixedBroadleaves || code == speciesMixedConifers) continue;
    // The kind is judged from the alternate code, not from the code itself; the list of all
    // species below is filtered by the same test so that the two parts agree.
    if (isBroadLeaf(tm.AlternateCode(code)) != broadleaf) continue;
    Tos::addListID(list, "#" + recent[i], code);
  }
  TStringList& all = tm.species();
  for (int i = 0; i < all.count(); ++i) {
    int code = Tos::ListID(all, i);
    if (isBroadLeaf(tm.AlternateCode(code)) != broadleaf) continue;
    Tos::addListID(list, all[i], code);
  }
}

// The species list of a row: the mixture and the recent species, marked by a leading "#",
// are drawn without it, on a light background while the list is open, with a grey dotted
// line above the first item after them. The row's `lastWasRecent` carries, from one item
// drawn to the next, whether the item just drawn was a marked one.
class TspeciesBox : public TcomboBox {
public:
  // Only a reference to the row's flag is kept, so the row has to outlive this box. The row
  // destructors see to that by clearing their children in the body, before the row's own members
  // go.
  TspeciesBox(TWinControl* aowner, bool& lastWasRecent) : TcomboBox(aowner), lastWasRecent_(lastWasRecent) {}
  void drawItem(TCanvas& c, int index, const TRect& rect, bool selected, bool inList) override {
    // The base class draws the item first, with its "#". A marked item is then painted over and
    // its text drawn again from the second character on.
    TcomboBox::drawItem(c, index, rect, selected, inList);
    // A negative index means the closed part of the box, whose text is not taken from the list.
    const std::string text = index < 0 ? gettext() : items()[index];
    const bool marked = !text.empty() && text[0] == '#';
    if (marked) {
      // For a selected item or a disabled box the brush colour is left as it was after the base
      // drawing, so that the selection and the disabled look are kept.
      if (!selected && fenabled) c.brush.color = inList ? recentBack : clWhite;
      c.brush.style = TBrushStyle::bsSolid;
      c.fillRect(rect);
      c.setBkMode(TRANSPARENT);
      c.textOut(rect.left + gp(4), rect.top + (rect.bottom - rect.top - c.textHeight("X")) / 2, text.substr(1));
    }
    if (!inList || index < 0) return;
    // the first item of the open list starts from the one above it, which may be out of view
    if (index == topIndex()) {
      // Index 0 has nothing above it, which counts as unmarked, so no line is drawn over the first
      // item of the list.
      const std::string before = index > 0 ? items()[index - 1] : std::string();
      lastWasRecent_ = !before.empty() && before[0] == '#';
    }
    // With the items "#A", "#B", "C", "D" the line is drawn above C: B left the flag true and C is
    // unmarked. C then sets it to false, so D gets none. This relies on the items being drawn from
    // top to bottom.
    if (!marked && lastWasRecent_)
      for (int x = rect.left; x < rect.right; x += 2) c.setPixel(x, rect.top, 8421504);
    lastWasRecent_ = marked;
  }

private:
  bool& lastWasRecent_;
};

// The codes go along with the texts, since the rows select with setselid and read the choice back
// with itemId, both by code and not by position.
void copyInto(TcomboBox& box, const TStringList& list) {
  box.clear();
  for (int i = 0; i < list.count(); ++i) box.add(list[i], Tos::ListID(list, i));
}
}  // namespace

// ---------------------------------------------------------------- TcharacterEdit

TcharacterEdit::TcharacterEdit(TWinControl* aowner) : TsideAutoPopOut(aowner) {
  auto& keep = kids_;
  setBounds(0, 0, gp(400), gp(174));
  colour = dlgColour;
  propBox = child<TcomboBox>(this, keep);
  // The ids 0 and 1 are the values stored in `propogation`; propagationChosen writes the chosen id
  // there unchanged.
  propBox->add("natural regeneration", 0);
  propBox->add("plantation", 1);
  underBox = child<TpercentBox>(this, keep);
  openEdit = child<TpercentBox>(this, keep);
  grainBox = child<TsliderLite2>(this, keep);
  grainBox->caption = "open ground granularity";
  grainBox->min = 0;
  grainBox->max = 4;
  grainBox->step = 1;
  grainBox->decplaces = 0;
  grainBox->minCaption = "coarse";
  grainBox->maxCaption = "fine";
  regrowthBox = child<TpercentBox>(this, keep);
  // `y` runs down the form, each row adding its step before it is placed. Unscaled, the rows start
  // at 24, 56, 88, 108 and 148, and the last ends at 168 within a height of 174. The captions in
  // paint take their positions from these controls and move with them.
  int y = gp(24);
  propBox->setBounds(gp(180), y, gp(200), gp(22));
  underBox->setBounds(gp(180), y += gp(32), gp(200), gp(20));
  openEdit->setBounds(gp(180), y += gp(32), gp(200), gp(20));
  grainBox->setBounds(gp(180), y += gp(20), gp(200), gp(36));
  regrowthBox->setBounds(gp(180), y += gp(40), gp(200), gp(20));
  propBox->onClick = [this](TObject*) { propagationChosen(propBox->itemId()); };
  grainBox->onChange = [this](TObject*) { grainChosen(grainBox->valuei()); };
  underBox->onClick = [this](TObject*) { undergrowthChosen(underBox->percent()); };
  openEdit->onClick = [this](TObject*) { openChosen(openEdit->percent()); };
  regrowthBox->onClick = [this](TObject*) { regrowthChosen(regrowthBox->percent()); };
}

TcharacterEdit::~TcharacterEdit() {
  // hidden first while the children still exist: the pointer hook is given back
  hide();
  onHide2 = nullptr;
  kids_.clear();
}

// Loads the controls from the character, which is edited in place and not owned here. With null
// the controls keep their old contents, and since the handlers below use fc without a test, the
// editor must not be open for input in that state.
void TcharacterEdit::setC(Tcharacter* c) {
  fc = c;
  if (!fc) return;
  // Any value other than 0 is shown as plantation. The stored value stays as it is until the user
  // makes a choice.
  propBox->setselid(fc->propogation == 0 ? 0 : 1);
  underBox->setPercent(fc->undergrowth);
  openEdit->setPercent(fc->fpercent);
  grainBox->setValue(fc->grainClamped());
  // The height is stored as a fraction and shown in percent: 0.35 appears as 35, and
  // regrowthChosen divides by 100 on the way back.
  regrowthBox->setPercent(roundEven(fc->regrowthHt * 100));
  enableOpenControls();
}

void TcharacterEdit::enableOpenControls() {
  // Grain and regrowth describe the open ground, so with a share of 0 there is nothing for them to
  // act on and both are disabled. Called after loading and after each change of the share.
  const bool open = fc->fpercent > 0;
  grainBox->setenable(open);
  regrowthBox->setEnabled(open);
}

void TcharacterEdit::markChanged() {
  // Passes the change to the compartment editor, which commits it. Without one the new value just
  // stays in the character.
  if (ce) ce->markChanged();
}

void TcharacterEdit::propagationChosen(int value) {
  fc->propogation = value;
  markChanged();
}

void TcharacterEdit::undergrowthChosen(int percent) {
  fc->undergrowth = percent;
  markChanged();
}

void TcharacterEdit::openChosen(int percent) {
  fc->setPercent(percent);
  // built again from the new share when next needed
  fc->discardMask();
  enableOpenControls();
  markChanged();
}

void TcharacterEdit::grainChosen(int value) {
  fc->grain = value;
  // The mask depends on the grain as it does on the open share; one that was kept would still show
  // the old grain.
  fc->discardMask();
  markChanged();
}

void TcharacterEdit::regrowthChosen(int percent) {
  fc->regrowthHt = percent / 100.0;
  markChanged();
}

void TcharacterEdit::paint(TCanvas& canvas) {
  TQVcontrol::paint(canvas);
  canvas.brush.color = colour;
  canvas.fillRect(TRect{0, 0, width(), height()});
  canvas.brush.color = 8421504;
  canvas.frameRect(TRect{0, 0, width(), height()});
  canvas.brush.style = TBrushStyle::bsClear;
  canvas.font.styles = fsBold;
  canvas.font.setSize(10);
  canvas.textOut(gp(8), gp(4), "woodland character");
  canvas.font.styles = 0;
  canvas.font.setSize(9);
  canvas.textOut(gp(8), propBox->top() + gp(3), "propagation");
  canvas.textOut(gp(8), underBox->top() + gp(3), "undergrowth");
  canvas.textOut(gp(8), openEdit->top() + gp(3), "open ground");
  canvas.textOut(gp(8), regrowthBox->top() - gp(6), "height of regrowth (if any)");
  canvas.textOut(gp(8), regrowthBox->top() + gp(8), "in the open ground");
  // The brush was set clear so that the captions leave the background alone. It is made solid
  // again for whatever is drawn next on this canvas.
  canvas.brush.style = TBrushStyle::bsSolid;
}

// ---------------------------------------------------------------- TstaticItem

TstaticItem::TstaticItem(TWinControl* aowner, Tcompartment* compartment) : TQVcontrol(aowner), c(compartment) {
  colour = rowBack;
  onMouseMove = [this](TWinControl*, uint32_t, int x, int y) { doMouseMove(x, y); };
  onMouseLeave = [this](TWinControl*) { trackCross(*this, hit, false, ""); };
  onClick = [this](TWinControl*) {
    if (hit == 1) closeHit();
  };
  onResize = [this](TWinControl*) {
    closeBox = crossBox(width(), gp(16));
    // The arrow exists only after setCr has built it, and then only when there is a choice of
    // characters, while resizing can happen before that.
    if (profileArrow) profileArrow->setBounds(width() - gp(24), gp(79), gp(16), gp(16));
  };
  closeBox = crossBox(width(), gp(16));
}

void TstaticItem::doMouseMove(int x, int y) {
  trackCross(*this, hit, closeBox.contains(x, y), "delete this component");
}

TstaticItem::~TstaticItem() { kids_.clear(); }

bool TstaticItem::isOpenRow() const {
  return fcr && (fcr->rawcode == speciesOpenGround || fcr->rawcode == speciesClearFelled);
}

// Builds the controls that suit the component and sets the row's height. To be called once for a
// row: each call adds another set of controls to kids_, which is why the compartment editor makes
// new rows instead of loading old ones again.
void TstaticItem::setCr(TcomponentRec* component) {
  fcr = component;
  if (!fcr) return;
  auto& keep = kids_;
  if (isOpenRow()) {
    // Open land and clear felled ground have no species, height or spacing to edit, so such a row
    // gets no controls and stays at one line.
    setBounds(left(), top(), width(), gp(27));
    return;
  }
  // Used for the spacing shown when the component has no stocking of its own: first the woodland's
  // setting, and 3000 stems if there are no settings. The component itself is not altered by this.
  const int defaultStems = c && c->woodland && c->woodland->staticData ? c->woodland->staticData->defaultStems : 3000;
  const double stems = fcr->stemsPerHectare > 0 ? fcr->stemsPerHectare : defaultStems;
  // no stocking anywhere (settings of 0 stems) has no spacing: 0, not an infinite one
  spacing = stems > 0 ? std::sqrt(10000.0 / stems) : 0;
  wantBroadleaf = isBroadLeaf(fcr->alternateCode);
  wantConifer = !wantBroadleaf;
  // Made with plain new because child() can pass nothing but the owner, and this box also needs
  // the row's flag. The next line hands it to the row's children, which free it.
  speciesBox = new TspeciesBox(this, lastWasRecent);
  keep.emplace_back(speciesBox);
  speciesBox->setBounds(gp(70), gp(4), gp(170), gp(22));
  TStringList list;
  doPopulate(list);
  copyInto(*speciesBox, list);
  speciesBox->setselid(fcr->rawcode);
  speciesBox->onClick = [this](TObject*) { speciesChosen(speciesBox->itemId()); };
  heightEdit = child<Tedit>(this, keep);
  heightEdit->numeric = 2;
  heightEdit->setBounds(gp(70), gp(30), gp(60), gp(22));
  heightEdit->settext(Tos::DoubleToStrUK(1, fcr->height));
  // Attached after the text has been set, so that filling the box cannot be taken for typing by
  // the user.
  heightEdit->onChange = [this](TObject*) { heightTyped(heightEdit->gettext()); };
  heightEdit->onReturn = [this](TObject*) {
    if (ce) ce->typingEnded();
  };
  spaceEdit = child<Tedit>(this, keep);
  spaceEdit->numeric = 2;
  spaceEdit->setBounds(gp(70), gp(56), gp(60), gp(22));
  spaceEdit->settext(Tos::DoubleToStrUK(1, spacing));
  spaceEdit->onChange = [this](TObject*) { spacingTyped(spaceEdit->gettext()); };
  spaceEdit->onReturn = [this](TObject*) {
    if (ce) ce->typingEnded();
  };
  // Room for three lines of controls. The character line needs 18 more and is left out altogether
  // when there are fewer than two characters.
  int h = gp(82);
  if (offersCharacters()) {
    profileArrow = characterArrow(
        this, keep, [this] { return fcr ? fcr->profileUid : 0; }, [this](int uid) { profileChosen(uid); });
    h = gp(100);
  }
  setBounds(left(), top(), width(), h);
}

void TstaticItem::doPopulate(TStringList& list) { fillSpecies(list, wantBroadleaf); }

void TstaticItem::speciesChosen(int code) {
  fcr->setCode(code);
  if (ce) ce->markChanged();
}

void TstaticItem::heightTyped(const std::string& text) {
  double h = 0;
  // Half-typed text that is not a number leaves the last good height in place, and the compartment
  // is not marked as changed.
  if (!Tos::StrToDoubleUK(Tos::Trim(text), h)) return;
  fcr->height = h;
  if (ce) ce->markTyped();
}

void TstaticItem::spacingTyped(const std::string& text) {
  double s = 0;
  // Written as a negated comparison so that it also turns away a value that is not a number. Zero
  // and negative spacings are refused as well, since the next step divides by s.
  if (!Tos::StrToDoubleUK(Tos::Trim(text), s) || !(s > 0)) return;
  spacing = s;
  // A hectare is 100 metres square, so a row across it has 100 / s stems. A spacing of 2 gives 50
  // x 50 = 2500 stems, and 1.8 gives 3086 after rounding. This happens only when the box changes,
  // so merely showing a rounded spacing does not disturb the stored stocking.
  fcr->stemsPerHectare = roundEven((100 / s) * (100 / s));
  // The shares of all the components depend on their stockings, so a change to one row has to be
  // shared out again over the whole compartment.
  if (c) c->refreshPercents();
  if (ce) ce->markTyped();
}

void TstaticItem::profileChosen(int uid) {
  fcr->profileUid = uid;
  if (ce) ce->markChanged();
  // The name of the character is painted by the row itself and not by a child control, so the row
  // has to be drawn again to show the new one.
  invalidate();
}

void TstaticItem::closeHit() {
  if (!onDelete) return;
  // The handler of onDelete rebuilds the list and frees this row, which must not happen while the
  // row is still handling its own click; hence the delay. The row may also be gone before the time
  // is up, and alive_ expiring with it tells the callback to do nothing.
  std::weak_ptr<bool> alive = alive_;
  os->delay(50, [this, alive](TObject*) {
    if (!alive.expired() && onDelete) onDelete(this);
  });
}

void TstaticItem::paint(TCanvas& canvas) {
  TQVcontrol::paint(canvas);
  canvas.brush.color = rowBack;
  canvas.fillRect(TRect{0, 0, width(), height()});
  canvas.brush.style = TBrushStyle::bsClear;
  canvas.font.setSize(9);
  // False for a row with no component as well, so the caption may read fcr without another test.
  if (isOpenRow()) {
    canvas.textOut(gp(8), gp(6), fcr->rawcode == speciesOpenGround ? "open land" : "clear felled");
  } else if (fcr) {
    canvas.textOut(gp(8), gp(7), "species");
    canvas.textOut(gp(8), gp(33), "height");
    canvas.textOut(gp(136), gp(33), "metres");
    canvas.textOut(gp(8), gp(59), "spacing");
    canvas.textOut(gp(136), gp(59), "metres");
    if (profileArrow) canvas.textOut(gp(8), gp(80), "tree character: " + characterName(fcr->profileUid, fcr->rawcode));
  }
  drawCross(canvas, closeBox, hit == 1);
  canvas.pen.color = 0xFF0000;
  canvas.pen.style = TPenStyle::psDot;
  canvas.moveTo(0, height() - 1);
  canvas.lineTo(width(), height() - 1);
  canvas.pen.style = TPenStyle::psSolid;
  canvas.brush.style = TBrushStyle::bsSolid;
}

// ---------------------------------------------------------------- TeventItem

TeventItem::TeventItem(TWinControl* aowner, Tcompartment* compartment) : TQVcontrol(aowner), c(compartment) {
  // Only the year box is common to all kinds of event and is made here; setEv adds the rest once
  // the kind is known.
  auto& keep = kids_;
  setBounds(0, 0, gp(300), gp(60));
  yearBox = child<TcomboBox>(this, keep);
  yearBox->setBounds(gp(4), gp(4), gp(70), gp(22));
  yearBox->dropDownCount = 24;
  yearBox->onClick = [this](TObject*) { yearChosen(yearBox->itemId()); };
  onMouseMove = [this](TWinControl*, uint32_t, int x, int y) { doMouseMove(x, y); };
  onMouseLeave = [this](TWinControl*) { trackCross(*this, hit, false, ""); };
  onClick = [this](TWinControl*) {
    if (hit == 1) closeHit();
  };
  onResize = [this](TWinControl*) {
    closeBox = crossBox(width(), gp(16));
    if (profileArrow) profileArrow->setBounds(width() - gp(24), gp(75), gp(16), gp(16));
  };
  closeBox = crossBox(width(), gp(16));
}

void TeventItem::doMouseMove(int x, int y) {
  trackCross(*this, hit, closeBox.contains(x, y), "delete this event");
}

// The children are cleared here in the body because the species box refers to lastWasRecent, which
// must still exist while the box is freed.
TeventItem::~TeventItem() { kids_.clear(); }

void TeventItem::fillYears() {
  yearBox->clear();
  const int year = ev ? ev->year : 2020;
  // Single years start ten years before the event, or in 1970 if that is earlier, with bare
  // decades before them. For 2020 the list is 1900, 1910 to 1960, then 1970 to 2100; for 1950 it
  // is 1900 to 1930, then 1940 to 2100. The event's own year is therefore always in the list.
  const int first = std::min(year - 10, 1970);
  for (int decade = 1900; decade <= 1960; decade += 10)
    if (decade < first) yearBox->add(std::to_string(decade), decade);
  const int last = year > 2100 ? year + 10 : 2100;
  for (int y = first; y <= last; ++y) yearBox->add(std::to_string(y), y);
  yearBox->setselid(year);
}

void TeventItem::fillYields() {
  yieldBox->clear();
  int lo = 0, hi = 0;
  yieldclasses(ev->alternateCode, lo, hi);
  // Only even yield classes are offered: limits of 4 and 12 give 4, 6, 8, 10 and 12.
  for (int y = lo; y <= hi; ++y)
    if (y % 2 == 0) yieldBox->add(std::to_string(y), y);
  // A yield the list does not contain, because it is odd or outside the species' limits, is
  // replaced in the event itself, not just in the box, so that the record and the selection agree.
  if (ev->yield < lo || ev->yield > hi || ev->yield % 2 != 0) ev->yield = middleYield(ev->alternateCode);
  yieldBox->setselid(ev->yield);
}

// Builds the controls for the event's kind and sets the row's height. As with the component rows
// it is called once for a row. A name event has only the year box, and its new name is shown by
// paint.
void TeventItem::setEv(TeventRec* event) {
  ev = event;
  if (!ev) return;
  auto& keep = kids_;
  fillYears();
  int h = gp(60);
  switch (ev->event) {
    case evManage:
      manageBox = child<TcomboBox>(this, keep);
      manageBox->setBounds(gp(80), gp(30), gp(200), gp(22));
      // The management codes have gaps; those without a name are left out, and the id carries the
      // code, so a position in the box says nothing about it.
      for (int code = 1; code <= 99; ++code)
        if (!ForesterName(code).empty()) manageBox->add(ForesterName(code), code);
      manageBox->setselid(ev->management);
      manageBox->onClick = [this](TObject*) { managementChosen(manageBox->itemId()); };
      h = gp(56);
      break;
    case evClear:
      h = gp(28);
      // Raises lastFelled to the latest felling that has already happened, which backColour needs.
      // With a current year of 2030 and fellings in 1990, 2020 and 2040, the result is 2020
      // whatever the order of the rows, provided it started lower.
      if (c && c->currentYear >= ev->year && c->lastFelled < ev->year) c->lastFelled = ev->year;
      break;
    case evOpen: h = gp(28); break;
    case evPlanting: {
      speciesBox = new TspeciesBox(this, lastWasRecent);
      keep.emplace_back(speciesBox);
      speciesBox->setBounds(gp(80), gp(4), gp(170), gp(22));
      TStringList list;
      fillSpecies(list, isBroadLeaf(ev->alternateCode));
      copyInto(*speciesBox, list);
      speciesBox->setselid(ev->speciesCode);
      speciesBox->onClick = [this](TObject*) { speciesChosen(speciesBox->itemId()); };
      yieldBox = child<TcomboBox>(this, keep);
      yieldBox->setBounds(gp(4), gp(30), gp(50), gp(22));
      fillYields();
      yieldBox->onClick = [this](TObject*) { yieldChosen(yieldBox->itemId()); };
      percentEdit = child<Tedit>(this, keep);
      percentEdit->numeric = 1;
      percentEdit->setBounds(gp(4), gp(52), gp(50), gp(22));
      percentEdit->settext(std::to_string(ev->percent));
      percentEdit->onChange = [this](TObject*) { percentTyped(percentEdit->gettext()); };
      percentEdit->onReturn = [this](TObject*) {
        if (ce) ce->typingEnded();
      };
      h = gp(76);
      if (offersCharacters()) {
        profileArrow = characterArrow(
            this, keep, [this] { return ev ? ev->profileUid : 0; }, [this](int uid) { profileChosen(uid); });
        h = gp(94);
      }
      break;
    }
    default: break;
  }
  setBounds(left(), top(), width(), h);
}

void TeventItem::speciesChosen(int code) {
  ev->speciesCode = code;
  treeManager().addRecent(code);
  // The alternate code must be set before the two steps below, since both middleYield and
  // fillYields go by it. A yield chosen for the previous species is dropped in favour of the
  // middle one of the new species.
  ev->alternateCode = treeManager().AlternateCode(code);
  ev->yield = middleYield(ev->alternateCode);
  // Offers the yield classes of the new species in place of the old ones. The test is needed
  // because only planting rows have a yield box.
  if (yieldBox) fillYields();
  if (ce) ce->markChanged();
}

void TeventItem::yieldChosen(int yield) {
  ev->yield = yield;
  if (ce) ce->markChanged();
}

void TeventItem::yearChosen(int year) {
  ev->year = year;
  if (ce) ce->markChanged();
  if (onYearChange) {
    // The change of year sorts the events and rebuilds all rows, this one included, so it waits
    // until the year box has finished with the click. The event is passed along as a pointer,
    // which doChange matches against the compartment's events before it reads from it.
    TeventRec* e = ev;
    std::weak_ptr<bool> alive = alive_;
    os->delay(50, [this, e, alive](TObject*) {
      if (!alive.expired() && onYearChange) onYearChange(this, e);
    });
  }
}

void TeventItem::managementChosen(int code) {
  ev->management = code;
  if (ce) ce->markChanged();
}

void TeventItem::percentTyped(const std::string& text) {
  int32_t v = 0;
  // Text that is not a whole number leaves the last good percentage in the event.
  if (!Tos::StrToInt(Tos::Trim(text), v)) return;
  ev->percent = v;
  if (ce) ce->markTyped();
}

void TeventItem::profileChosen(int uid) {
  ev->profileUid = uid;
  if (ce) ce->markChanged();
  invalidate();
}

void TeventItem::closeHit() {
  if (!onDelete) return;
  std::weak_ptr<bool> alive = alive_;
  os->delay(50, [this, alive](TObject*) {
    if (!alive.expired() && onDelete) onDelete(this);
  });
}

// With a current year of 2030 and a last felling in 2000, an event of 2040 gets the plain
// background, the felling of 2000 its own colour, a planting of 2001 the colour for the present
// crop, and one of 1960 the grey of earlier crops. A planting dated 2000 also counts as earlier,
// as the year must be later than the felling.
TColor TeventItem::backColour() const {
  if (!ev || !c || ev->year > c->currentYear) return rowBack;
  if (ev->event == evClear && ev->year == c->lastFelled) return clearFellBack;
  if (ev->year > c->lastFelled) return afterFellBack;
  return earlierBack;
}

void TeventItem::paint(TCanvas& canvas) {
  TQVcontrol::paint(canvas);
  canvas.brush.color = backColour();
  canvas.fillRect(TRect{0, 0, width(), height()});
  canvas.brush.style = TBrushStyle::bsClear;
  canvas.font.setSize(9);
  const int x = yearBox->left() + yearBox->width() + gp(6);
  if (ev) {
    switch (ev->event) {
      case evName: canvas.textOut(x, gp(7), "renamed \"" + ev->name + "\""); break;
      case evManage: canvas.textOut(x, gp(7), "management changed"); break;
      case evClear: canvas.textOut(x, gp(7), "clear felled"); break;
      case evOpen: canvas.textOut(x, gp(7), "open ground"); break;
      case evPlanting:
        canvas.textOut(gp(58), gp(33), "yield class");
        canvas.textOut(gp(58), gp(55), "% of full density planting");
        if (profileArrow)
          canvas.textOut(gp(4), gp(76), "tree character: " + characterName(ev->profileUid, ev->speciesCode));
        break;
      default: break;
    }
  }
  drawCross(canvas, closeBox, hit == 1);
  canvas.pen.color = 0xFF0000;
  canvas.pen.style = TPenStyle::psDot;
  canvas.moveTo(0, height() - 1);
  canvas.lineTo(width(), height() - 1);
  canvas.pen.style = TPenStyle::psSolid;
  canvas.brush.style = TBrushStyle::bsSolid;
}

// ---------------------------------------------------------------- TcompartmentEdit

TcompartmentEdit::TcompartmentEdit(TWinControl* aowner) : TQVcontrol(aowner) {
  auto& keep = kids_;
  colour = editorBack;
  scroll = child<TVscrollControl2>(this, keep);
  scroll->alwaysShowScroll = false;   // the bar only when the rows do not fit
  // The rows are created on this panel so that they scroll, but they are not in kids_: the editor
  // owns them through `event` and `stat` and deletes them itself.
  panel = scroll->panel();
  characterEdit = child<TcharacterEdit>(this, keep);
  characterEdit->ce = this;
  menu = child<Tsidemenu>(this, keep);
  // resting on the button opens the character editor beside it, as a click does
  menu->add("woodland character", 1)->onPopulate = [this](TObject*) { showCharacter(); };
  menu->add("add event", 2)->onPopulate = [this](TObject* s) { doPopulate(s); };
  menu->add("delete this subcompartment", 3);
  menu->onClick = [this](TObject* s) { doMenuClick(s); };
  edit = child<Tedit>(this, keep);
  edit->onChange = [this](TObject*) { nameTyped(edit->gettext()); };
  edit->onReturn = [this](TObject*) { typingEnded(); };
  fellBox = child<TcomboBox>(this, keep);
  ageBox = child<TcomboBox>(this, keep);
  fillCodeBoxes();
  fellBox->onClick = [this](TObject*) { fellingChosen(fellBox->itemId()); };
  ageBox->onClick = [this](TObject*) { ageChosen(ageBox->itemId()); };
  onMouseMove = [this](TWinControl*, uint32_t, int x, int y) { doMouseMove(x, y); };
  onMouseLeave = [this](TWinControl*) { trackCross(*this, hit, false, ""); };
  onClick = [this](TWinControl*) {
    if (hit == 1) closeHit();
  };
  onResize = [this](TWinControl*) { doResize(); };
  closeBox = crossBox(width(), gp(16));
  hide();
}

TcompartmentEdit::~TcompartmentEdit() {
  // Taken off first, so that a resize during the teardown cannot reach doResize, which goes
  // through the rows and child controls being freed.
  onResize = nullptr;
  // The rows go before kids_, because they sit on the panel of the scroll control, which is freed
  // with kids_.
  for (TeventItem* r : event) delete r;
  for (TstaticItem* r : stat) delete r;
  kids_.clear();
}

void TcompartmentEdit::fillCodeBoxes() {
  fellBox->add("0 - unassigned", 0);
  for (int phase = 1; phase <= 32; ++phase) {
    std::string name = defFellingName(phase);
    // Phases without a name are left out, so the position in the box may differ from the phase
    // number; the id holds the phase.
    if (!name.empty()) fellBox->add(std::to_string(phase) + " - " + name, phase);
  }
  for (int age : {0, 1, 2, 5, 10, 15, 20, 25, 30, 40, 50, 75, 100}) ageBox->add(std::to_string(age), age);
}

void TcompartmentEdit::markChanged() {
  changed = true;
  // This commit also covers any value still being typed. With the flag down, a later typingEnded
  // does not commit the same value a second time.
  typing = false;
  if (!woodland) return;
  woodland->changed = true;
  // each completed change of the compartment is journalled and written through at once; one
  // that could not be stored (a full disk) is taken back off the editor and the map
  if (fc && !woodland->commitCompartment(*fc)) takeBackLater(fc, fc->gob ? fc->gob->uid : 0);
}

void TcompartmentEdit::takeBackLater(Tcompartment* c, uint32_t uid) {
  // The polygon holds what was stored; the compartment's records are read again from it.
  // The editor's rows point into those records and the control that made the change may
  // still be running, so that waits until control is back in the loop with no dialog open.
  std::weak_ptr<bool> alive = alive_;
  os->delay(1, [this, alive, c, uid](TObject*) {
    // By now the editor may have been freed, or may show no compartment. In either case there are
    // no rows to put right.
    if (alive.expired() || !fc || !woodland) return;
    if (Application.modalForm()) {
      takeBackLater(c, uid);
      return;
    }
    if (fc != c) {
      // another compartment is shown: the one changed is found again by its polygon
      TgobArray* list = woodland->fg;
      // Here `c` is no longer touched, as it may have been freed in the meantime; the uid, taken
      // when the change was made, is enough to find the polygon and its compartment, if they still
      // exist.
      const int i = list ? list->IndexOf(static_cast<int64_t>(uid)) : -1;
      if (Tcompartment* other = i >= 0 ? woodland->compartmentOf(list->getItem(i)) : nullptr) other->loadFromGob();
      if (onNeedRedrawLive) onNeedRedrawLive(this);
      return;
    }
    // The order matters. With fc null, setC sees no earlier compartment and commits nothing; with
    // `changed` down, clear asks for no redraw; and clear removes the rows before loadFromGob
    // replaces the records they point to.
    fc = nullptr;
    changed = false;
    clear();
    c->loadFromGob();
    setC(c);
    if (onNeedRedrawLive) onNeedRedrawLive(this);
  });
}

// A value being typed is taken at each keystroke, so that the compartment shows it at once;
// it is one completed change when the typing ends (Return, or the box losing the focus) or
// another compartment is chosen, and only then journalled and written through.
void TcompartmentEdit::markTyped() {
  changed = true;
  typing = true;
  if (woodland) woodland->changed = true;
}

void TcompartmentEdit::takeRebuilt(Tcompartment* compartment) {
  // Forgotten before setC runs, since the old compartment may no longer exist and setC would
  // otherwise end its typing and commit it. The two flags belong to the old one and go with it.
  fc = nullptr;
  typing = false;
  changed = false;
  setC(compartment);
}

void TcompartmentEdit::typingEnded() {
  // Return followed by the loss of focus calls this twice; markChanged lowers the flag, so the
  // second call does nothing.
  if (typing) markChanged();
}

// Frees the rows of the compartment shown so far and leaves `changed` false on every path. The
// callers that rebuild the rows after an edit and want the flag kept set it again afterwards.
void TcompartmentEdit::clear() {
  try {
    if (!woodland || woodland->isTemporal()) changed = false;
    else if (changed && onNeedRedrawLive) onNeedRedrawLive(this);
    for (TeventItem* r : event) delete r;
    for (TstaticItem* r : stat) delete r;
    event.clear();
    stat.clear();
  } catch (const std::exception& e) {
    log("clear " + std::string(e.what()));
  }
  changed = false;
}

void TcompartmentEdit::setC(Tcompartment* compartment) {
  // Must come before fc is replaced, because markChanged commits whatever fc points to; later, the
  // typed value would be lost and the new compartment committed in its stead.
  if (fc && fc != compartment) typingEnded();
  typing = false;
  // Every change was journalled and written through when it was made (a value being typed
  // just above): nothing is written back here. A write-back would put back, unjournalled,
  // what an undo since then took away, through a compartment the undo may have freed.
  if (fc && fc != compartment && changed) {
    WaitWhile spinner(this);
    if (onNeedRedrawLive) onNeedRedrawLive(this);
  }
  fc = compartment;
  // `woodland` is still that of the compartment being left, which is the one whose changes clear
  // may have to get redrawn. It is replaced further down.
  clear();
  // with no compartment shown the editor holds no woodland either: the woodland it showed may
  // be freed (a project closed or replaced) before the next compartment comes
  if (!fc) woodland = nullptr;
  // the character pop-out goes with its compartment: left open, it would go on editing the
  // character of a compartment no longer shown, or of one just deleted and freed
  if (!fc && characterEdit->visible()) characterEdit->hide();
  if (fc) {
    characterEdit->setC(fc->character.get());
    woodland = fc->woodland;
    const bool temporal = woodland && woodland->isTemporal();
    menu->find(2)->setCaption(temporal ? "add event" : "add component");
    edit->settext(fc->name);
    TWinControl* inner = panel;
    if (!temporal) {
      // A compartment without components is given open ground, so the list has at least one row.
      // This is also what appears after the last component has been deleted.
      if (fc->getCount() == 0) fc->addComponent(speciesOpenGround);
      for (int i = 0; i < fc->getCount(); ++i) {
        auto* row = new TstaticItem(inner, fc);
        row->ce = this;
        row->onDelete = [this](TObject* s) { doDelete(static_cast<TstaticItem*>(s)); };
        row->onNeedRedrawLive = onNeedRedrawLive;
        row->setCr(fc->getComp(i));
        stat.push_back(row);
      }
    } else {
      // Built from the last event to the first, so the last one stands at the top of the list.
      for (int i = fc->eventCount() - 1; i >= 0; --i) {
        auto* row = new TeventItem(inner, fc);
        row->ce = this;
        row->onYearChange = [this](TeventItem*, TeventRec* e) { doChange(e); };
        row->onDelete = [this](TObject* s) { doDelete(static_cast<TeventItem*>(s)); };
        row->setEv(fc->getEvent(i));
        event.push_back(row);
      }
    }
    fellBox->setVisible(!temporal);
    ageBox->setVisible(!temporal);
    if (!temporal) {
      int i = Tos::ListIndexOfID(fellBox->items(), fc->fellingPhase);
      // A phase the box does not list is shown as "0 - unassigned", the first entry; the
      // compartment keeps its own value until another is chosen.
      fellBox->setIndex(i < 0 ? 0 : i);
      ageBox->setselid(fc->staticAge);
      // An age that is not in the list, 37 for instance, leaves the box empty instead of showing
      // some other age.
      if (Tos::ListIndexOfID(ageBox->items(), fc->staticAge) < 0) ageBox->setIndex(-1);
    }
  }
  doResize();
  setVisible(fc != nullptr);
}

std::vector<std::pair<std::string, int>> TcompartmentEdit::addEntries() const {
  if (woodland && woodland->isTemporal())
    return {{"planting", 3}, {"clear fell", 2}, {"open land", 1}, {"name change", 5}, {"management change", 6}};
  // These ids are not free to change: doClick takes 11 from them to index its table of species
  // codes, and treats 13 and above as plantings.
  return {{"broadleaf planting", 13}, {"conifer planting", 14}, {"clear fell", 12}, {"open land", 11}};
}

void TcompartmentEdit::doPopulate(TObject* sender) {
  auto* item = dynamic_cast<Tsidemenuitem*>(sender);
  if (!item) return;
  // Filled afresh each time the entry opens, since the compartment shown may since have come from
  // a woodland of the other kind.
  item->menu->clear();
  for (const auto& [caption, id] : addEntries()) item->menu->add(caption, id);
}

void TcompartmentEdit::doMenuClick(TObject*) {
  // a button stays unselected: each click acts again
  const intptr_t id = menu->id();
  // The ids overlap: 2 is the "add event" button but also the "clear fell" entry inside its menu.
  // Whether a menu entry is selected tells the two apart, and entries go to doClick.
  const bool entry = menu->selectedMenuItem() != nullptr;
  menu->clearSel();
  if (entry) {
    doClick(static_cast<int>(id));
    return;
  }
  switch (id) {
    case 1: showCharacter(); break;
    case 2:
      if (Tsidemenuitem* item = menu->find(2)) item->ForceOpen();
      break;
    case 3:
      // asked once the click has been handled, outside the button's own input
      os->delay(50, [this](TObject*) { deleteCompartment(); });
      break;
    default: break;
  }
}

void TcompartmentEdit::showCharacter() {
  Tsidemenuitem* item = menu->find(1);
  if (!item || !fc || characterEdit->visible()) return;
  characterEdit->setC(fc->character.get());
  // The button's right edge is turned into screen coordinates and then into those of the pop-out's
  // parent, because setBounds works relative to the parent. Without a parent the screen position
  // is used directly.
  TPoint s = item->clientToScreen(TPoint{item->width() - 1, 0});
  TPoint p = characterEdit->parent() ? characterEdit->parent()->screenToClient(s) : s;
  characterEdit->setBounds(p.x, p.y, characterEdit->width(), characterEdit->height());
  characterEdit->ownerWindow = item;
  characterEdit->smi = item;
  characterEdit->show();
}

void TcompartmentEdit::doClick(int id) {
  // an "add" entry arrives about 100 ms after its click (the quick menu and the side menu each
  // hand it on after 50 ms): a compartment let go in between (the close cross, another
  // selection) has taken the woodland with it, and there is nothing to add to
  if (!fc || !woodland) return;
  if (!woodland->isTemporal()) {
    if (id == 11 || id == 12) {
      // Open land and clear fell stand for the whole compartment, so they replace every component.
      // A planting is added to those present, except that a single open or clear felled component
      // gives way to it.
      fc->a.clear();
    } else if (fc->getCount() == 1 &&
               (fc->getComp(0)->rawcode == speciesOpenGround || fc->getComp(0)->rawcode == speciesClearFelled)) {
      fc->deleteComponent(0);
    }
    const int codes[] = {speciesOpenGround, speciesClearFelled, speciesMixedBroadleaves, speciesMixedConifers};
    // The table follows the order of the ids: "broadleaf planting", 13, gives index 2 and so the
    // mixed broadleaves.
    TcomponentRec& k = fc->addComponent(codes[id - 11]);
    // Only plantings start with a stocking and a height; for open land and clear felled ground the
    // two have no meaning.
    if (id >= 13 && woodland->staticData) {
      k.stemsPerHectare = woodland->staticData->defaultStems;
      k.height = woodland->staticData->defaultHt;
    }
    // into the polygon by markChanged, which journals the change
    fc->refreshPercents();
  } else {
    auto ev = std::make_unique<TeventRec>();
    // The new event takes the year of the last one in the list, so appending it keeps the years in
    // order. The user then sets the right year in the row.
    ev->year = fc->eventCount() > 0 ? fc->getEvent(fc->eventCount() - 1)->year : 2020;
    switch (id) {
      case 1: ev->event = evOpen; break;
      case 2: ev->event = evClear; break;
      case 3: ev->event = evPlanting; break;
      case 5: ev->event = evName; break;
      case 6: ev->event = evManage; break;
      // An unknown id ends here before anything is added, and the unfinished event is freed with
      // its pointer.
      default: return;
    }
    // Made before the move in the next line, since after it `ev` is empty and its year can no
    // longer be read. The key is the year as text, and doChange keeps it so.
    std::string key = std::to_string(ev->year);
    fc->events.emplace_back(key, std::move(ev));
  }
  markChanged();
  Tcompartment* c = fc;
  fc = nullptr;   // shown again without writing back in between
  // setC goes through clear, which lowers `changed`; the value is carried across so that
  // rebuilding the rows does not hide that there was a change.
  const bool was = changed;
  setC(c);
  changed = was;
}

void TcompartmentEdit::fellingChosen(int phase) {
  fc->fellingPhase = phase;
  markChanged();
}

void TcompartmentEdit::ageChosen(int age) {
  fc->staticAge = age;
  markChanged();
}

void TcompartmentEdit::nameTyped(const std::string& text) {
  fc->name = text;
  markTyped();
}

void TcompartmentEdit::doChange(TeventRec* ev) {
  for (auto& item : fc->events)
    if (item.second.get() == ev) item.first = std::to_string(ev->year);
  fc->sortEvents();
  markChanged();
  Tcompartment* c = fc;
  fc = nullptr;
  setC(c);
  changed = true;
}

void TcompartmentEdit::doDelete(TWinControl* row) {
  if (auto* e = dynamic_cast<TeventItem*>(row)) {
    for (int i = 0; i < fc->eventCount(); ++i)
      if (fc->getEvent(i) == e->ev) {
        fc->deleteEvent(i);
        break;
      }
  } else if (auto* s = dynamic_cast<TstaticItem*>(row)) {
    // Found by address, since several components may have the same species. If it was the last
    // one, setC below puts open ground in its place.
    fc->deleteComponent(fc->IndexOfComponent(s->fcr));
    // the components left share the whole stocking again: their old shares would draw the
    // compartment's stripes and count its stems as though the deleted one were still there
    fc->refreshPercents();
  } else {
    return;
  }
  markChanged();
  Tcompartment* c = fc;
  // With fc null, setC takes this as a newly chosen compartment and goes straight to rebuilding
  // the rows, without the redraw and wait window meant for leaving another one.
  fc = nullptr;
  setC(c);
  changed = true;
}

bool TcompartmentEdit::deleteCompartment() {
  // asked 50 ms after the click: a compartment let go in between (the close cross, another
  // selection) is no longer this editor's to delete, and there is nothing to ask about
  if (!fc) return false;
  TPoint p{menu->screenx(), menu->screeny()};
  // A menu position of exactly 0, 0 is taken as no position at all; the question then appears at
  // the editor's left edge, where the menu begins.
  if (p.x == 0 && p.y == 0) p = clientToScreen(TPoint{0, gp(34)});
  if (!AreYouSure(p.x, p.y, "Do you really want to permanently delete this subcompartment")) return false;
  // Kept aside because setC(nullptr) forgets it. The editor lets go of the rows, the character
  // pop-out and the woodland first, since the handler of onDelete is free to destroy the
  // compartment.
  Tcompartment* c = fc;
  setC(nullptr);
  if (onClose) onClose(this);
  if (onDelete) onDelete(this, c);
  return true;
}

void TcompartmentEdit::closeHit() {
  // Also completes a value still being typed, so closing the editor does not lose it.
  setC(nullptr);
  if (onClose) onClose(this);
}

void TcompartmentEdit::doMouseMove(int x, int y) {
  trackCross(*this, hit, closeBox.contains(x, y), "de-select this compartment");
}

// Lays out from the top: the caption line, the menu, the felling code and age for a woodland
// without events, a strip for the heading, and the rows in what height remains. To be called after
// the rows or the width have changed.
void TcompartmentEdit::doResize() {
  const int w = width();
  closeBox = crossBox(w, gp(16));
  menu->setBounds(0, gp(34), w, menu->naturalHeight());
  int y = menu->top() + menu->height();
  // right of the caption "subcompartment" at size 11
  edit->setBounds(gp(150), gp(3), gp(60), gp(22));
  if (woodland && !woodland->isTemporal()) {
    fellBox->setBounds(gp(80), y + gp(2), w - gp(88), gp(20));
    ageBox->setBounds(gp(80), y + gp(28), gp(60), gp(20));
    y += gp(50);
  }
  // The strip in which paint writes "Components" or "Events", 15 above the top of the scroll
  // control.
  y += gp(16);
  scroll->setBounds(0, y, w, height() - y);
  auto stack = [&] {
    // Before its first layout the scroll control may report no inner width; the editor's full
    // width then serves for the first pass.
    const int inner = scroll->innerWidth() > 0 ? scroll->innerWidth() : w;
    int top = 0;
    // Only the width and position are set here; each row keeps the height that setCr or setEv gave
    // it. One of the two lists is empty, depending on the kind of woodland.
    for (TstaticItem* r : stat) {
      r->setBounds(0, top, inner, r->height());
      top += r->height();
    }
    for (TeventItem* r : event) {
      r->setBounds(0, top, inner, r->height());
      top += r->height();
    }
  };
  stack();
  // the bar came or went: the rows take the new width
  if (scroll->updateSize(0) || (!stat.empty() && stat[0]->width() != scroll->innerWidth()) ||
      (!event.empty() && event[0]->width() != scroll->innerWidth()))
    stack();
}

// Fits the area between the name box and the close cross, aligned right. At a width of 300 that is
// from 216 to 280, or 64 pixels. The size drops from 11 until the text fits but stops at 7, where
// a long text may still run to the left. The size found stays set in the canvas, and paint relies
// on it when it draws the text.
TRect TcompartmentEdit::areaTextBox(TCanvas& canvas, const std::string& text) {
  const int right = closeBox.left - gp(4);
  const int left = edit->left() + edit->width() + gp(6);
  int size = 11;
  canvas.font.setSize(size);
  while (size > 7 && canvas.textWidth(text) > right - left) canvas.font.setSize(--size);
  const TSize ext = canvas.textExtent(text);
  return TRect{right - ext.cx, gp(2), right, gp(2) + ext.cy};
}

void TcompartmentEdit::paint(TCanvas& canvas) {
  TQVcontrol::paint(canvas);
  canvas.brush.color = editorBack;
  // Filled only down to the scroll control, as the area below is drawn by that control and its
  // rows.
  canvas.fillRect(TRect{0, 0, width(), scroll->top()});
  canvas.brush.style = TBrushStyle::bsClear;
  if (woodland && !woodland->isTemporal()) {
    canvas.brush.style = TBrushStyle::bsSolid;
    canvas.brush.color = codeBandBack;
    // From 2 above the felling box to 48 below its top, this band covers the height of 50 that
    // doResize sets aside for the two boxes; the numbers have to change together.
    canvas.fillRect(TRect{0, fellBox->top() - gp(2), width(), fellBox->top() + gp(48)});
    canvas.brush.style = TBrushStyle::bsClear;
    canvas.font.setSize(9);
    canvas.textOut(gp(4), fellBox->top() + gp(2), "felling code");
    canvas.textOut(gp(4), ageBox->top() + gp(2), "age");
    canvas.textOut(ageBox->left() + ageBox->width() + gp(4), ageBox->top() + gp(2), "years");
  }
  drawCross(canvas, closeBox, hit == 1);
  canvas.font.setSize(11);
  canvas.textOut(gp(4), gp(2), "subcompartment");
  if (fc) {
    const std::string area = Tos::DoubleToStrUK(2, fc->hectares) + " hectares";
    const TRect box = areaTextBox(canvas, area);
    canvas.textOut(box.left, box.top, area);
    canvas.font.setSize(11);
  }
  canvas.font.setSize(9);
  canvas.font.styles = fsItalic;
  canvas.textOut(gp(4), scroll->top() - gp(15), woodland && !woodland->isTemporal() ? "Components" : "Events");
  canvas.font.styles = 0;
  canvas.pen.color = 0x808080;
  canvas.pen.style = TPenStyle::psDot;
  canvas.moveTo(0, scroll->top() - 1);
  canvas.lineTo(width(), scroll->top() - 1);
  canvas.pen.style = TPenStyle::psSolid;
  canvas.brush.style = TBrushStyle::bsSolid;
}
