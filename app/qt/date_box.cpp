#include "app/qt/date_box.h"

#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QContextMenuEvent>
#include <QFocusEvent>
#include <QGuiApplication>
#include <QInputMethodEvent>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMenu>
#include <QPointer>
#include <string>

#include "core/masked_date.h"

namespace pellomir::app {
namespace {

std::u32string codePointsOf(const QString& text) {
    std::u32string points;
    for (char32_t point : text.toUcs4()) {
        points.push_back(point);
    }
    return points;
}

// Watches the entry's keys, input method, clipboard commands and focus; the line edit itself only moves
// the caret and the selection.
class DateBoxRules : public QObject {
public:
    explicit DateBoxRules(QLineEdit* entry) : QObject(entry), entry_(entry) {
        entry_->setMaxLength(static_cast<int>(core::MaskedDate::kPlaces));
        // A dropped text would bypass the places.
        entry_->setAcceptDrops(false);
        entry_->installEventFilter(this);
        // A text set by the program, or by an edit of the line edit's own that no rule here knows, is
        // taken as the program's: emptied and filled place by place.
        connect(entry_, &QLineEdit::textChanged, this, [this](const QString& text) {
            if (!showing_) {
                date_.setText(text.toStdString());
                show();
            }
        });
        show();
    }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (watched != entry_) {
            return false;
        }
        switch (event->type()) {
            case QEvent::KeyPress:
                return keyPressed(*static_cast<QKeyEvent*>(event));
            case QEvent::InputMethod: {
                // Only what the input method commits counts; a composition is not shown in the places.
                const QString committed = static_cast<QInputMethodEvent*>(event)->commitString();
                if (!committed.isEmpty()) {
                    typeText(committed);
                }
                return true;
            }
            case QEvent::FocusOut:
                // A context menu of the entry is part of editing it.
                if (static_cast<QFocusEvent*>(event)->reason() != Qt::PopupFocusReason) {
                    takeSelection();
                    if (date_.closeField()) {
                        show();
                    }
                }
                return false;
            case QEvent::ContextMenu:
                showMenu(*static_cast<QContextMenuEvent*>(event));
                return true;
            default:
                return false;
        }
    }

private:
    bool keyPressed(const QKeyEvent& key) {
        if (key.matches(QKeySequence::Paste)) {
            paste();
        } else if (key.matches(QKeySequence::Cut)) {
            cut();
        } else if (key.matches(QKeySequence::Undo) || key.matches(QKeySequence::Redo) ||
                   key.matches(QKeySequence::DeleteEndOfLine) || key.matches(QKeySequence::DeleteCompleteLine)) {
            // An undo would bring back a text that bypassed the places; the places are never cut short.
        } else if (key.key() == Qt::Key_Backspace || key.matches(QKeySequence::DeleteStartOfWord)) {
            takeSelection();
            date_.backspace();
            show();
        } else if (key.key() == Qt::Key_Delete || key.matches(QKeySequence::DeleteEndOfWord)) {
            takeSelection();
            date_.erase();
            show();
        } else if (!key.text().isEmpty() && key.text().front().isPrint() &&
                   !(key.modifiers() & (Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier))) {
            typeText(key.text());
        } else {
            return false;  // the caret, the selection, copying, Tab and Enter are the line edit's own
        }
        return true;
    }

    void typeText(const QString& text) {
        takeSelection();
        bool taken = false;
        for (char32_t c : codePointsOf(text)) {
            taken = date_.type(c) || taken;
        }
        if (!taken) {
            QApplication::beep();
        }
        show();
    }

    void paste() {
        takeSelection();
        date_.paste(codePointsOf(QGuiApplication::clipboard()->text()));
        show();
    }

    void cut() {
        if (entry_->hasSelectedText()) {
            QGuiApplication::clipboard()->setText(entry_->selectedText());
        }
        takeSelection();
        date_.erase();
        show();
    }

    // The line edit's own menu, its commands that change the text replaced by the rules' own. Its
    // entries are found by their (translated) captions, which the line edit makes with these very texts.
    void showMenu(const QContextMenuEvent& event) {
        QPointer<QMenu> menu = entry_->createStandardContextMenu();
        for (QAction* action : menu->actions()) {
            const QString caption = action->text();
            void (DateBoxRules::*command)() = nullptr;
            if (caption.startsWith(QLineEdit::tr("&Undo")) || caption.startsWith(QLineEdit::tr("&Redo"))) {
                action->setEnabled(false);
            } else if (caption.startsWith(QLineEdit::tr("Cu&t"))) {
                command = &DateBoxRules::cut;
            } else if (caption.startsWith(QLineEdit::tr("&Paste"))) {
                command = &DateBoxRules::paste;
            } else if (caption.startsWith(QLineEdit::tr("Delete"))) {
                command = &DateBoxRules::eraseSelection;
            }
            if (command != nullptr) {
                auto* replacement = new QAction(action->icon(), caption, menu);
                replacement->setEnabled(action->isEnabled());
                connect(replacement, &QAction::triggered, this, command);
                menu->insertAction(action, replacement);
                menu->removeAction(action);
            }
        }
        menu->exec(event.globalPos());
        delete menu.data();
    }

    void eraseSelection() {
        takeSelection();
        date_.erase();
        show();
    }

    // The entry's selection, taken into the model before an edit.
    void takeSelection() {
        if (entry_->hasSelectedText()) {
            const int begin = entry_->selectionStart();
            date_.select(static_cast<std::size_t>(begin), static_cast<std::size_t>(begin + entry_->selectionLength()));
        } else {
            const auto caret = static_cast<std::size_t>(entry_->cursorPosition());
            date_.select(caret, caret);
        }
    }

    // The places as the model holds them, with the caret where the model has it.
    void show() {
        showing_ = true;
        const QString text = QString::fromStdString(date_.text());
        if (entry_->text() != text) {
            entry_->setText(text);
        }
        const auto begin = static_cast<int>(date_.selectionBegin());
        const auto end = static_cast<int>(date_.selectionEnd());
        if (begin == end) {
            entry_->setCursorPosition(begin);
        } else {
            entry_->setSelection(begin, end - begin);
        }
        showing_ = false;
    }

    QLineEdit* entry_;
    core::MaskedDate date_;
    bool showing_ = false;
};

}  // namespace

void makeDateBox(QLineEdit* entry) {
    new DateBoxRules(entry);
}

}  // namespace pellomir::app
