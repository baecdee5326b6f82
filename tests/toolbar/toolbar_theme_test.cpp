// The shipped toolbar themes: the markers, a link with a tool tip for every command a user needs,
// menus the router understands, files that exist, style served through the protocol, and a
// picture of each theme drawn by headless Chromium when it is installed (kept in the build tree).
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <set>

#include "ToolbarTab.h"
#include "toolbar/CommandRouter.h"

namespace tbtest {
namespace {

namespace fs = std::filesystem;

// Paths are relative to data/resources/toolbar. The folder part also names the picture in the
// Chromium test, so Orange/Deutsch/index.html gives toolbar-Orange-Deutsch.png. A page added here
// goes through both loops.
const char* const kThemePages[] = {"Orange/index.html", "Slate/index.html", "Orange/Deutsch/index.html"};

const char* const kCommands[] = {
    "select-auto",   "select-isolate",    "select-delete", "select-grab",  "select-grab-links",
    "remove-images", "remove-background", "remove-style",  "undo",         "redo",
    "print",         "print-preview",     "send-email",    "send-onenote", "toolbar-close"};
// Values of the links' menu attribute. Apart from setting and pagestyle, each must also be the id
// of an element in the page that holds the menu's entries.
const char* const kMenus[] = {"setting", "pagestyle", "modes", "widths", "sizes", "fonts"};

std::string Source(const char* page) { return std::string(VL_SOURCE_DIR) + "/data/resources/toolbar/" + page; }

std::wstring Attr(IHTMLElement* e, const wchar_t* name) { return GetProperty(e, name, kPropertyAttribute); }

// A step that yields nothing leaves the length at 0, so the caller gets an empty list and its loop
// simply does not run.
std::vector<ComPtr<IHTMLElement>> Tagged(IHTMLDocument2* doc, const wchar_t* tag) {
  std::vector<ComPtr<IHTMLElement>> out;
  ComPtr<IHTMLElementCollection> all;
  doc->get_all(all.put());
  ComPtr<IDispatch> tags;
  if (all) all->tags(VARIANT::FromString(tag), tags.put());
  auto list = tags ? tags.As<IHTMLElementCollection>() : nullptr;
  LONG n = 0;
  if (list) list->get_length(&n);
  for (LONG i = 0; i < n; ++i) {
    ComPtr<IDispatch> item;
    list->item(VARIANT::FromInt(i), VARIANT(), item.put());
    if (auto e = item ? item.As<IHTMLElement>() : nullptr) out.push_back(e);
  }
  return out;
}

TEST_F(ToolbarTest, EveryThemePageCarriesTheMarkersAndEveryCommandAUserNeeds) {
  for (const char* page : kThemePages) {
    SCOPED_TRACE(page);
    // The buffer starts as zeros and at most 255 bytes are read, so the last byte stays zero and
    // strlen ends inside it even when the page is short or cannot be opened.
    char head[256] = {};
    std::ifstream(Source(page), std::ios::binary).read(head, 255);
    ThemeMarkers markers = ReadThemeMarkers(head, std::strlen(head));
    EXPECT_TRUE(markers.hasHeight && markers.hasStyle);

    Tab* tab = Open(vl::FromUtf8("file://" + Source(page)));
    On(tab, [&] {
      auto doc = tab->browser()->document();
      ASSERT_TRUE(doc);
      std::set<std::wstring> commands, menus;
      for (auto& a : Tagged(doc.get(), L"A")) {
        const std::wstring href = Attr(a.get(), L"href"), menu = Attr(a.get(), L"menu");
        // An empty title and an absent one both fail, the absent one being reported as kUndefined.
        EXPECT_FALSE(Attr(a.get(), L"title").empty() || Attr(a.get(), L"title") == kUndefined) << vl::ToUtf8(href);
        if (href.rfind(L"vellora://$toolbar/", 0) == 0) {
          commands.insert(href.substr(19));
          EXPECT_NE(MatchRoute(L"command-" + href.substr(19)).row, 0) << vl::ToUtf8(href);
        }
        if (menu != kUndefined) menus.insert(menu);
      }
      for (const char* c : kCommands) EXPECT_TRUE(commands.count(vl::FromUtf8(c))) << c;
      for (const char* m : kMenus) EXPECT_TRUE(menus.count(vl::FromUtf8(m))) << m;
      // Page menus: each a definition whose entries are router commands.
      for (const std::wstring& m : menus) {
        // These two are not looked up in the page, so they need no definition element there.
        if (m == L"setting" || m == L"pagestyle") continue;
        auto definition = ById(doc.get(), m.c_str());
        ASSERT_TRUE(definition) << vl::ToUtf8(m);
        int options = 0;
        for (auto& option : Tagged(doc.get(), L"OPTION")) {
          // The options are collected from the whole document, so those belonging to other menus
          // have to be passed over.
          if (!Contains(definition.get(), option.get())) continue;
          ++options;
          EXPECT_NE(MatchRoute(L"command-" + Attr(option.get(), L"value")).row, 0)
              << vl::ToUtf8(Attr(option.get(), L"value"));
        }
        EXPECT_GT(options, 1) << vl::ToUtf8(m);
      }
      // What the page refers to is shipped beside it.
      for (auto& img : Tagged(doc.get(), L"IMG"))
        EXPECT_TRUE(fs::exists(fs::path(Source(page)).parent_path() / vl::ToUtf8(Attr(img.get(), L"src"))));
      for (auto& link : Tagged(doc.get(), L"LINK"))
        EXPECT_TRUE(fs::exists(fs::path(Source(page)).parent_path() / vl::ToUtf8(Attr(link.get(), L"href"))));
    });
    // The tab pointer is not used after this; the next page is opened in a tab of its own.
    BrowserHost::Instance().CloseAll();
  }
}

TEST_F(ToolbarTest, TheToolbarsStyleComesThroughTheProtocol) {
  Tab* tab = Open(Page("a.html", "<p>page</p>"));
  Press(tab);
  On(tab, [&] {
    auto doc = tab->ToolbarControl()->document();
    ComPtr<IHTMLElement> menus;
    for (auto& div : Tagged(doc.get(), L"DIV"))
      if (Attr(div.get(), L"class") == L"menus") menus = div;
    ASSERT_TRUE(menus);
    ComPtr<IHTMLCurrentStyle> style;
    // The current style is the value after the style sheets have been applied, so a sheet that
    // failed to load would show up here as a different display value.
    menus.As<IHTMLElement2>()->get_currentStyle(style.put());
    std::wstring display;
    ASSERT_TRUE(style);
    style->get_display(&display);
    EXPECT_EQ(display, L"none");  // from toolbar.css, read through vellora://
  });
}

// Headless Chromium draws each theme at the width of a tab; the pictures stay in the build tree.
TEST(ThemePicture, EachThemeIsDrawnByChromium) {
  if (std::system("command -v chromium >/dev/null 2>&1") != 0) GTEST_SKIP() << "Chromium is not installed";
  const fs::path out = fs::path(VL_BINARY_DIR) / "artefacts";
  fs::create_directories(out);
  for (const char* page : kThemePages) {
    std::string name = page;
    name = name.substr(0, name.rfind('/'));
    for (char& c : name) c = c == '/' ? '-' : c;
    const fs::path png = out / ("toolbar-" + name + ".png");
    // A picture left by an earlier run would otherwise pass the checks below although nothing was
    // drawn this time.
    fs::remove(png);
    const std::string command =
        "chromium --headless --no-sandbox --disable-gpu --hide-scrollbars "
        "--window-size=1024,40 --screenshot='" +
        png.string() + "' 'file://" + Source(page) + "' >/dev/null 2>&1";
    ASSERT_EQ(std::system(command.c_str()), 0) << command;
    std::ifstream in(png, std::ios::binary);
    unsigned char header[24] = {};
    // A PNG starts with an 8-byte signature whose bytes 1 to 3 spell PNG, followed by the header
    // chunk, whose big-endian width is in bytes 16 to 19. For 1024 these are 0, 0, 4, 0, and 4 <<
    // 8 is 1024.
    in.read(reinterpret_cast<char*>(header), 24);
    EXPECT_EQ(std::string(reinterpret_cast<char*>(header) + 1, 3), "PNG") << png;
    const unsigned width = header[16] << 24 | header[17] << 16 | header[18] << 8 | header[19];
    EXPECT_EQ(width, 1024u) << png;
  }
}

}  // namespace
}  // namespace tbtest
