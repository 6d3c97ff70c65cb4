/*
 * Checks an undo and redo history by having commands and a listener write into one string, so that
 * a single comparison shows what ran, in which order, and which notifications surrounded it. A
 * second record, the set of living command names, shows when the history frees the commands it was
 * given. Commands go in through AddCommand, alone or between BeginAction and EndAction, and are
 * run there; Undo and Redo replay the finished actions. A virtual clock decides whether a command
 * arrives soon enough to merge.
 */
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <set>
#include <string>

#include "OXC/Base/OXC.Classes.h"
#include "OXC/Base/OXC.UndoRedo.h"
#include "platform/rtl/System.Clock.h"
#include "platform/rtl/System.SysUtils.h"

namespace {

// Writes "<name><direction>" into a log on each run: '+' first run, '>' redo, '<' undo.
class TLogCommand : public TOXCHistoryCommand {
  OXC_CLASS(TLogCommand, TOXCHistoryCommand)
 public:
  // Alive holds names, not objects, so commands living at the same time need different names for
  // the freeing checks to mean anything. Both pointers must outlive the command, since its
  // destructor still erases the name.
  TLogCommand(char AName, std::string* ALog, std::set<char>* AAlive, Boolean AMerges = false)
      : Name(AName), Log(ALog), Alive(AAlive), Merges(AMerges) {
    Caption = UnicodeString(1, static_cast<char16_t>(AName));
    Alive->insert(Name);
  }
  ~TLogCommand() override { Alive->erase(Name); }

  void Execute(TOXCHistoryDirection Direction) override {
    if (FailOn == Direction) throw Exception(u"command failed");
    *Log += Name;
    *Log += Direction == hdFirstRun ? '+' : Direction == hdRedo ? '>' : '<';
  }
  // Absorbs a later mergeable command by applying it itself, as the placement command does.
  Boolean TryMerge(TOXCHistoryCommand* Next) override {
    auto* N = dynamic_cast<TLogCommand*>(Next);
    if (!Merges || !N || !N->Merges) return false;
    *Log += '(';
    // The brackets set an absorbed command apart in the log: a merge of 'b' reads "(b+)", while a
    // run of its own reads "b+". The absorbed object is not freed here; the history does that.
    N->Execute(hdFirstRun);
    *Log += ')';
    return true;
  }

  char Name;
  std::string* Log;
  std::set<char>* Alive;
  Boolean Merges;
  int FailOn = -1;
};

// Notifications as letters: B/A run, U/u undo-redo, C changed.
class TLogListener : public TOXCUnknownObject,
                     public IOXCHistoryListener,
                     public IOXCHistoryRunListener,
                     public IOXCHistoryUndoRedoListener {
  OXC_CLASS(TLogListener, TOXCUnknownObject)
 public:
  explicit TLogListener(std::string* ALog) : Log(ALog) {}
  void HistoryChanged() override { *Log += 'C'; }
  void HistoryAfterRun() override { *Log += 'A'; }
  void HistoryBeforeRun() override { *Log += 'B'; }
  void HistoryAfterUndoRedo() override { *Log += 'u'; }
  void HistoryBeforeUndoRedo() override {
    *Log += 'U';
    if (OnBeforeUndoRedo) OnBeforeUndoRedo();
  }
  std::string* Log;
  std::function<void()> OnBeforeUndoRedo;
};

class TCaptionedAction : public TOXCHistoryAction {
  OXC_CLASS(TCaptionedAction, TOXCHistoryAction)
 public:
  TCaptionedAction(const UnicodeString& ACaption, Boolean* AFreed) : Freed(AFreed) { Caption = ACaption; }
  ~TCaptionedAction() override { *Freed = true; }
  Boolean* Freed;
};

class HistoryTest : public testing::Test {
 protected:
  void SetUp() override {
    History = CreateObject<TOXCHistoryManager>();
    History->Listeners()->Add(&Listener);
  }
  void TearDown() override {
    // The history is freed here, before the fixture's members go, because its commands write to
    // Alive on destruction and it was given the address of Listener.
    FreeAndNil(History);
    EXPECT_TRUE(Alive.empty()) << "every command is freed with the history";
  }
  TLogCommand* Cmd(char Name, Boolean Merges = false) {
    // The history takes the command over in AddCommand, even when it refuses the command or the
    // run fails, so the tests do not delete one themselves.
    return CreateObject<TLogCommand>(Name, &Log, &Alive, Merges);
  }
  // Takes the log so far and starts a new one.
  std::string Take() { return std::exchange(Log, std::string()); }

  std::shared_ptr<TVirtualClock> Clock = std::make_shared<TVirtualClock>(100000);
  TClockOverride ClockOverride{Clock};
  std::string Log;
  std::set<char> Alive;
  TLogListener Listener{&Log};
  TOXCHistoryManager* History = nullptr;
};

TEST_F(HistoryTest, ACommandArrivingWithinTheIntervalMergesIntoTheLastAction) {
  // A gap below 1000 ms allows a merge, and 1000 no longer does. In the last case the refused try
  // leaves its own "BA" before the new action's "Bb+AC"; with a long gap no try is made and that
  // pair is missing. A successful merge sends no 'C', and the action count stays at 1.
  struct {
    UInt64 Gap;
    Boolean Merges;  // both commands willing
    Integer Actions;
    const char* Notified;  // for the second command
  } Cases[] = {
      {200, true, 1, "B(b+)A"}, {999, true, 1, "B(b+)A"},   {1000, true, 2, "Bb+AC"},
      {5000, true, 2, "Bb+AC"}, {200, false, 2, "BABb+AC"},  // the merge tried and refused
  };
  Boolean Freed = false;  // outlives the actions the next round clears
  for (const auto& C : Cases) {
    SCOPED_TRACE(testing::Message() << C.Gap << " ms, merges " << C.Merges);
    History->Clear();
    Clock->Advance(10000);
    History->BeginAction(CreateObject<TCaptionedAction>(u"Move", &Freed));
    History->AddCommand(Cmd('a', C.Merges));
    History->EndAction();
    EXPECT_EQ(Take(), "CBa+AC") << "no merge tried for an empty history";
    const Cardinal Created = History->UndoItems(0)->TimeStamp;
    Clock->Advance(C.Gap);
    History->AddCommand(Cmd('b', C.Merges));
    EXPECT_EQ(Take(), C.Notified);
    ASSERT_EQ(History->UndoCount(), C.Actions);
    TOXCHistoryAction* First = History->UndoItems(0);
    EXPECT_EQ(First->Caption, u"Move") << "the action keeps its own caption";
    if (C.Actions == 1) {
      EXPECT_EQ(First->TimeStamp, Created + C.Gap) << "a merge moves the stamp forward";
      ASSERT_EQ(First->Commands()->Count(), 1);
      // The remaining command is still 'a', the one that merged, now carrying the caption of what
      // it absorbed.
      EXPECT_EQ(First->Commands()->GetItem(0)->Caption, u"b");
      EXPECT_EQ(Alive.count('b'), 0u) << "the absorbed command is freed";
    } else {
      EXPECT_EQ(First->TimeStamp, Created);
      EXPECT_EQ(History->UndoItems(1)->Caption, u"b") << "a new action is named after its command";
    }
  }
}

TEST_F(HistoryTest, TheMergeIntervalIsMeasuredAcrossTheTickCounterWrap) {
  // The 32-bit count starts 100 below its maximum and reads 199 after 300 ms. Unsigned subtraction
  // still yields 300, so 'b' merges; 'c' comes a full 1000 ms after that merge and opens a new
  // action.
  Clock->SetTickCount(0xFFFFFFFFull - 100);
  History->AddCommand(Cmd('a', true));
  Clock->Advance(300);  // the 32-bit tick count has wrapped
  History->AddCommand(Cmd('b', true));
  EXPECT_EQ(History->UndoCount(), 1);
  Clock->Advance(1000);
  History->AddCommand(Cmd('c', true));
  EXPECT_EQ(History->UndoCount(), 2);
}

TEST_F(HistoryTest, NoMergeWhileSomethingCanBeRedone) {
  History->AddCommand(Cmd('a', true));
  Clock->Advance(2000);
  History->AddCommand(Cmd('b', true));
  History->Undo(1);
  Take();
  // 'c' comes soon after 'a' grew, yet 'b' was undone from the state 'a' left.
  Clock->Advance(100);
  History->AddCommand(Cmd('c', true));
  EXPECT_EQ(Take(), "Bc+AC");
  EXPECT_EQ(History->UndoCount(), 2);
  EXPECT_EQ(History->RedoCount(), 0) << "a committed action drops the redo list";
  EXPECT_EQ(Alive.count('b'), 0u);
  History->Redo(1);
  EXPECT_EQ(Take(), "UCu") << "nothing left to redo";
}

TEST_F(HistoryTest, UndoAndRedoReplayWholeActionsWithOneNotificationEach) {
  for (char Name : {'a', 'b', 'c'}) {
    History->BeginAction();
    History->AddCommand(Cmd(Name));
    History->AddCommand(Cmd(static_cast<char>(Name - 'a' + 'x')));
    History->EndAction();
    Clock->Advance(2000);
  }
  EXPECT_EQ(Take(), "Ba+ABx+ACBb+ABy+ACBc+ABz+AC");
  History->Undo(1);
  EXPECT_EQ(Take(), "Uz<c<Cu");
  History->Undo(5);
  EXPECT_EQ(Take(), "Uy<b<x<a<Cu") << "stops when the undo list is empty";
  EXPECT_EQ(History->UndoCount(), 0);
  ASSERT_EQ(History->RedoCount(), 3);
  EXPECT_EQ(History->RedoItems(2)->Caption, u"a") << "the last undone is redone first";
  EXPECT_FALSE(History->CanUndo());
  // The redo list holds c, b, a at this point and is taken from its end, so two steps bring back a
  // and b, with the commands inside each action in their first order.
  History->Redo(2);
  EXPECT_EQ(Take(), "Ua>x>b>y>Cu");
  EXPECT_EQ(History->UndoCount(), 2);
  EXPECT_EQ(History->RedoCount(), 1);
  EXPECT_TRUE(History->CanUndo());
  EXPECT_TRUE(History->CanRedo());
  EXPECT_THROW(History->UndoItems(2), EArgumentOutOfRangeException);
  EXPECT_THROW(History->RedoItems(-1), EArgumentOutOfRangeException);
  History->Clear();
  EXPECT_EQ(Take(), "C");
  EXPECT_TRUE(Alive.empty());
}

TEST_F(HistoryTest, ACancelledOrEmptyActionIsRevertedWithoutNotice) {
  History->AddCommand(Cmd('k'));
  Clock->Advance(2000);
  Take();
  History->BeginAction();
  History->AddCommand(Cmd('a'));
  History->AddCommand(Cmd('b'));
  // The argument cancels the action: its commands have already run, so they are undone and freed,
  // while 'k' from before stays.
  History->EndAction(true);
  EXPECT_EQ(Take(), "Ba+ABb+Ab<a<") << "undone in reverse, no Changed";
  EXPECT_EQ(History->UndoCount(), 1);
  EXPECT_EQ(Alive, std::set<char>{'k'});
  EXPECT_EQ(History->CurrentAction(), nullptr);
  History->BeginAction();
  History->EndAction();
  EXPECT_EQ(Take(), "");
  EXPECT_EQ(History->UndoCount(), 1);
  EXPECT_EQ(History->LockCount(), 0);
}

TEST_F(HistoryTest, NestedActionsCollectIntoTheOuterOne) {
  Boolean OuterFreed = false, InnerFreed = false;
  History->BeginAction(CreateObject<TCaptionedAction>(u"", &OuterFreed));
  History->BeginAction(CreateObject<TCaptionedAction>(u"Inner", &InnerFreed));
  EXPECT_TRUE(InnerFreed) << "the nested action object is freed at once";
  EXPECT_EQ(History->LockCount(), 2);
  History->AddCommand(Cmd('a'));
  // Lowers the lock count from 2 to 1; the action is committed when the outer EndAction brings it
  // to 0.
  History->EndAction();
  EXPECT_EQ(Take(), "Ba+A") << "the inner end only counts";
  History->AddCommand(Cmd('b'));
  History->EndAction();
  EXPECT_EQ(Take(), "Bb+AC");
  ASSERT_EQ(History->UndoCount(), 1);
  EXPECT_EQ(History->UndoItems(0)->Caption, u"a") << "an empty caption is taken from the first command";
  EXPECT_EQ(History->UndoItems(0)->Commands()->Count(), 2);
  EXPECT_FALSE(OuterFreed);
}

TEST(HistoryCapacityTest, TheOldestActionGoesBeyondTheCapacity) {
  std::string Log;
  std::set<char> Alive;
  // The 65 commands named 1 to 65 go into room for 64, so 1 is freed and 2 becomes item 0. No
  // virtual clock is needed, because these commands do not merge whatever the gap. Log and Alive
  // are declared first so that they outlive the history.
  auto History = MakeOwned<TOXCCustomHistoryManager>(64);
  for (int I = 0; I < 65; ++I)
    History->AddCommand(CreateObject<TLogCommand>(static_cast<char>(I + 1), &Log, &Alive));
  EXPECT_EQ(History->UndoCount(), 64);
  EXPECT_EQ(Alive.count(1), 0u) << "the oldest action was freed";
  EXPECT_EQ(History->UndoItems(0)->Commands()->GetItem(0)->Caption, UnicodeString(1, char16_t(2)));
  History.reset();
  EXPECT_TRUE(Alive.empty());
}

TEST_F(HistoryTest, DuringAReplayCommandsAreFreedUnrunAndClearIsRefused) {
  History->AddCommand(Cmd('a'));
  Take();
  Listener.OnBeforeUndoRedo = [this] {
    EXPECT_TRUE(History->InUndoRedo());
    EXPECT_FALSE(History->CanAddCommand());
    History->AddCommand(Cmd('z'));
    EXPECT_EQ(Alive.count('z'), 0u);
    History->Clear();
    History->Redo(1);  // a replay does not nest
  };
  History->Undo(1);
  // The log would hold "z+" or a further 'C' if one of the calls made in the hook had taken
  // effect.
  EXPECT_EQ(Take(), "Ua<Cu");
  EXPECT_FALSE(History->InUndoRedo());
  EXPECT_EQ(History->RedoCount(), 1);
  EXPECT_TRUE(History->CanAddCommand());
}

TEST_F(HistoryTest, AFailingCommandStopsItsRunOrReplay) {
  // A first run that raises: the command is freed, the action it was opened for discarded.
  TLogCommand* Bad = Cmd('f');
  Bad->FailOn = hdFirstRun;
  EXPECT_THROW(History->AddCommand(Bad), Exception);
  EXPECT_EQ(Take(), "BA");
  EXPECT_EQ(History->UndoCount(), 0);
  EXPECT_EQ(History->LockCount(), 0);
  EXPECT_TRUE(Alive.empty());

  History->AddCommand(Cmd('a'));
  Clock->Advance(2000);
  History->BeginAction();
  History->AddCommand(Cmd('b'));
  TLogCommand* C = Cmd('c');
  C->FailOn = hdUndo;
  History->AddCommand(C);
  History->EndAction();
  Take();
  // The replay starts with 'c', which raises at once, so 'b' is not undone and the second
  // requested step is not reached. Both are freed with their action, leaving 'a' alone.
  EXPECT_THROW(History->Undo(2), Exception);
  EXPECT_EQ(Take(), "Uu") << "Changed skipped, AfterUndoRedo still told";
  EXPECT_FALSE(History->InUndoRedo());
  EXPECT_EQ(History->UndoCount(), 1) << "the failed action is in neither list";
  EXPECT_EQ(History->RedoCount(), 0);
  EXPECT_EQ(Alive, std::set<char>{'a'});
}

// Holds one byte of state that the stream command swaps.
class TByteCommand : public TOXCHistoryStreamBasedCommand {
  OXC_CLASS(TByteCommand, TOXCHistoryStreamBasedCommand)
 public:
  // The stream starts out with the new value, so the first run puts it into the target just as a
  // redo does later.
  TByteCommand(uint8_t* ATarget, uint8_t NewValue) : Target(ATarget) { Stream()->Write(&NewValue, 1); }
  uint8_t* Target;
  Boolean FailStore = false;

 protected:
  void StoreState(TStream* S) override {
    if (FailStore) throw Exception(u"store failed");
    S->Write(Target, 1);
  }
  void RestoreState(TStream* S) override { ASSERT_EQ(S->Read(Target, 1), 1); }
};

// The target starts at 1 and the stream at 7. The first run leaves 7 in the target and records 1,
// the undo gives 1 and records 7, and the redo gives 7 again.
TEST(HistoryStreamCommandTest, EachRunSwapsTheTargetWithTheRecordedState) {
  uint8_t Target = 1;
  auto C = MakeOwned<TByteCommand>(&Target, 7);
  C->Execute(hdFirstRun);
  EXPECT_EQ(Target, 7);
  C->Execute(hdUndo);
  EXPECT_EQ(Target, 1) << "two runs give back the first state";
  C->Execute(hdRedo);
  EXPECT_EQ(Target, 7);
  C->FailStore = true;
  // Comparing the stream's address shows that the failed run did not replace the recorded stream,
  // so the undo that follows still finds the 1.
  TMemoryStream* Recorded = C->Stream();
  EXPECT_THROW(C->Execute(hdUndo), Exception);
  EXPECT_EQ(C->Stream(), Recorded) << "a failed run keeps the recorded state";
  EXPECT_EQ(Target, 7);
  C->FailStore = false;
  C->Execute(hdUndo);
  EXPECT_EQ(Target, 1);
}

}  // namespace
