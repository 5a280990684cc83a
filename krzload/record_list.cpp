#include "record_list.h"

#include <algorithm>
#include <cstring>
#include <string>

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

RecordList build_record_list(std::FILE* file) {
    RecordList list;
    std::string line;
    while (read_s2_line(file, line)) {
        std::optional<S2Record> record = parse_s2_record(line);
        if (!record) continue; // the file was checked before: only non-S2 lines get here
        if (record->address >= list_low_limit && record->address <= list_high_limit) {
            list.high_addr = std::max(list.high_addr, record->address + static_cast<std::uint32_t>(record->count));
            list.low_addr = std::min(list.low_addr, record->address);
        }
        s2_node node;
        node.address = record->address;
        node.length = static_cast<std::int16_t>(record->count - 4);
        node.data.assign(record->bytes.begin() + 3, record->bytes.end());
        list.insert(std::move(node));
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
        s2_node& node = list.nodes[index];
        if (node.length == 0) { // a record without data places nothing and must not move the block back
            ++index;
            continue;
        }
        std::uint32_t address = node.address + done;
        std::uint32_t length = static_cast<std::uint32_t>(node.length) - done;
        std::uint32_t gap = address - p; // overlaps were refused, so never negative
        if (filled + gap + length > block_data_size) {
            if (filled == 0) {
                if (gap > 0) {
                    // A hole wider than the block: nothing between is sent.
                    p = address;
                    start_block();
                    continue;
                }
                // A record longer than a block: place what fits, the rest follows.
                std::memcpy(block.bytes, node.data.data() + done, block_data_size);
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
        filled += gap;
        std::memcpy(block.bytes + filled, node.data.data() + done, length);
        filled += length;
        p = address + length;
        std::vector<std::uint8_t>().swap(node.data);
        ++index;
        done = 0;
    }
    block.last = true;
    return send(block);
}
