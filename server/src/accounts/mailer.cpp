/*
 * Turns a Mail into message text and hands it on in one of two ways: as a file in an outbox
 * folder, or to an SMTP server through libcurl. The factory functions at the end choose the way,
 * and both ways take their text from mail_text, so the headers are the same. A mailer keeps only
 * its settings; each send opens its own file or curl handle. A mail that cannot be handed on ends
 * in a std::runtime_error from send.
 */
#include "accounts/mailer.hpp"

#include <curl/curl.h>
#include <fcntl.h>
#include <sodium.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <ctime>
#include <stdexcept>

namespace pellomira::server {
namespace {

// The result must fit in 64 bytes with its terminating zero, because strftime leaves the buffer
// unspecified when it does not. The longest format used here, the Date header, gives 31
// characters.
std::string utc_time(const char* format) {
  std::time_t now = std::time(nullptr);
  std::tm tm{};
  // gmtime_r fills the caller's own struct, so threads that send at the same time do not share one
  // result.
  gmtime_r(&now, &tm);
  char text[64];
  std::strftime(text, sizeof text, format, &tm);
  return text;
}

std::string random_hex(std::size_t bytes) {
  std::string raw(bytes, '\0');
  randombytes_buf(raw.data(), raw.size());
  // sodium_bin2hex also writes a terminating zero, which needs one character more than the digits.
  // For 8 bytes the string is 17 long, and pop_back leaves the 16 digits.
  std::string hex(bytes * 2 + 1, '\0');
  sodium_bin2hex(hex.data(), hex.size(), reinterpret_cast<const unsigned char*>(raw.data()), raw.size());
  hex.pop_back();
  return hex;
}

// A single write may take only part of the data, so the loop goes on from `done` until all of it
// is in the file. Empty data writes nothing.
void write_all(int fd, const std::string& data, const std::filesystem::path& path) {
  std::size_t done = 0;
  while (done < data.size()) {
    ssize_t n = ::write(fd, data.data() + done, data.size() - done);
    // A signal came before a byte was written: `done` is unchanged and the same range is tried
    // again.
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) throw std::runtime_error("cannot write " + path.string() + ": " + std::strerror(errno));
    done += static_cast<std::size_t>(n);
  }
}

// Each mail is written under a temporary name, flushed, then renamed: whoever collects
// the outbox never sees half a mail.
class OutboxMailer final : public Mailer {
 public:
  OutboxMailer(std::filesystem::path folder, std::string from) : folder_(std::move(folder)), from_(std::move(from)) {
    std::filesystem::create_directories(folder_);
  }

  void send(const Mail& mail) override {
    // The UTC time comes first, so that names sort by the second of sending. The 16 random hex
    // digits keep mails of the same second apart.
    std::string name = utc_time("%Y%m%dT%H%M%SZ") + "-" + random_hex(8) + ".eml";
    // The temporary file lies in the outbox folder itself, because a rename cannot move a file to
    // another file system.
    auto temporary = folder_ / (".tmp-" + name);
    // O_EXCL makes an existing name an error instead of writing into that file. Mode 0600 leaves
    // the mail readable to its owner alone.
    int fd = ::open(temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    if (fd < 0) throw std::runtime_error("cannot create " + temporary.string() + ": " + std::strerror(errno));
    try {
      write_all(fd, mail_text(from_, mail), temporary);
      // The contents must be on disk before the rename; otherwise a crash could leave the final
      // name on an incomplete file.
      if (::fsync(fd) != 0)
        throw std::runtime_error("cannot flush " + temporary.string() + ": " + std::strerror(errno));
    } catch (...) {
      ::close(fd);
      ::unlink(temporary.c_str());
      throw;
    }
    ::close(fd);
    std::error_code error;
    // The error_code form reports a failure without throwing, so the temporary file can be removed
    // first.
    std::filesystem::rename(temporary, folder_ / name, error);
    if (error) {
      ::unlink(temporary.c_str());
      throw std::runtime_error("cannot move the mail into " + folder_.string() + ": " + error.message());
    }
    // The new name is an entry of the folder, so the folder is flushed too. The mail is already in
    // place here, and a failure of this step is not reported.
    int dir = ::open(folder_.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dir >= 0) {
      ::fsync(dir);
      ::close(dir);
    }
  }

 private:
  std::filesystem::path folder_;
  std::string from_;
};

// The read position in a mail text while curl fetches it piece by piece. It only refers to the
// text, which must outlive the transfer.
struct Upload {
  const std::string& text;
  std::size_t sent = 0;
};

std::size_t read_upload(char* buffer, std::size_t size, std::size_t count, void* user) {
  auto* upload = static_cast<Upload*>(user);
  // Gives what fits in curl's buffer or what is left, whichever is less. A text of 20000 bytes
  // with room for 16384 goes out as 16384, then 3616, then 0, which tells curl that the upload is
  // complete.
  std::size_t n = std::min(size * count, upload->text.size() - upload->sent);
  std::memcpy(buffer, upload->text.data() + upload->sent, n);
  upload->sent += n;
  return n;
}

// Compares the host as curl parses it, so a longer name that merely begins with "localhost" does
// not match. No name is looked up: another spelling, or a URL that cannot be parsed, counts as
// remote and so requires TLS.
bool loopback_host(const std::string& url) {
  CURLU* parsed = curl_url();
  char* host = nullptr;
  bool loopback = false;
  if (curl_url_set(parsed, CURLUPART_URL, url.c_str(), 0) == CURLUE_OK &&
      curl_url_get(parsed, CURLUPART_HOST, &host, 0) == CURLUE_OK) {
    std::string h = host;
    loopback = h == "localhost" || h == "127.0.0.1" || h == "[::1]";
  }
  curl_free(host);
  curl_url_cleanup(parsed);
  return loopback;
}

// The SMTP login travels only over TLS (smtps://, or STARTTLS on smtp://); a relay on this
// machine's loopback may be spoken to in plain text.
class SmtpMailer final : public Mailer {
 public:
  // require_tls_ is worked out from the member url_, since the parameter has been moved from by
  // then. This relies on url_ being declared before require_tls_.
  SmtpMailer(std::string url, std::string from)
      : url_(std::move(url)), from_(std::move(from)), require_tls_(!loopback_host(url_)) {
    curl_global_init(CURL_GLOBAL_DEFAULT);
  }

  void send(const Mail& mail) override {
    CURL* curl = curl_easy_init();
    if (!curl) throw std::runtime_error("cannot start an SMTP session");
    std::string text = mail_text(from_, mail);
    // curl gets pointers to `upload`, the recipient list and the error buffer, so they must stay
    // alive until curl_easy_perform has returned.
    Upload upload{text};
    std::string from = "<" + from_ + ">";
    std::string to = "<" + mail.to + ">";
    curl_slist* recipients = curl_slist_append(nullptr, to.c_str());
    // Starts empty, so that after a failure an empty buffer means curl gave no detail and the
    // general text of the code is used.
    char error[CURL_ERROR_SIZE] = "";
    curl_easy_setopt(curl, CURLOPT_URL, url_.c_str());
    curl_easy_setopt(curl, CURLOPT_MAIL_FROM, from.c_str());
    curl_easy_setopt(curl, CURLOPT_MAIL_RCPT, recipients);
    curl_easy_setopt(curl, CURLOPT_READFUNCTION, read_upload);
    curl_easy_setopt(curl, CURLOPT_READDATA, &upload);
    curl_easy_setopt(curl, CURLOPT_UPLOAD, 1L);
    // CURLUSESSL_ALL fails the transfer when TLS cannot be had; CURLUSESSL_TRY goes on in plain
    // text if the server offers none.
    curl_easy_setopt(curl, CURLOPT_USE_SSL, require_tls_ ? CURLUSESSL_ALL : CURLUSESSL_TRY);
    // Limits the whole transfer to 30 seconds, during which send blocks its caller.
    curl_easy_setopt(curl, CURLOPT_TIMEOUT, 30L);
    // Keeps curl from using signals for its timeouts, which would disturb a process with several
    // threads.
    curl_easy_setopt(curl, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(curl, CURLOPT_ERRORBUFFER, error);
    CURLcode rc = curl_easy_perform(curl);
    curl_slist_free_all(recipients);
    curl_easy_cleanup(curl);
    if (rc != CURLE_OK) {
      throw std::runtime_error(std::string("the SMTP server did not take the mail: ") +
                               (*error ? error : curl_easy_strerror(rc)));
    }
  }

 private:
  std::string url_;
  std::string from_;
  bool require_tls_;
};

}  // namespace

// Each "\n" of the body becomes "\r\n", the line end that mail requires, and other bytes pass
// unchanged. Bodies are therefore given with bare "\n": "a\nb" goes out as "a\r\nb".
std::string mail_text(const std::string& from, const Mail& mail) {
  std::string body;
  for (char c : mail.body) {
    if (c == '\n')
      body += "\r\n";
    else
      body += c;
  }
  // The Message-ID takes its domain from what follows the '@' in `from`. Without an '@', find
  // gives npos, adding 1 wraps to 0, and the whole of `from` is used.
  return "Date: " + utc_time("%a, %d %b %Y %H:%M:%S +0000") + "\r\n" + "From: Pellomira <" + from + ">\r\n" + "To: <" +
         mail.to + ">\r\n" + "Subject: " + mail.subject + "\r\n" + "Message-ID: <" + random_hex(16) + "@" +
         from.substr(from.find('@') + 1) + ">\r\n" +
         "MIME-Version: 1.0\r\n"
         "Content-Type: text/plain; charset=utf-8\r\n"
         "Content-Transfer-Encoding: 8bit\r\n"
         "\r\n" +
         body;
}

std::unique_ptr<Mailer> outbox_mailer(const std::filesystem::path& folder, const std::string& from) {
  return std::make_unique<OutboxMailer>(folder, from);
}

std::unique_ptr<Mailer> smtp_mailer(const std::string& url, const std::string& from) {
  return std::make_unique<SmtpMailer>(url, from);
}

}  // namespace pellomira::server
