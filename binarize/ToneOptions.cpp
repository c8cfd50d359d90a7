/*
 * Turns the text of the threshold and dither options into one Tone. SetThreshold and SetDither
 * each check and store their own choice, in either order, and Result then combines the two or
 * reports that they exclude each other. The parsers are strict: the whole text has to match, and a
 * refused option leaves the earlier choice in place.
 */
#include "binarize/ToneOptions.h"

#include <charconv>
#include <cstring>
#include <string>
#include <string_view>

namespace {

bool ParseInt(std::string_view text, int lo, int hi, int* pValue)
{
    int value = 0;
    const auto [ptr, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
    // from_chars stops at the first character it can't use, so "12x" is caught by the end pointer,
    // and a number too large for int by the error code. *pValue is untouched on failure.
    if (ec != std::errc() || ptr != text.data() + text.size() || text.empty() || value < lo || value > hi)
        return false;
    *pValue = value;
    return true;
}

// A number from 0 to 1 with up to three decimals, in thousandths ("0.2": 200).
bool ParseThousandths(std::string_view text, int* pValue)
{
    const size_t dot = text.find('.');
    const std::string_view whole = text.substr(0, dot);
    const std::string_view fraction = dot == std::string_view::npos ? std::string_view() : text.substr(dot + 1);
    // ".5" is accepted, but "", ".", "1." and "0.1234" are not.
    if ((whole.empty() && fraction.empty()) || fraction.size() > 3 ||
        (dot != std::string_view::npos && fraction.empty()))
        return false;
    int value = 0;
    for (const char c : whole) {
        // Testing value before it grows keeps it at 19 or less however many digits follow, so it
        // can't overflow; leading zeros are harmless.
        if (c < '0' || c > '9' || value > 1)
            return false;
        value = value * 10 + (c - '0');
    }
    value *= 1000;
    int place = 100;
    for (const char c : fraction) {
        if (c < '0' || c > '9')
            return false;
        // For "0.25" this adds 2 * 100 and then 5 * 10, giving 250.
        value += (c - '0') * place;
        place /= 10;
    }
    // Refuses what the digit checks let through, such as "1.001" (1001) or "19" (19000).
    if (value > 1000)
        return false;
    *pValue = value;
    return true;
}

// An odd window side from 3 to 255.
bool ParseWindow(std::string_view text, int* pWindow)
{
    // An even number is already in *pWindow when it is refused, so callers must drop the
    // parameters on false, as SetThreshold does.
    return ParseInt(text, 3, 255, pWindow) && *pWindow % 2 == 1;
}

// "paper" or "paper:WINDOW".
bool ParsePaper(std::string_view text, PaperParams* pParams)
{
    // The caller must have checked the prefix, as remove_prefix does no check of its own. A bare
    // word keeps the default window.
    text.remove_prefix(std::string_view("paper").size());
    if (text.empty())
        return true;
    return text[0] == ':' && ParseWindow(text.substr(1), &pParams->window);
}

// "sauvola", "sauvola:WINDOW" or "sauvola:WINDOW,K".
bool ParseSauvola(std::string_view rest, SauvolaParams* pParams)
{
    rest.remove_prefix(std::string_view("sauvola").size());
    if (rest.empty())
        return true;
    if (rest[0] != ':')
        return false;
    rest.remove_prefix(1);
    const size_t comma = rest.find(',');
    if (!ParseWindow(rest.substr(0, comma), &pParams->window))
        return false;
    // Without a comma k keeps its default. "sauvola:25,0.2" gives window 25 and 200 thousandths,
    // while "sauvola:25," fails on the empty number.
    return comma == std::string_view::npos || ParseThousandths(rest.substr(comma + 1), &pParams->kThousandths);
}

}  // namespace

// The text must not be null. Each branch parses into a local and stores it only on success. The
// prefix alone picks the branch, so "papers" is reported as a bad paper option, not as a bad
// number.
ToneError CToneOptions::SetThreshold(const char* text)
{
    const std::string_view value(text);
    if (value == "auto") {
        m_threshold = AutoThreshold{};
    } else if (value.starts_with("paper")) {
        PaperParams paper;
        if (!ParsePaper(value, &paper))
            return ToneError::Paper;
        m_threshold = paper;
    } else if (value.starts_with("sauvola")) {
        SauvolaParams sauvola;
        if (!ParseSauvola(value, &sauvola))
            return ToneError::Sauvola;
        m_threshold = sauvola;
    } else {
        FixedThreshold fixed;
        if (!ParseInt(value, 0, 255, &fixed.level))
            return ToneError::Threshold;
        m_threshold = fixed;
    }
    return ToneError::None;
}

ToneError CToneOptions::SetDither(const char* text, bool bOrdered)
{
    // A null text selects Floyd-Steinberg. "bayer" is an error unless bOrdered permits it.
    if (!text || std::strcmp(text, "floyd-steinberg") == 0)
        m_dither = DitherMethod::FloydSteinberg;
    else if (std::strcmp(text, "atkinson") == 0)
        m_dither = DitherMethod::Atkinson;
    else if (bOrdered && std::strcmp(text, "bayer") == 0)
        m_dither = DitherMethod::Bayer;
    else
        return ToneError::Dither;
    return ToneError::None;
}

ToneError CToneOptions::Result(Tone* pTone) const
{
    if (m_dither == DitherMethod::None) {
        *pTone = m_threshold;
        return ToneError::None;
    }
    // A fixed threshold becomes the level to diffuse around, so 100 with Atkinson gives
    // DitherTone{Atkinson, 100}. "auto" leaves the level empty, and ToneGray then takes Otsu's.
    // The two local thresholds return an error without writing *pTone.
    const auto around = [&](std::optional<int> level) {
        *pTone = DitherTone{m_dither, level};
        return ToneError::None;
    };
    // -t never sets a dither; were one there, its level would hold.
    return std::visit(ToneCases{[&](const FixedThreshold& fixed) { return around(fixed.level); },
                                [&](const AutoThreshold&) { return around(std::nullopt); },
                                [](const PaperParams&) { return ToneError::DitherWithPaper; },
                                [](const SauvolaParams&) { return ToneError::DitherWithSauvola; },
                                [&](const DitherTone& dither) { return around(dither.level); }},
                      m_threshold);
}

const char* LocalThresholdWord(const Tone& tone)
{
    // std::visit needs the same return type from each case, hence the spelled-out const char*: a
    // bare nullptr would have a type of its own.
    return std::visit(ToneCases{[](const FixedThreshold&) -> const char* { return nullptr; },
                                [](const AutoThreshold&) -> const char* { return nullptr; },
                                [](const PaperParams&) -> const char* { return "paper"; },
                                [](const SauvolaParams&) -> const char* { return "sauvola"; },
                                [](const DitherTone&) -> const char* { return nullptr; }},
                      tone);
}
