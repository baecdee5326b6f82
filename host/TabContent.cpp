/*
 * Reads values out of the pages open in one browser tab. PagesOfTab turns a browser index into a
 * list of documents with their selections, and the exported functions differ in what they read
 * from it. Single values go through FirstNonEmpty, which stops at the first page that has one;
 * text selections go through JoinedSelection, which visits every page. An unknown index gives an
 * empty list and so an empty string.
 */
#include "host/TabContent.h"

#include <functional>
#include <vector>

#include "document/Serialization.h"
#include "host/BrowserTable.h"
#include "host/PageContextTable.h"
#include "selection/ClipSelection.h"
#include "vl/text.h"

namespace {

// The tab's pages in page-context order, each with the selection made for it.
struct TabPage {
  SelectionRef selection;
  ComPtr<IHTMLDocument2> document;
};

// The list is complete before a caller reads from a page, so reading works on the references held
// here and not on the table's slots. Slots without a selection or a document are left out, so both
// members can be used without a test.
std::vector<TabPage> PagesOfTab(int browserIndex) {
  std::vector<TabPage> pages;
  ComPtr<IWebBrowser2> browser = BrowserTable::BrowserAt(browserIndex);
  if (!browser) return pages;
  for (int index : PageContextTable::PagesOf(browser.get())) {
    ClipSubContext* page = PageContextTable::Slot(index);
    if (!page || !page->selection || !page->selection->document()) continue;
    pages.push_back({SelectionRef(page->selection), ComPtr<IHTMLDocument2>(page->selection->document())});
  }
  return pages;
}

// With pages that read as "", "B" and "C" the result is "B", and the third page is not read at
// all.
std::wstring FirstNonEmpty(int browserIndex, const std::function<std::wstring(TabPage&)>& read) {
  for (TabPage& page : PagesOfTab(browserIndex))
    if (std::wstring value = read(page); !value.empty()) return value;
  return L"";
}

ComPtr<IHTMLElement> DocumentElement(IHTMLDocument2* document) {
  ComPtr<IHTMLElement> root;
  if (auto d3 = ComPtr<IHTMLDocument2>(document).As<IHTMLDocument3>()) d3->get_documentElement(root.put());
  return root;
}

std::wstring PageMarkup(TabPage& page, LONG urlFlags, LONG tagFlags, LONG cleanFlags, int mode) {
  // The element under the pointer and a rectangle being drawn are not content.
  page.selection->ForgetTracking();
  BSTR url;
  page.document->get_URL(&url);
  return SerializeMarkup(url, GetOuterHTML(DocumentElement(page.document.get()).get()), urlFlags, tagFlags, cleanFlags,
                         mode);
}

// A selection of type "None" or "Control" gives null here: only a text selection has a range that
// can be read as IHTMLTxtRange.
ComPtr<IHTMLTxtRange> TextSelection(IHTMLDocument2* document) {
  ComPtr<IHTMLSelectionObject> selection;
  BSTR type;
  if (FAILED(document->get_selection(selection.put())) || !selection || FAILED(selection->get_type(&type)) ||
      vl::ToLowerAscii(type) != L"text")
    return nullptr;
  ComPtr<IDispatch> range;
  selection->createRange(range.put());
  return range.As<IHTMLTxtRange>();
}

// The member pointer chooses between markup and plain text, so both exports walk the pages alike.
// Parts are joined without a separator: "ab" and "cd" become "abcd".
std::wstring JoinedSelection(int browserIndex, HRESULT (IHTMLTxtRange::*read)(BSTR*)) {
  std::wstring out;
  for (TabPage& page : PagesOfTab(browserIndex)) {
    BSTR part;
    if (ComPtr<IHTMLTxtRange> range = TextSelection(page.document.get())) ((*range).*read)(&part);
    out += part;
  }
  return out;
}

}  // namespace

std::wstring GetTabUrl(int browserIndex) {
  return FirstNonEmpty(browserIndex, [](TabPage& page) {
    BSTR url;
    page.document->get_URL(&url);
    return url;
  });
}

std::wstring GetTabTitle(int browserIndex) {
  return FirstNonEmpty(browserIndex, [](TabPage& page) {
    BSTR title;
    page.document->get_title(&title);
    return title;
  });
}

std::wstring GetTabMarkup(int browserIndex, LONG urlFlags, LONG tagFlags, LONG cleanFlags) {
  return FirstNonEmpty(browserIndex, [&](TabPage& page) {
    return PageMarkup(page, urlFlags, tagFlags, cleanFlags, kSerializeDocument);
  });
}

std::wstring GetTabClipMarkup(int browserIndex, LONG urlFlags, LONG tagFlags, LONG cleanFlags) {
  // Differs from GetTabMarkup only in the serialization mode.
  return FirstNonEmpty(
      browserIndex, [&](TabPage& page) { return PageMarkup(page, urlFlags, tagFlags, cleanFlags, kSerializeClipped); });
}

std::wstring GetTabText(int browserIndex) {
  return FirstNonEmpty(browserIndex, [](TabPage& page) {
    ComPtr<IHTMLElement> body;
    page.document->get_body(body.put());
    return GetInnerText(body.get());
  });
}

std::wstring GetTabSelectionMarkup(int browserIndex) {
  return JoinedSelection(browserIndex, &IHTMLTxtRange::get_htmlText);
}

std::wstring GetTabSelectionText(int browserIndex) { return JoinedSelection(browserIndex, &IHTMLTxtRange::get_text); }
