#pragma once
// THelper's e-mail and web address tests.

#include <string_view>

namespace THelper {

// The whole text is an e-mail address.
bool IsEmail(std::string_view strEmail);
// A web address occurs anywhere in the text.
bool IsUrl(std::string_view strUrl);

}  // namespace THelper
