// The five Simple MAPI entry points, exported with C linkage for LoadLibrary/GetProcAddress callers.
#include <cstring>
#include <new>
#include <optional>
#include <ctime>

#include "ComposeDialog.h"
#include "MailAddress.h"
#include "MailComposer.h"
#include "MailEnvironment.h"
#include "MapiSessions.h"
#include "MessageBuilder.h"
#include "Outbox.h"
#include "vl/mapi.h"

using vl::mail::MapiSessions;

namespace {

// Hands the stored message to the desktop's composer; the copies outlive the caller's files.
void OpenDesktopComposer(const vl::mail::Outbox& outbox, const std::filesystem::path& stored,
                         const vl::mail::BuiltMessage& built) {
  std::filesystem::path program = vl::mail::MailComposer::Find();
  if (program.empty()) return;
  std::vector<std::filesystem::path> copies;
  for (std::size_t i = 0; i < built.files.size(); ++i) {
    // BuildMessage appends to files and attachments together, so index i means the same attachment
    // in both. The copy is made from the content already in memory, not by reading the caller's
    // file again.
    std::filesystem::path copy = outbox.KeepAttachment(stored, built.files[i], built.message.attachments[i].content);
    if (!copy.empty()) copies.push_back(copy);
  }
  // The result is ignored because the message is already stored: MAPISendMail reports success even
  // if no composer starts.
  vl::mail::MailComposer::Start(program, vl::mail::MailComposer::Arguments(built.message, copies));
}

}  // namespace

extern "C" {

// The handle is zeroed before the outbox is checked, so a failed logon leaves 0 and not a stale
// value.
ULONG MAPILogon(ULONG_PTR, LPSTR, LPSTR, FLAGS, ULONG, LPLHANDLE lplhSession) {
  if (!lplhSession) return MAPI_E_FAILURE;
  *lplhSession = 0;
  if (vl::mail::OutboxFolder().empty()) return MAPI_E_LOGIN_FAILURE;
  *lplhSession = MapiSessions::Instance().Open();
  return SUCCESS_SUCCESS;
}

// Only a handle that is still open can be closed. Session 0 was never opened, so logging it off
// gives MAPI_E_INVALID_SESSION, although the other calls accept it.
ULONG MAPILogoff(LHANDLE lhSession, ULONG_PTR, FLAGS, ULONG) {
  return MapiSessions::Instance().Close(lhSession) ? SUCCESS_SUCCESS : MAPI_E_INVALID_SESSION;
}

// Success means that the message was stored in the outbox. The checks run from session to records
// to recipients, and nothing is stored until they and the dialog have passed.
ULONG MAPISendMail(LHANDLE lhSession, ULONG_PTR ulUIParam, lpMapiMessage lpMessage, FLAGS flFlags, ULONG) {
  if (!MapiSessions::Instance().IsValid(lhSession)) return MAPI_E_INVALID_SESSION;
  if (!lpMessage) return MAPI_E_INVALID_MESSAGE;
  // All attachments are read here, so a missing file is reported before the user sees the dialog.
  vl::mail::BuiltMessage built = vl::mail::BuildMessage(*lpMessage);
  if (built.result != SUCCESS_SUCCESS) return built.result;
  bool dialog = (flFlags & MAPI_DIALOG) != 0;
  // without the dialog nobody could add the missing recipient
  if (!dialog && built.message.to.empty() && built.message.cc.empty() && built.message.bcc.empty())
    return MAPI_E_INVALID_RECIPS;
  if (dialog && !vl::mail::ConfirmCompose(built.message, ulUIParam)) return MAPI_USER_ABORT;

  // The folder is asked for again because a caller using session 0 may never have called
  // MAPILogon.
  vl::mail::Outbox outbox(vl::mail::OutboxFolder());
  // One token serves both the Message-ID and the boundary. The "_" in the boundary cannot occur in
  // base64 text, and the random digits make a match in plain body text very unlikely.
  std::string token = vl::mail::MimeMessage::MakeUniqueToken();
  std::string rendered = built.message.Render(std::time(nullptr), token + "@vellora.localhost", "=_part_" + token);
  std::filesystem::path stored = outbox.Store(rendered);
  if (stored.empty()) return MAPI_E_DISK_FULL;
  if (dialog) OpenDesktopComposer(outbox, stored, built);
  return SUCCESS_SUCCESS;
}

// Checks only the form of the name; no address book is searched. The caller releases the result
// with a single MAPIFreeBuffer call.
ULONG MAPIResolveName(LHANDLE lhSession, ULONG_PTR, LPSTR lpszName, FLAGS, ULONG, lpMapiRecipDesc* lppRecip) {
  if (!lppRecip) return MAPI_E_FAILURE;
  *lppRecip = nullptr;
  if (!MapiSessions::Instance().IsValid(lhSession)) return MAPI_E_INVALID_SESSION;
  if (!lpszName) return MAPI_E_UNKNOWN_RECIPIENT;
  std::optional<std::string> address = vl::mail::NormalizeAddress(lpszName);
  if (!address) return MAPI_E_UNKNOWN_RECIPIENT;

  // One block: the record, then its display name, then its "SMTP:" address.
  std::string smtp = "SMTP:" + *address;
  std::size_t size = sizeof(MapiRecipDesc) + address->size() + 1 + smtp.size() + 1;
  auto* block = static_cast<char*>(MapiSessions::Instance().AllocateBuffer(size));
  if (!block) return MAPI_E_INSUFFICIENT_MEMORY;
  // The record sits at the very start of the block, so the pointer handed out is the one
  // FreeBuffer will look up.
  auto* recip = new (block) MapiRecipDesc;
  char* name = block + sizeof(MapiRecipDesc);
  std::memcpy(name, address->c_str(), address->size() + 1);
  char* addr = name + address->size() + 1;
  std::memcpy(addr, smtp.c_str(), smtp.size() + 1);
  recip->ulRecipClass = MAPI_TO;
  recip->lpszName = name;
  recip->lpszAddress = addr;
  *lppRecip = recip;
  return SUCCESS_SUCCESS;
}

ULONG MAPIFreeBuffer(void* pv) {
  if (!pv) return SUCCESS_SUCCESS;
  return MapiSessions::Instance().FreeBuffer(pv) ? SUCCESS_SUCCESS : MAPI_E_FAILURE;
}

}  // extern "C"
