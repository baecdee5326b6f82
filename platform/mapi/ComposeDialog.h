// The compose dialog shown when a caller sends with MAPI_DIALOG: the user sends or cancels.
#pragma once

#include "MimeMessage.h"
#include "vl/wintypes.h"

namespace vl::mail {

// Controls of the dialog as the UI driver's transcript shows them.
inline constexpr int kComposeSend = 1;    // IDOK
inline constexpr int kComposeCancel = 2;  // IDCANCEL
inline constexpr int kComposeFrom = 1001;
inline constexpr int kComposeTo = 1002;
inline constexpr int kComposeCc = 1003;
inline constexpr int kComposeBcc = 1004;
inline constexpr int kComposeSubject = 1005;
inline constexpr int kComposeAttachments = 1006;

// True when the user chose to send the message as composed.
bool ConfirmCompose(const MimeMessage& message, ULONG_PTR parentWindow);

}  // namespace vl::mail
