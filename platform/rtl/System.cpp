/*
 * Converts text between UTF-8 and UTF-16 and holds the out-of-line half of the object model: class
 * records, creation, release, interface lookup and reference counting. Creation ends in
 * CompleteCreation, and Free runs BeforeDestruction before the destructor; the memory then passes
 * through operator delete to the hook, if one is set. Interface queries go through one
 * process-wide table from GUID to caster, so an interface must be registered before GetInterface
 * can find it.
 */
#include "platform/rtl/System.h"

#include <mutex>
#include <unordered_map>
#include <vector>

// ---------------------------------------------------------------------------------------------
// UTF conversions

UnicodeString UTF8ToString(std::string_view S) {
  UnicodeString R;
  // Enough for the whole result: no sequence gives more UTF-16 units than it has bytes.
  R.reserve(S.size());
  const auto* P = reinterpret_cast<const unsigned char*>(S.data());
  const size_t N = S.size();
  size_t I = 0;
  while (I < N) {
    unsigned char C = P[I];
    if (C < 0x80) {
      R.push_back(C);
      ++I;
      continue;
    }
    int Extra;
    char32_t Code;
    // The smallest code point that needs this length, which rules out overlong forms: C0 80
    // decodes to 0, below 0x80, and becomes U+FFFD.
    char32_t Min;
    if ((C & 0xE0) == 0xC0) {
      Extra = 1, Code = C & 0x1F, Min = 0x80;
    } else if ((C & 0xF0) == 0xE0) {
      Extra = 2, Code = C & 0x0F, Min = 0x800;
    } else if ((C & 0xF8) == 0xF0) {
      Extra = 3, Code = C & 0x07, Min = 0x10000;
    } else {
      R.push_back(0xFFFD);
      ++I;
      continue;
    }
    size_t J = I + 1;
    bool Ok = true;
    // Stops at the first byte that is no continuation, so that byte is read again as a lead: E2 82
    // 41 gives U+FFFD, then "A".
    for (int K = 0; K < Extra; ++K, ++J) {
      if (J >= N || (P[J] & 0xC0) != 0x80) {
        Ok = false;
        break;
      }
      Code = (Code << 6) | (P[J] & 0x3F);
    }
    if (!Ok || Code < Min || Code > 0x10FFFF || (Code >= 0xD800 && Code <= 0xDFFF)) {
      // One replacement for the lead byte and the continuation bytes that were valid.
      R.push_back(0xFFFD);
      I = Ok ? J : std::max(J, I + 1);
      continue;
    }
    if (Code >= 0x10000) {
      // U+1F600 leaves 0xF600 here: the upper ten bits give D83D, the lower ten DE00.
      Code -= 0x10000;
      R.push_back(static_cast<char16_t>(0xD800 + (Code >> 10)));
      R.push_back(static_cast<char16_t>(0xDC00 + (Code & 0x3FF)));
    } else {
      R.push_back(static_cast<char16_t>(Code));
    }
    I = J;
  }
  return R;
}

std::string StringToUTF8(std::u16string_view S) {
  std::string R;
  R.reserve(S.size());
  const size_t N = S.size();
  for (size_t I = 0; I < N; ++I) {
    char32_t C = S[I];
    if (C >= 0xD800 && C <= 0xDBFF && I + 1 < N && S[I + 1] >= 0xDC00 && S[I + 1] <= 0xDFFF) {
      C = 0x10000 + ((C - 0xD800) << 10) + (S[I + 1] - 0xDC00);
      // The low surrogate is already part of C, so the loop must not see it again as a lone one.
      ++I;
    } else if (C >= 0xD800 && C <= 0xDFFF) {
      C = 0xFFFD;
    }
    if (C < 0x80) {
      R.push_back(static_cast<char>(C));
    } else if (C < 0x800) {
      R.push_back(static_cast<char>(0xC0 | (C >> 6)));
      R.push_back(static_cast<char>(0x80 | (C & 0x3F)));
    } else if (C < 0x10000) {
      R.push_back(static_cast<char>(0xE0 | (C >> 12)));
      R.push_back(static_cast<char>(0x80 | ((C >> 6) & 0x3F)));
      R.push_back(static_cast<char>(0x80 | (C & 0x3F)));
    } else {
      R.push_back(static_cast<char>(0xF0 | (C >> 18)));
      R.push_back(static_cast<char>(0x80 | ((C >> 12) & 0x3F)));
      R.push_back(static_cast<char>(0x80 | ((C >> 6) & 0x3F)));
      R.push_back(static_cast<char>(0x80 | (C & 0x3F)));
    }
  }
  return R;
}

UnicodeString ASCIIToString(std::string_view S) {
  UnicodeString R(S.size(), u'\0');
  // Without the unsigned cast, a byte above 0x7F would be sign-extended where char is signed; E9
  // becomes U+00E9.
  for (size_t I = 0; I < S.size(); ++I)
    R[I] = static_cast<unsigned char>(S[I]);
  return R;
}

// ---------------------------------------------------------------------------------------------
// Class information and the root object

bool TClassInfo::InheritsFrom(TClass Other) const noexcept {
  // Compares record addresses, relying on one record per class. A class inherits from itself, and
  // a null Other gives false.
  for (TClass C = this; C; C = C->Parent)
    if (C == Other) return true;
  return false;
}

TClass TObject::StaticClass() noexcept {
  // The null parent ends the walk in InheritsFrom.
  static const TClassInfo Info{u"TObject", nullptr, ox_detail::FactoryOf<TObject>()};
  return &Info;
}

void TObject::Free() {
  // Must come before delete: once the destructors run, virtual calls no longer reach the derived
  // overrides.
  BeforeDestruction();
  delete this;
}

namespace {
std::atomic<TObjectDeallocHook> GObjectDeallocHook{nullptr};
}

void* TObject::operator new(std::size_t Size) {
  return ::operator new(Size);
}

void TObject::operator delete(void* Memory, std::size_t Size) noexcept {
  if (const TObjectDeallocHook Hook = GObjectDeallocHook.load(std::memory_order_acquire))
    Hook(Memory, Size);
  else
    ReleaseObjectMemory(Memory);
}

void SetObjectDeallocHook(TObjectDeallocHook Hook) noexcept {
  GObjectDeallocHook.store(Hook, std::memory_order_release);
}

// Calls the global operator delete, not TObject's, so a hook can use it without being entered
// again.
void ReleaseObjectMemory(void* Memory) noexcept {
  ::operator delete(Memory);
}

void ox_detail::CompleteCreation(TObject* Obj) {
  try {
    Obj->AfterConstruction();
  } catch (...) {
    // Deletes directly, so BeforeDestruction does not run for an object whose AfterConstruction
    // failed.
    delete Obj;
    throw;
  }
}

TObject* CreateObjectOfClass(TClass AClass) {
  if (!AClass || !AClass->Factory) return nullptr;
  TObject* Obj = AClass->Factory();
  // The factory runs the constructor only, so the second phase follows here, as in CreateObject.
  ox_detail::CompleteCreation(Obj);
  return Obj;
}

uint64_t ox_detail::NextClosureId() noexcept {
  static std::atomic<uint64_t> Next{1};
  return Next.fetch_add(1);
}

// ---------------------------------------------------------------------------------------------
// Interfaces

namespace {
struct TGUIDHash {
  size_t operator()(const TGUID& G) const noexcept {
    uint64_t H = G.D1 ^ (uint64_t(G.D2) << 32) ^ (uint64_t(G.D3) << 48);
    for (uint8_t B : G.D4)
      H = H * 1099511628211ull ^ B;
    return static_cast<size_t>(H);
  }
};

// Lock guards Casters for both registration and lookup.
struct TInterfaceRegistry {
  std::mutex Lock;
  std::unordered_map<TGUID, ox_detail::TInterfaceCaster, TGUIDHash> Casters;
};

TInterfaceRegistry& Registry() {
  static TInterfaceRegistry R;
  return R;
}
}  // namespace

void ox_detail::RegisterInterfaceCaster(const TGUID& IID, TInterfaceCaster Caster) {
  auto& R = Registry();
  std::lock_guard G(R.Lock);
  // emplace keeps the first caster registered for an id; later ones are ignored.
  R.Casters.emplace(IID, Caster);
}

// The caster is copied under the lock and called after it is released. A hit adds no reference, a
// miss stores null in *Obj, and Obj may be null when only the answer matters.
bool TObject::GetInterface(const TGUID& IID, void** Obj) {
  ox_detail::EnsureInterfaceRegistered<IInterface>();
  ox_detail::TInterfaceCaster Caster = nullptr;
  {
    auto& R = Registry();
    std::lock_guard G(R.Lock);
    auto It = R.Casters.find(IID);
    if (It != R.Casters.end()) Caster = It->second;
  }
  void* P = Caster ? Caster(this) : nullptr;
  if (Obj) *Obj = P;
  return P != nullptr;
}

UnicodeString TGUID::ToString() const {
  static const char Hex[] = "0123456789ABCDEF";
  std::string S = "{";
  // Writes exactly Digits digits, highest first, with leading zeros: 0x1F in four digits is 001F.
  auto Put = [&](uint64_t V, int Digits) {
    for (int I = Digits - 1; I >= 0; --I)
      S.push_back(Hex[(V >> (I * 4)) & 0xF]);
  };
  Put(D1, 8);
  S.push_back('-');
  Put(D2, 4);
  S.push_back('-');
  Put(D3, 4);
  S.push_back('-');
  Put(D4[0], 2);
  Put(D4[1], 2);
  S.push_back('-');
  for (int I = 2; I < 8; ++I)
    Put(D4[I], 2);
  S.push_back('}');
  return ASCIIToString(S);
}

HRESULT TInterfacedObject::QueryInterface(const TGUID& IID, void** Obj) {
  return GetInterface(IID, Obj) ? S_OK : E_NOINTERFACE;
}

Integer TInterfacedObject::_AddRef() {
  // The count starts at 0, so the first reference makes it 1.
  return ++FRefCount;
}

Integer TInterfacedObject::_Release() {
  // Kept in a local because the object, and FRefCount with it, is gone after Free.
  Integer R = --FRefCount;
  if (R == 0) Free();
  return R;
}
