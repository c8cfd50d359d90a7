// Where a source goes in a working picture of any size, for each fit.
#include "binarize/WorkArea.h"
#include "binarize/StreamPlacer.h"

#include <gtest/gtest.h>

namespace {

std::string Text(const RECT& r)
{
    return std::to_string(r.left) + "," + std::to_string(r.top) + "," + std::to_string(r.right) + "," +
           std::to_string(r.bottom);
}

}  // namespace

TEST(WorkArea, PlacementOfEachFitByHand)
{
    const struct {
        int w, h;
        WorkArea area;
        const char* src;
        const char* dest;
    } cases[] = {
        // 400 x 100 at 128 wide is 32 high, centred in 64.
        {400, 100, {128, 64, FitMode::Contain}, "0,0,400,100", "0,16,128,48"},
        // Filling 128 x 64 (2:1) shows 200 x 100 of it, 100 cut off each side.
        {400, 100, {128, 64, FitMode::Fill}, "100,0,300,100", "0,0,128,64"},
        {400, 100, {128, 64, FitMode::Stretch}, "0,0,400,100", "0,0,128,64"},
        // 100 x 400 filling 2:1 shows 100 x 50, from row 175.
        {100, 400, {128, 64, FitMode::Fill}, "0,175,100,225", "0,0,128,64"},
        // 5 x 3 filling a square shows 3 x 3 (3 exactly), from column 1.
        {5, 3, {2, 2, FitMode::Fill}, "1,0,4,3", "0,0,2,2"},
        // 7 x 2 filling 3:1 shows 6 x 2 (6 exactly), 0 cut on the left, 1 on the right.
        {7, 2, {3, 1, FitMode::Fill}, "0,0,6,2", "0,0,3,1"},
        // 11 x 3 filling 3:2 shows 4.5 x 3, rounded to 5 columns, from column 3.
        {11, 3, {3, 2, FitMode::Fill}, "3,0,8,3", "0,0,3,2"},
        // 7 x 5 filling 2:1 shows 7 x 3.5, rounded to 4 rows, the fifth cut off.
        {7, 5, {2, 1, FitMode::Fill}, "0,0,7,4", "0,0,2,1"},
        {200, 100, {128, 64, FitMode::Fill}, "0,0,200,100", "0,0,128,64"},
        {3, 1, {1, 1, FitMode::Fill}, "1,0,2,1", "0,0,1,1"},
        {1, 1, {296, 128, FitMode::Stretch}, "0,0,1,1", "0,0,296,128"},
        {256, 256, {}, "0,0,256,256", "0,0,256,256"},
    };
    for (const auto& c : cases) {
        RECT src{}, dest{};
        ASSERT_TRUE(PlacementRects(c.w, c.h, c.area, &src, &dest)) << c.w << "x" << c.h;
        EXPECT_EQ(Text(src), c.src) << c.w << "x" << c.h << " fit " << int(c.area.fit);
        EXPECT_EQ(Text(dest), c.dest) << c.w << "x" << c.h << " fit " << int(c.area.fit);
    }
}

TEST(WorkArea, ThePlacerMakesThePictureOfTheArea)
{
    CImage work;
    CStreamPlacer placer(&work);
    placer.SetArea({7, 9, FitMode::Stretch});
    ASSERT_TRUE(placer.Begin(2, 2));
    EXPECT_EQ(work.GetSize().cx, 7);
    EXPECT_EQ(work.GetSize().cy, 9);
    EXPECT_EQ(Text(placer.GetPlacedRect()), "0,0,7,9");
}
