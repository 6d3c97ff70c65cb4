#include "tools/ThemeEditor/Sources/Skin/EKO.Skin.Themes.h"

#include <algorithm>
#include <atomic>
#include <cstdint>

#include "OXC/Base/OXC.Utils.Strings.h"
#include "platform/rtl/System.SysUtils.h"
#include "platform/win/Libraries.h"
#include "tools/ThemeEditor/Sources/Skin/EKO.Skin.h"

namespace {

constexpr const char16_t* SThemesDefault = u"TEKOSkinThemes.Default";
constexpr const char16_t* SThemesAdd = u"TEKOSkinThemes.Add";
constexpr const char16_t* SThemesDelete = u"TEKOSkinThemes.Delete";

// Every activation of any skin takes the next value, so two activations never share a stamp,
// however close together they come; nothing stores it, and it is only compared for equality.
std::atomic<uint64_t> GThemeStamp{0};

UnicodeString WithBackslashes(UnicodeString Path) {
  std::replace(Path.begin(), Path.end(), u'/', u'\\');
  return Path;
}

UnicodeString WithSlashes(UnicodeString Path) {
  std::replace(Path.begin(), Path.end(), u'\\', u'/');
  return Path;
}

// The colours of a colour file (a document whose path "skin", "colors" holds them) added over
// what Palette holds; a document without that path adds nothing. A damaged file raises the
// reader's error.
void AppendColorFile(TEKOSkinFiles* Files, const UnicodeString& Path, TEKOSkinColorPalette* Palette) {
  TMemoryStream* Member = Files->OpenRead(Path);
  auto Document = MakeOwned<TOXCXMLDocument>();
  Document->LoadFromStream(Member);
  Member->SetPosition(0);
  if (TOXCXMLNode* Colors = Document->FindNode({u"skin", u"colors"}, false)) Palette->Append(Colors);
}

// An image of a member, or nullptr when the member is missing or holds no image we can read.
TOwned<TOXCImage> TryLoadImage(TEKOSkinFiles* Files, const UnicodeString& Path) {
  TMemoryStream* Member = nullptr;
  if (Path.empty() || !Files->TryGetValue(Path, Member)) return nullptr;
  auto Image = MakeOwned<TOXCImage>();
  try {
    Member->SetPosition(0);
    Image->LoadFromStream(Member);
  } catch (const Exception&) {
    Image.reset();
  }
  Member->SetPosition(0);
  if (Image && Image->Empty()) Image.reset();
  return Image;
}

void LoadImageFrom(TEKOSkinFiles* Files, const UnicodeString& Path, TOXCImage* Image) {
  TMemoryStream* Member = Files->OpenRead(Path);
  Image->LoadFromStream(Member);
  Member->SetPosition(0);
}

}  // namespace

// =============================================================================================
// TEKOSkinTheme

const UnicodeString& TEKOSkinTheme::PurposeText(Byte Purpose) {
  static const UnicodeString Texts[] = {u"", u"day", u"night"};
  return Purpose < 3 ? Texts[Purpose] : Texts[0];
}

void TEKOSkinTheme::Assign(const TEKOSkinTheme* Source) {
  if (!Source || Source == this) return;
  FColorationMode = Source->FColorationMode;
  FIsDefault = Source->FIsDefault;
  FLogo = Source->FLogo;
  FLogoIsGrayscale = Source->FLogoIsGrayscale;
  FName = Source->FName;
  FPreview = Source->FPreview;
  FPurpose = Source->FPurpose;
  FTranslucent = Source->FTranslucent;
  FSkin = Source->FSkin;
  FSkinIsGrayscale = Source->FSkinIsGrayscale;
  FXml = Source->FXml;
}

TOwned<TEKOSkinTheme> TEKOSkinTheme::Clone() const {
  auto Result = MakeOwned<TEKOSkinTheme>();
  Result->Assign(this);
  return Result;
}

Boolean TEKOSkinTheme::Equals(const TEKOSkinTheme* Other) const {
  return Other && FName == Other->FName && FIsDefault == Other->FIsDefault && FPurpose == Other->FPurpose &&
         FLogo == Other->FLogo && FSkin == Other->FSkin && FColorationMode == Other->FColorationMode &&
         FTranslucent == Other->FTranslucent && FPreview == Other->FPreview && FXml == Other->FXml;
}

namespace {

// The folder of a theme is its lower-cased name; a name that cannot stand in an archive member
// name as it is (empty, a segment of dots only, an empty segment between two separators, a
// drive colon or a control character) has those pieces replaced by "_", so that every theme
// the editor opens can be saved again. A name that is a valid folder keeps its folder.
UnicodeString ThemeFolderName(const UnicodeString& Name) {
  UnicodeString Folder = oxLowerCase(Name);
  for (char16_t& C : Folder)
    if (C < u' ' || C == u':') C = u'_';
  UnicodeString Result;
  Result.reserve(Folder.size() + 1);
  size_t Start = 0;
  for (size_t I = 0; I <= Folder.size(); ++I) {
    if (I < Folder.size() && Folder[I] != u'\\' && Folder[I] != u'/') continue;
    UnicodeString Segment = Folder.substr(Start, I - Start);
    if (Segment.find_first_not_of(u'.') == UnicodeString::npos)
      Segment.assign(std::max<size_t>(Segment.size(), 1), u'_');
    Result += Segment;
    if (I < Folder.size()) Result += Folder[I];
    Start = I + 1;
  }
  return Result;
}

}  // namespace

void TEKOSkinTheme::MakeFileNames() {
  const UnicodeString Folder = u"themes\\" + ThemeFolderName(FName) + u"\\";
  FLogo = Folder + u"logo.png";
  FSkin = Folder + u"skin.png";
  FPreview = Folder + u"preview.png";
  FXml = Folder + u"skin.xml";
}

void TEKOSkinTheme::LoadFromXML(const TOXCXMLNode* Node) {
  const TOXCXMLAttributes* A = Node->Attributes();
  FName = A->GetValue(u"name");
  FLogo = WithBackslashes(A->GetValue(u"logo"));
  FLogoIsGrayscale = A->GetValueAsBoolean(u"logoIsGrayscale", false);
  FSkin = WithBackslashes(A->GetValue(u"skin"));
  FSkinIsGrayscale = A->GetValueAsBoolean(u"skinIsGrayscale", false);
  SetColorationMode(A->GetValueAsInteger(u"colorationMode", -1));
  FXml = WithBackslashes(A->GetValue(u"xml"));
  FPreview = WithBackslashes(A->GetValue(u"preview"));
  const UnicodeString Purpose = A->GetValue(u"purpose");
  FPurpose = PurposeNone;
  for (Byte P : {PurposeDay, PurposeNight})
    if (Purpose == PurposeText(P)) FPurpose = P;
  FIsDefault = A->Contains(u"isDefault");
  FTranslucent = A->GetValueAsBoolean(u"translucent", false);
}

void TEKOSkinTheme::SaveToXML(TOXCXMLNode* Node) const {
  TOXCXMLAttributes* A = Node->Attributes();
  A->SetValue(u"name", FName);
  if (!FLogo.empty()) A->SetValue(u"logo", WithSlashes(FLogo));
  if (!FLogo.empty() && FLogoIsGrayscale) A->SetValueAsInteger(u"logoIsGrayscale", 1);
  if (!FSkin.empty()) A->SetValue(u"skin", WithSlashes(FSkin));
  if (!FSkin.empty() && FSkinIsGrayscale) A->SetValueAsInteger(u"skinIsGrayscale", 1);
  if (FColorationMode != -1) A->SetValueAsInteger(u"colorationMode", FColorationMode);
  if (!FXml.empty()) A->SetValue(u"xml", WithSlashes(FXml));
  if (!FPreview.empty()) A->SetValue(u"preview", WithSlashes(FPreview));
  if (FPurpose != PurposeNone) A->SetValue(u"purpose", PurposeText(FPurpose));
  if (FIsDefault) A->SetValueAsInteger(u"isDefault", 1);
  if (FTranslucent) A->SetValueAsInteger(u"translucent", 1);
}

// =============================================================================================
// TEKOSkinThemes

TEKOSkinThemes::TEKOSkinThemes(TEKOSkin* ASkin) : FSkin(ASkin) {
  FItems.push_back(TemplateDefault()->Clone());
}

TEKOSkinThemes::~TEKOSkinThemes() = default;

const TEKOSkinTheme* TEKOSkinThemes::TemplateDefault() {
  static const TOwned<TEKOSkinTheme> Template = [] {
    auto Theme = MakeOwned<TEKOSkinTheme>();
    Theme->SetName(u"Default");
    Theme->SetLogo(u"logo.png");
    Theme->SetSkin(u"skin.png");
    Theme->SetXml(u"skin.xml");
    Theme->SetIsDefault(true);
    return Theme;
  }();
  return Template.get();
}

TEKOSkinTheme* TEKOSkinThemes::Items(Integer Index) const {
  if (Index < 0 || Index >= Count())
    throw EArgumentOutOfRangeException(Format(SysConst::SListIndexError, {Index}));
  return FItems[static_cast<size_t>(Index)].get();
}

TEKOSkinTheme* TEKOSkinThemes::Find(const UnicodeString& Name) const {
  for (const auto& Theme : FItems)
    if (oxSameText(Theme->Name(), Name)) return Theme.get();
  return nullptr;
}

Boolean TEKOSkinThemes::TryFind(const UnicodeString& Name, TEKOSkinTheme*& Theme) const {
  Theme = Find(Name);
  return Theme != nullptr;
}

TEKOSkinTheme* TEKOSkinThemes::FindByPurpose(Byte Purpose) const {
  for (const auto& Theme : FItems)
    if (Theme->Purpose() == Purpose) return Theme.get();
  return nullptr;
}

Boolean TEKOSkinThemes::TryFindByPurpose(Byte Purpose, TEKOSkinTheme*& Theme) const {
  Theme = FindByPurpose(Purpose);
  return Theme != nullptr;
}

TEKOSkinTheme* TEKOSkinThemes::Default() const {
  for (const auto& Theme : FItems)
    if (Theme->IsDefault()) return Theme.get();
  throw EInvalidOperation(SThemesDefault);
}

TEKOSkinTheme* TEKOSkinThemes::Add(const UnicodeString& Name) {
  if (Find(Name)) throw EInvalidOperation(SThemesAdd);
  auto Theme = MakeOwned<TEKOSkinTheme>();
  Theme->SetName(Name);
  FItems.push_back(std::move(Theme));
  return FItems.back().get();
}

TEKOSkinTheme* TEKOSkinThemes::AddCopy(const UnicodeString& Name, const UnicodeString& BaseName) {
  TEKOSkinTheme* Base = Find(BaseName);
  TEKOSkinTheme* Theme = Add(Name);
  if (!Base || Base->IsDefault() || !FSkin) return Theme;
  Theme->MakeFileNames();
  TEKOSkinFiles* Files = FSkin->Files();
  if (!Files->Copy(Base->Logo(), Theme->Logo())) Theme->SetLogo(UnicodeString());
  if (!Files->Copy(Base->Xml(), Theme->Xml())) Theme->SetXml(UnicodeString());
  if (!Files->Copy(Base->Skin(), Theme->Skin())) Theme->SetSkin(UnicodeString());
  return Theme;
}

void TEKOSkinThemes::Delete(const UnicodeString& Name) {
  TEKOSkinTheme* Theme = Find(Name);
  if (!Theme || Theme->IsDefault()) throw EInvalidOperation(SThemesDelete);
  if (FSkin) {
    if (FSkin->ActiveTheme() == Theme) FSkin->ActivateTheme(Default());
    for (const UnicodeString* Path : {&Theme->Logo(), &Theme->Skin(), &Theme->Preview(), &Theme->Xml()})
      if (!Path->empty() && !IsNamedByOther(*Path, Theme)) FSkin->Files()->Remove(*Path);
  }
  std::erase_if(FItems, [Theme](const TOwned<TEKOSkinTheme>& Item) { return Item.get() == Theme; });
}

void TEKOSkinThemes::Clear() {
  if (FSkin && FSkin->FActiveTheme &&
      std::any_of(FItems.begin(), FItems.end(),
                  [this](const TOwned<TEKOSkinTheme>& Item) { return Item.get() == FSkin->FActiveTheme; }))
    FSkin->FActiveTheme = nullptr;
  FItems.clear();
}

void TEKOSkinThemes::LoadFromXML(const TOXCXMLNode* Node) {
  // Read aside, so that a list that cannot be read leaves the old one in place.
  std::vector<TOwned<TEKOSkinTheme>> Items;
  Items.reserve(Node->SubNodes().size());
  for (const TOXCXMLNode* Child : Node->SubNodes()) {
    auto Theme = MakeOwned<TEKOSkinTheme>();
    Theme->LoadFromXML(Child);
    Items.push_back(std::move(Theme));
  }
  Clear();
  FItems = std::move(Items);
}

void TEKOSkinThemes::SaveToXML(TOXCXMLNode* Node) const {
  for (const auto& Theme : FItems)
    Theme->SaveToXML(Node->Add(u"theme"));
}

Boolean TEKOSkinThemes::IsNamedByOther(const UnicodeString& Path, const TEKOSkinTheme* Except) const {
  if (Path.empty()) return false;
  for (const auto& Theme : FItems)
    if (Theme.get() != Except &&
        (Theme->Logo() == Path || Theme->Skin() == Path || Theme->Preview() == Path || Theme->Xml() == Path))
      return true;
  return false;
}

// =============================================================================================
// Activation and storing, on the skin

void TEKOSkin::ActivateTheme(TEKOSkinTheme* Theme) {
  if (!Theme) throw EArgumentNilException(SysConst::SArgumentNil);
  if (FActiveTheme && FActiveTheme->Equals(Theme)) return;
  if (FActiveTheme) Flush();
  TEKOSkinTheme* Default = FThemes->Default();

  // Everything is read aside first: a damaged or missing member stops the activation with the
  // outgoing theme still active and still shown, so that the next store cannot write its pictures
  // into the incoming theme's members.
  auto Colors = MakeOwned<TEKOSkinColorPalette>(true);
  if (!Theme->IsDefault()) AppendColorFile(FFiles.get(), Default->Xml(), Colors.get());
  if (FFiles->Contains(Theme->Xml())) AppendColorFile(FFiles.get(), Theme->Xml(), Colors.get());

  auto Texture = MakeOwned<TOXCImage>();
  LoadImageFrom(FFiles.get(), FFiles->Contains(Theme->Skin()) ? Theme->Skin() : Default->Skin(),
                Texture.get());

  auto Logo = MakeOwned<TOXCImage>();
  if (FFiles->Contains(Theme->Logo()))
    LoadImageFrom(FFiles.get(), Theme->Logo(), Logo.get());
  else if (FFiles->Contains(Default->Logo()))
    LoadImageFrom(FFiles.get(), Default->Logo(), Logo.get());
  else
    Logo->LoadFromResource(HInstance, u"DEFAULT_LOGO", u"PNG");

  // The preview never fails the activation, and never comes from the default theme.
  TOwned<TOXCImage> Preview = TryLoadImage(FFiles.get(), Theme->Preview());

  FActiveTheme = Theme;
  FColors->Assign(Colors.get());
  // The pictures were read for this activation alone: they move in instead of being copied (an
  // atlas can hold 16 MB of pixels).
  FTexture->MoveFrom(Texture.get());
  FLogo->MoveFrom(Logo.get());
  if (Preview)
    FPreview->MoveFrom(Preview.get());
  else
    FPreview->Clear();
  FThemeStamp = ++GThemeStamp;
}

void TEKOSkin::StoreActiveTheme() {
  TEKOSkinTheme* Active = FActiveTheme;
  // Everything is worked out on a copy of the theme and in memory; the container and the theme
  // change only once all of it went through.
  TOwned<TEKOSkinTheme> Next = Active->Clone();
  Next->MakeFileNames();
  TOwned<TEKOSkinColorPalette> Colors = FColors->Clone();

  auto PathOf = [](const TEKOSkinTheme* Theme, int Part) -> const UnicodeString& {
    return Part == 0 ? Theme->Logo() : Part == 1 ? Theme->Skin() : Theme->Preview();
  };
  auto ClearPath = [](TEKOSkinTheme* Theme, int Part) {
    if (Part == 0)
      Theme->SetLogo(UnicodeString());
    else if (Part == 1)
      Theme->SetSkin(UnicodeString());
    else
      Theme->SetPreview(UnicodeString());
  };
  TEKOSmartImage* const Images[3] = {FLogo.get(), FTexture.get(), FPreview.get()};

  for (int Part = 0; Part < 3; ++Part)
    if (Images[Part]->Empty()) ClearPath(Next.get(), Part);

  if (!Active->IsDefault()) {
    const TEKOSkinTheme* Default = FThemes->Default();
    for (int Part = 0; Part < 3; ++Part) {
      if (Images[Part]->Empty()) continue;
      // A default image that cannot be read is simply not equal: it must not stop every save.
      TOwned<TOXCImage> Inherited = TryLoadImage(FFiles.get(), PathOf(Default, Part));
      if (Inherited && Inherited->Equals(Images[Part])) ClearPath(Next.get(), Part);
    }
    auto DefaultColors = MakeOwned<TEKOSkinColorPalette>();
    AppendColorFile(FFiles.get(), Default->Xml(), DefaultColors.get());
    for (const auto& Item : *DefaultColors) {
      TEKOSkinColor* Own = nullptr;
      if (Colors->TryGetValue(Item.Key, Own) && Own->Equals(Item.Value)) Colors->Remove(Item.Key);
    }
    if (Colors->Count() == 0) Next->SetXml(UnicodeString());
  }

  struct TMemberBytes {
    UnicodeString Path;
    TOwned<TMemoryStream> Bytes;
  };
  std::vector<TMemberBytes> Writes;
  for (int Part = 0; Part < 3; ++Part) {
    const UnicodeString& Path = PathOf(Next.get(), Part);
    if (Path.empty()) continue;
    auto Bytes = MakeOwned<TMemoryStream>();
    try {
      Images[Part]->SaveToStream(Bytes.get());
    } catch (const Exception& E) {
      throw EInvalidOperation(E.Message() + u" (" + Path + u")");
    }
    if (Part == 0) Next->SetLogoIsGrayscale(Images[Part]->IsGrayscale());
    if (Part == 1) Next->SetSkinIsGrayscale(Images[Part]->IsGrayscale());
    Writes.push_back({Path, std::move(Bytes)});
  }
  if (!Next->Xml().empty()) {
    auto Document = MakeOwned<TOXCXMLDocument>();
    Colors->SaveToXML(Document->Add(u"skin")->Add(u"colors"));
    auto Bytes = MakeOwned<TMemoryStream>();
    Document->SaveToStream(Bytes.get(), TOXCXMLDocumentFormatSettings::Default());
    Writes.push_back({Next->Xml(), std::move(Bytes)});
  }

  // From here on nothing can fail but memory.
  for (const UnicodeString* Path : {&Active->Logo(), &Active->Skin(), &Active->Preview(), &Active->Xml()})
    if (!Path->empty() && !FThemes->IsNamedByOther(*Path, Active)) FFiles->Remove(*Path);
  for (const TMemberBytes& Write : Writes) {
    TMemoryStream* Member = FFiles->OpenWrite(Write.Path);
    Member->WriteBuffer(Write.Bytes->Memory(), Write.Bytes->Size());
    Member->SetPosition(0);
  }
  Active->Assign(Next.get());
}
