// Soft hyphens from the system's dictionaries: real words in English and German break where the
// language breaks them, other texts come back as they went in, and hostile text stays bounded.
#include <gtest/gtest.h>
#include <unistd.h>

#include <string>
#include <thread>
#include <vector>

#include "vl/hyphenation.h"
#include "vl/text.h"

namespace {

// Calls vl::Hyphenate and vl::CanHyphenate with real words, running text and awkward input, and
// compares the result with expected breaks. Shown turns the invisible soft hyphens into '-' so
// that a wrong break can be read in a failure, while WithoutShy takes them out to prove that
// nothing else was changed. Tests that need the English or German dictionary ask HaveDictionaries
// first and skip without it; the test of languages without a dictionary runs everywhere.
const std::wstring kShy(1, wchar_t(0x00AD));

// Both files must be readable, so a machine with just one of them skips the English-only test as
// well.
bool HaveDictionaries() {
  return ::access("/usr/share/hyphen/hyph_en_US.dic", R_OK) == 0 &&
         ::access("/usr/share/hyphen/hyph_de_DE.dic", R_OK) == 0;
}

std::wstring WithoutShy(std::wstring s) {
  // Removes every soft hyphen, including one the input already had, so a round-trip comparison
  // works only for texts that contain none at the start.
  std::erase(s, wchar_t(0x00AD));
  return s;
}

std::string Shown(const std::wstring& s) {
  std::wstring out;
  // A real '-' in the input would look the same as a break here.
  for (wchar_t c : s) out += c == 0x00AD ? std::wstring(L"-") : std::wstring(1, c);
  return vl::ToUtf8(out);
}

TEST(Hyphenation, RealWordsBreakByTheirLanguage) {
  if (!HaveDictionaries()) GTEST_SKIP() << "the hyphen-en-us and hyphen-de dictionaries are not installed";
  // The expected text is UTF-8 because Shown returns UTF-8. The regional tags en-GB and de-AT must
  // break words too, although HaveDictionaries asks just for the en_US and de_DE files.
  struct Case {
    const wchar_t* language;
    const wchar_t* word;
    const char* broken;
  } cases[] = {
      {L"en", L"hyphenation", "hy-phen-ation"},        {L"en-GB", L"Hyphenation", "Hy-phen-ation"},
      {L"de", L"Silbentrennung", "Sil-ben-tren-nung"}, {L"de-AT", L"Silbentrennung", "Sil-ben-tren-nung"},
      {L"de", L"Größenordnung", "Grö-ßen-ord-nung"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(vl::ToUtf8(c.language));
    EXPECT_EQ(Shown(vl::Hyphenate(c.word, c.language)), c.broken);
    EXPECT_TRUE(vl::CanHyphenate(c.language));
  }
  // In running text: words keep their punctuation, short words and the spaces between them stay.
  const std::wstring text = L"Die Silbentrennung, sagt er, ist schwierig.";
  const std::wstring out = vl::Hyphenate(text, L"de");
  EXPECT_EQ(WithoutShy(out), text);
  EXPECT_EQ(Shown(out), "Die Sil-ben-tren-nung, sagt er, ist schwie-rig.");
}

TEST(Hyphenation, NoDictionaryLeavesTheTextAsItIs) {
  const std::wstring text = L"Tavoitteena on kirjoittaa pitkiä sanoja tulostettavaksi.";
  // Read as a path, "de/../en" would lead to an existing language, so it shows that a tag is not
  // resolved that way.
  for (const wchar_t* language : {L"fi", L"", L"x", L"../../etc/passwd", L"de/../en", L"zz-ZZ", L"e n"}) {
    SCOPED_TRACE(vl::ToUtf8(language));
    EXPECT_EQ(vl::Hyphenate(text, language), text);
    EXPECT_FALSE(vl::CanHyphenate(language));
  }
}

TEST(Hyphenation, WordsForTypingAreLeftAlone) {
  if (!HaveDictionaries()) GTEST_SKIP() << "the hyphen-en-us dictionary is not installed";
  for (const wchar_t* text :
       {L"https://international.example/organization", L"www.international.example", L"desk@international.example",
        L"organization2024", L"C:\\International\\Organization", L"inter\u00ADnational", L"short words only here"}) {
    SCOPED_TRACE(vl::ToUtf8(text));
    EXPECT_EQ(vl::Hyphenate(text, L"en"), text);
  }
  // Beside them, a word to break still breaks.
  const std::wstring out = vl::Hyphenate(L"see www.international.example for the organization", L"en");
  // Finding the address in one piece proves that no soft hyphen went into it, so the one found
  // next must be in another word.
  EXPECT_NE(out.find(L"www.international.example"), std::wstring::npos);
  EXPECT_NE(out.find(kShy), std::wstring::npos) << Shown(out);
}

TEST(Hyphenation, HostileTextStaysBoundedAndWhole) {
  if (!HaveDictionaries()) GTEST_SKIP() << "the hyphen-en-us and hyphen-de dictionaries are not installed";
  // The length 13 in the last entry counts "organ", the NUL and "ization" (5 + 1 + 7); without it
  // the string would end at the NUL.
  std::vector<std::wstring> texts = {
      std::wstring(200000, L'a'),  // one endless word
      L"hyphen\u0430\u0431\u0432ation \u03B1\u03B2\u03B3\u03B4\u03B5\u03B6\u03B7 混合された文字列です",  // scripts
      std::wstring(L"hyphen") + wchar_t(0xD800) + L"ation" + wchar_t(0xDFFF) + L"organization",  // lone surrogates
      std::wstring(L"organ\0ization", 13),
  };
  std::wstring many;
  for (int i = 0; i < 20000; ++i) many += L"organization ";
  texts.push_back(many);
  for (const std::wstring& text : texts)
    for (const wchar_t* language : {L"en", L"de"}) {
      const std::wstring out = vl::Hyphenate(text, language);
      EXPECT_EQ(WithoutShy(out), text);
      // Allows at most one added soft hyphen for each character of the input.
      EXPECT_LE(out.size(), text.size() * 2);
    }
  EXPECT_EQ(vl::Hyphenate(std::wstring(200000, L'a'), L"en"), std::wstring(200000, L'a'));
}

TEST(Hyphenation, ManyThreadsAtOnce) {
  if (!HaveDictionaries()) GTEST_SKIP() << "the hyphen-en-us and hyphen-de dictionaries are not installed";
  std::vector<std::thread> threads;
  std::vector<std::string> results(8);
  // Even threads ask for de-CH and odd ones for de, so two tags are looked up at the same time.
  // Each thread writes its own element of a vector that is not resized, and the elements are read
  // after the joins, so no lock is needed.
  for (int t = 0; t < 8; ++t)
    threads.emplace_back([t, &results] {
      for (int i = 0; i < 50; ++i) results[t] = Shown(vl::Hyphenate(L"Silbentrennung", t % 2 ? L"de" : L"de-CH"));
    });
  for (auto& th : threads) th.join();
  for (const auto& r : results) EXPECT_EQ(r, "Sil-ben-tren-nung");
}

}  // namespace
