// Outgoing mail (the password recovery). Either handed to an SMTP server, or written into
// an outbox folder as one complete file per mail for the operator's own mail system.
#pragma once

#include <filesystem>
#include <memory>
#include <string>

namespace pellomira::server {

struct Mail {
  std::string to;
  std::string subject;
  std::string body;
};

class Mailer {
 public:
  virtual ~Mailer() = default;
  // Throws std::runtime_error with the reason when the mail could not be handed on.
  virtual void send(const Mail& mail) = 0;
};

// Builds the RFC 5322 text of a mail; `to` must already be a checked address.
std::string mail_text(const std::string& from, const Mail& mail);

std::unique_ptr<Mailer> outbox_mailer(const std::filesystem::path& folder, const std::string& from);
std::unique_ptr<Mailer> smtp_mailer(const std::string& url, const std::string& from);

}  // namespace pellomira::server
