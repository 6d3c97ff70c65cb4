#include "graphics/OXC.Graphics.SkinImageSet.h"

#include <cstring>

#include "OXC/Base/OXC.Utils.Common.h"
#include "OXC/Base/OXC.Utils.Stream.h"
#include "platform/rtl/System.Scope.h"
#include "platform/rtl/System.SysUtils.h"

using namespace OXCSkinImageSetConst;

void oxCheckSkinImageDpi(Integer Dpi) {
  if (Dpi < MinDpi || Dpi > MaxDpi) throw Exception(SInvalidDpi, {Dpi});
}

// ---------------------------------------------------------------------------------------------
TOXCSkinImageSetItem::TOXCSkinImageSetItem(Integer ADpi) : FDpi(ADpi) {}

TOXCSkinImageSetItem::~TOXCSkinImageSetItem() {
  FDetached = true;
}

void TOXCSkinImageSetItem::Release() {
  --FRefCount;
  if (FRefCount <= 0) {
    Free();
    return;
  }
  // Only the set holds it now: nobody draws it until a holder takes it again, which unpacks it.
  if (FRefCount == 1 && !FDetached && TOXCSkinImage::DormantEnabled()) MakeDormant();
}

TOwned<TOXCSkinImageSetItem> TOXCSkinImageSetItem::Clone() {
  auto Copy = MakeOwned<TOXCSkinImageSetItem>(FDpi);
  Copy->Assign(this);
  return Copy;
}

Boolean TOXCSkinImageSetItem::Equals(const TObject* Other) const {
  // The image's comparison already refuses another class.
  return TOXCSkinImage::Equals(Other) && static_cast<const TOXCSkinImageSetItem*>(Other)->FDpi == FDpi;
}

UnicodeString TOXCSkinImageSetItem::ToString() const {
  return Format(SItemToString, {oxMulDiv(100, FDpi, DefaultDpi), FDpi, Width(), Height()});
}

void TOXCSkinImageSetItem::DoAssign(TPersistent* Source) {
  TOXCSkinImage::DoAssign(Source);
  if (Source && Source->Is<TOXCSkinImageSetItem>()) FDpi = static_cast<TOXCSkinImageSetItem*>(Source)->FDpi;
}

void TOXCSkinImageSetItem::ReadChunk(TStream* Stream, Cardinal ID, Integer Size) {
  if (ID != ChunkXDPI) {
    TOXCSkinImage::ReadChunk(Stream, ID, Size);
    return;
  }
  // The reader puts the stream at the chunk's end afterwards, but a chunk too short for its
  // value must not borrow the next chunk's bytes.
  if (Size < 2) RaiseReadError();
  Byte Bytes[2];
  Stream->ReadBuffer(Bytes, 2);
  const Integer Value = Integer(Bytes[0]) | Integer(Bytes[1]) << 8;
  // The stream is outside data, and the set divides by the DPI: an item never takes a bad one.
  oxCheckSkinImageDpi(Value);
  FDpi = Value;
}

void TOXCSkinImageSetItem::WriteChunks(TStream* Stream, Integer& Count) {
  TOXCSkinImage::WriteChunks(Stream, Count);
  Int64 Start = 0;
  oxStreamBeginWriteChunk(Stream, static_cast<Integer>(ChunkXDPI), Start);
  const Byte Bytes[2] = {Byte(FDpi), Byte(FDpi >> 8)};
  Stream->WriteBuffer(Bytes, 2);
  oxStreamEndWriteChunk(Stream, Start);
  ++Count;
}

Boolean oxReplaceImageSetItem(TOXCSkinImageSetItem*& Reference, TOXCSkinImageSetItem* Item) {
  if (Reference == Item) return false;
  if (TOXCSkinImageSetItem* Old = Reference) {
    Reference = nullptr;
    Old->Release();
  }
  if (Item) {
    Reference = Item;
    Item->AddRef();
  }
  return true;
}

// ---------------------------------------------------------------------------------------------
TOXCSkinImageSetTintedItem::TOXCSkinImageSetTintedItem(Integer ADpi, Integer ASchemaKey,
                                                       TOwnerList* AOwnerList)
    : TOXCSkinImageSetItem(ADpi), FOwnerList(AOwnerList), FSchemaKey(ASchemaKey) {}

TOXCSkinImageSetTintedItem::~TOXCSkinImageSetTintedItem() {
  if (FOwnerList) FOwnerList->Remove(this);
}

void TOXCSkinImageSetTintedItem::Detach() {
  FOwnerList = nullptr;
  TOXCSkinImageSetItem::Detach();
}

// ---------------------------------------------------------------------------------------------
TOXCSkinImageSetTintedCache::TOXCSkinImageSetTintedCache(TOXCSkinImageSet* ASet)
    : FList(MakeOwned<TOXCSkinImageSetTintedItem::TOwnerList>()), FSet(ASet) {}

TOXCSkinImageSetTintedCache::~TOXCSkinImageSetTintedCache() {
  Empty();
}

TOXCSkinImageSetTintedItem* TOXCSkinImageSetTintedCache::Find(Integer Dpi, Integer SchemaKey) const {
  for (TOXCSkinImageSetTintedItem* Item : *FList)
    if (Item->Dpi() == Dpi && Item->SchemaKey() == SchemaKey) return Item;
  return nullptr;
}

TOXCSkinImageSetTintedItem* TOXCSkinImageSetTintedCache::Add(TOXCSkinImageSetItem* Base,
                                                             const TOXCColorSchema& Schema) {
  auto Copy = MakeOwned<TOXCSkinImageSetTintedItem>(Base->Dpi(), Schema.ToValue(), FList.get());
  Copy->Assign(Base);
  Copy->SetPremultiplied(false);
  // Tinted whatever the item's AllowColoration says: the caller asked for the tint.
  if (TOXCPixel32* Pixels = Copy->Pixels()) {
    TOXCColors::ApplyColorSchema(Pixels, Copy->PixelCount(), Schema);
    Copy->Changed();
  }
  // Kept only once it is whole, so that a failure leaves no half-made copy to be handed out.
  FList->Add(Copy.get());
  return Copy.release();
}

void TOXCSkinImageSetTintedCache::Empty() {
  const std::vector<TOXCSkinImageSetTintedItem*> Copies = FList->ToArray();
  FList->Clear();
  // A copy nobody took would otherwise live for ever; a referenced one lives on, detached, until
  // its last holder releases it.
  for (TOXCSkinImageSetTintedItem* Copy : Copies) {
    Copy->Detach();
    if (Copy->RefCount() <= 0) Copy->Free();
  }
}

// ---------------------------------------------------------------------------------------------
TOXCSkinImageSet::TOXCSkinImageSet()
    : FItems(MakeOwned<TItemList>()), FCache(MakeOwned<TOXCSkinImageSetTintedCache>(this)) {
  FItems->SetOnNotify(TCollectionNotifyEvent<TOXCSkinImageSetItem*>(this, &TOXCSkinImageSet::ItemsNotify));
  Clear();
}

TOXCSkinImageSet::~TOXCSkinImageSet() {
  FOnChange = nullptr;
  RemoveAll();
  FCache->Empty();
}

void TOXCSkinImageSet::ItemsNotify(TObject*, TOXCSkinImageSetItem* const& Item,
                                   TCollectionNotification Action) {
  const TNotifyEvent Listener(this, &TOXCSkinImageSet::ItemChanged);
  if (Action == cnAdded) {
    Item->AddRef();
    Item->ListenerAdd(Listener);
  } else {
    Item->Detach();
    Item->ListenerRemove(Listener);
    Item->Release();
  }
  Changed(1);
}

void TOXCSkinImageSet::ItemChanged(TObject*) {
  FCache->Empty();
  Changed(1);
}

void TOXCSkinImageSet::DoChanged(TOXCChanges) {
  if (FOnChange) FOnChange(this);
}

TOXCSkinImageSetItem* TOXCSkinImageSet::InsertItem(Integer Index, TOwned<TOXCSkinImageSetItem> Item) {
  TOXCSkinImageSetItem* P = Item.get();
  try {
    FItems->Insert(Index, P);
  } catch (...) {
    // Once in the list the list's reference holds it, even when a handler raised.
    if (FItems->IndexOf(P) >= 0) Item.release();
    throw;
  }
  return Item.release();
}

Integer TOXCSkinImageSet::InsertIndex(Integer Dpi) const {
  Integer Index = 0;
  for (Integer I = 0; I < Count(); ++I)
    if (Items(I)->Dpi() < Dpi) Index = I + 1;
  return Index;
}

Integer TOXCSkinImageSet::IndexOfDpi(Integer Dpi) const {
  for (Integer I = 0; I < Count(); ++I)
    if (Items(I)->Dpi() == Dpi) return I;
  return -1;
}

void TOXCSkinImageSet::SortByDpi() {
  // Insertion sort: stable, and the list is short and nearly always sorted already.
  for (Integer I = 1; I < Count(); ++I) {
    const Integer Dpi = Items(I)->Dpi();
    Integer J = I;
    while (J > 0 && Items(J - 1)->Dpi() > Dpi)
      --J;
    FItems->Move(I, J);
  }
}

void TOXCSkinImageSet::RemoveAll() {
  FItems->Clear();
}

void TOXCSkinImageSet::Clear() {
  TUpdateScope Update(*this);
  FCache->Empty();
  for (Integer I = Count() - 1; I >= 0; --I)
    if (Items(I)->Dpi() != DefaultDpi) FItems->Delete(I);
  // A stream may have brought several 96-DPI items: the first one stays.
  while (Count() > 1)
    FItems->Delete(Count() - 1);
  if (Count() == 1) {
    TOXCSkinImageSetItem* Item = Items(0);
    TUpdateScope ItemUpdate(*Item);  // its end reports the change
    Item->Clear();
  } else {
    InsertItem(0, MakeOwned<TOXCSkinImageSetItem>(DefaultDpi));
  }
}

TOXCSkinImageSetItem* TOXCSkinImageSet::Get(Integer Dpi) const {
  TOXCSkinImageSetItem* Best = nullptr;
  for (TOXCSkinImageSetItem* Item : *FItems)
    if (Item->Dpi() <= Dpi && (!Best || Item->Dpi() > Best->Dpi())) Best = Item;
  if (Best) return Best;
  return Count() > 0 ? Items(0) : nullptr;
}

TOXCSkinImageSetItem* TOXCSkinImageSet::GetTinted(Integer Dpi, const TOXCColorSchema& Schema) {
  if (!Schema.IsAssigned()) return Get(Dpi);
  const Integer Key = Schema.ToValue();
  if (TOXCSkinImageSetTintedItem* Cached = FCache->Find(Dpi, Key)) return Cached;
  TOXCSkinImageSetItem* Base = Get(Dpi);
  if (!Base) return nullptr;
  if (Base->Dpi() != Dpi)
    if (TOXCSkinImageSetTintedItem* Cached = FCache->Find(Base->Dpi(), Key)) return Cached;
  return FCache->Add(Base, Schema);
}

TOXCSkinImageSetItem* TOXCSkinImageSet::FindExact(Integer Dpi) const {
  const Integer Index = IndexOfDpi(Dpi);
  return Index >= 0 ? Items(Index) : nullptr;
}

TOXCSkinImageSetItem* TOXCSkinImageSet::Add(Integer Dpi) {
  oxCheckSkinImageDpi(Dpi);
  if (FindExact(Dpi)) throw Exception(SDpiExists, {Dpi});
  return InsertItem(InsertIndex(Dpi), MakeOwned<TOXCSkinImageSetItem>(Dpi));
}

TOXCSkinImageSetItem* TOXCSkinImageSet::AddFromBitmap(TBitmap* Bitmap, Integer Dpi) {
  oxCheckSkinImageDpi(Dpi);
  TUpdateScope Update(*this);
  auto Item = MakeOwned<TOXCSkinImageSetItem>(Dpi);
  Item->LoadFromBitmap(Bitmap);
  const Integer Index = IndexOfDpi(Dpi);
  if (Index < 0) return InsertItem(InsertIndex(Dpi), std::move(Item));
  // The list releases the old item and references the new one, even when a handler raises.
  FItems->SetItem(Index, Item.get());
  return Item.release();
}

void TOXCSkinImageSet::LoadFromBitmap(TBitmap* Bitmap, Integer Dpi) {
  // A bad DPI leaves the set as it was rather than empty.
  oxCheckSkinImageDpi(Dpi);
  TUpdateScope Update(*this);
  RemoveAll();
  FCache->Empty();
  AddFromBitmap(Bitmap, Dpi);
}

void TOXCSkinImageSet::DoAssign(TPersistent* Source) {
  if (Source && Source->Is<TOXCSkinImageSet>()) {
    auto* Other = static_cast<TOXCSkinImageSet*>(Source);
    RemoveAll();
    FCache->Empty();
    for (TOXCSkinImageSetItem* Item : *Other->FItems)
      FItems->Add(Item);
    return;
  }
  Clear();
  Unshare();
  Items(0)->Assign(Source);
}

void TOXCSkinImageSet::Unshare() {
  TUpdateScope Update(*this);
  for (Integer I = 0; I < Count(); ++I) {
    TOXCSkinImageSetItem* Item = Items(I);
    if (Item->RefCount() <= 1) continue;
    TOwned<TOXCSkinImageSetItem> Copy = Item->Clone();
    FItems->SetItem(I, Copy.get());
    Copy.release();
  }
}

Boolean TOXCSkinImageSet::Equals(const TObject* Other) const {
  if (!Other || Other->ClassType() != ClassType()) return false;
  const auto* Set = static_cast<const TOXCSkinImageSet*>(Other);
  if (Set->Count() != Count()) return false;
  for (Integer I = 0; I < Count(); ++I)
    if (!Items(I)->Equals(Set->Items(I))) return false;
  return true;
}

void TOXCSkinImageSet::SaveToStream(TStream* Stream) {
  TUpdateScope Update(*this);
  for (Integer I = 0; I < Count(); ++I) {
    if (I > 0) Stream->WriteBuffer(ItemSeparator, sizeof(ItemSeparator));
    Items(I)->SaveToStream(Stream);
  }
}

void TOXCSkinImageSet::LoadFromStream(TStream* Stream) {
  TUpdateScope Update(*this);
  Clear();
  // Sorted also when an item's stream fails: the items read so far stay, and Get relies on the
  // order.
  TScopeExit Sort([this] { SortByDpi(); });
  for (;;) {
    Items(Count() - 1)->LoadFromStream(Stream);
    char Next[sizeof(ItemSeparator)];
    Int64 Got = 0;
    while (Got < Int64(sizeof(Next))) {
      const Int64 Read = Stream->Read(Next + Got, Int64(sizeof(Next)) - Got);
      if (Read <= 0) break;
      Got += Read;
    }
    if (Got == Int64(sizeof(Next)) && std::memcmp(Next, ItemSeparator, sizeof(Next)) == 0) {
      // 96 DPI until its own "XDPI" chunk says otherwise.
      InsertItem(Count(), MakeOwned<TOXCSkinImageSetItem>(DefaultDpi));
      continue;
    }
    if (Got > 0) Stream->Seek(-Got, soCurrent);
    break;
  }
  Changed(1);
}
