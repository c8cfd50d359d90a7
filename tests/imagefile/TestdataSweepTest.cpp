// Runs both readers, and the pipeline after a successful read, over every
// file of the public test suites when they are present. Under the
// sanitizers this shows that no file crashes, leaks or reads out of bounds.
#include "binarize/BinarizePipeline.h"
#include "imagefile/BmpFile.h"
#include "imagefile/JpegFile.h"
#include "support/Testdata.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <map>

namespace fs = std::filesystem;

namespace {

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
    if (!fs::is_directory(TestdataDir()))
        GTEST_SKIP() << "no test suites at " << TestdataDir() << " (set NIMARU_TESTDATA)";

    std::map<std::string, std::pair<int, int>> status;  // relative path -> (BMP, JPEG)
    for (const fs::path& file : AllFiles()) {
        CImage image, work;
        int bmp = -99, jpeg = -99;
        try {
            bmp = LoadBmpFile(&image, file.c_str());
        } catch (CException* e) {
            e->Delete();
        }
        if (bmp == 0) {
            ASSERT_EQ(MakePreviewImage(&image, 127, TRUE, TRUE, &work), 0) << file;
        }
        jpeg = LoadJpegFile(file.c_str(), &image);
        ASSERT_TRUE(jpeg == 0 || jpeg == -2 || jpeg == -3) << file << " gave " << jpeg;
        if (jpeg == 0) {
            ASSERT_EQ(MakePreviewImage(&image, 127, FALSE, FALSE, &work), 0) << file;
        }
        const std::string rel = fs::relative(file, TestdataDir()).string();
        status[rel] = {bmp, jpeg};
        std::printf("%-50s BMP %3d  JPEG %3d\n", rel.c_str(), bmp, jpeg);
    }

    // A few files whose outcome is certain.
    struct Known {
        const char* file;
        int bmp, jpeg;
    } known[] = {
        {"bmpsuite/g/rgb24.bmp", 0, -2},       {"bmpsuite/g/pal8.bmp", 0, -2},
        {"bmpsuite/g/pal8topdown.bmp", 0, -2}, {"bmpsuite/g/pal8rle.bmp", 0, -2},
        {"bmpsuite/g/rgb16.bmp", 0, -2},       {"bmpsuite/g/pal1.bmp", 0, -2},
        {"libjpeg-turbo/testorig.jpg", -1, 0}, {"libjpeg-turbo/testimggray.jpg", -1, 0},
        {"libjpeg-turbo/testimgp.jpg", -1, 0}, {"libjpeg-turbo/testorig12.jpg", -1, -2},
    };
    for (const auto& k : known) {
        auto it = status.find(k.file);
        if (it == status.end())
            continue;
        EXPECT_EQ(it->second.first, k.bmp) << k.file << " (BMP reader)";
        EXPECT_EQ(it->second.second, k.jpeg) << k.file << " (JPEG reader)";
    }
}
