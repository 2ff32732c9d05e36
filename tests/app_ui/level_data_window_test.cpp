// The level-data window against the simulated ECU through the real driver and the test build of
// the USB library: its controls per capability flags, the entry modes, what leaving an edit
// recomputes, the save of typed values as the ECU receives it, and the ways out.
#include "Wskalibrierdaten.h"

#include "DriverTestSupport.h"
#include "EventLoopErrorReporter.h"
#include "KeltTestSupport.h"
#include "NumericEntryTyping.h"
#include "StringTable.h"
#include "UiTestSupport.h"

#include <QFocusEvent>
#include <QGroupBox>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QLocale>
#include <QPalette>
#include <QPushButton>
#include <QRadioButton>

#include <cctype>
#include <functional>
#include <optional>
#include <ostream>
#include <string>
#include <tuple>
#include <vector>

namespace {

using E = LevelEdit;

// Turns a string-table id into a QString, so that the expectations compare against the same text
// the window loads for that id.
QString str(int id) { return QString::fromStdString(LoadStr(id)); }

// The edit loses the focus as when the technician moves on (or, with another reason, as when a
// message box comes to the front).
void leave(QLineEdit* edit, Qt::FocusReason reason = Qt::TabFocusReason) {
    // The event is sent straight to the edit and handled before sendEvent returns; the focus
    // itself does not move, so the edit's own focus-out handling runs and nothing else changes.
    QFocusEvent out(QEvent::FocusOut, reason);
    QCoreApplication::sendEvent(edit, &out);
}

// A 10 78 01 00 ECU with every capability, connected through the real driver; the simulator's
// level block holds the sample 50 55 84 87 20 18 104.
class LevelDataWindow : public OverTheRealDriver<KeltFixture> {
public:
    // Set in the constructor, before SetUp connects, so that errors raised while connecting are
    // already reported through the event-loop reporter.
    LevelDataWindow() { errorHandler = &slowDialog; }
    void SetUp() override {
        OverTheRealDriver::SetUp();
        // Every capability flag is turned on; the CapabilityFlags cases override the four flags on
        // kelt afterwards.
        ecu->setConfiguration(0xFF, 0xFF, 0xFF, 0xFF);
        ASSERT_EQ(OpenDiagInterface(kSimulatedPort), 0);
        ASSERT_TRUE(kelt->ConnectEcu().connected());
        kelt->DeriveEcuType();
        ASSERT_EQ(kelt->ReadConfiguration(), 0);
        // Tests check this flag after the window closes: a successful save leaves it at 1, and a
        // give-up drops it to 0.
        kelt->DiagnoseAktiv = 1;
        // Discards the connection traffic, so that each test sees only messages sent after SetUp.
        ecu->clearLog();
    }
    // The window read and shown; `action` runs on it, then the modal result.
    int run(TfrmWSKalibrierdaten& w, const std::function<void()>& action) {
        EXPECT_TRUE(w.prepareExecute());
        // The log is cleared again after the initial read, so that writes() and messages() hold
        // only what the action causes.
        ecu->clearLog();
        // The script runs `action` once the modal loop is running; exec returns only when the
        // action or the window closes it.
        ModalScript script([&](QWidget*) { action(); });
        const int result = w.exec();
        // Fails the test if exec returned before the action ran, for example because the window
        // closed itself at once.
        EXPECT_TRUE(script.ran());
        return result;
    }
    // What reached the ECU's level block and store.
    std::vector<SimBytes> writes() const {
        // Keeps the messages whose body starts with 0x13 or 0x25, in arrival order; all other
        // traffic is ignored.
        std::vector<SimBytes> found;
        for (const SimBytes& m : ecu->messages())
            if (SimKeltEcu::bodyOf(m)[0] == 0x13 || SimKeltEcu::bodyOf(m)[0] == 0x25) found.push_back(m);
        return found;
    }

    // Wraps the fixture's `errors` script. A member initializer runs before the constructor body,
    // so the pointer taken there is valid.
    EventLoopErrorReporter slowDialog{errors};
};

// Reads the five edits that follow `upper` in the LevelEdit order: upper, upper difference,
// normal, lower difference, lower. For example, UpperFront gives 87, 32, 55, 37, 18.
QStringList texts(const TfrmWSKalibrierdaten& w, LevelEdit upper) {
    QStringList column;
    for (std::size_t row = 0; row < 5; ++row)
        column << w.edit(static_cast<LevelEdit>(static_cast<std::size_t>(upper) + row))->text();
    return column;
}

// --- controls ---------------------------------------------------------------------------------------

TEST_F(LevelDataWindow, ShowsTheValuesInTheEcu) {
    TfrmWSKalibrierdaten w(nullptr, *kelt);
    EXPECT_EQ(w.windowTitle(), "Calibration data of the distance sensors");
    EXPECT_EQ(w.minimumSize(), QSize(700, 570));
    EXPECT_EQ(w.btn1->text(), "&OK");
    EXPECT_EQ(w.btn2->text(), "&Cancel");
    EXPECT_TRUE(w.btn3->isHidden());
    EXPECT_EQ(w.gbNiveaueingabe->title(), "Level entry");
    EXPECT_EQ(w.gbEingabeart->title(), "Enter the levels");
    EXPECT_EQ(w.rbObenUntenNiveau->text(), "Enter the upper and lower levels");
    EXPECT_EQ(w.rbDifferenzniveau->text(), "Enter as difference in relation to normal level");
    // Before prepareExecute the edits still hold their initial "0".
    EXPECT_EQ(w.edFNVorn->text(), "0");
    EXPECT_TRUE(ecu->messages().empty()) << "nothing is read before Execute";

    ASSERT_TRUE(w.prepareExecute());
    EXPECT_TRUE(w.rbObenUntenNiveau->isChecked());
    EXPECT_EQ(w.lblHinweis->text(), str(20068));
    EXPECT_EQ(w.lblEinheit->text(), "Unit : counts");
    // The differences are derived from the levels: 87 − 55 = 32 and 55 − 18 = 37.
    EXPECT_EQ(texts(w, E::UpperFront), (QStringList{"87", "32", "55", "37", "18"}));
    EXPECT_EQ(texts(w, E::UpperRear), (QStringList{"84", "34", "50", "30", "20"}));
    EXPECT_EQ(w.edDiffLinksRechts->text(), "104");
    // The right column is the rear column minus the left/right difference 104: 84 − 104 = −20, 50
    // − 104 = −54 and 20 − 104 = −84.
    EXPECT_EQ(texts(w, E::UpperRight), (QStringList{"-20", "34", "-54", "30", "-84"}));
    // Disabled edits in the menu colour.
    EXPECT_FALSE(w.edDiffONVorn->isEnabled());
    // A disabled edit's base colour must equal the active button colour.
    EXPECT_EQ(w.edDiffONVorn->palette().color(QPalette::Disabled, QPalette::Base),
              w.edDiffONVorn->palette().color(QPalette::Active, QPalette::Button));
}

// One capability combination, with what it should enable or show and the expected text of the
// left/right difference.
struct FlagCase {
    std::string name;
    std::array<uint8_t, 4> flags;  // front axle, rear left, rear right, left/right difference
    bool front;
    bool rear;
    bool rightColumn;
    QString difference;
};

// gtest prints this name instead of the raw bytes of the struct when a parameterized case fails.
void PrintTo(const FlagCase& c, std::ostream* os) { *os << c.name; }

class CapabilityFlags : public LevelDataWindow, public ::testing::WithParamInterface<FlagCase> {};

TEST_P(CapabilityFlags, DecideWhatCanBeEntered) {
    const FlagCase& c = GetParam();
    kelt->CfgFrontAxle = c.flags[0];
    kelt->CfgRearSensorLeft = c.flags[1];
    kelt->CfgRearSensorRight = c.flags[2];
    kelt->CfgLeftRightDifference = c.flags[3];
    TfrmWSKalibrierdaten w(nullptr, *kelt);
    ASSERT_TRUE(w.prepareExecute());
    for (QLineEdit* edit : {w.edONVorn, w.edFNVorn, w.edUNVorn})
        EXPECT_EQ(edit->isEnabled(), c.front) << edit->objectName().toStdString();
    for (QLineEdit* edit : {w.edONHinten, w.edFNHinten, w.edUNHinten})
        EXPECT_EQ(edit->isEnabled(), c.rear) << edit->objectName().toStdString();
    for (QWidget* right : std::initializer_list<QWidget*>{w.edONHintenRe, w.edDiffONHintenRe, w.edFNHintenRe,
                                                          w.edDiffUNHintenRe, w.edUNHintenRe, w.lblHALinks,
                                                          w.lblHARechts}) {
        // The window is never shown in this test, so isVisible would be false for every widget;
        // isHidden tests only whether the window hid the widget itself.
        EXPECT_EQ(!right->isHidden(), c.rightColumn) << right->objectName().toStdString();
    }
    EXPECT_FALSE(w.edFNHintenRe->isEnabled()) << "the right column only shows";
    EXPECT_EQ(w.edDiffLinksRechts->isEnabled(), c.rightColumn);
    // The difference shows "0" when its flag is 0. With OneRearSensor the flag is 1, so 104 is
    // still shown even though the right column is hidden.
    EXPECT_EQ(w.edDiffLinksRechts->text(), c.difference);
}

// The cases pair a flag on/off with the controls it governs. Among them, RearOnly keeps the right
// column and FrontOnly hides everything behind the front axle.
INSTANTIATE_TEST_SUITE_P(
    Flags, CapabilityFlags,
    ::testing::Values(FlagCase{"All", {1, 1, 1, 1}, true, true, true, "104"},
                      FlagCase{"WithoutTheDifference", {1, 1, 1, 0}, true, true, false, "0"},
                      FlagCase{"OneRearSensor", {1, 1, 0, 1}, true, true, false, "104"},
                      FlagCase{"RearOnly", {0, 1, 1, 1}, false, true, true, "104"},
                      FlagCase{"FrontOnly", {1, 0, 0, 0}, true, false, false, "0"}),
    [](const auto& info) { return info.param.name; });

TEST_F(LevelDataWindow, TheModeDecidesWhetherLevelsOrDifferencesAreTyped) {
    TfrmWSKalibrierdaten w(nullptr, *kelt);
    ASSERT_TRUE(w.prepareExecute());
    // click() also emits the toggled signal, which swaps the hint text and which edits are
    // enabled.
    w.rbDifferenzniveau->click();
    EXPECT_EQ(w.lblHinweis->text(), str(20067));
    for (QLineEdit* edit : {w.edDiffONVorn, w.edDiffUNVorn, w.edDiffONHinten, w.edDiffUNHinten})
        EXPECT_TRUE(edit->isEnabled()) << edit->objectName().toStdString();
    for (QLineEdit* edit : {w.edONVorn, w.edUNVorn, w.edONHinten, w.edUNHinten})
        EXPECT_FALSE(edit->isEnabled()) << edit->objectName().toStdString();
    w.rbObenUntenNiveau->click();
    EXPECT_EQ(w.lblHinweis->text(), str(20068));
    EXPECT_TRUE(w.edONVorn->isEnabled());
    EXPECT_FALSE(w.edDiffONVorn->isEnabled());
}

TEST_F(LevelDataWindow, LeavingAnEditRecomputesWhatDependsOnIt) {
    TfrmWSKalibrierdaten w(nullptr, *kelt);
    ASSERT_TRUE(w.prepareExecute());
    ecu->clearLog();
    w.rbDifferenzniveau->click();
    w.edFNVorn->setText("60");
    // A message box coming to the front does not leave the edit.
    leave(w.edFNVorn, Qt::ActiveWindowFocusReason);
    EXPECT_EQ(w.edONVorn->text(), "87");
    leave(w.edFNVorn);
    // In difference mode the differences stay and the levels follow the new normal 60: 60 + 32 =
    // 92 and 60 − 37 = 23.
    EXPECT_EQ(texts(w, E::UpperFront), (QStringList{"92", "32", "60", "37", "23"}));

    w.edDiffLinksRechts->setText("4");
    leave(w.edDiffLinksRechts);
    // The right column is recomputed from the new difference 4: 84 − 4 = 80, 50 − 4 = 46 and 20 −
    // 4 = 16.
    EXPECT_EQ(texts(w, E::UpperRight), (QStringList{"80", "34", "46", "30", "16"}));

    w.edFNHinten->setText("abc");
    leave(w.edFNHinten);
    // A non-number leaves the rest of the column as it was, and the text is kept as typed.
    EXPECT_EQ(texts(w, E::UpperRear), (QStringList{"84", "34", "abc", "30", "20"}));
    // The right normal keeps 46, computed from the earlier normal 50.
    EXPECT_EQ(w.edFNHintenRe->text(), "46");
    // Editing and recomputing talk to the ECU not at all.
    EXPECT_TRUE(ecu->messages().empty());
}

// --- the save ---------------------------------------------------------------------------------------

// The value typed last is saved although its edit still has the focus (Save reached by its key).
TEST_F(LevelDataWindow, SavesTypedValuesIntoTheEcu) {
    TfrmWSKalibrierdaten w(nullptr, *kelt);
    const int result = run(w, [&] {
        w.edFNVorn->setFocus();
        ASSERT_EQ(w.focusWidget(), w.edFNVorn);
        w.edFNVorn->setText("60");
        w.btnNiveausSpeichern->click();
        // The save first commits the focused edit. In level mode the upper difference becomes 87 −
        // 60 = 27.
        EXPECT_EQ(w.edDiffONVorn->text(), "27");
        EXPECT_EQ(boxes.texts(), std::vector<std::string>{LoadStr(20098)});
        EXPECT_TRUE(w.isVisible());
        w.btn2->click();
    });
    // After a successful save the window stays open; Cancel closes it with 2.
    EXPECT_EQ(result, 2);
    // The whole messages are compared in order, so any extra, missing or reordered write fails the
    // test.
    EXPECT_EQ(writes(), (std::vector<SimBytes>{{0x84, 0x13, 0xC7, 0xA8, 0x32},
                                               {0x84, 0x13, 0xC8, 0x3C, 0x54},
                                               {0x84, 0x13, 0xC9, 0x57, 0x14},
                                               {0x84, 0x13, 0xCA, 0x12, 0x68},
                                               {0x84, 0x13, 0xCB, 0x00, 0x00},
                                               {0x84, 0x13, 0xCC, 0x00, 0x00},
                                               {0x25}}));
    EXPECT_EQ(kelt->DiagnoseAktiv, 1);
}

TEST_F(LevelDataWindow, EnterInAnEditNeitherSavesNorCloses) {
    TfrmWSKalibrierdaten w(nullptr, *kelt);
    run(w, [&] {
        w.edFNVorn->setFocus();
        w.edFNVorn->setText("60");
        // Both key events go to the edit itself, as a Return pressed inside it.
        for (QEvent::Type type : {QEvent::KeyPress, QEvent::KeyRelease}) {
            QKeyEvent enter(type, Qt::Key_Return, Qt::NoModifier);
            QCoreApplication::sendEvent(w.edFNVorn, &enter);
        }
        EXPECT_TRUE(w.isVisible());
        w.btn2->click();
    });
    EXPECT_TRUE(ecu->messages().empty());
    // No question and no result box appear either.
    EXPECT_TRUE(boxes.shown.empty());
}

TEST_F(LevelDataWindow, ABadEntryIsFocusedAndNothingIsSent) {
    TfrmWSKalibrierdaten w(nullptr, *kelt);
    run(w, [&] {
        w.edUNHinten->setFocus();
        // This value is too large for a level byte.
        w.edUNHinten->setText("65654");
        leave(w.edUNHinten);
        w.btnNiveausSpeichern->setFocus();
        // The button has the focus first, so the save cannot rely on a pending focus-out of the
        // bad edit.
        w.btnNiveausSpeichern->click();
        EXPECT_EQ(boxes.texts(), std::vector<std::string>{LoadStr(20097)});
        // The save hands the focus back to the refused edit.
        EXPECT_EQ(w.focusWidget(), w.edUNHinten);
        EXPECT_TRUE(w.isVisible());
        w.btn2->click();
    });
    EXPECT_TRUE(ecu->messages().empty());
    // The only box shown is the refusal; Cancel closes without a question.
    EXPECT_EQ(boxes.shown.size(), 1u) << "Cancel asks nothing";
}

// A level that is no level byte, typed key by key or pasted under the C and a German locale: the
// field flags it as typed, the save refuses it with 20097 and the focus, and nothing is sent.
class LevelDataEntries : public LevelDataWindow, public ::testing::WithParamInterface<TextEntryCase> {};

TEST_P(LevelDataEntries, ThatAreNoLevelAreFlaggedAndNotSent) {
    // Each case gives the locale, whether the text is typed or pasted, and the text.
    const auto& [german, how, text] = GetParam();
    const EntryLocale locale(german);
    // Skipped rather than failed when the machine cannot provide a decimal-comma locale.
    if (!locale.available()) GTEST_SKIP() << "no decimal-comma locale could be made";
    TfrmWSKalibrierdaten w(nullptr, *kelt);
    run(w, [&] {
        // The count returned must be at least 1, which the failure message calls a beep.
        EXPECT_GE(enterText(w.edUNHinten, QString::fromLatin1(text), how), 1) << "no beep";
        EXPECT_TRUE(shownRefused(w.edUNHinten));
        leave(w.edUNHinten);
        w.btnNiveausSpeichern->setFocus();
        w.btnNiveausSpeichern->click();
        EXPECT_EQ(boxes.texts(), std::vector<std::string>{LoadStr(20097)});
        EXPECT_EQ(w.focusWidget(), w.edUNHinten);
        // The refused text stays in the edit unchanged.
        EXPECT_EQ(w.edUNHinten->text(), QString::fromLatin1(text));
        w.btn2->click();
    });
    EXPECT_TRUE(writes().empty());
}

INSTANTIATE_TEST_SUITE_P(Texts, LevelDataEntries, notALevelByte(), textEntryCaseName);

// The differences take a sign; the field does not flag it, and the save takes it.
TEST_F(LevelDataWindow, ADifferenceTakesItsSign) {
    TfrmWSKalibrierdaten w(nullptr, *kelt);
    run(w, [&] {
        // A minus sign in a difference produces no beep.
        EXPECT_EQ(enterText(w.edDiffLinksRechts, QStringLiteral("-6"), Entering::Typed), 0);
        EXPECT_FALSE(shownRefused(w.edDiffLinksRechts));
        w.btnNiveausSpeichern->click();
        EXPECT_EQ(boxes.texts(), std::vector<std::string>{LoadStr(20098)});
        w.btn2->click();
    });
    EXPECT_FALSE(writes().empty());
}

TEST_F(LevelDataWindow, AGiveUpInTheSaveClosesTheWindow) {
    TfrmWSKalibrierdaten w(nullptr, *kelt);
    // The ECU answers the message starting with 0x25 negatively, so the block writes succeed and
    // the final one fails.
    ecu->injectNegative({0x25});
    // The scripted error dialog answers GiveUp to that failure.
    errors.script(GiveUp);
    const int result = run(w, [&] { w.btnNiveausSpeichern->click(); });
    // The give-up closes the window with the Cancel result 2 and ends the diagnosis flag.
    EXPECT_EQ(result, 2);
    EXPECT_EQ(kelt->DiagnoseAktiv, 0);
    // Written but not stored: the technician is told the level data are incomplete.
    EXPECT_EQ(boxes.texts(), std::vector<std::string>{LoadStr(20901)});
}

TEST_F(LevelDataWindow, AGiveUpInTheFirstReadShowsNoWindow) {
    // The initial read fails at once, with a negative answer to the 0x14 0xC8 request.
    ecu->injectNegative({0x14, 0xC8});
    errors.script(GiveUp);
    TfrmWSKalibrierdaten w(nullptr, *kelt);
    // Execute calls prepareExecute itself; since that read failed, exec is never reached.
    w.Execute();
    EXPECT_EQ(errors.shownCodes(), std::vector<int32_t>{JED677_NEGATIVE_ANSWER});
    EXPECT_EQ(kelt->DiagnoseAktiv, 0);
    EXPECT_FALSE(w.isVisible());
}

// --- the ways out -----------------------------------------------------------------------------------

struct WayOutCase {
    std::string name;
    std::function<void(TfrmWSKalibrierdaten&)> press;
    // Used as the answer to the exit question through boxes.answer; ignored when no question is
    // asked.
    int answer;  // to the question, when asked
    bool asked;
    int result;
};

void PrintTo(const WayOutCase& c, std::ostream* os) { *os << c.name; }

class AfterAChange : public LevelDataWindow, public ::testing::WithParamInterface<WayOutCase> {};

TEST_P(AfterAChange, OnlyOkAsks) {
    const WayOutCase& c = GetParam();
    // Captures the case by reference; GetParam returns a reference into the suite's values, so it
    // outlives the run.
    boxes.answer = [&](const ShownBox&) { return c.answer; };
    TfrmWSKalibrierdaten w(nullptr, *kelt);
    const int result = run(w, [&] {
        // A change committed by leaving the edit, so only the button decides whether a question
        // appears.
        w.edFNHinten->setText("51");
        leave(w.edFNHinten);
        c.press(w);
        // Only OkKeptOpen gets here: the question was answered with IDCANCEL and the window stayed
        // open, so OK is pressed again to end run.
        if (w.isVisible()) {
            EXPECT_TRUE(c.asked);
            boxes.answer = nullptr;
            w.btn1->click();
        }
    });
    EXPECT_EQ(result, c.result);
    if (c.asked) {
        ASSERT_FALSE(boxes.shown.empty());
        EXPECT_EQ(boxes.shown[0].text, "Exit dialog? Data has not yet been saved to the ECU!");
        // The flags passed with the question, compared as the raw value.
        EXPECT_EQ(boxes.shown[0].flags, 0x21u);
    } else {
        EXPECT_TRUE(boxes.shown.empty());
    }
    // No way out sends anything; the changed value is dropped.
    EXPECT_TRUE(ecu->messages().empty());
}

INSTANTIATE_TEST_SUITE_P(
    Buttons, AfterAChange,
    ::testing::Values(WayOutCase{"OkConfirmed", [](auto& w) { w.btn1->click(); }, IDOK, true, 1},
                      WayOutCase{"OkKeptOpen", [](auto& w) { w.btn1->click(); }, IDCANCEL, true, 1},
                      WayOutCase{"Cancel", [](auto& w) { w.btn2->click(); }, IDOK, false, 2},
                      WayOutCase{"Escape", [](auto& w) { pressEscape(&w); }, IDOK, false, 2}),
    [](const auto& info) { return info.param.name; });

// OK reached by its key while the edit still has the focus: the value typed counts as a change.
TEST_F(LevelDataWindow, OkTakesTheEditBeingTypedIn) {
    // The question is answered with IDCANCEL, so the window stays open for the Cancel below.
    boxes.answer = [](const ShownBox&) { return IDCANCEL; };
    TfrmWSKalibrierdaten w(nullptr, *kelt);
    const int result = run(w, [&] {
        w.edFNHinten->setFocus();
        w.edFNHinten->setText("51");
        w.btn1->click();
        EXPECT_EQ(boxes.texts(), std::vector<std::string>{LoadStr(20088)});
        // Committing 51 as the rear normal recomputes the right normal to 51 − 104 = −53.
        EXPECT_EQ(w.edFNHintenRe->text(), "-53");
        w.btn2->click();
    });
    EXPECT_EQ(result, 2);
}

TEST_F(LevelDataWindow, OkWithoutAChangeAsksNothing) {
    TfrmWSKalibrierdaten w(nullptr, *kelt);
    // With nothing changed, OK closes at once with 1.
    EXPECT_EQ(run(w, [&] { w.btn1->click(); }), 1);
    EXPECT_TRUE(boxes.shown.empty());
}

}  // namespace
