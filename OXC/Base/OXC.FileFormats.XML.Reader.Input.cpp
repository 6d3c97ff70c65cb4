// The reader's input side: the byte and character buffers, encoding detection, decoding in steps,
// the switch to the declared encoding and the limit on decoded characters.
#include <unicode/ucnv.h>

#include <algorithm>
#include <cstring>
#include <limits>

#include "OXC/Base/OXC.FileFormats.XML.Reader.h"
#include "OXC/Base/OXC.Utils.Strings.h"
#include "platform/rtl/System.Encoding.h"

struct TOXCXMLTextReader::TConverter {
  UConverter* Handle = nullptr;
};

namespace {

constexpr Integer InitialByteCount = 8192;
constexpr Integer AppendStepChars = 80;

}  // namespace

void TOXCXMLTextReader::CloseConverter(TConverter* C) noexcept {
  if (!C) return;
  if (C->Handle) ucnv_close(C->Handle);
  delete C;
}

void TOXCXMLTextReader::FillBytes() {
  // The buffer is filled as far as it goes, so that what the reader sees never depends on how
  // the stream hands out its bytes.
  while (!FPS.EndOfStream && FPS.BytesUsed < static_cast<Integer>(FPS.Bytes.size())) {
    const Int64 Got = FPS.Stream->Read(FPS.Bytes.data() + FPS.BytesUsed,
                                       static_cast<Int64>(FPS.Bytes.size()) - FPS.BytesUsed);
    if (Got <= 0)
      FPS.EndOfStream = true;
    else
      FPS.BytesUsed += static_cast<Integer>(Got);
  }
}

void TOXCXMLTextReader::OpenInput(TStream* Stream, TEncoding* Forced) {
  FPS.Stream = Stream;
  FPS.Bytes.assign(InitialByteCount, 0);
  FPS.Chars.assign(InitialByteCount + 1, 0);
  FillBytes();

  TEncoding* Detected = nullptr;
  if (!Forced && FPS.BytesUsed >= 2) {
    const Byte* B = FPS.Bytes.data();
    const Cardinal F = (Cardinal(B[0]) << 8) | B[1];
    const Cardinal N = FPS.BytesUsed >= 4 ? (Cardinal(B[2]) << 8) | B[3] : 0;
    auto NotImplemented = [] { throw ENotImplemented(UnicodeString(u"Not implemented")); };
    switch (F) {
      case 0x0000:
        if (N == 0x003C || N == 0x3C00 || N == 0xFEFF || N == 0xFFFE) NotImplemented();
        break;
      case 0x003C:
        if (N == 0) NotImplemented();
        Detected = TEncoding::BigEndianUnicode();
        break;
      case 0x3C00:
      case 0xFFFE:
        if (N == 0) NotImplemented();
        Detected = TEncoding::Unicode();
        break;
      case 0xFEFF:
        NotImplemented();
        break;
      case 0x4C6F:
        if (N == 0xA794) ThrowAt(FPS.Pos, u"UnknownEncoding: ebcdic");
        break;
      case 0xEFBB:
        if (FPS.BytesUsed >= 4 && B[2] == 0xBF) Detected = TEncoding::UTF8();
        break;
      default:
        break;
    }
  }
  SetupDecoder(Forced ? Forced : Detected);
  FPS.EncodingFixed = Detected != nullptr;

  const TBytes Preamble = FPS.Encoding->GetPreamble();
  if (!Preamble.empty() && FPS.BytesUsed >= static_cast<Integer>(Preamble.size()) &&
      std::memcmp(Preamble.data(), FPS.Bytes.data(), Preamble.size()) == 0)
    FPS.BytePos = static_cast<Integer>(Preamble.size());
  FDocumentStart = FPS.BytePos;
  FPS.AppendMode = true;
  FillChars();
}

void TOXCXMLTextReader::SetupDecoder(TEncoding* E) {
  FConverter.reset();
  FPS.DecodeErrorPending = false;
  FPS.Provisional = false;
  if (!E) {
    FPS.Encoding = TEncoding::UTF8();
    FPS.DecoderEncoding = oxEncodingASCII();
    FPS.Decoder = TDecoder::Provisional;
    FPS.Provisional = true;
    return;
  }
  FPS.Encoding = E;
  FPS.DecoderEncoding = E;
  switch (E->CodePage()) {
    case CP_UTF16LE:
      FPS.DecoderEncoding = TEncoding::Unicode();
      FPS.Decoder = TDecoder::UTF16LE;
      return;
    case CP_UTF16BE:
      FPS.DecoderEncoding = TEncoding::BigEndianUnicode();
      FPS.Decoder = TDecoder::UTF16BE;
      return;
    case CP_UTF8:
      FPS.Decoder = TDecoder::UTF8;
      return;
    default:
      break;
  }
  if (E == oxEncodingASCII()) {
    FPS.Decoder = TDecoder::Provisional;
    FPS.Provisional = true;
    return;
  }
  const TMBCSEncoding* MBCS = dynamic_cast<const TMBCSEncoding*>(E);
  if (!MBCS) throw EEncodingError(UnicodeString(SysConst::SInvalidCodePage));
  const std::string Name = StringToUTF8(MBCS->ConverterName());
  UErrorCode Err = U_ZERO_ERROR;
  UConverter* Handle = ucnv_open(Name.c_str(), &Err);
  if (U_FAILURE(Err) || !Handle) throw EEncodingError(UnicodeString(SysConst::SInvalidCodePage));
  FConverter = std::unique_ptr<TConverter, void (*)(TConverter*)>(new TConverter{Handle}, CloseConverter);
  Err = U_ZERO_ERROR;
  ucnv_setToUCallBack(Handle, UCNV_TO_U_CALLBACK_STOP, nullptr, nullptr, nullptr, &Err);
  FPS.Decoder = TDecoder::CodePage;
}

void TOXCXMLTextReader::CountDecoded(Integer Count) {
  if (FMaxCharacters <= 0 || Count <= 0) return;
  if (FCharsDecoded > std::numeric_limits<Int64>::max() - Count || FCharsDecoded + Count > FMaxCharacters) {
    FCharsDecoded = FMaxCharacters;
    ThrowNoPosition(u"The input document has exceeded a limit set by %s.", {u"MaxCharactersInDocument"});
  }
  FCharsDecoded += Count;
}

Integer TOXCXMLTextReader::ReadData() {
  const Integer Count = FillChars();
  if (Count == 0 && FPS.DecodeErrorPending) ThrowDecodeError();
  return Count;
}

void TOXCXMLTextReader::ThrowDecodeError() {
  // The scan stands at the undecodable character. A CR just before it that still waits to see
  // whether an LF follows is a line end of its own, so the character starts the next line.
  const Integer At = FPS.CharsUsed;
  if (At > 0 && FPS.Chars[static_cast<size_t>(At) - 1] == u'\r' && FPS.LineStart != At - 1) NewLine(At);
  ThrowAt(At, u"Invalid character in the given encoding.");
}

Integer TOXCXMLTextReader::FillChars() {
  // Behind a byte sequence that cannot be decoded nothing more comes; the error is raised only
  // once the scan needs a character there (ReadData), so what lies before it is read as usual.
  if (FPS.EndOfInput || FPS.DecodeErrorPending) return 0;
  Integer Count = 0;
  for (;;) {
    Integer Length = static_cast<Integer>(FPS.Chars.size());
    if (FPS.AppendMode) {
      // Nothing moves while the declaration is open: a switch re-decodes from the start.
      if (FPS.CharsUsed + 2 >= Length) {
        StringifyAttributes();
        FPS.Chars.resize(static_cast<size_t>(Length) * 2, 0);
      }
      if (FPS.BytesUsed - FPS.BytePos < 6 && static_cast<Integer>(FPS.Bytes.size()) - FPS.BytesUsed < 6)
        FPS.Bytes.resize(FPS.Bytes.size() * 2, 0);
    } else {
      if (Length - FPS.CharsUsed <= Length / 2) {
        StringifyAttributes();
        if (FPS.CharsUsed - FPS.Pos >= Length - 2) {
          FPS.Chars.resize(static_cast<size_t>(Length) * 2, 0);
        } else if (FPS.Pos > 0) {
          const Integer Shift = FPS.Pos;
          std::memmove(FPS.Chars.data(), FPS.Chars.data() + Shift,
                       static_cast<size_t>(FPS.CharsUsed - Shift) * sizeof(Char));
          FPS.CharsUsed -= Shift;
          FPS.LineStart -= Shift;
          FPS.Pos = 0;
        }
      }
      if (FPS.BytesUsed - FPS.BytePos <= 128 && FPS.BytePos > 0) {
        std::memmove(FPS.Bytes.data(), FPS.Bytes.data() + FPS.BytePos,
                     static_cast<size_t>(FPS.BytesUsed - FPS.BytePos));
        FPS.BytesUsed -= FPS.BytePos;
        FPS.BytePos = 0;
      }
    }
    Length = static_cast<Integer>(FPS.Chars.size());
    Integer Room = Length - 1 - FPS.CharsUsed;
    if (FPS.AppendMode) Room = std::min(Room, AppendStepChars);
    FillBytes();
    const Integer BytesBefore = FPS.BytePos;
    Count = Decode(Room);
    if (Count == 0 && FPS.BytePos != BytesBefore && !FPS.DecodeErrorPending) continue;
    break;
  }
  CountDecoded(Count);
  if (Count > 0) {
    FPS.CharsUsed += Count;
    FPS.Chars[static_cast<size_t>(FPS.CharsUsed)] = 0;
    return Count;
  }
  if (FPS.DecodeErrorPending) return 0;
  FPS.EndOfInput = true;
  FPS.Chars[static_cast<size_t>(FPS.CharsUsed)] = 0;
  return 0;
}

Integer TOXCXMLTextReader::Decode(Integer MaxChars) {
  const Byte* P = FPS.Bytes.data() + FPS.BytePos;
  const Byte* End = FPS.Bytes.data() + FPS.BytesUsed;
  Char* Out = FPS.Chars.data() + FPS.CharsUsed;
  Char* const OutStart = Out;
  Char* const OutEnd = Out + MaxChars;
  switch (FPS.Decoder) {
    case TDecoder::Provisional: {
      // Only the declaration is read so: every byte is one character, and anything beyond ASCII
      // is decoded again once the encoding is known.
      while (Out < OutEnd && P < End) {
        const Byte B = *P++;
        *Out++ = B < 0x80 ? Char(B) : Char(0xFFFD);
      }
      break;
    }
    case TDecoder::UTF16LE:
    case TDecoder::UTF16BE: {
      const Boolean LE = FPS.Decoder == TDecoder::UTF16LE;
      while (Out < OutEnd && End - P >= 2) {
        *Out++ = LE ? Char(P[0] | (P[1] << 8)) : Char((P[0] << 8) | P[1]);
        P += 2;
      }
      if (FPS.EndOfStream && End - P == 1 && Out == OutStart) ++P;  // an odd last byte is dropped
      break;
    }
    case TDecoder::UTF8: {
      while (Out < OutEnd && P < End) {
        // Runs of ASCII eight at a time.
        while (OutEnd - Out >= 8 && End - P >= 8) {
          uint64_t W;
          std::memcpy(&W, P, 8);
          if (W & 0x8080808080808080ull) break;
          for (int K = 0; K < 8; ++K)
            Out[K] = P[K];
          Out += 8;
          P += 8;
        }
        if (P == End || Out == OutEnd) break;
        const Byte B0 = *P;
        if (B0 < 0x80) {
          *Out++ = B0;
          ++P;
          continue;
        }
        Integer Need;
        Byte Low2 = 0x80, High2 = 0xBF;
        if (B0 >= 0xC2 && B0 <= 0xDF) {
          Need = 2;
        } else if (B0 >= 0xE0 && B0 <= 0xEF) {
          Need = 3;
          if (B0 == 0xE0) Low2 = 0xA0;
          if (B0 == 0xED) High2 = 0x9F;  // no surrogates
        } else if (B0 >= 0xF0 && B0 <= 0xF4) {
          Need = 4;
          if (B0 == 0xF0) Low2 = 0x90;
          if (B0 == 0xF4) High2 = 0x8F;
        } else {
          Need = 0;
        }
        Boolean Valid = Need != 0;
        const Integer Have = static_cast<Integer>(std::min<ptrdiff_t>(End - P, Need));
        for (Integer K = 1; Valid && K < Have; ++K) {
          const Byte C = P[K];
          Valid = K == 1 ? C >= Low2 && C <= High2 : (C & 0xC0) == 0x80;
        }
        if (!Valid) {
          FPS.DecodeErrorPending = true;
          break;
        }
        if (Have < Need) {
          // A cut sequence: the rest comes with the next bytes, or the input ends quietly.
          if (FPS.EndOfStream) P = End;
          break;
        }
        Cardinal CP;
        if (Need == 2) {
          CP = ((B0 & 0x1Fu) << 6) | (P[1] & 0x3Fu);
        } else if (Need == 3) {
          CP = ((B0 & 0x0Fu) << 12) | ((P[1] & 0x3Fu) << 6) | (P[2] & 0x3Fu);
        } else {
          if (OutEnd - Out < 2) break;
          CP = ((B0 & 0x07u) << 18) | ((P[1] & 0x3Fu) << 12) | ((P[2] & 0x3Fu) << 6) | (P[3] & 0x3Fu);
        }
        if (CP >= 0x10000) {
          CP -= 0x10000;
          *Out++ = Char(0xD800 + (CP >> 10));
          *Out++ = Char(0xDC00 + (CP & 0x3FF));
        } else {
          *Out++ = Char(CP);
        }
        P += Need;
      }
      break;
    }
    case TDecoder::CodePage:
      return DecodeCodePage(MaxChars);
  }
  FPS.BytePos = static_cast<Integer>(P - FPS.Bytes.data());
  return static_cast<Integer>(Out - OutStart);
}

Integer TOXCXMLTextReader::DecodeCodePage(Integer MaxChars) {
  UChar* Target = reinterpret_cast<UChar*>(FPS.Chars.data() + FPS.CharsUsed);
  UChar* const TargetStart = Target;
  const char* Source = reinterpret_cast<const char*>(FPS.Bytes.data() + FPS.BytePos);
  const char* const SourceLimit = reinterpret_cast<const char*>(FPS.Bytes.data() + FPS.BytesUsed);
  UErrorCode Err = U_ZERO_ERROR;
  ucnv_toUnicode(FConverter->Handle, &Target, TargetStart + MaxChars, &Source, SourceLimit, nullptr,
                 FPS.EndOfStream, &Err);
  const Integer Count = static_cast<Integer>(Target - TargetStart);
  FPS.BytePos = static_cast<Integer>(reinterpret_cast<const Byte*>(Source) - FPS.Bytes.data());
  // The characters before an illegal sequence are kept; the converter is not called again.
  if (Err == U_BUFFER_OVERFLOW_ERROR || Err == U_TRUNCATED_CHAR_FOUND) return Count;
  if (U_FAILURE(Err)) FPS.DecodeErrorPending = true;
  return Count;
}

Integer TOXCXMLTextReader::ByteCountOf(const Char* Chars, Integer Count) const {
  switch (FPS.Decoder) {
    case TDecoder::Provisional:
      return Count;
    case TDecoder::UTF16LE:
    case TDecoder::UTF16BE:
      return Count * 2;
    case TDecoder::UTF8: {
      Integer Bytes = 0;
      for (Integer I = 0; I < Count; ++I) {
        const Char C = Chars[I];
        if (C < 0x80)
          Bytes += 1;
        else if (C < 0x800)
          Bytes += 2;
        else if (oxXMLIsHighSurrogate(C) && I + 1 < Count && oxXMLIsLowSurrogate(Chars[I + 1])) {
          Bytes += 4;
          ++I;
        } else
          Bytes += 3;
      }
      return Bytes;
    }
    case TDecoder::CodePage:
      return Count > 0 ? FPS.Encoding->GetByteCount(Chars, Count) : 0;
  }
  return Count;
}

void TOXCXMLTextReader::SwitchEncoding(TEncoding* E) {
  // An encoding known from a byte-order mark or from UTF-16 first bytes is what the bytes are;
  // a declaration that says otherwise cannot be right.
  if (FPS.EncodingFixed) return;
  if (!FPS.Provisional && E->CodePage() == FPS.Encoding->CodePage()) return;
  if (FMaxCharacters > 0) FCharsDecoded -= FPS.CharsUsed - FPS.Pos;
  FPS.BytePos = FDocumentStart + ByteCountOf(FPS.Chars.data(), FPS.Pos);
  FPS.CharsUsed = FPS.Pos;
  FPS.Chars[static_cast<size_t>(FPS.CharsUsed)] = 0;
  FPS.EndOfInput = false;
  FPS.AppendMode = false;
  SetupDecoder(E);
  FillChars();
}
