// The system's own list of strings: each item carries a text, an object and an interface, with
// name=value access, multi-line text, stream loading and saving with encodings, removal of
// duplicates and sorting (locale or logical order) on several threads.
#pragma once

#include <functional>
#include <memory>

#include "OXC/Base/OXC.Classes.h"
#include "platform/rtl/System.Classes.h"
#include "platform/rtl/System.Encoding.h"
#include "platform/rtl/System.Streams.h"
#include "platform/rtl/System.h"

struct TOXCStringListItem {
  TIntfPtr<IInterface> Interface;  // kept alive by the item
  TObject* Object = nullptr;       // never owned
  UnicodeString Text;
};

// Negative, zero or positive. During a sort it may run on several threads at once and must only
// read the two items it is given.
using TOXCStringListCompareProc =
    std::function<Integer(const TOXCStringListItem& Item1, const TOXCStringListItem& Item2)>;

// Indices count from 0. Index errors raise nothing: inserting or replacing at an index outside the
// list does nothing, reading gives the empty string or nil, deleting answers false. Not safe to
// share between threads.
class TOXCStringList : public TOXCUnknownPersistent, public IOXCUpdateLock {
  OXC_CLASS(TOXCStringList, TOXCUnknownPersistent)
 public:
  // Empty; IgnoreCase true, NameValueSeparator "=".
  TOXCStringList() = default;
  // CreateFromText: with SplitLines the lines of Text (SetText of this class); without, one item
  // holding the whole Text.
  TOXCStringList(const UnicodeString& AText, Boolean SplitLines);
  TOXCStringList(const TOXCStringList&) = delete;
  TOXCStringList& operator=(const TOXCStringList&) = delete;
  // Releases the items without notifications: descendants are gone by then.
  ~TOXCStringList() override = default;

  // Items ------------------------------------------------------------------------------------
  Integer Add(const UnicodeString& Text) { return AddItem(Text, nullptr, nullptr); }
  Integer AddObject(const UnicodeString& Text, TObject* AObject) { return AddItem(Text, AObject, nullptr); }
  // Appends; returns the index the item got.
  Integer AddItem(const UnicodeString& Text, TObject* AObject, TIntfPtr<IInterface> AInterface);
  // Only for 0 <= Index <= Count; the items from Index on move up by one.
  virtual void Insert(Integer Index, const UnicodeString& Text, TObject* AObject,
                      TIntfPtr<IInterface> AInterface);
  // Replaces the text of a valid index.
  virtual void Put(Integer Index, const UnicodeString& Text);
  UnicodeString GetString(Integer Index) const;
  TObject* GetObject(Integer Index) const;
  // nil outside the list.
  TIntfPtr<IInterface> GetItemInterface(Integer Index) const;
  // False, with nothing changed, unless 0 <= Index, N >= 1 and Index + N <= Count.
  Boolean DeleteRange(Integer Index, Integer N);
  void Delete(Integer Index) { DeleteRange(Index, 1); }
  // The index the text had (IndexOf), or -1.
  Integer Remove(const UnicodeString& Text);
  // Deletes every item and releases the block.
  virtual void Clear();
  // The first item whose text the locale comparison (with IgnoreCase) finds equal, or -1.
  virtual Integer IndexOf(const UnicodeString& Text);

  Integer Count() const noexcept { return FCount; }
  Integer Capacity() const noexcept { return FCapacity; }
  // Becomes max(N, Count); the block is reallocated only when that changes it.
  void SetCapacity(Integer N);
  // Room for Extra more items.
  void EnsureCapacity(Integer Extra);
  // The items 0..Count-1; valid until the list next changes.
  TOXCStringListItem* Items() noexcept { return FItems.get(); }
  const TOXCStringListItem* Items() const noexcept { return FItems.get(); }

  // Appends copies of Source's items (text, object and interface).
  void AddStrings(const TOXCStringList* Source);
  // Of texts equal as the string set with IgnoreCase sees them, only the last stays.
  void RemoveDuplicates();

  // Name=value access: a name is the text before the first separator --------------------------
  // Searches from the last item: with a name given twice, the last line wins.
  Integer IndexOfName(const UnicodeString& Name) const;
  // The empty string when the text has no separator.
  UnicodeString GetName(Integer Index) const;
  // The text after the first separator; the whole text when it has none.
  UnicodeString GetValueFromIndex(Integer Index) const;
  // The empty string when the name is absent.
  UnicodeString GetValue(const UnicodeString& Name) const;
  // Replaces the name's line, or appends one; an empty Value keeps the line as "Name=".
  void SetValue(const UnicodeString& Name, const UnicodeString& Value);

  const UnicodeString& NameValueSeparator() const noexcept { return FNameValueSeparator; }
  void SetNameValueSeparator(const UnicodeString& Value) { FNameValueSeparator = Value; }
  // The case rule of IndexOf, IndexOfName and RemoveDuplicates.
  Boolean IgnoreCase() const noexcept { return FIgnoreCase; }
  void SetIgnoreCase(Boolean Value) noexcept { FIgnoreCase = Value; }

  // Text and streams -------------------------------------------------------------------------
  // Every text followed by CR LF, the last one too.
  UnicodeString GetText() const;
  // The texts joined by Separator; with Trailing it follows the last one too.
  UnicodeString GetDelimitedText(const UnicodeString& Separator, Boolean Trailing) const;
  // One item per line. A line ends at CR, LF or U+2028; the break then takes one U+2028, one CR
  // and one LF where present, so CR LF is one break and LF CR two. No empty item follows a
  // closing break.
  virtual void SetText(const UnicodeString& Text);
  // The rest of the stream, in the encoding its byte-order mark names, else in Encoding (the
  // ANSI encoding when nil).
  virtual void LoadFromStream(TStream* Stream, TEncoding* Encoding = nullptr);
  // The encoding's byte-order mark, then GetText in it; nil means UTF-16 LE (FF FE). A nil stream
  // raises EArgumentNilException.
  virtual void SaveToStream(TStream* Stream, TEncoding* Encoding = nullptr);

  // Copies to a platform TStrings (texts with their objects); other destinations raise the
  // platform's assignment error.
  void AssignTo(TPersistent* Dest) override;
  // From another TOXCStringList or a platform TStrings; any other source (nil, the list itself)
  // is ignored.
  void Assign(TPersistent* Source) override;

  // Sorting ----------------------------------------------------------------------------------
  // Locale order of the texts, case-sensitive whatever IgnoreCase says; on several threads.
  void Sort();
  // Number-aware order ignoring case ("item2" < "Item3" < "item10"); on several threads only for
  // more than 1,000 items.
  void SortLogical();
  // Sorts in place with Compare (required: EArgumentNilException); the order of equal items is the
  // sorter's. Nothing for an empty list.
  void Sort(const TOXCStringListCompareProc& Compare, Boolean Multithreaded);

  // Empty here: hooks for descendants that batch their notifications.
  void BeginUpdate() override {}
  void EndUpdate() override {}

 protected:
  // Called after every change of the content; empty here.
  virtual void Changed() {}

 private:
  void Grow();
  void Reallocate(Integer NewCapacity);

  Integer FCapacity = 0;
  Integer FCount = 0;
  UnicodeString FNameValueSeparator = u"=";
  Boolean FIgnoreCase = true;
  std::unique_ptr<TOXCStringListItem[]> FItems;
};
