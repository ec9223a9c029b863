#include "core/text_colour.h"

#include <gtest/gtest.h>

namespace pellomir::core {
namespace {

TEST(TextColour, ContrastIsCountedAsTheGuidelinesCountIt) {
    EXPECT_NEAR(contrastRatio({255, 255, 255}, {0, 0, 0}), 21.0, 1e-9);
    EXPECT_NEAR(contrastRatio(kPureBlue, {255, 255, 255}), 8.59, 0.01);
    EXPECT_NEAR(contrastRatio({255, 255, 255}, kPureBlue), contrastRatio(kPureBlue, {255, 255, 255}), 1e-12);
    // The dark schemes' bases on which pure blue could hardly be read.
    EXPECT_NEAR(contrastRatio(kPureBlue, {0x3d, 0x3d, 0x3d}), 1.3, 0.05);
    EXPECT_NEAR(contrastRatio(kPureBlue, {0x22, 0x20, 0x20}), 1.9, 0.05);
}

TEST(TextColour, PureBlueStaysOnLightBackgrounds) {
    const Rgb link{0x2a, 0x82, 0xda};
    for (const Rgb background :
         {Rgb{255, 255, 255}, Rgb{0xef, 0xef, 0xef}, Rgb{0xf0, 0xf0, 0xf0}, Rgb{0xc0, 0xc0, 0xc0}}) {
        EXPECT_EQ(readableBlue(background, link), kPureBlue);
    }
}

TEST(TextColour, ADarkBackgroundGetsTheLinkColourWhereItReadsElseALighterBlue) {
    // A link colour that reads well on its base is the scheme's own choice.
    const Rgb lightLink{0x8a, 0xb4, 0xf8};
    EXPECT_EQ(readableBlue({0x20, 0x21, 0x24}, lightLink), lightLink);
    struct Case {
        Rgb background;
        Rgb link;
    };
    const Case cases[] = {
        {{0x3d, 0x3d, 0x3d}, {0x2a, 0x82, 0xda}},  // a dark Fusion base, its link too dark on it
        {{0x22, 0x20, 0x20}, {0x2a, 0x82, 0xda}},
        {{0, 0, 0}, {0, 0, 255}},         // high contrast black, its link pure blue
        {{0, 0, 0x80}, {0, 0, 255}},      // dark navy
        {{0x60, 0x60, 0x60}, {0, 0, 0}},  // a mid grey, where only near white reads
    };
    for (const Case& c : cases) {
        const Rgb chosen = readableBlue(c.background, c.link);
        EXPECT_GE(contrastRatio(chosen, c.background), kLeastTextContrast)
            << chosen.red << "," << chosen.green << "," << chosen.blue;
        EXPECT_NE(chosen, c.link);
        // Still a blue: its blue channel is full.
        EXPECT_EQ(chosen.blue, 255);
    }
}

}  // namespace
}  // namespace pellomir::core
