// Windows code pages through iconv. A failed conversion writes nothing: never half a string.
#include <iconv.h>

#include <algorithm>
#include <bit>
#include <cerrno>
#include <cstring>
#include <map>
#include <utility>
#include <vector>

#include "vl/text.h"

namespace vl {

namespace {

// Converts between code page bytes and wide strings, with native-order UTF-32 as the wide side of
// each iconv converter. The public functions go through ToWide or FromWide, which check the code
// page, take this thread's cached converter and let Run do the work in a scratch buffer; the
// caller's string is assigned only after success. The strict functions pass no Repair and fail on
// the first bad input, while the lenient ones pass one that says what to write instead and how far
// to skip.
struct CodePageEntry {
  UINT codePage;
  const char* name;
};

constexpr CodePageEntry kCodePages[] = {
    {437, "IBM437"},        {850, "IBM850"},        {852, "IBM852"},       {866, "IBM866"},
    {874, "CP874"},         {932, "CP932"},         {936, "CP936"},        {949, "CP949"},
    {950, "CP950"},         {1200, "UTF-16LE"},     {1201, "UTF-16BE"},    {1250, "CP1250"},
    {1251, "CP1251"},       {1252, "CP1252"},       {1253, "CP1253"},      {1254, "CP1254"},
    {1255, "CP1255"},       {1256, "CP1256"},       {1257, "CP1257"},      {1258, "CP1258"},
    {10000, "MACINTOSH"},   {12000, "UTF-32LE"},    {12001, "UTF-32BE"},   {20127, "ASCII"},
    {20866, "KOI8-R"},      {21866, "KOI8-U"},      {28591, "ISO-8859-1"}, {28592, "ISO-8859-2"},
    {28593, "ISO-8859-3"},  {28594, "ISO-8859-4"},  {28595, "ISO-8859-5"}, {28596, "ISO-8859-6"},
    {28597, "ISO-8859-7"},  {28598, "ISO-8859-8"},  {28599, "ISO-8859-9"}, {28603, "ISO-8859-13"},
    {28605, "ISO-8859-15"}, {50220, "ISO-2022-JP"}, {51932, "EUC-JP"},     {51949, "EUC-KR"},
    {54936, "GB18030"},     {65001, "UTF-8"},
};

// Naming the byte order keeps iconv from writing a byte order mark, which would otherwise turn up
// as an extra character.
const char* WideName() { return std::endian::native == std::endian::little ? "UTF-32LE" : "UTF-32BE"; }

// Converters are costly to open: each thread keeps the ones it used.
class ConverterCache {
 public:
  ~ConverterCache() {
    for (auto& [key, cd] : open_) iconv_close(cd);
  }
  // The cache keeps ownership of the converter, so callers must not close it. A failed open is not
  // stored and is tried again next time.
  iconv_t Get(UINT codePage, bool toWide) {
    auto key = std::make_pair(codePage, toWide);
    auto it = open_.find(key);
    if (it != open_.end()) {
      // An earlier run may have failed halfway and left the converter in a shifted state, which
      // would garble the next text.
      iconv(it->second, nullptr, nullptr, nullptr, nullptr);  // back to the initial shift state
      return it->second;
    }
    std::string name = CodePageName(codePage);
    if (name.empty()) return reinterpret_cast<iconv_t>(-1);
    iconv_t cd = toWide ? iconv_open(WideName(), name.c_str()) : iconv_open(name.c_str(), WideName());
    if (cd != reinterpret_cast<iconv_t>(-1)) open_.emplace(key, cd);
    return cd;
  }

 private:
  std::map<std::pair<UINT, bool>, iconv_t> open_;
};

ConverterCache& Converters() {
  // An iconv converter carries state and must not be used by two threads at once, hence one cache
  // per thread.
  static thread_local ConverterCache cache;
  return cache;
}

// What a lenient conversion puts in place of input it cannot convert, and how much input that is.
struct Repair {
  std::string replacement;  // output bytes
  std::size_t unit;         // input bytes skipped per bad unit
  // Set when the replacement stood in for input; the euro rule below does not set it.
  bool used = false;
  bool gbEuro = false;  // gb18030 as browsers have it: a lone 0x80 is the euro sign
};

// Runs the whole input through cd, growing the output as needed. Without repair, false on any
// invalid, unconvertible or incomplete input; with it, such input is replaced and skipped.
bool Run(iconv_t cd, const char* data, std::size_t size, std::vector<char>* out, Repair* repair = nullptr) {
  // A first guess: 3 input bytes get 28 bytes of output. A wrong guess only costs another round,
  // as the buffer doubles when full.
  out->assign(size * 4 + 16, 0);
  char* in = const_cast<char*>(data);
  std::size_t inLeft = size, used = 0;
  for (bool flushing = false;;) {
    // Worked out anew on each pass from the offset, because resize may move the buffer.
    char* dst = out->data() + used;
    std::size_t dstLeft = out->size() - used;
    // Once the input is used up, a last call without input writes what the converter still owes,
    // such as the escape that returns ISO-2022-JP to ASCII.
    std::size_t r = flushing ? iconv(cd, nullptr, nullptr, &dst, &dstLeft) : iconv(cd, &in, &inLeft, &dst, &dstLeft);
    used = out->size() - dstLeft;
    if (r == static_cast<std::size_t>(-1)) {
      // Also grows when the replacement would not fit. iconv leaves the input pointer at the bad
      // unit, so the next pass meets the same error with enough room.
      if (errno == E2BIG || (repair && out->size() - used < repair->replacement.size())) {
        out->resize(out->size() * 2);
        continue;
      }
      if (!repair || flushing) return false;
      if (repair->gbEuro && inLeft && static_cast<unsigned char>(*in) == 0x80 && errno == EILSEQ) {
        const char32_t euro = 0x20AC;
        std::memcpy(out->data() + used, &euro, sizeof euro);
        used += sizeof euro;
        ++in;
        --inLeft;
        continue;
      }
      std::memcpy(out->data() + used, repair->replacement.data(), repair->replacement.size());
      used += repair->replacement.size();
      repair->used = true;
      // EINVAL means the input ends inside a character, so the whole rest becomes one replacement:
      // in UTF-8, "A" followed by E2 82 gives "A" and one U+FFFD. Other errors skip one unit, so
      // "A", FF, "B" gives "A", U+FFFD, "B".
      std::size_t skip = std::min(inLeft, errno == EINVAL ? inLeft : repair->unit);
      in += skip;
      inLeft -= skip;
      continue;
    }
    if (flushing) break;
    flushing = true;
  }
  out->resize(used);
  return true;
}

std::wstring WideFromUtf32(const std::vector<char>& buf) {
  std::wstring result(buf.size() / sizeof(char32_t), L'\0');
  for (std::size_t i = 0; i < result.size(); ++i) {
    char32_t c;
    // memcpy, because a char buffer should not be read through a char32_t pointer.
    std::memcpy(&c, buf.data() + i * sizeof c, sizeof c);
    result[i] = static_cast<wchar_t>(c);
  }
  return result;
}

std::string Utf32Replacement() {
  char32_t c = 0xFFFD;
  return std::string(reinterpret_cast<const char*>(&c), sizeof c);
}

bool ToWide(UINT codePage, std::string_view bytes, std::wstring* out, Repair* repair) {
  // Checked before the empty case, so an unknown code page fails even for empty text.
  if (!out || CodePageName(codePage).empty()) return false;
  if (bytes.empty()) {
    out->clear();
    return true;
  }
  iconv_t cd = Converters().Get(codePage, true);
  if (cd == reinterpret_cast<iconv_t>(-1)) return false;
  std::vector<char> buf;
  if (!Run(cd, bytes.data(), bytes.size(), &buf, repair) || buf.size() % sizeof(char32_t) != 0) return false;
  *out = WideFromUtf32(buf);
  return true;
}

bool FromWide(UINT codePage, std::wstring_view wide, std::string* out, Repair* repair) {
  if (!out || CodePageName(codePage).empty()) return false;
  if (wide.empty()) {
    out->clear();
    return true;
  }
  iconv_t cd = Converters().Get(codePage, false);
  if (cd == reinterpret_cast<iconv_t>(-1)) return false;
  // Widened to the 32-bit units that the converter reads, one for each wchar_t.
  std::vector<char32_t> units(wide.begin(), wide.end());
  std::vector<char> buf;
  if (!Run(cd, reinterpret_cast<const char*>(units.data()), units.size() * sizeof(char32_t), &buf, repair))
    return false;
  out->assign(buf.begin(), buf.end());
  return true;
}

}  // namespace

std::string CodePageName(UINT codePage) {
  for (const auto& e : kCodePages)
    if (e.codePage == codePage) return e.name;
  return {};
}

bool CodePageToWide(UINT codePage, std::string_view bytes, std::wstring* out) {
  return ToWide(codePage, bytes, out, nullptr);
}

bool WideToCodePage(UINT codePage, std::wstring_view wide, std::string* out) {
  return FromWide(codePage, wide, out, nullptr);
}

bool CodePageToWideLenient(UINT codePage, std::string_view bytes, std::wstring* out, bool* replaced) {
  // The replacement is UTF-32 because it goes straight into the converter's output; bad input is
  // skipped one byte at a time.
  Repair repair{Utf32Replacement(), 1};
  repair.gbEuro = codePage == 54936;
  bool ok = ToWide(codePage, bytes, out, &repair);
  if (replaced) *replaced = ok && repair.used;
  return ok;
}

bool WideToCodePageLenient(UINT codePage, std::wstring_view wide, std::string* out, std::string_view fallback,
                           bool* replaced) {
  std::string fill(fallback);
  // The fallback arrives as UTF-8 and must be in the target code page before it is copied into the
  // output. If it cannot be converted, a question mark serves; an empty fallback drops the
  // characters. With "?" and 1252, "A", U+4E2D, "B" becomes "A?B" and replaced is true.
  if (!fill.empty() && !WideToCodePage(codePage, FromUtf8(fill), &fill)) fill = "?";
  Repair repair{fill, sizeof(char32_t)};
  bool ok = FromWide(codePage, wide, out, &repair);
  if (replaced) *replaced = ok && repair.used;
  return ok;
}

}  // namespace vl
