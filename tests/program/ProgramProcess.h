#pragma once
// The program file started as a process of its own, in a folder of the test's, against the
// simulated interface through the test build of the USB library, with a library of the test's
// preloaded into it.

#include "TempDir.h"

#include <QProcess>
#include <QProcessEnvironment>
#include <QString>

#include <gtest/gtest.h>

#include <filesystem>

// Settings in `home` that name the simulated generation-1 interface.
inline void writeProgramSettings(const std::filesystem::path& home) {
    const std::filesystem::path ini =
        home / "share" / "NORVA Diagnostic Software" / "Tarvik" / "V1.32 (GB)" / "Tarvik.INI";
    std::filesystem::create_directories(ini.parent_path());
    TempDir::writeFile(ini, "[SelectPort]\r\nInterfacePort=Diagnostic Interface #1\r\n");
}

// The program's folders in `home`, no session bus, Qt's `platform`, the simulated interface with
// the ECU `ecu` (KELT_SIM_ECU), and `preload` loaded first.
inline QProcessEnvironment programEnvironment(const std::filesystem::path& home, const QString& platform,
                                              const QString& ecu, const QString& preload) {
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    const QString folder = QString::fromStdString(home.string());
    environment.insert(QStringLiteral("HOME"), folder);
    environment.insert(QStringLiteral("XDG_DATA_HOME"), folder + QStringLiteral("/share"));
    environment.insert(QStringLiteral("XDG_CONFIG_HOME"), folder + QStringLiteral("/config"));
    environment.insert(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"), QStringLiteral("unix:path=") + folder +
                                                                      QStringLiteral("/no-bus"));
    environment.insert(QStringLiteral("QT_QPA_PLATFORM"), platform);
    environment.insert(QStringLiteral("KELT_SIM_USB"), QStringLiteral("1"));
    environment.insert(QStringLiteral("KELT_SIM_ECU"), ecu);
    environment.insert(QStringLiteral("LD_LIBRARY_PATH"),
                       QString::fromStdString(std::filesystem::path(KELT_SIM_USB_LIBRARY).parent_path().string()));
    environment.insert(QStringLiteral("LD_PRELOAD"), preload);
    // In the sanitizer build the preloaded library comes before the sanitizer's runtime.
    QString sanitizer = environment.value(QStringLiteral("ASAN_OPTIONS"));
    if (!sanitizer.isEmpty()) sanitizer += QLatin1Char(':');
    environment.insert(QStringLiteral("ASAN_OPTIONS"), sanitizer + QStringLiteral("verify_asan_link_order=0"));
    return environment;
}

// Starts the program file in `program`, its output on the test's.
inline ::testing::AssertionResult startProgram(QProcess& program) {
    program.setProcessChannelMode(QProcess::ForwardedOutputChannel);
    program.start(QStringLiteral(KELT_PROGRAM_FILE), {});
    if (program.waitForStarted(10000)) return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << program.errorString().toStdString();
}

// Ends a program the test left running.
inline void killIfRunning(QProcess& program) {
    if (program.state() == QProcess::NotRunning) return;
    program.kill();
    program.waitForFinished(10000);
}
