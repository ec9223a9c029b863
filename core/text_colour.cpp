#include "core/text_colour.h"

#include <algorithm>
#include <cmath>

namespace pellomir::core {
namespace {

double linear(int channel) {
    const double c = std::clamp(channel, 0, 255) / 255.0;
    return c <= 0.04045 ? c / 12.92 : std::pow((c + 0.055) / 1.055, 2.4);
}

// `part` of the way from pure blue to white, in steps of 1/255.
Rgb blueTowardsWhite(int part) {
    return {part, part, 255};
}

}  // namespace

double relativeLuminance(Rgb colour) {
    return 0.2126 * linear(colour.red) + 0.7152 * linear(colour.green) + 0.0722 * linear(colour.blue);
}

double contrastRatio(Rgb first, Rgb second) {
    const double a = relativeLuminance(first);
    const double b = relativeLuminance(second);
    return (std::max(a, b) + 0.05) / (std::min(a, b) + 0.05);
}

Rgb readableBlue(Rgb background, Rgb link) {
    if (contrastRatio(kPureBlue, background) >= kLeastTextContrast) {
        return kPureBlue;
    }
    if (contrastRatio(link, background) >= kLeastTextContrast) {
        return link;
    }
    // On a dark background a lighter blue reads better; the lightest, white, reads best of all.
    for (int part = 0; part <= 255; ++part) {
        if (contrastRatio(blueTowardsWhite(part), background) >= kLeastTextContrast) {
            return blueTowardsWhite(part);
        }
    }
    return {255, 255, 255};
}

}  // namespace pellomir::core
