// The reading steps of the text formats: where numbers stop, line counting,
// and what is refused as a number.

#include "engine/text_cursor.h"

#include <gtest/gtest.h>

namespace tivra {
namespace {

TEST(TextCursorTest, NumbersStopAtTheFirstForeignCharacter) {
  TextCursor in(" 3.\r\n-12x 0.25, 7e2, 1e 5");
  EXPECT_EQ(in.ReadInt("a", -100, 100), 3);
  in.SkipChar();  // "."
  EXPECT_EQ(in.Line(), 1);
  in.SkipChar();  // CR LF as one line break
  EXPECT_EQ(in.Line(), 2);
  EXPECT_EQ(in.ReadInt("b", -100, 100), -12);
  in.SkipWords(1, "c");  // "x"
  EXPECT_EQ(in.ReadReal("d"), 0.25);
  in.SkipChar();
  EXPECT_EQ(in.ReadReal("e"), 700.0);
  in.SkipChar();
  EXPECT_EQ(in.ReadReal("f"), 1.0);  // "e" without digits is not an exponent
  in.SkipWords(1, "g");
  EXPECT_EQ(in.ReadInt("h", 0, 10), 5);
  EXPECT_TRUE(in.AtEnd());
  in.SkipChar();  // harmless at the end
  EXPECT_THROW(in.ReadInt("i", 0, 10), FileFormatError);
}

TEST(TextCursorTest, RefusesWhatIsNoNumber) {
  for (const char* text : {"nan", "inf", "-inf", "1e999", "x1", ".", "-", "+e5", ""}) {
    TextCursor in(text);
    EXPECT_THROW(in.ReadReal("v"), FileFormatError) << text;
  }
  TextCursor big("3e38 4e38");
  EXPECT_EQ(big.ReadFloat("v"), 3e38f);
  EXPECT_THROW(big.ReadFloat("v"), FileFormatError);
}

}  // namespace
}  // namespace tivra
