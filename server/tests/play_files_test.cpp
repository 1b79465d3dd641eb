// The web build's files at /play/: what a browser gets for each request.
#include <gtest/gtest.h>
#include <zlib.h>

#include <filesystem>
#include <string>

#include "engine/core/files.hpp"
#include "http/play_files.hpp"

namespace pellomira::server {
namespace {

std::string header(const HttpReply& reply, const std::string& name) {
  for (const auto& [key, value] : reply.headers)
    if (key == name) return value;
  return "";
}

HttpRequest get(const std::string& path, std::vector<std::pair<std::string, std::string>> headers = {}) {
  HttpRequest request;
  request.method = "GET";
  request.path = path;
  request.headers = std::move(headers);
  return request;
}

// Unpacks a whole gzip body in a single call, so the test can compare the page byte for byte with
// what was written to disk.
std::string gunzip(const std::string& bytes) {
  z_stream stream{};
  // 15 is zlib's largest window and adding 16 makes inflate expect a gzip header and trailer
  // instead of zlib's own. Plain zlib data would be refused.
  inflateInit2(&stream, 15 + 16);
  // One inflate call with Z_FINISH needs room for the whole result. The page is 15 + 4000 = 4015
  // bytes, far below this 1 MiB.
  std::string out(1 << 20, '\0');
  stream.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(bytes.data()));
  stream.avail_in = static_cast<uInt>(bytes.size());
  stream.next_out = reinterpret_cast<Bytef*>(out.data());
  stream.avail_out = static_cast<uInt>(out.size());
  inflate(&stream, Z_FINISH);
  out.resize(stream.total_out);
  inflateEnd(&stream);
  return out;
}

class PlayFilesTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The process id keeps test processes that run at the same time out of each other's folders.
    folder_ = std::filesystem::temp_directory_path() / ("play-files-" + std::to_string(::getpid()));
    std::filesystem::create_directories(folder_ / "below");
    engine::write_file_atomic((folder_ / "index.html").string(), "<!doctype html>" + std::string(4000, 'x'));
    engine::write_file_atomic((folder_ / "index.wasm").string(), std::string(8000, '\1'));
    engine::write_file_atomic((folder_ / "icon-256.png").string(), "\x89PNG");
    // This file and below/index.js do exist on disk, so their 404 shows that being in the folder
    // is not enough to be served.
    engine::write_file_atomic((folder_ / "notes.txt").string(), "not a file of the page");
    engine::write_file_atomic((folder_ / "below" / "index.js").string(), "below the folder");
  }
  void TearDown() override { std::filesystem::remove_all(folder_); }
  std::filesystem::path folder_;
};

TEST_F(PlayFilesTest, ServesThePageTypedCompressedAndTaggedByContent) {
  PlayFiles files(folder_.string());
  EXPECT_TRUE(files.problems().empty());

  const HttpReply page = files.answer(get("/play/", {{"Accept-Encoding", "gzip, br"}}));
  EXPECT_EQ(page.status, 200);
  EXPECT_EQ(page.content_type, "text/html; charset=utf-8");
  EXPECT_EQ(header(page, "Content-Encoding"), "gzip");
  EXPECT_EQ(gunzip(page.body), "<!doctype html>" + std::string(4000, 'x'));
  EXPECT_EQ(header(page, "Cache-Control"), "no-cache");

  const HttpReply wasm = files.answer(get("/play/index.wasm"));
  EXPECT_EQ(wasm.content_type, "application/wasm");
  EXPECT_EQ(wasm.body, std::string(8000, '\1')) << "no gzip unless the browser accepts it";
  EXPECT_EQ(header(wasm, "Content-Encoding"), "");
  // The tag from the first reply goes back as a browser's cache would send it. The content has not
  // changed, so the answer is 304 without a body.
  const HttpReply again = files.answer(get("/play/index.wasm", {{"If-None-Match", header(wasm, "ETag")}}));
  EXPECT_EQ(again.status, 304);
  EXPECT_TRUE(again.body.empty());
  EXPECT_NE(header(wasm, "ETag"), header(page, "ETag"));

  EXPECT_EQ(files.answer(get("/play/icon-256.png", {{"Accept-Encoding", "gzip"}})).body, "\x89PNG")
      << "pictures go as they are";
  EXPECT_EQ(files.answer(get("/play")).status, 301);
  EXPECT_EQ(header(files.answer(get("/play")), "Location"), "/play/");
  // get() passes the path on untouched, so the ".." reaches answer() as written.
  for (const char* path : {"/play/notes.txt", "/play/below/index.js", "/play/../index.html", "/play/missing.js"})
    EXPECT_EQ(files.answer(get(path)).status, 404) << path;
}

TEST_F(PlayFilesTest, AFolderWithoutTheBuildIsAProblemAndServesNothing) {
  // The page has to go before PlayFiles is built on the folder. index.wasm stays, and its 404
  // below shows that nothing is served without the page.
  std::filesystem::remove(folder_ / "index.html");
  PlayFiles without_page(folder_.string());
  ASSERT_EQ(without_page.problems().size(), 1u);
  EXPECT_NE(without_page.problems()[0].find("scripts/build-web"), std::string::npos);
  EXPECT_EQ(without_page.answer(get("/play/index.wasm")).status, 404);

  // A folder that does not exist is also reported through problems(), and the object must still
  // answer requests, with 404.
  PlayFiles missing((folder_ / "nowhere").string());
  ASSERT_EQ(missing.problems().size(), 1u);
  EXPECT_EQ(missing.answer(get("/play/")).status, 404);
}

}  // namespace
}  // namespace pellomira::server
