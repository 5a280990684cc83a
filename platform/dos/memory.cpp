/*
 * Reports available memory, preferring the kernel's MemAvailable line over the free RAM that
 * sysinfo gives, and returns 0 when both fail.
 */
#include "dos/memory.h"

#include <sys/sysinfo.h>

#include <fstream>
#include <string>

namespace dos {

uint64_t free_memory() {
  std::ifstream meminfo("/proc/meminfo");
  std::string line;
  while (std::getline(meminfo, line)) {
    // The text after the 13-character label is read in kB, so "MemAvailable:  2048 kB" gives
    // 2097152.
    if (line.rfind("MemAvailable:", 0) == 0) return std::stoull(line.substr(13)) * 1024u;  // kB
  }
  struct sysinfo info {};
  if (::sysinfo(&info) == 0) return static_cast<uint64_t>(info.freeram) * info.mem_unit;
  return 0;
}

}  // namespace dos
