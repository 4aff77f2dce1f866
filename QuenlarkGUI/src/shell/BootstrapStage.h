#pragma once
// The start-up stage of a main window: reports the log file (its figures
// read on a thread of their own, which the stage joins when it goes), checks the
// engine connection and then reveals the window's content. The check has a
// time limit, so a hung engine tool ends not-connected with the content
// shown; the check itself still finishes in the background and updates the
// client. Main thread only.

#include <QObject>
#include <QPointer>
#include <qqmlintegration.h>

#include <chrono>
#include <thread>

namespace Quenlark {

class FileLogWriter;

class QuenlarkClient;

class BootstrapStage : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("Made by the main window's view model")
    Q_PROPERTY(bool isLoading READ isLoading NOTIFY isLoadingChanged)

public:
    static constexpr std::chrono::milliseconds defaultLimit{10'000};

    // `log` is the process's log file, whose state the stage reports first.
    explicit BootstrapStage(FileLogWriter &log, QObject *parent = nullptr);
    ~BootstrapStage() override;

    bool isLoading() const { return m_isLoading; }
    // Starts the stage once; later calls do nothing.
    void start(QuenlarkClient *client, std::chrono::milliseconds limit = defaultLimit);

signals:
    void isLoadingChanged();
    // After the content has been switched in.
    void ready();

private:
    void finish(bool timedOut);

    QPointer<QObject> m_client; // a QuenlarkClient
    FileLogWriter &m_log;
    bool m_started = false;
    bool m_isLoading = true;
    std::jthread m_logReport;
};

} // namespace Quenlark
