/*
 * Checks that sha256Hex gives the standard digests of the empty input and of "abc" as 64 lowercase
 * hexadecimal characters.
 */
#include "platform/foundation/sha256.h"

#include <gtest/gtest.h>

#include <string>

namespace foundation {
namespace {

// FIPS 180-2's examples.
TEST(Sha256Test, DigestsAsLowercaseHexadecimal)
{
    EXPECT_EQ(sha256Hex(Bytes{}), "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855");
    const std::string abc = "abc";
    EXPECT_EQ(sha256Hex(Bytes{{abc.begin(), abc.end()}}),
              "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad");
}

} // namespace
} // namespace foundation
