// The data-transfer records of OLE (FORMATETC, STGMEDIUM) as clipboard and drag-and-drop code
// exchange them, and the process's OLE start and end.
#pragma once

#include "platform/rtl/System.h"
#include "platform/win/GlobalMemory.h"

using CLIPFORMAT = Word;

inline constexpr Cardinal DVASPECT_CONTENT = 1;
inline constexpr Cardinal DVASPECT_THUMBNAIL = 2;
inline constexpr Cardinal DVASPECT_ICON = 4;
inline constexpr Cardinal DVASPECT_DOCPRINT = 8;

inline constexpr Cardinal TYMED_NULL = 0;
inline constexpr Cardinal TYMED_HGLOBAL = 1;
inline constexpr Cardinal TYMED_FILE = 2;
inline constexpr Cardinal TYMED_ISTREAM = 4;
inline constexpr Cardinal TYMED_ISTORAGE = 8;
inline constexpr Cardinal TYMED_GDI = 16;
inline constexpr Cardinal TYMED_MFPICT = 32;
inline constexpr Cardinal TYMED_ENHMF = 64;

// The target device of a rendering; no rendering here is made for a device.
struct DVTARGETDEVICE;

struct FORMATETC {
  CLIPFORMAT cfFormat = 0;
  DVTARGETDEVICE* ptd = nullptr;
  Cardinal dwAspect = 0;
  Integer lindex = 0;
  Cardinal tymed = TYMED_NULL;
};

// A medium: only global-memory media carry data in this system.
struct STGMEDIUM {
  Cardinal tymed = TYMED_NULL;
  HGLOBAL hGlobal = nullptr;
  // Released instead of freeing the block when set: the block then belongs to that object.
  IInterface* pUnkForRelease = nullptr;
};

// Frees the medium's block (or releases pUnkForRelease instead) and clears the record.
void ReleaseStgMedium(STGMEDIUM* Medium);

// S_OK for the process's first start, S_FALSE for each further one; every start is matched by one
// OleUninitialize. The last end gives back what the in-process clipboard still holds.
HRESULT OleInitialize(void* Reserved);
void OleUninitialize();
