/*
 * Finds properties by name or path and converts their values to and from Variants and text.
 * Lookups use the published records first and the extended types for other visibilities and for
 * attributes; the record found is then handed to the readers and writers. Reading text builds on
 * the Variant read, whereas writing text picks its conversion by the kind of the property's type.
 * Writers test for a setter before they convert anything. No state is kept between calls except
 * the extended-type context.
 */
#include "OXC/Base/OXC.Utils.RTTI.h"

#include <cmath>

#include "OXC/Base/OXC.Utils.Common.h"
#include "OXC/Base/OXC.Utils.Strings.h"

namespace {

// The module's one door to the extended types; the types themselves are made on first use.
const TRttiContext& Context() {
  // A local static is initialized by one thread even when several make the first call together.
  static const TRttiContext C;
  return C;
}

[[noreturn]] void RaiseUnknownProperty(const UnicodeString& ClassName, const UnicodeString& Name) {
  throw EPropertyError(Format(OXCRTTIConst::SUnknownProperty, {ClassName, Name}));
}

[[noreturn]] void RaiseReadOnly(PPropInfo PropInfo) {
  throw EPropReadOnly(Format(OXCRTTIConst::SReadOnly, {PropInfo->Name()}));
}

// The first segment of a dotted path.
UnicodeString FirstSegment(const UnicodeString& Path) {
  // Without a dot, find gives npos and substr returns the whole path: "B.C" gives "B", and "B"
  // stays "B".
  return Path.substr(0, Path.find(u'.'));
}

// Whether any declaration of the name in the class chain carries attributes at all.
bool HasDeclaredAttributes(TClass AClass, const UnicodeString& Name) {
  for (TClass C = AClass; C; C = C->Parent) {
    // A class without published information is stepped over, but its ancestors are still searched.
    if (!C->Published) continue;
    for (const TPropInfo& Declared : C->Published().Properties())
      if (!Declared.Attributes().empty() && SameText(Declared.Name(), Name)) return true;
  }
  return false;
}

}  // namespace

bool TRTTI::GetProperties(TObject* AObject, TPropList& AList, Integer& ACount) {
  if (!AObject) {
    AList.clear();
    ACount = 0;
    return false;
  }
  return GetProperties(ClassTypeInfo(AObject->ClassType()), AList, ACount);
}

bool TRTTI::GetProperties(PTypeInfo AClassInfo, TPropList& AList, Integer& ACount) {
  // The count is taken from the list itself, so the two outputs cannot disagree.
  AList = ::GetPropList(AClassInfo);
  ACount = static_cast<Integer>(AList.size());
  return ACount > 0;
}

const TRttiType* TRTTI::GetRttiType(TObject* AObject) {
  if (!AObject) return nullptr;
  const TRttiType* Type = Context().GetType(AObject->ClassType());
  if (!Type) throw EInvalidOperation(Format(OXCRTTIConst::SNoRttiInfo, {AObject->ClassName()}));
  return Type;
}

bool TRTTI::FindProperty(const TRttiType* AType, const UnicodeString& AName,
                         const TRttiProperty*& AProperty) {
  // Cleared here because a nil type ends the next expression before the other overload could do
  // it.
  AProperty = nullptr;
  return AType && FindProperty(AType->GetProperties(), AName, AProperty);
}

bool TRTTI::FindProperty(const std::vector<const TRttiProperty*>& AProperties, const UnicodeString& AName,
                         const TRttiProperty*& AProperty) {
  for (const TRttiProperty* P : AProperties) {
    if (P->Name() == AName) {
      AProperty = P;
      return true;
    }
  }
  AProperty = nullptr;
  return false;
}

PPropInfo TRTTI::GetPropInfo(TObject* AObject, const UnicodeString& AName, TMemberVisibilities AVisibility) {
  if (!AObject) return nullptr;
  if (AVisibility.Contains(mvPublished))
    if (PPropInfo P = ::GetPropInfo(AObject, AName)) return P;
  // Asked only for visibilities beyond published. With the default set the extended type is not
  // touched, so a class without one yields nil here instead of raising EInvalidOperation.
  if (!(AVisibility - mvPublishedOnly).Empty()) {
    const TRttiProperty* Property;
    if (FindProperty(GetRttiType(AObject), AName, Property) && AVisibility.Contains(Property->Visibility()) &&
        Property->IsInstanceProperty())
      return Property->PropInfo();
  }
  return nullptr;
}

PPropInfo TRTTI::GetPropInfo(TObject** AObject, const UnicodeString& APath, TMemberVisibilities AVisibility) {
  if (!AObject || !*AObject) throw EArgumentNilException(SysConst::SArgumentNil);
  // A reference to the caller's variable, so each step shows there at once. When a later segment
  // raises, the variable keeps the last object reached.
  TObject*& Current = *AObject;
  UnicodeString Path = APath;
  // Each round takes one segment off the front: "A.B.C" looks up "A" and leaves "B.C", then "B"
  // and leaves "C". With no dot left the loop ends, and "C" is looked up below, where it may be of
  // any type.
  for (size_t Dot = Path.find(u'.'); Dot != UnicodeString::npos; Dot = Path.find(u'.')) {
    const UnicodeString Segment = Path.substr(0, Dot);
    PPropInfo P = GetPropInfo(Current, Segment, AVisibility);
    if (!P) RaiseUnknownProperty(Current->ClassName(), Segment);
    // Must precede GetObjectProp, since only a class-typed property holds an object to move to.
    if (P->PropType()->Kind != tkClass)
      throw EPropertyError(Format(OXCRTTIConst::SInvalidPropertyType, {Current->ClassName(), P->Name()}));
    // Shortened before the nil test, because the error names the segment that follows: for "A.B.C"
    // with A nil that is "B".
    Path.erase(0, Dot + 1);
    TObject* Next = ::GetObjectProp(Current, P);
    // Nothing to look into: the next segment is unknown to the property's declared class.
    if (!Next) RaiseUnknownProperty(GetObjectPropClass(P)->ClassName(), FirstSegment(Path));
    Current = Next;
  }
  PPropInfo P = GetPropInfo(Current, Path, AVisibility);
  if (!P) RaiseUnknownProperty(Current->ClassName(), Path);
  return P;
}

TCustomAttribute* TRTTI::GetPropAttribute(TObject* AObject, PPropInfo APropInfo, TClass AAttributeClass,
                                          bool AInherited) {
  if (!AObject || !APropInfo || !AAttributeClass) return nullptr;
  const UnicodeString& Name = APropInfo->Name();
  // Answers the case without attributes from the published records alone, before GetRttiType,
  // which raises for a class without an extended type. It looks at the whole chain whatever
  // AInherited says, so a true result only means that the search is worth making.
  if (!HasDeclaredAttributes(AObject->ClassType(), Name)) return nullptr;
  for (const TRttiType* Type = GetRttiType(AObject); Type; Type = Type->BaseType()) {
    const TRttiProperty* Property = Type->GetProperty(Name);
    if (!Property) continue;
    for (const TAttributePtr& Attribute : Property->GetAttributes())
      if (Attribute->InheritsFrom(AAttributeClass)) return Attribute.get();
    // Reached when the nearest type that has the property carries no matching attribute. Types
    // without the property were skipped above and do not count as the nearest.
    if (!AInherited) return nullptr;
  }
  return nullptr;
}

bool TRTTI::HasAttribute(TObject* AObject, PPropInfo APropInfo, TClass AAttributeClass) {
  return GetPropAttribute(AObject, APropInfo, AAttributeClass, false) != nullptr;
}

bool TRTTI::IsPropType(PPropInfo APropInfo, PTypeInfo ATypeInfo) noexcept {
  // Compares the records by address, so another type with the same kind and range does not match.
  return APropInfo && APropInfo->PropType() == ATypeInfo;
}

void TRTTI::GetPropValue(TObject* AObject, PPropInfo APropInfo, Variant& AValue, bool APreferStrings) {
  // Tested before the property, so with both nil the result is Null, not Unassigned.
  if (!AObject) {
    AValue = Null();
    return;
  }
  if (!APropInfo) {
    AValue = Unassigned();
    return;
  }
  AValue = ::GetPropValue(AObject, APropInfo, APreferStrings);
  // An integer type whose declared range, read as signed 32-bit numbers, runs backwards is the
  // unsigned 32-bit one: its values above MaxInt must read as positive numbers.
  PTypeInfo Type = APropInfo->PropType();
  // For the range 0..4294967295 the test is 0 >= -1, and a value read as -1 becomes 4294967295.
  // For 0..255 it is 0 >= 255, and the value stays as read.
  if (Type->Kind == tkInteger &&
      static_cast<Integer>(Type->Data.MinValue) >= static_cast<Integer>(Type->Data.MaxValue))
    AValue = Variant(static_cast<Cardinal>(AValue.AsInt64()));
}

Variant TRTTI::GetPropValue(TObject* AObject, PPropInfo APropInfo, bool APreferStrings) {
  Variant Value;
  GetPropValue(AObject, APropInfo, Value, APreferStrings);
  return Value;
}

bool TRTTI::TryGetPropValueAsString(TObject* AObject, PPropInfo APropInfo, UnicodeString& AValue) {
  AValue.clear();
  if (!APropInfo) return false;
  Variant Value;
  // A nil object gives Null here, so the result is still true, with empty text; only a missing
  // property makes it false.
  GetPropValue(AObject, APropInfo, Value, true);
  // Floats get the invariant settings explicitly: a half reads "0.5" even where the locale writes
  // a comma.
  if (VarIsFloat(Value))
    AValue = FloatToStr(Value.AsExtended(), oxInvariantFormatSettings());
  else
    AValue = VarToStr(Value);
  return true;
}

void TRTTI::GetPropValueAsString(TObject* AObject, PPropInfo APropInfo, UnicodeString& AValue) {
  TryGetPropValueAsString(AObject, APropInfo, AValue);
}

void TRTTI::GetPropValueAsString(TObject* AObject, const UnicodeString& AName, UnicodeString& AValue) {
  AValue.clear();
  if (!AObject) return;
  if (PPropInfo P = GetPropInfo(AObject, AName, mvPublishedOnly)) GetPropValueAsString(AObject, P, AValue);
}

void TRTTI::SetPropValueAsString(TObject* AObject, PPropInfo APropInfo, const UnicodeString& AValue) {
  if (!APropInfo) return;
  if (!APropInfo->HasSetter()) RaiseReadOnly(APropInfo);
  PTypeInfo Type = APropInfo->PropType();
  switch (Type->Kind) {
    case tkEnumeration: {
      Int64 Ordinal = ::GetEnumValue(Type, AValue);
      if (Ordinal < 0) {
        // The default lies one below the range, so text that is no number fails the same test as a
        // number out of range. For an enumeration 0..2, "2" is stored, while "7" and "x" (which
        // becomes -1) both raise.
        Ordinal = oxStrToInt64Def(AValue, Type->Data.MinValue - 1);
        if (Ordinal < Type->Data.MinValue || Ordinal > Type->Data.MaxValue)
          throw EPropertyConvertError(Format(OXCRTTIConst::SCantSetValue, {AValue, APropInfo->Name()}));
      }
      ::SetOrdProp(AObject, APropInfo, Ordinal);
      return;
    }
    case tkFloat:
      ::SetFloatProp(AObject, APropInfo, StrToFloat(AValue, oxInvariantFormatSettings()));
      return;
    default:
      ::SetPropValue(AObject, APropInfo, Variant(AValue));
  }
}

void TRTTI::SetPropValue(TObject* AObject, PPropInfo APropInfo, const Variant& AValue) {
  // Unlike SetPropValueAsString, which ignores a missing property, this one treats it as an error.
  if (!APropInfo) throw EArgumentNilException(SysConst::SArgumentNil);
  if (!APropInfo->HasSetter()) RaiseReadOnly(APropInfo);
  PTypeInfo Type = APropInfo->PropType();
  // A number is cut to its whole part first: 0.9 becomes 0 and stores false, -1.5 becomes -1 and
  // stores true. A Variant that is already Boolean skips this and takes the platform's write.
  if (Type == TypeInfo<bool>() && VarIsNumeric(AValue) && VarType(AValue) != varBoolean) {
    ::SetOrdProp(AObject, APropInfo, std::trunc(AValue.AsDouble()) != 0 ? 1 : 0);
    return;
  }
  // Texts of numbers are invariant here, as the reads make them. A date keeps the platform's
  // conversion, because it reads as a date text.
  if (Type->Kind == tkFloat && Type != TDateTimeTypeInfo() && VarIsStr(AValue)) {
    ::SetFloatProp(AObject, APropInfo, StrToFloat(AValue.AsString(), oxInvariantFormatSettings()));
    return;
  }
  ::SetPropValue(AObject, APropInfo, AValue);
}
