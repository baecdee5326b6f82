/*
 * Collects the parts of a mail and passes them to Simple MAPI in one call that shows the compose
 * window. The library is loaded by the first call that needs it, and its entry points stay valid
 * until the destructor frees it. SendWithDialog logs on, builds descriptors that point into this
 * object's strings, sends, logs off and then frees what the library allocated.
 */
#include "output/CMailMsg.h"

namespace {

template <class Proc>
Proc Entry(HMODULE library, const char* name) {
  return reinterpret_cast<Proc>(GetProcAddress(library, name));
}

// The library takes mutable strings; it never writes through them.
LPSTR Text(const std::string& s) { return const_cast<LPSTR>(s.c_str()); }

}  // namespace

CMailMsg::~CMailMsg() {
  if (library_) FreeLibrary(library_);
}

bool CMailMsg::MakeReady() {
  // One attempt per object: after a failed load, later calls return false at once instead of
  // searching for the library again.
  if (tried_) return ready_;
  tried_ = true;
  library_ = LoadLibraryW(L"mapi32.dll");
  if (!library_) return false;
  logon_ = Entry<MapiLogonProc>(library_, "MAPILogon");
  sendMail_ = Entry<MapiSendMailProc>(library_, "MAPISendMail");
  logoff_ = Entry<MapiLogoffProc>(library_, "MAPILogoff");
  resolveName_ = Entry<MapiResolveNameProc>(library_, "MAPIResolveName");
  freeBuffer_ = Entry<MapiFreeBufferProc>(library_, "MAPIFreeBuffer");
  // Name resolving and buffer freeing are optional; without MAPIResolveName, addresses are passed
  // on as they were given.
  ready_ = logon_ && sendMail_ && logoff_;
  return ready_;
}

void CMailMsg::AddSender(const std::string& address, const std::string& name) {
  if (MakeReady()) from_.emplace_back(address, name);
}

void CMailMsg::AddRecipient(const std::string& address, const std::string& name) {
  if (MakeReady()) to_.emplace_back(address, name);
}

void CMailMsg::AttachFile(const std::string& path, const std::string& name) {
  if (MakeReady()) attachments_.emplace_back(path, name);
}

// The library's resolved form when it knows the address, else the address as given.
MapiRecipDesc CMailMsg::Recipient(LHANDLE session, const Pair& entry, ULONG recipClass,
                                  std::vector<lpMapiRecipDesc>* resolved) {
  // The copied record still points to strings inside the library's buffer, so the buffer goes on
  // the resolved list and must stay allocated until the send has returned. The class is
  // overwritten because the caller decides between originator, To, Cc and Bcc.
  lpMapiRecipDesc found = nullptr;
  if (resolveName_ && resolveName_(session, 0, Text(entry.first), 0, 0, &found) == SUCCESS_SUCCESS && found) {
    resolved->push_back(found);
    MapiRecipDesc record = *found;
    record.ulRecipClass = recipClass;
    return record;
  }
  MapiRecipDesc record;
  record.ulRecipClass = recipClass;
  record.lpszName = recipClass == MAPI_ORIG ? Text(entry.second) : nullptr;
  record.lpszAddress = Text(entry.first);
  return record;
}

int CMailMsg::SendWithDialog() {
  if (!MakeReady()) return kFailed;
  LHANDLE session = 0;
  if (logon_(0, nullptr, nullptr, MAPI_LOGON_UI | MAPI_NEW_SESSION, 0, &session) != SUCCESS_SUCCESS) return kFailed;

  // These locals must outlive the send call, since the message holds bare pointers to them.
  std::vector<lpMapiRecipDesc> resolved;
  MapiRecipDesc originator;
  bool hasOriginator = !from_.empty();
  if (hasOriginator) originator = Recipient(session, from_.front(), MAPI_ORIG, &resolved);
  std::vector<MapiRecipDesc> recipients;
  if (!to_.empty()) recipients.push_back(Recipient(session, to_.front(), MAPI_TO, &resolved));
  for (const Pair& entry : cc_) recipients.push_back(Recipient(session, entry, MAPI_CC, &resolved));
  for (const Pair& entry : bcc_) recipients.push_back(Recipient(session, entry, MAPI_BCC, &resolved));

  std::vector<MapiFileDesc> files;
  for (const Pair& attachment : attachments_) {
    MapiFileDesc file;
    file.lpszPathName = Text(attachment.first);
    file.lpszFileName = attachment.second.empty() ? nullptr : Text(attachment.second);
    files.push_back(file);
  }

  MapiMessage message;
  message.lpszSubject = Text(subject_);
  message.lpszNoteText = Text(message_);
  message.lpOriginator = hasOriginator ? &originator : nullptr;
  message.nRecipCount = static_cast<ULONG>(recipients.size());
  // The address is taken only after the vector is filled; a later push_back could move the records
  // and leave this pointer dangling.
  message.lpRecips = recipients.empty() ? nullptr : recipients.data();
  message.nFileCount = static_cast<ULONG>(files.size());
  message.lpFiles = files.empty() ? nullptr : files.data();

  // The dialog flag lets the user edit or abandon the mail, which is why an abort is told apart
  // from a failure below.
  ULONG sent = sendMail_(session, 0, &message, MAPI_DIALOG, 0);
  logoff_(session, 0, 0, 0);
  for (lpMapiRecipDesc record : resolved)
    if (freeBuffer_) freeBuffer_(record);

  if (sent == SUCCESS_SUCCESS) return kSent;
  return sent == MAPI_USER_ABORT ? kCancelled : kFailed;
}
