/*
 * Keeps typed values in memory and mirrors them to a JSON file. The constructor loads the file,
 * and each change rewrites it whole before the setter returns. Every entry is an object with a
 * single member named after its type, such as {"volume": {"float": 0.5}}, so a value comes back
 * with the type it was stored with.
 */
#include "engine/preferences.h"

#include <nlohmann/json.hpp>

#include "common/debug_log.h"
#include "engine/atomic_file.h"
#include "engine/resource_store.h"

namespace engine {

using nlohmann::json;

Preferences::Preferences(std::filesystem::path file) : file_(std::move(file)) { Load(); }

void Preferences::Load() {
  std::error_code ec;
  // A file that does not exist yet is no error: the values stay empty and nothing is logged.
  if (!std::filesystem::exists(file_, ec)) return;
  auto text = ResourceStore::ReadFile(file_);
  std::string problem;
  if (!text) {
    problem = "cannot be read";
  } else {
    try {
      json doc = json::parse(*text);
      if (!doc.is_object()) throw std::runtime_error("not an object");
      for (auto it = doc.begin(); it != doc.end(); ++it) {
        const json& v = *it;
        // One bad entry throws to the handler below and so rejects the whole file, not just that
        // key.
        if (!v.is_object() || v.size() != 1) throw std::runtime_error("bad entry " + it.key());
        // The member name decides the type, not the number's form: {"float": 3} loads as a float,
        // while {"int": 3.0} is a bad entry.
        if (v.contains("int") && v["int"].is_number_integer()) values_[it.key()] = v["int"].get<int>();
        else if (v.contains("float") && v["float"].is_number()) values_[it.key()] = v["float"].get<float>();
        else if (v.contains("string") && v["string"].is_string()) values_[it.key()] = v["string"].get<std::string>();
        else throw std::runtime_error("bad entry " + it.key());
      }
    } catch (const std::exception& e) {
      problem = e.what();
    }
  }
  if (problem.empty()) return;
  // Drops the entries read before the problem was met, so a load gives everything or nothing.
  values_.clear();
  auto aside = file_;
  aside += ".corrupt";
  // Moving the file aside keeps the next Write from replacing its contents.
  std::filesystem::rename(file_, aside, ec);
  quellor::DebugLog("Preferences: " + file_.string() + " is unreadable (" + problem +
                    "); starting empty, the old file is kept as " + aside.filename().string());
}

void Preferences::Write() {
  // Starts as an object because a default json value is null, which Load would reject once the
  // last key had been deleted.
  json doc = json::object();
  for (const auto& [key, value] : values_) {
    if (auto* i = std::get_if<int>(&value)) doc[key] = {{"int", *i}};
    else if (auto* f = std::get_if<float>(&value)) doc[key] = {{"float", *f}};
    else doc[key] = {{"string", std::get<std::string>(value)}};
  }
  // Invalid UTF-8 in a value is written as U+FFFD rather than failing the write.
  std::string text = doc.dump(1, ' ', false, json::error_handler_t::replace);
  // The result is remembered so that Set retries after a failure, even when the value is
  // unchanged.
  last_write_ok_ = WriteFileAtomically(file_, text, 0644, false, crash_after_);
  if (!last_write_ok_ && !crash_after_) quellor::DebugLog("Preferences: cannot write " + file_.string());
}

bool Preferences::HasKey(std::string_view key) const { return values_.find(key) != values_.end(); }

int Preferences::GetInt(std::string_view key, int fallback) const {
  auto it = values_.find(key);
  if (it == values_.end()) return fallback;
  // Types are not converted: a key stored with SetFloat gives the fallback here, although HasKey
  // is true for it.
  auto* v = std::get_if<int>(&it->second);
  return v ? *v : fallback;
}

float Preferences::GetFloat(std::string_view key, float fallback) const {
  auto it = values_.find(key);
  if (it == values_.end()) return fallback;
  auto* v = std::get_if<float>(&it->second);
  return v ? *v : fallback;
}

std::string Preferences::GetString(std::string_view key, std::string fallback) const {
  auto it = values_.find(key);
  if (it == values_.end()) return fallback;
  auto* v = std::get_if<std::string>(&it->second);
  return v ? *v : fallback;
}

void Preferences::Set(std::string_view key, Value value) {
  // The value the file already holds: nothing to write (each write waits for the disk).
  if (auto it = values_.find(key); it != values_.end() && it->second == value && last_write_ok_) return;
  // The new value may have another type than the old one. Variants of different types compare
  // unequal, so storing float 1 over int 1 passes the check above and is written.
  values_.insert_or_assign(std::string(key), std::move(value));
  Write();
}

void Preferences::SetInt(std::string_view key, int value) { Set(key, value); }
void Preferences::SetFloat(std::string_view key, float value) { Set(key, value); }
void Preferences::SetString(std::string_view key, std::string value) { Set(key, std::move(value)); }

void Preferences::DeleteKey(std::string_view key) {
  auto it = values_.find(key);
  // An absent key changes nothing, so the disk write is skipped.
  if (it == values_.end()) return;
  values_.erase(it);
  Write();
}

void Preferences::DeleteAll() {
  values_.clear();
  Write();
}

}  // namespace engine
