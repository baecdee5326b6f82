// Removals made by hand, kept per site: the selectors of the elements a Delete hid, stored in a
// small file per host in the user's data folder, and applied on a later page of that host. A
// selector that no longer matches is skipped and named, never stretched to a near match.
#pragma once

#include <string>
#include <vector>

#include "host/ClipSubContext.h"

namespace remembered {

// "#id" when the id is the only one in the document; else a path of "tag.class:nth-of-type(k)"
// steps from the nearest ancestor with such an id (or the root), joined by " > ".
std::wstring RobustSelector(IHTMLElement* element);
// The one element a selector of RobustSelector's form names; null when none does.
ComPtr<IHTMLElement> Find(IHTMLDocument2* document, const std::wstring& selector);

// The host of an http(s) address in lower case; empty for anything else.
std::wstring HostOf(const std::wstring& url);
// The file that keeps a host's selectors.
std::wstring FileOf(const std::wstring& host);

// Adds the selectors of the page's Delete entries (not restored) to the host's file; how many the
// file holds afterwards, -1 when it could not be written.
int Remember(ClipSubContext& page, const std::wstring& url);
// Deletes, as one undoable command, what the host's selectors find; the selectors that found
// nothing go to skipped. How many elements were hidden.
int Apply(ClipSubContext& page, const std::wstring& url, std::vector<std::wstring>* skipped);

}  // namespace remembered
