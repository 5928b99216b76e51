/*
 * Succeeds as soon as the test program builds, links GoogleTest and runs.
 */
#include <gtest/gtest.h>
TEST(BuildSanity, Runs) { SUCCEED(); }
