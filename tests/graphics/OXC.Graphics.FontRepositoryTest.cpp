/*
 * Tests the font family repository, its background loader, and the helpers that work out font
 * heights and key texts. The repository cases replace the GDI enumeration with a scripted source
 * that hands faces to an offer callback; a walk or StartLoaderCore sets the loader going, and
 * GetFamilies yields the names gathered. The module's state is shared by the process, so the
 * fixture ends and restarts it around each case, and a source has to be set before the loader
 * starts. The height and key cases need no fixture and compare results with measured or
 * hand-worked values.
 */
#include "graphics/OXC.Graphics.FontRepository.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include "OXC/Base/OXC.Threading.Lock.h"
#include "OXC/Base/OXC.Threading.Pool.h"
#include "OXC/Base/OXC.Utils.Logger.h"
#include "TestSupport.h"
#include "TestWait.h"
#include "graphics/OXC.Graphics.Canvas.h"
#include "platform/rtl/System.Scope.h"
#include "platform/rtl/System.SysUtils.h"
#include "platform/rtl/System.Thread.h"
#include "platform/win/Gdi.h"

namespace {

using namespace std::chrono_literals;

// The defaults describe a plain TrueType face, one the repository keeps, so a case spells out only
// what makes its face differ.
TFontFamilyFace Face(const std::u16string& Family, Byte CharSet = ANSI_CHARSET,
                     DWORD FontType = TRUETYPE_FONTTYPE) {
  TFontFamilyFace F;
  F.Family = Family;
  F.CharSet = CharSet;
  F.FontType = FontType;
  return F;
}

// Every case starts from a repository of its own, through the module's own end and start, with
// the GDI's font enumeration reading the case's source; the source counts its calls.
class FontRepository : public ::testing::Test {
 protected:
  // The module is already running when a case begins, so it is ended first; the restart puts the
  // loader back to LoaderNotStarted and drops names an earlier case gathered.
  void SetUp() override {
    FinalizeFonts();
    InitializeFonts();
  }
  // The module ends before the source is cleared: ending waits for a running loader, whose source
  // may still be using this fixture. The last call leaves the module started, as the next SetUp
  // expects.
  void TearDown() override {
    FinalizeFonts();
    SetFontEnumerationSource(nullptr);
    InitializeFonts();
  }

  // The source keeps its own copy of the faces but reaches Calls through the fixture, so it must
  // not run after the fixture is gone. Calls counts runs of the source, not faces, and a false
  // from the callback ends the run early.
  void Offer(std::vector<TFontFamilyFace> Faces) {
    SetFontEnumerationSource([this, Faces = std::move(Faces)](const TFontFaceOffer& Offer) {
      ++Calls;
      for (const TFontFamilyFace& F : Faces)
        if (!Offer(F)) return;
    });
  }

  // The names of a walk, sorted.
  static std::vector<UnicodeString> Names() {
    // Walking starts the loader if need be and waits for it, so the result is complete. The sorted
    // order is also what the binary searches further down rely on.
    std::vector<UnicodeString> Result;
    for (const UnicodeString& Name : TOXCFontRepository::GetFamilies())
      Result.push_back(Name);
    std::sort(Result.begin(), Result.end());
    return Result;
  }

  // Atomic because the source runs on a pool thread while the test thread reads the count.
  std::atomic<Integer> Calls{0};
};

TEST_F(FontRepository, ListsEveryFamilyOnceWithoutVerticalOrRasterFaces) {
  // 31 units is the longest name a LOGFONTW face name can hold, its 32 units including the
  // terminating null.
  const std::u16string Long = u"A family name of 31 units here.";
  ASSERT_EQ(Long.size(), 31u);
  Offer({
      Face(u"Alpha"), Face(u"Alpha", RUSSIAN_CHARSET), Face(u"Alpha", GREEK_CHARSET),
      Face(u"@Alpha"),                                                  // the vertical variant
      Face(u"Pixel", ANSI_CHARSET, RASTER_FONTTYPE),                    // raster alone is left out
      Face(u"Mixed", ANSI_CHARSET, RASTER_FONTTYPE | DEVICE_FONTTYPE),  // not exactly raster
      Face(u"Device", ANSI_CHARSET, DEVICE_FONTTYPE),
      Face(u"alpha"),  // the set tells case apart
      Face(Long),
      Face(u"Alpha"),  // offered again
  });
  EXPECT_EQ(TOXCFontRepository::LoaderState(), TOXCFontRepository::LoaderNotStarted);
  // Ten offers leave five names: four of "Alpha" become one, and "@Alpha" and "Pixel" are dropped.
  // Sorting goes by code unit, so the space in the long name puts it before "Alpha", and lower
  // case "alpha" comes last.
  const std::vector<UnicodeString> Expected = {Long, u"Alpha", u"Device", u"Mixed", u"alpha"};
  EXPECT_EQ(Names(), Expected);
  EXPECT_EQ(TOXCFontRepository::LoaderState(), TOXCFontRepository::LoaderFinished);
  // The second walk reads what the first gathered: the fonts are enumerated once.
  EXPECT_EQ(Names(), Expected);
  TOXCFontRepository::StartLoaderCore();
  TOXCFontRepository::WaitLoader(false);
  EXPECT_EQ(Calls.load(), 1);
}

TEST_F(FontRepository, AWalkHoldsTheLockUntilItsEnumeratorGoes) {
  Offer({Face(u"Alpha"), Face(u"Beta")});
  TIntfPtr<IOXCEnumerator<UnicodeString>> Walk = TOXCFontRepository::GetFamilies()->GetEnumerator();
  std::atomic<bool> OtherWalked{false};
  std::thread Other([&] {
    Integer Count = 0;
    for (const UnicodeString& Name : TOXCFontRepository::GetFamilies()) {
      EXPECT_FALSE(Name.empty());
      ++Count;
    }
    EXPECT_EQ(Count, 2);
    OtherWalked = true;
  });
  // Gives the other thread time to reach the lock. If it starts late, the check below still holds,
  // since it cannot finish while Walk lives.
  std::this_thread::sleep_for(30ms);
  EXPECT_FALSE(OtherWalked.load()) << "the other walk waits";
  // Our walk goes on meanwhile.
  Integer Count = 0;
  while (Walk->MoveNext())
    ++Count;
  EXPECT_EQ(Count, 2);
  EXPECT_FALSE(OtherWalked.load());
  // Reaching the end of the names did not free the lock; dropping the enumerator does. This has to
  // come before the join, which would otherwise wait forever.
  Walk = nullptr;
  Other.join();
  EXPECT_TRUE(OtherWalked.load());
}

// A source that offers two faces, tells it got there, then goes on offering one face a
// millisecond until it is told to stop (or, after ten seconds, offers "Omega" and ends).
struct TSlowSource {
  std::atomic<bool> Reached{false};
  std::atomic<bool> Stopped{false};
  std::atomic<bool> Returned{false};
  std::atomic<Integer> LateOffers{0};

  // The source works on this object through its pointer, so the object has to outlive the loader
  // that runs it.
  TFontEnumerationSource Source() {
    return [this](const TFontFaceOffer& Offer) {
      // Set on whichever path leaves the source, so Returned tells that it has really ended, while
      // Stopped tells only that an offer was refused.
      TScopeExit Done([this] { Returned = true; });
      if (!Offer(Face(u"Alpha")) || !Offer(Face(u"Beta"))) return;
      Reached = true;
      for (Integer I = 0; I < 10000; ++I) {
        // Counted before the offer because the refused face is added as well: a refusal at I = 4
        // leaves LateOffers at 5, and the repository holds 2 + 5 = 7 names.
        ++LateOffers;
        if (!Offer(Face(u"Late " + IntToStr(I)))) {
          Stopped = true;
          return;
        }
        std::this_thread::sleep_for(1ms);
      }
      Offer(Face(u"Omega"));
    };
  }
};

TEST_F(FontRepository, CancellingKeepsTheNamesGatheredSoFar) {
  {
    SCOPED_TRACE("WaitLoader(True)");
    TSlowSource Slow;
    SetFontEnumerationSource(Slow.Source());
    TOXCFontRepository::StartLoaderCore();
    // Makes sure the cancel meets an enumeration in progress, with "Alpha" and "Beta" already
    // taken. An earlier cancel could drop the loader before it ran, which is the last case below.
    ASSERT_TRUE(WaitUntil([&] { return Slow.Reached.load(); }));
    TOXCFontRepository::WaitLoader(true);
    EXPECT_TRUE(Slow.Returned.load()) << "the cancel waited for the loader";
    EXPECT_TRUE(Slow.Stopped.load());
    EXPECT_EQ(TOXCFontRepository::LoaderState(), TOXCFontRepository::LoaderFinished);
    // Every face offered was added, the one the cancel was seen on included; nothing runs again.
    const std::vector<UnicodeString> Names = FontRepository::Names();
    EXPECT_EQ(Names.size(), size_t(2 + Slow.LateOffers.load()));
    EXPECT_TRUE(std::binary_search(Names.begin(), Names.end(), u"Alpha"));
    EXPECT_TRUE(std::binary_search(Names.begin(), Names.end(), u"Beta"));
    EXPECT_FALSE(std::binary_search(Names.begin(), Names.end(), u"Omega"));
  }
  {
    SCOPED_TRACE("the module's end");
    FinalizeFonts();
    InitializeFonts();
    TSlowSource Slow;
    SetFontEnumerationSource(Slow.Source());
    TOXCFontRepository::StartLoaderCore();
    ASSERT_TRUE(WaitUntil([&] { return Slow.Reached.load(); }));
    FinalizeFonts();
    EXPECT_TRUE(Slow.Returned.load()) << "the end waited for the loader";
    EXPECT_TRUE(Slow.Stopped.load());
    InitializeFonts();
    EXPECT_EQ(TOXCFontRepository::LoaderState(), TOXCFontRepository::LoaderNotStarted) << "a fresh start";
  }
  {
    SCOPED_TRACE("a loader that never started");
    FinalizeFonts();
    InitializeFonts();
    Offer({Face(u"Alpha")});
    // One task at a time, and a task in the way: the loader waits its turn.
    TOXCTaskDispatcher* Dispatcher = TaskDispatcher();
    const Integer Limit = Dispatcher->MaxActiveTasks();
    std::atomic<bool> Release{false};
    std::atomic<bool> Blocking{false};
    Dispatcher->SetMaxActiveTasks(1);
    // Also releases the blocker, so a failed ASSERT that returns early does not leave it holding
    // the only task slot.
    TScopeExit Restore([&] {
      Release = true;
      Dispatcher->SetMaxActiveTasks(Limit);
    });
    const TObjHandle Blocker = Dispatcher->Run(TOXCTaskProc([&](const TOXCTaskCanceledFunc&) {
      Blocking = true;
      while (!Release)
        std::this_thread::sleep_for(1ms);
    }));
    // The blocker must hold the slot before the loader is queued, or the loader could run first.
    ASSERT_TRUE(WaitUntil([&] { return Blocking.load(); }));
    TOXCFontRepository::StartLoaderCore();
    // Between the two named states the value is neither constant, which marks a loader queued or
    // running.
    const TObjHandle Loader = TOXCFontRepository::LoaderState();
    EXPECT_NE(Loader, TOXCFontRepository::LoaderNotStarted);
    EXPECT_NE(Loader, TOXCFontRepository::LoaderFinished);
    // The blocker still holds the slot, so this can return only because the cancel drops the
    // queued loader. The state becomes LoaderFinished without the source having run.
    TOXCFontRepository::WaitLoader(true);
    EXPECT_EQ(TOXCFontRepository::LoaderState(), TOXCFontRepository::LoaderFinished);
    Release = true;
    Dispatcher->WaitFor(Blocker);
    EXPECT_TRUE(Names().empty());
    EXPECT_EQ(Calls.load(), 0) << "a dropped loader is not started again";
  }
}

TEST_F(FontRepository, TheLoaderLogsThatItFinished) {
  TTempFolder Folder;
  SetLogFileName(Folder.Name("editor.log"));
  // Declared after Folder and so run before it is destroyed: the log name is cleared before the
  // folder goes.
  TScopeExit Forget([] { SetLogFileName({}); });
  Offer({Face(u"Alpha")});
  EXPECT_EQ(Names(), std::vector<UnicodeString>{u"Alpha"});
  const std::string Entry = "\tD/Fonts:\tLoader Finished\r\n";
  std::string Text;
  // The line follows the final state, so a walk may begin before it is written.
  EXPECT_TRUE(WaitUntil([&] {
    Text = Folder.Read("editor.log");
    return Text.find(Entry) != std::string::npos;
  })) << Text;
  EXPECT_EQ(Text.substr(0, 7), "thread-") << "written by the loader's pool thread";
  // The search finds the first occurrence, so equal lengths mean the entry ends the file and was
  // not written twice.
  EXPECT_EQ(Text.size() - Text.find(Entry), Entry.size()) << "one line alone";
}

TEST_F(FontRepository, RaisesOutsideTheModuleAndEndsNotWhileAWalkGoesOn) {
  Offer({Face(u"Alpha")});
  {
    TIntfPtr<IOXCEnumerator<UnicodeString>> Walk = TOXCFontRepository::GetFamilies()->GetEnumerator();
    // The walk was opened on this same thread, so its id is the one expected in the message.
    ExpectRaises<EInvalidOperation>([] { FinalizeFonts(); },
                                    Format(OXCThreadingConst::SSectionDestroyLocked, {CurrentThreadId()}),
                                    "the lock refuses to go");
    ASSERT_TRUE(Walk->MoveNext()) << "the walk goes on over the names kept";
    EXPECT_EQ(Walk->GetCurrent(), u"Alpha");
  }
  // The enumerator went with the block above and freed the lock, so the call refused before now
  // succeeds.
  FinalizeFonts();
  TScopeExit Restart([] { InitializeFonts(); });
  ExpectRaises<EInvalidOperation>([] { TOXCFontRepository::GetFamilies(); },
                                  OXCGraphicsFontsConst::SRepositoryNotInitialized);
  ExpectRaises<EInvalidOperation>([] { TOXCFontRepository::StartLoaderCore(); },
                                  OXCGraphicsFontsConst::SRepositoryNotInitialized);
  // Unlike the two calls above, waiting and ending once more are accepted after the module's end
  // and raise nothing.
  TOXCFontRepository::WaitLoader(false);
  TOXCFontRepository::WaitLoader(true);
  FinalizeFonts();
  EXPECT_EQ(Calls.load(), 1);
}

// ---------------------------------------------------------------------------------------------
// Font heights and keys, on the tests' own fonts (DejaVu Sans).

TOwned<TFont> MakeFont(Integer Height, Integer PixelsPerInch = 96) {
  auto Font = MakeOwned<TFont>();
  Font->SetName(u"DejaVu Sans");
  Font->SetHeight(Height);
  Font->SetPixelsPerInch(PixelsPerInch);
  return Font;
}

// tmInternalLeading - tmHeight of DejaVu Sans at a cell height, read on a DC of our own.
Integer CharHeightOfCell(Integer Cell) {
  LOGFONTW Log;
  Log.lfHeight = Cell;
  const std::u16string Name = u"DejaVu Sans";
  std::copy(Name.begin(), Name.end(), Log.lfFaceName);
  HDC DC = CreateCompatibleDC(nullptr);
  HFONT Font = CreateFontIndirectW(&Log);
  HGDIOBJ Old = SelectObject(DC, Font);
  TEXTMETRICW Metrics;
  EXPECT_TRUE(GetTextMetricsW(DC, &Metrics));
  // The font has to be out of the DC before it is deleted, as GDI does not delete a selected
  // object.
  SelectObject(DC, Old);
  DeleteObject(Font);
  DeleteDC(DC);
  return Metrics.tmInternalLeading - Metrics.tmHeight;
}

TEST(FontHeights, CharHeightOfAFontHeight) {
  const Integer Cell20 = CharHeightOfCell(20);
  // Shows that the font has some internal leading, so the measured height differs from a merely
  // negated 20 and the cases below can tell the two apart.
  EXPECT_LT(-20, Cell20);
  EXPECT_LT(Cell20, 0);
  struct TCase {
    const char* Name;
    Integer FontHeight;
    Integer FontPixelsPerInch;
    Integer Height;
    Integer Expected;
  };
  const TCase Cases[] = {
      {"a character height as it is", -12, 96, -13, -13},
      {"1 below 1", 20, 96, -1, -1},
      {"0: the handle's negative height", -9, 96, 0, -9},
      {"0: the handle's positive height negated, not measured", 15, 96, 0, -15},
      {"a cell height measured", -12, 96, 20, Cell20},
      {"measured at 96 whatever the font's pixels per inch", -12, 144, 20, Cell20},
  };
  TFont* CanvasFont = oxMeasureCanvas()->Font();
  const Integer CanvasPixelsPerInch = CanvasFont->PixelsPerInch();
  TScopeExit Restore([&] { CanvasFont->SetPixelsPerInch(CanvasPixelsPerInch); });
  // The measuring canvas is shared and measuring happens at 96, so a value other than 96 reveals
  // whether the helper puts it back.
  CanvasFont->SetPixelsPerInch(120);
  for (const TCase& C : Cases) {
    SCOPED_TRACE(C.Name);
    auto Font = MakeFont(C.FontHeight, C.FontPixelsPerInch);
    EXPECT_EQ(oxFontCharHeight(Font.get(), C.Height), C.Expected);
    EXPECT_EQ(Font->Height(), C.FontHeight) << "the font is left alone";
    EXPECT_EQ(CanvasFont->PixelsPerInch(), 120) << "the measuring canvas's pixels per inch put back";
  }
}

TEST(FontHeights, HeightsGivenAt96SetForADpi) {
  const Integer Cell20 = CharHeightOfCell(20);
  struct TCase {
    Integer FontHeight;
    Integer Height;
    Integer Dpi;
    Integer Expected;
  };
  // A Dpi of 96, zero or less scales nothing. Otherwise a cell height first becomes a character
  // height and the result is multiplied by Dpi / 96: -12 at 144 gives -18, and 0 takes the font's
  // -10 and gives -15.
  const TCase Cases[] = {
      {-9, -12, 96, -12},
      {-9, -12, 0, -12},
      {-9, 20, 96, 20},  // a cell height stays one where nothing is scaled
      {-9, 20, -5, 20},
      {-9, -12, 144, -18},
      {-9, -11, 120, oxMulDiv(-11, 120, 96)},  // -13.75, rounded
      {-9, 20, 144, oxMulDiv(Cell20, 144, 96)},
      {-10, 0, 144, -15},  // the font's own height, then scaled
  };
  for (const TCase& C : Cases) {
    SCOPED_TRACE(testing::Message() << C.Height << " at " << C.Dpi << " DPI");
    auto Font = MakeFont(C.FontHeight);
    oxSetFontHeightForDpi(Font.get(), C.Height, C.Dpi);
    EXPECT_EQ(Font->Height(), C.Expected);
  }
}

TEST(FontHeights, KeyTexts) {
  auto Font = MakeOwned<TFont>();
  Font->SetName(u"Segoe UI");
  Font->SetStyle(TFontStyles{fsBold, fsItalic});
  Font->SetCharset(1);
  Font->SetHeight(-11);
  Font->SetOrientation(0);
  Font->SetPitch(fpDefault);
  // The fields are name, charset, height, orientation, pitch and style. Style is a sum of bits:
  // bold 1 and italic 2 make 3 here, underline 4 and strikeout 8 make 12 below. Pitch is 0 for
  // default, 1 for variable and 2 for fixed.
  EXPECT_EQ(oxFontKey(Font.get()), u"Segoe UI,1,-11,0,0,3");
  Font->SetName(u"DejaVu Sans Mono");
  Font->SetStyle(TFontStyles{fsUnderline, fsStrikeOut});
  Font->SetCharset(RUSSIAN_CHARSET);
  Font->SetHeight(15);
  Font->SetOrientation(900);
  Font->SetPitch(fpFixed);
  EXPECT_EQ(oxFontKey(Font.get()), u"DejaVu Sans Mono,204,15,900,2,12");
  Font->SetPitch(fpVariable);
  Font->SetStyle({});
  EXPECT_EQ(oxFontKey(Font.get()), u"DejaVu Sans Mono,204,15,900,1,0");
}

}  // namespace
