// What the document-model fuzz targets share: a load that records its outcome, the round trips
// through text and "SXML", and what each form does to a tree by design, so that a reloaded tree
// can be compared with Equals.
#pragma once

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "FuzzSupport.h"
#include "OXC/Base/OXC.FileFormats.XML.Types.h"
#include "OXC/Base/OXC.FileFormats.XML.h"
#include "OXC/Base/OXC.Utils.Strings.h"
#include "platform/rtl/System.SysUtils.h"

namespace OxXmlFuzz {

inline constexpr size_t MaxInput = 64 * 1024;
// Indented text grows with the square of the depth; deeper trees are saved unindented.
inline constexpr size_t MaxIndentedDepth = 256;

[[noreturn]] inline void Fail(const char* What, const std::string& First = {},
                              const std::string& Second = {}) {
  std::fprintf(stderr, "%s\n--- first:\n%s\n--- second:\n%s\n", What, First.c_str(), Second.c_str());
  std::abort();
}

struct TOutcome {
  TOwned<TOXCXMLDocument> Document = MakeOwned<TOXCXMLDocument>();
  // "" after a load that returned; else class, message, line and position of what was raised.
  UnicodeString Error;
  // Raised by the platform (decoders, streams) rather than by the reader or the document.
  bool PlatformError = false;
};

inline void AppendNumber(UnicodeString& Out, Int64 Value) {
  const std::string Digits = " " + std::to_string(Value);
  Out.append(Digits.begin(), Digits.end());
}

// Every exception is caught here; the targets decide which ones a format may raise.
inline TOutcome Load(TStream* Input) {
  TOutcome Outcome;
  try {
    Outcome.Document->LoadFromStream(Input);
  } catch (const EOXCXMLException& E) {
    Outcome.Error = E.ClassName() + u": " + E.Message();
    AppendNumber(Outcome.Error, E.LineNumber());
    AppendNumber(Outcome.Error, E.LinePosition());
  } catch (const EOXCXMLDocument& E) {
    Outcome.Error = E.ClassName() + u": " + E.Message();
  } catch (const Exception& E) {
    Outcome.Error = E.ClassName() + u": " + E.Message();
    Outcome.PlatformError = true;
  }
  // A failed load must not leave half a tree behind.
  if (!Outcome.Error.empty() && Outcome.Document->Count() != 0) Fail("a failed load kept nodes");
  return Outcome;
}

// What this program saved must load: an exception from here ends the run.
inline TOwned<TOXCXMLDocument> LoadBytes(const std::string& Bytes) {
  TOwned<TOXCXMLDocument> Document = MakeOwned<TOXCXMLDocument>();
  TFuzzInputStream Input(reinterpret_cast<const uint8_t*>(Bytes.data()), Bytes.size());
  Document->LoadFromStream(&Input);
  return Document;
}

inline std::string Save(TOXCXMLDocument* Document, TOXCXMLDocumentFormatSettings Settings) {
  TMemoryStream Output;
  Document->SaveToStream(&Output, Settings);
  return std::string(static_cast<const char*>(Output.Memory()), static_cast<size_t>(Output.Size()));
}

// Equals lets attributes differ in order and in the case of their names; the "SXML" bytes do not.
inline void CheckSameOutcome(const TOutcome& Whole, const TOutcome& Cut) {
  if (Whole.Error != Cut.Error || !Whole.Document->Equals(Cut.Document.get()) ||
      Save(Whole.Document.get(), TOXCXMLDocumentFormatSettings::Binary()) !=
          Save(Cut.Document.get(), TOXCXMLDocumentFormatSettings::Binary()))
    Fail("one read and small reads load differently", StringToUTF8(Whole.Error), StringToUTF8(Cut.Error));
}

// Every node of the tree, parents before children.
inline std::vector<TOXCXMLNode*> AllNodes(TOXCXMLNode* Root) {
  std::vector<TOXCXMLNode*> Nodes{Root};
  for (size_t I = 0; I < Nodes.size(); ++I)
    for (TOXCXMLNode* Child : Nodes[I]->SubNodes())
      Nodes.push_back(Child);
  return Nodes;
}

inline size_t Depth(const TOXCXMLNode* Root) {
  struct TFrame {
    const TOXCXMLNode* Node;
    size_t Level;
  };
  size_t Deepest = 0;
  std::vector<TFrame> Stack{{Root, 0}};
  while (!Stack.empty()) {
    const TFrame F = Stack.back();
    Stack.pop_back();
    Deepest = std::max(Deepest, F.Level);
    for (const TOXCXMLNode* Child : F.Node->SubNodes())
      Stack.push_back({Child, F.Level + 1});
  }
  return Deepest;
}

inline bool HasUnpairedSurrogate(const UnicodeString& S) {
  for (size_t I = 0; I < S.size(); ++I) {
    if (S[I] >= 0xD800 && S[I] <= 0xDBFF && I + 1 < S.size() && S[I + 1] >= 0xDC00 && S[I + 1] <= 0xDFFF)
      ++I;
    else if (S[I] >= 0xD800 && S[I] <= 0xDFFF)
      return true;
  }
  return false;
}

inline bool TreeHasUnpairedSurrogate(TOXCXMLNode* Root) {
  for (TOXCXMLNode* Node : AllNodes(Root)) {
    if (HasUnpairedSurrogate(Node->NodeName()) || HasUnpairedSurrogate(Node->NodeValue())) return true;
    for (const TOXCXMLAttribute& A : Node->Attributes()->Items())
      if (HasUnpairedSurrogate(A.Name) || HasUnpairedSurrogate(A.Value)) return true;
  }
  return false;
}

// A character that XML does not allow is saved as _xhhhh_ and reads back as that text.
inline UnicodeString EncodeInvalid(const UnicodeString& S) {
  UnicodeString Out;
  for (Char C : S) {
    if ((C < 0x20 && C != 9 && C != 10 && C != 13) || C == 0xFFFE || C == 0xFFFF) {
      char Hex[12];
      std::snprintf(Hex, sizeof Hex, "_x%04x_", static_cast<unsigned>(C));
      Out.append(Hex, Hex + 7);
    } else {
      Out += C;
    }
  }
  return Out;
}

// Element text besides: every line end reads back as LF, and the ends lose the characters below
// U+0021 (so text of blanks alone reads back empty).
inline UnicodeString AsElementTextReadsBack(const UnicodeString& S) {
  const UnicodeString Encoded = EncodeInvalid(S);
  UnicodeString Out;
  for (size_t I = 0; I < Encoded.size(); ++I) {
    if (Encoded[I] == u'\r') {
      Out += u'\n';
      if (I + 1 < Encoded.size() && Encoded[I + 1] == u'\n') ++I;
    } else {
      Out += Encoded[I];
    }
  }
  size_t First = 0, Last = Out.size();
  while (First < Last && Out[First] < 0x21)
    ++First;
  while (Last > First && Out[Last - 1] < 0x21)
    --Last;
  return Out.substr(First, Last - First);
}

inline TOwned<TOXCXMLDocument> Copy(const TOXCXMLDocument* Source) {
  TOwned<TOXCXMLDocument> Result = MakeOwned<TOXCXMLDocument>();
  Result->Assign(Source);
  if (!Result->Equals(Source)) Fail("a copy made by Assign differs");
  return Result;
}

inline TOwned<TOXCXMLDocument> AsTextReadsBack(const TOXCXMLDocument* Source) {
  TOwned<TOXCXMLDocument> Result = Copy(Source);
  for (TOXCXMLNode* Node : AllNodes(Result.get())) {
    if (Node == Result.get()) continue;
    Node->SetNodeValue(AsElementTextReadsBack(Node->NodeValue()));
    for (TOXCXMLAttribute& A : Node->Attributes()->Items())
      A.Value = EncodeInvalid(A.Value);
  }
  return Result;
}

// Names pass through the ANSI code page; Stable tells whether every one came back as it was.
inline TOwned<TOXCXMLDocument> AsBinaryReadsBack(const TOXCXMLDocument* Source, bool& Stable) {
  TOwned<TOXCXMLDocument> Result = Copy(Source);
  Stable = true;
  auto Convert = [&Stable](const UnicodeString& Name) {
    UnicodeString Back = oxAnsiToString(oxStringToAnsi(Name));
    if (Back != Name) Stable = false;
    return Back;
  };
  for (TOXCXMLNode* Node : AllNodes(Result.get())) {
    if (Node == Result.get()) continue;
    Node->SetNodeName(Convert(Node->NodeName()));
    for (TOXCXMLAttribute& A : Node->Attributes()->Items())
      A.Name = Convert(A.Name);
  }
  return Result;
}

// Settings drawn from the input: each combination of the two text flags.
inline TOXCXMLDocumentFormatSettings TextSettings(uint64_t Seed, const TOXCXMLDocument* Document) {
  const bool Indent = (Seed & 1) != 0 && Depth(Document) <= MaxIndentedDepth;
  return TOXCXMLDocumentFormatSettings::Text(static_cast<Byte>(Seed >> 8), Indent, (Seed & 2) != 0);
}

// Saves as text, reloads and compares. A tree that came from text (FromText) must save, unless a
// text holds an unpaired surrogate, and saving it again gives the same bytes; any other tree may
// be refused, only before the first byte is written, and gives the same bytes from its second
// save on (the first one may still hold what does not read back, such as a value of blanks).
inline void CheckTextRoundTrip(TOXCXMLDocument* Document, uint64_t Seed, bool FromText) {
  // A document without root saves as the declaration alone, which the loader refuses ("Root
  // element is missing."); there is no tree to compare.
  if (Document->Count() == 0) return;
  const TOXCXMLDocumentFormatSettings Settings = TextSettings(Seed, Document);
  std::string Saved;
  {
    TMemoryStream Output;
    try {
      Document->SaveToStream(&Output, Settings);
    } catch (const EOXCXMLException&) {
      if (FromText && !TreeHasUnpairedSurrogate(Document)) throw;
      if (Output.Size() != 0) Fail("a refused save wrote output");
      return;
    }
    Saved.assign(static_cast<const char*>(Output.Memory()), static_cast<size_t>(Output.Size()));
  }
  const TOwned<TOXCXMLDocument> Expected = AsTextReadsBack(Document);
  const TOwned<TOXCXMLDocument> Reloaded = LoadBytes(Saved);
  if (!Reloaded->Equals(Expected.get()))
    Fail("the saved text reads back as another tree", Saved, Save(Reloaded.get(), Settings));
  const std::string Again = Save(Reloaded.get(), Settings);
  if (FromText) {
    if (Again != Saved) Fail("saving the reloaded tree gives other text", Saved, Again);
    return;
  }
  const TOwned<TOXCXMLDocument> Twice = LoadBytes(Again);
  if (!Twice->Equals(Reloaded.get())) Fail("the second save reads back as another tree", Again);
  const std::string Third = Save(Twice.get(), Settings);
  if (Third != Again) Fail("the second and third saves differ", Again, Third);
}

// Saves as "SXML", reloads and compares; saving the reloaded tree must give the same bytes.
inline void CheckBinaryRoundTrip(TOXCXMLDocument* Document) {
  const std::string Saved = Save(Document, TOXCXMLDocumentFormatSettings::Binary());
  bool Stable = true;
  const TOwned<TOXCXMLDocument> Expected = AsBinaryReadsBack(Document, Stable);
  const TOwned<TOXCXMLDocument> Reloaded = LoadBytes(Saved);
  if (!Reloaded->Equals(Expected.get())) Fail("the saved SXML reads back as another tree");
  // Names that the code page changed may merge in the table, so the bytes differ then.
  if (Stable && Save(Reloaded.get(), TOXCXMLDocumentFormatSettings::Binary()) != Saved)
    Fail("saving the reloaded tree gives other SXML");
}

// The outcomes a binary form may have; anything else escapes and ends the run.
inline void CheckKnownBinaryError(const TOutcome& Outcome) {
  if (Outcome.Error.empty()) return;
  if (Outcome.Error.starts_with(u"EReadError: ")) return;
  if (Outcome.Error == u"EOXCXMLDocument: Only one Root available") return;
  Fail("an unexpected error", StringToUTF8(Outcome.Error));
}

// A binary form's input loaded whole and in small uneven reads: the file is the input with the
// form's magic put in front where it is missing, so the fuzzer spends no time finding it. Both
// loads must end the same way, in a tree or a known error.
struct TBinaryLoad {
  std::vector<uint8_t> File;
  uint64_t Seed = 0;
  TOutcome Whole;
  Int64 WholeEnd = 0;  // where each load left its stream
  Int64 CutEnd = 0;
};

inline TBinaryLoad LoadBinaryInput(const uint8_t* Data, size_t Size, const char (&Magic)[4]) {
  TBinaryLoad Run;
  if (Size < 4 || std::memcmp(Data, Magic, 4) != 0) Run.File.assign(Magic, Magic + 4);
  Run.File.insert(Run.File.end(), Data, Data + Size);
  Run.Seed = OxFuzzHash(Run.File.data(), Run.File.size());

  TFuzzInputStream WholeInput(Run.File.data(), Run.File.size());
  Run.Whole = Load(&WholeInput);
  TFuzzInputStream CutInput(Run.File.data(), Run.File.size(), 16, Run.Seed);
  const TOutcome Cut = Load(&CutInput);
  CheckKnownBinaryError(Run.Whole);
  CheckSameOutcome(Run.Whole, Cut);
  Run.WholeEnd = WholeInput.Position();
  Run.CutEnd = CutInput.Position();
  return Run;
}

}  // namespace OxXmlFuzz
