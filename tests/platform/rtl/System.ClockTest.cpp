/*
 * Checks the replaceable time source behind the tick count, the performance counter and Now, which
 * all read whichever provider is installed in TClock. The provider is process-wide state, so a
 * test that installs one has to take it out again, through the scope of a TClockOverride or with
 * SetProvider(nullptr). The virtual clock moves only when told to, which permits exact
 * expectations; the system clock is checked against tolerances, and the last test swaps and
 * advances clocks from several threads.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <ctime>
#include <thread>
#include <vector>

#include "platform/rtl/System.Clock.h"
#include "platform/rtl/System.DateUtils.h"

TEST(ClockTest, AVirtualClockReplacesEveryReadingUntilItsScopeEnds) {
  auto Clock = std::make_shared<TVirtualClock>(1000, EncodeDate(2024, 5, 6));
  {
    TClockOverride Override(Clock);
    EXPECT_EQ(TClock::Provider(), Clock);
    EXPECT_EQ(GetTickCount64(), 1000u);
    EXPECT_EQ(GetTickCount(), 1000u);
    Int64 Frequency = 0, Counter = 0;
    ASSERT_TRUE(QueryPerformanceFrequency(Frequency));
    EXPECT_EQ(Frequency, 1000000);
    ASSERT_TRUE(QueryPerformanceCounter(Counter));
    EXPECT_EQ(Counter, 1000000);

    Clock->Advance(250);
    EXPECT_EQ(GetTickCount64(), 1250u);
    // The clock keeps the fraction: 1250 ms plus 999 µs is 1250999 µs, which the tick count cuts
    // down to 1250.
    Clock->AdvanceMicroseconds(999);
    EXPECT_EQ(GetTickCount64(), 1250u) << "the tick count moves only on whole milliseconds";
    QueryPerformanceCounter(Counter);
    EXPECT_EQ(Counter, 1250999);
    EXPECT_DOUBLE_EQ(Now(), EncodeDate(2024, 5, 6) + 250.999 / MSecsPerDay);

    // Replacements nest and come back in order.
    auto Inner = std::make_shared<TVirtualClock>(5);
    {
      TClockOverride Second(Inner);
      EXPECT_EQ(GetTickCount64(), 5u);
    }
    EXPECT_EQ(GetTickCount64(), 1250u);
  }
  EXPECT_EQ(TClock::Provider(), TClock::SystemProvider());
  // Provider() falls back to the system provider, whereas SetProvider returns what was installed
  // before, so null here proves that the override put back the empty state.
  EXPECT_EQ(TClock::SetProvider(nullptr), nullptr) << "no provider was left installed";
}

TEST(ClockTest, TheThirtyTwoBitTickCountWraps) {
  auto Clock = std::make_shared<TVirtualClock>();
  TClockOverride Override(Clock);
  Clock->SetNow(EncodeDate(2024, 1, 1));
  Clock->SetTickCount(0xFFFFFFFFull - 10);
  const Cardinal Start = GetTickCount();
  EXPECT_EQ(Start, 0xFFFFFFF5u);
  EXPECT_DOUBLE_EQ(Now(), EncodeDate(2024, 1, 1)) << "moving the tick count leaves the wall clock";

  // Advance moves both clocks. The count goes from 0xFFFFFFF5 to 0x100000009, whose low 32 bits
  // are 9, and 9 - 0xFFFFFFF5 modulo 2^32 is 20.
  Clock->Advance(20);
  EXPECT_EQ(GetTickCount(), 9u);
  EXPECT_EQ(GetTickCount64(), 0x100000009ull);
  EXPECT_EQ(static_cast<Cardinal>(GetTickCount() - Start), 20u) << "unsigned differences survive the wrap";
  EXPECT_DOUBLE_EQ(Now(), EncodeDate(2024, 1, 1) + 20.0 / MSecsPerDay);
}

TEST(ClockTest, TheSystemClockIsMonotonicAndShowsLocalTime) {
  ASSERT_EQ(TClock::Provider(), TClock::SystemProvider());
  Int64 Frequency = 0, C1 = 0, C2 = 0;
  ASSERT_TRUE(QueryPerformanceFrequency(Frequency));
  EXPECT_GT(Frequency, 0);
  const UInt64 T1 = GetTickCount64();
  QueryPerformanceCounter(C1);
  std::this_thread::sleep_for(std::chrono::milliseconds(20));
  const UInt64 T2 = GetTickCount64();
  QueryPerformanceCounter(C2);
  // One less than the sleep, because both readings are cut to whole milliseconds.
  EXPECT_GE(T2 - T1, 19u);
  EXPECT_LT(T2 - T1, 5000u);
  const Int64 Micro = (C2 - C1) * 1000000 / Frequency;
  EXPECT_GE(Micro, 19000);

  const Int64 Unix = static_cast<Int64>(std::time(nullptr));
  EXPECT_NEAR(static_cast<double>(DateTimeToUnix(Now(), false)), static_cast<double>(Unix), 2.0);
}

TEST(ClockTest, ReadingsStayConsistentWhileProvidersAreSwapped) {
  auto A = std::make_shared<TVirtualClock>(1000);
  auto B = std::make_shared<TVirtualClock>(5000);
  std::atomic<bool> Stop{false};
  std::atomic<int> Foreign{0};
  // Read before any provider is installed, as the lower bound for readers that meet the system
  // clock before the first swap or after the last.
  const UInt64 SystemBefore = GetTickCount64();
  std::vector<std::thread> Readers;
  for (int I = 0; I < 3; ++I)
    Readers.emplace_back([&] {
      while (!Stop) {
        const UInt64 T = GetTickCount64();
        if (T != 1000 && T != 5000 && T < SystemBefore) ++Foreign;  // else the system clock
      }
    });
  for (int I = 0; I < 2000; ++I)
    TClock::SetProvider(I % 2 ? A : B);
  // Uninstalled while the readers still run, so that this switch is exercised too.
  TClock::SetProvider(nullptr);
  Stop = true;
  for (auto& T : Readers)
    T.join();
  EXPECT_EQ(Foreign, 0);
  EXPECT_EQ(TClock::Provider(), TClock::SystemProvider());

  // Advancing from several threads loses no step.
  auto Shared = std::make_shared<TVirtualClock>();
  std::vector<std::thread> Writers;
  for (int I = 0; I < 4; ++I)
    Writers.emplace_back([&] {
      for (int J = 0; J < 1000; ++J)
        Shared->Advance(1);
    });
  for (auto& T : Writers)
    T.join();
  // Four threads of 1000 steps each, starting from zero; the clock is read directly and never
  // installed.
  EXPECT_EQ(Shared->TickCount64(), 4000u);
}
