/*
 * Implements the things a skin paints an area with: a colour, a piece of the skin's texture image,
 * and lists of such drawables. A texture owns no picture, only a place in the image its skin
 * holds, so without a skin it draws nothing. Drawables read and write themselves as attributes of
 * an XML node under a given name; the stream methods wrap this in a small document, and a list
 * also stores each item's class name to make the item again on loading. Edits to the colour or the
 * texture's properties end in Changed, which calls the drawable's handler.
 */
#include "tools/ThemeEditor/Sources/Skin/EKO.Skin.Drawables.h"

#include <algorithm>
#include <limits>

#include "OXC/Base/OXC.Utils.Common.h"
#include "graphics/OXC.Graphics.Render.Gdiplus.h"
#include "graphics/OXC.Graphics.SkinImage.h"
#include "platform/rtl/System.SysUtils.h"
#include "platform/rtl/System.TypInfo.Register.h"
#include "tools/ThemeEditor/Sources/Skin/EKO.Skin.h"

namespace {

constexpr const char16_t* SNoRootElement = u"The drawable stream has no root element";

// Default stands in only for a missing attribute. One that is present is parsed into a value that
// starts at 0, so Default plays no part there.
Integer FirstInteger(const TOXCXMLAttributes* Attributes, const UnicodeString& Name, Integer Default) {
  const Integer Index = Attributes->IndexOf(Name);
  if (Index < 0) return Default;
  Integer Value = 0;
  EKOParseIntegers(Attributes->GetItem(Index)->Value, {&Value, 1});
  return Value;
}

// The numbers are left, top, right and bottom, in the order RectText writes them, not a position
// with a size: 10 20 42 52 is a square of 32 at 10, 20. A missing attribute gives the zero
// rectangle, which a texture takes as empty.
TRect RectAttribute(const TOXCXMLAttributes* Attributes, const UnicodeString& Name) {
  Integer Parts[4] = {0, 0, 0, 0};
  const Integer Index = Attributes->IndexOf(Name);
  if (Index >= 0) EKOParseIntegers(Attributes->GetItem(Index)->Value, Parts);
  return TRect(Parts[0], Parts[1], Parts[2], Parts[3]);
}

UnicodeString RectText(const TRect& R) {
  return Format(u"%d %d %d %d", {R.Left, R.Top, R.Right, R.Bottom});
}

UnicodeString PercentText(Integer Opacity) {
  // An opacity of 128 is shown as .50%, as 128 * 100 / 255 rounds to 50.
  return u"." + IntToStr(oxMulDiv(Opacity, 100, 255)) + u"%";
}

// The difference of two Integers may not fit an Integer: 2000000000 less -2000000000 is
// 4000000000. Callers therefore subtract in Int64 and test the result here before narrowing it.
bool FitsInteger(Int64 Value) noexcept {
  return Value >= std::numeric_limits<Integer>::min() && Value <= std::numeric_limits<Integer>::max();
}

// A length of Place times the scaling percent, rounded; -1 when the length or the result does not fit,
// as oxMulDiv answers a quotient that does not.
Integer ScaledLength(Int64 Length, Integer Scaling) noexcept {
  return FitsInteger(Length) ? oxMulDiv(static_cast<Integer>(Length), Scaling, 100) : -1;
}

// Modes outside the enumeration read as the first one.
template <class E>
E ModeOf(Integer Value) {
  // Made for enumerations whose values run from 0 to 2. A value read as 3 or -1 becomes 0; an
  // enumeration that gets a fourth mode needs a wider range here, or that mode is lost on loading.
  return Value >= 0 && Value <= 2 ? static_cast<E>(Value) : static_cast<E>(0);
}

}  // namespace

// Values not listed fall back to left here, and to the centre in the vertical version below.
TAlignment RenderAlignment(TEKOTextHorzAlignment Value) {
  switch (Value) {
    case TEKOTextHorzAlignment::Center:
      return taCenter;
    case TEKOTextHorzAlignment::Right:
      return taRightJustify;
    default:
      return taLeftJustify;
  }
}

TVerticalAlignment RenderAlignment(TEKOTextVertAlignment Value) {
  switch (Value) {
    case TEKOTextVertAlignment::Top:
      return taAlignTop;
    case TEKOTextVertAlignment::Bottom:
      return taAlignBottom;
    default:
      return taVerticalCenter;
  }
}

// ---------------------------------------------------------------------------------------------
TOwned<TEKODrawable> TEKODrawable::CreateOfClass(TClass AClass, TEKOSkin* ASkin) {
  // The class may come from a name in a stream, so it can be null, something other than a
  // drawable, or without a factory. All three give null, and the cast below relies on the
  // InheritsFrom test.
  if (!AClass || !AClass->InheritsFrom(TEKODrawable::StaticClass()) || !AClass->Factory) return nullptr;
  TOwned<TEKODrawable> Result(static_cast<TEKODrawable*>(AClass->Factory()));
  // The factory takes no arguments, so the skin is set afterwards.
  Result->FSkin = ASkin;
  return Result;
}

void TEKODrawable::Changed() {
  if (FOnChange) FOnChange(this);
}

// Makes a fresh drawable of the same class for the given skin. Nothing of this one's content is
// taken over; Clone does that.
TOwned<TEKODrawable> TEKODrawable::Create(TEKOSkin* ASkin) const {
  return CreateOfClass(ClassType(), ASkin);
}

void TEKODrawable::DrawOnDC(HDC DC, const TRect& R) {
  // The render lives only for this call. A texture may keep image attributes made by it, which is
  // why PrepareAttributes checks them against the render of the next draw.
  TOwned<TOXCGdiplusRender> Render = TOXCGdiplusRender::CreateForDC(DC);
  Draw(Render.get(), R);
}

void TEKODrawable::LoadFromStream(TStream* Stream) {
  TOXCXMLDocument Document;
  Document.LoadFromStream(Stream);
  const TOXCXMLNode* Root = Document.GetSubNode(0);
  // Only a missing root is an error here; the root's own name is not checked. The content sits in
  // its attribute v and others starting with v, as SaveToStream writes them.
  if (!Root) throw EEKODrawableStreamError(SNoRootElement);
  LoadFromXML(Root, u"v");
}

void TEKODrawable::SaveToStream(TStream* Stream) const {
  TOXCXMLDocument Document;
  // An empty drawable is skipped but its element is still added, so the stream keeps a root and
  // loading it does not raise the error above.
  SaveToXML(Document.Add(u"d"), u"v", true);
  Document.SaveToStream(Stream, TOXCXMLDocumentFormatSettings::Binary());
}

// ---------------------------------------------------------------------------------------------
OXC_PUBLISHED(TEKOColor, OXC_PROPERTY(Value, &TEKOColor::Value, &TEKOColor::SetValue))

TEKOColor::TEKOColor(TEKOSkin* ASkin)
    : TEKODrawable(ASkin),
      FValue(CreateObject<TEKOSkinColor>(TEKOSkinColor::TChangeEvent(this, &TEKOColor::ValueChanged))) {}

TEKOColor::TEKOColor(TEKOSkin* ASkin, Integer ARGB) : TEKOColor(ASkin) {
  // An opaque colour is negative as an Integer; the cast keeps its 32 bits, so -1 becomes
  // FFFFFFFF, opaque white.
  FValue->SetColor(static_cast<TAlphaColor>(ARGB));
}

TEKOColor::TEKOColor(TEKOSkin* ASkin, const UnicodeString& PaletteName) : TEKOColor(ASkin) {
  FValue->SetReference(PaletteName);
}

TEKOColor::~TEKOColor() {
  FreeAndNil(FValue);
}

void TEKOColor::Assign(TPersistent* Source) {
  // A source of another class is ignored without an error and the colour stays as it was.
  if (auto* Other = dynamic_cast<TEKOColor*>(Source)) FValue->Assign(Other->FValue);
}

TOwned<TEKODrawable> TEKOColor::Clone() const {
  TOwned<TEKOColor> Result = MakeOwned<TEKOColor>(Skin());
  // Assign takes a non-const source, hence the cast; this colour is only read. The change handler
  // is not carried over to the clone.
  Result->Assign(const_cast<TEKOColor*>(this));
  return Result;
}

Boolean TEKOColor::Equals(const TEKODrawable* Other) const {
  auto* Color = dynamic_cast<const TEKOColor*>(Other);
  return Color && FValue->Equals(Color->FValue);
}

Boolean TEKOColor::IsEmpty() const {
  return FValue->IsEmpty();
}

TSize TEKOColor::GetDefaultSize() const {
  return TSize(16, 16);
}

void TEKOColor::Draw(TOXC2DRender* Render, const TRect& R) {
  // The colour is resolved at each draw and not kept here, so a changed palette entry shows with
  // the next paint.
  Render->FillRectangle(static_cast<Single>(R.Left), static_cast<Single>(R.Top), static_cast<Single>(R.Right),
                        static_cast<Single>(R.Bottom), FValue->Resolve());
}

void TEKOColor::LoadFromXML(const TOXCXMLNode* Node, const UnicodeString& Name) {
  FValue->LoadFromXML(Node, Name);
}

void TEKOColor::SaveToXML(TOXCXMLNode* Node, const UnicodeString& Name, Boolean SkipIfEmpty) const {
  FValue->SaveToXML(Node, Name, SkipIfEmpty);
}

UnicodeString TEKOColor::ToString() const {
  return Format(u"%s - %s", {ClassName(), FValue->ToString()});
}

void TEKOColor::SetValue(TEKOSkinColor* Value) {
  // The content is taken over, not the object: FValue stays the one made in the constructor, whose
  // changes are reported to ValueChanged.
  FValue->Assign(Value);
}

void TEKOColor::ValueChanged(TEKOSkinColor*) {
  Changed();
}

// ---------------------------------------------------------------------------------------------
OXC_PUBLISHED(
    TEKOTexture, OXC_PROPERTY(Opacity, &TEKOTexture::Opacity, &TEKOTexture::SetOpacity).Default(Byte{255}),
    OXC_PROPERTY(Place, &TEKOTexture::Place, &TEKOTexture::SetPlace),
    OXC_PROPERTY(Scaling, &TEKOTexture::Scaling, &TEKOTexture::SetScaling).Default(100),
    OXC_PROPERTY(SizingMargins, &TEKOTexture::SizingMargins, &TEKOTexture::SetSizingMargins),
    OXC_PROPERTY(SizingMode, &TEKOTexture::SizingMode, &TEKOTexture::SetSizingMode)
        .Default(TEKOTextureSizingMode::Margins),
    OXC_PROPERTY(StretchMode, &TEKOTexture::StretchMode, &TEKOTexture::SetStretchMode).Default(isStretch),
    OXC_PROPERTY(TintColorRef, &TEKOTexture::TintColorRef, &TEKOTexture::SetTintColorRef))

TEKOTexture::TEKOTexture(TEKOSkin* ASkin)
    : TEKODrawable(ASkin),
      FPlace(CreateObject<TOXCRect>(TNotifyEvent(this, &TEKOTexture::RectChanged))),
      FSizingMargins(CreateObject<TOXCRect>(TNotifyEvent(this, &TEKOTexture::RectChanged))) {}

TEKOTexture::~TEKOTexture() {
  FAttributes.reset();
  FreeAndNil(FSizingMargins);
  FreeAndNil(FPlace);
}

// Goes through the setters, so a handler may be called several times, once for each property that
// differs. The cached image attributes are not taken over, since they belong to a render and are
// made again when needed.
void TEKOTexture::Assign(TPersistent* Source) {
  auto* Other = dynamic_cast<TEKOTexture*>(Source);
  if (!Other) return;
  SetSizingMargins(Other->FSizingMargins);
  SetSizingMode(Other->FSizingMode);
  SetStretchMode(Other->FStretchMode);
  SetPlace(Other->FPlace);
  SetTintColorRef(Other->FTintColorRef);
  SetOpacity(Other->FOpacity);
  SetScaling(Other->FScaling);
}

TOwned<TEKODrawable> TEKOTexture::Clone() const {
  TOwned<TEKOTexture> Result = MakeOwned<TEKOTexture>(Skin());
  Result->Assign(const_cast<TEKOTexture*>(this));
  return Result;
}

// Compares the properties that are saved. The skin, the handler and the cached attributes do not
// count, so equal textures may belong to different skins.
Boolean TEKOTexture::Equals(const TEKODrawable* Other) const {
  auto* T = dynamic_cast<const TEKOTexture*>(Other);
  return T && T->FScaling == FScaling && T->FOpacity == FOpacity && T->FSizingMode == FSizingMode &&
         T->FStretchMode == FStretchMode && T->FTintColorRef == FTintColorRef &&
         T->FPlace->Value() == FPlace->Value() && T->FSizingMargins->Value() == FSizingMargins->Value();
}

Boolean TEKOTexture::IsEmpty() const {
  // Only the zero rectangle is empty. A place of 10 10 10 10 has no area either but counts as set
  // and is saved.
  return FPlace->Value() == TRect(0, 0, 0, 0);
}

TSize TEKOTexture::GetDefaultSize() const {
  const TRect& P = FPlace->Value();
  // A place of 10 20 42 52 at a scaling of 150 gives 48 by 48. The subtraction is made in Int64
  // because far apart edges would overflow an Integer.
  return TSize(ScaledLength(Int64(P.Right) - P.Left, FScaling),
               ScaledLength(Int64(P.Bottom) - P.Top, FScaling));
}

TOXC2DRenderImageAttributes* TEKOTexture::PrepareAttributes(TOXC2DRender* Render) {
  // The cached attributes belong to the render that made them; another render may not accept them,
  // and then they are dropped and made anew below.
  if (FAttributes && !Render->IsValidResource(FAttributes.get())) FAttributes.reset();
  const TAlphaColor Tint = Skin() && !FTintColorRef.empty() ? Skin()->GetColor(FTintColorRef, 0) : 0;
  // With no tint and full opacity the image is drawn as it is: null tells DrawPart to use no
  // attributes, and the cache is released.
  if ((Tint == oxAlphaColorNone || Tint == oxAlphaColorDefault) && FOpacity == 255) {
    FAttributes.reset();
    return nullptr;
  }
  if (!FAttributes) FAttributes = Render->CreateImageAttributes();
  // Both values are set on every draw, as the cached object may still hold those of an earlier one
  // and the tint's palette colour may have changed. The result stays owned by FAttributes.
  FAttributes->SetAlpha(FOpacity);
  FAttributes->SetTintColor(Tint);
  return FAttributes.get();
}

void TEKOTexture::Draw(TOXC2DRender* Render, const TRect& R) {
  if (!Render->IsVisible(R)) return;
  TOXC2DRenderImageAttributes* Attributes = PrepareAttributes(Render);
  TEKOSmartImage* Atlas = Skin() ? Skin()->Texture() : nullptr;
  if (!Atlas) return;

  const TRect& Place = FPlace->Value();
  const TRect& Margins = FSizingMargins->Value();
  // A place read from damaged text may span more than an Integer holds: nothing can be drawn from it.
  if (!FitsInteger(Int64(Place.Right) - Place.Left) || !FitsInteger(Int64(Place.Bottom) - Place.Top)) return;
  // Drawn at exactly its own size a texture is one piece, whichever side would differ.
  if (Margins != TRect(0, 0, 0, 0) && R.Size() != Place.Size()) {
    if (FSizingMode == TEKOTextureSizingMode::Margins) {
      const TSize Size = GetDefaultSize();
      TOXCNinePatchRects Targets, Sources;
      oxCalculateNinePatchRects(Targets, Margins, R, FStretchMode, TRect(0, 0, Size.cx, Size.cy));
      oxCalculateNinePatchRects(Sources, Margins, Place, FStretchMode, Place);
      const Boolean Tile = FStretchMode == isTile;
      for (size_t I = 0; I < Targets.size(); ++I)
        Atlas->DrawPart(Render, Targets[I], Sources[I], Tile, Attributes);
    } else {
      // The margins hold the two areas: left and top are the first's start and size, right and
      // bottom the second's, counted from the start of Place along the axis.
      const TOXCSkinImageTiledAreas Areas{Margins.Left, Margins.Top, Margins.Right, Margins.Bottom};
      const Boolean Vertical = FSizingMode == TEKOTextureSizingMode::TiledAreasV;
      TOXCSkinImageTiledParts Targets, Sources;
      // The target and the place are split by the same areas and lengths, which makes the parts
      // correspond by index. Width and Height are usable here because the spans were checked
      // above.
      oxSplitTiledAreas(R, Areas, Place.Width(), Place.Height(), Vertical, Targets);
      oxSplitTiledAreas(Place, Areas, Place.Width(), Place.Height(), Vertical, Sources);
      for (size_t I = 0; I < Targets.size(); ++I)
        Atlas->DrawPart(Render, Targets[I], Sources[I], false, Attributes);
    }
    return;
  }
  TRect Target = R;
  // Centred, the texture keeps its scaled size inside R; in the other modes it covers the whole of
  // R.
  if (FStretchMode == isCenter) oxRectCenter(Target, GetDefaultSize());
  Atlas->DrawPart(Render, Target, Place, FStretchMode == isTile, Attributes);
}

void TEKOTexture::LoadFromXML(const TOXCXMLNode* Node, const UnicodeString& Name) {
  const TOXCXMLAttributes* A = Node->Attributes();
  // Each property is set, with its default where the attribute is missing, so nothing of an
  // earlier content survives a load.
  FPlace->SetRect(RectAttribute(A, Name));
  FSizingMargins->SetRect(RectAttribute(A, Name + u"_sizing_margins"));
  SetSizingMode(ModeOf<TEKOTextureSizingMode>(FirstInteger(A, Name + u"_sizing_mode", 0)));
  SetStretchMode(ModeOf<TOXCStretchMode>(FirstInteger(A, Name + u"_stretch_mode", 0)));
  // Only the low eight bits count: 256 reads as 0 and 300 as 44.
  SetOpacity(static_cast<Byte>(FirstInteger(A, Name + u"_opacity", 255) & 0xFF));
  const Integer TintIndex = A->IndexOf(Name + u"_tint");
  // The first character is the @ that SaveToXML puts before the name, so @accent gives accent. It
  // is dropped without being looked at; the min keeps substr from starting beyond the end of an
  // empty value.
  SetTintColorRef(TintIndex >= 0 ? A->GetItem(TintIndex)->Value.substr(
                                       std::min<size_t>(1, A->GetItem(TintIndex)->Value.size()))
                                 : UnicodeString());
  SetScaling(FirstInteger(A, Name + u"_scaling", 100));
}

void TEKOTexture::SaveToXML(TOXCXMLNode* Node, const UnicodeString& Name, Boolean SkipIfEmpty) const {
  // Emptiness is judged by the place alone, so a tint or margins set on a texture without a place
  // are not saved either.
  if (SkipIfEmpty && IsEmpty()) return;
  TOXCXMLAttributes* A = Node->Attributes();
  A->SetValue(Name, RectText(FPlace->Value()));
  // From here on only values that differ from the defaults are written. LoadFromXML fills in the
  // same defaults for missing attributes, so a default must be changed in both methods together.
  if (FSizingMargins->Value() != TRect(0, 0, 0, 0))
    A->SetValue(Name + u"_sizing_margins", RectText(FSizingMargins->Value()));
  if (FSizingMode != TEKOTextureSizingMode::Margins)
    A->SetValueAsInteger(Name + u"_sizing_mode", static_cast<Integer>(FSizingMode));
  if (FStretchMode != isStretch)
    A->SetValueAsInteger(Name + u"_stretch_mode", static_cast<Integer>(FStretchMode));
  if (FOpacity < 255) A->SetValueAsInteger(Name + u"_opacity", FOpacity);
  if (!FTintColorRef.empty()) A->SetValue(Name + u"_tint", u"@" + FTintColorRef);
  if (FScaling != 100) A->SetValueAsInteger(Name + u"_scaling", FScaling);
}

UnicodeString TEKOTexture::ToString() const {
  UnicodeString Result = Format(u"%s %s", {ClassName(), FPlace->ToString()});
  if (!FTintColorRef.empty()) Result = Format(u"%s %s %s", {Result, UnicodeString(u"@"), FTintColorRef});
  if (FOpacity < 255) Result += PercentText(FOpacity);
  return Result;
}

void TEKOTexture::SetOpacity(Byte Value) {
  if (Value == FOpacity) return;
  FOpacity = Value;
  Changed();
}

void TEKOTexture::SetPlace(TOXCRect* Value) {
  // Copies the rectangle and ignores null. Changed is not called here, because FPlace reports its
  // own changes through RectChanged.
  if (Value) FPlace->SetRect(Value->Value());
}

void TEKOTexture::SetScaling(Integer Value) {
  // Clamped before the comparison, so setting 600 on a texture already at 500 is no change and
  // calls no handler.
  Value = std::clamp<Integer>(Value, 1, 500);
  if (Value == FScaling) return;
  FScaling = Value;
  Changed();
}

void TEKOTexture::SetSizingMargins(TOXCRect* Value) {
  if (Value) FSizingMargins->SetRect(Value->Value());
}

void TEKOTexture::SetSizingMode(TEKOTextureSizingMode Value) {
  if (Value == FSizingMode) return;
  FSizingMode = Value;
  Changed();
}

void TEKOTexture::SetStretchMode(TOXCStretchMode Value) {
  if (Value == FStretchMode) return;
  FStretchMode = Value;
  Changed();
}

void TEKOTexture::SetTintColorRef(const UnicodeString& Value) {
  if (Value == FTintColorRef) return;
  FTintColorRef = Value;
  Changed();
}

void TEKOTexture::RectChanged(TObject*) {
  Changed();
}

// ---------------------------------------------------------------------------------------------
Single GetRenderScaledValue(TOXC2DRender* Render, Single Value) {
  // Without a render, or with one of another kind, the value comes back unscaled.
  if (!Render || !Render->Is<TOXCGdiplusRender>()) return Value;
  // Sends two points one unit apart through the render's transformation and takes their distance
  // in X as the scale. With a scale of 1.5 and an offset of 10 they land at 10 and 11.5; the
  // offset cancels out and a Value of 4 becomes 6.
  TPointF Points[2] = {TPointF(0, 0), TPointF(1, 0)};
  Render->TransformPoints(Points, 2);
  return Value * (Points[1].X - Points[0].X);
}

// ---------------------------------------------------------------------------------------------
Integer TEKODrawableList::Add(TOwned<TEKODrawable> Item) {
  // Null is refused with -1 as the index, so the loops over the list can use its items without a
  // check. Otherwise the list takes over the item.
  if (!Item) return -1;
  return TOXCObjectListOf<TEKODrawable>::Add(std::move(Item));
}

void TEKODrawableList::Assign(const TEKODrawableList* Source) {
  // Clearing this list first would free the very items to be copied.
  if (!Source || Source == this) return;
  // The clones that follow keep the skin of the items they come from, not the skin of this list.
  Clear();
  for (const TEKODrawable* Item : *Source)
    Add(Item->Clone());
}

TOwned<TEKODrawableList> TEKODrawableList::Clone() const {
  // The class's own factory keeps a text colour list a text colour list.
  TOwned<TEKODrawableList> Result(static_cast<TEKODrawableList*>(CreateObjectOfClass(ClassType())));
  // The factory knows no skin, and Assign does not copy it. LoadFromStream needs it for the items
  // it makes.
  Result->FSkin = FSkin;
  Result->Assign(this);
  return Result;
}

Boolean TEKODrawableList::Equals(const TEKODrawableList* Other) const {
  // The lists must be of exactly the same class, so a derived list does not equal a plain one.
  // Items are compared by position: the same drawables in another order are not equal.
  if (!Other || Other->ClassType() != ClassType() || Other->Count() != Count()) return false;
  for (Integer I = 0; I < Count(); ++I)
    if (!GetItem(I)->Equals(Other->GetItem(I))) return false;
  return true;
}

void TEKODrawableList::LoadFromStream(TStream* Stream) {
  // The old items go before anything is read. If an error comes up later, the list holds only the
  // items loaded up to that point.
  Clear();
  TOXCXMLDocument Document;
  Document.LoadFromStream(Stream);
  const TOXCXMLNode* Root = Document.GetSubNode(0);
  if (!Root) throw EEKODrawableStreamError(SNoRootElement);
  for (const TOXCXMLNode* Element : Root->SubNodes()) {
    const UnicodeString ClassName = Element->Attributes()->GetValue(u"class");
    // A control class is registered too (the view files name them); it must not be made here.
    TOwned<TEKODrawable> Item = TEKODrawable::CreateOfClass(FindClass(ClassName), FSkin);
    // Null covers a name that is not registered as well as a class that is no drawable. Loading
    // stops here instead of skipping the item, which would shift the positions of those after it.
    if (!Item) throw EInvalidArgument(Format(u"Class \"%s\" is not valid class", {ClassName}));
    Item->LoadFromXML(Element, u"v");
    Add(std::move(Item));
  }
}

void TEKODrawableList::SaveToStream(TStream* Stream) const {
  TOXCXMLDocument Document;
  TOXCXMLNode* Root = Document.Add(u"r");
  for (const TEKODrawable* Item : *this) {
    // Each item gets its element and class even when its content is empty and skipped, so count
    // and order survive saving and loading.
    TOXCXMLNode* Element = Root->Add(u"d");
    Element->Attributes()->Add(u"class", Item->ClassName());
    Item->SaveToXML(Element, u"v", true);
  }
  Document.SaveToStream(Stream, TOXCXMLDocumentFormatSettings::Binary());
}
