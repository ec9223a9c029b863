// The colour of the window's blue texts against the background they stand on: pure blue where it
// reads well, as on the light window of the design; on a dark scheme a colour that reads as well.
#pragma once

namespace pellomir::core {

struct Rgb {
    int red = 0;
    int green = 0;
    int blue = 0;
    friend bool operator==(const Rgb&, const Rgb&) = default;
};

inline constexpr Rgb kPureBlue{0, 0, 255};

// The least contrast for text, as accessibility guidelines count it (WCAG 2: 4.5 to 1).
inline constexpr double kLeastTextContrast = 4.5;

// The WCAG relative luminance, 0 (black) to 1 (white).
double relativeLuminance(Rgb colour);
// The WCAG contrast ratio of two colours, 1 to 21.
double contrastRatio(Rgb first, Rgb second);

// Pure blue where it has the least contrast against `background`; else the scheme's own link colour
// where that has it; else the lightest blue needed, pure blue mixed with white.
Rgb readableBlue(Rgb background, Rgb link);

}  // namespace pellomir::core
