// krzload as a process against the simulated terminals on a pty.
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <fstream>
#include <map>

#include "devsim_process.h"
#include "krzload_process.h"
#include "s2_helpers.h"

namespace {

// Byte i of the simulator's flash is what the terminal holds at flash_base + i.
constexpr std::uint32_t flash_base = 0x200000;

// Builds an S2 file in memory together with what it should leave in flash, so a test writes text
// and checks flash from the same calls; a later record at the same address overwrites the expected
// byte.
struct Image {
    std::string text;                              // the S2 file
    std::map<std::uint32_t, std::uint8_t> bytes;   // what it puts where
    std::vector<std::string> records_hex;          // count-1 bytes of each S2 record, as hex
    void add(std::uint32_t address, const std::vector<std::uint8_t>& data) {
        text += s2_line(address, data) + "\n";
        for (std::size_t i = 0; i < data.size(); ++i) bytes[address + i] = data[i];
        std::string line = s2_line(address, data);
        // substr(4, ...) skips "S2" and the count pair and keeps the address and data without the
        // checksum: 32 data bytes give 2 * 35 = 70 hex digits. Only the number of entries is used
        // below.
        records_hex.push_back(line.substr(4, 2 * (data.size() + 3)));
    }
    void add_text(const std::string& line) { text += line + "\n"; }
    // The O/S tests begin their image with this record.
    void add_os_marker() { add(0x200000, ascii("KRZ by QVX")); }
    // The identifier record follows the header with a ';' in front; the refusal tests put the
    // version string to be compared there.
    void add_application_header(const std::string& ident) {
        add(0x210000, ascii("APPLICATION"));
        add(0x210010, ascii(";" + ident));
    }
};

// Transcript lines starting "H> " hold what the host sent, one frame each as hex text; the prefix
// is stripped.
std::vector<std::string> host_frames(const DevsimProcess& dev) {
    std::vector<std::string> frames;
    for (const auto& line : dev.transcriptLines()) {
        if (line.rfind("H> ", 0) == 0) frames.push_back(line.substr(3));
    }
    return frames;
}

std::string transcript_text(const DevsimProcess& dev) {
    std::string text;
    for (const auto& line : dev.transcriptLines()) text += line + "\n";
    return text;
}

// Each test runs in its own temporary directory, removed with all its contents afterwards.
class KrzEndToEnd : public ::testing::Test {
protected:
    std::filesystem::path dir;
    void SetUp() override {
        char pattern[] = "/tmp/krzload-e2e.XXXXXX";
        ASSERT_NE(mkdtemp(pattern), nullptr);
        dir = pattern;
    }
    void TearDown() override { std::filesystem::remove_all(dir); }

    std::string write_file(const std::string& name, const std::string& text) {
        std::ofstream(dir / name, std::ios::binary) << text;
        return (dir / name).string();
    }
    // The simulator is stopped once krzload exits, before callers read its transcript or flash; a
    // simulator that failed to start is reported with its error, but the run still goes ahead.
    KrzloadRun load(DevsimProcess& dev, const std::vector<std::string>& args) {
        EXPECT_TRUE(dev.started()) << dev.error();
        KrzloadRun run = run_krzload(dev.path(), args, dir);
        dev.stop();
        return run;
    }
    // skip names one address left out of the check. address - flash_base is unsigned, so an
    // expected byte below flash_base wraps to a huge offset and fails the bound check instead of
    // reading out of range.
    static void expect_flash_holds(const DevsimProcess& dev, const Image& image, std::uint32_t skip = 0) {
        std::vector<std::uint8_t> flash = dev.flash();
        ASSERT_FALSE(flash.empty());
        for (const auto& [address, byte] : image.bytes) {
            if (address == skip) continue;
            ASSERT_LT(address - flash_base, flash.size());
            ASSERT_EQ(flash[address - flash_base], byte) << std::hex << address;
        }
    }
};

// The frames both kinds get first: prepare command, version query.
const std::string prepare = "1B584C540B0D";
const std::string query = "1B5A310D";

TEST_F(KrzEndToEnd, Krz4820FiveRecordsOf30BytesMakeTwoBlocks) {
    Image image;
    // Four 30-byte records fill 120 bytes of a 128-byte block; the fifth would cross its end, so
    // it starts a second block at 0x200078. Each block is padded with 0xFF, and one dot is printed
    // for the two blocks.
    for (int i = 0; i < 5; ++i) image.add(0x200000 + 30 * i, pattern(30, i));
    std::string file = write_file("app.S2", image.text);
    DevsimProcess dev("krz4820");
    KrzloadRun run = load(dev, {"-p1", file});

    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(run.err, "");
    EXPECT_EQ(run.out, banner() + "using COM1 (0x3F8) @9600 to send " + file +
                           "\nErasing Flash ROM block 0 \nStart downloading....\n.\nSending date/time ...\nSending reset...\n");

    // Block texts built by hand: address, 128 bytes (fill FF), XOR, CR.
    auto block = [&](std::uint32_t address, std::size_t from, std::size_t count) {
        // A block frame is ESC, then the address, the 128 data bytes and their XOR as ASCII hex
        // digits, then CR; the transcript shows every frame byte as two hex digits again, hence
        // hex_of. The XOR includes the 0xFF padding.
        std::string text = "1B";
        char buf[8];
        std::snprintf(buf, sizeof buf, "%06X", address);
        text += hex_of(buf);
        std::uint8_t x = 0;
        std::string data;
        for (std::size_t i = 0; i < 128; ++i) {
            std::uint8_t b = i < count ? image.bytes.at(0x200000 + from + i) : 0xFF;
            x ^= b;
            std::snprintf(buf, sizeof buf, "%02X", b);
            data += buf;
        }
        std::snprintf(buf, sizeof buf, "%02X", x);
        return text + hex_of(data + buf) + "0D";
    };
    std::vector<std::string> frames = host_frames(dev);
    ASSERT_EQ(frames.size(), 9u) << transcript_text(dev);
    EXPECT_EQ(frames[0], prepare);
    EXPECT_EQ(frames[1], query);
    EXPECT_EQ(frames[2], "1B584C54000D56"); // sector 0, which the image lies in
    // Command frames are ESC X L T, a code and CR, followed by the XOR of all of them:
    // 1B^58^4C^54^00^0D = 56 for the erase of sector 0, and code 08 gives 5E. Code 09 follows the
    // blocks and 0A is the reset.
    EXPECT_EQ(frames[3], "1B584C54080D5E");
    EXPECT_EQ(frames[4], block(0x200000, 0, 120));
    EXPECT_EQ(frames[5], block(0x200078, 120, 30));
    EXPECT_EQ(frames[6], "1B584C54090D5F");
    // The date/time frame's contents follow the clock, so only its code 0C and its 18 bytes are
    // checked.
    EXPECT_EQ(frames[7].substr(0, 10), "1B584C540C");
    EXPECT_EQ(frames[7].size(), 36u);
    EXPECT_EQ(frames[8], "1B584C540A0D5C");
    expect_flash_holds(dev, image);
}

TEST_F(KrzEndToEnd, Krz4820OsLoadErasesEverySectorItWrites) {
    Image image;
    image.add_os_marker();
    for (std::uint32_t a = 0x200010; a < 0x20A000; a += 32) image.add(a, pattern(32, a));
    std::string file = write_file("os.S2", image.text);
    DevsimProcess dev("krz4820");
    KrzloadRun run = load(dev, {"-x", "-b19200", file});

    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(run.err, "Option 'x' not supported\n");
    std::string head = banner() + "using COM1 (0x3F8) @19200 to send " + file + "\nErasing Flash ROM block 0 1 2 \nStart downloading....\n";
    ASSERT_EQ(run.out.substr(0, head.size()), head);
    std::string tail = "\nSending date/time ...\nSending reset...\n";
    ASSERT_GE(run.out.size(), head.size() + tail.size());
    EXPECT_EQ(run.out.substr(run.out.size() - tail.size()), tail);
    std::string dots = run.out.substr(head.size(), run.out.size() - head.size() - tail.size());
    EXPECT_EQ(dots, std::string((0xA010 + 127) / 128 - 1, '.')); // every block but the last
    std::vector<std::string> frames = host_frames(dev);
    ASSERT_GE(frames.size(), 6u);
    // the prepare command went out at 19200, which the 4820 does not hear
    EXPECT_EQ(frames[0], query);
    // The image's last byte lies at 0x209FFF, and sectors 0, 1 and 2 are erased before the start
    // frame.
    EXPECT_EQ(frames[1], "1B584C54000D" "56");
    EXPECT_EQ(frames[2], "1B584C54010D" "57");
    EXPECT_EQ(frames[3], "1B584C54020D" "54"); // the data ends in sector 2
    EXPECT_EQ(frames[4], "1B584C54080D" "5E");
    expect_flash_holds(dev, image);
}

// The sector holding the end of the image is erased too: a 4 KB image lies
// in sector 0 and is written into erased flash.
TEST_F(KrzEndToEnd, Krz4820ImageInsideSectorZeroErasesIt) {
    Image image;
    for (std::uint32_t a = 0x200000; a < 0x201000; a += 32) image.add(a, pattern(32, a));
    std::string file = write_file("app.S2", image.text);
    // The simulator's flash starts as 0x4000 zero bytes; after the load, 0x1000 to 0x3FFF, which
    // the image does not touch, must read 0xFF, so sector 0 was erased as a whole and not only
    // where written.
    std::ofstream(dir / "old.bin", std::ios::binary) << std::string(0x4000, '\0');
    DevsimProcess dev("krz4820", {"--flash-preload", (dir / "old.bin").string()});
    KrzloadRun run = load(dev, {file});

    EXPECT_EQ(run.status, 0) << run.err;
    std::string head = banner() + "using COM1 (0x3F8) @9600 to send " + file + "\nErasing Flash ROM block 0 \nStart";
    EXPECT_EQ(run.out.substr(0, head.size()), head);
    std::vector<std::string> frames = host_frames(dev);
    ASSERT_GE(frames.size(), 3u);
    EXPECT_EQ(frames[2], "1B584C54000D" "56");
    expect_flash_holds(dev, image);
    std::vector<std::uint8_t> flash = dev.flash();
    ASSERT_GE(flash.size(), 0x4000u);
    EXPECT_EQ(std::count(flash.begin() + 0x1000, flash.begin() + 0x4000, 0xFF), 0x3000); // the rest of sector 0
}

TEST_F(KrzEndToEnd, Krz5820OsLoadClearsErases64KBlocksAndStartsTheOs) {
    Image image;
    image.add_os_marker();
    for (std::uint32_t a = 0x200010; a < 0x220000; a += 32) image.add(a, pattern(32, a));
    image.add(0x220000, {0x10, 0x10, 0x02, 0x03}); // DLE pairs in the data
    std::string file = write_file("os.S2", image.text);
    DevsimProcess dev("krz5820");
    KrzloadRun run = load(dev, {file});

    EXPECT_EQ(run.status, 0) << run.err << transcript_text(dev).substr(0, 2000);
    EXPECT_EQ(run.err, "");
    std::string head = banner() + "using COM1 (0x3F8) @9600 to send " + file + "\nClearing O/S\nErasing Flash ROM block 0 1 2 \n";
    ASSERT_EQ(run.out.substr(0, head.size()), head);
    // The 5820 gets one dot per record, not per block.
    EXPECT_EQ(run.out.substr(head.size()), std::string(image.records_hex.size(), '.') + "\nSending date/time\nSending reset..\n");

    std::vector<std::string> frames = host_frames(dev);
    // The 5820 hears nothing at 9600: query at 19200, clear A, clear B, reset, flash type,
    // three erases, the records, start O/S, date/time, reset.
    ASSERT_EQ(frames.size(), 8 + image.records_hex.size() + 3) << transcript_text(dev).substr(0, 3000);
    EXPECT_EQ(frames[0], query);
    // Check bytes for these frames: 01^20^00^00^00 = 21 for the first clear, and 01^20^FF^FF^FF =
    // DE for the second.
    EXPECT_EQ(frames[1], "1002200000001003" "21");
    EXPECT_EQ(frames[2], "100220FFFFFF1003" "DE");
    EXPECT_EQ(frames[3], "10024D5A4E031003" "5B");
    EXPECT_EQ(frames[4], "10024D5A4E0510035D");
    // The blocks printed as 0, 1 and 2 go out with codes 08, 09 and 0A.
    EXPECT_EQ(frames[5], "10024D5A4E01081003" "51");
    EXPECT_EQ(frames[6], "10024D5A4E01091003" "50");
    EXPECT_EQ(frames[7], "10024D5A4E010A1003" "53");
    // the last record: address 22 00 00, data 10 10 02 03, every 10 doubled;
    // check = 01 XOR the bytes other than 10 = 01^22^00^00^02^03 = 22
    EXPECT_EQ(frames[8 + image.records_hex.size() - 1], "1002220000101010100203100322");
    // The start frame carries 20 FF FF 00, and 01^20^FF^FF^00 = 21.
    EXPECT_EQ(frames[8 + image.records_hex.size()], "100220FFFF001003" "21");
    EXPECT_EQ(frames[frames.size() - 2].substr(0, 12), "10024D5A4E04");
    EXPECT_EQ(frames.back(), "10024D5A4E031003" "5B");
    expect_flash_holds(dev, image, 0x20FFFF);
    std::vector<std::uint8_t> flash = dev.flash();
    // Offset 0x0FFFF is address 0x20FFFF; starting the O/S leaves 0x00 there, which is why the
    // image check above skips that address.
    EXPECT_EQ(flash.at(0x0FFFF), 0x00); // started
}

TEST_F(KrzEndToEnd, Krz5820WithoutOsTakesAnOsIn16KBlocksWithoutClearing) {
    Image image;
    image.add_os_marker();
    image.add(0x201000, pattern(20, 1)); // address byte 10 doubled
    image.add(0x240000, pattern(20, 2));
    image.add(0x244000, pattern(20, 3));
    std::string file = write_file("os.S2", image.text);
    // Without an O/S no clear frames are sent and 16 KB blocks are erased: the last byte,
    // 0x244013, lies 0x44013 above 0x200000, in block 0x44013 / 0x4000 = 17, so blocks 0 to 17 go
    // out.
    DevsimProcess dev("krz5820", {"--no-os", "--flash-type", "200100"});
    KrzloadRun run = load(dev, {"-p1", file});

    EXPECT_EQ(run.status, 0) << run.err;
    std::string erased;
    for (int k = 0; k <= 17; ++k) erased += std::to_string(k) + " ";
    EXPECT_EQ(run.out, banner() + "using COM1 (0x3F8) @9600 to send " + file + "\nErasing Flash ROM block " + erased +
                           "\n....\nSending date/time\nSending reset..\n");
    std::vector<std::string> frames = host_frames(dev);
    // query, flash type, 18 erases, 4 records, start O/S, date/time, reset
    ASSERT_EQ(frames.size(), 2 + 18 + 4 + 3u) << transcript_text(dev);
    EXPECT_EQ(frames[1], "10024D5A4E0510035D");
    EXPECT_EQ(frames[2], "10024D5A4E01001003" "59");
    EXPECT_EQ(frames[2 + 16], "10024D5A4E01101003" "49"); // block 16: byte 10, not doubled
    EXPECT_EQ(frames[21].substr(0, 12), "100220101000");    // address 20 10 00: its 10 doubled
    EXPECT_EQ(frames[24], "100220FFFF001003" "21");
    expect_flash_holds(dev, image);
}

TEST_F(KrzEndToEnd, Krz5820ApplicationLoadHasNoStartFrame) {
    Image image;
    image.add_application_header("CBQV0300");
    for (std::uint32_t a = 0x210020; a < 0x210400; a += 32) image.add(a, pattern(32, a));
    std::string file = write_file("app.S2", image.text);
    DevsimProcess dev("krz5820");
    KrzloadRun run = load(dev, {file});

    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(run.out, banner() + "using COM1 (0x3F8) @9600 to send " + file + "\nErasing Flash ROM block 1 \n" +
                           std::string(image.records_hex.size(), '.') + "\nSending date/time\nSending reset..\n");
    std::vector<std::string> frames = host_frames(dev);
    // query, flash type, erase of block 1, the records, date/time, reset
    ASSERT_EQ(frames.size(), 3 + image.records_hex.size() + 2);
    // An application in 0x210000 to 0x2103FF needs only block 1, code 09, and no start frame
    // follows the records.
    EXPECT_EQ(frames[2], "10024D5A4E01091003" "50");
    for (const auto& f : frames) EXPECT_NE(f, "100220FFFF001003" "21");
    expect_flash_holds(dev, image);
}

TEST_F(KrzEndToEnd, SilentTerminal) {
    std::string file = write_file("app.S2", s2_line(0x200000, pattern(8, 0)) + "\n");
    DevsimProcess dev("krz4820", {"--silent-from", "1"});
    KrzloadRun run = load(dev, {file});
    // The silent terminal ends the run with status 1 and nothing printed after the line naming the
    // port.
    EXPECT_EQ(run.status, 1);
    EXPECT_EQ(run.err, "KRZ did not respond !!\n");
    EXPECT_EQ(run.out, banner() + "using COM1 (0x3F8) @9600 to send " + file + "\n");
}

TEST_F(KrzEndToEnd, TerminalThatHangsUpIsSilentNotFatal) {
    std::string file = write_file("app.S2", s2_line(0x200000, pattern(8, 0)) + "\n");
    DevsimProcess dev("krz4820", {"--hangup", "2"});
    auto start = std::chrono::steady_clock::now();
    KrzloadRun run = load(dev, {file});
    EXPECT_EQ(run.status, 1);
    EXPECT_EQ(run.err, "KRZ did not respond !!\n");
    // A hang-up must read as silence, with the same message, and the run must end within 5
    // seconds.
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(5));
}

TEST_F(KrzEndToEnd, AcknowledgedOnTheThirdTry) {
    std::string file = write_file("app.S2", s2_line(0x200000, pattern(8, 0)) + "\n");
    DevsimProcess dev("krz4820", {"--nak", "2,3"}); // acknowledgement 1: the erase of sector 0
    KrzloadRun run = load(dev, {file});
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(run.err, "");
    std::vector<std::string> frames = host_frames(dev);
    // Acknowledgements 2 and 3 are NAKs, so the start frame goes out three times before the load
    // goes on.
    EXPECT_EQ(std::count(frames.begin(), frames.end(), "1B584C54080D5E"), 3);
}

TEST_F(KrzEndToEnd, TwoNaksThenSilence) {
    std::string file = write_file("app.S2", s2_line(0x200000, pattern(8, 0)) + "\n");
    DevsimProcess dev("krz4820", {"--nak", "2,3", "--no-ack", "4"}); // after the erase of sector 0
    KrzloadRun run = load(dev, {file});
    EXPECT_EQ(run.status, 1);
    // After two NAKs the third try gets no reply at all, which the message shows as FFFF, and the
    // status is 1.
    EXPECT_EQ(run.err, "Start of download command: no ACK received !! (FFFF)\n");
}

// A byte the terminal sent too many never answers a later frame: the block
// after one answered 06 06 is NAKed and goes again.
TEST_F(KrzEndToEnd, SurplusAcknowledgementNeverAnswersTheNextFrame) {
    struct Case {
        const char* kind;
        Image image;
        std::string noise_ack, nak_ack; // devsim acknowledgement numbers
        std::size_t resent;             // index of the NAKed frame among the frames heard
    };
    // 4820: three blocks ending at the top of sector 0; acknowledgements: erase 0,
    // start, block 1 (06 06), block 2 (15). 5820: an application; acknowledgements:
    // erase of block 1, record 1 (06 06), record 2 (15).
    Image blocks, records;
    // 0x203E80 to 0x203FFF holds twelve 32-byte records, four to a block, so the 4820 sends three
    // blocks: frames are prepare, query, erase, start, block 1 at index 4 and block 2 at 5. For
    // the 5820, frame 4 is record 2 after query, flash type, erase and record 1.
    for (std::uint32_t a = 0x203E80; a < 0x204000; a += 32) blocks.add(a, pattern(32, a));
    records.add_application_header("CBQV0300");
    for (std::uint32_t a = 0x210020; a < 0x210080; a += 32) records.add(a, pattern(32, a));
    const Case cases[] = {
        {"krz4820", blocks, "3", "4", 5},
        {"krz5820", records, "2", "3", 4},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.kind);
        std::string file = write_file("app.S2", c.image.text);
        DevsimProcess dev(c.kind, {"--noise", c.noise_ack, "--noise-bytes", "06", "--nak", c.nak_ack});
        KrzloadRun run = load(dev, {file});
        EXPECT_EQ(run.status, 0) << run.err;
        EXPECT_EQ(run.err, "");
        std::vector<std::string> frames = host_frames(dev);
        ASSERT_GT(frames.size(), c.resent + 2) << transcript_text(dev);
        // The NAKed frame must be sent again at once, and the frame after that must be a different
        // one.
        EXPECT_EQ(frames[c.resent + 1], frames[c.resent]) << transcript_text(dev);
        EXPECT_NE(frames[c.resent + 2], frames[c.resent]) << transcript_text(dev);
        expect_flash_holds(dev, c.image, 0x20FFFF);
    }
}

TEST_F(KrzEndToEnd, RefusalsByTheCompatibilityRules) {
    struct Case {
        const char* kind;
        std::vector<std::string> devsim_args;
        std::string ident;
        std::string err; // %s is the file name
    };
    // A 5820 without O/S refuses any application; CBQV0400 is above the device's CBQV0320; a CBPV
    // identifier does not match the 5820's O/S; the 4820 refuses a CBPV file as not compatible
    // with ROM. Each refusal may follow only prepare and query.
    const Case cases[] = {
        {"krz5820", {"--no-os"}, "CBQV0300", "KRZ O/S not loaded, load O/S first !!!\n"},
        {"krz5820", {}, "CBQV0400", "%s needs a higher version of KRZ O/S (CBQV0400)\n"},
        {"krz5820", {}, "CBPV0100", "%s (CBPV0100) not compatible with KRZ O/S (CBQV0320)\n"},
        {"krz4820", {}, "CBPV0100", "%s not compatible with ROM !!!\n"},
    };
    for (const Case& c : cases) {
        Image image;
        image.add_application_header(c.ident);
        std::string file = write_file("app.S2", image.text);
        DevsimProcess dev(c.kind, c.devsim_args);
        KrzloadRun run = load(dev, {file});
        std::string err = c.err;
        // %s is replaced by the file name before comparing.
        if (auto at = err.find("%s"); at != std::string::npos) err.replace(at, 2, file);
        EXPECT_EQ(run.status, 1) << c.ident;
        EXPECT_EQ(run.err, err);
        for (const auto& f : host_frames(dev)) {
            EXPECT_TRUE(f == prepare || f == query) << "sent after refusal: " << f;
        }
    }
}

// Device answers and file identifiers reach the terminal with their control
// bytes shown as text, never raw.
TEST_F(KrzEndToEnd, ControlBytesOfAnswersAndIdentifiersAreShownAsText) {
    struct Case {
        std::vector<std::string> devsim_args;
        std::string ident;
        std::string err; // after the file name
    };
    const Case cases[] = {
        {{"--krz-version", "\x1b[2JCBQV0320"}, "\x1b]0;pwn\x07",
         " (\\x1b]0;pwn\\x07) not compatible with KRZ O/S (\\x1b[2JCBQV)\n"},
        {{}, "CBQ\x7f" "999\x9b", " needs a higher version of KRZ O/S (CBQ\\x7f999\\x9b)\n"},
    };
    for (const Case& c : cases) {
        Image image;
        image.add_application_header(c.ident);
        std::string file = write_file("app.S2", image.text);
        DevsimProcess dev("krz5820", c.devsim_args);
        KrzloadRun run = load(dev, {file});
        EXPECT_EQ(run.status, 1);
        EXPECT_EQ(run.err, file + c.err);
        // No byte of either stream may be a C0 control other than newline, DEL, or a C1 byte from
        // 0x80 to 0x9F.
        for (char byte : run.err + run.out) {
            unsigned char u = static_cast<unsigned char>(byte);
            EXPECT_FALSE((u < 0x20 && u != '\n') || u == 0x7F || (u >= 0x80 && u <= 0x9F)) << int(u);
        }
    }
}

TEST_F(KrzEndToEnd, HelpSendsNothing) {
    DevsimProcess dev("krz4820");
    ASSERT_TRUE(dev.started());
    // Both spellings end with status 0 and send no frame even with a file name present, and the
    // help names the simulator's device as COM1.
    for (const char* option : {"--help", "-h"}) {
        KrzloadRun run = run_krzload(dev.path(), {option, "app.S2"}, dir);
        EXPECT_EQ(run.status, 0) << option;
        EXPECT_EQ(run.err, "") << option;
        ASSERT_EQ(run.out.rfind(banner() + "Usage: " + KRZLOAD_BIN + " ", 0), 0u) << run.out;
        EXPECT_NE(run.out.find("COM1 = " + dev.path()), std::string::npos) << run.out;
        EXPECT_NE(run.out.find("4800"), std::string::npos) << run.out;
    }
    dev.stop();
    EXPECT_EQ(host_frames(dev), std::vector<std::string>{});
}

TEST_F(KrzEndToEnd, CommandLineFailures) {
    DevsimProcess dev("krz4820");
    ASSERT_TRUE(dev.started());
    // Without a file name the usage line goes to stderr with status 1, after the banner on stdout;
    // options alone still fail.
    KrzloadRun run = run_krzload(dev.path(), {}, dir);
    EXPECT_EQ(run.status, 1);
    EXPECT_EQ(run.err, std::string("Usage: ") + KRZLOAD_BIN + " [-p[1|2]] [-b[19200|9600|2400]] <O/S or Application file.S2>\n");
    EXPECT_EQ(run.out, banner());

    run = run_krzload(dev.path(), {"-p1", "-b19200"}, dir);
    EXPECT_EQ(run.status, 1);

    run = run_krzload(dev.path(), {(dir / "missing.S2").string()}, dir);
    EXPECT_EQ(run.status, 1);
    EXPECT_EQ(run.err, "Can't open " + (dir / "missing.S2").string() + "\nNo such file or directory\n");

    // the file is looked at before the port: these need one worth loading
    const std::string app = write_file("app.S2", s2_line(0x200000, pattern(8, 0)) + "\n");

    run = run_krzload(dev.path(), {"-p5", "x.S2"}, dir);
    EXPECT_EQ(run.status, 1);
    EXPECT_EQ(run.err, "Port '5' not supported, use 1 to 4\n");

    // A COM1 device that does not exist gives "Can't open COM1" and the system's reason after the
    // path.
    run = run_krzload((dir / "no-such-device").string(), {app}, dir);
    EXPECT_EQ(run.status, 1);
    EXPECT_EQ(run.err, "Can't open COM1\n" + (dir / "no-such-device").string() + ": No such file or directory\n");

    // a port another program holds
    int held = ::open(dev.path().c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK);
    ASSERT_GE(held, 0);
    ASSERT_EQ(::flock(held, LOCK_EX | LOCK_NB), 0);
    run = run_krzload(dev.path(), {app}, dir);
    ::close(held);
    EXPECT_EQ(run.status, 1);
    EXPECT_EQ(run.err, "Can't open COM1\n" + dev.path() + ": in use by another program\n");
    dev.stop();
    // None of these failures may put a frame on the line.
    for (const auto& line : dev.transcriptLines()) EXPECT_NE(line.rfind("H> ", 0), 0u) << line;
}

// True when the transcript holds no "H> " line, the same as host_frames being empty without
// building the list.
bool nothing_reached_the_terminal(const DevsimProcess& dev) {
    for (const auto& line : dev.transcriptLines()) {
        if (line.rfind("H> ", 0) == 0) return false;
    }
    return true;
}

// Files with nothing to load end before the port is touched: their message,
// status 1, and not one byte on the line.
TEST_F(KrzEndToEnd, NothingToLoadIsRefusedBeforeThePortOpens) {
    Image application;
    application.add_application_header("CBQV0300");
    application.add(0x210020, pattern(32, 1));
    const std::string app = write_file("app.S2", application.text);
    std::filesystem::create_directory(dir / "folder.S2");
    ASSERT_EQ(::mkfifo((dir / "fifo.S2").c_str(), 0600), 0);
    // The reader image lies at 0x000000, 0x010000 and 0x300000; the other image ends 16 bytes
    // before 0x200000 and starts again at 0x280001; none of these counts as KRZ flash.
    Image reader; // a bar code reader's image: low flash and beyond the KRZ window
    reader.add(0x000000, pattern(32, 2));
    reader.add(0x010000, pattern(32, 3));
    reader.add(0x300000, pattern(32, 4));
    Image below; // just outside on both sides of the 5820's window
    below.add(0x1FFFE0, pattern(16, 5));
    below.add(0x280001, pattern(16, 6));

    const std::string nothing = ": no S2 record for the KRZ flash range, nothing was sent\n";
    struct Case {
        const char* name;
        std::string file;
        std::string err;
        // shell, when set, is a command run by a shell with the krzload binary as $0 and its
        // arguments as $@; the pipe row uses it to feed app.S2 through cat to /dev/stdin.
        std::string shell = "";
    };
    const Case cases[] = {
        {"empty file", write_file("empty.S2", ""), "%s" + nothing},
        {"text", write_file("text.S2", "Hello,\r\nthis is a letter, S2 is not at a line's start.\n"), "%s" + nothing},
        {"only S0, S1 and S9", write_file("s1.S2", "S00600004844521B\nS1130000" + hex_of("0123456789ABCDEF") + "00\nS9030000FC\n"),
         "%s" + nothing},
        {"bar code reader image", write_file("bcr.S2", reader.text), "%s" + nothing},
        {"records just outside", write_file("outside.S2", below.text), "%s" + nothing},
        {"missing file", (dir / "missing.S2").string(), "Can't open %s\nNo such file or directory\n"},
        {"a file as folder", app + "/x.S2", "Can't open %s\nNot a directory\n"},
        {"directory", (dir / "folder.S2").string(), "Can't read %s: not a regular file\n"},
        {"FIFO without writer", (dir / "fifo.S2").string(), "Can't read %s: not a regular file\n"},
        {"/dev/zero", "/dev/zero", "Can't read %s: not a regular file\n"},
        {"pipe", "/dev/stdin", "Can't read %s: not a regular file\n", "cat '" + app + "' | exec \"$0\" \"$@\""},
        {"read error", "/proc/self/mem", "Can't read %s: Input/output error\n"},
    };
    for (const Case& c : cases) {
        DevsimProcess dev("krz4820");
        ASSERT_TRUE(dev.started()) << dev.error();
        auto start = std::chrono::steady_clock::now();
        KrzloadRun run = run_krzload(dev.path(), {"-p1", c.file}, dir, c.shell);
        // Each refusal must take under 3 seconds: an ordinary open of a FIFO without a writer
        // would block, and /dev/zero never ends.
        EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(3)) << c.name;
        dev.stop();
        std::string err = c.err;
        // Every row holds %s, so find always succeeds here.
        err.replace(err.find("%s"), 2, c.file);
        EXPECT_EQ(run.status, 1) << c.name;
        EXPECT_EQ(run.err, err) << c.name;
        EXPECT_EQ(run.out, banner()) << c.name;
        EXPECT_TRUE(nothing_reached_the_terminal(dev)) << c.name << "\n" << transcript_text(dev);
    }
}

TEST_F(KrzEndToEnd, UnreadableFileNamesItsReason) {
    if (::geteuid() != 0) GTEST_SKIP() << "needs root to run krzload as another user";
    if (::access("/usr/bin/setpriv", X_OK) != 0) GTEST_SKIP() << "setpriv is not installed";
    // Run as root, the test drops to nobody with setpriv; the directory gets execute for group and
    // others so nobody can reach the file, while the file is readable by its owner only, giving
    // Permission denied on open.
    std::filesystem::permissions(dir, std::filesystem::perms::owner_all | std::filesystem::perms::group_exec |
                                          std::filesystem::perms::others_exec);
    const std::string file = write_file("secret.S2", s2_line(0x200000, pattern(8, 0)) + "\n");
    std::filesystem::permissions(file, std::filesystem::perms::owner_read | std::filesystem::perms::owner_write);
    DevsimProcess dev("krz4820");
    ASSERT_TRUE(dev.started()) << dev.error();
    KrzloadRun run = run_krzload(dev.path(), {file}, dir,
                                 "exec setpriv --reuid=nobody --regid=nogroup --clear-groups \"$0\" \"$@\"");
    dev.stop();
    EXPECT_EQ(run.status, 1);
    EXPECT_EQ(run.err, "Can't open " + file + "\nPermission denied\n");
    EXPECT_TRUE(nothing_reached_the_terminal(dev));
}

// The 4820 takes only 0x200000 to 0x220000: a file with records above that
// window only is refused once the terminal is known, before any erase.
TEST_F(KrzEndToEnd, Krz4820WithRecordsOnlyAbove128KSendsNothing) {
    Image image;
    // 0x240000 lies above the 4820's window, though the 5820 test above loads there.
    image.add(0x240000, pattern(32, 1));
    const std::string file = write_file("high.S2", image.text);
    DevsimProcess dev("krz4820");
    KrzloadRun run = load(dev, {"-p1", file});
    EXPECT_EQ(run.status, 1);
    EXPECT_EQ(run.err, file + ": no S2 record for the KRZ flash range, nothing was sent\n");
    EXPECT_EQ(run.out, banner() + "using COM1 (0x3F8) @9600 to send " + file + "\n");
    EXPECT_EQ(host_frames(dev), (std::vector<std::string>{prepare, query}));
}

// A record without data after the data placed so far still moves the block
// position to its address: the next block begins there.
TEST_F(KrzEndToEnd, Krz4820RecordWithoutDataKeepsTheBlockLayout) {
    Image image;
    image.add(0x200000, pattern(100, 1));
    // The first record ends at 0x200063; the empty record moves the block start to 0x200070, so
    // the second block begins there, and the 30 bytes at 0x200080 fit inside it, as it runs to
    // 0x2000EF.
    image.add(0x200070, {});
    image.add(0x200080, pattern(30, 2));
    const std::string file = write_file("app.S2", image.text);
    DevsimProcess dev("krz4820");
    KrzloadRun run = load(dev, {"-p1", file});
    EXPECT_EQ(run.status, 0) << run.err;
    std::vector<std::string> frames = host_frames(dev);
    // prepare, query, erase sector 0, start, two blocks, end, clock, reset
    ASSERT_EQ(frames.size(), 9u) << transcript_text(dev);
    // After ESC the address is six hex digits, each two in the transcript: 14 characters in all.
    EXPECT_EQ(frames[4].substr(0, 14), "1B" + hex_of("200000"));
    EXPECT_EQ(frames[5].substr(0, 14), "1B" + hex_of("200070"));
    expect_flash_holds(dev, image);
}

// The record at 0x200034 ends the identification even with an empty
// identifier: a later S0 header of any O/S must not make the file loadable.
TEST_F(KrzEndToEnd, Krz5820IdentifierRecordEndsTheScanEvenWhenEmpty) {
    Image image;
    image.add(0x200000, pattern(16, 1));
    // Eight NUL bytes after ';' make an empty identifier, shown as "()" in the refusal; only the
    // query goes out before it.
    image.add(0x200034, {';', 0, 0, 0, 0, 0, 0, 0, 0});
    image.add_text("S006000043415124");
    image.add(0x260000, pattern(16, 2));
    const std::string file = write_file("app.S2", image.text);
    DevsimProcess dev("krz5820");
    KrzloadRun run = load(dev, {"-p1", file});
    EXPECT_EQ(run.status, 1);
    EXPECT_EQ(run.err, file + " () not compatible with KRZ O/S (CBQV0320)\n");
    EXPECT_EQ(host_frames(dev), (std::vector<std::string>{query}));
}

// A file of one endless line (here 4 GB of NUL bytes, sparse) is read in
// pieces: constant memory, and it holds nothing to load.
TEST_F(KrzEndToEnd, HugeFileWithoutLineEndsInLittleMemory) {
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
    GTEST_SKIP() << "a sanitizer's shadow memory does not fit under the address-space limit";
#elif defined(__has_feature)
#if __has_feature(address_sanitizer) || __has_feature(thread_sanitizer) || __has_feature(memory_sanitizer)
    GTEST_SKIP() << "a sanitizer's shadow memory does not fit under the address-space limit";
#endif
#endif
    // In memory where there is a tmpfs: reading its holes costs next to nothing.
    const std::filesystem::path where = ::access("/dev/shm", W_OK) == 0 ? std::filesystem::path("/dev/shm") : dir;
    // The name holds the process ID so runs in parallel do not share one file in /dev/shm; Remove
    // deletes it however the test ends.
    const std::filesystem::path file = where / ("krzload-huge." + std::to_string(::getpid()) + ".S2");
    struct Remove {
        std::filesystem::path path;
        ~Remove() { std::filesystem::remove(path); }
    } remove_after{file};
    {
        // One byte is written and the file then resized to 4 << 30 bytes, 4 GiB: the rest is a
        // hole that reads as NUL bytes without taking disk or memory.
        std::ofstream(file, std::ios::binary).put('\0');
    }
    std::filesystem::resize_file(file, std::uintmax_t{4} << 30);
    DevsimProcess dev("krz4820");
    ASSERT_TRUE(dev.started()) << dev.error();
    // ulimit -v 1048576 limits krzload's address space to 1 GiB, a quarter of the file, so holding
    // it whole in memory would fail.
    KrzloadRun run = run_krzload(dev.path(), {"-p1", file.string()}, dir, "ulimit -v 1048576 && exec \"$0\" \"$@\"");
    dev.stop();
    EXPECT_EQ(run.status, 1) << run.err;
    EXPECT_EQ(run.err, file.string() + ": no S2 record for the KRZ flash range, nothing was sent\n");
    EXPECT_TRUE(nothing_reached_the_terminal(dev));
}

} // namespace
