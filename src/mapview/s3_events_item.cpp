/*
 * Builds and runs the small panel that shows a map tool's help and its options. settool starts
 * each change: it takes the help text from toolHelp, drops the old controls, makes new ones from
 * the tool objects' current values and ends in doResize, which fills the lists and stacks
 * everything below the wrapped text. The controls report to doClick, which recognises them by
 * pointer and writes to the tool objects that settool read from. The cutter and guide options are
 * also written to the settings here, while the brush options go through the brush's setTool. The
 * text wrapper is shared by layout and painting, so both set its canvas and width before using it.
 */
#include "mapview/s3_events_item.h"

#include "controls/r_edit_check.h"
#include "controls/r_edit_list.h"
#include "controls/r_edit_slider.h"
#include "geometry/r_base_view.h"
#include "mapview/s3_events.h"
#include "platform/p_canvas.h"
#include "storage/r_settings.h"

#include <cmath>

namespace {
// Scales a pixel size through the platform object, or returns it unchanged when there is none. The
// worked sizes in the comments below assume no scaling.
int gpx(int v) { return os ? os->gp(v) : v; }

// Fetching the settings happens inside the try as well, so failing to open them is treated like
// failing to write. Only exceptions derived from std::exception are absorbed.
void store(const std::function<void(TsettingsDB&)>& write) {
  try {
    write(r_settings::settings());
  } catch (const std::exception&) {
    // without a settings database the option still acts on the tool
  }
}
}  // namespace

// A code without a case gives an empty text, which doResize takes as the sign to lay out nothing.
std::string toolHelp(int32_t code) {
  switch (code) {
    case toolPan:
      return "Click and drag to move the map. Use the mosue wheel to zoom in and out, or use the navigate menu to "
             "change scale.";
    case toolPolygon:
      return "Draw a line by clicking to place vertices. Finish the polygon by clicking again over the first vertex "
             "or by right clicking which will close the polygon.||Hold down the shift key to draw in \"pencil\" mode "
             "- where you drag the cursor and vertices are placed without clicking.||Hold down the Control key to "
             "snap to existing vertices and place a new vertex.";
    case toolEdit:
      return "Click and drag to move a polygon vertex or to introduce a new vertex. To delete a vertex place the "
             "cursor over the vertex and press the \"delete\" key.||Click inside a polygon to put the polygon into "
             "\"edit mode\". When in edit mode you can drag the whole polygon or delete the polygon by pressing the "
             "\"delete\" key.";
    case toolTape:
      return "Draw a line to measure a distance. Right click to clear the line. Draw a closed loop to measure an "
             "area.";
    case toolCutter:
      return "Cut an existing polygon by drawing a line from one point on its boundary to another. The cutting line "
             "can either be a simple line or a line with a buffer.||Draw a polygon within a polygon to create an "
             "island.";
    case toolAttributes: return "Click on a woodland polygon to edit its attributes.";
    case toolSnap:
      return "Click and hold down on the polygons that you wish to be snapped to another polygon. Move the cursor to "
             "the polygon that you want to snap to. Release the mouse button.";
    case toolJoin:
      return "Click and hold down on one of the polygons that you wish to join. Move the cursor to the polygon that "
             "you want to absorb into the first. Release the mouse button.";
    case toolBrush:
      return "Use the cursor as a paint brush. When you release the cursor the area that you have \"painted\" will be "
             "converted into a vector polygon.";
    case toolEraser:
      return "Use the cursor as a paint brush. Click and hold down, when you release the cursor the area along the "
             "path you have \"painted\" will be deleted from the existing polygons.";
    case toolModify:
      return "Use the cursor as a paint brush. Click and hold down inside an existing polygon. When you release the "
             "cursor the shape of the polygon will be increased by the area you have \"painted\".";
    default: return "";
  }
}

// Keeps as3e as a plain pointer without owning it; with null the panel shows the help text but
// makes no option controls. The 4 by 4 bitmap is never shown, as only its canvas is needed to
// measure text before there is a paint canvas.
TtoolItem::TtoolItem(TWinControl* owner, Ts3Events* as3e)
    : TQVcontrol(owner), s3e(as3e), ww(std::make_unique<TwordWrapLite>()), measure(std::make_unique<TDIBSection>(4, 4)) {
  ww->Indent = gpx(6);
  ww->fspace = 1.1;
  setBounds(left(), top(), width(), gpx(32));
  setColor(clWhite);
  // Connected last, so the setBounds above cannot reach doResize during construction.
  onResize = [this](TWinControl* sender) { doResize(sender); };
}

// Defined here because the header only forward-declares the types held by the unique_ptr members,
// and destroying them needs their full definitions.
TtoolItem::~TtoolItem() = default;

// Clearing the vector destroys the controls, so the plain pointers to them must be nulled in the
// same step. doResize and fillLists test these pointers for null to learn which controls the
// current tool has.
void TtoolItem::clearControls() {
  owned.clear();
  guideBox = islandBox = clipBox = nullptr;
  bufferBox = shapeBox = nullptr;
  bufferEdit = nullptr;
}

// The order matters: ftool and caption must be set before doResize reads them, and the old
// controls must be gone before new ones take over the shared pointers.
void TtoolItem::settool(int32_t code) {
  ftool = code;
  setColor(clWhite);
  caption = toolHelp(code);
  clearControls();
  auto check = [this](const std::string& text, bool ticked) {
    auto box = std::make_unique<TcheckBox>(this);
    box->setCaption(text);
    box->setColour(clWhite);
    box->setchecked(ticked);
    // Connected after the initial tick, so showing the current value cannot pass through doClick
    // and be stored as if the user had chosen it. The slider below follows the same order.
    box->onClick = [this](TObject* s) { doClick(s); };
    TcheckBox* p = box.get();
    owned.push_back(std::move(box));
    return p;
  };
  // The list starts empty; fillLists adds its items during layout.
  auto list = [this](const std::string& text) {
    auto l = std::make_unique<TcomboBox>(this);
    l->caption = text;
    l->onClick = [this](TObject* s) { doClick(s); };
    TcomboBox* p = l.get();
    owned.push_back(std::move(l));
    return p;
  };
  auto slider = [this](const std::string& text, const std::string& unit, double value) {
    auto s = std::make_unique<TsliderLite2>(this);
    s->caption = text;
    s->units = unit;
    s->min = 0;
    // The unit also selects the range: up to 50 for metres and up to 100 for the brush size in
    // pixels.
    s->max = unit == "m" ? 50 : 100;
    s->setValue(value);
    s->onChange = [this](TObject* o) { doClick(o); };
    TsliderLite2* p = s.get();
    owned.push_back(std::move(s));
    return p;
  };
  if (s3e) {
    switch (code) {
      case toolPolygon: guideBox = check("Show cursor guide lines", s3e->polyTool->withGuides); break;
      case toolCutter: {
        TcutterTool& c = *s3e->cutterTool;
        islandBox = check("Retain island when cutting a hole", c.retainIslands);
        bufferEdit = slider("buffer width", "m", c.bufferwidth);
        bufferBox = list("how to deal with areas inside the buffer");
        // The list only matters when the cut has a band, so it is disabled at width 0; doClick
        // keeps this in step when the slider moves.
        bufferBox->setEnabled(c.bufferwidth > 0);
        break;
      }
      case toolBrush:
      case toolEraser:
      case toolModify: {
        TbrushTool& b = *s3e->brushTool;
        // one brush serves the three codes: load this code's stored options, or the pop-out would
        // show, and then store under this code, the options of whichever brush was used last
        b.setTool(code);
        bufferEdit = slider("brush size", "pixels", b.size);
        shapeBox = list("cursor shape");
        // Only the add brush offers all the clip modes. The eraser has a single tick box for the
        // same clipType field, and the modify brush shows neither.
        if (code == toolBrush) {
          bufferBox = list("how to clip the brush");
          islandBox = check("ignore holes in polygons", b.ignoreIslands);
        } else if (code == toolEraser) {
          clipBox = check("clip to one polygon", b.clipType == brushClipOne);
        }
        break;
      }
      default: break;
    }
  }
  // Called directly because a new tool needs a new layout even when the panel's width has not
  // changed.
  doResize();
}

// the lists' items and their selection, from the tools as they stand at the first layout
void TtoolItem::fillLists() {
  if (!s3e) return;
  auto fill = [](TcomboBox* l, const std::vector<std::pair<std::string, int32_t>>& items, int32_t selected) {
    // Runs on every layout, so a list that already has items is left alone; otherwise each resize
    // would add the items again and reset the selection.
    if (!l || l->count() > 0) return;
    for (const auto& [text, id] : items) l->add(text, id);
    l->setselid(selected);
  };
  if (ftool == toolCutter) {
    // The ids are the very values kept in bufferMode: doClick copies the chosen itemId straight
    // back, so the two must stay in step.
    fill(bufferBox,
         {{"preserve polygon segments inside buffer", 0},
          {"delete polygon segments inside buffer", 1},
          {"merge polygon segments inside buffer", 2}},
         s3e->cutterTool->bufferMode);
  } else if (ftool >= toolBrush && ftool <= toolModify) {
    TbrushTool& b = *s3e->brushTool;
    fill(shapeBox,
         {{"circular brush", brushCircle},
          {"upward triangle", brushTriangleUp},
          {"downward triangle", brushTriangleDown},
          {"square brush", brushSquare}},
         b.shape);
    if (ftool == toolBrush)
      fill(bufferBox,
           {{"no clip", brushClipNone},
            {"clip inside one polygon", brushClipOne},
            {"clip inside all polygons", brushClipAll},
            {"clip to outside of the polygons", brushClipOutside}},
           b.clipType);
  }
}

// Handles every option control of the panel. The tool object is changed before the setting is
// stored, so the option takes effect even if storing fails.
void TtoolItem::doClick(TObject* sender) {
  if (!s3e) return;
  if (ftool == toolPolygon || ftool == toolLine) {
    if (sender == guideBox) {
      const bool on = guideBox->checked();
      s3e->polyTool->withGuides = on;
      // The polygon and line tools share the withGuides flag but store it under separate names.
      store([&](TsettingsDB& s) { s.writeBool("tools", ftool == toolPolygon ? "polygon guides" : "line guides", on); });
    }
  } else if (ftool == toolCutter) {
    TcutterTool& c = *s3e->cutterTool;
    if (sender == islandBox) {
      c.retainIslands = islandBox->checked();
      store([&](TsettingsDB& s) { s.writeBool("tools", "retain cutter islands", c.retainIslands); });
    } else if (sender == bufferBox) {
      c.bufferMode = bufferBox->itemId();
      store([&](TsettingsDB& s) { s.writeInt("tools", "cutter buffer mode", c.bufferMode); });
    } else if (sender == bufferEdit) {
      double w = bufferEdit->value();
      const double mp = s3e->view ? s3e->view->mp() : 1;
      // a band narrower than 3 pixels of the map cannot be seen or drawn along
      if (w < 3 * mp) {
        w = 0;
        bufferEdit->setValue(0);
      }
      c.bufferwidth = w;
      store([&](TsettingsDB& s) { s.writeDouble("tools", "cutter width", w); });
      bufferBox->setEnabled(w > 0);
      invalidate();
    }
  } else if (ftool >= 61 && ftool <= 63) {
    TbrushTool& b = *s3e->brushTool;
    // The brush object is shared by three tools, so it is switched to this one before the option
    // changes; the new value then belongs to the right tool.
    b.setTool(ftool);
    // The slider gives a double and the brush takes whole pixels. In the default rounding mode
    // halves go to the even number, so 12.5 becomes 12.
    if (sender == bufferEdit) b.size = static_cast<int32_t>(std::nearbyint(bufferEdit->value()));
    else if (sender == shapeBox) b.shape = shapeBox->itemId();
    else if (sender == bufferBox) b.clipType = bufferBox->itemId();
    else if (sender == islandBox) b.ignoreIslands = islandBox->checked();
    else if (sender == clipBox) b.clipType = clipBox->checked() ? brushClipOne : brushClipNone;
    // stored now: the brush writes what changed
    b.setTool(ftool);
  }
}

// Recomputes the height from the width: the help text is wrapped first and the controls are placed
// below it, with y as the running position.
void TtoolItem::doResize(TWinControl*) {
  if (ftool == toolNone || width() < 100) return;
  fillLists();
  // without a help text nothing is laid out: the pop-out stays an empty panel of its first height
  if (caption.empty()) return;
  const int m = gpx(16);
  ww->canvas = &measure->canvas();
  ww->canvas->font.name = os ? os->fontname() : std::string("Arial");
  ww->fwidth = width() - gpx(16);
  // Canvas, font and width must be set before this call, because fheight, read next, is the height
  // of the text wrapped with them.
  ww->setvalue(caption);
  int y = gpx(6) + ww->fheight;
  const int W = width();
  switch (ftool) {
    case toolPolygon:
    case toolLine:
      if (guideBox) guideBox->setBounds(m, y, W - m, gpx(16));
      y += gpx(18);
      break;
    // With a text 40 high, y starts at 46: the tick box is at 46, the slider at 64, the list at
    // 108, and the panel ends up 140 high.
    case toolCutter:
      if (islandBox) islandBox->setBounds(m, y, W - m, gpx(16));
      if (bufferEdit) bufferEdit->setBounds(m, y + gpx(18), W - 2 * m, gpx(24));
      y += gpx(18 + 44);
      if (bufferBox) bufferBox->setBounds(m, y, W - 2 * m, gpx(20));
      y += gpx(28);
      break;
    case toolBrush:
    case toolEraser:
    case toolModify:
      if (bufferEdit) bufferEdit->setBounds(m, y, W - 2 * m, gpx(24));
      y += gpx(42);
      if (shapeBox) shapeBox->setBounds(m, y, W - m - gpx(60), gpx(20));
      // With the same text the slider is at 46 and the shape list at 88. The add brush then has
      // its clip list at 128 and its tick box at 156, for a height of 180; the eraser's tick box
      // is at 112, for a height of 136.
      if (ftool == toolBrush) {
        if (bufferBox) bufferBox->setBounds(m, y + gpx(40), W - 2 * m, gpx(20));
        y += gpx(40 + 28);
        if (islandBox) islandBox->setBounds(m, y, W - m, gpx(16));
        y += gpx(20);
      } else if (ftool == toolEraser) {
        if (clipBox) clipBox->setBounds(m, y + gpx(24), W - m, gpx(16));
        y += gpx(24 + 20);
      } else {
        y += gpx(24);
      }
      break;
    default: break;
  }
  // Width and position are passed back unchanged. The height depends on the width and never on the
  // old height, so a further layout set off by this call arrives at the same result. The pan tool
  // keeps its current height.
  if (ftool != toolPan) setBounds(left(), top(), W, y + gpx(4));
  invalidate();
}

void TtoolItem::paint(TCanvas& canvas) {
  TQVcontrol::paint(canvas);
  canvas.brush.color = clWhite;
  canvas.brush.style = TBrushStyle::bsSolid;
  canvas.fillRect(TRect{0, 0, width(), height()});
  canvas.font.name = os ? os->fontname() : std::string("Arial");
  if (!caption.empty() && width() > 100) {
    // The wrapper may still point at the measuring canvas. Font name and width must match those in
    // doResize, or the lines would break differently and run into the controls placed below.
    ww->canvas = &canvas;
    ww->fwidth = width() - gpx(16);
    ww->setvalue(caption);
    ww->draw(gpx(8), gpx(2));
  }
  doLabels(this, canvas);
  canvas.pen = TPen{};
  canvas.pen.color = clBlue;
  canvas.pen.width = 3;
  // The frame runs down the left side, along the bottom and up the right, leaving the top edge
  // open.
  canvas.moveTo(1, 0);
  canvas.lineTo(1, height() - 2);
  canvas.lineTo(width() - 2, height() - 2);
  canvas.lineTo(width() - 2, 0);
  canvas.pen.width = 1;
  canvas.brush.style = TBrushStyle::bsSolid;
}
