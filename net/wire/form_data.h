#pragma once
// The posted form of a command: its text fields and, for a profile picture, one file
// part. A form without a file goes as application/x-www-form-urlencoded.

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace quellor::wire {

inline constexpr std::string_view kUrl_Form_Content_Type = "application/x-www-form-urlencoded";
inline constexpr std::string_view kApp_Id = "TQuellor";

struct TForm_Field {
  std::string Name;
  std::string Value;
  friend bool operator==(const TForm_Field&, const TForm_Field&) = default;
};

// A file part of a multipart form.
struct TForm_File {
  std::string Name;
  std::string File_Name;
  std::string Content_Type;
  std::string Bytes;
};

// The three text fields every command carries, in the order they are sent:
// "AppId", "Session_Id", "Cmd"; then "Request_Id" when one is given (the server
// answers a repeated request id with its first reply).
std::vector<TForm_Field> Cmd_Form_Fields(std::string_view session_id, std::string_view cmd_json,
                                         std::string_view request_id = {});

// The file part of a profile picture: "ImageData", application/octet-stream.
TForm_File Image_Data_Part(std::string bytes);

// Percent-encoding of one name or value: letters, digits and "-._*" stay, a space
// becomes "+", every other byte %XX.
std::string Url_Encode(std::string_view text);
// One percent-encoded name or value ("+" is a space); nothing when an escape is broken.
std::optional<std::string> Url_Decode(std::string_view text);
// name=value pairs joined by "&".
std::string Url_Encode_Form(const std::vector<TForm_Field>& fields);
// The fields of an urlencoded body in their order; nothing when an escape is broken.
std::optional<std::vector<TForm_Field>> Url_Decode_Form(std::string_view body);

}  // namespace quellor::wire
