// Contract the toolbar needs from the browser control: keyboard messages for the toolbar window go
// to the hosted control's accelerators first, so the control is asked through
// IOleInPlaceActiveObject {00000117-0000-0000-C000-000000000046}::TranslateAccelerator. A control
// made by the control-host window class answers that interface.
//
// Not met yet: the control answers no such interface and the platform declares none; remove the
// skip when it does.
#include <gtest/gtest.h>

#include "../../../platform/ie/BrowserHost.h"
#include "TempStateFolder.h"
#include "vl/shdocvw.h"

namespace {

constexpr IID kIID_IOleInPlaceActiveObject = {0x00000117, 0x0000, 0x0000,
                                              {0xC0, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x46}};

TEST(IeGapToolbarAccelerators, AHostedControlAnswersTheInPlaceActiveObject) {
  GTEST_SKIP() << "the browser control has no IOleInPlaceActiveObject yet";
  vltest::TempStateFolder state;
  auto& host = vl::ie::BrowserHost::Instance();
  vl::ie::Tab* tab = host.TabAt(host.OpenTab(L"about:blank"));
  host.WaitIdle();
  tab->Run([&] {
    AtlAxWinInit();
    HWND window = CreateWindowExW(0, kControlHostClass, L"about:blank", WS_CHILD | WS_VISIBLE, 0, 0, 200, 30,
                                  tab->windows().tab, nullptr, nullptr, nullptr);
    ASSERT_TRUE(window);
    ComPtr<IUnknown> control;
    ASSERT_EQ(AtlAxGetControl(window, control.put()), S_OK);
    ComPtr<IUnknown> active;
    EXPECT_EQ(control->QueryInterface(kIID_IOleInPlaceActiveObject, active.put_void()), S_OK);
    DestroyWindow(window);
  });
  host.CloseAll();
}

}  // namespace
