// The XML document model against libxml2's tree (the peer to match) and pugixml (the upper
// bound), on three generated 20 MB documents in memory: a view-like tree with many attributes, a
// text-heavy one and one with non-ASCII text.
//
// Load: parse into a tree and free it again, every iteration. Save: write the tree loaded once
// before to memory, indented by one tab per level (ours: CR LF line ends and a memory stream;
// libxml2: xmlDocDumpFormatMemory with a tab as indent; pugixml: a string). Every figure counts
// the bytes of the generated document, so the rates of one row compare times directly; the
// counter "out_MB" gives the size each side wrote. Ours also loads and saves its compact form
// "SXML" of the same tree. Peers are built in only where found.
//
// Loads run at 1, 10, 20 and 50 MB, so that a cost that does not grow linearly shows in
// "time_per_MB". After the timed runs each load runs once more with its allocations counted:
// "peak_MB" is the high-water mark of the bytes held from the allocator during that load (our
// side through operator new, pugixml's and libxml2's through their allocation hooks, all counted
// the same way by the allocator's usable size), "peak_x" the same over the document's size.
// "Read" is our pull reader alone with the document's settings, taking every name and value the
// load takes but building nothing: the rest of "Load" is the tree. Random interleaving is on
// unless the command line says otherwise.
#include "BenchMain.h"

#include "XmlBenchDocuments.h"

#include <malloc.h>

#include <cstdlib>
#include <cstring>
#include <new>
#include <string>
#include <string_view>
#include <vector>

#include "OXC/Base/OXC.FileFormats.XML.Reader.h"
#include "OXC/Base/OXC.FileFormats.XML.h"
#include "OXC/Base/OXC.Startup.h"
#include "platform/rtl/System.Streams.h"
#include "platform/win/Startup.h"

#ifdef OX_BENCH_LIBXML2
#include <libxml/globals.h>
#include <libxml/parser.h>
#include <libxml/tree.h>
#endif
#ifdef OX_BENCH_PUGIXML
#include <pugixml.hpp>
#endif

// ---------------------------------------------------------------------------------------------
// Counting what is held from the allocator, for every side alike. Counting is switched on only for
// the one load measured after the timed runs; otherwise the hooks only pass the calls on.
namespace PeakMemory {

bool Counting = false;
Int64 Held = 0;
Int64 Peak = 0;

void Add(void* P) noexcept {
  if (!Counting || !P) return;
  Held += static_cast<Int64>(malloc_usable_size(P));
  if (Held > Peak) Peak = Held;
}
void Remove(void* P) noexcept {
  if (Counting && P) Held -= static_cast<Int64>(malloc_usable_size(P));
}
void* Allocate(size_t Size) noexcept {
  void* P = std::malloc(Size);
  Add(P);
  return P;
}
void Release(void* P) noexcept {
  Remove(P);
  std::free(P);
}
void* Reallocate(void* P, size_t Size) noexcept {
  Remove(P);
  void* Q = std::realloc(P, Size);
  Add(Q ? Q : P);
  return Q;
}
char* Duplicate(const char* S) noexcept {
  const size_t N = std::strlen(S) + 1;
  char* P = static_cast<char*>(Allocate(N));
  if (P) std::memcpy(P, S, N);
  return P;
}

// The peak of what Run holds at once.
template <class F>
Int64 Of(F&& Run) {
  Held = 0;
  Peak = 0;
  Counting = true;
  Run();
  Counting = false;
  return Peak;
}

}  // namespace PeakMemory

void* operator new(size_t Size) {
  if (void* P = PeakMemory::Allocate(Size ? Size : 1)) return P;
  throw std::bad_alloc();
}
void* operator new[](size_t Size) {
  return operator new(Size);
}
void* operator new(size_t Size, const std::nothrow_t&) noexcept {
  return PeakMemory::Allocate(Size ? Size : 1);
}
void* operator new[](size_t Size, const std::nothrow_t&) noexcept {
  return PeakMemory::Allocate(Size ? Size : 1);
}
void operator delete(void* P) noexcept {
  PeakMemory::Release(P);
}
void operator delete[](void* P) noexcept {
  PeakMemory::Release(P);
}
void operator delete(void* P, size_t) noexcept {
  PeakMemory::Release(P);
}
void operator delete[](void* P, size_t) noexcept {
  PeakMemory::Release(P);
}

namespace {

using namespace XmlBench;

constexpr const char* Kinds[] = {"view", "text", "nonascii"};

// Arguments: the kind and the size in MB.
void Register(const char* Name, void (*Body)(benchmark::State&),
              std::initializer_list<int64_t> Sizes = {20}) {
  for (int64_t Kind = dkView; Kind <= dkNonAscii; ++Kind)
    for (const int64_t MB : Sizes)
      benchmark::RegisterBenchmark((std::string(Name) + "/" + Kinds[Kind]).c_str(), Body)
          ->Args({Kind, MB})
          ->Unit(benchmark::kMillisecond)
          ->UseRealTime()
          ->Repetitions(5)
          ->ReportAggregatesOnly(true);
}
constexpr std::initializer_list<int64_t> LoadSizes = {1, 10, 20, 50};

const std::string& DocumentOf(const benchmark::State& State) {
  return Document(State.range(0), static_cast<size_t>(State.range(1)) * 1000 * 1000);
}

// Runs Once per iteration; it returns the bytes it read or wrote (0 is a failure), shown as
// "out_MB" for a save. A load runs once more with its allocations counted.
template <class F>
void Measure(benchmark::State& State, bool Saves, F&& Once) {
  const std::string& Bytes = DocumentOf(State);
  size_t Out = 0;
  for (auto _ : State) {
    Out = Once();
    if (Out == 0) {
      State.SkipWithError("nothing was produced");
      break;
    }
    benchmark::DoNotOptimize(Out);
  }
  State.SetBytesProcessed(State.iterations() * static_cast<int64_t>(Bytes.size()));
  const double MB = static_cast<double>(Bytes.size()) / 1e6;
  State.counters["time_per_MB"] =
      benchmark::Counter(MB * static_cast<double>(State.iterations()),
                         benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
  if (Saves) {
    State.counters["out_MB"] = static_cast<double>(Out) / 1e6;
    return;
  }
  const Int64 Peak = PeakMemory::Of([&] { benchmark::DoNotOptimize(Once()); });
  State.counters["peak_MB"] = static_cast<double>(Peak) / 1e6;
  State.counters["peak_x"] = static_cast<double>(Peak) / static_cast<double>(Bytes.size());
}

// ---------------------------------------------------------------------------------------------
// Ours.

// A stream over bytes it does not own (the document stays in one place for all iterations).
class TViewStream : public TStream {
  OXC_CLASS(TViewStream, TStream)
 public:
  explicit TViewStream(std::string_view ABytes) : FBytes(ABytes) {}
  Int64 Read(void* Buffer, Int64 Count) override {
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
    FPosition = static_cast<size_t>(std::clamp<Int64>(Base + Offset, 0, static_cast<Int64>(FBytes.size())));
    return static_cast<Int64>(FPosition);
  }

 private:
  std::string_view FBytes;
  size_t FPosition = 0;
};

size_t CountNodes(const TOXCXMLNode* Root) {
  size_t Count = 0;
  std::vector<const TOXCXMLNode*> Stack{Root};
  while (!Stack.empty()) {
    const TOXCXMLNode* Node = Stack.back();
    Stack.pop_back();
    ++Count;
    for (const TOXCXMLNode* Child : Node->SubNodes())
      Stack.push_back(Child);
  }
  return Count;
}

size_t LoadOurs(std::string_view Bytes) {
  TViewStream Input(Bytes);
  TOXCXMLDocument Tree;
  Tree.LoadFromStream(&Input);
  return Tree.Count() > 0 ? Bytes.size() : 0;
}

// The tree of each document, loaded once and kept for the save runs; freed before the modules
// shut down.
TOwned<TOXCXMLDocument> Trees[3];

TOXCXMLDocument* OurTree(int64_t Kind) {
  if (!Trees[Kind]) {
    Trees[Kind] = MakeOwned<TOXCXMLDocument>();
    TViewStream Input(Document(Kind));
    Trees[Kind]->LoadFromStream(&Input);
  }
  return Trees[Kind].get();
}

size_t SaveOurs(TOXCXMLDocument* Tree, TOXCXMLDocumentFormatSettings Settings) {
  TMemoryStream Output;
  Tree->SaveToStream(&Output, Settings);
  return static_cast<size_t>(Output.Size());
}

const std::string& OurSXML(int64_t Kind) {
  static std::string Forms[3];
  if (Forms[Kind].empty()) {
    TMemoryStream Output;
    OurTree(Kind)->SaveToStream(&Output, TOXCXMLDocumentFormatSettings::Binary());
    Forms[Kind].assign(static_cast<const char*>(Output.Memory()), static_cast<size_t>(Output.Size()));
  }
  return Forms[Kind];
}

void BM_Load(benchmark::State& State) {
  const std::string& Bytes = DocumentOf(State);
  Measure(State, false, [&] { return LoadOurs(Bytes); });
  if (State.range(1) == 20)
    State.counters["nodes"] = static_cast<double>(CountNodes(OurTree(State.range(0))));
}

// The reader as the text load drives it, with every name and value taken as the load takes it.
size_t ReadOurs(std::string_view Bytes) {
  TViewStream Input(Bytes);
  TOXCXMLReaderSettings Settings = TOXCXMLReaderSettings::Default();
  Settings.CheckCharacters = false;
  Settings.IgnoreComments = true;
  Settings.IgnoreWhitespace = true;
  Settings.Namespaces = false;
  TOwned<TOXCXMLReader> Reader = TOXCXMLReader::CreateReader(Settings, &Input);
  TOXCXMLNameTable* Names = Reader->NameTable();
  size_t Units = 0;
  while (Reader->Read()) {
    TOXCXMLNodeData* Data = Reader->CurrentNode();
    switch (Data->NodeType()) {
      case TOXCXMLNodeType::Element:
        Units += Data->GetQualifiedName(Names).size();
        while (Reader->MoveToNextAttribute()) {
          TOXCXMLNodeData* A = Reader->CurrentNode();
          Units += A->GetQualifiedName(Names).size() + A->ValueView().size();
        }
        break;
      case TOXCXMLNodeType::Text:
      case TOXCXMLNodeType::CDATA:
      case TOXCXMLNodeType::SignificantWhitespace:
        Units += Reader->GetValue().size();
        break;
      default:
        break;
    }
  }
  return Units ? Bytes.size() : 0;
}

void BM_Read(benchmark::State& State) {
  const std::string& Bytes = DocumentOf(State);
  Measure(State, false, [&] { return ReadOurs(Bytes); });
}

void BM_Save(benchmark::State& State) {
  TOXCXMLDocument* Tree = OurTree(State.range(0));
  Measure(State, true, [&] { return SaveOurs(Tree, TOXCXMLDocumentFormatSettings::Default()); });
}

void BM_LoadSXML(benchmark::State& State) {
  const std::string& Bytes = OurSXML(State.range(0));
  Measure(State, false, [&] { return LoadOurs(Bytes); });
}

void BM_SaveSXML(benchmark::State& State) {
  TOXCXMLDocument* Tree = OurTree(State.range(0));
  Measure(State, true, [&] { return SaveOurs(Tree, TOXCXMLDocumentFormatSettings::Binary()); });
}

// ---------------------------------------------------------------------------------------------
// Peers.

#ifdef OX_BENCH_LIBXML2
// Blank text between elements is dropped, as in our model; it also lets the formatting save
// indent.
constexpr int LibXml2Options = XML_PARSE_NONET | XML_PARSE_NOBLANKS;

xmlDocPtr LoadLibXml2(const std::string& Bytes) {
  return xmlReadMemory(Bytes.data(), static_cast<int>(Bytes.size()), "bench.xml", nullptr, LibXml2Options);
}

void BM_LibXml2Load(benchmark::State& State) {
  const std::string& Bytes = DocumentOf(State);
  Measure(State, false, [&] {
    xmlDocPtr Doc = LoadLibXml2(Bytes);
    const size_t Done = Doc && xmlDocGetRootElement(Doc) ? Bytes.size() : 0;
    xmlFreeDoc(Doc);
    return Done;
  });
}

void BM_LibXml2Save(benchmark::State& State) {
  xmlDocPtr Doc = LoadLibXml2(Document(State.range(0)));
  xmlTreeIndentString = "\t";
  Measure(State, true, [&] {
    xmlChar* Memory = nullptr;
    int Size = 0;
    xmlDocDumpFormatMemory(Doc, &Memory, &Size, 1);
    xmlFree(Memory);
    return static_cast<size_t>(std::max(Size, 0));
  });
  xmlFreeDoc(Doc);
}
#endif

#ifdef OX_BENCH_PUGIXML
// pugixml's default parse drops comments and blank text between elements, as our model does.
void BM_PugixmlLoad(benchmark::State& State) {
  const std::string& Bytes = DocumentOf(State);
  Measure(State, false, [&] {
    pugi::xml_document Doc;
    const bool Ok = Doc.load_buffer(Bytes.data(), Bytes.size(), pugi::parse_default, pugi::encoding_utf8);
    return Ok && Doc.document_element() ? Bytes.size() : 0;
  });
}

class TStringWriter : public pugi::xml_writer {
 public:
  void write(const void* Data, size_t Size) override { Out.append(static_cast<const char*>(Data), Size); }
  std::string Out;
};

void BM_PugixmlSave(benchmark::State& State) {
  const std::string& Bytes = Document(State.range(0));
  pugi::xml_document Doc;
  Doc.load_buffer(Bytes.data(), Bytes.size(), pugi::parse_default, pugi::encoding_utf8);
  Measure(State, true, [&] {
    TStringWriter Writer;
    Doc.save(Writer, "\t", pugi::format_default, pugi::encoding_utf8);
    return Writer.Out.size();
  });
}
#endif

void RegisterAll() {
  Register("Load", BM_Load, LoadSizes);
  Register("Read", BM_Read, LoadSizes);
#ifdef OX_BENCH_LIBXML2
  Register("LibXml2Load", BM_LibXml2Load, LoadSizes);
#endif
#ifdef OX_BENCH_PUGIXML
  Register("PugixmlLoad", BM_PugixmlLoad, LoadSizes);
#endif
  Register("Save", BM_Save);
#ifdef OX_BENCH_LIBXML2
  Register("LibXml2Save", BM_LibXml2Save);
#endif
#ifdef OX_BENCH_PUGIXML
  Register("PugixmlSave", BM_PugixmlSave);
#endif
  Register("LoadSXML", BM_LoadSXML);
  Register("SaveSXML", BM_SaveSXML);
}

}  // namespace

int main(int argc, char** argv) {
  InitializePlatform();
  InitializeFoundation();
#ifdef OX_BENCH_PUGIXML
  pugi::set_memory_management_functions(PeakMemory::Allocate, PeakMemory::Release);
#endif
#ifdef OX_BENCH_LIBXML2
  xmlMemSetup(PeakMemory::Release, PeakMemory::Allocate, PeakMemory::Reallocate, PeakMemory::Duplicate);
  xmlInitParser();
#endif
  oxBenchInitialize(&argc, argv, "libxml2's tree and pugixml (each where found)");
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  RegisterAll();
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  for (TOwned<TOXCXMLDocument>& Tree : Trees)
    Tree.reset();
  FinalizeFoundation();
  FinalizePlatform();
  return 0;
}
