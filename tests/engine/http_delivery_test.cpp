// HTTP replies reach the objects of the screen shown when they arrive, between frames.
#include <gtest/gtest.h>
#include <httplib.h>

#include <thread>

#include "engine/engine.hpp"
#include "engine/headless/headless_host.hpp"

namespace {

// The object sends its request from create() while start() opens the screen, a server on its own
// thread answers, and run_frame() passes the reply on to async_http().
TEST(HttpDelivery, AReplyArrivesThroughTheAsyncCallbackOfTheScreenShown) {
  httplib::Server server;
  server.Get("/pm/ranking/get_record.php", [](const httplib::Request& req, httplib::Response& res) {
    res.set_content("{\"return\":1,\"song\":\"" + req.get_param_value("song_md5") + "\"}", "application/json");
  });
  server.set_keep_alive_timeout(0);  // the client keeps its connection; do not wait on it
  int port = server.bind_to_any_port("127.0.0.1");
  std::thread serving([&] { server.listen_after_bind(); });

  // create() reads url, yet the builder sets url after create<Asker>() returns, so this relies on
  // create() running once the builder has finished.
  struct Asker : engine::Object {
    int id = 0;
    std::vector<engine::HttpEvent> replies;
    std::string url;
    void create() override { id = engine().http().get(url); }
    void async_http(const engine::HttpEvent& e) override { replies.push_back(e); }
  };
  engine::HeadlessHost host;
  engine::Engine e(host, PELLOMIRA_ASSETS_DIR);
  // The value holds '&' and a space: sent unescaped, the '&' would end it at "a" and the server
  // could not echo "a&b c".
  std::string url = engine::build_query("http://127.0.0.1:" + std::to_string(port) + "/pm/ranking/get_record.php",
                                        {{"song_md5", "a&b c"}});
  e.register_screen("one", 960, 540, [url](engine::Screen& s) { s.create<Asker>().url = url; });
  e.start("one");
  Asker* asker = e.screen().find<Asker>();
  for (int i = 0; i < 500 && asker->replies.empty(); ++i) {
    e.run_frame();
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
  // Stopping the server ends listen_after_bind(), so join() can return. Both come before the first
  // ASSERT, which may leave the function: destroying a thread still joinable terminates the
  // program.
  server.stop();
  serving.join();
  ASSERT_EQ(asker->replies.size(), 1u);
  EXPECT_EQ(asker->replies[0].id, asker->id);
  EXPECT_EQ(asker->replies[0].kind, engine::HttpEvent::completed);
  EXPECT_EQ(asker->replies[0].body, "{\"return\":1,\"song\":\"a&b c\"}");
}

}  // namespace
