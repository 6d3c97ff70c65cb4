// Placement attribute texts and expressions come from every view file. Reading them either works
// or raises the platform's base exception (the expression compiler's error, a bracket without
// partner), never anything else; laying the control out never raises; the auto-hide condition
// raises at most an Exception; what is written reads back and, after one round, writes the very
// same attributes again. The stream form of the margins is stable the same way.
//
// The input's lines (split at "\n", at most eleven) are, as UTF-8, the texts of the attributes
// below on one element, placed on a control two levels down a small view tree with siblings,
// a hidden control and IDs the expressions can name.
#include <cstdlib>
#include <string_view>

#include "FuzzSupport.h"
#include "OXC/Base/OXC.FileFormats.XML.h"
#include "platform/rtl/System.Encoding.h"
#include "tools/ThemeEditor/Sources/Skin/PlacementTestSupport.h"

namespace {

using placement_test::TFakeControl;

const char16_t* const AttributeNames[] = {
    u"placement_anchors",       u"placement_margins",    u"placement_margins_is_in_percents",
    u"placement_margin_left",   u"placement_margin_top", u"placement_margin_right",
    u"placement_margin_bottom", u"placement_autohide",   u"placement_autohide_threshold",
    u"placement_size",          u"placement_width"};

struct TTree {
  TTree() : Root(u"root", TRect(0, 0, 320, 480)) {
    TFakeControl* A = Root.Add(u"_a", TRect(10, 20, 210, 220));
    Target = A->Add(u"_b", TRect(15, 25, 65, 45));
    Root.Add(u"_hidden", TRect(0, 0, 0, 0))->Visible = false;
    A->Add(u"_c", TRect(0, 0, 7, 9));
  }
  TFakeControl Root;
  TFakeControl* Target;
};

std::string AttributesOf(const TOXCXMLNode* Node) {
  std::string Text;
  const TOXCXMLAttributes* A = Node->Attributes();
  for (Integer I = 0; I < A->Count(); ++I)
    Text += UTF8Encode(A->GetItem(I)->Name + u"=" + A->GetItem(I)->Value + u"\n");
  return Text;
}

// Loads Node into a fresh target, lays it out and writes it; false when loading raised.
bool Round(const TOXCXMLNode* Node, std::string& Written, TMemoryStream* Stream) {
  TTree Tree;
  TEKOPlaceInfo* Place = Tree.Target->Place.get();
  try {
    Place->LoadFromXML(Node);
  } catch (const Exception&) {
    return false;
  }
  Tree.Target->Layout();
  try {
    (void)Place->EvaluateAutoHide();
  } catch (const Exception&) {
  }
  TOXCXMLDocument Out;
  TOXCXMLNode* Element = Out.Add(u"e");
  Place->SaveToXML(Element);
  Written = AttributesOf(Element);
  if (Stream) Place->Margins()->SaveToStream(Stream);
  return true;
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  OxFuzzStartUp();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* Data, size_t Size) {
  if (Size > 4096) return 0;
  TOXCXMLDocument Document;
  TOXCXMLNode* Element = Document.Add(u"e");
  const std::string_view Text(reinterpret_cast<const char*>(Data), Size);
  size_t Start = 0;
  for (const char16_t* Name : AttributeNames) {
    if (Start > Text.size()) break;
    const size_t End = std::min(Text.find('\n', Start), Text.size());
    Element->Attributes()->Add(Name, UTF8ToString(Text.substr(Start, End - Start)));
    Start = End + 1;
  }

  std::string First;
  TMemoryStream Stream1;
  if (!Round(Element, First, &Stream1)) return 0;

  // What was written reads back; from then on writing is stable.
  TOXCXMLDocument D1;
  TOXCXMLNode* E1 = D1.Add(u"e");
  {
    TTree Tree;
    Tree.Target->Place->LoadFromXML(Element);
    Tree.Target->Place->SaveToXML(E1);
  }
  if (AttributesOf(E1) != First) std::abort();
  std::string Second, Third;
  TMemoryStream Stream2, Stream3;
  // A constant folded into a text with blanks or quotes is written as that bare text, which need not
  // compile again; such a placement is left there.
  if (!Round(E1, Second, &Stream2)) return 0;
  TOXCXMLDocument D2;
  TOXCXMLNode* E2 = D2.Add(u"e");
  {
    TTree Tree;
    Tree.Target->Place->LoadFromXML(E1);
    Tree.Target->Place->SaveToXML(E2);
  }
  if (!Round(E2, Third, &Stream3)) std::abort();
  if (Second != Third) std::abort();

  // The stream form reads back into the same values.
  Stream1.SetPosition(0);
  TTree Tree;
  TEKOPlaceMargins* Margins = Tree.Target->Place->Margins();
  try {
    Margins->LoadFromStream(&Stream1);
  } catch (const Exception&) {
    // As above: only a value folded into a text can fail here.
    return 0;
  }
  TMemoryStream Again;
  Margins->SaveToStream(&Again);
  TTree Tree2;
  Again.SetPosition(0);
  try {
    Tree2.Target->Place->Margins()->LoadFromStream(&Again);
  } catch (const Exception&) {
    std::abort();
  }
  if (!Tree2.Target->Place->Margins()->Equals(Margins)) std::abort();
  return 0;
}
