#include "app/qt/qt_event_pump.h"

#include <QAbstractEventDispatcher>
#include <QCoreApplication>
#include <QSocketNotifier>
#include <QTimer>

namespace pellomir::app {

void QtEventPump::processPendingEvents() {
    QCoreApplication::processEvents(QEventLoop::AllEvents);
}

void QtEventPump::waitForEvents(std::chrono::milliseconds bound, platform::NativeWaitHandle wake) {
    QAbstractEventDispatcher* dispatcher = QAbstractEventDispatcher::instance();
    if (dispatcher == nullptr) {
        return;
    }
    // Both only need to wake the dispatcher; the events they post are handled by the next pass.
    QTimer timer;
    timer.setSingleShot(true);
    timer.start(bound);
    std::unique_ptr<QSocketNotifier> notifier;
    if (wake != platform::kNoWaitHandle) {
        notifier = std::make_unique<QSocketNotifier>(static_cast<qintptr>(wake), QSocketNotifier::Read);
    }
    dispatcher->processEvents(QEventLoop::WaitForMoreEvents);
}

}  // namespace pellomir::app
