// Shared pieces of the browser tests: a recording sink, a counting protocol, registry writes.
#pragma once

#include <gtest/gtest.h>

#include <atomic>
#include <mutex>
#include <string>
#include <vector>

#include "../../../platform/ie/BrowserHost.h"
#include "TempStateFolder.h"
#include "vl/registry.h"
#include "vl/shdocvw.h"
#include "vl/text.h"

namespace ietest {

// Provides event capture, registry and file setup, and a fixture that opens tabs. A RecordingSink
// attached through Advise turns each event into a Seen, which tests read back from seen or Ids.
// TabTest works on the single BrowserHost instance, so a derived fixture that overrides TearDown
// must still call the base version to close the tabs.
struct Seen {
  DISPID id = 0;
  UINT args = 0;
  ComPtr<IUnknown> browser;  // argument 0 of the event, when it is a dispatch pointer
  std::wstring url;
};

// Records every event; cancels BeforeNavigate2 for URLs containing cancelWord.
class RecordingSink final : public vl::ComObject<IDispatch> {
 public:
  std::vector<Seen> seen;
  // The default is a control character not expected in a URL, so nothing is cancelled until a test
  // sets a word. An empty word would match every URL.
  std::wstring cancelWord = L"\x01";
  HRESULT Invoke(DISPID id, REFIID, LCID, WORD, DISPPARAMS* p, VARIANT*, EXCEPINFO*, UINT*) override {
    Seen s;
    s.id = id;
    s.args = p ? p->cArgs : 0;
    // COM passes arguments in reverse, so argument 0 sits at cArgs - 1. The URL, argument 1, is
    // therefore at index 5 of 7, 0 of 2 and 3 of 5 below.
    if (s.args && p->rgvarg[s.args - 1].vt == VT_DISPATCH) s.browser = p->rgvarg[s.args - 1].pdispVal;
    // Unwraps a VARIANT passed by reference; anything but a string gives an empty URL.
    auto str = [](const VARIANT& v) {
      const VARIANT* x = v.vt == (VT_BYREF | VT_VARIANT) ? v.pvarVal : &v;
      return x && x->vt == VT_BSTR ? x->bstrVal : std::wstring();
    };
    if (id == DISPID_BEFORENAVIGATE2 && s.args == 7) {
      s.url = str(p->rgvarg[5]);
      if (s.url.find(cancelWord) != std::wstring::npos) *p->rgvarg[0].pboolVal = VARIANT_TRUE;
    } else if ((id == DISPID_NAVIGATECOMPLETE2 || id == DISPID_DOCUMENTCOMPLETE) && s.args == 2) {
      s.url = str(p->rgvarg[0]);
    } else if (id == DISPID_NAVIGATEERROR && s.args == 5) {
      s.url = str(p->rgvarg[3]);
    }
    seen.push_back(s);
    return S_OK;
  }
  std::vector<DISPID> Ids() const {
    std::vector<DISPID> out;
    for (auto& s : seen) out.push_back(s.id);
    return out;
  }
};

// Returns 0 when the source offers no such connection point.
inline DWORD Advise(IUnknown* source, REFIID iid, IDispatch* sink) {
  auto cpc = ComPtr<IUnknown>(source).As<IConnectionPointContainer>();
  ComPtr<IConnectionPoint> cp;
  DWORD cookie = 0;
  if (cpc && SUCCEEDED(cpc->FindConnectionPoint(iid, cp.put()))) cp->Advise(sink, &cookie);
  return cookie;
}

// ASSERT_EQ needs a void function, and its failure leaves only this helper, not the calling test.
inline void SetString(HKEY root, const std::wstring& key, const wchar_t* name, const std::wstring& value) {
  HKEY k = nullptr;
  ASSERT_EQ(RegCreateKeyEx(root, key.c_str(), 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &k, nullptr), ERROR_SUCCESS);
  auto data = vl::RegStringData(value);
  RegSetValueEx(k, name, 0, REG_SZ, data.data(), static_cast<DWORD>(data.size()));
  RegCloseKey(k);
}

// VELLORA_HOME must be set and name an existing folder. A file of the same name is overwritten,
// and the result is a plain path, not a URL.
inline std::string Fixture(const std::string& name, const std::string& html) {
  const std::string path = std::string(getenv("VELLORA_HOME")) + "/" + name;
  FILE* f = fopen(path.c_str(), "wb");
  fwrite(html.data(), 1, html.size(), f);
  fclose(f);
  return path;
}

// One tab in a fresh state folder, torn down with the host.
class TabTest : public ::testing::Test {
 protected:
  void TearDown() override { vl::ie::BrowserHost::Instance().CloseAll(); }
  vl::ie::Tab* Open(const std::wstring& url) {
    auto& host = vl::ie::BrowserHost::Instance();
    host.OpenTab(url);
    host.WaitIdle();
    return host.Current();
  }
  void Idle() { vl::ie::BrowserHost::Instance().WaitIdle(); }
  // Destroyed after TearDown has run, so the tabs close before this member goes.
  vltest::TempStateFolder state_;
};

}  // namespace ietest
