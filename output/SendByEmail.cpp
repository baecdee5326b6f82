/*
 * Writes the marked text or the page of a tab to an HTML file in the temp folder and hands that
 * file to the mail library, which shows its send dialog. SendPageByEmail runs the steps: it takes
 * title and body while the grabbed page is in place, undoes the grab, then writes, sends and
 * deletes the file. Titles and paths reach the library in the system code page, while the document
 * itself is UTF-8.
 */
#include "output/SendByEmail.h"

#include "host/CommandResult.h"
#include "commands/EntryHandlers.h"
#include "document/Serialization.h"
#include "host/TabContent.h"
#include "host/BrowserTable.h"
#include "host/PageContextTable.h"
#include "output/CMailMsg.h"
#include "settings/FileUtil.h"
#include "settings/Messages.h"
#include "settings/Settings.h"
#include "vl/text.h"
#include "vl/winfiles.h"

namespace {

std::string Ansi(const std::wstring& text) {
  std::string out;
  vl::WideToCodePageLenient(GetACP(), text, &out);
  return out;
}

// The path from Windows ends in a backslash, so a file name can be appended directly. A length of
// MAX_PATH or more means the buffer was too small, and it counts as a failure like zero.
std::wstring TempFolder() {
  wchar_t buffer[MAX_PATH] = {};
  DWORD length = GetTempPathW(MAX_PATH, buffer);
  if (length == 0 || length >= MAX_PATH) return L"";
  return std::wstring(buffer, length);
}

bool HasMarkedText(int browserIndex) {
  ComPtr<IWebBrowser2> browser = BrowserTable::BrowserAt(browserIndex);
  if (!browser) return false;
  for (int index : PageContextTable::PagesOf(browser.get())) {
    ClipSubContext* page = PageContextTable::Slot(index);
    if (page && page->selection && !page->selection->SelectedText().empty()) return true;
  }
  return false;
}

// The title as the mail library will see it: characters the code page lacks become "?".
std::wstring AnsiRoundTrip(const std::wstring& text) {
  std::wstring back;
  vl::CodePageToWideLenient(GetACP(), Ansi(text), &back);
  return back;
}

int Send(const std::wstring& title, const std::wstring& path) {
  std::wstring from = Setting(settings::MailFrom, registry_value::kNoSaveOnExit).value();
  std::wstring to = Setting(settings::MailTo, registry_value::kNoSaveOnExit).value();
  CMailMsg mail;
  // Addresses that are not set are left out, so the message is never given an empty sender or
  // recipient.
  if (!from.empty()) mail.AddSender(Ansi(from), "");
  if (!to.empty()) mail.AddRecipient(Ansi(to), "");
  if (!title.empty()) mail.SetSubjectText(Ansi(title + L".html"));
  mail.AttachFile(Ansi(path), Ansi(title));
  return mail.SendWithDialog();
}

}  // namespace

std::wstring MailFileName(const std::wstring& title) {
  std::wstring name = title;
  for (wchar_t& c : name)
    if (std::wstring_view(L"<>:\"/\\|?*").find(c) != std::wstring_view::npos) c = L' ';
  constexpr std::wstring_view trimmed = L" .\r\n";
  std::size_t first = name.find_first_not_of(trimmed);
  if (first == std::wstring::npos) return L"";
  return name.substr(first, name.find_last_not_of(trimmed) - first + 1);
}

std::wstring MailBody(int browserIndex) {
  std::wstring body = HasMarkedText(browserIndex) ? GetTabSelectionMarkup(browserIndex)
                                                  : GetTabClipMarkup(browserIndex, 0xFFFF, 255, 255);
  return NormalizeNewlines(body);
}

std::string MailDocument(const std::wstring& body) {
  // The declared charset has to match the encoding of the bytes that follow, which is UTF-8.
  return "<html><head><meta http-equiv=\"Content-Type\" content=\"text/html; charset=UTF-8\"/></head><body>" +
         vl::ToUtf8(body) + "</body></html>";
}

int SendPageByEmail(int browserIndex) {
  if (!BrowserTable::BrowserAt(browserIndex)) return kNotHandled;
  std::wstring temp = TempFolder();
  if (temp.empty()) return kNotHandled;

  // A selection is mailed as the readable page built from it; the page is given back afterwards.
  bool grabbed = HasSelection(browserIndex);
  if (grabbed) GrabHandler(browserIndex);
  // Title and body have to be read before UndoHandler, while the page built from the selection is
  // still shown.
  std::wstring title = GetTabTitle(browserIndex);
  std::string document = MailDocument(MailBody(browserIndex));
  if (grabbed) UndoHandler(browserIndex);

  // The library gets the path in the code page, so the file is named as the library will spell it.
  std::wstring path = temp + MailFileName(AnsiRoundTrip(title)) + L".html";
  WriteFileBytes(path, document.data(), document.size());
  // The file must exist until the dialog call returns, as the message attaches it by path; it is
  // deleted only when the result is kSent.
  if (Send(title, path) == CMailMsg::kSent) {
    DeleteFileW(path.c_str());
    return kHandled;
  }
  ShowError(kSendEmailFailedMessage);
  return kNotHandled;
}
