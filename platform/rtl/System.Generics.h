// Generic support of the run-time: collection notifications, comparers, pairs, the array sort
// and the growth rule of collections.
#pragma once

#include <compare>
#include <concepts>
#include <functional>
#include <limits>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>
#include <vector>

#include "platform/rtl/System.SysUtils.h"
#include "platform/rtl/System.h"

// What a collection tells its listeners about an item, in the order the operations send them.
enum class TCollectionNotification : uint8_t {
  cnAdding,
  cnAdded,
  cnExtracting,
  cnExtracted,
  cnDeleting,
  cnRemoved
};
using enum TCollectionNotification;

// The event a collection raises for each item it adds, extracts or removes.
template <class T>
using TCollectionNotifyEvent = TEvent<void(TObject* Sender, const T& Item, TCollectionNotification Action)>;

// Whether a type holds parts that must be copied, moved and released one element at a time.
// Types without such parts are copied as raw memory and reset by zero bytes: they must be
// trivially copyable, and trivially default-constructible so that zero bytes are their default.
template <class T>
inline constexpr bool IsManagedType =
    !(std::is_trivially_copyable_v<T> && std::is_trivially_default_constructible_v<T>);

// ---------------------------------------------------------------------------------------------
// Ids of the generic interfaces. Each instance (IComparer<Integer>, IComparer<UnicodeString>, ...)
// is an interface of its own and needs an id of its own; it is derived at compile time from the
// instance's full type name, so that queries by id never confuse two instances.
namespace ox_detail {
template <class T>
constexpr std::string_view TypeSignature() {
  return __PRETTY_FUNCTION__;
}

template <class T>
constexpr TGUID GenericIID() {
  std::string_view S = TypeSignature<T>();
  uint64_t A = 14695981039346656037ull;  // two independent FNV-1a runs give 128 bits
  uint64_t B = 0x6C62272E07BB0142ull;
  for (char C : S) {
    A = (A ^ static_cast<uint8_t>(C)) * 1099511628211ull;
    B = (B ^ static_cast<uint8_t>(C)) * 0x100000001B3ull + 0x9E3779B97F4A7C15ull;
  }
  TGUID G;
  G.D1 = static_cast<uint32_t>(A >> 32);
  G.D2 = static_cast<uint16_t>(A >> 16);
  G.D3 = static_cast<uint16_t>((A & 0x0FFF) | 0x8000);  // a private version nibble
  for (int I = 0; I < 8; ++I)
    G.D4[I] = static_cast<uint8_t>(B >> (8 * I));
  G.D4[0] = static_cast<uint8_t>((G.D4[0] & 0x3F) | 0x80);
  return G;
}
}  // namespace ox_detail

// Declares the id of a generic interface inside its body.
#define OXC_GENERIC_INTERFACE(Self) \
 public:                            \
  static constexpr TGUID IID = ox_detail::GenericIID<Self>();

// ---------------------------------------------------------------------------------------------
// Comparers: counted interfaces, held in TIntfPtr.
template <class T>
class IComparer : public virtual IInterface {
  OXC_GENERIC_INTERFACE(IComparer<T>)
  // Negative when Left sorts before Right, zero when they are equal, positive otherwise.
  virtual Integer Compare(const T& Left, const T& Right) = 0;
};

template <class T>
class IEqualityComparer : public virtual IInterface {
  OXC_GENERIC_INTERFACE(IEqualityComparer<T>)
  virtual Boolean Equals(const T& Left, const T& Right) = 0;
  // Values that are Equals must have the same hash code.
  virtual Integer GetHashCode(const T& Value) = 0;
};

template <class T>
using TComparison = std::function<Integer(const T& Left, const T& Right)>;
template <class T>
using TEqualityComparison = std::function<Boolean(const T& Left, const T& Right)>;
template <class T>
using THasher = std::function<Integer(const T& Value)>;

namespace ox_detail {
template <class T>
struct IsIntfPtr : std::false_type {};
template <class I>
struct IsIntfPtr<TIntfPtr<I>> : std::true_type {};

template <class T>
struct IsBasicString : std::false_type {};
template <class C, class Tr, class A>
struct IsBasicString<std::basic_string<C, Tr, A>> : std::true_type {};

template <class T>
concept LessComparable = requires(const T& A, const T& B) {
  { A < B } -> std::convertible_to<bool>;
};
template <class T>
concept EqualComparable = requires(const T& A, const T& B) {
  { A == B } -> std::convertible_to<bool>;
};
template <class T>
concept StdHashable = requires(const T& A) {
  { std::hash<T>{}(A) } -> std::convertible_to<size_t>;
};

// Plain data whose bytes are its value: no padding, whose contents are undefined, and no
// floating-point fields, whose equal values may differ in their bytes.
template <class T>
concept HasComparableBytes = std::is_trivially_copyable_v<T> && std::has_unique_object_representations_v<T>;

// Hashes of raw data, spread over all 32 bits.
Integer HashBytes(const void* Data, size_t Size) noexcept;
Integer HashUInt64(UInt64 Value) noexcept;

template <class T>
Integer Sign(const T& Left, const T& Right) {
  return Left < Right ? -1 : (Right < Left ? 1 : 0);
}

template <class T>
const IInterface* IntfIdentity(const TIntfPtr<T>& P) noexcept {
  return P ? static_cast<const IInterface*>(P.Get()) : nullptr;
}

[[noreturn]] void RaiseNoDefaultComparer();

// The ordering a type has by itself: numbers by value, strings by code unit, pointers, objects
// and interfaces by identity, other types by their own operators or, for plain data without
// padding, by bytes. Any other type raises ENotSupportedException when compared.
template <class T>
Integer DefaultCompare(const T& Left, const T& Right) {
  if constexpr (std::is_arithmetic_v<T> || std::is_enum_v<T>) {
    return Sign(Left, Right);
  } else if constexpr (std::is_pointer_v<T> || std::is_null_pointer_v<T>) {
    std::less<T> Less;
    return Less(Left, Right) ? -1 : (Less(Right, Left) ? 1 : 0);
  } else if constexpr (IsIntfPtr<T>::value) {
    std::less<const IInterface*> Less;
    const IInterface* L = IntfIdentity(Left);
    const IInterface* R = IntfIdentity(Right);
    return Less(L, R) ? -1 : (Less(R, L) ? 1 : 0);
  } else if constexpr (IsBasicString<T>::value) {
    int R = Left.compare(Right);
    return R < 0 ? -1 : (R > 0 ? 1 : 0);
  } else if constexpr (LessComparable<T>) {
    return Sign(Left, Right);
  } else if constexpr (EqualComparable<T>) {
    // Equality only: enough to find items, not to order them.
    return Left == Right ? 0 : 1;
  } else if constexpr (HasComparableBytes<T>) {
    int R = std::memcmp(&Left, &Right, sizeof(T));
    return R < 0 ? -1 : (R > 0 ? 1 : 0);
  } else {
    RaiseNoDefaultComparer();
  }
}

template <class T>
Boolean DefaultEquals(const T& Left, const T& Right) {
  if constexpr (IsIntfPtr<T>::value) {
    return IntfIdentity(Left) == IntfIdentity(Right);
  } else if constexpr (EqualComparable<T>) {
    return Left == Right;
  } else if constexpr (LessComparable<T>) {
    return !(Left < Right) && !(Right < Left);
  } else if constexpr (HasComparableBytes<T>) {
    return std::memcmp(&Left, &Right, sizeof(T)) == 0;
  } else {
    RaiseNoDefaultComparer();
  }
}

template <class T>
Integer DefaultHash(const T& Value) {
  if constexpr (std::is_integral_v<T> || std::is_enum_v<T>) {
    return HashUInt64(static_cast<UInt64>(Value));
  } else if constexpr (std::is_floating_point_v<T>) {
    // Hashed as a double: long doubles carry padding, and 0.0 and -0.0, being equal, must
    // hash alike.
    double D = static_cast<double>(Value);
    if (D == 0) D = 0;
    return HashBytes(&D, sizeof(D));
  } else if constexpr (std::is_pointer_v<T>) {
    return HashUInt64(reinterpret_cast<uintptr_t>(reinterpret_cast<const void*>(Value)));
  } else if constexpr (std::is_null_pointer_v<T>) {
    return HashUInt64(0);
  } else if constexpr (IsIntfPtr<T>::value) {
    return HashUInt64(reinterpret_cast<uintptr_t>(IntfIdentity(Value)));
  } else if constexpr (IsBasicString<T>::value) {
    return HashBytes(Value.data(), Value.size() * sizeof(typename T::value_type));
  } else if constexpr (EqualComparable<T> && StdHashable<T>) {
    return HashUInt64(static_cast<UInt64>(std::hash<T>{}(Value)));
  } else if constexpr (HasComparableBytes<T>) {
    return HashBytes(&Value, sizeof(T));
  } else if constexpr (EqualComparable<T> || LessComparable<T>) {
    // No hash is known that agrees with the type's own equality; a constant always does.
    return 0;
  } else {
    RaiseNoDefaultComparer();
  }
}
}  // namespace ox_detail

// The base of comparers; TComparer<T>::Default() orders by the type's own order.
template <class T>
class TComparer : public TInterfacedObject, public IComparer<T> {
  OXC_CLASS_NAMED(TComparer, u"TComparer", TInterfacedObject)
 public:
  TComparer() { RegisterInterface<IComparer<T>>(); }
  // One process-wide comparer per type; it does not count references and is never freed.
  static TIntfPtr<IComparer<T>> Default();
  // A counted comparer that calls the given function.
  static TIntfPtr<IComparer<T>> Construct(TComparison<T> Comparison);
};

template <class T>
class TEqualityComparer : public TInterfacedObject, public IEqualityComparer<T> {
  OXC_CLASS_NAMED(TEqualityComparer, u"TEqualityComparer", TInterfacedObject)
 public:
  TEqualityComparer() { RegisterInterface<IEqualityComparer<T>>(); }
  static TIntfPtr<IEqualityComparer<T>> Default();
  static TIntfPtr<IEqualityComparer<T>> Construct(TEqualityComparison<T> Equality, THasher<T> Hasher);
};

namespace ox_detail {
template <class T>
class TDefaultComparer final : public TComparer<T> {
 public:
  Integer Compare(const T& Left, const T& Right) override { return DefaultCompare(Left, Right); }
  Integer _AddRef() override { return -1; }
  Integer _Release() override { return -1; }
};

template <class T>
class TDelegatedComparer final : public TComparer<T> {
 public:
  explicit TDelegatedComparer(TComparison<T> F) : FComparison(std::move(F)) {}
  Integer Compare(const T& Left, const T& Right) override { return FComparison(Left, Right); }

 private:
  TComparison<T> FComparison;
};

template <class T>
class TDefaultEqualityComparer final : public TEqualityComparer<T> {
 public:
  Boolean Equals(const T& Left, const T& Right) override { return DefaultEquals(Left, Right); }
  Integer GetHashCode(const T& Value) override { return DefaultHash(Value); }
  Integer _AddRef() override { return -1; }
  Integer _Release() override { return -1; }
};

template <class T>
class TDelegatedEqualityComparer final : public TEqualityComparer<T> {
 public:
  TDelegatedEqualityComparer(TEqualityComparison<T> E, THasher<T> H)
      : FEquality(std::move(E)), FHasher(std::move(H)) {}
  Boolean Equals(const T& Left, const T& Right) override { return FEquality(Left, Right); }
  Integer GetHashCode(const T& Value) override { return FHasher(Value); }

 private:
  TEqualityComparison<T> FEquality;
  THasher<T> FHasher;
};
}  // namespace ox_detail

template <class T>
TIntfPtr<IComparer<T>> TComparer<T>::Default() {
  // Never freed: lists that outlive the other statics still reach it.
  static IComparer<T>* const Instance = CreateObject<ox_detail::TDefaultComparer<T>>();
  return Instance;
}

template <class T>
TIntfPtr<IComparer<T>> TComparer<T>::Construct(TComparison<T> Comparison) {
  if (!Comparison) throw EArgumentNilException(SysConst::SArgumentNil);
  return CreateObject<ox_detail::TDelegatedComparer<T>>(std::move(Comparison));
}

template <class T>
TIntfPtr<IEqualityComparer<T>> TEqualityComparer<T>::Default() {
  static IEqualityComparer<T>* const Instance = CreateObject<ox_detail::TDefaultEqualityComparer<T>>();
  return Instance;
}

template <class T>
TIntfPtr<IEqualityComparer<T>> TEqualityComparer<T>::Construct(TEqualityComparison<T> Equality,
                                                               THasher<T> Hasher) {
  if (!Equality || !Hasher) throw EArgumentNilException(SysConst::SArgumentNil);
  return CreateObject<ox_detail::TDelegatedEqualityComparer<T>>(std::move(Equality), std::move(Hasher));
}

// ---------------------------------------------------------------------------------------------
template <class K, class V>
struct TPair {
  K Key;
  V Value;

  TPair() = default;
  TPair(K AKey, V AValue) : Key(std::move(AKey)), Value(std::move(AValue)) {}
  friend bool operator==(const TPair&, const TPair&) = default;
};

// What a dictionary frees when a pair leaves it: its keys (mask 1), its values (mask 2).
enum class TDictionaryOwnership : uint8_t { doOwnsKeys, doOwnsValues };
using enum TDictionaryOwnership;
using TDictionaryOwnerships = TSet<TDictionaryOwnership, 1>;

// ---------------------------------------------------------------------------------------------
// The array sort: an in-place quick sort with the middle element as pivot. It is not stable.
// A comparer that contradicts itself yields some order, but never a read outside the range.
class TArray {
 public:
  template <class T>
  static void Sort(std::vector<T>& Values) {
    Sort(Values, TComparer<T>::Default(), 0, static_cast<Integer>(Values.size()));
  }
  template <class T>
  static void Sort(std::vector<T>& Values, const std::type_identity_t<TIntfPtr<IComparer<T>>>& Comparer) {
    Sort(Values, Comparer, 0, static_cast<Integer>(Values.size()));
  }
  // Sorts Count elements from Index on; the range must lie inside the array.
  template <class T>
  static void Sort(std::vector<T>& Values, const std::type_identity_t<TIntfPtr<IComparer<T>>>& Comparer,
                   Integer Index, Integer Count) {
    Sort(Values.data(), static_cast<Int64>(Values.size()), Comparer, Index, Count);
  }
  template <class T>
  static void Sort(T* Values, Int64 Length, const std::type_identity_t<TIntfPtr<IComparer<T>>>& Comparer,
                   Integer Index, Integer Count);

 private:
  template <class T>
  static void QuickSort(T* Values, Integer L, Integer R, IComparer<T>* Comparer);
};

template <class T>
void TArray::Sort(T* Values, Int64 Length, const std::type_identity_t<TIntfPtr<IComparer<T>>>& Comparer,
                  Integer Index, Integer Count) {
  if (Index < 0 || Count < 0 || static_cast<Int64>(Index) + Count > Length)
    throw EArgumentOutOfRangeException(SysConst::SArgumentOutOfRange);
  if (!Comparer) throw EArgumentNilException(SysConst::SArgumentNil);
  if (Count < 2) return;
  QuickSort(Values, Index, Index + Count - 1, Comparer.Get());
}

template <class T>
void TArray::QuickSort(T* A, Integer L, Integer R, IComparer<T>* Comparer) {
  // Recurses into the smaller part only, so the depth stays logarithmic.
  while (L < R) {
    Integer I = L;
    Integer J = R;
    const T Pivot = A[L + (R - L) / 2];
    do {
      while (I < R && Comparer->Compare(A[I], Pivot) < 0)
        ++I;
      while (J > L && Comparer->Compare(A[J], Pivot) > 0)
        --J;
      if (I <= J) {
        if (I != J) std::swap(A[I], A[J]);
        ++I;
        --J;
      }
    } while (I <= J);
    if (J - L < R - I) {
      if (L < J) QuickSort(A, L, J, Comparer);
      L = I;
    } else {
      if (I < R) QuickSort(A, I, R, Comparer);
      R = J;
    }
  }
}

// ---------------------------------------------------------------------------------------------
// The growth rule of collections that grow one item at a time: a new capacity for at least
// NewCount items. A program may replace it through GrowCollectionFunc.
using TGrowCollectionFunc = Integer (*)(Integer OldCapacity, Integer NewCount);
extern TGrowCollectionFunc GrowCollectionFunc;

// The hook's answer when set (never below NewCount), else the platform's rule: above 64 the
// capacity grows by half, above 8 by 16, else by 4, until NewCount fits. A negative NewCount
// or a capacity beyond the Integer range raises EOutOfMemory.
Integer GrowCollection(Integer OldCapacity, Integer NewCount);
