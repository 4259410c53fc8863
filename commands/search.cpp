// Placeholder definitions so the program links.
#include "commands/commands.h"

void cmd_find(ZOrUvaz& /*v*/, int /*old_pos*/) {}
void cmd_find_next(ZOrUvaz& /*v*/, int /*old_pos*/) {}
void cmd_save(ZOrUvaz& /*v*/, int /*old_pos*/) {}
void ZOrUvaz::find(const char* /*text*/, int /*search_kind*/) {}
CStr ZOrUvaz::search_dialog(int /*x*/, int /*y*/, int /*w*/, int /*h*/, const char* /*title*/) { return CStr(); }
