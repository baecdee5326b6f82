// Commands driven over real documents: a page parsed from markup, commands given the page and a
// selection as the page context would, and the page's markup to compare before and after.
#pragma once

#include <gtest/gtest.h>

#include <initializer_list>
#include <memory>
#include <string>
#include <vector>

#include "commands/ICommand.h"
#include "document/ElementUtils.h"
#include "vl/html.h"
#include "vl/text.h"

namespace cmdtest {

inline ComPtr<IHTMLStyleSheet> SheetAt(IHTMLDocument2* doc, LONG index) {
  ComPtr<IHTMLStyleSheetsCollection> sheets;
  doc->get_styleSheets(sheets.put());
  VARIANT at = VARIANT::FromInt(index), item;
  if (!sheets || FAILED(sheets->item(&at, &item)) || item.vt != VT_DISPATCH) return nullptr;
  return ComPtr<IDispatch>(item.pdispVal).As<IHTMLStyleSheet>();
}

inline std::vector<bool> SheetStates(IHTMLDocument2* doc) {
  std::vector<bool> states;
  ComPtr<IHTMLStyleSheetsCollection> sheets;
  doc->get_styleSheets(sheets.put());
  LONG n = 0;
  if (sheets) sheets->get_length(&n);
  for (LONG i = 0; i < n; ++i) {
    VARIANT_BOOL d = VARIANT_FALSE;
    if (auto sheet = SheetAt(doc, i)) sheet->get_disabled(&d);
    states.push_back(d != VARIANT_FALSE);
  }
  return states;
}

inline ComPtr<IHTMLDocument2> ParsePage(const std::string& html, const wchar_t* url = L"http://example.test/page") {
  CoInitialize(nullptr);
  ComPtr<IHTMLDocument2> doc;
  EXPECT_EQ(vl::CreateHtmlDocument(html, url, "", doc.put()), S_OK);
  return doc;
}

inline ComPtr<IHTMLElement> Get(IHTMLDocument2* doc, const wchar_t* id) {
  ComPtr<IHTMLElement> e;
  if (auto doc3 = ComPtr<IHTMLDocument2>(doc).As<IHTMLDocument3>()) doc3->getElementById(id, e.put());
  return e;
}

// The whole page as markup: what must come back exactly after undo.
inline std::wstring PageMarkup(IHTMLDocument2* doc) {
  ComPtr<IHTMLElement> root;
  if (auto doc3 = ComPtr<IHTMLDocument2>(doc).As<IHTMLDocument3>()) doc3->get_documentElement(root.put());
  std::wstring markup;
  if (root) root->get_outerHTML(&markup);
  return markup;
}

// The same with each inline style's closing semicolon dropped: writing a style property makes the
// browser write the style attribute out again in its own form.
inline std::wstring StyleNormalized(std::wstring markup) {
  for (std::size_t at = markup.find(L";\""); at != std::wstring::npos; at = markup.find(L";\"", at))
    markup.erase(at, 1);
  return markup;
}

inline std::wstring Outer(IHTMLElement* e) {
  std::wstring markup;
  if (e) e->get_outerHTML(&markup);
  return markup;
}

inline std::wstring Inline(IHTMLElement* e, const wchar_t* name) { return GetProperty(e, name, kPropertyInlineOnly); }

// The command, owned, with the page and the selected elements (document order) in its context.
template <class C>
std::unique_ptr<C> Prepare(std::unique_ptr<C> command, IHTMLDocument2* doc,
                           std::initializer_list<const wchar_t*> ids = {}) {
  command->context.document = doc;
  for (const wchar_t* id : ids) command->context.elements.push_back(Get(doc, id));
  return command;
}

inline std::string U8(const std::wstring& s) { return vl::ToUtf8(s); }

}  // namespace cmdtest
