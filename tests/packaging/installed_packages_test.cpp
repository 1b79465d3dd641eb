// This build installed: by hand under a prefix, and as its Debian packages on this machine
// as an operator and a player would install them: the installed server with its default
// settings serves the installed game its seven tunes, and purging takes everything away
// again. The packages need root; they are made by the test packaging.build.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <pwd.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <set>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "support/free_port.hpp"
#include "support/game_run.hpp"

namespace {

namespace fs = std::filesystem;

const std::string settings_file = "/etc/pellomira-server/pellomira-server.conf";
const std::string service_user = "pellomira-server";

struct CommandResult {
  int status = -1;
  std::string output;  // stdout and stderr together
};

CommandResult run_command(const std::string& command) {
  CommandResult result;
  FILE* pipe = ::popen((command + " 2>&1").c_str(), "r");
  if (!pipe) return result;
  char buffer[4096];
  for (size_t n; (n = std::fread(buffer, 1, sizeof buffer, pipe)) > 0;) result.output.append(buffer, n);
  const int status = ::pclose(pipe);
  result.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  return result;
}

size_t count_of(const std::string& text, const std::string& part) {
  size_t count = 0;
  for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + part.size())) ++count;
  return count;
}

bool package_installed(const std::string& package) {
  return run_command("dpkg-query -W -f='${Status}' " + package).output.find("install ok installed") !=
         std::string::npos;
}

// The one package file of that name in the test's package folder.
std::string package_file(const std::string& package) {
  std::vector<std::string> found;
  for (const auto& entry : fs::directory_iterator(PELLOMIRA_TEST_PACKAGES)) {
    if (entry.path().filename().string().starts_with(package + "_") && entry.path().extension() == ".deb")
      found.push_back(entry.path().string());
  }
  return found.size() == 1 ? found.front() : "";
}

// A folder of the test's own under the temporary folder, removed with its contents.
struct TemporaryFolder {
  explicit TemporaryFolder(const std::string& name)
      : path(fs::temp_directory_path() / (name + "-" + std::to_string(::getpid()))) {
    fs::create_directories(path);
  }
  ~TemporaryFolder() { fs::remove_all(path); }
  TemporaryFolder(const TemporaryFolder&) = delete;
  TemporaryFolder& operator=(const TemporaryFolder&) = delete;
  const fs::path path;
};

// apt-get as an operator runs it; it waits for another installation on the machine to end.
const std::string apt_get =
    "DEBIAN_FRONTEND=noninteractive apt-get -y -q --no-install-recommends -o DPkg::Lock::Timeout=300 ";

// Purges both packages when the test ends, however it ends.
struct Installation {
  ~Installation() { run_command(apt_get + "purge pellomira pellomira-server"); }
};

// The installed server, started as its unit starts it (its own user, its settings file),
// with the listening address, database, outbox and log of the test.
class InstalledServer {
 public:
  explicit InstalledServer(const fs::path& folder) : port_(testing_support::free_loopback_port()) {
    const std::vector<std::string> args = {"/usr/bin/setpriv",
                                           "--reuid=" + service_user,
                                           "--regid=" + service_user,
                                           "--init-groups",
                                           "/usr/bin/pellomira-server",
                                           "--config",
                                           settings_file,
                                           "--listen",
                                           "127.0.0.1:" + std::to_string(port_),
                                           "--db",
                                           "sqlite:" + (folder / "server.db").string(),
                                           "--mail-outbox",
                                           (folder / "outbox").string(),
                                           "--log",
                                           (folder / "access.log").string()};
    const std::string output = (folder / "server-output.txt").string();
    pid_ = ::fork();
    if (pid_ == 0) {
      std::freopen(output.c_str(), "w", stderr);
      std::vector<char*> argv;
      for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
      argv.push_back(nullptr);
      ::execv(argv[0], argv.data());
      ::_exit(127);
    }
    for (int i = 0; i < 400 && !listening(); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(25));
  }
  ~InstalledServer() {
    if (pid_ <= 0) return;
    ::kill(pid_, SIGTERM);
    ::waitpid(pid_, nullptr, 0);
  }
  InstalledServer(const InstalledServer&) = delete;
  InstalledServer& operator=(const InstalledServer&) = delete;

  bool listening() const { return testing_support::loopback_port_answers(port_); }
  std::string url() const { return "http://127.0.0.1:" + std::to_string(port_); }

 private:
  int port_;
  pid_t pid_ = -1;
};

// `cmake --install` under a prefix of the test's own: the installed game takes its files
// from there, and nothing of the system's service goes into the prefix.
TEST(InstallByHand, TheGameUnderAPrefixFindsItsFilesThere) {
  const TemporaryFolder folder("pellomira-prefix");
  const fs::path& prefix = folder.path;
  const CommandResult install =
      run_command(std::string(PELLOMIRA_CMAKE) + " --install " + PELLOMIRA_BUILD_DIR + " --prefix " + prefix.string());
  ASSERT_EQ(install.status, 0) << install.output;
  for (const char* file : {"games/pellomira", "games/pellomira-chart", "bin/pellomira-server", "share/pellomira/roles/pictures.tsv",
                           "share/pellomira/fonts/DejaVuSans.ttf", "share/pellomira-server/content/game_data/PM007.zip",
                           "share/applications/pellomira.desktop", "share/man/man6/pellomira.6.gz"})
    EXPECT_TRUE(fs::is_regular_file(prefix / file)) << file;
  EXPECT_FALSE(fs::exists(prefix / "etc")) << "the service's settings come only with the package";

  testing_support::GameRun run;
  ::unsetenv("PELLOMIRA_ASSETS");
  const auto result =
      run.run((prefix / "games/pellomira").string(), "", {"--server", "http://127.0.0.1:9", "--frames", "30"});
  EXPECT_EQ(result.exit_status, 0) << result.log << result.errors;
  EXPECT_NE(result.log.find("assets: " + (prefix / "share/pellomira").string() + "\n"), std::string::npos)
      << result.log;

  // The chart tool plays a chart by the game's rules on its own.
  const CommandResult simulated =
      run_command((prefix / "games/pellomira-chart").string() + " simulate '" + PELLOMIRA_SOURCE_ROOT +
                  "/content/packs/PM001/Hexa Sunrise.ssc'" + " --style single --chart 0 --frames 60");
  EXPECT_EQ(simulated.status, 0) << simulated.output;
  EXPECT_NE(simulated.output.find("\"frames\":60"), std::string::npos) << simulated.output;
}

TEST(InstalledPackages, TheInstalledServerServesTheInstalledGameItsTunesAndPurgingRemovesBoth) {
  if (::geteuid() != 0) GTEST_SKIP() << "installing the packages needs root (CI runs the tests as root)";
  // Helpers that share this machine run the suite at the same time: one installation at once.
  const int lock = ::open("/tmp/pellomira-installed-packages-test.lock", O_CREAT | O_RDWR, 0600);
  ASSERT_GE(lock, 0);
  ASSERT_EQ(::flock(lock, LOCK_EX), 0);
  for (const char* package : {"pellomira", "pellomira-server"}) {
    if (package_installed(package))
      GTEST_SKIP() << package << " is installed on this machine: the test would purge it, so it leaves it alone";
  }
  const std::string game_package = package_file("pellomira"), server_package = package_file("pellomira-server");
  ASSERT_FALSE(game_package.empty() || server_package.empty()) << "no packages in " << PELLOMIRA_TEST_PACKAGES;

  // What the packages depend on must be here already: the test downloads nothing.
  const std::string both = game_package + " " + server_package;
  const CommandResult plan = run_command(apt_get + "install --simulate " + both);
  ASSERT_EQ(plan.status, 0) << plan.output;
  ASSERT_EQ(count_of(plan.output, "\nInst "), 2u) << "packages the test would have to download (scripts/bootstrap "
                                                     "installs them):\n"
                                                  << plan.output;

  Installation installation;
  const CommandResult install = run_command(apt_get + "install " + both);
  ASSERT_EQ(install.status, 0) << install.output;

  // The operator's side: the service's own user, settings only it and root may read, and
  // its state folder.
  const passwd* user = ::getpwnam(service_user.c_str());
  ASSERT_NE(user, nullptr);
  struct stat settings {};
  ASSERT_EQ(::stat(settings_file.c_str(), &settings), 0);
  EXPECT_EQ(settings.st_mode & 0777, 0640u);
  EXPECT_EQ(settings.st_gid, user->pw_gid);
  struct stat state {};
  ASSERT_EQ(::stat("/var/lib/pellomira-server", &state), 0);
  EXPECT_EQ(state.st_uid, user->pw_uid);
  EXPECT_TRUE(fs::exists("/lib/systemd/system/pellomira-server.service"));

  const TemporaryFolder server_folder("pellomira-installed-server");
  const fs::path& folder = server_folder.path;
  ASSERT_EQ(::chown(folder.c_str(), user->pw_uid, user->pw_gid), 0);

  {
    InstalledServer server(folder);
    ASSERT_TRUE(server.listening()) << engine::read_file((folder / "server-output.txt").string()).value_or("");

    // The player's side: a first start fetches the seven tunes from the server; Enter on
    // the title leads to the main menu. The game is started as the package installed it,
    // with nothing pointing at this build.
    testing_support::GameRun run;
    run.fast = false;                                  // the server answers in real time
    run.write_settings("[settings]\nfirst_time=1\n");  // the tutorial was played once
    ::unsetenv("PELLOMIRA_ASSETS");
    const auto result = run.run("/usr/games/pellomira", "1200 key down Return\n1202 key up Return\n",
                                {"--server", server.url(), "--frames", "1500"});
    EXPECT_EQ(result.exit_status, 0) << result.log << result.errors;
    EXPECT_NE(result.log.find("assets: /usr/share/pellomira\n"), std::string::npos) << result.log;
    EXPECT_EQ(count_of(result.log, "library: fetching the original tune "), 7u) << result.log;
    EXPECT_NE(result.log.find("library: 7 songs in 1 channels are ready"), std::string::npos) << result.log;
    ASSERT_FALSE(result.screens().empty()) << result.log;
    EXPECT_EQ(result.screens().back(), "main_menu") << result.log;
    for (int k = 1; k <= 7; ++k) {
      const fs::path pack = fs::path(run.tunes_folder()) / ("PM00" + std::to_string(k));
      EXPECT_TRUE(fs::is_directory(pack)) << pack;
    }
    const std::string access = engine::read_file((folder / "access.log").string()).value_or("");
    EXPECT_EQ(count_of(access, "/pm/game_data/PM00"), 7u) << access;
  }

  // The game wrote nothing beside its programs: every file under its folders is the
  // package's, unchanged.
  const CommandResult verify = run_command("dpkg --verify pellomira pellomira-server");
  EXPECT_EQ(verify.status, 0) << verify.output;
  EXPECT_EQ(verify.output, "");
  std::set<std::string> listed;
  std::istringstream list(run_command("dpkg -L pellomira").output);
  for (std::string line; std::getline(list, line);) listed.insert(line);
  for (const auto& entry : fs::recursive_directory_iterator("/usr/share/pellomira"))
    EXPECT_TRUE(listed.count(entry.path().string())) << entry.path() << " is not the package's";

  const CommandResult purge = run_command(apt_get + "purge pellomira pellomira-server");
  EXPECT_EQ(purge.status, 0) << purge.output;
  for (const char* path :
       {"/usr/games/pellomira", "/usr/bin/pellomira-server", "/usr/share/pellomira", "/etc/pellomira-server",
        "/var/lib/pellomira-server", "/lib/systemd/system/pellomira-server.service"})
    EXPECT_FALSE(fs::exists(path)) << path << " is left after the purge";
}

}  // namespace
