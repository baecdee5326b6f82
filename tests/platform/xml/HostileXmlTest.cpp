// Files meant to break a parser read as failures, quickly and without harm.
#include <fcntl.h>
#include <unistd.h>

#include <filesystem>
#include <random>

#include "XmlTestSupport.h"

namespace vl::test {
namespace {

// Awkward input is written to one file per process and loaded, and the tests check whether the
// document accepts it. Most of the inputs go past a limit or are malformed and must be refused; a
// few are large or deep but legal and must still load, so that the limits do not cut into valid
// files. Each test overwrites path_ and then calls LoadFile, which uses a new document every time,
// so no state carries over between inputs.
class Hostile : public XmlTest {
 protected:
  void SetUp() override {
    XmlTest::SetUp();
    path_ = (std::filesystem::temp_directory_path() / ("vl-hostile-" + std::to_string(::getpid()) + ".xml")).string();
  }
  void TearDown() override {
    std::filesystem::remove(path_);
    XmlTest::TearDown();
  }
  bool LoadFile() {
    auto doc = NewDocument();
    // Starts as true, the opposite of what most tests here expect. A load that gave up without
    // writing the flag would then count as loaded and fail those tests.
    VARIANT_BOOL ok = VARIANT_TRUE;
    doc->load(VARIANT::FromString(std::wstring(path_.begin(), path_.end())), &ok);
    return ok != VARIANT_FALSE;
  }
  std::string path_;
};

std::string Nested(std::size_t depth) {
  std::string s;
  // Each level costs 7 characters, 3 for <a> and 4 for </a>, so Nested(2) is <a><a></a></a> with
  // 14.
  s.reserve(depth * 7);
  for (std::size_t i = 0; i < depth; ++i) s += "<a>";
  for (std::size_t i = 0; i < depth; ++i) s += "</a>";
  return s;
}

TEST_F(Hostile, DeepNestingIsRefused) {
  for (std::size_t depth : {std::size_t(kXmlMaxDepth) + 1, std::size_t(200000)}) {
    WriteBytes(path_, Nested(depth));
    EXPECT_FALSE(LoadFile()) << depth;
  }
  // The outer <r> is a level too, so kXmlMaxDepth - 1 inside it lands exactly on the limit, while
  // the first depth tried above is one past it.
  WriteBytes(path_, "<r>" + Nested(kXmlMaxDepth - 1) + "</r>");
  EXPECT_TRUE(LoadFile()) << "nesting up to the limit is fine";
  // Self-closing tags, comments and quoted '>' do not count as nesting.
  std::string flat = "<r>";
  for (int i = 0; i < 5000; ++i) flat += "<a t='>'/><!-- <b> --><![CDATA[<c>]]>";
  WriteBytes(path_, flat + "</r>");
  EXPECT_TRUE(LoadFile());
}

TEST_F(Hostile, EntityExpansionIsRefused) {
  std::string laughs = "<?xml version='1.0'?><!DOCTYPE lolz [<!ENTITY lol 'lol'>";
  // Each entity holds ten references to the one before, and lol1 refers to the plain lol. Full
  // expansion of lol9 would be 10^9 copies of three characters, about 3 GB from a file of under a
  // kilobyte.
  for (int i = 1; i < 10; ++i) {
    laughs += "<!ENTITY lol" + std::to_string(i) + " '";
    for (int k = 0; k < 10; ++k) laughs += "&lol" + (i == 1 ? std::string() : std::to_string(i - 1)) + ";";
    laughs += "'>";
  }
  laughs += "]><lolz>&lol9;</lolz>";
  WriteBytes(path_, laughs);
  EXPECT_FALSE(LoadFile());
  WriteBytes(path_, "<!DOCTYPE a [<!ENTITY ext SYSTEM 'file:///etc/passwd'>]><a>&ext;</a>");
  EXPECT_FALSE(LoadFile()) << "external entities are never fetched";
}

TEST_F(Hostile, BinaryAndTruncatedFilesAreRefused) {
  // The fixed seed produces the same bytes on each run, so a round number printed on failure can
  // be reproduced.
  std::mt19937 rng(7);
  for (int round = 0; round < 20; ++round) {
    std::string bytes(4096, '\0');
    for (char& c : bytes) c = static_cast<char>(rng());
    if (round % 2) bytes.insert(0, "<a>");  // starts like XML, then garbage
    WriteBytes(path_, bytes);
    EXPECT_FALSE(LoadFile()) << round;
  }
  using namespace std::string_literals;
  // The s suffix keeps the zero byte and what follows it; as a plain literal the file would hold
  // only <a>x.
  WriteBytes(path_, "<a>x\0y</a>"s);
  EXPECT_FALSE(LoadFile()) << "a NUL byte inside text";
  std::string good = "<config><item name='a'/><item name='b'/></config>";
  // Tries every proper prefix. The longest one lacks just the final '>', and the full text, which
  // would load, is left out by the loop bound.
  for (std::size_t cut = 1; cut < good.size(); ++cut) {
    WriteBytes(path_, good.substr(0, cut));
    EXPECT_FALSE(LoadFile()) << cut;
  }
}

TEST_F(Hostile, HugeFileIsRefusedWithoutReadingIt) {
  int fd = ::open(path_.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  ASSERT_GE(fd, 0);
  ASSERT_EQ(::write(fd, "<a>", 3), 3);
  // Extends the file to one byte past kXmlMaxBytes after the three bytes that look like the start
  // of XML, so the size is just over the limit.
  ASSERT_EQ(::ftruncate(fd, static_cast<off_t>(kXmlMaxBytes) + 1), 0);  // sparse: costs no disk
  ::close(fd);
  EXPECT_FALSE(LoadFile());
}

TEST_F(Hostile, ManyAttributesAndLongNamesStillLoad) {
  std::string s = "<a";
  // The index keeps the names distinct, a0 to a1999, since a repeated attribute would make the
  // text malformed and the load would fail for another reason.
  for (int i = 0; i < 2000; ++i) s += " a" + std::to_string(i) + "='" + std::string(100, 'v') + "'";
  s += ">" + std::string(100000, 'n') + "</a>";
  WriteBytes(path_, s);
  EXPECT_TRUE(LoadFile());
}

}  // namespace
}  // namespace vl::test
