// A page opened the way a user opens it with the add-on: registered for the user when needed, loaded
// in a tab, the add-on's button pressed (the toolbar opens and its initial operation runs), toolbar
// links clicked. What `vellora extract --auto` runs on; `vellora open` does the same steps.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "../platform/ie/Tab.h"
#include "AddonLibrary.h"

namespace shell::addontab {

// Registers the add-on for the user (as a program of its own) unless a usable registration is there.
bool EnsureRegistered(std::string* error);

// The page (a file or a URL) in a new tab of its own, `width` pixels wide when not 0, loaded; null with a
// message when it did not load.
vl::ie::Tab* OpenPage(const std::string& page, std::string* error, int width = 0);

// Presses the add-on's button and waits; false with a message when the button is not in the browser.
bool PressButton(vl::ie::Tab* tab, std::string* error);

// Whether the tab shows the add-on's toolbar.
bool ToolbarShown(vl::ie::Tab* tab);

// Clicks the toolbar's link vellora://$toolbar/COMMAND (followed from the toolbar page when it
// shows no such link) and waits until the tab is idle again; false when no toolbar is shown.
bool ClickToolbar(vl::ie::Tab* tab, const std::string& command);

// Grab Links fills its sections in the background: a page is finished only when its workers are.
// How much it has fetched so far (nothing while the add-on is not loaded), and a wait for the fetching
// started since `before` (a reading of GrabLinksNow()), telling on standard error how many pages are fetched.
vellora::GrabLinksCount GrabLinksNow();
void WaitForGrabLinks(const vellora::GrabLinksCount& before);

// Runs fn on the tab's thread while the tab has a browser.
bool OnTab(vl::ie::Tab* tab, const std::function<void(vl::ie::Tab&)>& fn);

// The selection of every page of the tab, in order; on the tab's thread.
std::vector<vellora::SelectedItem> SelectedItems(vl::ie::Tab& tab);

// An item as scripts and the served page name it: its elements' ids (the lower-case tag name for one
// without) joined by '+', or "text" for a text item.
std::string ItemName(const vellora::SelectedItem& item);
// The names of SelectedItems(tab); on the tab's thread.
std::vector<std::string> SelectedItemNames(vl::ie::Tab& tab);

}  // namespace shell::addontab
