// SPDX-License-Identifier: MIT
// Keeping unsaved edits when the program ends without a save.
//
// While a view is attached, four ways out write the document to a rescue
// copy if it may hold changes since it was loaded or last saved: a signal
// that ends the program (the console backend runs the hangup hook on each
// stop signal, and when the terminal is lost), a failed internal check
// (the assertion hook, before the terminal is put back), the program ending
// through std::terminate (memory run out where nothing catches it), and Esc
// after an F2 that could not write the file (the main loop). The copy is NAME.save
// beside the file (NAME.save.1, .2, ... when that exists, never over an
// existing file), mode 0600; where that directory cannot take it, the same
// name in the working directory, then in the home directory.
#pragma once

#include <string>

class CEditBuf;
class ZOrUvaz;

// Attach the one view (null detaches); installs the hangup hook, an
// assertion hook that writes the copy and then runs the hook it replaces
// (the one that puts the terminal back), and a terminate handler that does
// the same for a program that cannot go on (memory run out where nothing
// catches it), says so and aborts; detaching puts back what they replaced.
// While attached, the memory the copy needs is kept aside, so that it can
// still be written when none is left.
void rescue_attach(ZOrUvaz* view);

// The name the rescue copy is made from when the document has no path.
constexpr const char RESCUE_FALLBACK_NAME[] = "vellomar";

// Writes the document's bytes, with the line ends a save would give them,
// to NAME.save, or the first of NAME.save.1,
// NAME.save.2, ... that does not exist yet (never over an existing file), with
// mode 0600 and flushed to disk. Where the last part of such a name would be
// longer than a name may be (NAME_MAX), NAME's last part is shortened to fit,
// keeping its start (whole UTF-8 characters) and the suffix. Returns the path written, or an empty string
// when no copy could be made (a partly written one is removed; errno says
// why).
std::string rescue_save(const CEditBuf& buf, const char* name);
// rescue_save beside the file, else under the file's last name in the
// working directory, else in $HOME; the path written or an empty string.
std::string rescue_save_anywhere(const CEditBuf& buf, const char* name);
// The line on standard error after a copy made on the way out: where it
// is (the path with control bytes escaped), or, when one was needed and
// none could be made, that it could not be written anywhere.
void rescue_report(const std::string& written, bool needed);
// True when the view's document may hold changes since it was loaded or last
// saved (a changed block, or an overwrite, which marks no block).
bool rescue_needed(const ZOrUvaz& view);
