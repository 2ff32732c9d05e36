#pragma once
// The program's QApplication. An exception that an event handler lets out (memory that ran out,
// a library that throws) is reported where the event was delivered, and the event loop goes on:
// left to unwind through Qt, which is not written for it, it would end the program in the middle
// of whatever the technician was doing.
//
//   ReportingApplication application(argc, argv, [](const std::string& what) { MsgBox(...); });

#include <QApplication>

#include <exception>
#include <functional>
#include <string>

class ReportingApplication : public QApplication {
public:
    // Called in the main thread with the text of each exception, once; an exception while a
    // report is still open is written to the error output instead, so that one that comes back
    // with every event cannot pile up reports.
    using Report = std::function<void(const std::string& what)>;
    ReportingApplication(int& argc, char** argv, Report report);

    bool notify(QObject* receiver, QEvent* event) override;

    // What the technician is told about the exception: its own text, "not enough memory" (20936)
    // for a failed allocation, "unknown error" (20937) for anything that is no std::exception.
    static std::string describe(const std::exception_ptr& error);

private:
    void report(const std::exception_ptr& error);

    Report report_;
    bool reporting_ = false;
};
