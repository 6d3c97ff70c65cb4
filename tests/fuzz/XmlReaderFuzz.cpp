// Skin files come from outside: whatever the bytes, the XML reader must end in nodes or in an
// exception, never crash, hang or grow without bound. Each input is read with the default
// settings and with the document model's, once from a stream that hands over everything at once
// and once from one that delivers small reads of uneven size; the two cuts must give the same
// nodes and the same error, also for badly encoded input, as the document model relies on.
#include <cstdio>
#include <cstdlib>

#include "FuzzSupport.h"
#include "OXC/Base/OXC.FileFormats.XML.Reader.h"
#include "OXC/Base/OXC.FileFormats.XML.Types.h"
#include "platform/rtl/System.SysUtils.h"

namespace {

// OX_FUZZ_TRACE set: each outcome is printed, to see what a replayed input reads as.
bool Trace = false;

TOXCXMLReaderSettings DocumentModelSettings() {
  TOXCXMLReaderSettings Settings = TOXCXMLReaderSettings::Default();
  Settings.CheckCharacters = false;
  Settings.IgnoreComments = true;
  Settings.IgnoreWhitespace = true;
  Settings.Namespaces = false;
  return Settings;
}

struct TOutcome {
  // Every node with its kind, depth, position, names and value, and each attribute likewise.
  UnicodeString Nodes;
  // "" when the input ended normally; else the class and message of what was raised.
  UnicodeString Error;
  // Raised by the platform (encodings, streams) rather than by the reader itself.
  bool PlatformError = false;
};

void AppendNumber(UnicodeString& Out, Int64 Value) {
  char Digits[24];
  const int Length = std::snprintf(Digits, sizeof Digits, "%lld ", static_cast<long long>(Value));
  Out.append(Digits, Digits + Length);
}

void AppendNode(UnicodeString& Out, TOXCXMLReader& Reader) {
  AppendNumber(Out, static_cast<Int64>(Reader.NodeType()));
  AppendNumber(Out, Reader.Depth());
  AppendNumber(Out, Reader.LineNumber());
  AppendNumber(Out, Reader.LinePosition());
  Out.append(Reader.Name()).append(u"|").append(Reader.LocalName()).append(u"|").append(Reader.Prefix());
  Out.append(u"|").append(Reader.NamespaceURI()).append(u"|");
  const UnicodeString Value = Reader.GetValue();
  // Asking twice must give the same text (the first call may complete a partial value).
  if (Reader.GetValue() != Value) std::abort();
  const TOXCXMLNodeType Kind = Reader.NodeType();
  if (Kind != TOXCXMLNodeType::None && Kind != TOXCXMLNodeType::Element &&
      Kind != TOXCXMLNodeType::EndElement) {
    // The node's own value is the whole text, of which the reader's is the trimmed part (the
    // reader trims in place and keeps the ends apart); asking again in either order changes nothing.
    const UnicodeString Whole = Reader.CurrentNode()->GetValue();
    size_t First = 0, Last = Whole.size();
    if (static_cast<TOXCXMLTextReader&>(Reader).XmlSpace() != TOXCXMLSpace::Preserve) {
      while (First < Last && Whole[First] < 0x21)
        ++First;
      while (Last > First && Whole[Last - 1] < 0x21)
        --Last;
    }
    if (Whole.compare(First, Last - First, Value) != 0 || Reader.GetValue() != Value ||
        Reader.CurrentNode()->GetValue() != Whole)
      std::abort();
  }
  Out.append(Value).append(u"\n");
}

// Reads to the end, touching every name, value and attribute, and the look-ups by name.
TOutcome ReadAll(TStream* Input, const TOXCXMLReaderSettings& Settings) {
  TOutcome Outcome;
  TOwned<TOXCXMLReader> Reader;
  try {
    Reader = TOXCXMLReader::CreateReader(Settings, Input);
    while (Reader->Read()) {
      AppendNode(Outcome.Nodes, *Reader);
      if (Reader->NodeType() != TOXCXMLNodeType::Element &&
          Reader->NodeType() != TOXCXMLNodeType::XmlDeclaration)
        continue;
      UnicodeString FirstName, FirstLocal, FirstPrefix, FirstNamespace, FirstValue;
      bool First = true;
      while (Reader->MoveToNextAttribute()) {
        Outcome.Nodes.append(u"  ");
        AppendNode(Outcome.Nodes, *Reader);
        if (First) {
          First = false;
          FirstName = Reader->Name();
          FirstLocal = Reader->LocalName();
          FirstPrefix = Reader->Prefix();
          FirstNamespace = Reader->NamespaceURI();
          FirstValue = Reader->CurrentNode()->GetValue();
        }
      }
      if (!First && !Reader->MoveToElement()) std::abort();
      if (First) continue;
      // The look-ups find an attribute of that name (not necessarily the first: duplicates are
      // allowed); their answers are part of the outcome.
      UnicodeString Found;
      Outcome.Nodes.append(Reader->TryGetAttribute(FirstName, Found) ? u"T" : u"F").append(Found);
      Outcome.Nodes.append(Reader->TryGetAttribute(FirstPrefix, FirstLocal, FirstNamespace, Found) ? u"T"
                                                                                                   : u"F");
      Outcome.Nodes.append(Found).append(Reader->GetAttribute(FirstLocal, FirstNamespace));
      Outcome.Nodes.append(Reader->LookupNamespace(FirstPrefix)).append(u"\n");
    }
    if (Reader->ReadState() != TOXCXMLReadState::EndOfFile) std::abort();
  } catch (const EOXCXMLException& E) {
    Outcome.Error = E.ClassName() + u": " + E.Message();
    // The reader's own errors are sticky: no node, and nothing raised, after them.
    if (Reader) {
      if (Reader->ReadState() != TOXCXMLReadState::Error) std::abort();
      if (Reader->Read()) std::abort();
    }
  } catch (const Exception& E) {
    Outcome.Error = E.ClassName() + u": " + E.Message();
    Outcome.PlatformError = true;
  }
  return Outcome;
}

// Skips every other element instead of entering it.
void SkipSome(TStream* Input, const TOXCXMLReaderSettings& Settings) {
  try {
    auto Reader = TOXCXMLReader::CreateReader(Settings, Input);
    size_t Elements = 0;
    while (Reader->ReadState() != TOXCXMLReadState::EndOfFile &&
           Reader->ReadState() != TOXCXMLReadState::Error) {
      if (Reader->NodeType() == TOXCXMLNodeType::Element && ++Elements % 2 == 0)
        Reader->Skip();
      else if (!Reader->Read())
        break;
    }
  } catch (const Exception&) {
  }
}

[[noreturn]] void ReportDifference(const TOutcome& Whole, const TOutcome& Cut) {
  std::fprintf(stderr, "one read:\n%s%s\nsmall reads:\n%s%s\n", StringToUTF8(Whole.Nodes).c_str(),
               StringToUTF8(Whole.Error).c_str(), StringToUTF8(Cut.Nodes).c_str(),
               StringToUTF8(Cut.Error).c_str());
  std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  OxFuzzStartUp();
  Trace = std::getenv("OX_FUZZ_TRACE") != nullptr;
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* Data, size_t Size) {
  const uint64_t Seed = OxFuzzHash(Data, Size);
  for (const TOXCXMLReaderSettings& Settings : {TOXCXMLReaderSettings::Default(), DocumentModelSettings()}) {
    TFuzzInputStream WholeInput(Data, Size);
    const TOutcome Whole = ReadAll(&WholeInput, Settings);
    TFuzzInputStream CutInput(Data, Size, 16, Seed);
    const TOutcome Cut = ReadAll(&CutInput, Settings);
    if (Trace)
      std::fprintf(stderr, "%s%s\n", StringToUTF8(Whole.Nodes).c_str(), StringToUTF8(Whole.Error).c_str());
    // Also a badly encoded input: its error comes where the scan reaches the bad bytes.
    if (Whole.Nodes != Cut.Nodes || Whole.Error != Cut.Error || Whole.PlatformError != Cut.PlatformError)
      ReportDifference(Whole, Cut);
    TFuzzInputStream SkipInput(Data, Size, 64, Seed);
    SkipSome(&SkipInput, Settings);
  }
  return 0;
}
