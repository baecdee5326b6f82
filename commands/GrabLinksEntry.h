// What the Grab Links dialog works with: the tab's page and the links of each page's selection (or
// whole page) it offers, and the page the links the user keeps are grabbed into.
#pragma once

#include <string>
#include <unordered_set>
#include <utility>
#include <vector>

#include "vl/mshtml.h"
#include "vl/shdocvw.h"

class ClipSubContext;

class GrabLinkList {
 public:
  using Link = std::pair<std::wstring, std::wstring>;  // (title, URL)

  GrabLinkList() = default;
  // The tab's own page comes first.
  GrabLinkList(std::wstring title, std::wstring url);

  // Every anchor below the roots, in order: script links are skipped and a URL already listed
  // (in any letter case) is not listed again. Relative hrefs are taken against pageUrl.
  void AddAnchorsBelow(const std::vector<ComPtr<IHTMLElement>>& roots, const std::wstring& pageUrl);
  // One anchor, by the same rules.
  void AddAnchor(IHTMLElement* anchor, const std::wstring& pageUrl);
  // What the user kept in the dialog: the list to carry on with.
  void Replace(std::vector<Link> links);

  const std::vector<Link>& Links() const { return links_; }

 private:
  void Add(std::wstring title, std::wstring url);

  std::vector<Link> links_;
  std::unordered_set<std::wstring> seen_;  // lower-cased URLs
};

// Whether a Grab Links worker can fetch this address at all ("http:", and "https:" unless the
// setting keeps it out).
bool IsFetchableUrl(const std::wstring& url);

// The page a grab of the tab works in: the first page holding a selection, else the tab's own page
// (or, for a frame set, its first frame with a body); null when there is none.
ClipSubContext* GrabLinksTargetPage(IWebBrowser2* browser);

// What the Grab Links dialog offers for the tab: the tab's own page when it can be fetched, then the
// links of the pages holding a selection (their selections' links), or else of the tab's page and its
// frames, in document order, each once.
GrabLinkList CandidateLinks(int browserIndex, IWebBrowser2* browser);
