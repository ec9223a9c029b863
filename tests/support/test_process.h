// A process a test starts, which ends with the test: it leads a process group of its own, which is
// ended whole when the object goes (a `timeout`, a shell or a browser's own processes below it
// included), and the system ends it when the test program itself dies first, killed at ctest's time
// limit for example. POSIX only.
#pragma once

#include <signal.h>
#include <sys/prctl.h>
#include <unistd.h>

#include <QProcess>

namespace pellomir::testing {

class TestProcess : public QProcess {
public:
    TestProcess() {
        const pid_t test = ::getpid();
        setChildProcessModifier([test] {
            ::setpgid(0, 0);
            ::prctl(PR_SET_PDEATHSIG, SIGKILL);
            // The test died before the line above: nobody would end this one.
            if (::getppid() != test) {
                ::_exit(127);
            }
        });
        connect(this, &QProcess::started, this, [this] { group_ = static_cast<pid_t>(processId()); });
    }
    TestProcess(const TestProcess&) = delete;
    TestProcess& operator=(const TestProcess&) = delete;
    ~TestProcess() override { endGroup(); }

    // Ends the process and whatever is left of its group, and waits for the process.
    void endGroup() {
        if (state() != QProcess::NotRunning) {
            group_ = static_cast<pid_t>(processId());
        }
        if (group_ > 0) {
            ::kill(-group_, SIGKILL);
        }
        if (state() != QProcess::NotRunning) {
            waitForFinished(-1);
        }
    }

private:
    pid_t group_ = 0;
};

}  // namespace pellomir::testing
