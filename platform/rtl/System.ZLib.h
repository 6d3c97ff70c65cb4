// The run-time's face of zlib: the exceptions its callers raise and the two checks that turn a
// zlib result into one of them, with zlib's own text for the code. Compression and decompression
// fail with different classes so that a caller can tell a damaged input from a failed write.
#pragma once

#include "platform/rtl/System.SysUtils.h"

OXC_EXCEPTION(EZLibError, Exception)
OXC_EXCEPTION(EZLibCompressError, EZLibError)
OXC_EXCEPTION(EZLibDecompressError, EZLibError)

// Code itself when it is not negative; a negative code raises EZLibCompressError
// (EZLibDecompressError) with zlib's message for it.
int ZCompressCheck(int Code);
int ZDecompressCheck(int Code);
// zlib's message for a result code.
UnicodeString ZLibErrorMessage(int Code);
