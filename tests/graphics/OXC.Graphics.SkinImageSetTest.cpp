/*
 * Tests the skin image set, a list of images sorted by DPI whose items are counted by reference
 * and may be shared between sets. FillImage makes recognizable pixels, PixelsOf and DpisOf read
 * the state back, and StreamOf, BytesOf and ItemsStream move sets and items through byte lists.
 * The reference count links the parts: it decides when an item packs its pixels, when it is freed
 * and whether a change would reach another set. TFreeWatch shows when an object's memory is really
 * given back. The fixture restores the global dormant and compression settings after each test.
 */
#include "graphics/OXC.Graphics.SkinImageSet.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <string>
#include <vector>

#include "TestSupport.h"
#include "graphics/OXC.Graphics.Dib.h"
#include "platform/rtl/System.Scope.h"

namespace {

using namespace OXCSkinImageSetConst;

// Opaque pixels of many colours, different for every seed, so that copies and tints show.
void FillImage(TOXCSkinImage& Image, Integer Width, Integer Height, Byte Seed = 0) {
  // The size comes first, because it provides the buffer that Pixels() points to. Values wrap at
  // 256: with seed 0, pixel 1 is {7, 43, 90, 255}, and the first value of pixel 37 is 259 - 256 =
  // 3.
  Image.SetSize(Width, Height);
  TOXCPixel32* P = Image.Pixels();
  for (Integer I = 0; I < Width * Height; ++I)
    P[I] = {Byte(I * 7 + Seed), Byte(I * 3 + 40), Byte(Seed * 5 + 90), 255};
  // Writing through the raw pointer bypasses the setters, so the image has to be told that its
  // pixels are new.
  Image.Changed();
}

// Returns a copy, so the result remains comparable after the image packs, changes or goes away. An
// image without pixels gives an empty vector. Calling this unpacks the image, so ask IsDormant
// first.
std::vector<TOXCPixel32> PixelsOf(TOXCSkinImage& Image) {
  Image.SetPremultiplied(Image.Premultiplied());  // unpacks dormant pixels
  const TOXCPixel32* P = Image.Pixels();
  return P ? std::vector<TOXCPixel32>(P, P + Image.PixelCount()) : std::vector<TOXCPixel32>();
}

std::vector<Integer> DpisOf(const TOXCSkinImageSet& Set) {
  std::vector<Integer> Dpis;
  for (Integer I = 0; I < Set.Count(); ++I)
    Dpis.push_back(Set.Items(I)->Dpi());
  return Dpis;
}

// An empty list is not written at all, as its data() may be null. The position goes back to 0 so
// that loading starts at the first byte.
TOwned<TMemoryStream> StreamOf(const std::vector<Byte>& Bytes) {
  auto Stream = MakeOwned<TMemoryStream>();
  if (!Bytes.empty()) Stream->WriteBuffer(Bytes.data(), Int64(Bytes.size()));
  Stream->SetPosition(0);
  return Stream;
}

// Takes the whole memory from its start, whatever the stream's current position is.
std::vector<Byte> BytesOf(TMemoryStream& Stream) {
  const Byte* P = static_cast<const Byte*>(Stream.Memory());
  return {P, P + Stream.Size()};
}

// The stream of standalone items written one after the other with "NEXT" between them, as a set
// in another order would write them.
std::vector<Byte> ItemsStream(const std::vector<TOXCSkinImageSetItem*>& Items) {
  // The separator is written before each item but the first, so none follows the last one. The
  // items keep the order given, which lets tests build streams that no sorted set would write.
  TMemoryStream Stream;
  for (size_t I = 0; I < Items.size(); ++I) {
    if (I > 0) Stream.WriteBuffer("NEXT", 4);
    Items[I]->SaveToStream(&Stream);
  }
  return BytesOf(Stream);
}

// Watches which objects' memory is given back while it lives: a freed copy shows here, not only
// in the leak checker's report at the end.
class TFreeWatch {
 public:
  // The list is static because the hook captures nothing, so it outlives a watch. Clearing it
  // keeps addresses freed under an earlier watch from counting here.
  TFreeWatch() {
    Released().clear();
    // The hook replaces the normal release, so it has to free the memory itself after noting the
    // address. There is one hook for the process, so two watches must not overlap.
    SetObjectDeallocHook([](void* Memory, std::size_t) {
      Released().push_back(Memory);
      ReleaseObjectMemory(Memory);
    });
  }
  ~TFreeWatch() { SetObjectDeallocHook(nullptr); }
  // Compares addresses without reading through the pointer, so it may be asked about an object
  // that is already gone.
  Boolean WasFreed(const void* Object) const {
    return std::find(Released().begin(), Released().end(), Object) != Released().end();
  }

 private:
  static std::vector<void*>& Released() {
    static std::vector<void*> List;
    return List;
  }
};

// Keeps the process-wide switches as the other tests expect them.
class SkinImageSetTest : public ::testing::Test {
 protected:
  void TearDown() override {
    TOXCSkinImage::SetDormantEnabled(true);
    TOXCSkinImage::SetCompressionLevel(TOXCSkinImageCompressionLevel::Fastest);
  }
};

// ---------------------------------------------------------------------------------------------
// Items

TEST_F(SkinImageSetTest, ItemToStringShowsScaleDpiAndSize) {
  // The scale is the DPI over 96: 144 / 96 gives 150% and 72 / 96 gives 75%. The case of size 0 is
  // left without SetSize, to show how an empty item reads.
  struct TCase {
    Integer Dpi, Width, Height;
    const char16_t* Text;
  } Cases[] = {
      {144, 48, 48, u"150% / 144 dpi - 48x48"}, {96, 0, 0, u"100% / 96 dpi - 0x0"},
      {120, 10, 5, u"125% / 120 dpi - 10x5"},   {72, 3, 4, u"75% / 72 dpi - 3x4"},
      {110, 1, 1, u"115% / 110 dpi - 1x1"},  // 114.58: the scale is rounded, not cut
  };
  for (const TCase& C : Cases) {
    TOXCSkinImageSetItem Item(C.Dpi);
    if (C.Width > 0) Item.SetSize(C.Width, C.Height);
    EXPECT_EQ(Item.ToString(), C.Text);
  }
}

TEST_F(SkinImageSetTest, ReleaseToTheSetsOwnReferenceMakesLargeItemsDormant) {
  // 16 x 16 is 256 pixels and packs, while 255 pixels do not. Switch turns packing on for the
  // process, Detach cuts the item off from its set, and Dormant is the expected outcome.
  struct TCase {
    const char* Name;
    Integer Width, Height;
    Boolean Switch, Detach, Dormant;
  } Cases[] = {
      {"16 x 16 packs", 16, 16, true, false, true},
      {"15 x 17 is 255 pixels: too small", 15, 17, true, false, false},
      {"10 x 10 stays unpacked", 10, 10, true, false, false},
      {"switched off", 16, 16, false, false, false},
      {"detached", 16, 16, true, true, false},
  };
  for (const TCase& C : Cases) {
    SCOPED_TRACE(C.Name);
    TOXCSkinImage::SetDormantEnabled(C.Switch);
    TOXCSkinImageSet Set;
    TOXCSkinImageSetItem* Item = Set.Items(0);
    FillImage(*Item, C.Width, C.Height, 3);
    const auto Pixels = PixelsOf(*Item);
    EXPECT_EQ(Item->RefCount(), 1);
    // Packing is tried when the count falls back to the set's own reference, so a second holder
    // has to come and go: 1, 2, then 1 again.
    TOXCSkinImageSetItem* Holder = nullptr;
    EXPECT_TRUE(oxReplaceImageSetItem(Holder, Item));
    EXPECT_EQ(Item->RefCount(), 2);
    // Detaching does not change the count, which still ends at 1. It just stops the item from
    // packing.
    if (C.Detach) Item->Detach();
    oxReplaceImageSetItem(Holder, nullptr);
    EXPECT_EQ(Item->RefCount(), 1);
    // Has to come before the pixel comparison, because PixelsOf unpacks the item.
    EXPECT_EQ(Item->IsDormant(), C.Dormant);
    EXPECT_EQ(PixelsOf(*Item), Pixels);  // the pixels come back unchanged
  }
}

TEST_F(SkinImageSetTest, ReplaceImageSetItemMovesOneReference) {
  TOXCSkinImageSet Set;
  TOXCSkinImageSetItem* A = Set.Items(0);
  TOXCSkinImageSetItem* B = Set.Add(144);
  TOXCSkinImageSetItem* Reference = nullptr;

  // The result tells whether the reference changed, so replacing null by null is false.
  EXPECT_FALSE(oxReplaceImageSetItem(Reference, nullptr));
  EXPECT_TRUE(oxReplaceImageSetItem(Reference, A));
  EXPECT_FALSE(oxReplaceImageSetItem(Reference, A));  // already held: not counted twice
  EXPECT_EQ(A->RefCount(), 2);
  // One call moves the count over: A falls from 2 to 1 as B rises from 1 to 2. The 1 that remains
  // is the set's own.
  EXPECT_TRUE(oxReplaceImageSetItem(Reference, B));
  EXPECT_EQ(Reference, B);
  EXPECT_EQ(A->RefCount(), 1);
  EXPECT_EQ(B->RefCount(), 2);
  EXPECT_TRUE(oxReplaceImageSetItem(Reference, nullptr));
  EXPECT_EQ(Reference, nullptr);
  EXPECT_EQ(B->RefCount(), 1);
}

TEST_F(SkinImageSetTest, AnItemOutlivesItsSetWhileReferenced) {
  // Starts before the set exists, so nothing freed by the set's end is missed.
  TFreeWatch Watch;
  TOXCSkinImageSetItem* Held = nullptr;
  {
    TOXCSkinImageSet Set;
    FillImage(*Set.Items(0), 16, 16);
    // Brings the count to 2. The set's end takes one away, and the holder's reference keeps the
    // item alive.
    oxReplaceImageSetItem(Held, Set.Items(0));
  }
  ASSERT_FALSE(Watch.WasFreed(Held));
  EXPECT_TRUE(Held->Detached());
  EXPECT_FALSE(Held->IsDormant());  // detached: it stays unpacked for its holder
  EXPECT_EQ(Held->Width(), 16);
  // The next call nulls Held, so the address is kept apart for the question after it.
  TOXCSkinImageSetItem* Last = Held;
  oxReplaceImageSetItem(Held, nullptr);
  EXPECT_TRUE(Watch.WasFreed(Last));
}

TEST_F(SkinImageSetTest, CloneCopiesDpiPixelsAndParameters) {
  TOXCSkinImageSetItem Item(144);
  FillImage(Item, 4, 3, 9);
  Item.SetMargins(TRect(1, 2, 1, 0));
  // The clone starts at count 0, since it belongs to the TOwned and to no counted holder.
  TOwned<TOXCSkinImageSetItem> Copy = Item.Clone();
  EXPECT_EQ(Copy->Dpi(), 144);
  EXPECT_EQ(Copy->RefCount(), 0);
  EXPECT_TRUE(Copy->Equals(&Item));
  EXPECT_EQ(PixelsOf(*Copy), PixelsOf(Item));
  TOXCSkinImageSetItem Other(120);
  Other.Assign(&Item);
  EXPECT_EQ(Other.Dpi(), 144);  // assigning an item takes its DPI
  // Built with the same pixels and margins as Item, so that the DPI alone can make the two
  // unequal.
  TOXCSkinImageSetItem OtherDpi(120);
  FillImage(OtherDpi, 4, 3, 9);
  OtherDpi.SetMargins(TRect(1, 2, 1, 0));
  EXPECT_FALSE(OtherDpi.Equals(&Item));  // all the same but the DPI
}

// ---------------------------------------------------------------------------------------------
// The set

TEST_F(SkinImageSetTest, GetPicksTheLargestDpiNotAboveTheTarget) {
  // A new set already holds one item of 96 DPI, and with nothing else to choose from even 144 gets
  // it.
  TOXCSkinImageSet Set;
  ASSERT_EQ(DpisOf(Set), std::vector<Integer>{96});
  EXPECT_EQ(Set.Get(144), Set.Items(0));
  TOXCSkinImageSetItem* Item96 = Set.Items(0);
  TOXCSkinImageSetItem* Item144 = Set.Add(144);
  struct TCase {
    // 143 is one short of 144 and falls to 96, while 192 takes 144. For 72 no item is low enough,
    // so the smallest one serves.
    Integer Dpi;
    TOXCSkinImageSetItem* Expected;
  } Cases[] = {{120, Item96}, {144, Item144}, {192, Item144}, {72, Item96}, {96, Item96}, {143, Item96}};
  for (const TCase& C : Cases)
    EXPECT_EQ(Set.Get(C.Dpi), C.Expected) << C.Dpi;
  // FindExact does not fall back: 120 gives null here although Get answers it with the 96 item.
  EXPECT_EQ(Set.FindExact(144), Item144);
  EXPECT_EQ(Set.FindExact(120), nullptr);
}

TEST_F(SkinImageSetTest, AddChecksTheDpiAndKeepsTheOrder) {
  // The valid range is 48 to 480 with both ends included: 47 and 481 raise, while 48 and 480 are
  // added below. 96 fails for another reason, as a new set already has it.
  TOXCSkinImageSet Set;
  struct TCase {
    Integer Dpi;
    const char16_t* Message;
  } Errors[] = {
      {96, u"Image for 96 dpi is already exists."},
      {500, u"The 500 dpi is not valid."},
      {47, u"The 47 dpi is not valid."},
      {481, u"The 481 dpi is not valid."},
      {0, u"The 0 dpi is not valid."},
  };
  for (const TCase& C : Errors)
    ExpectRaises([&] { Set.Add(C.Dpi); }, u"Exception", C.Message);
  // An Add that raises leaves the set as it was.
  EXPECT_EQ(DpisOf(Set), std::vector<Integer>{96});

  // Added out of order on purpose. The list read afterwards has to be ascending, because Get and
  // the stream go by that order.
  for (Integer Dpi : {144, 120, 480, 48, 192})
    EXPECT_EQ(Set.Add(Dpi)->Dpi(), Dpi);
  EXPECT_EQ(DpisOf(Set), (std::vector<Integer>{48, 96, 120, 144, 192, 480}));
  for (Integer I = 0; I < Set.Count(); ++I)
    EXPECT_EQ(Set.Items(I)->RefCount(), 1);
}

TEST_F(SkinImageSetTest, AddFromBitmapReplacesTheItemOfItsDpi) {
  TOXCSkinImageSet Set;
  TOXCSkinImageSetItem* Old = Set.Add(144);
  TOXCSkinImageSetItem* Held = nullptr;
  // Holding the old item keeps it alive after its replacement. That also keeps its address taken,
  // so New can differ from Old just by being another object.
  oxReplaceImageSetItem(Held, Old);

  TOXCBitmap Bitmap(5, 3, pf24bit, true);
  TOXCSkinImageSetItem* New = Set.AddFromBitmap(&Bitmap, 144);
  EXPECT_NE(New, Old);
  EXPECT_EQ(DpisOf(Set), (std::vector<Integer>{96, 144}));
  EXPECT_EQ(Set.Items(1), New);
  EXPECT_EQ(New->Width(), 5);
  EXPECT_EQ(New->Height(), 3);
  EXPECT_EQ(New->RefCount(), 1);
  EXPECT_EQ(Old->RefCount(), 1);  // only the holder now
  EXPECT_TRUE(Old->Detached());
  oxReplaceImageSetItem(Held, nullptr);

  // No item has this DPI yet, so the same call inserts one, between 96 and 144, instead of
  // replacing.
  EXPECT_EQ(Set.AddFromBitmap(&Bitmap, 120)->Dpi(), 120);
  EXPECT_EQ(DpisOf(Set), (std::vector<Integer>{96, 120, 144}));
  ExpectRaises([&] { Set.AddFromBitmap(&Bitmap, 20); }, u"Exception", u"The 20 dpi is not valid.");
  EXPECT_EQ(Set.Count(), 3);
}

TEST_F(SkinImageSetTest, LoadFromBitmapLeavesOnlyTheBitmapsItem) {
  TOXCSkinImageSet Set;
  // Gives the set two items, 96 and 120, neither of which has the bitmap's DPI. Both have to go.
  Set.Add(120);
  TOXCBitmap Bitmap(2, 7, pf24bit, true);
  Set.LoadFromBitmap(&Bitmap, 144);
  EXPECT_EQ(DpisOf(Set), std::vector<Integer>{144});
  EXPECT_EQ(Set.Items(0)->Height(), 7);
  // A bad DPI raises before anything goes.
  ExpectRaises([&] { Set.LoadFromBitmap(&Bitmap, 1000); }, u"Exception", u"The 1000 dpi is not valid.");
  EXPECT_EQ(DpisOf(Set), std::vector<Integer>{144});
}

TEST_F(SkinImageSetTest, ClearKeepsOneEmptied96DpiItemWithItsParameters) {
  TOXCSkinImageSet Set;
  TOXCSkinImageSetItem* Item96 = Set.Items(0);
  FillImage(*Item96, 6, 6);
  Item96->SetMargins(TRect(2, 2, 2, 2));
  Set.Add(144);
  Set.Add(48);
  // The 96 item is kept as the same object. Its pixels go but its margins stay, and the items of
  // 144 and 48 DPI are removed.
  Set.Clear();
  ASSERT_EQ(DpisOf(Set), std::vector<Integer>{96});
  EXPECT_EQ(Set.Items(0), Item96);
  EXPECT_TRUE(Item96->IsEmpty());
  EXPECT_EQ(Item96->Margins(), TRect(2, 2, 2, 2));

  // Without a 96-DPI item a new one comes.
  TOXCBitmap Bitmap(2, 2, pf24bit, true);
  // Leaves the set with a single 144 item, so that Clear has no 96 item to keep.
  Set.LoadFromBitmap(&Bitmap, 144);
  Set.Clear();
  ASSERT_EQ(DpisOf(Set), std::vector<Integer>{96});
  EXPECT_TRUE(Set.Items(0)->IsEmpty());
}

TEST_F(SkinImageSetTest, AssignedSetsShareItemsUntilUnshared) {
  TOXCSkinImageSet A;
  FillImage(*A.Items(0), 4, 4, 1);
  FillImage(*A.Add(144), 6, 6, 2);
  TOXCSkinImageSet B;
  // Assigning a set copies references, not pixels: both sets point at the same two items, whose
  // counts rise to 2.
  B.Assign(&A);
  ASSERT_EQ(B.Count(), 2);
  for (Integer I = 0; I < 2; ++I) {
    EXPECT_EQ(B.Items(I), A.Items(I));
    EXPECT_EQ(A.Items(I)->RefCount(), 2);
  }
  EXPECT_TRUE(B.Equals(&A));
  // The hash code is the number of items, so sets of equal length share it and Equals has to
  // decide.
  EXPECT_EQ(B.GetHashCode(), 2);

  // Taking the items out of one set leaves them in the other.
  TOXCSkinImageSetItem* Shared144 = A.Items(1);
  TOXCBitmap Bitmap(1, 1, pf24bit, true);
  // B drops its references to both shared items and takes a new one. In A the items remain, with
  // their counts back at 1.
  B.LoadFromBitmap(&Bitmap, 120);
  EXPECT_EQ(A.Count(), 2);
  EXPECT_EQ(A.Items(1), Shared144);
  EXPECT_EQ(Shared144->RefCount(), 1);
  EXPECT_EQ(Shared144->Width(), 6);

  TOXCSkinImageSet C;
  C.Assign(&A);
  // Each shared item is replaced by a clone of its own, so all counts are 1 again while DPI and
  // pixels still match.
  C.Unshare();
  for (Integer I = 0; I < 2; ++I) {
    EXPECT_NE(C.Items(I), A.Items(I));
    EXPECT_EQ(C.Items(I)->RefCount(), 1);
    EXPECT_EQ(A.Items(I)->RefCount(), 1);
    EXPECT_EQ(C.Items(I)->Dpi(), A.Items(I)->Dpi());
    EXPECT_EQ(PixelsOf(*C.Items(I)), PixelsOf(*A.Items(I)));
  }
  EXPECT_TRUE(C.Equals(&A));
  // After Unshare the change reaches C alone. On a shared item it would have changed A too, and
  // the sets would still be equal.
  C.Items(1)->SetFrameByte(7);
  EXPECT_FALSE(C.Equals(&A));
}

TEST_F(SkinImageSetTest, AssigningAnImageFillsTheUnshared96DpiItem) {
  TOXCSkinImageSet A;
  A.Add(144);
  TOXCSkinImageSet B;
  B.Assign(&A);
  // Remembered so that it can be shown untouched: B has to let go of this item before it takes the
  // pixels, or A would receive them as well.
  TOXCSkinImageSetItem* Shared96 = A.Items(0);
  TOXCSkinImage Image;
  FillImage(Image, 3, 5, 4);
  // A plain image has no DPI, so it goes into the 96 item, and the 144 item leaves B while staying
  // in A.
  B.Assign(&Image);
  ASSERT_EQ(DpisOf(B), std::vector<Integer>{96});
  EXPECT_EQ(B.Items(0)->RefCount(), 1);
  EXPECT_EQ(PixelsOf(*B.Items(0)), PixelsOf(Image));
  EXPECT_NE(B.Items(0), Shared96);
  EXPECT_EQ(Shared96->RefCount(), 1);
  EXPECT_EQ(DpisOf(A), (std::vector<Integer>{96, 144}));
}

TEST_F(SkinImageSetTest, EqualsLooksAtEveryItemInOrder) {
  TOXCSkinImageSet A, B;
  EXPECT_FALSE(A.Equals(&B));  // empty images are never equal
  FillImage(*A.Items(0), 4, 4, 1);
  FillImage(*B.Items(0), 4, 4, 1);
  EXPECT_TRUE(A.Equals(&B));
  // Gives A two items against one in B, so the sets differ by count before any pixels matter.
  FillImage(*A.Add(144), 2, 2, 2);
  EXPECT_FALSE(A.Equals(&B));
  EXPECT_EQ(A.GetHashCode(), 2);
  EXPECT_EQ(B.GetHashCode(), 1);
  FillImage(*B.Add(120), 2, 2, 2);
  EXPECT_FALSE(A.Equals(&B));  // same count and pixels, another DPI
  EXPECT_FALSE(A.Equals(nullptr));
  // An item is not a set, so it is unequal even to the set that holds it.
  EXPECT_FALSE(A.Equals(A.Items(0)));
}

TEST_F(SkinImageSetTest, EveryChangeReachesOnChangeOnce) {
  // Held by pointer so that the last case can destroy the set and show that its end reports no
  // change.
  auto Set = MakeOwned<TOXCSkinImageSet>();
  Integer Changes = 0;
  Set->SetOnChange([&](TObject* Sender) {
    EXPECT_EQ(Sender, Set.get());
    ++Changes;
  });
  TOXCBitmap Bitmap(2, 2, pf24bit, true);
  TMemoryStream Saved;
  // The cases run in order on one set and build on each other: Add puts the 144 item at index 1
  // for the setters, and SaveToStream fills the stream that is loaded later.
  struct TCase {
    const char* Name;
    std::function<void()> Action;
    Integer Changes;
  } Cases[] = {
      {"Add", [&] { Set->Add(144); }, 1},
      {"an item's setter", [&] { Set->Items(1)->SetFrameByte(3); }, 1},
      {"an item's setter without a change", [&] { Set->Items(1)->SetFrameByte(3); }, 0},
      {"AddFromBitmap in place of an item", [&] { Set->AddFromBitmap(&Bitmap, 144); }, 1},
      {"SaveToStream", [&] { Set->SaveToStream(&Saved); }, 0},
      {"Clear", [&] { Set->Clear(); }, 1},
      {"LoadFromBitmap", [&] { Set->LoadFromBitmap(&Bitmap, 120); }, 1},
      {"LoadFromStream",
       [&] {
         // Saving left the position at the end, where the load would have found nothing.
         Saved.SetPosition(0);
         Set->LoadFromStream(&Saved);
       },
       1},
      {"Unshare without shared items", [&] { Set->Unshare(); }, 0},
      {"the end of the set", [&] { Set.reset(); }, 0},
  };
  for (const TCase& C : Cases) {
    // Reset for each case, so the counts do not add up. Setting the same frame byte a second time
    // expects 0.
    Changes = 0;
    C.Action();
    EXPECT_EQ(Changes, C.Changes) << C.Name;
  }
}

// ---------------------------------------------------------------------------------------------
// Tinted copies

TEST_F(SkinImageSetTest, GetTintedKeepsOneCopyUntilAnItemChanges) {
  TOXCSkinImageSet Set;
  TOXCSkinImageSetItem* Base = Set.Items(0);
  FillImage(*Base, 8, 4, 6);
  Base->SetAllowColoration(false);  // the copy is tinted all the same
  const auto BasePixels = PixelsOf(*Base);
  const TOXCColorSchema Schema = TOXCColorSchema::Create(120, 200, 110);

  // The default schema needs no tint, so the set's own item comes back and the cache stays
  // untouched.
  EXPECT_EQ(Set.GetTinted(96, TOXCColorSchema::Default()), Base);
  TOXCSkinImageSetItem* Tinted = Set.GetTinted(96, Schema);
  ASSERT_NE(Tinted, nullptr);
  EXPECT_NE(Tinted, Base);
  EXPECT_TRUE(Tinted->Is<TOXCSkinImageSetTintedItem>());
  // The cache holds the copy without counting a reference, so a caller who wants to keep it has to
  // take one.
  EXPECT_EQ(Tinted->RefCount(), 0);
  EXPECT_EQ(Set.GetTinted(96, Schema), Tinted);
  // Another target DPI that falls on the same item finds the same copy.
  EXPECT_EQ(Set.GetTinted(120, Schema), Tinted);
  EXPECT_EQ(Set.TintedCache().Count(), 1);

  // The expected pixels come from applying the schema directly to a copy of the base pixels.
  auto Expected = BasePixels;
  TOXCColors::ApplyColorSchema(Expected.data(), Integer(Expected.size()), Schema);
  EXPECT_EQ(PixelsOf(*Tinted), Expected);
  // Proves that the schema really alters these pixels. Otherwise the comparison above would also
  // pass with an untinted copy.
  EXPECT_NE(Expected, BasePixels);
  EXPECT_EQ(PixelsOf(*Base), BasePixels);

  // Another schema is another copy.
  TOXCSkinImageSetItem* Other = Set.GetTinted(96, TOXCColorSchema::Create(30, 255, 100));
  EXPECT_NE(Other, Tinted);
  EXPECT_EQ(Set.TintedCache().Count(), 2);

  TFreeWatch Watch;
  // Any change to an item makes its tinted copies stale, so the cache is emptied at once and not
  // at the next request.
  Base->SetFrameByte(1);
  EXPECT_EQ(Set.TintedCache().Count(), 0);
  EXPECT_TRUE(Watch.WasFreed(Tinted));  // nobody held it
  EXPECT_TRUE(Watch.WasFreed(Other));
  // Checked by its frame byte and not by its address, since the memory of the freed copies may be
  // used again.
  TOXCSkinImageSetItem* Fresh = Set.GetTinted(96, Schema);
  ASSERT_NE(Fresh, nullptr);
  EXPECT_EQ(Fresh->FrameByte(), 1);
  EXPECT_EQ(Set.TintedCache().Count(), 1);
}

TEST_F(SkinImageSetTest, TintedCopiesNeverGoDormantAndLiveWhileHeld) {
  TFreeWatch Watch;
  TOXCSkinImageSetItem* Held = nullptr;
  TOXCSkinImageSetItem* Unheld = nullptr;
  const TOXCColorSchema Schema = TOXCColorSchema::Create(200, 255, 100);
  {
    TOXCSkinImageSet Set;
    FillImage(*Set.Items(0), 16, 16);
    FillImage(*Set.Add(144), 24, 24);
    // The copy comes with count 0, and the holder raises it to 1.
    oxReplaceImageSetItem(Held, Set.GetTinted(96, Schema));
    oxReplaceImageSetItem(Held, Held);  // no second count
    EXPECT_EQ(Held->RefCount(), 1);

    // A second holder going away leaves one reference: a set item would pack now, a copy not.
    TOXCSkinImageSetItem* Second = nullptr;
    // The count goes from 1 to 2 and back to 1, the same path that makes a set item of 256 pixels
    // dormant.
    oxReplaceImageSetItem(Second, Held);
    oxReplaceImageSetItem(Second, nullptr);
    EXPECT_FALSE(Held->IsDormant());

    Set.Items(0)->SetFrameValue(5);  // empties the cache: the held copy lives on, detached
    EXPECT_FALSE(Watch.WasFreed(Held));
    EXPECT_TRUE(Held->Detached());
    EXPECT_EQ(Held->Width(), 16);
    // Asked for after the cache was emptied, so this copy is in the cache when the set ends. 192
    // falls to the 144 item, hence the DPI.
    Unheld = Set.GetTinted(192, Schema);
    EXPECT_EQ(Unheld->Dpi(), 144);
  }
  // The set's end freed the copy nobody held; the held one waits for its holder.
  EXPECT_TRUE(Watch.WasFreed(Unheld));
  EXPECT_FALSE(Watch.WasFreed(Held));
  TOXCSkinImageSetItem* Last = Held;
  oxReplaceImageSetItem(Held, nullptr);
  EXPECT_TRUE(Watch.WasFreed(Last));
}

// ---------------------------------------------------------------------------------------------
// The stream

TEST_F(SkinImageSetTest, SavedSetsLoadInOrder) {
  // Each level is set for the whole process, and TearDown puts it back to Fastest.
  for (TOXCSkinImageCompressionLevel Level :
       {TOXCSkinImageCompressionLevel::None, TOXCSkinImageCompressionLevel::Fastest}) {
    SCOPED_TRACE(int(Level));
    TOXCSkinImage::SetCompressionLevel(Level);
    TOXCSkinImageSet Set;
    FillImage(*Set.Items(0), 16, 16, 1);
    FillImage(*Set.Add(144), 24, 24, 2);
    Set.Items(1)->SetMargins(TRect(3, 3, 3, 3));
    TMemoryStream Stream;
    Set.SaveToStream(&Stream);
    const std::vector<Byte> Bytes = BytesOf(Stream);

    TOXCSkinImageSet Loaded;
    // An item that is not in the stream, to show that loading replaces the old content and does
    // not add to it.
    Loaded.Add(240);
    auto In = StreamOf(Bytes);
    Loaded.LoadFromStream(In.get());
    // Loading has to consume the stream to its exact end, as callers may have stored more data
    // behind it.
    EXPECT_EQ(In->Position(), Int64(Bytes.size()));
    ASSERT_EQ(DpisOf(Loaded), (std::vector<Integer>{96, 144}));
    EXPECT_EQ(Loaded.Items(1)->Margins(), TRect(3, 3, 3, 3));
    for (Integer I = 0; I < 2; ++I)
      EXPECT_EQ(PixelsOf(*Loaded.Items(I)), PixelsOf(*Set.Items(I)));
    // The whole-set and byte comparisons are made for the uncompressed level; with compression the
    // test checks DPI, margins and pixels.
    if (Level != TOXCSkinImageCompressionLevel::None) continue;
    EXPECT_TRUE(Loaded.Equals(&Set));
    // The same bytes again: a loaded set writes what it read.
    TMemoryStream Again;
    Loaded.SaveToStream(&Again);
    EXPECT_EQ(BytesOf(Again), Bytes);
  }
}

TEST_F(SkinImageSetTest, LoadingStopsRightAfterTheLastItem) {
  TOXCSkinImageSetItem Item(120);
  FillImage(Item, 3, 3);
  // A single item, so the list holds no NEXT, and its length is the place where loading has to
  // stop.
  const std::vector<Byte> ItemBytes = ItemsStream({&Item});
  struct TCase {
    const char* Name;
    std::string Trailer;
  } Cases[] = {
      {"nothing", ""},
      {"two bytes of NEXT", "NE"},
      {"almost NEXT", "NEXU"},
      {"other bytes", "abcdefgh"},
      {"NEXT in another case", "next...."},
  };
  for (const TCase& C : Cases) {
    SCOPED_TRACE(C.Name);
    std::vector<Byte> Bytes = ItemBytes;
    Bytes.insert(Bytes.end(), C.Trailer.begin(), C.Trailer.end());
    auto In = StreamOf(Bytes);
    TOXCSkinImageSet Set;
    Set.LoadFromStream(In.get());
    // What follows an item is read to look for NEXT. When it is not there, the position goes back
    // to the item's end, so the trailer is left for the next reader, and a trailer shorter than
    // four bytes raises nothing.
    EXPECT_EQ(In->Position(), Int64(ItemBytes.size()));
    ASSERT_EQ(DpisOf(Set), std::vector<Integer>{120});
    EXPECT_EQ(Set.Items(0)->Width(), 3);
  }
}

TEST_F(SkinImageSetTest, LoadedSetsAreSortedStablyByDpi) {
  // Two items share a DPI, which Add would refuse but a stream may contain. The widths 2 to 5 tell
  // the items apart after sorting.
  TOXCSkinImageSetItem First144(144), Item96(96), Second144(144), Item48(48);
  FillImage(First144, 2, 2);
  FillImage(Item96, 3, 3);
  FillImage(Second144, 4, 4);
  FillImage(Item48, 5, 5);
  auto In = StreamOf(ItemsStream({&First144, &Item96, &Second144, &Item48}));
  TOXCSkinImageSet Set;
  Set.LoadFromStream(In.get());
  ASSERT_EQ(DpisOf(Set), (std::vector<Integer>{48, 96, 144, 144}));
  EXPECT_EQ(Set.Items(2)->Width(), 2);  // the first 144 item stays first
  EXPECT_EQ(Set.Items(3)->Width(), 4);
  // With two items of 144 DPI, Get returns the first one, so the stable order decides which image
  // is used.
  EXPECT_EQ(Set.Get(200)->Width(), 2);
  EXPECT_EQ(Set.Get(100)->Width(), 3);
}

TEST_F(SkinImageSetTest, BadItemStreamsKeepTheItemsReadSoFar) {
  // A standalone item accepts 500 DPI, which makes it possible to write a stream that the set has
  // to reject.
  TOXCSkinImageSetItem Item96(96), Item500(500), Item144(144);
  FillImage(Item96, 3, 3);
  FillImage(Item500, 4, 4);
  FillImage(Item144, 5, 5);
  {
    SCOPED_TRACE("an XDPI of 500");
    // The bad item is in the middle: the one before it is kept, and the one behind it is never
    // read.
    auto In = StreamOf(ItemsStream({&Item144, &Item500, &Item96}));
    TOXCSkinImageSet Set;
    ExpectRaises([&] { Set.LoadFromStream(In.get()); }, u"Exception", u"The 500 dpi is not valid.");
    // The item that read the bad DPI keeps the 96 it started with, and sorts before the first.
    ASSERT_EQ(DpisOf(Set), (std::vector<Integer>{96, 144}));
    EXPECT_EQ(Set.Items(1)->Width(), 5);
    EXPECT_EQ(Set.Items(0)->Width(), 4);
  }
  {
    SCOPED_TRACE("an XDPI chunk of one byte");
    std::vector<Byte> Bytes = ItemsStream({&Item144});
    // The last chunk is "XDPI", size 2, value: shorten its size to 1.
    ASSERT_GE(Bytes.size(), size_t(10));
    // The last ten bytes are four of name, four of size and two of value, so the size begins six
    // bytes from the end, right after the name that the next check looks for.
    const size_t SizeAt = Bytes.size() - 6;
    ASSERT_EQ(std::string(Bytes.begin() + long(SizeAt) - 4, Bytes.begin() + long(SizeAt)), "XDPI");
    // The low byte of the size comes first, so this turns 2 into 1.
    Bytes[SizeAt] = 1;
    auto In = StreamOf(Bytes);
    TOXCSkinImageSet Set;
    ExpectRaises([&] { Set.LoadFromStream(In.get()); }, u"EReadError", u"Stream read error");
    // The item was already in the set when its DPI failed to read, so it stays there.
    EXPECT_EQ(Set.Count(), 1);
  }
  {
    SCOPED_TRACE("cut inside the second item");
    std::vector<Byte> Bytes = ItemsStream({&Item144, &Item96});
    // The closing XDPI chunk takes ten bytes, so cutting twenty removes it and also part of what
    // comes before it.
    Bytes.resize(Bytes.size() - 20);
    auto In = StreamOf(Bytes);
    TOXCSkinImageSet Set;
    EXPECT_EQ(RaisedBy([&] { Set.LoadFromStream(In.get()); }), "EReadError: Stream read error");
    // The item that was cut off counts too. The first one was read in full and keeps its width.
    ASSERT_EQ(Set.Count(), 2);
    EXPECT_EQ(Set.FindExact(144)->Width(), 5);
  }
}

TEST_F(SkinImageSetTest, AnEmptyStreamGivesTheClearedSet) {
  TOXCSkinImageSet Set;
  // Adds an item that has to disappear: loading clears the set first, and finding no bytes is not
  // an error.
  Set.Add(144);
  auto In = StreamOf({});
  Set.LoadFromStream(In.get());
  ASSERT_EQ(DpisOf(Set), std::vector<Integer>{96});
  EXPECT_TRUE(Set.Items(0)->IsEmpty());
}

}  // namespace
