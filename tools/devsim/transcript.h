// The transcript: one line per frame heard, answer sent, rejected bytes and event, written and
// flushed line by line so that a killed simulator still leaves it.
#pragma once

#include <cstdio>
#include <memory>
#include <span>
#include <string>
#include <vector>

namespace devsim {

class Transcript {
 public:
  Transcript() = default;
  // Opens (truncates) the file; an empty path keeps the transcript in memory only.
  bool open(const std::string& path, std::string& error);

  void hostFrame(std::span<const std::uint8_t> bytes);                       // "H> <hex>"
  void deviceAnswer(std::span<const std::uint8_t> bytes);                    // "D> <hex>"
  void rejected(const std::string& reason, std::span<const std::uint8_t> bytes);  // "!! <reason> <hex>"
  void event(const std::string& text);                                       // "-- <text>"

  // Also keeps every line in `lines` (for tests that drive a session directly).
  void captureTo(std::vector<std::string>* lines) { capture_ = lines; }

 private:
  void line(const std::string& text);
  struct Closer {
    void operator()(std::FILE* f) const { std::fclose(f); }
  };
  std::unique_ptr<std::FILE, Closer> file_;
  std::vector<std::string>* capture_ = nullptr;
};

}  // namespace devsim
