/*
 * Runs one load of an S2 file into a terminal over a COM port. run_exchange sends the prepare
 * command at the job's rate, then sends the version query at 9600 and, if nothing answers, at
 * 19200. The rate that gets an answer selects load_4820 or load_5820. Both paths check the file
 * against that answer before anything is erased. They then erase the flash blocks the data covers,
 * send the data one acknowledged frame at a time, and finish with date/time and reset. Every frame
 * goes through acknowledged, which retries and drops stale input.
 */
#include "exchange.h"

#include <algorithm>
#include <ctime>
#include <functional>
#include <memory>
#include <new>
#include <optional>

#include "compatibility.h"
#include "console.h"
#include "frames.h"
#include "pc/bios.h"
#include "record_list.h"
#include "s2_file.h"
#include "s2_text.h"
#include "uart_driver.h"

namespace {

constexpr std::uint32_t flash_base = 0x200000;
constexpr unsigned sector_shift = 14; // 16 KB sectors of the 4820
constexpr std::uint32_t last_sector_4820 = 7; // 128 KB of flash
constexpr std::size_t answer_capacity = 80;
constexpr int hook_pause_ms = 20;
constexpr int prepare_pause_ms = 60;

struct FileCloser {
    void operator()(std::FILE* file) const { std::fclose(file); }
};
using FileHandle = std::unique_ptr<std::FILE, FileCloser>;

// The port's interrupt, hooked at a line rate; whatever way the run ends,
// it is unhooked before the program goes on.
class PortHook {
public:
    // The index is kept for enabling and disabling the interrupt. The line rate is set through
    // set_port, which is not given the index.
    explicit PortHook(int index) : index_(index) {}
    ~PortHook() { release(); }
    PortHook(const PortHook&) = delete;
    PortHook& operator=(const PortHook&) = delete;

    void hook(std::int32_t rate) {
        set_port(rate, 'N', 8, 1);
        enable_com_intr(index_);
        hooked_ = true;
        // The pause lets the line settle at the new rate before the first byte is sent.
        pc::delay(hook_pause_ms);
    }
    void release() {
        // hooked_ makes release idempotent, so an explicit release followed by the destructor
        // disables the interrupt only once.
        if (hooked_) disable_com_intr(index_);
        hooked_ = false;
    }

private:
    int index_;
    bool hooked_ = false;
};

void send_plain(const Frame& frame) {
    for (std::uint8_t byte : frame) put_com(byte);
}
void send_checked(const Frame& frame) { put_string(frame.data(), static_cast<int>(frame.size())); }

// Sends up to three times until the terminal acknowledges; returns the last
// answer (0x06 on success, -1 for a time-out). No answer can come before the
// frame's last byte has left, so whatever arrived until then (a late or
// surplus byte) answers something earlier and is dropped.
int acknowledged(const std::function<void()>& send) {
    int answer = -1;
    for (int attempt = 0; attempt < tries_per_frame; ++attempt) {
        send();
        if (wait_tx_sent(ack_wait_ticks)) drop_rx_before_tx_end();
        answer = get_com_timed(ack_wait_ticks);
        if (answer == ack) break;
    }
    return answer;
}

// The answer as the 16-bit "%X" of the terminal's messages: -1 is FFFF.
unsigned shown(int answer) { return static_cast<unsigned>(answer) & 0xFFFF; }

// Reads until no byte arrives for answer_silence_ticks. Bytes past answer_capacity are still read
// but dropped, so the line is drained while the answer stays at most 80 characters. An empty
// result means nothing answered at this rate.
std::string collect_answer() {
    std::string answer;
    int byte;
    while ((byte = get_com_timed(answer_silence_ticks)) >= 0) {
        if (answer.size() < answer_capacity) answer.push_back(static_cast<char>(byte));
    }
    return answer;
}

struct SectorRange {
    std::uint32_t first, last;
};

// The 4820 sectors the load writes: from the sector of the lowest record to
// the sector of the last data byte, both included (high_addr lies 4 bytes
// past the data, so it cannot mark the top), within the 128 KB flash.
std::optional<SectorRange> sectors_written(const RecordList& list) {
    if (list.low_addr > list.high_addr) return std::nullopt;
    std::optional<std::uint32_t> last_byte;
    for (const s2_node& node : list.nodes) {
        // Nodes outside the list limits or without data do not extend the range.
        if (node.address < list_low_limit || node.address > list_high_limit || node.length <= 0) continue;
        std::uint32_t end = node.address + static_cast<std::uint32_t>(node.length) - 1;
        if (!last_byte || end > *last_byte) last_byte = end;
    }
    if (!last_byte || *last_byte < list.low_addr) return std::nullopt;
    // Example: low_addr 0x204000 and one record of 0x5000 bytes there give a last byte of
    // 0x208FFF. 0x4000 >> 14 is 1 and 0x8FFF >> 14 is 2, so sectors 1 to 2 are erased. A last
    // sector above 7 is cut to 7.
    SectorRange range{(list.low_addr - flash_base) >> sector_shift,
                      std::min((*last_byte - flash_base) >> sector_shift, last_sector_4820)};
    if (range.first > range.last) return std::nullopt;
    return range;
}

std::tm local_now() {
    std::time_t now = std::time(nullptr);
    std::tm local{};
    localtime_r(&now, &local);
    return local;
}

// Everything that can refuse the file (ROM family, memory, an empty range, overlapping records) is
// checked before the first erase, so a refused file leaves the flash untouched.
int load_4820(LoadJob& job, FileHandle& file, const std::string& answer) {
    std::string term_rom_version = rom_version_4820(answer);
    if (check_4820(job.identity.file_ident, term_rom_version) != Verdict::accepted) {
        complain("%s not compatible with ROM !!!\n", job.file_name.c_str());
        return 1;
    }
    RecordList list;
    try {
        list = build_record_list(file.get());
    } catch (const std::bad_alloc&) {
        complain("not enough memory !!!\n");
        return 1;
    }
    // The whole file is in the record list by now, so it is closed before the slow transfer.
    file.reset();
    if (!range_has_records(list.low_addr, list.high_addr)) {
        complain_nothing_to_load(job.file_name);
        return 1;
    }
    if (auto overlap = first_overlap(list)) {
        complain("%s: records overlap at 0x%06lX, nothing was sent\n", job.file_name.c_str(),
                 static_cast<unsigned long>(*overlap));
        return 1;
    }

    say("Erasing Flash ROM block ");
    if (std::optional<SectorRange> sectors = sectors_written(list)) {
        for (std::uint32_t n = sectors->first; n <= sectors->last; ++n) {
            say("%d ", static_cast<int>(n));
            // The sector number fits the byte frame because sectors_written caps it at 7.
            int answer_byte = acknowledged([n] { send_checked(xlt_command(static_cast<std::uint8_t>(n))); });
            if (answer_byte != ack) {
                say("Erase Sector: no ACK received !! (%X)\n", shown(answer_byte));
                return 1;
            }
        }
    }

    say("\nStart downloading....\n");
    int answer_byte = acknowledged([] { send_checked(xlt_command(xlt_start_download)); });
    if (answer_byte != ack) {
        complain("Start of download command: no ACK received !! (%X)\n", shown(answer_byte));
        return 1;
    }

    std::uint32_t position = 0;
    bool sent = send_data_blocks(
        list,
        [&](const DataBlock& block) {
            int reply = acknowledged([&] { send_plain(xlt_data_block(block)); });
            if (reply == ack) {
                // The last block prints no dot; the next message starts on a new line.
                if (!block.last) say(".");
                return true;
            }
            if (block.last) {
                complain("No ACK received in last block (%X)\n", shown(reply));
            } else {
                complain("No ACK received at %ld (%X)\n",
                         static_cast<long>(static_cast<std::int32_t>(position - list.low_addr)), shown(reply));
            }
            return false;
        },
        position);
    if (!sent) return 1;

    answer_byte = acknowledged([] { send_checked(xlt_command(xlt_end_download)); });
    if (answer_byte != ack) {
        complain("End of download command: no ACK received !! (%X)\n", shown(answer_byte));
        return 1;
    }
    say("\nSending date/time ...\n");
    if (acknowledged(send_4820_date_time) != ack) {
        complain("Date/time: No ACK received !!!\n");
        return 1;
    }
    say("Sending reset...\n");
    // A missing reset acknowledgement is reported, but the load still counts as done and 0 is
    // returned.
    if (acknowledged([] { send_checked(xlt_command(xlt_reset)); }) != ack) complain("Reset: No ACK received !!!\n");
    return 0;
}

// The verdict is acted on first: three verdicts end the run, and accepted_clear_os clears the O/S
// before any erase. Erasing uses the address range in the file's identity and the block size the
// flash reports. The file is then streamed line by line as records rather than built into a list.
int load_5820(LoadJob& job, FileHandle& file, const std::string& answer) {
    std::string term_os_version = os_version_5820(answer);
    const std::string& ident = job.identity.file_ident;
    switch (check_5820(ident, term_os_version)) {
    case Verdict::os_not_loaded:
        complain("KRZ O/S not loaded, load O/S first !!!\n");
        return 1;
    case Verdict::not_compatible_with_os:
        complain("%s (%s) not compatible with KRZ O/S (%s)\n", job.file_name.c_str(), shown_text(ident).c_str(),
                 shown_text(term_os_version).c_str());
        return 1;
    case Verdict::needs_higher_os:
        complain("%s needs a higher version of KRZ O/S (%s)\n", job.file_name.c_str(), shown_text(ident).c_str());
        return 1;
    case Verdict::accepted_clear_os:
        say("Clearing O/S\n");
        if (!clear_os()) return 1;
        break;
    default: break;
    }

    say("Erasing Flash ROM block ");
    std::uint32_t size = get_flash_type();
    // get_flash_type has already reported why, so the run just ends.
    if (size == 0) return 1;
    const FileIdentity& id = job.identity;
    if (id.low_addr <= id.high_addr) {
        std::uint32_t first = (id.low_addr - flash_base) / size;
        std::uint32_t last = (id.high_addr - flash_base) / size;
        for (std::uint32_t k = first; k <= last; ++k) {
            // Example with 16 KB blocks: low 0x200000 and high 0x20BFFF give blocks 0 to 2. With
            // 64 KB blocks the number sent is k + 8, while the number printed stays k.
            std::uint8_t block = static_cast<std::uint8_t>(size == 0x10000 ? k + 8 : k);
            say("%d ", static_cast<int>(k));
            int answer_byte = acknowledged([block] { send_checked(mzn_block_erase(block)); });
            if (answer_byte != ack) {
                file.reset();
                say("Erase Sector: no ACK received !! (%X)\n", shown(answer_byte));
                return 1;
            }
        }
    }
    say("\n");

    std::string line;
    while (read_s2_line(file.get(), line)) {
        std::optional<S2Record> record = parse_s2_record(line);
        // Lines that are not S2 data records are skipped without a message.
        if (!record) continue;
        Frame frame = mzn_record(record->bytes);
        int answer_byte = acknowledged([&frame] { send_checked(frame); });
        if (answer_byte != ack) {
            complain("No ACK received (%X)\n", shown(answer_byte));
            return 1;
        }
        say(".");
    }
    file.reset();

    // Only the O/S file is followed by the start-O/S frame, before date/time and reset.
    if (ident == os_file_ident) {
        int answer_byte = acknowledged(start_os);
        if (answer_byte != ack) {
            complain("No ACK received (%X)\n", shown(answer_byte));
            return 1;
        }
    }
    say("\nSending date/time\n");
    int answer_byte = acknowledged(send_5820_date_time);
    if (answer_byte != ack) {
        complain("Date/time: No ACK received (%X)!!!\n", shown(answer_byte));
        return 1;
    }
    say("Sending reset..\n");
    answer_byte = acknowledged([] { send_checked(mzn_command(mzn_reset)); });
    if (answer_byte != ack) {
        complain("Reset: No ACK received (%X)!!!\n", shown(answer_byte));
        return 1;
    }
    return 0;
}

} // namespace

// Sends the two clear frames and a reset in that order and stops at the first frame not
// acknowledged. Returns 1 when all three were acknowledged and 0 otherwise, after a message.
int clear_os() {
    const Frame frames[] = {clear_frame_a(), clear_frame_b(), mzn_command(mzn_reset)};
    for (const Frame& frame : frames) {
        int answer = acknowledged([&frame] { send_checked(frame); });
        if (answer != ack) {
            complain("Clear O/S: no ACK received (%X)\n", shown(answer));
            return 0;
        }
    }
    return 1;
}

void start_os() { send_checked(start_os_frame()); }

std::uint32_t get_flash_type() {
    int device = -1;
    // Only the first answer byte is retried. The next byte must follow within answer_byte_ticks,
    // and the third is read and discarded.
    for (int attempt = 0; attempt < tries_per_frame && device < 0; ++attempt) {
        send_checked(mzn_command(mzn_flash_type));
        device = get_com_timed(ack_wait_ticks);
    }
    if (device < 0) {
        complain("GetFlashtype: No response !!\n");
        return 0;
    }
    int maker = get_com_timed(answer_byte_ticks);
    if (maker < 0) {
        complain("GetFlashtype: No response !!\n");
        return 0;
    }
    get_com_timed(answer_byte_ticks);
    struct FlashType {
        int maker, device;
        std::uint32_t block_size;
    };
    static constexpr FlashType types[] = {
        {0x01, 0xA4, 0x10000}, {0x01, 0x20, 0x4000}, {0x1F, 0xA4, 0x10000}, {0x1F, 0x20, 0x4000}, {0x20, 0xE2, 0x10000}};
    for (const auto& type : types) {
        // A maker and device pair that is not in the table gives 0, which load_5820 treats as the
        // end of the run.
        if (type.maker == maker && type.device == device) return type.block_size;
    }
    complain("Unknown Flash ROM type\n");
    return 0;
}

void send_4820_date_time() { send_plain(xlt_date_time(local_now())); }
void send_5820_date_time() { send_checked(mzn_date_time(local_now())); }

int run_exchange(LoadJob& job) {
    FileHandle file(job.file);
    // The handle now owns the file and closes it on every return from here; job.file no longer
    // points at it.
    job.file = nullptr;
    PortHook port(job.port_index);

    say("using COM%d (0x%X) @%ld to send %s\n", job.port_index + 1, com_base, static_cast<long>(job.baud),
        job.file_name.c_str());
    port.hook(job.baud);
    send_plain(prepare_command());
    // The prepare command goes out at the job's rate, and the pause lets it be handled before the
    // port is re-hooked at the query rates.
    pc::delay(prepare_pause_ms);
    port.release();

    port.hook(9600);
    send_plain(version_query());
    std::string answer = collect_answer();
    // An answer at 9600 selects the 4820 path, and the port stays hooked until PortHook's
    // destructor runs.
    if (!answer.empty()) return load_4820(job, file, answer);

    port.release();
    port.hook(19200);
    send_plain(version_query());
    answer = collect_answer();
    if (answer.empty()) {
        complain("KRZ did not respond !!\n");
        return 1;
    }
    return load_5820(job, file, answer);
}
