#include "platform/rtl/System.SysUtils.h"

Exception::Exception(const UnicodeString& Fmt, TVarRecs Args) : FMessage(Format(Fmt, Args)) {}

const char* Exception::what() const noexcept {
  try {
    if (FWhat.empty()) FWhat = StringToUTF8(FMessage);
    return FWhat.c_str();
  } catch (...) {
    return "Exception";
  }
}

// Placeholders until the formatting module lands.
void InitializeSysUtils() {}
void FinalizeSysUtils() {}
UnicodeString Format(const UnicodeString& Fmt, TVarRecs) {
  return Fmt;
}
