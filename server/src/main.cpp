// pellomira-server: the game server. Answers the game's requests over HTTP with JSON,
// keeps accounts, records and bug reports in SQLite or PostgreSQL, and serves the news
// notice and the original tune packs from a content folder.
#include <httplib.h>

#include <csignal>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <thread>

#include "database.hpp"
#include "event_server.hpp"
#include "game_service.hpp"
#include "log.hpp"
#include "migrations.hpp"
#include "options.hpp"
#include "passwords.hpp"
#include "web_pages.hpp"

namespace pellomira::server {
namespace {

// SQLite readers do not block each other in WAL mode; a few per core are plenty.
constexpr std::size_t sqlite_connections = 32;
// PostgreSQL connections are heavy and shared by every server process.
constexpr std::size_t postgresql_connections = 16;

// Set by the pre-routing handler and read by the logger, both in run(). Being per thread, it gives
// the right time only while both run on the same thread for a request, with no other request
// starting there in between.
thread_local std::chrono::steady_clock::time_point request_start;

void reply_json(httplib::Response& res, const nlohmann::json& body) {
  // With `replace`, bytes that are not valid UTF-8 come out as the replacement character; the
  // default handler would throw and turn the answer into an error. The -1 writes the JSON on one
  // line.
  res.set_content(body.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace), "application/json");
}

// Only these eight names are served; nothing of the request becomes part of a path
// except the pack number, which is held to 1-7.
std::optional<std::filesystem::path> served_file(const std::filesystem::path& content, const std::string& path) {
  if (path == "/pm/news_update.ini") return content / "news_update.ini";
  const std::string pack = "/pm/game_data/PM00";
  // The length is compared first, so that the index of the digit is known to be inside the path.
  // "/pm/game_data/PM003.zip" is the 18 characters of `pack` plus 5.
  if (path.size() == pack.size() + 5 && path.starts_with(pack) && path[pack.size()] >= '1' &&
      path[pack.size()] <= '7' && path.ends_with(".zip")) {
    // Stepping 4 back from the end of the prefix takes "PM00" along: the example above gives
    // "PM003.zip".
    return content / "game_data" / path.substr(pack.size() - 4);
  }
  return std::nullopt;
}

// A Range header is honoured on the served files only, clamped to the file; the JSON
// answers are always sent whole.
void settle_ranges(const std::filesystem::path& content, httplib::Request& req) {
  if (req.ranges.empty()) return;
  auto file = served_file(content, req.path);
  std::error_code error;
  // The overload with an error code is used because a missing file is an ordinary case here and
  // must not throw.
  std::uintmax_t size = file ? std::filesystem::file_size(*file, error) : 0;
  if (!file || error) {
    // Without ranges the request counts as one for the whole answer.
    req.ranges.clear();
    return;
  }
  auto clamped = req.ranges;
  // Clamping works on a copy, so ranges that cannot be met stay in the request and serve_file
  // comes to the same refusal.
  if (clamp_ranges(clamped, size)) req.ranges = clamped;  // else left as asked, for the 416
}

// Answers with the file as it is on disk now: size and content are looked up at each request, so a
// file put in place later is served without a restart.
void serve_file(const std::filesystem::path& path, const char* type, const httplib::Request& req,
                httplib::Response& res) {
  std::error_code error;
  auto size = std::filesystem::file_size(path, error);
  // Shared, because the content provider below is called after this function has returned and must
  // still find the file open.
  auto file = std::make_shared<std::ifstream>(path, std::ios::binary);
  if (error || !*file) {
    res.status = 404;
    reply_json(res, {{"return", 0}, {"error", "not on this server"}});
    return;
  }
  if (auto ranges = req.ranges; !clamp_ranges(ranges, size)) {
    // No body: the library would cut a body to the range asked for.
    res.status = 416;
    res.set_header("Content-Range", "bytes */" + std::to_string(size));
    return;
  }
  res.set_content_provider(size, type, [file](std::size_t offset, std::size_t length, httplib::DataSink& sink) {
    // Each call sends at most 64 KiB, and the library calls again with a later offset until the
    // whole length is sent, so a large pack is never held in memory at once.
    char buffer[64 * 1024];
    file->seekg(static_cast<std::streamoff>(offset));
    file->read(buffer, static_cast<std::streamsize>(std::min(length, sizeof buffer)));
    // Nothing could be read, for instance because the file has become shorter since its size was
    // taken. Returning false ends the transfer, as the announced length can no longer be met.
    if (file->gcount() <= 0) return false;
    sink.write(buffer, static_cast<std::size_t>(file->gcount()));
    return true;
  });
}

using ServiceCall = nlohmann::json (GameService::*)(const Params&, const std::string&);

// A request may carry the header several times, so each value is collected in the order received;
// TrustedProxies then decides between them and the address the connection came from.
std::string client_of(const httplib::Request& req, const TrustedProxies& proxies) {
  std::vector<std::string> forwarded_for;
  for (std::size_t i = 0, n = req.get_header_value_count("X-Forwarded-For"); i < n; ++i) {
    forwarded_for.push_back(req.get_header_value("X-Forwarded-For", i));
  }
  return proxies.client(req.remote_addr, forwarded_for);
}

// Binds a path to a method of the service. The handler keeps references to `service` and `proxies`
// and the bare `path` pointer, so all three must live as long as the server. Exceptions other than
// the two caught here go on to the exception handler set in run().
void route(httplib::Server& server, GameService& service, const TrustedProxies& proxies, const char* path,
           ServiceCall call) {
  server.Get(path, [&service, &proxies, path, call](const httplib::Request& req, httplib::Response& res) {
    try {
      reply_json(res, (service.*call)(req.params, client_of(req, proxies)));
    } catch (const HashingBusy& e) {
      res.status = 503;
      res.set_header("Retry-After", std::to_string(e.retry_after_seconds));
      reply_json(res, {{"return", 0}, {"returne", 0}, {"error", e.what()}});
    } catch (const DatabaseError& e) {
      // The details go to the log; the client is told only that the database is not available.
      report_error(std::string(path) + ": " + e.what());
      res.status = 503;
      reply_json(res, {{"return", 0}, {"returne", 0}, {"error", "the database is not available"}});
    }
  });
}

// Prepares the database, then the service and the routes, then binds the port and serves until a
// signal comes. The handlers refer to the locals of this function, which therefore have to stay
// alive until serve() returns.
int run(const Options& options) {
  init_passwords();
  {
    // The migration has a connection of its own, closed at the end of this block, so that the
    // schema is up to date before the pool exists.
    auto first = open_connection(options.db);
    migrate(*first);
    check_writable(*first);
  }
  bool postgres = !options.db.starts_with("sqlite:");
  ConnectionPool pool(options.db, postgres ? postgresql_connections : sqlite_connections);

  // Without an SMTP setting, mail goes to the outbox instead. The mailer is declared before the
  // service, which is given a reference to it, and so is destroyed after it.
  std::unique_ptr<Mailer> mailer = options.smtp.empty() ? outbox_mailer(options.mail_outbox, options.mail_from)
                                                        : smtp_mailer(options.smtp, options.mail_from);
  GameService service(pool, *mailer);
  AccessLog access_log(options.log);
  const std::filesystem::path content = options.content;
  // The game cannot start without all seven packs: say at once which are not there.
  std::vector<std::filesystem::path> served = {content / "news_update.ini"};
  for (int k = 1; k <= 7; ++k) served.push_back(content / "game_data" / ("PM00" + std::to_string(k) + ".zip"));
  for (const auto& file : served) {
    if (!std::filesystem::is_regular_file(file))
      report_error("warning: " + file.string() + " is missing; it answers 404");
  }

  ConnectionLimits limits;
  EventServer server(limits);
  server.set_keep_alive_max_count(limits.requests_per_connection);
  server.set_keep_alive_timeout(limits.idle.count());
  server.set_payload_max_length(limits.request_size.body_bytes);
  if (!options.tls_certificate.empty()) server.use_tls(options.tls_certificate, options.tls_key);
  // Ranges are settled in this hook because the handlers further down get the request as const.
  server.set_request_setup([content](httplib::Request& req) { settle_ranges(content, req); });
  server.set_pre_routing_handler([](const httplib::Request&, httplib::Response&) {
    request_start = std::chrono::steady_clock::now();
    // Unhandled lets the normal routing go on.
    return httplib::Server::HandlerResponse::Unhandled;
  });
  server.set_logger([&access_log, &options](const httplib::Request& req, const httplib::Response& res) {
    auto took = std::chrono::duration_cast<std::chrono::microseconds>(std::chrono::steady_clock::now() - request_start);
    access_log.write(client_of(req, options.trusted_proxies), req.method, req.path, res.status, took);
  });
  server.set_error_handler([](const httplib::Request&, httplib::Response& res) {
    // Answers that already have a body, such as those of route() and serve_file(), are left alone.
    // A 416 must stay without one, for the reason given in serve_file.
    if (res.body.empty() && res.status != 416) {
      reply_json(res, {{"return", 0}, {"error", "HTTP " + std::to_string(res.status)}});
    }
  });
  server.set_exception_handler([](const httplib::Request& req, httplib::Response& res, std::exception_ptr failure) {
    std::string what = "unknown failure";
    try {
      std::rethrow_exception(failure);
    } catch (const std::exception& e) {
      what = e.what();
    } catch (...) {
    }
    // This path is what the client sent, unlike the fixed one that route() reports, so it is made
    // printable before it reaches the log.
    report_error(printable(req.path) + ": " + what);
    res.status = 500;
    reply_json(res, {{"return", 0}, {"returne", 0}, {"error", "internal server error"}});
  });

  route(server, service, options.trusted_proxies, "/pm/ranking/get_ranking.php", &GameService::ranking);
  route(server, service, options.trusted_proxies, "/pm/ranking/get_record.php", &GameService::get_record);
  route(server, service, options.trusted_proxies, "/pm/ranking/submit_record.php", &GameService::submit_record);
  route(server, service, options.trusted_proxies, "/pm/players/login.php", &GameService::login);
  route(server, service, options.trusted_proxies, "/pm/mail/recovey_password.php", &GameService::recover_password);
  route(server, service, options.trusted_proxies, "/pm/players/register_player.php", &GameService::register_player);
  route(server, service, options.trusted_proxies, "/pm/players/update_info.php", &GameService::update_info);
  route(server, service, options.trusted_proxies, "/pm/players/save_game.php", &GameService::save_game);
  route(server, service, options.trusted_proxies, "/pm/report_bug.php", &GameService::report_bug);
  server.Get("/pm/news_update.ini", [content](const httplib::Request& req, httplib::Response& res) {
    serve_file(*served_file(content, req.path), "text/plain; charset=utf-8", req, res);
  });
  // The result of served_file is dereferenced at once, so this pattern must accept nothing that
  // function refuses: both want one digit from 1 to 7 and then ".zip".
  server.Get(R"(/pm/game_data/PM00[1-7]\.zip)", [content](const httplib::Request& req, httplib::Response& res) {
    serve_file(*served_file(content, req.path), "application/zip", req, res);
  });

  WebPages pages(pool, content);
  for (const auto& problem : pages.problems()) report_error("warning: " + problem);
  server.Get(R"(/|/ranking|/songs(/.*)?|/search|/players/.+|/web/.+)",
             [&pages](const httplib::Request& req, httplib::Response& res) {
               PageReply page = pages.answer(req.path, req.params, req.get_header_value("If-None-Match"));
               res.status = page.status;
               for (const auto& [name, value] : page.headers) res.set_header(name, value);
               // A reply without a body, such as a 304, gets no content type either.
               if (!page.body.empty()) res.set_content(std::move(page.body), page.content_type);
             });

  try {
    // Binding comes before the stopper thread and the "listening" line, so a port that cannot be
    // had ends the program with 1 and nothing to undo.
    server.listen_on(options.host, options.port);
  } catch (const std::runtime_error& e) {
    report_error(e.what());
    return 1;
  }
  // SIGINT and SIGTERM end the server after the requests in progress.
  std::thread stopper([&server] {
    sigset_t signals;
    sigemptyset(&signals);
    sigaddset(&signals, SIGINT);
    sigaddset(&signals, SIGTERM);
    int received = 0;
    // sigwait needs the signals to be blocked in every thread, which main() sees to before any
    // thread is started.
    sigwait(&signals, &received);
    server.stop_serving();
  });
  // The thread is not joined; destroying it while still joinable would end the process.
  stopper.detach();
  // A PostgreSQL connection string can hold a password, so just the kind of database is printed
  // for it.
  std::cerr << "pellomira-server: listening on " << (options.tls_certificate.empty() ? "http://" : "https://")
            << options.host << ":" << options.port << ", database " << (postgres ? "PostgreSQL" : options.db)
            << ", schema version " << latest_schema_version() << std::endl;
  server.serve();
  return 0;
}

}  // namespace
}  // namespace pellomira::server

// Exit codes: 0 after the help text or an orderly stop, 1 when something fails, 2 for options that
// cannot be used.
int main(int argc, char** argv) {
  using namespace pellomira::server;
  std::vector<std::string> args(argv + 1, argv + argc);
  if (args.size() == 1 && (args[0] == "--help" || args[0] == "-h")) {
    std::cout << usage;
    return 0;
  }
  // Signals are taken by the stopper thread; every other thread inherits the block.
  sigset_t signals;
  sigemptyset(&signals);
  sigaddset(&signals, SIGINT);
  sigaddset(&signals, SIGTERM);
  // Has to come before run(), since threads inherit the mask of the thread that starts them.
  pthread_sigmask(SIG_BLOCK, &signals, nullptr);
  // Writing to a connection the client has closed then fails with an error instead of ending the
  // whole process.
  std::signal(SIGPIPE, SIG_IGN);
  try {
    return run(parse_options(args));
  } catch (const std::invalid_argument& e) {
    // Caught ahead of std::exception, its base class, so that wrong options also show the usage.
    std::cerr << "pellomira-server: " << e.what() << "\n" << usage;
    return 2;
  } catch (const std::exception& e) {
    std::cerr << "pellomira-server: " << e.what() << "\n";
    return 1;
  }
}
