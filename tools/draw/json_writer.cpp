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
  // Appended, not assigned: g++ 12 warns falsely (-Wrestrict) on assign
  // after inlining; a recycled record's text is empty already.
  value->tail.append(first);
  return value;
}

// A piece of a long value's text. Large enough that a document is a few
// hundred of them; a piece that grows no further is never copied again.
constexpr std::size_t kPieceBytes = std::size_t{1} << 20;

// Room for `bytes` more once the growing piece is full: a short piece grows,
// a long one is set aside and the next begun.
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

// The value's growing piece, with room for `bytes` more: a long piece that is
// full is set aside rather than copied into a larger one.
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

// What each byte below 0x80 is written as; null for those written as they are.
// `plain` marks the bytes that are copied without a look: those below 0x80
// with no escape (one load per byte on the scan's hot path).
struct EscapeTable {
  const char *text[256] = {};
  bool plain[256] = {};
  constexpr EscapeTable() {
    constexpr const char *kControl[0x20] = {
        "\\u0000", "\\u0001", "\\u0002", "\\u0003", "\\u0004", "\\u0005", "\\u0006", "\\u0007",
        "\\b",     "\\t",     "\\n",     "\\u000b", "\\f",     "\\r",     "\\u000e", "\\u000f",
        "\\u0010", "\\u0011", "\\u0012", "\\u0013", "\\u0014", "\\u0015", "\\u0016", "\\u0017",
        "\\u0018", "\\u0019", "\\u001a", "\\u001b", "\\u001c", "\\u001d", "\\u001e", "\\u001f"};
    for (int c = 0; c < 0x20; ++c) text[c] = kControl[c];
    text[static_cast<unsigned char>('"')] = "\\\"";
    text[static_cast<unsigned char>('\\')] = "\\\\";
    for (int c = 0; c < 0x80; ++c) plain[c] = !text[c];
  }
};
constexpr EscapeTable kEscapes;

// Whether one of the eight bytes of `word` is a control character, '"', '\\'
// or from 0x80 up (the tests for "a byte below" and "a zero byte" are exact
// for whether there is one, which is all that is asked).
bool needs_look(uint64_t word) {
  constexpr uint64_t kOnes = 0x0101010101010101, kHighs = 0x8080808080808080;
  auto has_zero = [](uint64_t w) { return ((w - kOnes) & ~w & kHighs) != 0; };
  bool control = ((word - kOnes * 0x20) & ~word & kHighs) != 0;
  return (word & kHighs) != 0 || control || has_zero(word ^ (kOnes * '"')) ||
         has_zero(word ^ (kOnes * '\\'));
}

// The first position from `from` on whose byte needs an escape or starts a
// multi-byte sequence, or the end.
std::size_t plain_until(std::string_view text, std::size_t from) {
  std::size_t i = from;
  for (; i + 8 <= text.size(); i += 8) {
    uint64_t word;
    std::memcpy(&word, text.data() + i, 8);
    if (needs_look(word)) break;
  }
  while (i < text.size() && kEscapes.plain[static_cast<unsigned char>(text[i])]) ++i;
  return i;
}

// The length of the well-formed UTF-8 sequence that starts at `at` (a byte
// from 0x80 up), or 0 when there is none there: no over-long forms, no
// surrogates, nothing above U+10FFFF.
std::size_t utf8_sequence_at(std::string_view text, std::size_t at) {
  auto byte = [&](std::size_t i) { return static_cast<unsigned char>(text[i]); };
  unsigned char lead = byte(at);
  std::size_t length;
  unsigned char low = 0x80, high = 0xbf;  // the range of the second byte
  if (lead >= 0xc2 && lead <= 0xdf) {
    length = 2;
  } else if (lead >= 0xe0 && lead <= 0xef) {
    length = 3;
    if (lead == 0xe0) low = 0xa0;
    if (lead == 0xed) high = 0x9f;
  } else if (lead >= 0xf0 && lead <= 0xf4) {
    length = 4;
    if (lead == 0xf0) low = 0x90;
    if (lead == 0xf4) high = 0x8f;
  } else {
    return 0;
  }
  if (text.size() - at < length || byte(at + 1) < low || byte(at + 1) > high) return 0;
  for (std::size_t i = at + 2; i < at + length; ++i)
    if (byte(i) < 0x80 || byte(i) > 0xbf) return 0;
  return length;
}

// A byte that is no part of well-formed UTF-8 is written as the character of
// the same number (its Latin-1 reading), so that nothing is lost and the
// document stays valid.
void append_byte_escape(std::string &out, unsigned char byte) {
  constexpr char kHex[] = "0123456789abcdef";
  char text[] = {'\\', 'u', '0', '0', kHex[byte >> 4], kHex[byte & 0xf]};
  out.append(text, sizeof text);
}

// A short member's text is copied after the container's own; a long one's
// pieces are moved. The member is closed already.
void add_member(json_value_t &container, Value member) {
  if (member->fragments.empty()) {
    room(container, member->tail.size()) += member->tail;
    recycle(std::move(member));
    return;
  }
  container.fragments.push_back(std::move(container.tail));
  for (std::string &piece : member->fragments) container.fragments.push_back(std::move(piece));
  container.tail = std::move(member->tail);
}

void append_int(std::string &out, int32_t number) {
  char text[16];
  auto [end, ignored] = std::to_chars(text, text + sizeof text, number);
  out.append(text, end);
}

void append_float(std::string &out, float number) {
  if (!std::isfinite(number)) {
    out += "null";
    return;
  }
  // Fixed notation with six decimals reads as printf's "%f" does; room for
  // FLT_MAX written out in full.
  char text[64];
  auto [end, ignored] = std::to_chars(text, text + sizeof text, static_cast<double>(number),
                                      std::chars_format::fixed, 6);
  out.append(text, end);
}

std::string_view text_or_null(const char *text) { return text ? text : "(null)"; }

// The object's text after a "," when it holds a member already and the key,
// with room for `bytes` more.
std::string &dict_member_text(json_value_t &dict, std::string_view key, std::size_t bytes) {
  assert(dict.type == JSON_DICT);
  bool comma = holds_member(dict);
  std::string &text = room(dict, key.size() + 4 + bytes);
  if (comma) text += ',';
  append_quoted(text, key);
  text += ':';
  return text;
}

std::string &array_member_text(json_value_t &array, std::size_t bytes) {
  assert(array.type == JSON_ARRAY);
  bool comma = holds_member(array);
  std::string &text = room(array, 1 + bytes);
  if (comma) text += ',';
  return text;
}

// The bytes a member's text will take in its container when it is copied.
std::size_t copied_size(json_value_t &member) {
  json_value_close(member);
  return member.fragments.empty() ? member.tail.size() : 0;
}

}  // namespace

void json_escape_append(std::string &out, std::string_view text) {
  // Runs that need no escape (nearly every text) are copied whole; well-formed
  // multi-byte sequences stay in the run.
  std::size_t run = 0;
  for (std::size_t i = plain_until(text, 0); i < text.size(); i = plain_until(text, i)) {
    auto byte = static_cast<unsigned char>(text[i]);
    std::size_t sequence = byte >= 0x80 ? utf8_sequence_at(text, i) : 0;
    if (sequence) {
      i += sequence;
      continue;
    }
    out.append(text, run, i - run);
    if (byte >= 0x80) {
      append_byte_escape(out, byte);
    } else {
      out += kEscapes.text[byte];
    }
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

Value json_string_new(const char *text) { return json_string_new(text_or_null(text)); }

Value json_string_new(std::string_view text) {
  Value value = make(JSON_STRING);
  value->tail.reserve(text.size() + 2);
  append_quoted(value->tail, text);
  return value;
}

Value json_int_new(int32_t number) {
  Value value = make(JSON_INT);
  append_int(value->tail, number);
  return value;
}

Value json_float_new(float number) {
  Value value = make(JSON_FLOAT);
  append_float(value->tail, number);
  return value;
}

Value json_null_new() { return make(JSON_NULL, "null"); }

void json_dict_add(json_value_t &dict, std::string_view key, Value member) {
  dict_member_text(dict, key, copied_size(*member));
  add_member(dict, std::move(member));
}

void json_array_add(json_value_t &array, Value member) {
  array_member_text(array, copied_size(*member));
  add_member(array, std::move(member));
}

void json_dict_add_int(json_value_t &dict, std::string_view key, int32_t number) {
  append_int(dict_member_text(dict, key, 11), number);
}

void json_dict_add_float(json_value_t &dict, std::string_view key, float number) {
  append_float(dict_member_text(dict, key, 16), number);
}

void json_dict_add_string(json_value_t &dict, std::string_view key, const char *text) {
  json_dict_add_string(dict, key, text_or_null(text));
}

void json_dict_add_string(json_value_t &dict, std::string_view key, std::string_view text) {
  append_quoted(dict_member_text(dict, key, text.size() + 2), text);
}

void json_array_add_int(json_value_t &array, int32_t number) {
  append_int(array_member_text(array, 11), number);
}

void json_array_add_string(json_value_t &array, std::string_view text) {
  append_quoted(array_member_text(array, text.size() + 2), text);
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

int json_value_print(std::FILE *out, json_value_t &value) {
  json_value_close(value);
  auto write = [out](const std::string &piece) {
    return std::fwrite(piece.data(), 1, piece.size(), out) == piece.size();
  };
  for (const std::string &piece : value.fragments)
    if (!write(piece)) return -1;
  return write(value.tail) ? 0 : -1;
}

}  // namespace quenza::json
