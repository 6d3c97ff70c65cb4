/*
 * Exercises the clipboard layer on two levels: the Win32-style calls for formats, memory blocks
 * and ownership, and the ox helpers and Clipboard() object on top of them. Malformed and hand-made
 * blocks are composed with TBytesWriter, turned into a handle by TBlock and given to the decoders.
 * Names and StreamBytes turn lists and streams into plain values that can be compared. The tests
 * share one clipboard, so the OXCClipboard fixture empties it around each of them. For the busy
 * case TClipboardHolder keeps the clipboard open from a second thread.
 */
#include <gtest/gtest.h>

#include <condition_variable>
#include <cstring>
#include <mutex>
#include <thread>

#include "OXC/Base/OXC.Utils.Clipboard.h"

namespace {

// A block holding exactly these bytes (also none), freed at the end of the scope.
class TBlock {
 public:
  // An empty vector may return a null data pointer, which memcpy must not be given even for zero
  // bytes, so the copy is skipped and the block stays at size 0.
  explicit TBlock(const TBytes& Bytes) : FMem(GlobalAlloc(GMEM_MOVEABLE, Bytes.size())) {
    if (!Bytes.empty()) {
      std::memcpy(GlobalLock(FMem), Bytes.data(), Bytes.size());
      GlobalUnlock(FMem);
    }
  }
  // The block belongs to this object. A STGMEDIUM filled from Get() merely borrows the handle, so
  // it must not go to ReleaseStgMedium or to the clipboard, or the handle would be freed twice.
  ~TBlock() { GlobalFree(FMem); }
  TBlock(const TBlock&) = delete;
  TBlock& operator=(const TBlock&) = delete;
  HGLOBAL Get() const noexcept { return FMem; }

 private:
  HGLOBAL FMem;
};

// Composes a block by chained calls that append to Bytes and return the writer. Taking .Bytes at
// the end of a chain copies the bytes before the temporary writer is gone.
struct TBytesWriter {
  TBytes Bytes;
  TBytesWriter& U32(Cardinal V) {
    // Low byte first: 20 becomes 14 00 00 00.
    for (int I = 0; I < 4; ++I)
      Bytes.push_back(static_cast<Byte>(V >> (8 * I)));
    return *this;
  }
  // A DROPFILES head naming where the names start.
  TBytesWriter& Head(Cardinal Offset, bool Wide) {
    // Five 32-bit values make a head of 20 bytes, so 20 is the smallest offset at which names can
    // follow it. The last value tells 16-bit names (1) from 8-bit ones (0).
    return U32(Offset).U32(0).U32(0).U32(0).U32(Wide ? 1 : 0);
  }
  // Writes UTF-16 units low byte first, so "ab" gives 61 00 62 00 and then 00 00 for the end.
  // Wide(u"") adds just those two zero bytes, which is how the tests write the empty name that
  // closes a list.
  TBytesWriter& Wide(const UnicodeString& S, bool Zero = true) {
    for (Char C : S) {
      Bytes.push_back(static_cast<Byte>(C));
      Bytes.push_back(static_cast<Byte>(C >> 8));
    }
    if (Zero) Bytes.insert(Bytes.end(), {0, 0});
    return *this;
  }
  // The bytes go in as given, without a conversion, so a test spells a code page character itself,
  // as in \xFC.
  TBytesWriter& Ansi(const std::string& S, bool Zero = true) {
    Bytes.insert(Bytes.end(), S.begin(), S.end());
    if (Zero) Bytes.push_back(0);
    return *this;
  }
};

TBytes StreamBytes(TStream* S) {
  TBytes B(static_cast<size_t>(S->Size()));
  // Rewinding first makes the result independent of where an earlier read or write left the
  // stream.
  S->SetPosition(0);
  S->ReadBuffer(B.data(), static_cast<Int64>(B.size()));
  return B;
}

// A null list gives an empty vector, so a failed decoding shows up as a plain mismatch instead of
// a crash.
std::vector<UnicodeString> Names(const TOXCStringList* L) {
  std::vector<UnicodeString> R;
  for (Integer I = 0; L && I < L->Count(); ++I)
    R.push_back(L->GetString(I));
  return R;
}

TBytes ConfigBytes() {
  const std::string Ini = "[Drop]\r\nKind=Control\r\nCount=2\r\n";
  return TBytes(Ini.begin(), Ini.end());
}

class OXCClipboard : public testing::Test {
 protected:
  void SetUp() override { Clipboard()->Clear(); }
  void TearDown() override { Clipboard()->Clear(); }
};

TEST_F(OXCClipboard, FormatsAreRegisteredOnceByNameIgnoringCase) {
  const Cardinal Config = CF_CONFIG();
  // Windows gives registered formats numbers from 0xC000 up, clear of the predefined ones.
  EXPECT_GE(Config, 0xC000u);
  EXPECT_EQ(CF_CONFIG(), Config);
  EXPECT_EQ(RegisterClipboardFormatW(u"TEXT/Orvo-Config"), Config);
  EXPECT_NE(CF_URILIST(), Config);
  EXPECT_NE(CF_SHELLIDLIST(), CF_URILIST());
  EXPECT_EQ(RegisterClipboardFormatW(u"shell idlist array"), CF_SHELLIDLIST());

  Char Name[64];
  // The result counts the characters without the closing zero: "Shell IDList Array" has 18.
  EXPECT_EQ(GetClipboardFormatNameW(CF_SHELLIDLIST(), Name, 64), 18);
  EXPECT_EQ(UnicodeString(Name), u"Shell IDList Array");
  // A buffer of 6 takes 5 characters and the zero, so the name is cut, not refused.
  EXPECT_EQ(GetClipboardFormatNameW(CF_SHELLIDLIST(), Name, 6), 5);
  EXPECT_EQ(UnicodeString(Name), u"Shell");
  // A predefined format has no registered name, which is answered with 0.
  EXPECT_EQ(GetClipboardFormatNameW(CF_UNICODETEXT, Name, 64), 0);

  const Cardinal Fresh = RegisterClipboardFormatW(u"oxc-test-format-a");
  EXPECT_GT(Fresh, CF_SHELLIDLIST());
  // Numbers are handed out in sequence. This holds as long as nothing else registers a format
  // between the two calls.
  EXPECT_EQ(RegisterClipboardFormatW(u"oxc-test-format-b"), Fresh + 1);
  EXPECT_EQ(RegisterClipboardFormatW(u""), 0u);
  EXPECT_EQ(RegisterClipboardFormatW(nullptr), 0u);
  // 255 characters is the longest name accepted; one more gives 0, like an empty or null name.
  EXPECT_EQ(RegisterClipboardFormatW(UnicodeString(256, u'n').c_str()), 0u);
  EXPECT_NE(RegisterClipboardFormatW(UnicodeString(255, u'n').c_str()), 0u);
}

TEST_F(OXCClipboard, BlocksCopyAndKeepTheirMemoryWhileLocked) {
  EXPECT_EQ(TOXCGlobalMemory::Alloc("abc", 0), nullptr);
  STGMEDIUM Medium;
  // After a refusal hGlobal is null, so the caller has nothing to release.
  EXPECT_FALSE(oxMakeMedium("abc", 0, Medium));
  EXPECT_EQ(Medium.hGlobal, nullptr);

  ASSERT_TRUE(oxMakeMedium("abc", 3, Medium));
  EXPECT_EQ(Medium.tymed, TYMED_HGLOBAL);
  EXPECT_EQ(GlobalSize(Medium.hGlobal), 3u);
  // The stream locks the block for as long as it lives, which the lock count of 1 below shows.
  auto Stream = MakeOwned<TOXCGlobalMemoryStream>(Medium.hGlobal);
  EXPECT_EQ(GlobalFlags(Medium.hGlobal) & GMEM_LOCKCOUNT, 1u);
  // The owner frees the block while the stream still reads it: the bytes stay until it lets go.
  const HGLOBAL Handle = Medium.hGlobal;
  // This clears Medium.hGlobal, which is why the handle was copied first for the checks that
  // follow.
  ReleaseStgMedium(&Medium);
  EXPECT_EQ(Medium.hGlobal, nullptr);
  EXPECT_EQ(GlobalLock(Handle), nullptr) << "the handle is gone";
  EXPECT_EQ(StreamBytes(Stream.get()), (TBytes{'a', 'b', 'c'}));
  EXPECT_EQ(Stream->Write("x", 1), 0) << "read-only";
  Stream.reset();
  EXPECT_EQ(GlobalFlags(Handle), GMEM_INVALID_HANDLE);
  // GlobalFree answers null on success and the handle itself on failure, so getting the handle
  // back means that nothing was freed.
  EXPECT_EQ(GlobalFree(Handle), Handle) << "freeing twice is refused";
  EXPECT_FALSE(GlobalUnlock(Handle));
  EXPECT_EQ(GlobalLock(reinterpret_cast<HGLOBAL>(NativeUInt(0x1234))), nullptr);

  // A stream over a handle that is no block is empty.
  TOXCGlobalMemoryStream Dead(Handle);
  EXPECT_EQ(Dead.Size(), 0);
  // Two different refusals: here the medium kind is right but its handle is dead, while File below
  // has a kind that carries no global block.
  STGMEDIUM Gone{.tymed = TYMED_HGLOBAL, .hGlobal = Handle};
  TOwned<TOXCGlobalMemoryStream> None;
  EXPECT_FALSE(oxMediumGetStream(Gone, None));
  STGMEDIUM File{.tymed = TYMED_FILE};
  EXPECT_FALSE(oxMediumGetStream(File, None));
}

TEST_F(OXCClipboard, TextRoundTripAndItsAnsiForm) {
  EXPECT_FALSE(oxClipboardHasText(Clipboard()));
  EXPECT_EQ(oxClipboardGetText(Clipboard()), u"");
  // The two German letters exist in the ANSI code page and the snowman does not, so the derived
  // CF_TEXT below must show a question mark in its place.
  const UnicodeString Text = u"Gr\u00FC\u00DFe \u2603\r\nline 2";
  oxClipboardSetText(Clipboard(), Text);
  EXPECT_TRUE(oxClipboardHasText(Clipboard()));
  EXPECT_EQ(oxClipboardGetText(Clipboard()), Text);

  // The block is the characters and one zero; CF_TEXT is made from it in the ANSI code page.
  ASSERT_TRUE(OpenClipboard(nullptr));
  // Handles from GetClipboardData stay the property of the clipboard, so neither is freed here.
  // The text has 15 characters, which makes a block of (15 + 1) * 2 = 32 bytes.
  const HGLOBAL Wide = GetClipboardData(CF_UNICODETEXT);
  EXPECT_EQ(GlobalSize(Wide), (Text.size() + 1) * sizeof(Char));
  const HGLOBAL Ansi = GetClipboardData(CF_TEXT);
  ASSERT_NE(Ansi, nullptr);
  EXPECT_EQ(TOXCGlobalMemory::DecodeText(Ansi, false), u"Gr\u00FC\u00DFe ?\r\nline 2");
  EXPECT_TRUE(CloseClipboard());

  // An ANSI text alone is readable as text too.
  Clipboard()->Open();
  // The size of 5 counts the four characters and the zero that ends the literal.
  Clipboard()->SetAsHandle(CF_TEXT, TOXCGlobalMemory::Alloc("caf\xE9", 5));
  Clipboard()->Close();
  EXPECT_TRUE(oxClipboardHasText(Clipboard()));
  EXPECT_EQ(oxClipboardGetText(Clipboard()), u"caf\u00E9");
}

TEST_F(OXCClipboard, ConfigurationRoundTripAndOpeningsThatKeepSeveralFormats) {
  TMemoryStream Config;
  const TBytes Bytes = ConfigBytes();
  Config.WriteBuffer(Bytes.data(), static_cast<Int64>(Bytes.size()));
  // Config still stands at its end after the writing, yet the whole content has to arrive: the
  // helper copies from the start whatever the position. The later calls that reuse Config rely on
  // this too.
  oxClipboardSetStream(CF_CONFIG(), &Config);
  TOwned<TOXCGlobalMemoryStream> Read = oxClipboardGetStream(Clipboard(), CF_CONFIG());
  ASSERT_NE(Read, nullptr);
  EXPECT_EQ(StreamBytes(Read.get()), Bytes);
  EXPECT_EQ(oxClipboardGetStream(Clipboard(), CF_URILIST()), nullptr);

  // Emptying the clipboard does not pull the memory from under a reader.
  Clipboard()->Clear();
  EXPECT_EQ(StreamBytes(Read.get()), Bytes);
  Read.reset();

  // Outside an opening each set replaces the content; inside one they accumulate.
  TMemoryStream Empty;
  oxClipboardSetStream(CF_CONFIG(), &Config);
  // An empty stream still puts its format on the clipboard. It reads back as a stream of size 0,
  // whereas an absent format gives null.
  oxClipboardSetStream(CF_URILIST(), &Empty);
  EXPECT_FALSE(Clipboard()->HasFormat(CF_CONFIG()));
  ASSERT_TRUE(Clipboard()->HasFormat(CF_URILIST()));
  EXPECT_EQ(oxClipboardGetStream(Clipboard(), CF_URILIST())->Size(), 0);

  // One opening around both sets makes them a single content, so neither wipes out the other.
  Clipboard()->Open();
  Clipboard()->Clear();
  oxClipboardSetStream(CF_CONFIG(), &Config);
  oxClipboardSetStream(CF_URILIST(), &Config);
  Clipboard()->Close();
  EXPECT_TRUE(Clipboard()->HasFormat(CF_CONFIG()));
  EXPECT_TRUE(Clipboard()->HasFormat(CF_URILIST()));
  EXPECT_EQ(CountClipboardFormats(), 2);

  // Setting the text replaces everything.
  oxClipboardSetText(Clipboard(), u"plain");
  EXPECT_FALSE(Clipboard()->HasFormat(CF_CONFIG()));
  EXPECT_EQ(oxClipboardGetText(Clipboard()), u"plain");
}

TEST_F(OXCClipboard, FileAndAddressListsRoundTrip) {
  TOXCStringList Addresses;
  Addresses.Add(u"https://example.com/skins/a.oxsm");
  Addresses.Add(u"file:///home/u/\u00FCber skin.oxsm");
  Clipboard()->SetAsHandle(CF_URILIST(), TOXCGlobalMemory::EncodeFiles(&Addresses));

  TOwned<TOXCGlobalMemoryStream> Stream = oxClipboardGetStream(Clipboard(), CF_URILIST());
  ASSERT_NE(Stream, nullptr);
  // Medium borrows the handle of a block that the clipboard owns and Stream keeps locked. It must
  // therefore not be released, unlike HDrop below, which owns the block made by EncodeFiles.
  STGMEDIUM Medium{.tymed = TYMED_HGLOBAL, .hGlobal = Stream->Handle()};
  TOwned<TOXCStringList> Files;
  ASSERT_TRUE(oxMediumGetFiles(Medium, Files));
  EXPECT_EQ(Names(Files.get()), Names(&Addresses));

  TOXCStringList Paths;
  Paths.Add(u"/home/u/one.png");
  Paths.Add(u"/home/u/two words.png");
  STGMEDIUM HDrop{.tymed = TYMED_HGLOBAL, .hGlobal = TOXCGlobalMemory::EncodeFiles(&Paths)};
  UnicodeString Text;
  // As CF_HDROP the names become lines, and the last one gets its line break too.
  oxMediumGetText(HDrop, CF_HDROP, Text);
  EXPECT_EQ(Text, u"/home/u/one.png\r\n/home/u/two words.png\r\n");
  // Read as any other format, the block is 8-bit text: here its head, up to the head's first zero.
  oxMediumGetText(HDrop, CF_TEXT, Text);
  // The head starts with the offset 20, stored as 14 00 00 00, so the text ends after the single
  // character 0x14. This also pins that the encoder puts the names right behind the head.
  EXPECT_EQ(Text, u"\x14");
  ReleaseStgMedium(&HDrop);
  TOXCStringList None;
  EXPECT_EQ(TOXCGlobalMemory::EncodeFiles(&None), nullptr);

  STGMEDIUM Other{.tymed = TYMED_ISTREAM};
  // Files and Text still hold results from above, so these checks also prove that a refused medium
  // clears the output instead of leaving old content in it.
  EXPECT_FALSE(oxMediumGetFiles(Other, Files));
  EXPECT_EQ(Files, nullptr);
  oxMediumGetText(Other, CF_UNICODETEXT, Text);
  EXPECT_EQ(Text, u"");
}

TEST_F(OXCClipboard, DropFilesInBothForms) {
  // Names may start anywhere after the head; 8-bit names are in the ANSI code page.
  TBlock Ansi(TBytesWriter()
                  .Head(24, false)
                  .U32(0xDEADBEEF)
                  .Ansi("C:\\M\xFCsic\\a.mp3")
                  .Ansi("b.mp3")
                  .Ansi("")
                  .Bytes);
  // The names start at 24, after the 20 bytes of the head and 4 bytes of filler. A decoder that
  // ignored the offset and began at 20 would take the filler for a name.
  EXPECT_EQ(Names(TOXCGlobalMemory::DecodeFiles(Ansi.Get()).get()),
            (std::vector<UnicodeString>{u"C:\\M\u00FCsic\\a.mp3", u"b.mp3"}));
  TBlock Wide(TBytesWriter().Head(20, true).Wide(u"\u266B.flac").Wide(u"").Bytes);
  EXPECT_EQ(Names(TOXCGlobalMemory::DecodeFiles(Wide.Get()).get()),
            (std::vector<UnicodeString>{u"\u266B.flac"}));
  // The first name empty: no list at all.
  TBlock NoNames(TBytesWriter().Head(20, true).Wide(u"").Wide(u"late.png").Wide(u"").Bytes);
  // An empty name ends the list, so late.png behind it is not reached, and a list without names
  // comes back as null rather than empty.
  EXPECT_EQ(TOXCGlobalMemory::DecodeFiles(NoNames.Get()), nullptr);
  STGMEDIUM Medium{.tymed = TYMED_HGLOBAL, .hGlobal = NoNames.Get()};
  TOwned<TOXCStringList> List;
  EXPECT_FALSE(oxMediumGetFiles(Medium, List));
}

TEST_F(OXCClipboard, HostileDropFilesGiveNoList) {
  // A well-formed block of 34 bytes: 20 for the head, 12 for "a.png" with its zero and 2 for the
  // end of the list. Two of the rows cut it short, to 19 bytes inside the head and to 33 inside
  // the end.
  const TBytes Whole = TBytesWriter().Head(20, true).Wide(u"a.png").Wide(u"").Bytes;
  // Each row breaks one bound that must hold before a read. The offset 0xFFFFFFFF is the case
  // where adding even 1 in 32 bits wraps to 0 and would seem to lie inside the block.
  struct TRow {
    const char* Name;
    TBytes Block;
  } Rows[] = {
      {"empty block", {}},
      {"head cut short", TBytes(Whole.begin(), Whole.begin() + 19)},
      {"names start past the end", TBytesWriter().Head(0x7FFFFFFF, true).Wide(u"").Bytes},
      {"names start at 0xFFFFFFFF", TBytesWriter().Head(0xFFFFFFFF, false).Ansi("").Bytes},
      {"names start exactly at the end", TBytesWriter().Head(20, true).Bytes},
      {"wide name without its zero", TBytesWriter().Head(20, true).Wide(u"a.png", false).Bytes},
      {"list without its end", TBytesWriter().Head(20, true).Wide(u"a.png").Bytes},
      {"odd size inside the end", TBytes(Whole.begin(), Whole.end() - 1)},
      {"ansi name without its zero", TBytesWriter().Head(20, false).Ansi("a.png", false).Bytes},
      {"ansi list without its end", TBytesWriter().Head(20, false).Ansi("a.png").Bytes},
  };
  for (const TRow& R : Rows) {
    TBlock Block(R.Block);
    EXPECT_EQ(TOXCGlobalMemory::DecodeFiles(Block.Get()), nullptr) << R.Name;
    STGMEDIUM Medium{.tymed = TYMED_HGLOBAL, .hGlobal = Block.Get()};
    // Starts with content, so that a decoder which just returned early without clearing the text
    // would be noticed.
    UnicodeString Text = u"old";
    oxMediumGetText(Medium, CF_HDROP, Text);
    EXPECT_EQ(Text, u"") << R.Name;
  }
  EXPECT_EQ(TOXCGlobalMemory::DecodeFiles(nullptr), nullptr);
}

TEST_F(OXCClipboard, TextIsReadOnlyInsideItsBlock) {
  // Reading stops at the first zero or at the end of the block, whichever comes first. For wide
  // text a last odd byte is dropped: "ab" plus one byte is 5 bytes and gives two characters, and a
  // single byte gives none.
  struct TRow {
    const char* Name;
    TBytes Block;
    bool Wide;
    UnicodeString Expected;
  } Rows[] = {
      {"wide with its zero", TBytesWriter().Wide(u"ab").Wide(u"hidden").Bytes, true, u"ab"},
      {"wide without a zero", TBytesWriter().Wide(u"abc", false).Bytes, true, u"abc"},
      {"wide of odd size", TBytesWriter().Wide(u"ab", false).Ansi("c", false).Bytes, true, u"ab"},
      {"one byte", {0x41}, true, u""},
      {"ansi with its zero", TBytesWriter().Ansi("x\xE9").Ansi("y").Bytes, false, u"x\u00E9"},
      {"ansi without a zero", TBytesWriter().Ansi("xyz", false).Bytes, false, u"xyz"},
      {"empty", {}, false, u""},
  };
  for (const TRow& R : Rows) {
    TBlock Block(R.Block);
    EXPECT_EQ(TOXCGlobalMemory::DecodeText(Block.Get(), R.Wide), R.Expected) << R.Name;
    STGMEDIUM Medium{.tymed = TYMED_HGLOBAL, .hGlobal = Block.Get()};
    UnicodeString Text;
    oxMediumGetText(Medium, R.Wide ? CF_UNICODETEXT : CF_TEXT, Text);
    EXPECT_EQ(Text, R.Expected) << R.Name;
  }
  EXPECT_EQ(TOXCGlobalMemory::DecodeText(nullptr, true), u"");
  // The clipboard object's own text reader keeps to the block as well.
  Clipboard()->SetAsHandle(CF_UNICODETEXT, TOXCGlobalMemory::Alloc(u"no zero", 14));
  EXPECT_EQ(oxClipboardGetText(Clipboard()), u"no zero");
}

TEST_F(OXCClipboard, FormatAndMediumRecords) {
  FORMATETC F;
  oxMakeFormat(CF_CONFIG(), F);
  EXPECT_EQ(F.cfFormat, CF_CONFIG());
  // No target device and a lindex of -1 ask for the data as a whole, which is what
  // DVASPECT_CONTENT expects.
  EXPECT_EQ(F.ptd, nullptr);
  EXPECT_EQ(F.dwAspect, DVASPECT_CONTENT);
  EXPECT_EQ(F.lindex, -1);
  EXPECT_EQ(F.tymed, TYMED_HGLOBAL);
}

TEST_F(OXCClipboard, TheClipboardOwnsWhatItIsGiven) {
  ASSERT_TRUE(OpenClipboard(nullptr));
  const HGLOBAL A = TOXCGlobalMemory::Alloc("a", 1);
  EXPECT_EQ(SetClipboardData(CF_CONFIG(), A), A);
  // The same handle must not be treated as the block being replaced, or the clipboard would free
  // what it is about to keep.
  EXPECT_EQ(SetClipboardData(CF_CONFIG(), A), A) << "given again under its own format: kept";
  EXPECT_EQ(SetClipboardData(CF_URILIST(), A), nullptr) << "one block, one owner";
  const HGLOBAL B = TOXCGlobalMemory::Alloc("b", 1);
  // A refused block stays with the caller, which is why B can be offered again on the next line.
  EXPECT_EQ(SetClipboardData(0, B), nullptr) << "format 0";
  EXPECT_EQ(SetClipboardData(CF_CONFIG(), B), B);
  EXPECT_EQ(GlobalFlags(A), GMEM_INVALID_HANDLE) << "the replaced block is freed";
  EXPECT_TRUE(CloseClipboard());
  const HGLOBAL C = TOXCGlobalMemory::Alloc("c", 1);
  EXPECT_EQ(SetClipboardData(CF_CONFIG(), C), nullptr) << "closed";
  GlobalFree(C);  // refused: still the caller's
  EXPECT_EQ(GetClipboardData(CF_CONFIG()), nullptr) << "closed";
  // Asking whether a format is present needs no opening, while reading its data does.
  EXPECT_TRUE(IsClipboardFormatAvailable(CF_CONFIG()));
  EXPECT_FALSE(CloseClipboard());
  // A refused block is freed by the clipboard object, which then raises.
  EXPECT_THROW(Clipboard()->SetAsHandle(0, TOXCGlobalMemory::Alloc("d", 1)), EClipboardException);
}

// Another thread holds the clipboard open for the length of a test body.
class TClipboardHolder {
 public:
  // Returns after the thread has tried to open the clipboard, so Opened() is final by then and the
  // test cannot start too early.
  TClipboardHolder()
      : FThread([this] {
          const bool Opened = OpenClipboard(nullptr);
          std::unique_lock L(FLock);
          FOpened = Opened;
          FReady = true;
          FWake.notify_all();
          // Waiting gives up the mutex, which lets the constructor see FReady and the destructor
          // set FRelease. The close follows on the same thread that opened.
          FWake.wait(L, [this] { return FRelease; });
          if (Opened) CloseClipboard();
        }) {
    std::unique_lock L(FLock);
    // The condition also covers a thread that has notified before this wait begins.
    FWake.wait(L, [this] { return FReady; });
  }
  ~TClipboardHolder() {
    {
      // The inner scope drops the mutex before the join. The thread needs it to return from its
      // wait, so joining while holding it would hang.
      std::lock_guard L(FLock);
      FRelease = true;
    }
    FWake.notify_all();
    FThread.join();
  }
  bool Opened() const { return FOpened; }

 private:
  std::mutex FLock;
  std::condition_variable FWake;
  bool FReady = false, FRelease = false, FOpened = false;
  // Declared last because members are built in this order: the thread uses the mutex, the
  // condition variable and the flags as soon as it starts.
  std::thread FThread;
};

TEST_F(OXCClipboard, ABusyClipboardGivesEmptyReadsAndFailingWrites) {
  oxClipboardSetText(Clipboard(), u"before");
  TMemoryStream Config;
  const TBytes Bytes = ConfigBytes();
  Config.WriteBuffer(Bytes.data(), static_cast<Int64>(Bytes.size()));
  {
    // The scope ends the holder before the last check, which has to open the clipboard again.
    TClipboardHolder Holder;
    ASSERT_TRUE(Holder.Opened());
    EXPECT_TRUE(oxClipboardHasText(Clipboard())) << "needs no opening";
    EXPECT_EQ(oxClipboardGetText(Clipboard()), u"");
    EXPECT_EQ(oxClipboardGetStream(Clipboard(), CF_UNICODETEXT), nullptr);
    try {
      oxClipboardSetText(Clipboard(), u"after");
      ADD_FAILURE() << "no exception";
    } catch (const EClipboardException& E) {
      EXPECT_EQ(E.Message(), u"Cannot open clipboard");
    }
    EXPECT_THROW(oxClipboardSetStream(CF_CONFIG(), &Config), EClipboardException);
    EXPECT_EQ(Clipboard()->OpenRefCount(), 0) << "a failed opening leaves nothing open";
  }
  // The failed write must not have emptied the clipboard on its way: the old text is still there.
  EXPECT_EQ(oxClipboardGetText(Clipboard()), u"before");
}

}  // namespace
