// The command line of pellomira-server.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "http/client_address.hpp"
#include "http/http_server.hpp"

namespace pellomira::server {

struct Options {
  std::string host;
  int port = 0;
  std::string db;
  std::string content;
  std::string play;  // the web build's folder, served at /play/; empty: CONTENT/play
  std::string mail_outbox = "outbox";
  std::string smtp;
  std::string mail_from = "no-reply@localhost";
  std::string log;
  std::string tls_certificate;  // PEM files; both or neither
  std::string tls_key;
  TrustedProxies trusted_proxies;  // --trusted-proxy, repeatable
  HttpLimits limits;  // the front's time and size limits
  // Unsafe, for old games only: the requests with the password in their query are taken too.
  bool accept_password_queries = false;
};

extern const char* const usage;

// Throws std::invalid_argument with a message for the operator.
Options parse_options(const std::vector<std::string>& args);

}  // namespace pellomira::server
