// The "vellora:" handler: URL decoding, where a URL leads in the data folder, what the browser is
// told and what it reads. Fixture files live in a folder of their own below the data folder.
#include <unistd.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "TempStateFolder.h"
#include "host/Module.h"
#include "host/ProductIds.h"
#include "settings/DataFolder.h"
#include "toolbar/PluggableProtocol.h"
#include "vl/text.h"
#include "vl/winfiles.h"

namespace {

namespace fs = std::filesystem;

// Drives the protocol object the way a browser does and compares what comes back with fixture
// files. The decoding and path tables call their functions directly, while the ProtocolTest cases
// create an object through the class factory, call Start with a recording sink, drain Read and
// then Terminate. Reports arrive while Start is still running, so they can be checked by position
// as soon as it returns: four progress reports, then two data reports. The last tests cover the
// object's interfaces, its hold on the module's lock count and its use inside an outer object.
struct Report {
  enum Kind { kProgress, kData, kResult } kind;
  ULONG code;  // status, or the BSCF flags
  std::wstring text;
  ULONG progress = 0, max = 0;
};

// Stores the callbacks in arrival order, so the tests can check both their content and their
// sequence by index.
class RecordingSink final : public vl::ComObject<IInternetProtocolSink> {
 public:
  std::vector<Report> reports;
  HRESULT Switch(PROTOCOLDATA*) override { return S_OK; }
  HRESULT ReportProgress(ULONG status, LPCWSTR text) override {
    // A null text is stored as an empty string, because building a std::wstring from a null
    // pointer is undefined. A check against L"" therefore accepts either form.
    reports.push_back({Report::kProgress, status, text ? text : L""});
    return S_OK;
  }
  HRESULT ReportData(DWORD bscf, ULONG progress, ULONG max) override {
    reports.push_back({Report::kData, bscf, L"", progress, max});
    return S_OK;
  }
  HRESULT ReportResult(HRESULT hr, DWORD, LPCWSTR) override {
    // No test expects a result report. Recording it still matters, since one would raise the count
    // above the six reports the tests require.
    reports.push_back({Report::kResult, static_cast<ULONG>(hr), L""});
    return S_OK;
  }
};

// Takes the same path as COM, from the exported DllGetClassObject to the factory to the object.
// The result of CreateInstance is not kept, so a failure shows up as an empty pointer.
ComPtr<IInternetProtocol> NewProtocol() {
  ComPtr<IClassFactory> factory;
  EXPECT_EQ(DllGetClassObject(vellora::CLSID_PluggableProtocol, IClassFactory::kIID, factory.put_void()), S_OK);
  ComPtr<IInternetProtocol> protocol;
  // EXPECT_EQ does not stop the function, so the factory has to be tested before it is used.
  if (factory) factory->CreateInstance(nullptr, IID_IInternetProtocol, protocol.put_void());
  return protocol;
}

// Everything Read hands out, in chunks of the given size.
std::string ReadAll(IInternetProtocol* protocol, ULONG chunk = 4096) {
  std::string out;
  std::vector<char> buffer(chunk);
  // The bound ends the loop if Read keeps answering S_OK without reaching an end, so a broken
  // handler fails the comparison instead of hanging the run.
  for (int guard = 0; guard < 100000; ++guard) {
    ULONG read = 0;
    // A short last chunk still comes with S_OK; the end is the S_FALSE of the following call. Any
    // error code ends the loop too.
    if (protocol->Read(buffer.data(), chunk, &read) != S_OK) break;
    out.append(buffer.data(), read);
  }
  return out;
}

class ProtocolTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // DataFolder yields a Windows-style path, which std::filesystem needs in POSIX form.
    data_ = vl::ToPosixPath(DataFolder(L"ConfigData"));
    // A fatal failure in SetUp keeps the test body from running, since there would be nowhere to
    // put the fixtures.
    ASSERT_TRUE(fs::is_directory(data_)) << data_;
    // A folder of this process's own: the tests run in parallel over one data folder.
    folder_ = L"protocol-test-" + std::to_wstring(getpid());
    fixtures_ = fs::path(data_) / "resources" / vl::ToUtf8(folder_);
    fs::create_directories(fixtures_);
  }
  void TearDown() override {
    // The error_code overloads report a failed removal in the variable instead of throwing out of
    // the cleanup.
    std::error_code ignored;
    fs::remove_all(fixtures_, ignored);
    // This file lies beside the data folder, outside fixtures_, so remove_all does not reach it.
    fs::remove(fs::path(data_).parent_path() / "protocol-secret.txt", ignored);
  }
  std::wstring Url(const std::wstring& tail) const { return L"vellora://resources/" + folder_ + tail; }
  // The temporary stream closes at the end of the statement, so the bytes are on disk before the
  // next Start. Binary mode keeps the length equal to the string's size.
  void Write(const fs::path& path, const std::string& bytes) { std::ofstream(path, std::ios::binary) << bytes; }

  struct Served {
    HRESULT start;
    std::string body;
    std::vector<Report> reports;
  };
  // Start's result is stored rather than asserted, because some cases expect S_FALSE. Read is
  // tried even then, which shows that a refused URL leaves nothing to hand out.
  Served Serve(const std::wstring& url) {
    auto protocol = NewProtocol();
    auto sink = vl::MakeCom<RecordingSink>();
    Served s;
    s.start = protocol->Start(url.c_str(), sink.get(), nullptr, 0, 0);
    s.body = ReadAll(protocol.get());
    protocol->Terminate(0);
    // Copied after Terminate, so a report sent during Terminate would also count.
    s.reports = sink->reports;
    return s;
  }

  // As a member it is constructed before SetUp asks for the data folder and destroyed after
  // TearDown.
  vltest::TempStateFolder state_;
  std::string data_;
  fs::path fixtures_;
  std::wstring folder_;
};

// A three-byte sequence is combined by its payload bits: E2 82 AC gives 0x2, 0x02 and 0x2C, and
// 0x2 << 12 | 0x02 << 6 | 0x2C is 0x20AC. Hex digits may be in either case, and a plus sign
// becomes a space.
TEST(ProtocolUrlDecoding, Table) {
  struct Case {
    std::wstring in, out;
  } cases[] = {
      {L"vellora://resources/a%20b.png", L"vellora://resources/a b.png"},
      {L"a+b", L"a b"},
      {L"%41%6a%4A", L"AjJ"},
      {L"%E2%82%AC", L"\u20AC"},  // three-byte UTF-8 becomes one character
      {L"%e4%b8%ad.html", L"\u4E2D.html"},
      {L"%C3%A9", L"\u00C3\u00A9"},  // two-byte sequences stay byte by byte
      {L"%zz%4", L"%zz%4"},          // not an escape
      {L"100%", L"100%"},
      {L"%E2%82", L"\u00E2\u0082"},  // a lead byte without two followers
      {L"", L""},
  };
  for (const auto& c : cases) EXPECT_EQ(DecodeProtocolUrl(c.in), c.out) << vl::ToUtf8(c.in);
  // The scheme part has 10 characters, so 1014 more make exactly 1024, the longest URL accepted.
  // One more character gives an empty result, not a shortened one.
  EXPECT_EQ(DecodeProtocolUrl(L"vellora://" + std::wstring(1014, L'a')).size(), 1024u);
  EXPECT_EQ(DecodeProtocolUrl(L"vellora://" + std::wstring(1015, L'a')), L"");
}

// Both kinds of slash separate parts, and dot parts are resolved one after another. Climbing above
// the data folder at any step gives an empty path, even if later parts lead back:
// "../data/grab.xml" is refused although it would end inside. The case with an embedded null
// passes its length explicitly, because the literal would otherwise stop at the null.
TEST(ProtocolPathMapping, Table) {
  const std::wstring data = L"C:\\Vellora\\data";
  struct Case {
    std::wstring relative, path;
  } cases[] = {
      {L"resources/toolbar/Orange/index.html", L"C:\\Vellora\\data\\resources\\toolbar\\Orange\\index.html"},
      {L"resources\\toolbar/x.css", L"C:\\Vellora\\data\\resources\\toolbar\\x.css"},
      {L"resources/a/", L"C:\\Vellora\\data\\resources\\a"},
      {L"resources/./a/../b.png", L"C:\\Vellora\\data\\resources\\b.png"},
      {L"resources/..", L"C:\\Vellora\\data"},
      {L"..", L""},
      {L"../data/grab.xml", L""},
      {L"resources/../../x", L""},
      {L"resources\\..\\..\\x", L""},
      {L"resources/..\\../x", L""},
      {std::wstring(L"a\0b", 3), L""},
  };
  for (const auto& c : cases) EXPECT_EQ(MapProtocolPath(data, c.relative), c.path) << vl::ToUtf8(c.relative);
  // Without a data folder there is no base to stay inside, so the result is empty rather than a
  // relative path.
  EXPECT_EQ(MapProtocolPath(L"", L"resources/a.html"), L"");
}

// The extension keeps its dot and its case. A dot that begins the file name, or one in a folder
// name, does not start an extension.
TEST(ProtocolPathMapping, Extensions) {
  EXPECT_EQ(FileExtensionOf(L"C:\\d\\index.html"), L".html");
  EXPECT_EQ(FileExtensionOf(L"C:\\d\\a.b.PNG"), L".PNG");
  EXPECT_EQ(FileExtensionOf(L"C:\\d\\.hidden"), L"");
  EXPECT_EQ(FileExtensionOf(L"C:\\d.v2\\README"), L"");
}

TEST_F(ProtocolTest, ServesAFileWithItsMimeTypeInOrder) {
  const std::wstring url = Url(L"/Orange/index.html");
  std::string expected = "<html><!-- toolbox_height=40 --><body>";
  // The page is 38 + 10000 + 14 = 10052 bytes, so ReadAll gets it in chunks of 4096, 4096 and
  // 1860.
  expected += std::string(10000, 'x') + "</body></html>";  // larger than one read
  fs::create_directories(fixtures_ / "Orange");
  Write(fixtures_ / "Orange" / "index.html", expected);

  Served s = Serve(url);
  EXPECT_EQ(s.start, S_OK);
  EXPECT_EQ(s.body, expected);
  const ULONG size = static_cast<ULONG>(expected.size());
  // Fatal, because the checks below index into the reports.
  ASSERT_EQ(s.reports.size(), 6u);
  // The first three reports carry the URL as it was requested; the fourth carries the MIME type in
  // the same text field.
  const std::vector<std::pair<ULONG, std::wstring>> progress = {{BINDSTATUS_FINDINGRESOURCE, url},
                                                                {BINDSTATUS_CONNECTING, url},
                                                                {BINDSTATUS_SENDINGREQUEST, url},
                                                                {BINDSTATUS_VERIFIEDMIMETYPEAVAILABLE, L"text/html"}};
  for (std::size_t i = 0; i < progress.size(); ++i) {
    EXPECT_EQ(s.reports[i].kind, Report::kProgress);
    EXPECT_EQ(s.reports[i].code, progress[i].first) << i;
    EXPECT_EQ(s.reports[i].text, progress[i].second) << i;
  }
  EXPECT_EQ(s.reports[4].kind, Report::kData);
  EXPECT_EQ(s.reports[4].code, BSCF_FIRSTDATANOTIFICATION);
  EXPECT_EQ(s.reports[4].max, size);
  EXPECT_EQ(s.reports[5].code, BSCF_LASTDATANOTIFICATION | BSCF_DATAFULLYAVAILABLE);
  EXPECT_EQ(s.reports[5].progress, size);
  EXPECT_EQ(s.reports[5].max, size);
}

TEST_F(ProtocolTest, DecodedNamesAndMissingOrEscapingPathsServeWhatTheyShould) {
  Write(fixtures_ / "a b.png", "PNGDATA");
  Write(fixtures_ / "\u4E2D.css", "p{}");
  // A real file at the target gives the escaping cases meaning: if one of them got through, its
  // body would be "secret" instead of empty.
  Write(fs::path(data_).parent_path() / "protocol-secret.txt", "secret");
  // Decoding comes before the path check, so escaped dots and slashes count as real ones.
  // "resources/%2e%2e/%2E%2E%2fprotocol-secret.txt" becomes "resources/../../protocol-secret.txt",
  // whose second step up leaves the data folder.
  struct Case {
    std::wstring url;
    std::string body;
    std::wstring mime;
  } cases[] = {
      {Url(L"/a%20b.png"), "PNGDATA", L"image/png"},
      {Url(L"/a+b.png"), "PNGDATA", L"image/png"},
      {Url(L"/%E4%B8%AD.css"), "p{}", L"text/css"},
      {Url(L"/missing.png"), "", L""},
      {Url(L""), "", L""},  // a folder is no document
      {L"vellora://../protocol-secret.txt", "", L""},
      {L"vellora://resources/../../protocol-secret.txt", "", L""},
      {L"vellora://resources/%2e%2e/%2E%2E%2fprotocol-secret.txt", "", L""},
      {L"vellora://resources\\..\\..%5cprotocol-secret.txt", "", L""},
  };
  for (const auto& c : cases) {
    Served s = Serve(c.url);
    // A missing file, a folder or a refused path is not an error to the caller. Start succeeds
    // with the full six reports, an empty MIME type and a size of 0.
    EXPECT_EQ(s.start, S_OK) << vl::ToUtf8(c.url);
    EXPECT_EQ(s.body, c.body) << vl::ToUtf8(c.url);
    ASSERT_EQ(s.reports.size(), 6u) << vl::ToUtf8(c.url);
    EXPECT_EQ(s.reports[3].text, c.mime) << vl::ToUtf8(c.url);
    EXPECT_EQ(s.reports[5].max, c.body.size()) << vl::ToUtf8(c.url);
  }
}

TEST_F(ProtocolTest, OtherSchemesAndUrlsWithoutSlashesReportNothing) {
  // The long URL has 20 + 1100 = 1120 characters, above the decoder's limit of 1024. The form
  // without slashes is accepted with S_OK but, like the refused ones, produces neither reports nor
  // data.
  struct Case {
    std::wstring url;
    HRESULT start;
  } cases[] = {
      {L"http://example.invalid/index.html", S_FALSE},
      {L"Vellora://resources/toolbar/Orange/index.html", S_FALSE},  // the scheme is case-sensitive
      {L"vellora://resources/" + std::wstring(1100, L'a'), S_FALSE},
      {L"vellora:resources/toolbar/Orange/index.html", S_OK},
  };
  for (const auto& c : cases) {
    Served s = Serve(c.url);
    EXPECT_EQ(s.start, c.start) << vl::ToUtf8(c.url.substr(0, 60));
    EXPECT_TRUE(s.reports.empty());
    EXPECT_EQ(s.body, "");
  }
}

TEST_F(ProtocolTest, ReadHandsOutTheRestThenSaysThereIsNoMore) {
  Write(fixtures_ / "ten.txt", "0123456789");
  Write(fixtures_ / "empty.html", "");
  auto protocol = NewProtocol();
  auto sink = vl::MakeCom<RecordingSink>();
  ASSERT_EQ(protocol->Start(Url(L"/ten.txt").c_str(), sink.get(), nullptr, 0, 0), S_OK);
  char buffer[16] = {};
  // 99 is a value no read here can produce, so it reveals whether Read wrote to the count.
  ULONG read = 99;
  EXPECT_EQ(protocol->Read(buffer, 4, &read), S_OK);
  EXPECT_EQ(std::string(buffer, read), "0123");
  EXPECT_EQ(protocol->Read(buffer, 16, &read), S_OK);  // more asked than is left
  EXPECT_EQ(std::string(buffer, read), "456789");
  read = 99;
  EXPECT_EQ(protocol->Read(buffer, 16, &read), S_FALSE);
  EXPECT_EQ(read, 99u);  // untouched at the end
  EXPECT_EQ(protocol->Read(buffer, 16, &read), S_FALSE);

  // The same object serves a new request from scratch; an empty file has nothing to read.
  sink->reports.clear();
  // Started again without a Terminate in between, so Start itself has to drop the old data and
  // position.
  ASSERT_EQ(protocol->Start(Url(L"/empty.html").c_str(), sink.get(), nullptr, 0, 0), S_OK);
  ASSERT_EQ(sink->reports.size(), 6u);
  EXPECT_EQ(sink->reports[4].max, 0u);
  EXPECT_EQ(sink->reports[5].max, 0u);
  EXPECT_EQ(protocol->Read(buffer, 16, &read), S_FALSE);

  // Terminate in the middle frees what was left.
  ASSERT_EQ(protocol->Start(Url(L"/ten.txt").c_str(), sink.get(), nullptr, 0, 0), S_OK);
  EXPECT_EQ(protocol->Terminate(0), S_OK);
  EXPECT_EQ(protocol->Read(buffer, 16, &read), S_FALSE);
}

TEST(ProtocolObject, AnswersItsInterfacesAndKeepsTheModuleLoaded) {
  // The count is compared with its value at the start, not with zero, so locks held elsewhere do
  // not matter. The inner block releases the pointers before the second look.
  const long before = CVelloraModule::Instance().LockCount();
  {
    auto protocol = NewProtocol();
    ASSERT_TRUE(protocol);
    EXPECT_EQ(DllCanUnloadNow(), S_FALSE);
    ComPtr<IInternetProtocolRoot> root;
    EXPECT_EQ(protocol->QueryInterface(IID_IInternetProtocolRoot, root.put_void()), S_OK);
    ComPtr<IDispatch> dual;
    EXPECT_EQ(protocol->QueryInterface(vellora::IID_IVelloraPluggableProtocol, dual.put_void()), S_OK);
    EXPECT_EQ(protocol->Suspend(), E_NOTIMPL);
    EXPECT_EQ(protocol->Resume(), E_NOTIMPL);
    EXPECT_EQ(protocol->Seek({}, 0, nullptr), E_NOTIMPL);
    EXPECT_EQ(protocol->LockRequest(0), S_OK);
  }
  EXPECT_EQ(CVelloraModule::Instance().LockCount(), before);
}

// The browser may make the protocol part of an object of its own: the protocol then answers as that
// object and serves as it does alone.
struct IBinding : IUnknown {
  using Base = IUnknown;
  static constexpr IID kIID = {0x2b7c9e41, 0x5d03, 0x4a6f, {0x8e, 0x12, 0x44, 0x90, 0xab, 0x0c, 0xd3, 0x01}};
};

// Plays the outer object in COM aggregation. It owns the protocol through the part's own IUnknown
// and passes on requests for interfaces it does not have itself.
class Binding final : public vl::ComObject<IBinding> {
 public:
  HRESULT Aggregate(IClassFactory* factory) {
    // COM requires an aggregated object to be requested as IUnknown, since that one pointer
    // controls the part's lifetime.
    return factory->CreateInstance(static_cast<IBinding*>(this), IID_IUnknown, inner_.put_void());
  }
  IUnknown* inner() const { return inner_.get(); }

 protected:
  // Before Aggregate has succeeded inner_ is empty, and the answer is simply that the interface is
  // not there.
  bool QueryExtra(REFIID riid, void** ppv) override { return inner_ && SUCCEEDED(inner_->QueryInterface(riid, ppv)); }

 private:
  ComPtr<IUnknown> inner_;
};

TEST_F(ProtocolTest, CanBeMadePartOfAnotherObject) {
  const std::string page = "<html><body>aggregated</body></html>";
  Write(fixtures_ / "page.html", page);
  const long before = CVelloraModule::Instance().LockCount();
  {
    ComPtr<IClassFactory> factory;
    ASSERT_EQ(DllGetClassObject(vellora::CLSID_PluggableProtocol, IClassFactory::kIID, factory.put_void()), S_OK);
    auto binding = vl::MakeCom<Binding>();
    ComPtr<IInternetProtocol> direct;
    // With an outer object given, a request for anything but IUnknown is refused.
    EXPECT_EQ(factory->CreateInstance(static_cast<IBinding*>(binding.get()), IID_IInternetProtocol, direct.put_void()),
              CLASS_E_NOAGGREGATION);
    ASSERT_EQ(binding->Aggregate(factory.get()), S_OK);
    auto protocol = binding.As<IInternetProtocol>();
    ASSERT_TRUE(protocol);
    // Identity in COM is decided by IUnknown: asked through the protocol pointer, the part must
    // return the outer object's. The next line goes the same way back to an interface that only
    // the outer object implements.
    EXPECT_TRUE(vl::SameObject(protocol.get(), binding.get()));
    EXPECT_TRUE(protocol.As<IBinding>());
    auto sink = vl::MakeCom<RecordingSink>();
    EXPECT_EQ(protocol->Start(Url(L"/page.html").c_str(), sink.get(), nullptr, 0, 0), S_OK);
    EXPECT_EQ(ReadAll(protocol.get()), page);
    protocol->Terminate(0);
  }
  EXPECT_EQ(CVelloraModule::Instance().LockCount(), before);  // the part went with its outer object
}

}  // namespace
