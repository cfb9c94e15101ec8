// The run time's common dialog unit (通用对话框): an open or save file dialog described by the
// unit's properties and settings.
#pragma once

#include "platform/window.h"

namespace platform {

// The common dialog's further properties (8 kind, 10 file name and 14 default extension are in
// window.h).
inline constexpr int kPropDialogTitle = 9;
inline constexpr int kPropDialogFilter = 11;         // "description|pattern|description|pattern..."
inline constexpr int kPropDialogInitialFilter = 12;  // counted from 0
inline constexpr int kPropDialogInitialFolder = 13;

// Shows the dialog modally and waits for the user: kind 0 asks for a file to open, 1 for a file to
// save. The file name property is the name first shown and, when the user confirms, receives the
// chosen file's full path; a name without an extension gets the default extension. A save dialog
// asks before an existing file is replaced when the unit's description says so. A typed name
// holding a double quote is refused in the dialog, with the reason, and the dialog stays open for
// another: such a text would otherwise be read as a list of names. True when a file was
// confirmed, false when the dialog was cancelled or the unit is not a common dialog. From another
// thread the call waits for the window thread until the dialog is closed.
bool ShowCommonDialog(Unit* dialog);

}  // namespace platform
