// Device answers and flash effects, frame by frame, without a line.
#include <gtest/gtest.h>

#include "device_model.h"
#include "frames.h"
#include "host_frames.h"

using namespace devsim;
namespace hf = host_frames;

namespace {

// Fails the test and shows the bytes in hex when they do not parse as one complete frame; the
// frame is returned anyway.
Frame parsed(const hf::Bytes& bytes, Dialect dialect = Dialect::Download) {
  const ParseResult r = parseFrame(bytes, dialect);
  EXPECT_EQ(int(r.status), int(ParseStatus::Complete)) << hf::hex(bytes);
  return r.frame;
}

// The host's long-reply store: CR becomes LF, a NUL follows every LF, at most 936 places.
std::string hostArea(const Bytes& reply) {
  // Once 936 places are filled nothing more is stored, and an LF in the last place gets no NUL.
  // For example, the reply "AB\r" becomes A, B, LF, NUL.
  std::string area;
  for (std::uint8_t c : reply) {
    if (area.size() >= 936) break;
    const char ch = c == '\r' ? '\n' : char(c);
    area.push_back(ch);
    if (ch == '\n' && area.size() < 936) area.push_back('\0');
  }
  return area;
}

// One device of a kind with its default config. state and flash are built from config, which is
// declared first, so the initialiser order holds.
struct Device {
  explicit Device(DeviceKind kind) : config(defaultConfig(kind)), state(initialState(config)),
                                     flash(makeFlash(config.flashBase, config.flashSize)) {}
  // Each frame is parsed in its kind's dialect and answered against the same config, state and
  // flash, so later sends see earlier effects.
  Response send(const hf::Bytes& bytes) { return respond(config, state, flash, parsed(bytes, dialectOf(config.kind))); }
  DeviceConfig config;
  DeviceState state;
  FlashModel flash;
};

std::string str(const Bytes& b) { return std::string(b.begin(), b.end()); }

}  // namespace

// The reader model test reads index 621 of the host's area after "U2" and after "TK": model A
// shows two different characters there, model B the same one.
TEST(DeviceModel, ReaderModelTestSeesTheSettingAtIndex621) {
  for (char model : {'A', 'B'}) {
    SCOPED_TRACE(model);
    Device d(DeviceKind::Bcr);
    d.config.readerModel = model;
    d.send(hf::menu("U2"));
    // Read through hostArea, so index 621 counts the NULs the host adds after each LF.
    const std::string first = hostArea(d.send(hf::menu("Z3")).bytes);
    d.send(hf::menu("TK"));
    const std::string second = hostArea(d.send(hf::menu("Z3")).bytes);
    d.send(hf::menu("U2"));
    ASSERT_GT(first.size(), 621u);
    ASSERT_GT(second.size(), 621u);
    EXPECT_EQ(first[621], '0');
    EXPECT_EQ(second[621], model == 'A' ? '1' : '0');
    // U2 is sent last so the test also checks that the full Z3 answer equals settingsDump('0')
    // afterwards.
    EXPECT_EQ(str(d.send(hf::menu("Z3")).bytes), str(settingsDump('0')));
  }
}

TEST(DeviceModel, VersionLinesPerKind) {
  struct Row {
    DeviceKind kind;
    std::string z1;
  };
  const Row rows[] = {
      {DeviceKind::Bcr, "QVX 3.11 M0912\rEXT 1.04\rTKL 2.10\rEnabled\r"},
      {DeviceKind::Hht, "CAA V0200 HHT\rTKL 2.10\r"},
      {DeviceKind::Jvk, "JVKV0327\rJVK ROM 1.02\r"},
      {DeviceKind::Mzn, "MZNV0327\rMZN ROM 2.01\r"},
      {DeviceKind::Krz4820, "CBQ V0310 KRZ4820\r"},
      {DeviceKind::Krz5820, "CBQV0320 KRZ5820 O/S\r"},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(kindName(row.kind));
    Device d(row.kind);
    // Each line of the answer ends with CR.
    EXPECT_EQ(str(d.send(hf::menu("Z1")).bytes), row.z1);
  }
  Device bcr(DeviceKind::Bcr);
  // An override replaces the whole answer with the given lines, each followed by CR.
  bcr.config.z1Override = {"QVX 1.05", "x"};
  EXPECT_EQ(str(bcr.send(hf::menu("Z1")).bytes), "QVX 1.05\rx\r");
}

// Which frames each kind takes, and what it answers.
TEST(DeviceModel, AnswersPerKind) {
  struct Row {
    DeviceKind kind;
    hf::Bytes frame;
    const char* answer;   // hex of the answer, "" for none
    const char* reject;   // reason, "" when accepted
  };
  // 128 bytes of 0x5A addressed to 0x200000; the HHT and KRZ4820 acknowledge it, and the JVK
  // rejects it.
  const hf::Bytes block = hf::dataBlock(0x200000, hf::Bytes(128, 0x5A));
  const Row rows[] = {
      {DeviceKind::Bcr, hf::menu("WC"), "06", ""},
      {DeviceKind::Bcr, hf::menu("K8"), "06", ""},
      {DeviceKind::Bcr, hf::menu("WD"), "", ""},
      {DeviceKind::Bcr, hf::xlt(0x0B), "", ""},
      {DeviceKind::Bcr, hf::mznReset(), "", "unexpected-frame"},
      {DeviceKind::Hht, hf::menu("WC"), "", "unknown-command"},
      {DeviceKind::Hht, hf::xlt(0x0B), "", ""},
      {DeviceKind::Hht, block, "06", ""},
      {DeviceKind::Jvk, hf::xlt(3), "06", ""},
      {DeviceKind::Jvk, hf::mznReset(), "06", ""},
      {DeviceKind::Jvk, hf::mznFlashType(), "", "unknown-command"},
      {DeviceKind::Jvk, block, "", "unexpected-frame"},
      {DeviceKind::Jvk, hf::menu("ZY"), "", "unknown-command"},
      {DeviceKind::Mzn, hf::mznReset(), "", ""},
      {DeviceKind::Mzn, hf::mznFlashType(), "200100", ""},
      {DeviceKind::Mzn, hf::xlt(0x0A), "06", ""},
      {DeviceKind::Mzn, hf::mznText("\f0 % ready"), "06", ""},
      {DeviceKind::Mzn, hf::mznDateTime(26, 12, 16, 16, 16, 16), "06", ""},
      {DeviceKind::Mzn, hf::closeDle({0x10, 0x02, 'M', 'Z', 'N', 0x07}), "", "unknown-command"},
      {DeviceKind::Krz4820, hf::withCheck(hf::xlt(0x08)), "06", ""},
      {DeviceKind::Krz4820, hf::xltDateTime("261212120000"), "06", ""},
      {DeviceKind::Krz4820, hf::xlt(0x0B), "", ""},
      {DeviceKind::Krz4820, block, "06", ""},
      {DeviceKind::Krz4820, hf::menu("ZY"), "", "unknown-command"},
      {DeviceKind::Krz5820, hf::xlt(0x0B), "", ""},
      {DeviceKind::Krz5820, hf::xlt(0x0A), "", "unexpected-frame"},
      {DeviceKind::Krz5820, hf::mznReset(), "06", ""},
      {DeviceKind::Krz5820, hf::mznFlashType(), "A40100", ""},
      {DeviceKind::Krz5820, hf::record(0x200000, {0x00}), "06", ""},
  };
  // A fresh device for each row, so no row depends on another.
  for (const Row& row : rows) {
    SCOPED_TRACE(std::string(kindName(row.kind)) + " " + hf::hex(row.frame));
    Device d(row.kind);
    const Response r = d.send(row.frame);
    EXPECT_EQ(r.rejectReason, row.reject);
    EXPECT_EQ(hf::hex(r.bytes), row.answer);
    // acknowledgement is true exactly when the answer is a lone 06. A frame can be accepted with
    // no answer at all, as WD is on the BCR.
    EXPECT_EQ(r.acknowledgement, std::string(row.answer) == "06");
  }
}

TEST(DeviceModel, EraseGeometry) {
  struct Row {
    DeviceKind kind;
    Bytes flashType;  // empty: the kind's default
    hf::Bytes frame;
    std::uint32_t from, size;
  };
  // On the MZN with its default type, block numbers 4 and 0x10 are 12 blocks of 0x4000 apart:
  // 0x310000 and 0x340000.
  const Row rows[] = {
      {DeviceKind::Bcr, {}, hf::xlt(5), 0x814000, 0x4000},
      {DeviceKind::Hht, {}, hf::xlt(7), 0x21C000, 0x4000},
      {DeviceKind::Jvk, {}, hf::xlt(2), 0x020000, 0x10000},
      {DeviceKind::Mzn, {}, hf::mznErase(4), 0x310000, 0x4000},
      {DeviceKind::Mzn, {}, hf::mznErase(0x10), 0x340000, 0x4000},
      {DeviceKind::Mzn, {0xA4, 0x01, 0x00}, hf::mznErase(9), 0x310000, 0x10000},
      {DeviceKind::Krz4820, {}, hf::withCheck(hf::xlt(1)), 0x204000, 0x4000},
      {DeviceKind::Krz5820, {}, hf::mznErase(12), 0x240000, 0x10000},
      {DeviceKind::Krz5820, {0x20, 0x01, 0x00}, hf::mznErase(16), 0x240000, 0x4000},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(std::string(kindName(row.kind)) + " " + hf::hex(row.frame));
    Device d(row.kind);
    // A changed flash type needs the erase block derived again, since the config was built for the
    // kind's default.
    if (!row.flashType.empty()) {
      d.config.flashTypeAnswer = row.flashType;
      d.config.eraseBlock = eraseBlockForFlashType(row.flashType);
    }
    // Zeroing first makes the erased range the only 0xFF bytes, so both its start and its length
    // are checked.
    std::fill(d.flash.bytes.begin(), d.flash.bytes.end(), std::uint8_t{0});
    const Response r = d.send(row.frame);
    ASSERT_EQ(hf::hex(r.bytes), "06");
    // The expected start as an offset into the flash array.
    const std::uint32_t lo = row.from - d.flash.base;
    for (std::uint32_t i = 0; i < d.flash.bytes.size(); ++i) {
      const bool inside = i >= lo && i < lo + row.size;
      ASSERT_EQ(d.flash.bytes[i], inside ? 0xFF : 0x00) << "offset " << i;
    }
  }
}

TEST(DeviceModel, RecordsAndBlocksLandInFlash) {
  Device mzn(DeviceKind::Mzn);
  // 0x310010 lands at index 0x10010, so this MZN's flash array starts at 0x300000.
  mzn.send(hf::record(0x310010, {0x10, 0x20, 0x10}));
  EXPECT_EQ(mzn.flash.bytes[0x10010], 0x10);
  EXPECT_EQ(mzn.flash.bytes[0x10011], 0x20);
  EXPECT_EQ(mzn.flash.bytes[0x10012], 0x10);
  // A write outside the flash is still acknowledged and only reported as an event.
  const Response outside = mzn.send(hf::record(0x200000, {1, 2}));
  EXPECT_EQ(hf::hex(outside.bytes), "06");
  ASSERT_EQ(outside.events.size(), 1u);
  EXPECT_EQ(outside.events[0], "write at 200000 size 2 outside flash");

  // A BCR with a "BAD" ROM has its flash at 0x020000.
  Device bcr(DeviceKind::Bcr);
  bcr.config.romString = "BAD0100 ";
  // The flash is rebuilt because the constructor made it from the default base, before the ROM
  // string changed.
  bcr.config.flashBase = bcrFlashBase(bcr.config.romString);
  bcr.flash = makeFlash(bcr.config.flashBase, bcr.config.flashSize);
  hf::Bytes data(128);
  for (int i = 0; i < 128; ++i) data[i] = std::uint8_t(i);
  bcr.send(hf::dataBlock(0x020080, data));
  // 0x020080 - 0x020000 puts the block at offset 0x80.
  EXPECT_TRUE(std::equal(data.begin(), data.end(), bcr.flash.bytes.begin() + 0x80));
}

// The 5820 answers "Z1" with its ROM version while it has no O/S; the loader's clear frame
// removes the O/S and its start frame brings it back.
TEST(DeviceModel, Krz5820OsState) {
  Device d(DeviceKind::Krz5820);
  d.send(hf::record(0x200000, {0x00}));
  // 0xFF at 0x20FFFF clears the O/S and 0x00 there starts it again; each of these sends reports
  // exactly one event.
  Response r = d.send(hf::record(0x20FFFF, {0xFF}));
  ASSERT_EQ(r.events.size(), 1u);
  EXPECT_EQ(r.events[0], "O/S cleared");
  EXPECT_EQ(str(d.send(hf::menu("Z1")).bytes), "CAQV0102 KRZ5820 ROM\r");
  r = d.send(hf::record(0x20FFFF, {0x00}));
  ASSERT_EQ(r.events.size(), 1u);
  EXPECT_EQ(r.events[0], "O/S started");
  EXPECT_EQ(str(d.send(hf::menu("Z1")).bytes), "CBQV0320 KRZ5820 O/S\r");
}

TEST(DeviceModel, ClockEvents) {
  Device hht(DeviceKind::Hht);
  EXPECT_EQ(hht.send(hf::xltDateTime("261216161616")).events.at(0), "clock set 26-12-16 16:16:16");
  Device mzn(DeviceKind::Mzn);
  EXPECT_EQ(mzn.send(hf::mznDateTime(16, 12, 16, 16, 16, 16)).events.at(0), "clock set 16-12-16 16:16:16");
  // Month 13 is still reported as a clock event, marked invalid.
  EXPECT_EQ(mzn.send(hf::mznDateTime(26, 13, 1, 0, 0, 0)).events.at(0), "clock set 26-13-01 00:00:00 (invalid)");
}
