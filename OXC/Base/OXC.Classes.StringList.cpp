/*
 * Keeps an ordered list of strings, each with an object pointer and an interface reference, in one
 * array whose capacity may exceed the item count. Additions go through Insert and removals by
 * index through DeleteRange, and both end in Changed once the array is consistent. Whole-text and
 * stream loading cut the input into lines and add them one by one. Name=value access is computed
 * from the item text at each call, with no index of its own. The slots from FCount up to FCapacity
 * hold empty items, so that nothing removed is kept alive there.
 */
#include "OXC/Base/OXC.Classes.StringList.h"

#include <algorithm>
#include <limits>
#include <new>
#include <vector>

#include "OXC/Base/OXC.Classes.Collections.Strings.h"
#include "OXC/Base/OXC.Threading.Sorting.h"
#include "OXC/Base/OXC.Utils.Stream.h"
#include "OXC/Base/OXC.Utils.Strings.h"
#include "platform/rtl/System.Scope.h"
#include "platform/rtl/System.SysUtils.h"

namespace {

constexpr Char CR = u'\r';
constexpr Char LF = u'\n';
constexpr Char LineSeparator = u'\u2028';

// Calls Line(Start, End) for each line of Text; see SetText for the breaks.
template <class F>
void ForEachLine(const UnicodeString& Text, F&& Line) {
  // "a\r\n\nb" gives "a", "" and "b". A break at the very end opens no further line, so "a\r\n"
  // gives just "a" and an empty text gives no line at all.
  const Char* P = Text.data();
  const Char* const End = P + Text.size();
  while (P < End) {
    const Char* Start = P;
    while (P < End && *P != CR && *P != LF && *P != LineSeparator)
      ++P;
    Line(Start, P);
    // The order of the three tests makes CR LF one break, while LF CR counts as two. At least one
    // of them advances whenever the scan stopped before End, so the outer loop cannot hang.
    if (P < End && *P == LineSeparator) ++P;
    if (P < End && *P == CR) ++P;
    if (P < End && *P == LF) ++P;
  }
}

// The position of the first separator, or npos; an empty separator is never found.
size_t FindSeparator(const UnicodeString& Text, const UnicodeString& Separator) {
  return Separator.empty() ? UnicodeString::npos : Text.find(Separator);
}

}  // namespace

TOXCStringList::TOXCStringList(const UnicodeString& AText, Boolean SplitLines) {
  if (SplitLines) {
    TOXCStringList::SetText(AText);
    return;
  }
  // Unsplit text becomes a single item with its line breaks inside. Even an empty text yields one
  // item here, whereas the split path yields none.
  Reallocate(1);
  FItems[0].Text = AText;
  FCount = 1;
}

// ---------------------------------------------------------------------------------------------
// Items

void TOXCStringList::Reallocate(Integer NewCapacity) {
  // Expects NewCapacity to be at least FCount, since FCount items are moved and FCount itself
  // stays as it is. The new block is complete before the old one is let go, so a failed allocation
  // leaves the list untouched. Zero just drops the block, which needs an empty list.
  std::unique_ptr<TOXCStringListItem[]> NewItems;
  if (NewCapacity > 0) {
    try {
      NewItems = std::make_unique<TOXCStringListItem[]>(static_cast<size_t>(NewCapacity));
    } catch (const std::bad_alloc&) {
      OutOfMemoryError();
    }
    std::move(FItems.get(), FItems.get() + FCount, NewItems.get());
  }
  FItems = std::move(NewItems);
  FCapacity = NewCapacity;
}

void TOXCStringList::Grow() {
  // From empty the capacity runs 4, 8, 12, 28, 44, 60, 76, 95: small fixed steps first, then a
  // quarter more each time. The sum is taken in 64 bits and capped at the Integer maximum; a list
  // already there cannot grow and reports out of memory.
  Int64 Delta = FCapacity > 64 ? FCapacity / 4 : FCapacity > 8 ? 16 : 4;
  const Int64 NewCapacity = std::min<Int64>(Int64(FCapacity) + Delta, std::numeric_limits<Integer>::max());
  if (NewCapacity <= FCapacity) OutOfMemoryError();
  Reallocate(static_cast<Integer>(NewCapacity));
}

void TOXCStringList::SetCapacity(Integer N) {
  // A request below the item count is raised to it, so that setting the capacity never loses
  // items.
  const Integer NewCapacity = std::max(N, FCount);
  if (NewCapacity != FCapacity) Reallocate(NewCapacity);
}

void TOXCStringList::EnsureCapacity(Integer Extra) {
  // Taking the larger of the two means this never shrinks the block. With 3 items and capacity 8,
  // Extra 2 asks for 5 and nothing is reallocated.
  const Int64 Wanted = std::max<Int64>(Int64(FCount) + Extra, FCapacity);
  SetCapacity(static_cast<Integer>(std::min<Int64>(Wanted, std::numeric_limits<Integer>::max())));
}

Integer TOXCStringList::AddItem(const UnicodeString& Text, TObject* AObject,
                                TIntfPtr<IInterface> AInterface) {
  const Integer Index = FCount;
  Insert(Index, Text, AObject, std::move(AInterface));
  return Index;
}

void TOXCStringList::Insert(Integer Index, const UnicodeString& Text, TObject* AObject,
                            TIntfPtr<IInterface> AInterface) {
  // Index equal to FCount appends; anything outside is ignored without an error.
  if (Index < 0 || Index > FCount) return;
  // Taken before the block moves: Text may be one of the list's own.
  TOXCStringListItem NewItem{std::move(AInterface), AObject, Text};
  TUpdateScope Update(*this);
  if (FCount == FCapacity) Grow();
  // Read only after Grow, which replaces the block and would leave an earlier pointer dangling.
  TOXCStringListItem* Items = FItems.get();
  // Moved from the back because the ranges overlap by all but one slot; a forward move would
  // overwrite items not yet moved.
  std::move_backward(Items + Index, Items + FCount, Items + FCount + 1);
  Items[Index] = std::move(NewItem);
  ++FCount;
  Changed();
}

void TOXCStringList::Put(Integer Index, const UnicodeString& Text) {
  if (Index < 0 || Index >= FCount) return;
  FItems[Index].Text = Text;
  Changed();
}

UnicodeString TOXCStringList::GetString(Integer Index) const {
  return Index >= 0 && Index < FCount ? FItems[Index].Text : UnicodeString();
}

TObject* TOXCStringList::GetObject(Integer Index) const {
  return Index >= 0 && Index < FCount ? FItems[Index].Object : nullptr;
}

TIntfPtr<IInterface> TOXCStringList::GetItemInterface(Integer Index) const {
  return Index >= 0 && Index < FCount ? FItems[Index].Interface : nullptr;
}

Boolean TOXCStringList::DeleteRange(Integer Index, Integer N) {
  // A range that does not fit is refused whole, not clipped. Comparing N with FCount - Index
  // avoids the overflow that Index + N could run into.
  if (Index < 0 || Index >= FCount || N < 1 || N > FCount - Index) return false;
  TUpdateScope Update(*this);
  TOXCStringListItem* Items = FItems.get();
  // The deleted items go to the end and are released once the list is whole again: an
  // interface's release may run code that looks at the list.
  std::rotate(Items + Index, Items + Index + N, Items + FCount);
  // For A B C D E with Index 1 and N 2, the rotation gave A D E B C; the count is now 3, and B and
  // C lie beyond it.
  FCount -= N;
  std::fill(Items + FCount, Items + FCount + N, TOXCStringListItem());
  Changed();
  return true;
}

Integer TOXCStringList::Remove(const UnicodeString& Text) {
  const Integer Index = IndexOf(Text);
  if (Index >= 0) Delete(Index);
  return Index;
}

void TOXCStringList::Clear() {
  TUpdateScope Update(*this);
  // Must come before Reallocate(0), which would otherwise leave FCount counting items of a block
  // that is gone. On an empty list it returns false and reports no change.
  DeleteRange(0, FCount);
  Reallocate(0);
}

Integer TOXCStringList::IndexOf(const UnicodeString& Text) {
  for (Integer I = 0; I < FCount; ++I)
    if (oxCompareStrings(FItems[I].Text, Text, FIgnoreCase) == 0) return I;
  return -1;
}

void TOXCStringList::AddStrings(const TOXCStringList* Source) {
  if (!Source) return;
  TUpdateScope Update(*this);
  // Counted first: the source may be this list.
  const Integer N = Source->FCount;
  EnsureCapacity(N);
  for (Integer I = 0; I < N; ++I) {
    const TOXCStringListItem& Item = Source->FItems[I];
    AddItem(Item.Text, Item.Object, Item.Interface);
  }
}

void TOXCStringList::RemoveDuplicates() {
  TUpdateScope Update(*this);
  if (FCount == 0) return;
  // Marks first, then one compaction: deleting one by one would move the tail once per
  // duplicate.
  TOXCStringSet Seen(FIgnoreCase, FCount);
  std::vector<bool> Keep(static_cast<size_t>(FCount));
  // Walking from the end keeps the last of several equal strings: b, a, b becomes a, b with the
  // final b's object and interface.
  for (Integer I = FCount - 1; I >= 0; --I)
    Keep[static_cast<size_t>(I)] = Seen.Add(FItems[I].Text);
  TOXCStringListItem* Items = FItems.get();
  Integer Kept = 0;
  for (Integer I = 0; I < FCount; ++I) {
    if (!Keep[static_cast<size_t>(I)]) continue;
    // Survivors keep their order, and the swap pushes dropped items towards the tail, where the
    // fill below releases them.
    if (Kept != I) std::swap(Items[Kept], Items[I]);
    ++Kept;
  }
  if (Kept == FCount) return;
  const Integer OldCount = FCount;
  FCount = Kept;
  std::fill(Items + Kept, Items + OldCount, TOXCStringListItem());
  Changed();
}

// ---------------------------------------------------------------------------------------------
// Name=value access

Integer TOXCStringList::IndexOfName(const UnicodeString& Name) const {
  // The separator is part of what is compared, so that the name "a" does not match "ab=1". The
  // search runs from the end: of "a=1" and "a=2", the second is found.
  const UnicodeString Prefix = Name + FNameValueSeparator;
  const auto N = static_cast<Integer>(Prefix.size());
  for (Integer I = FCount - 1; I >= 0; --I) {
    const UnicodeString& Text = FItems[I].Text;
    if (static_cast<Integer>(Text.size()) >= N &&
        oxCompareStringBuffers(Text.data(), Prefix.data(), N, N, FIgnoreCase) == 0)
      return I;
  }
  return -1;
}

UnicodeString TOXCStringList::GetName(Integer Index) const {
  UnicodeString Text = GetString(Index);
  // Split at the first separator, so "a=b=c" has the name "a" and the value "b=c". Without a
  // separator the name is empty, while GetValueFromIndex returns the whole text.
  const size_t P = FindSeparator(Text, FNameValueSeparator);
  return P == UnicodeString::npos ? UnicodeString() : Text.substr(0, P);
}

UnicodeString TOXCStringList::GetValueFromIndex(Integer Index) const {
  UnicodeString Text = GetString(Index);
  const size_t P = FindSeparator(Text, FNameValueSeparator);
  // The whole separator is skipped, so that what SetValue wrote reads back as it was.
  return P == UnicodeString::npos ? Text : Text.substr(P + FNameValueSeparator.size());
}

UnicodeString TOXCStringList::GetValue(const UnicodeString& Name) const {
  const Integer Index = IndexOfName(Name);
  // An absent name and an empty value both read as an empty string; IndexOfName tells them apart.
  return Index >= 0 ? GetValueFromIndex(Index) : UnicodeString();
}

void TOXCStringList::SetValue(const UnicodeString& Name, const UnicodeString& Value) {
  const UnicodeString Line = Name + FNameValueSeparator + Value;
  // An existing line is replaced in place and keeps its object and interface. An empty value is
  // stored as "a=" and does not remove the line.
  const Integer Index = IndexOfName(Name);
  if (Index >= 0)
    Put(Index, Line);
  else
    Add(Line);
}

// ---------------------------------------------------------------------------------------------
// Text and streams

UnicodeString TOXCStringList::GetText() const {
  size_t Size = 0;
  // The 2 is for the CR LF that follows every item, the last included. SetText adds no line for
  // that final break, but an item with breaks inside comes back as several.
  for (Integer I = 0; I < FCount; ++I)
    Size += FItems[I].Text.size() + 2;
  UnicodeString Result;
  Result.reserve(Size);
  for (Integer I = 0; I < FCount; ++I) {
    Result += FItems[I].Text;
    Result += u"\r\n";
  }
  return Result;
}

UnicodeString TOXCStringList::GetDelimitedText(const UnicodeString& Separator, Boolean Trailing) const {
  // Returning here also keeps FCount - 1 below from going negative before it is cast to size_t.
  if (FCount == 0) return UnicodeString();
  size_t Size = Separator.size() * static_cast<size_t>(Trailing ? FCount : FCount - 1);
  for (Integer I = 0; I < FCount; ++I)
    Size += FItems[I].Text.size();
  UnicodeString Result;
  Result.reserve(Size);
  for (Integer I = 0; I < FCount; ++I) {
    if (I > 0) Result += Separator;
    Result += FItems[I].Text;
  }
  if (Trailing) Result += Separator;
  return Result;
}

void TOXCStringList::SetText(const UnicodeString& Text) {
  TUpdateScope Update(*this);
  Clear();
  // Counted first, so that the block is allocated once.
  Integer Lines = 0;
  ForEachLine(Text, [&Lines](const Char*, const Char*) { ++Lines; });
  EnsureCapacity(Lines);
  ForEachLine(Text, [this](const Char* Start, const Char* Finish) { Add(UnicodeString(Start, Finish)); });
}

void TOXCStringList::LoadFromStream(TStream* Stream, TEncoding* Encoding) {
  UnicodeString Text;
  // Loaded in full before the list is touched, so an exception while reading leaves the old items
  // in place.
  oxLoadText(Stream, Encoding, Text);
  SetText(Text);
}

void TOXCStringList::SaveToStream(TStream* Stream, TEncoding* Encoding) {
  if (!Stream) throw EArgumentNilException(SysConst::SArgumentNil);
  // nil stands for UTF-16 LE in both: its mark, then the units as they are.
  oxStreamWritePreamble(Stream, Encoding);
  oxStreamWriteString(Stream, GetText(), Encoding);
}

void TOXCStringList::AssignTo(TPersistent* Dest) {
  auto* Strings = dynamic_cast<TStrings*>(Dest);
  if (!Strings) {
    inherited::AssignTo(Dest);
    return;
  }
  // Only text and object are handed over, as AddObject takes no interface.
  TUpdateScope Update(*Strings);
  Strings->Clear();
  Strings->SetCapacity(FCount);
  for (Integer I = 0; I < FCount; ++I)
    Strings->AddObject(FItems[I].Text, FItems[I].Object);
}

void TOXCStringList::Assign(TPersistent* Source) {
  // Assigning the list to itself must stop here, since Clear would empty the source before it is
  // copied.
  if (!Source || Source == this) return;
  // Tested first because this route, through AddStrings, carries the interfaces too; the TStrings
  // one brings text and objects only.
  if (auto* List = dynamic_cast<TOXCStringList*>(Source)) {
    TUpdateScope Update(*this);
    Clear();
    AddStrings(List);
  } else if (auto* Strings = dynamic_cast<TStrings*>(Source)) {
    TUpdateScope Update(*this);
    Clear();
    const Integer N = Strings->Count();
    EnsureCapacity(N);
    for (Integer I = 0; I < N; ++I)
      AddObject(Strings->Get(I), Strings->GetObject(I));
  }
}

// ---------------------------------------------------------------------------------------------
// Sorting

void TOXCStringList::Sort() {
  // Case always counts here, whatever FIgnoreCase says.
  Sort([](const TOXCStringListItem& A,
          const TOXCStringListItem& B) { return oxCompareStrings(A.Text, B.Text, false); },
       true);
}

void TOXCStringList::SortLogical() {
  Sort([](const TOXCStringListItem& A,
          const TOXCStringListItem& B) { return oxLogicalCompare(A.Text, B.Text, true); },
       FCount > 1000);
}

void TOXCStringList::Sort(const TOXCStringListCompareProc& Compare, Boolean Multithreaded) {
  // Checked before Compare, so an empty list accepts even an empty comparison without raising.
  if (FCount == 0) return;
  if (!Compare) throw EArgumentNilException(SysConst::SArgumentNil);
  TUpdateScope Update(*this);
  TOXCMultithreadedStringListSorter::Sort(this, Compare, Multithreaded);
  Changed();
}
