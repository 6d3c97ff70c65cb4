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
class TOXCXMLTextReaderImpl;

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

  explicit TOXCXMLNamespaceManager(TOXCXMLNameTable* NameTable);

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
  TOXCXMLNodeData(const std::vector<Char>* Chars, TOXCXMLAtom EmptyAtom)
      : FChars(Chars), FLocalName(EmptyAtom), FNamespace(EmptyAtom), FPrefix(EmptyAtom) {}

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
  const UnicodeString& GetQualifiedName(TOXCXMLNameTable* NameTable) {
    return FQualifiedName ? *FQualifiedName : MakeQualifiedName(NameTable);
  }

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
  friend class TOXCXMLTextReaderImpl;
  // Inline: it runs for every node and attribute read.
  void SetNamed(TOXCXMLNodeType Kind, TOXCXMLAtom ALocalName, TOXCXMLAtom APrefix, TOXCXMLAtom QualifiedName,
                TOXCXMLAtom EmptyAtom) noexcept {
    FKind = Kind;
    FLocalName = ALocalName;
    FPrefix = APrefix;
    FQualifiedName = QualifiedName;
    FNamespace = EmptyAtom;
    if (FEnds) [[unlikely]]
      DropValueStorage();
    FValue.clear();
    FValueIsString = true;
    FValueStart = -1;
    FValueLength = 0;
    FEmpty = false;
  }
  void SetValueString(std::u16string_view Value);
  const UnicodeString& MakeQualifiedName(TOXCXMLNameTable* NameTable);
  void SetValueRange(Integer Start, Integer Length) noexcept {
    FValueStart = Start;
    FValueLength = Length;
    FValueIsString = false;
  }
  void SetPosition(Integer Line, Integer Position) noexcept {
    FLine = Line;
    FPosition = Position;
  }
  // The value becomes Value's text, without a copy; Value gets the old storage.
  void TakeValue(UnicodeString& Value) noexcept;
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
// The reader over XML text. CreateReader makes it; its machinery (the input side, the markup
// scanner and the state they share) is TOXCXMLTextReaderImpl in OXC.FileFormats.XML.Reader.Internal.h,
// the one class derived from it, so that the scanning loops work on their own fields directly.
class TOXCXMLTextReader : public TOXCXMLReader {
  OXC_CLASS(TOXCXMLTextReader, TOXCXMLReader)
 public:
  TOXCXMLTextReader(const TOXCXMLTextReader&) = delete;
  TOXCXMLTextReader& operator=(const TOXCXMLTextReader&) = delete;

  Integer AttributeCount() const noexcept;
  TOXCXMLNamespaceManager* NamespaceManager() const noexcept;
  TOXCXMLSpace XmlSpace() const noexcept;
  const UnicodeString& XmlLang() const noexcept;

  // The input state and an xml context, defined with the machinery.
  struct TParsingState;
  struct TXmlContext;

 private:
  friend class TOXCXMLTextReaderImpl;
  TOXCXMLTextReader() = default;
};
