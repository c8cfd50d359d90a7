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
        {{"-o", "-", "-"}, 127, FALSE, FALSE, 0, 1},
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
        {"-"},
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

// Long options may be shortened to any unique prefix, as with every GNU
// tool; refusals use getopt's words.
TEST(BatchOptions, UniquePrefixesLimitsAndGetoptMessages)
{
    BatchOptions o;
    std::string err;
    ASSERT_EQ(Parse({"--thresh=100", "--med", "--max-p", "5M", "--max-mem=2G", "--str", "a.jpg"}, &o, &err),
              BatchCommand::Convert)
        << err;
    EXPECT_EQ(o.nThreshold, 100);
    EXPECT_TRUE(o.bMedian);
    EXPECT_EQ(o.limits.maxPixels, 5'000'000u);
    EXPECT_EQ(o.limits.maxMemory, 2ULL << 30);
    EXPECT_TRUE(o.bStrict);
    EXPECT_EQ(Parse({"--vers"}, &o, &err), BatchCommand::Version) << "--ver is --verbose or --version";

    const struct {
        std::vector<const char*> args;
        const char* message;
    } refusals[] = {
        {{"--m", "a.jpg"}, "option '--m' is ambiguous"},
        {{"--frobnicate", "a.jpg"}, "unrecognized option '--frobnicate'"},
        {{"--median=1", "a.jpg"}, "option '--median' doesn't allow an argument"},
        {{"--threshold"}, "option '--threshold' requires an argument"},
        {{"-x", "a.jpg"}, "invalid option -- 'x'"},
        {{"a.jpg", "-t"}, "option requires an argument -- 't'"},
        {{"-o", "", "a.jpg"}, "option '--output' needs a name, not ''"},
        {{"-d", "", "a.jpg", "b.jpg"}, "option '--output-dir' needs a name, not ''"},
        {{"--max-pixels", "0", "a.jpg"}, "invalid number of pixels '0' (expected e.g. 300M)"},
        {{"--max-memory", "1T", "a.jpg"}, "invalid amount of memory '1T' (expected e.g. 1G)"},
    };
    for (const auto& r : refusals) {
        BatchOptions p;
        EXPECT_EQ(Parse(r.args, &p, &err), BatchCommand::UsageError) << r.message;
        EXPECT_EQ(err, r.message);
    }
}
