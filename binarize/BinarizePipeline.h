// The black-and-white working picture that the preview shows and the save writes.
#pragma once

#include "binarize/Tones.h"
#include "image/CImage.h"
#include "image/GrayPlane.h"

#include <optional>
#include <variant>

constexpr int kWorkImageSize = 256;
constexpr int kDefaultThreshold = 127;

// How the gray picture becomes black and white: one cut at a fixed level
// (the default), at a level chosen from the picture (Otsu's), a threshold
// of each pixel's own (relative to the paper, or Sauvola's), or error
// diffusion around a fixed or chosen level. One value, so that the choices
// exclude each other by construction.
struct FixedThreshold {
    // From a plain level, so that a tone may be written as one (Tone t = 100).
    constexpr FixedThreshold(int nLevel = kDefaultThreshold) : level(nLevel) {}
    int level;
};
struct AutoThreshold {};
struct DitherTone {
    DitherMethod kernel = DitherMethod::FloydSteinberg;
    std::optional<int> level;  // empty: Otsu's level of the picture
};
using Tone = std::variant<FixedThreshold, AutoThreshold, PaperParams, SauvolaParams, DitherTone>;

// The cases of a tone for std::visit, one callable for each kind by its own
// type: a kind left without a case does not compile, so a new tone is
// handled wherever tones are told apart. No generic case (an auto
// parameter) among them, which would take a new kind in silence.
template <class... Cases>
struct ToneCases : Cases... {
    using Cases::operator()...;
};

// The tone's fixed level where it has one (the slider's number), else -1.
int FixedLevelOf(const Tone& tone);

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
// Where rectangle rc of a square picture of side nSize lies after the
// quarter turn of BinarizeWorkImage.
RECT TurnedRect(const RECT& rc, int nSize);

// The gray level that the pipeline gives a pixel of blue, green and red.
BYTE GrayLevelOf(const BYTE* pBgr);

// The converter's steps on a gray plane (CStreamPlacer places into one), a
// third of the working picture's memory, with the same pixels as the steps
// above: the median and the turn as asked (-1 as above).
short FilterGrayPlane(CGrayPlane* pGray, BOOL bMedian, BOOL bRotate);
// Gray, median and turn as asked, then the tone over the placed picture
// (rcPlaced, before the turn): the margins end white whatever the tone.
// *pLevel is the one level cut at, or -1 for a threshold of each pixel's
// own. -1 as BinarizeWorkImage.
short ToneWorkImage(CImage* pWork, const RECT& rcPlaced, const Tone& tone, BOOL bMedian, BOOL bRotate,
                    int* pLevel = nullptr);
// The same on the converter's gray plane (placed gray, so no gray step), with
// the same pixels ...
short ToneGrayPlane(CGrayPlane* pGray, const RECT& rcPlaced, const Tone& tone, BOOL bMedian, BOOL bRotate,
                    int* pLevel = nullptr);
// ... as both end with the tone alone, over a picture of either kind already
// gray, filtered and turned as bRotate says: the level cut at, as *pLevel.
int ToneGray(const GrayView& gray, const RECT& rcPlaced, const Tone& tone, BOOL bRotate);

// The whole preview: both steps above for a loaded source, or an all-black
// working picture when pSource is null (nothing loaded).
short MakePreviewImage(const CImage* pSource, int nThreshold, BOOL bMedian, BOOL bRotate, CImage* pWork);
