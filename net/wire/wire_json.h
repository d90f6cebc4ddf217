#pragma once
// JSON mapping of the wire records. A record lists its fields once with
// QUELLOR_WIRE_FIELDS; writing emits them in that order (then Cmd_Id and Job_Id for
// commands), reading matches them by name. Unset strings, records and arrays
// (std::optional) are written as null. Reading leaves absent fields as they are and
// rejects the whole record when any present field has the wrong type or range.

#include <charconv>
#include <cstdint>
#include <limits>
#include <optional>
#include <string>
#include <string_view>
#include <type_traits>
#include <vector>

#include <nlohmann/json.hpp>

#include "net/wire/base_cmd.h"

// Inside a record: the fields it carries on the wire, in the order they are written.
#define QUELLOR_WIRE_VISIT_ONE(field) visit(#field, self.field);
#define QUELLOR_WIRE_FIELDS(...)                                          \
  template <class Self, class Visitor>                                   \
  static void Visit_Fields(Self& self, Visitor& visit) {                 \
    NLOHMANN_JSON_EXPAND(NLOHMANN_JSON_PASTE(QUELLOR_WIRE_VISIT_ONE, __VA_ARGS__)) \
  }
#define QUELLOR_WIRE_NO_FIELDS()                    \
  template <class Self, class Visitor>             \
  static void Visit_Fields(Self&, Visitor&) {}

namespace quellor::wire {

using Json = nlohmann::json;
using Ordered_Json = nlohmann::ordered_json;

// Nesting deeper than this is not a reply of ours; refusing it keeps every later
// recursive walk of the value (dump, destruction) shallow.
inline constexpr int kMax_Json_Depth = 64;

// Parses text into a value; nothing for invalid JSON, invalid UTF-8 or deep nesting.
std::optional<Json> Parse_Json(std::string_view text);

// Text of a value: compact, UTF-8, invalid bytes in strings replaced.
std::string Dump_Json(const Json& value);
std::string Dump_Json(const Ordered_Json& value);

// A float as the JSON number that reads back as the same float, written in its
// shortest form (0.1f -> 0.1, not 0.10000000149011612).
double Float_For_Json(float value);

// Appending JSON text straight to a string, byte for byte as Dump_Json writes the
// same value: a reply is written without building (and freeing) a value tree. The one
// difference: where nlohmann-json's writer gives a float more digits than it needs
// (up to 17), the direct writer gives its shortest form, for the same value.
void Append_Json_String(std::string& out, std::string_view text);
void Append_Json_Float(std::string& out, float value);
void Append_Json(std::string& out, const Json& value);

namespace detail {

template <class T>
struct Is_Optional : std::false_type {};
template <class T>
struct Is_Optional<std::optional<T>> : std::true_type {};
template <class T>
struct Is_Vector : std::false_type {};
template <class T>
struct Is_Vector<std::vector<T>> : std::true_type {};

template <class T>
Ordered_Json Write_Value(const T& value);
template <class T>
bool Read_Value(const Json& json, T& value);

struct Writer {
  Ordered_Json* out;
  template <class F>
  void operator()(const char* name, const F& field) {
    (*out)[name] = Write_Value(field);
  }
};

struct Reader {
  const Json* in;
  bool ok = true;
  template <class F>
  void operator()(const char* name, F& field) {
    if (!ok) return;
    const auto it = in->find(name);
    if (it == in->end()) return;
    ok = Read_Value(*it, field);
  }
};

template <class T>
Ordered_Json Write_Record(const T& record) {
  Ordered_Json out = Ordered_Json::object();
  Writer writer{&out};
  T::Visit_Fields(record, writer);
  if constexpr (std::is_base_of_v<TBase_Cmd, T>) {
    writer("Cmd_Id", record.Cmd_Id);
    writer("Job_Id", record.Job_Id);
  }
  return out;
}

template <class T>
void Append_Value(std::string& out, const T& value);

// Writes "name":value pairs; the caller opens and closes the object.
struct Text_Writer {
  std::string* out;
  bool first = true;
  template <class F>
  void operator()(const char* name, const F& field) {
    if (!first) out->push_back(',');
    first = false;
    out->push_back('"');
    out->append(name);  // field names are identifiers: nothing to escape
    out->append("\":");
    Append_Value(*out, field);
  }
};

template <class T>
void Append_Record(std::string& out, const T& record) {
  out.push_back('{');
  Text_Writer writer{&out};
  T::Visit_Fields(record, writer);
  if constexpr (std::is_base_of_v<TBase_Cmd, T>) {
    writer("Cmd_Id", record.Cmd_Id);
    writer("Job_Id", record.Job_Id);
  }
  out.push_back('}');
}

template <class T>
void Append_Integer(std::string& out, T value) {
  char buffer[24];
  const auto written = std::to_chars(buffer, buffer + sizeof buffer, value);
  out.append(buffer, static_cast<size_t>(written.ptr - buffer));
}

template <class T>
void Append_Value(std::string& out, const T& value) {
  if constexpr (std::is_same_v<T, Json>) {
    Append_Json(out, value);
  } else if constexpr (std::is_same_v<T, bool>) {
    out.append(value ? "true" : "false");
  } else if constexpr (std::is_same_v<T, float>) {
    Append_Json_Float(out, value);
  } else if constexpr (std::is_integral_v<T>) {
    Append_Integer(out, value);
  } else if constexpr (std::is_same_v<T, std::string>) {
    Append_Json_String(out, value);
  } else if constexpr (Is_Optional<T>::value) {
    if (!value) {
      out.append("null");
    } else {
      Append_Value(out, *value);
    }
  } else if constexpr (Is_Vector<T>::value) {
    out.push_back('[');
    bool first = true;
    for (const auto& item : value) {
      if (!first) out.push_back(',');
      first = false;
      Append_Value(out, item);
    }
    out.push_back(']');
  } else {
    Append_Record(out, value);
  }
}

template <class T>
bool Read_Record(const Json& json, T& record) {
  if (!json.is_object()) return false;
  Reader reader{&json};
  T::Visit_Fields(record, reader);
  if constexpr (std::is_base_of_v<TBase_Cmd, T>) {
    reader("Cmd_Id", record.Cmd_Id);
    reader("Job_Id", record.Job_Id);
  }
  return reader.ok;
}

template <class T>
bool Read_Integer(const Json& json, T& value) {
  if (json.is_number_unsigned()) {
    const auto v = json.get<std::uint64_t>();
    if (v > static_cast<std::uint64_t>(std::numeric_limits<T>::max())) return false;
    value = static_cast<T>(v);
    return true;
  }
  if (json.is_number_integer()) {
    const auto v = json.get<std::int64_t>();
    if (v < std::numeric_limits<T>::min() || v > std::numeric_limits<T>::max()) return false;
    value = static_cast<T>(v);
    return true;
  }
  return false;
}

bool Read_Float(const Json& json, float& value);

template <class T>
Ordered_Json Write_Value(const T& value) {
  if constexpr (std::is_same_v<T, Json>) {
    return Ordered_Json(value);
  } else if constexpr (std::is_same_v<T, bool>) {
    return value;
  } else if constexpr (std::is_same_v<T, float>) {
    return Float_For_Json(value);
  } else if constexpr (std::is_integral_v<T>) {
    return value;
  } else if constexpr (std::is_same_v<T, std::string>) {
    return value;
  } else if constexpr (Is_Optional<T>::value) {
    if (!value) return nullptr;
    return Write_Value(*value);
  } else if constexpr (Is_Vector<T>::value) {
    Ordered_Json out = Ordered_Json::array();
    for (const auto& item : value) out.push_back(Write_Value(item));
    return out;
  } else {
    return Write_Record(value);
  }
}

template <class T>
bool Read_Value(const Json& json, T& value) {
  if constexpr (std::is_same_v<T, Json>) {
    value = json;
    return true;
  } else if constexpr (std::is_same_v<T, bool>) {
    if (!json.is_boolean()) return false;
    value = json.get<bool>();
    return true;
  } else if constexpr (std::is_same_v<T, float>) {
    return Read_Float(json, value);
  } else if constexpr (std::is_integral_v<T>) {
    return Read_Integer(json, value);
  } else if constexpr (std::is_same_v<T, std::string>) {
    if (!json.is_string()) return false;
    value = json.get<std::string>();
    return true;
  } else if constexpr (Is_Optional<T>::value) {
    if (json.is_null()) {
      value.reset();
      return true;
    }
    typename T::value_type inner{};
    if (!Read_Value(json, inner)) return false;
    value = std::move(inner);
    return true;
  } else if constexpr (Is_Vector<T>::value) {
    if (!json.is_array()) return false;
    T items;
    items.reserve(json.size());
    for (const auto& element : json) {
      typename T::value_type item{};
      if (!Read_Value(element, item)) return false;
      items.push_back(std::move(item));
    }
    value = std::move(items);
    return true;
  } else {
    return Read_Record(json, value);
  }
}

}  // namespace detail

// The record as a JSON value, its fields in declared order.
template <class T>
Ordered_Json To_Json(const T& record) {
  return detail::Write_Record(record);
}

// The record as JSON text, exactly as it goes on the wire.
template <class T>
std::string Encode(const T& record) {
  std::string out;
  out.reserve(256);
  detail::Append_Record(out, record);
  return out;
}

// Fills a record from a JSON value; false (and the record partly filled) when the
// value is not an object or a field has the wrong type.
template <class T>
bool From_Json(const Json& json, T& record) {
  return detail::Read_Record(json, record);
}

// A record read from JSON text over its defaults; nothing when it is unusable.
template <class T>
std::optional<T> Decode(std::string_view text) {
  const auto json = Parse_Json(text);
  if (!json) return std::nullopt;
  T record;
  if (!detail::Read_Record(*json, record)) return std::nullopt;
  return record;
}

}  // namespace quellor::wire
