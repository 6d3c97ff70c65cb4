// Reading and writing the properties of objects by name or dotted path, as Variants or as text,
// through the published-property information: the object inspector, the property editors, the
// designer's history commands and the track-information formatter stand on it. Texts of numbers
// are invariant ('.' decimals), so that values round-trip under any locale.
#pragma once

#include <vector>

#include "platform/rtl/System.SysUtils.h"
#include "platform/rtl/System.TypInfo.h"
#include "platform/rtl/System.Variants.h"
#include "platform/rtl/System.h"

namespace OXCRTTIConst {
inline constexpr const char16_t* SNoRttiInfo = u"The %s has no RTTI info";
inline constexpr const char16_t* SUnknownProperty = u"Unknown property %s.%s";
inline constexpr const char16_t* SInvalidPropertyType = u"Invalid property type: %s.%s";
inline constexpr const char16_t* SCantSetValue = u"Can't set \"%s\" to \"%s\"";
inline constexpr const char16_t* SReadOnly = u"The %s is read only";
}  // namespace OXCRTTIConst

// Attached to a published property: the object inspector does not show it.
class HiddenAttribute : public TCustomAttribute {
  OXC_CLASS(HiddenAttribute, TCustomAttribute)
};

// Published alone.
inline constexpr TMemberVisibilities mvPublishedOnly{mvPublished};

class TRTTI : public TObject {
  OXC_CLASS(TRTTI, TObject)
 public:
  TRTTI() = delete;

  // The published properties of the object's class (false for a nil object) or of a class's type
  // record, inherited ones first: true with the list when there is at least one, else false with
  // an empty list and a count of 0.
  static bool GetProperties(TObject* AObject, TPropList& AList, Integer& ACount);
  static bool GetProperties(PTypeInfo AClassInfo, TPropList& AList, Integer& ACount);

  // The extended type of the object's class; nil for a nil object. Raises EInvalidOperation
  // "The %s has no RTTI info" for a class without one.
  static const TRttiType* GetRttiType(TObject* AObject);
  // A property with exactly that name (case counts).
  static bool FindProperty(const TRttiType* AType, const UnicodeString& AName,
                           const TRttiProperty*& AProperty);
  static bool FindProperty(const std::vector<const TRttiProperty*>& AProperties, const UnicodeString& AName,
                           const TRttiProperty*& AProperty);

  // With published in the set: the published property of that name, ASCII case ignored. With
  // any other visibility: the extended type's property of exactly that name when its visibility
  // is in the set. nil otherwise (and for a nil object).
  static PPropInfo GetPropInfo(TObject* AObject, const UnicodeString& AName,
                               TMemberVisibilities AVisibility = mvPublishedOnly);
  // Follows a dotted path A.B.C: every segment but the last must be an object property, and
  // *AObject moves to each object on the way; the result is the last segment's property of the
  // object reached. Raises EPropertyError "Unknown property %s.%s" (class, segment) for a segment
  // that names nothing, also when an object on the way is nil (its property's class and the next
  // segment), and "Invalid property type: %s.%s" (class, property) for a middle segment that is
  // not an object property; EArgumentNilException for no object at all.
  static PPropInfo GetPropInfo(TObject** AObject, const UnicodeString& APath,
                               TMemberVisibilities AVisibility = mvPublishedOnly);

  // The first attribute of that class (or a descendant) on the property of that name, from the
  // object's class upwards: the nearest declaration first, its ancestors' declarations only
  // with AInherited. nil when there is none.
  static TCustomAttribute* GetPropAttribute(TObject* AObject, PPropInfo APropInfo, TClass AAttributeClass,
                                            bool AInherited);
  template <class A>
  static A* GetPropAttribute(TObject* AObject, PPropInfo APropInfo, bool AInherited) {
    return static_cast<A*>(GetPropAttribute(AObject, APropInfo, A::StaticClass(), AInherited));
  }
  // The attribute as the object inspector asks for it (the nearest declaration only).
  static bool HasAttribute(TObject* AObject, PPropInfo APropInfo, TClass AAttributeClass);

  // Whether the property's type is exactly that record (false for nil).
  static bool IsPropType(PPropInfo APropInfo, PTypeInfo ATypeInfo) noexcept;

  // Null for a nil object, Empty for a nil property; else the platform's read (enumerations and
  // sets by name with APreferStrings), with the unsigned 32-bit range read as positive numbers.
  static void GetPropValue(TObject* AObject, PPropInfo APropInfo, Variant& AValue, bool APreferStrings);
  static Variant GetPropValue(TObject* AObject, PPropInfo APropInfo, bool APreferStrings = false);

  // The value as text: floats (single, double, currency) in the invariant general form with 15
  // digits, enumerations by name, sets as comma lists, everything else through the Variant's text
  // (Null as empty text). False and empty text without property.
  static bool TryGetPropValueAsString(TObject* AObject, PPropInfo APropInfo, UnicodeString& AValue);
  static void GetPropValueAsString(TObject* AObject, PPropInfo APropInfo, UnicodeString& AValue);
  // The published property of that name; empty text for a nil object or an unknown name.
  static void GetPropValueAsString(TObject* AObject, const UnicodeString& AName, UnicodeString& AValue);

  // Writes text: nothing without property; EPropReadOnly "The %s is read only" without setter;
  // an enumeration by value name (ASCII case ignored) or by a decimal number within its range,
  // else EPropertyConvertError "Can't set "%s" to "%s"" (text, property); floats parsed with the
  // invariant settings; other kinds through a string Variant.
  static void SetPropValueAsString(TObject* AObject, PPropInfo APropInfo, const UnicodeString& AValue);
  // Writes a Variant (the property is required): EPropReadOnly "The %s is read only" without
  // setter; a Boolean given a number is true when the number truncated towards zero is not 0; a
  // float given text parses it with the invariant settings; the rest through the platform's write.
  static void SetPropValue(TObject* AObject, PPropInfo APropInfo, const Variant& AValue);

  // The names other modules know these operations by.
  static bool GetPropList(TObject* AObject, TPropList& AList, Integer& ACount) {
    return GetProperties(AObject, AList, ACount);
  }
  static bool GetPropValueAsText(TObject* AObject, PPropInfo APropInfo, UnicodeString& AValue) {
    return TryGetPropValueAsString(AObject, APropInfo, AValue);
  }
  static void SetPropValueFromText(TObject* AObject, PPropInfo APropInfo, const UnicodeString& AValue) {
    SetPropValueAsString(AObject, APropInfo, AValue);
  }
};
