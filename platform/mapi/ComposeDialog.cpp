// The compose dialog as the user sees it: the message's fields, and Send or Cancel. The UI driver
// plays the user; without an answer the dialog is cancelled, like every dialog nobody answers.
#include "ComposeDialog.h"

#include "vl/text.h"
#include "vl/uidriver.h"

namespace vl::mail {
namespace {

constexpr const wchar_t* kTitle = L"Send Mail";

// The separator is added only once there is text before it: "a" and "b" give "a; b", an empty list
// gives an empty string, and an empty first item leaves no separator behind.
std::wstring Join(const std::vector<std::string>& items) {
  std::wstring out;
  for (const std::string& s : items) {
    if (!out.empty()) out += L"; ";
    out += FromUtf8(s);
  }
  return out;
}

std::wstring Addresses(const std::vector<Mailbox>& boxes) {
  std::vector<std::string> items;
  for (const Mailbox& b : boxes) items.push_back(b.address);
  return Join(items);
}

ControlSnapshot Control(int id, const wchar_t* className, std::wstring text) {
  ControlSnapshot c;
  c.id = id;
  c.className = className;
  c.text = std::move(text);
  return c;
}

}  // namespace

// Describes the dialog as a transcript entry, lets an answer pick the button, and records the
// entry whether the user sends or cancels. The parent window is not used.
bool ConfirmCompose(const MimeMessage& message, ULONG_PTR) {
  std::vector<std::string> names;
  for (const Attachment& a : message.attachments) names.push_back(a.fileName);
  TranscriptEntry entry;
  entry.kind = TranscriptEntry::Kind::Dialog;
  entry.title = kTitle;
  entry.controls = {Control(kComposeFrom, L"Static", FromUtf8(message.from.address)),
                    Control(kComposeTo, L"Static", Addresses(message.to)),
                    Control(kComposeCc, L"Static", Addresses(message.cc)),
                    Control(kComposeBcc, L"Static", Addresses(message.bcc)),
                    Control(kComposeSubject, L"Static", FromUtf8(message.subject)),
                    Control(kComposeAttachments, L"Static", Join(names)),
                    Control(kComposeSend, L"Button", L"Send"),
                    Control(kComposeCancel, L"Button", L"Cancel")};
  // The fields cannot be edited, so the closing state equals the opening one.
  entry.final = entry.controls;

  UiDriver& driver = UiDriver::Instance();
  int button = kComposeCancel;
  // AskPerson is tried only when TakeAnswer yields nothing. If both yield nothing, the button
  // stays at Cancel.
  std::optional<UiAnswer> answer = driver.TakeAnswer(UiAnswer::Kind::Dialog, &entry.note);
  if (!answer) answer = driver.AskPerson(UiAnswer::Kind::Dialog, entry);
  if (answer) {
    entry.scripted = true;
    // The answer's id is only the starting choice. The first press of Send or Cancel among its
    // actions replaces it, so id 2 with a press of 1 sends.
    button = answer->id;
    for (const DialogAction& a : answer->actions) {
      if (a.kind == DialogAction::Kind::Press && (a.control == kComposeSend || a.control == kComposeCancel)) {
        button = a.control;
        entry.actions.push_back(L"press " + std::to_wstring(a.control));
        break;
      }
      // Other actions only leave this note; the loop goes on, and a later press still counts.
      entry.note = L"the message's fields are fixed here; only Send (1) or Cancel (2) can be pressed";
    }
  }
  // An id such as 1001 counts as Cancel, so the recorded result is 1 or 2.
  if (button != kComposeSend) button = kComposeCancel;
  entry.result = button;
  driver.Record(std::move(entry));
  return button == kComposeSend;
}

}  // namespace vl::mail
