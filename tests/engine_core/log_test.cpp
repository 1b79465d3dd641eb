/*
 * Checks that logged lines reach both stderr and the chosen file, stay whole when several threads
 * write at once, and still reach stderr when the file cannot be opened.
 */
#include "engine/core/log.hpp"

#include <gtest/gtest.h>

#include <set>
#include <sstream>
#include <thread>
#include <vector>

#include "engine/core/files.hpp"
#include "temp_folder.hpp"

using namespace engine;

TEST(Log, LinesFromManyThreadsStayWholeInTheFile) {
  TempFolder folder;
  set_log_file(folder / "debug.log");
  ::testing::internal::CaptureStderr();  // the same lines go there; keep the test output short
  std::vector<std::thread> threads;
  for (int t = 0; t < 4; ++t) {
    threads.emplace_back([t] {
      for (int i = 0; i < 200; ++i) {
        log_line("thread " + std::to_string(t) + " line " + std::to_string(i) + "\n");
      }
    });
  }
  for (std::thread& thread : threads) thread.join();
  log_line("two\nlines");
  // The log file setting outlives the test, so it is reset before the file is read back and its
  // folder removed.
  set_log_file("");
  const std::string printed = ::testing::internal::GetCapturedStderr();
  EXPECT_NE(printed.find("thread 3 line 199\n"), std::string::npos);

  std::istringstream text(read_file(folder / "debug.log").value_or(""));
  std::set<std::string> lines;
  std::string line;
  while (std::getline(text, line)) lines.insert(line);
  // Four threads with 200 distinct lines each, plus "two lines", whose inner newline became a
  // space: 801. A torn line would add strings to the set.
  EXPECT_EQ(lines.size(), 4u * 200 + 1);
  EXPECT_EQ(lines.count("thread 3 line 199"), 1u);
  EXPECT_EQ(lines.count("two lines"), 1u);
}

TEST(Log, AnUnusableLogFileIsReportedOnceAndLoggingGoesOn) {
  TempFolder folder;
  ::testing::internal::CaptureStderr();
  // The parent folder does not exist, so opening fails.
  set_log_file(folder / "missing/debug.log");
  log_line("first");
  log_line("second");
  const std::string printed = ::testing::internal::GetCapturedStderr();
  set_log_file("");

  EXPECT_NE(printed.find("first\n"), std::string::npos);
  EXPECT_NE(printed.find("second\n"), std::string::npos);
  const size_t report = printed.find("cannot open log file");
  ASSERT_NE(report, std::string::npos) << printed;
  EXPECT_EQ(printed.find("cannot open log file", report + 1), std::string::npos);
}
