// The object list: slots, ownership, events, bounds, copies and attached files.
#include "geometry/r_Geom.h"
#include "geometry/r_base_hits.h"
#include "geometry/r_base_trig.h"
#include "geometry/r_base_view.h"
#include "platform/p_strings.h"
#include "services/r_base_ini.h"
#include "services/r_Data.h"
#include "vector/r_Dra.h"

#include <algorithm>

namespace {

// whether the object counts for the list's box: its first part holds a point. A multipolygon
// keeps its points in its polygons, not in parts, so it counts when any ring holds one;
// otherwise a layer of multipolygons would have no box at all
bool hasPoint(const Tgob& g) {
  if (g.fobtype == obMultipolygon) {
    for (const TpolyXyValues& poly : g.polyxy)
      for (const Txyvalues& ring : poly)
        if (!ring.empty()) return true;
    return false;
  }
  return !g.xy.empty() && !g.xy[0].empty();
}

// a value as the object keeps it: quoted when it holds a comma
std::string stored(const std::string& v) {
  // Text without a comma, the empty string included, comes back as it came; a,b comes back as
  // "a,b" with the quotes.
  if (!v.empty() && v.find(',') != std::string::npos) return "\"" + v + "\"";
  return v;
}

}  // namespace

// The three lists exist from here on because clear() reaches through fhits and fileList without
// testing them; fini and fcolumns are made on first use.
TgobArray::TgobArray()
    : fhits(std::make_unique<ThitList>()),
      metadata(std::make_unique<TStringList>()),
      fileList(std::make_unique<TStringList>()) {}

TgobArray::~TgobArray() {
  // every stage runs whatever became of the one before; a failing one is logged by its marker
  auto stage = [this](const char* marker, auto&& run) {
    try {
      run();
    } catch (const std::exception&) {
      log(std::string("dra destroy: ") + marker);
    }
  };
  // clear() has to run first, since it still uses fhits and fileList, which the next stages
  // release.
  stage("a", [this] { clear(); });
  stage("b", [this] { fhits.reset(); });
  stage("c", [this] {
    // clear() may have stopped at an exception before it came to the file images, so they are
    // freed once more before their list goes.
    if (fileList) freeFileImages(*fileList);
    fileList.reset();
  });
  stage("d", [this] { metadata.reset(); });
  stage("e", [this] {
    // made_ holds the objects moved out of their slots by putInSlot, becomeView and
    // setlengthOfArray. clear() leaves it alone, so they are released here.
    a.clear();
    made_.clear();
  });
}

// Empties the list for reuse. The inner try lets the box, settings and columns be reset even when
// freeing the objects fails. The owned flag and made_ stay as they are: a view remains a view, and
// displaced objects stay alive.
void TgobArray::clear() {
  try {
    try {
      clearObjects();
    } catch (const std::exception&) {
      errmsg(this, "Tgobarray.clear objects");
    }
    x1 = y1 = x2 = y2 = 0;
    projectionDef.clear();
    version = 3.0;
    fhits->clear();
    freeFileImages(*fileList);
    if (fini) {
      // The name is copied out because fini is destroyed before its file is deleted.
      std::string name = fini->fname;
      // the settings are scratch: nothing of them is kept
      fini->changed = false;
      fini.reset();
      if (!name.empty()) os->deletefile(name);
    }
    fcolumns.reset();
  } catch (const std::exception&) {
    errmsg(this, "clear");
  }
}

// onChanged runs on every call with true, also when the flag was set already; resetting the flag
// is silent.
void TgobArray::setChanged(bool value) {
  fchanged = value;
  if (value && onChanged) onChanged(this);
}

TQVini& TgobArray::getIni() {
  if (!fini) {
    fini = std::make_unique<TQVini>(os->tempfilename("ini"));
  }
  return *fini;
}

// Asking is enough to create an empty set, so a non-null fcolumns does not mean that there are
// columns; hasColumns() tells the two apart. Once it returns true, fcolumns can be dereferenced.
Tcolumns& TgobArray::getColumns() {
  if (!fcolumns) fcolumns = std::make_unique<Tcolumns>();
  return *fcolumns;
}

bool TgobArray::hasColumns() const { return fcolumns && fcolumns->getcount() > 0; }

void TgobArray::inheritColumns(const TgobArray& source) {
  // Without columns in the source the own set is emptied, not dropped.
  if (source.fcolumns)
    getColumns().assign(*source.fcolumns);
  else
    getColumns().clear();
}

// ---------------------------------------------------------------------------------------------
// slots

void TgobArray::becomeView() {
  // The objects move to made_ while each slot keeps its plain pointer, so pointers handed out
  // earlier stay valid. From then on Delete and clearObjects free nothing.
  if (!owned) return;
  owned = false;
  for (Slot& s : a)
    if (s.own) made_.push_back(std::move(s.own));
}

// Puts g in an existing slot; the index is not checked. With take the list becomes responsible for
// g, through the slot when it owns its objects and through made_ when it is a view. Without take g
// is only referred to and its owner must keep it alive.
void TgobArray::putInSlot(int index, Tgob* g, bool take) {
  Slot& s = a[static_cast<size_t>(index)];
  // an object already there is left alive, as it may still be referred to
  if (s.own) made_.push_back(std::move(s.own));
  s.p = g;
  if (take) {
    if (owned)
      s.own.reset(g);
    else
      made_.emplace_back(g);
  }
}

// A slot can be empty until its object is asked for. The handler finds the wanted index in
// pendingIndex and fills the slot itself, which is why the slot is read again afterwards. The
// result is still null when there is no handler or it filled nothing; an index outside the slots
// throws.
Tgob* TgobArray::getItem(int index) {
  Tgob* g = a.at(static_cast<size_t>(index)).p;
  if (!g && onGetItem) {
    pendingIndex = index;
    onGetItem(this);
    g = a.at(static_cast<size_t>(index)).p;
  }
  return g;
}

// Objects cut off move to made_, so pointers to them stay valid: going from 5 slots to 3 parks the
// objects of slots 4 and 3. Growing adds empty slots for getItem to fill. No change is reported.
void TgobArray::setlengthOfArray(int n) {
  if (n < 0) n = 0;
  while (getcount() > n) {
    if (a.back().own) made_.push_back(std::move(a.back().own));
    a.pop_back();
  }
  a.resize(static_cast<size_t>(n));
}

namespace {
// The columns' defaults as values, kept from one call to the next: a reader adds thousands of
// objects in a row under the same columns. Compared value by value, so a change of columns
// is always seen.
const TgobValues& columnDefaults(Tcolumns& columns) {
  // Each thread has its own cache. The returned reference holds the values of the latest call on
  // that thread, so doAdd copies them at once.
  thread_local TStringList last;
  thread_local TgobValues values;
  const int n = columns.getcount();
  // The counts are compared first, so last[i] below cannot run past the end.
  bool same = last.count() == n;
  for (int i = 0; same && i < n; ++i) same = last[i] == columns.getitem(i)->Default;
  if (!same) {
    last.clear();
    for (int i = 0; i < n; ++i) last.add(columns.getitem(i)->Default);
    values.assign(last);
  }
  return values;
}
}  // namespace

// Creates an object in a slot: a negative index appends, a used slot is replaced, and an index
// past the end grows the list. With 3 slots, doAdd(5) makes 6 and leaves 3 and 4 empty. Neither
// onAdd nor the change event runs here; that is left to the callers.
Tgob* TgobArray::doAdd(int index) {
  if (index < 0) {
    index = getcount();
    a.emplace_back();
  } else if (index >= getcount()) {
    a.resize(static_cast<size_t>(index) + 1);
  }
  // Held by a unique_ptr until the slot takes it, so an exception while the default values are
  // copied does not leak it.
  auto made = std::make_unique<Tgob>();
  Tgob* g = made.get();
  g->uid = static_cast<uint32_t>(index);
  g->index = static_cast<uint32_t>(index);
  g->g = this;
  // the values copied at their exact count: a list grown value by value keeps spare room,
  // and a layer holds one list for each of its objects
  if (hasColumns()) g->fdataList = columnDefaults(*fcolumns);
  putInSlot(index, made.release(), true);
  return g;
}

int TgobArray::add() {
  Tgob* g = doAdd(-1);
  if (onAdd) onAdd(g);
  setChanged(true);
  return static_cast<int>(g->index);
}

int TgobArray::add(int index) {
  Tgob* g = doAdd(index);
  if (onAdd) onAdd(g);
  setChanged(true);
  return index;
}

int TgobArray::add(int32_t obType, const Txyvalues& xy) {
  Tgob* g = doAdd(-1);
  g->setType(obType);
  g->xy.push_back(xy);
  // The box is worked out before onAdd, so that the handler sees a finished object.
  theLineMan().bounds(g->x1, g->y1, g->x2, g->y2, g->xy);
  if (onAdd) onAdd(g);
  setChanged(true);
  return static_cast<int>(g->index);
}

int TgobArray::add(int index, int32_t obType, const TpolyXyValues& xy) {
  // The overload called below empties the vertices it is given, so it gets a copy and the caller's
  // stay whole.
  TpolyXyValues copy = xy;
  return add(index, obType, std::move(copy));
}

int TgobArray::add(int index, int32_t obType, TpolyXyValues&& xy) {
  Tgob* g = doAdd(index);
  g->setType(obType);
  g->xy = std::move(xy);
  theLineMan().bounds(g->x1, g->y1, g->x2, g->y2, g->xy);
  if (onAdd) onAdd(g);
  setChanged(true);
  return static_cast<int>(g->index);
}

int TgobArray::addPoint(double x, double y) {
  Tgob* g = doAdd(-1);
  g->setType(obPoint);
  g->xy.push_back(Txyvalues{{x, y}});
  // The box of a single point is the point itself, so no pass over the vertices is needed.
  g->x1 = g->x2 = x;
  g->y1 = g->y2 = y;
  if (onAdd) onAdd(g);
  setChanged(true);
  return static_cast<int>(g->index);
}

// Appends an object that someone else owns. The whole list turns into a view, and the object's
// index and uid are overwritten with the new slot number; it is tied to this list only when
// parentOwned is set.
int TgobArray::add(Tgob* g) {
  becomeView();
  a.emplace_back();
  int i = getcount() - 1;
  putInSlot(i, g, false);
  g->index = static_cast<uint32_t>(i);
  g->uid = static_cast<uint32_t>(i);
  if (parentOwned) g->g = this;
  setChanged(true);
  return i;
}

void TgobArray::add(Tgob* g, int index) {
  // Unlike the appending overload, this one needs an existing slot, leaves the object's index and
  // uid alone and reports no change.
  becomeView();
  putInSlot(index, g, false);
}

void TgobArray::insert(int index) {
  // an index outside the slots is taken as the nearer end: inserting there would write
  // outside the slots
  if (index < 0) index = 0;
  if (index > getcount()) index = getcount();
  // The empty slot goes in first, so the doAdd below fills it and replaces nothing. Inserting at 1
  // in a list of 3 turns the old 1 and 2 into 2 and 3.
  a.insert(a.begin() + index, Slot{});
  for (int i = index + 1; i < getcount(); ++i)
    if (Tgob* g = a[static_cast<size_t>(i)].p) g->index = static_cast<uint32_t>(i);
  doAdd(index);
}

bool TgobArray::Delete(int index) {
  if (index < 0 || index >= getcount()) return false;
  Slot& s = a[static_cast<size_t>(index)];
  // every removal from a list that owns its objects is told, with its index in pendingIndex,
  // also of a slot never decoded (the sender is then none): a reader that decodes slots on
  // demand keeps its records by index and must drop the same one. A view frees nothing and
  // tells nothing.
  if (owned) {
    pendingIndex = index;
    // Told before the object is freed, so the handler can still read it, and before the slot goes,
    // so the index still fits.
    if (onDelete) onDelete(s.p);
    s.own.reset();
  }
  a.erase(a.begin() + index);
  for (int i = index; i < getcount(); ++i)
    if (Tgob* g = a[static_cast<size_t>(i)].p) g->index = static_cast<uint32_t>(i);
  setChanged(true);
  return true;
}

void TgobArray::Exchange(int index1, int index2) {
  // Whole slots are swapped, so pointer and ownership stay together; an index outside the slots
  // throws.
  std::swap(a.at(static_cast<size_t>(index1)), a.at(static_cast<size_t>(index2)));
  setChanged(true);
}

// toIndex is the place after the move: in A B C D, moving 0 to 2 first leaves B C D and then gives
// B C A D. Only the slots between the two places shift, so only those are renumbered. Equal or
// outside indexes change nothing and report nothing.
void TgobArray::MoveItem(int fromIndex, int toIndex) {
  int n = getcount();
  if (fromIndex == toIndex || fromIndex < 0 || toIndex < 0 || fromIndex >= n || toIndex >= n) return;
  Slot moving = std::move(a[static_cast<size_t>(fromIndex)]);
  a.erase(a.begin() + fromIndex);
  a.insert(a.begin() + toIndex, std::move(moving));
  for (int i = std::min(fromIndex, toIndex); i <= std::max(fromIndex, toIndex); ++i)
    if (Tgob* g = a[static_cast<size_t>(i)].p) g->index = static_cast<uint32_t>(i);
  setChanged(true);
}

// The last slot counts as the top and slot 0 as the back.
int TgobArray::Bringtotop(int index) {
  MoveItem(index, getcount() - 1);
  return getcount() - 1;
}

int TgobArray::SendToBack(int index) {
  MoveItem(index, 0);
  return 0;
}

int TgobArray::UpOne(int index) {
  MoveItem(index, index + 1);
  return index + 1;
}

int TgobArray::BackOne(int index) {
  MoveItem(index, index - 1);
  return index - 1;
}

void TgobArray::clearObjects() {
  // Only objects held by the slots are freed; those in made_ and those a view refers to stay
  // alive.
  if (owned) {
    for (size_t i = 0; i < a.size(); ++i) {
      try {
        a[i].own.reset();
      } catch (const std::exception&) {
        log("TgobArray.clearObjects failed " + std::to_string(i));
      }
    }
  }
  a.clear();
  setChanged(true);
}

// Keeps the number of slots but empties them, so that getItem asks onGetItem for each object
// again. The slots of a view are left as they are.
void TgobArray::clearObjectsButNotArray() {
  if (owned) {
    for (Slot& s : a) {
      try {
        s.own.reset();
      } catch (const std::exception&) {
      }
      s.p = nullptr;
    }
  }
  setChanged(true);
}

// Compares pointers in the first max slots only and decodes nothing.
int TgobArray::IndexOf(const Tgob* g, int max) const {
  int n = std::min(max, getcount());
  for (int i = 0; i < n; ++i)
    if (a[static_cast<size_t>(i)].p == g) return i;
  return -1;
}

int TgobArray::IndexOf(int64_t uid) const {
  if (uid < 0) return -1;
  for (int i = 0; i < getcount(); ++i) {
    const Tgob* g = a[static_cast<size_t>(i)].p;
    // Slots not decoded yet are passed over, so an object is found by uid only once it has been
    // loaded.
    if (g && g->uid == uid) return i;
  }
  return -1;
}

int TgobArray::findParent(const Tgob* g) const {
  // A parentuid of 0 means no parent. An object whose parentuid is its own uid is not taken as its
  // own parent either.
  if (g->parentuid == 0) return -1;
  for (int i = 0; i < getcount(); ++i) {
    const Tgob* o = a[static_cast<size_t>(i)].p;
    if (o && o != g && o->uid == g->parentuid) return i;
  }
  return -1;
}

bool TgobArray::findChildren(const Tgob* g, TiList& list) const {
  list.clear();
  // The counterpart of findParent: since 0 stands for no parent, an object with uid 0 has no
  // children.
  if (g->uid != 0)
    for (int i = 0; i < getcount(); ++i) {
      const Tgob* o = a[static_cast<size_t>(i)].p;
      if (o && o != g && o->parentuid == g->uid) list.push_back(i);
    }
  return !list.empty();
}

void TgobArray::ChangeArea(int index) {
  // The index must name a slot that getItem can fill, as the result is used untested.
  Tgob* g = getItem(index);
  g->farea = 0;
  if (onChangeArea) onChangeArea(g);
}

// ---------------------------------------------------------------------------------------------
// geometry

void TgobArray::updateBounds(bool excludeNegative) {
  if (ignoreUpdateBounds) return;
  x1 = y1 = x2 = y2 = 0;
  // Empty slots are removed, which lets the loop below dereference every pointer. A list filled on
  // demand must therefore be decoded before this call, or it loses the slots not yet loaded. Going
  // backwards keeps the remaining indexes right.
  for (int i = getcount(); i-- > 0;)
    if (!a[static_cast<size_t>(i)].p) a.erase(a.begin() + i);
  bool first = true;
  for (const Slot& s : a) {
    const Tgob& g = *s.p;
    if (!hasPoint(g)) continue;
    // Both minimums must be above zero, so a box starting exactly at 0 is left out as well.
    if (excludeNegative && !(g.x1 > 0 && g.y1 > 0)) continue;
    // The first object sets the box, because starting from the zeros would stretch it to the
    // origin. Boxes 10,10,20,20 and 5,15,12,30 give 5,10,20,30.
    if (first) {
      x1 = g.x1;
      y1 = g.y1;
      x2 = g.x2;
      y2 = g.y2;
      first = false;
    } else {
      x1 = std::min(x1, g.x1);
      y1 = std::min(y1, g.y1);
      x2 = std::max(x2, g.x2);
      y2 = std::max(y2, g.y2);
    }
  }
}

void TgobArray::repairBounds() {
  // The objects come first, since the list's box is built from their boxes and not from their
  // vertices.
  for (Slot& s : a)
    if (s.p) s.p->updateBounds();
  updateBounds();
}

bool TgobArray::inView(int index, const Tview& view) {
  return inView(index, view.leftx(), view.bottomy(), view.rightx(), view.topy());
}

bool TgobArray::inView(int index, double vx1, double vy1, double vx2, double vy2) {
  Tgob* g = getItem(index);
  if (!g || g->state == gsHidden) return false;
  return Ttrig::BoxesIntersect(g->x1, g->y1, g->x2, g->y2, vx1, vy1, vx2, vy2);
}

void TgobArray::getseed(Tgob& g) {
  // A seed is worked out once and then kept; after a change of the vertices seedx must be set back
  // to unsetSeed to get a new one.
  if (g.seedx != unsetSeed) return;
  if (g.xy.empty() || g.xy[0].empty()) return;
  switch (g.fobtype) {
    case obPoint:
    case obText:
      g.seedx = g.xy[0][0].x;
      g.seedy = g.xy[0][0].y;
      break;
    case obLine: {
      double x = 0, y = 0;
      theLineMan().LinePercentPoint(x, y, lastDx, lastDy, g.xy[0], g.tipx);
      g.seedx = x;
      g.seedy = y;
      break;
    }
    case obPolygon: {
      double x = 0, y = 0;
      theLineMan().seedPoint(x, y, g.xy);
      g.seedx = x;
      g.seedy = y;
      break;
    }
    default: break;
  }
}

// ---------------------------------------------------------------------------------------------
// copies

template <class Take>
void TgobArray::copyWhere(TgobArray& source, bool recompute, Take take) {
  // The source must be another list, as this one is emptied before anything is read. Objects taken
  // are numbered by n and not by i, so no gaps are left.
  clear();
  if (source.fcolumns) getColumns().assign(*source.fcolumns);
  int n = 0;
  for (int i = 0; i < source.getcount(); ++i) {
    Tgob* s = source.getItem(i);
    if (!s || !take(i, *s)) continue;
    doAdd(n)->assign(*s);
    ++n;
  }
  setlengthOfArray(n);
  // A full copy takes over the source's box; a selection needs a box of its own.
  if (recompute) {
    updateBounds();
  } else {
    x1 = source.x1;
    y1 = source.y1;
    x2 = source.x2;
    y2 = source.y2;
  }
  projectionDef = source.projectionDef;
  highestDataId = source.highestDataId;
  version = source.version;
}

void TgobArray::copy(TgobArray& source, bool selectionOnly) {
  copyWhere(source, selectionOnly, [&](int, const Tgob& s) { return !selectionOnly || s.state == gsSelected; });
}

void TgobArray::copy(TgobArray& source, const TiList& idList) {
  // idList holds slot indexes, not uids. The result follows the source's order and repeats
  // nothing: 4, 1, 4 gives object 1 and then object 4.
  copyWhere(source, true,
            [&](int i, const Tgob&) { return std::find(idList.begin(), idList.end(), i) != idList.end(); });
}

void TgobArray::copy(TgobArray& source, const bSet& obTypes) {
  copyWhere(source, true, [&](int, const Tgob& s) {
    // The range is tested first so that a type outside 0 to 255 never reaches the set.
    return s.fobtype >= 0 && s.fobtype < 256 && obTypes.test(static_cast<size_t>(s.fobtype));
  });
}

// Adds the objects of another list behind the own ones. The source must not be this list, as its
// count is read on every turn while this one grows.
void TgobArray::append(TgobArray& source, bool appendData, bool selectionOnly) {
  int start = getcount();
  if (appendData && source.hasColumns()) {
    Tcolumns& mine = getColumns();
    for (int c = 0; c < source.fcolumns->getcount(); ++c) {
      const Tcolumn& sc = *source.fcolumns->getitem(c);
      // Columns are matched by name, and only those missing here are added.
      if (mine.indexOf(sc.name) < 0) mine.Add(sc.fttype)->assign(sc);
    }
  }
  int n = 0;
  for (int i = 0; i < source.getcount(); ++i) {
    Tgob* s = source.getItem(i);
    if (!s || (selectionOnly && s->state != gsSelected)) continue;
    Tgob* g = doAdd(start + n);
    g->assign(*s);
    // Each object gets a fresh data id in this list: with highestDataId at 7, two objects get 8
    // and 9.
    ++highestDataId;
    g->dataid = highestDataId;
    TgobValues& values = g->getDataList();
    // assign brought the values in the source's column order, so they are rebuilt in the order of
    // the columns here. With columns A, B here and B, C in the source, the values become an empty
    // one and the source's B.
    values.clear();
    if (hasColumns()) {
      for (int c = 0; c < fcolumns->getcount(); ++c) {
        int sc = source.hasColumns() ? source.fcolumns->indexOf(fcolumns->getName(c)) : -1;
        values.add(sc >= 0 ? stored(s->getcol(sc)) : std::string());
      }
    }
    ++n;
  }
  setlengthOfArray(start + n);
  updateBounds();
  setChanged(true);
}

// ---------------------------------------------------------------------------------------------
// attached files

TStringList* TgobArray::attachmentList(int index, bool create) {
  // Index -1 stands for the files of the list itself, any other for those of one object. Null
  // means that there is no such object, or that it has no attachments and create is false.
  if (index == -1) return fileList.get();
  Tgob* g = getItem(index);
  if (!g) return nullptr;
  if (!g->attachments() && create) return &g->makeAttachments();
  return g->attachments();
}

int TgobArray::FindFile(int index, const std::string& filename) {
  TStringList* l = attachmentList(index, false);
  if (!l) return -1;
  for (int i = 0; i < l->count(); ++i) {
    // The list's text is the path of the temporary copy; the name the file came from is in the
    // TfileImage.
    auto* f = static_cast<TfileImage*>(l->objects(i));
    if (f && f->original == filename) return i;
  }
  return -1;
}

std::string TgobArray::FindOrAddFile(int index, const std::string& filename, bool updateIfExists) {
  int i = FindFile(index, filename);
  if (i < 0) {
    TStringList* l = attachmentList(index, true);
    auto image = std::make_unique<TfileImage>();
    image->original = filename;
    image->size = static_cast<uint32_t>(Tos::getfilesize(filename));
    std::string copy = os->tempfilename(Tos::ExtractFileExt(filename));
    os->copyfile(filename, copy);
    // The entry takes over the TfileImage as a plain pointer, which deleteAttachment has to delete
    // by hand.
    l->add(copy, image.release());
    setChanged(true);
    return copy;
  }
  TStringList* l = attachmentList(index, false);
  std::string copy = (*l)[i];
  // Without updateIfExists the copy made earlier is returned as it is, even when the file has
  // changed since.
  if (updateIfExists) {
    os->copyfile(filename, copy);
    static_cast<TfileImage*>(l->objects(i))->size = static_cast<uint32_t>(Tos::getfilesize(filename));
  }
  return copy;
}

void TgobArray::deleteAttachment(int index, const std::string& filename) {
  int i = FindFile(index, filename);
  if (i < 0) return;
  TStringList* l = attachmentList(index, false);
  delete static_cast<TfileImage*>(l->objects(i));
  l->deleteAt(i);
  setChanged(true);
}

void TgobArray::ListAttachments(int index, TStringList& list) {
  // Emptied first, so the caller gets an empty list also when nothing is attached.
  list.clear();
  TStringList* l = attachmentList(index, false);
  if (!l) return;
  for (int i = 0; i < l->count(); ++i)
    if (auto* f = static_cast<TfileImage*>(l->objects(i))) list.add(f->original);
}
