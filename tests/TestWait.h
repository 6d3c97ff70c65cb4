// Waiting in tests for something another thread does, with a generous limit instead of a hang.
#pragma once

#include <chrono>
#include <thread>

// Spins until Done holds; false when it still does not after ten seconds.
template <class Pred>
bool WaitUntil(Pred Done) {
  const auto Deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  while (!Done()) {
    if (std::chrono::steady_clock::now() > Deadline) return false;
    std::this_thread::yield();
  }
  return true;
}
