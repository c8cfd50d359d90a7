#include "batch/BatchOptions.h"

#include <gtest/gtest.h>

namespace {

BatchCommand Parse(std::vector<const char*> args, BatchOptions* p, std::string* err)
{
    args.insert(args.begin(), "nimaru-batch");
    return ParseBatchOptions(int(args.size()), args.data(), p, err);
}

}  // namespace

TEST(BatchOptions, AcceptsShortLongBundledAndAttachedForms)
{
    struct Case {
        std::vector<const char*> args;
        int threshold;
        BOOL median, rotate;
        int jobs;
        size_t files;
    } cases[] = {
        {{"a.jpg"}, 127, FALSE, FALSE, 0, 1},
        {{"-t", "100", "a.jpg"}, 100, FALSE, FALSE, 0, 1},
        {{"-t0", "a.jpg"}, 0, FALSE, FALSE, 0, 1},
        {{"--threshold=255", "a.jpg"}, 255, FALSE, FALSE, 0, 1},
        {{"--threshold", "3", "a.jpg", "b.bmp"}, 3, FALSE, FALSE, 0, 2},
        {{"-mr", "a.jpg"}, 127, TRUE, TRUE, 0, 1},
        {{"-mrt9", "a.jpg"}, 9, TRUE, TRUE, 0, 1},
        {{"--median", "--rotate", "-j", "3", "a.jpg"}, 127, TRUE, TRUE, 3, 1},
        {{"--", "-t", "-m.jpg"}, 127, FALSE, FALSE, 0, 2},
        {{"-"}, 127, FALSE, FALSE, 0, 1},
    };
    for (const auto& c : cases) {
        BatchOptions o;
        std::string err;
        ASSERT_EQ(Parse(c.args, &o, &err), BatchCommand::Convert) << c.args[0] << ": " << err;
        EXPECT_EQ(o.nThreshold, c.threshold) << c.args[0];
        EXPECT_EQ(o.bMedian, c.median) << c.args[0];
        EXPECT_EQ(o.bRotate, c.rotate) << c.args[0];
        EXPECT_EQ(o.nJobs, c.jobs) << c.args[0];
        EXPECT_EQ(o.files.size(), c.files) << c.args[0];
    }
}

TEST(BatchOptions, RefusesWhatIsNotUsable)
{
    const std::vector<std::vector<const char*>> cases = {
        {},
        {"-t", "256", "a.jpg"},
        {"-t", "-1", "a.jpg"},
        {"-t", "12x", "a.jpg"},
        {"-t", "", "a.jpg"},
        {"-t"},
        {"--threshold"},
        {"-j", "0", "a.jpg"},
        {"-x", "a.jpg"},
        {"--frobnicate", "a.jpg"},
        {"--median=1", "a.jpg"},
        {"-o", "out.bmp", "a.jpg", "b.jpg"},
        {"-o", "out.bmp", "-d", "dir", "a.jpg"},
        {"-m"},
    };
    for (const auto& args : cases) {
        BatchOptions o;
        std::string err;
        EXPECT_EQ(Parse(args, &o, &err), BatchCommand::UsageError) << (args.empty() ? "(none)" : args[0]);
        EXPECT_FALSE(err.empty());
    }
}

TEST(BatchOptions, HelpAndVersionNeedNoFiles)
{
    BatchOptions o;
    std::string err;
    EXPECT_EQ(Parse({"--help"}, &o, &err), BatchCommand::Help);
    EXPECT_EQ(Parse({"-h", "a.jpg"}, &o, &err), BatchCommand::Help);
    EXPECT_EQ(Parse({"--version"}, &o, &err), BatchCommand::Version);
}
