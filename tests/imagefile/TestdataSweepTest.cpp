// Runs both readers, and the pipeline after a successful read, over every
// file of the public test suites when they are present. Under the
// sanitizers this shows that no file crashes, leaks or reads out of bounds.
#include "binarize/BinarizePipeline.h"
#include "binarize/WholePicture.h"
#include "imagefile/BmpFile.h"
#include "imagefile/JpegFile.h"
#include "support/Testdata.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <map>
#include <optional>

namespace fs = std::filesystem;

namespace {

// Directory iteration has no specified order, so the paths are sorted to make the output and the
// first failure the same from run to run.
std::vector<fs::path> AllFiles()
{
    std::vector<fs::path> files;
    for (const auto& e : fs::recursive_directory_iterator(TestdataDir()))
        if (e.is_regular_file())
            files.push_back(e.path());
    std::sort(files.begin(), files.end());
    return files;
}

}  // namespace

TEST(TestdataSweep, EveryFileLoadsOrFailsWithItsStatus)
{
    // Checked before the walk starts, because the directory iterator in AllFiles throws when its
    // root does not exist.
    if (!fs::is_directory(TestdataDir()))
        GTEST_SKIP() << "no test suites at " << TestdataDir() << " (set NIMARU_TESTDATA)";

    // Relative path -> (BMP, JPEG); no BMP status when its reader threw.
    std::map<std::string, std::pair<std::optional<ReadProblem>, ReadProblem>> status;
    // The empty case is tested first, since dereferencing an empty optional is undefined.
    const auto said = [](std::optional<ReadProblem> p) {
        return !p ? "threw" : *p == ReadProblem::None ? "read" : "refused";
    };
    for (const fs::path& file : AllFiles()) {
        CImage image, work;
        std::optional<ReadProblem> bmp;
        // The exception arrives as a pointer and is released with Delete. bmp then stays empty,
        // which compares unequal to None, so the pipeline is skipped and the JPEG reader still
        // gets its turn.
        try {
            bmp = LoadBmpFile(&image, file.c_str());
        } catch (CException* e) {
            e->Delete();
        }
        if (bmp == ReadProblem::None) {
            ASSERT_EQ(MakePreviewImage(&image, 127, TRUE, TRUE, &work), 0) << file;
        }
        // The same image object is handed to the second reader, so the BMP's preview has to be
        // made before this call.
        const ReadProblem jpeg = LoadJpegFile(file.c_str(), &image);
        // The walk has just listed this file, so failing to open it would mean its contents were
        // never tried. Other refusals are acceptable outcomes.
        ASSERT_NE(jpeg, ReadProblem::CannotOpen) << file;
        if (jpeg == ReadProblem::None) {
            ASSERT_EQ(MakePreviewImage(&image, 127, FALSE, FALSE, &work), 0) << file;
        }
        // Keys are relative to the suites' root, as in the table below: bmpsuite/g/rgb24.bmp.
        const std::string rel = fs::relative(file, TestdataDir()).string();
        status[rel] = {bmp, jpeg};
        std::printf("%-50s BMP %-7s  JPEG %s\n", rel.c_str(), said(bmp), said(jpeg));
    }

    // A few files whose outcome is certain.
    constexpr ReadProblem kRead = ReadProblem::None, kNotThis = ReadProblem::NotThisFormat;
    struct Known {
        const char* file;
        ReadProblem bmp, jpeg;
    } known[] = {
        {"bmpsuite/g/rgb24.bmp", kRead, kNotThis},
        {"bmpsuite/g/pal8.bmp", kRead, kNotThis},
        {"bmpsuite/g/pal8topdown.bmp", kRead, kNotThis},
        {"bmpsuite/g/pal8rle.bmp", kRead, kNotThis},
        {"bmpsuite/g/rgb16.bmp", kRead, kNotThis},
        {"bmpsuite/g/pal1.bmp", kRead, kNotThis},
        {"libjpeg-turbo/testorig.jpg", kNotThis, kRead},
        {"libjpeg-turbo/testimggray.jpg", kNotThis, kRead},
        {"libjpeg-turbo/testimgp.jpg", kNotThis, kRead},
        {"libjpeg-turbo/testorig12.jpg", kNotThis, ReadProblem::Unsupported},
    };
    // A suite may be only partly installed, so an absent file is passed over. A BMP reader that
    // threw fails here, its empty status equalling no expected one.
    for (const auto& k : known) {
        auto it = status.find(k.file);
        if (it == status.end())
            continue;
        EXPECT_EQ(it->second.first, k.bmp) << k.file << " (BMP reader)";
        EXPECT_EQ(it->second.second, k.jpeg) << k.file << " (JPEG reader)";
    }
}
