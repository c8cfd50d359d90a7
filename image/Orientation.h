// The eight ways a camera stores a picture relative to how it was held, as
// Exif's Orientation tag numbers them: 1 as stored, 2 mirrored left to
// right, 3 turned half round, 4 mirrored top to bottom, 5 mirrored along the
// diagonal from the top left, 6 to be turned a quarter clockwise, 7 mirrored
// along the other diagonal, 8 to be turned a quarter counter-clockwise.
#pragma once

#include "image/CImage.h"

constexpr int kOrientationUpright = 1;

inline bool IsOrientation(int nOrientation)
{
    return nOrientation >= 1 && nOrientation <= 8;
}

// Orientations 5 to 8 swap width and height.
inline bool SwapsSides(int nOrientation)
{
    return nOrientation >= 5 && nOrientation <= 8;
}

// Where the stored picture (width x height) keeps the pixel that shows at
// (u, v) of the upright one.
struct StoredPoint {
    int x, y;
};
StoredPoint StoredPointOf(int nOrientation, int u, int v, int nStoredWidth, int nStoredHeight);

// Where the upright picture shows stored pixel (x, y): the inverse.
StoredPoint UprightPointOf(int nOrientation, int x, int y, int nStoredWidth, int nStoredHeight);

// The stored picture made upright, pixel by pixel. -1 when the picture
// cannot be created.
short OrientPicture(const CImage& stored, int nOrientation, CImage* pUpright);
