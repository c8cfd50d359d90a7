// Runs every fuzz harness over the seed corpus, over every input a fuzzer
// ever found (fuzz/regressions/), and over the public test suites when they
// are present, so that a fixed finding stays fixed. Under the sanitizers a
// crash, a leak or an out-of-bounds read fails the test.
#include "fuzz/Harness.h"
#include "imagefile/BmpFile.h"
#include "imagefile/JpegFile.h"
#include "support/Testdata.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>

namespace fs = std::filesystem;

namespace {

// A file that cannot be opened gives an empty vector, so its replay runs on zero bytes.
std::vector<std::uint8_t> Read(const fs::path& p)
{
    std::ifstream in(p, std::ios::binary);
    // Stream buffer iterators take the bytes unformatted; istream_iterator would skip those that
    // look like white space.
    return std::vector<std::uint8_t>(std::istreambuf_iterator<char>(in), {});
}

// The input's format is not looked at: a PNG goes through the BMP and JPEG harnesses too, so each
// must also cope with foreign bytes. The six format harnesses return nothing that is checked here;
// the three checks after them report through their result and a text.
void RunBoth(const std::vector<std::uint8_t>& bytes)
{
    RunBmpHarness(bytes.data(), bytes.size());
    RunJpegHarness(bytes.data(), bytes.size());
    RunPngHarness(bytes.data(), bytes.size());
    RunTiffHarness(bytes.data(), bytes.size());
    RunGifHarness(bytes.data(), bytes.size());
    RunWebpHarness(bytes.data(), bytes.size());
    RunHeifHarness(bytes.data(), bytes.size());
    std::string difference;
    EXPECT_TRUE(StreamMatchesWholePicture(bytes.data(), bytes.size(), &difference)) << difference;
    std::string excess;
    EXPECT_TRUE(ReadsWithinMemoryBudget(bytes.data(), bytes.size(), &excess)) << excess;
    EXPECT_TRUE(ListReadsWithinBound(bytes.data(), bytes.size(), &excess)) << excess;
}

// A missing directory gives an empty list instead of an exception, which leaves the caller to
// decide whether that is a failure. The order is whatever the file system yields.
std::vector<fs::path> FilesUnder(const fs::path& dir)
{
    std::vector<fs::path> files;
    if (fs::is_directory(dir))
        for (const auto& e : fs::recursive_directory_iterator(dir))
            if (e.is_regular_file() && e.path().filename() != "README.md")
                files.push_back(e.path());
    return files;
}

}  // namespace

TEST(FuzzReplay, SeedCorpus)
{
    for (const auto& [name, bytes] : SeedInputs()) {
        SCOPED_TRACE(name);
        RunBoth(bytes);
    }
}

TEST(FuzzReplay, EveryFindingStaysFixed)
{
    const auto files = FilesUnder(NIMARU_FUZZ_REGRESSIONS);
    // Without this, a wrong path would pass with nothing replayed.
    ASSERT_FALSE(files.empty()) << "no regression inputs at " << NIMARU_FUZZ_REGRESSIONS;
    for (const fs::path& file : files) {
        SCOPED_TRACE(file.string());
        const auto bytes = Read(file);
        RunBoth(bytes);
        // The mark needs both dots: "a.refused.jpg" must be turned down by both loaders, while
        // "refused.jpg" is only replayed.
        if (file.filename().string().find(".refused.") != std::string::npos) {
            CImage picture;
            EXPECT_NE(LoadJpegFile(file.c_str(), &picture), ReadProblem::None) << "refused as a JPEG file";
            EXPECT_NE(LoadBmpFile(&picture, file.c_str()), ReadProblem::None) << "refused as a BMP file";
        }
    }
    std::printf("replayed %zu regression inputs\n", files.size());
}

TEST(FuzzReplay, PublicTestSuites)
{
    const fs::path dir = TestdataDir();
    // The suites are optional, so their absence skips the test, unlike that of the regression
    // inputs.
    if (!fs::is_directory(dir))
        GTEST_SKIP() << "no test suites at " << dir << " (set NIMARU_TESTDATA)";
    for (const fs::path& file : FilesUnder(dir)) {
        SCOPED_TRACE(file.string());
        RunBoth(Read(file));
    }
}
