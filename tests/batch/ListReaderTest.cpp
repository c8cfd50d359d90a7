// Lists of names are read with bounds: a name the system could never open is
// refused at its line, a NUL in a line list says to use -0, and a failure to
// read is a failure, never a shorter or empty list.
#include "batch/ListReader.h"
#include "batch/InputList.h"
#include "support/TempDir.h"

#include <gtest/gtest.h>

#include <csignal>
#include <cstdio>
#include <new>
#include <thread>
#include <unistd.h>

namespace {

const std::string kBatch = NIMARU_BATCH_EXE;

struct Read {
    std::vector<std::string> names;
    ListFault fault;
};

Read ReadBytesAsList(const std::string& bytes, bool bNull)
{
    Read read;
    std::FILE* in = fmemopen(const_cast<char*>(bytes.data()), bytes.size(), "rb");
    read.fault = ReadNames(in, bNull, [&](std::string&& name) { read.names.push_back(std::move(name)); });
    std::fclose(in);
    return read;
}

}  // namespace

TEST(ListReader, NamesUpToThePathLimitAreTakenAndOneByteMoreIsRefusedAtItsLine)
{
    const std::string longest(kLongestListedName, 'n'), tooLong(kLongestListedName + 1, 'n');
    ASSERT_EQ(kLongestListedName, 4095u) << "Linux's PATH_MAX less its NUL";
    struct Case {
        const char* name;
        std::string bytes;
        bool bNull;
        std::vector<std::string> names;
        ListFault::Kind fault;
        size_t line;
    } cases[] = {
        {"lines, CR LF, empty lines, no last newline",
         "a\nb\r\n\n c\r\nd",
         false,
         {"a", "b", " c", "d"},
         ListFault::None,
         0},
        {"NUL-ended names keep newlines and CRs",
         std::string("a\nb\0c\r\0\0", 7),
         true,
         {"a\nb", "c\r"},
         ListFault::None,
         0},
        {"the longest name", "a\n" + longest + "\n", false, {"a", longest}, ListFault::None, 0},
        {"the longest name with CR LF", "a\r\n" + longest + "\r\n", false, {"a", longest}, ListFault::None, 0},
        {"the longest name at the end without newline", "a\n" + longest, false, {"a", longest}, ListFault::None, 0},
        {"one byte too long on line 3", "a\n\n" + tooLong + "\nb\n", false, {"a"}, ListFault::TooLong, 3},
        {"one byte too long, a CR after it", "a\n\n" + tooLong + "\r\n", false, {"a"}, ListFault::TooLong, 3},
        {"one byte too long at the end", "a\n" + tooLong, false, {"a"}, ListFault::TooLong, 2},
        {"the longest NUL-ended name",
         std::string("a\0", 2) + longest + '\0',
         true,
         {"a", longest},
         ListFault::None,
         0},
        {"a NUL-ended name one byte too long",
         std::string("a\0", 2) + tooLong + '\0',
         true,
         {"a"},
         ListFault::TooLong,
         2},
        {"a NUL on line 2 of a line list", std::string("a\nb\0c\nd\n", 8), false, {"a"}, ListFault::NulInLine, 2},
        {"NUL bytes only (/dev/zero)", std::string(100000, '\0'), false, {}, ListFault::NulInLine, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const Read read = ReadBytesAsList(c.bytes, c.bNull);
        EXPECT_EQ(read.names, c.names);
        EXPECT_EQ(read.fault.kind, c.fault);
        EXPECT_EQ(read.fault.line, c.line);
    }
}

// A line that never ends, from a pipe, is refused once it is past the
// limit: the reader neither waits for its end nor holds it.
TEST(ListReader, ALineThatNeverEndsIsRefusedWithoutReadingItAll)
{
    int pipeFds[2];
    ASSERT_EQ(pipe(pipeFds), 0);
    std::signal(SIGPIPE, SIG_IGN);
    std::thread writer([&] {
        const std::string block(65536, 'y');
        while (write(pipeFds[1], block.data(), block.size()) > 0) {
        }
        close(pipeFds[1]);
    });
    std::FILE* in = fdopen(pipeFds[0], "rb");
    size_t names = 0;
    const ListFault fault = ReadNames(in, false, [&](std::string&&) { ++names; });
    std::fclose(in);  // the writer's next write fails, and it ends
    writer.join();
    std::signal(SIGPIPE, SIG_DFL);
    EXPECT_EQ(fault.kind, ListFault::TooLong);
    EXPECT_EQ(fault.line, 1u);
    EXPECT_EQ(names, 0u);
}

TEST(ListReader, AFailedReadOrAllocationIsAFaultNotAnEndOfTheList)
{
    TempDir dir;
    std::FILE* folder = std::fopen(dir.path().c_str(), "rb");
    ASSERT_NE(folder, nullptr);
    const ListFault unreadable = ReadNames(folder, false, [](std::string&&) {});
    std::fclose(folder);
    EXPECT_EQ(unreadable.kind, ListFault::ReadFailed);
    EXPECT_EQ(unreadable.error, EISDIR);

    const std::string bytes = "a\nb\nc\n";
    std::FILE* in = fmemopen(const_cast<char*>(bytes.data()), bytes.size(), "rb");
    int taken = 0;
    const ListFault full = ReadNames(in, false, [&](std::string&&) {
        if (++taken == 2)
            throw std::bad_alloc();
    });
    std::fclose(in);
    EXPECT_EQ(full.kind, ListFault::OutOfMemory);
    EXPECT_EQ(full.line, 2u);
}

// The converter: each fault is a usage failure (2) with its sentence before
// any file is converted.
TEST(ListReader, TheConverterRefusesABadListWithItsReason)
{
    TempDir dir;
    WriteBytes(dir / "long.txt", std::vector<unsigned char>(5000, 'x'));
    struct Case {
        std::string options;
        std::string message;
    } cases[] = {
        {"--files-from=/dev/zero",
         "nimaru-batch: the list /dev/zero holds NUL bytes: give -0 (--null) for names that end with NUL\n"},
        {"--files-from=long.txt",
         "nimaru-batch: the list long.txt: line 1 is longer than the system's limit of 4095 bytes for a path\n"},
        {"-0 --files-from=long.txt",
         "nimaru-batch: the list long.txt: name 1 is longer than the system's limit of 4095 bytes for a path\n"},
        {"--files-from=.", "nimaru-batch: cannot read the list .\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.options);
        EXPECT_EQ(Shell("cd " + dir.path() + " && " + kBatch + " " + c.options + " 2>err.txt"), 2);
        EXPECT_EQ(ReadText(dir / "err.txt"), c.message);
    }
}
