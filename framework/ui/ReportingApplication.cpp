/*
 * Catches any exception that escapes event delivery in `notify`, turns it into text with
 * `describe`, and passes that text to the report callback on the main thread. The event then
 * counts as not handled, and the loop goes on.
 */
#include "ReportingApplication.h"

#include "StringTable.h"

#include <QThread>

#include <cstdio>
#include <new>
#include <utility>

namespace {

constexpr int kNoMemoryText = 20936;
constexpr int kUnknownErrorText = 20937;

}  // namespace

ReportingApplication::ReportingApplication(int& argc, char** argv, Report report)
    : QApplication(argc, argv), report_(std::move(report)) {}

bool ReportingApplication::notify(QObject* receiver, QEvent* event) {
    try {
        return QApplication::notify(receiver, event);
    } catch (...) {
        report(std::current_exception());
    }
    return false;
}

std::string ReportingApplication::describe(const std::exception_ptr& error) {
    try {
        std::rethrow_exception(error);
    } catch (const std::bad_alloc&) {
        return LoadStr(kNoMemoryText);
    } catch (const std::exception& e) {
        return e.what();
    } catch (...) {
        return LoadStr(kUnknownErrorText);
    }
}

void ReportingApplication::report(const std::exception_ptr& error) {
    const std::string what = describe(error);
    // Only the main thread may show a window.
    if (reporting_ || !report_ || QThread::currentThread() != thread()) {
        std::fprintf(stderr, "%s\n", what.c_str());
        return;
    }
    reporting_ = true;
    try {
        // An exception from the callback itself is caught, so `notify` never throws.
        report_(what);
    } catch (...) {
        std::fprintf(stderr, "%s\n", what.c_str());
    }
    reporting_ = false;
}
