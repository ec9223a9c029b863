#include "tests/e2e/e2e_support.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QElapsedTimer>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QProcess>
#include <QPushButton>
#include <QRadioButton>

#include <algorithm>

#include <gtest/gtest.h>

#include "core/texts.h"
#include "platform/dates.h"
#include "platform/host_conventions.h"

namespace pellomir::e2e {

namespace fs = std::filesystem;

std::vector<std::string> filesIn(const fs::path& folder) {
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(folder)) {
        names.push_back(entry.path().filename().string());
    }
    std::sort(names.begin(), names.end());
    return names;
}

quint16 freeLoopbackPort() {
    const int probe = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    ::bind(probe, reinterpret_cast<sockaddr*>(&address), length);
    ::getsockname(probe, reinterpret_cast<sockaddr*>(&address), &length);
    ::close(probe);
    return ntohs(address.sin_port);
}

CommandResult runProgram(const QString& program, const QStringList& arguments, const fs::path& folder) {
    TestProcess process;
    process.setProcessChannelMode(QProcess::MergedChannels);
    process.setStandardInputFile(QProcess::nullDevice());
    if (!folder.empty()) {
        process.setWorkingDirectory(QString::fromStdString(folder.string()));
    }
    process.start(program, arguments);
    CommandResult result;
    if (!process.waitForFinished(180000)) {
        process.endGroup();
        result.output = "did not finish: " + process.readAll().toStdString();
        return result;
    }
    result.exitCode = process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1;
    result.output = process.readAll().toStdString();
    return result;
}

CommandResult runOpenssl(const QStringList& arguments, const fs::path& folder) {
    return runProgram(QStringLiteral("openssl"), arguments, folder);
}

std::string nameConstraintsOf(const fs::path& certificate) {
    return runOpenssl({"x509", "-in", q(certificate), "-noout", "-ext", "nameConstraints"}).output;
}

std::string publicKeyOf(const QStringList& arguments) {
    const CommandResult printed = runOpenssl(arguments);
    EXPECT_EQ(printed.exitCode, 0) << printed.output;
    return printed.output;
}

std::int64_t utcSecondsAt(const platform::Date& date, int hour, int minute, int second, int daysLater) {
    return platform::readingAt({date, hour, minute, second}, 0).utcSeconds + std::int64_t{daysLater} * 86400;
}

CommandResult verifyAt(const fs::path& caFile, const fs::path& certificate, std::int64_t utcSeconds) {
    return runOpenssl({"verify", "-attime", QString::number(utcSeconds), "-CAfile", q(caFile), q(certificate)});
}

MessageBoxAnswerer::MessageBoxAnswerer() {
    QObject::connect(&timer_, &QTimer::timeout, [this] { answer(); });
    timer_.start(20);
}

void MessageBoxAnswerer::answer() {
    auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
    if (box == nullptr || !box->isVisible()) {
        return;
    }
    const std::string text = box->text().toStdString();
    if (text.starts_with(core::texts::kTrustQuestionBefore)) {
        trustQuestions_.push_back({text, static_cast<int>(box->icon()), messages_.size()});
        box->button(trustYes_ ? QMessageBox::Yes : QMessageBox::No)->click();
        return;
    }
    messages_.push_back({text, static_cast<int>(box->icon())});
    if (onMessage) {
        onMessage(messages_.back());
    }
    const bool no = std::any_of(answeredNo_.begin(), answeredNo_.end(),
                                [&text](const std::string& start) { return text.starts_with(start); });
    if (no && box->button(QMessageBox::No) != nullptr) {
        box->button(QMessageBox::No)->click();
        return;
    }
    if (enter_ && box->button(QMessageBox::Yes) != nullptr) {
        QKeyEvent enter(QEvent::KeyPress, Qt::Key_Return, Qt::NoModifier);
        QApplication::sendEvent(box, &enter);
        return;
    }
    QAbstractButton* button = box->button(QMessageBox::Yes);
    if (button == nullptr) {
        button = box->button(QMessageBox::Ok);
    }
    if (button != nullptr) {
        button->click();
    }
}

std::string consoleScriptFor(const std::string& host, const std::string& organization) {
    std::string script;
    // "Enter PEM pass phrase:", "Verifying - Enter PEM pass phrase:", "Enter pass phrase for ca.key:" and
    // for server.key.
    script += std::string("pass phrase => ") + kPassPhrase + "\n";
    script += "Country Name => TW\n";
    script += "State or Province Name => \n";
    script += "Locality Name => \n";
    script += "Organization Name => " + organization + "\n";
    script += "Organizational Unit Name => \n";
    script += "Common Name => " + host + "\n";
    script += "Email Address => \n";
    script += "A challenge password => \n";
    script += "An optional company name => \n";
    script += "Sign the certificate? => y\n";
    script += "commit? => y\n";
    // The console's question after a failed command.
    script += "請按 Enter 鍵 => \n";
    // "Enter Export Password:", "Verifying - Enter Export Password:".
    script += std::string("Export Password => ") + kExportPassword + "\n";
    return script;
}

std::string requestMadeElsewhere(const fs::path& folder, const std::string& host,
                                 const std::vector<std::string>& extensions) {
    QStringList arguments = {"req",
                             "-new",
                             "-newkey",
                             "rsa:2048",
                             "-nodes",
                             "-keyout",
                             q(folder / "pasted.key"),
                             "-subj",
                             QString::fromStdString("/CN=" + host),
                             "-out",
                             q(folder / "pasted.csr")};
    for (const std::string& extension :
         extensions.empty() ? std::vector<std::string>{"subjectAltName=DNS:" + host} : extensions) {
        arguments += {"-addext", QString::fromStdString(extension)};
    }
    const CommandResult made = runOpenssl(arguments);
    EXPECT_EQ(made.exitCode, 0) << made.output;
    return readBytes(folder / "pasted.csr");
}

Job::Job(const std::string& host, bool withOpenssl) : host_(host) {
    const fs::path built = PELLOMIR_TEST_PROGRAM_FOLDER;
    const fs::path folder = programFolder();
    if (withOpenssl) {
        fs::create_symlink(fs::read_symlink(built / "openssl"), folder / "openssl");
    }
    fs::copy_file(built / "openssl.cnf", folder / "openssl.cnf");
    platform::testing::writeText(folder / "ca.db.index", "");
    platform::testing::writeText(folder / "ca.db.serial", "01\n");

    platform::testing::writeText(scratch_.file("console.script"), consoleScriptFor(host));
    // The scripted console, each start of it noted.
    const std::string console = scratch_.file("console");
    platform::testing::writeText(console, "#!/bin/sh\necho >> '" + scratch_.file("consoles") + "'\nexec '" +
                                              PELLOMIR_TEST_SCRIPTED_CONSOLE + "' \"$@\"\n");
    fs::permissions(console, fs::perms(0755));
    setenv("PELLOMIR_TERMINAL", console.c_str(), 1);
    setenv("PELLOMIR_CONSOLE_SCRIPT", scratch_.file("console.script").c_str(), 1);
    setenv("PELLOMIR_CONSOLE_LOG", scratch_.file("console.log").c_str(), 1);

    services_ = std::make_unique<platform::posix::PosixServices>(folder.string(), PELLOMIR_TEST_COMMAND_WRAPPER);
    window_ = std::make_unique<app::frmMain>(services_->services, platform::HostConventions::posix(), folder.string(),
                                             "https://quillmar.example/");
    window_->Form_Load();
    window_->show();
}

Job::~Job() {
    window_.reset();
    unsetenv("PELLOMIR_CONSOLE_SCRIPT");
    unsetenv("PELLOMIR_CONSOLE_LOG");
}

void Job::fill(const std::string& keyLength, bool clientAndServer, bool autoRequest, const std::string& request) {
    app::frmMain& w = *window_;
    w.cmb_MaxLen->setEditText(QString::fromStdString(keyLength));
    w.txt_URL->setText(QString::fromStdString(host_));
    w.txt_SavePath->setText(QString::fromStdString(saveFolder_.path()));
    w.opt_Type[clientAndServer ? 1 : 0]->click();
    w.chk_AutoReq->setChecked(autoRequest);
    w.txt_SrvReq->setPlainText(QString::fromStdString(request));
}

void Job::answerConsoleWith(const std::string& script) {
    platform::testing::writeText(scratch_.file("console.script"), script);
}

int Job::runSigningScript() {
    const fs::path script = programFolder() / "UserSign.sh";
    // Started from another folder: the script finds its own.
    return runProgram(QStringLiteral(PELLOMIR_TEST_SCRIPTED_CONSOLE),
                      {QStringLiteral("/bin/sh"), QStringLiteral("-c"), QString::fromStdString(script.string())},
                      fs::path(scratch_.path()))
        .exitCode;
}

std::string Job::consoleLog() const {
    return readBytes(scratch_.file("console.log"));
}

int Job::consolesOpened() const {
    const std::string starts = readBytes(scratch_.file("consoles"));
    return static_cast<int>(std::count(starts.begin(), starts.end(), '\n'));
}

TlsServer::TlsServer(const fs::path& outputFolder) : port_(freeLoopbackPort()) {
    process_.setProcessChannelMode(QProcess::MergedChannels);
    process_.start(QStringLiteral("openssl"),
                   {"s_server", "-accept", QStringLiteral("127.0.0.1:%1").arg(port_), "-cert",
                    q(outputFolder / "server.cer"), "-key", q(outputFolder / "server.key"), "-pass",
                    QStringLiteral("pass:") + QString::fromLatin1(kPassPhrase), "-naccept", "1", "-www"});
}

TlsServer::~TlsServer() = default;

LoopbackServer::LoopbackServer(const fs::path& certificate, const fs::path& key, const QString& keyPass,
                               const fs::path& clientCa, const QStringList& extraArguments)
    : port_(freeLoopbackPort()) {
    QStringList arguments = {"s_server", "-accept",      QStringLiteral("127.0.0.1:%1").arg(port_),
                             "-cert",    q(certificate), "-key",
                             q(key),     "-www"};
    if (!keyPass.isEmpty()) {
        arguments << "-pass" << keyPass;
    }
    if (!clientCa.empty()) {
        arguments << "-Verify"
                  << "1"
                  << "-CAfile" << q(clientCa);
    }
    arguments << extraArguments;
    process_.setProcessChannelMode(QProcess::MergedChannels);
    process_.start(QStringLiteral("openssl"), arguments);
    while (!output_.contains("ACCEPT") && process_.state() != QProcess::NotRunning &&
           process_.waitForReadyRead(60000)) {
        output_ += process_.readAll();
    }
}

std::string LoopbackServer::output() {
    output_ += process_.readAll();
    return output_.toStdString();
}

std::string LoopbackServer::waitForOutput(const QList<QByteArray>& texts, int milliseconds) {
    const auto printed = [&] {
        return std::any_of(texts.begin(), texts.end(),
                           [this](const QByteArray& text) { return output_.contains(text); });
    };
    QElapsedTimer waited;
    waited.start();
    while (!printed() && waited.elapsed() < milliseconds &&
           process_.waitForReadyRead(static_cast<int>(milliseconds - waited.elapsed()))) {
        output_ += process_.readAll();
    }
    return output();
}

std::string chromiumPage(const fs::path& home, const fs::path& scratch, const std::string& host, quint16 port,
                         const QStringList& extraArguments) {
    const QString h = QString::fromStdString(host);
    QStringList arguments = {"--headless",
                             "--disable-gpu",
                             "--no-first-run",
                             "--disable-background-networking",
                             "--disable-component-update",
                             "--disable-sync",
                             "--user-data-dir=" + q(scratch / ("chromium-" + std::to_string(port)))};
    if (::geteuid() == 0) {
        arguments << "--no-sandbox";
    }
    if (host.find_first_not_of("0123456789.") != std::string::npos && host.find(':') == std::string::npos) {
        arguments << "--host-resolver-rules=MAP " + h + " 127.0.0.1";
    }
    arguments << extraArguments << "--dump-dom" << QStringLiteral("https://%1:%2/").arg(h).arg(port);
    TestProcess chromium;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert("HOME", q(home));
    chromium.setProcessEnvironment(environment);
    chromium.setProcessChannelMode(QProcess::MergedChannels);
    chromium.setStandardInputFile(QProcess::nullDevice());
    chromium.start("chromium", arguments);
    chromium.waitForFinished(120000);
    return chromium.readAll().toStdString();
}

bool isServersPage(const std::string& page) {
    // s_server's page names itself; a certificate error shows Chromium's own page instead.
    return contains(page, "s_server") && !contains(page, "ERR_CERT");
}

void signByHand(const fs::path& caFolder, const fs::path& folder, const std::string& name,
                const std::string& alternativeName) {
    const QString host = QString::fromStdString(name);
    ASSERT_EQ(runOpenssl({"req", "-new", "-newkey", "rsa:2048", "-nodes", "-keyout", q(folder / "hand.key"), "-subj",
                          "/CN=" + host, "-out", q(folder / "hand.csr")})
                  .exitCode,
              0);
    platform::testing::writeText(folder / "hand.ext",
                                 "subjectAltName = " + (alternativeName.empty() ? "DNS:" + name : alternativeName) +
                                     "\nbasicConstraints = CA:false\nextendedKeyUsage = serverAuth\n"
                                     "keyUsage = digitalSignature, keyEncipherment\n");
    const CommandResult signedByHand = runOpenssl(
        {"x509", "-req", "-in", q(folder / "hand.csr"), "-CA", q(caFolder / "client.crt"), "-CAkey",
         q(caFolder / "client.key"), "-passin", QStringLiteral("pass:") + QString::fromLatin1(kPassPhrase),
         "-set_serial", "4242", "-days", "30", "-extfile", q(folder / "hand.ext"), "-out", q(folder / "hand.crt")});
    ASSERT_EQ(signedByHand.exitCode, 0) << signedByHand.output;
}

void makeSignAndExport(Job& job) {
    job.window().cmd_Create->click();
    ASSERT_TRUE(contains(job.answers().lastText(), std::string(core::texts::kSigningPromptFirstInTerminal)))
        << job.answers().lastText() << job.consoleLog();
    ASSERT_EQ(job.runSigningScript(), 0) << job.consoleLog();
    job.window().cmd_Sign->click();
    ASSERT_EQ(job.answers().lastText(), core::texts::kCompleted) << job.consoleLog();
}

void runWholeJob(Job& job) {
    job.fill("2048", true, true);
    makeSignAndExport(job);
}

}  // namespace pellomir::e2e
