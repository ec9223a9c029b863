#include "core/masked_date.h"

#include <algorithm>
#include <optional>

namespace pellomir::core {
namespace {

constexpr char kPrompt = '_';

// The digit a typed character stands for, ASCII or full-width.
std::optional<char> digitOf(char32_t typed) {
    if (typed >= U'0' && typed <= U'9') {
        return static_cast<char>(typed);
    }
    if (typed >= U'\uFF10' && typed <= U'\uFF19') {
        return static_cast<char>(U'0' + (typed - U'\uFF10'));
    }
    return std::nullopt;
}

bool isSeparator(char32_t typed) {
    switch (typed) {
        case U'/':
        case U'-':
        case U'.':
        case U'\uFF0F':  // ／
        case U'\uFF0D':  // －
        case U'\uFF0E':  // ．
            return true;
        default:
            return false;
    }
}

// The fields' places: the year, the month and the day.
struct Field {
    std::size_t begin;
    std::size_t end;
};
constexpr Field kFields[] = {{0, 4}, {5, 7}, {8, 10}};

}  // namespace

void MaskedDate::select(std::size_t begin, std::size_t end) {
    const std::size_t newBegin = std::min(begin, kPlaces);
    const std::size_t newEnd = std::clamp(end, newBegin, kPlaces);
    // The window hands over its selection before every edit: only a moved caret starts a new run of digits.
    if (newBegin != begin_ || newEnd != end_) {
        typedInField_ = 0;
    }
    begin_ = newBegin;
    end_ = newEnd;
}

bool MaskedDate::clearSelection() {
    if (begin_ == end_) {
        return false;
    }
    for (std::size_t place = begin_; place < end_; ++place) {
        if (!isSeparatorPlace(place)) {
            text_[place] = kPrompt;
        }
    }
    end_ = begin_;
    return true;
}

bool MaskedDate::type(char32_t typed) {
    if (isSeparator(typed)) {
        // A separator over a selection would have to decide which field it ends; it ends none.
        return begin_ == end_ && closeField();
    }
    const auto digit = digitOf(typed);
    if (!digit) {
        return false;
    }
    std::size_t place = begin_;
    while (place < kPlaces && isSeparatorPlace(place)) {
        ++place;
    }
    if (place == kPlaces) {
        return false;
    }
    clearSelection();
    text_[place] = *digit;
    const bool fieldStart = std::any_of(std::begin(kFields), std::end(kFields),
                                        [place](const Field& field) { return field.begin == place; });
    typedInField_ = fieldStart ? 1 : typedInField_ + 1;
    ++place;
    // The caret steps over a separator, so the next digit goes into the next field.
    while (place < kPlaces && isSeparatorPlace(place)) {
        ++place;
    }
    begin_ = end_ = place;
    return true;
}

bool MaskedDate::closeField() {
    const std::size_t caret = begin_;
    if (caret == 0) {
        return false;
    }
    // The field that holds the place before the caret is the one being typed.
    const Field* field = std::find_if(std::begin(kFields), std::end(kFields),
                                      [caret](const Field& f) { return caret > f.begin && caret <= f.end + 1; });
    if (field == std::end(kFields)) {
        return false;
    }
    const std::string_view places = std::string_view(text_).substr(field->begin, field->end - field->begin);
    // Only the month and the day are two places long; the year stays as typed. The one digit is the one
    // just typed at the field's start, or, where the caret was put there, the field's only digit.
    const bool oneTyped = typedInField_ == 1 && caret == field->begin + 1;
    const bool oneHeld = typedInField_ == 0 && std::count(places.begin(), places.end(), kPrompt) == 1;
    if (places.size() == 2 && (oneTyped || oneHeld)) {
        const char digit = places[0] == kPrompt ? places[1] : places[0];
        text_[field->begin] = '0';
        text_[field->begin + 1] = digit;
    }
    begin_ = end_ = std::min(field->end + 1, kPlaces);
    typedInField_ = 0;
    return true;
}

void MaskedDate::backspace() {
    typedInField_ = 0;
    if (clearSelection()) {
        return;
    }
    std::size_t place = begin_;
    while (place > 0) {
        --place;
        if (!isSeparatorPlace(place)) {
            text_[place] = kPrompt;
            break;
        }
    }
    begin_ = end_ = place;
}

void MaskedDate::erase() {
    typedInField_ = 0;
    if (clearSelection()) {
        return;
    }
    if (begin_ < kPlaces && !isSeparatorPlace(begin_)) {
        text_[begin_] = kPrompt;
    }
}

void MaskedDate::paste(std::u32string_view pasted) {
    bool taken = false;
    for (char32_t c : pasted) {
        if (digitOf(c) || isSeparator(c)) {
            taken = type(c) || taken;
        }
    }
    if (taken) {
        closeField();
    }
}

void MaskedDate::setText(std::string_view text) {
    text_ = std::string(kEmptyMaskedDate);
    begin_ = end_ = 0;
    for (char c : text) {
        type(static_cast<char32_t>(static_cast<unsigned char>(c)));
    }
    begin_ = end_ = 0;
    typedInField_ = 0;
}

}  // namespace pellomir::core
