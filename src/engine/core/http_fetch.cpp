// HTTP in the browser: the browser's own fetch, without threads. Its callbacks run
// between frames on the one thread there is; they only collect events, which poll() hands
// over as the curl client's worker does on the desktop. The browser follows redirects
// within the page's own server (it refuses others without the server's consent) and checks
// certificates itself; like the curl client, it sends a POST redirected by 307 or 308
// again as it was and turns it into a GET by any other redirect.
#include <emscripten/emscripten.h>
#include <emscripten/fetch.h>

#include <algorithm>
#include <cctype>
#include <cstring>
#include <list>
#include <utility>

#include "engine/core/files.hpp"
#include "engine/core/http.hpp"
#include "engine/core/http_backend.hpp"
#include "engine/core/log.hpp"

namespace engine {
namespace {

using http_backend::over_limit;
using http_backend::seconds_text;

double now_ms() { return emscripten_get_now(); }

}  // namespace

struct HttpClient::Worker {
  struct Request {
    int id = 0;
    std::string method = "GET";
    std::string url;
    // Header names and values in turn; the body of a request that has one.
    std::vector<std::string> headers;
    std::string body;
    bool is_download = false;
    std::string file;
    std::int64_t max_bytes = default_download_limit;
    ReplyReader reader;
  };

  struct Transfer {
    Worker* worker = nullptr;
    Request request;
    emscripten_fetch_t* fetch = nullptr;
    std::vector<const char*> header_pointers;  // what the browser reads, ending in null
    std::int64_t received = 0;
    std::int64_t expected = -1;
    double last_data_ms = 0;
    double window_start_ms = 0;
    std::int64_t window_start_received = 0;
    std::string refusal;  // why the reply is refused once it has come
    // The event that ends it has been reported: closing the browser's request calls
    // its error handler once more, which then does nothing.
    bool ended = false;

    bool is_download() const { return request.is_download; }
    std::string described() const {
      return "http: " + (is_download() ? std::string("download ") : request.method + " ") + url_for_log(request.url);
    }
  };

  explicit Worker(HttpTimeouts limits) : timeouts(limits) {}

  ~Worker() {
    // Cancelled: the browser drops what it has received.
    for (auto& transfer : transfers) {
      transfer->ended = true;
      if (transfer->fetch) emscripten_fetch_close(transfer->fetch);
    }
  }

  int submit(Request request) {
    request.id = next_id++;
    auto transfer = std::make_unique<Transfer>();
    transfer->worker = this;
    transfer->request = std::move(request);
    transfer->last_data_ms = transfer->window_start_ms = now_ms();
    Transfer& started = *transfer;
    transfers.push_back(std::move(transfer));
    start(started);
    return started.request.id;
  }

  void start(Transfer& transfer) {
    emscripten_fetch_attr_t attributes;
    emscripten_fetch_attr_init(&attributes);
    std::strncpy(attributes.requestMethod, transfer.request.method.c_str(), sizeof attributes.requestMethod - 1);
    attributes.attributes = EMSCRIPTEN_FETCH_LOAD_TO_MEMORY;
    attributes.userData = &transfer;
    attributes.onsuccess = &Worker::on_done;
    attributes.onerror = &Worker::on_done;
    attributes.onprogress = &Worker::on_progress;
    if (!transfer.is_download()) attributes.timeoutMSecs = static_cast<unsigned long>(timeouts.request.count());
    for (const std::string& part : transfer.request.headers) transfer.header_pointers.push_back(part.c_str());
    transfer.header_pointers.push_back(nullptr);
    attributes.requestHeaders = transfer.header_pointers.data();
    if (!transfer.request.body.empty()) {
      attributes.requestData = transfer.request.body.data();
      attributes.requestDataSize = transfer.request.body.size();
    }
    transfer.fetch = emscripten_fetch(&attributes, transfer.request.url.c_str());
    if (!transfer.fetch) finish_failed(transfer, "cannot start a request");
  }

  static void on_progress(emscripten_fetch_t* fetch) {
    Transfer& transfer = *static_cast<Transfer*>(fetch->userData);
    transfer.received = static_cast<std::int64_t>(fetch->dataOffset + fetch->numBytes);
    if (fetch->totalBytes > 0) transfer.expected = static_cast<std::int64_t>(fetch->totalBytes);
    transfer.last_data_ms = now_ms();
    if (transfer.received > transfer.request.max_bytes || transfer.expected > transfer.request.max_bytes)
      transfer.refusal = over_limit(transfer.request.max_bytes);
    if (!transfer.is_download() || transfer.ended) return;
    HttpEvent event;
    event.id = transfer.request.id;
    event.kind = HttpEvent::progress;
    event.file = transfer.request.file;
    event.bytes_expected = transfer.expected;
    event.bytes_received = transfer.received;
    transfer.worker->report(std::move(event));
  }

  static void on_done(emscripten_fetch_t* fetch) {
    Transfer& transfer = *static_cast<Transfer*>(fetch->userData);
    if (!transfer.ended) transfer.worker->finish(transfer);
  }

  void report(HttpEvent event) { http_backend::queue_event(events, std::move(event)); }

  void finish(Transfer& transfer) {
    emscripten_fetch_t* fetch = transfer.fetch;
    const long status = fetch->status;
    if (status == 0) {
      finish_failed(transfer, "no reply (the server cannot be reached or did not answer in time)");
      return;
    }
    const std::string_view body(fetch->data, static_cast<size_t>(fetch->numBytes));
    transfer.received = static_cast<std::int64_t>(body.size());
    if (transfer.received > transfer.request.max_bytes) transfer.refusal = over_limit(transfer.request.max_bytes);
    if (!transfer.refusal.empty()) {
      finish_failed(transfer, transfer.refusal);
      return;
    }
    HttpEvent event;
    event.id = transfer.request.id;
    event.kind = HttpEvent::completed;
    event.status = status;
    event.file = transfer.request.file;
    event.bytes_expected = transfer.expected >= 0 ? transfer.expected : transfer.received;
    event.bytes_received = transfer.received;
    if (transfer.is_download()) {
      // An error page is never saved as the file.
      if (status < 200 || status >= 300) {
        finish_failed(transfer, "the server answered " + std::to_string(status));
        return;
      }
      AtomicFileWriter writer(transfer.request.file);
      if (!writer.write(body) || !writer.commit()) {
        finish_failed(transfer, writer.error());
        return;
      }
    } else if (transfer.request.reader && !body.empty()) {
      try {
        event.content = transfer.request.reader(body);
      } catch (const std::exception& error) {
        log_line(transfer.described() + ": the reply could not be read: " + error.what());
      }
    } else {
      event.body = std::string(body);
    }
    log_line(transfer.described() + " -> " + std::to_string(status) + ", " + std::to_string(event.bytes_received) +
             " bytes");
    report(std::move(event));
    remove(transfer);
  }

  void finish_failed(Transfer& transfer, const std::string& error) {
    HttpEvent event;
    event.id = transfer.request.id;
    event.kind = HttpEvent::failed;
    event.file = transfer.request.file;
    event.error = error;
    event.status = transfer.fetch ? transfer.fetch->status : 0;
    event.bytes_expected = transfer.expected;
    event.bytes_received = transfer.received;
    log_line(transfer.described() + " failed: " + error);
    report(std::move(event));
    remove(transfer);
  }

  // The browser's request ends with its transfer (a request still running is cancelled).
  void remove(Transfer& transfer) {
    transfer.ended = true;
    if (transfer.fetch) emscripten_fetch_close(std::exchange(transfer.fetch, nullptr));
    finished.push_back(&transfer);
  }

  // Drops the transfers that ended: never inside the browser's callbacks, which still
  // hold them.
  void drop_finished() {
    for (Transfer* done : std::exchange(finished, {}))
      transfers.remove_if([&](const std::unique_ptr<Transfer>& transfer) { return transfer.get() == done; });
  }

  // Why the download is given up, or nothing while it goes on well enough.
  std::string reason_to_give_up(Transfer& transfer, double now) const {
    if (now - transfer.last_data_ms > static_cast<double>(timeouts.download_stall.count()))
      return "no data received for " + seconds_text(timeouts.download_stall);
    if (now - transfer.window_start_ms < static_cast<double>(timeouts.slow_download_window.count())) return "";
    if (transfer.received - transfer.window_start_received < timeouts.slow_download_bytes)
      return "less than " + std::to_string(timeouts.slow_download_bytes) + " bytes received in " +
             seconds_text(timeouts.slow_download_window);
    transfer.window_start_ms = now;
    transfer.window_start_received = transfer.received;
    return "";
  }

  std::vector<HttpEvent> take_events() {
    drop_finished();
    const double now = now_ms();
    for (auto& transfer : transfers) {
      if (!transfer->fetch || !transfer->is_download()) continue;
      const std::string problem = reason_to_give_up(*transfer, now);
      if (!problem.empty()) finish_failed(*transfer, problem);
    }
    drop_finished();
    return std::exchange(events, {});
  }

  HttpTimeouts timeouts;
  std::list<std::unique_ptr<Transfer>> transfers;
  std::vector<Transfer*> finished;
  std::vector<HttpEvent> events;
  int next_id = 1;
};

HttpClient::HttpClient(HttpTimeouts timeouts) : worker_(std::make_unique<Worker>(timeouts)) {}

HttpClient::~HttpClient() = default;

int HttpClient::get(const std::string& url, ReplyReader reader) {
  Worker::Request request;
  request.url = url;
  request.max_bytes = max_reply_bytes;
  request.reader = std::move(reader);
  return worker_->submit(std::move(request));
}

int HttpClient::post(const std::string& url, HttpPost post, ReplyReader reader) {
  Worker::Request request;
  request.method = "POST";
  request.url = url;
  // "Name: value" lines become the browser's name and value in turn.
  post.headers.push_back("Content-Type: " + post.content_type);
  for (const std::string& line : post.headers) {
    const size_t colon = line.find(':');
    if (colon == std::string::npos) continue;
    const size_t value = line.find_first_not_of(' ', colon + 1);
    request.headers.push_back(line.substr(0, colon));
    request.headers.push_back(value == std::string::npos ? "" : line.substr(value));
  }
  request.body = std::move(post.body);
  request.max_bytes = max_reply_bytes;
  request.reader = std::move(reader);
  return worker_->submit(std::move(request));
}

int HttpClient::download(const std::string& url, const std::string& file_path, std::int64_t max_bytes) {
  Worker::Request request;
  request.url = url;
  request.is_download = true;
  request.file = file_path;
  request.max_bytes = max_bytes;
  return worker_->submit(std::move(request));
}

std::vector<HttpEvent> HttpClient::poll() { return worker_->take_events(); }

// The browser trusts the authorities the device trusts; a private one is installed there.
void HttpClient::set_certificate_authority(const std::string&) {}

// Replies come between frames only: a page's frames always run in real time, so nothing
// waits for them.
void HttpClient::wait_until_idle() {}

// The browser knows whether the device is online.
bool network_available(const std::string& url) {
  return is_loopback_address(url) || EM_ASM_INT({ return navigator.onLine ? 1 : 0; }) != 0;
}

// Scheme, host and port, in lower case, with the scheme's own port where none is given.
bool same_server(std::string_view url, std::string_view other) {
  auto server_of = [](std::string_view address) {
    std::string text(address);
    std::transform(text.begin(), text.end(), text.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    const size_t scheme_end = text.find("://");
    if (scheme_end == std::string::npos) return std::string();
    const std::string scheme = text.substr(0, scheme_end);
    std::string authority = text.substr(scheme_end + 3);
    authority = authority.substr(0, std::min(authority.find_first_of("/?#"), authority.size()));
    authority = authority.substr(authority.rfind('@') == std::string::npos ? 0 : authority.rfind('@') + 1);
    const size_t bracket = authority.rfind(']');
    const size_t colon = authority.rfind(':');
    if (colon == std::string::npos || (bracket != std::string::npos && colon < bracket))
      authority += scheme == "https" ? ":443" : ":80";
    return scheme + "://" + authority;
  };
  const std::string first = server_of(url);
  return !first.empty() && first == server_of(other);
}

}  // namespace engine
