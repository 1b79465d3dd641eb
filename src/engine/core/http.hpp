#pragma once
// HTTP for the game: GET and POST requests and file downloads run on a worker thread (curl,
// http_curl.cpp; in the browser its fetch, http_fetch.cpp, between frames); the frame
// thread collects what arrived with poll() between frames and hands it to the screen.
// A request is started and forgotten; its id comes back with every event about it.
#include <any>
#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace engine {

struct HttpEvent {
  int id = 0;
  enum Kind { progress, completed, failed };
  Kind kind = failed;
  long status = 0;                   // the HTTP status of the reply, 0 when none came
  std::string body;                  // a GET's or POST's reply, unless a reader took it (see `content`)
  std::any content;                  // what a reader made of the reply on the worker thread
  std::string file;                  // a download's file, in place once completed
  std::int64_t bytes_expected = -1;  // a download's announced length, -1 when unknown
  std::int64_t bytes_received = 0;
  std::string error;  // why a request failed, for the log
  // The request failed because the server's certificate could not be verified.
  bool certificate_refused = false;
  // The request failed because the server sent it to another server (another scheme, host
  // or port), which is never followed: that address, without its query.
  std::string redirect_refused;
};

// Reads a GET's or POST's reply on the worker thread, so that the frame thread never parses (or even
// holds) a reply that a hostile server made large or deep. Its result is the event's
// `content`; the body is then not handed over. It runs for every reply with a body,
// whatever its status; an exception it throws leaves `content` empty.
using ReplyReader = std::function<std::any(std::string_view body)>;

// No request hangs for ever. A GET or POST must be done within `request`; a download may take as
// long as it needs, but fails once no data has come for `download_stall`, or once it has
// received less than `slow_download_bytes` in any `slow_download_window` (a server that
// drips a byte now and then would otherwise hold it open for good).
struct HttpTimeouts {
  std::chrono::milliseconds connect{10'000};
  std::chrono::milliseconds request{15'000};
  std::chrono::milliseconds download_stall{30'000};
  std::int64_t slow_download_bytes = 30 * 1024;            // under 1 KB/s ...
  std::chrono::milliseconds slow_download_window{30'000};  // ... for 30 s
};

// A GET's or POST's reply is kept in memory: a longer one fails instead.
inline constexpr std::int64_t max_reply_bytes = 4 << 20;
// A download larger than this fails (a server may send without end).
constexpr std::int64_t default_download_limit = std::int64_t{1} << 30;

// What a POST sends: its body with its type, and the request's extra headers ("Name:
// value"). Headers are never written to the log, so a Bearer token may go among them.
struct HttpPost {
  std::string content_type;  // "application/x-www-form-urlencoded", "application/json"
  std::string body;
  std::vector<std::string> headers;
};

// A form body: "key=value&key=value" with every key and value percent-encoded.
std::string form_body(const std::vector<std::pair<std::string, std::string>>& pairs);
inline constexpr const char* form_content_type = "application/x-www-form-urlencoded";
inline constexpr const char* json_content_type = "application/json";

class HttpClient {
 public:
  explicit HttpClient(HttpTimeouts timeouts = {});
  // Cancels what is still running (a download's file is left as it was) and stops the
  // worker before returning.
  ~HttpClient();
  HttpClient(const HttpClient&) = delete;
  HttpClient& operator=(const HttpClient&) = delete;

  // A GET that gets any HTTP reply completes with its status and body; no reply at all
  // (no connection, a timeout) is a failure. With a reader, the event carries what the
  // reader made of the body instead of the body.
  int get(const std::string& url, ReplyReader reader = {});
  // A POST of the body: completes and fails as a GET does, within the same limits.
  int post(const std::string& url, HttpPost post, ReplyReader reader = {});
  // Saves the reply to the file: received into a temporary file beside it and renamed
  // into place once complete. Progress events tell the bytes so far; a reply other than
  // success (a 404, say), or one longer than `max_bytes`, fails and leaves the file as it was.
  int download(const std::string& url, const std::string& file_path, std::int64_t max_bytes = default_download_limit);

  // Redirects are followed (five at most) only to the same scheme, host and port: a
  // server may move a page, but never send the game, with a password or a token, to
  // another server or from https:// to plain http://. A POST redirected by 307 or 308 is
  // sent again as it was; by any other redirect it becomes a GET without its body.

  // https:// servers are verified against the system's authorities, or against the
  // authorities of this PEM file (a private one); for the requests started from now on.
  void set_certificate_authority(const std::string& pem_file);

  // Everything that happened since the last poll, in order. Progress events of one
  // download that were not collected in between are merged into the latest.
  std::vector<HttpEvent> poll();
  // Waits until every request started so far has completed or failed, so that the next
  // poll has their final events: how a headless run keeps replies on fixed frames.
  void wait_until_idle();

 private:
  struct Worker;
  std::unique_ptr<Worker> worker_;
};

// RFC 3986 percent-encoding: every byte but letters, digits and "-._~" becomes %XX.
std::string url_encode(std::string_view value);

// "path?key=value&key=value" with every value percent-encoded (form_body's text); the
// path alone without pairs.
std::string build_query(std::string_view path, const std::vector<std::pair<std::string, std::string>>& pairs);

// The address without its query, fragment or user name: what may go into the log, since
// the game's queries carry passwords.
std::string url_for_log(std::string_view url);

// True when the address's host is this machine: "localhost" or a loopback address
// (127.0.0.0/8, ::1).
bool is_loopback_address(std::string_view url);

// True when the address's host is this machine, or when the machine has a network
// interface other than loopback up.
bool network_available(const std::string& url);

// True when both addresses have the same scheme, host and port (a port left out is the
// scheme's own).
bool same_server(std::string_view url, std::string_view other);

}  // namespace engine
