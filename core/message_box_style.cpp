#include "core/message_box_style.h"

#include <algorithm>
#include <array>

namespace pellomir::core {
namespace {

using enum MessageButton;

constexpr std::array kOk{ok};
constexpr std::array kOkCancel{ok, cancel};
constexpr std::array kAbortRetryIgnore{abort, retry, ignore};
constexpr std::array kYesNoCancel{yes, no, cancel};
constexpr std::array kYesNo{yes, no};
constexpr std::array kRetryCancel{retry, cancel};

}  // namespace

MessageIcon iconOfStyle(int style) {
    switch (style & 0x70) {
        case 16:
            return MessageIcon::critical;
        case 32:
            return MessageIcon::question;
        case 48:
            return MessageIcon::warning;
        case 64:
            return MessageIcon::information;
        default:
            return MessageIcon::none;
    }
}

std::span<const MessageButton> buttonsOfStyle(int style) {
    switch (style & 0x0F) {
        case 1:
            return kOkCancel;
        case 2:
            return kAbortRetryIgnore;
        case 3:
            return kYesNoCancel;
        case 4:
            return kYesNo;
        case 5:
            return kRetryCancel;
        default:
            return kOk;
    }
}

MessageButton defaultButtonOfStyle(int style) {
    const std::span<const MessageButton> buttons = buttonsOfStyle(style);
    const auto position = static_cast<std::size_t>((style >> 8) & 0x3);
    return position < buttons.size() ? buttons[position] : buttons.front();
}

int codeOfDismissal(int style) {
    const std::span<const MessageButton> buttons = buttonsOfStyle(style);
    for (MessageButton dismissing : {cancel, no, ok}) {
        if (std::ranges::find(buttons, dismissing) != buttons.end()) {
            return static_cast<int>(dismissing);
        }
    }
    return static_cast<int>(cancel);
}

}  // namespace pellomir::core
