// Placeholder definitions so the program links.
#include "commands/commands.h"

void cmd_type_char(ZOrUvaz& /*v*/, int /*old_pos*/, char /*ch*/) {}
void cmd_toggle_insert(ZOrUvaz& /*v*/, int /*old_pos*/) {}
void cmd_split_line(ZOrUvaz& /*v*/, int /*old_pos*/) {}
void cmd_backspace(ZOrUvaz& /*v*/, int /*old_pos*/) {}
void cmd_delete_char(ZOrUvaz& /*v*/, int /*old_pos*/) {}
void cmd_delete_line(ZOrUvaz& /*v*/, int /*old_pos*/) {}
void cmd_undo(ZOrUvaz& /*v*/, int /*old_pos*/) {}
void fill_to_cursor(ZOrUvaz& /*v*/, int /*old_pos*/) {}
