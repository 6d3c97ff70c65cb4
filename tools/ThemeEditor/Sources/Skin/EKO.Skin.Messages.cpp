/*
 * Each public function hands its own key to one shared lookup and returns the text by value;
 * nothing is kept here between calls.
 */
#include "tools/ThemeEditor/Sources/Skin/EKO.Skin.Messages.h"

#include "OXC/Base/OXC.MUI.h"

namespace {
UnicodeString CommonText(const char16_t* Key) {
  // The empty last argument is the fallback, so a key misspelt here compiles and yields a blank
  // message.
  return oxLangGet(u"Common", Key, UnicodeString());
}
}  // namespace

UnicodeString sWarningCommonPlaylistElements() {
  return CommonText(u"sWarningCommonPlaylistElements");
}
UnicodeString sWarningCommonPlaylistScreen() {
  return CommonText(u"sWarningCommonPlaylistScreen");
}
UnicodeString sWarningStandardElementNeeded() {
  return CommonText(u"sWarningStandardElementNeeded");
}
UnicodeString sWarningDefaultSchemaWasLoaded() {
  return CommonText(u"sWarningDefaultSchemaWasLoaded");
}
UnicodeString sWarningProjectUpgraded() {
  return CommonText(u"sWarningProjectUpgraded");
}
UnicodeString sQuerySaveTheChanges() {
  return CommonText(u"sQuerySaveTheChanges");
}
