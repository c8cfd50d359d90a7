#include "image/GrayPlane.h"
#include "image/CImage.h"

#include <gtest/gtest.h>

namespace {

CGrayPlane Plane(int w, int h)
{
    CGrayPlane plane;
    EXPECT_EQ(plane.Create(w, h), 0);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            *plane.GetPixelPtr(x, y) = BYTE(10 * y + x);
    return plane;
}

}  // namespace

// A copy has the source's size and pixels and is its own: changing it
// leaves the source as it was.
TEST(GrayPlane, CopyIsWholeAndApart)
{
    const CGrayPlane source = Plane(3, 2);
    CGrayPlane copy = Plane(5, 5);
    ASSERT_EQ(copy.Copy(source), 0);
    EXPECT_EQ(copy.GetSize().cx, 3);
    EXPECT_EQ(copy.GetSize().cy, 2);
    for (int y = 0; y < 2; ++y)
        for (int x = 0; x < 3; ++x)
            EXPECT_EQ(*copy.GetPixelPtr(x, y), 10 * y + x);
    *copy.GetPixelPtr(2, 1) = 200;
    EXPECT_EQ(*source.GetPixelPtr(2, 1), 12);

    // An empty source empties the copy.
    EXPECT_EQ(copy.Copy(CGrayPlane()), -1);
    EXPECT_FALSE(copy.IsCreated());
    copy.Destroy();
    EXPECT_EQ(copy.GetSize().cx, 0);
}

// Shown as the picture class: every pixel's three bytes are its gray, row by
// row as seen (the picture's rows lie bottom-up in memory).
TEST(GrayPlane, GrayToImageGivesEachPixelItsGrayThrice)
{
    const CGrayPlane plane = Plane(3, 2);
    CImage image;
    image.Create(7, 7);
    ASSERT_EQ(GrayToImage(plane.View(), &image), 0);
    ASSERT_EQ(image.GetSize().cx, 3);
    ASSERT_EQ(image.GetSize().cy, 2);
    for (int y = 0; y < 2; ++y)
        for (int x = 0; x < 3; ++x)
            for (int c = 0; c < 3; ++c)
                EXPECT_EQ(image.GetPixelPtr(x, y)[c], 10 * y + x) << x << "," << y << " byte " << c;
    EXPECT_EQ(GrayToImage(GrayView{}, &image), -1);
}
