// What a program hosting the add-on may ask of it beyond COM activation: the names it answers to, what
// it did to a tab's pages (for reports), its content finder, and the print choices the program can
// override. The add-on library exports one function, VelloraAddonApi, that returns this table; a host
// finds it with GetProcAddress on the library the button's registration names. Both sides are built
// from this header by the same compiler, so the table passes standard library types as they are.
#pragma once

#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "vl/com.h"
#include "vl/mshtml.h"
#include "vl/shdocvw.h"

namespace vellora {

// Raised whenever the table changes shape: a host refuses a library of another version.
inline constexpr int kAddonApiVersion = 2;
inline constexpr char kAddonApiEntry[] = "VelloraAddonApi";

// The class a host activates for the command-bar button; its registration names the library.
inline constexpr GUID kButtonClassId{0x7C3B29E5, 0x4A1D, 0x0001, {0x00, 0x02, 0x00, 0xAA, 0x00, 0x00, 0x00, 0x04}};

// One entry of a page's selection: a text range, or its elements in order.
struct SelectedItem {
  bool text = false;
  std::vector<ComPtr<IHTMLElement>> elements;
};

// Grab Links' background fetching, counted since the process started.
struct GrabLinksCount {
  int workers = 0;
  int fetched = 0;
  int asked = 0;
};

// The content finder's answer for a page: its title and main content (none when it found none).
struct ExtractResult {
  enum Status { Found = 0, NoParameters = 1, NoBody = 2 } status = Found;
  std::vector<std::wstring> parts;  // title, then the content when there is one
};

// Functions that take a browser must run on its tab's thread; the others on any thread.
struct AddonApi {
  int version;

  // The toolbar's routed names ("command-select-grab", "command-font-size/"), in table order.
  std::vector<std::wstring> (*routeNames)();
  // Whether a toolbar link "command-..." reaches a handler.
  bool (*routes)(const std::wstring& name);
  // The page styles of the installation, in file order.
  std::vector<std::wstring> (*pageStyleNames)();
  // One of the add-on's data folders ("ConfigData", "resources", "languages") as a Windows path.
  std::wstring (*dataFolder)(const std::wstring& name);

  // The selection of every page of the tab (its own page, then its frames).
  std::vector<SelectedItem> (*selectedItems)(IWebBrowser2* browser);
  // What the removing commands took from the tab's pages, one line each, as restore/N numbers them.
  std::vector<std::wstring> (*removals)(IWebBrowser2* browser);
  // Keeps the selectors of what Delete hid on the tab's own page for the url's host; how many the
  // host's file holds afterwards, -1 when there is no page or the file cannot be written.
  int (*rememberRemovals)(IWebBrowser2* browser, const std::wstring& url);
  // Hides what the host's kept selectors find; how many elements, the selectors finding nothing in skipped.
  int (*applyRemembered)(IWebBrowser2* browser, const std::wstring& url, std::vector<std::wstring>* skipped);
  // The host of an http(s) url as removals are kept for it ("" for others), and the file kept for it.
  std::wstring (*rememberedHost)(const std::wstring& url);
  std::wstring (*rememberedFile)(const std::wstring& host);
  GrabLinksCount (*grabLinksProgress)();

  // -1 for a name other than "inline", "notes" and "off"; else the choice to override with.
  int (*linkAddressesByName)(const std::string& name);
  // For this process in place of the Print setting; -1: the setting again.
  void (*overrideLinkAddresses)(int choice);
  // The Print setting "header and footer".
  bool (*printHeaderFooter)();

  // The finder on page markup as Grab Links parses a fetched page, with the parameters file given
  // ("" for the installation's grab.xml); links are made absolute against url.
  ExtractResult (*extract)(const std::wstring& parameters, const std::wstring& url, const std::wstring& html,
                           bool markup);
  // How the finder chose, the best `top` candidates listed (status and the text in parts[0]).
  ExtractResult (*explain)(const std::wstring& parameters, const std::wstring& html, std::size_t top);

  // Paper (width, height) and margin in CSS pixels for this process's printouts, in place of the Print
  // settings; each left out: the setting's.
  void (*overridePrintPage)(std::optional<std::pair<double, double>> paper, std::optional<double> margin);
};

using AddonApiEntry = const AddonApi* (*)();

}  // namespace vellora
