// The date entry over a standard QLineEdit: every change goes through core::MaskedDate, whether typed,
// pasted, deleted or set by the program.
#pragma once

class QLineEdit;

namespace pellomir::app {

// Makes `entry` the masked date entry, showing "____/__/__"; the rules live as long as the entry.
void makeDateBox(QLineEdit* entry);

}  // namespace pellomir::app
