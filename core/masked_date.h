// The date entry's editing rules, for a window whose toolkit has no masked entry: ten places, a digit
// in each "#" of "####/##/##", the two "/" fixed, "_" where nothing is entered.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace pellomir::core {

inline constexpr std::string_view kEmptyMaskedDate = "____/__/__";

class MaskedDate {
public:
    static constexpr std::size_t kPlaces = kEmptyMaskedDate.size();

    // All ten places, prompts and separators included.
    const std::string& text() const { return text_; }
    // The caret, and the selection that typing replaces (empty when begin == end).
    std::size_t selectionBegin() const { return begin_; }
    std::size_t selectionEnd() const { return end_; }
    void select(std::size_t begin, std::size_t end);

    // A typed character. A digit (full-width digits are the digits they are) fills the next place from
    // the caret. A separator ("/", "-" or ".", also full-width) closes the field being typed, as
    // closeField() does. Anything else is refused. False when nothing was taken.
    bool type(char32_t typed);
    // Backspace empties the place before the caret (or the selection) and moves there.
    void backspace();
    // Delete empties the place at the caret (or the selection).
    void erase();
    // Pasted text: its digits and separators, typed one after the other; the end of the text closes
    // the field it ends in.
    void paste(std::u32string_view pasted);
    // Ends the field the caret is in, as leaving the box does: a month or day of one digit gets a
    // leading 0, and the caret goes to the start of the next field. A caret at a field's start ends the
    // field before it. False when there is no field to end (the caret at the very start).
    bool closeField();
    // The text as a program sets it: emptied, then filled place by place with the characters given.
    void setText(std::string_view text);

private:
    static bool isSeparatorPlace(std::size_t place) { return kEmptyMaskedDate[place] == '/'; }
    // Empties the selected places; the caret goes to the selection's start. False when nothing was selected.
    bool clearSelection();

    std::string text_{kEmptyMaskedDate};
    std::size_t begin_ = 0;
    std::size_t end_ = 0;
    // The digits typed one after the other into the field at the caret, since the caret came there:
    // a field ended after one of them gets the leading 0, whatever the field held before.
    std::size_t typedInField_ = 0;
};

}  // namespace pellomir::core
