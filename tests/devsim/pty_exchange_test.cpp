// Scripted host exchanges with the simulator program over its pseudo-terminal.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>

#include "devsim_process.h"
#include "host_frames.h"

namespace hf = host_frames;
using namespace std::chrono_literals;

namespace {

hf::Bytes text(const std::string& s) { return hf::Bytes(s.begin(), s.end()); }

// Exchanges one frame and returns whatever came back within the wait.
hf::Bytes ask(PtyHost& host, const hf::Bytes& frame, std::size_t expect, std::chrono::milliseconds wait = 1000ms) {
  host.write(frame);
  return host.read(expect, wait);
}

// Silence check: nothing comes back within a short while.
hf::Bytes nothingBack(PtyHost& host, const hf::Bytes& frame) {
  host.write(frame);
  return host.readUntilIdle(150ms, 300ms);
}

bool hasLine(const std::vector<std::string>& lines, const std::string& line) {
  return std::find(lines.begin(), lines.end(), line) != lines.end();
}

const hf::Bytes kAck = {0x06};

}  // namespace

TEST(DevsimBcr, AnswersMenuCommandsAndStoresDataBlocks) {
  DevsimProcess sim("bcr", {"--tkl", "disabled"});
  ASSERT_TRUE(sim.started()) << sim.error();
  EXPECT_EQ(sim.path().rfind("/dev/pts/", 0), 0u);
  PtyHost host;
  ASSERT_TRUE(host.open(sim.linkPath(), 9600));

  const std::string z1 = "QVX 3.11 M0912\rEXT 1.04\rTKL 2.10\rDisabled\r";
  EXPECT_EQ(ask(host, hf::menu("Z1"), z1.size()), text(z1));
  EXPECT_EQ(ask(host, hf::menu("ZY"), 10), text("7F3A\rn.a.\r"));
  EXPECT_EQ(ask(host, hf::menu("*0"), 17), text("BAA0311M;BBA0300\r"));
  EXPECT_TRUE(nothingBack(host, hf::menu("//")).empty());
  const std::string enabled = "QVX 3.11 M0912\rEXT 1.04\rTKL 2.10\rEnabled\r";
  EXPECT_EQ(ask(host, hf::menu("Z1"), enabled.size()), text(enabled));

  EXPECT_EQ(ask(host, hf::xlt(0), 1), kAck);
  EXPECT_EQ(ask(host, hf::xlt(0x08), 1), kAck);
  hf::Bytes data(128);
  for (int i = 0; i < 128; ++i) data[i] = std::uint8_t(255 - i);
  EXPECT_EQ(ask(host, hf::dataBlock(0x800100, data), 1), kAck);
  EXPECT_EQ(ask(host, hf::xlt(0x09), 1), kAck);
  EXPECT_EQ(ask(host, hf::xltDateTime("261212143000"), 1), kAck);
  EXPECT_EQ(ask(host, hf::xlt(0x0A), 1), kAck);

  // A bad check byte, an unknown command and junk get no answer.
  auto bad = hf::dataBlock(0x800180, data);
  bad[264] = bad[264] == '0' ? '1' : '0';
  EXPECT_TRUE(nothingBack(host, bad).empty());
  EXPECT_TRUE(nothingBack(host, hf::menu("QQ")).empty());
  EXPECT_TRUE(nothingBack(host, text("garbage")).empty());

  host.close();
  EXPECT_EQ(sim.stop(), 0);
  const auto flash = sim.flash();
  ASSERT_EQ(flash.size(), 0x20000u);
  EXPECT_TRUE(std::equal(data.begin(), data.end(), flash.begin() + 0x100));
  EXPECT_EQ(flash[0x180], 0xFF);
  EXPECT_EQ(flash[0xFF], 0xFF);

  const auto lines = sim.transcriptLines();
  EXPECT_TRUE(hasLine(lines, "H> 1B5A310D"));
  EXPECT_TRUE(hasLine(lines, "D> 06"));
  EXPECT_TRUE(hasLine(lines, "H> 1B584C54000D"));
  EXPECT_TRUE(hasLine(lines, "-- erase sector 0 at 800000 size 004000"));
  EXPECT_TRUE(hasLine(lines, "-- TKL enabled"));
  EXPECT_TRUE(hasLine(lines, "!! bad-check " + hf::hex(bad)));
  EXPECT_TRUE(hasLine(lines, "!! unknown-command 1B51510D"));
  EXPECT_TRUE(hasLine(lines, "!! stray " + hf::hex(text("garbage"))));
}
