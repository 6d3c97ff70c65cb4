#include "OXC/Base/OXC.Classes.Collections.Strings.h"

#include <unicode/coll.h>
#include <unicode/locid.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "OXC/Base/OXC.Hashes.h"
#include "OXC/Base/OXC.Utils.Strings.h"
#include "platform/rtl/System.SysUtils.h"

namespace {

// The collator that the locale comparison ignoring case uses: the user's locale at secondary
// strength. Each thread keeps its own (ICU collators are not to be shared for writing keys), made
// again when the user's locale has changed.
icu::Collator* IgnoreCaseCollator() {
  struct TThreadCollator {
    std::string Locale;
    std::unique_ptr<icu::Collator> Collator;
    bool Made = false;
  };
  thread_local TThreadCollator Copy;
  std::string Locale = UserLocaleName();
  if (!Copy.Made || Copy.Locale != Locale) {
    UErrorCode Status = U_ZERO_ERROR;
    Copy.Collator.reset(icu::Collator::createInstance(icu::Locale(Locale.c_str()), Status));
    if (U_FAILURE(Status))
      Copy.Collator.reset();
    else
      Copy.Collator->setStrength(icu::Collator::SECONDARY);
    Copy.Locale = std::move(Locale);
    Copy.Made = true;
  }
  return Copy.Collator.get();
}

Integer HashUnits(const UnicodeString& Text) {
  static const TOXCHashBobJenkins Hasher;
  TOXCHashState State;
  Hasher.Update(State, Text);
  return static_cast<Integer>(State.Value);
}

// Upper-casing alone cannot serve: the comparison also takes ß and ẞ, a fullwidth letter and its
// plain form, or texts differing only in characters the locale ignores, as equal. The collation
// key is equal exactly for texts that the comparison finds equal.
Integer HashIgnoringCase(const UnicodeString& Text) {
  icu::Collator* Collator = IgnoreCaseCollator();
  // Without a collator the comparison falls back to ignoring ASCII case only.
  if (!Collator) return HashUnits(UpperCase(Text));
  const auto* Units = reinterpret_cast<const UChar*>(Text.data());
  const auto Length = static_cast<int32_t>(Text.size());
  uint8_t Small[256];
  int32_t KeyLength = Collator->getSortKey(Units, Length, Small, sizeof(Small));
  const uint8_t* Key = Small;
  std::vector<uint8_t> Large;
  if (KeyLength > static_cast<int32_t>(sizeof(Small))) {
    Large.resize(static_cast<size_t>(KeyLength));
    KeyLength = Collator->getSortKey(Units, Length, Large.data(), KeyLength);
    Key = Large.data();
  }
  static const TOXCHashBobJenkins Hasher;
  TOXCHashState State;
  Hasher.Update(State, Key, KeyLength);
  return static_cast<Integer>(State.Value);
}

}  // namespace

// ---------------------------------------------------------------------------------------------
// TOXCStringComparer

TOXCStringComparer::TOXCStringComparer(Boolean AIgnoreCase) : FIgnoreCase(AIgnoreCase) {
  // So that queries by id alone find both sides.
  RegisterInterface<IEqualityComparer<UnicodeString>>();
  RegisterInterface<IComparer<UnicodeString>>();
}

Integer TOXCStringComparer::Compare(const UnicodeString& Left, const UnicodeString& Right) {
  return oxCompareStrings(Left, Right, FIgnoreCase);
}

Boolean TOXCStringComparer::Equals(const UnicodeString& Left, const UnicodeString& Right) {
  if (Left.size() != Right.size()) return false;
  if (FIgnoreCase) return oxCompareStrings(Left, Right, true) == 0;
  return Left.empty() || std::memcmp(Left.data(), Right.data(), Left.size() * sizeof(Char)) == 0;
}

Integer TOXCStringComparer::GetHashCode(const UnicodeString& Value) {
  return FIgnoreCase ? HashIgnoringCase(Value) : HashUnits(Value);
}

// ---------------------------------------------------------------------------------------------
// TOXCStringSet

TOXCStringSet::TOXCStringSet(Boolean AIgnoreCase, Integer ACapacity)
    : TOXCHashSet<UnicodeString>(CreateObject<TOXCStringComparer>(AIgnoreCase), ACapacity) {}
