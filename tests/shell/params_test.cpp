/*
 * Tests ParseParams and ParamsFromSettings. ParseParams turns the five text fields of a
 * ParamsRecord into a SerialParams and returns false on any field it refuses. ParamsFromSettings
 * builds such a record from the shell's port_number, baudrate, parity, word_length and stop_bits
 * globals. The record's COM port field counts from 1, while the parsed and global port number
 * counts from 0, so "4" becomes 3 and port_number 1 prints as "2".
 */
#include <gtest/gtest.h>

#include <cstdio>

#include "shell/globals.h"
#include "shell/rs232_params.h"

namespace {

// Copies each string into its fixed-size field with snprintf, which cuts an over-long value to fit
// and always ends it with a NUL, so every field is a valid C string.
ParamsRecord Record(const char *port, const char *baud, const char *par, const char *bits, const char *stop) {
  ParamsRecord r{};
  std::snprintf(r.port, sizeof r.port, "%s", port);
  std::snprintf(r.baud, sizeof r.baud, "%s", baud);
  std::snprintf(r.parity, sizeof r.parity, "%s", par);
  std::snprintf(r.data_bits, sizeof r.data_bits, "%s", bits);
  std::snprintf(r.stop_bits, sizeof r.stop_bits, "%s", stop);
  return r;
}

TEST(RS232Params, RejectsWrongData) {
  // Each entry is the valid 1/9600/N/8/1 with one field changed, so each rejection comes from that
  // one field; the last gives a data bits value far past any accepted word length.
  const ParamsRecord rejected[] = {
      Record("0", "9600", "N", "8", "1"),     // COM port 0
      Record("5", "9600", "N", "8", "1"),     // COM port 5
      Record("1", "9600", "n", "8", "1"),     // lower-case parity
      Record("1", "9600", "X", "8", "1"),
      Record("1", "9600", "", "8", "1"),
      Record("1", "9600", "N", "4", "1"),     // 4 data bits
      Record("1", "9600", "N", "9", "1"),
      Record("1", "9600", "N", "8", "3"),     // 3 stop bits
      Record("1", "9600", "N", "8", "0"),
      Record("1", "abc", "N", "8", "1"),      // not a number: 0
      Record("1", "0", "N", "8", "1"),
      Record("1", "-9600", "N", "8", "1"),
      Record("abc", "9600", "N", "8", "1"),
      Record("1", "9600", "N", "99999999999", "1"),
  };
  for (const auto &r : rejected) {
    SerialParams p{};
    // The message lists all five fields, so a failure shows which record was wrongly accepted.
    EXPECT_FALSE(ParseParams(r, p)) << r.port << " " << r.baud << " " << r.parity << " " << r.data_bits << " " << r.stop_bits;
  }
}

TEST(RS232Params, AcceptsAndConverts) {
  SerialParams p{};
  // COM port "4" is stored zero-based, so port_number must be 3.
  ASSERT_TRUE(ParseParams(Record("4", "1200", "E", "7", "2"), p));
  EXPECT_EQ(p.port_number, 3);
  EXPECT_EQ(p.baudrate, 1200);
  EXPECT_EQ(p.parity, 'E');
  EXPECT_EQ(p.word_length, 7);
  EXPECT_EQ(p.stop_bits, 2);

  // Trailing characters after the digits are ignored; parity is its first letter.
  ASSERT_TRUE(ParseParams(Record("1x", "10472", "Odd", "8x", "1 "), p));
  EXPECT_EQ(p.port_number, 0);
  // 10472 is no standard rate, yet it is accepted as typed.
  EXPECT_EQ(p.baudrate, 10472);
  EXPECT_EQ(p.parity, 'O');
  EXPECT_EQ(p.word_length, 8);
  EXPECT_EQ(p.stop_bits, 1);
}

TEST(RS232Params, LinesFilledFromSettings) {
  // The global port number is zero-based, so 1 must come out as "2".
  port_number = 1;
  baudrate = 19200;
  parity = 'O';
  word_length = 7;
  stop_bits = 2;
  ParamsRecord r = ParamsFromSettings();
  EXPECT_STREQ(r.port, "2");
  EXPECT_STREQ(r.baud, "19200");
  EXPECT_STREQ(r.parity, "O");
  EXPECT_STREQ(r.data_bits, "7");
  EXPECT_STREQ(r.stop_bits, "2");

  baudrate = 123456789;  // only from an edited file: cut to the line, never past it
  r = ParamsFromSettings();
  // The baud field holds seven characters, so 123456789 keeps only its first seven digits.
  EXPECT_STREQ(r.baud, "1234567");
}

}  // namespace
