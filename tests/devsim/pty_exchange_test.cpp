// Scripted host exchanges with the simulator program over its pseudo-terminal.
#include <gtest/gtest.h>

#include <poll.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <thread>

#include "devsim_process.h"
#include "host_frames.h"

namespace hf = host_frames;
using namespace std::chrono_literals;

namespace {

// The characters of s as bytes, with no terminator, to compare with the device's text replies.
hf::Bytes text(const std::string& s) { return hf::Bytes(s.begin(), s.end()); }

// Exchanges one frame and returns whatever came back within the wait.
hf::Bytes ask(PtyHost& host, const hf::Bytes& frame, std::size_t expect, std::chrono::milliseconds wait = 1000ms) {
  // expect is the length of the reply the caller compares against, so a short or late reply fails
  // that comparison.
  host.write(frame);
  return host.read(expect, wait);
}

// Silence check: nothing comes back within a short while.
hf::Bytes nothingBack(PtyHost& host, const hf::Bytes& frame) {
  // Callers assert that the result is empty, so any byte the device sends (ACK, NAK or noise)
  // fails the check.
  host.write(frame);
  return host.readUntilIdle(150ms, 300ms);
}

// Lines must match exactly, not as substrings.
bool hasLine(const std::vector<std::string>& lines, const std::string& line) {
  return std::find(lines.begin(), lines.end(), line) != lines.end();
}

// ACK. The fault test also expects 0x15 (NAK) in its place.
const hf::Bytes kAck = {0x06};

}  // namespace

// The transcript lines read "H> " for host bytes in hex, "D> " for device bytes, "-- " for device
// events and "!! " for rejected input with its reason.
TEST(DevsimBcr, AnswersMenuCommandsAndStoresDataBlocks) {
  DevsimProcess sim("bcr", {"--tkl", "disabled"});
  ASSERT_TRUE(sim.started()) << sim.error();
  // rfind with position 0 only matches at the start, so this is a prefix test.
  EXPECT_EQ(sim.path().rfind("/dev/pts/", 0), 0u);
  PtyHost host;
  ASSERT_TRUE(host.open(sim.linkPath(), 9600));

  const std::string z1 = "QVX 3.11 M0912\rEXT 1.04\rTKL 2.10\rDisabled\r";
  EXPECT_EQ(ask(host, hf::menu("Z1"), z1.size()), text(z1));
  EXPECT_EQ(ask(host, hf::menu("ZY"), 10), text("7F3A\rn.a.\r"));
  EXPECT_EQ(ask(host, hf::menu("*0"), 17), text("BAA0311M;BBA0300\r"));
  // The "//" command gets no reply, yet the next Z1 shows TKL switched from Disabled to Enabled.
  EXPECT_TRUE(nothingBack(host, hf::menu("//")).empty());
  const std::string enabled = "QVX 3.11 M0912\rEXT 1.04\rTKL 2.10\rEnabled\r";
  EXPECT_EQ(ask(host, hf::menu("Z1"), enabled.size()), text(enabled));

  // Erase of sector 0, which the transcript logs as 800000 with size 004000.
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
  // Flips the second check digit, as in the parser's wrong-check case.
  bad[264] = bad[264] == '0' ? '1' : '0';
  EXPECT_TRUE(nothingBack(host, bad).empty());
  EXPECT_TRUE(nothingBack(host, hf::menu("QQ")).empty());
  EXPECT_TRUE(nothingBack(host, text("garbage")).empty());

  // The host closes its side before stop, and stop is expected to return 0.
  host.close();
  EXPECT_EQ(sim.stop(), 0);
  const auto flash = sim.flash();
  ASSERT_EQ(flash.size(), 0x20000u);
  // The block sent to 0x800100 sits at offset 0x100, so the flash image starts at 0x800000.
  EXPECT_TRUE(std::equal(data.begin(), data.end(), flash.begin() + 0x100));
  // The rejected block at 0x800180 left offset 0x180 erased, and the byte just before the good
  // block is untouched too.
  EXPECT_EQ(flash[0x180], 0xFF);
  EXPECT_EQ(flash[0xFF], 0xFF);

  const auto lines = sim.transcriptLines();
  EXPECT_TRUE(hasLine(lines, "H> 1B5A310D"));
  EXPECT_TRUE(hasLine(lines, "D> 06"));
  EXPECT_TRUE(hasLine(lines, "H> 1B584C54000D"));
  EXPECT_TRUE(hasLine(lines, "-- erase sector 0 at 800000 size 004000"));
  EXPECT_TRUE(hasLine(lines, "-- TKL enabled"));
  // A bad-check line carries the whole rejected frame in hex.
  EXPECT_TRUE(hasLine(lines, "!! bad-check " + hf::hex(bad)));
  EXPECT_TRUE(hasLine(lines, "!! unknown-command 1B51510D"));
  // All seven characters of "garbage" are reported as one stray run.
  EXPECT_TRUE(hasLine(lines, "!! stray " + hf::hex(text("garbage"))));
}

// A reader that only speaks 10472 (a rate without a Bxxx constant) until it is moved to 38400.
TEST(DevsimBcr, SpeedChangeFrom10472) {
  // The device starts at 10472 while the host opens at 9600, so the first WC is ignored and logged
  // as wrong-rate 9600.
  DevsimProcess sim("bcr", {"--rate", "10472"});
  ASSERT_TRUE(sim.started()) << sim.error();
  PtyHost host;
  ASSERT_TRUE(host.open(sim.path(), 9600));
  EXPECT_TRUE(nothingBack(host, hf::menu("WC")).empty());
  ASSERT_TRUE(host.setRate(10472));
  EXPECT_EQ(ask(host, hf::menu("WC"), 1), kAck);
  EXPECT_EQ(ask(host, hf::menu("KZ"), 1), kAck);
  EXPECT_TRUE(nothingBack(host, hf::menu("WD")).empty());
  EXPECT_TRUE(nothingBack(host, hf::menu("**")).empty());
  // The transcript shows the rate moved to 38400 during the exchanges above, and at 38400 WC is
  // acknowledged again.
  ASSERT_TRUE(host.setRate(38400));
  EXPECT_EQ(ask(host, hf::menu("WC"), 1), kAck);
  EXPECT_EQ(ask(host, hf::xlt(0x0A), 1), kAck);
  // The reset at 38400 returns the device to 10472, so Z1 at 38400 is logged as wrong-rate 38400
  // and not answered.
  EXPECT_TRUE(nothingBack(host, hf::menu("Z1")).empty());  // back at 10472 after the reset
  host.close();
  sim.stop();
  const auto lines = sim.transcriptLines();
  EXPECT_TRUE(hasLine(lines, "!! wrong-rate 9600 1B57430D"));
  EXPECT_TRUE(hasLine(lines, "-- line rate changed to 38400"));
  EXPECT_TRUE(hasLine(lines, "-- line rate changed to 10472"));
  EXPECT_TRUE(hasLine(lines, "!! wrong-rate 38400 1B5A310D"));
}

TEST(DevsimHht, MaintenanceAndDownload) {
  DevsimProcess sim("hht");
  ASSERT_TRUE(sim.started()) << sim.error();
  PtyHost host;
  ASSERT_TRUE(host.open(sim.path(), 9600));
  // The 0x0B command is not answered, here and before each sector erase below.
  EXPECT_TRUE(nothingBack(host, hf::xlt(0x0B)).empty());
  EXPECT_EQ(ask(host, hf::menu("Z1"), 23), text("CAA V0200 HHT\rTKL 2.10\r"));
  EXPECT_EQ(ask(host, hf::xlt(0x0A), 1), kAck);
  // Sectors 4 and 5 are erased. The fault test logs sector 5 at 214000, which fits sectors of
  // 0x4000 from 0x200000.
  for (std::uint8_t sector : {4, 5}) {
    EXPECT_TRUE(nothingBack(host, hf::xlt(0x0B)).empty());
    EXPECT_EQ(ask(host, hf::xlt(sector), 1), kAck);
  }
  EXPECT_EQ(ask(host, hf::xlt(0x08), 1), kAck);
  const hf::Bytes data(128, 0x42);
  // The block at 0x210000 lands at flash offset 0x10000, and its 128 bytes end at 0x1007F, so
  // 0x10080 stays 0xFF.
  EXPECT_EQ(ask(host, hf::dataBlock(0x210000, data), 1), kAck);
  EXPECT_EQ(ask(host, hf::xlt(0x09), 1), kAck);
  EXPECT_EQ(ask(host, hf::xltDateTime("261212150000"), 1), kAck);
  EXPECT_EQ(ask(host, hf::xlt(0x0A), 1), kAck);
  host.close();
  sim.stop();
  const auto flash = sim.flash();
  ASSERT_EQ(flash.size(), 0x20000u);
  EXPECT_EQ(flash[0x10000], 0x42);
  EXPECT_EQ(flash[0x1007F], 0x42);
  EXPECT_EQ(flash[0x10080], 0xFF);
  // The twelve digits are read as pairs, year first, so "261212150000" becomes 26-12-12 15:00:00.
  EXPECT_TRUE(hasLine(sim.transcriptLines(), "-- clock set 26-12-12 15:00:00"));
}

TEST(DevsimJvk, RecordsWithDleDoubling) {
  DevsimProcess sim("jvk");
  ASSERT_TRUE(sim.started()) << sim.error();
  PtyHost host;
  // This device is opened at 19200 rather than 9600.
  ASSERT_TRUE(host.open(sim.path(), 19200));
  EXPECT_EQ(ask(host, hf::menu("Z1"), 22), text("JVKV0327\rJVK ROM 1.02\r"));
  EXPECT_EQ(ask(host, hf::xlt(3), 1), kAck);
  EXPECT_EQ(ask(host, hf::mznText("\f0 % ready"), 1), kAck);
  const hf::Bytes payload = {0x10, 0x01, 0x10, 0x10, 0x03};
  // The record address is used directly as the flash offset, and the payload with its DLEs must be
  // stored undoubled.
  EXPECT_EQ(ask(host, hf::record(0x031010, payload), 1), kAck);
  EXPECT_EQ(ask(host, hf::mznDateTime(16, 12, 16, 16, 16, 16), 1), kAck);
  EXPECT_EQ(ask(host, hf::mznReset(), 1), kAck);
  host.close();
  sim.stop();
  const auto flash = sim.flash();
  ASSERT_EQ(flash.size(), 0x80000u);
  EXPECT_TRUE(std::equal(payload.begin(), payload.end(), flash.begin() + 0x031010));
  const auto lines = sim.transcriptLines();
  // The H> line holds the frame as sent, doubling included.
  EXPECT_TRUE(hasLine(lines, "H> " + hf::hex(hf::record(0x031010, payload))));
  // The form feed appears in the transcript as the two characters \f.
  EXPECT_TRUE(hasLine(lines, "-- display \"\\f0 % ready\""));
  EXPECT_TRUE(hasLine(lines, "-- clock set 16-12-16 16:16:16"));
}

TEST(DevsimMzn, FlashTypeEraseAndSilentReset) {
  // The flash-type option's six hex digits come back as the three bytes A4 01 00.
  DevsimProcess sim("mzn", {"--flash-type", "A40100"});
  ASSERT_TRUE(sim.started()) << sim.error();
  PtyHost host;
  ASSERT_TRUE(host.open(sim.path(), 19200));
  EXPECT_EQ(ask(host, hf::mznFlashType(), 3), (hf::Bytes{0xA4, 0x01, 0x00}));
  EXPECT_EQ(ask(host, hf::mznText("\fErasing"), 1), kAck);
  // The transcript logs this as block 1 at 310000 with size 010000.
  EXPECT_EQ(ask(host, hf::mznErase(9), 1), kAck);  // 64 KB block 1
  // The record at 0x310000 lands at offset 0x10000, so this image starts at 0x300000.
  EXPECT_EQ(ask(host, hf::record(0x310000, {0xDE, 0xAD}), 1), kAck);
  // For this device the reset is not acknowledged.
  EXPECT_TRUE(nothingBack(host, hf::mznReset()).empty());
  host.close();
  sim.stop();
  const auto flash = sim.flash();
  // at() throws if the image is shorter than these offsets, instead of reading past its end.
  EXPECT_EQ(flash.at(0x10000), 0xDE);
  EXPECT_EQ(flash.at(0x10001), 0xAD);
  EXPECT_TRUE(hasLine(sim.transcriptLines(), "-- erase block 1 at 310000 size 010000"));
}

// The loader's probe and load of a 4820: prepare and version query at 9600, frames with the
// put_string check byte.
TEST(DevsimKrz4820, ProbeAndLoad) {
  DevsimProcess sim("krz4820");
  ASSERT_TRUE(sim.started()) << sim.error();
  PtyHost host;
  ASSERT_TRUE(host.open(sim.path(), 9600));
  // The 0x0B command needs no check byte and gets no reply.
  EXPECT_TRUE(nothingBack(host, hf::xlt(0x0B)).empty());
  EXPECT_EQ(ask(host, hf::menu("Z1"), 18), text("CBQ V0310 KRZ4820\r"));
  // XLT commands carry the check byte, but the data block and the date/time below do not.
  EXPECT_EQ(ask(host, hf::withCheck(hf::xlt(0)), 1), kAck);
  EXPECT_EQ(ask(host, hf::withCheck(hf::xlt(0x08)), 1), kAck);
  hf::Bytes data(128, 0xFF);
  for (int i = 0; i < 30; ++i) data[i] = std::uint8_t(i + 1);
  // The block at 0x200000 must appear at the very start of the image.
  EXPECT_EQ(ask(host, hf::dataBlock(0x200000, data), 1), kAck);
  EXPECT_EQ(ask(host, hf::withCheck(hf::xlt(0x09)), 1), kAck);
  EXPECT_EQ(ask(host, hf::xltDateTime("261212150000"), 1), kAck);
  EXPECT_EQ(ask(host, hf::withCheck(hf::xlt(0x0A)), 1), kAck);
  host.close();
  sim.stop();
  const auto flash = sim.flash();
  ASSERT_EQ(flash.size(), 0x20000u);
  EXPECT_TRUE(std::equal(data.begin(), data.end(), flash.begin()));
}

// A 5820 hears nothing at 9600; at 19200 it answers, and an O/S load clears and restarts its O/S.
TEST(DevsimKrz5820, ProbeClearAndLoadOs) {
  DevsimProcess sim("krz5820", {"--flash-type", "200100"});
  ASSERT_TRUE(sim.started()) << sim.error();
  PtyHost host;
  ASSERT_TRUE(host.open(sim.path(), 9600));
  // At 9600 the device answers nothing; the first frame, xlt(0x0B), is logged as wrong-rate 9600.
  EXPECT_TRUE(nothingBack(host, hf::xlt(0x0B)).empty());
  EXPECT_TRUE(nothingBack(host, hf::menu("Z1")).empty());
  ASSERT_TRUE(host.setRate(19200));
  EXPECT_EQ(ask(host, hf::menu("Z1"), 21), text("CBQV0320 KRZ5820 O/S\r"));
  // Records at 0x200000 and 0x20FFFF are acknowledged like any other record, and the transcript
  // logs the O/S as cleared.
  EXPECT_EQ(ask(host, hf::record(0x200000, {0x00}), 1), kAck);  // clear frame A
  EXPECT_EQ(ask(host, hf::record(0x20FFFF, {0xFF}), 1), kAck);  // clear frame B
  EXPECT_EQ(ask(host, hf::mznReset(), 1), kAck);
  EXPECT_EQ(ask(host, hf::mznFlashType(), 3), (hf::Bytes{0x20, 0x01, 0x00}));
  // Block 16 of 16 KB is logged at 240000 (0x200000 + 16 × 0x4000), and the single 0x10 must not
  // be taken as the start of a DLE pair.
  EXPECT_EQ(ask(host, hf::mznErase(0x10), 1), kAck);  // 16 KB block 16, byte not doubled
  // The two 0x10 bytes land at offsets 0x40000 and 0x40001, so this image also starts at 0x200000.
  EXPECT_EQ(ask(host, hf::record(0x240000, {0x10, 0x10}), 1), kAck);
  EXPECT_EQ(ask(host, hf::record(0x20FFFF, {0x00}), 1), kAck);  // start O/S
  EXPECT_EQ(ask(host, hf::mznDateTime(16, 12, 16, 16, 16, 16), 1), kAck);
  EXPECT_EQ(ask(host, hf::mznReset(), 1), kAck);
  host.close();
  sim.stop();
  const auto flash = sim.flash();
  ASSERT_EQ(flash.size(), 0x80000u);
  EXPECT_EQ(flash[0x40000], 0x10);
  EXPECT_EQ(flash[0x40001], 0x10);
  const auto lines = sim.transcriptLines();
  EXPECT_TRUE(hasLine(lines, "!! wrong-rate 9600 1B584C540B0D"));
  EXPECT_TRUE(hasLine(lines, "-- O/S cleared"));
  EXPECT_TRUE(hasLine(lines, "-- O/S started"));
  EXPECT_TRUE(hasLine(lines, "-- erase block 16 at 240000 size 004000"));
}

TEST(DevsimKrz5820, WithoutOsAnswersWithItsRom) {
  DevsimProcess sim("krz5820", {"--no-os", "--krz-rom-version", "CAQV0101"});
  ASSERT_TRUE(sim.started()) << sim.error();
  PtyHost host;
  ASSERT_TRUE(host.open(sim.path(), 19200));
  // With --no-os, Z1 answers with the ROM version string given on the command line, followed by
  // CR.
  EXPECT_EQ(ask(host, hf::menu("Z1"), 9), text("CAQV0101\r"));
}

// Fault options on the command line, counted as --help says.
TEST(DevsimFaults, AcknowledgementFaultsAndSilence) {
  DevsimProcess sim("hht", {"--no-ack", "2", "--nak", "3", "--noise", "4", "--noise-bytes", "3F3F",
                            "--silent-from", "7"});
  ASSERT_TRUE(sim.started()) << sim.error();
  PtyHost host;
  ASSERT_TRUE(host.open(sim.path(), 9600));
  // Acknowledgements are counted apart from frames. The ZY reply is frame 5 but not an
  // acknowledgement, so the count resumes at 5 on frame 6. No-ack 2 drops the second ACK, nak 3
  // turns the third into 0x15, and noise 4 puts 3F 3F before the fourth. From frame 7 on, nothing
  // is answered.
  EXPECT_EQ(ask(host, hf::xlt(0), 1), kAck);                                  // frame 1, ack 1
  EXPECT_TRUE(nothingBack(host, hf::xlt(1)).empty());                         // frame 2, ack 2
  EXPECT_EQ(ask(host, hf::xlt(2), 1), (hf::Bytes{0x15}));                     // frame 3, ack 3
  EXPECT_EQ(ask(host, hf::xlt(3), 3), (hf::Bytes{0x3F, 0x3F, 0x06}));         // frame 4, ack 4
  EXPECT_EQ(ask(host, hf::menu("ZY"), 10), text("5C21\rn.a.\r"));             // frame 5
  EXPECT_EQ(ask(host, hf::xlt(4), 1), kAck);                                  // frame 6, ack 5
  EXPECT_TRUE(nothingBack(host, hf::menu("Z1")).empty());                     // frame 7
  EXPECT_TRUE(nothingBack(host, hf::xlt(5)).empty());                         // frame 8
  host.close();
  sim.stop();
  const auto lines = sim.transcriptLines();
  EXPECT_TRUE(hasLine(lines, "-- fault no-ack at acknowledgement 2"));
  EXPECT_TRUE(hasLine(lines, "-- fault nak at acknowledgement 3"));
  EXPECT_TRUE(hasLine(lines, "-- fault noise at acknowledgement 4"));
  EXPECT_TRUE(hasLine(lines, "-- fault silent at frame 8"));
  // The silenced erase still took effect.
  EXPECT_TRUE(hasLine(lines, "-- erase sector 5 at 214000 size 004000"));
}

TEST(DevsimFaults, HangupClosesTheLine) {
  // Frame 1 is acknowledged, and frame 2 makes the device close its side of the line.
  DevsimProcess sim("bcr", {"--hangup", "2"});
  ASSERT_TRUE(sim.started()) << sim.error();
  PtyHost host;
  ASSERT_TRUE(host.open(sim.path(), 9600));
  EXPECT_EQ(ask(host, hf::menu("WC"), 1), kAck);
  host.write(hf::menu("Z1"));
  pollfd p{host.fd(), POLLIN, 0};
  // poll returning 1 within two seconds means the host's descriptor has an event, which must be a
  // hang-up or an error rather than data.
  ASSERT_EQ(::poll(&p, 1, 2000), 1);
  EXPECT_TRUE(p.revents & (POLLHUP | POLLERR));
  host.close();
  EXPECT_EQ(sim.stop(), 0);
  const auto lines = sim.transcriptLines();
  EXPECT_TRUE(hasLine(lines, "-- fault hang-up at frame 2"));
  EXPECT_TRUE(hasLine(lines, "-- hang-up: line closed by the device"));
  // symlink_status does not follow the link, so even a link to a vanished pts counts as still
  // existing.
  EXPECT_FALSE(std::filesystem::exists(std::filesystem::symlink_status(sim.linkPath())));
}

TEST(DevsimFaults, ExitOnHangupEndsWhenTheHostCloses) {
  DevsimProcess sim("krz4820", {"--exit-on-hangup"});
  ASSERT_TRUE(sim.started()) << sim.error();
  {
    // The host is closed by its destructor at the closing brace, which is the close the device
    // must notice.
    PtyHost host;
    ASSERT_TRUE(host.open(sim.linkPath(), 9600));
    EXPECT_EQ(ask(host, hf::withCheck(hf::xlt(0)), 1), kAck);
  }
  EXPECT_EQ(sim.waitForExit(3000ms), 0);
  // The flash image is still written, at full size, when the device ends on its own.
  EXPECT_EQ(sim.flash().size(), 0x20000u);
  EXPECT_TRUE(hasLine(sim.transcriptLines(), "-- host closed the line"));
}

// A host that closes and reopens the port (as download does after every command) finds the
// device still there, still raw.
TEST(DevsimLine, SurvivesReopenAndPacesWhenAsked) {
  DevsimProcess sim("bcr", {"--pace"});
  ASSERT_TRUE(sim.started()) << sim.error();
  // A fresh host opens the same pts in each round, and Z1 must be answered both times.
  for (int round = 0; round < 2; ++round) {
    PtyHost host;
    ASSERT_TRUE(host.open(sim.path(), 9600));
    const auto start = std::chrono::steady_clock::now();
    const std::string z1 = "QVX 3.11 M0912\rEXT 1.04\rTKL 2.10\rEnabled\r";
    EXPECT_EQ(ask(host, hf::menu("Z1"), z1.size()), text(z1));
    // 41 characters at 9600 baud take about 43 ms.
    EXPECT_GE(std::chrono::steady_clock::now() - start, 35ms);
  }
}

TEST(DevsimCommandLine, RejectsBadArgumentsAndHelps) {
  DevsimProcess noKind("nonsense");
  EXPECT_FALSE(noKind.started());
  DevsimProcess badOption("bcr", {"--no-ack", "zero"});
  EXPECT_FALSE(badOption.started());
  EXPECT_NE(badOption.stderrText().find("--no-ack"), std::string::npos);
}

// A host that never reads fills the line; the device must still stop at once when asked.
TEST(DevsimLine, HostThatDoesNotReadDoesNotStallTheDevice) {
  DevsimProcess sim("bcr");
  ASSERT_TRUE(sim.started()) << sim.error();
  PtyHost host;
  ASSERT_TRUE(host.open(sim.path(), 9600));
  // Twelve Z3 commands go out, and the host never reads the replies.
  for (int i = 0; i < 12; ++i) host.write(hf::menu("Z3"));
  std::this_thread::sleep_for(200ms);
  const auto start = std::chrono::steady_clock::now();
  EXPECT_EQ(sim.stop(), 0);
  // stop must return 0 within one second even though the device still has replies the host never
  // read.
  EXPECT_LT(std::chrono::steady_clock::now() - start, 1000ms);
}
