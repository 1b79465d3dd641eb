/*
 * Loads the recognised files of one folder into memory and answers GETs under /play from that
 * copy. The constructor does the disk reading, compressing and tagging, and leaves what went wrong
 * in problems_. answer() only looks names up in files_, so a change on disk shows only once a new
 * PlayFiles is built. serve_play_files ties answer() to the routes by reference, so the PlayFiles
 * must live as long as the server may call them.
 */
#include "http/play_files.hpp"

#include <zlib.h>

#include <filesystem>
#include <optional>

#include "engine/core/files.hpp"
#include "http/etags.hpp"

namespace pellomira::server {
namespace {

struct FileType {
  const char* extension;
  const char* content_type;
  bool compress;
};

// Doubles as the list of what may be served: a file whose name has none of these endings is
// skipped at the start and so answers 404. PNG data is already deflated, so gzip is not tried on
// it.
constexpr FileType file_types[] = {
    {".html", "text/html; charset=utf-8", true},
    {".js", "text/javascript; charset=utf-8", true},
    {".wasm", "application/wasm", true},
    {".data", "application/octet-stream", true},
    {".webmanifest", "application/manifest+json", true},
    {".png", "image/png", false},
};

const FileType* type_of(const std::string& name) {
  for (const FileType& type : file_types)
    if (name.ends_with(type.extension)) return &type;
  return nullptr;
}

// The gzip form of the bytes; empty when it saves less than a tenth.
std::string gzipped(const std::string& bytes) {
  z_stream stream{};
  // Window bits of 15 plus 16 make zlib write a gzip header and trailer instead of its own, which
  // "Content-Encoding: gzip" needs.
  if (deflateInit2(&stream, 9, Z_DEFLATED, 15 + 16, 9, Z_DEFAULT_STRATEGY) != Z_OK) return "";
  // deflateBound gives the largest size the result can take, so a single deflate call with
  // Z_FINISH can end the stream without a loop.
  std::string out(deflateBound(&stream, static_cast<uLong>(bytes.size())), '\0');
  stream.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(bytes.data()));
  stream.avail_in = static_cast<uInt>(bytes.size());
  stream.next_out = reinterpret_cast<Bytef*>(out.data());
  stream.avail_out = static_cast<uInt>(out.size());
  const int result = deflate(&stream, Z_FINISH);
  out.resize(stream.total_out);
  deflateEnd(&stream);
  // The division comes first and drops the remainder: 1000 bytes allow a result of up to 900, and
  // so do 1009. Under 10 bytes the limit is 0, so such a file stays plain.
  if (result != Z_STREAM_END || out.size() > bytes.size() / 10 * 9) return "";
  return out;
}

bool accepts_gzip(const HttpRequest& request) {
  const std::string accepted = request.header("Accept-Encoding").value_or("");
  return accepted.find("gzip") != std::string::npos;
}

}  // namespace

PlayFiles::PlayFiles(const std::string& folder) {
  std::error_code error;
  // With the error code, a folder that cannot be opened gives an empty loop and sets `error`,
  // which is reported below, instead of throwing.
  for (const auto& entry : std::filesystem::directory_iterator(folder, error)) {
    if (!entry.is_regular_file()) continue;
    const std::string name = entry.path().filename().string();
    const FileType* type = type_of(name);
    if (!type) continue;
    std::optional<std::string> body = engine::read_file(entry.path().string());
    if (!body) {
      problems_.push_back("cannot read " + entry.path().string());
      continue;
    }
    File file{type->content_type, std::move(*body), "", ""};
    if (type->compress) file.gzipped = gzipped(file.body);
    file.etag = etag_of(file.body);
    files_[name] = std::move(file);
  }
  if (error) {
    problems_.push_back("the game for browsers is not served at /play/: cannot read the folder " + folder + " (" +
                        error.message() + "); scripts/build-web makes it");
  } else if (!files_.count("index.html")) {
    problems_.push_back("the game for browsers is not served at /play/: " + folder +
                        " holds no index.html; scripts/build-web makes it");
    // Drops the other files too, so that a folder without its page answers 404 for each name.
    files_.clear();
  }
}

HttpReply PlayFiles::answer(const HttpRequest& request) const {
  HttpReply reply;
  // The slash matters to the browser: relative links in the page resolve below /play/ only when
  // the address ends with it.
  if (request.path == "/play") {
    reply.status = 301;
    reply.content_type.clear();
    reply.headers.emplace_back("Location", "/play/");
    return reply;
  }
  // Relies on the routes to pass only paths that begin with "/play/"; substr throws on a shorter
  // one. "/play/index.wasm" leaves "index.wasm", which is only a key into files_ and not a path on
  // disk.
  std::string name = request.path.substr(std::string_view("/play/").size());
  if (name.empty()) name = "index.html";
  const auto found = files_.find(name);
  if (found == files_.end()) {
    reply.status = 404;
    reply.content_type = "text/plain; charset=utf-8";
    reply.body = "not on this server\n";
    return reply;
  }
  const File& file = found->second;
  // Every visit asks whether a file changed; the tag answers without sending it again.
  reply.headers.emplace_back("Cache-Control", "no-cache");
  reply.headers.emplace_back("ETag", file.etag);
  reply.headers.emplace_back("Vary", "Accept-Encoding");
  // Comes after the headers, so that a 304 carries the same cache fields and tag as the full
  // reply.
  if (tag_matches(request.header("If-None-Match").value_or(""), file.etag)) {
    reply.status = 304;
    reply.content_type.clear();
    return reply;
  }
  reply.content_type = file.content_type;
  if (!file.gzipped.empty() && accepts_gzip(request)) {
    reply.headers.emplace_back("Content-Encoding", "gzip");
    reply.body = file.gzipped;
  } else {
    reply.body = file.body;
  }
  return reply;
}

void serve_play_files(HttpServer& server, const PlayFiles& files) {
  const HttpHandler answer = [&files](const HttpRequest& request) { return files.answer(request); };
  server.route("GET", "/play", answer, HttpWork::quick);
  server.route("GET", "/play/*", answer, HttpWork::quick);
}

}  // namespace pellomira::server
