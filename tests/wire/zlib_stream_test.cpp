/*
 * Checks Deflate and Inflate against each other: what one packs the other must restore, and
 * damaged, cut, extended or differently framed input must give an empty optional rather than
 * partial text. The output ceiling is tested at its exact boundary.
 */
#include "net/wire/zlib_stream.h"

#include <gtest/gtest.h>

#include <string>

namespace {

using quellor::wire::Deflate;
using quellor::wire::Inflate;

TEST(ZlibStream, RoundTripsTextAndBinary) {
  const std::string rows[] = {"", "{\"Cmd_Id\":\"TTitle_Service\"}", std::string(100000, 'x'),
                              std::string("\0\x01\xFF\x80", 4)};
  for (const auto& data : rows) {
    const std::string packed = Deflate(data);
    // Two header bytes plus the four-byte Adler-32 trailer, a floor that holds even for the empty
    // string.
    ASSERT_GE(packed.size(), 6u);
    EXPECT_EQ((static_cast<unsigned char>(packed[0]) & 0x0F), 8) << "zlib header, deflate method";
    EXPECT_EQ(Inflate(packed), data);
  }
}

TEST(ZlibStream, AnythingButOneCompleteStreamIsRefused) {
  const std::string packed = Deflate("hello hello hello");
  std::string bad_checksum = packed;
  bad_checksum.back() ^= 0x01;
  std::string bad_header = packed;
  // The two header bytes, read as a big-endian number, must divide by 31; flipping the lowest bit
  // shifts it by one, as 0x789C (31 * 996) to 0x789D.
  bad_header[1] ^= 0x01;
  const struct {
    const char* what;
    std::string data;
  } rows[] = {
      {"empty body", ""},
      {"plain JSON", "{\"Cmd\":{}}"},
      {"truncated", packed.substr(0, packed.size() - 3)},
      {"header only", packed.substr(0, 2)},
      {"wrong Adler-32", bad_checksum},
      {"wrong header check", bad_header},
      {"trailing bytes", packed + "x"},
      {"raw deflate without header", packed.substr(2, packed.size() - 6)},
      {"gzip", std::string("\x1f\x8b\x08\x00\x00\x00\x00\x00\x00\x03\x03\x00\x00\x00\x00\x00\x00"
                           "\x00\x00\x00", 20)},
  };
  for (const auto& row : rows) {
    EXPECT_FALSE(Inflate(row.data).has_value()) << row.what;
  }
}

TEST(ZlibStream, InflateStopsAtItsCeiling) {
  const std::string data(1 << 20, 'a');  // compresses a thousandfold
  const std::string packed = Deflate(data);
  EXPECT_EQ(Inflate(packed, data.size()), data);
  EXPECT_FALSE(Inflate(packed, data.size() - 1).has_value());
  // A ceiling of zero is a real limit, not "unlimited"; only empty output fits it.
  EXPECT_FALSE(Inflate(packed, 0).has_value());
  EXPECT_EQ(Inflate(Deflate(""), 0), "");
}

TEST(ZlibStream, GzipFramingRoundTripsAndIsNotTakenForZlib) {
  using quellor::wire::Stream_Framing;
  const std::string data = std::string(5000, 'g') + "zip";
  const std::string packed = Deflate(data, Stream_Framing::Gzip);
  // Ten header bytes plus eight of trailer.
  ASSERT_GE(packed.size(), 18u);
  EXPECT_EQ(packed.substr(0, 3), std::string("\x1f\x8b\x08", 3)) << "gzip magic, deflate method";
  EXPECT_EQ(Inflate(packed, data.size(), Stream_Framing::Gzip), data);
  EXPECT_FALSE(Inflate(packed).has_value());  // each framing reads its own alone
  EXPECT_FALSE(Inflate(Deflate(data), data.size(), Stream_Framing::Gzip).has_value());
  std::string bad_crc = packed;
  // The trailer is CRC-32, then the length, four bytes each, so size - 5 is the CRC's last byte:
  // index 13 of 18.
  bad_crc[bad_crc.size() - 5] ^= 0x01;
  EXPECT_FALSE(Inflate(bad_crc, data.size(), Stream_Framing::Gzip).has_value());
}

}  // namespace
