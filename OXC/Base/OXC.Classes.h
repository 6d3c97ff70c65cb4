// The roots from which almost every object of the system descends: interface support without
// reference counting, update locks with accumulated change flags, deferred collection updates
// and destruction hooks.
#pragma once

#include "platform/rtl/System.h"

// Answers interface queries by its class's ancestry; interface references never own it.
class TOXCUnknownObject : public TObject, public virtual IInterface {
  OXC_CLASS(TOXCUnknownObject, TObject)
 public:
  virtual HRESULT QueryInterface(const TGUID& IID, void** Obj) override;
  Integer _AddRef() override { return -1; }
  Integer _Release() override { return -1; }
};
