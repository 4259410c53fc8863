// Keeping unsaved edits when the terminal is lost.
//
// On SIGHUP or SIGTERM the console backend runs the hangup hook; while a view
// is attached, the hook writes the document to NAME.save beside its file
// (NAME.save.1, .2, ... when that exists, never over an existing file), mode
// 0600, if it may hold changes since it was loaded or last saved.
#pragma once

#include <string>

class CEditBuf;
class ZOrUvaz;

// Attach the one view (null detaches); installs the hangup hook.
void rescue_attach(ZOrUvaz* view);

// The name the rescue copy is made from when the document has no path.
constexpr const char RESCUE_FALLBACK_NAME[] = "vellomar";

// Writes the document's bytes to NAME.save, or the first of NAME.save.1,
// NAME.save.2, ... that does not exist yet (never over an existing file), with
// mode 0600 and flushed to disk. Returns the path written, or an empty string
// when no copy could be made (a partly written one is removed).
std::string rescue_save(const CEditBuf& buf, const char* name);
// True when the view's document may hold changes since it was loaded or last
// saved (a changed block, or an overwrite, which marks no block).
bool rescue_needed(const ZOrUvaz& view);
