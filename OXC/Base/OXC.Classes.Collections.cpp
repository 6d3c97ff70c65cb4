#include "OXC/Base/OXC.Classes.Collections.h"

void ox_detail::RaiseListArgumentOutOfRange() {
  throw EArgumentOutOfRangeException(SysConst::SArgumentOutOfRange);
}

void ox_detail::RaiseListRangeError(Integer Index, Integer Count, Integer ListCount) {
  // The second number is the count, not an end index.
  throw EArgumentOutOfRangeException(
      Format(u"Argument out of range [%d-%d] in %d", {Index, Count, ListCount}));
}

void ox_detail::RaiseListOutOfMemory() {
  throw EOutOfMemory(SysConst::SOutOfMemory);
}

Integer ox_detail::ListGrowCapacity(Integer Capacity, Int64 Needed) {
  constexpr Int64 Max = std::numeric_limits<Integer>::max();
  if (Needed < 0 || Needed > Max) RaiseListOutOfMemory();
  if (Capacity <= 0) return static_cast<Integer>(Needed);
  Int64 NewCapacity = Capacity;
  while (NewCapacity < Needed) {
    NewCapacity *= 2;
    if (NewCapacity > Max) RaiseListOutOfMemory();
  }
  return static_cast<Integer>(NewCapacity);
}
