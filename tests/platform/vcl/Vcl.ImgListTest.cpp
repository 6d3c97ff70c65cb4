#include "platform/vcl/Vcl.ImgList.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "TestSupport.h"
#include "Vcl.GraphicsTest.h"
#include "platform/backend/headless/Headless.h"
#include "platform/rtl/System.Scope.h"
#include "platform/rtl/System.Streams.h"
#include "platform/rtl/System.TypInfo.h"
#include "platform/win/Input.h"
#include "platform/win/Monitors.h"
#include "platform/win/WindowTestSupport.h"

namespace {

// A 4 x 4 image of one premultiplied word, with a clear top-left pixel and a half-transparent
// one beside it, so that a round trip shows alpha 0 and partial alpha alike.
std::vector<DWORD> ImageWords(DWORD Word) {
  std::vector<DWORD> Words(16, Word);
  Words[0] = 0;
  Words[1] = 0x80402010;
  return Words;
}

// Images of these words as one 32-bit premultiplied bitmap, side by side.
TOwned<TBitmap> Strip(const std::vector<DWORD>& Colours) {
  const Integer N = Integer(Colours.size());
  std::vector<DWORD> Pixels(size_t(N) * 16);
  for (Integer I = 0; I < N; ++I) {
    const std::vector<DWORD> One = ImageWords(Colours[size_t(I)]);
    for (Integer Y = 0; Y < 4; ++Y)
      for (Integer X = 0; X < 4; ++X)
        Pixels[size_t(Y * N * 4 + I * 4 + X)] = One[size_t(Y * 4 + X)];
  }
  return MakeBitmap(4 * N, 4, pf32bit, Pixels, afPremultiplied);
}

TOwned<TImageList> SmallList(const std::vector<DWORD>& Colours) {
  auto List = MakeOwned<TImageList>();
  List->SetSize(4, 4);
  if (!Colours.empty()) List->Add(Strip(Colours).get(), nullptr);
  return List;
}

// The pixels of every image, as GetBitmap gives them.
std::vector<std::vector<DWORD>> Images(const TCustomImageList& List) {
  std::vector<std::vector<DWORD>> All;
  for (Integer I = 0; I < List.Count(); ++I) {
    TBitmap B;
    EXPECT_TRUE(List.GetBitmap(I, &B));
    All.push_back(BitmapPixels(B));
  }
  return All;
}

// The first opaque word of each image, to read an order at a glance.
std::vector<DWORD> Order(const TCustomImageList& List) {
  std::vector<DWORD> Words;
  for (const auto& Image : Images(List))
    Words.push_back(Image[5]);
  return Words;
}

using ImgList = VclGraphicsTest;

TEST_F(ImgList, AddInsertMoveDeleteAndReplaceKeepTheOrder) {
  auto List = SmallList({0xFF000001, 0xFF000002, 0xFF000003});
  ASSERT_EQ(List->Count(), 3);
  EXPECT_EQ(Images(*List)[0], ImageWords(0xFF000001));
  List->Insert(1, Strip({0xFF0000A1, 0xFF0000A2}).get(), nullptr);
  EXPECT_EQ(Order(*List), (std::vector<DWORD>{0xFF000001, 0xFF0000A1, 0xFF0000A2, 0xFF000002, 0xFF000003}));
  List->Move(0, 3);
  EXPECT_EQ(Order(*List), (std::vector<DWORD>{0xFF0000A1, 0xFF0000A2, 0xFF000002, 0xFF000001, 0xFF000003}));
  List->Move(4, 1);
  EXPECT_EQ(Order(*List), (std::vector<DWORD>{0xFF0000A1, 0xFF000003, 0xFF0000A2, 0xFF000002, 0xFF000001}));
  List->Delete(2);
  List->Replace(0, Strip({0xFF0000B0}).get(), nullptr);
  EXPECT_EQ(Order(*List), (std::vector<DWORD>{0xFF0000B0, 0xFF000003, 0xFF000002, 0xFF000001}));
  List->Insert(4, Strip({0xFF0000C0}).get(), nullptr);
  EXPECT_EQ(Order(*List).back(), 0xFF0000C0u);
  // A 32-bit bitmap of straight alpha is premultiplied on the way in.
  auto Straight = MakeBitmap(4, 4, pf32bit, std::vector<DWORD>(16, 0x80FF8040), afDefined);
  const Integer At = List->Add(Straight.get(), nullptr);
  EXPECT_EQ(Images(*List)[size_t(At)][0], 0x80804020u);
  EXPECT_EQ(List->Add(nullptr, nullptr), -1);
  // AddMasked makes the colour's pixels clear.
  auto Keyed = MakeBitmap(4, 4, pf24bit, std::vector<DWORD>(16, 0x00FF00FF));
  const Integer KeyedAt = List->AddMasked(Keyed.get(), TColor(0xFF00FF));
  EXPECT_EQ(Images(*List)[size_t(KeyedAt)], std::vector<DWORD>(16, 0u));
  List->Clear();
  EXPECT_EQ(List->Count(), 0);
}

TEST_F(ImgList, BadIndexesAndSizesRaiseAndChangeNothing) {
  auto List = SmallList({0xFF000001, 0xFF000002});
  auto One = Strip({0xFF000009});
  const UnicodeString Index = u"Invalid ImageList Index";
  ExpectRaises<EInvalidOperation>([&] { List->Delete(2); }, Index, "delete past the end");
  ExpectRaises<EInvalidOperation>([&] { List->Delete(-1); }, Index, "delete before the start");
  ExpectRaises<EInvalidOperation>([&] { List->Move(0, 2); }, Index, "move past the end");
  ExpectRaises<EInvalidOperation>([&] { List->Replace(2, One.get(), nullptr); }, Index, "replace");
  ExpectRaises<EInvalidOperation>([&] { List->Insert(3, One.get(), nullptr); }, Index, "insert");
  const UnicodeString Size = u"Invalid image size";
  ExpectRaises<EInvalidOperation>([&] { List->SetWidth(0); }, Size, "width 0");
  ExpectRaises<EInvalidOperation>([&] { List->SetHeight(16385); }, Size, "height above the cap");
  // A bitmap narrower than an image cannot go in.
  auto Narrow = MakeBitmap(3, 4, pf32bit, std::vector<DWORD>(12, 0xFF000000));
  ExpectRaises<EInvalidOperation>([&] { List->Add(Narrow.get(), nullptr); }, u"Unable to insert an image");
  EXPECT_EQ(Order(*List), (std::vector<DWORD>{0xFF000001, 0xFF000002}));
  TBitmap Untouched;
  EXPECT_FALSE(List->GetBitmap(2, &Untouched));
  EXPECT_TRUE(Untouched.Empty());
  // An index out of range draws nothing.
  TTarget Target(8, 8);
  List->Draw(Target.Canvas.get(), 0, 0, 2);
  List->Draw(Target.Canvas.get(), 0, 0, -1, false);
  EXPECT_EQ(Target.Pixels(), std::vector<DWORD>(64, 0u));
}

TEST_F(ImgList, ChangeLinksAreToldOfEveryChangeOnceAnUpdateEnds) {
  auto List = SmallList({});
  TChangeLink First, Second;
  Integer FirstCount = 0, SecondCount = 0, OnChangeCount = 0;
  TObject* Seen = nullptr;
  First.SetOnChange([&](TObject* Sender) {
    ++FirstCount;
    Seen = Sender;
  });
  Second.SetOnChange([&](TObject*) { ++SecondCount; });
  List->SetOnChange([&](TObject*) { ++OnChangeCount; });
  List->RegisterChanges(&First);
  List->RegisterChanges(&Second);
  List->RegisterChanges(&First);  // once is enough
  EXPECT_EQ(First.Sender(), List.get());
  auto Two = Strip({0xFF000001, 0xFF000002});
  List->Add(Two.get(), nullptr);
  EXPECT_EQ(FirstCount, 1);
  EXPECT_EQ(Seen, List.get());
  List->Delete(0);
  List->Add(Two.get(), nullptr);
  List->Move(0, 2);
  EXPECT_EQ(FirstCount, 4);
  {
    TUpdateScope Update(*List);
    List->Delete(0);
    List->SetBkColor(clRed);
    List->Insert(0, Two.get(), nullptr);  // an Add and swaps inside: still one change
    EXPECT_EQ(FirstCount, 4);
  }
  EXPECT_EQ(FirstCount, 5);
  EXPECT_EQ(OnChangeCount, 5);
  // An update without a change tells nothing; an unregistered link hears no more.
  { TUpdateScope Quiet(*List); }
  List->UnRegisterChanges(&Second);
  EXPECT_EQ(Second.Sender(), nullptr);
  List->Clear();
  EXPECT_EQ(FirstCount, 6);
  EXPECT_EQ(SecondCount, 5);
}

TEST_F(ImgList, ALinkOutlivingItsListIsClearedAndALinkFreedFirstLeavesTheList) {
  auto Link = MakeOwned<TChangeLink>();
  auto Kept = MakeOwned<TChangeLink>();
  Integer Told = 0;
  Kept->SetOnChange([&](TObject*) { ++Told; });
  {
    auto List = SmallList({});
    List->RegisterChanges(Link.get());
    List->RegisterChanges(Kept.get());
    // A link that goes first takes itself off the list.
    auto Early = MakeOwned<TChangeLink>();
    List->RegisterChanges(Early.get());
    Early.reset();
    List->Clear();
    EXPECT_EQ(Told, 1);
  }
  EXPECT_EQ(Link->Sender(), nullptr);
  EXPECT_EQ(Kept->Sender(), nullptr);
}

TEST_F(ImgList, WriteDataThenReadDataGivesTheSamePixels) {
  auto List = SmallList({0xFF102030, 0xC0302010, 0xFFFFFFFF});
  TMemoryStream Stream;
  List->WriteData(&Stream);
  EXPECT_EQ(Stream.Size(), 16 + 3 * 16 * 4);
  auto Read = MakeOwned<TImageList>();
  Stream.SetPosition(0);
  Read->ReadData(&Stream);
  EXPECT_EQ(Read->Width(), 4);
  EXPECT_EQ(Read->Height(), 4);
  EXPECT_EQ(Images(*Read), Images(*List));
  // An empty list writes the header alone and reads back empty, keeping its size.
  auto Empty = SmallList({});
  TMemoryStream Nothing;
  Empty->WriteData(&Nothing);
  Nothing.SetPosition(0);
  Read->ReadData(&Nothing);
  EXPECT_EQ(Read->Count(), 0);
  EXPECT_EQ(Read->Width(), 4);
}

// A record cut anywhere, or with a header that cannot be right, raises EReadError and leaves
// the list with its own images, size and handle.
TEST_F(ImgList, ADamagedOrShortRecordRaisesAndLeavesTheListAsItWas) {
  auto Source = SmallList({0xFF102030, 0xFF405060});
  TMemoryStream Whole;
  Source->WriteData(&Whole);
  TBytes Bytes(size_t(Whole.Size()));
  std::memcpy(Bytes.data(), Whole.Memory(), Bytes.size());
  auto List = SmallList({0xFF0000EE});
  List->SetWidth(4);
  const auto Before = Images(*List);
  const HIMAGELIST Handle = List->Handle();
  Integer Changes = 0;
  List->SetOnChange([&](TObject*) { ++Changes; });
  auto ExpectRefused = [&](TBytes Record, const char* Where) {
    TBytesStream Stream(std::move(Record));
    ExpectRaises<EReadError>([&] { List->ReadData(&Stream); }, u"Stream read error", Where);
    EXPECT_EQ(List->Handle(), Handle);
    EXPECT_EQ(Images(*List), Before);
  };
  for (size_t Cut = 0; Cut < Bytes.size(); ++Cut)
    ExpectRefused(TBytes(Bytes.begin(), Bytes.begin() + Integer(Cut)), std::to_string(Cut).c_str());
  struct TRow {
    const char* Name;
    Cardinal Version, Width, Height, Count;
  };
  const TRow Rows[] = {
      {"another version", 2, 4, 4, 2},
      {"width 0", 1, 0, 4, 2},
      {"height above the cap", 1, 4, 16385, 0},
      {"more pixels than the cap", 1, 16384, 16384, 1},
      {"a count that overflows 32 bits", 1, 16, 16, 0xFFFFFFFF},
      {"more images than the bytes", 1, 4, 4, 3},
  };
  for (const TRow& R : Rows) {
    TBytes Record = Bytes;
    const Cardinal Header[] = {R.Version, R.Width, R.Height, R.Count};
    std::memcpy(Record.data(), Header, sizeof(Header));
    ExpectRefused(Record, R.Name);
  }
  EXPECT_EQ(Changes, 0);
}

// dsNormal draws over the background colour, dsTransparent leaves what lies below; a disabled
// image goes through the installed filter, or without one is drawn at half its opacity.
TEST_F(ImgList, DrawHonoursTheStyleTheColoursAndTheDisabledLook) {
  auto List = SmallList({0xFF204080});
  List->SetBkColor(TColor(0x0000FF));  // red
  TTarget Normal(4, 4, 0xFF000000);
  List->Draw(Normal.Canvas.get(), 0, 0, 0);
  EXPECT_EQ(Normal.At(0, 0), 0xFFFF0000u);  // the clear pixel shows the background
  // The half-transparent 0x80402010 over red: R Mul(255, 127) + 64 = 191, G 32, B 16.
  EXPECT_EQ(Normal.At(1, 0), 0xFFBF2010u);
  List->SetDrawingStyle(dsTransparent);
  TTarget Clear(4, 4, 0xFF000000);
  List->Draw(Clear.Canvas.get(), 0, 0, 0);
  EXPECT_EQ(Clear.At(0, 0), 0xFF000000u);
  EXPECT_EQ(Clear.At(2, 2), 0xFF204080u);
  List->Draw(Clear.Canvas.get(), 0, 0, 0, dsNormal, itMask);
  EXPECT_EQ(Clear.At(0, 0), 0x00FFFFFFu);
  EXPECT_EQ(Clear.At(2, 2), 0x00000000u);

  const TDisabledImageFilter Old = SetDisabledImageFilter(nullptr);
  TTarget Faded(4, 4, 0);
  List->Draw(Faded.Canvas.get(), 0, 0, 0, false);
  // Constant alpha 128 over pixels of 0: each byte Mul(x, 128).
  EXPECT_EQ(Faded.At(2, 2), 0x80102040u);
  SetDisabledImageFilter([](Cardinal* Pixels, Integer Count) {
    for (Integer I = 0; I < Count; ++I)
      if (Pixels[I] >> 24) Pixels[I] = 0xFF0000FFu;
  });
  TTarget Filtered(4, 4, 0);
  List->Draw(Filtered.Canvas.get(), 0, 0, 0, false);
  EXPECT_EQ(Filtered.At(0, 0), 0u);
  EXPECT_EQ(Filtered.At(2, 2), 0xFF0000FFu);
  SetDisabledImageFilter(Old);
}

TEST_F(ImgList, AssignAndANewDepthKeepTheImages) {
  auto Source = SmallList({0xFF102030, 0xFF405060});
  Source->SetBkColor(clBlue);
  Source->SetDrawingStyle(dsFocus);
  auto Copy = MakeOwned<TImageList>();
  Integer Changes = 0;
  Copy->SetOnChange([&](TObject*) { ++Changes; });
  Copy->Assign(Source.get());
  EXPECT_EQ(Changes, 1);
  EXPECT_EQ(Copy->Width(), 4);
  EXPECT_EQ(Copy->BkColor(), clBlue);
  EXPECT_EQ(Copy->DrawingStyle(), dsFocus);
  EXPECT_EQ(Images(*Copy), Images(*Source));
  // 24 bits with a mask keep the clear pixel clear and the half-transparent one opaque.
  Copy->SetColorDepth(cd24Bit);
  ASSERT_EQ(Copy->Count(), 2);
  const std::vector<DWORD> Masked = Images(*Copy)[0];
  EXPECT_EQ(Masked[0], 0u);
  EXPECT_EQ(Masked[1] >> 24, 0xFFu);
  EXPECT_EQ(Masked[5], 0xFF102030u);
  Copy->Assign(nullptr);
  EXPECT_EQ(Copy->Count(), 0);
}

TEST_F(ImgList, ThePublishedRecordsNameTheSettings) {
  auto List = MakeOwned<TImageList>();
  for (const char16_t* Name : {u"Width", u"Height", u"ColorDepth", u"Masked", u"BkColor", u"BlendColor",
                               u"DrawingStyle", u"ImageType", u"AllocBy", u"OnChange"})
    EXPECT_TRUE(IsPublishedProp(List.get(), Name)) << U8(Name);
  EXPECT_TRUE(IsPublishedProp(TDragImageList::StaticClass(), u"ColorDepth"));
  EXPECT_EQ(GetEnumProp(List.get(), u"ColorDepth"), u"cdDeviceDependent");
  SetEnumProp(List.get(), u"DrawingStyle", u"dsTransparent");
  EXPECT_EQ(List->DrawingStyle(), dsTransparent);
  SetOrdProp(List.get(), u"Width", 24);
  EXPECT_EQ(List->Width(), 24);
  EXPECT_EQ(GetPropInfo(List.get(), u"BkColor")->PropType(), TColorTypeInfo());
}

// ---------------------------------------------------------------------------------------------

class DragImageList : public wintest::WindowCore {
 protected:
  void TearDown() override {
    Headless::SetMonitors({});
    wintest::WindowCore::TearDown();
  }
};

TEST_F(DragImageList, TheImageFollowsThePointerAcrossTwoMonitorsAndIsNeverActive) {
  SetScreenSurface(640, 200, 96);
  ASSERT_TRUE(Headless::SetMonitors({{{0, 0, 320, 200}, {0, 0, 320, 180}, 96, true},
                                     {{320, 0, 640, 200}, {320, 0, 640, 200}, 144, false}}));
  wintest::TLogWindow Form(WS_POPUP | WS_VISIBLE, nullptr, {10, 150, 60, 190});
  SetActiveWindow(Form);
  auto List = MakeOwned<TDragImageList>();
  List->SetSize(8, 6);
  List->Add(MakeBitmap(8, 6, pf32bit, std::vector<DWORD>(48, 0xFF00C000), afPremultiplied).get(), nullptr);
  EXPECT_FALSE(List->DragMove(5, 5));
  ASSERT_TRUE(List->SetDragImage(0, 3, 2));
  EXPECT_EQ(List->GetHotSpot(), TPoint(3, 2));
  EXPECT_FALSE(List->SetDragImage(1, 0, 0));
  ASSERT_TRUE(List->BeginDrag(GetDesktopWindow(), 50, 40));
  EXPECT_TRUE(List->Dragging());
  // The pointer moves on the first monitor, then onto the second: the image keeps its corner at
  // the pointer minus the hot spot.
  for (const POINT To : {POINT{60, 70}, POINT{500, 120}}) {
    SCOPED_TRACE(To.x);
    Headless::MovePointer(To.x, To.y);
    wintest::Pump();
    POINT P;
    ASSERT_TRUE(GetCursorPos(&P));
    ASSERT_TRUE(List->DragMove(P.x, P.y));
    wintest::Pump();
    const Headless::TImage Shot = Headless::Screenshot(RECT{P.x - 4, P.y - 3, P.x + 6, P.y + 5});
    EXPECT_EQ(Shot.Pixel(0, 0), 0xFF000000u);  // the desktop, left of and above the corner
    EXPECT_EQ(Shot.Pixel(1, 1), 0xFF00C000u);  // the corner: (P.x - 3, P.y - 2)
    EXPECT_EQ(Shot.Pixel(8, 6), 0xFF00C000u);  // the last pixel: (P.x + 4, P.y + 3)
    EXPECT_EQ(Shot.Pixel(9, 7), 0xFF000000u);
    EXPECT_EQ(GetActiveWindow(), Form.Handle());
  }
  const HWND Drag = ImageList_DragWindow();
  EXPECT_NE(MonitorFromWindow(Drag, MONITOR_DEFAULTTONULL), MonitorFromWindow(Form, MONITOR_DEFAULTTONULL));
  List->HideDragImage();
  EXPECT_FALSE(IsWindowVisible(Drag));
  List->ShowDragImage();
  EXPECT_TRUE(IsWindowVisible(Drag));
  ASSERT_TRUE(List->EndDrag());
  EXPECT_FALSE(IsWindow(Drag));
  EXPECT_FALSE(List->Dragging());
  EXPECT_FALSE(List->DragMove(1, 1));
  EXPECT_FALSE(List->EndDrag());
  EXPECT_EQ(GetActiveWindow(), Form.Handle());
}

TEST_F(DragImageList, ADragEndsQuietlyWhenItsWindowGoesOrItsListIsFreed) {
  auto List = MakeOwned<TDragImageList>();
  List->SetSize(4, 4);
  List->Add(Strip({0xFF00C000}).get(), nullptr);
  ASSERT_TRUE(List->BeginDrag(nullptr, 5, 5));
  DestroyWindow(ImageList_DragWindow());
  EXPECT_FALSE(List->Dragging());
  EXPECT_FALSE(List->DragMove(6, 6));
  EXPECT_FALSE(List->EndDrag());
  // A new image during a drag goes on where the old one was; freeing the list ends the drag.
  ASSERT_TRUE(List->BeginDrag(nullptr, 20, 20));
  List->Add(Strip({0xFF0000C0}).get(), nullptr);
  ASSERT_TRUE(List->SetDragImage(1, 1, 1));
  const HWND Drag = ImageList_DragWindow();
  RECT R;
  GetWindowRect(Drag, &R);
  EXPECT_EQ(R.left, 19);
  List.reset();
  EXPECT_FALSE(IsWindow(Drag));
  EXPECT_EQ(ImageList_DragWindow(), nullptr);
}

}  // namespace
