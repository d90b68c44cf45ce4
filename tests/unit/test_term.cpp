// The log terminal's routing by channel mask.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>

#include "util/filesystem.h"
#include "util/term.h"

#include "machine_fixture.h"

namespace {

// Each test gets a fresh terminal whose user and system logs write into captured streams.
struct TermFixture : ::testing::Test {
    Term* term = nullptr;
    LogCapture user, system;
    void SetUp() override
    {
        term = termCreate();
        ASSERT_NE(term, nullptr);
        termSetloguserfile(term, &user.stream);
        termSetlogsysfile(term, &system.stream);
    }
    void TearDown() override { termDelete(term); }
};

TEST(Term, StartValues)
{
    Term* term = termCreate();
    EXPECT_EQ(term->echo, 1);
    // A new terminal's mask is 16, the user channel alone.
    EXPECT_EQ(termGetmask(term), 16);
    EXPECT_EQ(term->systemLog, nullptr);
    EXPECT_EQ(term->userLog, nullptr);
    termDelete(term);
    termDelete(nullptr);
}

TEST_F(TermFixture, Routing)
{
    struct Case { int termMask; int messageMask; bool toUser; bool toSystem; };
    // A message prints only when its bits share at least one with the mask; then bit 16 sends it
    // to the user log and any other bit to the system log, so 17 reaches both.
    const Case cases[] = {
        {16, 1, false, false},  {16, 16, true, false},  {16, 4, false, false},
        {-17, 16, false, false}, {-17, 1, false, true},  {-17, 8, false, true},
        {-1, 16, true, false},  {-1, 2, false, true},   {-1, 17, true, true},
        {1, 17, true, true},    {16, 17, true, true},   {0, 16, false, false},
        {4, 2, false, false},
    };
    for (const Case& c : cases) {
        termSetmask(term, c.termMask);
        termPrintf(term, c.messageMask, "m%d", c.messageMask);
        std::string text = "m" + std::to_string(c.messageMask);
        EXPECT_EQ(user.take(), c.toUser ? text : "") << c.termMask << " " << c.messageMask;
        EXPECT_EQ(system.take(), c.toSystem ? text : "") << c.termMask << " " << c.messageMask;
        // termWrite follows the same routing as termPrintf.
        termWrite(term, c.messageMask, "w", 1);
        EXPECT_EQ(user.take(), c.toUser ? "w" : "");
        EXPECT_EQ(system.take(), c.toSystem ? "w" : "");
    }
}

TEST_F(TermFixture, EchoOffSilencesEverything)
{
    termSetmask(term, -1);
    // With echo off, nothing reaches either log, whatever the mask.
    termEchoOnoff(term, 0);
    termPrintf(term, 17, "x");
    termWrite(term, 17, "y", 1);
    EXPECT_EQ(user.take(), "");
    EXPECT_EQ(system.take(), "");
    termEchoOnoff(term, 1);
    termPrintf(term, 17, "z");
    EXPECT_EQ(user.take(), "z");
    EXPECT_EQ(system.take(), "z");
}

TEST_F(TermFixture, WriteKeepsNulBytes)
{
    // termWrite takes an explicit length, so NUL bytes inside the text pass through.
    termWrite(term, 16, "a\0b\0", 4);
    EXPECT_EQ(user.take(), std::string("a\0b\0", 4));
}

TEST_F(TermFixture, NullStreamsGoBackToTheStandardOnes)
{
    // A null user stream sends user output to stdout instead.
    termSetloguserfile(term, nullptr);
    EXPECT_EQ(stdoutOf([&] { termWrite(term, 16, "to stdout", 9); }), "to stdout");
    EXPECT_EQ(user.take(), "");

    termSetmask(term, -1);
    // A null system stream sends system output to stderr.
    termSetlogsysfile(term, nullptr);
    testing::internal::CaptureStderr();
    termPrintf(term, 1, "to %s", "stderr");
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "to stderr");
    EXPECT_EQ(system.take(), "");
}

TEST_F(TermFixture, LongFormattedText)
{
    std::string big(10000, 'q');
    // Formatted text of 10000 bytes comes through whole, not cut to a fixed buffer.
    termPrintf(term, 16, "<%s>", big.c_str());
    EXPECT_EQ(user.take(), "<" + big + ">");
}

}  // namespace
