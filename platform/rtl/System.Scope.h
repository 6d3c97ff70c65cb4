// Scope guards: the one way to write a pair of calls (BeginUpdate/EndUpdate, Lock/Unlock, a
// flag set and put back) so that the closing call runs however the code between them ends.
//
//   TUpdateScope Update(*List);              // List->BeginUpdate() now, EndUpdate() at the '}'
//   TScopeExit Restore([&] { FState = Old; });  // any closing step
//
// The closing step runs in the destructor. Its errors follow one rule:
// - When the scope ends normally, an exception of the closing step reaches the caller, as it
//   would from a closing call written out by hand (the destructors are noexcept(false)).
// - When the scope ends because an exception is already on its way, that first exception is
//   the one the caller gets: an exception of the closing step is swallowed here. It is not
//   logged, because the logger sits in a layer above the run-time; a closing step that must
//   report its own failure catches and reports it itself.
// "Already on its way" is judged against the exceptions in flight when the guard was made, so a
// guard made inside a destructor that runs during unwinding still lets its own errors out.
//
// The guards are neither copied nor moved: each one belongs to the scope that declares it.
#pragma once

#include <exception>
#include <type_traits>
#include <utility>

namespace ox_detail {

// Runs a guard's closing step under the rule above.
template <class F>
void RunClosingStep(int PendingAtStart, F& Step) {
  if (std::uncaught_exceptions() > PendingAtStart) {
    try {
      Step();
    } catch (...) {
      // The exception that is unwinding the scope wins; this one has nobody to go to.
    }
  } else {
    Step();
  }
}

}  // namespace ox_detail

// Runs a callable when the scope ends.
template <class F>
class TScopeExit {
  static_assert(std::is_invocable_v<F&>, "the closing step is called without arguments");

 public:
  explicit TScopeExit(F Step) noexcept(std::is_nothrow_move_constructible_v<F>) : FStep(std::move(Step)) {}
  TScopeExit(const TScopeExit&) = delete;
  TScopeExit& operator=(const TScopeExit&) = delete;
  ~TScopeExit() noexcept(false) { ox_detail::RunClosingStep(FPending, FStep); }

 private:
  F FStep;
  int FPending = std::uncaught_exceptions();
};

template <class F>
TScopeExit(F) -> TScopeExit<F>;

// Calls BeginUpdate on the target now and EndUpdate when the scope ends. The target is any
// class with these two members, const or virtual ones included (a const target deduces a
// const T); it must outlive the guard.
template <class T>
class TUpdateScope {
 public:
  explicit TUpdateScope(T& Target) : FTarget(Target) { FTarget.BeginUpdate(); }
  TUpdateScope(const TUpdateScope&) = delete;
  TUpdateScope& operator=(const TUpdateScope&) = delete;
  ~TUpdateScope() noexcept(false) {
    auto Step = [this] { FTarget.EndUpdate(); };
    ox_detail::RunClosingStep(FPending, Step);
  }

 private:
  T& FTarget;
  int FPending = std::uncaught_exceptions();
};

template <class T>
TUpdateScope(T&) -> TUpdateScope<T>;
