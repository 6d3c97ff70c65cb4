// Published-property type information: one static record per type, the published properties of
// every class that declares them (with their accessors, stored tests, defaults and attributes),
// generic reading and writing by name, the class registry by name, and the extended view of
// types and properties through which attributes are found.
//
// A class publishes properties with OXC_PUBLISHED_CLASS in its body and lists them with
// OXC_PUBLISHED beside its code (System.TypInfo.Register.h). Every record is made on first use;
// nothing depends on the order of C++ static initialisation.
#pragma once

#include <functional>
#include <initializer_list>
#include <limits>
#include <memory>
#include <type_traits>
#include <vector>

#include "platform/rtl/System.Classes.h"
#include "platform/rtl/System.SysUtils.h"
#include "platform/rtl/System.Variants.h"
#include "platform/rtl/System.h"

namespace SysConst {
inline constexpr const char16_t* SUnknownProperty = u"Unknown property: '%s'";
inline constexpr const char16_t* SInvalidPropertyValue = u"Invalid property value";
inline constexpr const char16_t* SInvalidPropertyType = u"Invalid property type: %s";
inline constexpr const char16_t* SInvalidPropertyElement = u"Invalid property element: %s";
inline constexpr const char16_t* SReadOnlyProperty = u"Property %s is read-only";
inline constexpr const char16_t* SIntfCastError = u"Interface not supported";
inline constexpr const char16_t* SClassNotFound = u"Class %s not found";
inline constexpr const char16_t* SDuplicateClass = u"A class named %s already exists";
}  // namespace SysConst

// ---------------------------------------------------------------------------------------------
// Kinds of types, in the platform's order.
enum class TTypeKind : uint8_t {
  tkUnknown,
  tkInteger,
  tkChar,
  tkEnumeration,
  tkFloat,
  tkString,
  tkSet,
  tkClass,
  tkMethod,
  tkWChar,
  tkLString,
  tkWString,
  tkVariant,
  tkArray,
  tkRecord,
  tkInterface,
  tkInt64,
  tkDynArray,
  tkUString,
  tkClassRef,
  tkPointer,
  tkProcedure,
  tkMRecord
};
using enum TTypeKind;
using TTypeKinds = TSet<TTypeKind, 31>;
inline constexpr TTypeKinds tkAny = TTypeKinds::FromMask((uint64_t(1) << (int(tkMRecord) + 1)) - 1);

// The storage of an ordinal value.
enum class TOrdType : uint8_t { otSByte, otUByte, otSWord, otUWord, otSLong, otULong };
using enum TOrdType;

enum class TFloatType : uint8_t { ftSingle, ftDouble, ftExtended, ftComp, ftCurr };
using enum TFloatType;

enum class TMemberVisibility : uint8_t { mvPrivate, mvProtected, mvPublic, mvPublished };
using enum TMemberVisibility;
// One byte: published alone is 8.
using TMemberVisibilities = TSet<TMemberVisibility, 7>;

// ---------------------------------------------------------------------------------------------
// Type records. Each type has exactly one, so records compare by address. Types that C++ spells
// as an alias of another (TColor, TAlphaColor, TDateTime, WideString) have records of their own
// (below), which a property of such a type names in its registration.
struct TTypeInfo;
using PTypeInfo = const TTypeInfo*;

struct TTypeData {
  // Ordinal kinds (integer, characters, enumeration, set): the storage and the declared range.
  // tkInt64 keeps its 64-bit range; an unsigned 64-bit type has MinValue 0 above MaxValue -1.
  TOrdType OrdType = otSLong;
  Int64 MinValue = 0;
  Int64 MaxValue = 0;
  // Enumerations: the value names from the lowest to the highest value.
  std::vector<UnicodeString> NameList;
  // Sets: the element type (an enumeration of at most 32 values).
  PTypeInfo CompType = nullptr;
  TFloatType FloatType = ftDouble;
  // Classes.
  TClass ClassType = nullptr;
  bool IsPersistent = false;
  bool IsComponent = false;
  // Interfaces: the id and the parent interface (nil for IInterface).
  TGUID Guid;
  PTypeInfo IntfParent = nullptr;

  // Bytes of an ordinal of the integer, character, enumeration and set kinds: 1, 2 or 4.
  Integer OrdSize() const noexcept;
};

struct TTypeInfo {
  TTypeKind Kind = tkUnknown;
  UnicodeString Name;
  TTypeData Data;
};

inline const TTypeData* GetTypeData(PTypeInfo TypeInfo) noexcept {
  return &TypeInfo->Data;
}

// The record of a class, made on first use.
PTypeInfo ClassTypeInfo(TClass AClass);

// Records of the types that C++ spells as aliases.
PTypeInfo TColorTypeInfo();       // tkInteger, 32-bit signed
PTypeInfo TAlphaColorTypeInfo();  // tkInteger, 32-bit unsigned
PTypeInfo TDateTimeTypeInfo();    // tkFloat, double
PTypeInfo WideStringTypeInfo();   // tkWString

// The record of a C++ type: the built-in ones, class pointers, TSet, TEvent, TIntfPtr, and the
// types declared with OXC_ENUM_TYPE, OXC_SET_TYPE, OXC_INTERFACE_TYPE, OXC_EVENT_TYPE or
// OXC_OPAQUE_TYPE. Any other type fails to compile.
template <class T>
PTypeInfo TypeInfo();

// ---------------------------------------------------------------------------------------------
// Attributes attached to published properties.
class TCustomAttribute : public TObject {
  OXC_CLASS(TCustomAttribute, TObject)
};
using TAttributePtr = std::shared_ptr<TCustomAttribute>;

namespace ox_detail {
// A property value on its way between the generic routines and the typed accessors.
struct TPropSlot {
  Int64 Ord = 0;
  Extended Float = 0;
  UnicodeString Str;
  Variant Var;
  TObject* Obj = nullptr;
  TIntfPtr<IInterface> Intf;
};
enum class TPropChannel : uint8_t { None, Ordinal, Float, String, Variant, Object, Interface };
struct TPropAccess {
  TPropChannel Channel = TPropChannel::None;
  std::function<void(TObject*, Integer Index, TPropSlot&)> Get;
  std::function<void(TObject*, Integer Index, const TPropSlot&)> Set;
  std::function<bool(TObject*, Integer Index)> Stored;
};
}  // namespace ox_detail

// Whether a property is stored: a constant, or a method of the object.
enum class TPropStored : uint8_t { Constant, Method };

// One published property as a class declares it.
class TPropInfo {
 public:
  static constexpr Integer NoIndex = std::numeric_limits<Integer>::min();

  const UnicodeString& Name() const noexcept { return FName; }
  PTypeInfo PropType() const noexcept { return FPropType; }
  // The class that declares the property.
  TClass Owner() const noexcept { return FOwner; }
  bool HasGetter() const noexcept { return static_cast<bool>(FAccess.Get); }
  bool HasSetter() const noexcept { return static_cast<bool>(FAccess.Set); }
  // The index passed to the accessors of an indexed property; NoIndex otherwise.
  Integer Index() const noexcept { return FIndex; }
  bool IsIndexed() const noexcept { return FIndex != NoIndex; }
  // The declared default of an ordinal property (a set as its mask).
  bool HasDefault() const noexcept { return FHasDefault; }
  Int64 Default() const noexcept { return FDefault; }
  TPropStored StoredKind() const noexcept { return FStoredKind; }
  // The constant of a constant stored test.
  bool StoredConstant() const noexcept { return FStoredConstant; }
  const std::vector<TAttributePtr>& Attributes() const noexcept { return FAttributes; }
  const ox_detail::TPropAccess& Access() const noexcept { return FAccess; }

 private:
  template <class C>
  friend class TPropertyDef;
  friend class TPublishedProperties;

  UnicodeString FName;
  PTypeInfo FPropType = nullptr;
  TClass FOwner = nullptr;
  Integer FIndex = NoIndex;
  bool FHasDefault = false;
  Int64 FDefault = 0;
  TPropStored FStoredKind = TPropStored::Constant;
  bool FStoredConstant = true;
  std::vector<TAttributePtr> FAttributes;
  ox_detail::TPropAccess FAccess;
};
using PPropInfo = const TPropInfo*;
using TPropList = std::vector<PPropInfo>;

// The properties one class declares, in declaration order (OXC_PUBLISHED builds it).
class TPublishedProperties {
 public:
  TPublishedProperties(TClass AClass, std::vector<TPropInfo> AProperties);
  TPublishedProperties(const TPublishedProperties&) = delete;
  TPublishedProperties& operator=(const TPublishedProperties&) = delete;
  TPublishedProperties(TPublishedProperties&&) = default;

  TClass ClassType() const noexcept { return FClass; }
  const std::vector<TPropInfo>& Properties() const noexcept { return FProperties; }

 private:
  TClass FClass;
  std::vector<TPropInfo> FProperties;
};

// ---------------------------------------------------------------------------------------------
// Finding properties. Names compare with ASCII case ignored.

// The published properties of a class in declaration order, inherited ones first; a property
// that a class declares again keeps its inherited place and takes the new declaration. Only the
// kinds asked for.
TPropList GetPropList(TClass AClass, TTypeKinds Kinds = tkAny);
TPropList GetPropList(PTypeInfo ClassInfo, TTypeKinds Kinds = tkAny);
TPropList GetPropList(TObject* Instance, TTypeKinds Kinds = tkAny);
// nil when the class publishes no property of that name (or of those kinds).
PPropInfo GetPropInfo(TClass AClass, const UnicodeString& PropName, TTypeKinds Kinds = tkAny);
PPropInfo GetPropInfo(PTypeInfo ClassInfo, const UnicodeString& PropName, TTypeKinds Kinds = tkAny);
PPropInfo GetPropInfo(TObject* Instance, const UnicodeString& PropName, TTypeKinds Kinds = tkAny);
bool IsPublishedProp(TObject* Instance, const UnicodeString& PropName);
bool IsPublishedProp(TClass AClass, const UnicodeString& PropName);
inline bool PropIsType(PPropInfo PropInfo, TTypeKind Kind) noexcept {
  return PropInfo && PropInfo->PropType()->Kind == Kind;
}

// ---------------------------------------------------------------------------------------------
// Reading and writing. A nil instance or property raises EArgumentNilException; the name forms
// raise EPropertyError "Unknown property: '%s'" for a name the class does not publish. An
// accessor that does not fit the property's kind raises EPropertyConvertError "Invalid property
// type: %s" (the type's name); a write to a property without setter raises EPropReadOnly.

// Ordinals: integers, characters, enumerations, Booleans and sets (as the mask of their elements)
// and 64-bit integers. A value outside the type's range raises EPropertyConvertError "Invalid
// property value".
Int64 GetOrdProp(TObject* Instance, PPropInfo PropInfo);
Int64 GetOrdProp(TObject* Instance, const UnicodeString& PropName);
void SetOrdProp(TObject* Instance, PPropInfo PropInfo, Int64 Value);
void SetOrdProp(TObject* Instance, const UnicodeString& PropName, Int64 Value);
Int64 GetInt64Prop(TObject* Instance, PPropInfo PropInfo);
void SetInt64Prop(TObject* Instance, PPropInfo PropInfo, Int64 Value);
// Enumerations by value name; an unknown name raises EPropertyConvertError "Invalid property
// element: %s".
UnicodeString GetEnumProp(TObject* Instance, PPropInfo PropInfo);
UnicodeString GetEnumProp(TObject* Instance, const UnicodeString& PropName);
void SetEnumProp(TObject* Instance, PPropInfo PropInfo, const UnicodeString& Value);
void SetEnumProp(TObject* Instance, const UnicodeString& PropName, const UnicodeString& Value);
// Sets as the comma list of their element names ("a,b"; "[a,b]" with Brackets).
UnicodeString GetSetProp(TObject* Instance, PPropInfo PropInfo, bool Brackets = false);
UnicodeString GetSetProp(TObject* Instance, const UnicodeString& PropName, bool Brackets = false);
void SetSetProp(TObject* Instance, PPropInfo PropInfo, const UnicodeString& Value);
void SetSetProp(TObject* Instance, const UnicodeString& PropName, const UnicodeString& Value);

Extended GetFloatProp(TObject* Instance, PPropInfo PropInfo);
Extended GetFloatProp(TObject* Instance, const UnicodeString& PropName);
void SetFloatProp(TObject* Instance, PPropInfo PropInfo, Extended Value);
void SetFloatProp(TObject* Instance, const UnicodeString& PropName, Extended Value);

// Every string kind; 8-bit strings convert through the ANSI code page.
UnicodeString GetStrProp(TObject* Instance, PPropInfo PropInfo);
UnicodeString GetStrProp(TObject* Instance, const UnicodeString& PropName);
void SetStrProp(TObject* Instance, PPropInfo PropInfo, const UnicodeString& Value);
void SetStrProp(TObject* Instance, const UnicodeString& PropName, const UnicodeString& Value);

Variant GetVariantProp(TObject* Instance, PPropInfo PropInfo);
void SetVariantProp(TObject* Instance, PPropInfo PropInfo, const Variant& Value);

// With MinClass, an object that does not inherit from it reads as nil. A value that is neither
// nil nor of the property's class raises EInvalidCast.
TObject* GetObjectProp(TObject* Instance, PPropInfo PropInfo, TClass MinClass = nullptr);
TObject* GetObjectProp(TObject* Instance, const UnicodeString& PropName, TClass MinClass = nullptr);
void SetObjectProp(TObject* Instance, PPropInfo PropInfo, TObject* Value);
void SetObjectProp(TObject* Instance, const UnicodeString& PropName, TObject* Value);
// The class of an object-typed property.
TClass GetObjectPropClass(PPropInfo PropInfo);

TIntfPtr<IInterface> GetInterfaceProp(TObject* Instance, PPropInfo PropInfo);
// A value that does not offer the property's interface raises EIntfCastError.
void SetInterfaceProp(TObject* Instance, PPropInfo PropInfo, IInterface* Value);

// A property's value as a Variant: integers as Integer (the unsigned 32-bit range as LongWord),
// 64-bit integers as Int64 (UInt64 for the unsigned type), Booleans as Boolean, other
// enumerations as their ordinal or, with PreferStrings, their name; sets as their mask or, with
// PreferStrings, their comma list; characters as one-character strings; floats as Double,
// currency as Currency, TDateTime as a date; strings as strings; Variants as they are; objects as
// their address (an Int64, 0 for nil). Other kinds raise EPropertyConvertError "Invalid property
// type: %s".
Variant GetPropValue(TObject* Instance, PPropInfo PropInfo, bool PreferStrings = true);
Variant GetPropValue(TObject* Instance, const UnicodeString& PropName, bool PreferStrings = true);
// Writes a Variant, converting it to the property's type with the Variant's conversions (texts
// with the user's format settings). Enumerations and sets also take their names; an integer
// Variant written to an object property is an object's address (0 or Null for nil), the
// reverse of GetPropValue.
void SetPropValue(TObject* Instance, PPropInfo PropInfo, const Variant& Value);
void SetPropValue(TObject* Instance, const UnicodeString& PropName, const Variant& Value);

// The stored test: the constant, or the object's answer. A nil property is not stored.
bool IsStoredProp(TObject* Instance, PPropInfo PropInfo);
bool IsStoredProp(TObject* Instance, const UnicodeString& PropName);

// ---------------------------------------------------------------------------------------------
// Enumerations and sets.

// The name of an enumeration's value (empty outside its range); an integer type's value as
// decimal text.
UnicodeString GetEnumName(PTypeInfo TypeInfo, Integer Value);
// The value of an enumeration's name, ASCII case ignored; -1 when it has none.
Integer GetEnumValue(PTypeInfo TypeInfo, const UnicodeString& Name);
// A set's mask (element 0 in bit 0) as the comma list of its elements, lowest first; bits
// outside the element type's range are left out.
UnicodeString SetToString(PTypeInfo SetInfo, Integer Value, bool Brackets = false);
// The reverse: names separated by commas, optionally in brackets, blanks around names allowed,
// ASCII case ignored. An unknown name raises EPropertyConvertError "Invalid property element: %s".
Integer StringToSet(PTypeInfo SetInfo, const UnicodeString& Value);

// ---------------------------------------------------------------------------------------------
// The class registry, for creation by name. Names compare with ASCII case ignored.

// Registering a class twice does nothing; another class of a registered name raises EFilerError
// "A class named %s already exists".
void RegisterClass(TClass AClass);
void RegisterClasses(std::initializer_list<TClass> Classes);
void UnRegisterClass(TClass AClass);
// nil when no class of that name is registered.
TClass GetClass(const UnicodeString& ClassName);
// Raises EClassNotFound "Class %s not found".
TClass FindClass(const UnicodeString& ClassName);

// ---------------------------------------------------------------------------------------------
// The extended view: a type per class and its properties with their attributes. Only published
// properties are described; nothing in the system asks for other visibilities. A class has a type
// when it descends from TPersistent or publishes properties (itself or through an ancestor).
class TRttiType;

class TRttiProperty {
 public:
  TRttiProperty(const TRttiType* AParent, PPropInfo APropInfo) : FParent(AParent), FPropInfo(APropInfo) {}
  TRttiProperty(const TRttiProperty&) = delete;
  TRttiProperty& operator=(const TRttiProperty&) = delete;

  const UnicodeString& Name() const noexcept { return FPropInfo->Name(); }
  TMemberVisibility Visibility() const noexcept { return mvPublished; }
  PTypeInfo PropertyType() const noexcept { return FPropInfo->PropType(); }
  // The type whose class declares the property.
  const TRttiType* Parent() const noexcept { return FParent; }
  // Every property described here belongs to instances and carries its declaration's
  // published-property information.
  bool IsInstanceProperty() const noexcept { return true; }
  PPropInfo PropInfo() const noexcept { return FPropInfo; }
  const std::vector<TAttributePtr>& GetAttributes() const noexcept { return FPropInfo->Attributes(); }

 private:
  const TRttiType* FParent;
  PPropInfo FPropInfo;
};

class TRttiType {
 public:
  explicit TRttiType(TClass AClass) : FClass(AClass) {}
  TRttiType(const TRttiType&) = delete;
  TRttiType& operator=(const TRttiType&) = delete;

  TClass ClassType() const noexcept { return FClass; }
  UnicodeString Name() const { return FClass->Name; }
  // The parent class's type; nil when it has none.
  const TRttiType* BaseType() const;
  // The class's own declarations first, then the base type's properties.
  const std::vector<const TRttiProperty*>& GetProperties() const;
  std::vector<const TRttiProperty*> GetDeclaredProperties() const;
  // The nearest declaration of that name (ASCII case ignored), own or inherited; nil for none.
  const TRttiProperty* GetProperty(const UnicodeString& Name) const;

 private:
  friend class TRttiContext;
  TClass FClass;
  const TRttiType* FBaseType = nullptr;
  std::vector<std::unique_ptr<TRttiProperty>> FDeclared;
  std::vector<const TRttiProperty*> FProperties;
};

// Types are made on first use and shared by every context; a context is only the door to them.
class TRttiContext {
 public:
  // nil for a nil class or one without a type.
  const TRttiType* GetType(TClass AClass) const;
  const TRttiType* GetType(PTypeInfo ClassInfo) const;
};

// =============================================================================================
// The templates behind TypeInfo<T>() and the type declarations.
namespace ox_detail {
enum class TBuiltinType : uint8_t {
  Boolean,
  ShortInt,
  Byte,
  SmallInt,
  Word,
  Integer,
  Cardinal,
  Int64,
  UInt64,
  AnsiChar,
  WideChar,
  Single,
  Double,
  Extended,
  Currency,
  UnicodeString,
  AnsiString,
  Variant,
  Pointer,
  ClassRef,
  IInterface
};
PTypeInfo BuiltinTypeInfo(TBuiltinType Type);
// Names is the comma-separated list of the values' names, lowest first.
PTypeInfo MakeEnumTypeInfo(const char16_t* Name, const char16_t* Names, size_t Size);
// A nil name makes "set of <element type>".
PTypeInfo MakeSetTypeInfo(const char16_t* Name, PTypeInfo ElementType);
PTypeInfo MakeInterfaceTypeInfo(const char16_t* Name, const TGUID& Guid, PTypeInfo Parent);
PTypeInfo MakeOpaqueTypeInfo(const char16_t* Name, TTypeKind Kind);

template <class E, size_t N>
constexpr bool IsEnumSequence(const E (&Values)[N]) {
  for (size_t I = 0; I < N; ++I)
    if (static_cast<long long>(Values[I]) != static_cast<long long>(I)) return false;
  return true;
}

template <class T>
struct TSetTraits : std::false_type {};
template <class E, int Max>
struct TSetTraits<TSet<E, Max>> : std::true_type {
  using Element = E;
};
template <class T>
struct TEventTraits : std::false_type {};
template <class Sig>
struct TEventTraits<TEvent<Sig>> : std::true_type {};
template <class T>
struct TIntfPtrTraits : std::false_type {};
template <class I>
struct TIntfPtrTraits<TIntfPtr<I>> : std::true_type {
  using Interface = I;
};
template <class>
inline constexpr bool AlwaysFalse = false;

// The anchor of the declaration hooks, which argument-dependent lookup finds beside their types.
void OxTypeInfoOf() = delete;
template <class T>
concept HasTypeInfoHook = requires {
  { OxTypeInfoOf(std::type_identity<T>{}) } -> std::same_as<PTypeInfo>;
};
template <class T>
PTypeInfo HookedTypeInfo() {
  return OxTypeInfoOf(std::type_identity<T>{});
}

template <class T>
PTypeInfo IntegerTypeInfo() {
  static_assert(!std::is_same_v<T, wchar_t> && !std::is_same_v<T, char8_t> && !std::is_same_v<T, char32_t>,
                "no type record for this character type");
  if constexpr (sizeof(T) == 1)
    return BuiltinTypeInfo(std::is_signed_v<T> ? TBuiltinType::ShortInt : TBuiltinType::Byte);
  else if constexpr (sizeof(T) == 2)
    return BuiltinTypeInfo(std::is_signed_v<T> ? TBuiltinType::SmallInt : TBuiltinType::Word);
  else if constexpr (sizeof(T) == 4)
    return BuiltinTypeInfo(std::is_signed_v<T> ? TBuiltinType::Integer : TBuiltinType::Cardinal);
  else
    return BuiltinTypeInfo(std::is_signed_v<T> ? TBuiltinType::Int64 : TBuiltinType::UInt64);
}
}  // namespace ox_detail

template <class T>
PTypeInfo TypeInfo() {
  using U = std::remove_cv_t<T>;
  using ox_detail::BuiltinTypeInfo;
  using ox_detail::TBuiltinType;
  if constexpr (ox_detail::HasTypeInfoHook<U>) {
    return ox_detail::HookedTypeInfo<U>();
  } else if constexpr (std::is_same_v<U, bool>) {
    return BuiltinTypeInfo(TBuiltinType::Boolean);
  } else if constexpr (std::is_same_v<U, char>) {
    return BuiltinTypeInfo(TBuiltinType::AnsiChar);
  } else if constexpr (std::is_same_v<U, char16_t>) {
    return BuiltinTypeInfo(TBuiltinType::WideChar);
  } else if constexpr (std::is_integral_v<U>) {
    return ox_detail::IntegerTypeInfo<U>();
  } else if constexpr (std::is_same_v<U, float>) {
    return BuiltinTypeInfo(TBuiltinType::Single);
  } else if constexpr (std::is_same_v<U, double>) {
    return BuiltinTypeInfo(TBuiltinType::Double);
  } else if constexpr (std::is_same_v<U, long double>) {
    return BuiltinTypeInfo(TBuiltinType::Extended);
  } else if constexpr (std::is_same_v<U, Currency>) {
    return BuiltinTypeInfo(TBuiltinType::Currency);
  } else if constexpr (std::is_same_v<U, UnicodeString>) {
    return BuiltinTypeInfo(TBuiltinType::UnicodeString);
  } else if constexpr (std::is_same_v<U, std::string>) {
    return BuiltinTypeInfo(TBuiltinType::AnsiString);
  } else if constexpr (std::is_same_v<U, Variant>) {
    return BuiltinTypeInfo(TBuiltinType::Variant);
  } else if constexpr (std::is_same_v<U, TClass>) {
    return BuiltinTypeInfo(TBuiltinType::ClassRef);
  } else if constexpr (std::is_same_v<U, void*> || std::is_same_v<U, const void*>) {
    return BuiltinTypeInfo(TBuiltinType::Pointer);
  } else if constexpr (std::is_pointer_v<U>) {
    using P = std::remove_cv_t<std::remove_pointer_t<U>>;
    if constexpr (std::is_base_of_v<TObject, P>) {
      static const PTypeInfo Info = ClassTypeInfo(P::StaticClass());
      return Info;
    } else if constexpr (std::is_same_v<P, IInterface>) {
      return BuiltinTypeInfo(TBuiltinType::IInterface);
    } else if constexpr (std::is_base_of_v<IInterface, P>) {
      static_assert(ox_detail::HasTypeInfoHook<P>, "declare the interface with OXC_INTERFACE_TYPE");
      return ox_detail::HookedTypeInfo<P>();
    } else {
      static_assert(ox_detail::AlwaysFalse<U>, "no type record for this pointer type");
    }
  } else if constexpr (ox_detail::TIntfPtrTraits<U>::value) {
    return TypeInfo<typename ox_detail::TIntfPtrTraits<U>::Interface*>();
  } else if constexpr (ox_detail::TSetTraits<U>::value) {
    static const PTypeInfo Info =
        ox_detail::MakeSetTypeInfo(nullptr, TypeInfo<typename ox_detail::TSetTraits<U>::Element>());
    return Info;
  } else if constexpr (ox_detail::TEventTraits<U>::value) {
    static const PTypeInfo Info = ox_detail::MakeOpaqueTypeInfo(u"TEvent", tkMethod);
    return Info;
  } else if constexpr (std::is_enum_v<U>) {
    static_assert(ox_detail::AlwaysFalse<U>, "declare the enumeration's names with OXC_ENUM_TYPE");
  } else {
    static_assert(ox_detail::AlwaysFalse<U>, "no type record for this type");
  }
}

// Declarations, at namespace scope beside the type (in its header when other files use it).

// An enumeration and the names of its values, which must be its values from 0 on, in order:
//   OXC_ENUM_TYPE(TOXCBorder, mLeft, mTop, mRight, mBottom)
#define OXC_ENUM_TYPE(EnumT, ...)                                                                   \
  inline PTypeInfo OxTypeInfoOf(std::type_identity<EnumT>) {                                        \
    using enum EnumT;                                                                               \
    static constexpr EnumT OxValues[] = {__VA_ARGS__};                                              \
    static_assert(::ox_detail::IsEnumSequence(OxValues), "the names must be the values from 0 on"); \
    static const PTypeInfo Info =                                                                   \
        ::ox_detail::MakeEnumTypeInfo(u"" #EnumT, u"" #__VA_ARGS__, sizeof(EnumT));                 \
    return Info;                                                                                    \
  }

// A set type under its own name (without it a set is "set of <element type>").
#define OXC_SET_TYPE(SetT)                                                         \
  inline PTypeInfo OxTypeInfoOf(std::type_identity<SetT>) {                        \
    static const PTypeInfo Info = ::ox_detail::MakeSetTypeInfo(                    \
        u"" #SetT, ::TypeInfo<typename ::ox_detail::TSetTraits<SetT>::Element>()); \
    return Info;                                                                   \
  }

// An interface with its parent interface.
#define OXC_INTERFACE_TYPE(IntfT, ParentT)                                                          \
  inline PTypeInfo OxTypeInfoOf(std::type_identity<IntfT>) {                                        \
    static_assert(std::is_base_of_v<ParentT, IntfT>, "the parent must be a base of the interface"); \
    static const PTypeInfo Info =                                                                   \
        ::ox_detail::MakeInterfaceTypeInfo(u"" #IntfT, IntfT::IID, ::TypeInfo<ParentT*>());         \
    return Info;                                                                                    \
  }

// An event type under its own name.
#define OXC_EVENT_TYPE(EventT)                                                            \
  inline PTypeInfo OxTypeInfoOf(std::type_identity<EventT>) {                             \
    static const PTypeInfo Info = ::ox_detail::MakeOpaqueTypeInfo(u"" #EventT, tkMethod); \
    return Info;                                                                          \
  }

// A type that is only reported by its kind (records, arrays, procedures).
#define OXC_OPAQUE_TYPE(TypeT, Kind)                                                 \
  inline PTypeInfo OxTypeInfoOf(std::type_identity<TypeT>) {                         \
    static const PTypeInfo Info = ::ox_detail::MakeOpaqueTypeInfo(u"" #TypeT, Kind); \
    return Info;                                                                     \
  }

OXC_EVENT_TYPE(TNotifyEvent)
