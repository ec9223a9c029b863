#include "core/window_layout.h"

#include <cmath>

namespace pellomir::core {

int pixelsOf(double twips, int dpi) {
    return static_cast<int>(std::lround(twips * dpi / kTwipsPerInch));
}

double twipsOf(int pixels, int dpi) {
    return static_cast<double>(pixels) * kTwipsPerInch / dpi;
}

const ControlLayout& layoutOf(Control control) {
    for (const ControlLayout& row : kControls) {
        if (row.control == control) {
            return row;
        }
    }
    // Every Control has its row; a new Control without one is a programming error caught by the tests.
    return kControls.front();
}

const ControlLayout* layoutNamed(std::string_view name) {
    for (const ControlLayout& row : kControls) {
        if (row.name == name) {
            return &row;
        }
    }
    return nullptr;
}

}  // namespace pellomir::core
