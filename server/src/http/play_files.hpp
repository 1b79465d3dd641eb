#pragma once
// The game for browsers at /play/: the files of its build folder (the page, its script,
// the wasm, the packed assets, the manifest and the service worker), read once at the
// start and answered from memory. Each carries a tag named by its content, so a browser
// that holds a file gets 304 until the build changes it; the wasm and the scripts go
// compressed to a browser that accepts gzip.
#include <map>
#include <string>
#include <vector>

#include "http/http_server.hpp"

namespace pellomira::server {

class PlayFiles {
 public:
  // Reads the files directly in `folder` (not below it). A folder that is missing or holds
  // no index.html is a problem; /play/ then answers 404.
  explicit PlayFiles(const std::string& folder);
  const std::vector<std::string>& problems() const { return problems_; }

  // The answer to a GET of `path` ("/play/", "/play/index.wasm"): the file, a 304, or 404.
  HttpReply answer(const HttpRequest& request) const;

 private:
  struct File {
    std::string content_type;
    std::string body;
    std::string gzipped;  // empty when it is not worth it (pictures, sounds)
    std::string etag;
  };
  std::map<std::string, File> files_;  // by name
  std::vector<std::string> problems_;
};

// Puts the /play/ routes on the server.
void serve_play_files(HttpServer& server, const PlayFiles& files);

}  // namespace pellomira::server
