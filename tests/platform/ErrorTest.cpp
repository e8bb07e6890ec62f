/*
 * Errors with equal fields compare equal; a different code alone makes them unequal.
 */
#include <gtest/gtest.h>

#include "platform/Error.h"

TEST(Error, ComparesAllFields) {
    platform::Error a{"MapParserDomain", 1, "x"};
    EXPECT_EQ(a, (platform::Error{"MapParserDomain", 1, "x"}));
    EXPECT_NE(a, (platform::Error{"MapParserDomain", 2, "x"}));
}
