// Text encodings of the run-time: UTF-16 in both byte orders natively, every other code page
// through an ICU converter.
#pragma once

#include <memory>
#include <mutex>

#include "platform/rtl/System.SysUtils.h"
#include "platform/rtl/System.h"

struct UConverter;

// Code pages with a meaning of their own.
inline constexpr Cardinal CP_ACP = 0;  // the system ANSI code page
inline constexpr Cardinal CP_UTF7 = 65000;
inline constexpr Cardinal CP_UTF8 = 65001;
inline constexpr Cardinal CP_UTF16LE = 1200;
inline constexpr Cardinal CP_UTF16BE = 1201;
inline constexpr Cardinal CP_USASCII = 20127;

// Conversion flags of a code-page encoding. Without them conversions are lenient: bytes that do
// not decode become U+FFFD, characters that the code page lacks become "?" (U+FFFD's bytes for
// UTF-8). With them such input raises EEncodingError.
inline constexpr Cardinal MB_ERR_INVALID_CHARS = 0x08;  // decoding
inline constexpr Cardinal WC_ERR_INVALID_CHARS = 0x80;  // encoding

// The encoding base. The standard encodings (ANSI, ASCII, UTF7, UTF8, Unicode,
// BigEndianUnicode, Default) are process-wide singletons that callers never free; every other
// encoding, from GetEncoding or Clone, belongs to the caller (FreeEncoding frees only those).
// Indexes count from 0. Encodings are read-only after creation and safe to share between
// threads.
class TEncoding : public TObject {
  OXC_CLASS(TEncoding, TObject)
 public:
  TEncoding(const TEncoding&) = delete;
  TEncoding& operator=(const TEncoding&) = delete;

  static TEncoding* ANSI();              // DefaultSystemCodePage
  static TEncoding* ASCII();             // 20127
  static TEncoding* UTF7();              // 65000
  static TEncoding* UTF8();              // 65001, strict decoding
  static TEncoding* Unicode();           // 1200, UTF-16 little-endian
  static TEncoding* BigEndianUnicode();  // 1201
  static TEncoding* Default() { return ANSI(); }

  // A new encoding of a code page (0 is the ANSI code page) or of a name ("utf-8", "Shift_JIS",
  // "windows-1251", "ISO-8859-2", ...). Unknown ones raise EEncodingError "Invalid code page".
  static TEncoding* GetEncoding(Integer CodePage);
  static TEncoding* GetEncoding(const UnicodeString& EncodingName);
  static bool IsStandardEncoding(const TEncoding* AEncoding) noexcept;
  static void FreeEncoding(TEncoding* AEncoding);

  // Detects a byte-order mark. With AEncoding nil the marks of UTF-8, UTF-16 LE and UTF-16 BE are
  // tried in that order: on a match AEncoding becomes that standard encoding and the mark's
  // length is returned, else AEncoding becomes ADefaultEncoding (Default() when nil) and 0 is
  // returned. With AEncoding given, the length of its mark when Buffer starts with it, else 0.
  static Integer GetBufferEncoding(const TBytes& Buffer, TEncoding*& AEncoding,
                                   TEncoding* ADefaultEncoding = nullptr);

  static TBytes Convert(const TEncoding* Source, const TEncoding* Destination, const TBytes& Bytes);
  static TBytes Convert(const TEncoding* Source, const TEncoding* Destination, const TBytes& Bytes,
                        Integer StartIndex, Integer Count);

  // A new encoding of the same kind and flags; the caller owns it.
  virtual TEncoding* Clone() const = 0;
  Cardinal CodePage() const noexcept { return FCodePage; }
  virtual UnicodeString EncodingName() const;
  virtual bool IsSingleByte() const { return false; }
  // The byte-order mark written before text in this encoding (empty when it has none).
  virtual TBytes GetPreamble() const { return {}; }
  virtual Integer GetMaxByteCount(Integer CharCount) const = 0;
  virtual Integer GetMaxCharCount(Integer ByteCount) const = 0;
  // Whether the bytes decode strictly and completely (no invalid or cut sequence), whatever the
  // encoding's own flags.
  virtual bool IsValidBytes(const Byte* Bytes, Integer ByteCount) const = 0;

  // Raw forms. The destination must hold the whole result, else EArgumentOutOfRangeException.
  Integer GetByteCount(const Char* Chars, Integer CharCount) const;
  Integer GetBytes(const Char* Chars, Integer CharCount, Byte* Bytes, Integer ByteCount) const;
  Integer GetCharCount(const Byte* Bytes, Integer ByteCount) const;
  Integer GetChars(const Byte* Bytes, Integer ByteCount, Char* Chars, Integer CharCount) const;
  UnicodeString GetString(const Byte* Bytes, Integer ByteCount) const;

  Integer GetByteCount(const UnicodeString& S) const;
  Integer GetByteCount(const UnicodeString& S, Integer CharIndex, Integer CharCount) const;
  TBytes GetBytes(const UnicodeString& S) const;
  TBytes GetBytes(const UnicodeString& S, Integer CharIndex, Integer CharCount) const;
  // Writes into an existing array from ByteIndex; returns the bytes written.
  Integer GetBytes(const UnicodeString& S, Integer CharIndex, Integer CharCount, TBytes& Bytes,
                   Integer ByteIndex) const;
  Integer GetCharCount(const TBytes& Bytes) const;
  Integer GetCharCount(const TBytes& Bytes, Integer ByteIndex, Integer ByteCount) const;
  UnicodeString GetString(const TBytes& Bytes) const;
  UnicodeString GetString(const TBytes& Bytes, Integer ByteIndex, Integer ByteCount) const;

 protected:
  explicit TEncoding(Cardinal ACodePage) : FCodePage(ACodePage) {}

  // The conversions behind every public form; counts are valid and positive here.
  virtual void Encode(const Char* Chars, Integer CharCount, std::string& Out) const = 0;
  virtual void Decode(const Byte* Bytes, Integer ByteCount, UnicodeString& Out) const = 0;

 private:
  Cardinal FCodePage;
};

// A code page through an ICU converter; one converter per object, used under a lock.
class TMBCSEncoding : public TEncoding {
  OXC_CLASS(TMBCSEncoding, TEncoding)
 public:
  // The ANSI code page.
  TMBCSEncoding();
  // EEncodingError "Invalid code page" when ICU has no converter for the code page.
  explicit TMBCSEncoding(Integer ACodePage, Cardinal AMBToWCharFlags = 0, Cardinal AWCharToMBFlags = 0);
  ~TMBCSEncoding() override;

  TEncoding* Clone() const override;
  UnicodeString EncodingName() const override;
  bool IsSingleByte() const override { return FMaxCharSize == 1; }
  Integer GetMaxByteCount(Integer CharCount) const override;
  Integer GetMaxCharCount(Integer ByteCount) const override;
  bool IsValidBytes(const Byte* Bytes, Integer ByteCount) const override;

  Cardinal MBToWCharFlags() const noexcept { return FMBToWCharFlags; }
  Cardinal WCharToMBFlags() const noexcept { return FWCharToMBFlags; }
  // ICU's name of the converter ("ibm-5348_P100-1997" for 1252).
  UnicodeString ConverterName() const;

 protected:
  void Encode(const Char* Chars, Integer CharCount, std::string& Out) const override;
  void Decode(const Byte* Bytes, Integer ByteCount, UnicodeString& Out) const override;

 private:
  void DecodeLocked(const Byte* Bytes, Integer ByteCount, bool Strict, UnicodeString& Out) const;

  Cardinal FMBToWCharFlags;
  Cardinal FWCharToMBFlags;
  Integer FMaxCharSize = 1;
  UConverter* FConverter = nullptr;
  mutable std::mutex FLock;
};

// UTF-8 with the mark EF BB BF. By default broken input raises on decoding (MB_ERR_INVALID_CHARS)
// and lone surrogates are encoded as U+FFFD.
class TUTF8Encoding : public TMBCSEncoding {
  OXC_CLASS(TUTF8Encoding, TMBCSEncoding)
 public:
  TUTF8Encoding() : TUTF8Encoding(MB_ERR_INVALID_CHARS, 0) {}
  TUTF8Encoding(Cardinal AMBToWCharFlags, Cardinal AWCharToMBFlags)
      : TMBCSEncoding(CP_UTF8, AMBToWCharFlags, AWCharToMBFlags) {}

  TEncoding* Clone() const override;
  TBytes GetPreamble() const override { return {0xEF, 0xBB, 0xBF}; }
  Integer GetMaxByteCount(Integer CharCount) const override;
  Integer GetMaxCharCount(Integer ByteCount) const override;
};

// UTF-7 (no mark).
class TUTF7Encoding : public TMBCSEncoding {
  OXC_CLASS(TUTF7Encoding, TMBCSEncoding)
 public:
  TUTF7Encoding() : TMBCSEncoding(CP_UTF7) {}
  TEncoding* Clone() const override;
};

// UTF-16 little-endian, copied unit by unit: lone surrogates pass through, an odd last byte is
// dropped.
class TUnicodeEncoding : public TEncoding {
  OXC_CLASS(TUnicodeEncoding, TEncoding)
 public:
  TUnicodeEncoding() : TEncoding(CP_UTF16LE) {}

  TEncoding* Clone() const override;
  TBytes GetPreamble() const override { return {0xFF, 0xFE}; }
  Integer GetMaxByteCount(Integer CharCount) const override;
  Integer GetMaxCharCount(Integer ByteCount) const override;
  bool IsValidBytes(const Byte* Bytes, Integer ByteCount) const override;

 protected:
  explicit TUnicodeEncoding(Cardinal ACodePage) : TEncoding(ACodePage) {}
  void Encode(const Char* Chars, Integer CharCount, std::string& Out) const override;
  void Decode(const Byte* Bytes, Integer ByteCount, UnicodeString& Out) const override;
};

// UTF-16 big-endian.
class TBigEndianUnicodeEncoding : public TUnicodeEncoding {
  OXC_CLASS(TBigEndianUnicodeEncoding, TUnicodeEncoding)
 public:
  TBigEndianUnicodeEncoding() : TUnicodeEncoding(CP_UTF16BE) {}

  TEncoding* Clone() const override;
  TBytes GetPreamble() const override { return {0xFE, 0xFF}; }

 protected:
  void Encode(const Char* Chars, Integer CharCount, std::string& Out) const override;
  void Decode(const Byte* Bytes, Integer ByteCount, UnicodeString& Out) const override;
};

// Module start and end: the singletons are made on first use and freed at the end.
void InitializeEncodings();
void FinalizeEncodings();
