#include "json_writer.h"

#include <algorithm>
#include <cassert>
#include <charconv>
#include <cmath>
#include <cstring>

namespace quenza::json {
namespace {

// Members that were added to a container, kept with their text's buffer for
// the next values: a document makes millions of short-lived values, and
// would otherwise allocate a record and often a text for each.
constexpr std::size_t kSpareValues = 16;
constexpr std::size_t kSpareTextBytes = 256;
thread_local std::vector<Value> spare_values;

void recycle(Value value) {
  if (spare_values.size() >= kSpareValues || value->tail.capacity() > kSpareTextBytes ||
      !value->fragments.empty())
    return;
  value->tail.clear();
  value->closed = false;
  spare_values.push_back(std::move(value));
}

Value make(json_type_t type) {
  Value value;
  if (spare_values.empty()) {
    value = std::make_unique<json_value_t>();
  } else {
    value = std::move(spare_values.back());
    spare_values.pop_back();
  }
  value->type = type;
  return value;
}

Value make(json_type_t type, std::string_view first) {
  Value value = make(type);
  value->tail.assign(first);
  return value;
}

// A piece of a long value's text. Large enough that a document is a few
// hundred of them; a piece that grows no further is never copied again.
constexpr std::size_t kPieceBytes = std::size_t{1} << 20;

// Sets the full piece aside and starts the next, with room for `bytes`.
[[gnu::noinline]] std::string &next_piece(json_value_t &value, std::size_t bytes) {
  std::string &tail = value.tail;
  if (tail.size() + bytes <= kPieceBytes) {
    tail.reserve(std::max(tail.size() + bytes, 2 * tail.capacity()));
    return tail;
  }
  value.fragments.push_back(std::move(tail));
  tail = std::string();
  tail.reserve(std::max(kPieceBytes, bytes));
  return tail;
}

// The value's growing piece, with room for `bytes` more: once it is full it
// is set aside rather than copied into a larger one.
inline std::string &room(json_value_t &value, std::size_t bytes) {
  std::string &tail = value.tail;
  if (tail.capacity() - tail.size() >= bytes) [[likely]]
    return tail;
  return next_piece(value, bytes);
}

bool holds_member(const json_value_t &container) {
  return !container.fragments.empty() || container.tail.size() > 1;
}

void append_quoted(std::string &out, std::string_view text) {
  out += '"';
  json_escape_append(out, text);
  out += '"';
}

// What each byte is written as; null for the bytes written as they are.
struct EscapeTable {
  const char *text[256] = {};
  constexpr EscapeTable() {
    constexpr const char *kControl[0x20] = {
        "\\u0000", "\\u0001", "\\u0002", "\\u0003", "\\u0004", "\\u0005", "\\u0006", "\\u0007",
        "\\b",     "\\t",     "\\n",     "\\u000b", "\\f",     "\\r",     "\\u000e", "\\u000f",
        "\\u0010", "\\u0011", "\\u0012", "\\u0013", "\\u0014", "\\u0015", "\\u0016", "\\u0017",
        "\\u0018", "\\u0019", "\\u001a", "\\u001b", "\\u001c", "\\u001d", "\\u001e", "\\u001f"};
    for (int c = 0; c < 0x20; ++c) text[c] = kControl[c];
    text[static_cast<unsigned char>('"')] = "\\\"";
    text[static_cast<unsigned char>('\\')] = "\\\\";
  }
};
constexpr EscapeTable kEscapes;

// Whether one of the eight bytes of `word` is a control character, '"' or
// '\\' (the tests for "a byte below" and "a zero byte" are exact for whether
// there is one, which is all that is asked).
bool has_escape(uint64_t word) {
  constexpr uint64_t kOnes = 0x0101010101010101, kHighs = 0x8080808080808080;
  auto has_zero = [](uint64_t w) { return ((w - kOnes) & ~w & kHighs) != 0; };
  bool control = ((word - kOnes * 0x20) & ~word & kHighs) != 0;
  return control || has_zero(word ^ (kOnes * '"')) || has_zero(word ^ (kOnes * '\\'));
}

// The first position from `from` on whose byte needs an escape, or the end.
std::size_t plain_until(std::string_view text, std::size_t from) {
  std::size_t i = from;
  for (; i + 8 <= text.size(); i += 8) {
    uint64_t word;
    std::memcpy(&word, text.data() + i, 8);
    if (has_escape(word)) break;
  }
  while (i < text.size() && !kEscapes.text[static_cast<unsigned char>(text[i])]) ++i;
  return i;
}

// A short member's text is copied after the container's own; a long one's
// pieces are moved.
void add_member(json_value_t &container, Value member) {
  json_value_close(*member);
  if (member->fragments.empty()) {
    room(container, member->tail.size()) += member->tail;
    recycle(std::move(member));
    return;
  }
  container.fragments.push_back(std::move(container.tail));
  for (std::string &piece : member->fragments) container.fragments.push_back(std::move(piece));
  container.tail = std::move(member->tail);
}

}  // namespace

void json_escape_append(std::string &out, std::string_view text) {
  // Runs that need no escape (nearly every text) are copied whole.
  std::size_t run = 0;
  for (std::size_t i = plain_until(text, 0); i < text.size(); i = plain_until(text, i)) {
    out.append(text, run, i - run);
    out += kEscapes.text[static_cast<unsigned char>(text[i])];
    run = ++i;
  }
  out.append(text, run, text.size() - run);
}

std::string json_escape(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  json_escape_append(out, text);
  return out;
}

Value json_dict_new() { return make(JSON_DICT, "{"); }

Value json_array_new() { return make(JSON_ARRAY, "["); }

Value json_string_new(const char *text) {
  return json_string_new(std::string_view(text ? text : "(null)"));
}

Value json_string_new(std::string_view text) {
  Value value = make(JSON_STRING);
  value->tail.reserve(text.size() + 2);
  append_quoted(value->tail, text);
  return value;
}

Value json_int_new(int32_t number) {
  char text[16];
  auto [end, ignored] = std::to_chars(text, text + sizeof text, number);
  return make(JSON_INT, std::string_view(text, end - text));
}

Value json_float_new(float number) {
  if (!std::isfinite(number)) return make(JSON_FLOAT, "null");
  // Fixed notation with six decimals reads as printf's "%f" does; room for
  // FLT_MAX written out in full.
  char text[64];
  auto [end, ignored] = std::to_chars(text, text + sizeof text, static_cast<double>(number),
                                      std::chars_format::fixed, 6);
  return make(JSON_FLOAT, std::string_view(text, end - text));
}

Value json_null_new() { return make(JSON_NULL, "null"); }

void json_dict_add(json_value_t &dict, std::string_view key, Value member) {
  assert(dict.type == JSON_DICT);
  std::string &text = room(dict, key.size() + 4);
  if (holds_member(dict)) text += ',';
  append_quoted(text, key);
  text += ':';
  add_member(dict, std::move(member));
}

void json_array_add(json_value_t &array, Value member) {
  assert(array.type == JSON_ARRAY);
  if (holds_member(array)) room(array, 1) += ',';
  add_member(array, std::move(member));
}

void json_value_close(json_value_t &value) {
  if (value.closed) return;
  if (value.type == JSON_ARRAY) room(value, 1) += ']';
  if (value.type == JSON_DICT) room(value, 1) += '}';
  value.closed = true;
}

json_fragment_list_t json_value_take_fragments(Value value) {
  json_value_close(*value);
  value->fragments.push_back(std::move(value->tail));
  return std::move(value->fragments);
}

void json_value_print(std::FILE *out, json_value_t &value) {
  json_value_close(value);
  for (const std::string &piece : value.fragments) std::fwrite(piece.data(), 1, piece.size(), out);
  std::fwrite(value.tail.data(), 1, value.tail.size(), out);
}

}  // namespace quenza::json
