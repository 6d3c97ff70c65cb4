// The system's one memory move and zero fill. FastMove is a process-wide pointer that module start
// sets to the variant that suits the processor; every variant is a memory move that allows the
// ranges to overlap, and they differ only in speed.
#pragma once

#include "platform/rtl/System.h"

// Copies Count bytes from Source to Dest as if through a separate buffer. Nothing happens when
// Count <= 0 or Source = Dest.
using TFastMoveProc = void (*)(const void* Source, void* Dest, Integer Count);

// Until module start it refers to the platform's own move, so start-up code is served too.
extern TFastMoveProc FastMove;

// Sets Count bytes at P to 0; nothing when Count <= 0.
void FastZeroMem(void* P, Integer Count);

// The variants, by the processor features they need (CPUID leaf 1, register EDX).
enum class TFastMoveVariant : uint8_t { x87, MMX, SSE, SSE2 };
// SSE2 (bit 26), else SSE (bit 25), else MMX (bit 23), else x87.
TFastMoveVariant FastMoveVariantFor(Cardinal CpuidEdx) noexcept;
TFastMoveProc FastMoveProcOf(TFastMoveVariant Variant) noexcept;
// The variant FastMove was set to at module start (x87 before, which is the plain move).
TFastMoveVariant FastMoveVariant() noexcept;

void InitializeFastCode();
