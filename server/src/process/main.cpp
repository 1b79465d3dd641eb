// pellomira-server: the game server. Answers the game's requests over HTTP with JSON,
// keeps accounts, records and bug reports in SQLite or PostgreSQL, and serves the news
// notice and the original tune packs from a content folder.
#include <algorithm>
#include <cctype>
#include <csignal>
#include <filesystem>
#include <iostream>
#include <string_view>
#include <thread>
#include <tuple>
#include <type_traits>

#include "accounts/passwords.hpp"
#include "accounts/sessions.hpp"
#include "http/http_server.hpp"
#include "http/play_files.hpp"
#include "http/request_fields.hpp"
#include "pages/web_pages.hpp"
#include "process/log.hpp"
#include "process/options.hpp"
#include "scores/song_catalogue.hpp"
#include "service/game_service.hpp"
#include "storage/change_feed.hpp"
#include "storage/database.hpp"
#include "storage/migrations.hpp"
#include "storage/sqlite_claim.hpp"

namespace pellomira::server {
namespace {

// SQLite readers do not block each other in WAL mode; a few per core are plenty.
constexpr std::size_t sqlite_connections = 32;
// PostgreSQL connections are heavy and shared by every server process.
constexpr std::size_t postgresql_connections = 16;
// A play's submission: its replay and, when asked, the song file of 1 MB as base64.
constexpr std::size_t max_submission_bytes = 6 << 20;

HttpReply json_reply(const nlohmann::json& body, int status = 200) {
  HttpReply reply;
  reply.status = status;
  reply.body = body.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
  return reply;
}

// One of the game's requests: the decoded query and the client's address go to the game
// service, its JSON is the answer.
using ServiceCall = nlohmann::json (GameService::*)(const Params&, const std::string&);
using SerialisedServiceCall = std::string (GameService::*)(const Params&, const std::string&);

bool same_field_name(const std::string& a, std::string_view b) {
  return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
           return std::tolower(static_cast<unsigned char>(x)) == std::tolower(static_cast<unsigned char>(y));
         });
}

// The client: the peer, or for a trusted proxy the address it forwards for.
std::string client_of(const HttpRequest& request, const TrustedProxies& proxies) {
  std::vector<std::string> forwarded_for;
  for (const auto& [name, value] : request.headers) {
    if (same_field_name(name, "X-Forwarded-For")) forwarded_for.push_back(value);
  }
  return proxies.client(request.peer, forwarded_for);
}

// Runs a request of the game service and turns its exceptions into their answers.
template <class Call>
HttpReply service_reply(const HttpRequest& request, const std::string& client, Call call) {
  try {
    if constexpr (std::is_same_v<decltype(call()), std::string>) {
      HttpReply reply;  // already serialised
      reply.body = call();
      return reply;
    } else {
      return json_reply(call());
    }
  } catch (const RefusedRequest& e) {
    if (e.status == 401) report_error(request.path + ": refused from " + client + ": no live session");
    return json_reply(e.body, e.status);
  } catch (const HashingBusy& e) {
    HttpReply reply = json_reply({{"return", 0}, {"returne", 0}, {"error", e.what()}}, 503);
    reply.headers.emplace_back("Retry-After", std::to_string(e.retry_after_seconds));
    return reply;
  } catch (const DatabaseError& e) {
    report_error(request.path + ": " + e.what());
    return json_reply({{"return", 0}, {"returne", 0}, {"error", "the database is not available"}}, 503);
  }
}

HttpReply too_old() { return json_reply({{"return", 0}, {"error", too_old_text}}, 400); }

// A request of the game with its values in the query. One with a password in its query is
// an old game's, refused unless the operator takes those.
template <class Call = ServiceCall>
HttpHandler game_request(GameService& service, const Options& options, Call call) {
  return [&service, &options, call](const HttpRequest& request) {
    if (request.query.contains("pass") && !options.accept_password_queries) return too_old();
    const std::string client = client_of(request, options.trusted_proxies);
    return service_reply(request, client, [&] { return (service.*call)(request.query, client); });
  };
}

// A POST of the game with its values in a form body (login, registration).
HttpHandler form_request(GameService& service, const Options& options, ServiceCall call) {
  return [&service, &options, call](const HttpRequest& request) {
    if (!request.query.empty()) return too_old();
    const std::string client = client_of(request, options.trusted_proxies);
    return service_reply(request, client, [&] { return (service.*call)(parse_query(request.body), client); });
  };
}

// A POST that acts for a player: the session's token in its Authorization field.
using PlayerServiceCall = nlohmann::json (GameService::*)(const PlayerCall&);
HttpHandler player_request(GameService& service, const Options& options, PlayerServiceCall call) {
  return [&service, &options, call](const HttpRequest& request) {
    if (!request.query.empty()) return too_old();
    const std::string client = client_of(request, options.trusted_proxies);
    const std::string token = bearer_token(request.header("Authorization").value_or(""));
    const Params fields = parse_query(request.body);
    return service_reply(request, client, [&] { return (service.*call)(PlayerCall{fields, client, token}); });
  };
}

// A file of the content folder. A Range field is honoured, clamped to the file; a range that
// starts past its end answers 416, several ranges the whole file.
HttpHandler content_file(std::filesystem::path file, std::string type) {
  return [file = std::move(file), type = std::move(type)](const HttpRequest& request) {
    std::error_code error;
    auto size = std::filesystem::file_size(file, error);
    if (error || !std::filesystem::is_regular_file(file, error)) {
      return json_reply({{"return", 0}, {"error", "not on this server"}}, 404);
    }
    ByteRanges ranges = parse_byte_ranges(request.header("Range").value_or(""));
    HttpReply reply;
    if (!clamp_ranges(ranges, size)) {
      reply.status = 416;
      reply.content_type.clear();
      reply.headers.emplace_back("Content-Range", "bytes */" + std::to_string(size));
      return reply;
    }
    reply.content_type = type;
    reply.file = file;
    reply.file_length = size;
    reply.headers.emplace_back("Accept-Ranges", "bytes");
    if (!ranges.empty()) {
      auto [first, last] = ranges.front();
      reply.status = 206;
      reply.file_offset = static_cast<std::uint64_t>(first);
      reply.file_length = static_cast<std::uint64_t>(last - first + 1);
      reply.headers.emplace_back(
          "Content-Range", "bytes " + std::to_string(first) + "-" + std::to_string(last) + "/" + std::to_string(size));
    }
    return reply;
  };
}

int run(const Options& options) {
  init_passwords();
  SqliteClaim alone_on_sqlite(options.db);
  {
    auto first = open_connection(options.db);
    migrate(*first);
    check_writable(*first);
  }
  bool postgres = !options.db.starts_with("sqlite:");
  ConnectionPool pool(options.db, postgres ? postgresql_connections : sqlite_connections);

  const std::filesystem::path content = options.content;
  std::unique_ptr<Mailer> mailer = options.smtp.empty() ? outbox_mailer(options.mail_outbox, options.mail_from)
                                                        : smtp_mailer(options.smtp, options.mail_from);
  // Over PostgreSQL the counts and the changes are shared with the other server processes.
  auto limits = postgres ? postgresql_limit_store(pool) : memory_limit_store();
  auto changes = postgres ? postgresql_change_feed(options.db) : local_change_feed();
  const SongCatalogue tunes = read_song_catalogue(content);
  BoardStandings boards(pool);
  GameService service(pool, *mailer, *limits, *changes, tunes, boards);
  AccessLog access_log(options.log);

  HttpServer server(options.limits);
  if (!options.tls_certificate.empty()) server.use_tls(options.tls_certificate, options.tls_key);
  server.set_error_reply([](int status, const std::string& reason) {
    return json_reply({{"return", 0}, {"error", reason}}, status);
  });
  const TrustedProxies& proxies = options.trusted_proxies;
  server.set_access_log(
      [&access_log, &proxies](const HttpRequest& request, int status, std::chrono::microseconds took) {
        access_log.write(client_of(request, proxies), request.method, request.path, status, took);
      });

  // The game's requests. The record and the ranking are asked for most and only read:
  // they are answered on the I/O threads.
  const std::vector<std::tuple<std::string, ServiceCall, HttpWork>> game_requests = {
      {"/pm/ranking/get_ranking.php", &GameService::ranking, HttpWork::quick},
      {"/pm/ranking/get_record.php", &GameService::get_record, HttpWork::quick},
      {"/pm/mail/recovey_password.php", &GameService::recover_password, HttpWork::on_worker},
  };
  for (const auto& [path, call, work] : game_requests) server.route("GET", path, game_request(service, options, call), work);
  // A board in memory is answered on the I/O thread; one to be read from the database on a worker.
  server.route("GET", "/pm/ranking/get_board.php",
               game_request<SerialisedServiceCall>(service, options, &GameService::get_board),
               [&service](const HttpRequest& request) { return service.board_at_hand(request.query); });
  if (options.accept_password_queries) {
    server.route("GET", "/pm/report_bug.php", game_request(service, options, &GameService::report_bug));
  } else {
    server.route("GET", "/pm/report_bug.php", [&service, &options](const HttpRequest& request) {
      const std::string client = client_of(request, options.trusted_proxies);
      const std::string token = bearer_token(request.header("Authorization").value_or(""));
      return service_reply(request, client, [&] { return service.report_bug_by_session(request.query, token); });
    });
  }
  // Today's game sends its reports as a form, with its session.
  server.route("POST", "/pm/report_bug.php", [&service, &options](const HttpRequest& request) {
    if (!request.query.empty()) return too_old();
    const std::string client = client_of(request, options.trusted_proxies);
    const std::string token = bearer_token(request.header("Authorization").value_or(""));
    return service_reply(request, client, [&] { return service.report_bug_by_session(parse_query(request.body), token); });
  });
  server.route("POST", "/pm/players/login.php", form_request(service, options, &GameService::login));
  server.route("POST", "/pm/players/register_player.php", form_request(service, options, &GameService::register_player));
  const std::vector<std::pair<std::string, PlayerServiceCall>> player_requests = {
      {"/pm/players/get_profile.php", &GameService::get_profile},
      {"/pm/players/save_game.php", &GameService::save_game},
      {"/pm/players/update_info.php", &GameService::update_info},
      {"/pm/players/logout.php", &GameService::logout},
  };
  for (const auto& [path, call] : player_requests) server.route("POST", path, player_request(service, options, call));
  server.allow_body("/pm/ranking/submit_play.php", max_submission_bytes);
  server.route("POST", "/pm/ranking/submit_play.php", [&service, &options](const HttpRequest& request) {
    if (!request.query.empty()) return too_old();
    const std::string client = client_of(request, options.trusted_proxies);
    const std::string token = bearer_token(request.header("Authorization").value_or(""));
    return service_reply(request, client, [&] { return service.submit_play(request.body, client, token); });
  });
  server.route("GET", "/pm/ranking/get_replay.php", [&service](const HttpRequest& request) {
    try {
      std::optional<std::string> replay = service.get_replay(request.query);
      if (!replay) return json_reply({{"return", 0}, {"error", "no such play"}}, 404);
      HttpReply reply;
      reply.content_type = "text/plain; charset=utf-8";
      reply.body = std::move(*replay);
      return reply;
    } catch (const DatabaseError& e) {
      report_error(request.path + ": " + e.what());
      return json_reply({{"return", 0}, {"error", "the database is not available"}}, 503);
    }
  });
  // The old game's forms, with the password in the query: taken only when the operator
  // allows them; the record without a replay never.
  const std::vector<std::pair<std::string, ServiceCall>> old_forms = {
      {"/pm/players/login.php", &GameService::login},
      {"/pm/players/register_player.php", &GameService::register_player},
      {"/pm/players/update_info.php", &GameService::update_info_with_password},
      {"/pm/players/save_game.php", &GameService::save_game_with_password},
  };
  for (const auto& [path, call] : old_forms) {
    server.route("GET", path, options.accept_password_queries ? game_request(service, options, call)
                                                              : HttpHandler([](const HttpRequest&) { return too_old(); }));
  }
  for (const char* path : {"/pm/ranking/submit_record.php", "/pm/players/get_profile.php", "/pm/players/logout.php",
                           "/pm/ranking/submit_play.php"}) {
    server.route("GET", path, [](const HttpRequest&) { return too_old(); }, HttpWork::quick);
  }
  // Only these eight files are served; no part of a request becomes part of a path. The game
  // cannot start without all seven packs: say at once which are not there.
  std::vector<std::pair<std::string, std::filesystem::path>> served = {{"/pm/news_update.ini", "news_update.ini"}};
  for (int k = 1; k <= 7; ++k) {
    std::string pack = "game_data/PM00" + std::to_string(k) + ".zip";
    served.emplace_back("/pm/" + pack, pack);
  }
  for (const auto& [path, name] : served) {
    auto file = content / name;
    if (!std::filesystem::is_regular_file(file))
      report_error("warning: " + file.string() + " is missing; it answers 404");
    auto type = name.extension() == ".zip" ? "application/zip" : "text/plain; charset=utf-8";
    server.route("GET", path, content_file(file, type), HttpWork::quick);
  }

  PlayFiles play(options.play.empty() ? (content / "play").string() : options.play);
  for (const auto& problem : play.problems()) report_error("warning: " + problem);
  serve_play_files(server, play);

  WebPages pages(pool, content, boards);
  for (const auto& problem : pages.problems()) report_error("warning: " + problem);
  auto pages_follow_changes = changes->subscribe([&pages](const std::string&) { pages.forget_cached(); });
  // The pages for browsers, read from the database: on the workers.
  const HttpHandler page = [&pages](const HttpRequest& request) {
    PageReply answer = pages.answer(request.path, request.query, request.header("If-None-Match").value_or(""));
    HttpReply reply;
    reply.status = answer.status;
    reply.content_type = answer.content_type;
    reply.headers = std::move(answer.headers);
    reply.body = std::move(answer.body);
    return reply;
  };
  for (const char* path : {"/", "/ranking", "/songs", "/songs/*", "/charts/*", "/search", "/players/*", "/web/*"})
    server.route("GET", path, page);

  try {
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
    sigwait(&signals, &received);
    server.stop_serving();
  });
  stopper.detach();
  std::cerr << "pellomira-server: listening on " << (options.tls_certificate.empty() ? "http://" : "https://")
            << options.host << ":" << options.port << ", database " << (postgres ? "PostgreSQL" : options.db)
            << ", schema version " << latest_schema_version() << std::endl;
  server.serve();
  return 0;
}

}  // namespace
}  // namespace pellomira::server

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
  pthread_sigmask(SIG_BLOCK, &signals, nullptr);
  std::signal(SIGPIPE, SIG_IGN);
  try {
    return run(parse_options(args));
  } catch (const std::invalid_argument& e) {
    std::cerr << "pellomira-server: " << e.what() << "\n" << usage;
    return 2;
  } catch (const std::exception& e) {
    std::cerr << "pellomira-server: " << e.what() << "\n";
    return 1;
  }
}
