#include "shell/credential_store.hpp"

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <vector>

#include "engine/core/files.hpp"
#include "engine/core/log.hpp"

extern char** environ;

namespace shell {
namespace {

class FileStore : public CredentialStore {
 public:
  explicit FileStore(std::string path) : path_(std::move(path)) {}

  bool store(const std::string& secret) override {
    // Readable by the user alone from its creation on, and never half-written.
    if (engine::write_file_atomic(path_, secret, engine::FileAccess::owner_only)) return true;
    engine::log_line("credentials: cannot store the login in " + path_);
    return false;
  }

  std::string read() override { return engine::read_file(path_).value_or(""); }

  void clear() override { engine::delete_file(path_); }

 private:
  std::string path_;
};

// Runs a program with arguments (no shell), feeding `input` on its standard input and
// collecting its standard output. Nothing when it cannot be run or fails.
bool run_program(const std::vector<std::string>& args, const std::string& input, std::string* output) {
#ifdef __EMSCRIPTEN__
  // A page runs no programs: the password is kept in the browser's storage (FileStore).
  (void)args, (void)input, (void)output;
  return false;
#endif
  int in_pipe[2], out_pipe[2];
  if (::pipe(in_pipe) != 0) return false;
  if (::pipe(out_pipe) != 0) {
    ::close(in_pipe[0]);
    ::close(in_pipe[1]);
    return false;
  }
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, in_pipe[0], 0);
  posix_spawn_file_actions_adddup2(&actions, out_pipe[1], 1);
  posix_spawn_file_actions_addclose(&actions, in_pipe[1]);
  posix_spawn_file_actions_addclose(&actions, out_pipe[0]);
  posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
  std::vector<char*> argv;
  for (const auto& a : args) argv.push_back(const_cast<char*>(a.c_str()));
  argv.push_back(nullptr);
  pid_t pid = 0;
  int spawned = posix_spawnp(&pid, argv[0], &actions, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  ::close(in_pipe[0]);
  ::close(out_pipe[1]);
  if (spawned != 0) {
    ::close(in_pipe[1]);
    ::close(out_pipe[0]);
    return false;
  }
  (void)!::write(in_pipe[1], input.data(), input.size());
  ::close(in_pipe[1]);
  std::string collected;
  char buffer[512];
  ssize_t got;
  while ((got = ::read(out_pipe[0], buffer, sizeof buffer)) > 0) collected.append(buffer, size_t(got));
  ::close(out_pipe[0]);
  int status = 0;
  ::waitpid(pid, &status, 0);
  if (output) *output = collected;
  return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

class SecretServiceStore : public CredentialStore {
 public:
  bool store(const std::string& secret) override {
    return run_program({"secret-tool", "store", "--label=Pellomira", "service", "pellomira", "account", "player"},
                       secret, nullptr);
  }
  std::string read() override {
    std::string out;
    if (!run_program({"secret-tool", "lookup", "service", "pellomira", "account", "player"}, "", &out)) return "";
    return out;
  }
  void clear() override {
    run_program({"secret-tool", "clear", "service", "pellomira", "account", "player"}, "", nullptr);
  }
};

}  // namespace

std::unique_ptr<CredentialStore> make_file_credential_store(std::string path) {
  return std::make_unique<FileStore>(std::move(path));
}

std::unique_ptr<CredentialStore> make_secret_service_store() {
  // The service needs a session bus and its client program; a search that runs shows it
  // answers (a desktop without a keyring makes the client fail).
  if (!std::getenv("DBUS_SESSION_BUS_ADDRESS")) return nullptr;
  if (!run_program({"secret-tool", "search", "service", "pellomira"}, "", nullptr)) return nullptr;
  return std::make_unique<SecretServiceStore>();
}

std::unique_ptr<CredentialStore> make_credential_store(const std::string& private_dir) {
  if (auto secret = make_secret_service_store()) {
    engine::log_line("credentials: kept by the desktop's secret service");
    return secret;
  }
  return make_file_credential_store(private_dir + "/credential");
}

}  // namespace shell
