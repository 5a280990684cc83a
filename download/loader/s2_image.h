// S2 files (Motorola S-records with 24-bit addresses) and the memory image a
// file becomes for the BCR and HHT families.
#pragma once
#include <cstdint>
#include <cstdio>
#include <memory>
#include <vector>

// Address range of the file last scanned or converted.
extern uint32_t min_address;     // lowest address of a used S2 record
extern uint32_t max_address;     // one past the last data byte of the used records
extern uint32_t nr_of_records;   // S2 records in the file (GetMinMaxAddress)
extern uint32_t BinfileSize;     // size of the last image built

// An open C stdio file that is closed when it goes out of scope.
struct FileCloser {
  void operator()(std::FILE *f) const { if (f) std::fclose(f); }
};
using UniqueFile = std::unique_ptr<std::FILE, FileCloser>;

// The contiguous image of an S2 file: byte i belongs to the lowest address + i,
// bytes no record covers are 0xFF.
struct MemoryImage {
  std::vector<uint8_t> bytes;
  uint32_t size() const { return static_cast<uint32_t>(bytes.size()); }
  bool empty() const { return bytes.empty(); }
  // Gives the memory back at once (the image may be many megabytes).
  void release() { std::vector<uint8_t>().swap(bytes); }
};

// Reads a byte; past the end of the image it reads the fill value 0xFF.
uint8_t GetCharatIndex(const MemoryImage &image, uint32_t index);
// Writes a byte; an index past the end is ignored.
void SetCharatIndex(MemoryImage &image, uint32_t index, uint8_t value);
// Pointer to a byte, or null past the end of the image.
uint8_t *GetPointeratIndex(MemoryImage &image, uint32_t index);
const uint8_t *GetPointeratIndex(const MemoryImage &image, uint32_t index);

// Two characters to one byte: below 'A' counts as code - 0x30, anything else as
// code - 0x37 (so only "0"-"9" and "A"-"F" are hex digits to it).
uint8_t Asc2Hex(const char *two);

// Longest line the converter and the address scan read (a longer one splits).
inline constexpr int kS2LineChars = 79;
// Longest line the record sender and the O/S marker test read.
inline constexpr int kS2LongLineChars = 199;

// Reads one line of at most max_chars characters (the line end included, as
// fgets does) into line; false at end of file.
bool ReadS2Line(std::FILE *file, char *line, int max_chars);

// Count and address of an S2 record line ("S2" at its start). False when the
// record is not one: count below 4, non-hex count or address digits, or fewer
// digits before the line end than the count promises.
bool ParseS2Record(const char *line, uint32_t &count, uint32_t &address);

// Converts the open S2 file into an image (two passes, record window of the
// current download_mode). 0 built; 1 failed, the message was shown and image
// is empty. The file is left at its end.
int ConvS2_ToBin(std::FILE *file, MemoryImage &image, uint32_t &size,
                 uint32_t &lowest, uint32_t &end);

// Scans the open S2 file for min_address, max_address and nr_of_records.
// 0 scanned and the file rewound; 1 invalid record (message shown).
int GetMinMaxAddress(std::FILE *file);

// 16-bit sum of the image bytes up to its last byte that is not 0xFF.
uint16_t GetExtChecksum(const MemoryImage &image, uint32_t size);

// Free memory the reserve rule of the converter is measured against: what the
// system offers, never more than the 24-bit address space plus the reserve.
uint64_t FarMemoryAvailable();
