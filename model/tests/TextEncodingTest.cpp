/*
 * Checks UTF-8 encoding and decoding with a character outside the 16-bit range.
 */
#include "model/TextEncoding.h"

#include <gtest/gtest.h>

TEST(TextEncoding, CharactersBeyondSixteenBitsSurviveBothDirections) {
    const std::wstring name = L"Kick \U0001F941";
    const std::string bytes = "Kick \xf0\x9f\xa5\x81";
    EXPECT_EQ(EncodeUtf8(name), bytes);
    std::wstring decoded;
    ASSERT_TRUE(DecodeUtf8(bytes, decoded));
    EXPECT_EQ(decoded, name);
    // Five characters of "Kick " plus one or two units for the symbol.
    EXPECT_EQ(decoded.size(), sizeof(wchar_t) == 2 ? 7u : 6u);  // a surrogate pair with 16-bit wchar_t
}
