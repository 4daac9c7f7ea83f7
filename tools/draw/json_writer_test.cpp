/*
 * Tests of the JSON writer: each test builds values with the json_*_new makers, puts them into
 * dicts and arrays, and compares the text that json_value_print writes, captured in memory by
 * printed, with the exact expected string. They cover how scalars are formatted, how texts and
 * keys are escaped, how bytes outside well-formed UTF-8 are escaped, the commas between members,
 * the add shortcuts, long output kept in order, and the closing bracket being added only once.
 */
#include "json_writer.h"

#include <gtest/gtest.h>

#include <cfloat>
#include <cmath>
#include <cstdlib>
#include <limits>
#include <nlohmann/json.hpp>

namespace quenza::json {
namespace {

// What json_value_print writes for the value.
std::string printed(json_value_t &value) {
  char *buffer = nullptr;
  size_t size = 0;
  // open_memstream gives a growing buffer; buffer and size are only settled once the stream is
  // flushed or closed, so they are read after fclose.
  std::FILE *out = open_memstream(&buffer, &size);
  json_value_print(out, value);
  std::fclose(out);
  std::string text(buffer, size);
  // The memstream buffer is allocated with malloc, so it is released with free once its bytes have
  // been copied into the returned string.
  std::free(buffer);
  return text;
}
// Takes the Value by move, prints what it owns, and lets it be destroyed on return, so a freshly
// made value can be printed in one expression.
std::string printed(Value value) { return printed(*value); }

TEST(JsonWriterTest, ScalarsAreWrittenAsFormatted) {
  struct Case {
    const char *label;
    Value value;
    const char *text;
  };
  // Floats are written with six decimals, so FLT_MAX comes out as all 39 of its integer digits.
  // Infinities and NaN become null, since JSON has no number for them. A null C string is written
  // as the quoted text "(null)".
  Case cases[] = {
      {"int -1", json_int_new(-1), "-1"},
      {"int max", json_int_new(2147483647), "2147483647"},
      {"float 56", json_float_new(56), "56.000000"},
      {"float -1", json_float_new(-1), "-1.000000"},
      {"float 0.1", json_float_new(0.1f), "0.100000"},
      {"float 12.5", json_float_new(12.5f), "12.500000"},
      {"float max", json_float_new(FLT_MAX), "340282346638528859811704183484516925440.000000"},
      {"float inf", json_float_new(std::numeric_limits<float>::infinity()), "null"},
      {"float -inf", json_float_new(-std::numeric_limits<float>::infinity()), "null"},
      {"float nan", json_float_new(std::nanf("")), "null"},
      {"null", json_null_new(), "null"},
      {"text", json_string_new("core switch"), "\"core switch\""},
      {"empty text", json_string_new(""), "\"\""},
      {"null text", json_string_new(static_cast<const char *>(nullptr)), "\"(null)\""},
      {"utf-8 text", json_string_new("Zürich"), "\"Zürich\""},
  };
  // Each case's value is moved out and consumed by printed, so the loop can run over the cases
  // only once; the label names the case that fails.
  for (Case &c : cases) EXPECT_EQ(printed(std::move(c.value)), c.text) << c.label;
}

TEST(JsonWriterTest, TextsAndKeysAreEscaped) {
  struct Case {
    std::string_view in;
    const char *out;
  } cases[] = {
      {"a\"b", R"(a\"b)"},
      {"back\\slash", R"(back\\slash)"},
      {"\n\r\t\b\f", R"(\n\r\t\b\f)"},
      {std::string_view("\x01\x1f\0", 3), R"(\u0001\u001f\u0000)"},
      {"\x7f/", "\x7f/"},  // JSON needs neither escaped
      // Long texts are scanned eight bytes at a time: escapes in later
      // words and at the very end, beside the bytes just around them.
      {"0123456789abcdef\"", R"(0123456789abcdef\")"},
      {"abcdefg\x1f" "abcdefgh\\", R"(abcdefg\u001fabcdefgh\\)"},
      {"!#[]  !#[]\x7f\xc3\xa9~~ !#[]", "!#[]  !#[]\x7f\xc3\xa9~~ !#[]"},
      {"!#[]  !#[]\x7f\x80\xff\xc3\xa9~~ !#[]", "!#[]  !#[]\x7f\\u0080\\u00ff\xc3\xa9~~ !#[]"},
  };
  for (const Case &c : cases) {
    // json_escape gives the bare escaped text; printing a string value must give that same text
    // between quotes.
    EXPECT_EQ(json_escape(c.in), c.out) << c.out;
    EXPECT_EQ(printed(json_string_new(c.in)), "\"" + std::string(c.out) + "\"") << c.out;
  }
  // Dict keys go through the same escaping as string values.
  Value dict = json_dict_new();
  json_dict_add(*dict, "say \"hi\"", json_int_new(1));
  EXPECT_EQ(printed(*dict), R"({"say \"hi\"":1})");
}

// Well-formed UTF-8 is kept byte for byte; every other byte from 0x80 up is
// written as the character of its number, one escape per byte, so the text
// parses and nothing is lost.
TEST(JsonWriterTest, BytesOutsideWellFormedUtf8AreEscapedOneByOne) {
  struct Case {
    const char *label;
    std::string_view in;
    const char *out;
  } cases[] = {
      {"ascii", "plain ~", "plain ~"},
      {"2 bytes", "\xc2\x80 \xc3\xa9 \xdf\xbf", "\xc2\x80 \xc3\xa9 \xdf\xbf"},
      {"3 bytes", "\xe0\xa0\x80 \xe2\x82\xac \xed\x9f\xbf \xee\x80\x80 \xef\xbf\xbf",
       "\xe0\xa0\x80 \xe2\x82\xac \xed\x9f\xbf \xee\x80\x80 \xef\xbf\xbf"},
      {"4 bytes", "\xf0\x90\x80\x80 \xf0\x9f\x98\x80 \xf4\x8f\xbf\xbf",
       "\xf0\x90\x80\x80 \xf0\x9f\x98\x80 \xf4\x8f\xbf\xbf"},
      {"lone continuation", "a\x80-\xbf", R"(a\u0080-\u00bf)"},
      {"cut short at the end, 2", "\xc3", R"(\u00c3)"},
      {"cut short at the end, 3", "\xe2\x82", R"(\u00e2\u0082)"},
      {"cut short at the end, 4", "\xf0\x9f\x98", R"(\u00f0\u009f\u0098)"},
      {"cut short by ascii", "\xe2\x82x", R"(\u00e2\u0082x)"},
      {"cut short by a sequence", "\xf0\x9f\xc3\xa9", "\\u00f0\\u009f\xc3\xa9"},
      {"over-long 2", "\xc0\x80\xc1\xbf", R"(\u00c0\u0080\u00c1\u00bf)"},
      {"over-long 3", "\xe0\x80\x80\xe0\x9f\xbf", R"(\u00e0\u0080\u0080\u00e0\u009f\u00bf)"},
      {"over-long 4", "\xf0\x80\x80\x80\xf0\x8f\xbf\xbf",
       R"(\u00f0\u0080\u0080\u0080\u00f0\u008f\u00bf\u00bf)"},
      {"surrogates", "\xed\xa0\x80\xed\xbf\xbf", R"(\u00ed\u00a0\u0080\u00ed\u00bf\u00bf)"},
      {"above U+10FFFF", "\xf4\x90\x80\x80", R"(\u00f4\u0090\u0080\u0080)"},
      {"F5 to FF", "\xf5\x80\x80\x80\xf8\xfe\xff", R"(\u00f5\u0080\u0080\u0080\u00f8\u00fe\u00ff)"},
      {"beside other escapes", "\"\xff\n\xc3\xa9\\", "\\\"\\u00ff\\n\xc3\xa9\\\\"},
  };
  for (const Case &c : cases) {
    // Alone, and after a word of ASCII, which the scan passes over whole.
    for (std::string prefix : {"", "01234567"}) {
      std::string out = prefix + c.out;
      EXPECT_EQ(json_escape(prefix + std::string(c.in)), out) << c.label;
      std::string quoted = printed(json_string_new(prefix + std::string(c.in)));
      EXPECT_EQ(quoted, "\"" + out + "\"") << c.label;
      // nlohmann's accept confirms that the output, escapes included, is valid JSON.
      EXPECT_TRUE(nlohmann::json::accept(quoted)) << c.label;
    }
  }
  // Each escaped byte reads back as the Latin-1 character of its number.
  EXPECT_EQ(nlohmann::json::parse(printed(json_string_new("\xe9t\xe9"))), "\xc3\xa9t\xc3\xa9");
  Value dict = json_dict_new();
  json_dict_add(*dict, "k\xff", json_int_new(1));
  EXPECT_EQ(printed(*dict), R"({"k\u00ff":1})");
}

TEST(JsonWriterTest, ContainersSeparateMembersWithOneComma) {
  EXPECT_EQ(printed(json_dict_new()), "{}");
  EXPECT_EQ(printed(json_array_new()), "[]");

  Value one = json_array_new();
  json_array_add(*one, json_int_new(1));
  EXPECT_EQ(printed(*one), "[1]");

  Value inner = json_array_new();
  json_array_add(*inner, json_int_new(2));
  json_array_add(*inner, json_int_new(3));
  Value dict = json_dict_new();
  json_dict_add(*dict, "a", json_int_new(1));
  json_dict_add(*dict, "b", std::move(inner));
  // Empty nested containers must print as {} and [] with no stray comma before or after them.
  json_dict_add(*dict, "c", json_dict_new());
  json_dict_add(*dict, "d", json_array_new());
  EXPECT_EQ(printed(*dict), R"({"a":1,"b":[2,3],"c":{},"d":[]})");
}

// Each shortcut writes what making the scalar and adding it writes.
TEST(JsonWriterTest, ShortcutsWriteWhatTheirValuesWould) {
  Value made = json_dict_new();
  Value shortcut = json_dict_new();
  Value made_array = json_array_new();
  Value shortcut_array = json_array_new();
  // Keys repeat across the iterations; both dicts get the same repeats, so only the matching text
  // is compared.
  for (int32_t n : {0, -7, 2147483647}) {
    json_dict_add(*made, "i", json_int_new(n));
    json_dict_add_int(*shortcut, "i", n);
    json_array_add(*made_array, json_int_new(n));
    json_array_add_int(*shortcut_array, n);
  }
  // These values include negative zero, FLT_MAX and infinity, so the shortcut must follow the same
  // formatting rules as json_float_new, null for infinity included.
  for (float f : {12.5f, -0.0f, FLT_MAX, std::numeric_limits<float>::infinity()}) {
    json_dict_add(*made, "f", json_float_new(f));
    json_dict_add_float(*shortcut, "f", f);
  }
  for (const char *text : {"plain", "q\"b\\\n", static_cast<const char *>(nullptr)}) {
    json_dict_add(*made, "s\"", json_string_new(text));
    json_dict_add_string(*shortcut, "s\"", text);
  }
  // The shortcut that takes a string_view must also keep the embedded NUL, as json_string_new
  // does.
  json_dict_add(*made, "v", json_string_new(std::string_view("a\0b", 3)));
  json_dict_add_string(*shortcut, "v", std::string_view("a\0b", 3));
  json_array_add(*made_array, json_string_new("x\ty"));
  json_array_add_string(*shortcut_array, "x\ty");
  EXPECT_EQ(printed(*shortcut), printed(*made));
  EXPECT_EQ(printed(*shortcut_array), printed(*made_array));
  // A fixed expectation as well, so both builders cannot pass while being wrong in the same way.
  EXPECT_EQ(printed(*shortcut_array), R"([0,-7,2147483647,"x\ty"])");
}

// Members longer than one piece of text, nested, and added after short
// ones: the text keeps its order across pieces.
TEST(JsonWriterTest, LongValuesKeepTheirTextInOrder) {
  std::string expected = "{\"a\":[";
  Value rows = json_array_new();
  for (int32_t row = 0; row < 3; ++row) {
    Value numbers = json_array_new();
    expected += row ? ",[" : "[";
    // Three rows of 150000 numbers, each row added to the outer array only after it is complete.
    for (int32_t n = 0; n < 150000; ++n) {
      json_array_add(*numbers, json_int_new(n));
      expected += (n ? "," : "") + std::to_string(n);
    }
    expected += "]";
    json_array_add(*rows, std::move(numbers));
  }
  expected += "],\"b\":\"end\"}";
  Value dict = json_dict_new();
  json_dict_add(*dict, "a", std::move(rows));
  json_dict_add(*dict, "b", json_string_new("end"));
  // 2 << 20 is 2,097,152 bytes; the assertion guards that the text really is this large before the
  // output is compared.
  ASSERT_GT(expected.size(), size_t{2} << 20);
  EXPECT_EQ(printed(*dict), expected);
}

TEST(JsonWriterTest, ClosingFragmentIsAddedOnce) {
  Value array = json_array_new();
  json_array_add(*array, json_int_new(1));
  json_array_add(*array, json_int_new(2));
  // Closing the array, then printing it twice, must yield the closing bracket once each time, not
  // once per print.
  json_value_close(*array);
  EXPECT_EQ(printed(*array), "[1,2]");
  EXPECT_EQ(printed(*array), "[1,2]");

  Value dict = json_dict_new();
  json_dict_add(*dict, "k", json_string_new("v"));
  // take_fragments consumes the dict and returns its text as fragments; here that is a single
  // fragment holding the complete closed object.
  EXPECT_EQ(json_value_take_fragments(std::move(dict)), (json_fragment_list_t{R"({"k":"v"})"}));
}

}  // namespace
}  // namespace quenza::json
