// The black-and-white working picture that the preview shows and the save
// writes, made on a gray plane by both programs (CStreamPlacer places into
// one). WholePicture.h holds the same steps on a whole 24-bit picture.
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
// Said for clang 14, which deduces no aggregate's arguments (the fuzzers' build).
template <class... Cases>
ToneCases(Cases...) -> ToneCases<Cases...>;

// The tone's fixed level where it has one (the slider's number), else -1.
int FixedLevelOf(const Tone& tone);

// Where rectangle rc of a square picture of side nSize lies after the
// quarter turn of the pipeline.
RECT TurnedRect(const RECT& rc, int nSize);

// The gray level that the pipeline gives a pixel of blue, green and red.
BYTE GrayLevelOf(const BYTE* pBgr);

// The placed gray plane, a third of a 24-bit working picture's memory: the
// 3 × 3 median when bMedian, then a quarter turn counter-clockwise when
// bRotate (the plane must be square to be turned). -1 when the plane is
// empty or a temporary copy cannot be made; no pass touches an empty plane.
short FilterGrayPlane(CGrayPlane* pGray, BOOL bMedian, BOOL bRotate);
// The median and the turn as asked, then the tone over the placed picture
// (rcPlaced, before the turn): the margins end white whatever the tone.
// *pLevel is the one level cut at, or -1 for a threshold of each pixel's
// own. -1 as FilterGrayPlane.
short ToneGrayPlane(CGrayPlane* pGray, const RECT& rcPlaced, const Tone& tone, BOOL bMedian, BOOL bRotate,
                    int* pLevel = nullptr);
// Black and white swapped, margins too (for displays that light a 1).
void InvertGray(const GrayView& picture);
// The tone alone, over a picture of either kind already gray, filtered and
// turned as bRotate says: the level cut at, as *pLevel above.
int ToneGray(const GrayView& gray, const RECT& rcPlaced, const Tone& tone, BOOL bRotate);
