// The XML pull reader against expat (UTF-16 output), libxml2's text reader and pugixml (plain, and
// handing out UTF-16 strings as our reader does), on three generated 20 MB documents read from
// memory: a view-like tree with many attributes, a text-heavy one and one with non-ASCII text.
// Every side touches every name, value and text and sums their lengths, so none can skip the work
// of producing them. Peers are built in only where found.
//
// With --stress=<case> the program instead reads one large document from a generating stream
// (the input never lies in memory whole) and prints its peak resident set: text100m (a single
// 100 MB text node, its value not asked for), text100m-value (the same, asking for it),
// attributes1m (one tag with a million attributes) and nested1m (1 MB of nested start tags).
#include "BenchMain.h"

#include <sys/resource.h>
#include "XmlBenchDocuments.h"

#include <cstdio>
#include <cstring>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "OXC/Base/OXC.FileFormats.XML.Reader.h"
#include "OXC/Base/OXC.Startup.h"
#include "OXC/Base/OXC.Utils.Strings.UTF8.h"
#include "platform/rtl/System.Streams.h"
#include "platform/win/Startup.h"

#ifdef OX_BENCH_EXPATW
// libexpatw reports UTF-16 code units as XML_Char.
#define XML_UNICODE
#include <expat.h>
#endif
#ifdef OX_BENCH_LIBXML2
#include <libxml/xmlreader.h>
#endif
#ifdef OX_BENCH_PUGIXML
#include <pugixml.hpp>
#endif

namespace {

using namespace XmlBench;

// Times complete passes over the generated documents for each parser, or reads one large generated
// input and reports memory, depending on the command line. For timing, the document kind travels
// as the benchmark argument from Register to Measure, which fetches the text and calls one
// function per iteration; that function sets up a fresh parser, walks the document and returns a
// sum of lengths, where zero means failure. Our reader takes its input through a TStream, either
// over the document in memory or made on demand.
void Register(const char* Name, void (*Body)(benchmark::State&)) {
  static const char* const Kinds[] = {"view", "text", "nonascii"};
  for (int64_t Kind = dkView; Kind <= dkNonAscii; ++Kind)
    benchmark::RegisterBenchmark((std::string(Name) + "/" + Kinds[Kind]).c_str(), Body)
        ->Arg(Kind)
        ->Unit(benchmark::kMillisecond)
        ->UseRealTime();
}

template <class F>
void Measure(benchmark::State& State, F&& ReadOnce) {
  // Fetched before the loop, so that generating the documents on first use is not timed.
  const std::string& Bytes = Document(State.range(0));
  for (auto _ : State) {
    size_t Sum = ReadOnce(Bytes);
    // Each walk adds one per node on top of the lengths, so a document that was read cannot sum to
    // zero.
    if (Sum == 0) State.SkipWithError("nothing was read");
    benchmark::DoNotOptimize(Sum);
  }
  // The rate counts source bytes, not the sum, because the sums differ between sides: some count
  // UTF-8 bytes and others UTF-16 units.
  State.SetBytesProcessed(State.iterations() * static_cast<int64_t>(Bytes.size()));
}

// ---------------------------------------------------------------------------------------------
// Our reader.

// A stream over bytes it does not own (the document stays in one place for all iterations).
class TViewStream : public TStream {
  OXC_CLASS(TViewStream, TStream)
 public:
  explicit TViewStream(std::string_view ABytes) : FBytes(ABytes) {}
  Int64 Read(void* Buffer, Int64 Count) override {
    // A negative Count becomes 0, and FPosition never exceeds the size, so the subtraction cannot
    // wrap. At the end of the bytes Take is 0, and so is the result.
    const size_t Take = std::min(static_cast<size_t>(std::max<Int64>(Count, 0)), FBytes.size() - FPosition);
    std::memcpy(Buffer, FBytes.data() + FPosition, Take);
    FPosition += Take;
    return static_cast<Int64>(Take);
  }
  Int64 Write(const void*, Int64) override { return 0; }
  Int64 Seek(Int64 Offset, TSeekOrigin Origin) override {
    const Int64 Base = Origin == soBeginning ? 0
                       : Origin == soCurrent ? static_cast<Int64>(FPosition)
                                             : static_cast<Int64>(FBytes.size());
    // The clamp keeps FPosition within the bytes, which Read relies on: over 10 bytes, -3 from the
    // end gives 7 and +3 gives 10.
    FPosition = static_cast<size_t>(std::clamp<Int64>(Base + Offset, 0, static_cast<Int64>(FBytes.size())));
    return static_cast<Int64>(FPosition);
  }

 private:
  std::string_view FBytes;
  size_t FPosition = 0;
};

// ReadOurs in XmlDocumentBench.cpp sets the same four options; keep both in step, or the two
// figures stop describing the same work.
TOXCXMLReaderSettings DocumentModelSettings() {
  TOXCXMLReaderSettings Settings = TOXCXMLReaderSettings::Default();
  Settings.CheckCharacters = false;
  Settings.IgnoreComments = true;
  Settings.IgnoreWhitespace = true;
  Settings.Namespaces = false;
  return Settings;
}

size_t ReadWithReader(TStream* Input, const TOXCXMLReaderSettings& Settings) {
  auto Reader = TOXCXMLReader::CreateReader(Settings, Input);
  size_t Sum = 0;
  while (Reader->Read()) {
    Sum += Reader->Name().size() + Reader->GetValue().size() + 1;
    while (Reader->MoveToNextAttribute())
      Sum += Reader->Name().size() + Reader->GetValue().size();
    // The attribute loop moves the cursor off the element; this returns it there before the next
    // Read.
    Reader->MoveToElement();
  }
  return Sum;
}

void BM_Reader(benchmark::State& State) {
  const TOXCXMLReaderSettings Settings = TOXCXMLReaderSettings::Default();
  Measure(State, [&](const std::string& Bytes) {
    TViewStream Input(Bytes);
    return ReadWithReader(&Input, Settings);
  });
}

void BM_ReaderDocumentModel(benchmark::State& State) {
  const TOXCXMLReaderSettings Settings = DocumentModelSettings();
  Measure(State, [&](const std::string& Bytes) {
    TViewStream Input(Bytes);
    return ReadWithReader(&Input, Settings);
  });
}

// ---------------------------------------------------------------------------------------------
// Peers.

#ifdef OX_BENCH_EXPATW
size_t Length16(const XML_Char* S) {
  size_t N = 0;
  while (S[N])
    ++N;
  return N;
}

void BM_ExpatUTF16(benchmark::State& State) {
  // The handlers capture nothing, as the C interface takes plain function pointers; the sum
  // reaches them through the user data pointer.
  Measure(State, [](const std::string& Bytes) {
    size_t Sum = 0;
    XML_Parser Parser = XML_ParserCreate(nullptr);
    XML_SetParamEntityParsing(Parser, XML_PARAM_ENTITY_PARSING_NEVER);
    XML_SetUserData(Parser, &Sum);
    XML_SetElementHandler(
        Parser,
        [](void* Data, const XML_Char* Name, const XML_Char** Attributes) {
          size_t& S = *static_cast<size_t*>(Data);
          S += Length16(Name) + 1;
          // Names and values alternate in one array that ends with a null pointer, so this single
          // loop covers both.
          for (; *Attributes; ++Attributes)
            S += Length16(*Attributes);
        },
        [](void* Data, const XML_Char* Name) { *static_cast<size_t*>(Data) += Length16(Name) + 1; });
    // Expat may deliver one text in several pieces, without a terminator. Only Length is added,
    // with no extra one per call, so the sum does not depend on where the text is split.
    XML_SetCharacterDataHandler(Parser, [](void* Data, const XML_Char*, int Length) {
      *static_cast<size_t*>(Data) += static_cast<size_t>(Length);
    });
    XML_SetCommentHandler(
        Parser, [](void* Data, const XML_Char* Text) { *static_cast<size_t*>(Data) += Length16(Text) + 1; });
    // XML_TRUE marks this buffer as the last, so an unclosed element counts as an error and yields
    // 0.
    if (XML_Parse(Parser, Bytes.data(), static_cast<int>(Bytes.size()), XML_TRUE) != XML_STATUS_OK) Sum = 0;
    XML_ParserFree(Parser);
    return Sum;
  });
}
#endif

#ifdef OX_BENCH_LIBXML2
size_t Length8(const xmlChar* S) {
  return S ? static_cast<size_t>(xmlStrlen(S)) : 0;
}

void BM_LibXml2TextReader(benchmark::State& State) {
  Measure(State, [](const std::string& Bytes) {
    xmlTextReaderPtr Reader = xmlReaderForMemory(Bytes.data(), static_cast<int>(Bytes.size()), "bench.xml",
                                                 nullptr, XML_PARSE_NONET);
    size_t Sum = 0;
    int Status;
    while ((Status = xmlTextReaderRead(Reader)) == 1) {
      Sum += Length8(xmlTextReaderConstName(Reader)) + Length8(xmlTextReaderConstValue(Reader)) + 1;
      while (xmlTextReaderMoveToNextAttribute(Reader) == 1)
        Sum += Length8(xmlTextReaderConstName(Reader)) + Length8(xmlTextReaderConstValue(Reader));
      xmlTextReaderMoveToElement(Reader);
    }
    xmlFreeTextReader(Reader);
    // The last status is 0 at the end of the document and negative on an error, so a partial sum
    // is not reported as a success.
    return Status == 0 ? Sum : 0;
  });
}
#endif

#ifdef OX_BENCH_PUGIXML
// Visits nodes in document order: down to the first child where there is one, otherwise on to the
// next sibling of the node or of its nearest ancestor that has one. Root itself is not counted,
// and an empty Root gives 0.
size_t TouchTree(const pugi::xml_node& Root) {
  size_t Sum = 0;
  // Iterative, so that a deep document cannot exhaust the stack.
  for (pugi::xml_node Node = Root.first_child(); Node;) {
    Sum += std::strlen(Node.name()) + std::strlen(Node.value()) + 1;
    for (pugi::xml_attribute A = Node.first_attribute(); A; A = A.next_attribute())
      Sum += std::strlen(A.name()) + std::strlen(A.value());
    if (Node.first_child()) {
      Node = Node.first_child();
      continue;
    }
    // Climbs past finished levels. With b inside a, and c after a, the walk goes from b up to a
    // and then across to c; after c it climbs until it meets Root and stops.
    while (Node && !Node.next_sibling() && Node != Root)
      Node = Node.parent();
    if (!Node || Node == Root) break;
    Node = Node.next_sibling();
  }
  return Sum;
}

// The same walk handing out what our reader hands out: every name and value as a UTF-16 string
// of its own, decoded by the decoder our reader uses.
std::u16string Decoded(const char* Text) {
  // The byte count is enough room, since UTF-8 text never decodes to more UTF-16 units than it has
  // bytes: a four-byte character gives two units, a shorter one gives one. The string is then cut
  // to what was written.
  const size_t Length = std::strlen(Text);
  std::u16string R(Length, u'\0');
  const TOXCUTF8Decoded D =
      oxUTF8Decode(R.data(), static_cast<Integer>(Length), reinterpret_cast<const Byte*>(Text),
                   static_cast<Integer>(Length), false);
  R.resize(static_cast<size_t>(D.Written));
  return R;
}

// Must visit the same nodes as TouchTree, so that the gap between the two benchmarks is the cost
// of decoding and of the strings.
size_t TouchTreeUTF16(const pugi::xml_node& Root) {
  size_t Sum = 0;
  for (pugi::xml_node Node = Root.first_child(); Node;) {
    Sum += Decoded(Node.name()).size() + Decoded(Node.value()).size() + 1;
    for (pugi::xml_attribute A = Node.first_attribute(); A; A = A.next_attribute())
      Sum += Decoded(A.name()).size() + Decoded(A.value()).size();
    if (Node.first_child()) {
      Node = Node.first_child();
      continue;
    }
    while (Node && !Node.next_sibling() && Node != Root)
      Node = Node.parent();
    if (!Node || Node == Root) break;
    Node = Node.next_sibling();
  }
  return Sum;
}

void BM_PugixmlUTF16(benchmark::State& State) {
  Measure(State, [](const std::string& Bytes) {
    pugi::xml_document Doc;
    // Comments are not part of parse_default and are added because the expat handlers count them
    // too. load_buffer parses a copy, so the shared document is unchanged for the next iteration.
    if (!Doc.load_buffer(Bytes.data(), Bytes.size(), pugi::parse_default | pugi::parse_comments,
                         pugi::encoding_utf8))
      return size_t(0);
    return TouchTreeUTF16(Doc);
  });
}

void BM_Pugixml(benchmark::State& State) {
  Measure(State, [](const std::string& Bytes) {
    pugi::xml_document Doc;
    if (!Doc.load_buffer(Bytes.data(), Bytes.size(), pugi::parse_default | pugi::parse_comments,
                         pugi::encoding_utf8))
      return size_t(0);
    return TouchTree(Doc);
  });
}
#endif

void RegisterAll() {
  Register("Reader", BM_Reader);
  Register("ReaderDocumentModel", BM_ReaderDocumentModel);
#ifdef OX_BENCH_EXPATW
  Register("ExpatUTF16", BM_ExpatUTF16);
#endif
#ifdef OX_BENCH_LIBXML2
  Register("LibXml2TextReader", BM_LibXml2TextReader);
#endif
#ifdef OX_BENCH_PUGIXML
  Register("Pugixml", BM_Pugixml);
  Register("PugixmlUTF16", BM_PugixmlUTF16);
#endif
}

// ---------------------------------------------------------------------------------------------
// Large inputs, one per process so that the peak resident set is that of the case alone.

// Bytes made on demand: Head, then Count pieces made by Piece(index), then Tail.
class TGeneratedStream : public TStream {
  OXC_CLASS(TGeneratedStream, TStream)
 public:
  TGeneratedStream(std::string AHead, size_t ACount, std::function<void(size_t, std::string&)> APiece,
                   std::string ATail)
      : FPending(std::move(AHead)), FCount(ACount), FPiece(std::move(APiece)), FTail(std::move(ATail)) {}

  Int64 Read(void* Buffer, Int64 Count) override {
    auto* Out = static_cast<char*>(Buffer);
    Int64 Done = 0;
    while (Done < Count) {
      // Refills only once the pending text is used up. A batch ends with the piece that reaches
      // 65536 bytes: with pieces of 1000 bytes that is 66 of them, or 66000 bytes.
      if (FOffset == FPending.size()) {
        FPending.clear();
        FOffset = 0;
        // Pieces are batched so that small ones do not cost a call each.
        while (FIndex < FCount && FPending.size() < 65536)
          FPiece(FIndex++, FPending);
        // Nothing pending after the batch loop means that no pieces are left, so the tail follows,
        // once. FTailDone then makes later calls return 0.
        if (FPending.empty()) {
          if (FTailDone) break;
          FPending = FTail;
          FTailDone = true;
          if (FPending.empty()) break;
        }
      }
      // A request may span several refills; the loop goes on until Count is met, so a short result
      // occurs only at the end of the input.
      const size_t Take = std::min(static_cast<size_t>(Count - Done), FPending.size() - FOffset);
      std::memcpy(Out + Done, FPending.data() + FOffset, Take);
      FOffset += Take;
      Done += static_cast<Int64>(Take);
    }
    FDelivered += Done;
    return Done;
  }
  Int64 Delivered() const noexcept { return FDelivered; }
  Int64 Write(const void*, Int64) override { return 0; }
  // Forward only: the reader never repositions its input.
  Int64 Seek(Int64, TSeekOrigin) override { return 0; }

 private:
  std::string FPending;
  size_t FOffset = 0;
  size_t FCount;
  size_t FIndex = 0;
  std::function<void(size_t, std::string&)> FPiece;
  std::string FTail;
  bool FTailDone = false;
  Int64 FDelivered = 0;
};

long PeakRssKiB() {
  rusage Usage{};
  getrusage(RUSAGE_SELF, &Usage);
  return Usage.ru_maxrss;
}

int RunStress(std::string_view Case) {
  const TOXCXMLReaderSettings Settings = TOXCXMLReaderSettings::Default();
  std::unique_ptr<TGeneratedStream> Input;
  bool AskValues = true;
  if (Case == "text100m" || Case == "text100m-value") {
    AskValues = Case == "text100m-value";
    // 100000 pieces of 1000 bytes plus the two tags make 100000007 bytes in all, with one text
    // node between the tags.
    Input = std::make_unique<TGeneratedStream>(
        "<r>", 100 * 1000, [](size_t, std::string& Out) { Out.append(1000, 'a'); }, "</r>");
  } else if (Case == "attributes1m") {
    Input = std::make_unique<TGeneratedStream>(
        "<r", 1000 * 1000,
        [](size_t I, std::string& Out) {
          Out += " a" + std::to_string(I) + "=\"" + std::to_string(I) + "\"";
        },
        "/>");
  } else if (Case == "nested1m") {
    // A start tag takes three bytes, so 333333 levels come to just under 1 MB; the end tags add
    // four bytes per level, for 2333331 bytes in total.
    const size_t Depth = 1000 * 1000 / 3;
    Input = std::make_unique<TGeneratedStream>(
        "", 2 * Depth, [Depth](size_t I, std::string& Out) { Out += I < Depth ? "<a>" : "</a>"; }, "");
  } else {
    std::fprintf(stderr, "unknown stress case %.*s\n", static_cast<int>(Case.size()), Case.data());
    return 2;
  }
  // Taken before the reader exists. As the mark only rises, the difference from the final figure
  // is how far reading pushed it up.
  const long Before = PeakRssKiB();
  size_t Nodes = 0, Sum = 0, MaxDepth = 0;
  auto Reader = TOXCXMLReader::CreateReader(Settings, Input.get());
  while (Reader->Read()) {
    ++Nodes;
    MaxDepth = std::max<size_t>(MaxDepth, static_cast<size_t>(Reader->Depth()));
    // Without values the names and attributes are left alone as well, so the sum stays 0 while
    // nodes and depth are still counted.
    if (!AskValues) continue;
    Sum += Reader->Name().size() + Reader->GetValue().size();
    while (Reader->MoveToNextAttribute())
      Sum += Reader->Name().size() + Reader->GetValue().size();
    Reader->MoveToElement();
  }
  // The loop can stop at the end of the input or on an error, and ReadState tells which; the exit
  // code is 0 either way. The copy of Case supplies the terminator that %s needs.
  std::printf(
      "%s: %lld bytes read, %zu nodes, depth %zu, %zu characters asked for, ended %s; peak RSS %ld MiB "
      "(%ld MiB before reading)\n",
      std::string(Case).c_str(), static_cast<long long>(Input->Delivered()), Nodes, MaxDepth, Sum,
      Reader->ReadState() == TOXCXMLReadState::EndOfFile ? "normally" : "in error", PeakRssKiB() / 1024,
      Before / 1024);
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  InitializePlatform();
  InitializeFoundation();
  int Result = 0;
  if (argc == 2 && std::string_view(argv[1]).starts_with("--stress=")) {
    Result = RunStress(std::string_view(argv[1]).substr(9));
  } else {
    oxBenchInitialize(
        &argc, argv,
        "expat, libxml2's text reader and pugixml, plain and handing out UTF-16 (each where found)");
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    RegisterAll();
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
  }
  // Shut down in reverse order of initialisation. The reader and stream of RunStress are locals
  // and are already gone here.
  FinalizeFoundation();
  FinalizePlatform();
  return Result;
}
