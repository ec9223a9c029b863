// One table of edits on the date box, held against core::MaskedDate, the Qt window and the Win32
// window alike: every row must leave the same text and caret in all three.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace pellomir::testing {

struct DateBoxStep {
    enum class Kind {
        select,     // the selection from `from` to `to` (the caret alone where they are equal)
        type,       // `text` typed, one character after the other
        paste,      // `text` on the clipboard, pasted
        backspace,  // BackSpace pressed `times` times
        erase,      // Delete pressed
        leave,      // the focus moves on to the next control
    };
    Kind kind;
    std::string_view text{};  // UTF-8
    std::size_t from = 0;
    std::size_t to = 0;
    int times = 1;
};

struct DateBoxRow {
    const char* what;
    std::string_view start;  // the text the program sets first; the caret is then at 0
    std::vector<DateBoxStep> steps;
    std::string_view shown;
    std::size_t caret;
};

const std::vector<DateBoxRow>& dateBoxRows();

// The code points of a UTF-8 text.
std::u32string codePointsOf(std::string_view utf8);

}  // namespace pellomir::testing
