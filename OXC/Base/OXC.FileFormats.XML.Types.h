// What the XML reader, writer and document model share: the exception family with line and
// position, the character-class table, the arguments of messages that name a character, the
// surrogate helpers and the node kinds.
#pragma once

#include <array>

#include "platform/rtl/System.SysUtils.h"
#include "platform/rtl/System.h"

// ---------------------------------------------------------------------------------------------
// Every XML error. A line of 0 means the error has no position.
class EOXCXMLException : public Exception {
  OXC_CLASS(EOXCXMLException, Exception)
 public:
  EOXCXMLException() = default;
  // The message alone, without position (the fields stay 0).
  explicit EOXCXMLException(const UnicodeString& Message) : Exception(Message) {}
  // An empty message becomes "An XML error has occurred."; a message is never taken for a
  // format. With a position the message gets the suffix " Line %d, position %d".
  EOXCXMLException(const UnicodeString& Message, Integer ALineNumber, Integer ALinePosition);
  // Fmt formatted with Args; a format that does not fit its arguments gives an empty text
  // instead of a second error.
  EOXCXMLException(const UnicodeString& Fmt, TVarRecs Args, Integer ALineNumber, Integer ALinePosition);

  Integer LineNumber() const noexcept { return FLineNumber; }
  Integer LinePosition() const noexcept { return FLinePosition; }

 private:
  Integer FLineNumber = 0;
  Integer FLinePosition = 0;
};

OXC_EXCEPTION(EOXCXMLArgumentException, EOXCXMLException)
// The message is the argument's name alone, as in "input".
OXC_EXCEPTION(EOXCXMLArgumentNullException, EOXCXMLException)
OXC_EXCEPTION(EOXCXMLArgumentOutOfRangeException, EOXCXMLException)

// ---------------------------------------------------------------------------------------------
// Character classes: one byte of flags per UTF-16 code unit. U+0000 is in no class, so a
// class-driven scan always stops at the U+0000 kept after the last buffered character.
inline constexpr Byte oxXMLCharWhitespace = 1;   // TAB, LF, CR, space
inline constexpr Byte oxXMLCharNameStart = 4;    // Letter and "_" (no colon)
inline constexpr Byte oxXMLCharName = 8;         // NCNameChar (no colon)
inline constexpr Byte oxXMLCharData = 16;        // Char within 16 bits, no surrogates
inline constexpr Byte oxXMLCharText = 64;        // character data without TAB LF CR & < ]
inline constexpr Byte oxXMLCharAttrValue = 128;  // character data without TAB LF CR " & ' < >

// Filled at compile time: read-only data, safe from every thread, no start-up step needed.
extern const std::array<Byte, 65536> oxXMLCharProperties;

inline bool oxXMLIsCharClass(Char Ch, Byte Flags) noexcept {
  return (oxXMLCharProperties[Ch] & Flags) != 0;
}
inline bool oxXMLIsWhitespace(Char Ch) noexcept {
  return (oxXMLCharProperties[Ch] & oxXMLCharWhitespace) != 0;
}
inline bool oxXMLIsNameStartChar(Char Ch) noexcept {
  return (oxXMLCharProperties[Ch] & oxXMLCharNameStart) != 0;
}
inline bool oxXMLIsNameChar(Char Ch) noexcept {
  return (oxXMLCharProperties[Ch] & oxXMLCharName) != 0;
}
inline bool oxXMLIsCharData(Char Ch) noexcept {
  return (oxXMLCharProperties[Ch] & oxXMLCharData) != 0;
}

// ---------------------------------------------------------------------------------------------
// Surrogates.
constexpr bool oxXMLIsHighSurrogate(Char Ch) noexcept {
  return Ch >= 0xD800 && Ch <= 0xDBFF;
}
constexpr bool oxXMLIsLowSurrogate(Char Ch) noexcept {
  return Ch >= 0xDC00 && Ch <= 0xDFFF;
}
constexpr Cardinal oxXMLCombineSurrogateChar(Cardinal Low, Cardinal High) noexcept {
  return ((Low - 0xDC00) | ((High - 0xD800) << 10)) + 0x10000;
}

// The two arguments of the messages that name a character: the character (a surrogate pair as
// one text, U+0000 as ".") and its hexadecimal value formatted with "0x%2x".
using TOXCXMLCharExceptionArgs = std::array<UnicodeString, 2>;
TOXCXMLCharExceptionArgs oxXMLBuildCharExceptionArgs(Char Ch, Char NextCh);
// The same for Buffer[Index]; the next character is taken only below Length.
TOXCXMLCharExceptionArgs oxXMLBuildCharExceptionArgs(const Char* Buffer, Integer Length, Integer Index);

// ---------------------------------------------------------------------------------------------
// The node kinds the reader reports, with the numbers under which they are held.
enum class TOXCXMLNodeType : Byte {
  None = 0,
  Element = 1,
  Attribute = 2,
  Text = 3,
  CDATA = 4,
  ProcessingInstruction = 7,
  Comment = 8,
  Document = 9,  // never reported: the marker of document conformance
  Whitespace = 13,
  SignificantWhitespace = 14,
  EndElement = 15,
  XmlDeclaration = 17
};

// Attribute text as a Boolean: an integer is true when not 0; otherwise only "true" in any
// ASCII letter case is true.
Boolean oxXMLStringToBoolean(const UnicodeString& Text);
