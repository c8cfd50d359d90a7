// The pipeline on a whole 24-bit picture: the source placed by FitRect and
// Blt, then grayed, filtered, turned and toned in the picture class. Neither
// program runs it (both place gray, BinarizePipeline.h); it is the reference
// that the gray pipeline is held to by the tests, the benchmarks and the
// fuzzing harness, with the same pixels.
#pragma once

#include "binarize/BinarizePipeline.h"
#include "image/CImage.h"

// Makes pWork a white 256 × 256 picture and places the source in it, fitted
// with its aspect ratio kept and centred. -1 when pWork cannot be created.
short PlaceSourceImage(const CImage& source, CImage* pWork);

// Turns the placed picture black and white in place: gray, then the 3 × 3
// median when bMedian, then a quarter turn counter-clockwise when bRotate,
// then white where the gray is at least nThreshold. pWork must be square
// to be turned.
// -1 when pWork is empty or a temporary copy cannot be created; the run
// stops there, and no pass touches an empty picture.
short BinarizeWorkImage(CImage* pWork, int nThreshold, BOOL bMedian, BOOL bRotate);

// The steps of BinarizeWorkImage apart, for other ways of making black and
// white: gray, then the median and the turn as asked (-1 as above) ...
short GrayWorkImage(CImage* pWork, BOOL bMedian, BOOL bRotate);
// ... then white where the gray is at least nThreshold.
void CutWorkImage(CImage* pWork, int nThreshold);

// Gray, median and turn as asked, then the tone over the placed picture
// (rcPlaced, before the turn): the margins end white whatever the tone.
// *pLevel is the one level cut at, or -1 for a threshold of each pixel's
// own. -1 as BinarizeWorkImage.
short ToneWorkImage(CImage* pWork, const RECT& rcPlaced, const Tone& tone, BOOL bMedian, BOOL bRotate,
                    int* pLevel = nullptr);

// The whole preview: both steps above for a loaded source, or an all-black
// working picture when pSource is null (nothing loaded).
short MakePreviewImage(const CImage* pSource, int nThreshold, BOOL bMedian, BOOL bRotate, CImage* pWork);
