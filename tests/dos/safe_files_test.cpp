/*
 * Checks the guarded file opens of the dos layer. open_regular_file gives a stream only for a
 * regular file and fails at once with an error text for FIFOs, directories, devices and missing
 * names; it can also be told not to follow a symbolic link. create_work_file and
 * create_work_stream leave a new empty regular file at the name, whether a link, a FIFO or an old
 * file was there, without touching a link's target. Each test works in its own mkdtemp directory,
 * removed in TearDown.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <string>

#include "dos/safe_files.h"

namespace fs = std::filesystem;

namespace {

class SafeFilesTest : public ::testing::Test {
protected:
  void SetUp() override {
    char tmpl[] = "/tmp/safe_files_XXXXXX";
    ASSERT_NE(::mkdtemp(tmpl), nullptr);
    dir_ = tmpl;
  }
  void TearDown() override { fs::remove_all(dir_); }
  std::string path(const char *name) const { return (dir_ / name).string(); }
  fs::path dir_;
};

// Reads the whole file as raw bytes to compare contents after a write.
std::string ReadAll(const std::string &name) {
  std::ifstream in(name, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), {}};
}

TEST_F(SafeFilesTest, ReadsOnlyRegularFilesAndNeverBlocks) {
  std::ofstream(path("a.s2")) << "S0030000FC\n";
  ASSERT_EQ(::mkfifo(path("pipe.s2").c_str(), 0600), 0);
  fs::create_directory(path("dir"));

  std::string error;
  dos::Stream f = dos::open_regular_file(path("a.s2"), error);
  ASSERT_TRUE(f);
  char buf[16] = {};
  // The file holds 11 bytes, read back through the stream's FILE pointer.
  EXPECT_EQ(std::fread(buf, 1, sizeof buf, f.get()), 11u);

  struct Case {
    const char *name;
    const char *error;
  } cases[] = {
      {"pipe.s2", "not a regular file"},  // no writer: a blocking open would hang here
      {"dir", "not a regular file"},
      {"missing.s2", "No such file or directory"},
  };
  // The FIFO has no writer, so a blocking open would hang; each failure must return within one
  // second with "not a regular file" for the type check or the system's error text for a missing
  // name.
  for (const Case &c : cases) {
    auto start = std::chrono::steady_clock::now();
    error.clear();
    EXPECT_FALSE(dos::open_regular_file(path(c.name), error)) << c.name;
    EXPECT_EQ(error, c.error) << c.name;
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(1));
  }
  error.clear();
  EXPECT_FALSE(dos::open_regular_file("/dev/zero", error));
  EXPECT_EQ(error, "not a regular file");
}

// With the third argument false the link is not followed: opening it fails with the too-many-links
// error, while the target itself still opens.
TEST_F(SafeFilesTest, ALinkIsReadOnlyWhenLinksMayBeFollowed) {
  std::ofstream(path("a.s2")) << "word\n";
  fs::create_symlink(path("a.s2"), path("link.s2"));
  std::string error;
  EXPECT_TRUE(dos::open_regular_file(path("link.s2"), error));
  EXPECT_FALSE(dos::open_regular_file(path("link.s2"), error, false));
  EXPECT_EQ(error, "Too many levels of symbolic links");
  EXPECT_TRUE(dos::open_regular_file(path("a.s2"), error, false));
}

// DOWNLOAD.TMP starts as a link to another file; the work stream must replace the link with a new
// file of its own, leave the target's contents as they were, and give the new file owner read and
// write permission only.
TEST_F(SafeFilesTest, WorkFileReplacesAPlantedLinkWithoutFollowingIt) {
  std::ofstream(path("victim.txt")) << "precious";
  fs::create_symlink(path("victim.txt"), path("DOWNLOAD.TMP"));

  std::string error;
  dos::Stream f = dos::create_work_stream(path("DOWNLOAD.TMP"), error);
  ASSERT_TRUE(f) << error;
  std::fputs("work", f.get());
  f.reset();

  EXPECT_EQ(ReadAll(path("victim.txt")), "precious");
  EXPECT_FALSE(fs::is_symlink(path("DOWNLOAD.TMP")));
  EXPECT_EQ(ReadAll(path("DOWNLOAD.TMP")), "work");
  EXPECT_EQ(fs::status(path("DOWNLOAD.TMP")).permissions() & fs::perms::all,
            fs::perms::owner_read | fs::perms::owner_write);
}

// A FIFO and an existing file at the name both end as an empty regular file behind a valid
// descriptor; writing through the FIFO itself would block without a reader.
TEST_F(SafeFilesTest, WorkFileReplacesAFifoAndAnOldFile) {
  ASSERT_EQ(::mkfifo(path("fifo.tmp").c_str(), 0600), 0);
  std::ofstream(path("old.tmp")) << "old contents";
  for (const char *name : {"fifo.tmp", "old.tmp"}) {
    std::string error;
    int fd = dos::create_work_file(path(name), error);
    ASSERT_GE(fd, 0) << name << ": " << error;
    ::close(fd);
    EXPECT_TRUE(fs::is_regular_file(path(name))) << name;
    EXPECT_EQ(fs::file_size(path(name)), 0u) << name;
  }
}

// A missing parent directory makes creation return a negative value with the system's error text
// in error.
TEST_F(SafeFilesTest, WorkFileInAMissingDirectoryReportsWhy) {
  std::string error;
  EXPECT_LT(dos::create_work_file(path("no/such/DOWNLOAD.TMP"), error), 0);
  EXPECT_EQ(error, "No such file or directory");
}

}  // namespace
