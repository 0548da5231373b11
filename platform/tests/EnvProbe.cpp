/*
 * Fails unless QV_RUN_DIR and QV_SOURCE_DIR are set and QT_QPA_PLATFORM is offscreen.
 */
#include <gtest/gtest.h>
#include <cstdlib>
TEST(Env, Seen)
{
    ASSERT_NE(std::getenv("QV_RUN_DIR"), nullptr);
    ASSERT_NE(std::getenv("QV_SOURCE_DIR"), nullptr);
    ASSERT_STREQ(std::getenv("QT_QPA_PLATFORM"), "offscreen");
}
