#include "platform/vcl/Vcl.ActnList.h"

#include "platform/rtl/System.TypInfo.Register.h"

OXC_PUBLISHED(TBasicAction, OXC_PROPERTY(Caption, &TBasicAction::Caption, &TBasicAction::SetCaption),
              OXC_PROPERTY(Hint, &TBasicAction::Hint, &TBasicAction::SetHint))
OXC_PUBLISHED(TAction)
