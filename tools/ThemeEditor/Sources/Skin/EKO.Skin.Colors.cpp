/*
 * Holds skin colours that are either unset, a fixed ARGB number or a reference to a palette name
 * with an opacity, and the dictionary that owns them by name. Resolving a reference asks the
 * active palette, whose entry may itself be a reference, so the lookup recurses until it meets a
 * number, an unset colour or a name already being resolved. Setters, assignment and XML loading
 * end in one change callback; a palette hooks it on the colours it owns and passes it on with the
 * name. Without an active palette every reference resolves to 0.
 */
#include "tools/ThemeEditor/Sources/Skin/EKO.Skin.Colors.h"

#include <algorithm>
#include <vector>

#include "OXC/Base/OXC.Classes.Collections.Hash.h"
#include "OXC/Base/OXC.Utils.Common.h"
#include "platform/rtl/System.SysUtils.h"
#include "platform/rtl/System.TypInfo.Register.h"

namespace {

// Built on the first call, so code run by another static initialiser still finds it constructed.
TIntfPtr<IEKOColorPalette>& ActivePalette() noexcept {
  static TIntfPtr<IEKOColorPalette> Palette;
  return Palette;
}

// The names of the references being resolved on this thread, innermost last: a chain that meets
// one of them again ends with 0.
std::vector<UnicodeString>& ResolvingNames() {
  thread_local std::vector<UnicodeString> Names;
  return Names;
}

// Keeps a name on the thread's list for exactly one lookup, even when that lookup throws. Guards
// nest strictly, so pop_back takes off the guard's own name; a copy would pop twice, hence no
// copying.
class TResolvingName {
 public:
  explicit TResolvingName(const UnicodeString& Name) { ResolvingNames().push_back(Name); }
  ~TResolvingName() { ResolvingNames().pop_back(); }
  TResolvingName(const TResolvingName&) = delete;
  TResolvingName& operator=(const TResolvingName&) = delete;
};

Char AsciiUpper(Char C) noexcept {
  return C >= u'a' && C <= u'z' ? static_cast<Char>(C - (u'a' - u'A')) : C;
}

UnicodeString AsciiUpper(const UnicodeString& Text) {
  UnicodeString Result = Text;
  for (Char& C : Result)
    C = AsciiUpper(C);
  return Result;
}

// Names of the skin's own palette compare with ASCII letters folded, as skin.xml's names do.
TIntfPtr<IEqualityComparer<UnicodeString>> IgnoreCaseComparer() {
  // Equality and hash must fold the same letters: "Accent" and "ACCENT" are equal here, so they
  // need the same hash or a lookup would miss. The length test comes first because the loop
  // indexes R by L's size.
  return TEqualityComparer<UnicodeString>::Construct(
      [](const UnicodeString& L, const UnicodeString& R) {
        if (L.size() != R.size()) return false;
        for (size_t I = 0; I < L.size(); ++I)
          if (AsciiUpper(L[I]) != AsciiUpper(R[I])) return false;
        return true;
      },
      [](const UnicodeString& V) {
        return TEqualityComparer<UnicodeString>::Default()->GetHashCode(AsciiUpper(V));
      });
}

// For display only, 128 giving ".50%"; the XML stores the raw 0 to 255 value instead.
UnicodeString PercentText(Integer Opacity) {
  return u"." + IntToStr(oxMulDiv(Opacity, 100, 255)) + u"%";
}

}  // namespace

IEKOColorPalette* ActiveColorPalette() noexcept {
  return ActivePalette().Get();
}

void SetActiveColorPalette(IEKOColorPalette* Value) {
  ActivePalette() = Value;
}

// Fills every slot whatever the text holds: a piece that is no number reads 0, as do slots past
// the end of the text, and surplus numbers are ignored. Exactly one space separates two numbers,
// so a double space counts as an empty piece: "255 0  7" gives 255, 0, 0, 7.
void EKOParseIntegers(const UnicodeString& Text, std::span<Integer> Values) {
  size_t Position = 0;
  for (Integer& Value : Values) {
    if (Position >= Text.size()) {
      Value = 0;
      continue;
    }
    size_t Space = Text.find(u' ', Position);
    if (Space == UnicodeString::npos) Space = Text.size();
    Value = StrToIntDef(Text.substr(Position, Space - Position), 0);
    // After the last piece this lies beyond the text's end, which sends the remaining slots to the
    // zero branch.
    Position = Space + 1;
  }
}

// ---------------------------------------------------------------------------------------------
OXC_PUBLISHED(TEKOSkinColor,
              OXC_PROPERTY(Opacity, &TEKOSkinColor::Opacity, &TEKOSkinColor::SetOpacity).Default(255),
              OXC_PROPERTY(Value, &TEKOSkinColor::Value, &TEKOSkinColor::SetValue))

TEKOSkinColor::TEKOSkinColor(TChangeEvent AOnChange) : FOnChange(std::move(AOnChange)) {}

// The change handler is not copied: it belongs to whoever holds this colour. A source that is null
// or of another class changes nothing and reports nothing.
void TEKOSkinColor::Assign(TPersistent* Source) {
  auto* Other = dynamic_cast<TEKOSkinColor*>(Source);
  if (!Other) return;
  FKind = Other->FKind;
  FNumber = Other->FNumber;
  FName = Other->FName;
  FOpacity = Other->FOpacity;
  Changed();
}

TOwned<TEKOSkinColor> TEKOSkinColor::Clone() const {
  TOwned<TEKOSkinColor> Result = MakeOwned<TEKOSkinColor>();
  Result->Assign(const_cast<TEKOSkinColor*>(this));
  return Result;
}

UnicodeString TEKOSkinColor::ValueText() const {
  switch (FKind) {
    case TKind::Unset:
      return UnicodeString();
    case TKind::Number:
      return IntToStr(FNumber);
    case TKind::Reference:
      return FName;
  }
  return UnicodeString();
}

// Compares the text forms, so an unset colour equals a reference without a name (both empty) but
// differs from the number 0 ("0"). Opacity counts for numbers too, although Resolve applies it to
// references only.
Boolean TEKOSkinColor::Equals(const TEKOSkinColor* Other) const {
  return Other && Other->FOpacity == FOpacity && Other->ValueText() == ValueText();
}

Boolean TEKOSkinColor::IsEmpty() const noexcept {
  switch (FKind) {
    case TKind::Unset:
      return true;
    case TKind::Number:
      return FNumber == 0;
    case TKind::Reference:
      return FName.empty();
  }
  return true;
}

// With A referring to B and B back to A, resolving a reference to A lists A, then B, then meets A
// again and yields 0 instead of recursing without end.
TAlphaColor TEKOSkinColor::Resolve() const {
  if (FKind == TKind::Number) return static_cast<TAlphaColor>(FNumber);
  if (FKind != TKind::Reference) return 0;
  IEKOColorPalette* Palette = ActiveColorPalette();
  if (!Palette) return 0;
  std::vector<UnicodeString>& Names = ResolvingNames();
  if (std::find(Names.begin(), Names.end(), FName) != Names.end()) return 0;
  TAlphaColor Result;
  {
    TResolvingName Guard(FName);
    Result = Palette->GetColor(FName, 0);
  }
  // Opacity scales the alpha at each link of a chain: an opaque colour seen through a reference of
  // 128 gets alpha 128, and through a second one of 128 gets 64. The default colour counts as
  // opaque here; at full opacity it passes through unchanged.
  if (FOpacity < 255) {
    const Integer Alpha = Result == oxAlphaColorDefault ? 255 : static_cast<Integer>(Result >> 24);
    Result = (Result & 0x00FFFFFFu) | (static_cast<TAlphaColor>(oxMulDiv(Alpha, FOpacity, 255)) << 24);
  }
  return Result;
}

UnicodeString TEKOSkinColor::ToString() const {
  if (FKind != TKind::Reference) return oxAlphaColorToText(static_cast<TAlphaColor>(FNumber));
  return FOpacity < 255 ? FName + PercentText(FOpacity) : FName;
}

// A missing attribute gives unset, a leading "@" a reference, anything else four numbers in the
// order alpha, red, green, blue: "255 16 32 48" becomes 0xFF102030. Each part is cut to its low
// byte so that it can't spill into its neighbour. The handler runs once, after the opacity is in
// place too.
void TEKOSkinColor::LoadFromXML(const TOXCXMLNode* Node, const UnicodeString& Name) {
  const TOXCXMLAttributes* Attributes = Node->Attributes();
  const Integer Index = Attributes->IndexOf(Name);
  if (Index < 0) {
    FKind = TKind::Unset;
    FNumber = 0;
    FName.clear();
  } else {
    const UnicodeString& Text = Attributes->GetItem(Index)->Value;
    if (!Text.empty() && Text[0] == u'@') {
      FKind = TKind::Reference;
      FNumber = 0;
      FName = Text.substr(1);
    } else {
      Integer Parts[4];
      EKOParseIntegers(Text, Parts);
      const uint32_t Value =
          (static_cast<uint32_t>(Parts[0] & 0xFF) << 24) | (static_cast<uint32_t>(Parts[1] & 0xFF) << 16) |
          (static_cast<uint32_t>(Parts[2] & 0xFF) << 8) | static_cast<uint32_t>(Parts[3] & 0xFF);
      FKind = TKind::Number;
      FNumber = static_cast<Integer>(Value);
      FName.clear();
    }
  }
  Integer Opacity = 255;
  const Integer OpacityIndex = Attributes->IndexOf(Name + u"_opacity");
  if (OpacityIndex >= 0) EKOParseIntegers(Attributes->GetItem(OpacityIndex)->Value, {&Opacity, 1});
  FOpacity = std::clamp<Integer>(Opacity, 0, 255);
  Changed();
}

void TEKOSkinColor::SaveToXML(TOXCXMLNode* Node, const UnicodeString& Name, Boolean SkipIfEmpty) const {
  if (SkipIfEmpty && IsEmpty()) return;
  TOXCXMLAttributes* Attributes = Node->Attributes();
  if (FKind == TKind::Reference && !FName.empty()) {
    Attributes->SetValue(Name, u"@" + FName);
    // Left out at 255 because loading assumes 255 when the attribute is missing.
    if (FOpacity < 255) Attributes->SetValueAsInteger(Name + u"_opacity", FOpacity);
    return;
  }
  // An unset colour and a reference without a name are written as the number 0. Default has no
  // alpha of its own; it is written opaque so that it reads back as a colour that draws.
  uint32_t Value = FKind == TKind::Number ? static_cast<uint32_t>(FNumber) : 0;
  if (Value == oxAlphaColorDefault) Value |= 0xFF000000u;
  // Unsigned shifts keep the alpha positive: 0x80FF0000 is written as "128 255 0 0".
  Attributes->SetValue(
      Name, Format(u"%d %d %d %d",
                   {static_cast<Integer>(Value >> 24), static_cast<Integer>((Value >> 16) & 0xFF),
                    static_cast<Integer>((Value >> 8) & 0xFF), static_cast<Integer>(Value & 0xFF)}));
}

// Out-of-range values are clamped, 300 to 255 and -5 to 0. The change is reported even when the
// value stays the same.
void TEKOSkinColor::SetOpacity(Integer Value) {
  FOpacity = std::clamp<Integer>(Value, 0, 255);
  Changed();
}

Variant TEKOSkinColor::Value() const {
  switch (FKind) {
    case TKind::Unset:
      return Variant();
    case TKind::Number:
      return Variant(FNumber);
    case TKind::Reference:
      return Variant(FName);
  }
  return Variant();
}

// Only the kind and its value change; the opacity stays as it was. Text becomes a reference name.
void TEKOSkinColor::SetValue(const Variant& Value) {
  if (VarIsClear(Value) || VarIsNull(Value)) {
    FKind = TKind::Unset;
    FNumber = 0;
    FName.clear();
  } else if (VarIsNumeric(Value)) {
    FKind = TKind::Number;
    // The low 32 bits: an ARGB number with alpha 128 or more is negative as Integer.
    FNumber = static_cast<Integer>(static_cast<uint32_t>(static_cast<Int64>(Value)));
    FName.clear();
  } else {
    FKind = TKind::Reference;
    FNumber = 0;
    FName = VarToStr(Value);
  }
  Changed();
}

void TEKOSkinColor::SetColor(TAlphaColor Value) {
  FKind = TKind::Number;
  FNumber = static_cast<Integer>(Value);
  FName.clear();
  Changed();
}

// The name comes without the "@", which SaveToXML adds and LoadFromXML strips.
void TEKOSkinColor::SetReference(const UnicodeString& Name) {
  FKind = TKind::Reference;
  FNumber = 0;
  FName = Name;
  Changed();
}

void TEKOSkinColor::Clear() {
  FKind = TKind::Unset;
  FNumber = 0;
  FName.clear();
  Changed();
}

void TEKOSkinColor::Changed() {
  if (FOnChange) FOnChange(this);
}

// ---------------------------------------------------------------------------------------------
TEKOSkinColorPalette::TEKOSkinColorPalette(Boolean IgnoreCase)
    : TBase(TDictionaryOwnerships{doOwnsValues}, 0, IgnoreCase ? IgnoreCaseComparer() : nullptr),
      FIgnoreCase(IgnoreCase) {}

std::span<const UnicodeString> TEKOSkinColorPalette::StandardColorNames() {
  static const UnicodeString Names[] = {u"accent",     u"accent_foreground", u"foreground",
                                        u"background", u"statusBar",         u"bottomBar"};
  return Names;
}

TOwned<TEKOSkinColorPalette> TEKOSkinColorPalette::Clone() const {
  TOwned<TEKOSkinColorPalette> Result = MakeOwned<TEKOSkinColorPalette>();
  Result->Assign(this);
  return Result;
}

// The self test matters: Clear would free the very colours about to be copied. Each entry is
// cloned because both palettes own their values.
void TEKOSkinColorPalette::Assign(const TEKOSkinColorPalette* Source) {
  if (!Source || Source == this) return;
  Clear();
  for (const auto& Item : *Source)
    Add(Item.Key, Item.Value->Clone().release());
}

// Existing entries are kept; the added ones are unset and resolve to 0.
void TEKOSkinColorPalette::EnsureStandardColors() {
  for (const UnicodeString& Name : StandardColorNames())
    if (!ContainsKey(Name)) Add(Name, CreateObject<TEKOSkinColor>());
}

// Default answers only for a missing name. An entry that is present but unset gives 0.
TAlphaColor TEKOSkinColorPalette::GetColor(const UnicodeString& Name, TAlphaColor Default) const {
  TEKOSkinColor* Color = nullptr;
  return TryGetValue(Name, Color) ? Color->Resolve() : Default;
}

// Equal counts let one pass over the other palette suffice; the order of entries plays no part.
Boolean TEKOSkinColorPalette::Equals(const TEKOSkinColorPalette* Other) const {
  if (!Other || Other->Count() != Count()) return false;
  for (const auto& Item : *Other) {
    TEKOSkinColor* Mine = nullptr;
    if (!TryGetValue(Item.Key, Mine) || !Mine->Equals(Item.Value)) return false;
  }
  return true;
}

// Ownership is released only after the dictionary has taken the pointer, so a throwing insertion
// still frees the colour.
void TEKOSkinColorPalette::SetColor(const UnicodeString& Name, TOwned<TEKOSkinColor> Color) {
  AddOrSetValue(Name, Color.get());
  Color.release();
}

void TEKOSkinColorPalette::LoadFromXML(const TOXCXMLNode* Node) {
  Clear();
  Append(Node);
}

// Entries already present stay unless a node has the same name; among duplicate nodes the last one
// wins. A colour is loaded before it joins, so its loading is not reported through the palette.
void TEKOSkinColorPalette::Append(const TOXCXMLNode* Node) {
  for (const TOXCXMLNode* Child : Node->SubNodes()) {
    TOwned<TEKOSkinColor> Color = MakeOwned<TEKOSkinColor>();
    Color->LoadFromXML(Child, u"value");
    SetColor(Child->Attributes()->GetValue(u"name"), std::move(Color));
  }
}

void TEKOSkinColorPalette::SaveToXML(TOXCXMLNode* Node) const {
  for (const auto& Item : *this) {
    TOXCXMLNode* Child = Node->Add(u"color");
    Child->Attributes()->Add(u"name", Item.Key);
    // Nothing is skipped, so an unset entry keeps its name in the file, with the value "0 0 0 0".
    Item.Value->SaveToXML(Child, u"value", false);
  }
}

// An extracted colour lives on outside the palette and must not call back into it. The inherited
// call comes last, since it may free a removed value.
void TEKOSkinColorPalette::ValueNotify(TEKOSkinColor* const& Value, TCollectionNotification Action) {
  if (Value) {
    if (Action == cnAdded)
      Value->SetOnChange(TEKOSkinColor::TChangeEvent(this, &TEKOSkinColorPalette::ColorChanged));
    else if (Action == cnExtracted)
      Value->SetOnChange({});
  }
  TBase::ValueNotify(Value, Action);
}

// A colour doesn't know its name, so the entry is found by pointer. Returning right after the
// handler avoids continuing the loop over a dictionary the handler may have changed.
void TEKOSkinColorPalette::ColorChanged(TEKOSkinColor* Color) {
  if (!FOnColorChange) return;
  for (const auto& Item : *this)
    if (Item.Value == Color) {
      FOnColorChange(this, Item.Key, Color);
      return;
    }
}
