/*
 * Serves tick counts, performance counts and local time from one exchangeable provider. The free
 * functions fetch the current provider on every call, so a swap through SetProvider takes effect
 * at the next reading. Until one is installed, a system clock built on the platform's timers
 * answers. The virtual clock instead stands still until it is advanced or set, deriving its wall
 * time from the same microsecond counter as its ticks.
 */
#include "platform/rtl/System.Clock.h"

#include <ctime>

namespace {

constexpr double MicrosecondsPerDay = 86400.0 * 1000000.0;

class TSystemClock : public TClockProvider {
 public:
  UInt64 TickCount64() override {
    timespec T{};
    clock_gettime(CLOCK_MONOTONIC, &T);
    return static_cast<UInt64>(T.tv_sec) * 1000u + static_cast<UInt64>(T.tv_nsec) / 1000000u;
  }
  Int64 PerformanceCounter() override {
    timespec T{};
    clock_gettime(CLOCK_MONOTONIC, &T);
    return static_cast<Int64>(T.tv_sec) * 1000000000 + T.tv_nsec;
  }
  Int64 PerformanceFrequency() override { return 1000000000; }
  TDateTime LocalNow() override {
    timespec T{};
    clock_gettime(CLOCK_REALTIME, &T);
    tm Local{};
    time_t Seconds = T.tv_sec;
    localtime_r(&Seconds, &Local);
    // Days since 1899-12-30; the local offset moves Unix time onto the local calendar.
    const double LocalSeconds = static_cast<double>(T.tv_sec + Local.tm_gmtoff);
    // 25569 is the day number of 1970-01-01. Unix second 43200 at offset +3600 gives 25569 + 46800
    // / 86400, about 25569.5417, which is 13:00 that day.
    return 25569.0 + (LocalSeconds + static_cast<double>(T.tv_nsec) / 1e9) / 86400.0;
  }
};

struct TClockState {
  std::mutex Lock;
  std::shared_ptr<TClockProvider> Installed;
};

TClockState& State() {
  static TClockState S;
  return S;
}

std::shared_ptr<TClockProvider> Current() {
  TClockState& S = State();
  {
    std::lock_guard<std::mutex> Guard(S.Lock);
    // The returned copy shares ownership, so the provider outlives a concurrent swap and is called
    // without this lock held.
    if (S.Installed) return S.Installed;
  }
  return TClock::SystemProvider();
}

}  // namespace

std::shared_ptr<TClockProvider> TClock::SystemProvider() {
  static const std::shared_ptr<TClockProvider> System = std::make_shared<TSystemClock>();
  return System;
}

std::shared_ptr<TClockProvider> TClock::Provider() {
  return Current();
}

// Returns the provider installed before, null if there was none; passing null brings the system
// clock back.
std::shared_ptr<TClockProvider> TClock::SetProvider(std::shared_ptr<TClockProvider> Value) {
  TClockState& S = State();
  std::lock_guard<std::mutex> Guard(S.Lock);
  std::swap(S.Installed, Value);
  return Value;
}

// ---------------------------------------------------------------------------------------------

TVirtualClock::TVirtualClock(UInt64 StartTick, TDateTime StartTime)
    : FMicroseconds(StartTick * 1000u), FNowBase(FMicroseconds), FNowTime(StartTime) {}

void TVirtualClock::Advance(UInt64 Milliseconds) {
  AdvanceMicroseconds(Milliseconds * 1000u);
}

void TVirtualClock::AdvanceMicroseconds(UInt64 Microseconds) {
  std::lock_guard<std::mutex> Guard(FLock);
  FMicroseconds += Microseconds;
}

void TVirtualClock::SetTickCount(UInt64 Milliseconds) {
  std::lock_guard<std::mutex> Guard(FLock);
  // Keep the wall clock where it is while the counter jumps.
  const double Elapsed = static_cast<double>(FMicroseconds - FNowBase);
  // Bank the time elapsed so far before the base moves. With base 0 and counter 5000000, five
  // seconds go into FNowTime; setting 1000 ms then makes both 1000000, and LocalNow reads the same
  // as before.
  FNowTime += Elapsed / MicrosecondsPerDay;
  FMicroseconds = Milliseconds * 1000u;
  FNowBase = FMicroseconds;
}

void TVirtualClock::SetNow(TDateTime Value) {
  std::lock_guard<std::mutex> Guard(FLock);
  FNowTime = Value;
  FNowBase = FMicroseconds;
}

UInt64 TVirtualClock::TickCount64() {
  std::lock_guard<std::mutex> Guard(FLock);
  return FMicroseconds / 1000u;
}

Int64 TVirtualClock::PerformanceCounter() {
  std::lock_guard<std::mutex> Guard(FLock);
  return static_cast<Int64>(FMicroseconds);
}

TDateTime TVirtualClock::LocalNow() {
  std::lock_guard<std::mutex> Guard(FLock);
  return FNowTime + static_cast<double>(FMicroseconds - FNowBase) / MicrosecondsPerDay;
}

// ---------------------------------------------------------------------------------------------

UInt64 GetTickCount64() {
  return Current()->TickCount64();
}

Cardinal GetTickCount() {
  // Keeps the low 32 bits, so the count wraps to 0 after about 49.7 days.
  return static_cast<Cardinal>(GetTickCount64());
}

bool QueryPerformanceCounter(Int64& Count) {
  Count = Current()->PerformanceCounter();
  return true;
}

bool QueryPerformanceFrequency(Int64& Frequency) {
  Frequency = Current()->PerformanceFrequency();
  return Frequency > 0;
}
