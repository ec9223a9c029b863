#include "core/masked_date.h"

#include <algorithm>

namespace pellomir::core {
namespace {

constexpr char kPrompt = '_';

}  // namespace

void MaskedDate::select(std::size_t begin, std::size_t end) {
    begin_ = std::min(begin, kPlaces);
    end_ = std::clamp(end, begin_, kPlaces);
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
    if (typed == U'/') {
        if (begin_ == end_ && begin_ < kPlaces && isSeparatorPlace(begin_)) {
            end_ = ++begin_;
            return true;
        }
        return false;
    }
    if (typed < U'0' || typed > U'9') {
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
    text_[place] = static_cast<char>(typed);
    ++place;
    // The caret steps over a separator, so the next digit goes into the next field.
    while (place < kPlaces && isSeparatorPlace(place)) {
        ++place;
    }
    begin_ = end_ = place;
    return true;
}

void MaskedDate::backspace() {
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
    if (clearSelection()) {
        return;
    }
    if (begin_ < kPlaces && !isSeparatorPlace(begin_)) {
        text_[begin_] = kPrompt;
    }
}

void MaskedDate::paste(std::u32string_view pasted) {
    for (char32_t c : pasted) {
        if (c >= U'0' && c <= U'9') {
            type(c);
        }
    }
}

void MaskedDate::setText(std::string_view text) {
    text_ = std::string(kEmptyMaskedDate);
    begin_ = end_ = 0;
    for (char c : text) {
        type(static_cast<char32_t>(static_cast<unsigned char>(c)));
    }
    begin_ = end_ = 0;
}

}  // namespace pellomir::core
