/*
 * Binds each toolbar link to its page and tab choice; the page strings end in "product=" because
 * the product name is appended directly.
 */
#include "toolbar/WebLinkEntries.h"

#include "toolbar/WebLinks.h"

int OpenHelpPage(int browserIndex) { return OpenProductPage(browserIndex, L"help?product=", true); }
int OpenUpdatePage(int browserIndex) { return OpenProductPage(browserIndex, L"update?product=", false); }
int OpenHomePage(int browserIndex) { return OpenProductPage(browserIndex, L"home?product=", false); }
