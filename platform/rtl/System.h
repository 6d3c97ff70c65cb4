// The language run-time's core: the basic types, strings, the root object with its class
// information, interfaces, method events and sets. Everything else of the system stands on it.
#pragma once

#include <array>
#include <atomic>
#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <functional>
#include <initializer_list>
#include <memory>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>
#include <vector>

// ---------------------------------------------------------------------------------------------
// Basic types. Integers keep the widths the system's formats and algorithms depend on.
using Integer = int32_t;
using Cardinal = uint32_t;
using ShortInt = int8_t;
using SmallInt = int16_t;
using Byte = uint8_t;
using Word = uint16_t;
using LongWord = uint32_t;
using Int64 = int64_t;
using UInt64 = uint64_t;
using NativeInt = intptr_t;
using NativeUInt = uintptr_t;
using Boolean = bool;
using Single = float;
using Double = double;
using Extended = long double;
using TDateTime = double;  // days since 1899-12-30, the fraction is the time of day
using Pointer = void*;
using HRESULT = int32_t;

// UTF-16 code units: positions and lengths are counted as the system counts them.
using Char = char16_t;
using WideChar = char16_t;
using AnsiChar = char;
using UnicodeString = std::u16string;
using WideString = std::u16string;
// 8-bit strings; the bytes' meaning (ANSI code page, UTF-8, raw) belongs to the caller.
using AnsiString = std::string;
using RawByteString = std::string;
using UTF8String = std::string;

using TBytes = std::vector<uint8_t>;

constexpr HRESULT S_OK = 0;
constexpr HRESULT S_FALSE = 1;
constexpr HRESULT E_NOINTERFACE = static_cast<HRESULT>(0x80004002u);
constexpr HRESULT E_NOTIMPL = static_cast<HRESULT>(0x80004001u);
constexpr HRESULT E_FAIL = static_cast<HRESULT>(0x80004005u);
constexpr HRESULT E_INVALIDARG = static_cast<HRESULT>(0x80070057u);
constexpr HRESULT E_POINTER = static_cast<HRESULT>(0x80004003u);
constexpr HRESULT E_OUTOFMEMORY = static_cast<HRESULT>(0x8007000Eu);
constexpr HRESULT E_UNEXPECTED = static_cast<HRESULT>(0x8000FFFFu);

// The system ANSI code page; this is the one place that fixes it.
constexpr Cardinal DefaultSystemCodePage = 1252;

// ---------------------------------------------------------------------------------------------
// UTF conversions at the edges (file names, X11, cairo, ICU). Invalid input never throws:
// broken UTF-8 sequences and lone surrogates become U+FFFD.
UnicodeString UTF8ToString(std::string_view S);
std::string StringToUTF8(std::u16string_view S);
inline std::string UTF8Encode(std::u16string_view S) {
  return StringToUTF8(S);
}
inline UnicodeString UTF8Decode(std::string_view S) {
  return UTF8ToString(S);
}
// Plain ASCII to UTF-16, for literals and identifiers known to be ASCII.
UnicodeString ASCIIToString(std::string_view S);

// ---------------------------------------------------------------------------------------------
// Class information. Every class that takes part in ClassName, InheritsFrom or creation by
// name declares OXC_CLASS in its body; the record is built on first use, never at static
// initialisation.
class TObject;
struct TClassInfo;
using TClass = const TClassInfo*;
// A class's own published properties (System.TypInfo.h).
class TPublishedProperties;

struct TClassInfo {
  const char16_t* Name;
  TClass Parent;
  // Creates an instance through the class's default constructor, or nullptr for classes that
  // cannot be created by name (abstract ones, or ones that need constructor arguments).
  TObject* (*Factory)();
  // The properties the class itself publishes (OXC_PUBLISHED_CLASS), built on first call;
  // nullptr for a class that publishes none of its own.
  const TPublishedProperties& (*Published)() = nullptr;

  bool InheritsFrom(TClass Other) const noexcept;
  UnicodeString ClassName() const { return Name; }
};

namespace ox_detail {
template <class T>
TObject* (*FactoryOf())() {
  if constexpr (!std::is_abstract_v<T> && std::is_default_constructible_v<T>)
    return []() -> TObject* { return new T(); };
  else
    return nullptr;
}

// The published-property hook of T itself; an inherited hook belongs to the parent.
template <class T>
auto PublishedOf() -> const TPublishedProperties& (*)() {
  if constexpr (requires { typename T::OxPublishedClass; }) {
    if constexpr (std::is_same_v<typename T::OxPublishedClass, T>) return &T::OxPublishedProperties;
  }
  return nullptr;
}
}  // namespace ox_detail

#define OXC_CLASS_NAMED(ClassT, NameText, ParentT)                                                 \
 public:                                                                                           \
  using inherited = ParentT;                                                                       \
  static TClass StaticClass() noexcept {                                                           \
    static const TClassInfo Info{NameText, ParentT::StaticClass(), ox_detail::FactoryOf<ClassT>(), \
                                 ox_detail::PublishedOf<ClassT>()};                                \
    return &Info;                                                                                  \
  }                                                                                                \
  TClass ClassType() const noexcept override {                                                     \
    return StaticClass();                                                                          \
  }                                                                                                \
                                                                                                   \
 private:

#define OXC_CLASS(ClassT, ParentT) OXC_CLASS_NAMED(ClassT, u"" #ClassT, ParentT)

// OXC_CLASS for a class that publishes properties; the list itself is OXC_PUBLISHED beside the
// class's code (System.TypInfo.h).
#define OXC_PUBLISHED_CLASS(ClassT, ParentT)                  \
  OXC_CLASS(ClassT, ParentT)                                  \
 public:                                                      \
  using OxPublishedClass = ClassT;                            \
  static const TPublishedProperties& OxPublishedProperties(); \
                                                              \
 private:

// The root object. Objects are freed with Free (or FreeAndNil), which runs BeforeDestruction
// first, so that work done "on destruction" still reaches the derived overrides.
class TObject {
 public:
  TObject() = default;
  TObject(const TObject&) = default;
  TObject& operator=(const TObject&) = default;
  virtual ~TObject() = default;

  static TClass StaticClass() noexcept;
  virtual TClass ClassType() const noexcept { return StaticClass(); }
  UnicodeString ClassName() const { return ClassType()->Name; }
  TClass ClassParent() const noexcept { return ClassType()->Parent; }
  bool InheritsFrom(TClass AClass) const noexcept { return ClassType()->InheritsFrom(AClass); }
  template <class T>
  bool Is() const noexcept {
    return InheritsFrom(T::StaticClass());
  }

  virtual void AfterConstruction() {}
  virtual void BeforeDestruction() {}

  // The object as text; the class name unless a class says more.
  virtual UnicodeString ToString() const { return ClassName(); }

  // Runs BeforeDestruction, then deletes the object. Must not be called on a null pointer;
  // use FreeObject or FreeAndNil where the pointer may be null.
  void Free();

  // Looks up an interface by its id among the interfaces the object's class implements.
  bool GetInterface(const struct TGUID& IID, void** Obj);

  // Every object's memory is released here, with the size of its most derived class, so that a
  // debugging aid can take over the release (SetObjectDeallocHook).
  static void* operator new(std::size_t Size);
  static void operator delete(void* Memory, std::size_t Size) noexcept;
};

// Receives the memory of every released object instead of the memory manager; nil (the default)
// returns it at once. The hook gives the memory back through ReleaseObjectMemory.
using TObjectDeallocHook = void (*)(void* Memory, std::size_t Size);
void SetObjectDeallocHook(TObjectDeallocHook Hook) noexcept;
void ReleaseObjectMemory(void* Memory) noexcept;

inline void FreeObject(TObject* Obj) {
  if (Obj) Obj->Free();
}

template <class T>
void FreeAndNil(T*& Obj) {
  T* Temp = Obj;
  Obj = nullptr;
  if (Temp) static_cast<TObject*>(Temp)->Free();
}

// Deleter for std::unique_ptr that frees through Free.
struct TObjectDeleter {
  void operator()(TObject* Obj) const { FreeObject(Obj); }
};
template <class T>
using TOwned = std::unique_ptr<T, TObjectDeleter>;

// Two-phase creation: the constructor, then AfterConstruction, so that virtual factories
// called from AfterConstruction see the derived class. An exception from AfterConstruction
// frees the half-made object.
namespace ox_detail {
// Runs AfterConstruction; when it raises, the half-made object is deleted and the error passes on.
void CompleteCreation(TObject* Obj);
}  // namespace ox_detail

template <class T, class... Args>
T* CreateObject(Args&&... A) {
  T* Obj = new T(std::forward<Args>(A)...);
  ox_detail::CompleteCreation(Obj);
  return Obj;
}

template <class T, class... Args>
TOwned<T> MakeOwned(Args&&... A) {
  return TOwned<T>(CreateObject<T>(std::forward<Args>(A)...));
}

// Creates an instance of a class known only by its record; nullptr when the class cannot be
// created by name.
TObject* CreateObjectOfClass(TClass AClass);

// ---------------------------------------------------------------------------------------------
// Interfaces: abstract classes deriving virtually from IInterface and carrying the GUID the
// system gives them (OXC_INTERFACE). Reference counting happens only where an object says so
// (TInterfacedObject); the rest answer -1 from _AddRef and _Release.
struct TGUID {
  uint32_t D1 = 0;
  uint16_t D2 = 0;
  uint16_t D3 = 0;
  std::array<uint8_t, 8> D4{};

  // Parses "{XXXXXXXX-XXXX-XXXX-XXXX-XXXXXXXXXXXX}" at compile time.
  static constexpr TGUID Parse(const char* S);
  UnicodeString ToString() const;
  bool IsEmpty() const noexcept { return *this == TGUID{}; }
  friend constexpr bool operator==(const TGUID& A, const TGUID& B) noexcept {
    return A.D1 == B.D1 && A.D2 == B.D2 && A.D3 == B.D3 && A.D4 == B.D4;
  }
};

namespace ox_detail {
constexpr int HexDigit(char C) {
  return C >= '0' && C <= '9'   ? C - '0'
         : C >= 'a' && C <= 'f' ? C - 'a' + 10
         : C >= 'A' && C <= 'F' ? C - 'A' + 10
                                : throw "bad GUID";
}
constexpr uint32_t HexRun(const char* S, int Count) {
  uint32_t R = 0;
  for (int I = 0; I < Count; ++I)
    R = R * 16 + static_cast<uint32_t>(HexDigit(S[I]));
  return R;
}
}  // namespace ox_detail

constexpr TGUID TGUID::Parse(const char* S) {
  // {XXXXXXXX-XXXX-XXXX-XXXX-XXXXXXXXXXXX}
  if (S[0] != '{' || S[9] != '-' || S[14] != '-' || S[19] != '-' || S[24] != '-' || S[37] != '}')
    throw "bad GUID";
  TGUID G;
  G.D1 = ox_detail::HexRun(S + 1, 8);
  G.D2 = static_cast<uint16_t>(ox_detail::HexRun(S + 10, 4));
  G.D3 = static_cast<uint16_t>(ox_detail::HexRun(S + 15, 4));
  G.D4[0] = static_cast<uint8_t>(ox_detail::HexRun(S + 20, 2));
  G.D4[1] = static_cast<uint8_t>(ox_detail::HexRun(S + 22, 2));
  for (int I = 0; I < 6; ++I)
    G.D4[2 + I] = static_cast<uint8_t>(ox_detail::HexRun(S + 25 + 2 * I, 2));
  return G;
}

// Declares the interface's id inside its body.
#define OXC_INTERFACE(GuidText) \
 public:                        \
  static constexpr TGUID IID = TGUID::Parse(GuidText);

class IInterface {
 public:
  OXC_INTERFACE("{00000000-0000-0000-C000-000000000046}")
  virtual HRESULT QueryInterface(const TGUID& IID, void** Obj) = 0;
  virtual Integer _AddRef() = 0;
  virtual Integer _Release() = 0;

 protected:
  ~IInterface() = default;
};

namespace ox_detail {
template <class I>
concept HasIID = requires {
  I::IID;
};

using TInterfaceCaster = void* (*)(TObject*);
void RegisterInterfaceCaster(const TGUID& IID, TInterfaceCaster Caster);

// Makes an interface answerable by id through TObject::GetInterface.
template <class I>
void EnsureInterfaceRegistered() {
  if constexpr (HasIID<I>) {
    static const bool Registered = [] {
      RegisterInterfaceCaster(I::IID, [](TObject* O) -> void* {
        I* P = dynamic_cast<I*>(O);
        return P ? static_cast<void*>(P) : nullptr;
      });
      return true;
    }();
    (void)Registered;
  }
}
}  // namespace ox_detail

// Registers an interface so that a query by its id alone (from code that never names the
// interface type) can find it. Queries through Supports register on their own.
template <class I>
void RegisterInterface() {
  ox_detail::EnsureInterfaceRegistered<I>();
}

// Asks an object for an interface: first the class's own ancestry, then the object's
// QueryInterface, which may forward to another object.
template <class I>
I* Supports(TObject* Obj) {
  if (!Obj) return nullptr;
  if (I* P = dynamic_cast<I*>(Obj)) return P;
  if constexpr (ox_detail::HasIID<I>) {
    ox_detail::EnsureInterfaceRegistered<I>();
    if (IInterface* Base = dynamic_cast<IInterface*>(Obj)) {
      void* R = nullptr;
      if (Base->QueryInterface(I::IID, &R) == S_OK && R) return static_cast<I*>(R);
    }
  }
  return nullptr;
}

template <class I>
I* Supports(IInterface* Intf) {
  if (!Intf) return nullptr;
  if (I* P = dynamic_cast<I*>(Intf)) return P;
  if constexpr (ox_detail::HasIID<I>) {
    ox_detail::EnsureInterfaceRegistered<I>();
    void* R = nullptr;
    if (Intf->QueryInterface(I::IID, &R) == S_OK && R) return static_cast<I*>(R);
  }
  return nullptr;
}

template <class I, class Src>
bool Supports(Src* Obj, I*& Out) {
  Out = Supports<I>(Obj);
  return Out != nullptr;
}

// A counted reference to an interface, as an interface variable of the system's language:
// copying adds a reference, destruction releases it. For objects that do not count, both do
// nothing.
template <class I>
class TIntfPtr {
 public:
  TIntfPtr() noexcept = default;
  TIntfPtr(std::nullptr_t) noexcept {}
  TIntfPtr(I* P) noexcept : FPtr(P) { AddRef(); }
  TIntfPtr(const TIntfPtr& Other) noexcept : FPtr(Other.FPtr) { AddRef(); }
  TIntfPtr(TIntfPtr&& Other) noexcept : FPtr(std::exchange(Other.FPtr, nullptr)) {}
  template <class J>
  requires std::is_convertible_v<J*, I*> TIntfPtr(const TIntfPtr<J>& Other)
  noexcept : FPtr(Other.Get()) { AddRef(); }
  ~TIntfPtr() { Release(); }

  TIntfPtr& operator=(const TIntfPtr& Other) noexcept {
    TIntfPtr(Other).Swap(*this);
    return *this;
  }
  TIntfPtr& operator=(TIntfPtr&& Other) noexcept {
    TIntfPtr(std::move(Other)).Swap(*this);
    return *this;
  }
  TIntfPtr& operator=(I* P) noexcept {
    TIntfPtr(P).Swap(*this);
    return *this;
  }
  TIntfPtr& operator=(std::nullptr_t) noexcept {
    TIntfPtr().Swap(*this);
    return *this;
  }

  I* Get() const noexcept { return FPtr; }
  I* operator->() const noexcept { return FPtr; }
  I& operator*() const noexcept { return *FPtr; }
  explicit operator bool() const noexcept { return FPtr != nullptr; }
  void Swap(TIntfPtr& Other) noexcept { std::swap(FPtr, Other.FPtr); }

  friend bool operator==(const TIntfPtr& A, const TIntfPtr& B) noexcept { return A.FPtr == B.FPtr; }
  friend bool operator==(const TIntfPtr& A, std::nullptr_t) noexcept { return A.FPtr == nullptr; }

 private:
  void AddRef() noexcept {
    if (FPtr) static_cast<IInterface*>(FPtr)->_AddRef();
  }
  void Release() noexcept {
    if (FPtr) static_cast<IInterface*>(std::exchange(FPtr, nullptr))->_Release();
  }
  I* FPtr = nullptr;
};

// A reference-counted object: freed when the last counted reference goes.
class TInterfacedObject : public TObject, public virtual IInterface {
  OXC_CLASS(TInterfacedObject, TObject)
 public:
  HRESULT QueryInterface(const TGUID& IID, void** Obj) override;
  Integer _AddRef() override;
  Integer _Release() override;
  Integer RefCount() const noexcept { return FRefCount.load(); }

 private:
  std::atomic<Integer> FRefCount{0};
};

// ---------------------------------------------------------------------------------------------
// Events. A method event binds an object and one of its member functions; two events compare
// equal when they bind the same object and member, so handlers can be found and removed by
// value. A closure can be assigned too; it compares equal only to its own copies.
template <class Sig>
class TEvent;

namespace ox_detail {
// A process-wide serial number, so that every assigned closure has an identity of its own.
uint64_t NextClosureId() noexcept;
}  // namespace ox_detail

template <class R, class... A>
class TEvent<R(A...)> {
 public:
  TEvent() = default;
  TEvent(std::nullptr_t) {}

  template <class T>
  TEvent(T* Obj, R (T::*Method)(A...))
      : FCall([Obj, Method](A... Args) -> R { return (Obj->*Method)(std::forward<A>(Args)...); }),
        FData(Obj) {
    StoreCode(Method);
  }
  template <class T>
  TEvent(const T* Obj, R (T::*Method)(A...) const)
      : FCall([Obj, Method](A... Args) -> R { return (Obj->*Method)(std::forward<A>(Args)...); }),
        FData(Obj) {
    StoreCode(Method);
  }
  template <class F>
  requires(!std::is_same_v<std::decay_t<F>, TEvent> && !std::is_same_v<std::decay_t<F>, std::nullptr_t> &&
           std::is_invocable_r_v<R, F&, A...>) TEvent(F&& Closure)
      : FCall(std::forward<F>(Closure)) {
    uint64_t Id = ox_detail::NextClosureId();
    std::memcpy(FCode.data(), &Id, sizeof(Id));
  }

  explicit operator bool() const noexcept { return static_cast<bool>(FCall); }
  bool Assigned() const noexcept { return static_cast<bool>(FCall); }
  R operator()(A... Args) const { return FCall(std::forward<A>(Args)...); }

  // The plain function it calls when it was made from one, else nullptr; hot callers call it
  // directly, without the wrapper.
  R (*Function() const noexcept)(A...) {
    auto* P = FCall.template target<R (*)(A...)>();
    return P ? *P : nullptr;
  }
  // The bound object (nullptr for closures).
  const void* Data() const noexcept { return FData; }
  // Whether both call the same member function, whatever objects they bind; a closure matches
  // only its own copies. Empty events match nothing.
  bool SameCode(const TEvent& Other) const noexcept {
    return FCall && Other.FCall && (FData == nullptr) == (Other.FData == nullptr) && FCode == Other.FCode;
  }

  friend bool operator==(const TEvent& L, const TEvent& R2) noexcept {
    if (!L.FCall || !R2.FCall) return !L.FCall && !R2.FCall;
    return L.FData == R2.FData && L.FCode == R2.FCode;
  }
  friend bool operator==(const TEvent& L, std::nullptr_t) noexcept { return !L.FCall; }

 private:
  template <class M>
  void StoreCode(M Method) {
    static_assert(sizeof(M) <= sizeof(FCode), "member pointer too large");
    std::memcpy(FCode.data(), &Method, sizeof(M));
  }
  std::function<R(A...)> FCall;
  const void* FData = nullptr;
  std::array<unsigned char, 16> FCode{};
};

using TNotifyEvent = TEvent<void(TObject* Sender)>;

// ---------------------------------------------------------------------------------------------
// Sets of enumeration values (or small integers) with ordinals 0 to Max.
template <class E, int Max = 63>
class TSet {
  static_assert(Max >= 0 && Max < 256, "set elements are 0 to 255");
  static constexpr int Words = Max / 64 + 1;

 public:
  constexpr TSet() noexcept = default;
  constexpr TSet(std::initializer_list<E> Items) noexcept {
    for (E Item : Items)
      Include(Item);
  }

  static constexpr int Ord(E Item) noexcept { return static_cast<int>(Item); }
  constexpr bool Contains(E Item) const noexcept {
    int O = Ord(Item);
    return O >= 0 && O <= Max && (FBits[O / 64] >> (O % 64) & 1u) != 0;
  }
  constexpr TSet& Include(E Item) noexcept {
    int O = Ord(Item);
    if (O >= 0 && O <= Max) FBits[O / 64] |= uint64_t(1) << (O % 64);
    return *this;
  }
  constexpr TSet& Exclude(E Item) noexcept {
    int O = Ord(Item);
    if (O >= 0 && O <= Max) FBits[O / 64] &= ~(uint64_t(1) << (O % 64));
    return *this;
  }
  constexpr bool Empty() const noexcept {
    for (uint64_t W : FBits)
      if (W) return false;
    return true;
  }
  constexpr int Count() const noexcept {
    int N = 0;
    for (uint64_t W : FBits)
      N += std::popcount(W);
    return N;
  }
  // The first 64 elements as a bit mask, element 0 in bit 0.
  constexpr uint64_t Mask() const noexcept { return FBits[0]; }
  static constexpr TSet FromMask(uint64_t M) noexcept {
    TSet S;
    S.FBits[0] = M;
    if constexpr (Max < 63) S.FBits[0] &= (uint64_t(1) << (Max + 1)) - 1;
    return S;
  }

  constexpr friend TSet operator+(TSet L, const TSet& R) noexcept {
    for (int I = 0; I < Words; ++I)
      L.FBits[I] |= R.FBits[I];
    return L;
  }
  constexpr friend TSet operator-(TSet L, const TSet& R) noexcept {
    for (int I = 0; I < Words; ++I)
      L.FBits[I] &= ~R.FBits[I];
    return L;
  }
  constexpr friend TSet operator*(TSet L, const TSet& R) noexcept {
    for (int I = 0; I < Words; ++I)
      L.FBits[I] &= R.FBits[I];
    return L;
  }
  constexpr TSet& operator+=(const TSet& R) noexcept { return *this = *this + R; }
  constexpr TSet& operator-=(const TSet& R) noexcept { return *this = *this - R; }
  constexpr TSet& operator*=(const TSet& R) noexcept { return *this = *this * R; }
  // Whether every element of this set is in the other.
  constexpr bool SubsetOf(const TSet& R) const noexcept { return (*this - R).Empty(); }
  constexpr friend bool operator==(const TSet& L, const TSet& R) noexcept = default;

 private:
  std::array<uint64_t, Words> FBits{};
};
