// The compose dialog shown when a caller sends with MAPI_DIALOG: the user sends or cancels.
#pragma once

#include "MimeMessage.h"
#include "vl/wintypes.h"

namespace vl::mail {

// True when the user chose to send the message as composed.
bool ConfirmCompose(const MimeMessage& message, ULONG_PTR parentWindow);

}  // namespace vl::mail
