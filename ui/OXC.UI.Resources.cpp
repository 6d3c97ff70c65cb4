/*
 * Implements values (colours, margins, numbers, fonts, images) that either hold their own data or
 * follow another resource found by ID through the owner. A new ID runs SetID, UpdateLink,
 * ResolveID and SetLink; the follower then listens to its link and reads through it. DoChanged
 * clears the cache before it tells listeners and then the owner, and a follower's ResourceChanged
 * passes the report on down the chain. Creation needs two phases, because defaults are resolved
 * through the owner, and update scopes gather the several changes of one step. Fonts override
 * their link member by member; textures keep an image set of their own just while they have no
 * link.
 */
#include "ui/OXC.UI.Resources.h"

#include <algorithm>
#include <cstdlib>

#include "OXC/Base/OXC.Utils.DPIAware.h"
#include "graphics/OXC.Graphics.Canvas.h"
#include "graphics/OXC.Graphics.Dib.h"
#include "platform/rtl/System.Scope.h"
#include "platform/rtl/System.SysUtils.h"
#include "platform/rtl/System.TypInfo.Register.h"
#include "platform/vcl/Vcl.Graphics.h"
#include "ui/OXC.UI.Application.h"

// =============================================================================================
// Published properties: what the theme tables and the editors read and write.

OXC_PUBLISHED(TOXCResource,
              OXC_PROPERTY(ID, &TOXCResource::ID, &TOXCResource::SetID).Stored(&TOXCResource::IsIDStored))

OXC_PUBLISHED(TOXCResourceColor,
              OXC_PROPERTY(AllowColoration, &TOXCResourceColor::AllowColoration,
                           &TOXCResourceColor::SetAllowColoration)
                  .Default(TOXCBoolean::Default),
              OXC_PROPERTY(Opacity, &TOXCResourceColor::Opacity, &TOXCResourceColor::SetOpacity).Default(255),
              OXC_PROPERTY(Value, &TOXCResourceColor::Value, &TOXCResourceColor::SetValue)
                  .Type(TAlphaColorTypeInfo())
                  .Stored(&TOXCResourceColor::IsValueStored))

// All is never stored: the four sides say it all.
OXC_PUBLISHED(TOXCResourceMargins,
              OXC_PROPERTY(All, &TOXCResourceMargins::All, &TOXCResourceMargins::SetAll).Stored(false),
              OXC_INDEXED_PROPERTY(Left, 0, &TOXCResourceMargins::GetSide, &TOXCResourceMargins::SetSide)
                  .Stored(&TOXCResourceMargins::IsValueStored),
              OXC_INDEXED_PROPERTY(Top, 1, &TOXCResourceMargins::GetSide, &TOXCResourceMargins::SetSide)
                  .Stored(&TOXCResourceMargins::IsValueStored),
              OXC_INDEXED_PROPERTY(Right, 2, &TOXCResourceMargins::GetSide, &TOXCResourceMargins::SetSide)
                  .Stored(&TOXCResourceMargins::IsValueStored),
              OXC_INDEXED_PROPERTY(Bottom, 3, &TOXCResourceMargins::GetSide, &TOXCResourceMargins::SetSide)
                  .Stored(&TOXCResourceMargins::IsValueStored))

OXC_PUBLISHED(TOXCResourceInteger,
              OXC_PROPERTY(Value, &TOXCResourceInteger::Value, &TOXCResourceInteger::SetValue)
                  .Stored(&TOXCResourceInteger::IsValueStored))

// Size is Height seen in points; only Height is stored.
OXC_PUBLISHED(TOXCResourceFont,
              OXC_PROPERTY(AllowColoration, &TOXCResourceFont::AllowColoration,
                           &TOXCResourceFont::SetAllowColoration)
                  .Stored(false),
              OXC_PROPERTY(Color, &TOXCResourceFont::Color, &TOXCResourceFont::SetColor)
                  .Type(TAlphaColorTypeInfo())
                  .Stored(&TOXCResourceFont::IsColorStored),
              OXC_PROPERTY(ColorID, &TOXCResourceFont::ColorID, &TOXCResourceFont::SetColorID)
                  .Stored(&TOXCResourceFont::IsColorIDStored),
              OXC_PROPERTY(Size, &TOXCResourceFont::Size, &TOXCResourceFont::SetSize).Stored(false),
              OXC_PROPERTY(Height, &TOXCResourceFont::Height, &TOXCResourceFont::SetHeight)
                  .Stored(&TOXCResourceFont::IsHeightStored),
              OXC_PROPERTY(Name, &TOXCResourceFont::Name, &TOXCResourceFont::SetName)
                  .Stored(&TOXCResourceFont::IsNameStored),
              OXC_PROPERTY(Quality, &TOXCResourceFont::Quality, &TOXCResourceFont::SetQuality)
                  .Stored(&TOXCResourceFont::IsQualityStored),
              OXC_PROPERTY(Style, &TOXCResourceFont::Style, &TOXCResourceFont::SetStyle)
                  .Stored(&TOXCResourceFont::IsStyleStored),
              OXC_PROPERTY(AssignedValues, &TOXCResourceFont::AssignedValues,
                           &TOXCResourceFont::SetAssignedValues)
                  .Stored(false))

// Overriden follows from the ID and is not stored; the image itself is the "Data" stream.
OXC_PUBLISHED(TOXCResourceTexture,
              OXC_PROPERTY(Overriden, &TOXCResourceTexture::Overriden, &TOXCResourceTexture::SetOverriden)
                  .Stored(false),
              OXC_PROPERTY(AllowColoration, &TOXCResourceTexture::AllowColoration,
                           &TOXCResourceTexture::SetAllowColoration)
                  .Default(TOXCBoolean::Default),
              OXC_PROPERTY(Scalable, &TOXCResourceTexture::Scalable, &TOXCResourceTexture::SetScalable)
                  .Default(TOXCBoolean::Default))

OXC_PUBLISHED(TOXCGlyph,
              OXC_PROPERTY(FrameIndex, &TOXCGlyph::FrameIndex, &TOXCGlyph::SetFrameIndex).Default(0))

// =============================================================================================
// TOXCResource

TOXCResource::~TOXCResource() = default;

// Answers null, not an exception, for a missing class, one without a factory or one outside this
// hierarchy, so callers have to check the result. A new object is handed over with its defaults
// already set.
TOXCResource* TOXCResource::CreateOfClass(TClass AClass, TObject* AOwner) {
  if (!AClass || !AClass->Factory || !AClass->InheritsFrom(TOXCResource::StaticClass())) return nullptr;
  // The factory only constructs; the owner must be in place before the second phase runs.
  TObject* Obj = AClass->Factory();
  // The factory gives a plain TObject. One that turns out to be no resource is deleted here,
  // before it has an owner or a second phase.
  auto* Resource = dynamic_cast<TOXCResource*>(Obj);
  if (!Resource) {
    delete Obj;
    return nullptr;
  }
  Resource->FOwner = AOwner;
  ox_detail::CompleteCreation(Resource);
  return Resource;
}

// Order counts: the owner's interfaces are fetched before Initialize, because Reset sets the ID
// and ResolveID then asks FOwnerProvider. Registering with the owner comes last, when the resource
// is ready to answer notifications.
void TOXCResource::AfterConstruction() {
  inherited::AfterConstruction();
  // The owner never changes: its answers are asked for once.
  FOwnerProvider = Supports<IOXCResourceProvider>(FOwner);
  FOwnerListener = Supports<IOXCResourceChangeListener>(FOwner);
  BeginUpdate();
  {
    // The defaults are no change anybody hears of, however they end.
    TScopeExit Cancel([this] { CancelUpdate(); });
    // Written straight to the field, so TargetDPIChanged does not run on a half-built object. It
    // has to precede Initialize, where a texture already picks its image for the target DPI.
    FTargetDPI = 96;
    Initialize();
    // SetID returns early when the ID already equals the default, so the link is resolved here
    // whatever Reset did.
    UpdateLink();
  }
  if (auto* Notifier = Supports<IOXCResourceChangeNotifier>(FOwner)) Notifier->AddListener(this);
}

// Leaves the owner first, so that no report from there arrives any more, then lets the followers
// drop this resource while it can still be compared by pointer. Its own link is left last.
void TOXCResource::BeforeDestruction() {
  inherited::BeforeDestruction();
  if (auto* Notifier = Supports<IOXCResourceChangeNotifier>(FOwner)) Notifier->RemoveListener(this);
  if (FListeners) {
    for (IOXCObjectRemoveNotify* Listener : FListeners->GetEnumerator<IOXCObjectRemoveNotify>())
      Listener->Removing(this);
  }
  // The link lives on and would keep a dangling listener. FLink is cleared directly instead of
  // through SetLink, so a dying resource reports no change.
  if (FLink) {
    FLink->RemoveListener(this);
    FLink = nullptr;
  }
}

// A new ID is not reported by itself: a change goes out through SetLink if the ID resolves to
// another link. Going from one unknown ID to another therefore stays silent.
void TOXCResource::SetID(const UnicodeString& Value) {
  if (Value == FID) return;
  FID = Value;
  UpdateLink();
}

// A resource still at its default moves along with it, one with an ID of its own stays. With ID
// and default both "A", a new default "B" makes the ID "B"; with ID "X" the ID remains "X".
void TOXCResource::SetDefaultID(const UnicodeString& Value) {
  if (Value == FDefaultID) return;
  // Has to be asked before FDefaultID is overwritten, or the comparison would be with the new
  // default.
  const Boolean Follows = FID == FDefaultID;
  FDefaultID = Value;
  if (Follows) SetID(Value);
}

// The value is clamped before the comparison, so two requests beyond the same limit count as one
// value and TargetDPIChanged runs once.
void TOXCResource::SetTargetDPI(Integer Value) {
  Value = std::clamp(Value, MinTargetDPI, MaxTargetDPI);
  if (Value == FTargetDPI) return;
  FTargetDPI = Value;
  TargetDPIChanged();
}

// The cache is dropped even if the link turns out to be the same, since SetLink then returns
// without touching anything.
void TOXCResource::UpdateLink() {
  ClearCache();
  SetLink(ResolveID());
}

// Answers null when there is no ID, no provider or no usable hit; the ID itself is kept, so a
// later call can still succeed. A dying resource resolves nothing, which keeps it from gaining a
// new link during destruction.
TOXCResource* TOXCResource::ResolveID() {
  if (FID.empty() || IsDestroying()) return nullptr;
  if (!FOwnerProvider) return nullptr;
  TOXCResource* Found = FOwnerProvider->GetResource(FID, GetResourceClass(), this);
  // A provider may answer this resource itself, one that is being destroyed or one of another
  // kind. The class test matters because followers cast their link to their own class without
  // checking again.
  if (!Found || Found == this || Found->IsDestroying() || !Found->InheritsFrom(GetResourceClass()))
    return nullptr;
  // Links form no circle: the resource that would close one stays without a link. The chain
  // above Found is itself free of circles, so the walk ends.
  for (TOXCResource* R = Found; R; R = R->FLink)
    if (R == this) return nullptr;
  return Found;
}

// The listener moves from the old link to the new one, and LinkChanged runs after FLink is set
// because overrides look at the new link. The scope keeps the steps together as one update.
void TOXCResource::SetLink(TOXCResource* Value) {
  if (Value == FLink) return;
  TUpdateScope Update(*this);
  if (FLink) FLink->RemoveListener(this);
  FLink = Value;
  if (FLink) FLink->AddListener(this);
  LinkChanged();
}

void TOXCResource::LinkChanged() {
  Changed(ChangeValue);
}

// Goes back to the default ID and, through SetID, to the link behind it. Descendants put their own
// fields back before calling this.
void TOXCResource::Reset() {
  SetID(FDefaultID);
}

// The virtual Reset writes fields of descendants directly, without clearing what was computed from
// them, so the cache is cleared once afterwards.
void TOXCResource::Initialize() {
  TUpdateScope Update(*this);
  Reset();
  ClearCache();
}

// The copy has no owner and so no provider: it takes over the ID of a linked resource but stays
// without the link. The caller owns the result, which is empty if the class cannot be created.
TOwned<TOXCResource> TOXCResource::Clone() {
  TOwned<TOXCResource> Result(CreateOfClass(ClassType(), nullptr));
  if (Result) Result->Assign(this);
  return Result;
}

void TOXCResource::DrawPreview(TCanvas* Canvas, const TRect& Rect) {
  Canvas->Brush()->SetStyle(bsClear);
  TRect R = Rect;
  R.Left += 2;
  R.Right -= 2;
  oxTextDraw(Canvas, ToString(), R, taLeftJustify, taVerticalCenter, true, false, false);
}

// Cuts the prefix where it occurs: TOXCResourceColor gives "Color", while TOXCGlyph does not
// contain it and stays whole.
UnicodeString TOXCResource::GetTypeName() const {
  UnicodeString Name = ClassName();
  const UnicodeString Prefix = u"TOXCResource";
  if (const auto At = Name.find(Prefix); At != UnicodeString::npos) Name.erase(At, Prefix.size());
  return Name;
}

// The ID is added to a description, not shown alone: margins give "4,4,4,4 - " and the ID, while
// an empty description gives an empty text even when an ID is set.
UnicodeString TOXCResource::ToString() const {
  UnicodeString Result = GetDescription();
  if (!Result.empty() && !FID.empty()) Result += u" - " + FID;
  return Result;
}

// The list is made with the first listener, so resources nobody follows go without one. Listeners
// are plain pointers and have to leave before they are destroyed.
void TOXCResource::AddListener(IOXCResourceChangeListener* Listener) {
  if (!FListeners) FListeners = MakeOwned<TOXCResourceListenerList>();
  FListeners->Add(Listener);
}

void TOXCResource::RemoveListener(IOXCResourceChangeListener* Listener) {
  TOXCListenerList::RemoveFrom(FListeners.get(), Listener);
}

// A null Resource means that the IDs may now lead elsewhere, so the link is looked up again.
// Reports about resources other than the link are ignored.
void TOXCResource::ResourceChanged(TObject* Sender, TOXCResource* Resource) {
  (void)Sender;
  if (!Resource) {
    UpdateLink();
  } else if (Resource == FLink) {
    // At once, not when the report goes out: an update batch may hold the report back.
    ClearCache();
    Changed(ChangeValue);
  }
}

// Tells a follower that its link is being destroyed.
void TOXCResource::Removing(TObject* AObject) {
  if (AObject != FLink || !FLink) return;
  // The dying link is forgotten first, so that resolving again can never answer it. Its listener
  // list goes with it: leaving it one by one would cost each of its many followers a shift of
  // the whole list.
  TUpdateScope Update(*this);
  FLink = nullptr;
  LinkChanged();
  // The ID is still set and the provider may have a replacement for it. If so, the follower links
  // to that one within the same update; if not, it stays unlinked.
  UpdateLink();
}

// Resources of an unrelated kind are ignored without an error, whereas sources that are no
// resources go to the inherited method.
void TOXCResource::DoAssign(TPersistent* Source) {
  auto* Other = dynamic_cast<TOXCResource*>(Source);
  if (!Other) {
    inherited::DoAssign(Source);
    return;
  }
  if (!Other->InheritsFrom(GetResourceClass())) return;
  SetID(Other->ID());
  // Asked after SetID: with an ID the value comes from the link, so the source's own value is
  // wanted just when the ID is empty.
  DoAssignCore(Other, FID.empty());
}

// The cache goes first, because listeners read the value while they are being told. The owner
// hears after the listeners, when followers have had their turn.
void TOXCResource::DoChanged(TOXCChanges Changes) {
  (void)Changes;
  ClearCache();
  NotifyListeners();
  if (FOwnerListener) FOwnerListener->ResourceChanged(this, this);
}

void TOXCResource::NotifyListeners() {
  if (!FListeners || FListeners->Count() == 0) return;
  for (IOXCResourceChangeListener* Listener : FListeners->GetEnumerator<IOXCResourceChangeListener>())
    Listener->ResourceChanged(this, this);
}

// =============================================================================================
// TOXCResourceColor

void TOXCResourceColor::InitializeDefaults(const UnicodeString& AID, Boolean AAlphaSupported) {
  // Starts the colour at the empty value. The alpha flag is written after the base call and lasts
  // until Initialize sets it to true again.
  TOXCResourceSimple::InitializeDefaults(AID, GetEmptyValue());
  FAlphaSupported = AAlphaSupported;
}

// Takes a colour without an alpha channel and converts it, hence no alpha support.
void TOXCResourceColor::InitializeDefaultsEx(const UnicodeString& AID, TColor AColor) {
  TOXCResourceSimple::InitializeDefaults(AID, oxAlphaColorFromColor(AColor));
  FAlphaSupported = false;
}

// Computes in a fixed order: own or linked value, then opacity, then tint. Whatever goes into the
// result has to clear the cache when it changes, as the setters below do, or the old colour would
// keep being answered.
TAlphaColor TOXCResourceColor::GetValue() const {
  if (FCacheValid) return FCache;
  TAlphaColor Result = TOXCResourceSimple::GetValue();
  if (FOpacity < 255) {
    // The default colour is a marker, so its top byte is no real alpha; it counts as fully opaque
    // before the opacity is applied.
    const Byte Alpha = Result == oxAlphaColorDefault ? 255 : static_cast<Byte>(Result >> 24);
    Result = (Result & 0x00FFFFFFu) | (Cardinal(TOXCColors::Mul(Alpha, FOpacity)) << 24);
  }
  // Only the resource that stores the value tints it, so a chain of links tints once.
  if (FColorSchema.IsAssigned() && IsValueStored() && EffectiveAllowColoration())
    Result = oxApplyColorSchemaToColor(Result, FColorSchema);
  FCache = Result;
  FCacheValid = true;
  return Result;
}

void TOXCResourceColor::SetAllowColoration(TOXCBoolean Value) {
  if (Value == FAllowColoration) return;
  FAllowColoration = Value;
  ClearCache();
  Changed(ChangeValue);
}

// Default asks the link in turn, down the chain; the first True or False decides, and a chain of
// Defaults ends in true.
Boolean TOXCResourceColor::EffectiveAllowColoration() const {
  switch (FAllowColoration) {
    case TOXCBoolean::True:
      return true;
    case TOXCBoolean::False:
      return false;
    default:
      return Link() ? static_cast<TOXCResourceColor*>(Link())->EffectiveAllowColoration() : true;
  }
}

void TOXCResourceColor::SetOpacity(Byte Value) {
  if (Value == FOpacity) return;
  FOpacity = Value;
  ClearCache();
  Changed(ChangeValue);
}

// The schema is remembered even when this resource follows a link, as it may hold a value later. A
// report goes out just for a stored value, since GetValue does not tint a linked one here.
void TOXCResourceColor::ApplyColorSchema(const TOXCColorSchema& Schema) {
  if (Schema == FColorSchema) return;
  FColorSchema = Schema;
  ClearCache();
  if (IsValueStored()) Changed(ChangeFrame);
}

// The colour schema is left out of the comparison: two colours that differ in tint alone count as
// equal.
Boolean TOXCResourceColor::IsEqual(TOXCResource* Other) const {
  auto* O = dynamic_cast<TOXCResourceColor*>(Other);
  return O && TOXCResourceSimple::IsEqual(Other) && O->FOpacity == FOpacity &&
         O->FAllowColoration == FAllowColoration;
}

// Writes the fields without reporting; Initialize clears the cache afterwards. The colour schema
// is not touched, so a reset colour is still tinted by the current one.
void TOXCResourceColor::Reset() {
  FAllowColoration = TOXCBoolean::Default;
  FOpacity = 255;
  TOXCResourceSimple::Reset();
}

void TOXCResourceColor::Initialize() {
  TOXCResourceSimple::Initialize();
  FAlphaSupported = true;
}

UnicodeString TOXCResourceColor::GetDescription() const {
  // The colour and its opacity each as it is set, not the opacity mixed into the colour.
  UnicodeString Result = oxAlphaColorToText(TOXCResourceSimple::GetValue());
  // The opacity byte is shown as a percentage: 128 gives 100 * 128 / 255, written " (50%)". Full
  // opacity adds nothing.
  if (FOpacity < 255) Result += Format(u" (%d%%)", {oxMulDiv(100, FOpacity, 255)});
  return Result;
}

// The swatch is a square as wide as the rectangle is high, and the text gets what is left to its
// right.
void TOXCResourceColor::DrawPreview(TCanvas* Canvas, const TRect& Rect) {
  TRect Swatch = Rect;
  Swatch.Right = Swatch.Left + Rect.Height();
  oxDrawColorSwatch(Canvas, Swatch, GetValue());
  TRect Text = Rect;
  Text.Left = Swatch.Right;
  TOXCResource::DrawPreview(Canvas, Text);
}

void TOXCResourceColor::DoAssignCore(TOXCResource* Source, Boolean AssignValue) {
  if (auto* S = dynamic_cast<TOXCResourceColor*>(Source)) {
    // These settings are copied whatever AssignValue says, because a linked colour applies its own
    // opacity to the link's value.
    if (S->FAllowColoration != FAllowColoration || S->FOpacity != FOpacity ||
        S->FColorSchema != FColorSchema) {
      FAllowColoration = S->FAllowColoration;
      FOpacity = S->FOpacity;
      FColorSchema = S->FColorSchema;
      ClearCache();
      Changed(ChangeValue);
    }
  }
  TOXCResourceSimple::DoAssignCore(Source, AssignValue);
}

// =============================================================================================
// TOXCResourceMargins

namespace {
// Answers a reference into the caller's rectangle, so it must not outlive R. The indexes match the
// published sides, 0 to 3 for left, top, right and bottom; other numbers end up at the bottom.
Integer& RectSide(TRect& R, Integer Index) {
  switch (Index) {
    case 0:
      return R.Left;
    case 1:
      return R.Top;
    case 2:
      return R.Right;
    default:
      return R.Bottom;
  }
}
}  // namespace

Integer TOXCResourceMargins::GetSide(Integer Index) const {
  TRect R = GetValue();
  return RectSide(R, Index);
}

// Changes one side and takes the other three from the value in force, which may come from a link.
// Negative input becomes 0: side 1 set to -3 on 4,4,4,4 gives 4,0,4,4.
void TOXCResourceMargins::SetSide(Integer Index, Integer Value) {
  Value = std::max(Value, 0);
  TRect R = GetValue();
  if (RectSide(R, Index) == Value) return;
  RectSide(R, Index) = Value;
  SetValue(R);
}

// 0 has two meanings: four sides of 0, or sides that differ. 2,2,2,2 gives 2, but 2,2,2,3 gives 0,
// so the result alone cannot restore the margins.
Integer TOXCResourceMargins::All() const {
  const TRect R = GetValue();
  return R.Left == R.Top && R.Left == R.Right && R.Left == R.Bottom ? R.Left : 0;
}

void TOXCResourceMargins::SetAll(Integer Value) {
  Value = std::max(Value, 0);
  SetValue(oxRectAll(Value));
}

UnicodeString TOXCResourceMargins::GetDescription() const {
  const TRect R = GetValue();
  return Format(u"%d,%d,%d,%d", {R.Left, R.Top, R.Right, R.Bottom});
}

// =============================================================================================
// TOXCResourceInteger

UnicodeString TOXCResourceInteger::GetDescription() const {
  return IntToStr(GetValue());
}

// =============================================================================================
// TOXCResourceFont

TOXCResourceFont::~TOXCResourceFont() = default;

// The colour asks its owner, this font, for an interface as it goes, so it is released while the
// font is still whole. From here on FColor is null, which the readers below check for.
void TOXCResourceFont::BeforeDestruction() {
  TOXCResource::BeforeDestruction();
  FColor.reset();
}

// Font heights are kept for 96 DPI, so the application font's height is scaled back from the
// system DPI: -15 at 120 DPI becomes -12.
Integer TOXCResourceFont::DefaultFontHeight() {
  const Integer SystemDpi = oxGetSystemDpi();
  TFont* Default = TOXCApplication::GetDefaultFont();
  const Integer Height = Default ? Default->Height() : oxMulDiv(TFont::DefaultHeight, SystemDpi, 96);
  return SystemDpi > 0 ? oxMulDiv(Height, 96, SystemDpi) : Height;
}

void TOXCResourceFont::SetAssignedValues(TOXCResourceFontAssignedValues Value) {
  if (Value == FAssignedValues) return;
  TUpdateScope Update(*this);
  // A dropped colour is put back to its defaults, or its old value would return with the flag. The
  // other members keep their fields, so setting such a flag again brings the old value back.
  const Boolean ColorDropped = FAssignedValues.Contains(rfavColor) && !Value.Contains(rfavColor);
  FAssignedValues = Value;
  if (ColorDropped && FColor) FColor->Initialize();
  ClearCache();
  Changed(ChangeValue);
}

// The member is marked as assigned even if the visible value stays the same, because it no longer
// follows the link from then on. Setting -12 over a linked -12 reports nothing, yet a later change
// of the link's height no longer shows.
void TOXCResourceFont::ValueSet(TOXCResourceFontAssignedValue Member, Boolean ValueChanged) {
  FAssignedValues.Include(Member);
  if (ValueChanged) {
    ClearCache();
    Changed(ChangeValue);
  }
}

Boolean TOXCResourceFont::AllowColoration() const {
  return FColor ? FColor->EffectiveAllowColoration() : true;
}

void TOXCResourceFont::SetAllowColoration(Boolean Value) {
  if (FColor) FColor->SetAllowColoration(oxBoolToOXCBoolean(Value));
}

// The lookup order of the members that follow too: the font's own assigned value, then the link's
// answer, which may come from further up the chain, then the default.
TAlphaColor TOXCResourceFont::Color() const {
  if (FAssignedValues.Contains(rfavColor) && FColor) return FColor->GetValue();
  if (Link()) return FontLink()->Color();
  return oxAlphaColorDefault;
}

void TOXCResourceFont::SetColor(TAlphaColor Value) {
  TUpdateScope Update(*this);
  const TAlphaColor Old = Color();
  // Marked before FColor changes, as the colour's report comes back through ResourceChanged, which
  // may take the mark away again. FColor has to exist, so Initialize must have run.
  FAssignedValues.Include(rfavColor);
  FColor->SetValue(Value);
  if (Color() != Old) Changed(ChangeValue);
}

UnicodeString TOXCResourceFont::ColorID() const {
  if (FAssignedValues.Contains(rfavColor) && FColor) return FColor->ID();
  if (Link()) return FontLink()->ColorID();
  return {};
}

// Works like SetColor, but makes the colour follow another resource. A report is made when the
// visible ID differs, even if both IDs stand for the same colour.
void TOXCResourceFont::SetColorID(const UnicodeString& Value) {
  TUpdateScope Update(*this);
  const UnicodeString Old = ColorID();
  FAssignedValues.Include(rfavColor);
  FColor->SetID(Value);
  if (ColorID() != Old) Changed(ChangeValue);
}

Integer TOXCResourceFont::Height() const {
  if (FAssignedValues.Contains(rfavHeight)) return FHeight;
  if (Link()) return FontLink()->Height();
  return DefaultFontHeight();
}

void TOXCResourceFont::SetHeight(Integer Value) {
  TUpdateScope Update(*this);
  // Compared with the height in force, linked or default, and so before FHeight is overwritten.
  // SetName, SetQuality and SetStyle keep to the same order.
  const Boolean Differs = Value != Height();
  FHeight = Value;
  ValueSet(rfavHeight, Differs);
}

UnicodeString TOXCResourceFont::Name() const {
  if (FAssignedValues.Contains(rfavName)) return FName;
  if (Link()) return FontLink()->Name();
  TFont* Default = TOXCApplication::GetDefaultFont();
  return Default ? Default->Name() : DefaultFontName();
}

void TOXCResourceFont::SetName(const UnicodeString& Value) {
  TUpdateScope Update(*this);
  const Boolean Differs = Value != Name();
  FName = Value;
  ValueSet(rfavName, Differs);
}

TFontQuality TOXCResourceFont::Quality() const {
  if (FAssignedValues.Contains(rfavQuality)) return FQuality;
  if (Link()) return FontLink()->Quality();
  TFont* Default = TOXCApplication::GetDefaultFont();
  return Default ? Default->Quality() : fqDefault;
}

void TOXCResourceFont::SetQuality(TFontQuality Value) {
  TUpdateScope Update(*this);
  const Boolean Differs = Value != Quality();
  FQuality = Value;
  ValueSet(rfavQuality, Differs);
}

TFontStyles TOXCResourceFont::Style() const {
  if (FAssignedValues.Contains(rfavStyle)) return FStyle;
  if (Link()) return FontLink()->Style();
  TFont* Default = TOXCApplication::GetDefaultFont();
  return Default ? Default->Style() : TFontStyles{};
}

void TOXCResourceFont::SetStyle(TFontStyles Value) {
  TUpdateScope Update(*this);
  const Boolean Differs = Value != Style();
  FStyle = Value;
  ValueSet(rfavStyle, Differs);
}

// Builds the platform font on first use and keeps it until ClearCache. The resource owns it, so
// callers should not hold the pointer across changes; AssignToFont gives a copy.
TFont* TOXCResourceFont::Font() const {
  if (!FFont) {
    FFont = MakeOwned<TFont>();
    FFont->SetName(Name());
    FFont->SetQuality(Quality());
    FFont->SetStyle(Style());
    // The height is scaled from 96 to the target DPI: -12 at 144 DPI becomes -18.
    FFont->SetHeight(oxMulDiv(Height(), TargetDPI(), 96));
    FFont->SetPixelsPerInch(TargetDPI());
    const TAlphaColor C = Color();
    if (C != oxAlphaColorDefault) FFont->SetColor(oxAlphaColorToColor(C));
  }
  return FFont.get();
}

void TOXCResourceFont::AssignToFont(TFont* Target) const {
  if (!Target) return;
  Target->Assign(Font());
  const TAlphaColor C = Color();
  if (C != oxAlphaColorDefault) Target->SetColor(oxAlphaColorToColor(C));
}

// Color and ColorID exclude each other in storage: a colour with a stored ID is written by its ID,
// otherwise by its value.
Boolean TOXCResourceFont::IsColorStored() const {
  return FAssignedValues.Contains(rfavColor) && FColor && !FColor->IsIDStored();
}

Boolean TOXCResourceFont::IsColorIDStored() const {
  return FAssignedValues.Contains(rfavColor) && FColor && FColor->IsIDStored();
}

void TOXCResourceFont::ClearCache() {
  FFont.reset();
}

void TOXCResourceFont::Reset() {
  FAssignedValues = {};
  FHeight = 0;
  FName.clear();
  FQuality = fqDefault;
  FStyle = {};
  if (FColor) FColor->Initialize();
  TOXCResource::Reset();
}

void TOXCResourceFont::Initialize() {
  // Made before the base call, because Reset initializes the colour too. The colour looks up IDs
  // through this font, so the font's owner provider has to be known by now.
  if (!FColor) FColor.reset(CreateObject<TOXCResourceColor>(this));
  TOXCResource::Initialize();
}

Boolean TOXCResourceFont::IsValueStored() const {
  return IsHeightStored() || IsStyleStored() || IsNameStored() || IsColorStored() || IsColorIDStored();
}

// Compares the values in force, not where they come from: a font with its own height equals one
// that gets the same height from its link. The colour IDs have to agree as well as the colours.
Boolean TOXCResourceFont::IsEqual(TOXCResource* Other) const {
  auto* O = dynamic_cast<TOXCResourceFont*>(Other);
  return O && O->Height() == Height() && O->Name() == Name() && O->Style() == Style() &&
         O->Quality() == Quality() && O->Color() == Color() && O->ColorID() == ColorID();
}

UnicodeString TOXCResourceFont::GetDescription() const {
  return Format(u"%s, %dpt", {Name(), std::abs(Size())});
}

void TOXCResourceFont::ResourceChanged(TObject* Sender, TOXCResource* Resource) {
  if (!Resource) {
    TOXCResource::ResourceChanged(Sender, Resource);
    // The inner colour finds its link through this font, so when IDs may lead elsewhere it has to
    // resolve its own again.
    if (FColor) FColor->UpdateLink();
    return;
  }
  if (FColor && Resource == FColor.get()) {
    TUpdateScope Update(*this);
    // A colour back at its default no longer overrides anything, so the member is released and the
    // link's colour shows again.
    if (FColor->IsDefault()) FAssignedValues.Exclude(rfavColor);
    ClearCache();
    Changed(ChangeValue);
    return;
  }
  TOXCResource::ResourceChanged(Sender, Resource);
}

// Nothing is reported here: the colour's own report comes back through ResourceChanged, which
// clears the cached font.
void TOXCResourceFont::ApplyColorSchema(const TOXCColorSchema& Schema) {
  if (FColor) FColor->ApplyColorSchema(Schema);
}

// Serves the inner colour, whose owner is this font: the question goes on to the font's own
// provider, with the colour still named as the sender.
TOXCResource* TOXCResourceFont::GetResource(const UnicodeString& ID, TClass ResourceClass,
                                            TOXCResource* Sender) {
  IOXCResourceProvider* Provider = OwnerProvider();
  return Provider ? Provider->GetResource(ID, ResourceClass, Sender) : nullptr;
}

void TOXCResourceFont::DoAssignCore(TOXCResource* Source, Boolean AssignValue) {
  (void)AssignValue;
  auto* S = dynamic_cast<TOXCResourceFont*>(Source);
  if (!S) return;
  // The raw fields and marks are copied, not the values in force, and regardless of AssignValue,
  // as a linked font can still override single members. Unassigned members go on following this
  // font's own link.
  FAssignedValues = S->FAssignedValues;
  FHeight = S->FHeight;
  FName = S->FName;
  FQuality = S->FQuality;
  FStyle = S->FStyle;
  if (FColor && S->FColor) FColor->Assign(S->FColor.get());
  ClearCache();
  Changed(ChangeValue);
}

void TOXCResourceFont::DoAssign(TPersistent* Source) {
  auto* Platform = dynamic_cast<TFont*>(Source);
  if (!Platform) {
    TOXCResource::DoAssign(Source);
    return;
  }
  // Each setter marks its member as assigned, so a font taken from a platform font stops following
  // its link in these members.
  SetColor(oxAlphaColorFromColor(Platform->Color()));
  SetHeight(Platform->Height());
  SetStyle(Platform->Style());
  SetQuality(Platform->Quality());
  SetName(Platform->Name());
}

void TOXCResourceFont::AssignTo(TPersistent* Dest) {
  if (auto* Platform = dynamic_cast<TFont*>(Dest)) {
    AssignToFont(Platform);
    return;
  }
  TOXCResource::AssignTo(Dest);
}

// =============================================================================================
// TOXCResourceTexture

TOXCResourceTexture::~TOXCResourceTexture() {
  // Releases an image still held if BeforeDestruction has not done so.
  if (FImage) oxReplaceImageSetItem(FImage, nullptr);
}

void TOXCResourceTexture::BeforeDestruction() {
  TOXCResource::BeforeDestruction();
  oxReplaceImageSetItem(FImage, nullptr);
  FImageSet.reset();
}

// Overriding means an empty ID, which cuts the link and lets the texture hold its own images.
// False returns to the default ID and so to the image behind it.
void TOXCResourceTexture::SetOverriden(Boolean Value) {
  SetID(Value ? UnicodeString() : DefaultID());
}

void TOXCResourceTexture::SetAllowColoration(TOXCBoolean Value) {
  if (Value == FAllowColoration) return;
  FAllowColoration = Value;
  UpdateImage();
}

void TOXCResourceTexture::SetScalable(TOXCBoolean Value) {
  if (Value == FScalable) return;
  TUpdateScope Update(*this);
  const Integer OldDPI = FImageDPI;
  FScalable = Value;
  UpdateImage();
  // Scaling can change the frame size while the image stays the same. UpdateImage reports just a
  // replaced image, so a new FImageDPI is reported here.
  if (FImageDPI != OldDPI) Changed(ChangeValue);
}

Boolean TOXCResourceTexture::EffectivelyScalable() const {
  switch (FScalable) {
    case TOXCBoolean::True:
      return true;
    case TOXCBoolean::False:
      return false;
    default:
      return Link() ? TextureLink()->EffectivelyScalable() : true;
  }
}

// Follows the links to the texture that holds the images, and that texture's schema does the
// tinting. A setting given by the caller goes before this texture's own, which fills in where the
// caller passes Default.
TOXCSkinImageSetItem* TOXCResourceTexture::GetImage(Integer DPI, TOXCBoolean AAllowColoration) {
  if (Link()) {
    return TextureLink()->GetImage(
        DPI, AAllowColoration != TOXCBoolean::Default ? AAllowColoration : FAllowColoration);
  }
  if (!FImageSet) return nullptr;
  Boolean Tint;
  if (AAllowColoration == TOXCBoolean::Default) {
    // With no wish given, the 96 DPI image decides whether to tint; if there is none, tinting is
    // on.
    TOXCSkinImageSetItem* Base = FImageSet->Get(96);
    Tint = !Base || Base->AllowColoration();
  } else {
    Tint = AAllowColoration == TOXCBoolean::True;
  }
  return Tint ? FImageSet->GetTinted(DPI, FColorSchema) : FImageSet->Get(DPI);
}

Byte TOXCResourceTexture::GetFrameByte() const {
  return FImage ? FImage->FrameByte() : 0;
}

Integer TOXCResourceTexture::FrameCount() const {
  return FImage ? FImage->FrameCount() : 0;
}

// The frame's width in pixels, scaled by the factor UpdateImage left in FImageDPI: 16 at 144 gives
// 24, at 96 it stays 16. Without an image it is 0.
Integer TOXCResourceTexture::FrameWidth() const {
  return FImage ? oxMulDiv(FImage->FrameWidth(), FImageDPI, 96) : 0;
}

Integer TOXCResourceTexture::FrameHeight() const {
  return FImage ? oxMulDiv(FImage->FrameHeight(), FImageDPI, 96) : 0;
}

// A linked texture's image belongs to the link, so just a texture with an empty ID and its own set
// writes "Data".
Boolean TOXCResourceTexture::IsDataStored() const {
  return Overriden() && ID().empty() && FImageSet;
}

void TOXCResourceTexture::ReadData(TStream* Stream) {
  TUpdateScope Update(*this);
  // Reading data makes the texture independent of its link. The set is then asked for explicitly,
  // since an ID that was empty already makes SetID return before a set could be created.
  SetOverriden(true);
  UpdateImageSet();
  if (FImageSet) FImageSet->LoadFromStream(Stream);
}

void TOXCResourceTexture::WriteData(TStream* Stream) {
  if (FImageSet) FImageSet->SaveToStream(Stream);
}

// The same definition serves reading and writing. The name "Data" is part of the table format, so
// renaming it would leave existing tables unreadable.
void TOXCResourceTexture::DefineProperties(TFiler* Filer) {
  inherited::DefineProperties(Filer);
  Filer->DefineBinaryProperty(
      u"Data", [this](TStream* Stream) { ReadData(Stream); }, [this](TStream* Stream) { WriteData(Stream); },
      IsDataStored());
}

void TOXCResourceTexture::Draw(TCanvas* Canvas, const TRect& Rect, Integer FrameIndex, Boolean Enabled,
                               Byte Alpha) {
  if (FImage) FImage->DrawWithState(Canvas, Rect, Alpha, Enabled, FrameIndex);
}

// Draws as if the sides missing from Sides lay outside Rect: the picture is enlarged there by its
// margin and clipped back to Rect, so those borders vanish and the rest keeps its proportions.
void TOXCResourceTexture::DrawClipped(TCanvas* Canvas, const TRect& Rect, Integer FrameIndex,
                                      TOXCBorders Sides, Byte Alpha) {
  if (!FImage) return;
  if (Sides == TOXCBorders{mLeft, mTop, mRight, mBottom}) {
    Draw(Canvas, Rect, FrameIndex, true, Alpha);
    return;
  }
  const TRect& M = FImage->Margins();
  if (M.Left == 0 && M.Top == 0 && M.Right == 0 && M.Bottom == 0) {
    Draw(Canvas, Rect, FrameIndex, true, Alpha);
    return;
  }
  TRect Grown = Rect;
  // Margins are in image pixels and need the frame's scaling. A left margin of 4 at FImageDPI 144
  // moves the edge out by 6, so a Rect starting at 10 is drawn from 4.
  if (!Sides.Contains(mLeft)) Grown.Left -= oxMulDiv(M.Left, FImageDPI, 96);
  if (!Sides.Contains(mTop)) Grown.Top -= oxMulDiv(M.Top, FImageDPI, 96);
  if (!Sides.Contains(mRight)) Grown.Right += oxMulDiv(M.Right, FImageDPI, 96);
  if (!Sides.Contains(mBottom)) Grown.Bottom += oxMulDiv(M.Bottom, FImageDPI, 96);
  HRGN Saved = nullptr;
  if (!oxCanvasIntersectClip(Canvas, Rect, Saved)) return;
  // The caller's clipping is put back however the drawing ends.
  TScopeExit Restore([&] { oxCanvasRestoreClip(Canvas, Saved); });
  Draw(Canvas, Grown, FrameIndex, true, Alpha);
}

// The frame is first drawn opaque at its own size and then blended once as a whole, so overlapping
// parts do not add up their transparency. The early return keeps a bitmap without area from being
// made.
void TOXCResourceTexture::DrawBlended(TCanvas* Canvas, const TRect& Rect, Integer FrameIndex, Byte Alpha,
                                      Boolean Smooth) {
  if (!FImage || FrameWidth() <= 0 || FrameHeight() <= 0) return;
  auto Dib = MakeOwned<TOXCDib>(FrameWidth(), FrameHeight());
  Draw(Dib->Canvas(), Dib->ClientRect(), FrameIndex, true, 255);
  Dib->DrawBlend(Canvas, Rect, Alpha, Smooth);
}

void TOXCResourceTexture::ApplyColorSchema(const TOXCColorSchema& Schema) {
  if (Schema == FColorSchema) return;
  FColorSchema = Schema;
  // Reports a change just if the schema leads to another image.
  UpdateImage();
}

void TOXCResourceTexture::ResourceChanged(TObject* Sender, TOXCResource* Resource) {
  if (Resource && Resource == Link()) {
    TUpdateScope Update(*this);
    // The new image is fetched before the report goes out, so this texture's followers already
    // find it. A null Resource takes the base path and resolves the ID again.
    UpdateImage();
    Changed(ChangeValue);
    return;
  }
  TOXCResource::ResourceChanged(Sender, Resource);
}

// Own images are emptied before the ID goes back to its default. The colour schema stays as it is.
void TOXCResourceTexture::Reset() {
  FAllowColoration = TOXCBoolean::Default;
  FScalable = TOXCBoolean::Default;
  if (FImageSet) FImageSet->Clear();
  TOXCResource::Reset();
}

void TOXCResourceTexture::Initialize() {
  FImageDPI = 96;
  TOXCResource::Initialize();
  // With an empty default ID no link changes during Reset, so LinkChanged does not run and the set
  // has to be created here.
  UpdateImageSet();
  UpdateImage();
}

Boolean TOXCResourceTexture::IsValueStored() const {
  return IsDataStored() || FScalable != TOXCBoolean::Default;
}

// Two own sets are compared by content, two linked textures by whether they show the same image
// object. One of each kind is unequal, even if the pictures look alike.
Boolean TOXCResourceTexture::IsEqual(TOXCResource* Other) const {
  auto* O = dynamic_cast<TOXCResourceTexture*>(Other);
  if (!O) return false;
  if (FImageSet && O->FImageSet) return FImageSet->Equals(O->FImageSet.get());
  return !FImageSet && !O->FImageSet && FImage == O->FImage;
}

UnicodeString TOXCResourceTexture::GetDescription() const {
  if (!FImage || FImage->IsEmpty()) return u"No Image";
  return Format(u"%dx%d", {FrameWidth(), FrameHeight()});
}

void TOXCResourceTexture::DoAssignCore(TOXCResource* Source, Boolean AssignValue) {
  auto* S = dynamic_cast<TOXCResourceTexture*>(Source);
  if (!S) return;
  TUpdateScope Update(*this);
  FAllowColoration = S->FAllowColoration;
  FScalable = S->FScalable;
  FColorSchema = S->FColorSchema;
  // With an ID the image comes through the link, so images are copied just when the ID is empty.
  // The set must exist before it can take them.
  if (AssignValue) {
    UpdateImageSet();
    if (FImageSet && S->FImageSet) FImageSet->Assign(S->FImageSet.get());
  }
  UpdateImage();
  Changed(ChangeValue);
}

void TOXCResourceTexture::DoAssign(TPersistent* Source) {
  // Null empties the texture's own images; a linked texture has no set and stays as it is.
  if (!Source) {
    if (FImageSet) FImageSet->Clear();
    return;
  }
  if (dynamic_cast<TOXCResource*>(Source)) {
    TOXCResource::DoAssign(Source);
    return;
  }
  // Other sources are left to the image set, so the link is cut first and a set made to receive
  // them.
  SetOverriden(true);
  UpdateImageSet();
  if (FImageSet) FImageSet->Assign(Source);
}

void TOXCResourceTexture::LinkChanged() {
  TUpdateScope Update(*this);
  // The set is created or dropped to suit the new link before the image is chosen, as GetImage
  // reads from one or the other.
  UpdateImageSet();
  UpdateImage();
  TOXCResource::LinkChanged();
}

void TOXCResourceTexture::TargetDPIChanged() {
  TOXCResource::TargetDPIChanged();
  UpdateImage();
}

void TOXCResourceTexture::UpdateImageSet() {
  // The rule the other methods rely on: an own set exists just while there is no link and the
  // texture is not being destroyed.
  const Boolean Wanted = !Link() && !IsDestroying();
  if (Wanted && !FImageSet) {
    FImageSet = MakeOwned<TOXCSkinImageSet>();
    FImageSet->SetOnChange(TNotifyEvent(this, &TOXCResourceTexture::ImageSetChanged));
  } else if (!Wanted && FImageSet) {
    // The current image may be the set's; it is held by us and outlives the set.
    FImageSet.reset();
  }
}

void TOXCResourceTexture::ImageSetChanged(TObject* Sender) {
  (void)Sender;
  TUpdateScope Update(*this);
  UpdateImage();
  // Reported even if the current image object is the same, since the set's content has changed.
  Changed(ChangeValue);
}

void TOXCResourceTexture::UpdateImage() {
  // BeforeDestruction has let the image go by then, and a late call must not take a new one.
  if (IsDestroying()) return;
  TOXCSkinImageSetItem* Image = GetImage(TargetDPI(), FAllowColoration);
  const Boolean Replaced = oxReplaceImageSetItem(FImage, Image);
  // The scale that turns image pixels into target pixels, with 96 for one to one. At a target of
  // 144 DPI, a 96 DPI image gives 96 * 144 / 96 = 144, one made for 144 gives 96. Images that do
  // not scale, or have no DPI, stay at 96.
  FImageDPI =
      FImage && EffectivelyScalable() && FImage->Dpi() > 0 ? oxMulDiv(96, TargetDPI(), FImage->Dpi()) : 96;
  if (Replaced) Changed(ChangeValue);
}

// =============================================================================================
// TOXCGlyph

Integer TOXCGlyph::ClampFrameIndex(Integer Value) const {
  // The inner max keeps the upper bound from falling below 0, which std::clamp does not allow.
  // With 4 frames 9 becomes 3; with none the result is 0.
  return std::clamp(Value, 0, std::max(FrameCount() - 1, 0));
}

// The index is limited by the frames present now, so without an image it becomes 0; the image has
// to be in place first.
void TOXCGlyph::SetFrameIndex(Integer Value) {
  Value = ClampFrameIndex(Value);
  if (Value == FFrameIndex) return;
  FFrameIndex = Value;
  Changed(ChangeFrame);
}

void TOXCGlyph::DoChanged(TOXCChanges Changes) {
  // A new image may have fewer frames, so the index is brought into range before listeners hear of
  // the change. The field is written directly, as SetFrameIndex would report again from within the
  // report.
  FFrameIndex = ClampFrameIndex(FFrameIndex);
  TOXCResourceTexture::DoChanged(Changes);
}

void TOXCGlyph::DoAssignCore(TOXCResource* Source, Boolean AssignValue) {
  TOXCResourceTexture::DoAssignCore(Source, AssignValue);
  // Copied after the image, whose frame count limits the index.
  if (auto* S = dynamic_cast<TOXCGlyph*>(Source)) SetFrameIndex(S->FFrameIndex);
}
