// The warnings and questions of the skin model and the editor, read from the section "Common" of
// the current language file so that they follow the user's language. A key the file lacks gives
// an empty text. Each accessor is named after its key.
#pragma once

#include "platform/rtl/System.h"

// The hint of every list screen about the elements of playlist views.
UnicodeString sWarningCommonPlaylistElements();
// The hint of the common playlist screen, reported before the one above.
UnicodeString sWarningCommonPlaylistScreen();
// A format with the ID of a missing required element as its only argument.
UnicodeString sWarningStandardElementNeeded();
// The view was found under a less specific view target than the one asked for.
UnicodeString sWarningDefaultSchemaWasLoaded();
// The upgrade notes' text; the dialog formats it with its own values.
UnicodeString sWarningProjectUpgraded();
// The question before closing a dialog or the project with unsaved changes.
UnicodeString sQuerySaveTheChanges();
