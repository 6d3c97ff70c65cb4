// Skin image sets: one texture at several screen densities. A TOXCSkinImageSet holds skin images
// of different DPI in ascending order and hands out the best one for a target DPI, or a copy of
// it tinted with a colour schema, made once and kept in a small cache until any item changes.
//
// Items are counted by hand rather than owned: the set's list holds one reference, every holder
// (a theme texture drawing it, another set sharing it after Assign) one more. An item that only
// its set still holds packs its pixels (dormant data) until somebody draws it again; an item
// taken out of its set (detached) never does, since nothing would unpack it in time. The last
// Release frees the item.
//
// The stream form is the items' own skin image streams, each ending with an "XDPI" chunk, with
// the four bytes "NEXT" before every item after the first. A loaded set is sorted by DPI, because
// the look-up relies on the order and the stream comes from outside.
#pragma once

#include <vector>

#include "OXC/Base/OXC.Classes.Collections.h"
#include "OXC/Base/OXC.Classes.h"
#include "graphics/OXC.Graphics.Colors.h"
#include "graphics/OXC.Graphics.SkinImage.h"
#include "platform/rtl/System.Streams.h"

class TBitmap;
class TOXCSkinImageSet;
class TOXCSkinImageSetTintedItem;

namespace OXCSkinImageSetConst {
inline constexpr const char16_t* SInvalidDpi = u"The %d dpi is not valid.";
inline constexpr const char16_t* SDpiExists = u"Image for %d dpi is already exists.";
inline constexpr const char16_t* SItemToString = u"%d%% / %d dpi - %dx%d";

// The densities an item may have.
inline constexpr Integer MinDpi = 48;
inline constexpr Integer MaxDpi = 480;
// The density of the item every new or cleared set holds.
inline constexpr Integer DefaultDpi = 96;

// "XDPI" as the chunk reader sees it (the four bytes in stream order, little-endian).
inline constexpr Cardinal ChunkXDPI =
    Cardinal('X') | Cardinal('D') << 8 | Cardinal('P') << 16 | Cardinal('I') << 24;
// The separator before every item after the first.
inline constexpr char ItemSeparator[4] = {'N', 'E', 'X', 'T'};
}  // namespace OXCSkinImageSetConst

// Raises Exception "The %d dpi is not valid." outside 48..480.
void oxCheckSkinImageDpi(Integer Dpi);

// ---------------------------------------------------------------------------------------------
// One density of a set. Created with a count of 0: whoever creates it references it (a set's list
// does so on adding it) or frees it.
class TOXCSkinImageSetItem : public TOXCSkinImage {
  OXC_CLASS(TOXCSkinImageSetItem, TOXCSkinImage)
 public:
  explicit TOXCSkinImageSetItem(Integer ADpi = OXCSkinImageSetConst::DefaultDpi);
  // Marks the item detached before anything of it goes, so that nothing on the way packs it.
  ~TOXCSkinImageSetItem() override;

  void AddRef() noexcept { ++FRefCount; }
  // Back at one reference (only the set) the item goes dormant, unless it is detached or the
  // process-wide switch is off; at 0 it is freed, and the caller's pointer is dangling.
  void Release();
  Integer RefCount() const noexcept { return FRefCount; }

  // The item has left its set (or is being destroyed): it never goes dormant again.
  virtual void Detach() { FDetached = true; }
  Boolean Detached() const noexcept { return FDetached; }

  Integer Dpi() const noexcept { return FDpi; }

  // A new item of the same DPI with this one's pixels and parameters, not referenced yet.
  TOwned<TOXCSkinImageSetItem> Clone();

  // The image's comparison, and the same DPI.
  Boolean Equals(const TObject* Other) const override;
  // "150% / 144 dpi - 48x48".
  UnicodeString ToString() const override;

 protected:
  // Also takes the DPI of another item.
  void DoAssign(TPersistent* Source) override;
  // Reads "XDPI"; a DPI outside 48..480 raises and leaves the item's DPI as it was.
  void ReadChunk(TStream* Stream, Cardinal ID, Integer Size) override;
  // The image's chunks, then "XDPI".
  void WriteChunks(TStream* Stream, Integer& Count) override;

 private:
  friend class TOXCSkinImageSet;

  Integer FDpi;
  Integer FRefCount = 0;
  Boolean FDetached = false;
};

// Replaces what Reference holds by Item: the old item is released, the new one referenced.
// False, with nothing done, when Reference already holds Item.
Boolean oxReplaceImageSetItem(TOXCSkinImageSetItem*& Reference, TOXCSkinImageSetItem* Item);

// ---------------------------------------------------------------------------------------------
// An item's copy tinted with a colour schema, kept in its set's cache. It never goes dormant: it
// is made to be drawn, and its pixels exist nowhere else.
class TOXCSkinImageSetTintedItem : public TOXCSkinImageSetItem {
  OXC_CLASS(TOXCSkinImageSetTintedItem, TOXCSkinImageSetItem)
 public:
  using TOwnerList = TOXCListOf<TOXCSkinImageSetTintedItem*>;

  TOXCSkinImageSetTintedItem(Integer ADpi, Integer ASchemaKey, TOwnerList* AOwnerList);
  // Leaves the cache's list when still in it.
  ~TOXCSkinImageSetTintedItem() override;

  void MakeDormant() override {}
  // Forgets the cache's list.
  void Detach() override;

  Integer SchemaKey() const noexcept { return FSchemaKey; }
  TOwnerList* OwnerList() const noexcept { return FOwnerList; }

 private:
  TOwnerList* FOwnerList;
  Integer FSchemaKey;
};

// ---------------------------------------------------------------------------------------------
// The tinted copies of one set. Emptying it frees the copies nobody references and detaches the
// others, which then live until their holders release them.
class TOXCSkinImageSetTintedCache : public TObject {
  OXC_CLASS(TOXCSkinImageSetTintedCache, TObject)
 public:
  explicit TOXCSkinImageSetTintedCache(TOXCSkinImageSet* ASet);
  ~TOXCSkinImageSetTintedCache() override;

  // The copy of exactly this DPI and schema key, or nil.
  TOXCSkinImageSetTintedItem* Find(Integer Dpi, Integer SchemaKey) const;
  // A new copy of Base tinted with Schema, kept in the cache and not referenced.
  TOXCSkinImageSetTintedItem* Add(TOXCSkinImageSetItem* Base, const TOXCColorSchema& Schema);
  void Empty();

  Integer Count() const noexcept { return FList->Count(); }
  TOXCSkinImageSet* Set() const noexcept { return FSet; }

 private:
  TOwned<TOXCSkinImageSetTintedItem::TOwnerList> FList;
  TOXCSkinImageSet* FSet;
};

// ---------------------------------------------------------------------------------------------
class TOXCSkinImageSet : public TOXCLockablePersistent {
  OXC_CLASS(TOXCSkinImageSet, TOXCLockablePersistent)
 public:
  using TItemList = TOXCListOf<TOXCSkinImageSetItem*>;

  // Holds one empty 96-DPI item.
  TOXCSkinImageSet();
  // Releases every item and frees the cache's unreferenced copies; OnChange hears none of it.
  ~TOXCSkinImageSet() override;

  // One empty 96-DPI item, parameters kept: the others are removed, the remaining 96-DPI item is
  // emptied in place (also when another set shares it).
  void Clear();

  Integer Count() const noexcept { return FItems->Count(); }
  TOXCSkinImageSetItem* Items(Integer Index) const { return FItems->GetItem(Index); }

  // The item of the largest DPI not above Dpi, else the first; nil for an empty set.
  TOXCSkinImageSetItem* Get(Integer Dpi) const;
  // Get for an unassigned schema, else the cached tinted copy of Get's item (made on first use,
  // not referenced: the caller references it).
  TOXCSkinImageSetItem* GetTinted(Integer Dpi, const TOXCColorSchema& Schema);
  // The item of exactly this DPI, or nil.
  TOXCSkinImageSetItem* FindExact(Integer Dpi) const;

  // A new empty item in DPI order. An invalid DPI or one already present raises Exception.
  TOXCSkinImageSetItem* Add(Integer Dpi);
  // A new item of the bitmap, in place of the item of that DPI when there is one.
  TOXCSkinImageSetItem* AddFromBitmap(TBitmap* Bitmap, Integer Dpi);
  // Only the bitmap's item afterwards, which need not be of 96 DPI.
  void LoadFromBitmap(TBitmap* Bitmap, Integer Dpi);

  // Reads the items from the stream's position and leaves the stream after the last one. On a
  // stream error the items read so far stay, sorted.
  void LoadFromStream(TStream* Stream);
  void SaveToStream(TStream* Stream);

  // Every shared item (count above 1) is replaced by a copy of its own.
  void Unshare();

  // Same class, same count, and equal items at equal places.
  virtual Boolean Equals(const TObject* Other) const;
  virtual Integer GetHashCode() const { return Count(); }

  const TNotifyEvent& OnChange() const noexcept { return FOnChange; }
  void SetOnChange(TNotifyEvent Value) { FOnChange = std::move(Value); }

  // For tests and diagnostics.
  const TOXCSkinImageSetTintedCache& TintedCache() const noexcept { return *FCache; }

 protected:
  // Another set: its items are shared. Anything else goes into the 96-DPI item, unshared first.
  void DoAssign(TPersistent* Source) override;
  void DoChanged(TOXCChanges Changes) override;

 private:
  void ItemsNotify(TObject* Sender, TOXCSkinImageSetItem* const& Item, TCollectionNotification Action);
  void ItemChanged(TObject* Sender);
  // Where an item of Dpi goes: right after the last item of a smaller DPI.
  Integer InsertIndex(Integer Dpi) const;
  // Stable, without notifications: the items keep their references.
  void SortByDpi();
  void RemoveAll();
  // Puts a new item into the list, which then holds it.
  TOXCSkinImageSetItem* InsertItem(Integer Index, TOwned<TOXCSkinImageSetItem> Item);
  // The first item of exactly this DPI, or -1.
  Integer IndexOfDpi(Integer Dpi) const;

  TOwned<TItemList> FItems;
  TOwned<TOXCSkinImageSetTintedCache> FCache;
  TNotifyEvent FOnChange;
};
