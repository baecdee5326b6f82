/*
 * Saves up to three files under one base name in the Test folder: the serialized page as .html,
 * the raw page as .htm and the marked text with its address, name and title as .txt.
 * SaveTestSnapshot first turns away a page with highlights or without marked text, showing a
 * message. Both markup files pass through RewriteContentType, because they are written as UTF-8
 * whatever charset the page declared.
 */
#include "output/TestSnapshot.h"

#include <cstdio>

#include "host/CommandResult.h"
#include "commands/EntryHandlers.h"
#include "document/Serialization.h"
#include "host/TabContent.h"
#include "host/BrowserTable.h"
#include "host/PageContextTable.h"
#include "settings/DataFolder.h"
#include "settings/FileUtil.h"
#include "settings/Messages.h"
#include "vl/regex.h"
#include "vl/text.h"

namespace {

void WriteText(const std::wstring& path, const std::string& bytes) {
  // A missing Test folder means the user does not collect snapshots: skipped without a word.
  WriteFileBytes(path, bytes.data(), bytes.size());
}

// The raw markup of the tab's first page, with nothing of the add-on's tracking in it.
std::wstring RawPage(int browserIndex) {
  ComPtr<IWebBrowser2> browser = BrowserTable::BrowserAt(browserIndex);
  if (!browser) return L"";
  std::vector<int> pages = PageContextTable::PagesOf(browser.get());
  if (pages.empty()) return L"";
  ClipSubContext* page = PageContextTable::Slot(pages.front());
  if (!page || !page->selection || !page->selection->document()) return L"";
  // Has to come before the markup is read, or the tracking would be part of the raw page.
  page->selection->ForgetTracking();
  ComPtr<IHTMLElement> root;
  if (auto document = ComPtr<IHTMLDocument2>(page->selection->document()).As<IHTMLDocument3>())
    document->get_documentElement(root.put());
  return root ? GetOuterHTML(root.get()) : L"";
}

}  // namespace

std::wstring SnapshotBaseName() {
  GUID id;
  if (FAILED(CoCreateGuid(&id))) return L"";
  char text[64];
  std::snprintf(text, sizeof text, "A%07X-%04X-%04X-%02X%02X-%02X%02X%02X%02X%02X%02X", id.Data1, id.Data2, id.Data3,
                id.Data4[0], id.Data4[1], id.Data4[2], id.Data4[3], id.Data4[4], id.Data4[5], id.Data4[6], id.Data4[7]);
  // Only the first eight characters are kept, the letter A and seven hex digits: Data1 of 1234ABCD
  // gives "A1234ABC", and 0012ABCD is padded to "A012ABCD".
  return vl::FromUtf8(std::string(text, 8));
}

std::string RewriteContentType(const std::string& markup) {
  // The charset is taken up to the next double quote, so "text/html; charset=gb2312" becomes
  // "text/html; charset=utf-8" and the closing quote stays.
  static const vl::Regex contentType(R"(text/html\s*;\s*charset\b\s*=\s*(?<charset>[^"]*))", vl::Regex::kCaseless);
  return contentType.ReplaceAll(markup, "text/html; charset=utf-8");
}

int SaveTestSnapshot(int browserIndex) {
  if (!BrowserTable::BrowserAt(browserIndex)) return kNotHandled;
  if (HasSelection(browserIndex)) {
    ShowError(kSnapshotHighlightedMessage);
    return kHandled;
  }
  std::wstring marked = GetTabSelectionText(browserIndex);
  if (marked.empty()) {
    ShowError(kSnapshotNoTextMessage);
    return kHandled;
  }
  std::wstring url = GetTabUrl(browserIndex);
  std::wstring title = GetTabTitle(browserIndex);
  std::wstring base = DataFolder(L"UserData") + L"\\Test\\" + SnapshotBaseName();
  std::wstring name = FileNameOfPath(base);

  std::wstring serialized = GetTabMarkup(browserIndex, 0xFFFF, 255, 255);
  if (!serialized.empty()) WriteText(base + L".html", RewriteContentType(vl::ToUtf8(serialized)));
  std::wstring raw = RawPage(browserIndex);
  if (!raw.empty()) WriteText(base + L".htm", RewriteContentType(vl::ToUtf8(raw)));
  // The "=====" line parts the three header lines from the marked text, which may itself have many
  // lines.
  WriteText(base + L".txt", vl::ToUtf8(url + L"\r\n" + name + L"\r\n" + title + L"\r\n=====\r\n" + marked));
  return kHandled;
}
