#include "OXC/Base/OXC.Classes.h"

HRESULT TOXCUnknownObject::QueryInterface(const TGUID& IID, void** Obj) {
  return GetInterface(IID, Obj) ? S_OK : E_NOINTERFACE;
}
