#include "ComposeDialog.h"

#include <mutex>

#include "vl/mapi.h"
#include "vl/text.h"

namespace vl {
namespace {

std::mutex& HandlerMutex() {
  static std::mutex m;
  return m;
}

MailComposeHandler& Handler() {
  static MailComposeHandler* handler = new MailComposeHandler;
  return *handler;
}

std::vector<std::wstring> Addresses(const std::vector<mail::Mailbox>& boxes) {
  std::vector<std::wstring> out;
  for (const auto& b : boxes) out.push_back(FromUtf8(b.address));
  return out;
}

}  // namespace

void SetMailComposeHandler(MailComposeHandler handler) {
  std::lock_guard lock(HandlerMutex());
  Handler() = std::move(handler);
}

namespace mail {

bool ConfirmCompose(const MimeMessage& message, ULONG_PTR parentWindow) {
  MailComposeHandler handler;
  {
    std::lock_guard lock(HandlerMutex());
    handler = Handler();
  }
  if (!handler) return false;
  MailComposeRequest request;
  request.from = FromUtf8(message.from.address);
  request.to = Addresses(message.to);
  request.cc = Addresses(message.cc);
  request.bcc = Addresses(message.bcc);
  request.subject = FromUtf8(message.subject);
  for (const auto& a : message.attachments) request.attachments.push_back(FromUtf8(a.fileName));
  request.parentWindow = parentWindow;
  return handler(request);
}

}  // namespace mail
}  // namespace vl
