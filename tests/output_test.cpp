#include "output.h"

#include <gtest/gtest.h>

#include <string>
#include <utility>

TEST(Wrap, BreaksAtTheBlankBeforeAWordThatWouldPassColumn80)
{
    const std::string seventy_nine(79, 'a');
    const std::pair<std::pair<std::string, std::size_t>, std::string> rows[] = {
        {{seventy_nine + " b", 0}, seventy_nine + "\nb"},
        {{std::string(78, 'a') + " b", 0}, std::string(78, 'a') + " b"},
        {{"one  two", 6}, "one two"},
        {{std::string(70, 'a') + " " + std::string(4, 'b') + " c", 6},
         std::string(70, 'a') + "\n      " + std::string(4, 'b') + " c"},
        {{std::string(100, 'a'), 0}, std::string(100, 'a')},
    };
    for (const auto& [input, expected] : rows) {
        char out[256];
        dates::wrap_text(input.first.c_str(), input.second, out, sizeof out);
        EXPECT_EQ(std::string(out), expected) << input.first;
    }
    char small[8];
    dates::wrap_text("a long text", 0, small, sizeof small);
    EXPECT_EQ(std::string(small), "a long ");
}
