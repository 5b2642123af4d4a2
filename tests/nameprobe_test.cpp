// nameprobe in directories that the tests lay out themselves.
#include "nameprobe.h"
#include "run_program.h"

#include <gtest/gtest.h>

#include <cstddef>
#include <cstdio>
#include <cstdlib>
#include <dirent.h>
#include <fcntl.h>
#include <filesystem>
#include <ostream>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

using namespace testing_support;
namespace fs = std::filesystem;

namespace {

// Run in the child: enters the network listing of a process that has exited
// but is not yet reaped, which opens, then fails to read, as a directory
// that goes away while it is read does. The child exits 126 without one.
void enter_a_directory_that_fails_to_list()
{
    const pid_t zombie = ::fork();
    if (zombie == 0)
        ::_exit(0);
    siginfo_t info{};
    ::waitid(P_PID, static_cast<id_t>(zombie), &info, WEXITED | WNOWAIT);
    if (::chdir(("/proc/" + std::to_string(zombie) + "/net").c_str()) != 0)
        ::_exit(126);
}

class Directory : public ::testing::Test {
protected:
    void SetUp() override
    {
        char pattern[] = "/tmp/nameprobe.XXXXXX";
        ASSERT_NE(::mkdtemp(pattern), nullptr);
        path = pattern;
    }
    void TearDown() override
    {
        ::chmod(path.c_str(), 0700);
        fs::remove_all(path);
    }
    void touch(const std::string& name)
    {
        const int fd = ::open((path / name).c_str(), O_CREAT | O_WRONLY, 0600);
        ASSERT_GE(fd, 0) << name;
        ::close(fd);
    }
    outcome probe(std::vector<std::string> args, const std::string& program = "nameprobe")
    {
        invocation what{program, std::move(args)};
        what.directory = path;
        what.unprivileged = program != "nameprobe";
        return run(what);
    }
    void expect_status(const std::vector<std::string>& args, int status)
    {
        SCOPED_TRACE(args.empty() ? "(none)" : "'" + args[0] + "'");
        const outcome result = probe(args);
        EXPECT_EQ(result.out, "");
        EXPECT_EQ(result.err, "");
        EXPECT_EQ(result.status, status);
    }

    fs::path path;
};

} // namespace

TEST_F(Directory, MatchesAnyKindOfEntryByNameAlone)
{
    touch("alpha.txt");
    touch("--help-notes");
    touch(".hidden");
    touch("caf\xc3\xa9");
    touch("raw\xff\xfe");
    fs::create_directory(path / "Sub");
    ASSERT_EQ(::mkfifo((path / "pipe").c_str(), 0600), 0);
    fs::create_symlink(path / "nowhere", path / "dangling");

    const std::pair<const char*, int> rows[] = {
        {"alpha", 0},   {"pha.t", 0},    {"alpha.txt", 0}, {"ALPHA", 1},    {"alpha.txt.", 1},
        {"hidd", 0},    {"Sub", 0},      {"sub", 1},       {"pip", 0},      {"dangl", 0},
        {"nowhere", 1}, {"\xc3\xa9", 0}, {"\xff", 0},      {"\xfe\xff", 1}, {"zzz", 1},
        {"*", 1},       {"a?pha", 1},    {".", 0},         {"..", 0},       {"", 0},
        {"Sub/", 1},    {"/", 1},        {"../alpha", 1},  {"--help", 0},   {"--version", 1},
    };
    for (const auto& [arg, status] : rows)
        expect_status({arg}, status);
    expect_status({"alpha", "zzz"}, 0);
    expect_status({"zzz", "alpha"}, 1);
}

TEST_F(Directory, EmptyDirectoryStillHoldsDotAndDotDot)
{
    expect_status({"."}, 0);
    expect_status({".."}, 0);
    expect_status({""}, 0);
    expect_status({"..."}, 1);
    expect_status({"x"}, 1);
    // Its argument is a literal string, never an option.
    expect_status({"--help"}, 1);
    expect_status({"--version"}, 1);
}

namespace {

// A directory's entries, and strings that nameprobe must find in it (0) or
// not (1), which it can tell only by reading the whole listing.
struct listing {
    std::string name;
    std::vector<std::string> entries;
    std::vector<std::pair<std::string, int>> probes;
};

void PrintTo(const listing& shown, std::ostream* out)
{
    *out << shown.name;
}

// The bytes of the record that the kernel gives an entry in a listing (its
// 64-bit record, that of the C library's dirent64): the name with its NUL
// after the fixed fields, rounded up to 8 bytes on every machine.
constexpr std::size_t record_bytes(std::size_t name_length)
{
    return (offsetof(dirent64, d_name) + name_length + 1 + 7) / 8 * 8;
}

// nameprobe's listing buffer: as many records as fit in its room (8,120
// bytes on x86-64, 8,004 on i386; musl's dirent is glibc's dirent64).
constexpr std::size_t buffer_bytes = nameprobe_listing_bytes / sizeof(dirent64) * sizeof(dirent64);

// Many batches: 20,000 entries of 56-byte records.
listing longer_than_one_buffer()
{
    listing many{"LongerThanOneBuffer", {}, {{"entry-19999-", 0}, {"entry-00000-", 0}, {"entry-20000-", 1}}};
    for (int i = 0; i < 20000; ++i) {
        char name[32];
        std::snprintf(name, sizeof name, "entry-%05d-with-a-longer-name", i);
        many.entries.push_back(name);
    }
    return many;
}

// "." and ".." and names whose records add up to the first multiple of 8
// past the end of nameprobe's buffer: 8,128 bytes on x86-64, with 101 names
// of 60 bytes. Read with the buffer's size, the listing takes two batches.
// Were nameprobe to tell the kernel that the buffer is 8 bytes larger than
// it is, the kernel would give the whole listing at once and write its last
// 8 bytes past the buffer: onto the stack protector's canary, or into
// AddressSanitizer's redzone, where strstr reads the last name. The total
// alone decides that, not the order of the records, so the listing holds
// on any file system that fills a batch as far as it can (ext4, tmpfs and
// overlayfs alike).
listing ending_just_past_the_buffer()
{
    const std::size_t total = buffer_bytes / 8 * 8 + 8;
    listing edge{"EndingJustPastTheBuffer", {}, {}};
    std::size_t left = total - record_bytes(1) - record_bytes(2);
    // A name that fills a record of this many bytes exactly.
    const auto add = [&](std::size_t record) {
        char name[16];
        std::snprintf(name, sizeof name, "edge-%03zu-", edge.entries.size());
        std::string entry = name;
        entry.resize(record - offsetof(dirent64, d_name) - 1, 'x');
        edge.entries.push_back(entry);
        left -= record;
    };
    while (left >= 2 * 80)
        add(80);
    add(left);
    edge.probes = {{"edge-000-", 0},
                   {edge.entries.back().substr(0, 9), 0},
                   {"edge-" + std::to_string(edge.entries.size()) + "-", 1}};
    return edge;
}

std::vector<listing> listings()
{
    return {longer_than_one_buffer(), ending_just_past_the_buffer()};
}

class Listing : public Directory, public ::testing::WithParamInterface<listing> {};

} // namespace

INSTANTIATE_TEST_SUITE_P(Listings, Listing, ::testing::ValuesIn(listings()),
                         [](const auto& info) { return info.param.name; });

TEST_P(Listing, IsReadWhole)
{
    for (const std::string& entry : GetParam().entries)
        touch(entry);
    for (const auto& [arg, status] : GetParam().probes)
        expect_status({arg}, status);
}

TEST_F(Directory, NoArgumentGetsTheUsageLine)
{
    const outcome result = probe({});
    EXPECT_EQ(result.out, "Usage: nameprobe string\n");
    EXPECT_EQ(result.err, "");
    EXPECT_EQ(result.status, 1);
}

TEST_F(Directory, UnlistableDirectoryIsReported)
{
    touch("alpha");
    // Search and enter, but not list. Root lists anything, so the program
    // runs as nobody when the tests run as root: a copy of it, since nobody
    // may not be able to enter the directories of the build, and a copy of
    // its loader, which may lie there too (started with the program's copy
    // as its argument).
    char pattern[] = "/tmp/nameprobe-bin.XXXXXX";
    ASSERT_NE(::mkdtemp(pattern), nullptr);
    const fs::path bin = pattern;
    const fs::path copy = bin / "nameprobe";
    fs::copy_file(program_path("nameprobe"), copy);
    ASSERT_EQ(::chmod(bin.c_str(), 0755), 0);
    ASSERT_EQ(::chmod(copy.c_str(), 0755), 0);
    std::vector<std::string> through;
    if (!program_loader().empty()) {
        const fs::path loader = bin / "loader";
        fs::copy_file(program_loader(), loader);
        ASSERT_EQ(::chmod(loader.c_str(), 0755), 0);
        through = {loader, copy};
    }
    ASSERT_EQ(::chmod(path.c_str(), 0311), 0);
    // A string longer than any name is still told of the directory first.
    for (const std::string& arg : {std::string("alpha"), std::string(300, 'a')}) {
        SCOPED_TRACE(arg.size());
        const outcome result = through.empty() ? probe({arg}, copy) : probe({through[1], arg}, through[0]);
        if (result.status == could_not_drop_privileges)
            GTEST_SKIP() << "cannot run as an unprivileged user here, so cannot deny a listing";
        if (result.status == could_not_start)
            GTEST_SKIP() << "an unprivileged user cannot start the program here: " << result.err;
        EXPECT_EQ(result.out, "nameprobe: opendir returned NULL\n");
        EXPECT_EQ(result.err, "");
        EXPECT_EQ(result.status, 1);
    }
    fs::remove_all(bin);
}

TEST_F(Directory, AStringLongerThanAnyNameIsAbsentWithoutAListing)
{
    // The longest name this file system holds is found. A limit may count
    // characters of up to 6 bytes each: a string of 6 bytes a character more
    // than that cannot be a name's, and is answered without reading a listing
    // that would fail here; one of as many bytes may be, and is looked for.
    const std::string longest(255, 'n');
    touch(longest);
    expect_status({longest}, 0);
    const std::pair<std::size_t, std::string> rows[] = {
        {255 * 6 + 1, ""},
        {255 * 6, error_line("nameprobe", "cannot read the directory: Invalid argument")},
    };
    for (const auto& [size, err] : rows) {
        SCOPED_TRACE(size);
        invocation what{"nameprobe", {std::string(size, 'n')}};
        what.in_child = enter_a_directory_that_fails_to_list;
        const outcome result = run(what);
        if (result.status == 126)
            GTEST_SKIP() << "no /proc/PID/net to list here";
        EXPECT_EQ(result.out, "");
        EXPECT_EQ(result.err, err);
        EXPECT_EQ(result.status, 1);
    }
}

TEST_F(Directory, ALimitCountedInCharactersStillListsTheDirectory)
{
    if (const auto why = preloading_unavailable())
        GTEST_SKIP() << *why;
    // ntfs3 gives its limit as 255 UTF-16 units and CIFS the server's in
    // characters: the names are longer in bytes. Here the tests' stand-in
    // fstatfs and fpathconf give a limit of 20, beside a name of 20
    // characters in 40 bytes.
    std::string name;
    for (int i = 0; i < 20; ++i)
        name += "\xc3\xa9";
    touch(name);
    const std::pair<std::string, int> rows[] = {
        {name.substr(0, 30), 0},
        {name, 0},
        {name + "x", 1},
        {std::string(21, 'x'), 1},
    };
    for (const auto& [arg, status] : rows) {
        SCOPED_TRACE(arg.size());
        invocation what{"nameprobe", {arg}, utc(2026, 6, 15), {"UTCSTAMP_TEST_NAME_MAX=20"}};
        what.directory = path;
        const outcome result = run(what);
        EXPECT_EQ(result.out, "");
        EXPECT_EQ(result.err, "");
        EXPECT_EQ(result.status, status);
    }
}

TEST_F(Directory, RunsOnASmallStack)
{
    if (emulated())
        GTEST_SKIP() << "the emulator gives the program a stack of its own";
    if (through_builtins())
        GTEST_SKIP() << "a builtin runs on the shell's stack";
    touch("alpha");
    for (const auto& [arg, status] : {std::pair{"alpha", 0}, std::pair{"zzz", 1}}) {
        SCOPED_TRACE(arg);
        invocation what{"nameprobe", {arg}};
        what.directory = path;
        what.in_child = [] {
            const rlimit small{32 * 1024, 32 * 1024};
            ::setrlimit(RLIMIT_STACK, &small);
        };
        const outcome result = run(what);
        EXPECT_EQ(result.signal, 0);
        EXPECT_EQ(result.out, "");
        EXPECT_EQ(result.err, "");
        EXPECT_EQ(result.status, status);
    }
}

TEST_F(Directory, ListingThatFailsPartWayIsReported)
{
    invocation what{"nameprobe", {"zzz-not-there"}};
    what.in_child = enter_a_directory_that_fails_to_list;
    const outcome result = run(what);
    if (result.status == 126)
        GTEST_SKIP() << "no /proc/PID/net to list here";
    EXPECT_EQ(result.out, "");
    EXPECT_EQ(result.err, error_line("nameprobe", "cannot read the directory: Invalid argument"));
    EXPECT_EQ(result.status, 1);
}

TEST_F(Directory, StandardInputClosedLeavesTheDirectoryOnDescriptorZero)
{
    touch("alpha");
    for (const auto& [arg, status] : {std::pair{"alpha", 0}, std::pair{"zzz", 1}}) {
        SCOPED_TRACE(arg);
        invocation what{"nameprobe", {arg}};
        what.directory = path;
        what.stdin_closed = true;
        const outcome result = run(what);
        EXPECT_EQ(result.out, "");
        EXPECT_EQ(result.err, "");
        EXPECT_EQ(result.status, status);
    }
}
