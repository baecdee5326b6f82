// Removals made by hand, kept per site: the selectors of the elements a Delete hid, and of those an
// Isolate kept (it hid the rest), stored in a small file per host in the user's data folder and
// applied, in the order they were made, on a later page of that host. A selector that no longer
// matches is skipped and named, never stretched to a near match.
//
// The file: one line per selector a Delete hid; one line "isolate: S1 | S2" per Isolate, naming
// what it kept.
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

// Adds the lines of the page's Delete and Isolate entries (listed, not restored) to the host's
// file; how many lines the file holds afterwards, -1 when it could not be written.
int Remember(ClipSubContext& page, const std::wstring& url);
// The host of the address has removals kept: a line in its file that is not blank.
bool Kept(const std::wstring& url);
// Runs again what the host's file keeps: each run of Delete lines as one undoable Delete of what
// they find, each Isolate line as one undoable Isolate of what it finds; the selectors that found
// nothing go to skipped ("isolate: S" for an Isolate's). How many elements were hidden or kept.
int Apply(ClipSubContext& page, const std::wstring& url, std::vector<std::wstring>* skipped);

}  // namespace remembered
