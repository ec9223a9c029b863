// What an end-to-end job needs: a program folder of its own laid as the build lays it, the console
// that types for the user, the message boxes answered as the user would, and the real openssl.
#pragma once

#include <QProcess>
#include <QString>
#include <QStringList>
#include <QTimer>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "app/qt/frm_main.h"
#include "platform/dates.h"
#include "platform/posix/posix_services.h"
#include "tests/support/system_test_support.h"
#include "tests/support/test_process.h"

namespace pellomir::e2e {

inline constexpr const char* kPassPhrase = "correct horse battery";
// The password of server.pfx, as typed at pkcs12's "Enter Export Password:".
inline constexpr const char* kExportPassword = "export pfx 2026";

using platform::testing::TempFolder;
using testing::TestProcess;

inline std::string readBytes(const std::filesystem::path& file) {
    return platform::testing::readText(file);
}
inline QString q(const std::filesystem::path& path) {
    return QString::fromStdString(path.string());
}
inline bool contains(const std::string& text, const std::string& part) {
    return text.find(part) != std::string::npos;
}
// `text` without its carriage returns: openssl prints PEM with LF line ends.
inline std::string withoutCarriageReturns(std::string text) {
    std::erase(text, '\r');
    return text;
}
// The names in a folder, sorted.
std::vector<std::string> filesIn(const std::filesystem::path& folder);
// A free port on the loopback address, for a TLS server.
quint16 freeLoopbackPort();

struct CommandResult {
    int exitCode = -1;
    std::string output;  // standard output and error together
};
// Runs a program (no shell) in `folder`, feeding it nothing on standard input.
CommandResult runProgram(const QString& program, const QStringList& arguments,
                         const std::filesystem::path& folder = {});
CommandResult runOpenssl(const QStringList& arguments, const std::filesystem::path& folder = {});
// What openssl prints of a certificate's name constraints.
std::string nameConstraintsOf(const std::filesystem::path& certificate);
// The public key that `openssl` with these arguments prints (pkey -pubout, x509 -pubkey); a test failure
// when it fails.
std::string publicKeyOf(const QStringList& arguments);
// Seconds since 1970 of a time of day at Greenwich, `daysLater` days after `date`.
std::int64_t utcSecondsAt(const platform::Date& date, int hour, int minute, int second, int daysLater = 0);
// openssl verify of `certificate` under the CA certificate `caFile` as at that moment.
CommandResult verifyAt(const std::filesystem::path& caFile, const std::filesystem::path& certificate,
                       std::int64_t utcSeconds);

// Answers every message box the window shows, recording its text and icon. Yes to questions, unless
// told to press Enter there, which chooses the box's default button. The question whether to trust a
// job's CA is answered No unless told otherwise, so that a test never touches the stores of the user
// who runs it; it is recorded apart, with the number of messages before it.
class MessageBoxAnswerer {
public:
    struct Message {
        std::string text;
        int icon = 0;  // QMessageBox::Icon
        std::size_t messagesBefore = 0;
    };
    MessageBoxAnswerer();
    void pressEnterAtQuestions(bool enter) { enter_ = enter; }
    const std::vector<Message>& messages() const { return messages_; }
    const std::vector<Message>& trustQuestions() const { return trustQuestions_; }
    void answerTrustQuestionWithYes(bool yes) { trustYes_ = yes; }
    // Questions that start with `text` are answered No from now on.
    void answerNoTo(std::string text) { answeredNo_.push_back(std::move(text)); }
    std::string lastText() const { return messages_.empty() ? std::string() : messages_.back().text; }
    // Runs when a box is seen, before it is answered.
    std::function<void(const Message&)> onMessage;

private:
    void answer();
    bool enter_ = false;
    QTimer timer_;
    std::vector<Message> messages_;
    std::vector<Message> trustQuestions_;
    bool trustYes_ = false;
    std::vector<std::string> answeredNo_;
};

// The console script that answers OpenSSL for a job on `host`: the pass phrase, the subject with
// `organization` and `host` as its common name, yes to both signing questions, and the export
// password of server.pfx.
std::string consoleScriptFor(const std::string& host, const std::string& organization = "Pellomir Test");
// A request made outside the program, with its key in `folder`/pasted.key, as a user would paste it:
// for `host`, with the extensions given as openssl's -addext takes them, or else with `host` as its
// subjectAltName.
std::string requestMadeElsewhere(const std::filesystem::path& folder, const std::string& host,
                                 const std::vector<std::string>& extensions = {});

// A program folder laid out as the build lays it (openssl, openssl.cnf, a new CA database), with the
// scripted console as the terminal, and the real window over the real POSIX services.
class Job {
public:
    explicit Job(const std::string& host, bool withOpenssl = true);
    ~Job();

    std::filesystem::path programFolder() const { return programFolder_.path(); }
    std::filesystem::path outputFolder() const { return std::filesystem::path(saveFolder_.path()) / host_; }
    app::frmMain& window() { return *window_; }
    const MessageBoxAnswerer& answers() const { return answerer_; }
    MessageBoxAnswerer& answers() { return answerer_; }

    // The entries as a user fills them.
    void fill(const std::string& keyLength, bool clientAndServer, bool autoRequest, const std::string& request = {});
    // The console answers from now on.
    void answerConsoleWith(const std::string& script);
    // The signing script run in the console as a user would; its exit status.
    int runSigningScript();
    // What the console saw, for failure messages.
    std::string consoleLog() const;
    // How many consoles the job's commands opened.
    int consolesOpened() const;

private:
    std::string host_;
    TempFolder programFolder_;
    TempFolder saveFolder_;
    TempFolder scratch_;
    std::unique_ptr<platform::posix::PosixServices> services_;
    std::unique_ptr<app::frmMain> window_;
    MessageBoxAnswerer answerer_;
};

// openssl s_server on the loopback address with an output folder's server.cer and server.key, with the
// system's own settings, serving its status page to one client; ended when it goes.
class TlsServer {
public:
    explicit TlsServer(const std::filesystem::path& outputFolder);
    ~TlsServer();
    quint16 port() const { return port_; }
    bool running() const { return process_.state() != QProcess::NotRunning; }
    // What it printed so far, for failure messages.
    std::string output() { return process_.readAll().toStdString(); }

private:
    quint16 port_;
    TestProcess process_;
};

// openssl s_server on 127.0.0.1 alone, listening once it is constructed, for as long as it lives; with
// `clientCa`, it asks for a client certificate under that CA and refuses a client without one.
class LoopbackServer {
public:
    // `extraArguments` go to s_server after the others ("-state" to see each handshake's steps).
    LoopbackServer(const std::filesystem::path& certificate, const std::filesystem::path& key, const QString& keyPass,
                   const std::filesystem::path& clientCa = {}, const QStringList& extraArguments = {});
    bool listening() const { return output_.contains("ACCEPT"); }
    quint16 port() const { return port_; }
    // What it printed so far.
    std::string output();
    // Waits until it has printed one of `texts`, for at most `milliseconds`; what it printed.
    std::string waitForOutput(const QList<QByteArray>& texts, int milliseconds);

private:
    quint16 port_;
    TestProcess process_;
    QByteArray output_;
};

// Headless Chromium's page at https://`host`:`port`/, the host resolved to the loopback address, with
// `home` as its home folder (whose NSS database it reads) and a profile of its own in `scratch`;
// `extraArguments` go before the address.
std::string chromiumPage(const std::filesystem::path& home, const std::filesystem::path& scratch,
                         const std::string& host, quint16 port, const QStringList& extraArguments = {});
// Whether Chromium's page is s_server's status page, and no certificate error.
bool isServersPage(const std::string& page);

// A server certificate for `name` (or with `alternativeName` as its subjectAltName) signed by hand with
// the CA files client.crt and client.key of `caFolder`, as whoever holds client.key could; its key
// (without a pass phrase) and certificate are hand.key and hand.crt in `folder`.
void signByHand(const std::filesystem::path& caFolder, const std::filesystem::path& folder, const std::string& name,
                const std::string& alternativeName = {});

// Generation, the signing script and the signing completion, each to its expected message, with the
// entries as they stand. A fatal test failure when one of them did not get there.
void makeSignAndExport(Job& job);

// The same with a generated request and a 2048-bit key filled in first.
void runWholeJob(Job& job);

}  // namespace pellomir::e2e
