#include "batch/BatchRunner.h"
#include "batch/ConvertFile.h"
#include "binarize/BinarizePipeline.h"
#include "imagefile/BmpFile.h"
#include "imagefile/JpegFile.h"
#include "support/JpegFixtures.h"
#include "support/TempDir.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <sys/wait.h>

TEST(ConvertFile, ReaderAndOutputNameFollowTheEnding)
{
    struct Case {
        const char* path;
        ImageFileKind kind;
        const char* output;
    } cases[] = {
        {"/p/a.bmp", ImageFileKind::Bmp, "/p/a_bw.bmp"},
        {"/p/A.BMP", ImageFileKind::Bmp, "/p/A_bw.bmp"},
        {"/p/b.Jpg", ImageFileKind::Jpeg, "/p/b_bw.bmp"},
        {"/p/c.jpeg", ImageFileKind::Jpeg, "/p/c_bw.bmp"},
        {"/p/d.JPE", ImageFileKind::Jpeg, "/p/d_bw.bmp"},
        {"/p/x.y.jpg", ImageFileKind::Jpeg, "/p/x.y_bw.bmp"},
        {"/scans.jpg/e.bmp", ImageFileKind::Bmp, "/scans.jpg/e_bw.bmp"},
        {"/p/c.png", ImageFileKind::Unknown, nullptr},
        {"/p.jpg/noext", ImageFileKind::Unknown, nullptr},
        {"/p/bmp", ImageFileKind::Unknown, nullptr},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(ImageFileKindOf(c.path), c.kind) << c.path;
        if (c.output) {
            EXPECT_STREQ(DefaultOutputPath(c.path), c.output) << c.path;
        }
    }
    EXPECT_STREQ(OutputPathFor("/p/a.jpg", "", "/out"), "/out/a_bw.bmp");
    EXPECT_STREQ(OutputPathFor("/p/a.jpg", "", "/out/"), "/out/a_bw.bmp");
    EXPECT_STREQ(OutputPathFor("/p/a.jpg", "/x/y.bmp", ""), "/x/y.bmp");
}

TEST(ConvertFile, OutputIsThePipelineResultAsTheDialogSavesIt)
{
    TempDir dir;
    WriteBytes(dir / "p.jpg", EncodeJpeg({300, 200, 3, false, 90}));
    ASSERT_EQ(ConvertFile((dir / "p.jpg").c_str(), (dir / "p_bw.bmp").c_str(), {100, TRUE, TRUE}), "");

    CImage source, work;
    ASSERT_EQ(LoadJpegFile((dir / "p.jpg").c_str(), &source), 0);
    ASSERT_EQ(MakePreviewImage(&source, 100, TRUE, TRUE, &work), 0);
    ASSERT_EQ(SaveMonoBmpFile(&work, (dir / "expected.bmp").c_str()), 0);
    EXPECT_EQ(ReadBytes(dir / "p_bw.bmp"), ReadBytes(dir / "expected.bmp"));
}

TEST(ConvertFile, FailuresNameTheReasonAndWriteNothing)
{
    TempDir dir;
    WriteBytes(dir / "bad.jpg", {'n', 'o', 't'});
    WriteBytes(dir / "bad.bmp", {'n', 'o', 't'});
    WriteBytes(dir / "ok.jpg", EncodeJpeg({8, 8, 1, false, 90}));
    WriteBytes(dir / "bad_bw.bmp", {'o', 'l', 'd'});
    struct Case {
        std::string input, output, reasonStart;
    } cases[] = {
        {dir / "bad.jpg", dir / "bad_bw.bmp", "damaged or unsupported JPEG"},
        {dir / "bad.bmp", dir / "bad_bw.bmp", "not an 8- or 24-bit BMP"},
        {dir / "missing.jpg", dir / "missing_bw.bmp", "cannot open: No such file"},
        {dir.path() + "/", dir / "x.bmp", "not a BMP or JPEG"},
        {dir / "ok.jpg", dir / "nofolder/ok_bw.bmp", "cannot write " + dir / "nofolder/ok_bw.bmp: No such file"},
    };
    for (const auto& c : cases) {
        const std::string reason = ConvertFile(c.input.c_str(), c.output.c_str(), {127, FALSE, FALSE});
        EXPECT_EQ(reason.substr(0, c.reasonStart.size()), c.reasonStart) << c.input << ": " << reason;
    }
    EXPECT_EQ(ReadBytes(dir / "bad_bw.bmp"), (std::vector<uint8_t>{'o', 'l', 'd'})) << "existing output untouched";
    EXPECT_EQ(dir.EntryCount(), 4u) << "no file was added";
}

TEST(RunBatch, ResultsAndReportsDoNotDependOnTheNumberOfJobs)
{
    TempDir one, many;
    std::vector<std::string> names;
    for (int i = 0; i < 12; ++i) {
        const std::string name = "f" + std::to_string(i) + (i % 5 == 4 ? ".bmp" : ".jpg");
        for (TempDir* d : {&one, &many}) {
            if (i % 5 == 4)
                WriteBytes(*d / name, {'B', 'M'});  // damaged
            else
                WriteBytes(*d / name, EncodeJpeg({40 + 7 * i, 30 + 11 * i, i % 2 ? 1 : 3, i % 3 == 0, 80}));
        }
        names.push_back(name);
    }
    std::string reports[2];
    int failures[2];
    int k = 0;
    for (auto [d, jobs] : {std::pair{&one, 1}, {&many, 4}}) {
        BatchOptions options;
        options.nJobs = jobs;
        for (const auto& n : names)
            options.files.emplace_back((*d / n).c_str());
        char* buf = nullptr;
        size_t len = 0;
        FILE* err = open_memstream(&buf, &len);
        failures[k] = RunBatch(options, err, false);
        std::fclose(err);
        reports[k] = std::string(buf, len);
        std::free(buf);
        // Reports name the files of their own folder; make them comparable.
        for (size_t at; (at = reports[k].find(d->path())) != std::string::npos;)
            reports[k].replace(at, d->path().size(), "DIR");
        ++k;
    }
    EXPECT_EQ(failures[0], 2);
    EXPECT_EQ(failures[1], 2);
    EXPECT_EQ(reports[0], reports[1]);
    for (int i = 0; i < 12; ++i) {
        const std::string out = "f" + std::to_string(i) + "_bw.bmp";
        EXPECT_EQ(ReadBytes(one / out), ReadBytes(many / out)) << out;
        EXPECT_EQ(ReadBytes(one / out).empty(), i % 5 == 4) << out;
    }
}

TEST(RunBatch, TwoInputsWithOneOutputAreNotBothWritten)
{
    TempDir dir;
    std::filesystem::create_directories(dir / "a");
    std::filesystem::create_directories(dir / "b");
    WriteBytes(dir / "a/x.jpg", EncodeJpeg({8, 8, 3, false, 90}));
    WriteBytes(dir / "b/x.jpg", EncodeJpeg({8, 8, 1, false, 90}));
    BatchOptions options;
    options.strOutputDir = (dir / "out").c_str();
    std::filesystem::create_directories(dir / "out");
    options.files = {(dir / "a/x.jpg").c_str(), (dir / "b/x.jpg").c_str()};
    FILE* err = std::tmpfile();
    EXPECT_EQ(RunBatch(options, err, false), 1);
    std::fclose(err);
    EXPECT_TRUE(std::filesystem::exists(dir / "out/x_bw.bmp"));
}

TEST(NimaruBatch, ExitStatusAndMessages)
{
    TempDir dir;
    WriteBytes(dir / "ok.jpg", EncodeJpeg({8, 8, 3, false, 90}));
    const std::string exe = NIMARU_BATCH_EXE;
    auto run = [&](const std::string& args) {
        const std::string cmd = "cd " + dir.path() + " && " + exe + " " + args + " >out.txt 2>err.txt";
        const int status = std::system(cmd.c_str());
        return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    };
    auto text = [&](const char* name) {
        const auto b = ReadBytes(dir / name);
        return std::string(b.begin(), b.end());
    };
    EXPECT_EQ(run("ok.jpg"), 0);
    EXPECT_TRUE(std::filesystem::exists(dir / "ok_bw.bmp"));
    EXPECT_EQ(text("err.txt"), "") << "quiet on success, and no progress when stderr is not a terminal";
    EXPECT_EQ(run("ok.jpg missing.jpg"), 1);
    EXPECT_NE(text("err.txt").find("nimaru-batch: missing.jpg: cannot open"), std::string::npos) << text("err.txt");
    EXPECT_EQ(run("-t 300 ok.jpg"), 2);
    EXPECT_NE(text("err.txt").find("Usage: nimaru-batch"), std::string::npos);
    EXPECT_EQ(run(""), 2);
    EXPECT_EQ(run("--version"), 0);
    EXPECT_EQ(text("out.txt"), "nimaru-batch (Nimaru) 1.0.0.1\n");
    EXPECT_EQ(run("--help"), 0);
    EXPECT_NE(text("out.txt").find("--threshold"), std::string::npos);
    EXPECT_EQ(run("-o single.bmp ok.jpg"), 0);
    EXPECT_TRUE(std::filesystem::exists(dir / "single.bmp"));
}
