#pragma once

// A PulseAudio server of the test's own: a private runtime folder, a null sink to play into
// and a sine source to record from, so that recordings have real sound and a known length.
// Starting it points this process at it (PULSE_SERVER), so it must start before Qt
// Multimedia first looks at the audio devices. The sine source can be taken away while a
// test runs (a microphone unplugged). Stopped with the object.

#include <QDir>
#include <QElapsedTimer>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>

namespace kestalunid::testing {

class PulseServer {
public:
    ~PulseServer() { stop(); }

    bool start()
    {
        const QString binary = QStandardPaths::findExecutable(QStringLiteral("pulseaudio"));
        if (binary.isEmpty() || !m_dir.isValid())
            return false;
        const QString runtime = m_dir.path();
        m_socket = runtime + QStringLiteral("/native");
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert(QStringLiteral("XDG_RUNTIME_DIR"), runtime);
        environment.insert(QStringLiteral("PULSE_RUNTIME_PATH"), runtime);
        environment.insert(QStringLiteral("PULSE_STATE_PATH"), runtime + QStringLiteral("/state"));
        environment.insert(QStringLiteral("HOME"), runtime);
        environment.remove(QStringLiteral("PULSE_SERVER"));
        // Off the session bus: a server takes a bus name there, and tests that run side by side
        // in one session would refuse each other's.
        environment.remove(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"));
        m_process.setProcessEnvironment(environment);
        m_process.setProcessChannelMode(QProcess::MergedChannels);
        m_process.start(binary, {QStringLiteral("-n"), QStringLiteral("--daemonize=no"), QStringLiteral("--exit-idle-time=-1"),
                                 QStringLiteral("--disallow-exit"), QStringLiteral("--use-pid-file=no"),
                                 QStringLiteral("--system=no"), QStringLiteral("--log-target=stderr"),
                                 QStringLiteral("-L"), QStringLiteral("module-native-protocol-unix auth-anonymous=1 socket=") + m_socket,
                                 QStringLiteral("-L"), QStringLiteral("module-null-sink sink_name=test_speaker"),
                                 QStringLiteral("-L"), QStringLiteral("module-sine-source source_name=test_microphone frequency=440")});
        if (!m_process.waitForStarted(5000))
            return false;
        QElapsedTimer clock;
        clock.start();
        while (clock.elapsed() < 10000) {
            if (m_process.state() != QProcess::Running)
                return false;
            if (control({QStringLiteral("set-default-source"), QStringLiteral("test_microphone")})
                && control({QStringLiteral("set-default-sink"), QStringLiteral("test_speaker")})) {
                qputenv("PULSE_SERVER", QByteArray("unix:") + m_socket.toLocal8Bit());
                return true;
            }
            QTest::qWait(100);
        }
        return false;
    }

    void stop()
    {
        if (m_process.state() == QProcess::NotRunning)
            return;
        m_process.terminate();
        if (!m_process.waitForFinished(5000)) {
            m_process.kill();
            m_process.waitForFinished(2000);
        }
    }

    // Takes the sine source away, as when a microphone is unplugged.
    bool unplugMicrophone()
    {
        return control({QStringLiteral("unload-module"), QStringLiteral("module-sine-source")});
    }

    // One pactl command against this server; true when it succeeded.
    bool control(const QStringList &arguments)
    {
        QProcess pactl;
        pactl.start(QStringLiteral("pactl"), QStringList{QStringLiteral("--server=unix:") + m_socket} + arguments);
        return pactl.waitForFinished(5000) && pactl.exitStatus() == QProcess::NormalExit && pactl.exitCode() == 0;
    }

    QString log() { return QString::fromLocal8Bit(m_process.readAll()); }

private:
    QTemporaryDir m_dir{QDir::tempPath() + QStringLiteral("/kestalunid-pulse-XXXXXX")};
    QString m_socket;
    QProcess m_process;
};

} // namespace kestalunid::testing
