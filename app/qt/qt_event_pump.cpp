#include "app/qt/qt_event_pump.h"

#include <QAbstractEventDispatcher>
#include <QCoreApplication>
#include <QSocketNotifier>
#include <QTimer>
#include <memory>

namespace pellomir::app {

void QtEventPump::processPendingEvents() {
    QCoreApplication::processEvents(QEventLoop::AllEvents);
}

void QtEventPump::waitForEvents(std::optional<std::chrono::milliseconds> limit, platform::NativeWaitHandle wake) {
    QAbstractEventDispatcher* dispatcher = QAbstractEventDispatcher::instance();
    if (dispatcher == nullptr) {
        return;
    }
    // Both only need to wake the dispatcher; the events they post are handled by the next pass. Without
    // a limit no timer is set, so nothing but an event or the wake handle ends the sleep.
    std::unique_ptr<QTimer> timer;
    if (limit) {
        timer = std::make_unique<QTimer>();
        timer->setSingleShot(true);
        timer->setTimerType(Qt::PreciseTimer);
        timer->start(*limit);
    }
    std::unique_ptr<QSocketNotifier> notifier;
    if (wake != platform::kNoWaitHandle) {
        notifier = std::make_unique<QSocketNotifier>(static_cast<qintptr>(wake), QSocketNotifier::Read);
    }
    dispatcher->processEvents(QEventLoop::WaitForMoreEvents);
}

}  // namespace pellomir::app
