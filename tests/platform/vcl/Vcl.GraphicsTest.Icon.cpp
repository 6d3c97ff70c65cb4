// The icon: a GDI icon it owns, its size, copies, hand-over and drawing.
#include "TestSupport.h"
#include "Vcl.GraphicsTest.h"
#include "platform/rtl/System.Streams.h"

namespace {

// A 2 x 1 icon of the colours given; its mask keeps the target at the second pixel.
HICON MakeIcon(DWORD First, DWORD Second) {
  const DWORD ColorWords[] = {First, Second};
  const DWORD MaskWords[] = {0, 0xFFFFFF};
  ICONINFO Info;
  // The hot spot fields stay unset because they are ignored when fIcon is true.
  Info.fIcon = true;
  Info.hbmColor = CreateBitmap(2, 1, 1, 32, ColorWords);
  Info.hbmMask = CreateBitmap(2, 1, 1, 32, MaskWords);
  HICON Icon = CreateIconIndirect(&Info);
  // CreateIconIndirect copies both bitmaps, so they still belong to this function and would leak
  // if not deleted here.
  DeleteObject(Info.hbmColor);
  DeleteObject(Info.hbmMask);
  return Icon;
}

using IconTest = VclGraphicsTest;

TEST_F(IconTest, TheIconOwnsItsHandleAndTakesItsSize) {
  TOwned<TIcon> Icon = MakeOwned<TIcon>();
  EXPECT_TRUE(Icon->Empty());
  EXPECT_TRUE(Icon->Transparent());
  // Counted before the first icon exists, so Before + 1 further down means that one icon is alive
  // and neither its predecessor nor a helper bitmap was left.
  const DWORD Before = LiveObjects();
  HICON Handle = MakeIcon(1, 2);
  Icon->SetHandle(Handle);
  EXPECT_EQ(Icon->Handle(), Handle);
  EXPECT_EQ(Icon->Width(), 2);
  EXPECT_EQ(Icon->Height(), 1);
  EXPECT_FALSE(Icon->Empty());

  // Another icon in its place destroys the first.
  Icon->SetHandle(MakeIcon(3, 4));
  EXPECT_EQ(LiveObjects(), Before + 1);
  EXPECT_FALSE(DestroyIcon(Handle)) << "already destroyed";

  // Asking for the size it already has is accepted; a different one raises and the icon keeps its
  // 2 x 1.
  Icon->SetSize(2, 1);
  ExpectRaises<EInvalidGraphicOperation>([&] { Icon->SetSize(4, 4); }, u"Cannot change the size of an icon");
  EXPECT_EQ(Icon->Width(), 2);

  // The icon gives up ownership here, so the test has to destroy the handle itself.
  HICON Taken = Icon->ReleaseHandle();
  EXPECT_TRUE(Icon->Empty());
  EXPECT_EQ(Icon->Width(), 0);
  EXPECT_TRUE(DestroyIcon(Taken)) << "the caller's now";
}

TEST_F(IconTest, ABadHandleStaysTheCallersAndBadStreamsLeaveTheIcon) {
  TOwned<TIcon> Icon = MakeOwned<TIcon>();
  Icon->SetHandle(MakeIcon(1, 2));
  // A live GDI object of the wrong kind, so the refusal is about its type and not about a dead
  // handle.
  HBITMAP NotAnIcon = CreateBitmap(1, 1, 1, 32, nullptr);
  ExpectRaises<EInvalidGraphic>([&] { Icon->SetHandle(reinterpret_cast<HICON>(NotAnIcon)); },
                                u"Icon image is not valid");
  EXPECT_EQ(Icon->Width(), 2);
  // Besides freeing the bitmap, this shows that the refused SetHandle neither kept nor destroyed
  // it.
  EXPECT_TRUE(DeleteObject(NotAnIcon));

  TOwned<TMemoryStream> Stream = MakeOwned<TMemoryStream>();
  ExpectRaises<EInvalidGraphicOperation>([&] { Icon->SaveToStream(Stream.get()); },
                                         u"Icons are not written to streams");
  ExpectRaises<EInvalidGraphic>([&] { Icon->LoadFromStream(Stream.get()); },
                                u"Icon image is not valid: the header is truncated");
  EXPECT_EQ(Icon->Width(), 2);
}

TEST_F(IconTest, AssignMakesAnIconOfItsOwn) {
  TOwned<TIcon> Source = MakeOwned<TIcon>();
  Source->SetHandle(MakeIcon(Argb(255, 9, 8, 7), 0));
  TOwned<TIcon> Copy = MakeOwned<TIcon>();
  Copy->Assign(Source.get());
  EXPECT_NE(Copy->Handle(), Source->Handle());
  EXPECT_EQ(Copy->Width(), 2);
  // The source goes before the drawing, so a copy that merely shared its handle would have nothing
  // to draw.
  Source.reset();

  TTarget Target(2, 1);
  Target.Canvas->Draw(0, 0, Copy.get());
  EXPECT_EQ(Target.At(0, 0), Argb(255, 9, 8, 7)) << "the copy outlives its source";

  Copy->Assign(nullptr);
  EXPECT_TRUE(Copy->Empty());
}

// Icons with alpha blend premultiplied; others go through their mask, leaving alpha 0. A stretch
// takes the nearest pixel.
TEST_F(IconTest, DrawUsesTheIconsAlphaOrItsMask) {
  const DWORD U = Argb(255, 1, 2, 3);
  // Expected is the whole 4 x 1 row. Stretched from 2 to 4 pixels, targets 0 and 1 take source
  // pixel 0, and targets 2 and 3 take the transparent pixel 1, which leaves U. In the mask case
  // the icon starts at 1, and the kept pixel at 2 has U's colour but alpha 0.
  struct {
    const char* Name;
    DWORD First, Second;
    TRect Rect;
    std::vector<DWORD> Expected;
  } const Cases[] = {
      {"with alpha", Argb(255, 200, 0, 0), 0, {0, 0, 2, 1}, {Argb(255, 200, 0, 0), U, U, U}},
      {"with alpha, stretched",
       Argb(255, 200, 0, 0),
       0,
       {0, 0, 4, 1},
       {Argb(255, 200, 0, 0), Argb(255, 200, 0, 0), U, U}},
      {"through the mask", Argb(0, 200, 0, 0), 0, {1, 0, 3, 1}, {U, Argb(0, 200, 0, 0), Argb(0, 1, 2, 3), U}},
      {"an empty rectangle draws nothing", Argb(255, 200, 0, 0), 0, {0, 0, 0, 1}, {U, U, U, U}},
  };
  for (const auto& Case : Cases) {
    SCOPED_TRACE(Case.Name);
    TOwned<TIcon> Icon = MakeOwned<TIcon>();
    Icon->SetHandle(MakeIcon(Case.First, Case.Second));
    TTarget Target(4, 1, U);
    Target.Canvas->StretchDraw(Case.Rect, Icon.get());
    EXPECT_EQ(Target.Pixels(), Case.Expected);
  }
}

}  // namespace
