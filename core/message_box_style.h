// Message box styles as the Windows codes add them up (icon plus buttons), and the codes of the buttons
// a box returns. The Win32 window passes the style on as it is; other windows read it from here.
#pragma once

#include <span>

namespace pellomir::core {

enum class MessageIcon { none, critical, question, warning, information };

// Each button's value is the code a box returns when it is chosen.
enum class MessageButton : int { ok = 1, cancel = 2, abort = 3, retry = 4, ignore = 5, yes = 6, no = 7 };

MessageIcon iconOfStyle(int style);
// The buttons of a style, in the order the box shows them.
std::span<const MessageButton> buttonsOfStyle(int style);
// The button that Enter chooses when the box opens: the first unless the style names another
// (256 the second, 512 the third, 768 the fourth); one the box does not have counts as the first.
MessageButton defaultButtonOfStyle(int style);
// What a box answers when it is closed without a button, or never shown: its cancelling button.
int codeOfDismissal(int style);

}  // namespace pellomir::core
