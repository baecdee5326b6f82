// A mail handed to the user's mail program through Simple MAPI, loaded at run time so that the
// add-on works (without mail) where no mail library is installed. Strings are in the ANSI code page.
#pragma once

#include <string>
#include <utility>
#include <vector>

#include "vl/mapi.h"
#include "vl/winsystem.h"

class CMailMsg {
 public:
  // SendWithDialog results.
  static constexpr int kSent = 1;
  static constexpr int kFailed = 0;
  static constexpr int kCancelled = -1;

  CMailMsg() = default;
  virtual ~CMailMsg();
  CMailMsg(const CMailMsg&) = delete;
  CMailMsg& operator=(const CMailMsg&) = delete;

  // Each is kept only when the mail library is ready (loaded on first use).
  void AddSender(const std::string& address, const std::string& name);
  void AddRecipient(const std::string& address, const std::string& name);
  void AttachFile(const std::string& path, const std::string& name);
  void SetSubjectText(const std::string& text) { subject_ = text; }

  // Opens the mail program's compose window with the message; blocks until it closes.
  int SendWithDialog();

  bool ready() const { return ready_; }

 private:
  using Pair = std::pair<std::string, std::string>;  // address or path, display name

  bool MakeReady();
  MapiRecipDesc Recipient(LHANDLE session, const Pair& entry, ULONG recipClass, std::vector<lpMapiRecipDesc>* resolved);

  std::vector<Pair> from_;
  std::vector<Pair> to_;
  std::vector<Pair> cc_;
  std::vector<Pair> bcc_;
  std::vector<Pair> attachments_;
  std::string subject_;
  std::string message_;

  MapiLogonProc logon_ = nullptr;
  MapiSendMailProc sendMail_ = nullptr;
  MapiLogoffProc logoff_ = nullptr;
  MapiResolveNameProc resolveName_ = nullptr;
  MapiFreeBufferProc freeBuffer_ = nullptr;
  HMODULE library_ = nullptr;
  bool tried_ = false;
  bool ready_ = false;
};
