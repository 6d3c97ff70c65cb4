// The data-transfer records of OLE (FORMATETC, STGMEDIUM) as clipboard and drag-and-drop code
// exchange them, the data object, its format enumerator, the drop source and drop target, the
// drag loop (DoDragDrop, DragDrop.cpp), and the process's OLE start and end.
#pragma once

#include "platform/rtl/System.h"
#include "platform/win/GlobalMemory.h"
#include "platform/win/Windows.h"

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

// ---------------------------------------------------------------------------------------------
// Answers of the data transfer.
inline constexpr HRESULT DV_E_FORMATETC = static_cast<HRESULT>(0x80040064u);
inline constexpr HRESULT DV_E_TYMED = static_cast<HRESULT>(0x80040069u);
inline constexpr HRESULT OLE_E_ADVISENOTSUPPORTED = static_cast<HRESULT>(0x80040003u);
inline constexpr HRESULT DRAGDROP_S_DROP = 0x00040100;
inline constexpr HRESULT DRAGDROP_S_CANCEL = 0x00040101;
inline constexpr HRESULT DRAGDROP_S_USEDEFAULTCURSORS = 0x00040102;
inline constexpr HRESULT DRAGDROP_E_NOTREGISTERED = static_cast<HRESULT>(0x80040100u);
inline constexpr HRESULT DRAGDROP_E_ALREADYREGISTERED = static_cast<HRESULT>(0x80040101u);
inline constexpr HRESULT DRAGDROP_E_INVALIDHWND = static_cast<HRESULT>(0x80040102u);

inline constexpr Cardinal DATADIR_GET = 1;
inline constexpr Cardinal DATADIR_SET = 2;

// What a drop does to the data.
inline constexpr DWORD DROPEFFECT_NONE = 0;
inline constexpr DWORD DROPEFFECT_COPY = 1;
inline constexpr DWORD DROPEFFECT_MOVE = 2;
inline constexpr DWORD DROPEFFECT_LINK = 4;
inline constexpr DWORD DROPEFFECT_SCROLL = 0x80000000u;

// The key state of the drag calls: MK_LBUTTON, MK_RBUTTON, MK_SHIFT, MK_CONTROL, MK_MBUTTON
// (Input.h) and the Alt key.
inline constexpr DWORD MK_ALT = 0x0020;

struct STATDATA;
class IAdviseSink;
class IEnumSTATDATA;

class IEnumFORMATETC : public virtual IInterface {
 public:
  OXC_INTERFACE("{00000103-0000-0000-C000-000000000046}")
  // Up to Count records from the position on; S_FALSE when fewer were left. Fetched may be
  // nullptr only when Count is 1.
  virtual HRESULT Next(Cardinal Count, FORMATETC* Records, Cardinal* Fetched) = 0;
  virtual HRESULT Skip(Cardinal Count) = 0;
  virtual HRESULT Reset() = 0;
  // A new enumerator over the same records at the same position.
  virtual HRESULT Clone(IEnumFORMATETC** Enum) = 0;

 protected:
  ~IEnumFORMATETC() = default;
};

class IDataObject : public virtual IInterface {
 public:
  OXC_INTERFACE("{0000010E-0000-0000-C000-000000000046}")
  // The medium (the caller's to release with ReleaseStgMedium).
  virtual HRESULT GetData(FORMATETC* Format, STGMEDIUM* Medium) = 0;
  virtual HRESULT GetDataHere(FORMATETC* Format, STGMEDIUM* Medium) = 0;
  virtual HRESULT QueryGetData(FORMATETC* Format) = 0;
  virtual HRESULT GetCanonicalFormatEtc(FORMATETC* In, FORMATETC* Out) = 0;
  // Release true: the object takes the medium over.
  virtual HRESULT SetData(FORMATETC* Format, STGMEDIUM* Medium, Boolean Release) = 0;
  virtual HRESULT EnumFormatEtc(Cardinal Direction, IEnumFORMATETC** Enum) = 0;
  virtual HRESULT DAdvise(FORMATETC* Format, Cardinal Flags, IAdviseSink* Sink, Cardinal* Connection) = 0;
  virtual HRESULT DUnadvise(Cardinal Connection) = 0;
  virtual HRESULT EnumDAdvise(IEnumSTATDATA** Enum) = 0;

 protected:
  ~IDataObject() = default;
};

// The part of a data object that only hands data out: it takes no advise sinks.
class TDataObjectWithoutAdvise : public IDataObject {
 public:
  HRESULT DAdvise(FORMATETC*, Cardinal, IAdviseSink*, Cardinal*) override { return OLE_E_ADVISENOTSUPPORTED; }
  HRESULT DUnadvise(Cardinal) override { return OLE_E_ADVISENOTSUPPORTED; }
  HRESULT EnumDAdvise(IEnumSTATDATA** Enum) override {
    if (Enum) *Enum = nullptr;
    return OLE_E_ADVISENOTSUPPORTED;
  }

 protected:
  ~TDataObjectWithoutAdvise() = default;
};

class IDropSource : public virtual IInterface {
 public:
  OXC_INTERFACE("{00000121-0000-0000-C000-000000000046}")
  // S_OK goes on, DRAGDROP_S_DROP drops, DRAGDROP_S_CANCEL cancels.
  virtual HRESULT QueryContinueDrag(Boolean EscapePressed, DWORD KeyState) = 0;
  // DRAGDROP_S_USEDEFAULTCURSORS to have the loop show the default cursor of the effect.
  virtual HRESULT GiveFeedback(DWORD Effect) = 0;

 protected:
  ~IDropSource() = default;
};

class IDropTarget : public virtual IInterface {
 public:
  OXC_INTERFACE("{00000122-0000-0000-C000-000000000046}")
  // Point is a screen point; Effect comes in as what the source allows and goes out as what the
  // drop would do there.
  virtual HRESULT DragEnter(IDataObject* Data, DWORD KeyState, POINT Point, DWORD* Effect) = 0;
  virtual HRESULT DragOver(DWORD KeyState, POINT Point, DWORD* Effect) = 0;
  virtual HRESULT DragLeave() = 0;
  virtual HRESULT Drop(IDataObject* Data, DWORD KeyState, POINT Point, DWORD* Effect) = 0;

 protected:
  ~IDropTarget() = default;
};

// A counted enumerator over a copy of the records (their ptd must be nullptr).
HRESULT SHCreateStdEnumFmtEtc(Cardinal Count, const FORMATETC* Records, IEnumFORMATETC** Enum);

// The window takes drops: the target is held (counted) until RevokeDragDrop or the window's end.
// DRAGDROP_E_INVALIDHWND for a window that does not exist, DRAGDROP_E_ALREADYREGISTERED when it
// has a target, E_INVALIDARG for a nil target.
HRESULT RegisterDragDrop(HWND Wnd, IDropTarget* Target);
HRESULT RevokeDragDrop(HWND Wnd);

// Runs a drag to its end: DRAGDROP_S_DROP with the effect the target answered in Effect, or
// DRAGDROP_S_CANCEL with DROPEFFECT_NONE. Called on the main thread the loop runs there; called
// on another thread, the main thread runs the loop and every call into Data and Source is made on
// the calling thread, which handles the messages sent to it meanwhile. E_UNEXPECTED inside
// another drag, E_INVALIDARG for a nil object.
HRESULT DoDragDrop(IDataObject* Data, IDropSource* Source, DWORD Allowed, DWORD* Effect);
