// Inside the headless back end: its clipboard and primary selection, and the other programs the
// clipboard's tests make (Headless.h).
#pragma once

#include <vector>

#include "platform/rtl/System.h"

namespace headless_detail {

void ClipboardChanged(const std::vector<Cardinal>& Formats);
Boolean OutsideClipboardFormats(std::vector<Cardinal>& Formats);
Boolean OutsideClipboardData(Cardinal Format, TBytes& Block);
void ClipboardEnd();
void SetPrimaryText(const UnicodeString* Text);
Boolean PrimaryText(UnicodeString& Text);

}  // namespace headless_detail
