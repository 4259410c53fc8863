// Keeping unsaved edits when the terminal is lost.
//
// On SIGHUP or SIGTERM the console backend runs the hangup hook; while a view
// is attached, the hook writes the document to NAME.save beside its file
// (NAME.save.1, .2, ... when that exists, never over an existing file), mode
// 0600, if it may hold changes since it was loaded or last saved.
#pragma once

class ZOrUvaz;

// Attach the one view (null detaches); installs the hangup hook.
void rescue_attach(ZOrUvaz* view);
