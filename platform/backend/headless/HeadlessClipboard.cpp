// The headless back end's clipboard: no system clipboard, only the other programs the tests
// make. Our content, once offered, is what those programs would read; an outside owner's
// formats and blocks are what ours read. PRIMARY stays in process.
#include "platform/backend/headless/HeadlessClipboard.h"

#include <algorithm>
#include <map>
#include <mutex>
#include <optional>

#include "platform/backend/headless/Headless.h"
#include "platform/win/Clipboard.h"
#include "platform/win/SelectionData.h"
#include "platform/win/WindowBackend.h"

namespace {

// Both sides of the clipboard under one lock. Owner and Offered are never set together: whoever
// takes the clipboard clears the other's claim.
struct TWorld {
  std::mutex Lock;
  // The other program that owns the clipboard, when one does: its blocks by format, in the
  // order offered.
  std::optional<std::vector<Headless::TOutsideFormat>> Owner;
  // Blocks we fetched from the outside owner, counted anew from each take.
  Integer Reads = 0;
  // Ours: offered since our last change, and what went to the manager at the end.
  std::optional<std::vector<Cardinal>> Offered;
  std::optional<std::vector<Cardinal>> HandedOver;
  // One value for both sides: whoever sets it last, we or the other program, replaces it.
  std::optional<UnicodeString> Primary;
};

TWorld& World() {
  // Never deleted, so that calls made while the process ends still find a live lock.
  static TWorld& W = *new TWorld;
  return W;
}

}  // namespace

namespace headless_detail {

void ClipboardChanged(const std::vector<Cardinal>& Formats) {
  TWorld& W = World();
  std::lock_guard G(W.Lock);
  // An empty list still counts as an offer, distinct from none.
  W.Offered = Formats;
  W.Owner.reset();
}

Boolean OutsideClipboardFormats(std::vector<Cardinal>& Formats) {
  TWorld& W = World();
  std::lock_guard G(W.Lock);
  // Cleared first, so the caller never keeps stale formats when this returns false.
  Formats.clear();
  if (!W.Owner) return false;
  for (const Headless::TOutsideFormat& F : *W.Owner)
    Formats.push_back(F.Format);
  return true;
}

Boolean OutsideClipboardData(Cardinal Format, TBytes& Block) {
  TWorld& W = World();
  std::lock_guard G(W.Lock);
  Block.clear();
  if (!W.Owner) return false;
  for (const Headless::TOutsideFormat& F : *W.Owner)
    if (F.Format == Format) {
      // Only a format that is found counts as a read.
      ++W.Reads;
      Block = F.Block;
      return true;
    }
  return false;
}

void ClipboardEnd() {
  TWorld& W = World();
  std::lock_guard G(W.Lock);
  // A copy: our offer stays in force. With an outside owner there is no offer, and nothing is
  // handed over.
  W.HandedOver = W.Offered;
}

void SetPrimaryText(const UnicodeString* Text) {
  TWorld& W = World();
  std::lock_guard G(W.Lock);
  // Null takes the selection away; an empty text remains a selection.
  if (Text)
    W.Primary = *Text;
  else
    W.Primary.reset();
}

Boolean PrimaryText(UnicodeString& Text) {
  TWorld& W = World();
  std::lock_guard G(W.Lock);
  if (!W.Primary) return false;
  Text = *W.Primary;
  return true;
}

}  // namespace headless_detail

namespace Headless {

void OutsideClipboardTake(const std::vector<TOutsideFormat>& Formats) {
  {
    TWorld& W = World();
    std::lock_guard G(W.Lock);
    W.Owner = Formats;
    W.Offered.reset();
    W.Reads = 0;
  }
  // Told after the lock is left, since the window core may answer by asking for the new formats,
  // which takes the same lock.
  win_detail::OutsideClipboardChanged();
}

void OutsideClipboardTakeTargets(const std::vector<TOutsideTarget>& Targets) {
  std::vector<TOutsideFormat> Formats;
  for (const TOutsideTarget& T : Targets) {
    const Cardinal Format = win_detail::FormatOfTarget(T.Target);
    TOutsideFormat F{Format, {}};
    const bool Known = std::any_of(Formats.begin(), Formats.end(),
                                   [&](const TOutsideFormat& K) { return K.Format == Format; });
    // Several targets can stand for one format, and the first that decodes wins; one that fails
    // leaves the format open for a later target. Format 0 is skipped.
    if (Format && !Known && win_detail::DecodeTarget(T.Target, T.Bytes, Format, F.Block))
      Formats.push_back(std::move(F));
  }
  OutsideClipboardTake(Formats);
}

void OutsideClipboardRelease() {
  {
    TWorld& W = World();
    std::lock_guard G(W.Lock);
    // Neither side owns the clipboard afterwards. Reads is kept, so a test can still ask for it.
    W.Owner.reset();
    W.Offered.reset();
  }
  win_detail::OutsideClipboardChanged();
}

void ResetOutsideClipboard() {
  TWorld& W = World();
  std::lock_guard G(W.Lock);
  // Unlike a release, this tells the window core nothing.
  W.Owner.reset();
  W.Reads = 0;
  W.Offered.reset();
  W.HandedOver.reset();
  W.Primary.reset();
}

Integer OutsideClipboardReads() {
  TWorld& W = World();
  std::lock_guard G(W.Lock);
  return W.Reads;
}

Boolean OfferedClipboardFormats(std::vector<Cardinal>& Formats) {
  TWorld& W = World();
  std::lock_guard G(W.Lock);
  Formats = W.Offered.value_or(std::vector<Cardinal>());
  return W.Offered.has_value();
}

Boolean OutsideReadsOurs(Cardinal Format, TBytes& Block) {
  {
    TWorld& W = World();
    std::lock_guard G(W.Lock);
    // As another program would, the test gets only formats we have offered.
    if (!W.Offered || std::find(W.Offered->begin(), W.Offered->end(), Format) == W.Offered->end()) {
      Block.clear();
      return false;
    }
  }
  // Fetched without the lock, as producing the block could lead back into this clipboard.
  return win_detail::ClipboardBlock(Format, Block);
}

Boolean ClipboardHandedOver(std::vector<Cardinal>& Formats) {
  TWorld& W = World();
  std::lock_guard G(W.Lock);
  // The list is empty both when nothing was handed over and when an empty offer was; the result
  // tells which.
  Formats = W.HandedOver.value_or(std::vector<Cardinal>());
  return W.HandedOver.has_value();
}

void OutsidePrimaryTake(const UnicodeString& Text) {
  TWorld& W = World();
  std::lock_guard G(W.Lock);
  W.Primary = Text;
}

}  // namespace Headless
