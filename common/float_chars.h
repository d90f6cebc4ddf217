#pragma once
// Floating-point numbers to and from text, as <charconv> does it: the shortest text that
// reads back as the same number, printf's %g at a precision, and strict reading (no
// spaces, no hexadecimal, no "inf"). A standard library without <charconv>'s
// floating-point forms (the browser build's) gets the same results from printf and strtod.

#include <charconv>

namespace quellor {

char* ToCharsShortest(char* first, char* last, double value);
char* ToCharsShortest(char* first, char* last, float value);
char* ToCharsGeneral(char* first, char* last, float value, int precision);
std::from_chars_result FromChars(const char* first, const char* last, double& value);
std::from_chars_result FromChars(const char* first, const char* last, float& value);

// The printf and strtod forms themselves, whichever the library has (for tests).
namespace printf_chars {
char* ToCharsShortest(char* first, char* last, double value);
char* ToCharsShortest(char* first, char* last, float value);
char* ToCharsGeneral(char* first, char* last, float value, int precision);
std::from_chars_result FromChars(const char* first, const char* last, double& value);
std::from_chars_result FromChars(const char* first, const char* last, float& value);
}  // namespace printf_chars

}  // namespace quellor
