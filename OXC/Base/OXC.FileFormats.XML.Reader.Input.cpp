// The reader's input side: the byte and character buffers, encoding detection, decoding in steps,
// the switch to the declared encoding and the limit on decoded characters.
#include <unicode/ucnv.h>

#include <algorithm>
#include <cstring>
#include <limits>

#include "OXC/Base/OXC.FileFormats.XML.Reader.Internal.h"
#include "OXC/Base/OXC.Utils.Strings.UTF8.h"
#include "OXC/Base/OXC.Utils.Strings.h"
#include "platform/rtl/System.Encoding.h"

struct TOXCXMLTextReaderImpl::TConverter {
  UConverter* Handle = nullptr;
};

namespace {

constexpr Integer InitialByteCount = 8192;
constexpr Integer AppendStepChars = 80;

}  // namespace

void TOXCXMLTextReaderImpl::CloseConverter(TConverter* C) noexcept {
  if (!C) return;
  if (C->Handle) ucnv_close(C->Handle);
  delete C;
}

void TOXCXMLTextReaderImpl::FillBytes() {
  // The buffer is filled as far as it goes, so that what the reader sees never depends on how
  // the stream hands out its bytes.
  while (!FInput.EndOfStream && FInput.BytesUsed < static_cast<Integer>(FInput.Bytes.size())) {
    const Int64 Got = FInput.Stream->Read(FInput.Bytes.data() + FInput.BytesUsed,
                                          static_cast<Int64>(FInput.Bytes.size()) - FInput.BytesUsed);
    if (Got <= 0)
      FInput.EndOfStream = true;
    else
      FInput.BytesUsed += static_cast<Integer>(Got);
  }
}

void TOXCXMLTextReaderImpl::OpenInput(TStream* Stream, TEncoding* Forced) {
  FInput.Stream = Stream;
  FInput.Bytes.assign(InitialByteCount, 0);
  FInput.Chars.assign(InitialByteCount + 1, 0);
  FillBytes();

  TEncoding* Detected = nullptr;
  if (!Forced && FInput.BytesUsed >= 2) {
    const Byte* B = FInput.Bytes.data();
    const Cardinal F = (Cardinal(B[0]) << 8) | B[1];
    const Cardinal N = FInput.BytesUsed >= 4 ? (Cardinal(B[2]) << 8) | B[3] : 0;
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
        if (N == 0xA794) RaiseAt(FInput.Pos, u"UnknownEncoding: ebcdic");
        break;
      case 0xEFBB:
        if (FInput.BytesUsed >= 4 && B[2] == 0xBF) Detected = TEncoding::UTF8();
        break;
      default:
        break;
    }
  }
  SetupDecoder(Forced ? Forced : Detected);
  FInput.EncodingFixed = Detected != nullptr;

  const TBytes Preamble = FInput.Encoding->GetPreamble();
  if (!Preamble.empty() && FInput.BytesUsed >= static_cast<Integer>(Preamble.size()) &&
      std::memcmp(Preamble.data(), FInput.Bytes.data(), Preamble.size()) == 0)
    FInput.BytePos = static_cast<Integer>(Preamble.size());
  FDocumentStart = FInput.BytePos;
  FInput.AppendMode = true;
  FillChars();
}

void TOXCXMLTextReaderImpl::SetupDecoder(TEncoding* E) {
  FConverter.reset();
  FInput.DecodeErrorPending = false;
  FInput.Provisional = false;
  if (!E) {
    FInput.Encoding = TEncoding::UTF8();
    FInput.DecoderEncoding = oxEncodingASCII();
    FInput.Decoder = TDecoder::Provisional;
    FInput.Provisional = true;
    return;
  }
  FInput.Encoding = E;
  FInput.DecoderEncoding = E;
  switch (E->CodePage()) {
    case CP_UTF16LE:
      FInput.DecoderEncoding = TEncoding::Unicode();
      FInput.Decoder = TDecoder::UTF16LE;
      return;
    case CP_UTF16BE:
      FInput.DecoderEncoding = TEncoding::BigEndianUnicode();
      FInput.Decoder = TDecoder::UTF16BE;
      return;
    case CP_UTF8:
      FInput.Decoder = TDecoder::UTF8;
      return;
    default:
      break;
  }
  if (E == oxEncodingASCII()) {
    FInput.Decoder = TDecoder::Provisional;
    FInput.Provisional = true;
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
  FInput.Decoder = TDecoder::CodePage;
}

void TOXCXMLTextReaderImpl::CountDecoded(Integer Count) {
  if (FMaxCharacters <= 0 || Count <= 0) return;
  if (FCharsDecoded > std::numeric_limits<Int64>::max() - Count || FCharsDecoded + Count > FMaxCharacters) {
    FCharsDecoded = FMaxCharacters;
    RaiseWithoutPosition(u"The input document has exceeded a limit set by %s.", {u"MaxCharactersInDocument"});
  }
  FCharsDecoded += Count;
}

Integer TOXCXMLTextReaderImpl::ReadData() {
  const Integer Count = FillChars();
  if (Count == 0 && FInput.DecodeErrorPending) RaiseDecodeError();
  return Count;
}

void TOXCXMLTextReaderImpl::RaiseDecodeError() {
  // The scan stands at the undecodable character. A CR just before it that still waits to see
  // whether an LF follows is a line end of its own, so the character starts the next line.
  const Integer At = FInput.CharsUsed;
  if (At > 0 && FInput.Chars[static_cast<size_t>(At) - 1] == u'\r' && FInput.LineStart != At - 1) NewLine(At);
  RaiseAt(At, u"Invalid character in the given encoding.");
}

Integer TOXCXMLTextReaderImpl::FillChars() {
  // Behind a byte sequence that cannot be decoded nothing more comes; the error is raised only
  // once the scan needs a character there (ReadData), so what lies before it is read as usual.
  if (FInput.EndOfInput || FInput.DecodeErrorPending) return 0;
  Integer Count = 0;
  for (;;) {
    Integer Length = static_cast<Integer>(FInput.Chars.size());
    if (FInput.AppendMode) {
      // Nothing moves while the declaration is open: a switch re-decodes from the start.
      if (FInput.CharsUsed + 2 >= Length) {
        StringifyAttributes();
        FInput.Chars.resize(static_cast<size_t>(Length) * 2, 0);
      }
      if (FInput.BytesUsed - FInput.BytePos < 6 &&
          static_cast<Integer>(FInput.Bytes.size()) - FInput.BytesUsed < 6)
        FInput.Bytes.resize(FInput.Bytes.size() * 2, 0);
    } else {
      if (Length - FInput.CharsUsed <= Length / 2) {
        StringifyAttributes();
        if (FInput.CharsUsed - FInput.Pos >= Length - 2) {
          FInput.Chars.resize(static_cast<size_t>(Length) * 2, 0);
        } else if (FInput.Pos > 0) {
          const Integer Shift = FInput.Pos;
          std::memmove(FInput.Chars.data(), FInput.Chars.data() + Shift,
                       static_cast<size_t>(FInput.CharsUsed - Shift) * sizeof(Char));
          FInput.CharsUsed -= Shift;
          FInput.LineStart -= Shift;
          FInput.Pos = 0;
        }
      }
      if (FInput.BytesUsed - FInput.BytePos <= 128 && FInput.BytePos > 0) {
        std::memmove(FInput.Bytes.data(), FInput.Bytes.data() + FInput.BytePos,
                     static_cast<size_t>(FInput.BytesUsed - FInput.BytePos));
        FInput.BytesUsed -= FInput.BytePos;
        FInput.BytePos = 0;
      }
    }
    Length = static_cast<Integer>(FInput.Chars.size());
    Integer Room = Length - 1 - FInput.CharsUsed;
    if (FInput.AppendMode) Room = std::min(Room, AppendStepChars);
    FillBytes();
    const Integer BytesBefore = FInput.BytePos;
    Count = Decode(Room);
    if (Count == 0 && FInput.BytePos != BytesBefore && !FInput.DecodeErrorPending) continue;
    break;
  }
  CountDecoded(Count);
  if (Count > 0) {
    FInput.CharsUsed += Count;
    FInput.Chars[static_cast<size_t>(FInput.CharsUsed)] = 0;
    return Count;
  }
  if (FInput.DecodeErrorPending) return 0;
  FInput.EndOfInput = true;
  FInput.Chars[static_cast<size_t>(FInput.CharsUsed)] = 0;
  return 0;
}

Integer TOXCXMLTextReaderImpl::Decode(Integer MaxChars) {
  const Byte* P = FInput.Bytes.data() + FInput.BytePos;
  const Byte* End = FInput.Bytes.data() + FInput.BytesUsed;
  Char* Out = FInput.Chars.data() + FInput.CharsUsed;
  Char* const OutStart = Out;
  Char* const OutEnd = Out + MaxChars;
  switch (FInput.Decoder) {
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
      const Boolean LE = FInput.Decoder == TDecoder::UTF16LE;
      while (Out < OutEnd && End - P >= 2) {
        *Out++ = LE ? Char(P[0] | (P[1] << 8)) : Char((P[0] << 8) | P[1]);
        P += 2;
      }
      if (FInput.EndOfStream && End - P == 1 && Out == OutStart) ++P;  // an odd last byte is dropped
      break;
    }
    case TDecoder::UTF8: {
      const TOXCUTF8Decoded R =
          oxUTF8Decode(Out, static_cast<Integer>(OutEnd - Out), P, static_cast<Integer>(End - P), false);
      P += R.Read;
      Out += R.Written;
      if (R.Stop == TOXCUTF8Stop::Invalid) FInput.DecodeErrorPending = true;
      // A cut sequence: the rest comes with the next bytes, or the input ends quietly.
      if (R.Stop == TOXCUTF8Stop::Truncated && FInput.EndOfStream) P = End;
      break;
    }
    case TDecoder::CodePage:
      return DecodeCodePage(MaxChars);
  }
  FInput.BytePos = static_cast<Integer>(P - FInput.Bytes.data());
  return static_cast<Integer>(Out - OutStart);
}

Integer TOXCXMLTextReaderImpl::DecodeCodePage(Integer MaxChars) {
  UChar* Target = reinterpret_cast<UChar*>(FInput.Chars.data() + FInput.CharsUsed);
  UChar* const TargetStart = Target;
  const char* Source = reinterpret_cast<const char*>(FInput.Bytes.data() + FInput.BytePos);
  const char* const SourceLimit = reinterpret_cast<const char*>(FInput.Bytes.data() + FInput.BytesUsed);
  UErrorCode Err = U_ZERO_ERROR;
  ucnv_toUnicode(FConverter->Handle, &Target, TargetStart + MaxChars, &Source, SourceLimit, nullptr,
                 FInput.EndOfStream, &Err);
  const Integer Count = static_cast<Integer>(Target - TargetStart);
  FInput.BytePos = static_cast<Integer>(reinterpret_cast<const Byte*>(Source) - FInput.Bytes.data());
  // The characters before an illegal sequence are kept; the converter is not called again.
  if (Err == U_BUFFER_OVERFLOW_ERROR || Err == U_TRUNCATED_CHAR_FOUND) return Count;
  if (U_FAILURE(Err)) FInput.DecodeErrorPending = true;
  return Count;
}

Integer TOXCXMLTextReaderImpl::ByteCountOf(const Char* Chars, Integer Count) const {
  switch (FInput.Decoder) {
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
      return Count > 0 ? FInput.Encoding->GetByteCount(Chars, Count) : 0;
  }
  return Count;
}

void TOXCXMLTextReaderImpl::SwitchEncoding(TEncoding* E) {
  // An encoding known from a byte-order mark or from UTF-16 first bytes is what the bytes are;
  // a declaration that says otherwise cannot be right.
  if (FInput.EncodingFixed) return;
  if (!FInput.Provisional && E->CodePage() == FInput.Encoding->CodePage()) return;
  if (FMaxCharacters > 0) FCharsDecoded -= FInput.CharsUsed - FInput.Pos;
  FInput.BytePos = FDocumentStart + ByteCountOf(FInput.Chars.data(), FInput.Pos);
  FInput.CharsUsed = FInput.Pos;
  FInput.Chars[static_cast<size_t>(FInput.CharsUsed)] = 0;
  FInput.EndOfInput = false;
  FInput.AppendMode = false;
  SetupDecoder(E);
  FillChars();
}
