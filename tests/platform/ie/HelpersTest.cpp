// The host's helpers where a table says it all, and the window chains per IE version.
#include "../../../platform/ie/PageInput.h"
#include "../../../platform/ie/PageLoader.h"
#include "../../../platform/ie/Printer.h"
#include "IeTestSupport.h"
#include "vl/win.h"

using namespace ietest;

namespace {

// Feeds fixed inputs to the URL, key name and print helpers, then opens real tabs to check the
// window tree the host builds. The window tests build on TabTest, whose teardown closes their
// tabs. The chain test writes the version to the registry before opening its tab, because the
// windows are expected to follow that value. The resize test shares gViewProc and gCalcSizes with
// ShrinkingHook through globals, as a plain window procedure has no other place for them here.
TEST(PageLoaderTest, ResolvesReferencesAgainstTheirPage) {
  struct Case {
    const wchar_t* base;
    // A relative path replaces what follows the base's last slash, and steps above the root are
    // dropped: from /a/b.html, "../../../c.html" leaves /a/ with the first step and stays at the
    // root for the other two, giving /c.html.
    const wchar_t* ref;
    const wchar_t* expected;
  } cases[] = {
      {L"http://h/a/b.html", L"c.html", L"http://h/a/c.html"},
      {L"http://h/a/b.html", L"../c.html", L"http://h/c.html"},
      {L"http://h/a/b.html", L"../../../c.html", L"http://h/c.html"},
      {L"http://h/a/b.html", L"/x/y", L"http://h/x/y"},
      {L"http://h/a/b.html?q=1", L"#top", L"http://h/a/b.html?q=1#top"},  // the query stays, as browsers keep it,
      {L"http://h", L"c.html", L"http://h/c.html"},
      {L"https://h/a/", L"//other/p", L"https://other/p"},
      {L"file:///tmp/x/page.html", L"img/a.png", L"file:///tmp/x/img/a.png"},
      {L"file:///tmp/x/page.html", L"vellora://$toolbar/undo", L"vellora://$toolbar/undo"},
      {L"http://h/a/b.html", L"./c/./d.html?x=1", L"http://h/a/c/d.html?x=1"},
  };
  for (const auto& c : cases) EXPECT_EQ(vl::ie::ResolveUrl(c.base, c.ref), c.expected) << vl::ToUtf8(c.ref);
}

TEST(PageLoaderTest, MapsFileUrlsToPathsAndBack) {
  EXPECT_EQ(vl::ie::FilePathFromUrl(L"file:///a/b%20c.html"), "/a/b c.html");
  // The host "localhost" counts as this machine, and both query and fragment are cut off before
  // the path is returned.
  EXPECT_EQ(vl::ie::FilePathFromUrl(L"file://localhost/a.html?x#y"), "/a.html");
  // Another host or another scheme has no local path, which the empty string reports.
  EXPECT_EQ(vl::ie::FilePathFromUrl(L"file://server/share/a.html"), "");
  EXPECT_EQ(vl::ie::FilePathFromUrl(L"http://h/a.html"), "");
  // The round trip needs escaping on the way out: a raw # would start a fragment and a raw % an
  // escape sequence.
  EXPECT_EQ(vl::ie::FilePathFromUrl(vl::ie::FileUrlFromPath("/t/ä #%.html")), "/t/ä #%.html");
  EXPECT_EQ(vl::ie::SchemeOf(L"VelLora://x"), L"vellora");
  // A scheme cannot contain a space, so the colon alone does not make one.
  EXPECT_EQ(vl::ie::SchemeOf(L"no scheme: here"), L"");
}

TEST(PageInputTest, NamesKeysAsTheBrowserNumbersThem) {
  struct Case {
    const wchar_t* name;
    // Zero means the name is no key. Function keys count up from f1 at 112, so f8 is 112 + 7 =
    // 119, while f0 and f99 fall outside the range.
    LONG code;
  } cases[] = {{L"g", 'G'},     {L"G", 'G'},    {L"7", '7'},   {L"f1", 112}, {L"f8", 119}, {L"F12", 123},
               {L"escape", 27}, {L"enter", 13}, {L"left", 37}, {L"f0", 0},   {L"f99", 0},  {L"nokey", 0}};
  for (const auto& c : cases) EXPECT_EQ(vl::ie::KeyCodeFromName(c.name), c.code) << vl::ToUtf8(c.name);
}

TEST(PrinterTest, StartsChromiumWithAnArgumentVectorAndNoSandboxOnlyForRoot) {
  for (bool root : {false, true}) {
    auto argv = vl::ie::ChromiumArguments("/usr/bin/chromium", "/tmp/p", "/tmp/o.pdf", "file:///tmp/x.html", root);
    EXPECT_EQ(argv.front(), "/usr/bin/chromium");
    EXPECT_EQ(argv.back(), "file:///tmp/x.html");
    for (const char* flag :
         {"--headless", "--disable-gpu", "--no-first-run", "--disable-background-networking",
          "--disable-component-update", "--disable-sync", "--user-data-dir=/tmp/p", "--print-to-pdf=/tmp/o.pdf"})
      EXPECT_NE(std::find(argv.begin(), argv.end(), flag), argv.end()) << flag;
    // Comparing presence with root checks both directions: the flag must be there for root and
    // absent otherwise.
    EXPECT_EQ(std::find(argv.begin(), argv.end(), "--no-sandbox") != argv.end(), root);
  }
  // Arguments reach the program as they are: nothing is interpreted by a shell.
  const std::string marker = std::string(getenv("TMPDIR") ? getenv("TMPDIR") : "/tmp") + "/vl-ie-no-shell";
  // A marker left by an earlier run would make the existence check below fail.
  std::remove(marker.c_str());
  // A shell would run touch through the semicolon or the $(...) and create the marker; echo merely
  // prints both strings and exits with 0.
  EXPECT_EQ(vl::ie::RunProgram({"/bin/echo", "; touch " + marker, "$(touch " + marker + ")"}, 10), 0);
  EXPECT_FALSE(std::filesystem::exists(marker));
  // A program that cannot be started yields -1, which differs from echo's exit status of 0.
  EXPECT_EQ(vl::ie::RunProgram({"/nonexistent/program"}, 10), -1);
}

class WindowChainTest : public TabTest, public ::testing::WithParamInterface<std::pair<const wchar_t*, int>> {};

// The add-on's window discovery: classes below the top-level window, direct children only.
HWND FindChild(HWND parent, const wchar_t* cls) {
  // FindWindowExW searches the desktop's children when the parent is null, so a missing link must
  // end the chain here instead of matching an unrelated top-level window.
  return parent ? FindWindowExW(parent, nullptr, cls, nullptr) : nullptr;
}

TEST_P(WindowChainTest, FollowsTheVersionInTheMachineHive) {
  const auto [version, major] = GetParam();
  SetString(HKEY_LOCAL_MACHINE, L"Software\\Microsoft\\Internet Explorer", L"Version", version);
  vl::ie::Tab* tab = Open(L"about:blank");
  // The init capture is needed because C++17 lambdas cannot capture a structured binding by name.
  tab->Run([&, major = major] {
    SHANDLE_PTR handle = 0;
    tab->browser()->get_HWND(&handle);
    HWND top = reinterpret_cast<HWND>(handle);
    wchar_t cls[64] = {};
    GetClassNameW(top, cls, 64);
    HWND tabWindow = nullptr;
    // Versions 5 and 6 hang the view directly below the top window, 7 puts a tab window between,
    // and 8 adds "Frame Tab" above that. For 9 tabWindow stays null, and so do view and page.
    if (major == 5 || major == 6) tabWindow = top;
    if (major == 7) tabWindow = FindChild(top, L"TabWindowClass");
    if (major == 8) tabWindow = FindChild(FindChild(top, L"Frame Tab"), L"TabWindowClass");
    HWND view = FindChild(tabWindow, L"Shell DocObject View");
    HWND page = FindChild(view, L"Internet Explorer_Server");
    if (major >= 5 && major <= 8) {
      EXPECT_EQ(std::wstring(cls), L"IEFrame");
      EXPECT_EQ(page, tab->windows().page);
      RECT r{};
      GetClientRect(page, &r);
      EXPECT_EQ(r.right, 1024);
      EXPECT_EQ(r.bottom, 768);
    } else {
      EXPECT_NE(std::wstring(cls), L"IEFrame");
      EXPECT_FALSE(FindChild(top, L"TabWindowClass") || FindChild(top, L"Frame Tab") ||
                   FindChild(top, L"Shell DocObject View"));
    }
  });
}

INSTANTIATE_TEST_SUITE_P(Versions, WindowChainTest,
                         ::testing::Values(std::pair<const wchar_t*, int>{L"5.5.0", 5},
                                           std::pair<const wchar_t*, int>{L"6.0.2900", 6},
                                           std::pair<const wchar_t*, int>{L"7.0.5730.13", 7},
                                           std::pair<const wchar_t*, int>{L"8.0.6001.18702", 8},
                                           std::pair<const wchar_t*, int>{L"9.0.8112.16421", 9}));

// IE resizes its document view when the window is resized; an add-on hooking the view sees
// WM_NCCALCSIZE and can keep part of it for itself.
WNDPROC gViewProc = nullptr;
int gCalcSizes = 0;
// The original procedure runs first, so the 28 pixels come off the client rectangle it computed.
// Only a nonzero wParam means that lParam points to NCCALCSIZE_PARAMS, whose rgrc[0] holds that
// rectangle on return.
LRESULT ShrinkingHook(HWND hwnd, UINT msg, WPARAM w, LPARAM l) {
  LRESULT r = CallWindowProcW(gViewProc, hwnd, msg, w, l);
  if (msg == WM_NCCALCSIZE && w) {
    ++gCalcSizes;
    reinterpret_cast<NCCALCSIZE_PARAMS*>(l)->rgrc[0].top += 28;
  }
  return r;
}

TEST_F(TabTest, ResizingSendsTheDocumentViewNcCalcSizeAndThePageKeepsTheRest) {
  vl::ie::Tab* tab = Open(L"about:blank");
  RECT page{};
  tab->Run([&] {
    HWND view = tab->windows().view;
    gCalcSizes = 0;
    gViewProc =
        reinterpret_cast<WNDPROC>(SetWindowLongPtrW(view, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(&ShrinkingHook)));
    tab->Resize(800, 600);
    GetClientRect(tab->windows().page, &page);
    // The hook is taken off before the tab is closed, so later messages go straight to the
    // original procedure.
    SetWindowLongPtrW(view, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(gViewProc));
  });
  // How often the message arrives is left open; one is enough to show that the hook was asked.
  EXPECT_GE(gCalcSizes, 1);
  EXPECT_EQ(page.right, 800);
  // The height lost to the hook must reach the page window below the view: 600 - 28 = 572, with
  // the width untouched.
  EXPECT_EQ(page.bottom, 600 - 28);
}

}  // namespace
