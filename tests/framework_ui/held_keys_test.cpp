// A key held while a window opens answers nothing in it, in every kind of modal window the
// program shows: the toolkit's message box behind MsgBox and the program's own dialogs. Popups
// and a lost application focus leave the keys alone.
#include "BasisDialog.h"
#include "HeldKeys.h"
#include "MessageBox.h"
#include "QtMessageBoxService.h"
#include "UiTestSupport.h"

#include <QApplication>
#include <QKeyEvent>
#include <QMenu>
#include <QPushButton>

#include <gtest/gtest.h>

#include <functional>
#include <string>

namespace {

void sendKey(QWidget* target, QEvent::Type type, int key, bool autoRepeat = false) {
    QKeyEvent event(type, key, Qt::NoModifier, key == Qt::Key_Return ? QStringLiteral("\r") : QString(), autoRepeat);
    QCoreApplication::sendEvent(target, &event);
}

// The key's repeats (one the platform did not mark) and its release, sent where they would go.
void repeatThenRelease(QWidget* target, int key) {
    sendKey(target, QEvent::KeyPress, key);
    sendKey(target, QEvent::KeyRelease, key, true);
    sendKey(target, QEvent::KeyPress, key, true);
    sendKey(target, QEvent::KeyRelease, key);
}

class HeldKeysTest : public ::testing::Test {
public:
    void SetUp() override {
        ASSERT_NE(HeldKeys::install(), nullptr);
        previous_ = installMessageBoxService(&service_);
        opener.show();
    }
    void TearDown() override { installMessageBoxService(previous_); }

    // Return pressed on the button that opens the window, and held.
    void pressReturnOnOpener() { sendKey(&opener, QEvent::KeyPress, Qt::Key_Return); }

    QtMessageBoxService service_;
    MessageBoxService* previous_ = nullptr;
    QPushButton opener{QStringLiteral("Open")};
};

struct ModalCase {
    std::string name;
    // Opens the window modally with Return held; the answer, 1 when its default button answered.
    std::function<int(const std::function<void(QWidget*)>& whileOpen)> open;
};

void PrintTo(const ModalCase& c, std::ostream* os) { *os << c.name; }

class HeldIntoAModalWindow : public HeldKeysTest, public ::testing::WithParamInterface<ModalCase> {};

TEST_P(HeldIntoAModalWindow, AnswersOnlyToANewPress) {
    bool stayedOpen = false;
    pressReturnOnOpener();
    const int answer = GetParam().open([&](QWidget* modal) {
        QWidget* target = modal->focusWidget() ? modal->focusWidget() : modal;
        repeatThenRelease(target, Qt::Key_Return);
        QCoreApplication::processEvents();
        stayedOpen = modal->isVisible();
        // Pressed anew: the default button answers.
        sendKey(target, QEvent::KeyPress, Qt::Key_Return);
        sendKey(target, QEvent::KeyRelease, Qt::Key_Return);
    });
    EXPECT_TRUE(stayedOpen) << "the held key answered the window";
    EXPECT_EQ(answer, 1) << "the new press did not answer it";
}

INSTANTIATE_TEST_SUITE_P(
    Windows, HeldIntoAModalWindow,
    ::testing::Values(ModalCase{"MessageBox",
                                [](const std::function<void(QWidget*)>& whileOpen) {
                                    ModalScript script(whileOpen);
                                    return MsgBox("Do you really want to exit?", "Tarvik",
                                                  MB_OKCANCEL | MB_ICONQUESTION) == IDOK
                                               ? 1
                                               : 0;
                                }},
                      ModalCase{"ProgramDialog",
                                [](const std::function<void(QWidget*)>& whileOpen) {
                                    TNBasisDialog dialog;
                                    dialog.btn2->setDefault(true);
                                    dialog.closeWith(dialog.btn2, 1);
                                    dialog.closeWith(dialog.btn1, 2);
                                    ModalScript script(whileOpen);
                                    return dialog.exec();
                                }}),
    [](const auto& info) { return info.param.name; });

// A menu or a completer that pops up while typing is no window that waits for an answer: the
// key that is down goes on as it was.
TEST_F(HeldKeysTest, APopupLeavesTheKeyAlone) {
    sendKey(&opener, QEvent::KeyPress, Qt::Key_A);
    QMenu menu;
    menu.addAction(QStringLiteral("Item"));
    menu.popup(QPoint(0, 0));
    ASSERT_TRUE(menu.isVisible());
    menu.hide();
    int released = 0;
    struct Counter : QObject {
        int& count;
        explicit Counter(int& c) : count(c) {}
        bool eventFilter(QObject*, QEvent* event) override {
            if (event->type() == QEvent::KeyRelease) ++count;
            return false;
        }
    } counter(released);
    opener.installEventFilter(&counter);
    sendKey(&opener, QEvent::KeyRelease, Qt::Key_A);
    EXPECT_EQ(released, 1) << "the release after a popup was swallowed";
}

// A release that went to another program never comes: once the application has lost the focus,
// the key counts as up, and its next press in a new window is an answer.
TEST_F(HeldKeysTest, LosingTheApplicationFocusForgetsTheKeysDown) {
    pressReturnOnOpener();
    QEvent deactivate(QEvent::ApplicationDeactivate);
    QCoreApplication::sendEvent(qApp, &deactivate);
    TNBasisDialog dialog;
    dialog.btn2->setDefault(true);
    dialog.closeWith(dialog.btn2, 1);
    ModalScript script([](QWidget* modal) {
        QWidget* target = modal->focusWidget() ? modal->focusWidget() : modal;
        sendKey(target, QEvent::KeyPress, Qt::Key_Return);
        sendKey(target, QEvent::KeyRelease, Qt::Key_Return);
    });
    EXPECT_EQ(dialog.exec(), 1);
    EXPECT_TRUE(script.ran());
}

}  // namespace
