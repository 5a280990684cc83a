// A serial line with real timing between the program and devsim: a pseudo-
// terminal for the program whose bytes reach devsim's line no faster than the
// rate the program set allows (10 bits a byte), at that rate. devsim --pace
// times the answers; together the exchange takes what it would on a cable.
#pragma once
#include <atomic>
#include <string>
#include <thread>

class PacedLine {
 public:
  // Opens the program's side and starts relaying to the device's line.
  bool start(const std::string &device_path);
  void stop();
  ~PacedLine() { stop(); }
  const std::string &hostPath() const { return host_path_; }
  const std::string &error() const { return error_; }
  // Wire time of what passed, both ways, at the rates in force (seconds).
  double wireSeconds() const { return wire_us_.load() / 1e6; }
  long bytes() const { return bytes_.load(); }

 private:
  void relay();
  int host_master_ = -1;
  int host_keep_ = -1;  // keeps the program's side open between its opens
  int device_ = -1;
  std::string host_path_, error_;
  std::thread thread_;
  std::atomic<bool> stop_{false};
  std::atomic<long> wire_us_{0};
  std::atomic<long> bytes_{0};
};
