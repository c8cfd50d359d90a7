// Ways to make the gray working picture black and white other than one
// fixed cut: a threshold chosen from the picture, thresholds of each pixel's
// own, and dithering. Both programs offer them, the converter by -t and
// --dither, the dialog by its tone choice (the ordered pattern is the
// converter's alone).
// Each works on a GrayView, so that the converter's gray plane and the
// dialog's gray working picture go through the same code.
#pragma once

#include "image/GrayPlane.h"

// Otsu's threshold over the gray pixels inside rcArea (the placed picture,
// not its white margins): the cut level t, white at gray t and above, that
// best separates the area's histogram into two classes. An area of one gray
// level, or no pixels, has nothing to separate and gives kDefaultThreshold.
int OtsuThreshold(const GrayView& gray, const RECT& rcArea);

enum class DitherMethod { None, FloydSteinberg, Atkinson, Bayer };

// Error diffusion over rcArea of the gray picture in place: each pixel is
// white when its gray plus the error it received is at least nLevel, and
// the difference is passed on to the neighbours still to come. Pixels
// outside the area are left as they are and take no error. Floyd-Steinberg
// runs serpentine (every other row right to left); Atkinson passes on six
// eighths of the error. Integer arithmetic: the same input always gives the
// same pixels. Bayer is ordered, not diffused: a pixel of gray g is white
// when g >= nLevel + 4 * m - 126, m its entry (0 to 63) in the 8 x 8 Bayer
// matrix at (x mod 8, y mod 8) of the picture, so that each pixel depends
// on its own gray alone and the pattern stays put when the picture moves
// under it (frames of an animation flicker only where they differ).
void DitherWorkImage(const GrayView& gray, const RECT& rcArea, int nLevel, DitherMethod method);

// Sauvola's local threshold, for pages lit unevenly. k in thousandths, so
// that a setting is exact.
struct SauvolaParams {
    int window = 15;         // side of the square window, odd, 3 to 255
    int kThousandths = 200;  // 0 to 1000
};

// Over rcArea of the gray picture in place: each pixel of gray g turns white
// when g > T = m * (1 + k * (s / 128 - 1)), m and s the mean and standard
// deviation (of the population) of the gray levels in the window centred on
// it. Strictly above, as Sauvola's paper and scikit-image have it: black
// (0) stays black however flat its surroundings. The window is clipped to
// the area: margins and pixels outside it neither count nor change, so at
// the area's edges the window is smaller.
// The comparison is made exactly in integers from the window's sums (no
// rounding at all), and the sums come from summed-area tables, so the cost
// does not grow with the window.
void SauvolaWorkImage(const GrayView& gray, const RECT& rcArea, const SauvolaParams& params);

// Whether a pixel of gray g turns white in a window of n pixels whose gray
// levels sum to sum and their squares to squares: the exact rule above.
bool SauvolaWhite(int g, long long n, long long sum, long long squares, int kThousandths);

// A threshold relative to the paper, for pages lit unevenly: the paper's
// level under each pixel is estimated by a gray closing over the window
// (the lightest gray within half a window, then the darkest of those), so
// marks narrower than the window vanish from it while steps of light, a
// shadow's edge too, stay where they are. Each pixel is divided by it
// (g * 255 / paper, rounded down; 0 where the paper is 0) and the quotients
// are cut at their Otsu threshold, white from it up. Marks wider than the
// window count as paper and turn white.
struct PaperParams {
    int window = 25;  // side of the square window, odd, 3 to 255
};

// Over rcArea of the gray picture in place, the window clipped to the area
// as for Sauvola; the level the quotients were cut at.
int PaperWorkImage(const GrayView& gray, const RECT& rcArea, const PaperParams& params);
