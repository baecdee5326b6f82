// Which proxy a request goes through: from the session's arguments or, for the preconfigured
// type, from the usual environment variables read when the session opens.
#pragma once

#include <string>

#include "vl/wininet.h"

namespace vl::inet {

struct ProxySettings {
  std::string httpProxy;  // "host:port" or a URL; empty: direct
  std::string httpsProxy;
  std::string bypass;  // curl's no-proxy list: comma-separated host suffixes, "*" for all

  static ProxySettings FromEnvironment();
  // lpszProxy as "host:port" or "http=host:port https=host:port"; bypass as a space/semicolon list,
  // where "<local>" stands for names without a dot.
  static ProxySettings FromArguments(const std::string& proxy, const std::string& bypass);
  const std::string& ForScheme(bool secure) const { return secure ? httpsProxy : httpProxy; }
};

}  // namespace vl::inet
