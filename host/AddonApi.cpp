// The table a hosting program reads through the library's one extra export (api/AddonApi.h): each
// entry hands a question to the part of the add-on that knows the answer.
#include "api/AddonApi.h"

#include "commands/GrabLinksThread.h"
#include "commands/PageStyles.h"
#include "commands/RememberedRemovals.h"
#include "commands/RemovalLog.h"
#include "document/Serialization.h"
#include "extraction/ExtractionParameters.h"
#include "extraction/HtmlExtractor.h"
#include "extraction/TextScoreReport.h"
#include "host/PageContextTable.h"
#include "host/ProductIds.h"
#include "output/PrintCopy.h"
#include "selection/ClipSelection.h"
#include "settings/DataFolder.h"
#include "settings/Settings.h"
#include "toolbar/CommandRouter.h"

namespace {

// A mismatch between the two ids stops the build instead of leaving the host with a class it
// cannot find.
static_assert(vellora::CLSID_IEButton == vellora::kButtonClassId, "the host finds the button by this class");

// The page contexts of a tab, its own page first.
template <typename Fn>
void ForEachPage(IWebBrowser2* browser, Fn&& fn) {
  // A slot without a context is passed over, so fn can take its page by reference without a check.
  for (int slot : PageContextTable::PagesOf(browser))
    if (ClipSubContext* page = PageContextTable::Slot(slot)) fn(*page);
}

// Relies on PagesOf listing the tab's own page first. Null when the tab has no pages or that slot
// is empty, so callers must check.
ClipSubContext* TopPage(IWebBrowser2* browser) {
  auto pages = PageContextTable::PagesOf(browser);
  return pages.empty() ? nullptr : PageContextTable::Slot(pages.front());
}

// The items of all the tab's pages go into one list, page after page, with no mark of where one
// page ends. An item's kind is reduced to whether it is a text range.
std::vector<vellora::SelectedItem> SelectedItems(IWebBrowser2* browser) {
  std::vector<vellora::SelectedItem> items;
  ForEachPage(browser, [&](ClipSubContext& page) {
    if (!page.selection) return;
    for (const ClipItem& item : page.selection->Items()) items.push_back({item.kind == ItemTextRange, item.elements});
  });
  return items;
}

std::vector<std::wstring> Removals(IWebBrowser2* browser) {
  std::vector<std::wstring> lines;
  ForEachPage(browser, [&](ClipSubContext& page) {
    for (const Removal& r : page.removals)
      if (removal_log::Listed(r)) lines.push_back(removal_log::Describe(r));
  });
  return lines;
}

// -1 means the tab has no page to work on; otherwise the result is what Remember returned.
int RememberRemovals(IWebBrowser2* browser, const std::wstring& url) {
  ClipSubContext* page = TopPage(browser);
  return page ? remembered::Remember(*page, url) : -1;
}

// Without a page the result is 0, not -1 as in RememberRemovals, and skipped is left as it was.
int ApplyRemembered(IWebBrowser2* browser, const std::wstring& url, std::vector<std::wstring>* skipped) {
  ClipSubContext* page = TopPage(browser);
  return page ? remembered::Apply(*page, url, skipped) : 0;
}

// The numbers are copied from a single Progress call rather than asked for one by one.
vellora::GrabLinksCount GrabLinksProgressNow() {
  const GrabLinksProgress p = GrabLinksThread::Progress();
  return {p.workers, p.fetched, p.asked};
}

// The number can be handed on to OverrideLinks, but check for -1 first: there a negative number
// means no override, not an unknown name.
int LinkAddressesChoice(const std::string& name) {
  const auto choice = LinkAddressesByName(name);
  return choice ? static_cast<int>(*choice) : -1;
}

// A number of 0 or more is cast as it stands, so it has to be one that LinkAddressesChoice gave.
void OverrideLinks(int choice) {
  OverrideLinkAddresses(choice < 0 ? std::nullopt : std::optional(static_cast<LinkAddresses>(choice)));
}

bool PrintHeaderFooter() { return Setting(settings::PrintHeaderFooter, registry_value::kNoSaveOnExit) != 0; }

bool LoadParameters(const std::wstring& path, ExtractionParameters* parameters) {
  CoInitialize(nullptr);  // the XML parser needs an apartment on the calling thread; a second call is harmless
  return parameters->Load(path) == 0;
}

// The file is loaded into a local object, so the process-wide parameters stay as they are. NoBody
// stands for a page that could not be parsed or has no body; a page without main content still
// counts as Found, with the title as its only string.
vellora::ExtractResult Extract(const std::wstring& path, const std::wstring& url, const std::wstring& html,
                               bool markup) {
  ExtractionParameters parameters;
  if (!LoadParameters(path, &parameters)) return {vellora::ExtractResult::NoParameters, {}};
  std::vector<std::wstring> found = ExtractFromHtml(parameters, url, html, markup);
  if (found.empty()) return {vellora::ExtractResult::NoBody, {}};
  return {vellora::ExtractResult::Found, std::move(found)};
}

vellora::ExtractResult Explain(const std::wstring& path, const std::wstring& html, std::size_t top) {
  ExtractionParameters parameters;
  if (!LoadParameters(path, &parameters)) return {vellora::ExtractResult::NoParameters, {}};
  // There is no ComScope here: the parser relies on the COM set-up done in LoadParameters, so the
  // parameters must be loaded first.
  ComPtr<IHTMLDocument2> document = ParseDetached(html);
  ComPtr<IHTMLElement> body;
  if (!document || FAILED(document->get_body(body.put())) || !body) return {vellora::ExtractResult::NoBody, {}};
  // The same scoring call as in ExtractFromHtml, on a freshly parsed tree, so the report explains
  // the choice Extract makes for the same file and HTML.
  TextScoreResult result = ScoreTextCandidates(parameters, body.get());
  return {vellora::ExtractResult::Found, {DescribeTextScore(parameters, result, top)}};
}

// Paper size and margin are separately optional, so a host can give one without the other.
void OverridePaper(std::optional<std::pair<double, double>> paper, std::optional<double> margin) {
  OverridePrintPage(PrintPage{paper, margin});
}

// Filled by position, so the entries must stand in the order of AddonApi's fields. Swapping two
// entries of the same signature would still compile and send the host's calls to the wrong
// function.
const vellora::AddonApi kApi{
    vellora::kAddonApiVersion,
    &RouteNames,
    [](const std::wstring& name) { return MatchRoute(name).row != 0; },
    [] { return PageStyles::Instance().GetStyleNames(); },
    &DataFolder,
    &SelectedItems,
    &Removals,
    &RememberRemovals,
    &ApplyRemembered,
    &remembered::HostOf,
    &remembered::FileOf,
    &GrabLinksProgressNow,
    &LinkAddressesChoice,
    &OverrideLinks,
    &PrintHeaderFooter,
    &Extract,
    &Explain,
    &OverridePaper,
};

}  // namespace

// The C linkage keeps the exported name plain, so a host can look it up by name. The table is
// static: the pointer holds while the library is loaded and is not the caller's to free.
extern "C" const vellora::AddonApi* VelloraAddonApi() { return &kApi; }
