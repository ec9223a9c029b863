// The window under a real window manager (openbox) on a real X server: once framed, its outer
// rectangle is where the start-up step puts it, 5730 x 5325 twips centred on the screen.
#include <xcb/xcb.h>

#include <QApplication>
#include <QElapsedTimer>
#include <QGuiApplication>
#include <QProcess>
#include <QScreen>
#include <QTest>
#include <QWidget>
#include <cstdlib>
#include <memory>

#include "app/qt/frm_main.h"
#include "core/window_handlers.h"
#include "tests/support/fake_services.h"
#include "tests/support/test_process.h"

namespace pellomir::app {
namespace {

xcb_connection_t* connection() {
    return qGuiApp->nativeInterface<QNativeInterface::QX11Application>()->connection();
}

xcb_window_t rootWindow() {
    return xcb_setup_roots_iterator(xcb_get_setup(connection())).data->root;
}

// Whether a window manager has announced itself on the root window.
bool windowManagerRuns() {
    xcb_connection_t* c = connection();
    const char name[] = "_NET_SUPPORTING_WM_CHECK";
    std::unique_ptr<xcb_intern_atom_reply_t, decltype(&std::free)> atom(
        xcb_intern_atom_reply(c, xcb_intern_atom(c, 1, sizeof name - 1, name), nullptr), &std::free);
    if (!atom || atom->atom == XCB_ATOM_NONE) {
        return false;
    }
    std::unique_ptr<xcb_get_property_reply_t, decltype(&std::free)> property(
        xcb_get_property_reply(c, xcb_get_property(c, 0, rootWindow(), atom->atom, XCB_ATOM_WINDOW, 0, 1), nullptr),
        &std::free);
    return property && xcb_get_property_value_length(property.get()) > 0;
}

// The window manager's frame around `window`: the ancestor that is a child of the root window, in
// root coordinates, its border included. Nothing while the window is not framed.
std::optional<QRect> frameOf(xcb_window_t window) {
    xcb_connection_t* c = connection();
    xcb_window_t current = window;
    for (;;) {
        std::unique_ptr<xcb_query_tree_reply_t, decltype(&std::free)> tree(
            xcb_query_tree_reply(c, xcb_query_tree(c, current), nullptr), &std::free);
        if (!tree) {
            return std::nullopt;
        }
        if (tree->parent == tree->root) {
            break;
        }
        current = tree->parent;
    }
    if (current == window) {
        return std::nullopt;
    }
    std::unique_ptr<xcb_get_geometry_reply_t, decltype(&std::free)> geometry(
        xcb_get_geometry_reply(c, xcb_get_geometry(c, current), nullptr), &std::free);
    if (!geometry) {
        return std::nullopt;
    }
    const int border = geometry->border_width;
    return QRect(geometry->x, geometry->y, geometry->width + 2 * border, geometry->height + 2 * border);
}

bool withinOnePixel(const QRect& a, const QRect& b) {
    return std::abs(a.left() - b.left()) <= 1 && std::abs(a.top() - b.top()) <= 1 &&
           std::abs(a.width() - b.width()) <= 1 && std::abs(a.height() - b.height()) <= 1;
}

QString describe(const std::optional<QRect>& rect) {
    if (!rect) {
        return QStringLiteral("not framed");
    }
    return QStringLiteral("%1,%2 %3x%4").arg(rect->x()).arg(rect->y()).arg(rect->width()).arg(rect->height());
}

}  // namespace

class FramedWindowTest : public QObject {
    Q_OBJECT

private:
    testing::TestProcess windowManager_;

private slots:
    void initTestCase() {
        QVERIFY2(QGuiApplication::platformName() == QLatin1String("xcb"), "needs a real X server");
        QVERIFY2(!windowManagerRuns(), "another window manager runs on this display");
        windowManager_.setProcessChannelMode(QProcess::ForwardedChannels);
        windowManager_.start(QStringLiteral("openbox"), {QStringLiteral("--sm-disable")});
        QVERIFY2(windowManager_.waitForStarted(), "openbox cannot be started");
        QTRY_VERIFY_WITH_TIMEOUT(windowManagerRuns(), 20000);
        // openbox announces itself before it has finished starting, and a window mapped in between is
        // never managed: it is ready once it frames a window, which is mapped again until it does.
        QWidget probe;
        probe.resize(100, 100);
        bool framed = false;
        for (int attempt = 0; attempt < 15 && !framed; ++attempt) {
            probe.show();
            framed =
                QTest::qWaitFor([&] { return frameOf(static_cast<xcb_window_t>(probe.winId())).has_value(); }, 2000);
            probe.hide();
        }
        QVERIFY2(framed, "openbox frames no window");
    }

    void cleanupTestCase() {
        windowManager_.terminate();
        windowManager_.waitForFinished();
    }

    void framedWindowLandsWhereTheStartUpRulePutsIt() {
        testing::FakeWorld world{platform::HostConventions::posix()};
        frmMain window(world.services, platform::HostConventions::posix(), "/opt/pellomir", "https://maker.test/");
        window.Form_Load();
        window.show();

        const QRect screen = window.screen()->geometry();
        const QRect expected(
            pixelsOf(static_cast<double>(core::centredEdge(twipsOf(screen.width()), core::kWindowWidthTwips))),
            pixelsOf(static_cast<double>(core::centredEdge(twipsOf(screen.height()), core::kWindowHeightTwips))),
            pixelsOf(core::kWindowWidthTwips), pixelsOf(core::kWindowHeightTwips));

        // The frame settles within a few passes; it must then stay where it is.
        std::optional<QRect> framed;
        QElapsedTimer waited;
        waited.start();
        while (waited.elapsed() < 20000) {
            QTest::qWait(50);
            framed = frameOf(static_cast<xcb_window_t>(window.winId()));
            if (framed && withinOnePixel(*framed, expected)) {
                break;
            }
        }
        QTest::qWait(500);
        framed = frameOf(static_cast<xcb_window_t>(window.winId()));
        QVERIFY2(framed && withinOnePixel(*framed, expected),
                 qPrintable(QStringLiteral("frame %1, expected %2").arg(describe(framed), describe(expected))));
        // The frame is the window manager's, not the designed one: the client area took the difference.
        QVERIFY(window.frameGeometry() != window.geometry());
    }
};

}  // namespace pellomir::app

QTEST_MAIN(pellomir::app::FramedWindowTest)
#include "framed_window_test.moc"
