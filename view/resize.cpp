// SPDX-License-Identifier: MIT
// ZOrUvaz: taking a new window size.
#include "view/view.h"

// The geometry as the constructor takes it, the status row (or its note)
// drawn on the new last row, and the cursor kept inside the window: its line stays on screen
// (on the last row when the window has shrunk past it) and its document
// column stays the same (the window scrolls sideways when it has become too
// narrow). The document, the block and the insert mode do not change; the
// text rows are drawn by the next refresh.
void ZOrUvaz::resize(const Rect& rect) {
  take_geometry(rect);
  paint_status();

  if (width > 0 && cur_x > width - 1) {
    scroll_col += cur_x - (width - 1);
    cur_x = width - 1;
  }
  if (height > 0 && cur_y > height - 1) show_line(cur_line, PLACE_BOTTOM, 0);
}
