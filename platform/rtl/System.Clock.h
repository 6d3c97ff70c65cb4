// The process's one clock: tick counts, the precise counter and the wall-clock time all come
// from a replaceable provider, so that tests of merges, timers and animations can run on
// virtual time. Every routine is safe to call from any thread, also while the provider is
// being replaced.
#pragma once

#include <memory>
#include <mutex>

#include "platform/rtl/System.h"

// A source of time readings. Implementations must be thread-safe.
class TClockProvider {
 public:
  virtual ~TClockProvider() = default;

  // Milliseconds since an arbitrary start (the system start for the real clock); never
  // decreases.
  virtual UInt64 TickCount64() = 0;
  // The precise counter and the number of its steps per second.
  virtual Int64 PerformanceCounter() = 0;
  virtual Int64 PerformanceFrequency() = 0;
  // The local wall-clock time.
  virtual TDateTime LocalNow() = 0;
};

class TClock {
 public:
  // The provider in use: the installed one, else the system clock.
  static std::shared_ptr<TClockProvider> Provider();
  // Installs a provider (nullptr: back to the system clock) and returns the one it replaces
  // (nullptr when that was the system clock). Readings in progress finish on the old one.
  static std::shared_ptr<TClockProvider> SetProvider(std::shared_ptr<TClockProvider> Value);
  // The real clock of the machine.
  static std::shared_ptr<TClockProvider> SystemProvider();
};

// Installs a provider for the lifetime of the object and puts the previous one back.
class TClockOverride {
 public:
  explicit TClockOverride(std::shared_ptr<TClockProvider> Provider)
      : FPrevious(TClock::SetProvider(std::move(Provider))) {}
  ~TClockOverride() { TClock::SetProvider(std::move(FPrevious)); }
  TClockOverride(const TClockOverride&) = delete;
  TClockOverride& operator=(const TClockOverride&) = delete;

 private:
  std::shared_ptr<TClockProvider> FPrevious;
};

// Time that moves only when told to. The precise counter counts microseconds; the tick count
// and the wall clock follow it.
class TVirtualClock : public TClockProvider {
 public:
  static constexpr Int64 Frequency = 1000000;

  // StartTime is the local wall-clock time at the start, 2000-01-01 00:00 unless given.
  explicit TVirtualClock(UInt64 StartTick = 0, TDateTime StartTime = 36526.0);

  void Advance(UInt64 Milliseconds);
  void AdvanceMicroseconds(UInt64 Microseconds);
  // Moves the tick count (and the precise counter with it) to a value, e.g. just before the
  // 32-bit tick count wraps. The wall clock does not move.
  void SetTickCount(UInt64 Milliseconds);
  void SetNow(TDateTime Value);

  UInt64 TickCount64() override;
  Int64 PerformanceCounter() override;
  Int64 PerformanceFrequency() override { return Frequency; }
  TDateTime LocalNow() override;

 private:
  std::mutex FLock;
  UInt64 FMicroseconds = 0;  // the precise counter
  UInt64 FNowBase = 0;       // the counter when FNowTime was set
  TDateTime FNowTime = 0;
};

// The platform's clock routines, all read from TClock's provider.
// Milliseconds as a 32-bit count that wraps after about 49.7 days.
Cardinal GetTickCount();
UInt64 GetTickCount64();
bool QueryPerformanceCounter(Int64& Count);
bool QueryPerformanceFrequency(Int64& Frequency);
