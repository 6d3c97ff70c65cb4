// The text comparer used wherever strings are keys, and the hash set of strings built on it.
#pragma once

#include "OXC/Base/OXC.Classes.Collections.h"
#include "platform/rtl/System.Generics.h"
#include "platform/rtl/System.h"

// Orders texts by the user's locale and tests and hashes them with or without case. Texts that
// Equals finds equal always get equal hashes. Counted: hold it in a TIntfPtr. Safe to share
// between threads: its only state is the flag fixed at construction.
class TOXCStringComparer : public TInterfacedObject,
                           public IEqualityComparer<UnicodeString>,
                           public IComparer<UnicodeString> {
  OXC_CLASS(TOXCStringComparer, TInterfacedObject)
 public:
  explicit TOXCStringComparer(Boolean AIgnoreCase);

  // The locale comparison (oxCompareStrings): -1, 0 or 1.
  Integer Compare(const UnicodeString& Left, const UnicodeString& Right) override;
  // Texts of different length are never equal. With IgnoreCase the locale comparison ignoring
  // case must find them equal; without, they must be the same code units.
  Boolean Equals(const UnicodeString& Left, const UnicodeString& Right) override;
  // Bob Jenkins' lookup3 from 0: over the UTF-16 units without IgnoreCase; with it, over the
  // locale's collation key of the text ignoring case, which is the same for every text that the
  // comparison finds equal (case, width and characters the locale ignores included).
  Integer GetHashCode(const UnicodeString& Value) override;

  Boolean IgnoreCase() const noexcept { return FIgnoreCase; }

 private:
  const Boolean FIgnoreCase;
};

// A hash set of strings whose equality and hash come from a TOXCStringComparer.
class TOXCStringSet : public TOXCHashSet<UnicodeString> {
  OXC_CLASS(TOXCStringSet, TOXCHashSet<UnicodeString>)
 public:
  // A negative capacity raises EArgumentOutOfRangeException, as for every hash set.
  explicit TOXCStringSet(Boolean AIgnoreCase = false, Integer ACapacity = 0);
};
