// A small photo, p.jpg, in a temporary folder, and the bytes the converter
// writes for it with the default settings.
#pragma once

#include "batch/ConvertFile.h"
#include "support/JpegFixtures.h"
#include "support/TempDir.h"

#include <gtest/gtest.h>

#include <filesystem>

class ConvertedPhoto : public ::testing::Test {
protected:
    void SetUp() override
    {
        WriteBytes(m_dir / "p.jpg", EncodeJpeg({120, 90, 3, false, 90}));
        ASSERT_EQ(ConvertFile((m_dir / "p.jpg").c_str(), (m_dir / "expected.bmp").c_str(), {127, FALSE, FALSE}), "");
        m_expected = ReadBytes(m_dir / "expected.bmp");
        std::filesystem::remove(m_dir / "expected.bmp");
    }

    TempDir m_dir;
    std::vector<unsigned char> m_expected;
};
