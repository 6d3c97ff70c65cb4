/*
 * Records edits as actions, each a sequence of commands, and moves them between an undo and a redo
 * list. AddCommand puts a command into the open action, merges it into a recent one, or opens an
 * action just for it; the outermost EndAction moves the finished action to the undo list. Undo and
 * Redo share Replay, which sets a flag that turns away new commands meanwhile. Commands and
 * actions handed in belong to the manager, also when a call raises.
 */
#include "OXC/Base/OXC.UndoRedo.h"

#include <utility>

#include "platform/rtl/System.Clock.h"
#include "platform/rtl/System.Scope.h"

namespace {

// Frees an object handed to the history unless ownership moved on.
template <class T>
struct TFreeGuard {
  T* Obj;
  ~TFreeGuard() {
    if (Obj) Obj->Free();
  }
  T* Release() noexcept { return std::exchange(Obj, nullptr); }
};

}  // namespace

// --- TOXCHistoryCommand ----------------------------------------------------------------------
Boolean TOXCHistoryCommand::TryMerge(TOXCHistoryCommand*) {
  return false;
}

// --- TOXCHistoryStreamBasedCommand -----------------------------------------------------------
TOXCHistoryStreamBasedCommand::TOXCHistoryStreamBasedCommand() : FStream(CreateObject<TMemoryStream>()) {}

TOXCHistoryStreamBasedCommand::~TOXCHistoryStreamBasedCommand() {
  FreeAndNil(FStream);
}

// The direction does not matter, as each run swaps states: with A recorded and B current, B goes
// into the new stream and A is restored; the next run brings B back.
void TOXCHistoryStreamBasedCommand::Execute(TOXCHistoryDirection) {
  // On failure the new stream is dropped and Stream keeps the recorded state.
  TFreeGuard<TMemoryStream> Left{CreateObject<TMemoryStream>()};
  StoreState(Left.Obj);
  FStream->SetPosition(0);
  RestoreState(FStream);
  Left.Obj = std::exchange(FStream, Left.Obj);
}

void TOXCHistoryStreamBasedCommand::RestoreState(TStream*) {}
void TOXCHistoryStreamBasedCommand::StoreState(TStream*) {}

// --- TOXCHistoryAction -----------------------------------------------------------------------
TOXCHistoryAction::TOXCHistoryAction()
    : TimeStamp(GetTickCount()), FCommands(CreateObject<TOXCObjectListOf<TOXCHistoryCommand>>()) {}

TOXCHistoryAction::~TOXCHistoryAction() {
  FreeAndNil(FCommands);
}

Boolean TOXCHistoryAction::TryMerge(TOXCHistoryCommand* Command) {
  if (FCommands->Count() == 0) return false;
  TOXCHistoryCommand* Last = FCommands->GetItem(FCommands->Count() - 1);
  // Accepted or raising, the offered command ends here; refused, it stays the caller's.
  TFreeGuard<TOXCHistoryCommand> Guard{Command};
  if (!Last->TryMerge(Command)) {
    Guard.Release();
    return false;
  }
  // Copied while the guard still holds the command, which is freed on return.
  Last->Caption = Command->Caption;
  return true;
}

void TOXCHistoryAction::Redo() {
  for (Integer I = 0; I < FCommands->Count(); ++I)
    FCommands->GetItem(I)->Execute(hdRedo);
}

// Backwards, since a later command started from the state the earlier ones left: A, B, C are
// undone as C, B, A.
void TOXCHistoryAction::Undo() {
  for (Integer I = FCommands->Count() - 1; I >= 0; --I)
    FCommands->GetItem(I)->Execute(hdUndo);
}

// --- TOXCCustomHistoryManager ----------------------------------------------------------------
TOXCCustomHistoryManager::TOXCCustomHistoryManager(Integer ACapacity)
    : FCapacity(ACapacity),
      FRedoList(CreateObject<TOXCHistoryActions>()),
      FUndoList(CreateObject<TOXCHistoryActions>()) {}

TOXCCustomHistoryManager::~TOXCCustomHistoryManager() {
  // An action still open is freed without being undone.
  FreeAndNil(FCurrentAction);
  FreeAndNil(FRedoList);
  FreeAndNil(FUndoList);
}

// In a nested call the guard frees Action, and later commands go to the outer one. With two calls
// open, the first EndAction lowers the count to 1 and the second closes the action.
void TOXCCustomHistoryManager::BeginAction(TOXCHistoryAction* Action) {
  TFreeGuard<TOXCHistoryAction> Guard{Action};
  ++FLockCount;
  if (FLockCount == 1 && !FCurrentAction) FCurrentAction = Guard.Release();
}

void TOXCCustomHistoryManager::BeginAction() {
  BeginAction(CreateObject<TOXCHistoryAction>());
}

// Cancel counts only in the call that brings the lock count to 0. An action without commands takes
// the cancel path too, which leaves the redo list as it was.
void TOXCCustomHistoryManager::EndAction(Boolean Cancel) {
  --FLockCount;
  if (FLockCount != 0 || !FCurrentAction) return;
  if (!Cancel && FCurrentAction->Commands()->Count() > 0) {
    FRedoList->Clear();
    FUndoList->Add(std::exchange(FCurrentAction, nullptr));
    // The oldest actions leave first: with a capacity of 2, a third action pushes out the first.
    // The test against 0 ends the loop for a negative capacity.
    while (FUndoList->Count() > 0 && FUndoList->Count() > FCapacity)
      FUndoList->Delete(0);
    Changed();
    return;
  }
  // Reverts whatever the action ran; the lists did not change, so nobody is told.
  TFreeGuard<TOXCHistoryAction> Guard{std::exchange(FCurrentAction, nullptr)};
  Guard.Obj->Undo();
}

void TOXCCustomHistoryManager::AddCommand(TOXCHistoryCommand* Command) {
  if (!Command) return;
  TFreeGuard<TOXCHistoryCommand> Guard{Command};
  if (FInUndoRedo) return;  // e.g. a control reacting to the replayed change

  if (FCurrentAction) {
    BeforeRun();
    TScopeExit After([this] { AfterRun(); });
    if (FCurrentAction->Caption.empty()) FCurrentAction->Caption = Command->Caption;
    // TryMerge frees the command when it merges or raises, so the guard lets go first to avoid a
    // second free; after a refusal it takes the command back.
    if (FCurrentAction->TryMerge(Guard.Release())) return;
    Guard.Obj = Command;
    // Run before it is added: a command that raises is freed by the guard and not recorded.
    Command->Execute(hdFirstRun);
    FCurrentAction->Commands()->Add(Guard.Release());
    return;
  }

  // A merge into the last action is refused while something can be redone: the undone
  // actions were recorded from the state before that merge.
  if (FUndoList->Count() > 0 && FRedoList->Count() == 0) {
    TOXCHistoryAction* Last = FUndoList->GetItem(FUndoList->Count() - 1);
    const Cardinal Now = GetTickCount();
    // Unsigned subtraction survives the wrap of the tick count: Now = 5 and a stamp of 4294967290
    // give 11 ms.
    if (static_cast<Cardinal>(Now - Last->TimeStamp) < MergeInterval) {
      BeforeRun();
      Boolean Merged = false;
      {
        TScopeExit After([this] { AfterRun(); });
        Merged = Last->TryMerge(Guard.Release());
        // The stamp moves with each merge, so a steady series can go on merging for longer than
        // MergeInterval in all.
        if (Merged)
          Last->TimeStamp = Now;
        else
          Guard.Obj = Command;
      }
      if (Merged) return;
    }
  }

  BeginAction();
  TScopeExit End([this] { EndAction(false); });
  // Now takes the branch for an open action. If the command raises, EndAction finds the action
  // empty and records nothing.
  AddCommand(Guard.Release());
}

// Takes from the end of From and adds to the end of To: with A, B, C done, undoing two leaves C, B
// in the redo list, so Redo starts with B. A Count beyond the list stops when From is empty.
void TOXCCustomHistoryManager::Replay(TOXCHistoryActions* From, TOXCHistoryActions* To, Integer Count,
                                      Boolean IsUndo) {
  // A replay that re-enters (from a listener) would reset the flag of the outer one.
  if (FInUndoRedo) return;
  FInUndoRedo = true;
  TScopeExit Reset([this] { FInUndoRedo = false; });
  BeforeUndoRedo();
  TScopeExit After([this] { AfterUndoRedo(); });
  while (Count > 0 && From->Count() > 0) {
    // An action whose replay raised is in neither list; it is freed, its state is unknown.
    TFreeGuard<TOXCHistoryAction> Action{From->ExtractAt(From->Count() - 1)};
    if (IsUndo)
      Action.Obj->Undo();
    else
      Action.Obj->Redo();
    To->Add(Action.Release());
    --Count;
  }
  // The flag is still set here and in AfterUndoRedo, as the scope exits run later, last declared
  // first; commands that listeners add meanwhile are dropped.
  Changed();
}

void TOXCCustomHistoryManager::Undo(Integer Count) {
  Replay(FUndoList, FRedoList, Count, true);
}

void TOXCCustomHistoryManager::Redo(Integer Count) {
  Replay(FRedoList, FUndoList, Count, false);
}

void TOXCCustomHistoryManager::Clear() {
  // Refused during a replay, whose loop is still working on the lists.
  if (FInUndoRedo) return;
  FRedoList->Clear();
  FUndoList->Clear();
  Changed();
}

// --- TOXCHistoryManager ----------------------------------------------------------------------
void TOXCHistoryManager::AfterConstruction() {
  TOXCCustomHistoryManager::AfterConstruction();
  // Made after construction, hence the test for null in the hooks below.
  FListeners = CreateObject<TOXCListenerList>();
}

TOXCHistoryManager::~TOXCHistoryManager() {
  FreeAndNil(FListeners);
}

void TOXCHistoryManager::AfterRun() {
  if (FListeners)
    for (IOXCHistoryRunListener* L : FListeners->GetEnumerator<IOXCHistoryRunListener>())
      L->HistoryAfterRun();
}

void TOXCHistoryManager::AfterUndoRedo() {
  if (FListeners)
    for (IOXCHistoryUndoRedoListener* L : FListeners->GetEnumerator<IOXCHistoryUndoRedoListener>())
      L->HistoryAfterUndoRedo();
}

void TOXCHistoryManager::BeforeRun() {
  if (FListeners)
    for (IOXCHistoryRunListener* L : FListeners->GetEnumerator<IOXCHistoryRunListener>())
      L->HistoryBeforeRun();
}

void TOXCHistoryManager::BeforeUndoRedo() {
  if (FListeners)
    for (IOXCHistoryUndoRedoListener* L : FListeners->GetEnumerator<IOXCHistoryUndoRedoListener>())
      L->HistoryBeforeUndoRedo();
}

void TOXCHistoryManager::Changed() {
  if (FListeners)
    for (IOXCHistoryListener* L : FListeners->GetEnumerator<IOXCHistoryListener>())
      L->HistoryChanged();
}
