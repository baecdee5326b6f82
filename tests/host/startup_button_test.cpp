// The registered add-on inside the browser: the command-bar button opens and closes a tab's toolbar,
// tabs are independent, and "vellora:" URLs are served through the registered protocol.
#include <fstream>
#include <iterator>

#include "HostTab.h"
#include "host/BrowserTable.h"
#include "host/IEButton.h"
#include "host/Registration.h"
#include "platform/ie/DocumentAccess.h"
#include "settings/DataFolder.h"
#include "settings/Settings.h"
#include "vl/winfiles.h"

namespace cmdtest {
namespace {

class ButtonTest : public HostTest {
 protected:
  void SetUp() override {
    HostTest::SetUp();
    ASSERT_EQ(DllRegisterServer(), S_OK);
  }
  void Front(Tab* tab) {
    auto& host = BrowserHost::Instance();
    for (std::size_t i = 0; i < host.TabCount(); ++i)
      if (host.TabAt(i) == tab) host.Select(i);
    Idle();
  }
  // Shown in its tab (a tab in the background shows nothing at all).
  bool Visible(Tab* tab) {
    Front(tab);
    return On(tab, [&] { return BrowserTable::IsToolbarVisible(Top(tab)); });
  }
  bool Recorded(Tab* tab) {
    return On(tab, [&] { return BrowserTable::FindBrowser(Top(tab)) >= 0; });
  }
  // The user presses the button of the tab in front.
  HRESULT Press(Tab* tab) {
    Front(tab);
    HRESULT hr = On(tab, [&] { return tab->PressButton(L"Vellora"); });
    Idle();
    return hr;
  }
};

TEST_F(ButtonTest, PressTakesOnThePressedTabOnly) {
  Tab* first = Open(Page("a.html", "<html><body><p>First page</p></body></html>"));
  Tab* second = Open(Page("b.html", "<html><body><p>Second page</p></body></html>"));
  ASSERT_TRUE(first && second);

  EXPECT_EQ(Press(first), S_OK);
  EXPECT_TRUE(Recorded(first));
  EXPECT_FALSE(Recorded(second));
  EXPECT_TRUE(Visible(first));
  EXPECT_FALSE(Visible(second));

  EXPECT_EQ(Press(second), S_OK);
  EXPECT_TRUE(Visible(second));

  EXPECT_EQ(Press(first), S_OK);  // the second press closes the toolbar and forgets the tab
  EXPECT_FALSE(Visible(first));
  EXPECT_FALSE(Recorded(first));
  EXPECT_TRUE(Visible(second));

  EXPECT_EQ(Press(first), S_OK);  // and the next opens it again
  EXPECT_TRUE(Visible(first));
}

TEST_F(ButtonTest, SecondPressUndoesTheEditsAndGivesThePageItsHeightBack) {
  Tab* tab =
      Open(Page("a.html", "<html><body><p>Article text</p><img id=pic src=x.png width=20 height=20></body></html>"));
  ASSERT_TRUE(tab);
  auto pageHeight = [&] {
    return On(tab, [&] {
      RECT r{};
      GetWindowRect(tab->PageWindow(), &r);
      return r.bottom - r.top;
    });
  };
  const long fullHeight = pageHeight();
  EXPECT_EQ(Press(tab), S_OK);
  EXPECT_LT(pageHeight(), fullHeight);  // the toolbar takes its place above the page
  auto document = [&] {
    ComPtr<IDispatch> d;
    Top(tab)->get_Document(d.put());
    return d.As<IHTMLDocument2>();
  };
  auto imageDisplay = [&] {
    return On(tab, [&] {
      ComPtr<IHTMLStyle> style;
      BSTR display;
      if (auto pic = ById(document().get(), L"pic")) pic->get_style(style.put());
      if (style) style->get_display(&display);
      return display;
    });
  };
  On(tab, [&] { RunBrowserCommand(L"command-remove-images", Top(tab)); });
  ASSERT_EQ(imageDisplay(), L"none");
  EXPECT_EQ(Press(tab), S_OK);
  EXPECT_EQ(imageDisplay(), L"");  // taken back with the toolbar
  EXPECT_EQ(pageHeight(), fullHeight);
}

// The update check notes the time of its first start and asks nothing yet.
std::wstring UpdateCheckNoted() { return Setting(settings::LastCheckTime, registry_value::kNoSaveOnExit); }

TEST_F(ButtonTest, PressWithAFullTableShowsNothingButStartsTheUpdateCheck) {
  std::string html = "<html><body>";
  const std::wstring frame = Page("f.html", "<p>f</p>");
  for (int i = 0; i < BrowserTable::kSize; ++i) html += "<iframe src=\"" + vl::ToUtf8(frame) + "\"></iframe>";
  Tab* tab = Open(Page("full.html", html + "</body></html>"));
  ASSERT_TRUE(tab);
  On(tab, [&] {
    for (int i = 0; i < BrowserTable::kSize; ++i) ASSERT_EQ(BrowserTable::AddBrowser(Frame(tab, i)), i);
  });
  ASSERT_EQ(UpdateCheckNoted(), L"");
  EXPECT_EQ(Press(tab), S_OK);
  EXPECT_FALSE(Recorded(tab));
  EXPECT_FALSE(Visible(tab));
  EXPECT_NE(UpdateCheckNoted(), L"");
  On(tab, [&] {
    for (int i = 0; i < BrowserTable::kSize; ++i) BrowserTable::RemoveBrowser(Frame(tab, i));
  });
}

TEST_F(ButtonTest, UnregisteredAddOnHasNoButton) {
  ASSERT_EQ(DllUnregisterServer(), S_OK);
  Tab* tab = Open(Page("a.html", "<html><body>x</body></html>"));
  EXPECT_TRUE(FAILED(Press(tab)));
  EXPECT_FALSE(Recorded(tab));
}

TEST_F(ButtonTest, BrowserLoadsDataFilesThroughTheProtocol) {
  const std::string folder = vl::ToPosixPath(DataFolder(L"resources")) + "/startup-test";
  std::filesystem::create_directories(folder);
  std::ofstream(folder + "/page one.html") << "<html><body><p>Served by the add-on</p></body></html>";
  Tab* tab = Open(L"vellora://resources/startup-test/page%20one.html");
  ASSERT_TRUE(tab);
  std::wstring text = On(tab, [&] {
    ComPtr<IDispatch> document;
    Top(tab)->get_Document(document.put());
    return vl::ie::DocumentText(document.get());
  });
  std::filesystem::remove_all(folder);
  EXPECT_NE(text.find(L"Served by the add-on"), std::wstring::npos) << vl::ToUtf8(text);

  // A path leading out of the data folder loads an empty document, not the file.
  const std::string secret = vl::ToPosixPath(InstallationFolder()) + "/startup-secret.html";
  std::ofstream(secret) << "<html><body>secret text</body></html>";
  Follow(tab, Top(tab), L"vellora://resources/%2e%2e/..%2fstartup-secret.html");
  std::wstring leaked = On(tab, [&] {
    ComPtr<IDispatch> document;
    Top(tab)->get_Document(document.put());
    return vl::ie::DocumentText(document.get());
  });
  std::remove(secret.c_str());
  EXPECT_EQ(leaked.find(L"secret"), std::wstring::npos);
}

TEST(IEButtonObject, SiteAndCommandStatus) {
  vltest::TempStateFolder state;
  ComPtr<IClassFactory> factory;
  ASSERT_EQ(DllGetClassObject(vellora::CLSID_IEButton, IClassFactory::kIID, factory.put_void()), S_OK);
  ComPtr<IOleCommandTarget> target;
  ASSERT_EQ(factory->CreateInstance(nullptr, IID_IOleCommandTarget, target.put_void()), S_OK);
  auto withSite = target.As<IObjectWithSite>();
  ASSERT_TRUE(withSite);
  EXPECT_EQ(withSite->GetSite(IID_IUnknown, nullptr), E_POINTER);
  ComPtr<IUnknown> site;
  EXPECT_EQ(withSite->GetSite(IID_IUnknown, site.put_void()), E_FAIL);
  EXPECT_FALSE(site);
  EXPECT_EQ(withSite->SetSite(nullptr), S_OK);

  OLECMD commands[2] = {{1, 0}, {2, 0}};
  EXPECT_EQ(target->QueryStatus(nullptr, 0, commands, nullptr), E_INVALIDARG);
  EXPECT_EQ(target->QueryStatus(nullptr, 1, nullptr, nullptr), E_POINTER);
  EXPECT_EQ(target->QueryStatus(nullptr, 2, commands, nullptr), S_OK);
  EXPECT_EQ(commands[0].cmdf, OLECMDF_ENABLED);
  EXPECT_EQ(commands[1].cmdf, 0u);
  // Without a browser a press has nothing to act on, still succeeds and starts the update check.
  ASSERT_EQ(UpdateCheckNoted(), L"");
  EXPECT_EQ(target->Exec(nullptr, 0, 0, nullptr, nullptr), S_OK);
  EXPECT_NE(UpdateCheckNoted(), L"");
  ComPtr<IDispatch> dual;
  EXPECT_EQ(target->QueryInterface(vellora::IID_IIEButton, dual.put_void()), S_OK);
}

}  // namespace
}  // namespace cmdtest
