/*
 * Describes types at run time and reads, writes and lists published properties through those
 * descriptions. Type records and per-class tables feed a cached, merged property list, in which
 * lookups by name or kind search. Values then travel through a TPropSlot: the typed functions pick
 * a channel, Read or Write checks it and calls the property's accessor, and GetPropValue and
 * SetPropValue choose the typed function from the record's kind. A registry finds classes by name,
 * and TRttiContext builds an object view over the same tables. The record store, list cache,
 * registry and view pool are process-wide, each with its own non-recursive lock.
 */
#include "platform/rtl/System.TypInfo.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <mutex>
#include <unordered_map>

#include "platform/rtl/System.Encoding.h"
#include "platform/rtl/System.TypInfo.Register.h"

using ox_detail::TPropChannel;
using ox_detail::TPropSlot;

// ---------------------------------------------------------------------------------------------
// Type records

namespace {

// Every record made at run time lives here until the process ends, so that pointers to records
// stay valid for as long as anything can hold them.
struct TTypeStore {
  // Guards both containers below. It is not recursive, so code that holds it must not call Keep.
  std::mutex Lock;
  // Records are held by pointer, so their addresses stay put when the vector grows.
  std::vector<std::unique_ptr<TTypeInfo>> Records;
  // Finds the one record made for each class; the record itself is owned by Records.
  std::unordered_map<TClass, PTypeInfo> Classes;
};

TTypeStore& Store() {
  // Made on the first call, so records can be requested while other static objects are still being
  // initialized.
  static TTypeStore S;
  return S;
}

// Takes ownership and returns the address that stays valid. It takes the store's lock itself,
// which is why ClassTypeInfo, already holding that lock, adds its record directly.
PTypeInfo Keep(std::unique_ptr<TTypeInfo> Info) {
  TTypeStore& S = Store();
  std::lock_guard Guard(S.Lock);
  S.Records.push_back(std::move(Info));
  return S.Records.back().get();
}

std::unique_ptr<TTypeInfo> NewRecord(TTypeKind Kind, UnicodeString Name) {
  auto Info = std::make_unique<TTypeInfo>();
  Info->Kind = Kind;
  Info->Name = std::move(Name);
  return Info;
}

TTypeInfo Ordinal(TTypeKind Kind, const char16_t* Name, TOrdType OrdType, Int64 Min, Int64 Max) {
  TTypeInfo Info;
  Info.Kind = Kind;
  Info.Name = Name;
  Info.Data.OrdType = OrdType;
  Info.Data.MinValue = Min;
  Info.Data.MaxValue = Max;
  return Info;
}

TTypeInfo Float(const char16_t* Name, TFloatType FloatType) {
  TTypeInfo Info;
  Info.Kind = tkFloat;
  Info.Name = Name;
  Info.Data.FloatType = FloatType;
  return Info;
}

TTypeInfo Simple(TTypeKind Kind, const char16_t* Name) {
  TTypeInfo Info;
  Info.Kind = Kind;
  Info.Name = Name;
  return Info;
}

constexpr Int64 MinInt = std::numeric_limits<Integer>::min();
constexpr Int64 MaxInt = std::numeric_limits<Integer>::max();
constexpr Int64 MaxCardinal = std::numeric_limits<Cardinal>::max();

// Strips everything up to and including the space character from both ends, so tabs and line
// breaks go too. A string of nothing but blanks becomes empty, because B runs up to E.
UnicodeString TrimBlanks(const UnicodeString& S) {
  size_t B = 0, E = S.size();
  while (B < E && S[B] <= u' ')
    ++B;
  while (E > B && S[E - 1] <= u' ')
    --E;
  return S.substr(B, E - B);
}

}  // namespace

// Bytes of an ordinal of 32 bits or less. Int64 and UInt64 records carry otSLong and otULong and
// so answer 4 here; their size is not to be taken from this.
Integer TTypeData::OrdSize() const noexcept {
  switch (OrdType) {
    case otSByte:
    case otUByte:
      return 1;
    case otSWord:
    case otUWord:
      return 2;
    default:
      return 4;
  }
}

// Returns an entry of a table built on the first call and left unchanged after that, so the same
// type gives the same address each time and records can be compared by pointer.
PTypeInfo ox_detail::BuiltinTypeInfo(TBuiltinType Type) {
  using B = TBuiltinType;
  static const auto Records = [] {
    // Sized from IInterface, which must therefore remain the last enumerator; one placed after it
    // would index past the end.
    std::array<TTypeInfo, size_t(B::IInterface) + 1> R;
    R[size_t(B::Boolean)] = Ordinal(tkEnumeration, u"Boolean", otUByte, 0, 1);
    R[size_t(B::Boolean)].Data.NameList = {u"False", u"True"};
    R[size_t(B::ShortInt)] = Ordinal(tkInteger, u"ShortInt", otSByte, -128, 127);
    R[size_t(B::Byte)] = Ordinal(tkInteger, u"Byte", otUByte, 0, 255);
    R[size_t(B::SmallInt)] = Ordinal(tkInteger, u"SmallInt", otSWord, -32768, 32767);
    R[size_t(B::Word)] = Ordinal(tkInteger, u"Word", otUWord, 0, 65535);
    R[size_t(B::Integer)] = Ordinal(tkInteger, u"Integer", otSLong, MinInt, MaxInt);
    R[size_t(B::Cardinal)] = Ordinal(tkInteger, u"Cardinal", otULong, 0, MaxCardinal);
    R[size_t(B::Int64)] = Ordinal(tkInt64, u"Int64", otSLong, std::numeric_limits<Int64>::min(),
                                  std::numeric_limits<Int64>::max());
    // The largest UInt64 has all bits set, which reads as -1 in the signed MaxValue. A minimum
    // above the maximum is what IsUnsigned64 looks for.
    R[size_t(B::UInt64)] = Ordinal(tkInt64, u"UInt64", otULong, 0, -1);
    R[size_t(B::AnsiChar)] = Ordinal(tkChar, u"AnsiChar", otUByte, 0, 255);
    R[size_t(B::WideChar)] = Ordinal(tkWChar, u"Char", otUWord, 0, 65535);
    R[size_t(B::Single)] = Float(u"Single", ftSingle);
    R[size_t(B::Double)] = Float(u"Double", ftDouble);
    R[size_t(B::Extended)] = Float(u"Extended", ftExtended);
    R[size_t(B::Currency)] = Float(u"Currency", ftCurr);
    R[size_t(B::UnicodeString)] = Simple(tkUString, u"UnicodeString");
    R[size_t(B::AnsiString)] = Simple(tkLString, u"AnsiString");
    R[size_t(B::Variant)] = Simple(tkVariant, u"Variant");
    R[size_t(B::Pointer)] = Simple(tkPointer, u"Pointer");
    R[size_t(B::ClassRef)] = Simple(tkClassRef, u"TClass");
    R[size_t(B::IInterface)] = Simple(tkInterface, u"IInterface");
    R[size_t(B::IInterface)].Data.Guid = IInterface::IID;
    return R;
  }();
  return &Records[size_t(Type)];
}

// A separate record of the same kind and size as Integer, so it can be named with .Type on an
// Integer property while remaining distinguishable by its address.
PTypeInfo TColorTypeInfo() {
  static const TTypeInfo Info = Ordinal(tkInteger, u"TColor", otSLong, MinInt, MaxInt);
  return &Info;
}

// Four bytes like Integer and Cardinal, but marked otULong, which makes GetPropValue return the
// colour as a non-negative number.
PTypeInfo TAlphaColorTypeInfo() {
  static const TTypeInfo Info = Ordinal(tkInteger, u"TAlphaColor", otULong, 0, MaxCardinal);
  return &Info;
}

// Looks like Double in kind and float type. GetPropValue and SetPropValue recognise a date only by
// the address of this record.
PTypeInfo TDateTimeTypeInfo() {
  static const TTypeInfo Info = Float(u"TDateTime", ftDouble);
  return &Info;
}

PTypeInfo WideStringTypeInfo() {
  static const TTypeInfo Info = Simple(tkWString, u"WideString");
  return &Info;
}

// Gives the one record of a class, making it on first request. The lock is held from the search to
// the insertion, so two threads cannot make two records for one class. A null class gives null.
PTypeInfo ClassTypeInfo(TClass AClass) {
  if (!AClass) return nullptr;
  TTypeStore& S = Store();
  std::lock_guard Guard(S.Lock);
  auto It = S.Classes.find(AClass);
  if (It != S.Classes.end()) return It->second;
  auto Info = NewRecord(tkClass, AClass->Name);
  Info->Data.ClassType = AClass;
  Info->Data.IsPersistent = AClass->InheritsFrom(TPersistent::StaticClass());
  Info->Data.IsComponent = AClass->InheritsFrom(TComponent::StaticClass());
  // Taken before the move, which leaves Info empty.
  PTypeInfo Result = Info.get();
  S.Records.push_back(std::move(Info));
  S.Classes.emplace(AClass, Result);
  return Result;
}

// Builds the record from the enumerators' names in one comma-separated text. A name's position is
// its ordinal: "Red, Green, Blue" gives three names and the range 0 to 2.
PTypeInfo ox_detail::MakeEnumTypeInfo(const char16_t* Name, const char16_t* Names, size_t Size) {
  auto Info = NewRecord(tkEnumeration, Name);
  const UnicodeString List = Names;
  size_t Start = 0;
  // The last name has no comma after it, so the end of the text stands in for one; Start then
  // becomes size + 1 and ends the loop.
  while (Start <= List.size()) {
    size_t Comma = List.find(u',', Start);
    if (Comma == UnicodeString::npos) Comma = List.size();
    Info->Data.NameList.push_back(TrimBlanks(List.substr(Start, Comma - Start)));
    Start = Comma + 1;
  }
  // Size is the enumeration's size in bytes; anything but 1 or 2 is recorded as a 32-bit ordinal.
  Info->Data.OrdType = Size == 1 ? otUByte : Size == 2 ? otUWord : otULong;
  Info->Data.MinValue = 0;
  Info->Data.MaxValue = static_cast<Int64>(Info->Data.NameList.size()) - 1;
  return Keep(std::move(Info));
}

// Makes a set record over an enumeration. Without a name it is called "set of" plus the element
// type's name. An element type that is no enumeration, or that goes beyond ordinal 31, raises
// EPropertyError.
PTypeInfo ox_detail::MakeSetTypeInfo(const char16_t* Name, PTypeInfo ElementType) {
  UnicodeString SetName = Name ? UnicodeString(Name) : u"set of " + ElementType->Name;
  // The platform's sets hold at most 32 elements, so that a set's value fits one mask.
  if (ElementType->Kind != tkEnumeration || ElementType->Data.MaxValue > 31)
    throw EPropertyError(Format(SysConst::SInvalidPropertyType, {SetName}));
  auto Info = NewRecord(tkSet, std::move(SetName));
  // One bit per element, rounded up to 1, 2 or 4 bytes: 8 elements fit otUByte, 9 need otUWord and
  // 17 need otULong.
  const Int64 Count = ElementType->Data.MaxValue + 1;
  Info->Data.OrdType = Count <= 8 ? otUByte : Count <= 16 ? otUWord : otULong;
  Info->Data.CompType = ElementType;
  return Keep(std::move(Info));
}

// Each call makes a new record, so the result has to be kept by the caller if the interface is to
// have a single one.
PTypeInfo ox_detail::MakeInterfaceTypeInfo(const char16_t* Name, const TGUID& Guid, PTypeInfo Parent) {
  auto Info = NewRecord(tkInterface, Name);
  Info->Data.Guid = Guid;
  Info->Data.IntfParent = Parent;
  return Keep(std::move(Info));
}

PTypeInfo ox_detail::MakeOpaqueTypeInfo(const char16_t* Name, TTypeKind Kind) {
  return Keep(NewRecord(Kind, Name));
}

// ---------------------------------------------------------------------------------------------
// Registration helpers

namespace {

// Kinds whose OrdSize is meaningful. tkInt64 is left out because OrdSize reports 4 for it.
bool IsOrdinalKind(TTypeKind Kind) noexcept {
  return Kind == tkInteger || Kind == tkChar || Kind == tkWChar || Kind == tkEnumeration || Kind == tkSet;
}

// The string kinds share one channel and one slot field, so any of them can stand in for another
// as a property's type.
bool IsStringKind(TTypeKind Kind) noexcept {
  return Kind == tkString || Kind == tkLString || Kind == tkWString || Kind == tkUString;
}

[[noreturn]] void RaiseInvalidType(PTypeInfo Type) {
  throw EPropertyConvertError(Format(SysConst::SInvalidPropertyType, {Type->Name}));
}

[[noreturn]] void RaiseInvalidValue() {
  throw EPropertyConvertError(SysConst::SInvalidPropertyValue);
}

[[noreturn]] void RaiseInvalidElement(const UnicodeString& Name) {
  throw EPropertyConvertError(Format(SysConst::SInvalidPropertyElement, {Name}));
}

}  // namespace

// Decodes the bytes with the ANSI code page, so an 8-bit string property can share the UTF-16 slot
// with the other strings.
UnicodeString ox_detail::AnsiToProp(const std::string& S) {
  return TEncoding::ANSI()->GetString(reinterpret_cast<const Byte*>(S.data()),
                                      static_cast<Integer>(S.size()));
}

std::string ox_detail::PropToAnsi(const UnicodeString& S) {
  const TBytes Bytes = TEncoding::ANSI()->GetBytes(S);
  return std::string(Bytes.begin(), Bytes.end());
}

void ox_detail::RaisePropCastError() {
  throw EInvalidCast(SysConst::SInvalidCast);
}

void ox_detail::RaisePropIntfError() {
  throw EIntfCastError(SysConst::SIntfCastError);
}

// Decides whether .Type may replace the record taken from the getter. String kinds are
// interchangeable; otherwise the kind must match, with equal size for ordinals and equal float
// type for floats. TAlphaColor fits an Integer property (both tkInteger, 4 bytes) but not a Byte
// one (1 byte). Signedness is not compared. A null alias is refused, and the error then names the
// natural type.
void ox_detail::CheckPropTypeAlias(PTypeInfo Natural, PTypeInfo Alias) {
  const bool Fits =
      Alias && ((IsStringKind(Natural->Kind) && IsStringKind(Alias->Kind)) ||
                (Alias->Kind == Natural->Kind &&
                 (!IsOrdinalKind(Alias->Kind) || Alias->Data.OrdSize() == Natural->Data.OrdSize()) &&
                 (Alias->Kind != tkFloat || Alias->Data.FloatType == Natural->Data.FloatType)));
  if (!Fits)
    throw EPropertyError(Format(SysConst::SInvalidPropertyType, {Alias ? Alias->Name : Natural->Name}));
}

// Stamps the owner on each entry, which the property definitions leave unset. Property lists and
// the extended view keep pointers to these entries, so the vector must not change once the table
// is in use.
TPublishedProperties::TPublishedProperties(TClass AClass, std::vector<TPropInfo> AProperties)
    : FClass(AClass), FProperties(std::move(AProperties)) {
  for (TPropInfo& P : FProperties)
    P.FOwner = AClass;
}

// ---------------------------------------------------------------------------------------------
// Property lists

namespace {

struct TListCache {
  std::mutex Lock;
  // Lists are added and not removed, so the references handed out by PublishedList stay valid.
  std::unordered_map<TClass, std::unique_ptr<const TPropList>> Lists;
};

TListCache& Lists() {
  static TListCache C;
  return C;
}

// The whole published list of a class, built once. It is built outside the lock, because the
// classes' own tables may be made on the way.
const TPropList& PublishedList(TClass AClass) {
  // The lock covers only the lookup here and the insertion at the end. The recursive call for the
  // parent takes the same lock and would deadlock if it were still held.
  TListCache& C = Lists();
  {
    std::lock_guard Guard(C.Lock);
    auto It = C.Lists.find(AClass);
    if (It != C.Lists.end()) return *It->second;
  }
  auto List = std::make_unique<TPropList>();
  // Starts from a copy of the parent's merged list, so inherited properties come before the
  // class's own.
  if (AClass->Parent) *List = PublishedList(AClass->Parent);
  if (AClass->Published) {
    for (const TPropInfo& P : AClass->Published().Properties()) {
      // A property published again under the same name, ignoring case, replaces the inherited
      // entry in its place. With Left and Top inherited, a class that publishes Top and Width ends
      // with Left, its own Top, then Width.
      auto Same = std::find_if(List->begin(), List->end(),
                               [&](PPropInfo Q) { return SameText(Q->Name(), P.Name()); });
      if (Same != List->end())
        *Same = &P;
      else
        List->push_back(&P);
    }
  }
  std::lock_guard Guard(C.Lock);
  // Two threads may have built the same list. The first one inserted wins and the other is
  // dropped, which does no harm because both point to the same table entries.
  return *C.Lists.emplace(AClass, std::move(List)).first->second;
}

// Null for a null record or one that is not a class; the list and lookup functions take that as
// "no properties".
TClass ClassOf(PTypeInfo ClassInfo) {
  return ClassInfo && ClassInfo->Kind == tkClass ? ClassInfo->Data.ClassType : nullptr;
}

}  // namespace

// Returns a copy filtered by the kind of the property's type, in the order of the merged list. A
// null class gives an empty list.
TPropList GetPropList(TClass AClass, TTypeKinds Kinds) {
  TPropList Result;
  if (!AClass) return Result;
  for (PPropInfo P : PublishedList(AClass))
    if (Kinds.Contains(P->PropType()->Kind)) Result.push_back(P);
  return Result;
}

TPropList GetPropList(PTypeInfo ClassInfo, TTypeKinds Kinds) {
  return GetPropList(ClassOf(ClassInfo), Kinds);
}

TPropList GetPropList(TObject* Instance, TTypeKinds Kinds) {
  return GetPropList(Instance ? Instance->ClassType() : nullptr, Kinds);
}

// Null means not found. Names are unique in the merged list, so the search ends at the first
// match, and a property of an unwanted kind also gives null.
PPropInfo GetPropInfo(TClass AClass, const UnicodeString& PropName, TTypeKinds Kinds) {
  if (!AClass) return nullptr;
  for (PPropInfo P : PublishedList(AClass))
    if (SameText(P->Name(), PropName)) return Kinds.Contains(P->PropType()->Kind) ? P : nullptr;
  return nullptr;
}

PPropInfo GetPropInfo(PTypeInfo ClassInfo, const UnicodeString& PropName, TTypeKinds Kinds) {
  return GetPropInfo(ClassOf(ClassInfo), PropName, Kinds);
}

PPropInfo GetPropInfo(TObject* Instance, const UnicodeString& PropName, TTypeKinds Kinds) {
  return Instance ? GetPropInfo(Instance->ClassType(), PropName, Kinds) : nullptr;
}

bool IsPublishedProp(TObject* Instance, const UnicodeString& PropName) {
  return GetPropInfo(Instance, PropName) != nullptr;
}

bool IsPublishedProp(TClass AClass, const UnicodeString& PropName) {
  return GetPropInfo(AClass, PropName) != nullptr;
}

// ---------------------------------------------------------------------------------------------
// Reading and writing

namespace {

void CheckArguments(TObject* Instance, PPropInfo PropInfo) {
  if (!Instance || !PropInfo) throw EArgumentNilException(SysConst::SArgumentNil);
}

// The strict lookup behind the functions that take a property name: a null object or an unknown
// name raises, where GetPropInfo would return null.
PPropInfo FindPropInfo(TObject* Instance, const UnicodeString& PropName) {
  if (!Instance) throw EArgumentNilException(SysConst::SArgumentNil);
  PPropInfo P = GetPropInfo(Instance, PropName);
  if (!P) throw EPropertyError(Format(SysConst::SUnknownProperty, {PropName}));
  return P;
}

// The accessor fills just the slot field of its own channel, so the channel is checked first;
// otherwise a caller would read a field nobody set. Properties on the None channel fail here for
// every typed reader.
TPropSlot Read(TObject* Instance, PPropInfo P, TPropChannel Channel) {
  CheckArguments(Instance, P);
  if (P->Access().Channel != Channel) RaiseInvalidType(P->PropType());
  TPropSlot Slot;
  P->Access().Get(Instance, P->Index(), Slot);
  return Slot;
}

// Checks the channel before the setter, so a value of the wrong kind for a read-only property is
// reported as a type error. A property declared without a setter has no Set accessor to call.
void Write(TObject* Instance, PPropInfo P, TPropChannel Channel, const TPropSlot& Slot) {
  CheckArguments(Instance, P);
  if (P->Access().Channel != Channel) RaiseInvalidType(P->PropType());
  if (!P->HasSetter()) throw EPropReadOnly(Format(SysConst::SReadOnlyProperty, {P->Name()}));
  P->Access().Set(Instance, P->Index(), Slot);
}

// Every bit of the elements a set type can hold.
Int64 SetRange(PTypeInfo SetInfo) {
  // With MaxValue 2 this is (1 << 3) - 1 = 7. The shift is done in 64 bits because 32 elements
  // need 1 << 32.
  return (Int64(1) << (SetInfo->Data.CompType->Data.MaxValue + 1)) - 1;
}

// Keeps values out that the property's type cannot hold. Sets are tested for bits beyond their
// elements: for three elements 7 passes and 8 raises. 64-bit types are not tested, since any bit
// pattern is valid and UInt64's minimum lies above its maximum.
void CheckOrdinal(PTypeInfo Type, Int64 Value) {
  if (Type->Kind == tkSet) {
    if ((Value & ~SetRange(Type)) != 0) RaiseInvalidValue();
  } else if (Type->Kind != tkInt64) {
    if (Value < Type->Data.MinValue || Value > Type->Data.MaxValue) RaiseInvalidValue();
  }
}

PTypeInfo CheckKind(PPropInfo P, TTypeKind Kind) {
  if (P->PropType()->Kind != Kind) RaiseInvalidType(P->PropType());
  return P->PropType();
}

// True for the UInt64 record, whose range is stored as 0 to -1.
bool IsUnsigned64(PTypeInfo Type) noexcept {
  return Type->Kind == tkInt64 && Type->Data.MinValue > Type->Data.MaxValue;
}

}  // namespace

// Serves integers, characters, enumerations, sets and 64-bit integers alike; a set comes back as
// its bit mask.
Int64 GetOrdProp(TObject* Instance, PPropInfo PropInfo) {
  return Read(Instance, PropInfo, TPropChannel::Ordinal).Ord;
}

Int64 GetOrdProp(TObject* Instance, const UnicodeString& PropName) {
  return GetOrdProp(Instance, FindPropInfo(Instance, PropName));
}

void SetOrdProp(TObject* Instance, PPropInfo PropInfo, Int64 Value) {
  CheckArguments(Instance, PropInfo);
  // The range is checked only for ordinal properties. Others go on to Write, which raises the type
  // error instead of a misleading value error.
  if (PropInfo->Access().Channel == TPropChannel::Ordinal) CheckOrdinal(PropInfo->PropType(), Value);
  TPropSlot Slot;
  Slot.Ord = Value;
  Write(Instance, PropInfo, TPropChannel::Ordinal, Slot);
}

void SetOrdProp(TObject* Instance, const UnicodeString& PropName, Int64 Value) {
  SetOrdProp(Instance, FindPropInfo(Instance, PropName), Value);
}

Int64 GetInt64Prop(TObject* Instance, PPropInfo PropInfo) {
  return GetOrdProp(Instance, PropInfo);
}

void SetInt64Prop(TObject* Instance, PPropInfo PropInfo, Int64 Value) {
  SetOrdProp(Instance, PropInfo, Value);
}

// An ordinal without a name in the record gives an empty string, not an exception.
UnicodeString GetEnumProp(TObject* Instance, PPropInfo PropInfo) {
  CheckArguments(Instance, PropInfo);
  PTypeInfo Type = CheckKind(PropInfo, tkEnumeration);
  return GetEnumName(Type, static_cast<Integer>(GetOrdProp(Instance, PropInfo)));
}

UnicodeString GetEnumProp(TObject* Instance, const UnicodeString& PropName) {
  return GetEnumProp(Instance, FindPropInfo(Instance, PropName));
}

void SetEnumProp(TObject* Instance, PPropInfo PropInfo, const UnicodeString& Value) {
  CheckArguments(Instance, PropInfo);
  const Integer Ordinal = GetEnumValue(CheckKind(PropInfo, tkEnumeration), Value);
  // GetEnumValue reports an unknown name as -1, which must not reach the setter as an ordinal.
  if (Ordinal < 0) RaiseInvalidElement(Value);
  SetOrdProp(Instance, PropInfo, Ordinal);
}

void SetEnumProp(TObject* Instance, const UnicodeString& PropName, const UnicodeString& Value) {
  SetEnumProp(Instance, FindPropInfo(Instance, PropName), Value);
}

UnicodeString GetSetProp(TObject* Instance, PPropInfo PropInfo, bool Brackets) {
  CheckArguments(Instance, PropInfo);
  PTypeInfo Type = CheckKind(PropInfo, tkSet);
  return SetToString(Type, static_cast<Integer>(GetOrdProp(Instance, PropInfo)), Brackets);
}

UnicodeString GetSetProp(TObject* Instance, const UnicodeString& PropName, bool Brackets) {
  return GetSetProp(Instance, FindPropInfo(Instance, PropName), Brackets);
}

void SetSetProp(TObject* Instance, PPropInfo PropInfo, const UnicodeString& Value) {
  CheckArguments(Instance, PropInfo);
  // Element 31 makes the Integer mask negative. Widening it directly to Int64 would set the upper
  // 32 bits too and CheckOrdinal would refuse it; going through Cardinal keeps them zero.
  SetOrdProp(Instance, PropInfo, static_cast<Cardinal>(StringToSet(CheckKind(PropInfo, tkSet), Value)));
}

void SetSetProp(TObject* Instance, const UnicodeString& PropName, const UnicodeString& Value) {
  SetSetProp(Instance, FindPropInfo(Instance, PropName), Value);
}

Extended GetFloatProp(TObject* Instance, PPropInfo PropInfo) {
  return Read(Instance, PropInfo, TPropChannel::Float).Float;
}

Extended GetFloatProp(TObject* Instance, const UnicodeString& PropName) {
  return GetFloatProp(Instance, FindPropInfo(Instance, PropName));
}

// The slot carries Extended; the setter's accessor converts it to the property's own type, for
// Currency by way of Double.
void SetFloatProp(TObject* Instance, PPropInfo PropInfo, Extended Value) {
  TPropSlot Slot;
  Slot.Float = Value;
  Write(Instance, PropInfo, TPropChannel::Float, Slot);
}

void SetFloatProp(TObject* Instance, const UnicodeString& PropName, Extended Value) {
  SetFloatProp(Instance, FindPropInfo(Instance, PropName), Value);
}

UnicodeString GetStrProp(TObject* Instance, PPropInfo PropInfo) {
  return Read(Instance, PropInfo, TPropChannel::String).Str;
}

UnicodeString GetStrProp(TObject* Instance, const UnicodeString& PropName) {
  return GetStrProp(Instance, FindPropInfo(Instance, PropName));
}

void SetStrProp(TObject* Instance, PPropInfo PropInfo, const UnicodeString& Value) {
  TPropSlot Slot;
  Slot.Str = Value;
  Write(Instance, PropInfo, TPropChannel::String, Slot);
}

void SetStrProp(TObject* Instance, const UnicodeString& PropName, const UnicodeString& Value) {
  SetStrProp(Instance, FindPropInfo(Instance, PropName), Value);
}

Variant GetVariantProp(TObject* Instance, PPropInfo PropInfo) {
  return Read(Instance, PropInfo, TPropChannel::Variant).Var;
}

void SetVariantProp(TObject* Instance, PPropInfo PropInfo, const Variant& Value) {
  TPropSlot Slot;
  Slot.Var = Value;
  Write(Instance, PropInfo, TPropChannel::Variant, Slot);
}

// MinClass is a filter, not a demand: an object that does not descend from it is returned as null
// without an exception. A null MinClass accepts any object.
TObject* GetObjectProp(TObject* Instance, PPropInfo PropInfo, TClass MinClass) {
  TObject* Obj = Read(Instance, PropInfo, TPropChannel::Object).Obj;
  return Obj && MinClass && !Obj->InheritsFrom(MinClass) ? nullptr : Obj;
}

TObject* GetObjectProp(TObject* Instance, const UnicodeString& PropName, TClass MinClass) {
  return GetObjectProp(Instance, FindPropInfo(Instance, PropName), MinClass);
}

void SetObjectProp(TObject* Instance, PPropInfo PropInfo, TObject* Value) {
  CheckArguments(Instance, PropInfo);
  // Tests the object against the class named by the property's record, which .Type may have
  // changed from the setter's C++ type. Null passes and clears the property; a property that holds
  // no object is left for Write to reject.
  if (Value && PropInfo->Access().Channel == TPropChannel::Object &&
      !Value->InheritsFrom(GetObjectPropClass(PropInfo)))
    ox_detail::RaisePropCastError();
  TPropSlot Slot;
  Slot.Obj = Value;
  Write(Instance, PropInfo, TPropChannel::Object, Slot);
}

void SetObjectProp(TObject* Instance, const UnicodeString& PropName, TObject* Value) {
  SetObjectProp(Instance, FindPropInfo(Instance, PropName), Value);
}

TClass GetObjectPropClass(PPropInfo PropInfo) {
  return PropInfo ? ClassOf(PropInfo->PropType()) : nullptr;
}

TIntfPtr<IInterface> GetInterfaceProp(TObject* Instance, PPropInfo PropInfo) {
  return Read(Instance, PropInfo, TPropChannel::Interface).Intf;
}

// The accessor asks Value for the property's own interface and raises EIntfCastError if it is not
// supported. Null is passed on as null.
void SetInterfaceProp(TObject* Instance, PPropInfo PropInfo, IInterface* Value) {
  TPropSlot Slot;
  Slot.Intf = Value;
  Write(Instance, PropInfo, TPropChannel::Interface, Slot);
}

// Picks the typed reader from the record's kind and wraps the result in the matching Variant type.
// Kinds without a case, such as interfaces and class references, raise the type error.
Variant GetPropValue(TObject* Instance, PPropInfo PropInfo, bool PreferStrings) {
  CheckArguments(Instance, PropInfo);
  PTypeInfo Type = PropInfo->PropType();
  switch (Type->Kind) {
    case tkInteger: {
      const Int64 Value = GetOrdProp(Instance, PropInfo);
      // Keeps unsigned 32-bit values positive: an Integer holding -16777216 behind a TAlphaColor
      // record comes out as 4278190080.
      if (Type->Data.OrdType == otULong) return Variant(static_cast<Cardinal>(Value));
      return Variant(static_cast<Integer>(Value));
    }
    case tkChar:
      return Variant(
          ox_detail::AnsiToProp(std::string(1, static_cast<char>(GetOrdProp(Instance, PropInfo)))));
    case tkWChar:
      return Variant(static_cast<Char>(GetOrdProp(Instance, PropInfo)));
    case tkEnumeration: {
      const Int64 Value = GetOrdProp(Instance, PropInfo);
      // Comes before the PreferStrings test, so a Boolean property gives a Boolean even when names
      // are preferred.
      if (Type == TypeInfo<bool>()) return Variant(Value != 0);
      if (PreferStrings) return Variant(GetEnumName(Type, static_cast<Integer>(Value)));
      return Variant(static_cast<Integer>(Value));
    }
    case tkSet: {
      const Int64 Value = GetOrdProp(Instance, PropInfo);
      if (PreferStrings) return Variant(SetToString(Type, static_cast<Integer>(Value)));
      return Variant(static_cast<Integer>(Value));
    }
    case tkInt64: {
      const Int64 Value = GetOrdProp(Instance, PropInfo);
      if (IsUnsigned64(Type)) return Variant(static_cast<UInt64>(Value));
      return Variant(Value);
    }
    case tkFloat: {
      const Extended Value = GetFloatProp(Instance, PropInfo);
      // Must precede the general case: only the record's address tells a date from a plain Double.
      if (Type == TDateTimeTypeInfo()) return Variant::FromDateTime(static_cast<Double>(Value));
      if (Type->Data.FloatType == ftCurr) return Variant(Currency::FromDouble(static_cast<Double>(Value)));
      return Variant(static_cast<Double>(Value));
    }
    case tkString:
    case tkLString:
    case tkWString:
    case tkUString:
      return Variant(GetStrProp(Instance, PropInfo));
    case tkVariant:
      return GetVariantProp(Instance, PropInfo);
    case tkClass:
      // The object travels as its address in a number, the form SetPropValue turns back into a
      // pointer. No ownership goes with it.
      return Variant(static_cast<Int64>(reinterpret_cast<NativeInt>(GetObjectProp(Instance, PropInfo))));
    default:
      RaiseInvalidType(Type);
  }
}

Variant GetPropValue(TObject* Instance, const UnicodeString& PropName, bool PreferStrings) {
  return GetPropValue(Instance, FindPropInfo(Instance, PropName), PreferStrings);
}

// The counterpart of GetPropValue: converts the Variant to what the property's kind needs and
// leaves range, name and read-only checks to the typed setters.
void SetPropValue(TObject* Instance, PPropInfo PropInfo, const Variant& Value) {
  CheckArguments(Instance, PropInfo);
  PTypeInfo Type = PropInfo->PropType();
  switch (Type->Kind) {
    case tkInteger:
      SetOrdProp(Instance, PropInfo, Value.AsInt64());
      return;
    case tkChar:
    case tkWChar:
      if (VarIsStr(Value)) {
        const UnicodeString S = Value.AsString();
        // A character given as text must be exactly one UTF-16 unit; empty and longer strings
        // raise.
        if (S.size() != 1) RaiseInvalidValue();
        Int64 Ord = S[0];
        // An 8-bit character needs its ANSI code, which can differ from the UTF-16 one. The cast
        // through unsigned char keeps codes above 127 positive, within the record's 0 to 255.
        if (Type->Kind == tkChar) Ord = static_cast<unsigned char>(ox_detail::PropToAnsi(S).at(0));
        SetOrdProp(Instance, PropInfo, Ord);
      } else {
        SetOrdProp(Instance, PropInfo, Value.AsInt64());
      }
      return;
    case tkEnumeration:
      // Text is tried first for every enumeration, so a Boolean also accepts the names "True" and
      // "False" in any case.
      if (VarIsStr(Value))
        SetEnumProp(Instance, PropInfo, Value.AsString());
      else if (Type == TypeInfo<bool>())
        SetOrdProp(Instance, PropInfo, Value.AsBoolean() ? 1 : 0);
      else
        SetOrdProp(Instance, PropInfo, Value.AsInt64());
      return;
    case tkSet:
      if (VarIsStr(Value))
        SetSetProp(Instance, PropInfo, Value.AsString());
      else
        SetOrdProp(Instance, PropInfo, Value.AsInt64());
      return;
    case tkInt64:
      // Values above the Int64 maximum have to be read as UInt64; their bits then pass through the
      // signed slot unchanged, so 2^64 - 1 travels as -1.
      SetOrdProp(Instance, PropInfo,
                 IsUnsigned64(Type) ? static_cast<Int64>(Value.AsUInt64()) : Value.AsInt64());
      return;
    case tkFloat:
      if (Type == TDateTimeTypeInfo())
        SetFloatProp(Instance, PropInfo, Value.AsDateTime());
      else if (Type->Data.FloatType == ftCurr)
        SetFloatProp(Instance, PropInfo, Value.AsCurrency().ToDouble());
      else
        SetFloatProp(Instance, PropInfo, Value.AsDouble());
      return;
    case tkString:
    case tkLString:
    case tkWString:
    case tkUString:
      SetStrProp(Instance, PropInfo, VarToStr(Value));
      return;
    case tkVariant:
      SetVariantProp(Instance, PropInfo, Value);
      return;
    case tkClass:
      // Null and empty clear the property. Any other value must be a number holding an object's
      // address; Boolean is excluded by name because it also counts as ordinal.
      if (VarIsNull(Value) || VarIsEmpty(Value))
        SetObjectProp(Instance, PropInfo, nullptr);
      else if (VarIsOrdinal(Value) && VarType(Value) != varBoolean)
        SetObjectProp(Instance, PropInfo,
                      reinterpret_cast<TObject*>(static_cast<NativeInt>(Value.AsInt64())));
      else
        RaiseInvalidValue();
      return;
    default:
      RaiseInvalidType(Type);
  }
}

void SetPropValue(TObject* Instance, const UnicodeString& PropName, const Variant& Value) {
  SetPropValue(Instance, FindPropInfo(Instance, PropName), Value);
}

// A constant answer needs no object, so Instance is checked only when the stored test has to be
// called on it. A null PropInfo counts as not stored.
bool IsStoredProp(TObject* Instance, PPropInfo PropInfo) {
  if (!PropInfo) return false;
  if (PropInfo->StoredKind() == TPropStored::Constant) return PropInfo->StoredConstant();
  if (!Instance) throw EArgumentNilException(SysConst::SArgumentNil);
  return PropInfo->Access().Stored(Instance, PropInfo->Index());
}

bool IsStoredProp(TObject* Instance, const UnicodeString& PropName) {
  return IsStoredProp(Instance, FindPropInfo(Instance, PropName));
}

// ---------------------------------------------------------------------------------------------
// Enumerations and sets

UnicodeString GetEnumName(PTypeInfo TypeInfo, Integer Value) {
  // Enumerations give the name at that position, or an empty string outside the list. Integer
  // kinds give the number as text; a null record or another kind gives an empty string.
  if (!TypeInfo) return {};
  if (TypeInfo->Kind == tkEnumeration) {
    const auto& Names = TypeInfo->Data.NameList;
    return Value >= 0 && static_cast<size_t>(Value) < Names.size() ? Names[Value] : UnicodeString();
  }
  if (TypeInfo->Kind == tkInteger || TypeInfo->Kind == tkInt64) return IntToStr(Value);
  return {};
}

// Returns the position of the first name that matches without regard to case, or -1 when there is
// none or the record is not an enumeration.
Integer GetEnumValue(PTypeInfo TypeInfo, const UnicodeString& Name) {
  if (!TypeInfo || TypeInfo->Kind != tkEnumeration) return -1;
  const auto& Names = TypeInfo->Data.NameList;
  for (size_t I = 0; I < Names.size(); ++I)
    if (SameText(Names[I], Name)) return static_cast<Integer>(I);
  return -1;
}

// Lists the names of the set bits in ordinal order: with elements A, B and C, the value 5 gives
// "[A,C]". A record that is no set gives the same text as an empty set.
UnicodeString SetToString(PTypeInfo SetInfo, Integer Value, bool Brackets) {
  UnicodeString Result;
  if (SetInfo && SetInfo->Kind == tkSet) {
    PTypeInfo Element = SetInfo->Data.CompType;
    for (Int64 I = Element->Data.MinValue; I <= Element->Data.MaxValue; ++I) {
      // The shift binds tighter than the mask, so this tests bit I.
      if ((static_cast<Cardinal>(Value) >> I & 1u) == 0) continue;
      if (!Result.empty()) Result += u',';
      Result += Element->Data.NameList[static_cast<size_t>(I)];
    }
  }
  return Brackets ? u"[" + Result + u"]" : Result;
}

// The reverse of SetToString: "[A, C]" over A, B and C gives 1 | 4 = 5. Brackets are optional,
// blanks around names are ignored, and an unknown name raises. A record that is no set gives 0.
Integer StringToSet(PTypeInfo SetInfo, const UnicodeString& Value) {
  if (!SetInfo || SetInfo->Kind != tkSet) return 0;
  UnicodeString Text = TrimBlanks(Value);
  if (!Text.empty() && Text.front() == u'[') {
    Text.erase(0, 1);
    // A closing bracket is removed only after an opening one, and may be missing.
    if (!Text.empty() && Text.back() == u']') Text.pop_back();
  }
  Cardinal Result = 0;
  size_t Start = 0;
  while (Start <= Text.size()) {
    size_t Comma = Text.find(u',', Start);
    if (Comma == UnicodeString::npos) Comma = Text.size();
    const UnicodeString Name = TrimBlanks(Text.substr(Start, Comma - Start));
    Start = Comma + 1;
    // Skips empty parts, so "", "[]" and a trailing comma are accepted.
    if (Name.empty()) continue;
    const Integer Element = GetEnumValue(SetInfo->Data.CompType, Name);
    if (Element < 0) RaiseInvalidElement(Name);
    // Element is at most 31, which MakeSetTypeInfo ensures, so the shift stays within the 32-bit
    // mask.
    Result |= 1u << Element;
  }
  return static_cast<Integer>(Result);
}

// ---------------------------------------------------------------------------------------------
// The class registry

namespace {

struct TClassRegistry {
  std::mutex Lock;
  std::vector<TClass> Classes;
};

TClassRegistry& Registered() {
  static TClassRegistry R;
  return R;
}

// A linear search that ignores case. It takes no lock; the caller must hold the registry's.
TClass FindRegistered(const std::vector<TClass>& Classes, const UnicodeString& Name) {
  for (TClass C : Classes)
    if (SameText(C->Name, Name)) return C;
  return nullptr;
}

}  // namespace

// Adding the same class again does nothing, while a different class with a name already taken
// raises EFilerError. Search and insertion share one lock, so two threads cannot both register the
// same name.
void RegisterClass(TClass AClass) {
  if (!AClass) return;
  TClassRegistry& R = Registered();
  std::lock_guard Guard(R.Lock);
  if (TClass Known = FindRegistered(R.Classes, AClass->Name)) {
    if (Known == AClass) return;
    throw EFilerError(Format(SysConst::SDuplicateClass, {AClass->ClassName()}));
  }
  R.Classes.push_back(AClass);
}

// Stops at the first class that raises; those before it stay registered.
void RegisterClasses(std::initializer_list<TClass> Classes) {
  for (TClass C : Classes)
    RegisterClass(C);
}

// Does nothing when the class is not registered.
void UnRegisterClass(TClass AClass) {
  TClassRegistry& R = Registered();
  std::lock_guard Guard(R.Lock);
  std::erase(R.Classes, AClass);
}

TClass GetClass(const UnicodeString& ClassName) {
  TClassRegistry& R = Registered();
  std::lock_guard Guard(R.Lock);
  return FindRegistered(R.Classes, ClassName);
}

// Like GetClass, but an unknown name raises EClassNotFound instead of giving null.
TClass FindClass(const UnicodeString& ClassName) {
  TClass C = GetClass(ClassName);
  if (!C) throw EClassNotFound(Format(SysConst::SClassNotFound, {ClassName}));
  return C;
}

// ---------------------------------------------------------------------------------------------
// The extended view

namespace {

struct TRttiPool {
  std::mutex Lock;
  // Types stay here until the process ends; derived types hold plain pointers to their base type
  // and to its properties.
  std::unordered_map<TClass, std::unique_ptr<TRttiType>> Types;
};

TRttiPool& Pool() {
  static TRttiPool P;
  return P;
}

// A class has an extended view if it or an ancestor publishes properties, or if it is TPersistent
// or descends from it. Null gives false, which ends the chain of base types.
bool HasRttiType(TClass AClass) {
  for (TClass C = AClass; C; C = C->Parent)
    if (C->Published || C == TPersistent::StaticClass()) return true;
  return false;
}

}  // namespace

const TRttiType* TRttiType::BaseType() const {
  return FBaseType;
}

// The class's own properties come first, then the inherited ones.
const std::vector<const TRttiProperty*>& TRttiType::GetProperties() const {
  return FProperties;
}

// The returned pointers remain owned by this type.
std::vector<const TRttiProperty*> TRttiType::GetDeclaredProperties() const {
  std::vector<const TRttiProperty*> Result;
  for (const auto& P : FDeclared)
    Result.push_back(P.get());
  return Result;
}

// Takes the first match, which is the most derived declaration because own properties precede
// inherited ones.
const TRttiProperty* TRttiType::GetProperty(const UnicodeString& Name) const {
  for (const TRttiProperty* P : FProperties)
    if (SameText(P->Name(), Name)) return P;
  return nullptr;
}

// Returns the one shared view of a class, building it and those of its ancestors on first use.
// Null means that no class was given or that it has no extended view.
const TRttiType* TRttiContext::GetType(TClass AClass) const {
  if (!AClass || !HasRttiType(AClass)) return nullptr;
  TRttiPool& P = Pool();
  {
    std::lock_guard Guard(P.Lock);
    auto It = P.Types.find(AClass);
    if (It != P.Types.end()) return It->second.get();
  }
  // Built outside the lock: the base types and the class's own table may be made on the way.
  auto Type = std::make_unique<TRttiType>(AClass);
  // Calls itself for the parent, which takes the pool's lock again; that lock must be free at this
  // point. The result is null where the ancestors have no view.
  Type->FBaseType = GetType(AClass->Parent);
  if (AClass->Published)
    for (const TPropInfo& Info : AClass->Published().Properties())
      Type->FDeclared.push_back(std::make_unique<TRttiProperty>(Type.get(), &Info));
  // Unlike the merged list of GetPropList, a redeclared property does not replace the inherited
  // one: both are listed, the own one first.
  for (const auto& Own : Type->FDeclared)
    Type->FProperties.push_back(Own.get());
  if (Type->FBaseType)
    for (const TRttiProperty* Inherited : Type->FBaseType->GetProperties())
      Type->FProperties.push_back(Inherited);
  std::lock_guard Guard(P.Lock);
  // If another thread has stored this class meanwhile, its type is returned and the one built here
  // is destroyed; no caller has seen pointers into it yet. Moving the pointer leaves the object in
  // place, so the parent links of its properties hold.
  return P.Types.emplace(AClass, std::move(Type)).first->second.get();
}

const TRttiType* TRttiContext::GetType(PTypeInfo ClassInfo) const {
  return GetType(ClassOf(ClassInfo));
}
