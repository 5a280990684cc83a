// Hexadecimal text helpers shared by the transcript and the frame parsers.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace devsim {

using Bytes = std::vector<std::uint8_t>;

// Upper-case hex, no separators ("1B5A310D").
std::string toHex(std::span<const std::uint8_t> bytes);

// Value of one upper-case hex digit as the devices accept it; nullopt for anything else.
std::optional<std::uint8_t> upperHexDigit(std::uint8_t c);

// Parses hex text as given on the command line (either case, blanks allowed between bytes).
std::optional<Bytes> parseHexArgument(std::string_view text);

// Printable rendering of device text for transcript events (\r, \f, \xNN for the rest).
std::string printable(std::span<const std::uint8_t> bytes);

Bytes toBytes(std::string_view text);

}  // namespace devsim
