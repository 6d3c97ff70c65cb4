// The streaming XML writer: the abstract writer, the raw writer that produces the characters
// (buffering, UTF-8 output, escaping, indentation, the declaration and a small state machine)
// and the checking layer that validates names, attributes and namespace prefixes first.
#pragma once

#include <span>
#include <vector>

#include "OXC/Base/OXC.FileFormats.XML.Types.h"
#include "platform/rtl/System.Streams.h"
#include "platform/rtl/System.h"

class TEncoding;

// A high surrogate followed by something other than a low surrogate.
OXC_EXCEPTION(EOXCXMLInvalidSurrogatePairException, EOXCXMLArgumentException)

struct TOXCXMLWriterSettings {
  // Characters that XML does not allow raise instead of being written or encoded.
  Boolean CheckCharacters = true;
  // CreateWriter wraps the raw writer in the checking layer.
  Boolean CheckWellFormed = true;
  // Without CheckCharacters, a disallowed character in text or an attribute value becomes
  // _xHHHH_ (true) or &#xHHHH; (false).
  Boolean EncodeInvalidChars = true;
  UnicodeString IndentChars = u"\t";
  UnicodeString NewLineChars = u"\r\n";
  // 0 replace, 1 entitize, 2 none.
  Byte NewLineHandling = 0;
  Boolean NewLineOnAttributes = false;
  Boolean Indent = false;
  Boolean OmitXmlDeclaration = false;

  static TOXCXMLWriterSettings Default() { return {}; }
};

enum class TOXCXMLWriteState : Byte { Start, Prolog, Element, Attribute, Content, Closed, Error };

class TOXCXMLWriter : public TObject {
  OXC_CLASS(TOXCXMLWriter, TObject)
 public:
  // A raw writer over the stream (which it does not own), wrapped in the checking layer when
  // the settings ask for it. Freeing the result closes it.
  static TOwned<TOXCXMLWriter> CreateWriter(TStream* Stream, const TOXCXMLWriterSettings& Settings);

  virtual TOXCXMLWriteState GetWriteState() = 0;
  // Standalone: 0 none, 1 yes, any other value no.
  virtual void WriteStartDocument(Byte Standalone = 0) = 0;
  virtual void WriteEndDocument() = 0;
  virtual void WriteStartElement(const UnicodeString& Prefix, const UnicodeString& LocalName) = 0;
  virtual void WriteEndElement() = 0;
  virtual void WriteFullEndElement() = 0;
  virtual void WriteStartAttribute(const UnicodeString& Prefix, const UnicodeString& LocalName) = 0;
  virtual void WriteEndAttribute() = 0;
  virtual void WriteCData(const UnicodeString& Text) = 0;
  virtual void WriteComment(const UnicodeString& Text) = 0;
  virtual void WriteChars(const Char* Chars, Integer Count) = 0;
  virtual void WriteCharEntity(Char Ch) = 0;
  virtual void WriteEntityRef(const UnicodeString& Name) = 0;
  // Count characters of Buffer from Index; an empty Buffer stands for a missing array.
  virtual void WriteRaw(std::span<const Char> Buffer, Integer Index, Integer Count) = 0;
  virtual void WriteRaw(const UnicodeString& Data) = 0;
  virtual void WriteSurrogateCharEntity(Char LowChar, Char HighChar) = 0;
  virtual void Close() {}
  virtual void Flush() {}

  void WriteStartElement(const UnicodeString& LocalName) { WriteStartElement(UnicodeString(), LocalName); }
  void WriteString(const UnicodeString& Text) { WriteChars(Text.data(), static_cast<Integer>(Text.size())); }
  void WriteAttributeString(const UnicodeString& LocalName, const UnicodeString& Value);
};

class TOXCXMLRawWriter : public TOXCXMLWriter {
  OXC_CLASS(TOXCXMLRawWriter, TOXCXMLWriter)
 public:
  static constexpr Integer BufferSize = 65536;
  // Room for an entity or a surrogate pair written past the nominal size before the flush.
  static constexpr Integer BufferSpare = 32;
  // The deepest indentation written: a line deeper down is indented as a line of this level. One
  // step per level without end would make a document nested a hundred thousand levels deep (which
  // the reader takes) gigabytes of indent text; so the output stays linear in the document, and
  // every document not nested this deep is written as it always was.
  static constexpr Integer MaxIndentLevel = 64;

  TOXCXMLRawWriter(TStream* Stream, const TOXCXMLWriterSettings& Settings);
  ~TOXCXMLRawWriter() override;

  using TOXCXMLWriter::WriteStartElement;
  TOXCXMLWriteState GetWriteState() override;
  void WriteStartDocument(Byte Standalone = 0) override;
  // Does nothing: an empty document is the declaration alone.
  void WriteEndDocument() override {}
  void WriteStartElement(const UnicodeString& Prefix, const UnicodeString& LocalName) override;
  void WriteEndElement() override;
  void WriteFullEndElement() override;
  void WriteStartAttribute(const UnicodeString& Prefix, const UnicodeString& LocalName) override;
  void WriteEndAttribute() override;
  void WriteCData(const UnicodeString& Text) override;
  void WriteComment(const UnicodeString& Text) override;
  void WriteChars(const Char* Chars, Integer Count) override;
  void WriteCharEntity(Char Ch) override;
  void WriteEntityRef(const UnicodeString& Name) override;
  void WriteRaw(std::span<const Char> Buffer, Integer Index, Integer Count) override;
  void WriteRaw(const UnicodeString& Data) override;
  void WriteSurrogateCharEntity(Char LowChar, Char HighChar) override;
  // Flushes and closes; a stream error of this last flush only leaves the writer in error.
  void Close() override;
  // Writes the buffered characters; nothing once closed or in error.
  void Flush() override;

 private:
  // Internal states; GetWriteState maps them to the public ones.
  enum : Byte {
    sStart,
    sAfterRoot,
    sProlog,
    sStartTag,
    sContent,
    sAttributeName,
    sAttributeValue,
    sClosed,
    sError
  };
  // What each operation announces before it writes.
  enum : Byte {
    tStartDocument = 0,
    tStartElement = 2,
    tEndElement = 3,
    tStartAttribute = 4,
    tEndAttribute = 5,
    tContent = 6
  };
  // How a character outside the plain classes is written.
  enum class TInvalidMode : Byte { Encode, Copy };

  // An open element: its prefix, a colon when there is a prefix, and its local name lie together
  // in FNames from Start on, so that no element costs an allocation of its own.
  struct TElement {
    std::size_t Start = 0;
    std::size_t PrefixLength = 0;
    std::size_t LocalLength = 0;
  };

  // Defined, inline, where they are used.
  inline void AdvanceState(Byte Token);
  [[noreturn]] void RaiseInvalidState(Byte Token);
  // Raises for a name that cannot be written, before the call changes anything.
  inline void CheckName(const UnicodeString& Name) const;
  void PushElement(const UnicodeString& Prefix, const UnicodeString& LocalName);
  void WriteEndTag(bool Full);

  // Buffer primitives. Put* write at most BufferSpare characters past the nominal size and
  // leave the flush to CheckFlush; Write* may be of any length and flush as they go.
  void Put(Char C) { FBuffer[FBufferPos++] = C; }
  void PutAscii(const char* Text);
  void PutHex4(Char C);
  void CheckFlush() {
    if (FBufferPos >= FBufferLimit) FlushBuffer(true);
  }
  void WritePlain(const Char* P, const Char* End);
  void WritePlain(const UnicodeString& S) { WritePlain(S.data(), S.data() + S.size()); }
  void WriteNewLineAndIndent(Integer Level);
  // Names have passed CheckName: they hold only whole surrogate pairs.
  inline void WriteName(const Char* P, std::size_t Count);
  inline void WriteName(const UnicodeString& Name);
  void WriteNameAcrossFlush(const Char* P, std::size_t Count);
  void WriteQualifiedName(const TElement& Element);
  void WriteTextBlock(const Char* P, const Char* End, bool InAttribute);
  void WriteRawBlock(const Char* P, const Char* End);
  // Writes the character at P by the invalid-character rule; returns the characters used.
  Integer WriteOtherChar(const Char* P, const Char* End, TInvalidMode Mode);
  // A line end in a CDATA section, comment or processing instruction at P: the new-line text (CR LF
  // counting once) when line ends are replaced, else the character itself. Gives the position after it.
  const Char* WriteRawLineEnd(const Char* P, const Char* End);
  // Encodes the buffered characters to the stream. KeepHighSurrogate holds back a trailing high
  // surrogate, so that a pair never reaches the encoder in two halves.
  void FlushBuffer(bool KeepHighSurrogate);

  TEncoding* FEncoding = nullptr;
  UnicodeString FEncodingName = u"utf-8";
  TStream* FStream = nullptr;
  Byte FState = sStart;
  Boolean FDeclarationWritten = false;
  std::vector<TElement> FElementStack = std::vector<TElement>(8);
  Integer FElementTop = -1;
  std::vector<Char> FNames;
  // The new-line text followed by the indent text as often as the deepest level written so far
  // (at most MaxIndentLevel).
  UnicodeString FIndentation;
  // Position 0 holds the last character written before the latest flush; writing starts at 1.
  std::vector<Char> FBuffer = std::vector<Char>(BufferSize + BufferSpare);
  Integer FBufferLimit = BufferSize;
  Integer FBufferPos = 1;
  std::vector<Byte> FBytes;
  Integer FIndentLevel = 0;
  Boolean FCheckCharacters = true;
  Boolean FEncodeInvalidChars = true;
  UnicodeString FIndentChars;
  UnicodeString FNewLineChars;
  Byte FNewLineHandling = 0;
  Boolean FNewLineOnAttributes = false;
  Boolean FIndent = false;
  Boolean FOmitXmlDeclaration = false;
};

class TOXCXMLWellFormedWriter : public TOXCXMLWriter {
  OXC_CLASS(TOXCXMLWellFormedWriter, TOXCXMLWriter)
 public:
  // Takes ownership of AWriter.
  TOXCXMLWellFormedWriter(TOwned<TOXCXMLWriter> AWriter, const TOXCXMLWriterSettings& Settings);
  ~TOXCXMLWellFormedWriter() override;

  TOXCXMLWriter* Writer() const noexcept { return FWriter.get(); }

  using TOXCXMLWriter::WriteStartElement;
  TOXCXMLWriteState GetWriteState() override;
  void WriteStartDocument(Byte Standalone = 0) override;
  void WriteEndDocument() override;
  void WriteStartElement(const UnicodeString& Prefix, const UnicodeString& LocalName) override;
  void WriteEndElement() override;
  void WriteFullEndElement() override;
  void WriteStartAttribute(const UnicodeString& Prefix, const UnicodeString& LocalName) override;
  void WriteEndAttribute() override;
  void WriteCData(const UnicodeString& Text) override;
  void WriteComment(const UnicodeString& Text) override;
  void WriteChars(const Char* Chars, Integer Count) override;
  void WriteCharEntity(Char Ch) override;
  void WriteEntityRef(const UnicodeString& Name) override;
  void WriteRaw(std::span<const Char> Buffer, Integer Index, Integer Count) override;
  void WriteRaw(const UnicodeString& Data) override;
  void WriteSurrogateCharEntity(Char LowChar, Char HighChar) override;
  void Close() override;
  void Flush() override;

 private:
  struct TName {
    UnicodeString Prefix;
    UnicodeString LocalName;
  };
  struct TScope {
    UnicodeString Prefix;
    Integer NamespaceTop = -1;
  };
  struct TNamespace {
    UnicodeString Prefix;
    UnicodeString Uri;
  };

  // Runs Body; any exception marks the writer as failed and passes on.
  template <class F>
  void Checked(F&& Body);
  // Resolves the prefixes of the pending start tag once the wrapped writer is inside it.
  void CheckStartTag();
  void CheckNotInNamespaceDeclaration(const char16_t* Specified) const;
  bool LookupNamespace(const UnicodeString& Prefix, UnicodeString& Uri) const;

  TOwned<TOXCXMLWriter> FWriter;
  Boolean FError = false;
  Boolean FCheckCharacters = true;
  Integer FAttributeCount = 0;
  std::vector<TName> FAttributes;
  Boolean FInNamespaceDeclaration = false;
  UnicodeString FDeclarationPrefix;
  UnicodeString FDeclarationValue;
  std::vector<TScope> FScopes = std::vector<TScope>(8);
  Integer FScopeTop = -1;
  std::vector<TNamespace> FNamespaces;
  Integer FNamespaceTop = -1;
};

// Checks made before anything is written, for savers that keep names whole (namespaces off: a
// colon is an ordinary name character anywhere). They raise the writer's own errors.
// An empty name, or a character that cannot start or continue a name.
void oxXMLCheckName(const UnicodeString& Name);
// A surrogate that is not part of a well-formed pair.
void oxXMLCheckSurrogates(const UnicodeString& Text);
