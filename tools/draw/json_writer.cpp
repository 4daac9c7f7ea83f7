#include "json_writer.h"

#include <cassert>
#include <cmath>
#include <iterator>

namespace quenza::json {
namespace {

Value make(json_type_t type, std::string first) {
  auto value = std::make_unique<json_value_t>();
  value->type = type;
  value->fragments.push_back(std::move(first));
  return value;
}

std::string quoted(std::string_view text) { return "\"" + json_escape(text) + "\""; }

// The member's fragments go after the container's own, without copying text.
void add_member(json_value_t &container, Value member) {
  json_fragment_list_t taken = json_value_take_fragments(std::move(member));
  container.fragments.insert(container.fragments.end(), std::make_move_iterator(taken.begin()),
                             std::make_move_iterator(taken.end()));
}

}  // namespace

std::string json_escape(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (char c : text) {
    switch (c) {
      case '"':
        out += "\\\"";
        break;
      case '\\':
        out += "\\\\";
        break;
      case '\n':
        out += "\\n";
        break;
      case '\r':
        out += "\\r";
        break;
      case '\t':
        out += "\\t";
        break;
      case '\b':
        out += "\\b";
        break;
      case '\f':
        out += "\\f";
        break;
      default:
        if (static_cast<unsigned char>(c) < 0x20) {
          char code[7];
          std::snprintf(code, sizeof code, "\\u%04x", static_cast<unsigned>(c));
          out += code;
        } else {
          out += c;
        }
    }
  }
  return out;
}

Value json_dict_new() { return make(JSON_DICT, "{"); }

Value json_array_new() { return make(JSON_ARRAY, "["); }

Value json_string_new(const char *text) {
  return json_string_new(std::string_view(text ? text : "(null)"));
}

Value json_string_new(std::string_view text) { return make(JSON_STRING, quoted(text)); }

Value json_int_new(int32_t number) { return make(JSON_INT, std::to_string(number)); }

Value json_float_new(float number) {
  if (!std::isfinite(number)) return make(JSON_FLOAT, "null");
  char text[64];  // room for FLT_MAX written out in full
  std::snprintf(text, sizeof text, "%f", static_cast<double>(number));
  return make(JSON_FLOAT, text);
}

Value json_null_new() { return make(JSON_NULL, "null"); }

void json_dict_add(json_value_t &dict, std::string_view key, Value member) {
  assert(dict.type == JSON_DICT);
  if (dict.fragments.size() > 1) dict.fragments.push_back(",");
  dict.fragments.push_back(quoted(key) + ":");
  add_member(dict, std::move(member));
}

void json_array_add(json_value_t &array, Value member) {
  assert(array.type == JSON_ARRAY);
  if (array.fragments.size() > 1) array.fragments.push_back(",");
  add_member(array, std::move(member));
}

void json_value_close(json_value_t &value) {
  if (value.closed) return;
  if (value.type == JSON_ARRAY) value.fragments.push_back("]");
  if (value.type == JSON_DICT) value.fragments.push_back("}");
  value.closed = true;
}

json_fragment_list_t json_value_take_fragments(Value value) {
  json_value_close(*value);
  return std::move(value->fragments);
}

void json_value_print(std::FILE *out, json_value_t &value) {
  json_value_close(value);
  for (const std::string &fragment : value.fragments)
    std::fwrite(fragment.data(), 1, fragment.size(), out);
}

}  // namespace quenza::json
