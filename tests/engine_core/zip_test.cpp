/*
 * Builds archives with libzip, unpacks them through extract_zip or an Unpacker, and then inspects
 * the result, its message and what lies on the disk. The rule behind most tests is all or nothing:
 * an archive that is refused, damaged or cancelled must put none of its files in place. Some
 * archives are altered after they are built, because libzip itself writes truthful headers. Each
 * test has its own TempFolder with the target inside it, so files that escape the target by one
 * level can be seen too.
 */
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

// Kind defaults to a plain file, so a name and a content are enough for most entries.
struct ArchiveEntry {
  enum Kind { file, folder, link };
  std::string name;
  std::string content;  // a link's target
  Kind kind = file;
};

// Builds the archive exactly as listed, hostile names included.
void make_archive(const std::string& path, const std::vector<ArchiveEntry>& entries) {
  int error = 0;
  // ZIP_TRUNCATE empties an existing archive, which lets the tests rebuild the same pack.zip
  // inside a loop.
  zip_t* archive = zip_open(path.c_str(), ZIP_CREATE | ZIP_TRUNCATE, &error);
  ASSERT_NE(archive, nullptr);
  for (const ArchiveEntry& entry : entries) {
    zip_int64_t index;
    if (entry.kind == ArchiveEntry::folder) {
      index = zip_dir_add(archive, entry.name.c_str(), ZIP_FL_ENC_UTF_8);
    } else {
      // The final 0 tells libzip not to free the buffer. It reads the bytes only in zip_close, so
      // the entries must stay alive until then.
      zip_source_t* source = zip_source_buffer(archive, entry.content.data(), entry.content.size(), 0);
      index = zip_file_add(archive, entry.name.c_str(), source, ZIP_FL_ENC_UTF_8);
    }
    ASSERT_GE(index, 0) << entry.name;
    if (entry.kind == ArchiveEntry::link) {
      // In a zip a symbolic link is a file entry whose content is the target. Only the Unix mode,
      // held in the upper 16 bits of the external attributes, marks it as a link.
      zip_file_set_external_attributes(archive, index, 0, ZIP_OPSYS_UNIX,
                                       static_cast<zip_uint32_t>(S_IFLNK | 0777) << 16);
    }
  }
  // libzip writes the archive here; until this call the entries are only queued.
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
  // Old content that differs from the archive's shows that unpacking replaces a file instead of
  // skipping it.
  ASSERT_TRUE(write_file_atomic(channel + "/PM001/Tune.ssc", "altered"));

  const ZipResult result = extract_zip(folder / "PM001.zip", channel);
  ASSERT_TRUE(result.ok) << result.message;
  EXPECT_EQ(read_file(channel + "/PM001/Tune.ssc"), "#TITLE:Tune;\r\n");
  EXPECT_EQ(read_file(channel + "/PM001/Tune.ogg"), music);
  EXPECT_EQ(read_file(channel + "/PM001/Tune.png"), "png");
  EXPECT_EQ(read_file(channel + "/PM001/extra/notes.txt"), "nested");
  // "extra" comes before "Tune.ogg" because the sorting ignores case; by bytes, "T" would come
  // first. "./PM001//Tune.png" has landed under its tidied name.
  EXPECT_EQ(sorted_by_name(everything_in(channel + "/PM001")),
            (std::vector<std::string>{"extra", "Tune.ogg", "Tune.png", "Tune.ssc"}));
}

TEST(ExtractZip, AnEntryLeavingTheFolderRefusesTheWholeArchive) {
  TempFolder folder;
  const std::string target = folder / "target";
  const std::string absolute = folder / "evil.txt";
  // Covers steps to the parent with either slash, an absolute path, drive prefixes with and
  // without a slash, a link, and a folder entry.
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
    // The harmless entry comes first. Unpacking that checked each name only on reaching it would
    // already have written good.ssc.
    make_archive(folder / "pack.zip", {{"PM001/good.ssc", "fine"}, entry});
    const ZipResult result = extract_zip(folder / "pack.zip", target);
    EXPECT_FALSE(result.ok);
    EXPECT_NE(result.message.find("refused"), std::string::npos) << result.message;
    EXPECT_FALSE(directory_exists(target)) << "something was written";
    // "../evil.txt" would land right here, beside the target, so the listing must show the archive
    // alone.
    EXPECT_EQ(sorted_by_name(everything_in(folder.path())), std::vector<std::string>{"pack.zip"});
  }
}

TEST(ExtractZip, ALinkAlreadyInTheFolderIsNotFollowed) {
  TempFolder folder;
  const std::string target = folder / "OriginalTunes";
  const std::string outside = folder / "outside";
  ASSERT_TRUE(make_directory(target));
  ASSERT_TRUE(make_directory(outside));
  // The archive's own names are harmless this time. The way out is already on the disk, where
  // PM001 leads to the folder outside.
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

namespace {

const std::vector<std::string> pack_files = {"PM001/Tune.ssc", "PM001/Tune.png", "PM001/Tune.ogg"};

// The default limit is 1 MiB, well above the small contents most of these tests pack.
UnpackRules pack_rules(std::int64_t max_bytes = 1 << 20) {
  UnpackRules rules;
  rules.allowed_files = pack_files;
  rules.max_unpacked_bytes = max_bytes;
  return rules;
}

// Rewrites a 32-bit field of every entry's local and central header: the archive then
// lies about its entries in the way a hostile one would.
enum class Field { crc, size };
void patch_headers(const std::string& path, Field field, std::uint32_t value) {
  std::string bytes = read_file(path).value();
  const auto patch = [&](const char* signature, size_t offset) {
    for (size_t at = bytes.find(signature, 0, 4); at != std::string::npos; at = bytes.find(signature, at + 4, 4)) {
      // Zip headers store numbers with the lowest byte first, so 0x12345678 is written as 78 56 34
      // 12.
      for (int i = 0; i < 4; ++i) bytes[at + offset + i] = static_cast<char>(value >> (8 * i));
    }
  };
  // The two headers hold the same fields at different offsets: checksum and unpacked size lie at
  // 14 and 22 in a local header, and at 16 and 24 in a central one.
  patch("PK\x03\x04", field == Field::crc ? 14 : 22);
  patch("PK\x01\x02", field == Field::crc ? 16 : 24);
  ASSERT_TRUE(write_file_atomic(path, bytes));
}

}  // namespace

TEST(ExtractZip, APackHoldsOnlyItsOwnFiles) {
  TempFolder folder;
  const std::string target = folder / "OriginalTunes";
  // The spellings vary on purpose: names are tidied before they are compared with the allowed
  // list, so "PM001\\Tune.ogg" counts as "PM001/Tune.ogg".
  const std::vector<ArchiveEntry> own = {{"PM001/", "", ArchiveEntry::folder},
                                         {"PM001/Tune.ssc", "chart"},
                                         {"./PM001//Tune.png", "png"},
                                         {"PM001\\Tune.ogg", "ogg"}};
  // The last one has an allowed file's name but is a folder, so matching the name alone is not
  // enough.
  const std::vector<ArchiveEntry> extras = {
      {"PM002/Other.ssc", "another pack's chart"},
      {"PM001/Tune.ssc.bak", "x"},
      {"NewSong/", "", ArchiveEntry::folder},
      {"PM001/Tune.ssc/", "", ArchiveEntry::folder},
  };
  for (const ArchiveEntry& extra : extras) {
    SCOPED_TRACE(extra.name);
    std::vector<ArchiveEntry> entries = own;
    entries.push_back(extra);
    make_archive(folder / "pack.zip", entries);
    const ZipResult result = extract_zip(folder / "pack.zip", target, pack_rules());
    EXPECT_FALSE(result.ok);
    EXPECT_NE(result.message.find("refused, nothing unpacked"), std::string::npos) << result.message;
    EXPECT_FALSE(directory_exists(target)) << "something was written";
  }

  // The same entries without an extra are accepted, which shows that it was the extra that caused
  // each refusal above.
  make_archive(folder / "pack.zip", own);
  const ZipResult result = extract_zip(folder / "pack.zip", target, pack_rules());
  ASSERT_TRUE(result.ok) << result.message;
  EXPECT_EQ(sorted_by_name(everything_in(target + "/PM001")),
            (std::vector<std::string>{"Tune.ogg", "Tune.png", "Tune.ssc"}));
}

TEST(ExtractZip, AnArchiveOverTheSizeLimitWritesNothing) {
  TempFolder folder;
  const std::string target = folder / "OriginalTunes";
  const std::string big(200'000, '\0');  // packs to a few hundred bytes
  make_archive(folder / "bomb.zip", {{"PM001/Tune.ssc", "chart"}, {"PM001/Tune.ogg", big}});

  // The directory announces more than the limit: refused before a byte is written.
  const ZipResult announced = extract_zip(folder / "bomb.zip", target, pack_rules(100'000));
  EXPECT_FALSE(announced.ok);
  EXPECT_NE(announced.message.find("more than 100000 bytes"), std::string::npos) << announced.message;
  EXPECT_FALSE(directory_exists(target));

  // The directory understates the sizes: caught while writing, nothing put in place.
  patch_headers(folder / "bomb.zip", Field::size, 10);
  // Each header now claims 10 bytes, 20 in all, which passes the check on announced sizes. Only
  // counting the bytes as they are unpacked can reveal the 200,005 that are really there.
  const ZipResult lied = extract_zip(folder / "bomb.zip", target, pack_rules(100'000));
  EXPECT_FALSE(lied.ok);
  EXPECT_NE(lied.message.find("nothing unpacked"), std::string::npos) << lied.message;
  EXPECT_FALSE(directory_exists(target)) << "a folder made for it was left behind";
}

TEST(ExtractZip, ADamagedEntryLeavesEveryOldFileInPlace) {
  TempFolder folder;
  const std::string target = folder / "OriginalTunes";
  ASSERT_TRUE(make_directories(target + "/PM001"));
  ASSERT_TRUE(write_file_atomic(target + "/PM001/Tune.ssc", "old chart"));
  zip_t* archive = nullptr;
  {
    int error = 0;
    archive = zip_open((folder / "pack.zip").c_str(), ZIP_CREATE | ZIP_TRUNCATE, &error);
    ASSERT_NE(archive, nullptr);
    for (const char* name : {"PM001/Tune.ssc", "PM001/Tune.ogg"}) {
      // The buffer is a string literal, so it outlives zip_close, which reads it.
      const zip_int64_t index = zip_file_add(archive, name, zip_source_buffer(archive, "new", 3, 0), 0);
      zip_set_file_compression(archive, index, ZIP_CM_STORE, 0);
    }
    ASSERT_EQ(zip_close(archive), 0);
  }
  patch_headers(folder / "pack.zip", Field::crc, 0x12345678);  // neither entry reads back

  const ZipResult result = extract_zip(folder / "pack.zip", target, pack_rules());
  EXPECT_FALSE(result.ok);
  EXPECT_EQ(read_file(target + "/PM001/Tune.ssc"), "old chart");
  // The exact listing also rules out a half-written or temporary file left beside the old chart.
  EXPECT_EQ(everything_in(target + "/PM001"), std::vector<std::string>{"Tune.ssc"});
}

TEST(Unpacker, UnpacksOffTheCallersThreadAndReportsThroughPoll) {
  TempFolder folder;
  make_archive(folder / "good.zip", {{"PM001/Tune.ssc", "chart"}});
  make_archive(folder / "bad.zip", {{"PM002/Tune.ssc", "chart"}});
  Unpacker unpacker;
  const int good = unpacker.unpack(folder / "good.zip", folder / "tunes", pack_rules());
  // PM002/Tune.ssc is not in pack_files, so this job must fail without disturbing the one queued
  // before it.
  const int bad = unpacker.unpack(folder / "bad.zip", folder / "tunes", pack_rules());
  std::vector<UnpackEvent> events;
  // Polls about once a millisecond for up to 2000 rounds, so a job that never reports ends in a
  // failed check and not in a hang.
  for (int wait = 0; wait < 2000 && events.size() < 2; ++wait) {
    for (UnpackEvent& event : unpacker.poll()) events.push_back(std::move(event));
    ::usleep(1000);
  }
  // Must be an ASSERT, because the lines below index both events. They are expected in the order
  // the jobs were given.
  ASSERT_EQ(events.size(), 2u);
  EXPECT_EQ(events[0].id, good);
  EXPECT_TRUE(events[0].result.ok) << events[0].result.message;
  EXPECT_EQ(events[0].archive, folder / "good.zip");
  EXPECT_EQ(events[1].id, bad);
  EXPECT_FALSE(events[1].result.ok);
  EXPECT_EQ(read_file(folder / "tunes/PM001/Tune.ssc"), "chart");
  EXPECT_FALSE(directory_exists(folder / "tunes/PM002"));
}

TEST(Unpacker, ClosingCancelsTheJobAndPutsNothingInPlace) {
  TempFolder folder;
  // Stored, not packed: a large file takes a while to write.
  {
    int error = 0;
    zip_t* archive = zip_open((folder / "big.zip").c_str(), ZIP_CREATE | ZIP_TRUNCATE, &error);
    ASSERT_NE(archive, nullptr);
    // 64 MiB. Static storage keeps the bytes valid until zip_close has read them.
    static const std::string big(64 << 20, 'x');
    const zip_int64_t index =
        zip_file_add(archive, "PM001/Tune.ogg", zip_source_buffer(archive, big.data(), big.size(), 0), 0);
    zip_set_file_compression(archive, index, ZIP_CM_STORE, 0);
    ASSERT_EQ(zip_close(archive), 0);
  }
  {
    Unpacker unpacker;
    // The limit is raised to 1 GiB because the default 1 MiB would refuse this archive for its
    // size, and the test would never reach a cancelled write.
    unpacker.unpack(folder / "big.zip", folder / "tunes", pack_rules(std::int64_t{1} << 30));
    ::usleep(2000);
  }
  // The Unpacker was destroyed at the end of the block above, perhaps in the middle of a write.
  EXPECT_FALSE(file_exists(folder / "tunes/PM001/Tune.ogg"));
  // How far the job got depends on timing, so the folder may or may not exist. If it does, it must
  // be empty, temporary files included.
  EXPECT_TRUE(!directory_exists(folder / "tunes/PM001") || everything_in(folder / "tunes/PM001").empty());
}
