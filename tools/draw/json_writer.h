// A small write-only JSON writer.
//
// A value is rendered to text the moment it is made; nothing is ever parsed.
// Its fragments (the text pieces it was made of, in print order) are kept
// coalesced: a value's text grows in one string up to a large piece, and only
// a value longer than that is a list of such pieces. Adding a member to an
// object or array moves the member's text to the end of the container's
// (after a "," when the container already holds a member, and after the key
// for an object): a short member is copied in one block, the large pieces of
// a long one are moved, never copied. So text is formatted once, and a large
// document is written into memory about once. Printing a value writes its
// pieces one after another, with no white space anywhere.
//
// Ownership: a container owns its members' text. Adding a member consumes it
// (the member is passed as a std::unique_ptr). An array or object gets its
// closing "]" or "}" once, when it is added to a container or printed, so it
// must be complete by then.
//
// Every text and key is escaped, so the output is always valid JSON: `"` and
// `\` get a backslash, control characters become \n, \r, \t, \b, \f or \u00XX.
// Well-formed UTF-8 sequences pass unchanged; each byte that is no part of one
// (a stray continuation byte, a cut-short, over-long or surrogate sequence,
// 0xF5 to 0xFF) becomes \u00XX of that byte, the character it is in Latin-1.
// A text given as NULL is written "(null)".
#pragma once

#include <cstdint>
#include <cstdio>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace quenza::json {

using json_type_t = int32_t;
inline constexpr json_type_t JSON_STRING = 0;
inline constexpr json_type_t JSON_INT = 1;
inline constexpr json_type_t JSON_FLOAT = 2;
inline constexpr json_type_t JSON_ARRAY = 3;
inline constexpr json_type_t JSON_DICT = 4;
inline constexpr json_type_t JSON_NULL = 5;  // the literal null

// A value's text in print order, in pieces.
using json_fragment_list_t = std::vector<std::string>;

struct json_value_t {
  json_type_t type;
  json_fragment_list_t fragments;  // full pieces, before `tail`
  std::string tail;                // the piece still growing
  bool closed = false;  // an array's or object's closing fragment is in place
};
using Value = std::unique_ptr<json_value_t>;

Value json_dict_new();
Value json_array_new();
// The text between double quotes, escaped; NULL gives "(null)".
Value json_string_new(const char *text);
Value json_string_new(std::string_view text);
Value json_int_new(int32_t number);
// "%f" of the value widened to double (56 gives 56.000000); null when the
// value is not finite, which JSON has no number for.
Value json_float_new(float number);
Value json_null_new();

// Appends `key` and `member` to an object / `member` to an array, consuming
// the member. Adding to a value of another kind is a programming error.
void json_dict_add(json_value_t &dict, std::string_view key, Value member);
void json_array_add(json_value_t &array, Value member);

// Shortcuts that format a scalar straight into an object's / array's text:
// the same text as making the scalar and adding it, without the value.
void json_dict_add_int(json_value_t &dict, std::string_view key, int32_t number);
void json_dict_add_float(json_value_t &dict, std::string_view key, float number);
void json_dict_add_string(json_value_t &dict, std::string_view key, const char *text);
void json_dict_add_string(json_value_t &dict, std::string_view key, std::string_view text);
void json_array_add_int(json_value_t &array, int32_t number);
void json_array_add_string(json_value_t &array, std::string_view text);

// Puts the closing fragment of an array or object in place (once); scalars
// have none.
void json_value_close(json_value_t &value);

// Closes the value and hands its pieces over, consuming it.
json_fragment_list_t json_value_take_fragments(Value value);

// Closes the value and writes its text to `out`, with no newline. 0, or -1
// when a write fails (errno says why; the text is then written in part, and
// the rest not tried). What stays in `out`'s buffer is the caller's to flush.
int json_value_print(std::FILE *out, json_value_t &value);

// `text` with `"`, `\`, control characters and bytes outside well-formed UTF-8
// escaped.
std::string json_escape(std::string_view text);
// The same, appended to `out`.
void json_escape_append(std::string &out, std::string_view text);

}  // namespace quenza::json
