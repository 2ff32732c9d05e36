// The raise/lower and calibration window and its level entry, against the simulated ECU through
// the real driver and the test build of the USB library, with an error dialog that keeps the
// event loop running: its controls per mode, the hold-to-act buttons, and that every way out
// leaves the valves released.
#include "Hebensenken.h"
#include "Hebensenkenniveaueingabeeinpunktkalibrierung.h"
#include "HoldButton.h"

#include "DrivingWindowFixture.h"
#include "HeldKeys.h"
#include "ErrorTexts.h"
#include "NumericEntryTyping.h"
#include "StringTable.h"
#include "UiTestSupport.h"

#include <QApplication>
#include <QClipboard>
#include <QFocusEvent>
#include <QGroupBox>
#include <QKeyEvent>
#include <QLabel>
#include <QLayout>
#include <QLineEdit>
#include <QLocale>
#include <QMouseEvent>
#include <QPushButton>
#include <QTest>
#include <QTimer>

#include <cctype>
#include <functional>
#include <optional>
#include <ostream>
#include <string>
#include <tuple>
#include <vector>

namespace {

using Word = DrivingWindowFixture::Word;
const SimBytes kHoldBody = {0x21, 0x00, 0x00};
const SimBytes kChargeRearBody = {0x21, 0x07, 0x00};
const Word kChargeRear = {0x07, 0x00};

QString str(int id) { return QString::fromStdString(LoadStr(id)); }

// The text shown right of a value label on its line, as the eye reads the laid-out window.
std::string unitBesideValue(QLabel* value) {
    QWidget* box = value->parentWidget();
    // Laid out as the window would lay the box out at its preferred size.
    box->resize(box->sizeHint());
    box->layout()->setGeometry(box->rect());
    const QRect row = value->geometry();
    for (QLabel* label : box->findChildren<QLabel*>()) {
        const QRect g = label->geometry();
        if (label == value || label->isHidden() || g.left() < row.right()) continue;
        if (g.center().y() >= row.top() && g.center().y() <= row.bottom()) return label->text().toStdString();
    }
    return "";
}

// A 10 78 01 00 ECU with every capability, connected through the real driver.
class HebenSenkenWindow : public DrivingWindowFixture {
public:
    void SetUp() override {
        DrivingWindowFixture::SetUp();
        attr.Anwendungstitel = "Tarvik";
        ecu->setConfiguration(0xFF, 0xFF, 0xFF, 0xFF);
        ASSERT_EQ(OpenDiagInterface(kSimulatedPort), 0);
        ASSERT_TRUE(kelt->ConnectEcu().connected());
        kelt->DeriveEcuType();
        ASSERT_EQ(kelt->ReadConfiguration(), 0);
        kelt->DiagnoseAktiv = 1;
        ecu->setClock(levelClock);
        ecu->clearLog();
    }
    // Charging with both rear valves, held by the mouse.
    void chargeRear(TfrmHebenSenken& w) {
        for (QPushButton* valve : {w.btn2WSLinks, w.btn2WSRechts})
            if (!valve->isChecked()) valve->click();
        sendMouse(w.btnHeben, QEvent::MouseButtonPress);
        ASSERT_TRUE(w.btnHeben->isHeld());
        ASSERT_TRUE(waitForWord(kChargeRear));
    }
    // The actuations carried out from `from` on: none charges or vents (the lead request may
    // come with the first idle tick).
    bool nothingDrivenFrom(std::size_t from) const {
        const std::vector<SimActuation> all = ecu->actuations();
        for (std::size_t i = from; i < all.size(); ++i)
            if (all[i].body[0] == 0x21 && all[i].body != kHoldBody) return false;
        return true;
    }
    // A few more ticks of the window's own timer.
    void letTicksRun(TfrmHebenSenken& w, int ticks = 3) {
        for (int i = 0; i < ticks; ++i) {
            const std::size_t before = ecu->messages().size();
            processEventsUntil([&] { return ecu->messages().size() > before || !w.isVisible(); });
        }
    }
    // Space pressed on the button and held: no release follows until the test sends it.
    void pressSpace(QWidget* target, bool autoRepeat = false) {
        QKeyEvent space(QEvent::KeyPress, Qt::Key_Space, Qt::NoModifier, QStringLiteral(" "), autoRepeat);
        QCoreApplication::sendEvent(target, &space);
    }
    void releaseSpace(QWidget* target, bool autoRepeat = false) {
        QKeyEvent space(QEvent::KeyRelease, Qt::Key_Space, Qt::NoModifier, QStringLiteral(" "), autoRepeat);
        QCoreApplication::sendEvent(target, &space);
    }
    // Charging with both rear valves, held by the space key.
    void chargeRearWithSpace(TfrmHebenSenken& w) {
        for (QPushButton* valve : {w.btn2WSLinks, w.btn2WSRechts})
            if (!valve->isChecked()) valve->click();
        w.btnHeben->setFocus();
        pressSpace(w.btnHeben);
        ASSERT_TRUE(w.btnHeben->isHeld());
        ASSERT_TRUE(waitForWord(kChargeRear));
    }
    void setCalibrationType(bool normalLevelOnly) {
        SimBytes d1 = *ecu->localId(0xD1);
        if (normalLevelOnly)
            d1[0] |= 0x40;
        else
            d1[0] &= ~0x40;
        ecu->setLocalId(0xD1, d1);
    }
    // The time the simulated levels move by.
    FakeClock levelClock{1000};
};

// --- controls per mode ----------------------------------------------------------------------------

struct LayoutCase {
    std::string name;
    HebenSenkenMode mode;
    QString title;
    QSize minimum;
    bool calibrationGroups;
    bool tiltGroup;
    int hint;
};

void PrintTo(const LayoutCase& c, std::ostream* os) { *os << c.name; }

class WindowModes : public HebenSenkenWindow, public ::testing::WithParamInterface<LayoutCase> {};

TEST_P(WindowModes, ShowTheirControls) {
    const LayoutCase& c = GetParam();
    TfrmHebenSenken w(nullptr, *kelt);
    EXPECT_EQ(w.windowTitle(), "Lifting/lowering");
    EXPECT_EQ(w.size(), QSize(792, 566));
    EXPECT_EQ(w.btn1->text(), "&Cancel");
    EXPECT_EQ(w.btn2->text(), "&OK");
    EXPECT_TRUE(w.btn3->isHidden());
    EXPECT_EQ(w.AnsteuerTimer->interval(), 1);
    EXPECT_FALSE(w.AnsteuerTimer->isActive());
    EXPECT_EQ(w.lblHinweis->text(), "Select valves to be activated and move to ride height");
    EXPECT_EQ(w.lblDruck->text(), "---");
    EXPECT_TRUE(w.gbKalibrierart->isHidden());
    EXPECT_TRUE(w.gbTSKalibrierung->isHidden());

    ASSERT_TRUE(w.prepareExecute(c.mode));
    EXPECT_EQ(w.windowTitle(), c.title);
    EXPECT_EQ(w.minimumSize(), c.minimum);
    EXPECT_EQ(!w.gbKalibrierart->isHidden(), c.calibrationGroups);
    EXPECT_EQ(!w.gbKalibrierschritte->isHidden(), c.calibrationGroups);
    EXPECT_EQ(!w.gbTSKalibrierung->isHidden(), c.tiltGroup);
    EXPECT_EQ(w.lblHinweis->text(), str(c.hint));
    EXPECT_EQ(w.lblEinheitNiveaus->text(), QString::fromStdString(kelt->LevelUnitText()));
    // Each of the four value rows shows its unit beside its value.
    for (QLabel* value : {w.lblNiveauVorderachse, w.lblNiveauHinterachseLinks, w.lblNiveauHinterachseRechts, w.lblDruck})
        EXPECT_EQ(unitBesideValue(value), "counts") << value->objectName().toStdString();
    EXPECT_TRUE(w.btnKalibrierungStarten->isEnabled());
    for (QPushButton* step : {w.btnFNSpeichern, w.btnONSpeichern, w.btnUNSpeichern, w.btnKalibrierungBeenden})
        EXPECT_FALSE(step->isEnabled());
    for (QPushButton* valve : {w.btn1WSLinks, w.btn1WSRechts, w.btn2WSLinks, w.btn2WSRechts, w.btnQDrossel}) {
        EXPECT_TRUE(valve->isEnabled()) << valve->objectName().toStdString();
        EXPECT_TRUE(valve->isCheckable());
    }
    EXPECT_EQ(w.btnHeben->text(), "Charge");
    EXPECT_EQ(w.btnSenken->text(), "Vent");
}

INSTANTIATE_TEST_SUITE_P(
    Modes, WindowModes,
    ::testing::Values(
        LayoutCase{"RaiseLower", HebenSenkenMode::RaiseLower, "Lifting/lowering", {680, 400}, false, false, 20411},
        LayoutCase{"DistanceSensors", HebenSenkenMode::DistanceSensors, "Calibrate the distance sensors",
                   {680, 590}, true, false, 20410},
        LayoutCase{"CharacteristicCurve", HebenSenkenMode::CharacteristicCurve, "Lifting/lowering", {0, 0}, true,
                   false, 20410},
        LayoutCase{"TiltSensors", HebenSenkenMode::TiltSensors, "Calibration of the tilt sensors", {680, 590},
                   false, true, 20421}),
    [](const auto& info) { return info.param.name; });

TEST_F(HebenSenkenWindow, ValveButtonsTheEcuDoesNotOfferAreDisabled) {
    kelt->CfgValve1WSLeft = kelt->CfgValve1WSRight = kelt->CfgCrossThrottle = 0;
    TfrmHebenSenken w(nullptr, *kelt);
    ASSERT_TRUE(w.prepareExecute(HebenSenkenMode::RaiseLower));
    EXPECT_FALSE(w.btn1WSLinks->isEnabled());
    EXPECT_FALSE(w.btn1WSRechts->isEnabled());
    EXPECT_FALSE(w.btnQDrossel->isEnabled());
    EXPECT_TRUE(w.btn2WSLinks->isEnabled());
}

TEST_F(HebenSenkenWindow, FaultySensorValuesOpenNoWindow) {
    ecu->setStatusValue(0x46, 4, 100);
    TfrmHebenSenken w(nullptr, *kelt);
    EXPECT_EQ(w.Execute(HebenSenkenMode::DistanceSensors), 2);
    ASSERT_EQ(boxes.shown.size(), 1u);
    EXPECT_EQ(boxes.shown[0].text, LoadStr(20117));
    EXPECT_EQ(ecu->count({0x21}), 0);
}

// --- the hold buttons -----------------------------------------------------------------------------

TEST_F(HebenSenkenWindow, ChargeActsOnlyWhileTheButtonIsReallyHeld) {
    TfrmHebenSenken w(nullptr, *kelt);
    std::vector<std::string> steps;
    ModalScript script([&](QWidget*) {
        ASSERT_NO_FATAL_FAILURE(chargeRear(w));
        const std::array<uint8_t, 2> rearBefore = ecu->statusValue(0x46);
        levelClock.advance(1000);
        // Released anywhere: the mouse button comes up over another widget.
        sendMouse(w.btnHeben, QEvent::MouseButtonRelease);
        EXPECT_FALSE(w.btnHeben->isHeld());
        EXPECT_TRUE(waitForWord({0, 0}));
        EXPECT_NE(ecu->statusValue(0x46), rearBefore);

        // The focus moves away while held.
        ASSERT_NO_FATAL_FAILURE(chargeRear(w));
        QFocusEvent focusOut(QEvent::FocusOut, Qt::TabFocusReason);
        QCoreApplication::sendEvent(w.btnHeben, &focusOut);
        EXPECT_FALSE(w.btnHeben->isHeld());
        EXPECT_TRUE(waitForWord({0, 0}));
        std::size_t from = ecu->actuations().size();
        letTicksRun(w);
        EXPECT_TRUE(nothingDrivenFrom(from));

        // Disabled while held.
        sendMouse(w.btnHeben, QEvent::MouseButtonRelease);
        ASSERT_NO_FATAL_FAILURE(chargeRear(w));
        w.btnHeben->setEnabled(false);
        EXPECT_FALSE(w.btnHeben->isHeld());
        EXPECT_TRUE(waitForWord({0, 0}));
        w.btnHeben->setEnabled(true);

        // Another window shows over this one while held.
        sendMouse(w.btnHeben, QEvent::MouseButtonRelease);
        ASSERT_NO_FATAL_FAILURE(chargeRear(w));
        QWidget other;
        other.show();
        EXPECT_FALSE(w.btnHeben->isHeld());
        EXPECT_TRUE(waitForWord({0, 0}));
        // The activation moves to the other window and back, as the platform gets to it.
        letTicksRun(w);
        other.hide();
        letTicksRun(w);

        // Vent with the space key; charge wins while both are held.
        w.btnSenken->setFocus();
        QKeyEvent space(QEvent::KeyPress, Qt::Key_Space, Qt::NoModifier, QStringLiteral(" "));
        QCoreApplication::sendEvent(w.btnSenken, &space);
        EXPECT_TRUE(waitForWord({0x06, 0x00}));
        QKeyEvent up(QEvent::KeyRelease, Qt::Key_Space, Qt::NoModifier, QStringLiteral(" "));
        QCoreApplication::sendEvent(w.btnSenken, &up);
        EXPECT_TRUE(waitForWord({0, 0}));
        w.btn1->click();
    });
    EXPECT_EQ(w.Execute(HebenSenkenMode::RaiseLower), 2);
    EXPECT_TRUE(script.ran());
    EXPECT_TRUE(ecu->released());
}

TEST_F(HebenSenkenWindow, AFailedTickWhileChargeIsHeldShowsItsDialogOnlyAfterTheRelease) {
    TfrmHebenSenken w(nullptr, *kelt);
    std::vector<Word> wordsAtDialog;
    std::vector<std::string> requestsAtDialog;
    ModalScript script([&](QWidget*) {
        ASSERT_NO_FATAL_FAILURE(chargeRear(w));
        errors.whenShown = [&](int32_t) {
            wordsAtDialog.push_back(word());
            requestsAtDialog.push_back(traceText(_msgRequest));
        };
        // The next pressure read fails while the technician holds "Charge"; the dialog keeps
        // the mouse button from coming up over the window.
        ecu->injectNegative({0x44});
        errors.script(RepeatOperation);
        ASSERT_TRUE(processEventsUntil([&] { return errors.shownCodes().size() == 1; }));
        const std::size_t afterDialog = ecu->actuations().size();
        letTicksRun(w, 6);
        EXPECT_TRUE(nothingDrivenFrom(afterDialog)) << "the hold was dropped";
        w.btn1->click();
    });
    EXPECT_EQ(w.Execute(HebenSenkenMode::RaiseLower), 2);
    ASSERT_TRUE(script.ran());
    EXPECT_EQ(wordsAtDialog, (std::vector<Word>{Word{0x00, 0x00}})) << "the valves still charged under the dialog";
    ASSERT_EQ(requestsAtDialog.size(), 1u);
    EXPECT_EQ(requestsAtDialog[0].find("21 00 00"), std::string::npos)
        << "the dialog shows the failed read, not the release: " << requestsAtDialog[0];
    EXPECT_EQ(errors.unexpectedCodes(), 0u);
}

// --- a button's work or a modal window while a hold button is down ---------------------------------

// What the technician does while "Charge" holds the valves open.
struct HeldWorkCase {
    std::string name;
    HebenSenkenMode mode;
    bool normalLevelOnly;  // the calibration type of a distance-sensor calibration
    bool heldBySpace;      // else the mouse
    // The steps before the hold (the calibration steps up to the button).
    std::function<void(TfrmHebenSenken&)> before;
    // The press of the button (an instant click: no focus moves; or its mnemonic).
    std::function<void(TfrmHebenSenken&)> act;
    bool showsBox;     // the button's work ends with a message box
    bool opensDialog;  // it opens the level entry (cancelled here)
    bool instant = true;  // the button's work starts at once (else after its press animation)
};

void PrintTo(const HeldWorkCase& c, std::ostream* os) { *os << c.name; }

class ButtonWorkWhileHeld : public HebenSenkenWindow, public ::testing::WithParamInterface<HeldWorkCase> {};

// The release reaches the ECU before the button's first request and before any box or dialog
// shows, and the hold is dropped for good: the ticks after it drive nothing.
TEST_P(ButtonWorkWhileHeld, FindsTheValvesReleased) {
    const HeldWorkCase& c = GetParam();
    if (c.mode == HebenSenkenMode::DistanceSensors) setCalibrationType(c.normalLevelOnly);
    TfrmHebenSenken w(nullptr, *kelt);
    std::vector<Word> wordsAtModals;
    boxes.answer = [&](const ShownBox& box) {
        wordsAtModals.push_back(word());
        return (box.flags & MB_TYPEMASK) == MB_OKCANCEL ? IDCANCEL : IDOK;
    };
    std::vector<SimBytes> afterAct;
    ModalScript script([&](QWidget*) {
        c.before(w);
        if (c.heldBySpace) {
            ASSERT_NO_FATAL_FAILURE(chargeRearWithSpace(w));
        } else {
            ASSERT_NO_FATAL_FAILURE(chargeRear(w));
        }
        wordsAtModals.clear();
        const std::size_t from = ecu->bodies().size();
        const std::size_t boxesBefore = boxes.shown.size();
        std::optional<ModalScript> dialog;
        if (c.opensDialog)
            dialog.emplace([&](QWidget* modal) {
                wordsAtModals.push_back(word());
                if (modal != &w) qobject_cast<TNBasisDialog*>(modal)->btn1->click();
            });
        c.act(w);
        if (c.showsBox) {
            ASSERT_TRUE(processEventsUntil([&] { return boxes.shown.size() > boxesBefore; }));
        }
        if (c.opensDialog) {
            EXPECT_TRUE(dialog->ran());
        }
        ASSERT_GT(ecu->bodies().size(), from);
        const std::vector<SimBytes> bodies = ecu->bodies();
        afterAct.assign(bodies.begin() + static_cast<long>(from), bodies.end());
        EXPECT_FALSE(w.btnHeben->isHeld());
        const std::size_t afterWork = ecu->actuations().size();
        letTicksRun(w);
        EXPECT_TRUE(nothingDrivenFrom(afterWork)) << "the hold was dropped";
        if (c.heldBySpace) releaseSpace(w.btnHeben);
        else sendMouse(w.btnHeben, QEvent::MouseButtonRelease);
        if (w.isVisible()) w.btn1->click();
    });
    w.Execute(c.mode);
    ASSERT_TRUE(script.ran());
    // A mnemonic's click comes after the button's press animation, an instant click at once.
    if (c.instant) {
        ASSERT_FALSE(afterAct.empty());
        EXPECT_EQ(afterAct.front(), kHoldBody) << "the first request after the click releases the valves";
    }
    if (c.showsBox || c.opensDialog) {
        ASSERT_FALSE(wordsAtModals.empty());
    }
    for (const Word& at : wordsAtModals) EXPECT_EQ(at, (Word{0x00, 0x00})) << "a box or dialog showed while charging";
    EXPECT_TRUE(ecu->released());
}

void noSteps(TfrmHebenSenken&) {}

INSTANTIATE_TEST_SUITE_P(
    Cases, ButtonWorkWhileHeld,
    ::testing::Values(
        HeldWorkCase{"AltOWhileTheMouseHoldsCharge", HebenSenkenMode::DistanceSensors, false, false, noSteps,
                     [](TfrmHebenSenken& w) {
                         w.activateWindow();
                         ASSERT_TRUE(QTest::qWaitForWindowActive(&w));
                         QTest::keyClick(&w, Qt::Key_O, Qt::AltModifier);
                     },
                     true, false, false},
        HeldWorkCase{"OkWhileSpaceHoldsCharge", HebenSenkenMode::DistanceSensors, false, true, noSteps,
                     [](TfrmHebenSenken& w) { w.btn2->click(); }, true, false},
        HeldWorkCase{"SaveLowerLevelWhileSpaceHoldsCharge", HebenSenkenMode::DistanceSensors, false, true,
                     [](TfrmHebenSenken& w) {
                         w.btnKalibrierungStarten->click();
                         w.btnFNSpeichern->click();
                         w.btnONSpeichern->click();
                         ASSERT_TRUE(w.btnUNSpeichern->isEnabled());
                     },
                     [](TfrmHebenSenken& w) { w.btnUNSpeichern->click(); }, true, false},
        HeldWorkCase{"TiltSaveWhileSpaceHoldsCharge", HebenSenkenMode::TiltSensors, false, true, noSteps,
                     [](TfrmHebenSenken& w) { w.BitBtnTiltsensorwerteSpeichern->click(); }, false, false},
        HeldWorkCase{"StartCalibrationWhileSpaceHoldsCharge", HebenSenkenMode::DistanceSensors, true, true,
                     noSteps, [](TfrmHebenSenken& w) { w.btnKalibrierungStarten->click(); }, true, true}),
    [](const auto& info) { return info.param.name; });

// Any modal window, not only a button's: the release goes out before it shows, whoever shows it.
TEST_F(HebenSenkenWindow, AnyModalWindowWhileChargeIsHeldFindsTheValvesReleased) {
    TfrmHebenSenken w(nullptr, *kelt);
    std::vector<Word> wordsAtModals;
    boxes.answer = [&](const ShownBox&) {
        wordsAtModals.push_back(word());
        return IDOK;
    };
    ModalScript script([&](QWidget*) {
        // A message box from elsewhere (the program's own, not this window's).
        ASSERT_NO_FATAL_FAILURE(chargeRear(w));
        MsgBox("Another message", "Tarvik", MB_OK);
        EXPECT_FALSE(w.logic().chargeHeld());
        sendMouse(w.btnHeben, QEvent::MouseButtonRelease);
        // One of the program's dialogs.
        ASSERT_NO_FATAL_FAILURE(chargeRear(w));
        {
            TNBasisDialog other(&w);
            ModalScript close([&](QWidget* modal) {
                wordsAtModals.push_back(word());
                qobject_cast<TNBasisDialog*>(modal)->btn1->click();
            });
            other.closeWith(other.btn1, IDCANCEL);
            other.exec();
        }
        EXPECT_FALSE(w.btnHeben->isHeld());
        const std::size_t from = ecu->actuations().size();
        letTicksRun(w);
        EXPECT_TRUE(nothingDrivenFrom(from));
        sendMouse(w.btnHeben, QEvent::MouseButtonRelease);
        w.btn1->click();
    });
    w.Execute(HebenSenkenMode::RaiseLower);
    ASSERT_TRUE(script.ran());
    EXPECT_EQ(wordsAtModals, (std::vector<Word>{Word{0x00, 0x00}, Word{0x00, 0x00}}));
    EXPECT_TRUE(ecu->released());
}

// After a request has timed out on an interface that no longer answers, the release before the
// error dialog waits only briefly for its own answer: the technician does not wait a second full
// time-out with "Charge" shown pressed. The repeat asked for waits the full time again.
TEST_F(HebenSenkenWindow, TheReleaseBeforeADialogOnASilentInterfaceWaitsOnlyBriefly) {
    TfrmHebenSenken w(nullptr, *kelt);
    std::vector<uint32_t> readsAtDialog;
    std::vector<SimBytes> lastSentAtDialog;
    std::size_t readsBefore = 0;
    ModalScript script([&](QWidget*) {
        ASSERT_NO_FATAL_FAILURE(chargeRear(w));
        errors.whenShown = [&](int32_t) {
            const std::vector<uint32_t> reads = bus.counters().readTimeouts;
            readsAtDialog.assign(reads.begin() + static_cast<long>(readsBefore), reads.end());
            lastSentAtDialog.push_back(sim->messagesForEcu().back());
            sim->setSilent(false);
        };
        readsBefore = bus.counters().readTimeouts.size();
        sim->setSilent(true);
        errors.script(RepeatOperation);
        ASSERT_TRUE(processEventsUntil([&] { return errors.shownCodes().size() == 1; }));
        w.btn1->click();
    });
    w.Execute(HebenSenkenMode::RaiseLower);
    ASSERT_TRUE(script.ran());
    ASSERT_EQ(errors.shownCodes().size(), 1u);
    EXPECT_EQ(errors.shownCodes()[0], DIAG_ERR_TIMEOUT);
    ASSERT_EQ(readsAtDialog.size(), 2u) << "the timed-out request, then the release";
    EXPECT_EQ(readsAtDialog[0], 10000u);
    EXPECT_LE(readsAtDialog[1], 200u) << "the release waited a full time-out again";
    EXPECT_EQ(lastSentAtDialog, (std::vector<SimBytes>{SimBytes{0x83, 0x21, 0x00, 0x00}}))
        << "the release went out over the dead link before the dialog";
    const std::vector<uint32_t> reads = bus.counters().readTimeouts;
    ASSERT_GT(reads.size(), readsBefore + 2);
    EXPECT_EQ(reads[readsBefore + 2], 10000u) << "the repeat waits as long as ever";
    EXPECT_TRUE(ecu->released());
}

// --- a key held while a dialog opens ------------------------------------------------------------------

// The technician holds Space on "Charge", or Enter on "Start calibration", a little too long:
// the level entry opens while the key is down. Its auto-repeat (marked as such or not) and its
// release reach the entry, and none of them answers it; only a new press does.
struct HeldKeyCase {
    std::string name;
    int key;
    bool onCharge;  // Space on "Charge", then "Start calibration" clicked; else Enter on the button
};

void PrintTo(const HeldKeyCase& c, std::ostream* os) { *os << c.name; }

class KeyHeldIntoTheLevelEntry : public HebenSenkenWindow, public ::testing::WithParamInterface<HeldKeyCase> {};

TEST_P(KeyHeldIntoTheLevelEntry, AnswersNothing) {
    const HeldKeyCase& c = GetParam();
    HeldKeys::install();
    setCalibrationType(true);
    TfrmHebenSenken w(nullptr, *kelt);
    auto key = [&](QWidget* target, QEvent::Type type, bool autoRepeat) {
        const QString text = c.key == Qt::Key_Space ? QStringLiteral(" ") : QStringLiteral("\r");
        QKeyEvent event(type, c.key, Qt::NoModifier, text, autoRepeat);
        QCoreApplication::sendEvent(target, &event);
    };
    bool entryOpen = false;
    bool stayedOpen = false;
    bool newPressAnswered = false;
    ModalScript script([&](QWidget*) {
        if (c.onCharge) {
            ASSERT_NO_FATAL_FAILURE(chargeRearWithSpace(w));
        }
        ModalScript entry([&](QWidget* modal) {
            auto* d = qobject_cast<TfrmNiveaueingabeEinpunktkalibrierung*>(modal);
            ASSERT_NE(d, nullptr);
            entryOpen = true;
            // On the default button (OK), where a press and a release would click it.
            d->btn2->setFocus();
            QWidget* target = d->btn2;
            key(target, QEvent::KeyPress, false);  // a repeat the platform did not mark
            key(target, QEvent::KeyRelease, true);
            key(target, QEvent::KeyPress, true);
            key(target, QEvent::KeyRelease, true);
            key(target, QEvent::KeyPress, true);
            key(target, QEvent::KeyRelease, false);  // the technician lets go
            QCoreApplication::processEvents();
            stayedOpen = d->isVisible();
            // A new press of the same key is an answer: Cancel.
            d->btn1->setFocus();
            key(d->btn1, QEvent::KeyPress, false);
            key(d->btn1, QEvent::KeyRelease, false);
            QCoreApplication::processEvents();
            newPressAnswered = !d->isVisible();
            if (d->isVisible()) d->btn1->click();
        });
        if (c.onCharge) {
            w.btnKalibrierungStarten->click();
        } else {
            w.btnKalibrierungStarten->setFocus();
            key(w.btnKalibrierungStarten, QEvent::KeyPress, false);
        }
        EXPECT_TRUE(entry.ran());
        w.btn1->click();
    });
    w.Execute(HebenSenkenMode::DistanceSensors);
    ASSERT_TRUE(script.ran());
    EXPECT_TRUE(entryOpen);
    EXPECT_TRUE(stayedOpen) << "the held key answered the level entry";
    EXPECT_TRUE(newPressAnswered) << "a new press must still answer";
    EXPECT_EQ(ecu->count({0x13}), 0) << "nothing written";
    EXPECT_TRUE(ecu->released());
}

INSTANTIATE_TEST_SUITE_P(Keys, KeyHeldIntoTheLevelEntry,
                         ::testing::Values(HeldKeyCase{"SpaceOnCharge", Qt::Key_Space, true},
                                           HeldKeyCase{"EnterOnStartCalibration", Qt::Key_Return, false}),
                         [](const auto& info) { return info.param.name; });

// --- every way out ----------------------------------------------------------------------------------

enum class WayOut {
    OkAfterQuestion,
    Cancel,
    Escape,
    CloseBox,
    ExitRequest,
    GiveUpInRead,
    GiveUpInCharge,
    RepeatWhileCharging,
    Deactivated,
};

struct WayOutCase {
    std::string name;
    WayOut way;
    int result;
};

void PrintTo(const WayOutCase& c, std::ostream* os) { *os << c.name; }

class WaysOut : public HebenSenkenWindow, public ::testing::WithParamInterface<WayOutCase> {};

TEST_P(WaysOut, LeaveTheValvesReleased) {
    const WayOutCase& c = GetParam();
    TfrmHebenSenken w(nullptr, *kelt);
    std::size_t afterDialog = 0;  // the actuations before the dialog or the deactivation ended
    ModalScript script([&](QWidget* modal) {
        ASSERT_EQ(modal, &w);
        ASSERT_NO_FATAL_FAILURE(chargeRear(w));
        switch (c.way) {
        case WayOut::OkAfterQuestion:
            sendMouse(w.btnHeben, QEvent::MouseButtonRelease);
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
        case WayOut::GiveUpInRead:
        case WayOut::GiveUpInCharge:
            ecu->injectNegative(c.way == WayOut::GiveUpInRead ? SimBytes{0x46} : kChargeRearBody);
            errors.script(GiveUp);
            ASSERT_TRUE(processEventsUntil([&] { return !modal->isVisible(); })) << "the window closes by itself";
            break;
        case WayOut::RepeatWhileCharging:
            ecu->injectNegative(kChargeRearBody);
            errors.script(RepeatOperation);
            ASSERT_TRUE(processEventsUntil([&] { return errors.shownCodes().size() == 1; }));
            afterDialog = ecu->actuations().size();
            EXPECT_EQ(ecu->actuations().back().body, kHoldBody) << "the repeat holds";
            letTicksRun(w, 6);
            EXPECT_TRUE(w.btnHeben->isHeld()) << "the mouse button is still down, yet nothing charges";
            w.btn1->click();
            break;
        case WayOut::Deactivated: {
            QWidget other;
            other.show();
            QApplication::setActiveWindow(&other);
            EXPECT_FALSE(w.btnHeben->isHeld());
            afterDialog = ecu->actuations().size();
            letTicksRun(w, 6);
            other.hide();
            w.btn1->click();
            break;
        }
        }
    });
    const int result = w.Execute(HebenSenkenMode::TiltSensors);
    ASSERT_TRUE(script.ran());
    if (c.way != WayOut::ExitRequest) {
        EXPECT_EQ(result, c.result);
    }
    EXPECT_FALSE(w.AnsteuerTimer->isActive());
    EXPECT_TRUE(ecu->released());
    EXPECT_EQ(ecu->actuations().back().body, kHoldBody);
    if (afterDialog) {
        EXPECT_TRUE(nothingDrivenFrom(afterDialog)) << "no charge after the dialog";
    }
    const bool givenUp = c.way == WayOut::GiveUpInRead || c.way == WayOut::GiveUpInCharge;
    EXPECT_EQ(kelt->DiagnoseAktiv, givenUp ? 0 : 1);
    EXPECT_EQ(errors.unexpectedCodes(), 0u);
    if (c.way == WayOut::OkAfterQuestion) {
        ASSERT_FALSE(boxes.shown.empty());
        EXPECT_EQ(boxes.shown.back().text, LoadStr(HebenSenken::kNotSavedQuestionText));
    }
}

INSTANTIATE_TEST_SUITE_P(Ways, WaysOut,
                         ::testing::Values(WayOutCase{"OkAfterQuestion", WayOut::OkAfterQuestion, 1},
                                           WayOutCase{"Cancel", WayOut::Cancel, 2},
                                           WayOutCase{"Escape", WayOut::Escape, 2},
                                           WayOutCase{"CloseBox", WayOut::CloseBox, 2},
                                           WayOutCase{"ExitRequest", WayOut::ExitRequest, 0},
                                           WayOutCase{"GiveUpInRead", WayOut::GiveUpInRead, 2},
                                           WayOutCase{"GiveUpInCharge", WayOut::GiveUpInCharge, 2},
                                           WayOutCase{"RepeatWhileCharging", WayOut::RepeatWhileCharging, 2},
                                           WayOutCase{"Deactivated", WayOut::Deactivated, 2}),
                         [](const auto& info) { return info.param.name; });

TEST_F(HebenSenkenWindow, AGivenUpCalibrationStepClosesTheWindowReleased) {
    SimBytes d1 = *ecu->localId(0xD1);
    d1[0] &= ~0x40;  // three levels
    ecu->setLocalId(0xD1, d1);
    TfrmHebenSenken w(nullptr, *kelt);
    ModalScript script([&](QWidget*) {
        w.btnKalibrierungStarten->click();
        EXPECT_TRUE(w.btnFNSpeichern->isEnabled());
        ecu->injectNegative({0x20});
        errors.script(GiveUp);
        w.btnFNSpeichern->click();
        EXPECT_FALSE(w.isVisible());
    });
    EXPECT_EQ(w.Execute(HebenSenkenMode::DistanceSensors), 2);
    EXPECT_TRUE(script.ran());
    EXPECT_TRUE(ecu->released());
    EXPECT_EQ(kelt->DiagnoseAktiv, 0);
}

// Three-level calibration: the check read after "Save lower level" fails once. Repeat reads
// again, the ECU keeps the three levels driven to and success is told; a give-up closes the
// window with the word that the calibration is unchecked, never with success.
class CheckReadInTheWindow : public HebenSenkenWindow, public ::testing::WithParamInterface<int> {};

TEST_P(CheckReadInTheWindow, RepeatKeepsTheNormalLevelAndGiveUpIsNoSuccess) {
    const int answer = GetParam();
    SimBytes d1 = *ecu->localId(0xD1);
    d1[0] &= ~0x40;  // three levels
    ecu->setLocalId(0xD1, d1);
    TfrmHebenSenken w(nullptr, *kelt);
    ModalScript script([&](QWidget*) {
        // The vehicle at the normal, upper and lower level: front, rear left, rear right.
        auto driveTo = [&](uint8_t front, uint8_t left, uint8_t right) {
            ecu->setStatusValue(0x43, 200, front);
            ecu->setStatusValue(0x46, left, right);
        };
        w.btnKalibrierungStarten->click();
        driveTo(100, 104, 98);
        w.btnFNSpeichern->click();
        driveTo(140, 131, 128);
        w.btnONSpeichern->click();
        driveTo(60, 71, 70);
        ASSERT_TRUE(w.btnUNSpeichern->isEnabled());
        ecu->injectNegative({0x14, 0xC9});
        errors.script(answer);
        ecu->clearLog();
        boxes.shown.clear();
        w.btnUNSpeichern->click();
        EXPECT_EQ(ecu->count({0x20}), 1);
        EXPECT_EQ(ecu->count({0x25}), 1) << "the store is sent once";
        if (answer == RepeatOperation) {
            EXPECT_EQ(boxes.texts(), std::vector<std::string>{LoadStr(20419)});
            EXPECT_EQ(w.lblHinweis->text(), str(20419));
            w.btn2->click();  // saved: no question
        } else {
            EXPECT_EQ(boxes.texts(), std::vector<std::string>{LoadStr(20905)});
            EXPECT_FALSE(w.isVisible());
        }
    });
    EXPECT_EQ(w.Execute(HebenSenkenMode::DistanceSensors), answer == RepeatOperation ? 1 : 2);
    EXPECT_TRUE(script.ran());
    EXPECT_EQ(errors.shownCodes(), std::vector<int32_t>{JED677_NEGATIVE_ANSWER});
    // Normal rear 101, front 100; upper 129, 140; lower 70, 60; left - right 6.
    SimBytes stored;
    for (uint8_t id = 0xC7; id <= 0xCA; ++id) {
        const SimBytes record = *ecu->localId(id);
        stored.insert(stored.end(), record.begin(), record.end());
    }
    EXPECT_EQ(SimBytes(stored.begin() + 1, stored.end()), (SimBytes{101, 100, 129, 140, 70, 60, 6}));
    EXPECT_TRUE(ecu->released());
}

INSTANTIATE_TEST_SUITE_P(Answers, CheckReadInTheWindow,
                         ::testing::Values(int{RepeatOperation}, int{GiveUp}),
                         [](const auto& info) { return info.param == RepeatOperation ? "Repeat" : "GiveUp"; });

// --- the one-point level entry ----------------------------------------------------------------------

TEST_F(HebenSenkenWindow, LevelEntryTakesOnlyLevels) {
    TfrmNiveaueingabeEinpunktkalibrierung d(nullptr, *kelt);
    EXPECT_EQ(d.windowTitle(), "Level input single point calibration");
    EXPECT_EQ(d.size(), QSize(492, 336));
    EXPECT_EQ(d.minimumSize(), QSize(390, 310));
    EXPECT_EQ(d.btn1->text(), "&Cancel");
    EXPECT_EQ(d.btn2->text(), "&OK");

    LevelValues values = {50, 55, 84, 87, 20, 18, 104};
    std::vector<QString> shown;
    ModalScript script([&](QWidget*) {
        EXPECT_EQ(d.lblNormalNiveauVorn->text(), "55 counts");
        EXPECT_EQ(d.lblNormalNiveauHinten->text(), "50 counts");
        EXPECT_EQ(d.edOberesNiveauVorn->text(), "87");
        // Typed and pasted text other than a level byte is flagged, never dropped unseen.
        QLineEdit* edit = d.edUnteresNiveauHinten;
        EXPECT_FALSE(shownRefused(edit));
        edit->setFocus();
        edit->selectAll();
        QKeyEvent letter(QEvent::KeyPress, Qt::Key_A, Qt::NoModifier, QStringLiteral("a"));
        QCoreApplication::sendEvent(edit, &letter);
        EXPECT_EQ(edit->text(), "a");
        EXPECT_TRUE(shownRefused(edit));
        EXPECT_GE(enterText(edit, QStringLiteral("1x"), Entering::Pasted), 1);
        EXPECT_TRUE(shownRefused(edit));
        EXPECT_GE(enterText(edit, QStringLiteral("2544"), Entering::Pasted), 1);
        EXPECT_TRUE(shownRefused(edit));
        EXPECT_EQ(enterText(edit, QStringLiteral("20"), Entering::Typed), 0);
        EXPECT_FALSE(shownRefused(edit));

        // 4 front and 254 rear are refused, each with its axle's message and focus.
        d.edOberesNiveauVorn->setText(QStringLiteral("4"));
        d.btn2->click();
        EXPECT_TRUE(d.isVisible());
        EXPECT_EQ(boxes.shown.back().text, LoadStr(20090));
        EXPECT_EQ(d.focusWidget(), d.edOberesNiveauVorn);
        d.edOberesNiveauVorn->setText(QStringLiteral("90"));
        d.edUnteresNiveauHinten->setText(QStringLiteral("254"));
        d.btn2->click();
        EXPECT_TRUE(d.isVisible());
        EXPECT_EQ(boxes.shown.back().text, LoadStr(20091));
        EXPECT_EQ(d.focusWidget(), d.edUnteresNiveauHinten);
        d.edUnteresNiveauHinten->setText(QStringLiteral("253"));
        d.btn2->click();
    });
    EXPECT_EQ(d.Execute(values), 1);
    EXPECT_TRUE(script.ran());
    EXPECT_EQ(values, (LevelValues{50, 55, 84, 90, 253, 18, 104}));
}

// "12,5", "12.5" and "1234" in the one-point entry, typed key by key or pasted, under the C and a
// German locale: flagged as typed, refused on OK with 20097 and the focus on the edit, and
// nothing reaches the ECU. (The key filter made 125 and 123 of them, and OK wrote those.)
class OnePointLevelEntry : public HebenSenkenWindow, public ::testing::WithParamInterface<TextEntryCase> {};

TEST_P(OnePointLevelEntry, RefusesWhatTheLevelByteCannotHold) {
    const auto& [german, how, text] = GetParam();
    const EntryLocale locale(german);
    if (!locale.available()) GTEST_SKIP() << "no decimal-comma locale could be made";
    SimBytes d1 = *ecu->localId(0xD1);
    d1[0] |= 0x40;  // calibration of the normal level only
    ecu->setLocalId(0xD1, d1);
    const SimBytes upperFront = *ecu->localId(0xC9);
    TfrmHebenSenken w(nullptr, *kelt);
    bool entered = false;
    ModalScript script([&](QWidget*) {
        ModalScript entry([&](QWidget* modal) {
            auto* d = qobject_cast<TfrmNiveaueingabeEinpunktkalibrierung*>(modal);
            ASSERT_NE(d, nullptr);
            QLineEdit* edit = d->edOberesNiveauVorn;
            EXPECT_GE(enterText(edit, QString::fromLatin1(text), how), 1) << "no beep";
            EXPECT_TRUE(shownRefused(edit));
            d->edUnteresNiveauHinten->setFocus();
            boxes.shown.clear();
            d->btn2->click();
            EXPECT_TRUE(d->isVisible()) << "OK took it";
            EXPECT_EQ(boxes.texts(), std::vector<std::string>{LoadStr(20097)});
            EXPECT_EQ(d->focusWidget(), edit);
            EXPECT_EQ(edit->text(), QString::fromLatin1(text));
            entered = true;
            if (d->isVisible()) d->btn1->click();
        });
        w.btnKalibrierungStarten->click();
        EXPECT_TRUE(entry.ran());
        EXPECT_EQ(boxes.texts(), (std::vector<std::string>{LoadStr(20097), LoadStr(20415)}));
        w.btn1->click();
    });
    EXPECT_EQ(w.Execute(HebenSenkenMode::DistanceSensors), 2);
    EXPECT_TRUE(entered);
    EXPECT_EQ(ecu->count({0x13}), 0) << "nothing written";
    EXPECT_EQ(*ecu->localId(0xC9), upperFront);
    EXPECT_TRUE(ecu->released());
}

INSTANTIATE_TEST_SUITE_P(Texts, OnePointLevelEntry, notALevelByte(), textEntryCaseName);

TEST_F(HebenSenkenWindow, LevelEntryWithoutAFrontAxleLeavesTheFrontAlone) {
    kelt->CfgFrontAxle = 0;
    TfrmNiveaueingabeEinpunktkalibrierung d(nullptr, *kelt);
    EXPECT_FALSE(d.edOberesNiveauVorn->isEnabled());
    EXPECT_FALSE(d.edUnteresNiveauVorn->isEnabled());
    EXPECT_TRUE(d.edOberesNiveauHinten->isEnabled());
    LevelValues values = {50, 55, 84, 87, 20, 18, 104};
    ModalScript script([&](QWidget*) { d.btn2->click(); });
    EXPECT_EQ(d.Execute(values), 1);
    EXPECT_EQ(values, (LevelValues{50, 55, 84, 87, 20, 18, 104}));
}

TEST_F(HebenSenkenWindow, OnePointCalibrationWritesTheEnteredLevelsAndSucceeds) {
    SimBytes d1 = *ecu->localId(0xD1);
    d1[0] |= 0x40;
    ecu->setLocalId(0xD1, d1);
    TfrmHebenSenken w(nullptr, *kelt);
    bool entered = false;
    ModalScript script([&](QWidget*) {
        EXPECT_EQ(w.lblKalibrierart->text(), "Only calibrate normal level");
        {
            // Cancelled: said so, and the window goes on showing and driving.
            ModalScript cancel([&](QWidget* modal) { qobject_cast<TNBasisDialog*>(modal)->btn1->click(); });
            w.btnKalibrierungStarten->click();
            EXPECT_TRUE(cancel.ran());
            EXPECT_EQ(boxes.shown.back().text, LoadStr(20415));
            EXPECT_EQ(w.lblHinweis->text(), str(20415));
            EXPECT_TRUE(w.btnKalibrierungStarten->isEnabled());
            EXPECT_TRUE(w.AnsteuerTimer->isActive());
            EXPECT_EQ(ecu->count({0x13}), 0) << "nothing written";
        }
        ModalScript entry([&](QWidget* modal) {
            auto* d = qobject_cast<TfrmNiveaueingabeEinpunktkalibrierung*>(modal);
            ASSERT_NE(d, nullptr);
            EXPECT_FALSE(w.AnsteuerTimer->isActive()) << "no tick while the entry is open";
            d->edOberesNiveauVorn->setText(QStringLiteral("99"));
            d->btn2->click();
            entered = true;
        });
        w.btnKalibrierungStarten->click();
        EXPECT_TRUE(w.AnsteuerTimer->isActive());
        w.btnFNSpeichern->click();
        EXPECT_EQ(w.lblHinweis->text(), str(20419));
        w.btn2->click();  // saved: no question
    });
    EXPECT_EQ(w.Execute(HebenSenkenMode::DistanceSensors), 1);
    EXPECT_TRUE(entered);
    EXPECT_EQ((*ecu->localId(0xC9))[0], 99) << "upper front";
    EXPECT_TRUE(ecu->released());
}

}  // namespace
