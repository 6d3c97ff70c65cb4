// Whole views of the control tree against libxml2 and plain C++ on the same view, generated at
// start-up: 5,000 skinned containers without backgrounds in a tree five levels deep (ten children
// to a container), IDs unique, in two forms:
// - "mixed": 80 % of the controls placed by plain numbers, every fifth one by placement
//   expressions: a share of the parent's width through "parent.", a percentage, and the bottom
//   and the height of other controls of the view through "obj(...)", so that every layout looks
//   two IDs up per such control;
// - "plain": the same tree and anchors with plain numbers everywhere.
// The cases:
// - LoadView: TEKOBaseControl::LoadView through a TEKOSkinFiler over a skin holding views\x.xml,
//   the tree freed again, against libxml2 reading the same bytes (xmlReadMemory) into a plain C++
//   tree of elements with copied attribute names and values, both trees freed again (goal: at
//   most 4 times);
// - Realign: TEKOBaseControl::Realign of the loaded root against a native C++ layout of the same
//   anchors with the margins and sizes already evaluated, in the same order of passes as Realign
//   (every child's subtree laid out again below it) (goal for "plain": at most 2 times; "mixed"
//   is reported). Peer_RealignOnePass lays the tree out once, for the cost of the repeated passes;
// - SaveView: TEKOBaseControl::SaveView of the loaded root into the skin (the document built from
//   the tree and written in the compact save settings) against libxml2's xmlDocDumpMemory writing
//   a tree, built beforehand from our saved text, to memory (goal: at most 2 times).
//   Ours_SaveDocument writes our document of the same text, built beforehand, in the same save
//   settings: the part of SaveView that is the XML writer's, set against the same peer.
// Before timing the program checks that both sides of a load see the same elements and
// attributes, that both layouts give the same bounds and that libxml2 reads our saved text back
// to the same elements, and ends if they do not. Report the ratio of each Ours_ median to its
// peer's, with the spread of the repetitions.
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "SkinBenchSupport.h"
#include "platform/rtl/System.Classes.h"
#include "tools/ThemeEditor/Sources/Skin/EKO.Skin.Controls.Skinned.h"
#include "tools/ThemeEditor/Sources/Skin/EKO.Skin.Controls.h"
#include "tools/ThemeEditor/Sources/Skin/EKO.Skin.Filer.h"
#include "tools/ThemeEditor/Sources/Skin/EKO.Skin.Optimize.h"
#include "tools/ThemeEditor/Sources/Skin/EKO.Skin.h"

#ifdef OX_BENCH_LIBXML2
#include <libxml/parser.h>
#include <libxml/tree.h>
#include <libxml/xmlversion.h>
#endif

namespace {

constexpr const char* SElement = "com.orvo.skinengine.controls.SkinnedContainer";
constexpr int ControlCount = 5000;
constexpr int Fanout = 10;
const TRect RootBounds(0, 0, 1920, 1080);
const UnicodeString ViewName = u"x";

// ---------------------------------------------------------------------------------------------
// The generated view. Controls are numbered breadth first (the children of I are Fanout * I + 1
// onwards) and written depth first, so that the document nests as a view file does.

struct TRandom {
  uint32_t State = 12345;
  uint32_t Next() {
    State = State * 1664525u + 1013904223u;
    return State >> 8;
  }
};

std::string IdOf(int I) {
  return "_c" + std::to_string(I);
}

void WriteControl(std::string& Out, int I, bool Expressions, TRandom& Random, int Level) {
  Out.append(size_t(Level), '\t');
  Out += '<';
  Out += SElement;
  Out += " name=\"" + IdOf(I) + "\"";
  if (I > 0) {
    // Left and top, all four, right and bottom, and none (centred on both axes).
    static const char* const Anchors[] = {"1 1 0 0", "1 1 1 1", "0 0 1 1", nullptr};
    if (const char* A = Anchors[I % 4]) Out += std::string(" placement_anchors=\"") + A + "\"";
    const int L = I % 7, T = I % 5, R = I % 3, B = I % 11;
    const int W = 20 + I % 50, H = 10 + I % 30;
    // The referenced controls are anywhere in the view but the root, which obj() never finds.
    const int Ref1 = 1 + int(Random.Next() % (ControlCount - 1));
    const int Ref2 = 1 + int(Random.Next() % (ControlCount - 1));
    if (Expressions && I % 5 == 0) {
      Out += " placement_margin_left=\"parent.width / 20\"";
      Out += " placement_margin_top=\"obj('" + IdOf(Ref1) + "').bottom / 8\"";
      Out += " placement_margin_right=\"5%\"";
      Out += " placement_margin_bottom=\"" + std::to_string(B) + "\"";
      Out += " placement_height=\"obj('" + IdOf(Ref2) + "').height / 2 + 4\"";
      Out += " placement_width=\"parent.width / 3\"";
    } else {
      Out += " placement_margins=\"" + std::to_string(L) + " " + std::to_string(T) + " " + std::to_string(R) +
             " " + std::to_string(B) + "\"";
      Out += " placement_size=\"" + std::to_string(W) + " " + std::to_string(H) + "\"";
    }
  }
  const int First = Fanout * I + 1;
  if (First >= ControlCount) {
    Out += "/>\r\n";
    return;
  }
  Out += ">\r\n";
  for (int C = First; C < First + Fanout && C < ControlCount; ++C)
    WriteControl(Out, C, Expressions, Random, Level + 1);
  Out.append(size_t(Level), '\t');
  Out += "</";
  Out += SElement;
  Out += ">\r\n";
}

std::string GenerateView(bool Expressions) {
  std::string Out = "<?xml version=\"1.0\" encoding=\"utf-8\"?>\r\n";
  TRandom Random;
  WriteControl(Out, 0, Expressions, Random, 0);
  return Out;
}

// ---------------------------------------------------------------------------------------------
// The native layout: the same anchors, margins and sizes as plain integers.

struct TNativeControl {
  TEKOAnchors Anchors = 0;
  TRect Margins;
  int Width = 0, Height = 0;
  TRect Bounds;
  std::vector<TNativeControl> Children;
};

// The axis rule of placement: one anchor keeps that side and the size, both keep the sides, none
// centres with the odd pixel going to the right.
inline void PlaceAxis(Integer& Low, Integer& High, bool AtLow, bool AtHigh, Integer Size) {
  if (AtLow && AtHigh) return;
  if (AtLow) {
    High = Low + Size;
  } else if (AtHigh) {
    Low = High - Size;
  } else {
    const Integer Sum = Low + High - Size;
    Low = Sum >= 0 ? Sum / 2 : -((-Sum + 1) / 2);
    High = Low + Size;
  }
}

void NativeSetBounds(TNativeControl& C, const TRect& R);

void NativeAlign(TNativeControl& C, const TRect& Parent) {
  TRect R(Parent.Left + C.Margins.Left, Parent.Top + C.Margins.Top, Parent.Right - C.Margins.Right,
          Parent.Bottom - C.Margins.Bottom);
  PlaceAxis(R.Left, R.Right, C.Anchors & akLeft, C.Anchors & akRight, C.Width);
  PlaceAxis(R.Top, R.Bottom, C.Anchors & akTop, C.Anchors & akBottom, C.Height);
  NativeSetBounds(C, R);
}

void NativeSetBounds(TNativeControl& C, const TRect& R) {
  C.Bounds = R;
  for (TNativeControl& Child : C.Children)
    NativeAlign(Child, C.Bounds);
}

// As Realign orders it: the children laid out (each with its subtree), then each child again.
void NativeRealign(TNativeControl& C) {
  for (TNativeControl& Child : C.Children)
    NativeAlign(Child, C.Bounds);
  for (TNativeControl& Child : C.Children)
    NativeRealign(Child);
}

// The placement of the control as it evaluates now.
TNativeControl NativeOf(const TEKOBaseControl* Control) {
  TNativeControl N;
  N.Anchors = Control->PlaceInfo()->Anchors();
  N.Margins = Control->PlaceInfo()->Margins()->GetRect();
  const TSize Size = Control->PlaceInfo()->Size()->GetSize();
  N.Width = Size.cx;
  N.Height = Size.cy;
  N.Bounds = Control->Bounds();
  N.Children.reserve(size_t(Control->ControlCount()));
  for (Integer I = 0; I < Control->ControlCount(); ++I)
    N.Children.push_back(NativeOf(Control->Controls(I)));
  return N;
}

bool SameBounds(const TEKOBaseControl* Control, const TNativeControl& N) {
  if (Control->Bounds() != N.Bounds || Control->ControlCount() != Integer(N.Children.size())) return false;
  for (Integer I = 0; I < Control->ControlCount(); ++I)
    if (!SameBounds(Control->Controls(I), N.Children[size_t(I)])) return false;
  return true;
}

int CountControls(const TEKOBaseControl* Control) {
  int Count = 1;
  for (Integer I = 0; I < Control->ControlCount(); ++I)
    Count += CountControls(Control->Controls(I));
  return Count;
}

// ---------------------------------------------------------------------------------------------
// libxml2's side: a plain tree of elements with their attributes copied out.

struct TPlainElement {
  std::string Name;
  std::vector<std::pair<std::string, std::string>> Attributes;
  std::vector<TPlainElement> Children;
};

#ifdef OX_BENCH_LIBXML2
void CopyElement(const xmlNode* Node, TPlainElement& Out) {
  Out.Name = reinterpret_cast<const char*>(Node->name);
  for (const xmlAttr* A = Node->properties; A; A = A->next) {
    const xmlNode* Text = A->children;
    if (Text && Text->type == XML_TEXT_NODE && !Text->next) {
      Out.Attributes.emplace_back(reinterpret_cast<const char*>(A->name),
                                  reinterpret_cast<const char*>(Text->content));
    } else {
      xmlChar* Value = xmlNodeListGetString(Node->doc, A->children, 1);
      Out.Attributes.emplace_back(reinterpret_cast<const char*>(A->name),
                                  Value ? reinterpret_cast<const char*>(Value) : "");
      xmlFree(Value);
    }
  }
  for (const xmlNode* C = Node->children; C; C = C->next)
    if (C->type == XML_ELEMENT_NODE) CopyElement(C, Out.Children.emplace_back());
}

// False when libxml2 rejects the text.
bool LibxmlReadTree(const std::string& Text, TPlainElement& Root) {
  xmlDoc* Doc = xmlReadMemory(Text.data(), int(Text.size()), "x.xml", nullptr, 0);
  if (!Doc) return false;
  const xmlNode* Element = xmlDocGetRootElement(Doc);
  if (Element) CopyElement(Element, Root);
  xmlFreeDoc(Doc);
  return Element != nullptr;
}
#endif

// Names and attributes of both trees, element by element; our names are compared as UTF-8.
bool SameElements(const TOXCXMLNode* Ours, const TPlainElement& Peer) {
  if (StringToUTF8(Ours->NodeName()) != Peer.Name) return false;
  const TOXCXMLAttributes* A = Ours->Attributes();
  if (A->Count() != Integer(Peer.Attributes.size())) return false;
  for (const auto& [Name, Value] : Peer.Attributes)
    if (StringToUTF8(A->GetValue(UTF8ToString(Name))) != Value) return false;
  if (Ours->SubNodes().size() != Peer.Children.size()) return false;
  size_t I = 0;
  for (const TOXCXMLNode* Child : Ours->SubNodes())
    if (!SameElements(Child, Peer.Children[I++])) return false;
  return true;
}

// ---------------------------------------------------------------------------------------------

struct TView {
  const char* Name;
  std::string Text;
  TOwned<TEKOSkin> Skin;  // holds views\x.xml
  TOwned<TEKOBaseControl> Root;
  TNativeControl Native;
  TOwned<TEKOSkin> SaveSkin;              // receives the saves
  TOwned<TOXCXMLDocument> SavedDocument;  // our document of the saved text
  std::string Saved;                      // our saved text
#ifdef OX_BENCH_LIBXML2
  xmlDoc* SavedDoc = nullptr;  // libxml2's tree of it
#endif
};

std::vector<std::unique_ptr<TView>> Views;

TView& ViewAt(int Index) {
  return *Views[size_t(Index)];
}

TOwned<TEKOBaseControl> LoadRoot(TEKOSkin* Skin) {
  TEKOSkinFiler Filer(Skin, TEKOViewTarget::Default());
  TEKOViewTarget Target = Filer.Target();
  return TOwned<TEKOBaseControl>(TEKOBaseControl::LoadView(&Filer, ViewName, nullptr, nullptr, Target));
}

std::string MemberText(TEKOSkin* Skin) {
  TMemoryStream* Member =
      Skin->Files()->OpenRead(TEKOViewTarget::GetFileName(ViewName, TEKOViewTarget::Default()));
  return std::string(static_cast<const char*>(Member->Memory()), size_t(Member->Size()));
}

int PrepareView(bool Expressions) {
  auto View = std::make_unique<TView>();
  View->Name = Expressions ? "mixed" : "plain";
  View->Text = GenerateView(Expressions);
  View->Skin = MakeOwned<TEKOSkin>();
  TMemoryStream* Member =
      View->Skin->Files()->OpenWrite(TEKOViewTarget::GetFileName(ViewName, TEKOViewTarget::Default()));
  Member->WriteBuffer(View->Text.data(), Int64(View->Text.size()));
  Member->SetPosition(0);

  View->Root = LoadRoot(View->Skin.get());
  if (View->Root->ClassType() != TEKOSkinnedContainer::StaticClass()) {
    std::fprintf(stderr, "the %s view's root is no skinned container\n", View->Name);
    return 1;
  }
  if (CountControls(View->Root.get()) != ControlCount) {
    std::fprintf(stderr, "the %s view loaded %d controls\n", View->Name, CountControls(View->Root.get()));
    return 1;
  }
  View->Root->SetBounds(RootBounds);
  // A control placed by one met later in the layout settles in a further pass: the timed layouts
  // start from the settled tree, where every pass gives the same bounds.
  for (int Pass = 0; Pass < 8; ++Pass)
    View->Root->Realign();
  // The margins and sizes as they evaluate in the laid-out tree.
  View->Native = NativeOf(View->Root.get());
  NativeRealign(View->Native);
  if (!SameBounds(View->Root.get(), View->Native)) {
    std::fprintf(stderr, "the native layout of the %s view gives other bounds\n", View->Name);
    return 1;
  }

  View->SaveSkin = MakeOwned<TEKOSkin>();
  TEKOSkinFiler Filer(View->SaveSkin.get(), TEKOViewTarget::Default());
  TEKOBaseControl::SaveView(&Filer, ViewName, View->Root.get());
  View->Saved = MemberText(View->SaveSkin.get());
  {
    TEKOViewTarget Target = TEKOViewTarget::Default();
    TEKOSkinFiler Reader(View->SaveSkin.get(), Target);
    View->SavedDocument = Reader.Load(ViewName, Target);
  }

#ifdef OX_BENCH_LIBXML2
  // Both readers see the same elements and attributes, in the generated and in the saved text.
  TEKOViewTarget Target = TEKOViewTarget::Default();
  TEKOSkinFiler Reader(View->Skin.get(), Target);
  TOwned<TOXCXMLDocument> Document = Reader.Load(ViewName, Target);
  TPlainElement Peer;
  if (!LibxmlReadTree(View->Text, Peer) || !SameElements(Document->GetSubNode(0), Peer)) {
    std::fprintf(stderr, "libxml2 reads the %s view otherwise\n", View->Name);
    return 1;
  }
  TEKOSkinFiler SavedReader(View->SaveSkin.get(), Target);
  TOwned<TOXCXMLDocument> SavedDocument = SavedReader.Load(ViewName, Target);
  TPlainElement SavedPeer;
  if (!LibxmlReadTree(View->Saved, SavedPeer) || !SameElements(SavedDocument->GetSubNode(0), SavedPeer)) {
    std::fprintf(stderr, "libxml2 reads the saved %s view otherwise\n", View->Name);
    return 1;
  }
  View->SavedDoc = xmlReadMemory(View->Saved.data(), int(View->Saved.size()), "x.xml", nullptr, 0);
#endif
  std::fprintf(stderr, "%s view: %d controls, %zu bytes, saved as %zu bytes\n", View->Name, ControlCount,
               View->Text.size(), View->Saved.size());
  Views.push_back(std::move(View));
  return 0;
}

int Prepare() {
  try {
    if (int Result = PrepareView(true)) return Result;
    return PrepareView(false);
  } catch (const Exception& E) {
    std::fprintf(stderr, "the generated view did not load: %s\n", StringToUTF8(E.Message()).c_str());
    return 1;
  }
}

void Finish() {
#ifdef OX_BENCH_LIBXML2
  for (auto& View : Views)
    xmlFreeDoc(View->SavedDoc);
#endif
  Views.clear();
}

// ---------------------------------------------------------------------------------------------

void BM_Ours_LoadView(benchmark::State& State, int Index) {
  TView& View = ViewAt(Index);
  for (auto _ : State) {
    TOwned<TEKOBaseControl> Root = LoadRoot(View.Skin.get());
    benchmark::DoNotOptimize(Root.get());
  }
  State.SetBytesProcessed(State.iterations() * Int64(View.Text.size()));
}

void BM_Ours_Realign(benchmark::State& State, int Index) {
  TView& View = ViewAt(Index);
  for (auto _ : State) {
    View.Root->Realign();
    benchmark::DoNotOptimize(View.Root->Controls(0)->Bounds());
  }
}

void BM_Peer_Realign(benchmark::State& State, int Index) {
  TView& View = ViewAt(Index);
  for (auto _ : State) {
    NativeRealign(View.Native);
    benchmark::DoNotOptimize(View.Native.Children[0].Bounds);
  }
}

void BM_Peer_RealignOnePass(benchmark::State& State, int Index) {
  TView& View = ViewAt(Index);
  for (auto _ : State) {
    NativeSetBounds(View.Native, View.Native.Bounds);
    benchmark::DoNotOptimize(View.Native.Children[0].Bounds);
  }
}

void BM_Ours_SaveView(benchmark::State& State, int Index) {
  TView& View = ViewAt(Index);
  TEKOSkinFiler Filer(View.SaveSkin.get(), TEKOViewTarget::Default());
  for (auto _ : State) {
    TEKOBaseControl::SaveView(&Filer, ViewName, View.Root.get());
    benchmark::DoNotOptimize(View.SaveSkin->Files());
  }
  State.SetBytesProcessed(State.iterations() * Int64(View.Saved.size()));
}

void BM_Ours_SaveDocument(benchmark::State& State, int Index) {
  TView& View = ViewAt(Index);
  for (auto _ : State) {
    TMemoryStream Text;
    View.SavedDocument->SaveToStream(&Text, GetXMLSaveSettings());
    benchmark::DoNotOptimize(Text.Memory());
  }
  State.SetBytesProcessed(State.iterations() * Int64(View.Saved.size()));
}

#ifdef OX_BENCH_LIBXML2
void BM_Peer_LoadView(benchmark::State& State, int Index) {
  TView& View = ViewAt(Index);
  for (auto _ : State) {
    TPlainElement Root;
    if (!LibxmlReadTree(View.Text, Root)) State.SkipWithError("libxml2 did not read the view");
    benchmark::DoNotOptimize(Root.Children.data());
  }
  State.SetBytesProcessed(State.iterations() * Int64(View.Text.size()));
}

void BM_Peer_SaveView(benchmark::State& State, int Index) {
  TView& View = ViewAt(Index);
  for (auto _ : State) {
    xmlChar* Text = nullptr;
    int Size = 0;
    xmlDocDumpMemory(View.SavedDoc, &Text, &Size);
    benchmark::DoNotOptimize(Text);
    xmlFree(Text);
  }
  State.SetBytesProcessed(State.iterations() * Int64(View.Saved.size()));
}
#endif

// The views by their index in Views: 0 mixed, 1 plain.
#define OX_VIEW_CASES(Function)                                                        \
  BENCHMARK_CAPTURE(Function, mixed, 0)->Unit(benchmark::kMillisecond)->UseRealTime(); \
  BENCHMARK_CAPTURE(Function, plain, 1)->Unit(benchmark::kMillisecond)->UseRealTime()

OX_VIEW_CASES(BM_Ours_LoadView);
OX_VIEW_CASES(BM_Ours_Realign);
OX_VIEW_CASES(BM_Peer_Realign);
OX_VIEW_CASES(BM_Peer_RealignOnePass);
OX_VIEW_CASES(BM_Ours_SaveView);
OX_VIEW_CASES(BM_Ours_SaveDocument);
#ifdef OX_BENCH_LIBXML2
OX_VIEW_CASES(BM_Peer_LoadView);
OX_VIEW_CASES(BM_Peer_SaveView);
#endif

}  // namespace

int main(int argc, char** argv) {
#ifdef OX_BENCH_LIBXML2
  LIBXML_TEST_VERSION
  const std::string Peer = std::string("libxml2 ") + LIBXML_DOTTED_VERSION +
                           " reading and writing the same views; a native C++ layout of the same placement";
#else
  const std::string Peer =
      "a native C++ layout of the same placement (libxml2 not found: its sides are left out)";
#endif
  const int Result = oxSkinBenchMain(argc, argv, Peer.c_str(), Prepare, Finish);
#ifdef OX_BENCH_LIBXML2
  xmlCleanupParser();
#endif
  return Result;
}
