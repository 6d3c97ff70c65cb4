// The clipboard with other programs, through the headless back end's outside world: what we
// offer at each change, what another program's clipboard offers us and brings on demand, owner
// changes during a read, the primary selection and the hand-over at the end.
#include <gtest/gtest.h>

#include <cstring>
#include <thread>

#include "platform/backend/headless/Headless.h"
#include "platform/rtl/System.Scope.h"
#include "platform/win/Clipboard.h"
#include "platform/win/Ole.h"
#include "platform/win/SelectionData.h"

using namespace win_detail;

namespace {

// The terminator is part of the block, as CF_UNICODETEXT requires: "ours" gives 5 units, 10 bytes.
TBytes Wide(const UnicodeString& Text) {
  TBytes Block((Text.size() + 1) * sizeof(Char));
  std::memcpy(Block.data(), Text.c_str(), Block.size());
  return Block;
}

// Adds no terminator, and a literal passed straight in stops at its first zero. Tests that expect
// a trailing zero pass a std::string with an explicit length.
TBytes Bytes(std::string_view S) {
  return TBytes(S.begin(), S.end());
}

// Copies, because the block stays the clipboard's and may go once that is closed. A block that
// can't be locked reads as empty.
TBytes BlockBytes(HANDLE Mem) {
  const auto* P = static_cast<const Byte*>(GlobalLock(Mem));
  if (!P) return {};
  TBytes B(P, P + GlobalSize(Mem));
  GlobalUnlock(Mem);
  return B;
}

// The caller owns the block until SetClipboardData accepts it; from then on the clipboard does.
HGLOBAL NewBlock(const TBytes& Bytes) {
  HGLOBAL Mem = GlobalAlloc(GMEM_MOVEABLE, Bytes.size());
  if (!Bytes.empty()) {
    std::memcpy(GlobalLock(Mem), Bytes.data(), Bytes.size());
    GlobalUnlock(Mem);
  }
  return Mem;
}

// Replaces our content by the blocks, as an application's copy does.
void Copy(const std::vector<std::pair<Cardinal, TBytes>>& Data, bool Empty = true) {
  ASSERT_TRUE(OpenClipboard(nullptr));
  // Runs on the early return of a failed ASSERT below as well, so the clipboard isn't left open.
  // The change is offered to other programs at this close.
  TScopeExit Close([] { CloseClipboard(); });
  if (Empty) EmptyClipboard();
  for (const auto& [Format, Block] : Data)
    ASSERT_NE(SetClipboardData(Format, NewBlock(Block)), nullptr);
}

// What a paste reads of the format; empty for none.
TBytes Paste(Cardinal Format) {
  if (!OpenClipboard(nullptr)) return {};
  TScopeExit Close([] { CloseClipboard(); });
  HANDLE Mem = GetClipboardData(Format);
  // The copy is made before the guard closes the clipboard, while the handle is still good.
  return Mem ? BlockBytes(Mem) : TBytes();
}

std::vector<Cardinal> Offered() {
  std::vector<Cardinal> Formats;
  EXPECT_TRUE(Headless::OfferedClipboardFormats(Formats));
  return Formats;
}

class OutsideClipboard : public testing::Test {
 protected:
  void SetUp() override {
    // Clipboard state outlives the fixture object, so both sides are cleared: ours and the
    // simulated outside.
    ClipboardReset();
    Headless::ResetOutsideClipboard();
  }
  void TearDown() override { ClipboardReset(); }
  // Registering the same name again yields the same number, so this matches the format read from
  // an X11 target of that name.
  const Cardinal Designer = RegisterClipboardFormatW(u"EKO:DESIGNER");
};

}  // namespace

TEST_F(OutsideClipboard, EachChangeIsOfferedAtTheClose) {
  std::vector<Cardinal> Formats;
  EXPECT_FALSE(Headless::OfferedClipboardFormats(Formats));
  Copy({{CF_UNICODETEXT, Wide(u"\U0001F600 mine")}, {Designer, Bytes("design")}});
  // The partner text is offered too, and made from ours when asked for.
  EXPECT_EQ(Offered(), (std::vector<Cardinal>{CF_TEXT, CF_UNICODETEXT, Designer}));
  TBytes Block;
  ASSERT_TRUE(Headless::OutsideReadsOurs(CF_UNICODETEXT, Block));
  EXPECT_EQ(Block, Wide(u"\U0001F600 mine"));
  ASSERT_TRUE(Headless::OutsideReadsOurs(CF_TEXT, Block));
  // The emoji is two UTF-16 units but one character, so it turns into a single question mark; six
  // characters and the terminator make 7 bytes.
  EXPECT_EQ(Block, Bytes(std::string("? mine\0", 7)));
  EXPECT_FALSE(Headless::OutsideReadsOurs(CF_HDROP, Block));

  // A bitmap goes as its packed DIB.
  HBITMAP Bitmap = CreateBitmap(2, 1, 1, 32, nullptr);
  ASSERT_TRUE(OpenClipboard(nullptr));
  EmptyClipboard();
  SetClipboardData(CF_BITMAP, Bitmap);
  CloseClipboard();
  EXPECT_EQ(Offered(), (std::vector<Cardinal>{CF_BITMAP, CF_DIB}));
  ASSERT_TRUE(Headless::OutsideReadsOurs(CF_BITMAP, Block));
  // A 40-byte header and two pixels of 4 bytes: at least 48.
  EXPECT_GE(Block.size(), 40u + 2 * 4);

  // An opening that changes nothing offers nothing new; while another program owns the
  // clipboard our content is not read from us.
  Headless::OutsideClipboardTake({});
  ASSERT_TRUE(OpenClipboard(nullptr));
  CloseClipboard();
  EXPECT_FALSE(Headless::OfferedClipboardFormats(Formats));
  EXPECT_FALSE(ClipboardBlock(CF_DIB, Block));
}

TEST_F(OutsideClipboard, AnotherProgramsDataIsReadOnDemandAndKeptForItsTime) {
  Copy({{CF_UNICODETEXT, Wide(u"ours")}});
  const Cardinal Before = GetClipboardSequenceNumber();
  Headless::OutsideClipboardTake({{CF_UNICODETEXT, Wide(u"theirs")}, {Designer, Bytes("their design")}});
  EXPECT_GT(GetClipboardSequenceNumber(), Before);

  struct TRow {
    Cardinal Format;
    bool Available;
  } Rows[] = {{CF_UNICODETEXT, true}, {CF_TEXT, true}, {Designer, true}, {CF_HDROP, false}, {CF_DIB, false}};
  for (const TRow& R : Rows)
    EXPECT_EQ(IsClipboardFormatAvailable(R.Format), R.Available) << R.Format;
  // CF_UNICODETEXT, the CF_TEXT that can be made from it, and Designer: a derivable format counts
  // like an offered one.
  EXPECT_EQ(CountClipboardFormats(), 3);
  EXPECT_EQ(Headless::OutsideClipboardReads(), 0) << "nothing is read before it is asked for";

  EXPECT_EQ(Paste(CF_UNICODETEXT), Wide(u"theirs"));
  EXPECT_EQ(Paste(CF_UNICODETEXT), Wide(u"theirs"));
  EXPECT_EQ(Paste(CF_TEXT), Bytes(std::string("theirs\0", 7)));
  EXPECT_EQ(Headless::OutsideClipboardReads(), 1) << "what was read is kept, the partner made from it";
  EXPECT_EQ(Paste(Designer), Bytes("their design"));
  EXPECT_EQ(Paste(CF_HDROP), TBytes());
  // One more, for Designer. CF_HDROP was not on offer, so its paste came back empty without asking
  // the program.
  EXPECT_EQ(Headless::OutsideClipboardReads(), 2);

  // The program gives the clipboard up: nothing is left, ours neither.
  const Cardinal Taken = GetClipboardSequenceNumber();
  Headless::OutsideClipboardRelease();
  EXPECT_GT(GetClipboardSequenceNumber(), Taken);
  EXPECT_FALSE(IsClipboardFormatAvailable(CF_UNICODETEXT));
  EXPECT_EQ(CountClipboardFormats(), 0);
  EXPECT_EQ(Paste(CF_UNICODETEXT), TBytes());
}

TEST_F(OutsideClipboard, TargetsOfAnX11ProgramAreReadAsOurFormats) {
  // The first literal is split after \x9F because a hex escape swallows every hex digit that
  // follows, and the next letter, e, is one.
  Headless::OutsideClipboardTakeTargets({
      {"UTF8_STRING", Bytes("Gr\xC3\xBC\xC3\x9F"
                            "e \xF0\x9F\x98\x80 \xFF")},
      {"STRING", Bytes("ignored: the first text target wins")},
      {"text/uri-list", Bytes("# dropped\r\nfile:///home/u/a%20b.oxsm\r\nhttps://example.com/c\r\n")},
      {"EKO:DESIGNER", Bytes("design")},
      {"TARGETS", Bytes("not a format")},
  });
  // The lone FF byte is not valid UTF-8 and becomes one U+FFFD; the text before it survives.
  EXPECT_EQ(Paste(CF_UNICODETEXT), Wide(u"Gr\u00FC\u00DFe \U0001F600 \uFFFD"));
  const TBytes Drop = Paste(CF_HDROP);
  std::vector<UnicodeString> Names;
  ASSERT_TRUE(ReadDropFiles(Drop.data(), Drop.size(), Names));
  // One name is left of three lines: the # line is a comment, the https address is no local file,
  // and %20 is decoded to a space.
  EXPECT_EQ(Names, std::vector<UnicodeString>{u"/home/u/a b.oxsm"});
  EXPECT_EQ(Paste(Designer), Bytes("design"));
  EXPECT_EQ(CountClipboardFormats(), 4);  // the two texts, the file drop and the design
}

TEST_F(OutsideClipboard, OurNextChangeTakesTheClipboardBackWithoutTheStaleContent) {
  Copy({{CF_UNICODETEXT, Wide(u"old of ours")}});
  Headless::OutsideClipboardTake({{CF_UNICODETEXT, Wide(u"theirs")}});
  EXPECT_EQ(Paste(CF_UNICODETEXT), Wide(u"theirs"));
  // Setting without emptying: what we had before, and what we read of theirs, are gone.
  Copy({{Designer, Bytes("new design")}}, false);
  // Neither text format is listed: what we held before losing the clipboard is not offered again
  // with the new block.
  EXPECT_EQ(Offered(), std::vector<Cardinal>{Designer});
  EXPECT_FALSE(IsClipboardFormatAvailable(CF_UNICODETEXT));
  EXPECT_EQ(Paste(Designer), Bytes("new design"));
  EXPECT_EQ(CountClipboardFormats(), 1);
  EXPECT_EQ(Headless::OutsideClipboardReads(), 1) << "the other program is asked nothing more";
}

TEST_F(OutsideClipboard, AnOwnerChangeDuringAReadWaitsForTheClose) {
  Headless::OutsideClipboardTake({{CF_UNICODETEXT, Wide(u"first")}});
  ASSERT_TRUE(OpenClipboard(nullptr));
  {
    TScopeExit Close([] { CloseClipboard(); });
    HANDLE Held = GetClipboardData(CF_UNICODETEXT);
    ASSERT_NE(Held, nullptr);
    const Cardinal Before = GetClipboardSequenceNumber();
    // Arrives with the clipboard open. The sequence number moves at once, but dropping the old
    // block must wait, or Held would dangle.
    Headless::OutsideClipboardTake({{CF_UNICODETEXT, Wide(u"second")}});
    EXPECT_GT(GetClipboardSequenceNumber(), Before);
    // The handle stays live and the same until the reader closes.
    EXPECT_EQ(BlockBytes(Held), Wide(u"first"));
    EXPECT_EQ(GetClipboardData(CF_UNICODETEXT), Held);
  }
  // The inner scope has closed the clipboard by now, so this opening reads from the new owner.
  EXPECT_EQ(Paste(CF_UNICODETEXT), Wide(u"second"));
}

TEST_F(OutsideClipboard, OurChangeWinsOverAnOwnerChangeHeardDuringIt) {
  Copy({{CF_UNICODETEXT, Wide(u"before")}});
  ASSERT_TRUE(OpenClipboard(nullptr));
  {
    TScopeExit Close([] { CloseClipboard(); });
    // Comes between our opening and our change, so two claims meet at the close: the later one,
    // ours, must be offered and theirs forgotten.
    Headless::OutsideClipboardTake({{CF_UNICODETEXT, Wide(u"theirs")}});
    EmptyClipboard();
    SetClipboardData(Designer, NewBlock(Bytes("ours")));
  }
  EXPECT_EQ(Offered(), std::vector<Cardinal>{Designer});
  EXPECT_EQ(Paste(Designer), Bytes("ours"));
  EXPECT_FALSE(IsClipboardFormatAvailable(CF_UNICODETEXT));
}

TEST_F(OutsideClipboard, ReadsFromAnotherThread) {
  Headless::OutsideClipboardTake({{CF_UNICODETEXT, Wide(u"theirs")}});
  TBytes Read;
  bool Available = false;
  std::thread Worker([&] {
    // Results go into locals and are checked after the join, which makes the worker's writes
    // visible here.
    Available = IsClipboardFormatAvailable(CF_TEXT);
    Read = Paste(CF_TEXT);
  });
  Worker.join();
  EXPECT_TRUE(Available);
  EXPECT_EQ(Read, Bytes(std::string("theirs\0", 7)));
}

TEST_F(OutsideClipboard, ThePrimarySelectionStaysInProcess) {
  // Starts non-empty to show that a failed call clears the text rather than leaving the old value.
  UnicodeString Text = u"old";
  EXPECT_FALSE(GetPrimarySelectionText(Text));
  EXPECT_EQ(Text, u"");
  SetPrimarySelectionText(u"selected \U0001F600");
  ASSERT_TRUE(GetPrimarySelectionText(Text));
  EXPECT_EQ(Text, u"selected \U0001F600");
  // The primary selection is not the clipboard.
  EXPECT_FALSE(IsClipboardFormatAvailable(CF_UNICODETEXT));
  // Empty text gives the selection up, so the next read fails as it did at the start.
  SetPrimarySelectionText(u"");
  EXPECT_FALSE(GetPrimarySelectionText(Text));
  Headless::OutsidePrimaryTake(u"theirs");
  ASSERT_TRUE(GetPrimarySelectionText(Text));
  EXPECT_EQ(Text, u"theirs");
}

TEST_F(OutsideClipboard, TheLastOleEndHandsOurContentToAManager) {
  std::vector<Cardinal> Formats;
  ASSERT_EQ(OleInitialize(nullptr), S_OK);
  // S_FALSE means already initialised on this thread, yet the call counts: it needs its own
  // OleUninitialize, and the count goes 2, 1, 0 here.
  ASSERT_EQ(OleInitialize(nullptr), S_FALSE);
  Copy({{Designer, Bytes("design")}});
  OleUninitialize();
  EXPECT_FALSE(Headless::ClipboardHandedOver(Formats)) << "not at an end that is not the last";
  OleUninitialize();
  ASSERT_TRUE(Headless::ClipboardHandedOver(Formats));
  EXPECT_EQ(Formats, std::vector<Cardinal>{Designer});
  EXPECT_EQ(CountClipboardFormats(), 0) << "and the content is given back";
}

TEST_F(OutsideClipboard, NothingIsHandedOverWhileAnotherProgramOwnsTheClipboard) {
  std::vector<Cardinal> Formats;
  ASSERT_EQ(OleInitialize(nullptr), S_OK);
  Copy({{Designer, Bytes("design")}});
  Headless::OutsideClipboardTake({{CF_UNICODETEXT, Wide(u"theirs")}});
  // This is the last end, which handed the content over in the test above; here the clipboard
  // belongs to the other program, so ours must not replace it.
  OleUninitialize();
  EXPECT_FALSE(Headless::ClipboardHandedOver(Formats));
}
