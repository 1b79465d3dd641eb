#pragma once
// Where the kept login (the session token; an older game kept the password) lives between
// runs: the desktop's secret service when
// one answers, else a file in the private save area that only the user can read. Never in
// settings.dat.
#include <memory>
#include <string>

namespace shell {

class CredentialStore {
 public:
  virtual ~CredentialStore() = default;
  virtual bool store(const std::string& secret) = 0;
  virtual std::string read() = 0;  // empty when none is kept
  virtual void clear() = 0;
};

// A file readable and writable by the user alone (mode 0600), written atomically.
std::unique_ptr<CredentialStore> make_file_credential_store(std::string path);
// The desktop secret service through its command-line client, when it runs; else null.
std::unique_ptr<CredentialStore> make_secret_service_store();
// The secret service when available, else the file.
std::unique_ptr<CredentialStore> make_credential_store(const std::string& private_dir);

}  // namespace shell
