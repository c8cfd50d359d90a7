/*
 * Builds an upright picture by walking its pixels and fetching each from the stored one, so none
 * is left unset. The two point mappings undo each other, and both take the stored sides, even
 * where orientation swaps them.
 */
#include "image/Orientation.h"

#include <cstring>

StoredPoint StoredPointOf(int nOrientation, int u, int v, int w, int h)
{
    switch (nOrientation) {
    case 2:
        return {w - 1 - u, v};
    case 3:
        return {w - 1 - u, h - 1 - v};
    case 4:
        return {u, h - 1 - v};
    case 5:
        return {v, u};
    case 6:
        // Stored 4 x 3: upright (0, 0) comes from (0, 3 - 1 - 0) = (0, 2), the bottom left.
        return {v, h - 1 - u};
    case 7:
        return {w - 1 - v, h - 1 - u};
    case 8:
        return {w - 1 - v, u};
    // Values outside 1 to 8 count as upright; SwapsSides agrees, keeping the sides unswapped.
    default:
        return {u, v};
    }
}

StoredPoint UprightPointOf(int nOrientation, int x, int y, int w, int h)
{
    switch (nOrientation) {
    case 2:
        return {w - 1 - x, y};
    case 3:
        return {w - 1 - x, h - 1 - y};
    case 4:
        return {x, h - 1 - y};
    case 5:
        return {y, x};
    case 6:
        // With h = 3, stored (0, 2) returns to (0, 0).
        return {h - 1 - y, x};
    case 7:
        return {h - 1 - y, w - 1 - x};
    case 8:
        return {y, w - 1 - x};
    default:
        return {x, y};
    }
}

short OrientPicture(const CImage& stored, int nOrientation, CImage* pUpright)
{
    const SIZE size = stored.GetSize();
    const bool swap = SwapsSides(nOrientation);
    const int width = swap ? size.cy : size.cx, height = swap ? size.cx : size.cy;
    if (pUpright->Create(width, height) != 0)
        return -1;
    for (int v = 0; v < height; ++v) {
        BYTE* dst = pUpright->GetLinePtr(v);
        for (int u = 0; u < width; ++u, dst += 3) {
            const StoredPoint p = StoredPointOf(nOrientation, u, v, size.cx, size.cy);
            std::memcpy(dst, stored.GetPixelPtr(p.x, p.y), 3);
        }
    }
    return 0;
}
