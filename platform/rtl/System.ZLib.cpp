/*
 * Negative zlib results become exceptions carrying widened zError text, while Z_OK and positive
 * codes such as Z_STREAM_END pass through.
 */
#include "platform/rtl/System.ZLib.h"

#include <zlib.h>

UnicodeString ZLibErrorMessage(int Code) {
  const char* Text = zError(Code);
  UnicodeString Result;
  // Without the unsigned char step, a byte above 127 could sign-extend, 0xE9 becoming 0xFFE9.
  for (const char* P = Text ? Text : ""; *P; ++P)
    Result.push_back(static_cast<char16_t>(static_cast<unsigned char>(*P)));
  return Result;
}

int ZCompressCheck(int Code) {
  if (Code < 0) throw EZLibCompressError(ZLibErrorMessage(Code));
  return Code;
}

int ZDecompressCheck(int Code) {
  if (Code < 0) throw EZLibDecompressError(ZLibErrorMessage(Code));
  return Code;
}
