// The pressure-sensor windows against the simulated ECU through the real driver and the test
// build of the USB library, with an error dialog that keeps the event loop running: their controls
// per capability flags, venting with "Lower the vehicle" down to the zero calibration, every way
// out of the calibration window leaving the valves released, and the offset's questions and save.
#include "Dskalibrierdaten.h"
#include "Dskalibrieren.h"
#include "HoldButton.h"

#include "DrivingWindowFixture.h"
#include "NumericEntryTyping.h"
#include "ProgramModes.h"
#include "StringTable.h"
#include "UiTestSupport.h"

#include <QApplication>
#include <QGroupBox>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QLocale>
#include <QMainWindow>
#include <QMouseEvent>
#include <QPushButton>
#include <QTest>
#include <QTimer>

#include <functional>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

namespace {

using Word = DrivingWindowFixture::Word;
// Word 00 00 is the released state that waitForWord({0, 0}) waits for, and kHoldBody is its
// actuation body. kVentAllBody carries kVentAll; nothingVentedFrom looks for it.
const SimBytes kHoldBody = {0x21, 0x00, 0x00};
const SimBytes kVentAllBody = {0x21, 0x1E, 0x00};
const Word kVentAll = {0x1E, 0x00};

// A string-table text as a QString, to compare with label texts.
QString str(int id) { return QString::fromStdString(LoadStr(id)); }

// Typed into the edit over its selection, key by key.
void type(QLineEdit* edit, const QString& text) {
    // selectAll makes the first character replace the old text. Each character goes as a KeyPress
    // carrying only text, with no key code and no release.
    edit->setFocus();
    edit->selectAll();
    for (QChar c : text) {
        QKeyEvent press(QEvent::KeyPress, 0, Qt::NoModifier, QString(c));
        QCoreApplication::sendEvent(edit, &press);
    }
}

// A 10 78 01 00 ECU with every capability, connected through the real driver; the pressure moves
// and is read on a fake clock.
class PressureSensorWindow : public DrivingWindowFixture {
public:
    // Configuration bytes 0xFF give every capability; the ASSERT needs the pressure sensor among
    // them. The ECU and the driver share one fake clock, so pressure changes and timed reads move
    // only when the test advances it. The log is cleared so counts see only the test's own
    // messages.
    void SetUp() override {
        DrivingWindowFixture::SetUp();
        attr.Anwendungstitel = "Tarvik";
        ecu->setConfiguration(0xFF, 0xFF, 0xFF, 0xFF);
        ASSERT_EQ(OpenDiagInterface(kSimulatedPort), 0);
        ASSERT_TRUE(kelt->ConnectEcu().connected());
        kelt->DeriveEcuType();
        ASSERT_EQ(kelt->ReadConfiguration(), 0);
        ASSERT_EQ(kelt->CfgPressureSensor, 1);
        kelt->DiagnoseAktiv = 1;
        ecu->setClock(clock);
        kelt->setClock(clock);
        ecu->clearLog();
    }
    // "Lower the vehicle" held by the mouse, the valves venting.
    void holdLower(TfrmDSKalibrieren& w) {
        // A press with no release keeps the button held. The wait ends when the ECU's word is
        // vent-all.
        sendMouse(w.sbFahrzeugSenken, QEvent::MouseButtonPress);
        ASSERT_TRUE(w.sbFahrzeugSenken->isHeld());
        ASSERT_TRUE(waitForWord(kVentAll));
    }
    // The actuations from `from` on vent nothing.
    bool nothingVentedFrom(std::size_t from) const {
        // `from` is usually an actuations().size() taken earlier, so only later actuations are
        // searched.
        const std::vector<SimActuation> all = ecu->actuations();
        for (std::size_t i = from; i < all.size(); ++i)
            if (all[i].body == kVentAllBody) return false;
        return true;
    }
    // A few more ticks of the window's own timer, each reading the pressure.
    void letTicksRun(QWidget& w, int ticks = 3) {
        // Each tick advances the clock so the timer sends a read. The loop then waits for a new
        // message, or for the window to close, which would stop the ticks.
        for (int i = 0; i < ticks; ++i) {
            allowNextRead();
            const std::size_t before = ecu->messages().size();
            processEventsUntil([&] { return ecu->messages().size() > before || !w.isVisible(); });
        }
    }
    // The next pressure the window reads is asked from the ECU.
    void allowNextRead() { clock.advance(501); }

    // Starts at 1000 and moves only through advance().
    FakeClock clock{1000};
};

// --- controls per capability flags --------------------------------------------------------------

TEST_F(PressureSensorWindow, CalibrationWindowShowsItsControls) {
    // Sensor 1 and sensor 0. The labels show "---" until prepareExecute. The save button is
    // enabled at once only without a sensor; with one, a single TimerTimer call reads 53 and
    // enables it.
    for (uint8_t sensor : {1, 0}) {
        SCOPED_TRACE(sensor);
        kelt->CfgPressureSensor = sensor;
        TfrmDSKalibrieren w(nullptr, *kelt);
        EXPECT_EQ(w.windowTitle(), "Calibration of the pressure sensor");
        EXPECT_EQ(w.size(), QSize(648, 414));
        EXPECT_EQ(w.minimumSize(), QSize(600, 400));
        EXPECT_EQ(w.btn1->text(), "&Cancel");
        EXPECT_EQ(w.btn2->text(), "&OK");
        EXPECT_TRUE(w.btn3->isHidden());
        EXPECT_EQ(w.lblHinweis->text(), "Lower vehicle until bellows are pressureless, then save pressure sensor "
                                         "value to the ECU as 0 bar offset.");
        EXPECT_EQ(w.gbDrucksensor->title(), "Pressure sensor value");
        EXPECT_EQ(w.lblDrucksensor->text(), "---");
        EXPECT_EQ(w.lblEinheit->text(), "---");
        EXPECT_EQ(w.Timer->interval(), 1);
        EXPECT_FALSE(w.Timer->isActive());

        ASSERT_TRUE(w.prepareExecute());
        EXPECT_EQ(w.lbl_DSText->text(), str(20014));
        EXPECT_EQ(w.lblEinheit->text(), "counts");
        EXPECT_EQ(w.BitBtnDruckwerteSpeichern->isEnabled(), sensor == 0) << "enabled once a pressure is read";
        w.TimerTimer();
        EXPECT_TRUE(w.BitBtnDruckwerteSpeichern->isEnabled());
        EXPECT_EQ(w.lblDrucksensor->text(), sensor ? "53" : "---");
    }
}

// The offset edit is enabled and filled with the stored offset 9 only when the ECU has a sensor.
TEST_F(PressureSensorWindow, DataWindowShowsItsControls) {
    for (uint8_t sensor : {1, 0}) {
        SCOPED_TRACE(sensor);
        kelt->CfgPressureSensor = sensor;
        TfrmDSKalibrierdaten w(nullptr, *kelt);
        EXPECT_EQ(w.windowTitle(), "Calibration data of the pressure sensor");
        EXPECT_EQ(w.minimumSize(), QSize(580, 400));
        EXPECT_EQ(w.lblUeberschrift->text(),
                  "The pressure value at ambient pressure can be entered and stored in the ECU");
        EXPECT_EQ(w.btn1->text(), "&Cancel");
        EXPECT_EQ(w.btn2->text(), "&OK");
        EXPECT_TRUE(w.btn3->isHidden());
        EXPECT_TRUE(w.btnAktullenDruckUebernehmen->isDefault());
        EXPECT_EQ(w.Timer1->interval(), 50);
        EXPECT_FALSE(w.Timer1->isActive());

        ASSERT_TRUE(w.prepareExecute());
        EXPECT_EQ(w.lblEinheit->text(), "counts");
        EXPECT_EQ(w.lblEinheit2->text(), "counts");
        EXPECT_EQ(w.lblDrucksensor->text(), "---") << "the offset is no current pressure";
        EXPECT_EQ(w.edOffsetDS->isEnabled(), sensor == 1);
        EXPECT_EQ(w.edOffsetDS->text(), sensor ? "9" : "");
    }
}

// --- venting down to the zero calibration -------------------------------------------------------

TEST_F(PressureSensorWindow, VentingDownToTheThresholdThenCalibrating) {
    ecu->setMotion({20, 40, 25});
    TfrmDSKalibrieren w(nullptr, *kelt);
    ModalScript script([&](QWidget*) {
        ASSERT_TRUE(processEventsUntil([&] { return w.lblDrucksensor->text() == "53"; }));
        ASSERT_NO_FATAL_FAILURE(holdLower(w));
        // Not vented yet: refused.
        w.BitBtnDruckwerteSpeichern->click();
        // Still at 53 while venting: refused before any 0x27 request.
        EXPECT_EQ(boxes.shown.back().text, LoadStr(DSKalibrieren::kNotVentedText));
        EXPECT_EQ(ecu->count({0x27}), 0);
        // The refused save dropped the hold, as ButtonWorkWhileVenting checks, so it is pressed
        // again.
        ASSERT_NO_FATAL_FAILURE(holdLower(w));
        clock.advance(1000);
        allowNextRead();
        // The clock moves on so the vented pressure reaches the threshold 40 or less.
        ASSERT_TRUE(processEventsUntil([&] { return w.lblDrucksensor->text().toInt() <= 40; }))
            << w.lblDrucksensor->text().toStdString();
        sendMouse(w.sbFahrzeugSenken, QEvent::MouseButtonRelease);
        ASSERT_TRUE(waitForWord({0, 0}));
        // After release the save sends one 0x27 and one 0x25 and shows 20000. The timer keeps
        // running, and OK afterwards asks nothing.
        w.BitBtnDruckwerteSpeichern->click();
        EXPECT_EQ(boxes.shown.back().text, LoadStr(20000));
        EXPECT_EQ(ecu->count({0x27}), 1);
        EXPECT_EQ(ecu->count({0x25}), 1);
        EXPECT_TRUE(w.Timer->isActive());
        w.btn2->click();  // saved: no question
    });
    EXPECT_EQ(w.Execute(), 1);
    EXPECT_TRUE(script.ran());
    EXPECT_EQ(boxes.shown.back().text, LoadStr(20000));
    // The stored zero is the vented pressure, at or under 40.
    EXPECT_LE((*ecu->localId(0xCD))[1], 40) << "the vented pressure is the ECU's zero";
    EXPECT_TRUE(ecu->released());
}

// --- a button's work while "Lower the vehicle" is held ----------------------------------------------

struct HeldWorkCase {
    std::string name;
    bool heldBySpace;  // else the mouse
    bool ventedFirst;  // vented down to the threshold before the press
    std::function<void(TfrmDSKalibrieren&)> act;
    bool instant = true;  // the button's work starts at once (else after its press animation)
};

void PrintTo(const HeldWorkCase& c, std::ostream* os) { *os << c.name; }

class ButtonWorkWhileVenting : public PressureSensorWindow, public ::testing::WithParamInterface<HeldWorkCase> {};

// The release reaches the ECU before the button's first request and before its box shows, and
// the hold is dropped: the ticks after it vent nothing.
TEST_P(ButtonWorkWhileVenting, FindsTheValvesReleased) {
    // Each box records the ECU's word at the moment it shows. OK/Cancel questions are answered
    // Cancel, so OK's question keeps the window open; other boxes get OK.
    const HeldWorkCase& c = GetParam();
    ecu->setMotion({20, 40, 25});
    TfrmDSKalibrieren w(nullptr, *kelt);
    std::vector<Word> wordsAtBoxes;
    boxes.answer = [&](const ShownBox& box) {
        wordsAtBoxes.push_back(word());
        return (box.flags & MB_TYPEMASK) == MB_OKCANCEL ? IDCANCEL : IDOK;
    };
    std::vector<SimBytes> afterAct;
    ModalScript script([&](QWidget*) {
        ASSERT_TRUE(processEventsUntil([&] { return w.lblDrucksensor->text() == "53"; }));
        if (c.heldBySpace) {
            w.sbFahrzeugSenken->setFocus();
            QKeyEvent space(QEvent::KeyPress, Qt::Key_Space, Qt::NoModifier, QStringLiteral(" "));
            QCoreApplication::sendEvent(w.sbFahrzeugSenken, &space);
            ASSERT_TRUE(w.sbFahrzeugSenken->isHeld());
            ASSERT_TRUE(waitForWord(kVentAll));
        } else {
            ASSERT_NO_FATAL_FAILURE(holdLower(w));
        }
        if (c.ventedFirst) {
            clock.advance(1000);
            allowNextRead();
            ASSERT_TRUE(processEventsUntil([&] { return w.lblDrucksensor->text().toInt() <= 40; }));
            ASSERT_EQ(word(), kVentAll);
        }
        const std::size_t boxesBefore = boxes.shown.size();
        // Bodies are counted before the act, so `afterAct` holds only the requests sent after it.
        const std::size_t from = ecu->bodies().size();
        c.act(w);
        ASSERT_TRUE(processEventsUntil([&] { return boxes.shown.size() > boxesBefore; }));
        const std::vector<SimBytes> bodies = ecu->bodies();
        afterAct.assign(bodies.begin() + static_cast<long>(from), bodies.end());
        EXPECT_FALSE(w.sbFahrzeugSenken->isHeld());
        const std::size_t afterWork = ecu->actuations().size();
        // The hold is already gone here; later ticks must still send no vent.
        letTicksRun(w);
        EXPECT_TRUE(nothingVentedFrom(afterWork)) << "the hold was dropped";
        if (c.heldBySpace) {
            QKeyEvent up(QEvent::KeyRelease, Qt::Key_Space, Qt::NoModifier, QStringLiteral(" "));
            QCoreApplication::sendEvent(w.sbFahrzeugSenken, &up);
        } else {
            sendMouse(w.sbFahrzeugSenken, QEvent::MouseButtonRelease);
        }
        // Still open when the question was cancelled; Cancel closes it.
        if (w.isVisible()) w.btn1->click();
    });
    w.Execute();
    ASSERT_TRUE(script.ran());
    // A mnemonic's click comes after the button's press animation, an instant click at once.
    if (c.instant) {
        ASSERT_FALSE(afterAct.empty());
        EXPECT_EQ(afterAct.front(), kHoldBody) << "the first request after the click releases the valves";
    }
    ASSERT_FALSE(wordsAtBoxes.empty());
    for (const Word& at : wordsAtBoxes) EXPECT_EQ(at, (Word{0x00, 0x00})) << "a box showed while venting";
    EXPECT_TRUE(ecu->released());
}

INSTANTIATE_TEST_SUITE_P(
    Cases, ButtonWorkWhileVenting,
    ::testing::Values(HeldWorkCase{"AltOWhileTheMouseHoldsLower", false, false,
                                   [](TfrmDSKalibrieren& w) {
                                       // Alt+O reaches btn2 through its "&OK" mnemonic, which
                                       // needs the window active.
                                       w.activateWindow();
                                       ASSERT_TRUE(QTest::qWaitForWindowActive(&w));
                                       QTest::keyClick(&w, Qt::Key_O, Qt::AltModifier);
                                   },
                                   false},
                      HeldWorkCase{"OkWhileSpaceHoldsLower", true, false,
                                   [](TfrmDSKalibrieren& w) { w.btn2->click(); }},
                      HeldWorkCase{"SaveWhileSpaceHoldsLower", true, true,
                                   [](TfrmDSKalibrieren& w) { w.BitBtnDruckwerteSpeichern->click(); }}),
    [](const auto& info) { return info.param.name; });

// --- every way out of the calibration window ------------------------------------------------------

enum class WayOut { OkAfterQuestion, Cancel, Escape, CloseBox, ExitRequest, GiveUpWhileVenting, Deactivated };

struct WayOutCase {
    std::string name;
    WayOut way;
    int result;
};

void PrintTo(const WayOutCase& c, std::ostream* os) { *os << c.name; }

class WaysOut : public PressureSensorWindow, public ::testing::WithParamInterface<WayOutCase> {};

TEST_P(WaysOut, LeaveTheValvesReleased) {
    const WayOutCase& c = GetParam();
    TfrmDSKalibrieren w(nullptr, *kelt);
    std::size_t afterDeactivation = 0;
    ModalScript script([&](QWidget* modal) {
        ASSERT_EQ(modal, &w);
        // Every way out starts with the valves venting.
        ASSERT_NO_FATAL_FAILURE(holdLower(w));
        switch (c.way) {
        case WayOut::OkAfterQuestion:
            w.btn2->click();  // nothing saved: the question, answered OK
            break;
        case WayOut::Cancel:
            w.btn1->click();
            break;
        case WayOut::Escape:
            pressEscape(modal);
            break;
        case WayOut::CloseBox:
            modal->close();
            break;
        case WayOut::ExitRequest:
            requestExit();
            break;
        case WayOut::GiveUpWhileVenting:
            // The next pressure read, let out by allowNextRead, gets a negative answer, and GiveUp
            // closes the window without a click.
            ecu->injectNegative({0x44});
            errors.script(GiveUp);
            allowNextRead();
            ASSERT_TRUE(processEventsUntil([&] { return !modal->isVisible(); })) << "the window closes by itself";
            break;
        case WayOut::Deactivated: {
            // Activating another window must drop the hold and release the valves at once. Six
            // more ticks then check that nothing vents.
            QWidget other;
            other.show();
            QApplication::setActiveWindow(&other);
            EXPECT_FALSE(w.sbFahrzeugSenken->isHeld());
            EXPECT_TRUE(waitForWord({0, 0}));
            afterDeactivation = ecu->actuations().size();
            letTicksRun(w, 6);
            other.hide();
            w.btn1->click();
            break;
        }
        }
    });
    const int result = w.Execute();
    ASSERT_TRUE(script.ran());
    // ExitRequest's result is not compared, so its 0 in the table is unused.
    if (c.way != WayOut::ExitRequest) {
        EXPECT_EQ(result, c.result);
    }
    EXPECT_FALSE(w.Timer->isActive());
    EXPECT_TRUE(ecu->released());
    // The last actuation is the release, whichever way out was taken.
    EXPECT_EQ(ecu->actuations().back().body, kHoldBody);
    if (afterDeactivation) {
        EXPECT_TRUE(nothingVentedFrom(afterDeactivation)) << "no vent after the deactivation";
    }
    // Only a give-up ends the diagnosis.
    EXPECT_EQ(kelt->DiagnoseAktiv, c.way == WayOut::GiveUpWhileVenting ? 0 : 1);
    EXPECT_EQ(errors.unexpectedCodes(), 0u);
    if (c.way == WayOut::OkAfterQuestion) {
        ASSERT_FALSE(boxes.shown.empty());
        EXPECT_EQ(boxes.shown.back().text, LoadStr(DSKalibrieren::kNotSavedQuestionText));
    } else {
        EXPECT_TRUE(boxes.shown.empty()) << "no question";
    }
}

INSTANTIATE_TEST_SUITE_P(Ways, WaysOut,
                         ::testing::Values(WayOutCase{"OkAfterQuestion", WayOut::OkAfterQuestion, 1},
                                           WayOutCase{"Cancel", WayOut::Cancel, 2},
                                           WayOutCase{"Escape", WayOut::Escape, 2},
                                           WayOutCase{"CloseBox", WayOut::CloseBox, 2},
                                           WayOutCase{"ExitRequest", WayOut::ExitRequest, 0},
                                           WayOutCase{"GiveUpWhileVenting", WayOut::GiveUpWhileVenting, 2},
                                           WayOutCase{"Deactivated", WayOut::Deactivated, 2}),
                         [](const auto& info) { return info.param.name; });

// --- the stored offset --------------------------------------------------------------------------------

TEST_F(PressureSensorWindow, CancelAsksNothingOkAsksWhileModified) {
    TfrmDSKalibrierdaten w(nullptr, *kelt);
    ModalScript script([&](QWidget*) {
        ASSERT_TRUE(processEventsUntil([&] { return w.lblDrucksensor->text() == "53"; }));
        // Takes the shown pressure 53 into the edit, which marks the offset as modified.
        w.btnAktullenDruckUebernehmen->click();
        EXPECT_EQ(w.edOffsetDS->text(), "53");
        // Cancel in the question keeps the window, and its timer keeps running.
        boxes.answer = [](const ShownBox&) { return IDCANCEL; };
        w.btn2->click();
        EXPECT_TRUE(w.isVisible()) << "Cancel in the question keeps the window";
        EXPECT_EQ(boxes.shown.back().text, LoadStr(DSKalibrierdaten::kNotSavedQuestionText));
        EXPECT_EQ(boxes.shown.back().flags, unsigned{MB_OKCANCEL | MB_ICONQUESTION});
        EXPECT_TRUE(w.Timer1->isActive());
        boxes.shown.clear();
        w.btn1->click();
    });
    EXPECT_EQ(w.Execute(), 2);
    EXPECT_TRUE(script.ran());
    EXPECT_TRUE(boxes.shown.empty()) << "Cancel asks nothing";
    // Nothing is written, so no 0x13 request is ever sent.
    EXPECT_EQ(ecu->count({0x13}), 0);
}

TEST_F(PressureSensorWindow, TypedOffsetsAreCheckedThenWritten) {
    TfrmDSKalibrierdaten w(nullptr, *kelt);
    ModalScript script([&](QWidget*) {
        // 256 is one past a byte: refused, with focus back on the edit and nothing sent.
        type(w.edOffsetDS, QStringLiteral("256"));
        EXPECT_TRUE(w.logic().modified());
        w.btnNullBarOffsetSpeichern->click();
        EXPECT_EQ(boxes.shown.back().text, LoadStr(DSKalibrierdaten::kNotPermissibleText));
        EXPECT_EQ(ecu->count({0x13}), 0) << "nothing sent";
        EXPECT_EQ(w.focusWidget(), w.edOffsetDS);
        EXPECT_TRUE(w.Timer1->isActive());

        type(w.edOffsetDS, QStringLiteral("9"));
        w.btnNullBarOffsetSpeichern->click();
        EXPECT_EQ(boxes.shown.back().text, LoadStr(DSKalibrierdaten::kWrittenText));
        EXPECT_TRUE(w.Timer1->isActive());
        boxes.shown.clear();
        w.btn2->click();
        EXPECT_TRUE(boxes.shown.empty()) << "written: no question";
    });
    // The stored offset is zeroed first, so the bytes checked afterwards can only come from this
    // save.
    ecu->setLocalId(0xCD, {0x00, 0x00});
    EXPECT_EQ(w.Execute(), 1);
    EXPECT_TRUE(script.ran());
    // 9 is written in the same {value + 1, value} shape as the rate, and 0xCE stays untouched.
    EXPECT_EQ(*ecu->localId(0xCD), (SimBytes{0x0A, 0x09}));
    EXPECT_EQ(*ecu->localId(0xCE), (SimBytes{0x00, 0x00}));
}

// An offset that is no byte, typed key by key or pasted, under the C and a German locale: flagged
// as typed, refused by the save with 20097, nothing sent.
TEST_F(PressureSensorWindow, OffsetsThatAreNoByteAreFlaggedAndNotSent) {
    // One window per locale, built while its EntryLocale is alive. The German pass is skipped
    // where no decimal-comma locale can be made.
    for (const bool german : {false, true}) {
        const EntryLocale locale(german);
        if (!locale.available()) continue;
        TfrmDSKalibrierdaten w(nullptr, *kelt);
        ModalScript script([&](QWidget*) {
            for (const Entering how : {Entering::Typed, Entering::Pasted})
                for (const char* text : {"12,5", "12.5", "1234", "-1", "1e3"}) {
                    SCOPED_TRACE(std::string(german ? "German " : "C ") + enteringName(how) + " " + text);
                    EXPECT_GE(enterText(w.edOffsetDS, QString::fromLatin1(text), how), 1) << "no beep";
                    EXPECT_TRUE(shownRefused(w.edOffsetDS));
                    boxes.shown.clear();
                    w.btnNullBarOffsetSpeichern->click();
                    // Exactly one box per refused save, with the text kept for correction.
                    EXPECT_EQ(boxes.texts(), std::vector<std::string>{LoadStr(DSKalibrierdaten::kNotPermissibleText)});
                    EXPECT_EQ(w.edOffsetDS->text(), QString::fromLatin1(text));
                    EXPECT_EQ(ecu->count({0x13}), 0) << "nothing sent";
                }
            // A whole byte typed afterwards beeps nothing and clears the flag; Cancel then ends
            // with 2.
            EXPECT_EQ(enterText(w.edOffsetDS, QStringLiteral("12"), Entering::Typed), 0);
            EXPECT_FALSE(shownRefused(w.edOffsetDS));
            w.btn1->click();
        });
        EXPECT_EQ(w.Execute(), 2);
        EXPECT_TRUE(script.ran());
        }
}

// A give-up in the data window's timer closes it with 2, and an automation client hears it close.
TEST_F(PressureSensorWindow, AGivenUpDataWindowClosesAndIsWithdrawn) {
    QMainWindow main;
    main.setCentralWidget(new QWidget);
    main.show();
    QtApplicationWindows windows{&main};
    // In automation mode with a hub bound to a real main window, the modal window is listed while
    // open and must be withdrawn when the give-up closes it.
    AutomatisierungsModus = 1;
    applicationHub().setWindows(&windows);
    TfrmDSKalibrierdaten w(&main, *kelt);
    bool announced = false;
    ModalScript script([&](QWidget*) {
        announced = applicationHub().ModalWindows().size() == 1;
        ecu->injectNegative({0x44});
        errors.script(GiveUp);
        allowNextRead();
        ASSERT_TRUE(processEventsUntil([&] { return !w.isVisible(); }));
    });
    const int result = w.Execute();
    // The results are read first; then the hub and the mode are reset before the checks, so no
    // later test runs in automation mode.
    const bool withdrawn = applicationHub().ModalWindows().empty();
    applicationHub().setWindows(nullptr);
    AutomatisierungsModus = 0;
    EXPECT_TRUE(script.ran());
    EXPECT_EQ(result, 2);
    EXPECT_TRUE(announced);
    EXPECT_TRUE(withdrawn);
    EXPECT_EQ(kelt->DiagnoseAktiv, 0);
}

}  // namespace
