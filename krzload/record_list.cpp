#include "record_list.h"

#include <algorithm>
#include <cstring>
#include <new>
#include <string>

#include <sys/stat.h>

#include "s2_text.h"

void RecordList::insert(s2_node node) {
    if (nodes.empty() || node.address >= nodes.back().address) {
        nodes.push_back(std::move(node));
        return;
    }
    auto place = std::upper_bound(nodes.begin(), nodes.end(), node.address,
                                  [](std::uint32_t address, const s2_node& n) { return address < n.address; });
    nodes.insert(place, std::move(node));
}

namespace {

// Room for the records of a file of this size, so the list is not copied as
// it grows: at most one data byte per two characters, one record per line of
// at least 13 characters. Pages not written cost nothing.
void reserve_for(RecordList& list, std::FILE* file) {
    struct stat st{};
    if (::fstat(::fileno(file), &st) != 0 || !S_ISREG(st.st_mode) || st.st_size <= 0) return;
    auto size = static_cast<std::uint64_t>(st.st_size);
    constexpr std::uint64_t limit = std::uint64_t{16} << 20; // beyond that, growing as needed is fine
    try {
        list.data.reserve(static_cast<std::size_t>(std::min(size / 2, limit)));
        list.nodes.reserve(static_cast<std::size_t>(std::min(size / 13, limit / sizeof(s2_node))));
    } catch (const std::bad_alloc&) {
        // only a guess: the list grows as it needs
    }
}

} // namespace

RecordList build_record_list(std::FILE* file) {
    RecordList list;
    reserve_for(list, file);
    std::string line;
    std::uint8_t data[max_s2_data];
    while (read_s2_line(file, line)) {
        std::uint32_t address = 0;
        int count = decode_s2_record(line, address, data);
        if (count < 0) continue; // the file was checked before: only non-S2 lines get here
        if (address >= list_low_limit && address <= list_high_limit) {
            list.high_addr = std::max(list.high_addr, address + static_cast<std::uint32_t>(count));
            list.low_addr = std::min(list.low_addr, address);
        }
        std::size_t length = static_cast<std::size_t>(count - 4);
        s2_node node;
        node.address = address;
        node.length = static_cast<std::int16_t>(length);
        node.offset = list.data.size();
        list.data.insert(list.data.end(), data, data + length);
        list.insert(node);
    }
    return list;
}

std::optional<std::uint32_t> first_overlap(const RecordList& list) {
    std::uint32_t end = 0;
    bool any = false;
    for (const s2_node& node : list.nodes) {
        if (node.length == 0) continue;
        if (any && node.address < end) return node.address;
        end = node.address + static_cast<std::uint32_t>(node.length);
        any = true;
    }
    return std::nullopt;
}

bool send_data_blocks(RecordList& list, const std::function<bool(const DataBlock&)>& send, std::uint32_t& position) {
    if (list.nodes.empty()) return true;
    DataBlock block{};
    std::uint32_t filled = 0;
    std::uint32_t& p = position;
    p = list.nodes.front().address;
    auto start_block = [&] {
        block.address = p;
        std::memset(block.bytes, 0xFF, sizeof block.bytes);
        filled = 0;
    };
    start_block();

    std::size_t index = 0;
    std::uint32_t done = 0; // bytes of the current node already placed
    while (index < list.nodes.size()) {
        const s2_node& node = list.nodes[index];
        if (node.length == 0 && node.address < p) {
            // A record without data inside what is placed: moving there would
            // take the block back over data already sent.
            ++index;
            continue;
        }
        std::uint32_t address = node.address + done;
        std::uint32_t length = static_cast<std::uint32_t>(node.length) - done;
        std::uint32_t gap = address - p; // overlaps were refused, so never negative
        const std::uint8_t* bytes = list.data_of(node) + done;
        if (filled + gap + length > block_data_size) {
            if (filled == 0) {
                if (gap > 0) {
                    // A hole wider than the block: nothing between is sent.
                    p = address;
                    start_block();
                    continue;
                }
                // A record longer than a block: place what fits, the rest follows.
                std::memcpy(block.bytes, bytes, block_data_size);
                done += block_data_size;
                p += block_data_size;
                filled = block_data_size;
                continue;
            }
            block.last = false;
            if (!send(block)) return false;
            start_block();
            continue;
        }
        // Like any record, one without data fills its gap and moves the position.
        filled += gap;
        if (length > 0) std::memcpy(block.bytes + filled, bytes, length);
        filled += length;
        p = address + length;
        ++index;
        done = 0;
    }
    block.last = true;
    if (!send(block)) return false;
    std::vector<std::uint8_t>().swap(list.data);
    return true;
}
