// Global memory blocks, as clipboard and drag-and-drop data travel in them: a handle names a block
// in a process-wide table, and the block's bytes are reached only between GlobalLock and
// GlobalUnlock. A freed or made-up handle is refused, never followed.
#pragma once

#include <cstddef>

#include "platform/rtl/System.Events.h"
#include "platform/rtl/System.h"

using HGLOBAL = HANDLE;

inline constexpr Cardinal GMEM_FIXED = 0x0000;
inline constexpr Cardinal GMEM_MOVEABLE = 0x0002;
inline constexpr Cardinal GMEM_ZEROINIT = 0x0040;
inline constexpr Cardinal GMEM_DDESHARE = 0x2000;
inline constexpr Cardinal GHND = GMEM_MOVEABLE | GMEM_ZEROINIT;
inline constexpr Cardinal GMEM_LOCKCOUNT = 0x00FF;
inline constexpr Cardinal GMEM_DISCARDED = 0x4000;
inline constexpr Cardinal GMEM_INVALID_HANDLE = 0x8000;

// A new block of Bytes bytes, always zero-filled, whatever the flags; nullptr (last error ENOMEM)
// when the memory cannot be had. A block of 0 bytes exists but has no memory to lock.
HGLOBAL GlobalAlloc(Cardinal Flags, std::size_t Bytes);
// The block's first byte, and one more lock; nullptr (last error EBADF) for a handle that is not a
// live block, or for a block of 0 bytes.
void* GlobalLock(HGLOBAL Mem);
// One lock less. True while locks remain; false when this was the last one (last error 0), or for
// a block that was not locked or a bad handle (last error set).
Boolean GlobalUnlock(HGLOBAL Mem);
// The block's size in bytes; 0 for a bad handle.
std::size_t GlobalSize(HGLOBAL Mem);
// The lock count in the low byte (at most 255), GMEM_DISCARDED for a block of 0 bytes, and
// GMEM_INVALID_HANDLE alone for a handle that is not a live block.
Cardinal GlobalFlags(HGLOBAL Mem);
// Invalidates the handle and returns nullptr; the handle itself (last error EBADF) when it is not a
// live block; nullptr for nullptr. The memory of a block that is still locked stays until its last
// GlobalUnlock, so a reader that holds a lock never sees it vanish.
HGLOBAL GlobalFree(HGLOBAL Mem);
