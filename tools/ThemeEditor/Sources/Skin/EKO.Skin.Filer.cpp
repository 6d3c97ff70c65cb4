#include "tools/ThemeEditor/Sources/Skin/EKO.Skin.Filer.h"

#include "platform/rtl/System.Scope.h"
#include "tools/ThemeEditor/Sources/Skin/EKO.Skin.Optimize.h"
#include "tools/ThemeEditor/Sources/Skin/EKO.Skin.h"

namespace {

const char16_t* DeviceFolder(Byte DeviceType) {
  switch (DeviceType) {
    case 1:
      return u"phone\\";
    case 2:
      return u"tablet\\";
    case 3:
      return u"carpc\\";
    default:
      return u"";
  }
}

const char16_t* OrientationFolder(Byte Orientation) {
  switch (Orientation) {
    case 1:
      return u"portrait\\";
    case 2:
      return u"landscape\\";
    default:
      return u"";
  }
}

// The member parsed from its start; the member is left at position 0 whatever happens.
TOwned<TOXCXMLDocument> ReadDocument(TEKOSkinFiles* Files, const UnicodeString& Name) {
  TMemoryStream* Member = Files->OpenRead(Name);
  TScopeExit Rewind([Member] { Member->SetPosition(0); });
  auto Document = MakeOwned<TOXCXMLDocument>();
  Document->LoadFromStream(Member);
  return Document;
}

}  // namespace

UnicodeString TEKOViewTarget::ToPath(TEKOViewTarget Target) {
  UnicodeString Path = u"views\\";
  const UnicodeString Device = DeviceFolder(Target.DeviceType);
  if (Device.empty()) return Path;
  return Path + Device + OrientationFolder(Target.Orientation);
}

UnicodeString TEKOViewTarget::GetFileName(const UnicodeString& ViewName, TEKOViewTarget Target) {
  return ToPath(Target) + ViewName + u".xml";
}

TEKOSkinFiler::TEKOSkinFiler(TEKOSkin* ASkin, TEKOViewTarget ATarget)
    : FParts(EKOAllSkinFilerParts), FSkin(ASkin), FTarget(ATarget) {}

Boolean TEKOSkinFiler::NextFallback(TEKOViewTarget& Target, Byte StartingOrientation) noexcept {
  if (Target.Orientation != 0) {
    Target.Orientation = 0;
    return true;
  }
  switch (Target.DeviceType) {
    case 1:
      Target = TEKOViewTarget::Default();
      return true;
    case 2:
    case 3:
      Target = TEKOViewTarget::Create(1, StartingOrientation);
      return true;
    default:
      return false;
  }
}

TOwned<TOXCXMLDocument> TEKOSkinFiler::Load(const UnicodeString& ViewName, TEKOViewTarget& Target) {
  TEKOSkinFiles* Files = FSkin->Files();
  TEKOViewTarget Current = FTarget;
  // The chain always ends on a target of the views folder itself, so a view found nowhere is
  // reported under its views-folder name by OpenRead.
  while (!Files->Contains(GetFileName(ViewName, Current)) && NextFallback(Current, FTarget.Orientation)) {
  }
  TOwned<TOXCXMLDocument> Document = ReadDocument(Files, GetFileName(ViewName, Current));
  Target = Current;
  return Document;
}

Boolean TEKOSkinFiler::IsSameAsFallback(const UnicodeString& ViewName, const TOXCXMLDocument* Document,
                                        TEKOViewTarget Target) {
  TEKOSkinFiles* Files = FSkin->Files();
  const UnicodeString OwnName = GetFileName(ViewName, Target);
  TEKOViewTarget Fallback = Target;
  while (NextFallback(Fallback, Target.Orientation)) {
    const UnicodeString Name = GetFileName(ViewName, Fallback);
    // (0, 2) steps to (0, 0) and (3, 7) to (3, 0) without changing folder: comparing the own
    // member with itself would remove the only copy of the view.
    if (Name == OwnName || !Files->Contains(Name)) continue;
    if (!ReadDocument(Files, Name)->Equals(Document)) return false;
    Files->Remove(OwnName);
    return true;
  }
  return false;
}

void TEKOSkinFiler::Save(const UnicodeString& ViewName, TOXCXMLDocument* Document, TEKOViewTarget Target) {
  if (IsSameAsFallback(ViewName, Document, Target)) return;
  // Written aside first: the member is emptied only once the text is complete.
  TMemoryStream Text;
  Document->SaveToStream(&Text, GetXMLSaveSettings());
  TMemoryStream* Member = FSkin->Files()->OpenWrite(GetFileName(ViewName, Target));
  Member->WriteBuffer(Text.Memory(), Text.Size());
  Member->SetPosition(0);
}
