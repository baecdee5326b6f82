// The XML HTTP request against a server of the test's own on 127.0.0.1.
#include <chrono>
#include <cstdlib>
#include <thread>

#include "LocalHttpServer.h"
#include "XmlTestSupport.h"

namespace vl::test {
namespace {

// One request object, made in SetUp, talks to a small HTTP server that each test starts on the
// local machine with its own reply function. The calls run in the order open, optional headers,
// send, then reading status, headers, text or document. Get bundles open and send, while Status
// and ResponseText read the outcome. Synchronous sends have their answer when they return;
// asynchronous ones are polled through the ready state or aborted. The object may be opened again
// after a request, and several tests rely on that.
class Requests : public XmlTest {
 protected:
  void SetUp() override {
    XmlTest::SetUp();
    ::setenv("no_proxy", "127.0.0.1,localhost", 1);
    ASSERT_EQ(CoCreateInstance(CLSID_XMLHTTP30, nullptr, 23, IXMLHTTPRequest::kIID, req_.put_void()), S_OK);
  }
  // Returns the error of open without sending, otherwise the result of send, so a test sees the
  // code of whichever step failed. The URL is widened byte by byte and must be ASCII.
  HRESULT Get(const std::string& url, bool async = false) {
    HRESULT hr =
        req_->open(L"GET", std::wstring(url.begin(), url.end()), VARIANT::FromBool(async), VARIANT(), VARIANT());
    return FAILED(hr) ? hr : req_->send(VARIANT());
  }
  // A result of -1 means get_status wrote nothing, which keeps it apart from the 0 expected after
  // a failed connection.
  LONG Status() {
    LONG s = -1;
    req_->get_status(&s);
    return s;
  }
  std::wstring ResponseText() {
    BSTR s;
    req_->get_responseText(&s);
    return s;
  }
  ComPtr<IXMLHTTPRequest> req_;
};

TEST_F(Requests, SynchronousGetGivesStatusTextAndDocument) {
  LocalHttpServer server([](const HttpRequestSeen& r) {
    // Any path but /feed.xml gets a 404 with a body that is not XML. The second half of the test
    // uses this with /other.
    if (r.target != "/feed.xml") {
      HttpReply missing = HttpReply::Html("gone");
      missing.status = 404;
      missing.reason = "Not Found";
      return missing;
    }
    return HttpReply::Html("<update version=\"1.8.0.0\"><note>caf\xC3\xA9</note></update>", "text/xml; charset=utf-8");
  });
  ASSERT_EQ(req_->open(L"GET", std::wstring(L"http://127.0.0.1:") + std::to_wstring(server.Port()) + L"/feed.xml",
                       VARIANT::FromBool(false), VARIANT(), VARIANT()),
            S_OK);
  // Headers belong between open and send: they attach to the request that open has begun, and
  // after send it is too late.
  ASSERT_EQ(req_->setRequestHeader(L"X-Check", L"weekly"), S_OK);
  ASSERT_EQ(req_->send(VARIANT()), S_OK);
  EXPECT_EQ(Status(), 200);
  EXPECT_EQ(server.Requests().back().Header("X-Check"), "weekly");
  BSTR type;
  // Asked for in lower case, since HTTP header names are matched without regard to case.
  EXPECT_EQ(req_->getResponseHeader(L"content-type", &type), S_OK);
  EXPECT_EQ(type, L"text/xml; charset=utf-8");

  ComPtr<IDispatch> disp;
  ASSERT_EQ(req_->get_responseXML(disp.put()), S_OK);
  // The response arrives as a bare IDispatch, so the document interface has to be queried before
  // nodes can be read.
  ComPtr<IXMLDOMDocument2> doc = disp.As<IXMLDOMDocument2>();
  ASSERT_TRUE(doc);
  EXPECT_EQ(Text(Select(doc, L"/update/@version")), L"1.8.0.0");
  EXPECT_EQ(Text(Select(doc, L"//note")), L"caf\u00E9");

  ASSERT_EQ(Get(server.Url("/other")), S_OK);
  EXPECT_EQ(Status(), 404) << "an HTTP error is an answer, not a failed send";
  BSTR statusText;
  req_->get_statusText(&statusText);
  EXPECT_EQ(statusText, L"Not Found");
  req_->get_responseXML(disp.put());
  ComPtr<IXMLDOMElement> root;
  disp.As<IXMLDOMDocument2>()->get_documentElement(root.put());
  EXPECT_FALSE(root) << "a body that is not XML gives an empty document";
}

TEST_F(Requests, ResponseTextFollowsTheDeclaredCharset) {
  // Without a charset the body is read as UTF-8, and with one the declared table applies: byte E9
  // is é in ISO-8859-1, and CF F0 E8 is При in windows-1251. The last row checks that quotes
  // around the charset are accepted and that the UTF-8 mark does not show up in the text.
  struct Case {
    const char* contentType;
    std::string body;
    std::wstring text;
  } cases[] = {
      {"text/plain", "caf\xC3\xA9", L"caf\u00E9"},
      {"text/plain; charset=ISO-8859-1", "caf\xE9", L"caf\u00E9"},
      {"text/plain; charset=windows-1251", "\xCF\xF0\xE8", L"\u041F\u0440\u0438"},
      {"text/plain; charset=\"utf-8\"", "\xEF\xBB\xBFok", L"ok"},
  };
  for (const auto& c : cases) {
    LocalHttpServer server([&](const HttpRequestSeen&) { return HttpReply::Html(c.body, c.contentType); });
    ASSERT_EQ(Get(server.Url()), S_OK);
    EXPECT_EQ(ResponseText(), c.text) << c.contentType;
  }
}

TEST_F(Requests, FailuresAreReportedNotHidden) {
  EXPECT_EQ(Get("http://127.0.0.1:" + std::to_string(LocalHttpServer::RefusedPort()) + "/"), XML_E_FILE_NOT_FOUND);
  // After a failed send the status reads 0. Once the object has been opened again and not yet
  // sent, reading it gives E_PENDING instead, as checked at the end.
  EXPECT_EQ(Status(), 0);
  EXPECT_EQ(req_->open(L"GET", L"file:///etc/passwd", VARIANT::FromBool(false), VARIANT(), VARIANT()), E_INVALIDARG)
      << "only web addresses";
  LocalHttpServer server([](const HttpRequestSeen&) { return HttpReply::Html("x"); });
  std::string url = server.Url();
  ASSERT_EQ(req_->open(L"GET", std::wstring(url.begin(), url.end()), VARIANT::FromBool(false), VARIANT(), VARIANT()),
            S_OK);
  // The line break inside the value would end this header and start a second one, so the value is
  // refused as a whole.
  EXPECT_EQ(req_->setRequestHeader(L"X-A", L"1\r\nX-Injected: 2"), E_INVALIDARG);
  LONG s;
  EXPECT_EQ(req_->get_status(&s), E_PENDING) << "no answer before send";
}

TEST_F(Requests, AsynchronousSendCompletesOrAborts) {
  LocalHttpServer server([](const HttpRequestSeen& r) {
    HttpReply reply = HttpReply::Html("<ok/>", "text/xml");
    reply.neverAnswer = r.target == "/silent";
    return reply;
  });
  ASSERT_EQ(Get(server.Url("/"), true), S_OK);
  LONG state = 0;
  // Waits at most about 5 seconds, 500 rounds of 10 ms, for ready state 4, which means complete.
  // The assertion after the loop catches running out of rounds.
  for (int i = 0; i < 500 && state != 4; ++i) {
    req_->get_readyState(&state);
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  ASSERT_EQ(state, 4);
  EXPECT_EQ(Status(), 200);

  ASSERT_EQ(Get(server.Url("/silent"), true), S_OK);
  std::this_thread::sleep_for(std::chrono::milliseconds(50));
  LONG s;
  EXPECT_EQ(req_->get_status(&s), E_PENDING);
  // The server never answers /silent, so an abort that waited for a reply would overrun. The
  // 10-second bound is wide to allow for a slow machine.
  auto start = std::chrono::steady_clock::now();
  EXPECT_EQ(req_->abort(), S_OK);
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(10)) << "abort does not wait for the server";
  req_->get_readyState(&state);
  // Aborting puts the object back to state 0, as if nothing had been opened.
  EXPECT_EQ(state, 0);
}

}  // namespace
}  // namespace vl::test
