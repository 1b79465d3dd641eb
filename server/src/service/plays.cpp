// The plays: a submission judged again from its replay and stored with it, the profile
// credited by the server from what was verified, each player's best per board, the song's
// world record as the best of its boards, and the boards and replays for anybody.
#include "engine/core/md5.hpp"
#include "pages/html.hpp"
#include "pages/web_queries.hpp"
#include "process/log.hpp"
#include "rules/progress.hpp"
#include "scores/play_judging.hpp"
#include "service/game_service.hpp"
#include "service/query.hpp"
#include "service/service_replies.hpp"

namespace pellomira::server {
namespace {

using nlohmann::json;

// The limit given to Board::top for a reply's "rows". The reply's "count" comes from
// board.players() instead, so it can be larger than the number of rows sent.
constexpr std::int64_t board_size = 50;

// The boards' judging names, as sent and stored.
const char* judging_name(rules::Judging judging) { return judging == rules::Judging::hard ? "hard" : "normal"; }

// The length must match exactly, so an empty text fails, and capitals are refused. A key thus has
// a single spelling and can be compared as text with what is stored: 32 digits for a play, 64 for
// a chart.
bool lowercase_hex(const std::string& text, std::size_t digits) {
  return text.size() == digits && text.find_first_not_of("0123456789abcdef") == std::string::npos;
}

// The progress columns of the players table and the fields of rules::Progress.
rules::Progress progress_of(const Row& row) {
  // Read by position, so the row must come from a SELECT of progress_columns. The grades fill
  // their struct in its declaration order, from row[5] to row[11].
  rules::Progress p;
  p.level = static_cast<int>(as_number(row[0]));
  p.credits = static_cast<int>(as_number(row[1]));
  p.total_score = static_cast<double>(as_number(row[2]));
  p.experience = static_cast<double>(as_number(row[3]));
  p.experience_needed = static_cast<double>(as_number(row[4]));
  p.grades = {static_cast<int>(as_number(row[5])), static_cast<int>(as_number(row[6])),
              static_cast<int>(as_number(row[7])), static_cast<int>(as_number(row[8])),
              static_cast<int>(as_number(row[9])), static_cast<int>(as_number(row[10])),
              static_cast<int>(as_number(row[11]))};
  p.broken_stages = static_cast<int>(as_number(row[12]));
  return p;
}
// This order is shared by the indexes of progress_of, the list of progress_values and the SET list
// of the UPDATE in store_play. A column added or moved here has to change in all of them, since
// nothing checks it at compile time.
constexpr const char* progress_columns = "level, credit, score, xp, xp_max, sd, sp, a, b, c, d, f, bs";

std::vector<Value> progress_values(const rules::Progress& p) {
  // The cast drops the fraction: experience of 1234.9 is stored as 1234, and the next play is
  // credited from there.
  const auto whole = [](double value) { return static_cast<std::int64_t>(value); };
  // The int fields are widened so that each element holds an std::int64_t. store_play relies on it
  // when it takes the total score with std::get from index 2, which throws on another type.
  return {std::int64_t{p.level},
          std::int64_t{p.credits},
          whole(p.total_score),
          whole(p.experience),
          whole(p.experience_needed),
          std::int64_t{p.grades.all_perfect},
          std::int64_t{p.grades.full_combo},
          std::int64_t{p.grades.a},
          std::int64_t{p.grades.b},
          std::int64_t{p.grades.c},
          std::int64_t{p.grades.d},
          std::int64_t{p.grades.f},
          std::int64_t{p.broken_stages}};
}

}  // namespace

std::optional<std::string> GameService::song_file(const std::string& digest) {
  // The tunes are looked up first, so a play of one needs no database connection for its file.
  if (const CatalogueSong* tune = songs_.find(digest)) return tune->file;
  return web::stored_song_file(*pool_.acquire(), digest);
}

json GameService::submit_play(const std::string& body, const std::string& client, const std::string& token) {
  // A token without a valid session throws here, before a place in the judging queue is taken.
  const SessionPlayer player = session_player(token);
  // The place in the judging queue comes first: a full queue turns a play away before any
  // of it is read, and reading it (a replay is some hundred KB) is the judging threads'
  // work, at their lower priority, not the request threads'.
  HashingQueue::Place place = judging_.enter();
  const CheckedPlay play = place.run([&] { return check_play(player, body); });
  // A set answer means there is nothing to store: a refusal, a request for the song file, or the
  // first answer of a repeated play. Otherwise the judged play is stored here, outside the judging
  // run.
  json answer = play.answer ? *play.answer : store_play(player, play);
  // Only "return" 0 is logged. 1 is a stored play, and 2 asks for the song file, an ordinary step
  // of a submission.
  if (answer.value("return", 0) == 0) {
    report_error("submit_play: refused for player " + printable(player.id) + " from " + client + ": " +
                 answer.value("error", ""));
  }
  return answer;
}

// Checks run from cheap to costly: the JSON's shape, the play's key, the lookup of a repeat, the
// song file, the replay and at last the judging. Nothing is written to the database. When the
// result has no answer, its replay, file and judged fields are filled, as store_play needs them.
GameService::CheckedPlay GameService::check_play(const SessionPlayer& player, const std::string& body) {
  CheckedPlay play;
  const auto refused = [&](const std::string& why) {
    play.answer = refusal(0, why);
    return play;
  };
  // With exceptions off, malformed JSON becomes a discarded value, which is no object and so gets
  // the same refusal as an array or a number.
  const json request = json::parse(body, nullptr, false);
  if (!request.is_object()) return refused("Not ranked: the submission is not a JSON object.");
  // Settling here that every value is a text lets value() and get<std::string>() below run without
  // a type error. A missing play_id passes this loop, becomes an empty text and fails the digit
  // check.
  for (const auto& [key, value] : request.items()) {
    if (key != "play_id" && key != "replay" && key != "song_file") return refused("Not ranked: \"" + printable(key, 32) + "\" is not a key of a submission.");
    if (!value.is_string()) return refused("Not ranked: \"" + key + "\" is not a text.");
  }
  play.play_key = request.value("play_id", "");
  if (!lowercase_hex(play.play_key, 32)) return refused("Not ranked: the play_id is not 32 lowercase hexadecimal digits.");
  if (!request.contains("replay")) return refused("Not ranked: the submission has no replay.");

  // The same play sent again (a lost reply, a proxy's retry) gets the first answer.
  {
    auto rows = pool_.acquire()->query("SELECT player_id, answer FROM plays WHERE play_key = ?", {play.play_key}).rows;
    if (!rows.empty()) {
      // The key alone does not give access to an answer: the play must also be this player's.
      if (as_number(rows[0][0]) != player.account) return refused("Not ranked: this play_id belongs to another play.");
      play.answer = json::parse(rows[0][1].value_or("{}"));
      return play;
    }
  }
  std::optional<std::string> sent_song;
  if (request.contains("song_file")) {
    sent_song = web::song_file_bytes(request["song_file"].get<std::string>(), max_song_file_bytes);
    if (!sent_song) return refused("Not ranked: the song file is not base64 of at most 1 MB.");
  }
  play.replay_text = request["replay"].get<std::string>();
  std::string why;
  std::optional<rules::Replay> replay = read_submitted_replay(play.replay_text, why);
  if (!replay) return refused(why);
  if (replay->autoplay) return refused("Not ranked: the bot played.");
  play.replay = std::move(*replay);
  if (sent_song) {
    // The file will be kept under this digest and used to judge later plays of the song, so its
    // bytes have to match it. The check waits until here because the digest is named by the
    // replay.
    if (engine::md5_hex(*sent_song) != play.replay.song_digest) {
      return refused("Not ranked: the song file does not match its digest.");
    }
    play.file = std::move(*sent_song);
    // True also for a song that the database already has; the insert in store_play then leaves the
    // stored row as it is.
    play.new_song = !songs_.find(play.replay.song_digest);
  } else if (std::optional<std::string> known = song_file(play.replay.song_digest)) {
    play.file = std::move(*known);
  } else {
    // Nothing has been stored yet, so the game can send the same play_id again with the song file
    // added, and it is not taken for a repeat.
    play.answer = json{{"return", 2}, {"error", "The server needs the song file."}};
    return play;
  }
  play.judged = judge_submission(play.replay, play.file);
  if (!play.judged.refusal.empty()) return refused(play.judged.refusal);
  return play;
}

// Expects a checked play without an answer. The song, the profile, the play, the bests, the record
// and the answer are written in one transaction. Only after its commit is the change announced and
// the player's rank counted, because the rank is read from a board that must already include this
// play.
json GameService::store_play(const SessionPlayer& player, const CheckedPlay& checked) {
  const rules::Replay& replay = checked.replay;
  const JudgedPlay& judged = checked.judged;
  const std::string& play_key = checked.play_key;
  const std::string& replay_text = checked.replay_text;
  const std::string& file = checked.file;
  const bool new_song = checked.new_song;
  // Only a play that reached the end of its song is on a board; a quit or failed play
  // credits the profile as the game always has, and sets no record.
  const bool ranked = replay.end == rules::PlayEnd::song;
  const std::string judging = judging_name(replay.judging);
  // The whole-numbered score used for boards and records. The profile is credited with
  // judged.play_score, a separate figure.
  const std::int64_t score = static_cast<std::int64_t>(judged.score);
  const std::int64_t now = now_seconds();
  const SongFields fields = song_fields(file, replay.song_digest);

  json answer;
  PlayChange change;
  change.account = player.account;
  change.player = player.id;
  std::int64_t play = 0;
  {
    auto db = pool_.acquire_for_writing();
    try {
      Transaction transaction(*db);
      if (new_song) {
        db->query(
            "INSERT INTO songs (song_md5, title, artist, stepmaker, file_base64, added_at) VALUES (?, ?, ?, ?, ?, ?) "
            "ON CONFLICT (song_md5) DO NOTHING",
            {replay.song_digest, fields.title, fields.artist, fields.stepmaker, web::song_file_text(file), now});
      }
      // The profile is read, credited in memory and written back whole within the transaction. A
      // player without a row makes at(0) throw, and nothing is committed.
      auto row = db->query(std::string("SELECT ") + progress_columns + " FROM players WHERE id = ?", {player.account})
                     .rows.at(0);
      rules::Progress progress = progress_of(row);
      // A stage counts as broken only when the play failed and its replay has break_stage set;
      // quitting does not count.
      rules::credit_play(progress, {.grade = judged.grade,
                                    .score = judged.play_score,
                                    .stage_broken = replay.end == rules::PlayEnd::failed && replay.break_stage});
      std::vector<Value> values = progress_values(progress);
      change.total = std::get<std::int64_t>(values[2]);  // the columns' order: level, credit, score, ...
      // The account goes last, for the placeholder of the WHERE clause after the thirteen columns.
      values.emplace_back(player.account);
      db->query(
          "UPDATE players SET level = ?, credit = ?, score = ?, xp = ?, xp_max = ?, sd = ?, sp = ?, a = ?, b = ?, "
          "c = ?, d = ?, f = ?, bs = ? WHERE id = ?",
          values);
      // The answer starts empty because it depends on the play's id and on the bests and record
      // below. It is filled in before the commit. A play_key that is already stored ends in the
      // UniqueViolation handler.
      db->query(
          "INSERT INTO plays (play_key, player_id, chart, song_md5, style, chart_number, judging, score, grade, "
          "ranked, played_at, replay, answer) VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, '')",
          {play_key, player.account, judged.chart, replay.song_digest, std::int64_t{replay.style},
           static_cast<std::int64_t>(replay.chart), judging, score, judged.grade, std::int64_t{ranked ? 1 : 0}, now,
           replay_text});
      play = as_number(db->query("SELECT id FROM plays WHERE play_key = ?", {play_key}).rows.at(0).at(0));
      // Both stay false for an unranked play. The bests must be written before the record, whose
      // statement looks for this play among them. Say a banned player holds the record at 950000
      // and the best other play has 900000: a new 910000 becomes the top entry of the bests
      // without banned players, so it takes the record although it is lower. Against a holder who
      // is not banned, only a higher score does.
      bool best = false, world_record = false;
      if (ranked) {
        // One changed row means a first or a higher score. With a best of 900000, another 900000
        // changes nothing and the older play keeps its place, while 900001 replaces it.
        best = db->query(
                     "INSERT INTO bests (chart, judging, player_id, song_md5, score, play_id) VALUES (?, ?, ?, ?, ?, ?) "
                     "ON CONFLICT (chart, judging, player_id) DO UPDATE SET score = excluded.score, "
                     "play_id = excluded.play_id WHERE excluded.score > bests.score",
                     {judged.chart, judging, player.account, replay.song_digest, score, play})
                   .changed == 1;
        // The song's world record is the best of its boards: one statement, as before. A
        // record held by a banned player goes to the best play of the boards without them.
        world_record =
            score > 0 &&
            db->query("INSERT INTO records (song_md5, score, player_id, song, artist, stepmaker, "
                      "submitted_at) VALUES (?, ?, ?, ?, ?, ?, ?) "
                      "ON CONFLICT (song_md5) DO UPDATE SET score = excluded.score, "
                      "player_id = excluded.player_id, song = excluded.song, artist = excluded.artist, "
                      "stepmaker = excluded.stepmaker, submitted_at = excluded.submitted_at "
                      "WHERE excluded.score > records.score OR (EXISTS (SELECT 1 FROM players WHERE id = "
                      "records.player_id AND ban <> 0) AND ? = (SELECT b.play_id FROM bests b JOIN players p ON p.id = "
                      "b.player_id WHERE b.song_md5 = ? AND p.ban = 0 ORDER BY b.score DESC, b.play_id ASC LIMIT 1))",
                      {replay.song_digest, score, player.account, fields.title, fields.artist, fields.stepmaker, now,
                       play, replay.song_digest})
                    .changed == 1;
      }
      // The rank is 0 until the board is read after the commit, and stays 0 for an unranked play.
      // The profile is read through the same connection, so it shows the credit just given.
      answer = json{{"return", 1},
                    {"chart", judged.chart},
                    {"rank", 0},
                    {"world_record", world_record ? 1 : 0},
                    {"best", best ? 1 : 0},
                    {"profile", profile_of(*db, player.account)}};
      const json& profile = answer["profile"];
      change.level = profile.value("level", std::int64_t{0});
      change.avatar = profile.value("avatar", std::int64_t{0});
      change.country = profile.value("country", std::int64_t{0});
      // Without a new best the change carries the player's new total and level but no board entry.
      if (best) {
        change.board = PlayChange::NewBest{
            judged.chart, judging, BoardPlay{player.account, score, play, player.id, change.country, judged.grade, play_key, now}};
      }
      // Kept with rank 0 for now, so that a repeat finds a complete answer even if the rank is
      // never added.
      db->query("UPDATE plays SET answer = ? WHERE id = ?", {answer.dump(), play});
      transaction.commit();
    } catch (const UniqueViolation&) {
      // The same play arrived twice at once: the one stored first answers both.
      auto rows = db->query("SELECT player_id, answer FROM plays WHERE play_key = ?", {play_key}).rows;
      // By now the transaction object is gone, since leaving the try block destroyed it. A
      // violation that this player's stored play does not explain is thrown on. The repeat returns
      // before ranking_changed, so it announces nothing.
      if (rows.empty() || as_number(rows[0][0]) != player.account) throw;
      return json::parse(rows[0][1].value_or("{}"));
    }
  }
  // This process's board takes the play at once, the others' when they hear of it.
  ranking_changed(describe(change));
  // The place is counted once the play is in and no connection is held, since the board may
  // be read first; the answer kept for a repeat gets it too.
  if (ranked) {
    // The place is that of the player's best play on the board, so a weaker play reports it too.
    // Without a place the rank stays 0.
    if (auto own = boards_.current(judged.chart, judging)->place_of(player.account)) {
      answer["rank"] = own->rank;
      pool_.acquire_for_writing()->query("UPDATE plays SET answer = ? WHERE id = ?", {answer.dump(), play});
    }
  }
  return answer;
}

std::string GameService::get_board(const Params& params, const std::string&) {
  const auto refused = [](const std::string& why) {
    // Text that is not valid UTF-8 gets replacement characters here, where a plain dump() would
    // throw.
    return refusal(0, why).dump(-1, ' ', false, json::error_handler_t::replace);
  };
  // The player is optional, so the name is read and checked only when the field is present.
  const bool with_player = params.contains("player");
  Query query(params, {"chart", "judging", "player"});
  const std::string judging = query.line("judging", 6);
  const std::string player = with_player ? query.user_id("player") : std::string();
  if (!query.ok()) return refused(query.error());
  const auto chart = params.find("chart");
  if (chart == params.end() || !lowercase_hex(chart->second, 64)) {
    return refused("\"chart\" is not 64 lowercase hexadecimal digits");
  }
  if (judging != "normal" && judging != "hard") return refused("\"judging\" is neither normal nor hard");

  // One board serves both the rows and the player's own place, so the two agree even if a newer
  // board appears meanwhile. The shared pointer keeps it alive until the reply is built.
  const std::shared_ptr<const Board> board = boards_.current(chart->second, judging);
  std::string reply = kept_board(chart->second + " " + judging, *board);
  if (with_player) {
    // The kept text is an object still open, such as {"count":2,"return":1,"rows":[...], to which
    // ,"own":{...} and the closing brace are appended. A player without a place on the board gets
    // the reply without "own".
    if (std::optional<BoardPlace> own = board->place_of(player)) {
      const json place{{"rank", own->rank},
                       {"score", own->best.score},
                       {"grade", own->best.grade},
                       {"play", own->best.play_key}};
      reply += ",\"own\":" + place.dump(-1, ' ', false, json::error_handler_t::replace);
    }
  }
  return reply + "}";
}

// Nothing is validated here: a missing field just gives false, and get_board words the refusal.
bool GameService::board_at_hand(const Params& params) {
  const auto chart = params.find("chart"), judging = params.find("judging");
  return chart != params.end() && judging != params.end() && boards_.at_hand(chart->second, judging->second);
}

// A kept text is used only while its version equals the board's, so a changed board needs no
// explicit removal. The text is built outside the lock; two requests may build the same one, and
// the later store replaces the earlier.
std::string GameService::kept_board(const std::string& key, const Board& board) {
  constexpr std::size_t boards_kept = 1024;  // beyond, all are forgotten and made again when asked
  const std::uint64_t version = board.version();
  {
    std::lock_guard lock(boards_mutex_);
    if (auto kept = kept_boards_.find(key); kept != kept_boards_.end() && kept->second.version == version) {
      return kept->second.reply;
    }
  }
  json rows = json::array();
  for (const BoardPlay& best : board.top(board_size)) {
    rows.push_back({{"player", best.player},
                    {"country", best.country},
                    {"score", best.score},
                    {"grade", best.grade},
                    {"date", html::day(best.played_at)},
                    {"play", best.play_key}});
  }
  const json whole{{"return", 1}, {"count", board.players()}, {"rows", std::move(rows)}};
  std::string reply = whole.dump(-1, ' ', false, json::error_handler_t::replace);
  reply.pop_back();  // the closing brace: the player's own place may follow
  std::lock_guard lock(boards_mutex_);
  // Replacing a board's own entry does not grow the map, so only a new key can trigger the
  // clearing. With 1024 kept, the next new board leaves just itself.
  if (kept_boards_.size() >= boards_kept && !kept_boards_.contains(key)) kept_boards_.clear();
  kept_boards_[key] = {version, reply};
  return reply;
}

std::optional<std::string> GameService::get_replay(const Params& params) {
  const auto play = params.find("play");
  // Exactly one field is accepted. Params is a multimap, so "play" given twice has size 2 and
  // yields nothing, as does an extra field.
  if (params.size() != 1 || play == params.end() || !lowercase_hex(play->second, 32)) return std::nullopt;
  auto rows = pool_.acquire()->query("SELECT replay FROM plays WHERE play_key = ?", {play->second}).rows;
  // An unknown play and one whose replay column is NULL both give nothing.
  if (rows.empty() || !rows[0][0]) return std::nullopt;
  return *rows[0][0];
}

}  // namespace pellomira::server
