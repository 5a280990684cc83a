// Frames byte for byte, and runs of the loader in this process against
// scripted terminals on the virtual PC (with a fast clock for the waits).
#include <gtest/gtest.h>

#include <cstdlib>

#include "console.h"
#include "frames.h"
#include "krzload_main.h"
#include "pc/machine.h"
#include "pc/scripted_line.h"
#include "s2_helpers.h"

namespace {

using Bytes = std::vector<std::uint8_t>;

// The MZN form packs the fields as binary year minus 100, month plus one, then day, hour, minute
// and second; every field equal to 0x10 is sent twice. The check byte is the XOR of all bytes as
// written, so the doubled DLEs cancel out.
TEST(KrzFrames, DateAndTimeOf16Dec2016At161616) {
    std::tm t{};
    t.tm_year = 116;
    t.tm_mon = 11;
    t.tm_mday = 16;
    t.tm_hour = t.tm_min = t.tm_sec = 16;
    EXPECT_EQ(with_check_byte(mzn_date_time(t)),
              (Bytes{0x10, 0x02, 'M', 'Z', 'N', 0x04, 0x10, 0x10, 0x0C, 0x10, 0x10, 0x10, 0x10, 0x10, 0x10, 0x10, 0x10,
                     0x10, 0x03, 0x10 ^ 0x02 ^ 'M' ^ 'Z' ^ 'N' ^ 0x04 ^ 0x0C ^ 0x10 ^ 0x03}));
    // The XLT form carries the same fields as two ASCII decimal digits each, ends in CR and has no
    // check byte.
    EXPECT_EQ(xlt_date_time(t), (Bytes{0x1B, 'X', 'L', 'T', 0x0C, '1', '6', '1', '2', '1', '6', '1', '6', '1', '6', '1', '6', 0x0D}));
    t.tm_year = 100;
    t.tm_mon = 0;
    t.tm_mday = 2;
    t.tm_hour = 3;
    t.tm_min = 4;
    t.tm_sec = 5;
    // tm_year 100 gives "00" and tm_mon 0 gives "01", which shows the year offset and the month
    // plus one.
    EXPECT_EQ(xlt_date_time(t), (Bytes{0x1B, 'X', 'L', 'T', 0x0C, '0', '0', '0', '1', '0', '2', '0', '3', '0', '4', '0', '5', 0x0D}));
}

TEST(KrzFrames, RecordFramesDoubleEveryDle) {
    // Each 0x10 of the payload is doubled. Of the 0x10 bytes XORed into the check, there are
    // eight, an even count, so they drop out and leave 0x01 ^ 0x20 ^ 0x00 ^ 0x41.
    Bytes frame = with_check_byte(mzn_record({0x20, 0x10, 0x00, 0x10, 0x10, 0x41}));
    EXPECT_EQ(frame, (Bytes{0x10, 0x02, 0x20, 0x10, 0x10, 0x00, 0x10, 0x10, 0x10, 0x10, 0x41, 0x10, 0x03,
                            0x01 ^ 0x20 ^ 0x00 ^ 0x41}));
    EXPECT_EQ(with_check_byte(mzn_block_erase(0x10)), (Bytes{0x10, 0x02, 'M', 'Z', 'N', 0x01, 0x10, 0x10, 0x03, 0x49}));
    // XOR of the frame: 0x10 twice cancels, and 0x02 ^ 0x20 ^ 0x03 gives 0x21.
    EXPECT_EQ(with_check_byte(clear_frame_a()), (Bytes{0x10, 0x02, 0x20, 0x00, 0x00, 0x00, 0x10, 0x03, 0x21}));
    EXPECT_EQ(with_check_byte(clear_frame_b()), (Bytes{0x10, 0x02, 0x20, 0xFF, 0xFF, 0xFF, 0x10, 0x03, 0xDE}));
    EXPECT_EQ(with_check_byte(start_os_frame()), (Bytes{0x10, 0x02, 0x20, 0xFF, 0xFF, 0x00, 0x10, 0x03, 0x21}));
    EXPECT_EQ(with_check_byte(xlt_command(0x0D)), (Bytes{0x1B, 'X', 'L', 'T', 0x0D, 0x0D, 0x1B ^ 'X' ^ 'L' ^ 'T'}));
}

// 266 bytes are ESC, six hex address characters, 128 data bytes as 256 hex characters, two hex
// check characters and CR.
TEST(KrzFrames, DataBlockIs266Bytes) {
    DataBlock block{};
    block.address = 0x2000AB;
    for (std::size_t i = 0; i < block_data_size; ++i) block.bytes[i] = static_cast<std::uint8_t>(i);
    Frame frame = xlt_data_block(block);
    ASSERT_EQ(frame.size(), 266u);
    EXPECT_EQ(std::string(frame.begin() + 1, frame.begin() + 7), "2000AB");
    // Data bytes 0x00 and 0x01 are written as the hex pairs "00" and "01".
    EXPECT_EQ(std::string(frame.begin() + 7, frame.begin() + 11), "0001");
    EXPECT_EQ(std::string(frame.begin() + 261, frame.begin() + 265), "7F00"); // last byte, XOR of 0..127 = 0
    EXPECT_EQ(frame.front(), 0x1B);
    EXPECT_EQ(frame.back(), 0x0D);
}

// A terminal on the scripted line: takes ESC frames (to CR, plus a check
// byte after XLT commands other than prepare and date/time) and DLE frames
// (to DLE ETX, plus the check byte), and answers at the rate it speaks.
class FakeTerminal {
public:
    // The fake takes bytes only at this line divisor; at any other rate it drops them and leaves
    // the partial frame untouched.
    std::uint16_t divisor = 12;
    std::string version = "CBQ V0310 KRZ4820";
    Bytes flash_type = {0xA4, 0x01, 0x00};
    std::vector<Bytes> frames;

    Bytes on_byte(std::uint8_t b, std::uint16_t line_divisor) {
        if (line_divisor != divisor) return {};
        current_.push_back(b);
        const Bytes& f = current_;
        if (f[0] == 0x1B) {
            if (f.size() < 2) return {};
            // The four-byte ESC Z frame is the version query, answered with the version text and
            // CR.
            if (f.size() == 4 && f[1] == 'Z' && f[3] == 0x0D) return finish(ascii(version + "\r"));
            if (f.size() >= 5 && f[1] == 'X') {
                // Prepare (0x0B) is six bytes with no check byte, and date/time (0x0C) is 18
                // bytes. Every other XLT command is ESC XLT, command, CR and check byte, which
                // makes 7 bytes. Prepare gets no answer and the others get ACK 0x06.
                std::size_t length = f[4] == 0x0B ? 6 : f[4] == 0x0C ? 18 : 7;
                if (f.size() == length) return finish(f[4] == 0x0B ? Bytes{} : Bytes{0x06});
                return {};
            }
            // A 266-byte ESC frame that starts with neither X nor Z is taken as a data block and
            // acknowledged.
            if (f[1] != 'X' && f[1] != 'Z' && f.size() == 266) return finish({0x06});
            return {};
        }
        if (f[0] == 0x10) {
            // The frame only ends on a DLE ETX whose DLE is unpaired. Otherwise 0x10 0x10 0x03 in
            // the payload would end the frame early.
            if (f.size() >= 2 && f[f.size() - 2] == 0x10 && f.back() == 0x03 && dle_count_even(f.size() - 2)) {
                closing_ = true;
                return {};
            }
            // The byte after the closing DLE ETX is the check byte, so the frame is complete here.
            if (closing_) {
                closing_ = false;
                // Nine bytes with 0x05 after MZN make the flash type query. It is answered with
                // flash_type, which a test may shorten or empty to act out a missing reply.
                bool query = f.size() == 9 && f[5] == 0x05;
                return finish(query ? flash_type : Bytes{0x06});
            }
            return {};
        }
        current_.clear(); // noise
        return {};
    }

private:
    // Stores the whole frame so tests can read what the loader sent, then starts a new frame.
    Bytes finish(Bytes answer) {
        frames.push_back(current_);
        current_.clear();
        return answer;
    }
    // The DLE at `at` closes the frame only if it is not the second of a pair.
    bool dle_count_even(std::size_t at) const {
        // Counts the run of 0x10 bytes back from `at`, stopping before index 1 so the opening DLE
        // is not counted. Run 3 (one data pair plus the closer) is odd and closes the frame; run 2
        // is a stuffed pair.
        std::size_t run = 0;
        for (std::size_t i = at; i > 1 && current_[i] == 0x10; --i) ++run;
        return run % 2 == 1;
    }
    Bytes current_;
    bool closing_ = false;
};

struct InProcessRun {
    int status;
    std::string out, err;
};

// Consumes the stream: it reads from the start, then closes f, so the caller must not use it
// again.
std::string contents(std::FILE* f) {
    std::string text;
    std::rewind(f);
    int c;
    while ((c = std::fgetc(f)) != EOF) text.push_back(static_cast<char>(c));
    std::fclose(f);
    return text;
}

class KrzInProcess : public ::testing::Test {
protected:
    std::shared_ptr<FakeTerminal> terminal = std::make_shared<FakeTerminal>();
    std::string path;

    void SetUp() override {
        // mkstemp makes a unique file; only its path is kept, and each run rewrites it.
        char name[] = "/tmp/krzload-unit.XXXXXX";
        int fd = mkstemp(name);
        ASSERT_GE(fd, 0);
        close(fd);
        path = name;
    }
    void TearDown() override { std::remove(path.c_str()); }

    InProcessRun run(const std::string& s2_text) {
        std::FILE* file = std::fopen(path.c_str(), "w");
        std::fputs(s2_text.c_str(), file);
        std::fclose(file);
        // Resetting the virtual PC before each run keeps runs in a loop independent of each other.
        pc::reset();
        auto line = std::make_shared<pc::ScriptedLine>();
        // Copies the current terminal pointer, so a terminal swapped in before run() is the one
        // that answers.
        auto fake = terminal;
        line->set_responder([fake](std::uint8_t b, std::uint16_t d) { return fake->on_byte(b, d); });
        pc::install_line(0, line);
        // Fast clock, so the loader's timeouts and retries pass quickly.
        pc::set_tick_speed(20.0);
        // The loader writes to krz_out and krz_err, which are sent to temporary files here and
        // read back after krzload_main returns.
        krz_out = std::tmpfile();
        krz_err = std::tmpfile();
        std::vector<std::string> args = {"krzload", path};
        std::vector<char*> argv;
        // argv points into the strings of args, which live until the end of this call.
        for (auto& a : args) argv.push_back(a.data());
        int status = krzload_main(static_cast<int>(argv.size()), argv.data());
        InProcessRun result{status, contents(krz_out), contents(krz_err)};
        krz_out = stdout;
        krz_err = stderr;
        pc::reset(); // joins the hardware thread: the fake's frames are ours to read
        return result;
    }
};

TEST_F(KrzInProcess, FlashTypeAnswers) {
    struct Case {
        Bytes answer;
        int status;
        std::string err;
        std::uint8_t first_erase; // block byte of block 1
    };
    const Case cases[] = {
        {{0xA4, 0x01, 0x00}, 0, "", 0x09},
        {{0x20, 0x01, 0x00}, 0, "", 0x04},
        {{0xA4, 0x1F}, 0, "", 0x09}, // the third byte may be missing
        {{0xE2, 0x20, 0x00}, 0, "", 0x09},
        {{0xA4, 0x20, 0x00}, 1, "Unknown Flash ROM type\n", 0},
        {{0xA4}, 1, "GetFlashtype: No response !!\n", 0},
        {{}, 1, "GetFlashtype: No response !!\n", 0},
    };

    for (const Case& c : cases) {
        terminal = std::make_shared<FakeTerminal>();
        // This terminal speaks at divisor 6, so the loader must find that rate.
        terminal->divisor = 6;
        terminal->version = "CBQV0320 KRZ5820 O/S";
        terminal->flash_type = c.answer;
        std::string text = s2_line(0x210000, ascii("APPLICATION")) + "\n" + s2_line(0x210010, ascii(";CBQV0300")) + "\n";
        InProcessRun r = run(text);
        EXPECT_EQ(r.status, c.status) << r.err;
        EXPECT_EQ(r.err, c.err);
        std::size_t queries = 0;
        for (const auto& f : terminal->frames) queries += f.size() == 9 && f[5] == 0x05;
        // An empty answer makes the loader ask three times before giving up; a short but present
        // answer is asked for only once.
        EXPECT_EQ(queries, c.answer.empty() ? 3u : 1u);
        if (c.status == 0) {
            ASSERT_GE(terminal->frames.size(), 3u);
            // The third recorded frame must be the erase of block 1, whose block byte depends on
            // the flash type: 0x09 for the A4 and E2 answers, 0x04 for 20 01 00.
            EXPECT_EQ(terminal->frames[2], (Bytes{0x10, 0x02, 'M', 'Z', 'N', 0x01, c.first_erase, 0x10, 0x03,
                                                  static_cast<std::uint8_t>(0x10 ^ 0x02 ^ 'M' ^ 'Z' ^ 'N' ^ 0x01 ^ c.first_erase ^ 0x10 ^ 0x03)}));
        }
    }
}

TEST_F(KrzInProcess, Overlapping4820RecordsAreRefusedBeforeAnyErase) {
    // The first record covers 0x200000 to 0x20001F, so the record at 0x200010 overlaps it. The
    // error names that address.
    std::string text = s2_line(0x200000, pattern(32, 1)) + "\n" + s2_line(0x200010, pattern(32, 2)) + "\n";
    for (std::uint32_t a = 0x200020; a < 0x208000; a += 32) text += s2_line(a, pattern(32, a)) + "\n";
    InProcessRun r = run(text);
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.err, path + ": records overlap at 0x200010, nothing was sent\n");
    EXPECT_EQ(terminal->frames.size(), 2u); // prepare and version query only
}

TEST_F(KrzInProcess, FileWithoutRecordsIsRefusedBeforeTheTerminalIsAsked) {
    // A file holding only an S0 header record.
    InProcessRun r = run("S00600004844521B\n");
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.err, path + ": no S2 record for the KRZ flash range, nothing was sent\n");
    EXPECT_TRUE(terminal->frames.empty());
}

TEST_F(KrzInProcess, DamagedRecordIsRefusedBeforeTheTerminalIsAsked) {
    // The second line has the non-hex digits GG.
    InProcessRun r = run(s2_line(0x200000, pattern(8, 1)) + "\nS2080000GG\n");
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.err, path + ": line 2 is not a valid S2 record\n");
    EXPECT_TRUE(terminal->frames.empty());
}

TEST_F(KrzInProcess, LongRecordsAndHolesReachThe4820) {
    // A record of 100 data bytes and one 300 bytes above it: both arrive.
    std::string text = s2_line(0x200000, pattern(100, 1)) + "\n" + s2_line(0x200000 + 400, pattern(100, 2)) + "\n";
    InProcessRun r = run(text);
    EXPECT_EQ(r.status, 0) << r.err;
    std::vector<std::string> addresses;
    for (const auto& f : terminal->frames) {
        // Only data blocks are 266 bytes long; characters 1 to 6 are their hex address.
        if (f.size() == 266) addresses.emplace_back(f.begin() + 1, f.begin() + 7);
    }
    // Address 400 is 0x190 above the first record. Because of the hole, the second block starts at
    // that record's own address and not at 0x200080.
    EXPECT_EQ(addresses, (std::vector<std::string>{"200000", "200190"}));
}

// The 4820 erases from the sector of the lowest record to the sector of the
// last data byte, both included, and never above sector 7.
TEST_F(KrzInProcess, Krz4820ErasesEverySectorItWrites) {
    struct Case {
        std::vector<std::pair<std::uint32_t, std::size_t>> records; // address, data bytes
        std::vector<std::uint8_t> sectors;
    };
    const Case cases[] = {
        {{{0x200000, 32}}, {0}},
        {{{0x203FE0, 32}}, {0}},                        // ends on the last byte of sector 0
        {{{0x203FF0, 32}}, {0, 1}},                     // crosses into sector 1
        {{{0x204000, 16}, {0x20BFF0, 16}}, {1, 2}},
        {{{0x200000, 32}, {0x21FFE0, 32}}, {0, 1, 2, 3, 4, 5, 6, 7}}, // the whole 128 KB
        {{{0x21C000, 16}, {0x21FFF0, 32}}, {7}},        // data past 0x220000 erases no sector 8
        {{{0x200000, 16}, {0x208000, 0}}, {0}},         // a record without data writes nothing
    };
    for (const Case& c : cases) {
        terminal = std::make_shared<FakeTerminal>();
        std::string text;
        // Each record's data comes from pattern, seeded with its address.
        for (const auto& [address, length] : c.records) text += s2_line(address, pattern(length, address)) + "\n";
        InProcessRun r = run(text);
        SCOPED_TRACE(text);
        EXPECT_EQ(r.status, 0) << r.err;
        std::string shown;
        std::vector<std::uint8_t> erased;
        for (std::uint8_t n : c.sectors) shown += std::to_string(n) + " ";
        for (const auto& f : terminal->frames) {
            // Erase frames are the 7-byte XLT frames whose command byte is a sector number below
            // 0x08. The other commands, 0x0B, 0x0C and 0x0D, are all above that.
            if (f.size() == 7 && f[1] == 'X' && f[4] < 0x08) erased.push_back(f[4]);
        }
        EXPECT_EQ(erased, c.sectors);
        // The printed list puts a space after each sector number and is followed by a newline,
        // then "Start downloading".
        EXPECT_NE(r.out.find("Erasing Flash ROM block " + shown + "\nStart downloading"), std::string::npos) << r.out;
    }
}

} // namespace
