// A set of object lists taken as layers: hit tests across every layer, one box around them
// all, a copy of the whole set, and all layers merged into one list under a joint column set.
#pragma once
#include "services/r_base.h"

#include <string>
#include <vector>

class Tgob;
class TgobArray;
class Thitrec;

class TgobArrays : public TqvObject {
public:
  TgobArrays();
  ~TgobArrays() override;
  const char* className() const override { return "TgobArrays"; }
  const char* unitName() const override { return "r_Dra"; }
  TgobArrays(const TgobArrays&) = delete;
  TgobArrays& operator=(const TgobArrays&) = delete;

  std::vector<TgobArray*> a;
  // the set frees its lists: set by the forms of add that make a list
  bool owned = false;
  double x1 = 0, y1 = 0, x2 = 0, y2 = 0;
  // the record of the last successful hitEdge; it belongs to the hit list of its layer
  Thitrec* hit = nullptr;

  int getcount() const { return static_cast<int>(a.size()); }
  int count() const { return getcount(); }
  TgobArray* getitem(int index) const { return a.at(static_cast<size_t>(index)); }

  // a list held elsewhere; -1 for none
  int add(TgobArray* g);
  // a new empty list of the set's own
  int add();
  // a new list read from a drawing file
  int add(const std::string& filename);
  void clear();
  void copy(TgobArrays& g) { copy(g, false); }
  void copy(TgobArrays& g, bool selectionOnly);
  void updateBounds();

  // the first polygon of any layer with the point inside it
  bool hitPoly(double x, double y, Tgob*& g);
  // the first line, polygon edge or point of any layer within snap of the point
  bool hitEdge(double x, double y, double snap, Tgob*& g);
  // the first visible point object of any layer that touches gob
  bool hitPoint(Tgob& gob, double snap, Tgob*& g);
  // the first visible line of any layer that touches gob
  bool hitLine(Tgob& gob, double snap, Tgob*& g);

  // every layer merged into g: the columns of all layers by name, each object a copy with
  // its values placed by column name
  void saveTo(TgobArray& g) { saveTo(g, false); }
  void saveTo(TgobArray& g, bool selectionOnly);
};
