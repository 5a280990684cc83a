// A whole download, headless (the application on the test screen), into devsim
// over a paced line: prints
//   "<measured s> <wire-time bound s> <ratio> <bytes>"
// where the bound is every byte on the line both ways (from devsim's
// transcript: frames heard, answers, bytes refused) times 10 bits over the rate
// it travelled at.
//   bench_download bcr SIZE      BCR image of SIZE bytes, configured at 9600 (the download moves to 38400)
//   bench_download mzn SIZE      MZN application of about SIZE data bytes at 19200
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "devsim_process.h"
#include "dos/speaker.h"
#include "loader/s2_test_files.h"
#include "paced_line.h"
#include "shell/startup.h"
#include "shell/app.h"
#include "shell/commands.h"
#include "shell/globals.h"
#include "tv/test.h"
#include "tv/tv.h"

namespace fs = std::filesystem;

namespace {

std::string S2Lines(uint32_t base, const std::vector<uint8_t> &data, size_t per_line) {
  std::string text = "S00600004844521B\n";
  for (size_t off = 0; off < data.size(); off += per_line) {
    std::vector<uint8_t> chunk(data.begin() + static_cast<long>(off),
                               data.begin() + static_cast<long>(std::min(data.size(), off + per_line)));
    text += S2(base + static_cast<uint32_t>(off), chunk) + "\n";
  }
  return text;
}

// A reader image the default simulated reader accepts: compatibility string at
// 0x20, the "DnLd" magic word in its last bytes.
std::string BcrFile(size_t size) {
  std::vector<uint8_t> data(size);
  for (size_t i = 0; i < size; ++i) data[i] = static_cast<uint8_t>(i * 13 + 1);
  const char compat[] = "BBA0311 ;BAA0300";
  std::memcpy(data.data() + 0x20, compat, sizeof compat);
  const size_t end = size - 1;
  data[end] = 0x00;
  std::memcpy(data.data() + end - 4, "DnLd", 4);
  data[end - 6] = 0x20;
  data[end - 5] = 0x00;
  return S2Lines(0x800000, data, 32);
}

std::string MznFile(size_t size) {
  std::string text = "S00600004844521B\n";
  std::string app = std::string("APPLICATION2.1;MZNV0320") + '\0';
  text += S2(0x310000, std::vector<uint8_t>(app.begin(), app.begin() + 16)) + "\n";
  text += S2(0x310010, std::vector<uint8_t>(app.begin() + 16, app.end())) + "\n";
  std::vector<uint8_t> data(size);
  for (size_t i = 0; i < size; ++i) data[i] = static_cast<uint8_t>(i * 7 + 3);
  std::string records = S2Lines(0x310020, data, 18);
  return text + records.substr(records.find('\n') + 1);
}

// Bytes on the wire per the transcript, each at the device's rate then.
double WireSeconds(const std::vector<std::string> &transcript, int rate, long &bytes) {
  double seconds = 0;
  bytes = 0;
  for (const std::string &line : transcript) {
    const std::string changed = "-- line rate changed to ";
    if (line.rfind(changed, 0) == 0) rate = std::atoi(line.c_str() + changed.size());
    size_t hex_from = std::string::npos;
    int at = rate;
    if (line.rfind("H> ", 0) == 0 || line.rfind("D> ", 0) == 0) hex_from = 3;
    if (line.rfind("!! wrong-rate ", 0) == 0) {  // heard at another rate: count it at that one
      at = std::atoi(line.c_str() + 14);
      hex_from = line.find(' ', 14) + 1;
    } else if (line.rfind("!! ", 0) == 0) {
      hex_from = line.rfind(' ') + 1;
    }
    if (hex_from == std::string::npos) continue;
    const long n = static_cast<long>(line.size() - hex_from) / 2;
    bytes += n;
    seconds += n * 10.0 / at;
  }
  return seconds;
}

}  // namespace

int main(int argc, char **argv) {
  if (argc < 3) {
    std::fprintf(stderr, "usage: bench_download bcr|mzn SIZE\n");
    return 2;
  }
  const std::string kind = argv[1];
  const size_t size = std::strtoul(argv[2], nullptr, 0);
  const bool bcr = kind == "bcr";
  const int family = bcr ? 0 : 3;
  const int rate = bcr ? 9600 : 19200;

  char tmpl[] = "/tmp/bench_download_XXXXXX";
  if (!mkdtemp(tmpl)) return 1;
  const fs::path dir = tmpl;
  if (!SetProgramDirectory(dir.string() + "/")) return 1;
  fs::current_path(dir);
  const std::string file = (dir / "BENCH.S2").string();
  std::ofstream(file, std::ios::binary) << (bcr ? BcrFile(size) : MznFile(size));
  std::ofstream(setfile_name) << "0\n" << rate << "\nN\n8\n1\n0\n0\n" << family << "\n0\n\n";

  dos::set_bell_sink([](unsigned) {});
  tv::useTestScreen(80, 25);
  int status = 1;
  {
    DevsimProcess sim(kind, {"--pace"});
    PacedLine line;
    if (!sim.started() || !line.start(sim.path())) {
      std::fprintf(stderr, "bench_download: %s %s\n", sim.error().c_str(), line.error().c_str());
    } else {
      setenv("COM1", line.hostPath().c_str(), 1);
      TMyApp *app = new TMyApp;
      XLT_Commander = app;
      tv::test::reset();
      tv::test::pushText(file);
      tv::test::pushKey(kbEnter);  // then the repeat dialog finds the queue empty: Cancel
      staticbuffer[0] = '\0';
      TEvent event;
      event.what = evCommand;
      event.message.command = cmDownload;
      event.message.infoPtr = nullptr;
      const auto start = std::chrono::steady_clock::now();
      app->handleEvent(event);
      const double measured = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
      TObject::destroy(app);
      line.stop();
      sim.stop();
      long bytes = 0;
      const double bound = WireSeconds(sim.transcriptLines(), rate, bytes);
      if (staticbuffer[0] != '\0') {
        std::fprintf(stderr, "bench_download: the download showed \"%s\"\n", staticbuffer);
      } else {
        std::printf("%.3f %.3f %.4f %ld %.3f\n", measured, bound, measured / bound, bytes, line.wireSeconds());
        status = 0;
      }
    }
  }
  fs::current_path("/");
  fs::remove_all(dir);
  return status;
}
