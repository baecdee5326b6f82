/*
 * Builds proxy settings either from environment variables or from the session's argument strings.
 * Both routes fill the same three strings, and the argument route rewrites its bypass list with
 * commas.
 */
#include "ProxySettings.h"

#include <cstdlib>
#include <sstream>

namespace vl::inet {
namespace {

std::string Env(const char* name) {
  const char* v = std::getenv(name);
  return v ? std::string(v) : std::string();
}

std::string FirstSet(const char* a, const char* b) {
  std::string v = Env(a);
  // A variable set to an empty string counts as unset, so the second name still gets its turn.
  return v.empty() ? Env(b) : v;
}

std::string Trim(const std::string& s) {
  auto b = s.find_first_not_of(" \t");
  if (b == std::string::npos) return {};
  auto e = s.find_last_not_of(" \t");
  return s.substr(b, e - b + 1);
}

}  // namespace

ProxySettings ProxySettings::FromEnvironment() {
  ProxySettings p;
  // Upper-case HTTP_PROXY is not honoured: CGI servers put the client's Proxy header there.
  p.httpProxy = Env("http_proxy");
  p.httpsProxy = FirstSet("https_proxy", "HTTPS_PROXY");
  p.bypass = FirstSet("no_proxy", "NO_PROXY");
  return p;
}

ProxySettings ProxySettings::FromArguments(const std::string& proxy, const std::string& bypass) {
  ProxySettings p;
  std::istringstream list(proxy);
  std::string item;
  while (list >> item) {
    auto eq = item.find('=');
    if (eq == std::string::npos) {
      // A bare item serves both schemes, and later items override it: "p:80 https=q:81" gives p:80
      // for http and q:81 for https. Other prefixes are skipped.
      p.httpProxy = p.httpsProxy = item;
    } else if (item.compare(0, eq, "http") == 0) {
      p.httpProxy = item.substr(eq + 1);
    } else if (item.compare(0, eq, "https") == 0) {
      p.httpsProxy = item.substr(eq + 1);
    }
  }
  std::string normalized;
  std::string entry;
  for (char c : bypass + ";") {
    if (c != ';' && c != ' ' && c != ',') {
      entry += c;
      continue;
    }
    entry = Trim(entry);
    if (entry == "<local>") entry = "localhost,127.0.0.1,::1";
    if (!entry.empty()) normalized += (normalized.empty() ? "" : ",") + entry;
    entry.clear();
  }
  p.bypass = normalized;
  return p;
}

}  // namespace vl::inet
