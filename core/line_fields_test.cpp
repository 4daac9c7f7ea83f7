/*
 * Tests the line reader, the token splitters and the partition-list parser on edge cases. Each
 * test walks a table of cases, and its label goes into the failure message. `read_all` writes text
 * to a temporary file and reads it back through `quenza_line_get`, keeping each line with its
 * returned count and the result that ended the loop.
 */
#include "line_fields.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "quenza.h"

namespace {

// Every line of `text` as (content, result), then the result at the end.
struct Read {
  // The content is the buffer read as a C string, so it stops at the first NUL, while the count is
  // whatever `quenza_line_get` returned.
  std::vector<std::pair<std::string, ssize_t>> lines;
  ssize_t at_end = 0;
};

// One buffer is reused by getline across calls and freed once at the end.
Read read_all(const std::string &text) {
  FILE *stream = std::tmpfile();
  std::fwrite(text.data(), 1, text.size(), stream);
  std::rewind(stream);
  Read out;
  char *line = nullptr;
  std::size_t size = 0;
  ssize_t n;
  while ((n = quenza_line_get(&line, &size, stream)) >= 0) out.lines.emplace_back(line, n);
  // Records the result that ended the loop; every case expects -1.
  out.at_end = n;
  std::free(line);
  std::fclose(stream);
  return out;
}

struct LineCase {
  const char *label;
  std::string text;
  std::vector<std::pair<std::string, ssize_t>> lines;
};

TEST(LineGet, ReadsLinesAndRemovesOnlyTheLineEnd) {
  // Counts are the bytes left after removing one trailing newline: "x\r\n" gives 2, since the
  // carriage return stays. For "a\0\n" the last character of the C string is 'a', so nothing is
  // removed and getline's 3 comes back.
  const LineCase cases[] = {
      {"last line without line end", "a\nb", {{"a", 1}, {"b", 1}}},
      {"carriage return kept", "x\r\n", {{"x\r", 2}}},
      {"empty line", "\n", {{"", 0}}},
      {"blanks kept", " a \n", {{" a ", 3}}},
      {"empty stream", "", {}},
      // No last character to look at: the buffer is left as read and the
      // count is getline's, as for a line without line end.
      {"first byte NUL", std::string("\0a\n", 3), {{"", 3}}},
      {"NUL after text", std::string("a\0\n", 3), {{"a", 3}}},
  };
  for (const LineCase &c : cases) {
    Read r = read_all(c.text);
    EXPECT_EQ(r.lines, c.lines) << c.label;
    EXPECT_EQ(r.at_end, -1) << c.label;
  }
}

struct TokenCase {
  const char *label;
  std::string line;
  char separator;
  std::vector<std::string> fields;
};

TEST(LineGetNextToken, CutsAtEverySeparatorInPlace) {
  // A trailing separator leaves an empty last field, so "a,,b," gives four fields. The empty line
  // still gives one empty field.
  const TokenCase cases[] = {
      {"empty fields kept", "a,,b,", ',', {"a", "", "b", ""}},
      {"empty line", "", ',', {""}},
      {"blank separator", "ab cd", ' ', {"ab", "cd"}},
      {"blanks belong to fields", " a , b", ',', {" a ", " b"}},
      {"no separator", "abc", ',', {"abc"}},
      {"NUL never separates", "abc", '\0', {"abc"}},
  };
  for (const TokenCase &c : cases) {
    std::string buffer = c.line;
    char *cursor = buffer.data();
    std::vector<std::string> fields;
    while (char *field = quenza_line_get_next_token(&cursor, c.separator)) fields.push_back(field);
    EXPECT_EQ(fields, c.fields) << c.label;
    // After the last field the cursor is null, and a further call gives null rather than another
    // empty field.
    EXPECT_EQ(cursor, nullptr) << c.label;
    EXPECT_EQ(quenza_line_get_next_token(&cursor, c.separator), nullptr) << c.label;
  }
}

TEST(LineGetNextToken, FieldsPointIntoTheLine) {
  char line[] = "ab cd";
  char *cursor = line;
  // The field points into the buffer. The separator is overwritten with NUL, and the cursor moves
  // one past it.
  EXPECT_EQ(quenza_line_get_next_token(&cursor, ' '), line);
  EXPECT_EQ(line[2], '\0');
  EXPECT_EQ(cursor, line + 3);
  char other[] = "x,y";
  cursor = other;
  EXPECT_STREQ(quenza_line_get_next_field(&cursor), "x");
  EXPECT_STREQ(quenza_line_get_next_field(&cursor), "y");
  EXPECT_EQ(quenza_line_get_next_field(&cursor), nullptr);
}

TEST(PartitionsParse, AppendsEachPieceAsAtoiReadsIt) {
  // Empty pieces and non-numeric ones read as 0. A leading blank is skipped, and "+2x" stops at x.
  // Values past int32 are clamped to its maximum and minimum.
  const std::pair<std::string, std::vector<int32_t>> cases[] = {
      {"", {}},
      {"0:3", {0, 3}},
      {"2:", {2, 0}},
      {":", {0, 0}},
      {"3:x:4", {3, 0, 4}},
      {" -7:+2x:1", {-7, 2, 1}},
      {"99999999999:-99999999999", {2147483647, -2147483647 - 1}},
  };
  for (const auto &[text, expected] : cases) {
    std::string buffer = text;
    std::vector<int32_t> list = {9};  // appended to, never cleared
    quenza_partitions_parse(buffer.data(), list);
    std::vector<int32_t> want = {9};
    // The leading 9 must survive, since parsing only appends.
    want.insert(want.end(), expected.begin(), expected.end());
    EXPECT_EQ(list, want) << text;
  }
}

}  // namespace
