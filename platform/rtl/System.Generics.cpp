#include "platform/rtl/System.Generics.h"

TGrowCollectionFunc GrowCollectionFunc = nullptr;

Integer ox_detail::HashBytes(const void* Data, size_t Size) noexcept {
  // FNV-1a, then a final mix so that the low bits (which pick hash slots) depend on every byte.
  const auto* P = static_cast<const uint8_t*>(Data);
  uint64_t H = 14695981039346656037ull;
  for (size_t I = 0; I < Size; ++I)
    H = (H ^ P[I]) * 1099511628211ull;
  return HashUInt64(H);
}

Integer ox_detail::HashUInt64(UInt64 Value) noexcept {
  // The finaliser of MurmurHash3.
  Value ^= Value >> 33;
  Value *= 0xFF51AFD7ED558CCDull;
  Value ^= Value >> 33;
  Value *= 0xC4CEB9FE1A85EC53ull;
  Value ^= Value >> 33;
  return static_cast<Integer>(static_cast<uint32_t>(Value));
}

void ox_detail::RaiseNoDefaultComparer() {
  throw ENotSupportedException(u"No default comparer for this type");
}

Integer GrowCollection(Integer OldCapacity, Integer NewCount) {
  if (NewCount < 0) throw EOutOfMemory(SysConst::SOutOfMemory);
  if (GrowCollectionFunc) {
    Integer Answer = GrowCollectionFunc(OldCapacity, NewCount);
    // A smaller answer would let the caller write past its array.
    return Answer < NewCount ? NewCount : Answer;
  }
  Int64 Capacity = OldCapacity;
  do {
    if (Capacity > 64)
      Capacity = Capacity * 3 / 2;
    else if (Capacity > 8)
      Capacity += 16;
    else
      Capacity += 4;
    if (Capacity > std::numeric_limits<Integer>::max()) throw EOutOfMemory(SysConst::SOutOfMemory);
  } while (Capacity < NewCount);
  return static_cast<Integer>(Capacity);
}
