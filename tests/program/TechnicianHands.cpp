// The technician's hands for process tests of the program file: a library the test preloads
// into the program (LD_PRELOAD), which once the application exists answers every message box
// (Yes, else OK), opens one window from the main window's menu as soon as its command is
// enabled and works its buttons, as the test asks in KELT_TEST_HANDS:
//   throttles   "Throttle": both throttle buttons down
//   charge      "Lifting/lowering": both axle-2 valves chosen, "Charge" pressed and held
//   outputs     "Outputs": every output's button down
//   exit        the exit command, once the diagnosis is connected ("Throttle" can be chosen)
// It then leaves everything as it is; the test ends the program from outside. With
// KELT_TEST_CRASH="<how> <file>" the hands crash the program in its user-interface thread once
// the file exists: segv (a write to a page that may not be touched), overflow (endless
// recursion), abort, or the name of a signal the code raises (bus, fpe, ill, trap, sys).
#include <QAbstractButton>
#include <QAction>
#include <QApplication>
#include <QCoreApplication>
#include <QMessageBox>
#include <QMouseEvent>
#include <QTimer>
#include <QWidget>

#include <csignal>
#include <cstdlib>
#include <cstring>
#include <string>

#include <sys/mman.h>
#include <unistd.h>

namespace {

struct Task {
    const char* name;
    const char* command;  // the menu item's object name
    const char* window;   // the window's object name; none: the exit command instead
};

constexpr Task kTasks[] = {
    {"throttles", "mnuDrosseln", "frmDrosseltest"},
    {"charge", "mnuHebenSenken", "frmHebenSenken"},
    {"outputs", "mnuAusgaengeAnsteuern", "frmAusgaengeAnsteuern"},
    {"exit", "mnuDrosseln", nullptr},
};

struct Crash {
    const char* how;
    int signal;  // raised; 0 for a real fault
};

constexpr Crash kCrashes[] = {
    {"segv", 0}, {"overflow", 0}, {"abort", 0}, {"bus", SIGBUS},
    {"fpe", SIGFPE}, {"ill", SIGILL}, {"trap", SIGTRAP}, {"sys", SIGSYS},
};

int deeper(int depth) {
    volatile char room[4096];
    room[0] = static_cast<char>(depth);
    // Never true, but the compiler cannot know: the recursion stays a real one.
    if (room[0] == 1 && depth < 0) return 0;
    return deeper(depth + 1) + room[0];
}

void crash(const std::string& how) {
    if (how == "segv") {
        // A page that may not be touched: a real fault, which no sanitizer's own check stops
        // first (as one would a write through a null pointer).
        void* page = ::mmap(nullptr, 4096, PROT_NONE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
        *static_cast<volatile int*>(page) = 1;
    } else if (how == "overflow") {
        deeper(0);
    } else if (how == "abort") {
        std::abort();
    }
    for (const Crash& c : kCrashes)
        if (how == c.how && c.signal != 0) std::raise(c.signal);
}

QWidget* visibleWindow(const char* name) {
    for (QWidget* widget : QApplication::topLevelWidgets())
        if (widget->isVisible() && widget->objectName() == QLatin1String(name)) return widget;
    return nullptr;
}

void press(QWidget* widget) {
    const QPointF at(5, 5);
    QMouseEvent event(QEvent::MouseButtonPress, at, widget->mapToGlobal(at), Qt::LeftButton, Qt::LeftButton,
                      Qt::NoModifier);
    QCoreApplication::sendEvent(widget, &event);
}

void click(QWidget* window, const char* name) {
    if (auto* button = window->findChild<QAbstractButton*>(QLatin1String(name))) button->click();
}

class Hands : public QObject {
public:
    Hands(const Task& task, QObject* parent) : QObject(parent), task_(task) {
        connect(&timer_, &QTimer::timeout, this, &Hands::look);
        timer_.start(20);
        if (const char* crash = std::getenv("KELT_TEST_CRASH")) {
            const std::string words = crash;
            const std::size_t blank = words.find(' ');
            if (blank != std::string::npos) {
                crashHow_ = words.substr(0, blank);
                crashWhen_ = words.substr(blank + 1);
            }
        }
    }

private:
    void look() {
        if (!crashHow_.empty() && done_ && ::access(crashWhen_.c_str(), F_OK) == 0) crash(crashHow_);
        for (QWidget* widget : QApplication::topLevelWidgets()) {
            auto* box = qobject_cast<QMessageBox*>(widget);
            if (!box || !box->isVisible()) continue;
            QAbstractButton* answer = box->button(QMessageBox::Yes);
            if (!answer) answer = box->button(QMessageBox::Ok);
            // Later: a box answered from inside this slot would run its loop in here.
            if (answer) QTimer::singleShot(0, answer, &QAbstractButton::click);
            return;
        }
        if (!opened_) {
            QWidget* main = visibleWindow("frmMain");
            QAction* command = main ? main->findChild<QAction*>(QLatin1String(task_.command)) : nullptr;
            if (command && command->isEnabled()) {
                opened_ = true;
                if (!task_.window) command = main->findChild<QAction*>(QStringLiteral("cmd_Exit"));
                if (command) QTimer::singleShot(0, command, &QAction::trigger);
            }
            return;
        }
        if (done_ || !task_.window) return;
        QWidget* window = visibleWindow(task_.window);
        if (!window) return;
        done_ = true;
        if (std::strcmp(task_.name, "throttles") == 0) {
            click(window, "btnHauptdrossel");
            click(window, "btnQuerdrossel");
        } else if (std::strcmp(task_.name, "charge") == 0) {
            click(window, "btn2WSLinks");
            click(window, "btn2WSRechts");
            if (auto* charge = window->findChild<QWidget*>(QStringLiteral("btnHeben"))) press(charge);
        } else {
            for (QAbstractButton* button : window->findChildren<QAbstractButton*>(QStringLiteral("btnAnsteuern")))
                button->click();
        }
    }

    const Task& task_;
    QTimer timer_;
    bool opened_ = false;
    bool done_ = false;
    std::string crashHow_;
    std::string crashWhen_;
};

void startHands() {
    const char* wanted = std::getenv("KELT_TEST_HANDS");
    if (!wanted) return;
    for (const Task& task : kTasks)
        if (std::strcmp(task.name, wanted) == 0) new Hands(task, QCoreApplication::instance());
}

}  // namespace

Q_COREAPP_STARTUP_FUNCTION(startHands)
