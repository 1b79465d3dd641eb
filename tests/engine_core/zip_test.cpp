#include "engine/core/zip.hpp"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>
#include <zip.h>

#include <vector>

#include "engine/core/files.hpp"
#include "temp_folder.hpp"

using namespace engine;

namespace {

struct ArchiveEntry {
  enum Kind { file, folder, link };
  std::string name;
  std::string content;  // a link's target
  Kind kind = file;
};

// Builds the archive exactly as listed, hostile names included.
void make_archive(const std::string& path, const std::vector<ArchiveEntry>& entries) {
  int error = 0;
  zip_t* archive = zip_open(path.c_str(), ZIP_CREATE | ZIP_TRUNCATE, &error);
  ASSERT_NE(archive, nullptr);
  for (const ArchiveEntry& entry : entries) {
    zip_int64_t index;
    if (entry.kind == ArchiveEntry::folder) {
      index = zip_dir_add(archive, entry.name.c_str(), ZIP_FL_ENC_UTF_8);
    } else {
      zip_source_t* source =
          zip_source_buffer(archive, entry.content.data(), entry.content.size(), 0);
      index = zip_file_add(archive, entry.name.c_str(), source, ZIP_FL_ENC_UTF_8);
    }
    ASSERT_GE(index, 0) << entry.name;
    if (entry.kind == ArchiveEntry::link) {
      zip_file_set_external_attributes(archive, index, 0, ZIP_OPSYS_UNIX,
                                       static_cast<zip_uint32_t>(S_IFLNK | 0777) << 16);
    }
  }
  ASSERT_EQ(zip_close(archive), 0);
}

std::vector<std::string> everything_in(const std::string& folder) {
  return list_directory(folder, Entries::files | Entries::folders);
}

}  // namespace

TEST(ExtractZip, UnpacksFoldersAndFilesReplacingOldOnes) {
  TempFolder folder;
  const std::string channel = folder / "channels/OriginalTunes";
  const std::string music(300000, '\x7f');
  make_archive(folder / "PM001.zip", {{"PM001/", "", ArchiveEntry::folder},
                                      {"PM001/Tune.ssc", "#TITLE:Tune;\r\n"},
                                      {"PM001/Tune.ogg", music},
                                      {"PM001/extra/notes.txt", "nested"},
                                      {"./PM001//Tune.png", "png"}});
  ASSERT_TRUE(make_directories(channel + "/PM001"));
  ASSERT_TRUE(write_file_atomic(channel + "/PM001/Tune.ssc", "altered"));

  const ZipResult result = extract_zip(folder / "PM001.zip", channel);
  ASSERT_TRUE(result.ok) << result.message;
  EXPECT_EQ(read_file(channel + "/PM001/Tune.ssc"), "#TITLE:Tune;\r\n");
  EXPECT_EQ(read_file(channel + "/PM001/Tune.ogg"), music);
  EXPECT_EQ(read_file(channel + "/PM001/Tune.png"), "png");
  EXPECT_EQ(read_file(channel + "/PM001/extra/notes.txt"), "nested");
  EXPECT_EQ(sorted_by_name(everything_in(channel + "/PM001")),
            (std::vector<std::string>{"extra", "Tune.ogg", "Tune.png", "Tune.ssc"}));
}

TEST(ExtractZip, AnEntryLeavingTheFolderRefusesTheWholeArchive) {
  TempFolder folder;
  const std::string target = folder / "target";
  const std::string absolute = folder / "evil.txt";
  const std::vector<ArchiveEntry> hostile = {
      {"../evil.txt", "x"},
      {"PM001/../../evil.txt", "x"},
      {"..\\evil.txt", "x"},
      {"PM001\\..\\..\\evil.txt", "x"},
      {absolute, "x"},
      {"C:/evil.txt", "x"},
      {"C:evil.txt", "x"},
      {"PM001/evil", absolute, ArchiveEntry::link},
      {"../outside/", "", ArchiveEntry::folder},
  };
  for (const ArchiveEntry& entry : hostile) {
    SCOPED_TRACE(entry.name);
    make_archive(folder / "pack.zip", {{"PM001/good.ssc", "fine"}, entry});
    const ZipResult result = extract_zip(folder / "pack.zip", target);
    EXPECT_FALSE(result.ok);
    EXPECT_NE(result.message.find("refused"), std::string::npos) << result.message;
    EXPECT_FALSE(directory_exists(target)) << "something was written";
    EXPECT_EQ(sorted_by_name(everything_in(folder.path())), std::vector<std::string>{"pack.zip"});
  }
}

TEST(ExtractZip, ALinkAlreadyInTheFolderIsNotFollowed) {
  TempFolder folder;
  const std::string target = folder / "OriginalTunes";
  const std::string outside = folder / "outside";
  ASSERT_TRUE(make_directory(target));
  ASSERT_TRUE(make_directory(outside));
  ASSERT_EQ(::symlink(outside.c_str(), (target + "/PM001").c_str()), 0);
  make_archive(folder / "pack.zip", {{"PM001/Tune.ssc", "x"}});

  const ZipResult result = extract_zip(folder / "pack.zip", target);
  EXPECT_FALSE(result.ok);
  EXPECT_NE(result.message.find("not a folder"), std::string::npos) << result.message;
  EXPECT_TRUE(everything_in(outside).empty());
}

TEST(ExtractZip, AFileThatIsNoArchiveIsReported) {
  TempFolder folder;
  ASSERT_TRUE(write_file_atomic(folder / "PM002.zip", "<html>404 Not Found</html>"));
  const ZipResult result = extract_zip(folder / "PM002.zip", folder / "target");
  EXPECT_FALSE(result.ok);
  EXPECT_NE(result.message.find(folder / "PM002.zip"), std::string::npos) << result.message;
  EXPECT_FALSE(directory_exists(folder / "target"));

  const ZipResult missing = extract_zip(folder / "none.zip", folder / "target");
  EXPECT_FALSE(missing.ok);
  EXPECT_FALSE(missing.message.empty());
}
