// Small files of each format read whose headers declare a picture larger
// than any picture can hold, and the reason both programs give for them.
#pragma once

#include "support/BmpBuilder.h"
#include "support/JpegFixtures.h"
#include "support/PngFixtures.h"
#include "support/TempDir.h"

#include <string>

constexpr const char* kTooLargeReason =
    "40000 x 20000 pixels is more than any picture can hold (rows of 3 bytes a "
    "pixel, 2 GiB in all: at most 715 million pixels)";

// Writes huge.bmp, huge.jpg and huge.png, each declaring 40000 x 20000, into dir.
inline void WriteTooLargePictures(const TempDir& dir)
{
    auto jpeg = EncodeJpeg({16, 16, 3, false, 90});
    DeclareJpegSize(jpeg, 40000, 20000);
    WriteBytes(dir / "huge.jpg", jpeg);
    auto png = EncodePng({}, [](int x, int, int) { return x * 16u; });
    DeclarePngSize(png, 40000, 20000);
    WriteBytes(dir / "huge.png", png);
    BmpBuilder bmp;
    bmp.width = 40000;
    bmp.height = 20000;
    WriteBytes(dir / "huge.bmp", bmp.Build());
}
