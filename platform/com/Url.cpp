// Reference resolution (RFC 3986 section 5.2) and percent-decoding; see vl/url.h.
#include "vl/url.h"

#include <optional>

#include "vl/text.h"

namespace vl {
namespace {

struct Parts {
  std::string scheme;  // lower case
  std::optional<std::string> authority, query, fragment;
  std::string path;
};

bool IsAlpha(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }
bool IsSchemeChar(char c) { return IsAlpha(c) || (c >= '0' && c <= '9') || c == '+' || c == '-' || c == '.'; }

bool IsSpecial(std::string_view scheme) {
  return scheme == "http" || scheme == "https" || scheme == "file" || scheme == "ftp" || scheme == "ws" ||
         scheme == "wss";
}

// Gives the index of the colon, so zero can stand for "no scheme": a scheme has at least one
// letter. "http:x" gives 4; "a/b:c" gives 0, because the slash is met before the colon.
std::size_t SchemeLength(std::string_view s) {
  if (s.empty() || !IsAlpha(s[0])) return 0;
  for (std::size_t i = 1; i < s.size(); ++i) {
    if (s[i] == ':') return i;
    if (!IsSchemeChar(s[i])) return 0;
  }
  return 0;
}

// Blanks around an attribute's URL and tabs or line breaks inside it are not part of it.
std::string Clean(std::string_view s) {
  while (!s.empty() && static_cast<unsigned char>(s.front()) <= 0x20) s.remove_prefix(1);
  while (!s.empty() && static_cast<unsigned char>(s.back()) <= 0x20) s.remove_suffix(1);
  std::string out;
  out.reserve(s.size());
  for (char c : s)
    if (c != '\t' && c != '\n' && c != '\r') out += c;
  return out;
}

// Appendix B of RFC 3986; in the special schemes a backslash counts as a slash before the query.
Parts Split(std::string s, bool special) {
  Parts p;
  if (std::size_t n = SchemeLength(s)) {
    for (std::size_t i = 0; i < n; ++i) p.scheme += static_cast<char>(s[i] >= 'A' && s[i] <= 'Z' ? s[i] + 32 : s[i]);
    // The colon goes with the scheme, hence n + 1.
    s.erase(0, n + 1);
    // A scheme in the text overrides the caller's flag, which therefore counts only for a
    // reference without one.
    special = IsSpecial(p.scheme);
  }
  // The fragment is cut before the query because a "?" after "#" belongs to the fragment: "a#b?c"
  // has the fragment "b?c" and no query.
  if (std::size_t hash = s.find('#'); hash != std::string::npos) {
    p.fragment = s.substr(hash + 1);
    s.resize(hash);
  }
  if (std::size_t q = s.find('?'); q != std::string::npos) {
    p.query = s.substr(q + 1);
    s.resize(q);
  }
  // Query and fragment are already cut off here, so their backslashes stay as written.
  if (special)
    for (char& c : s)
      if (c == '\\') c = '/';
  if (s.starts_with("//")) {
    // The search starts past the two slashes. In "//host/p" it finds 6, so the authority is the 4
    // characters "host" and the path is "/p"; with no further slash the path is empty.
    const std::size_t end = s.find('/', 2);
    p.authority = s.substr(2, end == std::string::npos ? std::string::npos : end - 2);
    s = end == std::string::npos ? std::string() : s.substr(end);
  }
  p.path = std::move(s);
  return p;
}

// Section 5.2.4.
std::string RemoveDotSegments(std::string_view in) {
  std::string out;
  // Whole segments move from in to out, and ".." takes the last one back. For "/a/b/../c", out
  // grows to "/a/b", shrinks to "/a" and ends as "/a/c".
  while (!in.empty()) {
    if (in.starts_with("../")) {
      in.remove_prefix(3);
    } else if (in.starts_with("./")) {
      in.remove_prefix(2);
    } else if (in.starts_with("/./")) {
      in.remove_prefix(2);
    } else if (in == "/.") {
      in = "/";
    } else if (in.starts_with("/../") || in == "/..") {
      in = in.size() == 3 ? std::string_view("/") : in.substr(3);
      // With nothing left to take back, out stays empty, so "/../a" becomes "/a" and cannot climb
      // above the root.
      const std::size_t last = out.rfind('/');
      out.resize(last == std::string::npos ? 0 : last);
    } else if (in == "." || in == "..") {
      in = {};
    } else {
      // A segment is copied with its leading slash, up to the next one. Searching from 1 skips
      // that leading slash; from 0 it would be found at once, n would be 0 and the loop would
      // never advance.
      const std::size_t next = in.find('/', in[0] == '/' ? 1 : 0);
      const std::size_t n = next == std::string_view::npos ? in.size() : next;
      out.append(in.substr(0, n));
      in.remove_prefix(n);
    }
  }
  return out;
}

// Puts the reference in place of the base's last segment: "/a/b" and "c" give "/a/c". An authority
// with no path needs the slash added, or host and path would run together.
std::string Merge(const Parts& base, std::string_view refPath) {
  if (base.authority && base.path.empty()) return "/" + std::string(refPath);
  const std::size_t slash = base.path.rfind('/');
  return (slash == std::string::npos ? std::string() : base.path.substr(0, slash + 1)) + std::string(refPath);
}

std::string Join(const Parts& t) {
  std::string out = t.scheme + ":";
  if (t.authority) out += "//" + *t.authority;
  out += t.path;
  if (t.query) out += "?" + *t.query;
  if (t.fragment) out += "#" + *t.fragment;
  return out;
}

}  // namespace

std::string UrlScheme(std::string_view url) {
  const std::string clean = Clean(url);
  const std::size_t n = SchemeLength(clean);
  std::string scheme;
  for (std::size_t i = 0; i < n; ++i)
    scheme += static_cast<char>(clean[i] >= 'A' && clean[i] <= 'Z' ? clean[i] + 32 : clean[i]);
  return scheme;
}

std::string CombineUrl(std::string_view baseText, std::string_view refText) {
  const std::string ref = Clean(refText);
  const std::string baseClean = Clean(baseText);
  // Without an absolute base there is nothing to resolve against, so the trimmed reference is
  // returned.
  if (!SchemeLength(baseClean)) return ref;
  const Parts base = Split(baseClean, false);
  const bool special = IsSpecial(base.scheme);
  // The base's scheme decides how backslashes in a schemeless reference are read: "..\b" against
  // an http base is "../b".
  Parts r = Split(ref, special);
  // "http:g" against an http base is a relative reference, as browsers read it.
  if (!r.scheme.empty() && r.scheme == base.scheme && special && !r.authority) r.scheme.clear();
  Parts t;
  if (!r.scheme.empty()) {
    t = r;
    t.path = RemoveDotSegments(r.path);
    return Join(t);
  }
  // A base such as "about:blank" has no hierarchy to resolve in. Only a bare fragment combines
  // with it, "#a" giving "about:blank#a"; other references come back unresolved.
  const bool hierarchical = base.authority || base.path.starts_with("/");
  if (!hierarchical) {
    if (r.authority || !r.path.empty() || r.query || !r.fragment) return ref;
    t = base;
    t.fragment = r.fragment;
    return Join(t);
  }
  t.scheme = base.scheme;
  if (r.authority) {
    t.authority = r.authority;
    t.path = RemoveDotSegments(r.path);
    t.query = r.query;
  } else {
    t.authority = base.authority;
    if (r.path.empty()) {
      t.path = base.path;
      t.query = r.query ? r.query : base.query;
    } else {
      // Merging comes before dot removal so that ".." can reach into the base: "../d" against
      // "/a/b/c" is merged to "/a/b/../d" and reduced to "/a/d".
      t.path = RemoveDotSegments(r.path.starts_with("/") ? r.path : Merge(base, r.path));
      t.query = r.query;
    }
  }
  // The base's fragment is not inherited, so an empty reference gives the base without it.
  t.fragment = r.fragment;
  return Join(t);
}

std::wstring CombineUrl(std::wstring_view base, std::wstring_view ref) {
  return FromUtf8(CombineUrl(ToUtf8(base), ToUtf8(ref)));
}

// Decodes once, byte by byte: "%2541" becomes "%41". The result may not be valid UTF-8, and "+" is
// left alone.
std::string UnescapeUrl(std::string_view s) {
  auto hex = [](char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
  };
  std::string out;
  out.reserve(s.size());
  for (std::size_t i = 0; i < s.size(); ++i) {
    int hi, lo;
    // The tests run left to right, so hi and lo are read only once both are set. A malformed or
    // cut-off escape such as "%zz" or a final "%" is copied as it stands.
    if (s[i] == '%' && i + 2 < s.size() && (hi = hex(s[i + 1])) >= 0 && (lo = hex(s[i + 2])) >= 0) {
      out += static_cast<char>(hi * 16 + lo);
      i += 2;
    } else {
      out += s[i];
    }
  }
  return out;
}

}  // namespace vl
