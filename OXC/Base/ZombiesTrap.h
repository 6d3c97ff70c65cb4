// Makes use-after-free show up early and recognisably: the memory of every released object of
// the root class is filled with 0x55 and held in a quarantine ring of 100 entries; it returns to
// the memory manager only after 100 further releases, or at shutdown. Under AddressSanitizer the
// quarantined memory is also poisoned, so a stale access is still reported there.
#pragma once

#include <cstddef>

inline constexpr std::size_t ZombieRingSize = 100;
inline constexpr unsigned char ZombieFill = 0x55;

// Routes every object release through ZombieFreeInstance. Called by the module's start.
void InstallZombiesTrap();
// The replacement release routine: fill, then quarantine; frees the oldest held memory.
void ZombieFreeInstance(void* Memory, std::size_t Size) noexcept;
// Detaches the hook and returns every quarantined memory block. Called by the module's end.
void ReleaseZombies();
// The ring's slot (0 oldest, 99 newest); for diagnostics.
void* ZombieSlot(std::size_t Index) noexcept;

void InitializeZombiesTrap();
void FinalizeZombiesTrap();
