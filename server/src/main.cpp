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
#include "game_service.hpp"
#include "log.hpp"
#include "migrations.hpp"
#include "options.hpp"
#include "passwords.hpp"

namespace pellomira::server {
namespace {

// With keep-alive every open connection holds a worker until it closes, so there are
// twice as many workers as the connections a busy evening (and the benchmark) keeps open:
// a client that reconnects finds a free worker at once.
constexpr std::size_t worker_threads = 128;
// SQLite readers do not block each other in WAL mode; a few per core are plenty.
constexpr std::size_t sqlite_connections = 32;
// PostgreSQL connections are heavy and shared by every server process.
constexpr std::size_t postgresql_connections = 16;

thread_local std::chrono::steady_clock::time_point request_start;

void reply_json(httplib::Response& res, const nlohmann::json& body) {
    res.set_content(body.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace), "application/json");
}

void serve_file(const std::filesystem::path& path, const char* type, httplib::Response& res) {
    std::error_code error;
    auto size = std::filesystem::file_size(path, error);
    auto file = std::make_shared<std::ifstream>(path, std::ios::binary);
    if (error || !*file) {
        res.status = 404;
        reply_json(res, {{"return", 0}, {"error", "not on this server"}});
        return;
    }
    res.set_content_provider(size, type, [file](std::size_t offset, std::size_t length, httplib::DataSink& sink) {
        char buffer[64 * 1024];
        file->seekg(static_cast<std::streamoff>(offset));
        file->read(buffer, static_cast<std::streamsize>(std::min(length, sizeof buffer)));
        if (file->gcount() <= 0) return false;
        sink.write(buffer, static_cast<std::size_t>(file->gcount()));
        return true;
    });
}

using ServiceCall = nlohmann::json (GameService::*)(const Params&);

void route(httplib::Server& server, GameService& service, const char* path, ServiceCall call) {
    server.Get(path, [&service, path, call](const httplib::Request& req, httplib::Response& res) {
        try {
            reply_json(res, (service.*call)(req.params));
        } catch (const DatabaseError& e) {
            report_error(std::string(path) + ": " + e.what());
            res.status = 503;
            reply_json(res, {{"return", 0}, {"returne", 0}, {"error", "the database is not available"}});
        }
    });
}

int run(const Options& options) {
    init_passwords();
    {
        auto first = open_connection(options.db);
        migrate(*first);
    }
    bool postgres = !options.db.starts_with("sqlite:");
    ConnectionPool pool(options.db, postgres ? postgresql_connections : sqlite_connections);

    std::unique_ptr<Mailer> mailer = options.smtp.empty() ? outbox_mailer(options.mail_outbox, options.mail_from)
                                                          : smtp_mailer(options.smtp, options.mail_from);
    GameService service(pool, *mailer);
    AccessLog access_log(options.log);
    const std::filesystem::path content = options.content;
    // The game cannot start without all seven packs: say at once which are not there.
    std::vector<std::filesystem::path> served = {content / "news_update.ini"};
    for (int k = 1; k <= 7; ++k) served.push_back(content / "game_data" / ("PM00" + std::to_string(k) + ".zip"));
    for (const auto& file : served) {
        if (!std::filesystem::is_regular_file(file)) report_error("warning: " + file.string() + " is missing; it answers 404");
    }

    httplib::Server server;
    server.new_task_queue = [] { return new httplib::ThreadPool(worker_threads); };
    server.set_keep_alive_max_count(1000);
    server.set_tcp_nodelay(true);
    server.set_payload_max_length(64 * 1024);  // the game sends no bodies at all
    server.set_pre_routing_handler([](const httplib::Request&, httplib::Response&) {
        request_start = std::chrono::steady_clock::now();
        return httplib::Server::HandlerResponse::Unhandled;
    });
    server.set_logger([&access_log](const httplib::Request& req, const httplib::Response& res) {
        auto took = std::chrono::duration_cast<std::chrono::microseconds>(std::chrono::steady_clock::now() - request_start);
        access_log.write(req.remote_addr, req.method, req.path, res.status, took);
    });
    server.set_error_handler([](const httplib::Request&, httplib::Response& res) {
        if (res.body.empty()) {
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
        report_error(printable(req.path) + ": " + what);
        res.status = 500;
        reply_json(res, {{"return", 0}, {"returne", 0}, {"error", "internal server error"}});
    });

    route(server, service, "/pm/ranking/get_ranking.php", &GameService::ranking);
    route(server, service, "/pm/ranking/get_record.php", &GameService::get_record);
    route(server, service, "/pm/ranking/submit_record.php", &GameService::submit_record);
    route(server, service, "/pm/players/login.php", &GameService::login);
    route(server, service, "/pm/mail/recovey_password.php", &GameService::recover_password);
    route(server, service, "/pm/players/register_player.php", &GameService::register_player);
    route(server, service, "/pm/players/update_info.php", &GameService::update_info);
    route(server, service, "/pm/players/save_game.php", &GameService::save_game);
    route(server, service, "/pm/report_bug.php", &GameService::report_bug);
    // Only these eight names are served; nothing of the request becomes part of a path
    // except the pack number, which the pattern holds to 1-7.
    server.Get("/pm/news_update.ini", [content](const httplib::Request&, httplib::Response& res) {
        serve_file(content / "news_update.ini", "text/plain; charset=utf-8", res);
    });
    server.Get(R"(/pm/game_data/PM00([1-7])\.zip)", [content](const httplib::Request& req, httplib::Response& res) {
        serve_file(content / "game_data" / ("PM00" + req.matches[1].str() + ".zip"), "application/zip", res);
    });

    if (!server.bind_to_port(options.host, options.port)) {
        report_error("cannot listen on " + options.host + ":" + std::to_string(options.port) + ": " + std::strerror(errno));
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
        server.stop();
    });
    stopper.detach();
    std::cerr << "pellomira-server: listening on " << options.host << ":" << options.port << ", database "
              << (postgres ? "PostgreSQL" : options.db) << ", schema version " << latest_schema_version() << std::endl;
    server.listen_after_bind();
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
