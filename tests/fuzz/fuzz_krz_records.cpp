// krzload's record list and its cutting into 128-byte blocks, over any file.
// The list is sorted with equal addresses in file order; when the file has no
// overlap, the blocks written one after the other into a flash leave every
// record byte at its address and 0xFF nowhere a record byte belongs.
#include <algorithm>
#include <cstdint>
#include <map>
#include <optional>
#include <vector>

#include "fuzz_input.h"
#include "record_list.h"
#include "s2_text.h"

namespace {

struct FileRecord {
  uint32_t address;
  std::vector<uint8_t> data;
};

std::vector<FileRecord> RecordsInFileOrder(std::FILE *file) {
  std::vector<FileRecord> records;
  std::string line;
  while (read_s2_line(file, line))
    if (auto r = parse_s2_record(line)) records.push_back({r->address, {r->bytes.begin() + 3, r->bytes.end()}});
  return records;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  std::vector<uint8_t> bytes(data, data + size);
  FuzzStream file = OpenBytes(bytes);
  if (!file) return 0;

  RecordList list = build_record_list(file.get());
  std::rewind(file.get());
  std::vector<FileRecord> records = RecordsInFileOrder(file.get());
  std::stable_sort(records.begin(), records.end(),
                   [](const FileRecord &a, const FileRecord &b) { return a.address < b.address; });
  FUZZ_CHECK(list.nodes.size() == records.size());
  uint32_t low = 0xFFFFFFFF, high = 0;
  for (size_t i = 0; i < records.size(); ++i) {
    const s2_node &node = list.nodes[i];
    FUZZ_CHECK(node.address == records[i].address);
    FUZZ_CHECK(node.length == static_cast<int16_t>(records[i].data.size()));
    FUZZ_CHECK(node.offset + records[i].data.size() <= list.data.size());
    FUZZ_CHECK(std::equal(records[i].data.begin(), records[i].data.end(), list.data_of(node)));
    if (node.address >= list_low_limit && node.address <= list_high_limit) {
      low = std::min(low, node.address);
      high = std::max<uint32_t>(high, node.address + static_cast<uint32_t>(node.length) + 4);
    }
  }
  FUZZ_CHECK(list.low_addr == low);
  FUZZ_CHECK(list.high_addr == high);

  // Where the bytes must end up; the first overlap is where two records claim one.
  std::map<uint32_t, uint8_t> wanted;
  std::optional<uint32_t> overlap;
  for (const FileRecord &r : records)
    for (size_t i = 0; i < r.data.size(); ++i)
      if (!wanted.emplace(r.address + static_cast<uint32_t>(i), r.data[i]).second && !overlap) overlap = r.address;
  const std::optional<uint32_t> reported = first_overlap(list);
  FUZZ_CHECK(reported.has_value() == overlap.has_value());
  if (overlap) {
    FUZZ_CHECK(*reported == *overlap);
    return 0;  // the loader refuses such a file before any block
  }

  std::map<uint32_t, uint8_t> flash;
  size_t blocks = 0;
  bool last_seen = false;
  uint32_t position = 0;
  const bool sent = send_data_blocks(
      list,
      [&](const DataBlock &block) {
        FUZZ_CHECK(!last_seen);
        last_seen = block.last;
        ++blocks;
        for (uint32_t i = 0; i < block_data_size; ++i) flash[block.address + i] = block.bytes[i];
        return true;
      },
      position);
  FUZZ_CHECK(sent);
  FUZZ_CHECK(records.empty() ? blocks == 0 : last_seen);
  for (const auto &[address, value] : wanted) {
    auto at = flash.find(address);
    FUZZ_CHECK(at != flash.end());
    FUZZ_CHECK(at->second == value);
  }
  // The data was given up once the last block was out.
  FUZZ_CHECK(list.data.empty() && list.data.capacity() == 0);
  return 0;
}
