// Test support: the device simulator as a child process, and a scripted host on its line.
#pragma once

#include <sys/types.h>

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <span>
#include <string>
#include <string_view>
#include <vector>

// Runs the built devsim (DEVSIM_PATH) in a fresh temporary directory with --transcript,
// --flash and --link there, and waits for the pseudo-terminal path it prints.
class DevsimProcess {
 public:
  explicit DevsimProcess(std::string kind, std::vector<std::string> extraArgs = {});
  ~DevsimProcess();
  DevsimProcess(const DevsimProcess&) = delete;
  DevsimProcess& operator=(const DevsimProcess&) = delete;

  bool started() const { return !path_.empty(); }
  const std::string& error() const { return error_; }   // why it did not start
  const std::string& path() const { return path_; }     // "/dev/pts/N"
  std::string linkPath() const;                          // the symlink in dir()
  const std::filesystem::path& dir() const { return dir_; }
  std::filesystem::path transcriptPath() const { return dir_ / "transcript.txt"; }
  std::filesystem::path flashPath() const { return dir_ / "flash.bin"; }
  pid_t pid() const { return pid_; }

  // SIGTERM and wait; afterwards the transcript and the flash dump are complete. Returns the
  // exit status (-1 if it was not running). Safe to call twice.
  int stop();
  // Waits for the process to end by itself (e.g. with --exit-on-hangup); -1 on time-out.
  int waitForExit(std::chrono::milliseconds timeout);

  std::vector<std::string> transcriptLines() const;  // readable while running, too
  std::vector<std::uint8_t> flash() const;           // the dump written by stop()
  std::string stderrText() const;

 private:
  std::filesystem::path dir_;
  std::string path_;
  std::string error_;
  pid_t pid_ = -1;
  int exitStatus_ = -1;
};

// The host's end: the slave opened raw (8N1, no translation) at a rate set with termios2, so
// odd rates such as 10472 work.
class PtyHost {
 public:
  PtyHost() = default;
  ~PtyHost() { close(); }
  PtyHost(const PtyHost&) = delete;
  PtyHost& operator=(const PtyHost&) = delete;

  bool open(const std::string& path, int baud);
  bool setRate(int baud);
  void close();
  bool isOpen() const { return fd_ >= 0; }
  int fd() const { return fd_; }

  bool write(std::span<const std::uint8_t> bytes);
  bool write(std::string_view bytes);
  // Returns as soon as `count` bytes arrived, or what arrived by the time-out.
  std::vector<std::uint8_t> read(std::size_t count, std::chrono::milliseconds timeout);
  // Reads until no byte came for `idle` (or `limit` passed).
  std::vector<std::uint8_t> readUntilIdle(std::chrono::milliseconds idle,
                                          std::chrono::milliseconds limit = std::chrono::milliseconds(3000));
  // Drops anything received so far.
  void drain();

 private:
  int fd_ = -1;
};
