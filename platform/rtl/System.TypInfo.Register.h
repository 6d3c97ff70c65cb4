// Listing a class's published properties, beside the class's code:
//
//   OXC_PUBLISHED(TOXCFoo,
//     OXC_PROPERTY(Color, &TOXCFoo::Color, &TOXCFoo::SetColor).Type(TAlphaColorTypeInfo()).Default(0),
//     OXC_PROPERTY(Count, &TOXCFoo::Count, nullptr),
//     OXC_PROPERTY(Left, &TOXCFoo::Left, &TOXCFoo::SetLeft).Stored(&TOXCFoo::IsLeftStored),
//     OXC_INDEXED_PROPERTY(ColorText, 2, &TOXCFoo::GetColor, &TOXCFoo::SetColor),
//     OXC_PROPERTY(Caption, &TOXCFoo::Caption, &TOXCFoo::SetCaption).Attribute<HiddenAttribute>())
//
// The class declares OXC_PUBLISHED_CLASS instead of OXC_CLASS. A getter is anything callable with
// the object (and the index, for an indexed property) that returns the value; a setter takes the
// object (the index) and the value, or is nullptr for a read-only property. The property's type
// record is that of the getter's result unless .Type names another record of the same kind (for
// the types that C++ spells as aliases). Arguments that contain commas need parentheses.
#pragma once

#include <concepts>
#include <functional>
#include <initializer_list>
#include <string>
#include <type_traits>
#include <vector>

#include "platform/rtl/System.TypInfo.h"

namespace ox_detail {
struct TIndexed {
  Integer Index;
};

// 8-bit strings pass through the ANSI code page.
UnicodeString AnsiToProp(const std::string& S);
std::string PropToAnsi(const UnicodeString& S);
// Raises EInvalidCast.
[[noreturn]] void RaisePropCastError();
[[noreturn]] void RaisePropIntfError();
// Raises EPropertyError "Invalid property type: %s" unless Alias is a record of the kind and
// ordinal size of Natural.
void CheckPropTypeAlias(PTypeInfo Natural, PTypeInfo Alias);

template <class V>
constexpr bool IsOrdinalValue =
    std::is_same_v<V, bool> || std::is_integral_v<V> || std::is_enum_v<V> || TSetTraits<V>::value;

template <class V>
constexpr TPropChannel ChannelOf() {
  if constexpr (IsOrdinalValue<V>)
    return TPropChannel::Ordinal;
  else if constexpr (std::is_floating_point_v<V> || std::is_same_v<V, Currency>)
    return TPropChannel::Float;
  else if constexpr (std::is_same_v<V, UnicodeString> || std::is_same_v<V, std::string>)
    return TPropChannel::String;
  else if constexpr (std::is_same_v<V, Variant>)
    return TPropChannel::Variant;
  else if constexpr (std::is_pointer_v<V> &&
                     std::is_base_of_v<TObject, std::remove_cv_t<std::remove_pointer_t<V>>>)
    return TPropChannel::Object;
  else if constexpr ((std::is_pointer_v<V> && std::is_base_of_v<IInterface, std::remove_pointer_t<V>>) ||
                     TIntfPtrTraits<V>::value)
    return TPropChannel::Interface;
  else
    return TPropChannel::None;
}

// An ordinal as the platform stores it: sets as their mask, unsigned 64-bit values as their bits.
template <class V>
Int64 OrdinalOf(const V& Value) {
  if constexpr (TSetTraits<V>::value)
    return static_cast<Int64>(Value.Mask());
  else if constexpr (std::is_same_v<V, char>)
    return static_cast<unsigned char>(Value);
  else
    return static_cast<Int64>(Value);
}

template <class V>
V OrdinalTo(Int64 Ord) {
  if constexpr (TSetTraits<V>::value)
    return V::FromMask(static_cast<uint64_t>(Ord));
  else if constexpr (std::is_same_v<V, bool>)
    return Ord != 0;
  else
    return static_cast<V>(Ord);
}

template <class V>
void ToSlot(const V& Value, TPropSlot& Slot) {
  constexpr TPropChannel Channel = ChannelOf<V>();
  if constexpr (Channel == TPropChannel::Ordinal)
    Slot.Ord = OrdinalOf(Value);
  else if constexpr (std::is_same_v<V, Currency>)
    Slot.Float = Value.ToDouble();
  else if constexpr (Channel == TPropChannel::Float)
    Slot.Float = Value;
  else if constexpr (std::is_same_v<V, std::string>)
    Slot.Str = AnsiToProp(Value);
  else if constexpr (Channel == TPropChannel::String)
    Slot.Str = Value;
  else if constexpr (Channel == TPropChannel::Variant)
    Slot.Var = Value;
  else if constexpr (Channel == TPropChannel::Object)
    Slot.Obj = const_cast<std::remove_cv_t<std::remove_pointer_t<V>>*>(Value);
  else if constexpr (TIntfPtrTraits<V>::value)
    Slot.Intf = Value.Get();
  else
    Slot.Intf = Value;
}

// The interface of an interface-typed value.
template <class V>
struct TInterfaceOf {
  using Type = std::remove_pointer_t<V>;
};
template <class I>
struct TInterfaceOf<TIntfPtr<I>> {
  using Type = I;
};

template <class V>
V FromSlot(const TPropSlot& Slot) {
  constexpr TPropChannel Channel = ChannelOf<V>();
  if constexpr (Channel == TPropChannel::Ordinal) {
    return OrdinalTo<V>(Slot.Ord);
  } else if constexpr (std::is_same_v<V, Currency>) {
    return Currency::FromDouble(static_cast<Double>(Slot.Float));
  } else if constexpr (Channel == TPropChannel::Float) {
    return static_cast<V>(Slot.Float);
  } else if constexpr (std::is_same_v<V, std::string>) {
    return PropToAnsi(Slot.Str);
  } else if constexpr (Channel == TPropChannel::String) {
    return Slot.Str;
  } else if constexpr (Channel == TPropChannel::Variant) {
    return Slot.Var;
  } else if constexpr (Channel == TPropChannel::Object) {
    if (!Slot.Obj) return nullptr;
    V P = dynamic_cast<V>(Slot.Obj);
    if (!P) RaisePropCastError();
    return P;
  } else {
    using I = typename TInterfaceOf<V>::Type;
    if (!Slot.Intf) return nullptr;
    I* P = Supports<I>(Slot.Intf.Get());
    if (!P) RaisePropIntfError();
    return P;
  }
}

template <class C>
C& Self(TObject* Obj) {
  C* P = dynamic_cast<C*>(Obj);
  if (!P) RaisePropCastError();
  return *P;
}
}  // namespace ox_detail

// One entry of a published list (OXC_PROPERTY, OXC_INDEXED_PROPERTY) with its options.
template <class C>
class TPropertyDef {
 public:
  template <class G, class S>
  TPropertyDef(const char16_t* Name, G Getter, S Setter) {
    Init<false>(Name, TPropInfo::NoIndex, std::move(Getter), std::move(Setter));
  }
  template <class G, class S>
  TPropertyDef(const char16_t* Name, ox_detail::TIndexed Index, G Getter, S Setter) {
    Init<true>(Name, Index.Index, std::move(Getter), std::move(Setter));
  }

  // The declared default of an ordinal property.
  template <class V>
  TPropertyDef& Default(const V& Value) {
    static_assert(ox_detail::IsOrdinalValue<V>, "only ordinal properties declare defaults");
    FInfo.FHasDefault = true;
    FInfo.FDefault = ox_detail::OrdinalOf(Value);
    return *this;
  }
  TPropertyDef& Stored(bool Value) {
    FInfo.FStoredKind = TPropStored::Constant;
    FInfo.FStoredConstant = Value;
    FInfo.FAccess.Stored = nullptr;
    return *this;
  }
  // A stored test asked of the object (with the index, for an indexed property).
  template <class M>
  requires(!std::same_as<M, bool>) TPropertyDef& Stored(M Method) {
    FInfo.FStoredKind = TPropStored::Method;
    FInfo.FAccess.Stored = [Method](TObject* Obj, Integer Index) -> bool {
      C& Object = ox_detail::Self<C>(Obj);
      if constexpr (std::is_invocable_r_v<bool, M&, C&, Integer>)
        return std::invoke(Method, Object, Index);
      else
        return std::invoke(Method, Object);
    };
    return *this;
  }
  TPropertyDef& Type(PTypeInfo Info) {
    ox_detail::CheckPropTypeAlias(FInfo.FPropType, Info);
    FInfo.FPropType = Info;
    return *this;
  }
  template <class A, class... Args>
  TPropertyDef& Attribute(Args&&... Arguments) {
    static_assert(std::is_base_of_v<TCustomAttribute, A>);
    FInfo.FAttributes.push_back(
        TAttributePtr(CreateObject<A>(std::forward<Args>(Arguments)...), TObjectDeleter{}));
    return *this;
  }

  const TPropInfo& Info() const noexcept { return FInfo; }

 private:
  template <bool Indexed, class G, class S>
  void Init(const char16_t* Name, Integer Index, G Getter, S Setter) {
    static_assert(!std::is_same_v<G, std::nullptr_t>, "a published property needs a getter");
    using R = std::conditional_t<Indexed, std::invoke_result<G&, C&, Integer>, std::invoke_result<G&, C&>>;
    using V = std::remove_cvref_t<typename R::type>;
    constexpr ox_detail::TPropChannel Channel = ox_detail::ChannelOf<V>();
    FInfo.FName = Name;
    FInfo.FIndex = Index;
    FInfo.FPropType = TypeInfo<V>();
    FInfo.FAccess.Channel = Channel;
    if constexpr (Channel == ox_detail::TPropChannel::None) {
      // Reported by kind only: no generic value passes through these.
      FInfo.FAccess.Get = [](TObject*, Integer, ox_detail::TPropSlot&) {};
      if constexpr (!std::is_same_v<S, std::nullptr_t>)
        FInfo.FAccess.Set = [](TObject*, Integer, const ox_detail::TPropSlot&) {};
    } else {
      FInfo.FAccess.Get = [Getter](TObject* Obj, Integer I, ox_detail::TPropSlot& Slot) {
        C& Object = ox_detail::Self<C>(Obj);
        if constexpr (Indexed)
          ox_detail::ToSlot<V>(std::invoke(Getter, Object, I), Slot);
        else
          ox_detail::ToSlot<V>(std::invoke(Getter, Object), Slot);
      };
      if constexpr (!std::is_same_v<S, std::nullptr_t>) {
        FInfo.FAccess.Set = [Setter](TObject* Obj, Integer I, const ox_detail::TPropSlot& Slot) {
          C& Object = ox_detail::Self<C>(Obj);
          if constexpr (Indexed)
            std::invoke(Setter, Object, I, ox_detail::FromSlot<V>(Slot));
          else
            std::invoke(Setter, Object, ox_detail::FromSlot<V>(Slot));
        };
      }
    }
  }

  TPropInfo FInfo;
};

namespace ox_detail {
template <class C>
TPublishedProperties MakePublished(std::initializer_list<TPropertyDef<C>> Defs) {
  std::vector<TPropInfo> Properties;
  Properties.reserve(Defs.size());
  for (const TPropertyDef<C>& Def : Defs)
    Properties.push_back(Def.Info());
  return TPublishedProperties(C::StaticClass(), std::move(Properties));
}
}  // namespace ox_detail

#define OXC_PUBLISHED(ClassT, ...)                                                               \
  const TPublishedProperties& ClassT::OxPublishedProperties() {                                  \
    using OxSelf = ClassT;                                                                       \
    static_assert(std::is_base_of_v<TObject, OxSelf>);                                           \
    static const TPublishedProperties Table = ::ox_detail::MakePublished<ClassT>({__VA_ARGS__}); \
    return Table;                                                                                \
  }

#define OXC_PROPERTY(Name, Getter, Setter) ::TPropertyDef<OxSelf>(u"" #Name, Getter, Setter)
#define OXC_INDEXED_PROPERTY(Name, Index, Getter, Setter) \
  ::TPropertyDef<OxSelf>(u"" #Name, ::ox_detail::TIndexed{Index}, Getter, Setter)
