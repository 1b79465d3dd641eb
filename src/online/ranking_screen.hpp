#pragma once
// The ranking screen: the best players from the server, one row each. F5 asks again.
#include <optional>
#include <vector>

#include "online/account_screen.hpp"
#include "game/server_api.hpp"

namespace online {

class RankingScreen : public AccountScreen {
 public:
  static constexpr std::size_t rows_shown = 10;  // the stripes of the table

  void create() override;
  void step() override;
  void async_http(const engine::HttpEvent& event) override;
  void draw(engine::Graphics& g) override;

  // Empty until the reply has come.
  const std::optional<std::vector<RankingRow>>& rows() const { return rows_; }
  const std::string& problem() const { return problem_; }

 private:
  std::optional<std::vector<RankingRow>> rows_;
  std::string problem_;  // why there are no rows, once the request has failed
};

}  // namespace online
