// A chart's identity: what is played, and nothing else, decides it.
#include <gtest/gtest.h>

#include "chart/chart_identity.hpp"
#include "chart/song_header.hpp"

namespace chart {
namespace {

// The README's test vector (Boards): a tiny song with one single chart.
constexpr std::string_view tiny_song =
    "#TITLE:Tiny;\n#ARTIST:Someone;\n#OFFSET:-0.1;\n#BPMS:0=120,4=180;\n#STOPS:2=0.5;\n#DELAYS:;\n"
    "#SPEEDS:0=1=0=0;\n\n#NOTEDATA:;\n#STEPSTYPE:pump-single;\n#METER:2;\n#NOTES:\n"
    "10000\n00000  // a comment\n00100\n00000\n,\n00001\n;\n";

// Identity of the first chart of a style, 2 for double and anything else for single. EXPECT,
// because ASSERT cannot be used in a function that returns a value; the empty string is returned
// so that locators[0] is not read from an empty list.
std::string identity_of(std::string_view text, int style = 1) {
  const SongHeader song = read_song_header(text, "tiny.ssc", "");
  const auto& locators = style == 2 ? song.double_locators : song.single_locators;
  EXPECT_FALSE(locators.empty());
  return locators.empty() ? "" : chart_identity(text, locators[0], style);
}

// Changes the first occurrence, in a copy. A pattern that is not found must fail, or the cases
// that expect the same identity would pass on an unchanged song.
std::string replaced(std::string text, std::string_view from, std::string_view to) {
  const std::size_t at = text.find(from);
  EXPECT_NE(at, std::string::npos) << from;
  if (at != std::string::npos) text.replace(at, from.size(), to);
  return text;
}

TEST(ChartIdentity, TheCanonicalTextOfTheTinySong) {
  const SongHeader song = read_song_header(tiny_song, "tiny.ssc", "");
  const std::string text = identity_text(load_chart(tiny_song, song.single_locators[0], 1), 1);
  // Positions are written in 192nds of a beat: beat 4 is 768 and beat 2 is 384. A list given
  // without rows is empty, one the file lacks is absent. Split is rows per beat: 4 rows in a
  // measure of 4 beats give 1, a single row gives 0.25.
  EXPECT_EQ(text,
            "pellomira chart identity 1\n"
            "style single\n"
            "panels 5\n"
            "offset -0.1\n"
            "BPMS 0=120 768=180\n"
            "STOPS 384=0.5\n"
            "DELAYS empty\n"
            "WARPS absent\n"
            "FAKES absent\n"
            "SCROLLS absent\n"
            "TICKCOUNTS absent\n"
            "SPEEDS 0=1=0=0\n"
            "notes\n"
            "split:1\n10000\n00000\n00100\n00000\n"
            "split:0.25\n00001\n");
  // A fixed value, so that a change to the text above or to its digest shows up here.
  EXPECT_EQ(identity_of(tiny_song), "d90015f928aebc2155dbe6afc6f20b450cb06b5138709fd7b0bea8f3f8643389");
}

TEST(ChartIdentity, OnlyWhatIsPlayedChangesIt) {
  const std::string tiny(tiny_song);
  const std::string same = identity_of(tiny);
  // Title, artist, meter, comments, line ends and another chart keep the board.
  EXPECT_EQ(identity_of(replaced(tiny, "#TITLE:Tiny;", "#TITLE:Tiny (fixed typo);")), same);
  EXPECT_EQ(identity_of(replaced(tiny, "#METER:2;", "#METER:3;")), same);
  EXPECT_EQ(identity_of(replaced(tiny, "00000  // a comment\n", "00000\r\n")), same);
  // identity_of still takes the single chart, so the double one added after it must not count.
  EXPECT_EQ(identity_of(tiny + "#NOTEDATA:;\n#STEPSTYPE:pump-double;\n#NOTES:\n0000000000\n;\n"), same);
  // A note, a tempo, a stop, the offset or a speed give another board.
  const std::string others[] = {
      replaced(tiny, "10000\n00000  //", "01000\n00000  //"), replaced(tiny, "4=180", "4=181"),
      replaced(tiny, "2=0.5", "2=0.25"),  replaced(tiny, "-0.1", "-0.11"),
      replaced(tiny, "0=1=0=0", "0=2=0=0"),
      replaced(tiny, "#METER:2;\n", "#METER:2;\n#BPMS:0=120,4=180;\n#WARPS:1=1;\n"),
  };
  for (const std::string& other : others) EXPECT_NE(identity_of(other), same) << other;
}

TEST(ChartIdentity, SinglesAndDoublesOfTheSameRowsDiffer) {
  // Both charts hold the same five digits, so the style has to tell them apart.
  const std::string both = "#BPMS:0=120;\n#NOTEDATA:;\n#STEPSTYPE:pump-single;\n#NOTES:\n10000\n;\n"
                           "#NOTEDATA:;\n#STEPSTYPE:pump-double;\n#NOTES:\n10000\n;\n";
  EXPECT_NE(identity_of(both, 1), identity_of(both, 2));
}

}  // namespace
}  // namespace chart
