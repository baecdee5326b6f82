/*
 * Builds OneNote page XML from a tab and sends it to OneNote through its COM interface.
 * SendPageToOneNote first settles the target, either the page whose id it was given or a new one
 * from NewPage, then gathers the HTML blocks, has OneNotePageXml wrap them and updates the page.
 * Whether a page was created also decides if settings and a title are written. Text enters the XML
 * through AttributeValue or CData, depending on where it stands.
 */
#include "output/SendToOneNote.h"

#include "host/CommandResult.h"
#include "host/TabContent.h"
#include "host/BrowserTable.h"
#include "host/PageContextTable.h"
#include "output/SendByEmail.h"
#include "settings/Messages.h"
#include "vl/onenote.h"

namespace {

// The id comes from a command URL: it must stay one attribute value whatever it holds.
std::wstring AttributeValue(const std::wstring& text) {
  // Each character is looked at once and the result is never rescanned, so the ampersand of an
  // entity just written is not escaped again.
  std::wstring out;
  out.reserve(text.size());
  for (wchar_t c : text) {
    switch (c) {
      case L'&':
        out += L"&amp;";
        break;
      case L'<':
        out += L"&lt;";
        break;
      case L'>':
        out += L"&gt;";
        break;
      case L'"':
        out += L"&quot;";
        break;
      case L'\'':
        out += L"&apos;";
        break;
      default:
        out += c;
    }
  }
  return out;
}

// A "]]>" inside the text would end the section early: it is split across two sections.
std::wstring CData(const std::wstring& text) {
  // The cut falls between "]]" and ">": for "a]]>b" the first section holds "a]]" and the second
  // ">b", so neither contains the end mark. Setting from to at + 2 is what leaves the ">" for the
  // next section.
  std::wstring out = L"<![CDATA[";
  std::size_t from = 0;
  for (std::size_t at; (at = text.find(L"]]>", from)) != std::wstring::npos; from = at + 2)
    out.append(text, from, at + 2 - from).append(L"]]><![CDATA[");
  out.append(text, from, std::wstring::npos);
  return out + L"]]>";
}

// One block per highlighted element; without any, the marked text or the page as mailed.
std::vector<std::wstring> Blocks(int browserIndex) {
  std::vector<std::wstring> blocks;
  ComPtr<IWebBrowser2> browser = BrowserTable::BrowserAt(browserIndex);
  if (!browser) return blocks;
  for (int index : PageContextTable::PagesOf(browser.get())) {
    ClipSubContext* page = PageContextTable::Slot(index);
    if (!page || !page->selection) continue;
    for (std::wstring& fragment : page->selection->CollectFragments(true)) blocks.push_back(std::move(fragment));
  }
  // Reached when no page gave a fragment, so for a tab with a browser the result has at least one
  // block.
  if (blocks.empty()) blocks.push_back(MailBody(browserIndex));
  return blocks;
}

// A new page in the unfiled-notes section; its id, or empty after showing why when that fails.
std::wstring NewPage(IApplication* notes) {
  BSTR path, section, page;
  if (FAILED(notes->GetSpecialLocation(slUnfiledNotesSection, &path))) return L"";
  // cftNone opens the section that is already there and creates nothing.
  if (FAILED(notes->OpenHierarchy(path, L"", &section, cftNone))) return L"";
  if (FAILED(notes->CreateNewPage(section, &page, npsBlankPageNoTitle)) || page.empty()) {
    ShowError(kOneNoteNewPageMessage);
    return L"";
  }
  return page;
}

}  // namespace

std::wstring OneNotePageXml(const std::wstring& pageId, bool newPage, const std::wstring& title,
                            const std::vector<std::wstring>& blocks) {
  std::wstring xml = L"<?xml version=\"1.0\"?>\n";
  xml +=
      L"<one:Page xmlns:one=\"" + std::wstring(kOneNote2007Namespace) + L"\" ID=\"" + AttributeValue(pageId) + L"\">\n";
  // An existing page keeps its own settings and title; only the new outlines are sent for it. A
  // new page is created without a title, so the title has to come from here.
  if (newPage) {
    xml +=
        L"<one:PageSettings RTL=\"false\" color=\"automatic\"><one:PageSize><one:Automatic/></one:PageSize>"
        L"<one:RuleLines visible=\"false\"/></one:PageSettings>\n";
    xml += L"<one:Title>\n<one:OE>\n<one:T>" + CData(title) + L"</one:T>\n</one:OE>\n</one:Title>\n";
  }
  for (const std::wstring& html : blocks)
    xml += L"<one:Outline>\n<one:OEChildren><one:HTMLBlock><one:Data>" +
           CData(L"<html><body>" + html + L"</p></body></html>") +
           L"</one:Data></one:HTMLBlock></one:OEChildren></one:Outline>\n";
  return xml + L"</one:Page>\n";
}

int SendPageToOneNote(int browserIndex, const std::wstring& pageId) {
  ComPtr<IApplication> notes;
  if (FAILED(CoCreateInstance(CLSID_OneNoteApplication2007, nullptr, CLSCTX_LOCAL_SERVER, IID_IApplication,
                              notes.put_void())) ||
      !notes) {
    ShowError(kOneNoteMissingMessage);
    return kNotHandled;
  }
  std::wstring target = pageId;
  std::wstring created;
  if (!pageId.empty()) {
    // The content is not used further: the call only proves that the page can still be read before
    // anything is built for it.
    BSTR content;
    if (FAILED(notes->GetPageContent(pageId, &content, piBasic))) {
      ShowError(kOneNoteGetPageMessage);
      return kNotHandled;
    }
  } else {
    created = NewPage(notes.get());
    if (created.empty()) return kNotHandled;
    target = created;
  }
  // Stays empty for an existing page, where OneNotePageXml writes no title.
  std::wstring title = created.empty() ? L"" : GetTabTitle(browserIndex);
  std::wstring xml = OneNotePageXml(target, !created.empty(), title, Blocks(browserIndex));
  // The zero stands in the place of the expected modification date, so OneNote does not compare it
  // with the page's own date.
  if (FAILED(notes->UpdatePageContent(xml, 0.0))) {
    ShowError(kOneNoteUpdateMessage);
    return kNotHandled;
  }
  notes->NavigateTo(created, L"", VARIANT_FALSE);
  return kHandled;
}
