// Identification scan, compatibility rules and record list of the loader.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <map>

#include "compatibility.h"
#include "file_scan.h"
#include "record_list.h"
#include "s2_helpers.h"
#include "s2_text.h"

namespace {

// The table below expects identification_scan to read this record as the any-O/S header: alone it
// gives the identifier CBQV0000 and leaves the range empty (0xFFFFFFFF, 0).
const std::string any_os = "S006000043415124\n";
// The header record at 0x210000 with 11 data bytes, so its count byte is 3 + 11 + 1 = 15, and the
// scan's high address becomes 0x210000 + 0x0F = 0x21000F.
const std::string app_header = s2_line(0x210000, ascii("APPLICATION")) + "\n";

// Wraps the text in a FILE through text_file, scans it and closes it, so each row starts from a
// fresh stream.
FileIdentity scan(const std::string& text) {
    std::FILE* f = text_file(text);
    FileIdentity id = identification_scan(f);
    std::fclose(f);
    return id;
}

// In every row the high address is the last counted record's address plus its count byte. For
// example, 16 data bytes at 0x200010 give a count of 3 + 16 + 1 = 0x14, so the high address is
// 0x200024. Only addresses from 0x200000 through 0x280000 count.
TEST(KrzIdentification, TableOfFiles) {
    struct Case {
        const char* name;
        std::string text;
        std::string ident;
        std::uint32_t low, high;
    };
    // An S1 line at address 0 carrying 0x3B (';') and then the identifier text; the scan takes the
    // identifier from it, but as it lies below 0x200000 it adds nothing to the range.
    const std::string ident_line = "S1130000" + std::string("3B") + hex_of("CBQV0105") + "00\n";
    const Case cases[] = {
        {"nothing", "S00600004844521B\n", "", 0xFFFFFFFF, 0},
        {"os marker", os_marker_record() + "\n" + s2_line(0x200010, pattern(16, 1)) + "\n", "CBQV####", 0x200000, 0x200024},
        {"any-os header wins over a later application header",
         any_os + app_header + ident_line + s2_line(0x210020, pattern(4, 2)) + "\n", "CBQV0000", 0x210000, 0x210028},
        {"application header and identifier line",
         app_header + ident_line + s2_line(0x220000, pattern(32, 3)) + "\n", "CBQV0105", 0x210000, 0x220024},
        {"any-os header after an identifier overrides it", app_header + ident_line + any_os, "CBQV0000", 0x210000, 0x21000F},
        {"record at 0x200034 ends the scan even with an empty identifier",
         s2_line(0x200000, pattern(4, 4)) + "\n" + s2_line(0x200034, {';', 0, 0, 0, 0, 0, 0, 0, 0}) + "\n" + any_os +
             app_header + ident_line + os_marker_record() + "\n" + s2_line(0x240000, pattern(8, 5)) + "\n",
         "", 0x200000, 0x200034 + 13},
        {"record at 0x200034 without 3B ends the scan",
         s2_line(0x200034, {0x11, 0x22}) + "\n" + any_os + s2_line(0x270000, pattern(8, 5)) + "\n", "", 0x200034,
         0x200034 + 6},
        {"record at 0x200034 ends the scan",
         s2_line(0x200000, pattern(4, 4)) + "\n" + s2_line(0x200034, ascii("x;CBQV0200")) + "\n" +
             s2_line(0x230000, pattern(8, 5)) + "\n",
         "CBQV0200", 0x200000, 0x200034 + 14},
        {"0x280000 counts, the next address does not",
         s2_line(0x280000, pattern(2, 6)) + "\n" + s2_line(0x280001, pattern(2, 6)) + "\n", "", 0x280000, 0x280006},
        {"below 0x200000 does not count", s2_line(0x1FFFF0, pattern(8, 7)) + "\n", "", 0xFFFFFFFF, 0},
        {"header without identifier leaves it empty", app_header + "S10500003B12\n", "", 0x210000, 0x21000F},
        {"lower-case hex reads as upper case", "s006000043415124\n", "CBQV0000", 0xFFFFFFFF, 0},
        {"CRLF line ends", app_header.substr(0, app_header.size() - 1) + "\r\n" + ident_line, "CBQV0105", 0x210000,
         0x21000F},
    };
    // A row's name goes with each failed field so that the failing row can be told apart.
    for (const Case& c : cases) {
        FileIdentity id = scan(c.text);
        EXPECT_EQ(id.file_ident, c.ident) << c.name;
        EXPECT_EQ(id.low_addr, c.low) << c.name;
        EXPECT_EQ(id.high_addr, c.high) << c.name;
    }
}

// The marker record is pinned to its exact 32-character text, since rows above build files with
// it.
TEST(KrzIdentification, MarkerRecordText) {
    EXPECT_EQ(os_marker_record(), "S20E2000004B525A20627920515658C0");
    EXPECT_EQ(os_marker_record().size(), 32u);
}

// first_bad_s2_line gives the 1-based number of the first damaged line, or 0 when every line is
// sound. A non-S2 record such as S9 passes, and a long record is not an error.
TEST(KrzIdentification, DamagedRecordsAreFoundBeforeAnythingIsSent) {
    struct Case {
        std::string text;
        long bad_line;
    };
    const Case cases[] = {
        {s2_line(0x200000, pattern(8, 1)) + "\nS9030000FC\n", 0},
        {"S0030000FC\n" + s2_line(0x200000, pattern(8, 1)).substr(0, 20) + "\n", 2},
        {"S2080000G0010203FF\n", 1},
        {"S203200000\n", 1}, // count too small for address and checksum
        {"S2\n", 1},
        {s2_line(0x200000, pattern(40, 2)) + "\n", 0}, // long records are fine
    };
    for (const Case& c : cases) {
        std::FILE* f = text_file(c.text);
        EXPECT_EQ(first_bad_s2_line(f), c.bad_line) << c.text;
        std::fclose(f);
    }
}

// Lines are kept up to the longest S2 record; the rest of a longer line is
// passed over without being stored, so no file makes the reader grow.
TEST(KrzLines, LongLinesAreReadInBoundedPieces) {
    // With 251 data bytes the count is 3 + 251 + 1 = 255, the most one byte holds, so the line has
    // 4 + 510 = 514 characters: the longest S2 record, which is what max_s2_line must equal.
    const std::string record = s2_line(0x200000, pattern(255 - 4, 1));
    ASSERT_EQ(record.size(), max_s2_line);
    const std::string short_record = s2_line(0x200100, pattern(8, 2));
    // The pieces, in order, are a 3,000,000-byte line, the longest record ending in CRLF, a short
    // record followed by 100,000 zeros, S2 with two NULs, a lower-case line ending in CR CR LF,
    // the short record, 512 zeros with CR CR and 50 more zeros, and a final S0 with no line end.
    std::string text = std::string(3'000'000, 'x') + "\n" + record + "\r\n" + short_record + std::string(100'000, '0') +
                       "\n" + std::string("S2\0\0", 4) + "\n" + "s2ab\r\r\n" + short_record + "\n" +
                       std::string(max_s2_line - 2, '0') + "\r\r" + std::string(50, '0') + "\n" + "S0";
    std::FILE* f = text_file(text);
    std::string line;
    std::vector<std::string> lines;
    while (read_s2_line(f, line)) {
        lines.push_back(line);
        // The capacity stays within twice the longest record whatever the line's length; this
        // bound is what the test is about.
        EXPECT_LE(line.capacity(), 2 * max_s2_line);
    }
    std::fclose(f);
    ASSERT_EQ(lines.size(), 8u);
    // The 3,000,000-byte line comes back cut to 514 characters and upper-cased.
    EXPECT_EQ(lines[0], std::string(max_s2_line, 'X'));
    EXPECT_EQ(lines[1], record);
    // The record cut from its 100,000 trailing zeros still parses below, because its count field
    // fixes where the record ends.
    EXPECT_EQ(lines[2], (short_record + std::string(100'000, '0')).substr(0, max_s2_line));
    EXPECT_EQ(lines[3], std::string("S2\0\0", 4));
    EXPECT_EQ(lines[4], "S2AB");
    EXPECT_EQ(lines[5], short_record);
    // The cut falls at 514 characters, two after the CRs; the CRs are dropped as a line end, and
    // the 50 zeros after them are passed over.
    EXPECT_EQ(lines[6], std::string(max_s2_line - 2, '0')) << "cut just after CRs: they go as well";
    EXPECT_EQ(lines[7], "S0");
    auto parsed = parse_s2_record(lines[2]);
    ASSERT_TRUE(parsed);
    EXPECT_EQ(parsed->address, 0x200100u);

    // every record of such a file is in the list
    std::FILE* g = text_file(text);
    // The same text gives three records: the 251-byte one and the short record twice. The NUL,
    // lower-case, zero and S0 lines add none.
    RecordList list = build_record_list(g);
    std::fclose(g);
    ASSERT_EQ(list.nodes.size(), 3u);
    EXPECT_EQ(list.nodes[0].length, 251);
    // The data starts 10 characters into the line, after S2, the count and the six address digits,
    // and its 251 bytes are 502 hex characters.
    EXPECT_EQ(hex_text({list.data_of(list.nodes[0]), list.data_of(list.nodes[0]) + 251}), record.substr(10, 502));
}

TEST(KrzLines, OnlyLowerCaseLettersChange) {
    // 510 bytes in all; cutting at 300 puts some of each round's bytes in both lines, so each byte
    // appears both early and late in a line.
    std::string every; // every byte but the line end, at every place in a piece
    for (int round = 0; round < 2; ++round) {
        for (int b = 0; b < 256; ++b) {
            if (b != '\n') every.push_back(static_cast<char>(b));
        }
    }
    std::string expected = every;
    for (char& c : expected) {
        if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
    }
    // Each line has a CR somewhere in its middle. The joined lines must equal the input with only
    // a–z raised, so no byte is added, dropped or changed.
    std::FILE* f = text_file(every.substr(0, 300) + "\n" + every.substr(300) + "\n");
    std::string first, second;
    ASSERT_TRUE(read_s2_line(f, first));
    ASSERT_TRUE(read_s2_line(f, second));
    std::fclose(f);
    // CR is only taken off at the end of a line
    EXPECT_EQ(first + second, expected);
}

// The rows pin what rom_version_4820 keeps: a NUL stops it, as in the CB row. An empty file
// identifier is accepted whatever the ROM says, while a different family letter or a short ROM
// version is refused.
TEST(KrzCompatibility, Rom4820) {
    EXPECT_EQ(rom_version_4820(" CBQ 0105 rest"), "CBQ0105r");
    EXPECT_EQ(rom_version_4820("CBQV0105"), "CBQV0105");
    EXPECT_EQ(rom_version_4820("C"), "C");
    EXPECT_EQ(rom_version_4820("  "), " ");
    EXPECT_EQ(rom_version_4820(std::string("CB\0QV", 5)), "CB");
    EXPECT_EQ(check_4820("", "XYZ"), Verdict::accepted);
    EXPECT_EQ(check_4820("CBQV0105", "CBQ0105r"), Verdict::accepted);
    EXPECT_EQ(check_4820("CBPV0105", "CBQ0105r"), Verdict::not_compatible_with_rom);
    EXPECT_EQ(check_4820("CBQV0105", "CB"), Verdict::not_compatible_with_rom);
}

// Each answer first goes through os_version_5820, so the trailing text after CBQV0104 is cut off.
// A #### identifier on a CB answer asks for the O/S to be cleared, and answers of two characters
// or fewer are refused.
TEST(KrzCompatibility, Os5820Table) {
    struct Case {
        const char* ident;
        const char* answer;
        Verdict verdict;
    };
    const Case cases[] = {
        {"CBQV0105", "CBQV0104 xyz", Verdict::needs_higher_os},
        {"CBQV0105", "CBQV0105", Verdict::accepted},
        {"CBQV0105", "CBQV0200", Verdict::accepted},
        {"CBQV0105", "CBPV0300", Verdict::not_compatible_with_os},
        {"CBQV####", "CAQV0001", Verdict::accepted},          // no O/S: loaded without clearing
        {"CBQV0105", "CAQV0001", Verdict::os_not_loaded},
        {"CBQV0000", "CAQV0001", Verdict::os_not_loaded},
        {"CBQV0000", "CBQV0001", Verdict::accepted},           // version 0 never asks for more
        {"CBQV####", "CBQV0300", Verdict::accepted_clear_os},
        {"", "CBQV0300", Verdict::not_compatible_with_os},
        {"CBQV0105", "CB", Verdict::not_compatible_with_os},  // short answer
        {"CBQV0105", "C", Verdict::not_compatible_with_os},
        {"CBQV 105", "CBQV+106", Verdict::accepted},
        {"CBQV-001", "CBQVabc", Verdict::accepted},            // 0 against -1
    };
    for (const Case& c : cases) {
        std::string os = os_version_5820(c.answer);
        EXPECT_EQ(check_5820(c.ident, os), c.verdict) << c.ident << " on " << c.answer;
    }
}

// version_number reads a signed number after the first four characters and gives 0 for none or for
// ####. It keeps 16 bits, so 40000 comes back as −25536.
TEST(KrzCompatibility, VersionNumbers) {
    EXPECT_EQ(version_number("CBQV0105"), 105);
    EXPECT_EQ(version_number("CBQV####"), 0);
    EXPECT_EQ(version_number("CBQ"), 0);
    EXPECT_EQ(version_number("CBQV  -12x"), -12);
    EXPECT_EQ(version_number("CBQV40000"), static_cast<std::int16_t>(40000)); // a 16-bit value
    EXPECT_EQ(os_version_5820("CBQV0105 and more"), "CBQV0105");
}

// Builds a record list from text through a temporary FILE and closes it before returning.
RecordList list_of(const std::string& text) {
    std::FILE* f = text_file(text);
    RecordList list = build_record_list(f);
    std::fclose(f);
    return list;
}

// The S9 line is not a node. Records at 0x100000 and 0x300000 are kept as nodes but stay outside
// low_addr and high_addr; a high of 0x200045 is 0x200040 plus the count 5 of a 1-byte record.
TEST(KrzRecordList, SortedByAddressEqualAddressesInFileOrder) {
    std::string text = s2_line(0x200040, {1}) + "\n" + s2_line(0x200000, {2}) + "\n" + s2_line(0x200040, {3}) + "\n" +
                       "S9030000FC\n" + s2_line(0x200020, {4}) + "\n" + s2_line(0x200040, {5}) + "\n" +
                       s2_line(0x100000, {6}) + "\n" + s2_line(0x300000, {7}) + "\n";
    RecordList list = list_of(text);
    std::vector<std::pair<std::uint32_t, int>> order;
    for (const auto& n : list.nodes) order.push_back({n.address, list.data_of(n)[0]});
    EXPECT_EQ(order, (std::vector<std::pair<std::uint32_t, int>>{
                         {0x100000, 6}, {0x200000, 2}, {0x200020, 4}, {0x200040, 1}, {0x200040, 3}, {0x200040, 5}, {0x300000, 7}}));
    EXPECT_EQ(list.low_addr, 0x200000u);
    EXPECT_EQ(list.high_addr, 0x200040u + 5);
}

// 30,000 records of 32 bytes in rising order must be listed in under 5 seconds.
TEST(KrzRecordList, LargeSortedFileIsFast) {
    std::string text;
    for (std::uint32_t a = 0x200000; a < 0x200000 + 30000 * 32; a += 32) text += s2_line(a, pattern(32, a)) + "\n";
    auto start = std::chrono::steady_clock::now();
    RecordList list = list_of(text);
    EXPECT_EQ(list.nodes.size(), 30000u);
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(5));
}

// Eight bytes at 0x200000 end at 0x200007, so a record at 0x200008 only touches them. One at
// 0x200007 overlaps, and first_overlap reports that address; two records at one address also
// overlap.
TEST(KrzRecordList, OverlapsAreFound) {
    EXPECT_FALSE(first_overlap(list_of(s2_line(0x200000, pattern(8, 0)) + "\n" + s2_line(0x200008, pattern(8, 0)) + "\n")));
    auto overlap = first_overlap(list_of(s2_line(0x200000, pattern(8, 0)) + "\n" + s2_line(0x200007, pattern(8, 0)) + "\n"));
    ASSERT_TRUE(overlap);
    EXPECT_EQ(*overlap, 0x200007u);
    EXPECT_TRUE(first_overlap(list_of(s2_line(0x200000, {1}) + "\n" + s2_line(0x200000, {2}) + "\n")));
}

// A copy of one block as handed to the sender: its address, all block_data_size bytes and whether
// it was the last.
struct SentBlock {
    std::uint32_t address;
    std::vector<std::uint8_t> bytes;
    bool last;
};

// The callback records every block and returns true so that sending goes on. The position starts
// at 0, and send_data_blocks itself must report success.
std::vector<SentBlock> blocks_of(const std::string& text) {
    RecordList list = list_of(text);
    std::vector<SentBlock> sent;
    std::uint32_t position = 0;
    EXPECT_TRUE(send_data_blocks(
        list,
        [&](const DataBlock& b) {
            sent.push_back({b.address, {b.bytes, b.bytes + block_data_size}, b.last});
            return true;
        },
        position));
    return sent;
}

// 5 × 30 = 150 bytes. The first block holds the first four records, 120 bytes, padded with 0xFF to
// 128; the fifth would not fit, so the second block starts at 0x200078 with 30 bytes plus fill.
TEST(KrzDataBlocks, FiveContiguousRecordsOf30Bytes) {
    std::string text;
    std::vector<std::uint8_t> image;
    for (int i = 0; i < 5; ++i) {
        auto data = pattern(30, i);
        text += s2_line(0x200000 + 30 * i, data) + "\n";
        image.insert(image.end(), data.begin(), data.end());
    }
    auto sent = blocks_of(text);
    ASSERT_EQ(sent.size(), 2u);
    EXPECT_EQ(sent[0].address, 0x200000u);
    EXPECT_FALSE(sent[0].last);
    std::vector<std::uint8_t> first(image.begin(), image.begin() + 120);
    first.resize(128, 0xFF);
    EXPECT_EQ(sent[0].bytes, first);
    EXPECT_EQ(sent[1].address, 0x200000u + 120);
    EXPECT_TRUE(sent[1].last);
    std::vector<std::uint8_t> second(image.begin() + 120, image.end());
    second.resize(128, 0xFF);
    EXPECT_EQ(sent[1].bytes, second);
}

// Each file's bytes are checked one address at a time against a simulated flash, whatever the
// block layout turns out to be.
TEST(KrzDataBlocks, HolesAndLongRecordsLoseNothing) {
    struct Piece {
        std::uint32_t address;
        std::size_t length;
    };
    const std::vector<std::vector<Piece>> files = {
        {{0x200000, 16}, {0x200010 + 4, 16}},                 // small gap: filled inside the block
        {{0x200000, 16}, {0x200000 + 500, 16}},               // hole wider than a block
        {{0x200000, 16}, {0x210004, 16}},                     // 64 KB + 4 apart: no 16-bit wrap
        {{0x200000, 100}, {0x200000 + 100 + 60, 100}},        // gap plus record over a fresh block
        {{0x200000, 200}, {0x200000 + 200, 30}},              // record longer than a block
        {{0x200100, 10}, {0x200000, 10}},                     // out of order in the file
    };
    for (const auto& pieces : files) {
        std::string text;
        std::map<std::uint32_t, std::uint8_t> expected;
        for (const Piece& p : pieces) {
            auto data = pattern(p.length, p.address);
            text += s2_line(p.address, data) + "\n";
            for (std::size_t i = 0; i < data.size(); ++i) expected[p.address + i] = data[i];
        }
        auto sent = blocks_of(text);
        ASSERT_FALSE(sent.empty());
        EXPECT_TRUE(sent.back().last);
        // Flash programming only clears bits: fill bytes leave data alone.
        std::map<std::uint32_t, std::uint8_t> flash;
        for (const auto& b : sent) {
            for (std::size_t i = 0; i < block_data_size; ++i) {
                // A fresh address starts erased at 0xFF, and each block ANDs into it, so a fill
                // byte of 0xFF written over data leaves the data intact.
                auto [it, fresh] = flash.try_emplace(b.address + i, 0xFF);
                it->second &= b.bytes[i];
            }
        }
        for (const auto& [address, byte] : expected) {
            ASSERT_TRUE(flash.count(address)) << std::hex << address;
            EXPECT_EQ(flash[address], byte) << std::hex << address;
        }
        // These files need at most a few blocks, so eight or more would mean a block of fill
        // alone.
        EXPECT_LT(sent.size(), 8u); // no block of fill alone
    }
}

// A file holding only an S0 record has no nodes, so no block is sent, not even a last one.
TEST(KrzDataBlocks, EmptyListSendsNothing) { EXPECT_TRUE(blocks_of("S00600004844521B\n").empty()); }

} // namespace

TEST(KrzDataBlocks, RecordWithoutDataMovesNothing) {
    // A count-04 record at or inside data already placed once moved the block
    // position back: a block was lost or bytes already sent were overwritten.
    const auto first = pattern(100, 1), second = pattern(100, 2);
    // Both places lie inside the 100 bytes at 0x200000, so the empty record must leave the
    // position where the first record put it.
    for (std::uint32_t empty_at : {0x200000u, 0x200050u}) {
        auto sent = blocks_of(s2_line(0x200000, first) + "\n" + s2_line(empty_at, {}) + "\n" +
                              s2_line(0x200064, second) + "\n");
        // The blocks are copied in order, so a later block that moved back would overwrite earlier
        // data and show up here.
        std::vector<std::uint8_t> flash(0x200, 0xFF);
        for (const auto& b : sent)
            std::copy(b.bytes.begin(), b.bytes.end(), flash.begin() + (b.address - 0x200000));
        EXPECT_TRUE(std::equal(first.begin(), first.end(), flash.begin())) << std::hex << empty_at;
        EXPECT_TRUE(std::equal(second.begin(), second.end(), flash.begin() + 100)) << std::hex << empty_at;
    }
}

TEST(KrzDataBlocks, RecordWithoutDataBeyondThePlacedDataMovesTheBlock) {
    // As any record: its gap is filled and the position moves to it, so the
    // block after a full one starts at its address.
    struct Case {
        std::uint32_t empty_at;
        std::vector<std::uint32_t> block_addresses;
    };
    // At 0x200070 the gap 0x64–0x6F is filled, the next block starts at 0x200070, and it carries
    // 16 fill bytes before the data at 0x200080.
    const Case cases[] = {
        {0x200070, {0x200000, 0x200070}},
        {0x200064, {0x200000, 0x200064}}, // right at the end of the data: no gap
        {0x200400, {0x200000, 0x200400}}, // past a whole block: a block of its own starts there
    };
    const auto first = pattern(100, 1), second = pattern(30, 2);
    for (const Case& c : cases) {
        // The second record goes at least 0x10 past the empty record and never below 0x200080,
        // which gives 0x200080, 0x200080 and 0x200410 for the three rows.
        std::uint32_t second_at = std::max<std::uint32_t>(0x200080, c.empty_at + 0x10);
        auto sent = blocks_of(s2_line(0x200000, first) + "\n" + s2_line(c.empty_at, {}) + "\n" +
                              s2_line(second_at, second) + "\n");
        std::vector<std::uint32_t> addresses;
        for (const auto& b : sent) addresses.push_back(b.address);
        EXPECT_EQ(addresses, c.block_addresses) << std::hex << c.empty_at;
        std::vector<std::uint8_t> flash(0x600, 0xFF);
        for (const auto& b : sent)
            std::copy(b.bytes.begin(), b.bytes.end(), flash.begin() + (b.address - 0x200000));
        EXPECT_TRUE(std::equal(first.begin(), first.end(), flash.begin())) << std::hex << c.empty_at;
        EXPECT_TRUE(std::equal(second.begin(), second.end(), flash.begin() + (second_at - 0x200000)))
            << std::hex << c.empty_at;
    }
}
