// Ways to make the gray working picture black and white other than one
// fixed cut: a threshold chosen from the picture, and error diffusion. They
// are the converter's own options; the dialog always cuts at its slider.
#pragma once

#include "image/CImage.h"

// Otsu's threshold over the gray pixels inside rcArea (the placed picture,
// not its white margins): the cut level t, white at gray t and above, that
// best separates the area's histogram into two classes. An area of one gray
// level, or no pixels, has nothing to separate and gives kDefaultThreshold.
int OtsuThreshold(const CImage& gray, const RECT& rcArea);

enum class DitherMethod { None, FloydSteinberg, Atkinson };

// Error diffusion over rcArea of the gray picture in place: each pixel is
// white when its gray plus the error it received is at least nLevel, and
// the difference is passed on to the neighbours still to come. Pixels
// outside the area are left as they are and take no error. Floyd-Steinberg
// runs serpentine (every other row right to left); Atkinson passes on six
// eighths of the error. Integer arithmetic: the same input always gives the
// same pixels.
void DitherWorkImage(CImage* pGray, const RECT& rcArea, int nLevel, DitherMethod method);
