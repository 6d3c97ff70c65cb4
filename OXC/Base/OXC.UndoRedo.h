#pragma once

// The undo/redo history: every edit of a skin is a command that the history runs, groups into
// actions and can undo and redo as whole actions.

#include "OXC/Base/OXC.Classes.Collections.h"
#include "platform/rtl/System.Streams.h"
#include "platform/rtl/System.h"

// How a command is being run.
enum TOXCHistoryDirection : uint8_t { hdFirstRun = 0, hdRedo = 1, hdUndo = 2 };

// One undoable change.
class TOXCHistoryCommand : public TObject {
  OXC_CLASS(TOXCHistoryCommand, TObject)
 public:
  UnicodeString Caption;

  virtual void Execute(TOXCHistoryDirection Direction) = 0;
  // True: this command has absorbed Next, including its effect; the history then frees Next
  // without running it.
  virtual Boolean TryMerge(TOXCHistoryCommand* Next);
};

// Swaps the state of its target with the recorded one, so one operation serves the first run,
// undo and redo.
class TOXCHistoryStreamBasedCommand : public TOXCHistoryCommand {
  OXC_CLASS(TOXCHistoryStreamBasedCommand, TOXCHistoryCommand)
 public:
  TOXCHistoryStreamBasedCommand();
  ~TOXCHistoryStreamBasedCommand() override;

  void Execute(TOXCHistoryDirection Direction) override;
  // The state that the next Execute restores.
  TMemoryStream* Stream() const noexcept { return FStream; }

 protected:
  virtual void RestoreState(TStream* AStream);
  virtual void StoreState(TStream* AStream);

 private:
  TMemoryStream* FStream = nullptr;
};

// A named group of commands undone and redone together.
class TOXCHistoryAction : public TObject {
  OXC_CLASS(TOXCHistoryAction, TObject)
 public:
  TOXCHistoryAction();
  ~TOXCHistoryAction() override;

  // False when empty; else offers Command to the last command and, when it accepts, frees
  // Command after giving its caption to the last command.
  Boolean TryMerge(TOXCHistoryCommand* Command);
  void Redo();
  void Undo();

  Cardinal TimeStamp = 0;
  UnicodeString Caption;
  TOXCObjectListOf<TOXCHistoryCommand>* Commands() const noexcept { return FCommands; }

 private:
  TOXCObjectListOf<TOXCHistoryCommand>* FCommands = nullptr;
};

// Owning list of actions: Delete frees, Extract does not.
class TOXCHistoryActions : public TOXCObjectListOf<TOXCHistoryAction> {
  OXC_CLASS(TOXCHistoryActions, TOXCObjectListOf<TOXCHistoryAction>)
 public:
  TOXCHistoryActions() = default;
};

class TOXCCustomHistoryManager : public TObject {
  OXC_CLASS(TOXCCustomHistoryManager, TObject)
 public:
  static constexpr Cardinal MergeInterval = 1000;  // ms

  explicit TOXCCustomHistoryManager(Integer ACapacity);
  ~TOXCCustomHistoryManager() override;

  // Opens an action; a nested call frees Action at once and the outer action collects.
  void BeginAction(TOXCHistoryAction* Action);
  void BeginAction();
  void EndAction(Boolean Cancel = false);
  // Takes ownership of Command in every case.
  void AddCommand(TOXCHistoryCommand* Command);
  void Undo(Integer Count = 1);
  void Redo(Integer Count = 1);
  void Clear();

  Boolean CanUndo() const noexcept { return FUndoList->Count() > 0; }
  Boolean CanRedo() const noexcept { return FRedoList->Count() > 0; }
  Boolean CanAddCommand() const noexcept { return !FInUndoRedo; }
  Integer UndoCount() const noexcept { return FUndoList->Count(); }
  Integer RedoCount() const noexcept { return FRedoList->Count(); }
  // Index 0 is the oldest.
  TOXCHistoryAction* UndoItems(Integer Index) const { return FUndoList->GetItem(Index); }
  TOXCHistoryAction* RedoItems(Integer Index) const { return FRedoList->GetItem(Index); }

  Integer LockCount() const noexcept { return FLockCount; }
  Integer Capacity() const noexcept { return FCapacity; }
  TOXCHistoryAction* CurrentAction() const noexcept { return FCurrentAction; }
  Boolean InUndoRedo() const noexcept { return FInUndoRedo; }

 protected:
  virtual void AfterRun() {}
  virtual void AfterUndoRedo() {}
  virtual void BeforeRun() {}
  virtual void BeforeUndoRedo() {}
  virtual void Changed() {}

 private:
  void Replay(TOXCHistoryActions* From, TOXCHistoryActions* To, Integer Count, Boolean IsUndo);

  Integer FLockCount = 0;
  Integer FCapacity = 0;
  TOXCHistoryAction* FCurrentAction = nullptr;
  Boolean FInUndoRedo = false;
  TOXCHistoryActions* FRedoList = nullptr;
  TOXCHistoryActions* FUndoList = nullptr;
};

class IOXCHistoryListener : public virtual IInterface {
  OXC_INTERFACE("{6E2A41C7-93D5-4B0E-A8F1-2C7D5E9B3A61}")
 public:
  virtual void HistoryChanged() = 0;
};

class IOXCHistoryRunListener : public virtual IInterface {
  OXC_INTERFACE("{B3D85F20-1C4E-47A9-9E62-8F0A7C3D5B14}")
 public:
  virtual void HistoryAfterRun() = 0;
  virtual void HistoryBeforeRun() = 0;
};

class IOXCHistoryUndoRedoListener : public virtual IInterface {
  OXC_INTERFACE("{0F47C9A3-6B2D-4E85-B1D7-94E3A26C8F50}")
 public:
  virtual void HistoryAfterUndoRedo() = 0;
  virtual void HistoryBeforeUndoRedo() = 0;
};

// The project's history: forwards every notification to its listeners.
class TOXCHistoryManager : public TOXCCustomHistoryManager {
  OXC_CLASS(TOXCHistoryManager, TOXCCustomHistoryManager)
 public:
  explicit TOXCHistoryManager(Integer ACapacity = 2147483647) : TOXCCustomHistoryManager(ACapacity) {}
  ~TOXCHistoryManager() override;
  void AfterConstruction() override;

  TOXCListenerList* Listeners() const noexcept { return FListeners; }

 protected:
  void AfterRun() override;
  void AfterUndoRedo() override;
  void BeforeRun() override;
  void BeforeUndoRedo() override;
  void Changed() override;

 private:
  TOXCListenerList* FListeners = nullptr;
};
