// Which typed texts are accepted as IDs, names and setting values.
#include <gtest/gtest.h>

#include "QELDataTools.h"

using namespace LibQELData;

namespace {

// Both messages are compared byte for byte with what IsInputValid writes into its message, so they
// must match that text exactly.
const char kTooLong[] = "The text cannot be longer than 64 characters!";
const char kForbidden[] = "The text cannot contain control characters or any of < > & \" / \\ !";

// Joins n copies of text. For n = 64 and "é" the result is 64 characters but 128 bytes, which the
// table uses to show that the limit of 64 counts characters, not bytes.
std::string Times(const std::string& text, int n) {
  std::string out;
  for (int i = 0; i < n; ++i) {
    out += text;
  }
  return out;
}

struct InputCase {
  const char* label;
  std::string text;
  int result;
};

// Each row pairs a text with its expected code: 0 for accepted, -2 for too long, and -3 for a
// forbidden sign, a control character or broken UTF-8.
TEST(IsInputValid, Table) {
  const InputCase cases[] = {
      {"empty", "", 0},
      {"plain", "S2024017", 0},
      {"accents", "José Müller", 0},
      {"apostrophe and blanks", "O'Brien  Jr.", 0},
      {"64 ascii", Times("a", 64), 0},
      {"64 two-byte characters", Times("é", 64), 0},
      {"64 CJK characters", Times("学", 64), 0},
      {"65 ascii", Times("a", 65), -2},
      {"65 two-byte characters", Times("ü", 65), -2},
      {"less than", "a<b", -3},
      {"greater than", "a>b", -3},
      {"ampersand", "Tom & Jerry", -3},
      {"double quote", "say \"hi\"", -3},
      {"slash", "a/b", -3},
      {"backslash", "a\\b", -3},
      {"tab", "a\tb", -3},
      {"newline", "a\nb", -3},
      {"delete", "a\x7f", -3},
      {"C1 control", "a\xc2\x85", -3},
      {"embedded NUL", std::string("a\0b", 3), -3},
      {"invalid UTF-8", "Jos\xe9", -3},
      {"truncated UTF-8", "\xc3", -3},
  };
  for (const InputCase& c : cases) {
    SCOPED_TRACE(c.label);
    // Starts non-empty, so the test also shows that an accepted text clears the message rather
    // than leaving it as it was.
    std::string message = "stale";
    EXPECT_EQ(c.result, CQELDataTools::IsInputValid(c.text, message));
    const char* expected = c.result == -2 ? kTooLong : c.result == -3 ? kForbidden : "";
    EXPECT_EQ(expected, message);
  }
}

TEST(FileExist, FilesAndFoldersExistOthersDoNot) {
  EXPECT_EQ(1, CQELDataTools::FileExist("/bin/sh"));
  EXPECT_EQ(1, CQELDataTools::FileExist("/tmp"));
  EXPECT_EQ(0, CQELDataTools::FileExist("/no/such/file"));
  EXPECT_EQ(0, CQELDataTools::FileExist(""));
}

}  // namespace
