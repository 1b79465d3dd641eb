#include "engine/core/files.hpp"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include "temp_folder.hpp"

using namespace engine;

namespace {

mode_t permissions_of(const std::string& path) {
  struct stat info {};
  ::stat(path.c_str(), &info);
  return info.st_mode & 0777;
}

}  // namespace

TEST(Files, WrittenBytesReadBackExactlyAndNoTemporaryFileStays) {
  TempFolder folder;
  const std::string path = folder / "cache.bin";
  const std::string bytes("line one\r\nline two\n\0\xff\xfe end", 27);
  ASSERT_TRUE(write_file_atomic(path, bytes));
  EXPECT_EQ(read_file(path), bytes);
  EXPECT_EQ(file_size(path), 27);

  ASSERT_TRUE(write_file_atomic(path, "short"));
  EXPECT_EQ(read_file(path), "short");
  EXPECT_EQ(list_directory(folder.path(), Entries::files | Entries::folders), std::vector<std::string>{"cache.bin"});
}

TEST(Files, WritingIntoAMissingFolderFails) {
  TempFolder folder;
  EXPECT_FALSE(write_file_atomic(folder / "missing/settings.dat", "x"));
  EXPECT_FALSE(file_exists(folder / "missing/settings.dat"));
  EXPECT_EQ(read_file(folder / "missing/settings.dat"), std::nullopt);
}

TEST(Files, SecretsStayPrivateAndReplacedFilesKeepTheirPermissions) {
  TempFolder folder;
  const std::string secret = folder / "credential";
  ASSERT_TRUE(write_file_atomic(secret, "one", FileAccess::owner_only));
  EXPECT_EQ(permissions_of(secret), 0600u);
  // Replacing it the ordinary way must not widen who can read it.
  ASSERT_TRUE(write_file_atomic(secret, "two"));
  EXPECT_EQ(permissions_of(secret), 0600u);

  const std::string shared = folder / "shared";
  ASSERT_TRUE(write_file_atomic(shared, "a"));
  ::chmod(shared.c_str(), 0640);
  ASSERT_TRUE(write_file_atomic(shared, "b"));
  EXPECT_EQ(permissions_of(shared), 0640u);
}

TEST(Files, ListingSeparatesFilesFromFoldersAndSortsIgnoringCase) {
  TempFolder folder;
  ASSERT_TRUE(make_directory(folder / "Zeta"));
  ASSERT_TRUE(make_directory(folder / "alpha"));
  ASSERT_TRUE(write_file_atomic(folder / "Beta.ssc", ""));
  ASSERT_TRUE(write_file_atomic(folder / "beta.ogg", ""));
  ASSERT_EQ(::symlink((folder / "nowhere").c_str(), (folder / "broken").c_str()), 0);
  ASSERT_EQ(::symlink((folder / "Zeta").c_str(), (folder / "linked").c_str()), 0);

  EXPECT_EQ(sorted_by_name(list_directory(folder.path(), Entries::folders)),
            (std::vector<std::string>{"alpha", "linked", "Zeta"}));
  EXPECT_EQ(sorted_by_name(list_directory(folder.path(), Entries::files)),
            (std::vector<std::string>{"beta.ogg", "Beta.ssc"}));
  EXPECT_EQ(list_directory(folder.path(), Entries::files | Entries::folders).size(), 5u);
  EXPECT_TRUE(list_directory(folder / "missing", Entries::files).empty());
  EXPECT_EQ(sorted_by_name({"b", "B", "a", "A"}), (std::vector<std::string>{"A", "a", "B", "b"}));
}

TEST(Files, CleaningAFolderEmptiesItButNeverFollowsLinks) {
  TempFolder folder;
  const std::string pack = folder / "PM001";
  const std::string elsewhere = folder / "elsewhere";
  ASSERT_TRUE(make_directories(pack + "/deep/deeper"));
  ASSERT_TRUE(make_directory(elsewhere));
  ASSERT_TRUE(write_file_atomic(pack + "/song.ssc", "x"));
  ASSERT_TRUE(write_file_atomic(pack + "/deep/deeper/song.ogg", "y"));
  ASSERT_TRUE(write_file_atomic(elsewhere + "/keep.txt", "z"));
  ASSERT_EQ(::symlink(elsewhere.c_str(), (pack + "/link").c_str()), 0);

  EXPECT_TRUE(clean_directory(pack));
  EXPECT_TRUE(directory_exists(pack));
  EXPECT_TRUE(list_directory(pack, Entries::files | Entries::folders).empty());
  EXPECT_EQ(read_file(elsewhere + "/keep.txt"), "z");
  EXPECT_TRUE(clean_directory(folder / "missing"));
}

TEST(Files, FoldersAreMadeAndDeletedAsAsked) {
  TempFolder folder;
  EXPECT_FALSE(make_directory(folder / "a/b"));  // one level only
  EXPECT_TRUE(make_directories(folder / "a/b/c"));
  EXPECT_TRUE(make_directory(folder / "a"));  // already there
  EXPECT_TRUE(directory_exists(folder / "a/b/c"));
  EXPECT_FALSE(file_exists(folder / "a"));

  ASSERT_TRUE(write_file_atomic(folder / "a/b/file", "x"));
  EXPECT_FALSE(delete_file(folder / "a/b"));
  EXPECT_TRUE(delete_file(folder / "a/b/file"));
  EXPECT_FALSE(delete_file(folder / "a/b/file"));
  EXPECT_TRUE(delete_tree(folder / "a"));
  EXPECT_FALSE(directory_exists(folder / "a"));
}

TEST(Files, TemporariesLeftByADeadProcessAreRemovedAndOthersKept) {
  TempFolder folder;
  // A process that has ended: its id is free again.
  const pid_t child = ::fork();
  if (child == 0) ::_exit(0);
  ASSERT_GT(child, 0);
  int status = 0;
  ASSERT_EQ(::waitpid(child, &status, 0), child);
  const std::string dead = std::to_string(child), alive = std::to_string(::getpid());

  const std::string stale[] = {".settings.dat." + dead + "-0.tmp", ".ssc.cache." + dead + "-17.tmp"};
  const std::string kept[] = {
      ".ssc.cache." + alive + "-3.tmp",  // this process may be writing it now
      ".settings.dat." + dead + "-x.tmp",
      "settings.dat." + dead + "-0.tmp",
      ".notes.tmp",
      "ssc.cache",
      ".settings.dat.1-0.tmp",  // process 1 always runs
  };
  for (const std::string& name : stale) ASSERT_TRUE(write_file_atomic(folder / name, "half"));
  for (const std::string& name : kept) ASSERT_TRUE(write_file_atomic(folder / name, "keep"));

  EXPECT_EQ(remove_stale_temporaries(folder.path()), 2);
  std::vector<std::string> expected(std::begin(kept), std::end(kept));
  EXPECT_EQ(sorted_by_name(list_directory(folder.path(), Entries::files)), sorted_by_name(expected));
  EXPECT_EQ(remove_stale_temporaries(folder / "missing"), 0);
}
