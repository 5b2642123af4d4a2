// The formatter against snprintf. The fuzzer's bytes make a layout out of
// the forms that the layouts may use (literal text, %%, %d with its zero
// flag, width and length modifiers, %s with a precision) and its arguments,
// and a buffer size. snprintf formats each form alone with its argument in
// its own type; the whole layout must come out as those pieces one after the
// other, cut to the buffer as snprintf cuts, with the whole length returned.
#include "format.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

namespace {

struct bytes {
    const std::uint8_t* at;
    const std::uint8_t* end;
    std::uint8_t next() { return at < end ? *at++ : 0; }
    std::uint64_t next64()
    {
        std::uint64_t v = 0;
        for (int i = 0; i < 8; ++i)
            v = v << 8 | next();
        return v;
    }
};

// The reference: one form printed by snprintf with an argument of its type.
template <typename T>
std::string reference(const std::string& form, T value)
{
    const int n = std::snprintf(nullptr, 0, form.c_str(), value);
    std::string text(static_cast<std::size_t>(n) + 1, '\0');
    std::snprintf(text.data(), text.size(), form.c_str(), value);
    text.resize(static_cast<std::size_t>(n));
    return text;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    bytes in{data, data + size};
    std::string layout, expected;
    std::vector<dates::format_arg> args;
    std::vector<std::unique_ptr<std::string>> strings; // what the %s arguments point into
    for (int piece = 0; piece < 16 && in.at < in.end; ++piece) {
        switch (in.next() % 4) {
        case 0: { // literal text, with neither % nor NUL
            std::string text;
            for (int n = in.next() % 16; n > 0; --n) {
                const char c = static_cast<char>(in.next());
                text += c == '%' || c == '\0' ? 'x' : c;
            }
            layout += text;
            expected += text;
            break;
        }
        case 1:
            layout += "%%";
            expected += "%";
            break;
        case 2: { // %[0][width][l|ll]d
            const std::uint8_t flags = in.next();
            std::string form = "%";
            if (flags & 1)
                form += '0';
            if (flags & 2)
                form += std::to_string((in.next() << 8 | in.next()) % 1100);
            const int longs = (flags >> 2) % 3;
            form += std::string(static_cast<std::size_t>(longs), 'l') + "d";
            std::int64_t value = 0;
            switch ((flags >> 4) % 4) {
            case 0:
                value = INT64_MIN;
                break;
            case 1:
                value = INT64_MAX;
                break;
            default:
                value = static_cast<std::int64_t>(in.next64());
                break;
            }
            if (longs == 0) {
                const auto narrow = static_cast<int>(value);
                args.emplace_back(narrow);
                expected += reference(form, narrow);
            } else if (longs == 1) {
                const auto wide = static_cast<long>(value);
                args.emplace_back(wide);
                expected += reference(form, wide);
            } else {
                const auto wide = static_cast<long long>(value);
                args.emplace_back(wide);
                expected += reference(form, wide);
            }
            layout += form;
            break;
        }
        case 3: { // %[.precision]s
            const std::uint8_t flags = in.next();
            std::string form = "%";
            if (flags & 1)
                form += "." + std::to_string(in.next() % 40);
            form += "s";
            auto text = std::make_unique<std::string>();
            for (int n = in.next() % 32; n > 0; --n) {
                const char c = static_cast<char>(in.next());
                *text += c == '\0' ? 'z' : c;
            }
            expected += reference(form, text->c_str());
            args.emplace_back(text->c_str());
            strings.push_back(std::move(text));
            layout += form;
            break;
        }
        }
    }
    args.emplace_back();

    // Room for all of it, none, or anything between, in a buffer of exactly
    // that size, so that a write past it is caught.
    const std::size_t sizes[] = {expected.size() + 1, 0, 1, in.next() % (expected.size() + 2)};
    for (const std::size_t room : sizes) {
        const auto out = std::make_unique<char[]>(room > 0 ? room : 1);
        const int length = dates::format_args(room > 0 ? out.get() : nullptr, room, layout.c_str(), args.data());
        if (static_cast<std::size_t>(length) != expected.size())
            std::abort();
        if (room > 0) {
            const std::size_t kept = std::min(room - 1, expected.size());
            if (std::memcmp(out.get(), expected.data(), kept) != 0 || out[kept] != '\0')
                std::abort();
        }
    }
    return 0;
}
