// Placeholder definitions so the program links.
#include "commands/commands.h"

void cmd_line_up(ZOrUvaz& /*v*/, int /*old_pos*/) {}
void cmd_line_down(ZOrUvaz& /*v*/, int /*old_pos*/) {}
void cmd_column_left(ZOrUvaz& /*v*/, int /*old_pos*/) {}
void cmd_column_right(ZOrUvaz& /*v*/, int /*old_pos*/) {}
void cmd_line_home(ZOrUvaz& /*v*/, int /*old_pos*/) {}
void cmd_line_end(ZOrUvaz& /*v*/, int /*old_pos*/) {}
void cmd_page_up(ZOrUvaz& /*v*/, int /*old_pos*/) {}
void cmd_page_down(ZOrUvaz& /*v*/, int /*old_pos*/) {}
void cmd_window_top(ZOrUvaz& /*v*/, int /*old_pos*/) {}
void cmd_window_bottom(ZOrUvaz& /*v*/, int /*old_pos*/) {}
void cmd_text_start(ZOrUvaz& /*v*/, int /*old_pos*/) {}
void cmd_last_line(ZOrUvaz& /*v*/, int /*old_pos*/) {}
void cmd_scroll_up(ZOrUvaz& /*v*/, int /*old_pos*/) {}
void cmd_scroll_down(ZOrUvaz& /*v*/, int /*old_pos*/) {}
void cmd_window_left_edge(ZOrUvaz& /*v*/, int /*old_pos*/) {}
void cmd_window_right_edge(ZOrUvaz& /*v*/, int /*old_pos*/) {}
void column_step_left(ZOrUvaz& /*v*/) {}
void column_step_right(ZOrUvaz& /*v*/) {}
void place_at_column(ZOrUvaz& /*v*/, int /*n*/) {}
void ZOrUvaz::move_cursor(int /*line*/, int /*dx*/, int /*dy*/) {}
int ZOrUvaz::word_left(int a, int /*b*/) { return a; }
int ZOrUvaz::word_right(int a, int /*b*/) { return a; }
