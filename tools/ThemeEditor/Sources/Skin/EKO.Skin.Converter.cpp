#include "tools/ThemeEditor/Sources/Skin/EKO.Skin.Converter.h"

#include <vector>

#include "OXC/Base/OXC.FileFormats.XML.h"
#include "OXC/Base/OXC.Utils.Strings.h"
#include "tools/ThemeEditor/Sources/Skin/EKO.Skin.h"

namespace {

// Owned here, handed out as class references.
std::vector<TOwned<TEKOSkinConverterCore>> StepObjects;
std::vector<TEKOSkinConverterCoreClass> StepList;

// The document written back into the member as indented text; the member is emptied only once
// the text is complete.
void WriteDocument(TEKOSkinFiles* Files, const UnicodeString& Name, TOXCXMLDocument* Document) {
  TMemoryStream Text;
  Document->SaveToStream(&Text, TOXCXMLDocumentFormatSettings::Default());
  TMemoryStream* Member = Files->OpenWrite(Name);
  Member->WriteBuffer(Text.Memory(), Text.Size());
  Member->SetPosition(0);
}

}  // namespace

// =============================================================================================
// TEKOSkinConverterCore

void TEKOSkinConverterCore::Execute(TEKOSkin* Skin) const {
  ProcessFiles(Skin);
  Skin->Details()->SetVersion(Version());
}

void TEKOSkinConverterCore::ProcessFiles(TEKOSkin* Skin) const {
  TEKOSkinFiles* Files = Skin->Files();
  for (const UnicodeString& Name : Files->Names()) {
    if (!oxEndsWith(Name, u".xml", true)) continue;
    TMemoryStream* Member = nullptr;
    // A document of this pass may have removed a member named before the loop.
    if (!Files->TryGetValue(Name, Member)) continue;
    Member->SetPosition(0);
    auto Document = MakeOwned<TOXCXMLDocument>();
    Document->LoadFromStream(Member);
    ProcessDocument(Skin, Document.get(), Name);
    WriteDocument(Files, Name, Document.get());
  }
}

void TEKOSkinConverterCore::ProcessDocument(TEKOSkin*, TOXCXMLDocument*, const UnicodeString&) const {}

// =============================================================================================
// The steps

void TEKOSkinConverter2700To2800::ProcessDocument(TEKOSkin*, TOXCXMLDocument*, const UnicodeString&) const {}

void TEKOSkinConverter2850To2900::ProcessFiles(TEKOSkin* Skin) const {
  inherited::ProcessFiles(Skin);
}

void TEKOSkinConverter2850To2900::ProcessDocument(TEKOSkin*, TOXCXMLDocument*, const UnicodeString&) const {}

void TEKOSkinConverter2900To3000::ProcessDocument(TEKOSkin*, TOXCXMLDocument*, const UnicodeString&) const {}

void TEKOSkinConverter3000To3200::ProcessFiles(TEKOSkin* Skin) const {
  inherited::ProcessFiles(Skin);
}

void TEKOSkinConverter3000To3200::ProcessDocument(TEKOSkin*, TOXCXMLDocument*, const UnicodeString&) const {}

void TEKOSkinConverter3200To4000::ProcessFiles(TEKOSkin* Skin) const {
  inherited::ProcessFiles(Skin);
}

void TEKOSkinConverter3200To4000::ProcessDocument(TEKOSkin*, TOXCXMLDocument*, const UnicodeString&) const {}

void TEKOSkinConverter4000To4200::ProcessDocument(TEKOSkin*, TOXCXMLDocument*, const UnicodeString&) const {}

// =============================================================================================
// TEKOSkinConverter

void TEKOSkinConverter::Execute(TEKOSkin* Skin, Integer Target) {
  for (TEKOSkinConverterCoreClass Step : StepList) {
    const Integer Version = Step->Version();
    if (Version > Skin->Details()->Version() && Version <= Target) Step->Execute(Skin);
  }
}

std::span<const TEKOSkinConverterCoreClass> TEKOSkinConverter::Steps() noexcept {
  return StepList;
}

// =============================================================================================
// Start-up

namespace {

template <class TStep>
void RegisterStep() {
  StepObjects.push_back(MakeOwned<TStep>());
  StepList.push_back(StepObjects.back().get());
}

}  // namespace

void InitializeSkinConverter() {
  RegisterStep<TEKOSkinConverter2700To2800>();
  RegisterStep<TEKOSkinConverter2850To2900>();
  RegisterStep<TEKOSkinConverter2900To3000>();
  RegisterStep<TEKOSkinConverter3000To3200>();
  RegisterStep<TEKOSkinConverter3200To4000>();
  RegisterStep<TEKOSkinConverter4000To4200>();
}

void FinalizeSkinConverter() {
  StepList.clear();
  while (!StepObjects.empty())
    StepObjects.pop_back();
}
