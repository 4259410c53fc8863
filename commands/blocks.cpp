// Placeholder definitions so the program links.
#include "commands/commands.h"

void cmd_select_all(ZOrUvaz& /*v*/, int /*old_pos*/) {}
void cmd_unmark_block(ZOrUvaz& /*v*/, int /*old_pos*/) {}
void cmd_toggle_block_mode(ZOrUvaz& /*v*/, int /*old_pos*/) {}
void cmd_copy_to_clipboard(ZOrUvaz& /*v*/, int /*old_pos*/) {}
void cmd_append_to_clipboard(ZOrUvaz& /*v*/, int /*old_pos*/) {}
void cmd_paste(ZOrUvaz& /*v*/, int /*old_pos*/) {}
void cmd_copy_block_to_cursor(ZOrUvaz& /*v*/, int /*old_pos*/) {}
void cmd_delete_block(ZOrUvaz& /*v*/, int /*old_pos*/) {}
int ZOrUvaz::insert_block(const char* /*text*/, int /*flag*/) { return 0; }
void ZOrUvaz::set_block(int /*begin*/, int /*end*/, int /*mode*/) {}
void ZOrUvaz::delete_block() {}
