// THelper's e-mail and web address tests, on PCRE2 with Unicode word characters.

#define PCRE2_CODE_UNIT_WIDTH 8
#include <pcre2.h>

#include <memory>

#include "base/helper_patterns.h"
#include "common/debug_log.h"

namespace {

struct CodeDeleter {
  void operator()(pcre2_code* code) const { pcre2_code_free(code); }
};
using Code = std::unique_ptr<pcre2_code, CodeDeleter>;

Code Compile(std::string_view pattern, uint32_t options) {
  int error = 0;
  PCRE2_SIZE offset = 0;
  pcre2_code* code = pcre2_compile(reinterpret_cast<PCRE2_SPTR>(pattern.data()), pattern.size(),
                                   options | PCRE2_UTF | PCRE2_UCP, &error, &offset, nullptr);
  if (!code) quellor::DebugLog("THelper: a text pattern does not compile");
  return Code(code);
}

// Invalid UTF-8 simply does not match.
bool Matches(const pcre2_code* code, std::string_view text) {
  if (!code) return false;
  pcre2_match_data* data = pcre2_match_data_create_from_pattern(code, nullptr);
  if (!data) return false;
  const int rc = pcre2_match(code, reinterpret_cast<PCRE2_SPTR>(text.data()), text.size(), 0, 0,
                             data, nullptr);
  pcre2_match_data_free(data);
  return rc >= 0;
}

}  // namespace

bool THelper::IsEmail(std::string_view strEmail) {
  if (strEmail.empty()) return false;
  // "$" only at the very end: a trailing line break is not part of an address.
  static const Code code = Compile(
      R"(^([a-zA-Z0-9_\-\.]+)@((\[[0-9]{1,3}\.[0-9]{1,3}\.[0-9]{1,3}\.)|(([a-zA-Z0-9\-]+\.)+))([a-zA-Z]{2,4}|[0-9]{1,3})(\]?)$)",
      PCRE2_DOLLAR_ENDONLY);
  return Matches(code.get(), strEmail);
}

bool THelper::IsUrl(std::string_view strUrl) {
  if (strUrl.empty()) return false;
  // The hyphen after \w in the path class is escaped: PCRE2 refuses it bare.
  static const Code code = Compile(R"(http(s)?://([\w-]+\.)+[\w-]+(/[\w\- ./?%&=]*)?)", 0);
  return Matches(code.get(), strUrl);
}
