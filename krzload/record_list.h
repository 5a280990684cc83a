#pragma once
// The 4820's record list: every S2 record of the file in address order
// (equal addresses in file order), and its cutting into 128-byte blocks.
#include <cstdint>
#include <cstdio>
#include <functional>
#include <optional>
#include <vector>

inline constexpr std::uint32_t block_data_size = 128;

struct s2_node {
    std::uint32_t address = 0;
    std::int16_t length = 0;  // count field - 4
    std::size_t offset = 0;   // where its data begins in RecordList::data
};

struct RecordList {
    std::vector<s2_node> nodes;      // sorted by address, stable
    std::vector<std::uint8_t> data;  // every record's data in file order, one buffer for all
    std::uint32_t low_addr = 0xFFFFFFFF;
    std::uint32_t high_addr = 0;

    // Appends when not below the last node (a file in address order costs
    // nothing more), otherwise a binary search finds the place after every
    // node with an address less than or equal to the new one.
    void insert(s2_node node);
    const std::uint8_t* data_of(const s2_node& node) const { return data.data() + node.offset; }
};

inline constexpr std::uint32_t list_low_limit = 0x200000;
inline constexpr std::uint32_t list_high_limit = 0x220000;

// Reads every S2 record from the current position of `file`.
RecordList build_record_list(std::FILE* file);

// Address of the first record that begins inside data placed before it
// (the blocks could not hold both), if any.
std::optional<std::uint32_t> first_overlap(const RecordList& list);

struct DataBlock {
    std::uint32_t address;
    std::uint8_t bytes[block_data_size]; // data, 0xFF where nothing is placed
    bool last;
};

// Cuts the list into blocks in address order and hands each to `send`,
// releasing the data once the last block is out. A full block is sent
// and the next starts where its fill began; a record that does not fit even
// an empty block after its gap starts a block of its own at its address, and
// a record longer than a block goes on in the next one. `send` returns false
// to stop. Returns false when a send failed. `position` is the address just
// past the data placed so far, for the caller's messages.
bool send_data_blocks(RecordList& list, const std::function<bool(const DataBlock&)>& send, std::uint32_t& position);
