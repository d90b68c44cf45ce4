// itoa writes its digits by hand: every magnitude and sign against the C
// library's formatting.
#include <gtest/gtest.h>

#include <string>

#include "natstr_fixture.h"

namespace {

struct Itoa : StrFixture {};

TEST_F(Itoa, DigitsOfEveryMagnitude)
{
    std::vector<int32_t> values = {0, -1, 1073741823, -1073741824, -1073741823};
    for (int64_t p = 1; p <= 1000000000; p *= 10)
        for (int64_t v : {p - 1, p, p + 1, -p + 1, -p, -p - 1}) values.push_back((int32_t)v);
    for (int32_t v : values) {
        int32_t mark = thread->top;
        Value r = call("itoa", {valInt(v)});
        EXPECT_EQ(textOf(r), std::to_string(v));
        EXPECT_EQ(valStrStart(r)[valStrLength(r)], 0) << "NUL after the digits";
        dropTo(mark);
    }
}

}  // namespace
