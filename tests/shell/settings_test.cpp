#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "shell/globals.h"
#include "shell/settings.h"

namespace fs = std::filesystem;

namespace {

// A program directory of its own; settings globals start from known values
// and the current directory is put back afterwards.
class SettingsFileTest : public ::testing::Test {
protected:
  void SetUp() override {
    old_cwd_ = fs::current_path();
    char tmpl[] = "/tmp/settings_test_XXXXXX";
    ASSERT_NE(::mkdtemp(tmpl), nullptr);
    dir_ = tmpl;
    std::snprintf(setfile_name, sizeof setfile_name, "%s/DOWNLOAD.SET", dir_.c_str());
    reset_globals();
  }
  // Values no file or default gives, so every read is visible.
  void reset_globals() {
    port_number = 5;
    baudrate = 1;
    parity = 'X';
    word_length = 0;
    stop_bits = 0;
    RS232MonStatus = 0x55;
    ScreenSize = 9;
    download_mode = 0;
    protocol_settings = 9;
    curdir[0] = '\0';
  }
  void TearDown() override {
    fs::current_path(old_cwd_);
    fs::remove_all(dir_);
  }
  void write_file(const std::string &text) { std::ofstream(setfile_name, std::ios::binary) << text; }
  static void write_to(const fs::path &p, const std::string &text) {
    std::ofstream(p, std::ios::binary | std::ios::trunc) << text;
  }
  static std::string read_from(const fs::path &p) {
    std::ifstream in(p, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
  }
  std::string read_file() {
    std::ifstream in(setfile_name, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
  }
  void expect_defaults(int32_t baud) {
    EXPECT_EQ(port_number, 0);
    EXPECT_EQ(baudrate, baud);
    EXPECT_EQ(parity, 'N');
    EXPECT_EQ(word_length, 8);
    EXPECT_EQ(stop_bits, 1);
    EXPECT_EQ(RS232MonStatus, 0);
    EXPECT_EQ(ScreenSize, 0);
    EXPECT_EQ(download_mode, 0);
    EXPECT_EQ(protocol_settings, 0);
  }
  fs::path old_cwd_;
  fs::path dir_;
};

TEST_F(SettingsFileTest, MissingFileGivesDefaults) {
  RestoreSettings();
  expect_defaults(9600);
  EXPECT_STREQ(curdir, "");
}

TEST_F(SettingsFileTest, DefaultBaudFollowsFamilyInForceBefore) {
  download_mode = 3;
  SetSettingsDefault();
  expect_defaults(19200);
  download_mode = 1;
  SetSettingsDefault();
  expect_defaults(9600);
}

TEST_F(SettingsFileTest, ShortFilesFallBackToDefaults) {
  struct Case { const char *text; int32_t baud; } cases[] = {
      {"1\r\n1200\r\nE\r\n7\r\n2\r\n4\r\n1\r\n3\r\n", 19200},  // eight lines, MZN
      {"1\n1200\nE\n7\n2\n4\n1\n2", 19200},                    // eight lines, JVK, no last LF
      {"1\r\n1200\r\nE\r\n7\r\n2\r\n4\r\n1\r\n1\r\n", 9600},   // eight lines, HHT
      {"1\r\n1200\r\n", 9600},
      {"", 9600},
  };
  for (const auto &c : cases) {
    reset_globals();
    write_file(c.text);
    RestoreSettings();
    SCOPED_TRACE(c.text);
    expect_defaults(c.baud);
  }
}

TEST_F(SettingsFileTest, TenLineRoundTripIsByteExact) {
  fs::create_directory(dir_ / "work dir");
  std::string dos_dir = "C:" + (dir_ / "work dir").string();
  for (char &c : dos_dir)
    if (c == '/') c = '\\';
  port_number = 3;
  baudrate = 115200;
  parity = 'E';
  word_length = 7;
  stop_bits = 2;
  RS232MonStatus = 5;  // the open bit is never stored
  ScreenSize = 1;
  download_mode = 2;
  protocol_settings = 1;
  std::snprintf(curdir, sizeof curdir, "%s", dos_dir.c_str());
  ASSERT_TRUE(WriteSettingsFile(setfile_name));
  EXPECT_EQ(read_file(), "3\r\n115200\r\nE\r\n7\r\n2\r\n4\r\n1\r\n2\r\n1\r\n" + dos_dir + "\r\n");

  reset_globals();
  RestoreSettings();
  EXPECT_EQ(port_number, 3);
  EXPECT_EQ(baudrate, 115200);
  EXPECT_EQ(parity, 'E');
  EXPECT_EQ(word_length, 7);
  EXPECT_EQ(stop_bits, 2);
  EXPECT_EQ(RS232MonStatus, 4);
  EXPECT_EQ(ScreenSize, 1);
  EXPECT_EQ(download_mode, 2);
  EXPECT_EQ(protocol_settings, 1);
  EXPECT_EQ(std::string(curdir), dos_dir);
  EXPECT_EQ(fs::current_path(), dir_ / "work dir");  // the stored directory is entered
}

TEST_F(SettingsFileTest, DefaultsFileHasEmptyTenthLine) {
  SetSettingsDefault();
  ASSERT_TRUE(WriteSettingsFile(setfile_name));
  EXPECT_EQ(read_file(), "0\r\n9600\r\nN\r\n8\r\n1\r\n0\r\n0\r\n0\r\n0\r\n\r\n");
  reset_globals();
  fs::path before = fs::current_path();
  RestoreSettings();
  expect_defaults(9600);
  EXPECT_STREQ(curdir, "");
  EXPECT_EQ(fs::current_path(), before);
  // Only the file itself remains: no temporary left behind.
  EXPECT_EQ(std::distance(fs::directory_iterator(dir_), fs::directory_iterator()), 1);
}

TEST_F(SettingsFileTest, OutOfRangeFamilyMonitorBitAndPortAreMadeSafe) {
  write_file("7\n9600\nN\n8\n1\n7\n0\n9\n0\n\n");
  RestoreSettings();
  EXPECT_EQ(download_mode, 0);
  EXPECT_EQ(RS232MonStatus, 6);
  EXPECT_EQ(port_number, 0);
  write_file("-1\n9600\nN\n8\n1\n1\n0\n-2\n0\n\n");
  RestoreSettings();
  EXPECT_EQ(download_mode, 0);
  EXPECT_EQ(RS232MonStatus, 0);
  EXPECT_EQ(port_number, 0);
  write_file("3\n9600\nN\n8\n1\n0\n0\n3\n0\n\n");
  RestoreSettings();
  EXPECT_EQ(download_mode, 3);
  EXPECT_EQ(port_number, 3);
}

TEST_F(SettingsFileTest, GarbageIsReadWithoutHarm) {
  std::string garbage = "\xff\xfe junk\r\n-99999999999999999999999\n\x01\x02 x y z %s%n%n\n";
  garbage += std::string(200000, 'A');  // far longer than any settings file
  write_file(garbage);
  fs::path before = fs::current_path();
  RestoreSettings();
  EXPECT_GE(download_mode, 0);
  EXPECT_LE(download_mode, 3);
  EXPECT_EQ(RS232MonStatus & 1, 0);
  EXPECT_LT(std::string(curdir).size(), sizeof curdir);
  EXPECT_EQ(fs::current_path(), before);
}

TEST_F(SettingsFileTest, UnreadableFileCountsAsMissing) {
  fs::create_directory(setfile_name);  // exists, but is no readable file
  RestoreSettings();
  expect_defaults(9600);
}

TEST_F(SettingsFileTest, FailedWriteLeavesOldFileAndReportsFalse) {
  write_file("old");
  std::string bad = (dir_ / "missing" / "DOWNLOAD.SET").string();
  EXPECT_FALSE(WriteSettingsFile(bad.c_str()));
  EXPECT_EQ(read_file(), "old");
  EXPECT_FALSE(fs::exists(dir_ / "missing"));
}

// Each value outside its allowed values takes its own default; the fields
// around it keep what the file says.
TEST_F(SettingsFileTest, EachInvalidValueTakesItsDefaultOnItsOwn) {
  // A valid file whose every value differs from its default.
  const std::vector<std::string> valid = {"2", "1200", "E", "7", "2", "2", "1", "1", "1", ""};
  struct Case { size_t line; std::string value; } cases[] = {
      {0, "4"}, {0, "-1"},                               // COM index
      {1, "0"}, {1, "-9600"}, {1, "49"}, {1, "99999999"}, // rate
      {2, "n"}, {2, "X"}, {2, std::string(1, '\0')}, {2, "\x7f"},  // parity letter
      {3, "4"}, {3, "9"},                                 // data bits
      {4, "0"}, {4, "3"},                                 // stop bits
      {5, "8"}, {5, "-2"}, {5, "65535"},                  // monitor word
      {6, "2"}, {6, "4294967295"},                        // screen size
      {7, "4"}, {7, "-3"},                                // family
  };
  for (const auto &c : cases) {
    std::vector<std::string> lines = valid;
    lines[c.line] = c.value;
    std::string text;
    for (const auto &l : lines) text += l + "\r\n";
    reset_globals();
    write_file(text);
    RestoreSettings();
    SCOPED_TRACE("line " + std::to_string(c.line + 1) + ": " + c.value);
    EXPECT_EQ(port_number, c.line == 0 ? 0 : 2);
    EXPECT_EQ(baudrate, c.line == 1 ? 9600 : 1200);  // the family read (HHT) has 9600
    EXPECT_EQ(parity, c.line == 2 ? 'N' : 'E');
    EXPECT_EQ(word_length, c.line == 3 ? 8 : 7);
    EXPECT_EQ(stop_bits, c.line == 4 ? 1 : 2);
    EXPECT_EQ(RS232MonStatus, c.line == 5 ? 0 : 2);
    EXPECT_EQ(ScreenSize, c.line == 6 ? 0u : 1u);
    EXPECT_EQ(download_mode, c.line == 7 ? 0 : 1);
    EXPECT_EQ(protocol_settings, 1);
  }
}

TEST_F(SettingsFileTest, InvalidRateDefaultFollowsTheFamilyRead) {
  write_file("0\r\n0\r\nN\r\n8\r\n1\r\n0\r\n0\r\n3\r\n0\r\n\r\n");
  RestoreSettings();
  EXPECT_EQ(baudrate, 19200);
  EXPECT_EQ(download_mode, 3);
}

TEST_F(SettingsFileTest, FileOfNulBytesGivesDefaultsAndACleanFile) {
  write_file(std::string(64, '\0'));
  protocol_settings = 0;  // as at start: a value the file cannot give stays as it was
  fs::path before = fs::current_path();
  RestoreSettings();
  expect_defaults(9600);
  EXPECT_STREQ(curdir, "");
  EXPECT_EQ(fs::current_path(), before);
  ASSERT_TRUE(WriteSettingsFile(setfile_name));
  EXPECT_EQ(read_file(), "0\r\n9600\r\nN\r\n8\r\n1\r\n0\r\n0\r\n0\r\n0\r\n\r\n");
}

// A DOWNLOAD.SET that is a link to the user's real settings file: the file
// behind it gets the new settings and the link stays a link.
TEST_F(SettingsFileTest, SymlinkedFileIsWrittenThroughAndStaysALink) {
  fs::create_directory(dir_ / "real");
  write_to(dir_ / "real" / "settings.txt", "old");
  fs::create_symlink(dir_ / "real" / "settings.txt", setfile_name);
  SetSettingsDefault();
  ASSERT_TRUE(WriteSettingsFile(setfile_name));
  EXPECT_TRUE(fs::is_symlink(setfile_name));
  EXPECT_EQ(read_file(), "0\r\n9600\r\nN\r\n8\r\n1\r\n0\r\n0\r\n0\r\n0\r\n\r\n");
  // No temporary left in either directory.
  EXPECT_EQ(std::distance(fs::directory_iterator(dir_ / "real"), fs::directory_iterator()), 1);
  EXPECT_EQ(std::distance(fs::directory_iterator(dir_), fs::directory_iterator()), 2);
}

// Whatever stands under the temporary file's name (a link planted by
// another user, a FIFO) is never followed or opened.
TEST_F(SettingsFileTest, PlantedLinkOrFifoAtTheTemporaryNameIsNotFollowed) {
  const fs::path victim = dir_ / "victim.txt";
  for (int kind = 0; kind < 2; ++kind) {
    SCOPED_TRACE(kind == 0 ? "symlink" : "fifo");
    write_to(victim, "precious");
    const std::string temp = std::string(setfile_name) + ".tmp";
    fs::remove(temp);
    if (kind == 0) fs::create_symlink(victim, temp);
    else ASSERT_EQ(::mkfifo(temp.c_str(), 0600), 0);
    SetSettingsDefault();
    ASSERT_TRUE(WriteSettingsFile(setfile_name));
    EXPECT_EQ(read_from(victim), "precious");
    EXPECT_EQ(read_file(), "0\r\n9600\r\nN\r\n8\r\n1\r\n0\r\n0\r\n0\r\n0\r\n\r\n");
    EXPECT_FALSE(fs::exists(fs::symlink_status(temp)));
  }
}

TEST_F(SettingsFileTest, NothingWritableReportsFalse) {
  fs::create_directory(setfile_name);  // neither replaceable nor writable in place
  fs::create_directory(fs::path(setfile_name) / "inside");
  EXPECT_FALSE(WriteSettingsFile(setfile_name));
  EXPECT_TRUE(fs::is_directory(setfile_name));
  EXPECT_EQ(std::distance(fs::directory_iterator(dir_), fs::directory_iterator()), 1);
}

}  // namespace
