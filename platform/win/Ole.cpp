/*
 * Implements the shared OLE basics: releasing a storage medium, counting the process's starts and
 * ends, and listing data formats. The start count is shared by all threads under a lock, and only
 * the end that brings it to zero clears the clipboard. Format enumerators walk a fixed, shared
 * list of records, each with a position of its own.
 */
#include "platform/win/Ole.h"

#include <algorithm>
#include <memory>
#include <mutex>
#include <vector>

#include "platform/win/Clipboard.h"

namespace {

std::mutex StartLock;
Integer Starts = 0;

}  // namespace

void ReleaseStgMedium(STGMEDIUM* Medium) {
  if (!Medium) return;
  if (Medium->pUnkForRelease)
    Medium->pUnkForRelease->_Release();
  else if (Medium->tymed == TYMED_HGLOBAL)
    GlobalFree(Medium->hGlobal);
  *Medium = STGMEDIUM();
}

HRESULT OleInitialize(void*) {
  std::lock_guard G(StartLock);
  return Starts++ == 0 ? S_OK : S_FALSE;
}

void OleUninitialize() {
  {
    std::lock_guard G(StartLock);
    // An end without a start is ignored, so the count cannot go negative. The lock is released
    // before the clipboard work.
    if (Starts == 0 || --Starts > 0) return;
  }
  win_detail::ClipboardEnd();
  ClipboardReset();
}

// ---------------------------------------------------------------------------------------------
// The format enumerator

namespace {

class TFormatEnumerator : public TInterfacedObject, public IEnumFORMATETC {
  OXC_CLASS(TFormatEnumerator, TInterfacedObject)
 public:
  TFormatEnumerator(std::shared_ptr<const std::vector<FORMATETC>> Records, std::size_t Index)
      : FRecords(std::move(Records)), FIndex(Index) {}

  HRESULT Next(Cardinal Count, FORMATETC* Records, Cardinal* Fetched) override {
    if (Fetched) *Fetched = 0;
    if (Count == 0) return S_OK;
    if (!Records || (!Fetched && Count != 1)) return E_INVALIDARG;
    // FIndex never passes the size, so this cannot wrap. Asking for 5 with 3 left copies 3,
    // reports 3 and returns S_FALSE.
    const std::size_t Left = FRecords->size() - FIndex;
    const std::size_t Taken = std::min<std::size_t>(Count, Left);
    std::copy_n(FRecords->begin() + std::ptrdiff_t(FIndex), Taken, Records);
    FIndex += Taken;
    if (Fetched) *Fetched = Cardinal(Taken);
    return Taken == Count ? S_OK : S_FALSE;
  }

  HRESULT Skip(Cardinal Count) override {
    const std::size_t Left = FRecords->size() - FIndex;
    FIndex += std::min<std::size_t>(Count, Left);
    return Count <= Left ? S_OK : S_FALSE;
  }

  HRESULT Reset() override {
    FIndex = 0;
    return S_OK;
  }

  HRESULT Clone(IEnumFORMATETC** Enum) override {
    if (!Enum) return E_INVALIDARG;
    auto* Copy = new TFormatEnumerator(FRecords, FIndex);
    // This reference belongs to the caller, who must release it.
    Copy->_AddRef();
    *Enum = Copy;
    return S_OK;
  }

 private:
  // The records never change, so clones share them.
  std::shared_ptr<const std::vector<FORMATETC>> FRecords;
  std::size_t FIndex;
};

}  // namespace

HRESULT SHCreateStdEnumFmtEtc(Cardinal Count, const FORMATETC* Records, IEnumFORMATETC** Enum) {
  if (!Enum) return E_INVALIDARG;
  *Enum = nullptr;
  if (Count && !Records) return E_INVALIDARG;
  // The copy lets the caller discard its array once the call returns.
  auto List = std::make_shared<std::vector<FORMATETC>>(Records, Records + Count);
  for (FORMATETC& F : *List)
    if (F.ptd) return E_INVALIDARG;  // a device record would have to be copied, and none is made
  auto* E = new TFormatEnumerator(std::move(List), 0);
  E->_AddRef();
  *Enum = E;
  return S_OK;
}
