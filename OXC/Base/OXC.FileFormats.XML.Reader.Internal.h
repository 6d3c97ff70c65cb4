// Inside the XML text reader: the class that implements TOXCXMLTextReader, with the input state,
// the parse steps, the node records and the scanner's working fields. Only the reader's own
// sources include this (OXC.FileFormats.XML.Reader.cpp, .Input.cpp, .Scanner.cpp), the
// document's load (OXC.FileFormats.XML.cpp, which takes records and values directly) and tests
// that look at the machinery; everyone else sees TOXCXMLTextReader.
//
// The machinery lives in a class derived from the public one rather than behind a pointer: the
// per-character loops read FInput and the records as fields of the object they run on, with no
// extra load the compiler cannot see through. CreateReader makes this class and no other, so the
// public accessors may cast to it.
#pragma once

#include <cstdint>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "OXC/Base/OXC.FileFormats.XML.Reader.h"

class TOXCStringBuilder;

// The names met last in a start tag, tried by their characters before a name is scanned and
// looked up: the elements of a document are mostly alike, with the same attributes in the same
// order, and comparing a few characters costs less than hashing them.
struct TOXCXMLNameHints {
  TOXCXMLAtom Element = nullptr;
  std::vector<TOXCXMLAtom> Attributes;
};

// The input state: the character buffer with the U+0000 after its last valid unit, and the
// byte buffer behind it.
struct TOXCXMLTextReader::TParsingState {
  enum class TDecoder : Byte { Provisional, UTF8, UTF16LE, UTF16BE, CodePage };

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

struct TOXCXMLTextReader::TXmlContext {
  TOXCXMLSpace Space = TOXCXMLSpace::None;
  UnicodeString Lang;
  TOXCXMLAtom DefaultNamespace = nullptr;
};

// The text reader itself, one class in three sources: the state and public operations
// (Reader.cpp), the input side with bytes, decoding and encodings (Reader.Input.cpp) and the markup
// scanner (Reader.Scanner.cpp). It answers to ClassName as TOXCXMLTextReader: it is that class's
// inside, not a kind of its own.
class TOXCXMLTextReaderImpl final : public TOXCXMLTextReader {
 public:
  TOXCXMLTextReaderImpl(const TOXCXMLReaderSettings& Settings, TStream* Stream);
  ~TOXCXMLTextReaderImpl() override;

  const UnicodeString& GetValue() override;
  UnicodeString GetAttribute(const UnicodeString& LocalName, const UnicodeString& NamespaceURI) override;
  UnicodeString LookupNamespace(const UnicodeString& Prefix) override;
  Boolean MoveToElement() override;
  Boolean MoveToNextAttribute() override;
  Boolean Read() override;
  Boolean TryGetAttribute(const UnicodeString& Name, UnicodeString& Value) override;
  Boolean TryGetAttribute(const UnicodeString& Prefix, const UnicodeString& LocalName,
                          const UnicodeString& NamespaceURI, UnicodeString& Value) override;

  // The document's load takes the records directly: the attributes of the current element and
  // the value of the current node moved out rather than copied.
  TOXCXMLNodeData* AttributeAt(Integer Index) const noexcept {
    return FNodes[static_cast<size_t>(FElementIndex + 1 + Index)].get();
  }
  // Out receives what GetValue would return; the node's value is gone afterwards (GetValue then
  // gives an empty string until the next node). For a caller that takes each value once.
  void MoveValueTo(UnicodeString& Out);

 private:
  friend class TOXCXMLTextReader;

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
  using TDecoder = TParsingState::TDecoder;

  // One scanned text chunk (OXC.FileFormats.XML.Reader.Scanner.cpp).
  struct TTextChunk {
    Integer Start = 0;
    Integer Length = 0;
    Boolean NonWhitespace = false;
    Boolean Ended = false;
  };

  // --- state and records (Reader.cpp)
  TOXCXMLNodeData* NodeAt(Integer Index) {
    // The last entry always stays empty, so the array doubles before it would be used.
    if (static_cast<size_t>(Index) < FNodes.size() && static_cast<size_t>(Index) + 1 < FNodes.capacity())
        [[likely]] {
      TOXCXMLNodeData* Node = FNodes[static_cast<size_t>(Index)].get();
      Node->FDepth = Index;
      return Node;
    }
    return GrowNodes(Index);
  }
  TOXCXMLNodeData* GrowNodes(Integer Index);
  TOXCXMLNodeData* AddAttributeNode() {
    TOXCXMLNodeData* Attr = NodeAt(FElementIndex + 1 + FAttributeCount);
    ++FAttributeCount;
    return Attr;
  }
  void ClearAttributes() noexcept {
    FCurrentAttribute = -1;
    FAttributeCount = 0;
    FAttributesStringified = 0;
  }
  void PushXmlContext(TOXCXMLNodeData* Element);
  void PopXmlContext(TOXCXMLNodeData* Element);
  void EndInput();
  void NewLine(Integer Index) noexcept {
    ++FInput.Line;
    FInput.LineStart = Index - 1;
  }
  Integer CurrentPosition() const noexcept { return FInput.Pos - FInput.LineStart; }
  void StringifyAttributes();
  [[noreturn]] void RaiseError(const EOXCXMLException& E);
  [[noreturn]] void RaiseAt(Integer Index, const UnicodeString& Fmt, TVarRecs Args = {});
  [[noreturn]] void RaiseAtLine(Integer Line, Integer Position, const UnicodeString& Fmt, TVarRecs Args = {});
  [[noreturn]] void RaiseWithoutPosition(const UnicodeString& Fmt, TVarRecs Args = {});
  [[noreturn]] void RaiseInvalidChar(Integer Index, const UnicodeString& Fmt);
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
  [[noreturn]] void RaiseDecodeError();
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
  Boolean ParseProcessingInstruction();
  // Comment, CDATA or processing-instruction content up to its end marker, which starts with
  // EndChar; Keep fills the current node's value.
  void ScanSection(Char EndChar, Boolean Keep, const char16_t* What);
  void ParseDocType();
  void SkipDocTypeLiteral(Integer& I);
  void SkipInternalSubset(Integer& I);
  // The name at I (moved along when the buffer moves); returns the index after it and sets
  // Colon (-1 when none). The fast loop for the usual case, ParseQName for the rest.
  Integer ScanName(Integer& I, Integer& Colon);
  // Whether the name at I is Hint's: its characters, then no name character (so that ScanName
  // would end at the same place).
  Boolean MatchesHint(Integer I, TOXCXMLAtom Hint) const noexcept {
    const Integer Length = static_cast<Integer>(Hint->size());
    if (Length == 0 || FInput.CharsUsed - I <= Length) return false;
    const Char* B = FInput.Chars.data() + I;
    const Char* H = Hint->data();
    if (Length >= 4) {
      // Four characters a step, the last four overlapping what came before.
      auto Four = [](const Char* P) noexcept {
        uint64_t V;
        std::memcpy(&V, P, sizeof V);
        return V;
      };
      for (Integer K = 0; K + 4 < Length; K += 4)
        if (Four(B + K) != Four(H + K)) return false;
      if (Four(B + Length - 4) != Four(H + Length - 4)) return false;
    } else {
      for (Integer K = 0; K < Length; ++K)
        if (B[K] != H[K]) return false;
    }
    return !oxXMLIsNameChar(B[Length]) && B[Length] != u':';
  }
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
  [[noreturn]] void RaiseUnexpectedToken(Integer I, const UnicodeString& Expected1,
                                         const UnicodeString& Expected2 = UnicodeString());
  [[noreturn]] void RaiseExpectingWhitespace(Integer I);
  [[noreturn]] void RaiseUnclosedElements();
  [[noreturn]] void RaiseEndOfFile(const char16_t* What);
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
  TParsingState FInput;
  Integer FAttributeCount = 0;
  Integer FCurrentAttribute = -1;
  // Attributes before this index hold their values as strings (they survive a buffer move).
  Integer FAttributesStringified = 0;
  Integer FElementIndex = 0;
  std::vector<TOwned<TOXCXMLNodeData>> FNodes;
  Boolean FCheckCharacters = true;
  Boolean FIgnoreComments = false;
  Boolean FIgnoreProcessingInstructions = false;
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
  std::string FHeldWhitespace;
  std::vector<TXmlContext> FContexts;
  UnicodeString FValueResult;
  // Element names by depth, attribute names by element name (a few slots, the last element of
  // each slot wins).
  std::vector<TOXCXMLAtom> FElementHints;
  static constexpr size_t NameHintSlots = 32;
  TOXCXMLNameHints FNameHints[NameHintSlots];
  // ICU converter of a code-page decoder.
  struct TConverter;
  static void CloseConverter(TConverter* C) noexcept;
  std::unique_ptr<TConverter, void (*)(TConverter*)> FConverter{nullptr, nullptr};
};
