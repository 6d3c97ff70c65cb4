// The forward-only XML pull reader: settings, the node records, the name table, the namespace
// manager and the text reader over a stream. Values stay ranges of the reader's moving character
// buffer (indexes, never pointers) until someone asks for them.
#pragma once

#include <cstdint>
#include <deque>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "OXC/Base/OXC.FileFormats.XML.Types.h"
#include "platform/rtl/System.Streams.h"
#include "platform/rtl/System.h"

class TEncoding;
class TOXCStringBuilder;

enum class TOXCXMLConformanceLevel : Byte { Auto = 0, Fragment = 1, Document = 2 };
enum class TOXCXMLReadState : Byte { Initial = 0, Interactive = 1, Error = 2, EndOfFile = 3 };
enum class TOXCXMLSpace : Byte { None = 0, Default = 1, Preserve = 2 };

class TOXCXMLNameTable;

// An interned name: equal names of one table are the same string object, so names compare by
// address. Never null for a name the table holds.
using TOXCXMLAtom = const UnicodeString*;

// ---------------------------------------------------------------------------------------------
struct TOXCXMLReaderSettings {
  // Off: characters outside the character data class are accepted in comments and CDATA, and
  // character references to them below U+10000 everywhere.
  Boolean CheckCharacters = true;
  TOXCXMLConformanceLevel ConformanceLevel = TOXCXMLConformanceLevel::Document;
  // Not owned; nil detects the encoding from the first bytes and the XML declaration.
  TEncoding* Encoding = nullptr;
  Boolean IgnoreComments = false;
  Boolean IgnoreProcessingInstructions = false;
  Boolean IgnoreWhitespace = false;
  Integer LineNumberOffset = 0;
  Integer LinePositionOffset = 0;
  // Limit on decoded characters; 0 means none.
  Int64 MaxCharactersInDocument = 0;
  // Not owned; nil makes the reader create and own its own.
  TOXCXMLNameTable* NameTable = nullptr;
  // Off: names are never split at the colon, namespace declarations are plain attributes and
  // xml:space / xml:lang are not recognised.
  Boolean Namespaces = true;

  static void Default(TOXCXMLReaderSettings& Settings) { Settings = TOXCXMLReaderSettings(); }
  static TOXCXMLReaderSettings Default() { return TOXCXMLReaderSettings(); }
};

// ---------------------------------------------------------------------------------------------
// Interns names. The chains grow with the table, so crafted names cannot make look-ups slow.
class TOXCXMLNameTable : public TObject {
  OXC_CLASS(TOXCXMLNameTable, TObject)
 public:
  TOXCXMLNameTable();
  TOXCXMLNameTable(const TOXCXMLNameTable&) = delete;
  TOXCXMLNameTable& operator=(const TOXCXMLNameTable&) = delete;

  TOXCXMLAtom Add(const UnicodeString& Text) {
    return Add(Text.data(), 0, static_cast<Integer>(Text.size()));
  }
  // The atom of Length units of Buffer from Start; a string is made only for a new name.
  TOXCXMLAtom Add(const Char* Buffer, Integer Start, Integer Length);
  // The atom equal to Text, or nil when the table does not hold it (nothing is added).
  TOXCXMLAtom Get(const UnicodeString& Text) const;
  Integer Count() const noexcept { return static_cast<Integer>(FItems.size()); }

 private:
  struct TItem {
    Cardinal Hash;
    UnicodeString Value;
    TItem* Next;
  };
  Cardinal HashOf(const Char* P, Integer Length) const noexcept;
  const TItem* Find(const Char* P, Integer Length, Cardinal Hash) const noexcept;
  void Grow();

  std::vector<TItem*> FBuckets;
  std::deque<TItem> FItems;  // stable addresses: atoms point into it
  Cardinal FSeed = 0;
};

// ---------------------------------------------------------------------------------------------
// Namespace scopes of one reader. Searches its declarations linearly until one is stored at
// index 16, then through an index by prefix.
class TOXCXMLNamespaceManager : public TObject {
  OXC_CLASS(TOXCXMLNamespaceManager, TObject)
 public:
  static constexpr const char16_t* XmlNamespace = u"http://www.w3.org/XML/1998/namespace";
  static constexpr const char16_t* XmlnsNamespace = u"http://www.w3.org/2000/xmlns/";

  explicit TOXCXMLNamespaceManager(TOXCXMLNameTable* ANameTable);

  void PushScope() noexcept { ++FScope; }
  // False at scope 1; the declarations of the closed scope are dropped.
  Boolean PopScope();
  // EOXCXMLArgumentException for the reserved prefixes xml and xmlns.
  void AddNamespace(const UnicodeString& Prefix, const UnicodeString& NamespaceName);
  void AddNamespace(TOXCXMLAtom Prefix, TOXCXMLAtom NamespaceName);
  UnicodeString LookupNamespace(const UnicodeString& Prefix) const;
  // The namespace atom bound to the prefix atom, or nil when it is unbound.
  TOXCXMLAtom LookupNamespace(TOXCXMLAtom Prefix) const;

  Integer Scope() const noexcept { return FScope; }
  Boolean UsesIndex() const noexcept { return FUseIndex; }

 private:
  struct TNamespaceDeclaration {
    TOXCXMLAtom Prefix;
    TOXCXMLAtom NamespaceName;
    Integer Scope;
    Integer Previous;
  };
  Integer LookupIndex(TOXCXMLAtom Prefix) const;

  std::unordered_map<TOXCXMLAtom, Integer> FIndex;
  Integer FLastDecl = -1;
  TOXCXMLNameTable* FNameTable;
  std::vector<TNamespaceDeclaration> FDecls;
  Integer FScope = 1;
  Boolean FUseIndex = false;
  TOXCXMLAtom FXml;
  TOXCXMLAtom FXmlns;
  TOXCXMLAtom FEmpty;
  TOXCXMLAtom FXmlNamespace;
  TOXCXMLAtom FXmlnsNamespace;
};

// ---------------------------------------------------------------------------------------------
// One node record; the reader keeps one per nesting level and per attribute and reuses them.
class TOXCXMLNodeData : public TObject {
  OXC_CLASS(TOXCXMLNodeData, TObject)
 public:
  TOXCXMLNodeData(const std::vector<Char>* AChars, TOXCXMLAtom AEmpty)
      : FChars(AChars), FLocalName(AEmpty), FNamespace(AEmpty), FPrefix(AEmpty) {}

  TOXCXMLNodeType NodeType() const noexcept { return FKind; }
  Integer Depth() const noexcept { return FDepth; }
  Boolean IsEmptyElement() const noexcept { return FKind == TOXCXMLNodeType::Element && FEmpty; }
  // Where the node starts: the name's first character for elements, end tags, attributes and
  // processing instructions, the content's first character for the others.
  Integer LineNumber() const noexcept { return FLine; }
  Integer LinePosition() const noexcept { return FPosition; }
  // For attributes: the first character after the opening quote.
  Integer ValueLineNumber() const noexcept { return FValueLine; }
  Integer ValueLinePosition() const noexcept { return FValuePosition; }
  Char QuoteChar() const noexcept { return FQuote; }

  const UnicodeString& LocalName() const noexcept { return *FLocalName; }
  const UnicodeString& Prefix() const noexcept { return *FPrefix; }
  const UnicodeString& NamespaceURI() const noexcept { return *FNamespace; }
  TOXCXMLAtom LocalNameAtom() const noexcept { return FLocalName; }
  TOXCXMLAtom PrefixAtom() const noexcept { return FPrefix; }
  TOXCXMLAtom NamespaceAtom() const noexcept { return FNamespace; }
  // prefix:local name (the local name without a prefix), made on first use and kept.
  const UnicodeString& GetQualifiedName(TOXCXMLNameTable* NameTable);

  // The value, untrimmed, made a string on first use and kept.
  const UnicodeString& GetValue();
  // The value without making a string; valid until the reader moves on. Characters the node keeps
  // apart in a compact form (below U+0021: a whitespace run longer than the buffer, or what the
  // reader's GetValue trimmed off) are not in it; GetValue gives the whole value.
  std::u16string_view ValueView() const noexcept {
    return FValueIsString
               ? std::u16string_view(FValue)
               : std::u16string_view(FChars->data() + FValueStart, static_cast<size_t>(FValueLength));
  }
  Boolean ValueIsString() const noexcept { return FValueIsString; }

 private:
  friend class TOXCXMLTextReader;
  void SetNamed(TOXCXMLNodeType AKind, TOXCXMLAtom ALocalName, TOXCXMLAtom APrefix,
                TOXCXMLAtom AQualifiedName, TOXCXMLAtom AEmpty) noexcept;
  void SetValueString(std::u16string_view AValue);
  void SetValueRange(Integer AStart, Integer ALength) noexcept {
    FValueStart = AStart;
    FValueLength = ALength;
    FValueIsString = false;
  }
  void SetPosition(Integer ALine, Integer APosition) noexcept {
    FLine = ALine;
    FPosition = APosition;
  }
  // The value becomes AValue's text, without a copy; AValue gets the old storage.
  void TakeValue(UnicodeString& AValue) noexcept;
  // Keeps [First, Last) of the string value; the rest joins the compact head and tail.
  void TrimInPlace(size_t First, size_t Last);
  // Puts the compact head and tail back around the value.
  void RestoreEnds();
  void DropValueStorage() noexcept;

  // The compact form of characters below U+0021: each character as its own byte, optionally
  // followed by bytes 0x80 | 7 bits (least significant first) counting further repeats of it;
  // or three of TAB, LF, CR and blank packed two bits each into a byte 0x40..0x7F.
  static void AppendCompact(std::string& Out, const Char* P, size_t Count);
  static void AppendExpanded(UnicodeString& Out, const std::string& In);
  static size_t ExpandedLength(const std::string& In) noexcept;

  const std::vector<Char>* FChars;
  Integer FDepth = 0;
  Boolean FEmpty = false;
  Integer FLine = 0;
  Integer FPosition = 0;
  Integer FValueLine = 0;
  Integer FValuePosition = 0;
  TOXCXMLAtom FLocalName;
  TOXCXMLAtom FNamespace;
  TOXCXMLAtom FQualifiedName = nullptr;
  TOXCXMLAtom FPrefix;
  Char FQuote = u'"';
  TOXCXMLNodeType FKind = TOXCXMLNodeType::None;
  UnicodeString FValue;
  Integer FValueLength = 0;
  Boolean FValueIsString = true;
  Integer FValueStart = -1;
  Boolean FContextPushed = false;
  // Compact characters that belong before and after FValue or the range, and whether the value
  // string has held a value too large to keep its storage for the next node. Made only when
  // needed, so that the records of a wide tag stay small and a new node costs one test.
  struct TEnds {
    std::string Head;
    std::string Tail;
    Boolean LargeValue = false;
  };
  std::unique_ptr<TEnds> FEnds;
  TEnds& Ends() {
    if (!FEnds) FEnds = std::make_unique<TEnds>();
    return *FEnds;
  }
};

// ---------------------------------------------------------------------------------------------
// The abstract reader. CurrentNode is the node the reader stands on after each Read.
class TOXCXMLReader : public TObject {
  OXC_CLASS(TOXCXMLReader, TObject)
 public:
  // A text reader over Stream, read from its current position (not owned, never repositioned).
  // A nil Stream raises EOXCXMLArgumentNullException "input".
  static TOwned<TOXCXMLReader> CreateReader(const TOXCXMLReaderSettings& Settings, TStream* Stream);

  TOXCXMLNodeData* CurrentNode() const noexcept { return FCurrentNode; }
  TOXCXMLNameTable* NameTable() const noexcept { return FNameTable; }
  TOXCXMLReadState ReadState() const noexcept { return FReadState; }

  // Shortcuts to the current node.
  TOXCXMLNodeType NodeType() const noexcept { return FCurrentNode->NodeType(); }
  const UnicodeString& Name() const { return FCurrentNode->GetQualifiedName(FNameTable); }
  const UnicodeString& LocalName() const noexcept { return FCurrentNode->LocalName(); }
  const UnicodeString& Prefix() const noexcept { return FCurrentNode->Prefix(); }
  const UnicodeString& NamespaceURI() const noexcept { return FCurrentNode->NamespaceURI(); }
  Integer Depth() const noexcept { return FCurrentNode->Depth(); }
  Boolean IsEmptyElement() const noexcept { return FCurrentNode->IsEmptyElement(); }
  Integer LineNumber() const noexcept { return FCurrentNode->LineNumber(); }
  Integer LinePosition() const noexcept { return FCurrentNode->LinePosition(); }

  // The current node's value, trimmed of characters below U+0021 unless xml:space="preserve"
  // is in force; valid until the next call on the reader.
  virtual const UnicodeString& GetValue() = 0;
  virtual UnicodeString GetAttribute(const UnicodeString& LocalName, const UnicodeString& NamespaceURI) = 0;
  virtual UnicodeString LookupNamespace(const UnicodeString& Prefix) = 0;
  virtual Boolean MoveToElement() = 0;
  virtual Boolean MoveToNextAttribute() = 0;
  virtual Boolean Read() = 0;
  // Reads past the current element and its content.
  virtual void Skip();
  virtual Boolean TryGetAttribute(const UnicodeString& Name, UnicodeString& Value) = 0;
  virtual Boolean TryGetAttribute(const UnicodeString& Prefix, const UnicodeString& LocalName,
                                  const UnicodeString& NamespaceURI, UnicodeString& Value) = 0;

 protected:
  TOXCXMLReader() = default;

  TOXCXMLNodeData* FCurrentNode = nullptr;
  TOXCXMLNameTable* FNameTable = nullptr;
  TOXCXMLReadState FReadState = TOXCXMLReadState::Initial;
};

// ---------------------------------------------------------------------------------------------
// The reader over XML text. One class in three sources: the reader's state and public
// operations, the input side (bytes, decoding, encodings) and the markup scanner.
class TOXCXMLTextReader : public TOXCXMLReader {
  OXC_CLASS(TOXCXMLTextReader, TOXCXMLReader)
 public:
  TOXCXMLTextReader(const TOXCXMLReaderSettings& Settings, TStream* Stream);
  ~TOXCXMLTextReader() override;
  TOXCXMLTextReader(const TOXCXMLTextReader&) = delete;
  TOXCXMLTextReader& operator=(const TOXCXMLTextReader&) = delete;

  const UnicodeString& GetValue() override;
  UnicodeString GetAttribute(const UnicodeString& LocalName, const UnicodeString& NamespaceURI) override;
  UnicodeString LookupNamespace(const UnicodeString& Prefix) override;
  Boolean MoveToElement() override;
  Boolean MoveToNextAttribute() override;
  Boolean Read() override;
  Boolean TryGetAttribute(const UnicodeString& Name, UnicodeString& Value) override;
  Boolean TryGetAttribute(const UnicodeString& Prefix, const UnicodeString& LocalName,
                          const UnicodeString& NamespaceURI, UnicodeString& Value) override;

  Integer AttributeCount() const noexcept { return FAttrCount; }
  TOXCXMLNamespaceManager* NamespaceManager() const noexcept { return FNamespaceManager.get(); }
  TOXCXMLSpace XmlSpace() const noexcept { return FContexts.back().Space; }
  const UnicodeString& XmlLang() const noexcept { return FContexts.back().Lang; }

 private:
  enum class TParseStep : Byte {
    Declaration,
    DocumentLevel,
    ElementContent,
    EnterElementContent,
    LeaveElement,
    LeaveEmptyElement,
    AfterDeclaration,
    PartialText,
    Error,
    EndOfInput
  };
  enum class TDecoder : Byte { Provisional, UTF8, UTF16LE, UTF16BE, CodePage };

  // The input state: the character buffer with the U+0000 after its last valid unit, and the
  // byte buffer behind it.
  struct TParsingState {
    std::vector<Char> Chars;
    Integer Pos = 0;
    Integer CharsUsed = 0;
    TEncoding* Encoding = nullptr;
    Boolean AppendMode = false;
    TStream* Stream = nullptr;
    TEncoding* DecoderEncoding = nullptr;
    TDecoder Decoder = TDecoder::Provisional;
    Boolean Provisional = false;
    // Detected from a byte-order mark or the UTF-16 first bytes: the declaration cannot change it.
    Boolean EncodingFixed = false;
    std::vector<Byte> Bytes;
    Integer BytePos = 0;
    Integer BytesUsed = 0;
    Integer Line = 1;
    Integer LineStart = -1;
    Boolean EndOfInput = false;
    Boolean EndOfStream = false;
    Boolean DecodeErrorPending = false;
  };

  struct TXmlContext {
    TOXCXMLSpace Space = TOXCXMLSpace::None;
    UnicodeString Lang;
    TOXCXMLAtom DefaultNamespace = nullptr;
  };

  // One scanned text chunk (OXC.FileFormats.XML.Reader.Scanner.cpp).
  struct TTextChunk {
    Integer Start = 0;
    Integer Length = 0;
    Boolean NonWhitespace = false;
    Boolean Ended = false;
  };

  // --- state and records (Reader.cpp)
  TOXCXMLNodeData* NodeAt(Integer Index);
  TOXCXMLNodeData* AddAttributeNode();
  void ClearAttributes() noexcept {
    FCurrentAttr = -1;
    FAttrCount = 0;
    FAttrsStringified = 0;
  }
  void PushXmlContext(TOXCXMLNodeData* Element);
  void PopXmlContext(TOXCXMLNodeData* Element);
  void EndInput();
  void NewLine(Integer Index) noexcept {
    ++FPS.Line;
    FPS.LineStart = Index - 1;
  }
  Integer CurrentPosition() const noexcept { return FPS.Pos - FPS.LineStart; }
  void StringifyAttributes();
  [[noreturn]] void Fail(const EOXCXMLException& E);
  [[noreturn]] void ThrowAt(Integer Index, const UnicodeString& Fmt, TVarRecs Args = {});
  [[noreturn]] void ThrowAtLine(Integer Line, Integer Position, const UnicodeString& Fmt, TVarRecs Args = {});
  [[noreturn]] void ThrowNoPosition(const UnicodeString& Fmt, TVarRecs Args = {});
  [[noreturn]] void ThrowInvalidChar(Integer Index, const UnicodeString& Fmt);
  Boolean ParseXmlDeclaration();
  void CompletePartialText();

  // Pieces of a value that does not lie in one piece of the buffer, joined once at the end into a
  // string of the exact length; each block is freed as soon as it is copied (Reader.cpp).
  class TPieces {
   public:
    void Clear() noexcept;
    void Append(const Char* P, Integer Count);
    void Append(Char C) {
      if (FBlocks.empty() || FBlocks.back().size() == FBlocks.back().capacity()) NewBlock();
      FBlocks.back().push_back(C);
      ++FLength;
    }
    // Everything appended, as the node's value; the pieces are empty afterwards.
    void MoveTo(TOXCXMLNodeData* Node);

   private:
    void NewBlock();
    std::vector<std::vector<Char>> FBlocks;
    size_t FLength = 0;
  };

  // --- input (Reader.Input.cpp)
  void OpenInput(TStream* Stream, TEncoding* Forced);
  // Decodes more characters; 0 at the end of the input. The buffer may shift: keep offsets
  // from the current position across the call. Behind an undecodable byte sequence it raises
  // "Invalid character in the given encoding." where the scan has come to it.
  Integer ReadData();
  // The same without raising: 0 also before an undecodable byte sequence (the end of input is
  // then not set).
  Integer FillChars();
  [[noreturn]] void ThrowDecodeError();
  void SwitchEncoding(TEncoding* E);
  void SetupDecoder(TEncoding* E);
  void FillBytes();
  Integer Decode(Integer MaxChars);
  Integer DecodeCodePage(Integer MaxChars);
  Integer ByteCountOf(const Char* Chars, Integer Count) const;
  void CountDecoded(Integer Count);

  // --- markup (Reader.Scanner.cpp)
  Boolean ParseDocumentContent();
  Boolean ParseElementContent();
  void ParseElement();
  void ParseAttributes(TOXCXMLNodeData* Element);
  void ParseAttributeValueSlow(Integer& I, TOXCXMLNodeData* Attr);
  void OnNamespaceAttribute(TOXCXMLNodeData* Attr, TOXCXMLNodeData* Element, Boolean IsDefault);
  void OnXmlAttribute(TOXCXMLNodeData* Attr, TOXCXMLNodeData* Element);
  void RecordNamespace(TOXCXMLNodeData* Attr, TOXCXMLAtom Prefix, TOXCXMLAtom Namespace);
  void ResolveNamespaces(TOXCXMLNodeData* Element, Boolean AttributesPrefixed);
  void ParseEndElement();
  Boolean ParseText();
  void ScanTextChunk(TTextChunk& Chunk);
  void SkipPartialText();
  Boolean ParseRootWhitespace();
  Boolean ParseComment();
  void ParseCData();
  Boolean ParsePI();
  // Comment, CDATA or processing-instruction content up to its end marker, which starts with
  // EndChar; Keep fills the current node's value.
  void ScanSection(Char EndChar, Boolean Keep, const char16_t* What);
  void ParseDocType();
  void SkipDocTypeLiteral(Integer& I);
  void SkipInternalSubset(Integer& I);
  // The name at I (moved along when the buffer moves); returns the index after it and sets
  // Colon (-1 when none). The fast loop for the usual case, ParseQName for the rest.
  Integer ScanName(Integer& I, Integer& Colon);
  // The general name scan from the current position, reading more as needed.
  Integer ParseQName(Integer I, Integer& Colon, Boolean AllowColon = true);
  TOXCXMLAtom PrefixAtom(Integer Start, Integer Length);
  // Passes over TAB, LF, CR and blank from I, reading more as needed; returns how many.
  Integer SkipWhitespace(Integer& I, Boolean Append);
  // A reference at I ("&"): 1 resolved (Out holds OutCount units, Length is the reference's
  // length), 0 literal, -1 more characters are needed.
  Integer ParseReference(Integer I, Char* Out, Integer& OutCount, Integer& Length);
  // Reads until Count characters from I are buffered; false when the input ends first. The
  // characters are needed: an undecodable byte before the last of them raises its error.
  Boolean EnsureChars(Integer& I, Integer Count);
  // The same for a look ahead that may need fewer: false also before an undecodable byte.
  Boolean PeekChars(Integer& I, Integer Count);
  // Whether Text follows at I, reading more only while the characters so far match; false at
  // the first mismatch or when the input ends first.
  Boolean MatchAhead(Integer& I, const char16_t* Text, Integer Length);
  [[noreturn]] void ThrowUnexpectedToken(Integer I, const UnicodeString& Expected1,
                                         const UnicodeString& Expected2 = UnicodeString());
  [[noreturn]] void ThrowExpectingWhitespace(Integer I);
  [[noreturn]] void ThrowUnclosedElements();
  [[noreturn]] void ThrowEndOfFile(const char16_t* What);
  UnicodeString TokenAt(Integer& I);
  TOXCXMLNodeType WantedWhitespace() const noexcept;

  // The atoms of "", "xml" and "xmlns".
  TOXCXMLAtom FEmptyAtom = nullptr;
  TOXCXMLAtom FXmlAtom = nullptr;
  TOXCXMLAtom FXmlnsAtom = nullptr;
  TOXCXMLAtom FXmlnsNamespaceAtom = nullptr;
  TOXCXMLAtom FXmlNamespaceAtom = nullptr;
  TParseStep FParseStep = TParseStep::Declaration;
  TParseStep FNextStep = TParseStep::DocumentLevel;
  TParsingState FPS;
  Integer FAttrCount = 0;
  Integer FCurrentAttr = -1;
  // Attributes before this index hold their values as strings (they survive a buffer move).
  Integer FAttrsStringified = 0;
  Integer FElementIndex = 0;
  std::vector<TOwned<TOXCXMLNodeData>> FNodes;
  Boolean FCheckCharacters = true;
  Boolean FIgnoreComments = false;
  Boolean FIgnorePIs = false;
  Integer FLineNumberOffset = 0;
  Integer FLinePositionOffset = 0;
  Boolean FIgnoreWhitespace = false;
  Boolean FNamespaces = true;
  Int64 FMaxCharacters = 0;
  Int64 FCharsDecoded = 0;
  Integer FDocumentStart = 0;
  TOXCXMLNodeType FFragmentKind = TOXCXMLNodeType::Document;
  TOXCXMLAtom FLastPrefix = nullptr;
  TOwned<TOXCXMLNamespaceManager> FNamespaceManager;
  TOwned<TOXCXMLNameTable> FOwnNameTable;
  Boolean FRootSeen = false;
  TOwned<TOXCStringBuilder> FBuilder;
  TPieces FPieces;
  // A whitespace run in compact form while its kind is still open.
  std::string FHeld;
  std::vector<TXmlContext> FContexts;
  UnicodeString FValueResult;
  // ICU converter of a code-page decoder.
  struct TConverter;
  static void CloseConverter(TConverter* C) noexcept;
  std::unique_ptr<TConverter, void (*)(TConverter*)> FConverter{nullptr, nullptr};
};
