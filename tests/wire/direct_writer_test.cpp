// The direct text writer against the value-tree writer: the same bytes for every
// record on the wire, over values chosen to reach each escaping and number rule.

#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "net/wire/cmd_catalogue.h"
#include "net/wire/www_data.h"

namespace {

using quellor::wire::Dump_Json;
using quellor::wire::Encode;
using quellor::wire::Ordered_Json;
using quellor::wire::To_Json;
namespace detail = quellor::wire::detail;

// Each invalid string has one fault only: an invalid string is written whole by
// the replacement rule, which would hide a second fault in it.
const std::vector<std::string> kStrings = {
    "",
    "plain",
    "quote \" backslash \\ slash /",
    std::string("controls \b\f\n\r\t \x01\x1f \x7f nul ") + '\0' + "end",
    "\xE4\xB8\xAD\xE6\x96\x87 \xC3\xA9 \xF0\x9F\x98\x80 \xF4\x8F\xBF\xBF \xED\x9F\xBF",  // valid edges
    "bad \xFF tail",
    "cut \xE4\xB8",
    "overlong \xC0\xAF",
    "overlong \xE0\x80\xAF",
    "overlong \xF0\x8F\xBF\xBF",
    "surrogate \xED\xA0\x80",
    "beyond \xF4\x90\x80\x80",
    "\x80 alone",
    "lead then ascii \xC3" "A",
    "\"\xE4\xB8\xAD\"\n\xF0\x9F\x98",
};
const std::vector<float> kFloats = {
    0.0f, -0.0f, 0.1f, 1.0f, -2.5f, 123456.78f, 1e-7f, 3.4028235e38f, -3.4028235e38f,
    std::numeric_limits<float>::denorm_min(), std::numeric_limits<float>::min(), 1e15f, 1e16f,
    std::numeric_limits<float>::infinity(), std::numeric_limits<float>::quiet_NaN()};
const std::vector<std::int64_t> kIntegers = {
    0, 1, -1, 42, std::numeric_limits<std::int64_t>::max(), std::numeric_limits<std::int64_t>::min(),
    std::numeric_limits<int>::max(), std::numeric_limits<int>::min()};

// Fills every field of a record from the tables, the choice turning with each field
// so that successive rounds give each field every kind of value; optionals are unset
// and arrays empty on some rounds.
struct TFiller {
  unsigned round;
  unsigned n = 0;
  int depth = 0;

  unsigned Next() { return round * 7u + n++ * 3u; }

  template <class T>
  void Fill(T& value) {
    if constexpr (std::is_same_v<T, bool>) {
      value = Next() % 2 == 1;
    } else if constexpr (std::is_same_v<T, float>) {
      value = kFloats[Next() % kFloats.size()];
    } else if constexpr (std::is_integral_v<T>) {
      const auto v = kIntegers[Next() % kIntegers.size()];
      value = v < std::numeric_limits<T>::min() || v > std::numeric_limits<T>::max() ? static_cast<T>(v % 1000)
                                                                                      : static_cast<T>(v);
    } else if constexpr (std::is_same_v<T, std::string>) {
      value = kStrings[Next() % kStrings.size()];
    } else if constexpr (detail::Is_Optional<T>::value) {
      if (Next() % 4 == 0) {
        value.reset();
      } else {
        typename T::value_type inner{};
        Fill(inner);
        value = std::move(inner);
      }
    } else if constexpr (detail::Is_Vector<T>::value) {
      value.clear();
      const unsigned count = Next() % 4 == 0 ? 0 : 1 + Next() % 5;
      for (unsigned i = 0; i < count; ++i) Fill(value.emplace_back());
    } else {
      ++depth;
      T::Visit_Fields(value, *this);
      if constexpr (std::is_base_of_v<TBase_Cmd, T>) {
        (*this)("Cmd_Id", value.Cmd_Id);
        (*this)("Job_Id", value.Job_Id);
      }
      --depth;
    }
  }

  template <class F>
  void operator()(const char*, F& field) {
    Fill(field);
  }
};

// The envelope as a value tree, the reference for the text writer.
template <class TRet>
std::string Tree_Envelope(const TRet& reply, bool error, const std::optional<std::string>& message) {
  Ordered_Json envelope = Ordered_Json::object();
  envelope["Error"] = error;
  envelope["Error_Message"] = detail::Write_Value(message);
  envelope["Cmd_Id"] = detail::Write_Value(reply.Cmd_Id);
  envelope["Job_Id"] = detail::Write_Value(reply.Job_Id);
  envelope["Cmd"] = To_Json(reply);
  return Dump_Json(envelope);
}

template <class Variant, size_t... I>
void Check_All(unsigned rounds, std::index_sequence<I...>) {
  (
      [&] {
        using T = std::variant_alternative_t<I, Variant>;
        for (unsigned round = 0; round < rounds; ++round) {
          T record;
          TFiller{round}.Fill(record);
          const std::string tree = Dump_Json(To_Json(record));
          ASSERT_EQ(Encode(record), tree) << T::kJob_Id << " round " << round;
          if constexpr (std::is_same_v<Variant, quellor::wire::TAny_Ret>) {
            const bool error = round % 2 == 1;
            std::optional<std::string> message;
            if (round % 3 != 0) message = kStrings[round % kStrings.size()];
            ASSERT_EQ(quellor::wire::Encode_Reply(record, error, message), Tree_Envelope(record, error, message))
                << T::kJob_Id << " round " << round;
          }
        }
      }(),
      ...);
}

TEST(WireDirectWriter, EveryRequestWritesTheTreeWritersBytes) {
  using Req = quellor::wire::TAny_Req;
  Check_All<Req>(60, std::make_index_sequence<std::variant_size_v<Req>>{});
}

TEST(WireDirectWriter, EveryReplyAndItsEnvelopeWriteTheTreeWritersBytes) {
  using Ret = quellor::wire::TAny_Ret;
  Check_All<Ret>(60, std::make_index_sequence<std::variant_size_v<Ret>>{});
}

TEST(WireDirectWriter, NestedRecordsAndArraysAlone) {
  for (unsigned round = 0; round < 60; ++round) {
    TCmd_Rank rank;
    TFiller{round}.Fill(rank);
    ASSERT_EQ(Encode(rank), Dump_Json(To_Json(rank))) << round;
    TCmd_Challenger challenger;
    TFiller{round}.Fill(challenger);
    ASSERT_EQ(Encode(challenger), Dump_Json(To_Json(challenger))) << round;
  }
}

TEST(WireDirectWriter, EachStringAndFloatAlone) {
  for (const auto& text : kStrings) {
    std::string out;
    detail::Append_Value(out, text);
    EXPECT_EQ(out, Dump_Json(Ordered_Json(text))) << text;
  }
  for (const float f : kFloats) {
    std::string out;
    detail::Append_Value(out, f);
    EXPECT_EQ(out, Dump_Json(detail::Write_Value(f))) << f;
  }
  // The envelope's Cmd is any value: written as the tree writer writes it.
  TWWW_Data data;
  data.Cmd = quellor::wire::Json::parse(R"({"b":[1,2.5,null,"x\u0001"],"a":{"c":true}})");
  EXPECT_EQ(Encode(data), Dump_Json(To_Json(data)));
}

}  // namespace
