// The reader's state and records, the name table, the namespace manager, the Read machine, the XML
// declaration, values and attributes.
#include "OXC/Base/OXC.FileFormats.XML.Reader.h"

#include <algorithm>
#include <cstring>

#include "OXC/Base/OXC.Utils.Strings.h"
#include "platform/rtl/System.Encoding.h"

namespace {

constexpr Integer InitialBuckets = 256;

std::u16string_view Trimmed(std::u16string_view V) noexcept {
  size_t First = 0;
  size_t Last = V.size();
  while (First < Last && V[First] < 0x21)
    ++First;
  while (Last > First && V[Last - 1] < 0x21)
    --Last;
  return V.substr(First, Last - First);
}

}  // namespace

// =============================================================================================
// Name table.

TOXCXMLNameTable::TOXCXMLNameTable() : FBuckets(InitialBuckets, nullptr) {
  // A seed per table keeps crafted collisions of one table from carrying over to the next.
  FSeed = static_cast<Cardinal>(reinterpret_cast<uintptr_t>(this) >> 4) * 0x9E3779B1u;
}

Cardinal TOXCXMLNameTable::HashOf(const Char* P, Integer Length) const noexcept {
  Cardinal H = FSeed ^ 0x811C9DC5u;
  for (Integer I = 0; I < Length; ++I) {
    H ^= P[I];
    H *= 0x01000193u;
  }
  return H ^ (H >> 15);
}

const TOXCXMLNameTable::TItem* TOXCXMLNameTable::Find(const Char* P, Integer Length,
                                                      Cardinal Hash) const noexcept {
  for (const TItem* Item = FBuckets[Hash & (FBuckets.size() - 1)]; Item; Item = Item->Next)
    if (Item->Hash == Hash && Item->Value.size() == static_cast<size_t>(Length) &&
        std::memcmp(Item->Value.data(), P, static_cast<size_t>(Length) * sizeof(Char)) == 0)
      return Item;
  return nullptr;
}

void TOXCXMLNameTable::Grow() {
  std::vector<TItem*> Buckets(FBuckets.size() * 2, nullptr);
  const size_t Mask = Buckets.size() - 1;
  for (TItem& Item : FItems) {
    Item.Next = Buckets[Item.Hash & Mask];
    Buckets[Item.Hash & Mask] = &Item;
  }
  FBuckets.swap(Buckets);
}

TOXCXMLAtom TOXCXMLNameTable::Add(const Char* Buffer, Integer Start, Integer Length) {
  const Char* P = Buffer + Start;
  const Cardinal Hash = HashOf(P, Length);
  if (const TItem* Found = Find(P, Length, Hash)) return &Found->Value;
  if (FItems.size() >= FBuckets.size()) Grow();
  TItem& Item = FItems.emplace_back(TItem{Hash, UnicodeString(P, static_cast<size_t>(Length)), nullptr});
  TItem*& Head = FBuckets[Hash & (FBuckets.size() - 1)];
  Item.Next = Head;
  Head = &Item;
  return &Item.Value;
}

TOXCXMLAtom TOXCXMLNameTable::Get(const UnicodeString& Text) const {
  const Integer Length = static_cast<Integer>(Text.size());
  const TItem* Found = Find(Text.data(), Length, HashOf(Text.data(), Length));
  return Found ? &Found->Value : nullptr;
}

// =============================================================================================
// Namespace manager.

TOXCXMLNamespaceManager::TOXCXMLNamespaceManager(TOXCXMLNameTable* ANameTable) : FNameTable(ANameTable) {
  FEmpty = FNameTable->Add(UnicodeString());
  FXml = FNameTable->Add(u"xml");
  FXmlns = FNameTable->Add(u"xmlns");
  FXmlNamespace = FNameTable->Add(XmlNamespace);
  FXmlnsNamespace = FNameTable->Add(XmlnsNamespace);
  FDecls.reserve(8);
  FDecls.push_back({FEmpty, FEmpty, -1, -1});
  FDecls.push_back({FXmlns, FXmlnsNamespace, -1, -1});
  FDecls.push_back({FXml, FXmlNamespace, 0, -1});
  FLastDecl = 2;
}

Boolean TOXCXMLNamespaceManager::PopScope() {
  if (FScope == 1) return false;
  while (FLastDecl >= 0 && FDecls[FLastDecl].Scope == FScope) {
    const TNamespaceDeclaration& D = FDecls[FLastDecl];
    if (FUseIndex) {
      if (D.Previous >= 0)
        FIndex[D.Prefix] = D.Previous;
      else
        FIndex.erase(D.Prefix);
    }
    FDecls.pop_back();
    --FLastDecl;
  }
  --FScope;
  return true;
}

Integer TOXCXMLNamespaceManager::LookupIndex(TOXCXMLAtom Prefix) const {
  if (FUseIndex) {
    auto It = FIndex.find(Prefix);
    Integer I = It == FIndex.end() ? -1 : It->second;
    while (I >= 0 && FDecls[I].NamespaceName->empty())
      I = FDecls[I].Previous;
    return I;
  }
  for (Integer I = FLastDecl; I >= 0; --I)
    if (FDecls[I].Prefix == Prefix && !FDecls[I].NamespaceName->empty()) return I;
  for (Integer I = FLastDecl; I >= 0; --I)
    if (*FDecls[I].Prefix == *Prefix && !FDecls[I].NamespaceName->empty()) return I;
  return -1;
}

void TOXCXMLNamespaceManager::AddNamespace(const UnicodeString& Prefix, const UnicodeString& NamespaceName) {
  AddNamespace(FNameTable->Add(Prefix), FNameTable->Add(NamespaceName));
}

void TOXCXMLNamespaceManager::AddNamespace(TOXCXMLAtom Prefix, TOXCXMLAtom NamespaceName) {
  if (Prefix == FXml && NamespaceName != FXmlNamespace)
    throw EOXCXMLArgumentException(
        UnicodeString(u"Prefix 'xml' is reserved for use by XML and can be mapped only to namespace name '") +
        XmlNamespace + u"'.");
  if (Prefix == FXmlns)
    throw EOXCXMLArgumentException(UnicodeString(u"Prefix 'xmlns' is reserved for use by XML."));
  const Integer Found = LookupIndex(Prefix);
  if (Found >= 0 && FDecls[Found].Scope == FScope) {
    FDecls[Found].NamespaceName = NamespaceName;
    return;
  }
  FDecls.push_back({Prefix, NamespaceName, FScope, Found});
  ++FLastDecl;
  if (FUseIndex) {
    FIndex[Prefix] = FLastDecl;
  } else if (FLastDecl >= 16) {
    FIndex.reserve(static_cast<size_t>(FLastDecl));
    for (Integer I = 0; I <= FLastDecl; ++I)
      FIndex[FDecls[I].Prefix] = I;
    FUseIndex = true;
  }
}

TOXCXMLAtom TOXCXMLNamespaceManager::LookupNamespace(TOXCXMLAtom Prefix) const {
  const Integer I = LookupIndex(Prefix);
  return I >= 0 ? FDecls[I].NamespaceName : nullptr;
}

UnicodeString TOXCXMLNamespaceManager::LookupNamespace(const UnicodeString& Prefix) const {
  TOXCXMLAtom P = FNameTable->Get(Prefix);
  if (!P) return UnicodeString();
  TOXCXMLAtom N = LookupNamespace(P);
  return N ? *N : UnicodeString();
}

// =============================================================================================
// Node records.

void TOXCXMLNodeData::SetNamed(TOXCXMLNodeType AKind, TOXCXMLAtom ALocalName, TOXCXMLAtom APrefix,
                               TOXCXMLAtom AQualifiedName, TOXCXMLAtom AEmpty) noexcept {
  FKind = AKind;
  FLocalName = ALocalName;
  FPrefix = APrefix;
  FQualifiedName = AQualifiedName;
  FNamespace = AEmpty;
  FValue.clear();
  FValueIsString = true;
  FValueStart = -1;
  FValueLength = 0;
  FEmpty = false;
}

void TOXCXMLNodeData::SetValueString(std::u16string_view AValue) {
  FValue.assign(AValue.data(), AValue.size());
  FValueIsString = true;
  FValueStart = -1;
  FValueLength = static_cast<Integer>(AValue.size());
}

const UnicodeString& TOXCXMLNodeData::GetValue() {
  if (!FValueIsString) SetValueString(ValueView());
  return FValue;
}

const UnicodeString& TOXCXMLNodeData::GetQualifiedName(TOXCXMLNameTable* NameTable) {
  if (!FQualifiedName) {
    if (FPrefix->empty()) {
      FQualifiedName = FLocalName;
    } else {
      UnicodeString Q;
      Q.reserve(FPrefix->size() + 1 + FLocalName->size());
      Q.append(*FPrefix).append(1, u':').append(*FLocalName);
      FQualifiedName = NameTable->Add(Q);
    }
  }
  return *FQualifiedName;
}

// =============================================================================================
// The reader.

TOwned<TOXCXMLReader> TOXCXMLReader::CreateReader(const TOXCXMLReaderSettings& Settings, TStream* Stream) {
  if (!Stream) throw EOXCXMLArgumentNullException(UnicodeString(u"input"));
  return TOwned<TOXCXMLReader>(CreateObject<TOXCXMLTextReader>(Settings, Stream));
}

void TOXCXMLReader::Skip() {
  if (FReadState != TOXCXMLReadState::Interactive) return;
  MoveToElement();
  if (FCurrentNode->NodeType() == TOXCXMLNodeType::Element && !FCurrentNode->IsEmptyElement()) {
    const Integer Level = FCurrentNode->Depth();
    while (Read() && FCurrentNode->Depth() > Level) {
    }
    if (FCurrentNode->NodeType() == TOXCXMLNodeType::EndElement) Read();
  } else {
    Read();
  }
}

TOXCXMLTextReader::TOXCXMLTextReader(const TOXCXMLReaderSettings& Settings, TStream* Stream) {
  if (Settings.NameTable) {
    FNameTable = Settings.NameTable;
  } else {
    FOwnNameTable.reset(CreateObject<TOXCXMLNameTable>());
    FNameTable = FOwnNameTable.get();
  }
  FEmptyAtom = FNameTable->Add(UnicodeString());
  FXmlAtom = FNameTable->Add(u"xml");
  FXmlnsAtom = FNameTable->Add(u"xmlns");
  FXmlNamespaceAtom = FNameTable->Add(TOXCXMLNamespaceManager::XmlNamespace);
  FXmlnsNamespaceAtom = FNameTable->Add(TOXCXMLNamespaceManager::XmlnsNamespace);
  FNamespaceManager.reset(CreateObject<TOXCXMLNamespaceManager>(FNameTable));
  FContexts.emplace_back();
  FContexts.back().DefaultNamespace = FEmptyAtom;
  FBuilder.reset(CreateObject<TOXCStringBuilder>(16));
  FNodes.reserve(8);
  FCheckCharacters = Settings.CheckCharacters;
  FIgnoreComments = Settings.IgnoreComments;
  FIgnorePIs = Settings.IgnoreProcessingInstructions;
  FLineNumberOffset = Settings.LineNumberOffset;
  FLinePositionOffset = Settings.LinePositionOffset;
  FIgnoreWhitespace = Settings.IgnoreWhitespace;
  FNamespaces = Settings.Namespaces;
  FMaxCharacters = Settings.MaxCharactersInDocument;
  FCurrentNode = NodeAt(0);
  FCurrentNode->SetPosition(FLineNumberOffset, FLinePositionOffset);
  FPS.Line = FLineNumberOffset + 1;
  FPS.LineStart = -FLinePositionOffset - 1;
  FParseStep = TParseStep::Declaration;
  FNextStep = TParseStep::DocumentLevel;
  switch (Settings.ConformanceLevel) {
    case TOXCXMLConformanceLevel::Auto:
      FFragmentKind = TOXCXMLNodeType::None;
      break;
    case TOXCXMLConformanceLevel::Fragment:
      FFragmentKind = TOXCXMLNodeType::Element;
      break;
    default:
      FFragmentKind = TOXCXMLNodeType::Document;
      break;
  }
  OpenInput(Stream, Settings.Encoding);
}

TOXCXMLTextReader::~TOXCXMLTextReader() = default;

TOXCXMLNodeData* TOXCXMLTextReader::NodeAt(Integer Index) {
  // The last entry always stays empty, so the array doubles before it would be used.
  if (static_cast<size_t>(Index) + 1 >= FNodes.capacity())
    FNodes.reserve(std::max<size_t>(FNodes.capacity() * 2, static_cast<size_t>(Index) + 2));
  while (FNodes.size() <= static_cast<size_t>(Index))
    FNodes.emplace_back(CreateObject<TOXCXMLNodeData>(&FPS.Chars, FEmptyAtom));
  TOXCXMLNodeData* Node = FNodes[static_cast<size_t>(Index)].get();
  Node->FDepth = Index;
  return Node;
}

TOXCXMLNodeData* TOXCXMLTextReader::AddAttributeNode() {
  TOXCXMLNodeData* Attr = NodeAt(FElementIndex + 1 + FAttrCount);
  ++FAttrCount;
  return Attr;
}

void TOXCXMLTextReader::StringifyAttributes() {
  for (Integer I = FAttrsStringified; I < FAttrCount; ++I) {
    TOXCXMLNodeData* Attr = FNodes[static_cast<size_t>(FElementIndex + 1 + I)].get();
    if (!Attr->FValueIsString) Attr->GetValue();
  }
  FAttrsStringified = FAttrCount;
}

void TOXCXMLTextReader::PushXmlContext(TOXCXMLNodeData* Element) {
  if (Element->FContextPushed) return;
  TXmlContext Copy = FContexts.back();
  FContexts.push_back(std::move(Copy));
  Element->FContextPushed = true;
}

void TOXCXMLTextReader::PopXmlContext(TOXCXMLNodeData* Element) {
  if (!Element->FContextPushed) return;
  if (FContexts.size() > 1) FContexts.pop_back();
  Element->FContextPushed = false;
}

void TOXCXMLTextReader::EndInput() {
  FCurrentNode = NodeAt(0);
  FCurrentNode->SetNamed(TOXCXMLNodeType::None, FEmptyAtom, FEmptyAtom, FEmptyAtom, FEmptyAtom);
  FCurrentNode->SetPosition(FPS.Line, CurrentPosition());
  ClearAttributes();
  FParseStep = TParseStep::EndOfInput;
  FReadState = TOXCXMLReadState::EndOfFile;
}

// ---------------------------------------------------------------------------------------------
// Errors.

void TOXCXMLTextReader::Fail(const EOXCXMLException& E) {
  FReadState = TOXCXMLReadState::Error;
  FParseStep = TParseStep::Error;
  if (FCurrentNode) FCurrentNode->SetPosition(E.LineNumber(), E.LinePosition());
  throw E;
}

void TOXCXMLTextReader::ThrowAt(Integer Index, const UnicodeString& Fmt, TVarRecs Args) {
  FPS.Pos = Index;
  Fail(EOXCXMLException(Fmt, Args, FPS.Line, CurrentPosition()));
}

void TOXCXMLTextReader::ThrowAtLine(Integer Line, Integer Position, const UnicodeString& Fmt, TVarRecs Args) {
  Fail(EOXCXMLException(Fmt, Args, Line, Position));
}

void TOXCXMLTextReader::ThrowNoPosition(const UnicodeString& Fmt, TVarRecs Args) {
  Fail(EOXCXMLException(Fmt, Args, 0, 0));
}

void TOXCXMLTextReader::ThrowInvalidChar(Integer Index, const UnicodeString& Fmt) {
  const TOXCXMLCharExceptionArgs A = oxXMLBuildCharExceptionArgs(FPS.Chars.data(), FPS.CharsUsed, Index);
  ThrowAt(Index, Fmt, {A[0], A[1]});
}

// ---------------------------------------------------------------------------------------------
// Read.

Boolean TOXCXMLTextReader::Read() {
  try {
    for (;;) {
      switch (FParseStep) {
        case TParseStep::Declaration:
          FReadState = TOXCXMLReadState::Interactive;
          FParseStep = FNextStep;
          if (ParseXmlDeclaration()) {
            FParseStep = TParseStep::AfterDeclaration;
            FNextStep = TParseStep::DocumentLevel;
            return true;
          }
          continue;
        case TParseStep::DocumentLevel:
          if (ParseDocumentContent()) return true;
          if (FParseStep == TParseStep::EndOfInput) return false;
          continue;
        case TParseStep::ElementContent:
          if (ParseElementContent()) return true;
          if (FParseStep == TParseStep::EndOfInput) return false;
          continue;
        case TParseStep::EnterElementContent:
          ClearAttributes();
          ++FElementIndex;
          FCurrentNode = NodeAt(FElementIndex);
          FParseStep = TParseStep::ElementContent;
          continue;
        case TParseStep::LeaveElement:
          FNamespaceManager->PopScope();
          PopXmlContext(FCurrentNode);
          FParseStep = FNextStep;
          continue;
        case TParseStep::LeaveEmptyElement:
          FCurrentNode = NodeAt(FElementIndex);
          FCurrentNode->FEmpty = false;
          ClearAttributes();
          FNamespaceManager->PopScope();
          PopXmlContext(FCurrentNode);
          FParseStep = FNextStep;
          continue;
        case TParseStep::AfterDeclaration:
          ClearAttributes();
          FCurrentNode = NodeAt(FElementIndex);
          FParseStep = FElementIndex == 0 ? TParseStep::DocumentLevel : TParseStep::ElementContent;
          continue;
        case TParseStep::PartialText:
          SkipPartialText();
          FParseStep = FNextStep;
          continue;
        case TParseStep::Error:
        case TParseStep::EndOfInput:
          return false;
      }
    }
  } catch (const EOXCXMLException&) {
    throw;
  } catch (...) {
    // A platform error passes unchanged and keeps ReadState; the scan it broke off cannot be
    // resumed safely, so the reader stops here.
    FParseStep = TParseStep::Error;
    throw;
  }
}

// ---------------------------------------------------------------------------------------------
// The XML declaration.

Boolean TOXCXMLTextReader::ParseXmlDeclaration() {
  auto NoDeclaration = [this] {
    if (FPS.Provisional) SwitchEncoding(TEncoding::UTF8());
    FPS.AppendMode = false;
    return false;
  };
  while (FPS.CharsUsed - FPS.Pos < 6)
    if (ReadData() == 0) return NoDeclaration();
  const Char* B = FPS.Chars.data() + FPS.Pos;
  if (!(B[0] == u'<' && B[1] == u'?' && B[2] == u'x' && B[3] == u'm' && B[4] == u'l') ||
      oxXMLIsNameChar(B[5]) || B[5] == u':')
    return NoDeclaration();

  TOXCXMLNodeData* Decl = FCurrentNode;
  Decl->SetNamed(TOXCXMLNodeType::XmlDeclaration, FXmlAtom, FEmptyAtom, FXmlAtom, FEmptyAtom);
  Decl->SetPosition(FPS.Line, CurrentPosition() + 2);
  FPS.Pos += 5;
  TOXCStringBuilder& Text = *FBuilder;
  Text.SetLength(0);
  TEncoding* Named = nullptr;
  Integer State = 0;
  Integer I = FPS.Pos;
  auto EndOfFile = [this] { ThrowAt(FPS.CharsUsed, u"Unexpected end of file has occurred."); };
  for (;;) {
    const Integer Before = Text.Length();
    const Integer Skipped = SkipWhitespace(I, State != 0);
    if (I == FPS.CharsUsed) EndOfFile();
    if (FPS.Chars[static_cast<size_t>(I)] == u'?') {
      if (!EnsureChars(I, 2)) EndOfFile();
      if (FPS.Chars[static_cast<size_t>(I) + 1] != u'>') ThrowUnexpectedToken(I + 1, u"'>'");
      Text.SetLength(Before);
      I += 2;
      break;
    }
    if (Skipped == 0 && State != 0) ThrowUnexpectedToken(I, u"?>");
    Integer Colon = -1;
    const Integer NameEnd = ParseQName(I, Colon, false);
    const Char* P = FPS.Chars.data();
    const std::u16string_view Name(P + I, static_cast<size_t>(NameEnd - I));
    Integer Next = 0;
    if (Name == u"version" && State == 0)
      Next = 1;
    else if (Name == u"encoding" && State == 1)
      Next = 2;
    else if (Name == u"standalone" && (State == 1 || State == 2))
      Next = 3;
    else
      ThrowAt(I, u"Syntax for an XML declaration is invalid.");
    TOXCXMLNodeData* Attr = AddAttributeNode();
    TOXCXMLAtom AttrName = FNameTable->Add(P, I, NameEnd - I);
    Attr->SetNamed(TOXCXMLNodeType::Attribute, AttrName, FEmptyAtom, AttrName, FEmptyAtom);
    FPS.Pos = I;
    Attr->SetPosition(FPS.Line, CurrentPosition());
    Text.Append(P + I, NameEnd - I);
    I = NameEnd;
    // "=" and the opening quote, each with optional whitespace before it.
    if (!EnsureChars(I, 1)) EndOfFile();
    if (FPS.Chars[static_cast<size_t>(I)] != u'=') {
      SkipWhitespace(I, true);
      if (I == FPS.CharsUsed) EndOfFile();
      if (FPS.Chars[static_cast<size_t>(I)] != u'=') ThrowUnexpectedToken(I, u"=");
    }
    Text.Append(u'=');
    ++I;
    if (!EnsureChars(I, 1)) EndOfFile();
    Char Q = FPS.Chars[static_cast<size_t>(I)];
    if (Q != u'"' && Q != u'\'') {
      SkipWhitespace(I, true);
      if (I == FPS.CharsUsed) EndOfFile();
      Q = FPS.Chars[static_cast<size_t>(I)];
      if (Q != u'"' && Q != u'\'') ThrowUnexpectedToken(I, u"\"", u"'");
    }
    Text.Append(Q);
    ++I;
    Attr->FQuote = Q;
    FPS.Pos = I;
    Attr->FValueLine = FPS.Line;
    Attr->FValuePosition = CurrentPosition();
    // The value: attribute-value characters up to the same quote.
    Integer J = I;
    for (;;) {
      const Char* Buf = FPS.Chars.data();
      while (oxXMLIsCharClass(Buf[J], oxXMLCharAttrValue))
        ++J;
      if (Buf[J] == Q) break;
      if (J == FPS.CharsUsed) {
        const Integer Offset = J - I;
        FPS.Pos = I;
        if (ReadData() == 0) ThrowAt(FPS.CharsUsed, u"There is an unclosed literal string.");
        I = FPS.Pos;
        J = I + Offset;
        continue;
      }
      ThrowAt(J, u"Syntax for an XML declaration is invalid.");
    }
    const UnicodeString Value(FPS.Chars.data() + I, static_cast<size_t>(J - I));
    // An unknown encoding name raises the platform's error unchanged.
    if (Next == 2) Named = TOXCEncodings::Get(Value);
    Attr->SetValueString(Value);
    Text.Append(Value).Append(Q);
    I = J + 1;
    State = Next;
  }
  if (State == 0) ThrowAt(I, u"Syntax for an XML declaration is invalid.");
  FPS.Pos = I;
  Decl->SetValueString(std::u16string_view(Text.Data(), static_cast<size_t>(Text.Length())));
  if (Named)
    SwitchEncoding(Named);
  else if (FPS.Provisional)
    SwitchEncoding(TEncoding::UTF8());
  FPS.AppendMode = false;
  return true;
}

// ---------------------------------------------------------------------------------------------
// Values and attributes.

void TOXCXMLTextReader::CompletePartialText() {
  TOXCXMLNodeData* Node = FCurrentNode;
  TOXCStringBuilder& B = *FBuilder;
  const std::u16string_view First = Node->ValueView();
  if (!Node->FValueIsString || First.data() != B.Data()) {
    B.SetLength(0);
    B.Append(First.data(), static_cast<Integer>(First.size()));
  }
  TTextChunk Chunk;
  do {
    ScanTextChunk(Chunk);
    B.Append(FPS.Chars.data() + Chunk.Start, Chunk.Length);
  } while (!Chunk.Ended);
  Node->SetValueString(std::u16string_view(B.Data(), static_cast<size_t>(B.Length())));
  FParseStep = FNextStep;
}

const UnicodeString& TOXCXMLTextReader::GetValue() {
  if (FParseStep == TParseStep::PartialText) CompletePartialText();
  switch (FCurrentNode->NodeType()) {
    case TOXCXMLNodeType::None:
    case TOXCXMLNodeType::Element:
    case TOXCXMLNodeType::EndElement:
      FValueResult.clear();
      return FValueResult;
    default:
      break;
  }
  std::u16string_view V = FCurrentNode->ValueView();
  if (FContexts.back().Space != TOXCXMLSpace::Preserve) V = Trimmed(V);
  FValueResult.assign(V.data(), V.size());
  return FValueResult;
}

UnicodeString TOXCXMLTextReader::GetAttribute(const UnicodeString& LocalName,
                                              const UnicodeString& NamespaceURI) {
  TOXCXMLAtom Local = FNameTable->Get(LocalName);
  if (!Local) return UnicodeString();
  TOXCXMLAtom NS = FNameTable->Get(NamespaceURI);
  if (!NS) NS = FEmptyAtom;
  for (Integer I = 0; I < FAttrCount; ++I) {
    TOXCXMLNodeData* Attr = FNodes[static_cast<size_t>(FElementIndex + 1 + I)].get();
    if (Attr->FLocalName == Local && Attr->FNamespace == NS) return Attr->GetValue();
  }
  return UnicodeString();
}

UnicodeString TOXCXMLTextReader::LookupNamespace(const UnicodeString& Prefix) {
  if (!FNamespaces) return UnicodeString();
  return FNamespaceManager->LookupNamespace(Prefix);
}

Boolean TOXCXMLTextReader::MoveToElement() {
  if (FCurrentAttr < 0) return false;
  FCurrentAttr = -1;
  FCurrentNode = FNodes[static_cast<size_t>(FElementIndex)].get();
  return true;
}

Boolean TOXCXMLTextReader::MoveToNextAttribute() {
  if (FCurrentAttr + 1 >= FAttrCount) return false;
  ++FCurrentAttr;
  FCurrentNode = FNodes[static_cast<size_t>(FElementIndex + 1 + FCurrentAttr)].get();
  return true;
}

Boolean TOXCXMLTextReader::TryGetAttribute(const UnicodeString& Name, UnicodeString& Value) {
  Value.clear();
  const Boolean Qualified = Name.find(u':') != UnicodeString::npos;
  for (Integer I = 0; I < FAttrCount; ++I) {
    TOXCXMLNodeData* Attr = FNodes[static_cast<size_t>(FElementIndex + 1 + I)].get();
    const Boolean Match = Qualified ? Attr->GetQualifiedName(FNameTable) == Name
                                    : Attr->FPrefix->empty() && *Attr->FLocalName == Name;
    if (Match) {
      Value = Attr->GetValue();
      return true;
    }
  }
  return false;
}

Boolean TOXCXMLTextReader::TryGetAttribute(const UnicodeString& Prefix, const UnicodeString& LocalName,
                                           const UnicodeString& NamespaceURI, UnicodeString& Value) {
  Value.clear();
  TOXCXMLAtom Local = FNameTable->Get(LocalName);
  if (!Local) return false;
  const Boolean ByNamespace = !NamespaceURI.empty();
  TOXCXMLAtom Key = FNameTable->Get(ByNamespace ? NamespaceURI : Prefix);
  if (!Key) Key = FEmptyAtom;
  for (Integer I = 0; I < FAttrCount; ++I) {
    TOXCXMLNodeData* Attr = FNodes[static_cast<size_t>(FElementIndex + 1 + I)].get();
    if (Attr->FLocalName == Local && (ByNamespace ? Attr->FNamespace : Attr->FPrefix) == Key) {
      Value = Attr->GetValue();
      return true;
    }
  }
  return false;
}
