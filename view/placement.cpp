// SPDX-License-Identifier: MIT
// ZOrUvaz: bringing a line into view, and Shift marking.
#include "view/view.h"

void ZOrUvaz::show_line(int target, uint8_t placement, int from_cursor) {
  if (from_cursor) {
    if (target == cur_line) return;
    if (top_line <= target && target < cur_line) {
      // The target is on the screen above the cursor.
      for (;;) {
        int p = buf->prev_line(cur_line);
        // Stepping past the target (it is no line start) would leave the
        // window's rows behind: place it instead.
        if (p == -1 || p < target) break;
        cur_y -= 1;
        cur_line = p;
        if (p == target) return;
      }
    } else if (target < cur_line) {
      // Above the window: placed below.
    } else {
      // Below the cursor: walk down as far as the window's last row but one.
      for (;;) {
        if (cur_y + 1 >= height - 1) {
          placement = PLACE_BOTTOM;
          break;
        }
        int p = buf->next_line(cur_line);
        if (p == -1) return;
        cur_y += 1;
        cur_line = p;
        if (p == target) return;
      }
    }
  }

  if (placement == PLACE_TOP) {
    top_line = cur_line = target;
    cur_y = 0;
    return;
  }
  if (placement != PLACE_CENTER && placement != PLACE_BOTTOM) return;
  cur_line = target;
  int n = placement == PLACE_CENTER ? int(height * 0.5) : height - 1;
  int top = target, k = 0;
  while (k < n) {
    int p = buf->prev_line(top);
    if (p == -1) break;
    top = p;
    k++;
  }
  top_line = top;
  cur_y = k;
}

int ZOrUvaz::cursor_pos() const {
  const int col = scroll_col + cur_x;
  return cur_line + (layout() != 0 ? byte_column(*buf, cur_line, col, layout()) : col);
}

void ZOrUvaz::reveal_column(int col) {
  if (col < 0) col = 0;
  if (col < scroll_col) {
    scroll_col = col;
    cur_x = 0;
  } else if (width > 0 && col >= scroll_col + width) {
    scroll_col = col - width + 1;
    cur_x = width - 1;
  } else {
    cur_x = col - scroll_col;
  }
}

void ZOrUvaz::snap_cursor() {
  if (layout() == 0) return;
  int start = 0;
  byte_column(*buf, cur_line, scroll_col + cur_x, layout(), &start);
  if (start != scroll_col + cur_x) reveal_column(start);
}

void ZOrUvaz::track_shift_block(int old_pos) {
  // The motion may have left the cursor inside a TAB's span (a line up or
  // down): it stands at the span's start, and so does the block's end.
  snap_cursor();
  int new_pos = cursor_pos();
  if (!shift_forced && !shift_held()) {
    shift_marking = 0;
    return;
  }
  if (!shift_marking) {
    // The first Shift motion of a run starts a new block.
    shift_marking = 1;
    col_block_width = col_block_left = 0;
    block_end = block_begin = block_end_line = block_begin_line = 0;
  }

  if (block_mode == BLOCK_STREAM) {
    // A stream block never takes in the blank space beyond a line's end.
    int len = buf->line_length(cur_line);
    if (new_pos - cur_line > len) new_pos = cur_line + len;
    int old_len = buf->line_length(old_cur_line);
    if (old_pos - old_cur_line > old_len) old_pos = old_cur_line + old_len;
  }

  if (block_begin == block_end) {
    block_begin = old_pos;
    block_begin_line = old_cur_line;
    block_end = new_pos;
    block_end_line = cur_line;
    if (new_pos < old_pos) {
      block_begin = new_pos;
      block_begin_line = cur_line;
      block_end = old_pos;
      block_end_line = old_cur_line;
    }
  } else if (old_pos == block_begin) {
    block_begin = new_pos;
    block_begin_line = cur_line;
    if (new_pos > block_end) {
      block_begin = block_end;
      block_begin_line = block_end_line;
      block_end = new_pos;
      block_end_line = cur_line;
    }
  } else if (old_pos == block_end) {
    block_end = new_pos;
    block_end_line = cur_line;
    if (new_pos < block_begin) {
      block_end = block_begin;
      block_end_line = block_begin_line;
      block_begin = new_pos;
      block_begin_line = cur_line;
    }
  }

  if (block_mode == BLOCK_COLUMN) {
    // The rectangle's columns are display columns of the two ends.
    int bc = column_of(block_begin_line, block_begin - block_begin_line);
    int ec = column_of(block_end_line, block_end - block_end_line);
    col_block_left = bc < ec ? bc : ec;
    col_block_width = (bc < ec ? ec : bc) - col_block_left;
  }
}
