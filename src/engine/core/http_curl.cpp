#include "engine/core/http.hpp"

#include <curl/curl.h>
#include <ifaddrs.h>
#include <net/if.h>

#include <algorithm>
#include <cctype>
#include <condition_variable>
#include <list>
#include <mutex>
#include <optional>
#include <thread>
#include <utility>

#include "engine/core/files.hpp"
#include "engine/core/http_backend.hpp"
#include "engine/core/log.hpp"

namespace engine {
namespace {

using Clock = std::chrono::steady_clock;

constexpr int max_redirects = 5;

void initialise_curl_once() {
  static std::once_flag once;
  std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}

using http_backend::over_limit;
using http_backend::seconds_text;

}  // namespace

// The worker thread owns every curl handle; the frame thread only hands over requests and
// takes events, both under the mutex.
struct HttpClient::Worker {
  struct Request {
    int id = 0;
    std::string url;
    bool is_download = false;
    std::string file;
    std::string certificate_authority;  // a PEM file, or empty for the system's
    std::int64_t max_bytes = default_download_limit;
    ReplyReader reader;          // a GET's or POST's, run here on the worker thread
    std::optional<HttpPost> post;  // a POST's body and headers
  };

  struct Transfer {
    Worker* worker = nullptr;
    Request request;
    CURL* easy = nullptr;
    std::string body;
    std::unique_ptr<AtomicFileWriter> writer;
    std::int64_t received = 0;
    Clock::time_point last_data;
    // The slow-download watch: bytes received when the current window began.
    Clock::time_point window_start;
    std::int64_t window_start_received = 0;
    std::string refusal;  // why on_data stopped the transfer
    std::string address;  // the address asked now: the request's, or where it was redirected
    int redirects = 0;
    bool posting = false;  // a POST's body goes out (a redirect may turn it into a GET)
    curl_slist* headers = nullptr;
    char curl_error[CURL_ERROR_SIZE] = {};

    ~Transfer() { curl_slist_free_all(headers); }
    bool is_download() const { return request.is_download; }
    // How the log names it: never with its query, which may hold a password, nor with its
    // headers or body.
    std::string described() const {
      return std::string("http: ") + (is_download() ? "download " : posting ? "POST " : "GET ") +
             url_for_log(request.url);
    }
  };

  explicit Worker(HttpTimeouts limits) : timeouts(limits), multi(curl_multi_init()) {
    thread = std::thread([this] { run(); });
  }

  ~Worker() {
    {
      std::lock_guard lock(mutex);
      stopping = true;
    }
    curl_multi_wakeup(multi);
    thread.join();
    curl_multi_cleanup(multi);
  }

  int submit(std::string url, bool is_download, std::string file, std::int64_t max_bytes, ReplyReader reader = {},
             std::optional<HttpPost> post = {}) {
    int id;
    {
      std::lock_guard lock(mutex);
      id = next_id++;
      ++unfinished;
      waiting.push_back({id, std::move(url), is_download, std::move(file), certificate_authority, max_bytes,
                         std::move(reader), std::move(post)});
    }
    curl_multi_wakeup(multi);
    return id;
  }

  std::vector<HttpEvent> take_events() {
    std::lock_guard lock(mutex);
    return std::exchange(events, {});
  }

  void wait_until_idle() {
    std::unique_lock lock(mutex);
    idle.wait(lock, [this] { return unfinished == 0 || stopping; });
  }

  void report(HttpEvent event) {
    std::lock_guard lock(mutex);
    if (event.kind != HttpEvent::progress && --unfinished == 0) idle.notify_all();
    http_backend::queue_event(events, std::move(event));
  }

  static size_t on_data(char* data, size_t size, size_t count, void* user) {
    Transfer& transfer = *static_cast<Transfer*>(user);
    const size_t bytes = size * count;
    transfer.last_data = Clock::now();
    transfer.received += static_cast<std::int64_t>(bytes);
    if (transfer.received > transfer.request.max_bytes) {
      transfer.refusal = over_limit(transfer.request.max_bytes);
      return 0;  // curl stops with a write error
    }
    if (!transfer.is_download()) {
      transfer.body.append(data, bytes);
      return bytes;
    }
    if (!transfer.writer->write({data, bytes})) return 0;
    HttpEvent event;
    event.id = transfer.request.id;
    event.kind = HttpEvent::progress;
    event.file = transfer.request.file;
    event.bytes_expected = expected_bytes(transfer.easy);
    event.bytes_received = transfer.received;
    transfer.worker->report(std::move(event));
    return bytes;
  }

  static std::int64_t expected_bytes(CURL* easy) {
    curl_off_t length = -1;
    curl_easy_getinfo(easy, CURLINFO_CONTENT_LENGTH_DOWNLOAD_T, &length);
    return static_cast<std::int64_t>(length);
  }

  void start(Request request) {
    auto transfer = std::make_unique<Transfer>();
    transfer->worker = this;
    transfer->request = std::move(request);
    transfer->address = transfer->request.url;
    transfer->last_data = transfer->window_start = Clock::now();
    if (!open_file(*transfer)) {
      finish_failed(*transfer, transfer->writer->error());
      return;
    }
    CURL* easy = transfer->easy = curl_easy_init();
    if (!easy) {
      finish_failed(*transfer, "cannot start a request");
      return;
    }
    curl_easy_setopt(easy, CURLOPT_URL, transfer->request.url.c_str());
    curl_easy_setopt(easy, CURLOPT_WRITEFUNCTION, &Worker::on_data);
    curl_easy_setopt(easy, CURLOPT_WRITEDATA, transfer.get());
    curl_easy_setopt(easy, CURLOPT_ERRORBUFFER, transfer->curl_error);
    curl_easy_setopt(easy, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(easy, CURLOPT_USERAGENT, "Pellomira");
    // Only web addresses, never a local file. Redirects are followed here, not by curl,
    // which would follow them to any server (follow_redirect).
    curl_easy_setopt(easy, CURLOPT_PROTOCOLS_STR, "http,https");
    curl_easy_setopt(easy, CURLOPT_FOLLOWLOCATION, 0L);
    // Certificates are always verified; a private authority may be named.
    curl_easy_setopt(easy, CURLOPT_SSL_VERIFYPEER, 1L);
    curl_easy_setopt(easy, CURLOPT_SSL_VERIFYHOST, 2L);
    if (!transfer->request.certificate_authority.empty())
      curl_easy_setopt(easy, CURLOPT_CAINFO, transfer->request.certificate_authority.c_str());
    curl_easy_setopt(easy, CURLOPT_CONNECTTIMEOUT_MS, static_cast<long>(timeouts.connect.count()));
    if (transfer->is_download()) {
      // An error page must not be saved as the file. Downloads come uncompressed, so that
      // the bytes received count towards the length the server announced.
      curl_easy_setopt(easy, CURLOPT_FAILONERROR, 1L);
      // A length announced over the limit is refused before any byte comes.
      curl_easy_setopt(easy, CURLOPT_MAXFILESIZE_LARGE, static_cast<curl_off_t>(transfer->request.max_bytes));
    } else {
      curl_easy_setopt(easy, CURLOPT_ACCEPT_ENCODING, "");
      curl_easy_setopt(easy, CURLOPT_TIMEOUT_MS, static_cast<long>(timeouts.request.count()));
    }
    if (!set_post(*transfer)) {
      finish_failed(*transfer, "cannot start a request");
      curl_easy_cleanup(easy);
      return;
    }
    if (curl_multi_add_handle(multi, easy) != CURLM_OK) {
      finish_failed(*transfer, "cannot start a request");
      curl_easy_cleanup(easy);
      return;
    }
    transfers.push_back(std::move(transfer));
  }

  // A POST's body, its type and its headers; the body stays with the request, which
  // outlives the handle. False when the headers cannot be made.
  static bool set_post(Transfer& transfer) {
    if (!transfer.request.post) return true;
    const HttpPost& post = *transfer.request.post;
    std::vector<std::string> lines = post.headers;
    lines.push_back("Content-Type: " + post.content_type);
    lines.push_back("Expect:");  // no wait for "100 Continue" before a larger body
    for (const std::string& line : lines) {
      curl_slist* added = curl_slist_append(transfer.headers, line.c_str());
      if (!added) return false;
      transfer.headers = added;
    }
    transfer.posting = true;
    curl_easy_setopt(transfer.easy, CURLOPT_HTTPHEADER, transfer.headers);
    curl_easy_setopt(transfer.easy, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(post.body.size()));
    curl_easy_setopt(transfer.easy, CURLOPT_POSTFIELDS, post.body.data());
    return true;
  }

  // A download is received into a new temporary file beside its file; false when that
  // cannot be made (the writer tells why).
  static bool open_file(Transfer& transfer) {
    if (!transfer.is_download()) return true;
    transfer.writer = std::make_unique<AtomicFileWriter>(transfer.request.file);
    return transfer.writer->ok();
  }

  // Where a reply that ended well sends the request, or empty when it is no redirect.
  static std::string redirect_target(Transfer& transfer) {
    long status = 0;
    curl_easy_getinfo(transfer.easy, CURLINFO_RESPONSE_CODE, &status);
    const char* target = nullptr;
    curl_easy_getinfo(transfer.easy, CURLINFO_REDIRECT_URL, &target);
    return status >= 300 && status < 400 && target ? target : "";
  }

  // 307 and 308 ask for the same request again at the new address.
  static bool keeps_method(Transfer& transfer) {
    long status = 0;
    curl_easy_getinfo(transfer.easy, CURLINFO_RESPONSE_CODE, &status);
    return status == 307 || status == 308;
  }

  // Asks again at the address a redirect names, when it is on the same server. `none`:
  // the reply is no redirect that is followed, and finish() tells what it was.
  enum class Redirect { none, followed, failed };
  Redirect follow_redirect(Transfer& transfer) {
    const std::string target = redirect_target(transfer);
    if (target.empty() || !same_server(transfer.address, target) || transfer.redirects >= max_redirects)
      return Redirect::none;
    log_line(transfer.described() + " redirected to " + url_for_log(target));
    curl_multi_remove_handle(multi, transfer.easy);
    ++transfer.redirects;
    transfer.address = target;
    transfer.body.clear();
    transfer.received = 0;
    transfer.refusal.clear();
    transfer.curl_error[0] = '\0';
    if (!open_file(transfer)) {
      finish_failed(transfer, transfer.writer->error());
      return Redirect::failed;
    }
    curl_easy_setopt(transfer.easy, CURLOPT_URL, transfer.address.c_str());
    if (transfer.posting && !keeps_method(transfer)) {
      // 301, 302 and 303 ask for the new address with a GET, as browsers do.
      transfer.posting = false;
      curl_easy_setopt(transfer.easy, CURLOPT_HTTPGET, 1L);
    }
    if (curl_multi_add_handle(multi, transfer.easy) != CURLM_OK) {
      finish_failed(transfer, "cannot start a request");
      return Redirect::failed;
    }
    return Redirect::followed;
  }

  // The error is a copy: it may be the writer's own text, and the writer is dropped here.
  void finish_failed(Transfer& transfer, std::string error, bool certificate_refused = false,
                     std::string redirect_refused = {}) {
    HttpEvent event;
    event.id = transfer.request.id;
    event.kind = HttpEvent::failed;
    event.certificate_refused = certificate_refused;
    event.redirect_refused = std::move(redirect_refused);
    event.file = transfer.request.file;
    event.error = error;
    event.bytes_received = transfer.received;
    if (transfer.easy) {
      curl_easy_getinfo(transfer.easy, CURLINFO_RESPONSE_CODE, &event.status);
      event.bytes_expected = expected_bytes(transfer.easy);
    }
    transfer.writer.reset();  // removes the temporary file
    log_line(transfer.described() + " failed: " + error);
    report(std::move(event));
  }

  void finish(Transfer& transfer, CURLcode result) {
    if (result != CURLE_OK) {
      std::string error = transfer.curl_error[0] ? transfer.curl_error : curl_easy_strerror(result);
      if (result == CURLE_WRITE_ERROR && !transfer.refusal.empty()) {
        error = transfer.refusal;
      } else if (result == CURLE_WRITE_ERROR && transfer.writer && !transfer.writer->ok()) {
        error = transfer.writer->error();
      } else if (result == CURLE_FILESIZE_EXCEEDED) {
        error = over_limit(transfer.request.max_bytes);
      }
      const bool refused = result == CURLE_PEER_FAILED_VERIFICATION || result == CURLE_SSL_CACERT_BADFILE;
      finish_failed(transfer, error, refused);
      return;
    }
    if (const std::string target = redirect_target(transfer); !target.empty()) {
      const bool elsewhere = !same_server(transfer.address, target);
      finish_failed(transfer,
                    elsewhere ? "redirected to another server, " + url_for_log(target) + ", which is not followed"
                              : "redirected more than " + std::to_string(max_redirects) + " times",
                    false, elsewhere ? url_for_log(target) : "");
      return;
    }
    if (transfer.is_download() && !transfer.writer->commit()) {
      finish_failed(transfer, transfer.writer->error());
      return;
    }
    HttpEvent event;
    event.id = transfer.request.id;
    event.kind = HttpEvent::completed;
    curl_easy_getinfo(transfer.easy, CURLINFO_RESPONSE_CODE, &event.status);
    event.body = std::move(transfer.body);
    if (transfer.request.reader && !event.body.empty()) {
      try {
        event.content = transfer.request.reader(event.body);
      } catch (const std::exception& error) {
        log_line(transfer.described() + ": the reply could not be read: " + error.what());
      }
      event.body = {};  // the frame thread gets what was read, never the raw reply
    }
    event.file = transfer.request.file;
    event.bytes_expected = expected_bytes(transfer.easy);
    event.bytes_received = transfer.received;
    log_line(transfer.described() + " -> " + std::to_string(event.status) + ", " +
             std::to_string(event.bytes_received) + " bytes");
    report(std::move(event));
  }

  // Why the download is given up, or nothing while it goes on well enough.
  std::string reason_to_give_up(Transfer& transfer, Clock::time_point now) const {
    if (now - transfer.last_data > timeouts.download_stall) {
      return "no data received for " + seconds_text(timeouts.download_stall);
    }
    if (now - transfer.window_start < timeouts.slow_download_window) return "";
    if (transfer.received - transfer.window_start_received < timeouts.slow_download_bytes) {
      return "less than " + std::to_string(timeouts.slow_download_bytes) + " bytes received in " +
             seconds_text(timeouts.slow_download_window);
    }
    transfer.window_start = now;
    transfer.window_start_received = transfer.received;
    return "";
  }

  void remove(std::list<std::unique_ptr<Transfer>>::iterator position) {
    curl_multi_remove_handle(multi, (*position)->easy);
    curl_easy_cleanup((*position)->easy);
    transfers.erase(position);
  }

  std::list<std::unique_ptr<Transfer>>::iterator find(CURL* easy) {
    return std::find_if(transfers.begin(), transfers.end(),
                        [&](const auto& transfer) { return transfer->easy == easy; });
  }

  void run() {
    for (;;) {
      std::vector<Request> started;
      {
        std::lock_guard lock(mutex);
        if (stopping) break;
        started.swap(waiting);
      }
      for (Request& request : started) start(std::move(request));

      int running = 0;
      curl_multi_perform(multi, &running);
      int left = 0;
      while (CURLMsg* message = curl_multi_info_read(multi, &left)) {
        if (message->msg != CURLMSG_DONE) continue;
        const auto position = find(message->easy_handle);
        if (position == transfers.end()) continue;
        const Redirect redirect = message->data.result == CURLE_OK ? follow_redirect(**position) : Redirect::none;
        if (redirect == Redirect::followed) continue;
        if (redirect == Redirect::none) finish(**position, message->data.result);
        remove(position);
      }

      const Clock::time_point now = Clock::now();
      for (auto position = transfers.begin(); position != transfers.end();) {
        const auto next = std::next(position);
        Transfer& transfer = **position;
        if (transfer.is_download()) {
          const std::string problem = reason_to_give_up(transfer, now);
          if (!problem.empty()) {
            finish_failed(transfer, problem);
            remove(position);
          }
        }
        position = next;
      }
      curl_multi_poll(multi, nullptr, 0, 100, nullptr);
    }
    // Cancelled: unfinished downloads drop their temporary files with their writers.
    while (!transfers.empty()) remove(transfers.begin());
  }

  HttpTimeouts timeouts;
  CURLM* multi;
  std::list<std::unique_ptr<Transfer>> transfers;  // worker thread only

  std::mutex mutex;  // guards what follows
  std::vector<Request> waiting;
  std::vector<HttpEvent> events;
  std::string certificate_authority;
  int unfinished = 0;  // requests submitted and not yet completed or failed
  std::condition_variable idle;
  int next_id = 1;
  bool stopping = false;

  std::thread thread;  // started by the constructor, once every member above exists
};

HttpClient::HttpClient(HttpTimeouts timeouts) {
  initialise_curl_once();
  worker_ = std::make_unique<Worker>(timeouts);
}

HttpClient::~HttpClient() = default;

int HttpClient::get(const std::string& url, ReplyReader reader) {
  return worker_->submit(url, false, "", max_reply_bytes, std::move(reader));
}

int HttpClient::post(const std::string& url, HttpPost post, ReplyReader reader) {
  return worker_->submit(url, false, "", max_reply_bytes, std::move(reader), std::move(post));
}

int HttpClient::download(const std::string& url, const std::string& file_path, std::int64_t max_bytes) {
  return worker_->submit(url, true, file_path, max_bytes);
}

std::vector<HttpEvent> HttpClient::poll() { return worker_->take_events(); }

void HttpClient::set_certificate_authority(const std::string& pem_file) {
  std::lock_guard lock(worker_->mutex);
  worker_->certificate_authority = pem_file;
}

void HttpClient::wait_until_idle() { worker_->wait_until_idle(); }

namespace {

bool has_outside_interface() {
  ifaddrs* interfaces = nullptr;
  if (getifaddrs(&interfaces) != 0) return false;
  bool found = false;
  for (const ifaddrs* i = interfaces; i && !found; i = i->ifa_next) {
    if (!i->ifa_addr) continue;
    const int family = i->ifa_addr->sa_family;
    const bool up = (i->ifa_flags & IFF_UP) && (i->ifa_flags & IFF_RUNNING);
    found = up && !(i->ifa_flags & IFF_LOOPBACK) && (family == AF_INET || family == AF_INET6);
  }
  freeifaddrs(interfaces);
  return found;
}

}  // namespace

bool network_available(const std::string& url) { return is_loopback_address(url) || has_outside_interface(); }

bool same_server(std::string_view url, std::string_view other) {
  // curl's own reading of an address, so that both sides agree with what curl would ask.
  auto server_of = [](std::string_view address) -> std::optional<std::string> {
    CURLU* parsed = curl_url();
    std::optional<std::string> server;
    if (parsed && curl_url_set(parsed, CURLUPART_URL, std::string(address).c_str(), 0) == CURLUE_OK) {
      char *scheme = nullptr, *host = nullptr, *port = nullptr;
      if (curl_url_get(parsed, CURLUPART_SCHEME, &scheme, 0) == CURLUE_OK &&
          curl_url_get(parsed, CURLUPART_HOST, &host, 0) == CURLUE_OK &&
          curl_url_get(parsed, CURLUPART_PORT, &port, CURLU_DEFAULT_PORT) == CURLUE_OK) {
        std::string text = std::string(scheme) + "://" + host + ":" + port;
        std::transform(text.begin(), text.end(), text.begin(),
                       [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
        server = std::move(text);
      }
      curl_free(scheme);
      curl_free(host);
      curl_free(port);
    }
    curl_url_cleanup(parsed);
    return server;
  };
  const std::optional<std::string> first = server_of(url);
  return first && first == server_of(other);
}

}  // namespace engine
