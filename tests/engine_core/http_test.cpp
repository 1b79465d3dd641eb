#include "engine/core/http.hpp"
#include "support/free_port.hpp"

#include <gtest/gtest.h>
#include <httplib.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <condition_variable>
#include <mutex>
#include <thread>

#include "engine/core/files.hpp"
#include "engine/core/log.hpp"
#include "temp_folder.hpp"

using namespace engine;
using namespace std::chrono_literals;

namespace {

constexpr size_t download_size = 256 * 1024;

std::string download_content() {
  std::string bytes(download_size, '\0');
  for (size_t i = 0; i < bytes.size(); ++i) bytes[i] = static_cast<char>(i * 7 + i / 251);
  return bytes;
}

// A game server on this machine. "/slow" and "/stall" hold their reply back until the test
// is over, so that only the client's own time limits can end them. "/moved" redirects to
// "/echo" on the same server, "/away?to=ADDRESS" to any address.
class LocalServer {
 public:
  explicit LocalServer(const std::string& host = "127.0.0.1") : host_(host) {
    server_.Get("/echo", [this](const httplib::Request& request, httplib::Response& response) {
      ++echoes;
      response.set_content(request.get_param_value("song") + "|" + request.get_param_value("player"), "text/plain");
    });
    server_.Get("/moved", [](const httplib::Request&, httplib::Response& response) {
      response.set_redirect("/echo?song=moved&player=ANA");
    });
    // "/posted" answers the method, body type, Authorization header and body it got;
    // "/posted_moved?status=N" redirects there with that status.
    server_.Post("/posted", [this](const httplib::Request& request, httplib::Response& response) {
      ++echoes;
      response.set_content("POST|" + request.get_header_value("Content-Type") + "|" +
                               request.get_header_value("Authorization") + "|" + request.body,
                           "text/plain");
    });
    server_.Get("/posted", [](const httplib::Request& request, httplib::Response& response) {
      response.set_content("GET|" + request.body, "text/plain");
    });
    server_.Post("/posted_moved", [](const httplib::Request& request, httplib::Response& response) {
      response.set_redirect("/posted", std::stoi(request.get_param_value("status")));
    });
    server_.Post("/away", [](const httplib::Request& request, httplib::Response& response) {
      response.set_redirect(request.get_param_value("to"), 307);
    });
    server_.Post("/slow", [this](const httplib::Request&, httplib::Response& response) {
      hold_back();
      response.set_content("late", "text/plain");
    });
    server_.Get("/away", [](const httplib::Request& request, httplib::Response& response) {
      response.set_redirect(request.get_param_value("to"));
    });
    server_.Get("/missing", [](const httplib::Request&, httplib::Response& response) {
      response.status = 404;
      response.set_content("no such page", "text/plain");
    });
    server_.Get("/file", [](const httplib::Request&, httplib::Response& response) {
      response.set_content_provider(
          download_size, "application/zip",
          [content = download_content()](size_t offset, size_t length, httplib::DataSink& sink) {
            std::this_thread::sleep_for(10ms);  // arrive in many pieces
            sink.write(content.data() + offset, std::min<size_t>(length, 16 * 1024));
            return true;
          });
    });
    server_.Get("/slow", [this](const httplib::Request&, httplib::Response& response) {
      hold_back();
      response.set_content("late", "text/plain");
    });
    server_.Get("/stall", [this](const httplib::Request&, httplib::Response& response) {
      response.set_content_provider(download_size, "application/zip",
                                    [this](size_t offset, size_t, httplib::DataSink& sink) {
                                      if (offset > 0) {
                                        hold_back();
                                        return false;
                                      }
                                      sink.write(std::string(1000, 'x').data(), 1000);
                                      return true;
                                    });
    });
    // Without a length: "/endless" never ends, "/drip" sends a byte every 20 ms.
    server_.Get("/endless", [this](const httplib::Request&, httplib::Response& response) {
      response.set_chunked_content_provider("application/zip", [this](size_t, httplib::DataSink& sink) {
        const std::string piece(64 * 1024, 'x');
        return !is_released() && sink.write(piece.data(), piece.size());
      });
    });
    server_.Get("/drip", [this](const httplib::Request&, httplib::Response& response) {
      response.set_chunked_content_provider("application/zip", [this](size_t, httplib::DataSink& sink) {
        std::this_thread::sleep_for(20ms);
        return !is_released() && sink.write("x", 1);
      });
    });
    port_ = server_.bind_to_any_port(host);
    thread_ = std::thread([this] { server_.listen_after_bind(); });
    while (!server_.is_running()) std::this_thread::sleep_for(1ms);
  }

  ~LocalServer() {
    {
      std::lock_guard lock(mutex_);
      released_ = true;
    }
    release_.notify_all();
    server_.stop();
    thread_.join();
  }

  std::string url(const std::string& path) const { return "http://" + host_ + ":" + std::to_string(port_) + path; }
  std::atomic<int> echoes{0};

 private:
  bool is_released() {
    std::lock_guard lock(mutex_);
    return released_;
  }

  void hold_back() {
    std::unique_lock lock(mutex_);
    release_.wait_for(lock, 20s, [this] { return released_; });
  }

  httplib::Server server_;
  std::string host_;
  int port_ = 0;
  std::thread thread_;
  std::mutex mutex_;
  std::condition_variable release_;
  bool released_ = false;
};

// Collects a client's events as the frame thread would between frames, and hands out those
// of one request at a time; events of other requests wait for their turn.
class Replies {
 public:
  explicit Replies(HttpClient& client) : client_(client) {}

  // Every event of the request up to its last.
  std::vector<HttpEvent> until_done(int id) {
    std::vector<HttpEvent> seen;
    std::vector<HttpEvent> waiting = std::exchange(others_, {});
    const auto give_up = std::chrono::steady_clock::now() + 20s;
    while (std::chrono::steady_clock::now() < give_up) {
      bool done = false;
      for (HttpEvent& event : waiting) {
        if (done || event.id != id) {
          others_.push_back(std::move(event));
          continue;
        }
        seen.push_back(std::move(event));
        done = seen.back().kind != HttpEvent::progress;
      }
      if (done) return seen;
      std::this_thread::sleep_for(5ms);
      waiting = client_.poll();
    }
    ADD_FAILURE() << "request " << id << " never ended";
    return seen;
  }

  HttpEvent last(int id) {
    std::vector<HttpEvent> events = until_done(id);
    return events.empty() ? HttpEvent{} : events.back();
  }

 private:
  HttpClient& client_;
  std::vector<HttpEvent> others_;
};

const HttpTimeouts short_timeouts{1000ms, 300ms, 300ms};

}  // namespace

TEST(HttpClient, AGetIsAnsweredThroughPollAndItsQueryStaysOutOfTheLog) {
  LocalServer server;
  TempFolder folder;
  set_log_file(folder / "debug.log");
  HttpClient client;
  Replies replies(client);
  const int id = client.get(
      server.url(build_query("/echo", {{"song", "Rock & Roll = 100% ñ"}, {"player", "ANA"}, {"pass", "secret"}})));

  const HttpEvent reply = replies.last(id);
  set_log_file("");
  EXPECT_EQ(reply.kind, HttpEvent::completed) << reply.error;
  EXPECT_EQ(reply.status, 200);
  EXPECT_EQ(reply.body, "Rock & Roll = 100% ñ|ANA");
  const std::string log = read_file(folder / "debug.log").value_or("");
  EXPECT_NE(log.find("/echo"), std::string::npos) << log;
  EXPECT_EQ(log.find("secret"), std::string::npos) << log;
  EXPECT_EQ(log.find("?"), std::string::npos) << log;
}

TEST(HttpClient, AnErrorPageIsAReplyToAGetButNotADownload) {
  LocalServer server;
  TempFolder folder;
  HttpClient client;
  Replies replies(client);
  const HttpEvent page = replies.last(client.get(server.url("/missing")));
  EXPECT_EQ(page.kind, HttpEvent::completed);
  EXPECT_EQ(page.status, 404);
  EXPECT_EQ(page.body, "no such page");

  const std::string file = folder / "PM001.zip";
  ASSERT_TRUE(write_file_atomic(file, "the old archive"));
  const HttpEvent download = replies.last(client.download(server.url("/missing"), file));
  EXPECT_EQ(download.kind, HttpEvent::failed);
  EXPECT_EQ(download.status, 404);
  EXPECT_FALSE(download.error.empty());
  EXPECT_EQ(read_file(file), "the old archive");
  EXPECT_EQ(list_directory(folder.path(), Entries::files), std::vector<std::string>{"PM001.zip"});
}

TEST(HttpClient, ADownloadReportsProgressAndPutsTheFileInPlace) {
  LocalServer server;
  TempFolder folder;
  HttpClient client;
  const std::string file = folder / "PM003.zip";
  const std::vector<HttpEvent> events = Replies(client).until_done(client.download(server.url("/file"), file));

  ASSERT_GE(events.size(), 2u);
  std::int64_t before = 0;
  for (size_t i = 0; i + 1 < events.size(); ++i) {
    EXPECT_EQ(events[i].kind, HttpEvent::progress);
    EXPECT_EQ(events[i].bytes_expected, static_cast<std::int64_t>(download_size));
    EXPECT_GT(events[i].bytes_received, before);
    before = events[i].bytes_received;
  }
  EXPECT_LT(events.front().bytes_received, static_cast<std::int64_t>(download_size));
  const HttpEvent& done = events.back();
  EXPECT_EQ(done.kind, HttpEvent::completed) << done.error;
  EXPECT_EQ(done.status, 200);
  EXPECT_EQ(done.file, file);
  EXPECT_EQ(done.bytes_received, static_cast<std::int64_t>(download_size));
  EXPECT_EQ(read_file(file), download_content());
  EXPECT_EQ(list_directory(folder.path(), Entries::files), std::vector<std::string>{"PM003.zip"});
}

TEST(HttpClient, RequestsThatGetNoReplyInTimeFail) {
  LocalServer server;
  TempFolder folder;
  HttpClient client(short_timeouts);
  Replies replies(client);
  const int get = client.get(server.url("/slow"));
  const int post = client.post(server.url("/slow"), {form_content_type, "player=ANA", {}});
  const std::string file = folder / "PM004.zip";
  const int download = client.download(server.url("/stall"), file);

  for (const int id : {get, post}) {
    const HttpEvent late = replies.last(id);
    EXPECT_EQ(late.kind, HttpEvent::failed);
    EXPECT_EQ(late.status, 0);
    EXPECT_NE(late.error.find("timed out"), std::string::npos) << late.error;
  }

  const std::vector<HttpEvent> stalled = replies.until_done(download);
  ASSERT_GE(stalled.size(), 2u);
  EXPECT_EQ(stalled[stalled.size() - 2].bytes_received, 1000);  // the last progress report
  EXPECT_EQ(stalled.back().kind, HttpEvent::failed);
  EXPECT_EQ(stalled.back().error, "no data received for 300 ms");
  EXPECT_TRUE(list_directory(folder.path(), Entries::files).empty());
}

TEST(HttpClient, ADownloadOverItsLimitFailsAndLeavesNoFile) {
  LocalServer server;
  TempFolder folder;
  HttpClient client;
  Replies replies(client);
  struct Case {
    const char* path;  // announced length over the limit, or no length and no end
  } cases[] = {{"/file"}, {"/endless"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.path);
    const HttpEvent done = replies.last(client.download(server.url(c.path), folder / "big.zip", 100'000));
    EXPECT_EQ(done.kind, HttpEvent::failed);
    EXPECT_NE(done.error.find("larger than the limit of 100000 bytes"), std::string::npos) << done.error;
    EXPECT_LE(done.bytes_received, 100'000 + 64 * 1024);
    EXPECT_TRUE(list_directory(folder.path(), Entries::files).empty());
  }
}

TEST(HttpClient, ADownloadSlowerThanTheFloorIsGivenUp) {
  LocalServer server;
  TempFolder folder;
  HttpTimeouts timeouts = short_timeouts;
  timeouts.slow_download_bytes = 1000;
  timeouts.slow_download_window = 400ms;
  HttpClient client(timeouts);
  // A byte every 20 ms never stalls for 300 ms, but stays far below 1000 bytes in 400 ms.
  const HttpEvent done = Replies(client).last(client.download(server.url("/drip"), folder / "drip.zip"));
  EXPECT_EQ(done.kind, HttpEvent::failed);
  EXPECT_EQ(done.error, "less than 1000 bytes received in 400 ms");
  EXPECT_GT(done.bytes_received, 0);
  EXPECT_TRUE(list_directory(folder.path(), Entries::files).empty());

  // The floor does not touch a download that keeps up: 256 KB at 1.6 MB/s.
  const HttpEvent fine = Replies(client).last(client.download(server.url("/file"), folder / "fine.zip"));
  EXPECT_EQ(fine.kind, HttpEvent::completed) << fine.error;
}

TEST(HttpClient, NoServerMeansAFailureWithAReason) {
  // A port that was free a moment ago: nothing listens there.
  const int closed_port = testing_support::free_loopback_port();
  ASSERT_NE(closed_port, 0);
  TempFolder folder;
  HttpClient client(short_timeouts);
  Replies replies(client);
  const std::string url = "http://127.0.0.1:" + std::to_string(closed_port) + "/pm/x.php";
  const HttpEvent get = replies.last(client.get(url));
  EXPECT_EQ(get.kind, HttpEvent::failed);
  EXPECT_EQ(get.status, 0);
  EXPECT_FALSE(get.error.empty());

  const HttpEvent unwritable = replies.last(client.download(url, folder / "no/such/x.zip"));
  EXPECT_EQ(unwritable.kind, HttpEvent::failed);
  EXPECT_NE(unwritable.error.find(folder / "no/such/x.zip"), std::string::npos) << unwritable.error;

  const HttpEvent not_web = replies.last(client.get("file:///etc/hostname"));
  EXPECT_EQ(not_web.kind, HttpEvent::failed);
  EXPECT_TRUE(not_web.body.empty());
}

// A redirect may move a page on the server, never send the request (and the password in
// its query) to another server: here one on another loopback address.
TEST(HttpClient, RedirectsAreFollowedOnlyOnTheSameServer) {
  LocalServer server;
  LocalServer other("127.0.0.2");
  TempFolder folder;
  set_log_file(folder / "debug.log");
  HttpClient client;
  Replies replies(client);
  const HttpEvent moved = replies.last(client.get(server.url("/moved")));
  EXPECT_EQ(moved.kind, HttpEvent::completed) << moved.error;
  EXPECT_EQ(moved.body, "moved|ANA");
  EXPECT_TRUE(moved.redirect_refused.empty());

  const std::string elsewhere = other.url("/echo?song=x&pass=secret");
  const HttpEvent away = replies.last(client.get(server.url(build_query("/away", {{"to", elsewhere}}))));
  EXPECT_EQ(away.kind, HttpEvent::failed);
  EXPECT_EQ(away.redirect_refused, other.url("/echo"));
  EXPECT_TRUE(away.body.empty());

  const std::string file = folder / "PM001.zip";
  const HttpEvent download =
      replies.last(client.download(server.url(build_query("/away", {{"to", other.url("/file")}})), file));
  EXPECT_EQ(download.kind, HttpEvent::failed);
  EXPECT_EQ(download.redirect_refused, other.url("/file"));
  EXPECT_FALSE(file_exists(file));
  EXPECT_EQ(other.echoes, 0);

  set_log_file("");
  const std::string log = read_file(folder / "debug.log").value_or("");
  EXPECT_NE(log.find("redirected to another server, " + other.url("/echo") + ", which is not followed"),
            std::string::npos)
      << log;
  EXPECT_EQ(log.find("secret"), std::string::npos) << log;
}

// A POST carries its body, its type and its headers; the log names the address alone. A
// redirect on the same server keeps the POST for 307 and 308 and turns it into a GET for
// the others; one to another server is refused, so the token never goes there.
TEST(HttpClient, APostSendsItsBodyAndHeadersWhichStayOutOfTheLog) {
  LocalServer server;
  LocalServer other("127.0.0.2");
  TempFolder folder;
  set_log_file(folder / "debug.log");
  HttpClient client;
  Replies replies(client);
  const std::string token = "Bearer 5f0c6d2e9a";
  const std::string form = form_body({{"player", "ANA B"}, {"pass", "p&w=secret"}});
  EXPECT_EQ(form, "player=ANA%20B&pass=p%26w%3Dsecret");
  const HttpEvent login = replies.last(client.post(server.url("/posted"), {form_content_type, form, {}}));
  EXPECT_EQ(login.kind, HttpEvent::completed) << login.error;
  EXPECT_EQ(login.body, "POST|application/x-www-form-urlencoded||" + form);

  const std::string json = R"({"play_id":"ab"})";
  const HttpPost with_token{json_content_type, json, {"Authorization: " + token}};
  EXPECT_EQ(replies.last(client.post(server.url("/posted"), with_token)).body,
            "POST|application/json|" + token + "|" + json);
  struct Case {
    int status;
    std::string reply;
  } redirects[] = {{307, "POST|application/json|" + token + "|" + json},
                   {308, "POST|application/json|" + token + "|" + json},
                   {302, "GET|"},
                   {303, "GET|"}};
  for (const Case& c : redirects) {
    const HttpEvent moved =
        replies.last(client.post(server.url("/posted_moved?status=" + std::to_string(c.status)), with_token));
    EXPECT_EQ(moved.kind, HttpEvent::completed) << c.status << " " << moved.error;
    EXPECT_EQ(moved.body, c.reply) << c.status;
  }
  const HttpEvent away =
      replies.last(client.post(server.url(build_query("/away", {{"to", other.url("/posted")}})), with_token));
  EXPECT_EQ(away.kind, HttpEvent::failed);
  EXPECT_EQ(away.redirect_refused, other.url("/posted"));
  EXPECT_EQ(other.echoes, 0);

  set_log_file("");
  const std::string log = read_file(folder / "debug.log").value_or("");
  EXPECT_NE(log.find("http: POST " + server.url("/posted") + " -> 200"), std::string::npos) << log;
  for (const char* secret : {"secret", "5f0c6d2e9a", "play_id"}) EXPECT_EQ(log.find(secret), std::string::npos) << log;
}

TEST(Http, TheSameServerHasTheSameSchemeHostAndPort) {
  struct Case {
    const char *from, *to;
    bool same;
  } cases[] = {
      {"http://127.0.0.1:8710/pm/a.php?pass=x", "http://127.0.0.1:8710/pm/b.php", true},
      {"http://Example.org/a", "http://example.org:80/b?x=1", true},
      {"https://example.org/a", "https://example.org:443/b", true},
      {"https://127.0.0.1:8710/a", "http://127.0.0.1:8710/a", false},
      {"http://127.0.0.1:8710/a", "https://127.0.0.1:8710/a", false},
      {"http://127.0.0.1:8710/a", "http://127.0.0.2:8710/a", false},
      {"http://127.0.0.1:8710/a", "http://127.0.0.1:8711/a", false},
      {"http://example.org/a", "http://example.org.attacker.net/a", false},
      {"http://example.org/a", "http://example.org@attacker.net/a", false},
      {"not an address", "not an address", false},
  };
  for (const Case& c : cases) EXPECT_EQ(same_server(c.from, c.to), c.same) << c.from << " " << c.to;
}

TEST(HttpClient, ClosingCancelsRequestsStillRunning) {
  LocalServer server;
  TempFolder folder;
  {
    HttpClient client;
    client.get(server.url("/slow"));
    client.download(server.url("/stall"), folder / "PM005.zip");
    while (client.poll().empty()) std::this_thread::sleep_for(5ms);  // the download runs
  }
  EXPECT_TRUE(list_directory(folder.path(), Entries::files).empty());
}

TEST(Http, QueryValuesArePercentEncoded) {
  const std::pair<const char*, const char*> cases[] = {
      {"&", "%26"},
      {" ", "%20"},
      {"ñ", "%C3%B1"},
      {"AZaz09-._~", "AZaz09-._~"},
      {"a+b=c/d?e#f%", "a%2Bb%3Dc%2Fd%3Fe%23f%25"},
      {"", ""},
  };
  for (const auto& [value, encoded] : cases) EXPECT_EQ(url_encode(value), encoded) << value;

  EXPECT_EQ(build_query("/pm/ranking/get_ranking.php", {}), "/pm/ranking/get_ranking.php");
  EXPECT_EQ(build_query("/pm/players/login.php", {{"player", "ANA B"}, {"pass", "p&w=1"}}),
            "/pm/players/login.php?player=ANA%20B&pass=p%26w%3D1");
}

TEST(Http, LoggedAddressesCarryNoQueryOrUser) {
  EXPECT_EQ(url_for_log("http://127.0.0.1:8710/pm/players/login.php?player=A&pass=B"),
            "http://127.0.0.1:8710/pm/players/login.php");
  EXPECT_EQ(url_for_log("https://ana:secret@example.org/pm/x#top"), "https://example.org/pm/x");
  EXPECT_EQ(url_for_log("http://example.org?pass=B"), "http://example.org");
}

TEST(Http, ThisMachineIsAlwaysReachable) {
  for (const char* url :
       {"http://127.0.0.1:8710/pm/", "http://localhost/", "http://[::1]:80/x", "http://user@127.5.0.1"}) {
    EXPECT_TRUE(is_loopback_address(url)) << url;
    EXPECT_TRUE(network_available(url)) << url;
  }
  for (const char* url : {"http://203.0.113.7:8710/pm/", "http://127.0.0.1@203.0.113.7/", "http://0.0.0.0/",
                          "http://127.0.0.1.example.org/", "http://[::ffff:203.0.113.7]/", "https://example.org"}) {
    EXPECT_FALSE(is_loopback_address(url)) << url;
  }
}
