// SPDX-License-Identifier: MIT
// Keeping unsaved edits when the program ends without a save.
//
// While a view is attached, three ways out write the document to a rescue
// copy if it may hold changes since it was loaded or last saved: a signal
// that ends the program (the console backend runs the hangup hook on TERM,
// HUP, INT and QUIT, and when the terminal is lost), a failed internal check
// (the assertion hook, before the terminal is put back), and Esc after an F2
// that could not write the file (the main loop). The copy is NAME.save
// beside the file (NAME.save.1, .2, ... when that exists, never over an
// existing file), mode 0600; where that directory cannot take it, the same
// name in the working directory, then in the home directory.
#pragma once

#include <string>

class CEditBuf;
class ZOrUvaz;

// Attach the one view (null detaches); installs the hangup hook, and an
// assertion hook that writes the copy and then runs the hook it replaces
// (the one that puts the terminal back), which detaching puts back.
void rescue_attach(ZOrUvaz* view);

// The name the rescue copy is made from when the document has no path.
constexpr const char RESCUE_FALLBACK_NAME[] = "vellomar";

// Writes the document's bytes to NAME.save, or the first of NAME.save.1,
// NAME.save.2, ... that does not exist yet (never over an existing file), with
// mode 0600 and flushed to disk. Returns the path written, or an empty string
// when no copy could be made (a partly written one is removed; errno says
// why).
std::string rescue_save(const CEditBuf& buf, const char* name);
// rescue_save beside the file, else under the file's last name in the
// working directory, else in $HOME; the path written or an empty string.
std::string rescue_save_anywhere(const CEditBuf& buf, const char* name);
// True when the view's document may hold changes since it was loaded or last
// saved (a changed block, or an overwrite, which marks no block).
bool rescue_needed(const ZOrUvaz& view);
