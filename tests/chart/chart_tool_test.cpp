// The chart tool's commands, output formats and exit statuses, on real-shaped files.
#include "chart/tool/chart_tool.hpp"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <nlohmann/json.hpp>
#include <random>
#include <sstream>

#include "chart/chart_identity.hpp"
#include "engine/core/files.hpp"
#include "engine/core/md5.hpp"

namespace chart::tool {
namespace {

// The fixture has CRLF line ends, two pump-single charts, one pump-double chart and a dance-single
// section.
const std::string mixed = std::string(CHART_FIXTURES_DIR) + "/mixed.ssc";

struct ToolRun {
  int status;
  std::string out, err;
};

// Calls the tool inside the test process with string streams in place of the console, so a crash
// in it ends the test run as well. The arguments start at the command, without a program name.
ToolRun run(std::vector<std::string> args) {
  std::ostringstream out, err;
  const int status = run_chart_tool(args, out, err);
  return {status, out.str(), err.str()};
}

// A file in a fresh folder of its own, removed with the test.
class ToolFiles : public ::testing::Test {
 protected:
  void SetUp() override {
    folder_ = std::filesystem::temp_directory_path() / ("chart_tool_test_" + std::to_string(std::random_device()()));
    std::filesystem::create_directories(folder_);
  }
  void TearDown() override { std::filesystem::remove_all(folder_); }
  // Returns the path to hand to run(). Binary mode keeps line ends and other bytes as given, and
  // the temporary stream closes before the return, so the tool finds the whole file.
  std::string write(const std::string& name, const std::string& bytes) {
    const std::string path = (folder_ / name).string();
    std::ofstream(path, std::ios::binary) << bytes;
    return path;
  }
  std::filesystem::path folder_;
};

TEST(ChartToolInfo, TheSongAsTheWheelListsIt) {
  const ToolRun result = run({"info", mixed});
  ASSERT_EQ(result.status, 0) << result.err;
  const auto info = nlohmann::json::parse(result.out);
  EXPECT_EQ(info["digest"], *engine::md5_file(mixed));
  // The literal is split because a hex escape takes in the hex digits that follow: without the gap
  // the first e of "eleste" would join \x87.
  EXPECT_EQ(info["title"],
            "N\xC3\xA9voa \xC3\x87"
            "eleste");
  EXPECT_EQ(info["credit"], "Marisol");
  EXPECT_EQ(info["category"], "ORIGINAL");
  EXPECT_EQ(info["displaybpm"], 150);
  EXPECT_EQ(info["music"], std::string(CHART_FIXTURES_DIR) + "/nevoa.ogg");
  EXPECT_EQ(info["samplestart"], 42.5);
  // Locators count characters: the accented title is before the first section. The
  // dance-single section between them is skipped but keeps its place in the file.
  // Each chart's identity follows its locator.
  const std::string text = *engine::read_file(mixed);
  // Adds the identity the library computes for each locator, so this checks that the tool passes
  // it on, not the digest itself. The loop variable chart does not hide the namespace: a name
  // before :: is looked up among namespaces and types only.
  const auto with_identity = [&](std::string charts, int style) {
    auto json = nlohmann::json::parse(charts);
    for (auto& chart : json) chart["identity"] = chart::chart_identity(text, chart["locator"].get<std::string>(), style);
    return json;
  };
  // A locator is a start and a length: 447 + 269 = 716, where the dance section begins, and 842 +
  // 285 = 1127, where the second single chart begins. That last chart has X in place of a length.
  EXPECT_EQ(info["single"], with_identity(R"([{"meter":4,"locator":"447,269"},{"meter":12,"locator":"1127,X"}])", 1));
  EXPECT_EQ(info["double"], with_identity(R"([{"meter":99,"locator":"842,285"}])", 2));
  EXPECT_NE(info["single"][0]["identity"], info["single"][1]["identity"]);
  // Parsed JSON does not keep the order of keys, so this searches the text: the two positions
  // agree when identity comes straight after the locator.
  EXPECT_EQ(result.out.find(R"("locator":"447,269","identity":")"), result.out.find(R"("locator":"447,269")"));
  EXPECT_EQ(result.out.find('\n'), result.out.size() - 1);  // one line
}

TEST(ChartToolTiming, ListsAfterTheFallback) {
  const ToolRun single = run({"timing", mixed, "--style", "single", "--chart", "0"});
  ASSERT_EQ(single.status, 0) << single.err;
  // Positions are in 192nds of a beat, so 1536 is beat 8 and 1152 is beat 6. [] is a list that is
  // given but has no usable row, "absent" one that is not given.
  EXPECT_EQ(nlohmann::json::parse(single.out), nlohmann::json::parse(R"({"offset":-0.12,"lists":{
      "BPMS":[[0,150],[1536,300]],"STOPS":[],"DELAYS":"absent","WARPS":"absent","FAKES":"absent",
      "SCROLLS":[[0,1],[1152,0.5]],"TICKCOUNTS":[[0,4]],"SPEEDS":[[0,1,0,0],[768,0.5,2,1]]}})"));
  // The double chart has its own tempo, offset and an empty scroll list.
  const auto dbl = nlohmann::json::parse(run({"timing", mixed, "--style", "double", "--chart", "0"}).out);
  EXPECT_EQ(dbl["offset"], 0.05);
  EXPECT_EQ(dbl["lists"]["BPMS"], nlohmann::json::parse("[[0,180]]"));
  EXPECT_EQ(dbl["lists"]["SCROLLS"], nlohmann::json::array());
}

TEST(ChartToolStream, FinalAndRawStreams) {
  const ToolRun final_stream = run({"stream", mixed, "--style", "single", "--chart", "0"});
  ASSERT_EQ(final_stream.status, 0) << final_stream.err;
  // At split 1 there is one row per beat: the first six rows are beats 0 to 5, so the scroll
  // change at beat 6 stands before the seventh. The hold starts with 2 in the fifth row and ends
  // with 3, with - in between. The tempo change at beat 8 adds no line.
  EXPECT_EQ(final_stream.out,
            "scroll:1\nsplit:1\n10000\n00100\n00001\n00100\n20000\n-0000\nscroll:0.50\n-0000\n"
            "-0000\nsplit:0.50\n30000\n01000\n");
  const ToolRun raw = run({"stream", mixed, "--style", "double", "--chart", "0", "--raw"});
  EXPECT_EQ(raw.out, "split:1\nB000000000\n00000K0000\n00000000V0\nC000000000\nsplit:0.25\n1000000001\n");
}

TEST_F(ToolFiles, LineFeedFilesReadLikeCrLfFiles) {
  std::string bytes = *engine::read_file(mixed);
  std::erase(bytes, '\r');
  const std::string lf = write("lf.ssc", bytes);
  for (const char* style : {"single", "double"}) {
    for (const char* command : {"timing", "stream"}) {
      const ToolRun a = run({command, mixed, "--style", style, "--chart", "0"});
      const ToolRun b = run({command, lf, "--style", style, "--chart", "0"});
      EXPECT_EQ(a.out, b.out) << command << " " << style;
    }
  }
  // The digest covers the bytes, so it differs from the fixture's, and locators shift with the
  // characters taken out; the number of charts and their meters stay the same.
  const auto info = nlohmann::json::parse(run({"info", lf}).out);
  EXPECT_EQ(info["digest"], engine::md5_hex(bytes));
  EXPECT_EQ(info["single"].size(), 2u);
  EXPECT_EQ(info["single"][1]["meter"], 12);
}

TEST_F(ToolFiles, ExitStatuses) {
  // The only tempo row has the value 0, which leaves the chart without a tempo.
  const std::string no_tempo = write("no_tempo.ssc",
                                     "#TITLE:x;\r\n#NOTEDATA:;\r\n#STEPSTYPE:pump-single;\r\n"
                                     "#METER:1;\r\n#BPMS:0.000=0.000;\r\n#NOTES:\r\n10000\r\n;\r\n");
  // says is a part of the error text. An empty one is found in any string, so the cases with
  // status 0 check the status alone. Chart numbers start at 0, so 2 is the first one too high for
  // two charts.
  const struct {
    std::vector<std::string> args;
    int status;
    const char* says;
  } cases[] = {
      {{"--help"}, 0, ""},
      {{}, 2, "no command"},
      {{"unknown", mixed}, 2, "unknown command"},
      {{"blocks", mixed, "--style", "single", "--chart", "0"}, 2, "needs the game's play code"},
      {{"info"}, 2, "needs the path"},
      {{"info", mixed, "--chart", "0"}, 2, "does not take --chart"},
      {{"timing", mixed, "--style", "single"}, 2, "needs --style"},
      {{"timing", mixed, "--style", "triple", "--chart", "0"}, 2, "single or double"},
      {{"timing", mixed, "--style", "single", "--chart", "-1"}, 2, "chart number"},
      {{"timing", mixed, "--style", "single", "--chart", "2"},
       2,
       "mixed.ssc: no pump-single chart 2: the file has 2 (0 to 1)"},
      {{"info", folder_.string() + "/missing.ssc"}, 2, "no such file"},
      {{"info", folder_.string()}, 2, "is a folder"},
      {{"info", no_tempo}, 0, ""},
  };
  for (const auto& c : cases) {
    const ToolRun result = run(c.args);
    const std::string label = c.args.empty() ? "(none)" : c.args.front();
    EXPECT_EQ(result.status, c.status) << label << ": " << result.err;
    EXPECT_NE(result.err.find(c.says), std::string::npos) << label << ": " << result.err;
    // With at most one file, a failed run writes one line of error and no output.
    if (c.status != 0) {
      EXPECT_EQ(std::count(result.err.begin(), result.err.end(), '\n'), 1) << result.err;
      EXPECT_TRUE(result.out.empty()) << label;
    }
  }
  EXPECT_NE(run({"--help"}).out.find("stream FILE... --style single|double --chart K [--raw]"), std::string::npos);

  // The game refuses a chart without tempo; timing and stream still show it, with the
  // refusal as a note, once, in the tool's words.
  for (const std::vector<std::string>& args :
       {std::vector<std::string>{"timing", no_tempo, "--style", "single", "--chart", "0"},
        {"stream", no_tempo, "--style", "single", "--chart", "0"},
        {"stream", no_tempo, "--style", "single", "--chart", "0", "--raw"}}) {
    const ToolRun result = run(args);
    EXPECT_EQ(result.status, 0) << args[0];
    EXPECT_FALSE(result.out.empty()) << args[0];
    EXPECT_EQ(result.err, "pellomira-chart: " + no_tempo +
                              ": the game refuses this chart: the chart has no tempo: neither the "
                              "chart nor the song has a BPMS row with a tempo above 0\n");
  }
  // The row with tempo 0 is dropped, but the list was given, so it shows as [] and not as
  // "absent".
  EXPECT_NE(run({"timing", no_tempo, "--style", "single", "--chart", "0"}).out.find("\"BPMS\":[]"), std::string::npos);
}

TEST_F(ToolFiles, SeveralFilesOneResultEachInTheirOrder) {
  const std::string dance = write("dance.ssc",
                                  "#TITLE:d;\r\n#NOTEDATA:;\r\n#STEPSTYPE:dance-single;\r\n#METER:1;\r\n"
                                  "#NOTEDATA:;\r\n#STEPSTYPE:dance-single;\r\n#METER:2;\r\n"
                                  "#NOTEDATA:;\r\n#STEPSTYPE:dance-double;\r\n#METER:3;\r\n");
  const std::string missing = folder_.string() + "/missing.ssc";
  // The missing file stands in the middle to show that the tool goes on after a failure: the files
  // around it still get their results, and the status is 2 all the same. Naming one file twice
  // gives two results.
  const ToolRun info = run({"info", mixed, missing, mixed});
  EXPECT_EQ(info.status, 2);
  EXPECT_EQ(info.err, "pellomira-chart: " + missing + ": cannot read it: no such file\n");
  std::istringstream lines(info.out);
  std::string line;
  // ordered_json keeps the keys as written; plain json sorts them, so begin() could not show that
  // "file" comes first.
  std::vector<nlohmann::ordered_json> results;
  while (std::getline(lines, line)) results.push_back(nlohmann::ordered_json::parse(line));
  ASSERT_EQ(results.size(), 2u);
  for (const auto& result : results) {
    EXPECT_EQ(result.begin().key(), "file");
    EXPECT_EQ(result["file"], mixed);
    EXPECT_EQ(result["digest"], *engine::md5_file(mixed));
  }
  // A stream is preceded by its file's line; a file without the chart fails with the
  // statuses' highest, and says what the file has instead.
  const ToolRun streams = run({"stream", mixed, dance, "--style", "double", "--chart", "0", "--raw"});
  EXPECT_EQ(streams.status, 2);
  // rfind from position 0 can match only at the start, so this asks whether the output begins with
  // the label and the raw stream.
  EXPECT_EQ(streams.out.rfind("file: " + mixed + "\nsplit:1\nB000000000\n", 0), 0u) << streams.out;
  EXPECT_EQ(streams.err, "pellomira-chart: " + dance +
                             ": no pump-double chart 0: the file has none, only 2 dance-single "
                             "charts and 1 dance-double chart\n");
  // One file alone: no label, as before.
  EXPECT_EQ(run({"info", mixed}).out.find("\"file\""), std::string::npos);
}

TEST_F(ToolFiles, HostileFilesGiveAResultOrAClearError) {
  // A fixed seed gives the same bytes on every run, so a failure can be repeated.
  std::mt19937 random(7);
  std::string garbage(20000, '\0');
  for (char& c : garbage) c = static_cast<char>(random());
  const std::string chart_head = "#NOTEDATA:;\r\n#STEPSTYPE:pump-single;\r\n#BPMS:0=120;\r\n";
  const struct {
    const char* name;
    std::string bytes;
  } files[] = {
      {"empty", ""},
      {"garbage", garbage},
      {"garbage_in_notes", chart_head + "#NOTES:\r\n" + garbage},
      {"unterminated", "#TITLE:never ends\r\n#NOTEDATA:\r\n#STEPSTYPE:pump-single\r\n#NOTES:\r\n1000"},
      {"huge_row", chart_head + "#NOTES:\r\n" + std::string(2'000'000, '2') + "\r\n;"},
      {"many_measures", chart_head + "#SCROLLS:0=1\r\n,3999.5=2\r\n;\r\n#NOTES:\r\n" +
                            [] {
                              // 1000 measures of one row, each closed by a comma: beats 0 to 4000,
                              // which puts 3999.5 half a beat before the end.
                              std::string s;
                              for (int i = 0; i < 1000; ++i) s += "10000\r\n,\r\n";
                              return s;
                            }() +
                            ";"},
      {"unclosed_braces", chart_head + "#NOTES:\r\n{1|v\r\n{\r\n{}{}{\r\n;"},
      {"separators_only", chart_head + "#NOTES:\r\n,\r\n,\r\n;"},
      {"not_utf8", "#TITLE:\xFF\xFE bad;\r\n" + chart_head + "#NOTES:\r\n10000\r\n;"},
  };
  for (const auto& file : files) {
    // The files stay until TearDown; the checks after the loop read two of them again.
    const std::string path = write(std::string(file.name) + ".ssc", file.bytes);
    const ToolRun info = run({"info", path});
    // info has to succeed on each of them, the empty file included; timing and stream may refuse.
    EXPECT_EQ(info.status, 0) << file.name;
    EXPECT_NO_THROW(nlohmann::json::parse(info.out)) << file.name;  // valid JSON, even from garbage
    for (const char* command : {"timing", "stream"}) {
      const ToolRun result = run({command, path, "--style", "single", "--chart", "0"});
      // Either a result, or a status of 2 and up with a message; a status of 1 is not accepted.
      EXPECT_TRUE(result.status == 0 || (result.status >= 2 && !result.err.empty()))
          << file.name << " " << command << ": " << result.status;
    }
  }
  // Bytes that are not UTF-8 are shown as U+FFFD.
  const auto not_utf8 = nlohmann::json::parse(run({"info", folder_.string() + "/not_utf8.ssc"}).out);
  // Each of the two bad bytes becomes a U+FFFD of its own, EF BF BD in UTF-8.
  EXPECT_EQ(not_utf8["title"], "\xEF\xBF\xBD\xEF\xBF\xBD bad");
  // 1000 one-row measures and a scroll change at beat 3999.5, between rows of the last
  // one: that measure becomes 8 rows with the change on its eighth.
  const ToolRun long_chart =
      run({"stream", folder_.string() + "/many_measures.ssc", "--style", "single", "--chart", "0"});
  ASSERT_EQ(long_chart.status, 0) << long_chart.err;
  // The last measure starts at beat 3996. With 2 rows per beat the change falls (3999.5 - 3996) x
  // 2 = 7 rows after the first, on the eighth. The measure's one note stays on its first row and
  // the added rows are 00000.
  EXPECT_NE(long_chart.out.find("split:2\n10000\n00000\n00000\n00000\n00000\n00000\n00000\n"
                                "scroll:2\n00000\nsplit:1\n"),
            std::string::npos);
}

}  // namespace
}  // namespace chart::tool
