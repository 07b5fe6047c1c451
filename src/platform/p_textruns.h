// Texts drawn from their shaped glyphs kept on the canvas. The painter shapes every text it is
// asked to draw afresh (itemising, the shaper, the glyphs' positions) and saves and restores
// its whole state around it; a map labelling thousands of objects draws the same few texts in
// the same font over and over. A canvas therefore keeps each text's glyph run for its font and
// draws the run where the text goes: the same glyphs at the same positions as the painter's
// own drawing of the text, so the same pixels.
#pragma once

// whether canvases draw texts from their kept glyph runs; off hands every text to the painter
bool textRunsKept();
void keepTextRuns(bool keep);
