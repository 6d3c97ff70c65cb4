/*
 * Places controls by anchors, margins and a size, where a margin or extent is a pixel number or an
 * expression over other controls. A value set on a TEKONumerics slot goes through
 * TEKOPlaceExpressions::MakeNumeric, which keeps either a constant or a compiled tree beside its
 * source text; CalcBounds later evaluates the slots against the owner and turns them into a
 * rectangle. Expression functions reach controls through IEKOPlaceTarget and hand them on as
 * references packed in a Variant. The factory and the insets are shared by all threads, while the
 * compile direction and the cast cache are per thread.
 */
#include "tools/ThemeEditor/Sources/Skin/EKO.Skin.Placement.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <iterator>
#include <limits>
#include <typeinfo>

#include "OXC/Base/OXC.Utils.Common.h"
#include "OXC/Base/OXC.Utils.Stream.h"
#include "graphics/OXC.Graphics.Colors.h"
#include "platform/rtl/System.SysUtils.h"
#include "platform/rtl/System.TypInfo.Register.h"
#include "tools/ThemeEditor/Sources/Skin/EKO.Skin.Colors.h"

namespace {

std::atomic<TEKOPlaceExpressions*> GPlaceFactory{nullptr};
// Owned here between InitializePlacement and FinalizePlacement. While it is null, "insets" yields
// a reference to nothing and its sides read as 0.
TOXCRect* GInsets = nullptr;

// The percentages of argument lists are read by compilers the factory makes on its own; they take
// the direction of the compilation that is running.
thread_local Boolean GCompilingVertical = false;

// Marks the arrays that carry an object reference.
constexpr const char16_t* SReferenceMark = u"\u0001object";

Boolean IsNumber(const Variant& V) noexcept {
  switch (V.VType()) {
    case varSmallint:
    case varInteger:
    case varSingle:
    case varDouble:
    case varCurrency:
    case varShortInt:
    case varByte:
    case varWord:
    case varLongWord:
    case varInt64:
    case varUInt64:
      return true;
    default:
      return false;
  }
}

// Currency counts as a float because it can carry a fraction: ToInteger must round it and
// ValueText must write it with the invariant decimal separator.
Boolean IsFloat(const Variant& V) noexcept {
  return V.VType() == varSingle || V.VType() == varDouble || V.VType() == varCurrency;
}

// A number's decimal text (invariant), anything else as the platform converts it.
UnicodeString ValueText(const Variant& V) {
  if (IsFloat(V)) return FloatToStr(V.AsDouble(), oxInvariantFormatSettings());
  if (IsNumber(V)) return IntToStr(V.AsInt64());
  if (V.VType() == varEmpty || V.VType() == varNull) return UnicodeString();
  return VarToStr(V);
}

// Rounds halves to even; a value outside Integer raises, so that the caller's guard gives 0.
Integer RoundToInteger(Double D) {
  // The range test looks at the rounded value and comes before the cast, since casting a NaN or an
  // out-of-range Double to Integer is undefined. 2.5 gives 2 and 3.5 gives 4 in the default
  // rounding mode.
  const Double R = std::nearbyint(D);
  if (!std::isfinite(R) || R < static_cast<Double>(std::numeric_limits<Integer>::min()) ||
      R > static_cast<Double>(std::numeric_limits<Integer>::max()))
    throw EConvertError(u"Placement value out of range");
  return static_cast<Integer>(R);
}

// Kinds that AsInteger reads inline and exactly: no reference, no rounding, no text to read.
constexpr Boolean IsSmallInteger(TVarType Type) noexcept {
  switch (Type) {
    case varEmpty:
    case varBoolean:
    case varShortInt:
    case varByte:
    case varSmallint:
    case varWord:
    case varInteger:
      return true;
    default:
      return false;
  }
}

Integer ToInteger(const Variant& V) {
  if (IsSmallInteger(V.VType())) return V.AsInteger();
  // References are variant arrays, so they are turned away before any numeric conversion is tried.
  // During layout EvaluateGuarded catches this and yields 0.
  if (TEKOPlaceExpressions::IsReference(V)) throw EConvertError(u"An object is not a number");
  if (IsFloat(V) || V.VType() == varUString || V.VType() == varString || V.VType() == varOleStr)
    return RoundToInteger(V.AsDouble(oxInvariantFormatSettings()));
  // These types can hold more than an Integer does, so they take the checked route instead of
  // being cut down silently.
  if (V.VType() == varInt64 || V.VType() == varUInt64 || V.VType() == varLongWord)
    return RoundToInteger(static_cast<Double>(V.AsInt64()));
  return V.AsInteger();
}

// A decimal integer text: an optional sign and digits that fit an Integer.
Boolean TryDecimalInteger(const UnicodeString& Text, Integer& Value) {
  size_t I = 0;
  Boolean Negative = false;
  if (I < Text.size() && (Text[I] == u'-' || Text[I] == u'+')) Negative = Text[I++] == u'-';
  // An empty text or a lone sign has no digits and is not a number.
  if (I >= Text.size()) return false;
  Int64 N = 0;
  for (; I < Text.size(); ++I) {
    if (Text[I] < u'0' || Text[I] > u'9') return false;
    N = N * 10 + (Text[I] - u'0');
    // Stopping here keeps N small enough that the next N * 10 cannot overflow Int64. The extra 1
    // lets 2147483648 through for the sake of "-2147483648"; without a minus sign the range test
    // after the loop rejects it.
    if (N > Int64{std::numeric_limits<Integer>::max()} + 1) return false;
  }
  if (Negative) N = -N;
  if (N < std::numeric_limits<Integer>::min() || N > std::numeric_limits<Integer>::max()) return false;
  Value = static_cast<Integer>(N);
  return true;
}

// The integers in decimal separated by single blanks, as "%d %d" formats them: a view's save
// writes these for nearly every control.
template <size_t Count>
UnicodeString IntegerList(const Integer (&Values)[Count]) {
  // Twelve characters per value are enough: a blank, a sign and the ten digits of -2147483648.
  Char Text[Count * 12];
  Char* P = Text;
  for (size_t I = 0; I < Count; ++I) {
    if (I > 0) *P++ = u' ';
    // Widened first, because negating the smallest Integer would overflow in 32 bits.
    Int64 V = Values[I];
    if (V < 0) {
      *P++ = u'-';
      V = -V;
    }
    Char Digits[10];
    Integer N = 0;
    // The digits come out lowest first and are copied back in reverse: 120 is collected as 0, 2,
    // 1. Testing at the end gives the value 0 its one digit.
    do {
      Digits[N++] = static_cast<Char>(u'0' + V % 10);
      V /= 10;
    } while (V != 0);
    while (N > 0)
      *P++ = Digits[--N];
  }
  return UnicodeString(Text, static_cast<size_t>(P - Text));
}

// A cast across the class tree compares type names on its way and was the dearest step of
// evaluating a placement expression. Its answer depends only on the object's dynamic type and on
// which base of it the pointer names, so it is kept for the last few such pairs.
IEKOPlaceTarget* TargetOf(TObject* Context) {
  // Must come before typeid, which throws on a dereferenced null pointer.
  if (!Context) return nullptr;
  struct TCast {
    const std::type_info* Type = nullptr;
    std::ptrdiff_t Base = 0;    // the TObject from the start of the whole object
    std::ptrdiff_t Target = 0;  // the target from the start of the whole object
    Boolean Found = false;
  };
  // Being per thread, the cache needs no lock. Next runs round the four entries and replaces the
  // oldest one.
  thread_local TCast Casts[4];
  thread_local size_t Next = 0;
  const std::type_info* Type = &typeid(*Context);
  // The cast to void* gives the start of the complete object. Offsets from there are the same for
  // every object of one dynamic type, which is what lets a cached answer serve another instance.
  char* Whole = static_cast<char*>(dynamic_cast<void*>(Context));
  const std::ptrdiff_t Base = reinterpret_cast<char*>(Context) - Whole;
  // Misses are cached too, through Found, so a context that is no target does not pay for the cast
  // each time. Unused entries have a null Type and cannot match.
  for (const TCast& Cast : Casts)
    if (Cast.Type == Type && Cast.Base == Base)
      return Cast.Found ? reinterpret_cast<IEKOPlaceTarget*>(Whole + Cast.Target) : nullptr;
  IEKOPlaceTarget* Target = dynamic_cast<IEKOPlaceTarget*>(Context);
  Casts[Next++ % std::size(Casts)] = {Type, Base, Target ? reinterpret_cast<char*>(Target) - Whole : 0,
                                      Target != nullptr};
  return Target;
}

// The sides of a control relative to its parent's top-left corner.
TRect RelativeBounds(IEKOPlaceTarget* Target) {
  // With the parent at (100, 50, 300, 250), a control at (110, 60, 150, 80) gives (10, 10, 50,
  // 30). A control without a parent keeps its bounds as they are.
  TRect R = Target->PlaceBounds();
  if (IEKOPlaceTarget* Parent = Target->PlaceParent()) {
    const TRect P = Parent->PlaceBounds();
    R.Left -= P.Left;
    R.Right -= P.Left;
    R.Top -= P.Top;
    R.Bottom -= P.Top;
  }
  return R;
}

// Serves both controls and plain rectangles. The rectangle branch is what makes "insets.left"
// work, since OpMember evaluates "left" with the insets object as the context. Any other context,
// null included, gives 0.
template <int Side>
void FnSide(TObject* Context, const TOXCExpressionElements&, Variant& Result) {
  TRect R{};
  if (IEKOPlaceTarget* Target = TargetOf(Context))
    R = RelativeBounds(Target);
  else if (auto* Rect = dynamic_cast<TOXCRect*>(Context))
    R = TRect(Rect->Left(), Rect->Top(), Rect->Right(), Rect->Bottom());
  const Integer Sides[4] = {R.Left, R.Top, R.Right, R.Bottom};
  Result = Sides[Side];
}

// Uses the bounds as they come, because a difference of two sides is the same with or without the
// parent's offset.
template <Boolean Vertical>
void FnExtent(TObject* Context, const TOXCExpressionElements&, Variant& Result) {
  Integer N = 0;
  if (IEKOPlaceTarget* Target = TargetOf(Context)) {
    const TRect R = Target->PlaceBounds();
    N = Vertical ? R.Bottom - R.Top : R.Right - R.Left;
  }
  Result = N;
}

// A missing parent becomes a reference to null instead of an error, so a chain such as
// "parent.parent.width" runs on and ends in 0.
void FnParent(TObject* Context, const TOXCExpressionElements&, Variant& Result) {
  IEKOPlaceTarget* Target = TargetOf(Context);
  IEKOPlaceTarget* Parent = Target ? Target->PlaceParent() : nullptr;
  Result = TEKOPlaceExpressions::MakeReference(Parent ? Parent->PlaceObject() : nullptr);
}

void FnObj(TObject* Context, const TOXCExpressionElements& Params, Variant& Result) {
  // The argument is evaluated with no context, so the ID cannot depend on the control that is
  // being placed.
  const UnicodeString ID = ValueText(Params.Evaluate(0, nullptr));
  IEKOPlaceTarget* Target = TargetOf(Context);
  IEKOPlaceTarget* Found = Target ? Target->PlaceFindInView(ID) : nullptr;
  Result = TEKOPlaceExpressions::MakeReference(Found ? Found->PlaceObject() : nullptr);
}

void FnVisible(TObject* Context, const TOXCExpressionElements&, Variant& Result) {
  IEKOPlaceTarget* Target = TargetOf(Context);
  Result = Target ? Target->PlaceVisible() : false;
}

void FnHasColor(TObject* Context, const TOXCExpressionElements& Params, Variant& Result) {
  if (!TargetOf(Context)) {
    Result = 0;
    return;
  }
  const UnicodeString Name = ValueText(Params.Evaluate(0, Context));
  IEKOColorPalette* Palette = ActiveColorPalette();
  const TAlphaColor Color = Palette ? Palette->GetColor(Name, 0) : 0;
  // The default color is a special value and counts as fully opaque; for others the top byte is
  // the alpha. Without a palette the color is 0, so the answer is false.
  const Cardinal Alpha = Color == oxAlphaColorDefault ? 255u : Color >> 24;
  Result = Alpha > 0;
}

void FnInsets(TObject*, const TOXCExpressionElements&, Variant& Result) {
  Result = TEKOPlaceExpressions::MakeReference(GInsets);
}

// "." : the right operand in the context the left one names.
void OpMember(TObject* Context, const TOXCExpressionElements& Params, Variant& Result) {
  const Variant Left = Params.Evaluate(0, Context);
  // In "parent.width" the left side yields a reference to the parent, and "width" then runs with
  // that object as its context. A left side that is no reference gives a null context, in which
  // the functions here fall back to 0, false or a null reference.
  TObject* Inner = TEKOPlaceExpressions::ReferenceObject(Left);
  Params.Items(1)->Evaluate(Inner, Result);
}

constexpr Integer tkPercent = tkFirstDialectKind;

}  // namespace

// ---------------------------------------------------------------------------------------------
// TEKONumeric

namespace {

// Everything but a plain small integer, out of line so that the layout's common case stays small
// enough to be inlined into it.
[[gnu::noinline]] Integer EvaluateGuarded(const TEKONumeric& N, TObject* Owner) noexcept {
  // Layout calls this through a noexcept path, so an expression that raises, or a result that is
  // no number or does not fit, counts as 0 instead of ending the program.
  try {
    if (N.Expression) return ToInteger(N.Expression->Evaluate(Owner));
    return ToInteger(N.Value);
  } catch (...) {
    return 0;
  }
}

}  // namespace

Integer TEKONumeric::Evaluate(TObject* Owner) const noexcept {
  // Plain pixel margins, the common case of every layout.
  if (!Expression && IsSmallInteger(Value.VType())) return Value.AsInteger();
  return EvaluateGuarded(*this, Owner);
}

// Zero of any numeric type and empty text are defaults. A compiled expression keeps its source
// text in Value, so it is not a default even when it currently evaluates to 0.
Boolean TEKONumeric::IsDefault() const {
  if (Value.VType() == varEmpty || Value.VType() == varNull) return true;
  if (IsNumber(Value)) return Value.AsDouble() == 0;
  return ValueText(Value).empty();
}

// Numbers are compared by value, so Integer 5 equals Double 5.0. Otherwise the texts decide, so 5
// also equals "5", while two expressions are equal only when they are spelled alike.
Boolean TEKONumeric::ValuesEqual(const Variant& A, const Variant& B) {
  if (IsNumber(A) && IsNumber(B)) return A.AsDouble() == B.AsDouble();
  return ValueText(A) == ValueText(B);
}

// ---------------------------------------------------------------------------------------------
// TEKONumerics

TEKONumerics::TEKONumerics(TObject* AOwner, TChangeEvent AOnChange)
    : FOwner(AOwner), FOnChange(std::move(AOnChange)) {}

void TEKONumerics::CheckIndex(Integer Index) {
  if (Index < 0 || Index > 3) throw EArgumentOutOfRangeException(u"Placement value index out of range");
}

const TEKONumeric& TEKONumerics::Numeric(Integer Index) const {
  CheckIndex(Index);
  return FValues[Index];
}

Variant TEKONumerics::GetValue(Integer Index) const {
  return Numeric(Index).Value;
}

void TEKONumerics::SetValue(Integer Index, const Variant& Value) {
  CheckIndex(Index);
  // Setting an equal value neither recompiles nor reports a change.
  if (TEKONumeric::ValuesEqual(FValues[Index].Value, Value)) return;
  TEKONumeric Compiled;
  // Odd indexes (top, bottom, height) are vertical, so a percentage there is taken of the parent's
  // height, elsewhere of its width. The result is built in a local first: if the text does not
  // compile and raises, the slot keeps its old value.
  TEKOPlaceExpressions::MakeNumeric(Value, (Index & 1) != 0, Compiled, Variant(0));
  FValues[Index] = std::move(Compiled);
  if (FOnChange) FOnChange(this);
}

Integer TEKONumerics::Evaluate(Integer Index) const noexcept {
  // Gives 0 for a bad index where the other accessors raise, because an exception may not leave
  // this noexcept method.
  if (Index < 0 || Index > 3) return 0;
  return FValues[Index].Evaluate(FOwner);
}

Boolean TEKONumerics::HasExpressions() const noexcept {
  for (const TEKONumeric& N : FValues)
    if (N.Expression) return true;
  return false;
}

Boolean TEKONumerics::IsValueStored(Integer Index) const {
  return !Numeric(Index).IsDefault();
}

Variant TEKONumerics::All() const {
  // Sides 4, 4, 4, 4 give 4; sides 4, 4, 8, 4 give 0, as there is no common value. Expressions are
  // compared by text and not evaluated.
  for (Integer I = 1; I < UsedCount(); ++I)
    if (!TEKONumeric::ValuesEqual(FValues[0].Value, FValues[I].Value)) return Variant(0);
  return FValues[0].Value;
}

void TEKONumerics::SetAll(const Variant& Value) {
  // Each slot that really changes reports on its own, so one call can raise several change events.
  for (Integer I = 0; I < UsedCount(); ++I)
    SetValue(I, Value);
}

Boolean TEKONumerics::Equals(const TEKONumerics* Other) const {
  // The class test keeps margins and a size from being equal merely because their four slots
  // match.
  if (!Other || Other->ClassType() != ClassType()) return false;
  for (Integer I = 0; I < 4; ++I)
    if (!TEKONumeric::ValuesEqual(FValues[I].Value, Other->FValues[I].Value)) return false;
  return true;
}

void TEKONumerics::Assign(TPersistent* Source) {
  auto* Other = dynamic_cast<TEKONumerics*>(Source);
  if (!Other) return;
  // Only the source value is taken over. SetValue compiles it again, so this object owns its own
  // expression and evaluates it against its own FOwner.
  for (Integer I = 0; I < 4; ++I)
    SetValue(I, Other->FValues[I].Value);
}

void TEKONumerics::SaveToStream(TStream* Stream) const {
  // The stream holds exactly four texts in index order, for sizes as well, and LoadFromStream
  // relies on that count. Expressions are written as their source and compiled again on loading;
  // "12" comes back as the Integer 12.
  for (const TEKONumeric& N : FValues)
    oxStreamWriteWideStringWithLength(Stream, ValueText(N.Value));
}

void TEKONumerics::LoadFromStream(TStream* Stream) {
  for (Integer I = 0; I < 4; ++I)
    SetValue(I, Variant(UnicodeString(oxStreamReadWideStringWithLength(Stream))));
}

// ---------------------------------------------------------------------------------------------
namespace {
// Stored tests of the published values: stored when not default.
template <Integer Index>
bool ValueStored(const TEKONumerics& N) {
  return N.IsValueStored(Index);
}
}  // namespace

// All is not stored because it is derived from the sides: writing back the 0 it gives for
// differing sides would wipe them.
OXC_PUBLISHED(
    TEKOPlaceMargins,
    OXC_PROPERTY(Left, &TEKOPlaceMargins::Left, &TEKOPlaceMargins::SetLeft).Stored(&ValueStored<0>),
    OXC_PROPERTY(Top, &TEKOPlaceMargins::Top, &TEKOPlaceMargins::SetTop).Stored(&ValueStored<1>),
    OXC_PROPERTY(Right, &TEKOPlaceMargins::Right, &TEKOPlaceMargins::SetRight).Stored(&ValueStored<2>),
    OXC_PROPERTY(Bottom, &TEKOPlaceMargins::Bottom, &TEKOPlaceMargins::SetBottom).Stored(&ValueStored<3>),
    OXC_PROPERTY(All, &TEKOPlaceMargins::All, &TEKOPlaceMargins::SetAll).Stored(false))

TRect TEKOPlaceMargins::GetRect() const noexcept {
  return TRect(Evaluate(0), Evaluate(1), Evaluate(2), Evaluate(3));
}

void TEKOPlaceMargins::SetRect(const TRect& R) {
  // Sets plain pixels: a side that holds an expression such as "50%" loses it here, because its
  // text differs from the number. Each changed side reports separately, so a listener can see a
  // rectangle that is only partly updated.
  SetValue(3, R.Bottom);
  SetValue(0, R.Left);
  SetValue(2, R.Right);
  SetValue(1, R.Top);
}

UnicodeString TEKOPlaceMargins::ToString() const {
  return ValueText(GetValue(0)) + u"," + ValueText(GetValue(1)) + u"," + ValueText(GetValue(2)) + u"," +
         ValueText(GetValue(3));
}

OXC_PUBLISHED(TEKOPlaceSize,
              OXC_PROPERTY(Width, &TEKOPlaceSize::Width, &TEKOPlaceSize::SetWidth).Stored(&ValueStored<0>),
              OXC_PROPERTY(Height, &TEKOPlaceSize::Height, &TEKOPlaceSize::SetHeight).Stored(&ValueStored<1>),
              OXC_PROPERTY(All, &TEKOPlaceSize::All, &TEKOPlaceSize::SetAll).Stored(false))

TSize TEKOPlaceSize::GetSize() const noexcept {
  return TSize(Evaluate(0), Evaluate(1));
}

void TEKOPlaceSize::SetSize(const TSize& S) {
  SetValue(1, S.cy);
  SetValue(0, S.cx);
}

UnicodeString TEKOPlaceSize::ToString() const {
  return ValueText(GetValue(0)) + u" x " + ValueText(GetValue(1));
}

// ---------------------------------------------------------------------------------------------
// TEKOPlaceInfo

OXC_PUBLISHED(TEKOPlaceInfo,
              OXC_PROPERTY(Anchors, &TEKOPlaceInfo::Anchors, &TEKOPlaceInfo::SetAnchors)
                  .Default(TEKOAnchors{akLeft | akTop}),
              OXC_PROPERTY(AutoHideCondition, &TEKOPlaceInfo::AutoHideCondition,
                           &TEKOPlaceInfo::SetAutoHideCondition)
                  .Stored([](const TEKOPlaceInfo& P) { return !P.AutoHide().IsDefault(); }),
              OXC_PROPERTY(Margins, &TEKOPlaceInfo::Margins, nullptr),
              OXC_PROPERTY(Size, &TEKOPlaceInfo::Size, nullptr))

TEKOPlaceInfo::TEKOPlaceInfo(TObject* AOwner, TChangeEvent AOnChange)
    : FOwner(AOwner),
      FOnChange(AOnChange),
      FMargins(MakeOwned<TEKOPlaceMargins>(AOwner, AOnChange)),
      FSize(MakeOwned<TEKOPlaceSize>(AOwner, AOnChange)) {}

void TEKOPlaceInfo::SetOnChange(TChangeEvent Value) {
  // The value is copied to both parts before it is moved into FOnChange; moving it earlier would
  // leave them with an empty event.
  FMargins->SetOnChange(Value);
  FSize->SetOnChange(Value);
  FOnChange = std::move(Value);
}

void TEKOPlaceInfo::SetAnchors(TEKOAnchors Value) {
  // Unknown bits are dropped before the comparison, so that they neither count as a change nor get
  // stored.
  Value &= akLeft | akTop | akRight | akBottom;
  if (Value == FAnchors) return;
  FAnchors = Value;
  Changed();
}

void TEKOPlaceInfo::SetAutoHideCondition(const Variant& Value) {
  if (TEKONumeric::ValuesEqual(FAutoHide.Value, Value)) return;
  TEKONumeric Compiled;
  // The default is an empty text instead of 0: IsDefault then sees no condition and nothing is
  // saved for it. Percentages in a condition refer to the parent's width, since Vertical is false.
  TEKOPlaceExpressions::MakeNumeric(Value, false, Compiled, Variant(UnicodeString()));
  FAutoHide = std::move(Compiled);
}

void TEKOPlaceInfo::Changed() {
  if (FOnChange) FOnChange(this);
}

// Starts from the parent's rectangle shrunk by the margins and lets the anchors settle each axis.
// The result is not normalized: margins larger than the parent can put the right side left of the
// left one.
TRect TEKOPlaceInfo::CalcBounds(const TRect& ParentRect) const {
  const TRect M = FMargins->GetRect();
  const TSize S = FSize->GetSize();
  // Worked out in 64 bits and kept within Integer: a view file may give any margin or size, and a
  // list's rows may stand far below its bottom.
  Int64 Left = Int64(ParentRect.Left) + M.Left, Top = Int64(ParentRect.Top) + M.Top;
  Int64 Right = Int64(ParentRect.Right) - M.Right, Bottom = Int64(ParentRect.Bottom) - M.Bottom;
  // Take a parent from 0 to 100 with margins 10 and 20, so Lo = 10 and Hi = 80, and an extent of
  // 30. Both anchors keep 10 to 80 and ignore the extent, the low one gives 10 to 40, the high one
  // 50 to 80, and none centers it at 30 to 60.
  auto Axis = [](Int64& Lo, Int64& Hi, Boolean AtLo, Boolean AtHi, Int64 Extent) {
    if (AtLo && AtHi) return;
    if (AtLo) {
      Hi = Lo + Extent;
    } else if (AtHi) {
      Lo = Hi - Extent;
    } else {
      // The floor keeps an odd remainder on the far side.
      const Int64 Twice = Lo + Hi - Extent;
      // Integer division cuts toward zero, so the negative case is written out to round down: -5
      // gives -3 and -4 gives -2.
      Lo = Twice >= 0 ? Twice / 2 : -((-Twice + 1) / 2);
      Hi = Lo + Extent;
    }
  };
  Axis(Left, Right, (FAnchors & akLeft) != 0, (FAnchors & akRight) != 0, S.cx);
  Axis(Top, Bottom, (FAnchors & akTop) != 0, (FAnchors & akBottom) != 0, S.cy);
  auto Fit = [](Int64 V) {
    return static_cast<Integer>(
        std::clamp<Int64>(V, std::numeric_limits<Integer>::min(), std::numeric_limits<Integer>::max()));
  };
  return TRect(Fit(Left), Fit(Top), Fit(Right), Fit(Bottom));
}

// The reverse of CalcBounds for the anchored sides: margins of free sides stay, and an extent
// changes only where the axis is not anchored at both ends. With a parent from 0 to 100, bounds
// from 60 to 90 and only the right anchor, the right margin becomes 10 and the width 30. An axis
// with no anchor stores just its extent, so CalcBounds centers it again. Expressions in the
// margins and size are replaced by the pixels they evaluate to.
void TEKOPlaceInfo::SetBounds(const TRect& Bounds, const TRect& ParentRect) {
  TRect M = FMargins->GetRect();
  TSize S = FSize->GetSize();
  if (FAnchors & akLeft) M.Left = Bounds.Left - ParentRect.Left;
  if (FAnchors & akRight) M.Right = ParentRect.Right - Bounds.Right;
  if ((FAnchors & (akLeft | akRight)) != (akLeft | akRight)) S.cx = Bounds.Right - Bounds.Left;
  if (FAnchors & akTop) M.Top = Bounds.Top - ParentRect.Top;
  if (FAnchors & akBottom) M.Bottom = ParentRect.Bottom - Bounds.Bottom;
  if ((FAnchors & (akTop | akBottom)) != (akTop | akBottom)) S.cy = Bounds.Bottom - Bounds.Top;
  FMargins->SetRect(M);
  FSize->SetSize(S);
}

Boolean TEKOPlaceInfo::EvaluateAutoHide() const {
  // A constant has no Expression, the empty default included, so the answer is false without an
  // evaluation.
  if (!FAutoHide.Expression) return false;
  const Variant V = FAutoHide.Expression->Evaluate(FOwner);
  // Unlike a margin's evaluation this one is not guarded: a failing condition raises to the
  // caller.
  if (TEKOPlaceExpressions::IsReference(V)) throw EConvertError(u"An object is not a condition");
  if (IsNumber(V)) return V.AsDouble() != 0;
  return V.AsBoolean();
}

// The rectangle is only a carrier for four flags, and any nonzero side counts as set.
TEKOAnchors TEKOPlaceInfo::AnchorsFromFlags(const TRect& Flags) noexcept {
  TEKOAnchors A = 0;
  if (Flags.Left != 0) A |= akLeft;
  if (Flags.Top != 0) A |= akTop;
  if (Flags.Right != 0) A |= akRight;
  if (Flags.Bottom != 0) A |= akBottom;
  return A;
}

TRect TEKOPlaceInfo::AnchorsToFlags(TEKOAnchors Anchors) noexcept {
  return TRect((Anchors & akLeft) ? 1 : 0, (Anchors & akTop) ? 1 : 0, (Anchors & akRight) ? 1 : 0,
               (Anchors & akBottom) ? 1 : 0);
}

// The attribute names of the placement, made once: a view's load and save use them for every
// control.
namespace {
const UnicodeString SAnchors = u"placement_anchors";
const UnicodeString SAutoHide = u"placement_autohide";
const UnicodeString SAutoHideThreshold = u"placement_autohide_threshold";
const UnicodeString SHeight = u"placement_height";
const UnicodeString SMarginBottom = u"placement_margin_bottom";
const UnicodeString SMarginLeft = u"placement_margin_left";
const UnicodeString SMarginRight = u"placement_margin_right";
const UnicodeString SMarginTop = u"placement_margin_top";
const UnicodeString SMargins = u"placement_margins";
const UnicodeString SMarginsIsInPercents = u"placement_margins_is_in_percents";
const UnicodeString SSize = u"placement_size";
const UnicodeString SWidth = u"placement_width";
}  // namespace

// Reads two notations for margins, size and the hide condition: a compact attribute with integers,
// which wins when present, or attributes holding a number or an expression. Everything goes
// through the setters, so changes are reported while loading.
void TEKOPlaceInfo::LoadFromXML(const TOXCXMLNode* Node) {
  const TOXCXMLAttributes* A = Node->Attributes();
  auto Rect = [A](const UnicodeString& Name) {
    Integer V[4] = {0, 0, 0, 0};
    EKOParseIntegers(A->GetValue(Name), V);
    return TRect(V[0], V[1], V[2], V[3]);
  };
  auto Pair = [A](const UnicodeString& Name) {
    Integer V[2] = {0, 0};
    EKOParseIntegers(A->GetValue(Name), V);
    return TSize(V[0], V[1]);
  };

  // A missing attribute means no anchors at all, not the published default of left and top.
  // SaveToXML matches this by leaving the attribute out only when the set is empty.
  SetAnchors(A->Contains(SAnchors) ? AnchorsFromFlags(Rect(SAnchors)) : 0);

  if (A->Contains(SMargins)) {
    const TRect M = Rect(SMargins);
    const TRect P = Rect(SMarginsIsInPercents);
    auto Side = [](Integer Value, Integer Flag) {
      // A flagged side is turned into text: 50 with flag 1 becomes "50%", which MakeNumeric
      // compiles as a percentage of the parent.
      return Flag != 0 ? Variant(IntToStr(Value) + u"%") : Variant(Value);
    };
    FMargins->SetLeft(Side(M.Left, P.Left));
    FMargins->SetRight(Side(M.Right, P.Right));
    FMargins->SetBottom(Side(M.Bottom, P.Bottom));
    FMargins->SetTop(Side(M.Top, P.Top));
  } else {
    FMargins->SetBottom(A->GetValue(SMarginBottom));
    FMargins->SetLeft(A->GetValue(SMarginLeft));
    FMargins->SetRight(A->GetValue(SMarginRight));
    FMargins->SetTop(A->GetValue(SMarginTop));
  }

  // The threshold is rewritten as a condition: "300 200" becomes "(parent.width <= 300) or
  // (parent.height <= 200)". A part that is not positive is left out, and with neither part the
  // text is empty, which means no condition.
  if (A->Contains(SAutoHideThreshold)) {
    const TSize T = Pair(SAutoHideThreshold);
    UnicodeString Text;
    if (T.cx > 0) Text += u"(parent.width <= " + IntToStr(T.cx) + u")";
    if (T.cx >= 1 && T.cy >= 1) Text += u" or ";
    if (T.cy > 0) Text += u"(parent.height <= " + IntToStr(T.cy) + u")";
    SetAutoHideCondition(Text);
  } else {
    SetAutoHideCondition(A->GetValue(SAutoHide));
  }

  if (A->Contains(SSize)) {
    FSize->SetSize(Pair(SSize));
  } else {
    FSize->SetHeight(A->GetValue(SHeight));
    FSize->SetWidth(A->GetValue(SWidth));
  }
}

namespace {

// SetValue with the value moved in: a view's save writes these for nearly every control.
void PutAttribute(TOXCXMLAttributes* A, const UnicodeString& Name, UnicodeString Value) {
  // An attribute that is already there is overwritten, so saving twice into one node does not add
  // it again.
  if (TOXCXMLAttribute* Old = A->GetItem(A->IndexOf(Name)))
    Old->Value = std::move(Value);
  else
    A->Add(Name, std::move(Value));
}

}  // namespace

void TEKOPlaceInfo::SaveToXML(TOXCXMLNode* Node) const {
  static const UnicodeString* const SMarginNames[4] = {&SMarginLeft, &SMarginTop, &SMarginRight,
                                                       &SMarginBottom};
  TOXCXMLAttributes* A = Node->Attributes();
  if (FAnchors != 0) {
    const TRect F = AnchorsToFlags(FAnchors);
    // The order left, top, right, bottom is the one that LoadFromXML reads back.
    PutAttribute(A, SAnchors, IntegerList({F.Left, F.Top, F.Right, F.Bottom}));
  }
  if (!FAutoHide.IsDefault()) PutAttribute(A, SAutoHide, ValueText(FAutoHide.Value));

  // The compact attribute can hold only integers, so a single expression switches all sides to
  // separate attributes, each written as text and skipped when default. Evaluating here would save
  // the current pixels in place of the expression.
  if (FMargins->HasExpressions()) {
    for (Integer I = 0; I < 4; ++I)
      if (FMargins->IsValueStored(I)) PutAttribute(A, *SMarginNames[I], ValueText(FMargins->GetValue(I)));
  } else {
    const TRect M = FMargins->GetRect();
    if (M.Left != 0 || M.Top != 0 || M.Right != 0 || M.Bottom != 0)
      PutAttribute(A, SMargins, IntegerList({M.Left, M.Top, M.Right, M.Bottom}));
  }

  if (FSize->HasExpressions()) {
    if (FSize->IsValueStored(1)) PutAttribute(A, SHeight, ValueText(FSize->GetValue(1)));
    if (FSize->IsValueStored(0)) PutAttribute(A, SWidth, ValueText(FSize->GetValue(0)));
  } else {
    // Without expressions the values are constants, so this does not depend on the owner or its
    // parent.
    const TSize S = FSize->GetSize();
    if (S.cx != 0 || S.cy != 0) PutAttribute(A, SSize, IntegerList({S.cx, S.cy}));
  }
}

// Goes through the setters, which compile the expressions anew for this owner and report each
// difference through this object's own change event.
void TEKOPlaceInfo::Assign(TPersistent* Source) {
  auto* Other = dynamic_cast<TEKOPlaceInfo*>(Source);
  if (!Other) return;
  SetAnchors(Other->FAnchors);
  FMargins->Assign(Other->FMargins.get());
  SetAutoHideCondition(Other->FAutoHide.Value);
  FSize->Assign(Other->FSize.get());
}

Boolean TEKOPlaceInfo::Equals(const TEKOPlaceInfo* Other) const {
  return Other && Other->ClassType() == ClassType() && Other->FAnchors == FAnchors &&
         FMargins->Equals(Other->FMargins.get()) &&
         TEKONumeric::ValuesEqual(FAutoHide.Value, Other->FAutoHide.Value) &&
         FSize->Equals(Other->FSize.get());
}

TOwned<TEKOPlaceInfo> TEKOPlaceInfo::Clone() const {
  // The copy keeps the owner, so its expressions evaluate against the same control, but gets no
  // change event, so filling it notifies nobody. The const_cast is needed because Assign takes a
  // non-const source, which it only reads.
  TOwned<TEKOPlaceInfo> Copy = MakeOwned<TEKOPlaceInfo>(FOwner, TChangeEvent());
  Copy->Assign(const_cast<TEKOPlaceInfo*>(this));
  return Copy;
}

// ---------------------------------------------------------------------------------------------
// TEKOPlaceExpressions

void TEKOPlaceExpressions::AfterConstruction() {
  inherited::AfterConstruction();
  RegisterOperator(u".", 2, OpMember, 11);
  RegisterFunction(u"left", 0, FnSide<0>, false);
  RegisterFunction(u"top", 0, FnSide<1>, false);
  RegisterFunction(u"right", 0, FnSide<2>, false);
  RegisterFunction(u"bottom", 0, FnSide<3>, false);
  RegisterFunction(u"width", 0, FnExtent<false>, false);
  RegisterFunction(u"height", 0, FnExtent<true>, false);
  RegisterFunction(u"parent", 0, FnParent, false);
  RegisterFunction(u"obj", 1, FnObj, false);
  RegisterFunction(u"visible", 0, FnVisible, false);
  RegisterFunction(u"hasColor", 1, FnHasColor, false);
  RegisterFunction(u"insets", 0, FnInsets, false);
}

TOwned<TOXCExpressionCompiler> TEKOPlaceExpressions::CreateCompiler() {
  // Used when the factory makes a compiler without being told a direction, as for argument lists.
  // CompileCore has set the flag by then, so a percentage inside an argument follows the outer
  // expression.
  return CreateCompiler(GCompilingVertical);
}

TOwned<TOXCExpressionCompiler> TEKOPlaceExpressions::CreateCompiler(Boolean Vertical) {
  return TOwned<TOXCExpressionCompiler>(new TCompiler(this, Vertical));
}

TEKOPlaceExpressions* TEKOPlaceExpressions::Instance() {
  // The common path is a single atomic load; only while no factory is set does CreateShared come
  // into play.
  if (TEKOPlaceExpressions* F = GPlaceFactory.load(std::memory_order_acquire)) return F;
  return CreateShared(GPlaceFactory);
}

// Tries the cheap readings first: a number is kept, an empty text gives Default, and "12" becomes
// an Integer without compiling. Other text is compiled and ends either as a constant or as an
// expression. Afterwards a set Expression means that Value holds its source text, which saving and
// comparing depend on. Text that does not compile raises after the old Expression has been
// dropped, so callers pass a fresh TEKONumeric.
void TEKOPlaceExpressions::MakeNumeric(const Variant& Value, Boolean Vertical, TEKONumeric& Numeric,
                                       const Variant& Default) {
  Numeric.Expression.reset();
  if (IsNumber(Value)) {
    Numeric.Value = Value;
    return;
  }
  const UnicodeString Text = ValueText(Value);
  if (Text.empty()) {
    Numeric.Value = Default;
    return;
  }
  Integer N;
  if (TryDecimalInteger(Text, N)) {
    Numeric.Value = N;
    return;
  }
  TEKOPlaceExpressions* Factory = Instance();
  TOwned<TOXCExpressionElement> Root;
  {
    // The compiler lives only in this block; the element tree is moved out to Root and used after
    // the compiler is gone.
    TOwned<TOXCExpressionCompiler> Compiler = Factory->CreateCompiler(Vertical);
    Compiler->SetText(Text);
    Root = Compiler->Compile();
  }
  TOXCExpressionElement::Fold(Root);
  if (Root->IsConstant()) {
    Variant V;
    // A constant needs no control, hence the null context. From here on only the result is kept,
    // not the text it came from.
    Root->Evaluate(nullptr, V);
    Numeric.Value = V;
    return;
  }
  // "parent.width - 10" ends here: the text is kept for saving and comparing, the tree for
  // evaluation.
  Numeric.Value = Text;
  Numeric.Expression = Factory->CreateExpression(Text, std::move(Root));
}

Variant TEKOPlaceExpressions::MakeReference(TObject* Object) {
  // Packs the marker and the raw address. Object may be null, and the result is still a reference.
  // It does not keep the object alive, so it must not be held beyond the evaluation that made it.
  return VarArrayOf(
      {Variant(SReferenceMark), Variant(static_cast<UInt64>(reinterpret_cast<uintptr_t>(Object)))});
}

Boolean TEKOPlaceExpressions::IsReference(const Variant& V) noexcept {
  try {
    // The shape is tested before element 0 is read: one dimension with bounds 0 to 1. Any failure
    // on the way counts as no reference, as this method may not throw.
    return VarIsArray(V) && VarArrayDimCount(V) == 1 && VarArrayLowBound(V, 1) == 0 &&
           VarArrayHighBound(V, 1) == 1 && VarArrayGet(V, 0).VType() == varUString &&
           VarToStr(VarArrayGet(V, 0)) == SReferenceMark;
  } catch (...) {
    return false;
  }
}

TObject* TEKOPlaceExpressions::ReferenceObject(const Variant& V) noexcept {
  // Null therefore has two meanings, no reference or a reference to nothing; callers that must
  // tell them apart ask IsReference.
  if (!IsReference(V)) return nullptr;
  try {
    return reinterpret_cast<TObject*>(static_cast<uintptr_t>(VarArrayGet(V, 1).AsUInt64()));
  } catch (...) {
    return nullptr;
  }
}

// ---------------------------------------------------------------------------------------------
// TEKOPlaceExpressions::TCompiler

namespace {
UnicodeString PlaceDelimiters() {
  // The percent sign and the dot are delimiters so that "50%" and "parent.width" split there. The
  // underscore is not one, so an ID such as "_pages_tab1" stays a single word.
  UnicodeString S = u"%=:+-\\/*;,|(){}<>[].@#$^&?!\"' \r\n\t";
  // Added separately, because a zero inside the literal would end the string there.
  S += u'\0';
  S += u"\u00AB\u00BB\u201C\u201D";
  return S;
}
}  // namespace

TEKOPlaceExpressions::TCompiler::TCompiler(TOXCCustomExpressionFactory* AFactory, Boolean AVertical)
    : TOXCMathExpressionCompiler(AFactory, PlaceDelimiters(), DefaultQuotes(), DefaultSpaces()),
      FVertical(AVertical) {}

Boolean TEKOPlaceExpressions::TCompiler::GetTokenCore(const Char*& P, Integer& Remaining,
                                                      TOXCParserToken& Token) {
  if (!inherited::GetTokenCore(P, Remaining, Token)) return false;
  // P already stands behind the number, so only a percent sign found right there turns it into a
  // percentage. The sign is stepped over without joining the token's text, which ProcessToken can
  // then read as a plain number. P and Remaining have to move together.
  if ((Token.Kind == tkIntegerNumber || Token.Kind == tkRealNumber) && Remaining > 0 && *P == u'%') {
    Token.Kind = tkPercent;
    ++P;
    --Remaining;
  }
  return true;
}

Boolean TEKOPlaceExpressions::TCompiler::ProcessToken() {
  if (Token().Kind == tkPercent) {
    Double V;
    if (!TryStrToFloat(Token().ToString(), V, oxInvariantFormatSettings())) return false;
    // Stored as a fraction, so "25%" becomes 0.25, together with the direction of this compiler.
    PushOperand(MakeOwned<TPercentValue>(V / 100, FVertical));
    return true;
  }
  if (Token().Kind == tkWord) {
    // A plain word is taken as a control's ID and looked up at each evaluation, so the control
    // need not exist when the text is compiled.
    PushOperand(MakeOwned<TObjectReference>(Token().ToString()));
    return true;
  }
  return inherited::ProcessToken();
}

TOwned<TOXCExpressionElement> TEKOPlaceExpressions::TCompiler::CompileCore() {
  // The previous direction is put back by a destructor, so nested compilations and ones that raise
  // both leave the flag as they found it.
  const Boolean Saved = GCompilingVertical;
  GCompilingVertical = FVertical;
  struct TRestore {
    Boolean Value;
    ~TRestore() { GCompilingVertical = Value; }
  } Restore{Saved};
  return inherited::CompileCore();
}

// ---------------------------------------------------------------------------------------------
// Elements

void TEKOPlaceExpressions::TObjectReference::Evaluate(TObject* Context, Variant& Value) const {
  IEKOPlaceTarget* Target = TargetOf(Context);
  // Searches the context's view. An unknown ID gives a reference to null, so "name.width" is then
  // 0.
  IEKOPlaceTarget* Found = Target ? Target->PlaceFindInView(FID) : nullptr;
  Value = MakeReference(Found ? Found->PlaceObject() : nullptr);
}

void TEKOPlaceExpressions::TObjectReference::WriteText(TOXCExpressionTextWriter& Writer,
                                                       TOXCCustomExpressionFactory*) const {
  Writer.Text(FID);
}

void TEKOPlaceExpressions::TPercentValue::Evaluate(TObject* Context, Variant& Value) const {
  IEKOPlaceTarget* Target = TargetOf(Context);
  IEKOPlaceTarget* Parent = Target ? Target->PlaceParent() : nullptr;
  // With no control or no parent there is nothing to take a share of, so the percentage is 0.
  if (!Parent) {
    Value = 0;
    return;
  }
  const TRect R = Parent->PlaceBounds();
  const Integer Extent = FVertical ? R.Bottom - R.Top : R.Right - R.Left;
  // Rounded at once, so further arithmetic works on whole pixels: 25% of 210 is 52.5 and gives 52.
  Value = RoundToInteger(Extent * FFraction);
}

void TEKOPlaceExpressions::TPercentValue::WriteText(TOXCExpressionTextWriter& Writer,
                                                    TOXCCustomExpressionFactory*) const {
  Writer.Text(FloatToStr(FFraction * 100, oxInvariantFormatSettings()) + u"%");
}

// ---------------------------------------------------------------------------------------------

TOXCRect* EKOPlacementInsets() noexcept {
  return GInsets;
}

void InitializePlacement() {
  // A repeated call keeps the existing object, so pointers handed out by EKOPlacementInsets stay
  // valid.
  if (!GInsets) GInsets = CreateObject<TOXCRect>();
}

void FinalizePlacement() {
  // Also resets the pointer, so that a later InitializePlacement creates a new object. Pointers
  // obtained from EKOPlacementInsets must not be used after this.
  FreeAndNil(GInsets);
}
