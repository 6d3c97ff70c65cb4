// The data object over what another program offers (a drag over our windows): the formats its
// targets map to, each read through the back end's fetch and decoded when a target asks.
#include <algorithm>
#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "platform/win/Ole.h"
#include "platform/win/SelectionData.h"
#include "platform/win/WindowBackend.h"

using namespace win_detail;

namespace {

class TOutsideData : public TInterfacedObject, public TDataObjectWithoutAdvise {
  OXC_CLASS(TOutsideData, TInterfacedObject)
 public:
  TOutsideData(const std::vector<std::string>& Targets, TTargetFetch Fetch) : FFetch(std::move(Fetch)) {
    for (const std::string& T : Targets) {
      const Cardinal F = FormatOfTarget(T);
      if (F == 0) continue;
      auto It = std::find_if(FOffers.begin(), FOffers.end(), [F](const TOffer& O) { return O.Format == F; });
      if (It == FOffers.end()) {
        FOffers.push_back({F, T});
        continue;
      }
      // The target that reads the format best, as its own list ranks them.
      const std::vector<std::string> Ranked = TargetsOfFormat(F);
      auto Rank = [&](const std::string& Name) {
        return std::find(Ranked.begin(), Ranked.end(), Name) - Ranked.begin();
      };
      if (Rank(T) < Rank(It->Target)) It->Target = T;
    }
  }

  HRESULT GetData(FORMATETC* Format, STGMEDIUM* Medium) override {
    if (!Format || !Medium) return E_INVALIDARG;
    *Medium = STGMEDIUM();
    const TOffer* O = nullptr;
    const HRESULT Check = Find(*Format, O);
    if (Check != S_OK) return Check;
    TBytes Block;
    if (!Read(*O, Block)) return DV_E_FORMATETC;
    HGLOBAL H = GlobalAlloc(GMEM_MOVEABLE, Block.size());
    if (!H) return E_OUTOFMEMORY;
    if (!Block.empty()) {
      void* P = GlobalLock(H);
      if (!P) {
        GlobalFree(H);
        return E_OUTOFMEMORY;
      }
      std::memcpy(P, Block.data(), Block.size());
      GlobalUnlock(H);
    }
    Medium->tymed = TYMED_HGLOBAL;
    Medium->hGlobal = H;
    return S_OK;
  }

  HRESULT GetDataHere(FORMATETC*, STGMEDIUM*) override { return E_NOTIMPL; }

  HRESULT QueryGetData(FORMATETC* Format) override {
    if (!Format) return E_INVALIDARG;
    const TOffer* O = nullptr;
    return Find(*Format, O);
  }

  HRESULT GetCanonicalFormatEtc(FORMATETC* In, FORMATETC* Out) override {
    if (!Out) return E_INVALIDARG;
    if (In) *Out = *In;
    Out->ptd = nullptr;
    return E_NOTIMPL;
  }

  HRESULT SetData(FORMATETC*, STGMEDIUM* Medium, Boolean Release) override {
    if (Release && Medium) ReleaseStgMedium(Medium);
    return E_NOTIMPL;
  }

  HRESULT EnumFormatEtc(Cardinal Direction, IEnumFORMATETC** Enum) override {
    if (!Enum) return E_INVALIDARG;
    *Enum = nullptr;
    if (Direction != DATADIR_GET) return E_NOTIMPL;
    std::vector<FORMATETC> Records;
    for (const TOffer& O : FOffers)
      Records.push_back({CLIPFORMAT(O.Format), nullptr, DVASPECT_CONTENT, -1, TYMED_HGLOBAL});
    return SHCreateStdEnumFmtEtc(Cardinal(Records.size()), Records.data(), Enum);
  }

 private:
  struct TOffer {
    Cardinal Format;
    std::string Target;  // the one read for the format
  };

  HRESULT Find(const FORMATETC& Format, const TOffer*& Found) const {
    if (Format.dwAspect != DVASPECT_CONTENT) return DV_E_FORMATETC;
    for (const TOffer& O : FOffers)
      if (O.Format == Format.cfFormat) {
        if (!(Format.tymed & TYMED_HGLOBAL)) return DV_E_TYMED;
        Found = &O;
        return S_OK;
      }
    return DV_E_FORMATETC;
  }

  // The format's block, decoded once and kept: a drop target asks again at the drop what it
  // asked while the pointer moved, and the other program is asked only once.
  Boolean Read(const TOffer& O, TBytes& Block) {
    auto It = FBlocks.find(O.Format);
    if (It != FBlocks.end()) {
      Block = It->second;
      return true;
    }
    TBytes Bytes;
    if (!FFetch || !FFetch(O.Target, Bytes) || Bytes.size() > MaxTransferBytes) return false;
    if (!DecodeTarget(O.Target, Bytes, O.Format, Block)) return false;
    FBlocks.emplace(O.Format, Block);
    return true;
  }

  TTargetFetch FFetch;
  std::vector<TOffer> FOffers;  // best first, one per format
  std::map<Cardinal, TBytes> FBlocks;
};

}  // namespace

IDataObject* win_detail::MakeOutsideDataObject(const std::vector<std::string>& Targets, TTargetFetch Fetch) {
  auto* D = new TOutsideData(Targets, std::move(Fetch));
  D->_AddRef();
  return D;
}
