// The system's one UTF-8 codec: UTF-8 to UTF-16 for the XML reader and the string routines
// (oxUTF8ToUnicode, oxDecodeUTF8), UTF-16 to UTF-8 for the XML writer. Both run in vector blocks
// that stay in the fast path inside multi-byte text: a block of ASCII, two- and three-byte
// sequences is classified, checked and decoded at once, and only a block holding a four-byte
// sequence or something malformed goes through the character-at-a-time code, which decides every
// error. The variants differ only in speed: SSE2 is the baseline of x86-64, AVX2 is chosen at
// module start where the processor has it, the scalar code serves every other processor.
#pragma once

#include "platform/rtl/System.h"

// Why a decoding call came back.
enum class TOXCUTF8Stop : Byte {
  Done,       // every byte decoded
  DestFull,   // the next character does not fit
  Invalid,    // a malformed sequence starts at Read
  Truncated,  // the bytes end inside a sequence that is sound so far; it starts at Read
};

struct TOXCUTF8Decoded {
  Integer Read = 0;     // bytes of the whole characters decoded
  Integer Written = 0;  // units produced
  TOXCUTF8Stop Stop = TOXCUTF8Stop::Done;
};

// Decodes Count bytes at Source into at most Capacity units at Dest. Malformed: a stray
// continuation byte, a lead byte C0, C1 or F5-FF, a broken sequence, an overlong form, a code
// point above U+10FFFF and, unless AllowSurrogates, an encoded surrogate (ED A0-BF). A four-byte
// sequence is checked before it is found not to fit. Units past Dest + Written may be overwritten,
// up to Dest + Capacity.
using TOXCUTF8DecodeProc = TOXCUTF8Decoded (*)(Char* Dest, Integer Capacity, const Byte* Source,
                                               Integer Count, Boolean AllowSurrogates) noexcept;
// Encodes Count units at Source and returns the bytes written. A surrogate that is not the high
// half of a pair becomes U+FFFD, as the platform's encoder writes it. Dest needs room for
// oxUTF8EncodeRoom(Count) bytes: the vector stores run past the last byte written.
using TOXCUTF8EncodeProc = Integer (*)(Byte* Dest, const Char* Source, Integer Count) noexcept;

constexpr Integer oxUTF8EncodeRoom(Integer Count) noexcept {
  return Count * 3 + 32;
}

// Set at module start to the variants that suit the processor; SSE2 (or scalar) until then.
extern TOXCUTF8DecodeProc oxUTF8Decode;
extern TOXCUTF8EncodeProc oxUTF8Encode;

enum class TOXCUTF8Variant : Byte { Scalar, SSE2, AVX2 };
// Whether this processor runs the variant.
Boolean oxUTF8VariantSupported(TOXCUTF8Variant Variant) noexcept;
TOXCUTF8DecodeProc oxUTF8DecoderOf(TOXCUTF8Variant Variant) noexcept;
TOXCUTF8EncodeProc oxUTF8EncoderOf(TOXCUTF8Variant Variant) noexcept;
// The variant chosen at module start.
TOXCUTF8Variant oxUTF8Variant() noexcept;

void InitializeUTF8Codec();
