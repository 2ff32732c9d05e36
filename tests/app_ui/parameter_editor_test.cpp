// The parameter editor and its description-file picker under the offscreen platform: against
// the simulated ECU through the real driver and the test build of the USB library, in demo mode,
// and with description files of the test's own.
#include "Parameter.h"
#include "ParameterPKDAuswahl.h"

#include "DriverTestSupport.h"
#include "ErrorReporter.h"
#include "KeltTestSupport.h"
#include "NotAFile.h"
#include "ParameterDrucken.h"
#include "PdfText.h"
#include "ReportTestSupport.h"
#include "ReadOnlyFile.h"
#include "TestProgramContext.h"
#include "MessageBox.h"
#include "NumericEntryTyping.h"
#include "QtMessageBoxService.h"
#include "StringTable.h"
#include "UiTestSupport.h"

#include <QApplication>
#include <QGroupBox>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QLocale>
#include <QListWidget>
#include <QMessageBox>
#include <QMouseEvent>
#include <QPushButton>
#include <QRadioButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QTest>
#include <QWheelEvent>
#include <QTextEdit>
#include <QToolButton>

#include <cctype>
#include <filesystem>
#include <functional>
#include <optional>
#include <tuple>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace {

// The four identity bytes the simulated ECU answers with in SetUp; a description's block length is
// checked against what this ECU returns.
constexpr std::array<uint8_t, 4> kType107001 = {0x10, 0x70, 0x01, 0x00};  // a 40-byte block

// A description of `bytes` bytes: parameter 3 (WORD, factor 0.5, bar), 7 (bit-coded), 9 (offset
// 40, the unit "°C" in Windows-1252), then one byte parameter each from 10 on.
std::string description(std::size_t bytes) {
    // The byte layout follows the sections in order: parameter 3 takes bytes 0 and 1, parameter 7
    // byte 2 and parameter 9 byte 3. The "\xB0" "C" pair is split into two literals so that the C
    // of the unit is not read as part of the hex escape.
    std::string text =
        "[Hinweise]\r\n1=First note\r\n"
        "[ECUListe]\r\n1=841 302 100 0\r\n"
        "[3]\r\nWORD=1\r\nFaktor=0.5\r\nEinheit=bar\r\nText=Pressure limit\r\nText1=front axle\r\n"
        "[7]\r\nBit=1\r\nText0l=Axle off\r\nText0h=Axle on\r\nText7l=Lift off\r\nText7h=Lift on\r\n"
        "[9]\r\nOffset=40\r\nEinheit=\xB0" "C\r\nText=Temperature\r\n";
    // Each byte from index 4 on gets an empty section numbered n + 6. For 40 bytes that is
    // parameters 10 to 45: 36 sections, plus the three above, for the 39 rows the tests expect.
    for (std::size_t n = 4; n < bytes; ++n) text += "[" + std::to_string(n + 6) + "]\r\n";
    return text;
}

// The block the tests start from: 300 (150.0 bar), bits 5, 200 (160 °C), then 10, 11, ...
SimBytes startBlock(std::size_t bytes) {
    // Bytes 0x01, 0x2C form the word 300, which shows as 150.0 at factor 0.5. Byte 2 is 5, bits 0
    // and 2. Byte 3 is 200, shown as 160 once the offset 40 is taken off.
    SimBytes block{0x01, 0x2C, 5, 200};
    // Byte n holds n + 6, the number of its own parameter, so row 38 (parameter 45) shows 45.
    for (std::size_t n = 4; n < bytes; ++n) block.push_back(static_cast<uint8_t>(n + 6));
    return block;
}

// Uses at() so that a row index past the end throws instead of reading past the vector.
QString editText(const TfrmParameter& w, std::size_t row) { return w.rows().at(row).Eingabefeld->text(); }

// Sets the text directly without key events, so no key filter is involved. The change handlers see
// only the finished text, and the entry check runs only when leave() follows.
void type(QLineEdit* edit, const QString& text) {
    edit->setText(text);
}

// A focus-out with the tab reason is what makes the editor check and take the entry. Tests that
// skip it leave the text unchecked until a button reads it.
void leave(QLineEdit* edit) {
    QFocusEvent out(QEvent::FocusOut, Qt::TabFocusReason);
    QCoreApplication::sendEvent(edit, &out);
}

// Sends only the key press, no release. The text argument carries the character the edit inserts.
void press(QWidget* widget, int key, const QString& text = {}) {
    QKeyEvent event(QEvent::KeyPress, key, Qt::NoModifier, text);
    QCoreApplication::sendEvent(widget, &event);
}

// The editor over the simulated ECU, reached through the real driver. Message boxes and the error
// dialog are scripted through `boxes` and `errors`.
class ParameterEditor : public OverTheRealDriver<KeltFixture> {
public:
    // SetUp opens the port, connects, loads the 40-byte start block, and marks diagnosis active.
    // It writes the matching description into the temporary folder and clears the request log, so
    // each test counts only its own requests.
    void SetUp() override {
        OverTheRealDriver::SetUp();
        DiagAttr.Anwendungstitel = "KELT Diagnostic";
        // Any failure here ends SetUp, and the test body is then skipped by gtest.
        ASSERT_EQ(OpenDiagInterface(kSimulatedPort), 0);
        ASSERT_NO_FATAL_FAILURE(connectTo(kType107001));
        ecu->setParameterBlock(startBlock(40));
        kelt->DiagnoseAktiv = 1;
        TempDir::writeFile(dir / "10700100.PKD", description(40));
        // Clearing after the connect keeps its requests out of the counts the tests check.
        ecu->clearLog();
        // "Write to ECU" asks first whether the fault memory may be cleared: the technician agrees.
        boxes.answer = [](const ShownBox& box) { return box.text == LoadStr(20906) ? IDYES : IDOK; };
    }
    void TearDown() override {
        // Checks the override cursor first, before the base TearDown releases the driver. Any path
        // that sets the wait cursor and returns without restoring it fails here.
        EXPECT_EQ(QApplication::overrideCursor(), nullptr) << "hourglass left on";
        OverTheRealDriver::TearDown();
    }

    // The record passed to the editor points at the fixture's DiagnoseAktiv. This lets tests see
    // the editor clear it when a transfer is given up or the lengths do not match.
    structParameter record() {
        structParameter r;
        r.pDiagnoseAktiv = &kelt->DiagnoseAktiv;
        r.PKDDatei = (dir / "10700100.PKD").string();
        r.Teilenummer = "841 302 100 0";
        return r;
    }
    // The texts of all boxes shown since the last clear, in the order they were shown.
    std::vector<std::string> shownTexts() const { return boxes.texts(); }
};

// Opened while connected, prepareExecute reads the block at once and builds one row per described
// parameter.
TEST_F(ParameterEditor, OpenedWhileConnectedItReadsAtOnceAndShowsTheRows) {
    TfrmParameter w(nullptr);
    EXPECT_EQ(w.windowTitle(), "Parameter");
    EXPECT_EQ(w.minimumSize(), QSize(525, 220));
    ASSERT_EQ(w.prepareExecute(record()), 0);
    EXPECT_EQ(w.SofortLesen, 1);
    EXPECT_EQ(w.windowTitle(), "841 302 100 0 / 10700100");
    EXPECT_EQ(w.parameter().DiagnoseKennung, "10700100");
    // Reading the 40-byte block logs twenty requests that begin with 0x14.
    EXPECT_EQ(ecu->count({0x14}), 20);
    EXPECT_TRUE(boxes.shown.empty());

    // 39 rows for 40 bytes, because parameter 3 is a WORD and takes two bytes.
    ASSERT_EQ(w.rows().size(), 39u);
    EXPECT_EQ(w.rows()[0].GruppenBox->title(), "Parameter 3");
    EXPECT_EQ(editText(w, 0), "150.0");
    EXPECT_EQ(w.rows()[0].Einheit->text(), "bar");
    ASSERT_EQ(w.rows()[0].Texte.size(), 2u);
    EXPECT_EQ(w.rows()[0].Texte[1]->text(), "front axle");
    // The bit-coded parameter shows its raw byte, 5, as an integer. Each of its eight bits has its
    // own group of two radio buttons.
    EXPECT_EQ(editText(w, 1), "5");
    ASSERT_EQ(w.rows()[1].OptionsGruppen.size(), 8u);
    EXPECT_EQ(w.rows()[1].OptionsGruppen[7]->title(), "Bit7");
    EXPECT_EQ(w.rows()[1].Optionen[7][1]->text(), "Lift on");
    // Bit 3 has no texts in the description, so both of its options read "---".
    EXPECT_EQ(w.rows()[1].Optionen[3][0]->text(), "---");
    EXPECT_EQ(editText(w, 2), "160");
    EXPECT_EQ(w.rows()[2].Einheit->text(), QString::fromUtf8("°C"));
    // Row 38 is parameter 45, the last of the empty sections, holding the raw byte 45 at factor 1.
    EXPECT_EQ(editText(w, 38), "45");
    ASSERT_EQ(w.hinweise().size(), 1u);
    EXPECT_EQ(w.hinweise()[0]->text(), "First note");
    EXPECT_TRUE(w.btnECUSchreiben->isEnabled());
    EXPECT_TRUE(w.btnPCLesen->isEnabled());
    EXPECT_TRUE(w.btnPCSchreiben->isEnabled());
    EXPECT_TRUE(w.btnProtokollDrucken->isEnabled());
    EXPECT_TRUE(w.DebugAusgabe->isHidden());
    EXPECT_FALSE(w.Geaendert());
    EXPECT_EQ(w.ParaSetInfo().Teilenummer, "841 302 100 0");
}

TEST_F(ParameterEditor, AWriteStoresTheBlockWithItsCheckByteAndClearsTheFaultMemory) {
    TfrmParameter w(nullptr);
    ASSERT_EQ(w.prepareExecute(record()), 0);
    type(w.rows()[2].Eingabefeld, "100");
    leave(w.rows()[2].Eingabefeld);
    type(w.rows()[0].Eingabefeld, "20.5");
    leave(w.rows()[0].Eingabefeld);
    EXPECT_TRUE(w.Geaendert());
    ecu->clearLog();

    // The fixture's box script answers Yes to the question 20906, so the write goes ahead and the
    // fault memory is cleared.
    w.btnECUSchreibenClick();
    SimBytes expected = startBlock(40);
    // These three bytes are the only ones expected to change; every other byte must come back as
    // startBlock wrote it.
    expected[0] = 0;
    expected[1] = 41;
    expected[3] = 140;
    EXPECT_EQ(ecu->parameterBlock(), expected);
    EXPECT_TRUE(ecu->checkByteFits());
    EXPECT_EQ(ecu->count({0x10}), 1) << "fault memory cleared";
    // The single wait recorded is the session restart after the fault memory is cleared.
    // DiagnoseAktiv stays 1 because the restart succeeds.
    EXPECT_EQ(waitDialog.waits.size(), 1u) << "session restarted";
    EXPECT_EQ(kelt->DiagnoseAktiv, 1);
    ASSERT_EQ(boxes.shown.size(), 2u);
    EXPECT_EQ(boxes.shown[0].text, LoadStr(20906));
    EXPECT_EQ(boxes.shown[1].text, LoadStr(20907));
    EXPECT_EQ(boxes.shown[1].flags, MB_ICONINFORMATION);
    EXPECT_FALSE(w.Geaendert());
    EXPECT_TRUE(errors.shownCodes().empty());
}

// The write clears the fault memory, so the technician is asked first, with No as the default:
// No (or Enter, or the box closed) writes nothing and clears nothing; Yes writes and clears, and
// the final message says the fault memory was cleared.
struct WriteQuestionCase {
    // Used by PrintTo and as the gtest parameter name, so it must be a valid test name.
    const char* name;
    // How the question is answered: through the program's real message box.
    std::function<void(QMessageBox&)> answer;
    // Whether the answer should lead to a write and a clear.
    bool written;
    friend void PrintTo(const WriteQuestionCase& c, std::ostream* os) { *os << c.name; }
};

// Runs each answer case on the full editor fixture.
class ParameterWriteQuestion : public ParameterEditor,
                               public ::testing::WithParamInterface<WriteQuestionCase> {};

// Every answer but Yes, including Enter on the default No, must leave both the block and the fault
// memory untouched.
TEST_P(ParameterWriteQuestion, ComesFirstAndOnlyYesWritesAndClears) {
    const WriteQuestionCase& c = GetParam();
    TfrmParameter w(nullptr);
    ASSERT_EQ(w.prepareExecute(record()), 0);
    type(w.rows()[2].Eingabefeld, "100");
    leave(w.rows()[2].Eingabefeld);
    // A fault entry set before the question, so the No cases can show it survived: 0x81 is kept,
    // and Yes leaves 0.
    ecu->setFaultStatus(3, 0x81);
    const SimBytes before = ecu->parameterBlock();
    ecu->clearLog();
    boxes.shown.clear();

    // The question in the program's own message box; the boxes after it are the test's again.
    QtMessageBoxService qtBoxes;
    // installMessageBoxService returns the service it replaces. Keeping the scripted one allows it
    // to be put back both inside the modal script and after the click.
    MessageBoxService* scripted = installMessageBoxService(&qtBoxes);
    QString question;
    // The script runs when the first modal widget opens, which is the write question. It puts the
    // scripted service back first, so the confirmation 20907 after Yes goes to the test's boxes.
    ModalScript script([&](QWidget* modal) {
        installMessageBoxService(scripted);
        auto* box = qobject_cast<QMessageBox*>(modal);
        ASSERT_NE(box, nullptr);
        question = box->text();
        EXPECT_TRUE(ecu->messages().empty()) << "asked before anything is sent";
        // Checks that No is the default, so Enter and the other non-Yes cases all fall to No.
        EXPECT_EQ(box->standardButton(box->defaultButton()), QMessageBox::No);
        c.answer(*box);
    });
    w.btnECUSchreibenClick();
    // Restores the scripted service again in case the script never ran. The ASSERT below would
    // then fail without leaving the real service installed.
    installMessageBoxService(scripted);

    ASSERT_TRUE(script.ran());
    EXPECT_EQ(question.toStdString(), LoadStr(20906));
    // Only Yes writes: the confirmation is 20907 and the changed byte 140 is stored with a fitting
    // check byte.
    if (c.written) {
        ASSERT_EQ(boxes.shown.size(), 1u);
        EXPECT_EQ(boxes.shown[0].text, LoadStr(20907));
        EXPECT_EQ(boxes.shown[0].flags, MB_ICONINFORMATION);
        EXPECT_EQ(ecu->parameterBlock()[3], 140);
        EXPECT_TRUE(ecu->checkByteFits());
        EXPECT_EQ(ecu->faultStatus()[3], 0) << "fault memory cleared";
        EXPECT_FALSE(w.Geaendert());
    } else {
        EXPECT_TRUE(boxes.shown.empty());
        EXPECT_TRUE(ecu->messages().empty()) << "No sends nothing";
        EXPECT_EQ(ecu->parameterBlock(), before);
        EXPECT_EQ(ecu->faultStatus()[3], 0x81) << "the fault messages are kept";
        EXPECT_TRUE(w.Geaendert());
        EXPECT_TRUE(w.btnECUSchreiben->isEnabled());
    }
    EXPECT_EQ(QApplication::overrideCursor(), nullptr);
}

void clickButton(QMessageBox& box, QMessageBox::StandardButton which) {
    // click() returns void, so returning it ends the function once the button is pressed.
    if (QAbstractButton* button = box.button(which)) return button->click();
    ADD_FAILURE() << "the box has no such button";
    // Closing the box ends its modal loop even when the button is missing, so the test fails
    // instead of hanging.
    box.close();
}
// Sends a press and then a release, as a real key would, to the box itself rather than to a
// button.
void pressKey(QMessageBox& box, int key) {
    for (QEvent::Type type : {QEvent::KeyPress, QEvent::KeyRelease}) {
        QKeyEvent event(type, key, Qt::NoModifier);
        QCoreApplication::sendEvent(&box, &event);
    }
}

// Enter, Escape and a plain close must all act like No. Only the explicit Yes click writes.
INSTANTIATE_TEST_SUITE_P(
    Answers, ParameterWriteQuestion,
    ::testing::Values(
        WriteQuestionCase{"No", [](QMessageBox& b) { clickButton(b, QMessageBox::No); }, false},
        WriteQuestionCase{"Enter", [](QMessageBox& b) { pressKey(b, Qt::Key_Return); }, false},
        WriteQuestionCase{"Escape", [](QMessageBox& b) { pressKey(b, Qt::Key_Escape); }, false},
        WriteQuestionCase{"Closed", [](QMessageBox& b) { b.close(); }, false},
        WriteQuestionCase{"Yes", [](QMessageBox& b) { clickButton(b, QMessageBox::Yes); }, true}),
    [](const auto& info) { return std::string(info.param.name); });

// A give-up while the fault memory is cleared ends the connection; the parameters were written.
TEST_F(ParameterEditor, AGiveUpWhileClearingTheFaultMemoryEndsTheConnection) {
    // The question is answered Yes by the fixture script, so the block is written before the clear
    // fails.
    TfrmParameter w(nullptr);
    ASSERT_EQ(w.prepareExecute(record()), 0);
    // The clear request fails once, and the error dialog answers give up. The editor then drops
    // the connection, and DiagnoseAktiv falls to 0.
    ecu->injectNegative({0x10});
    errors.script(GiveUp);
    w.btnECUSchreibenClick();
    EXPECT_EQ(errors.shownCodes().size(), 1u);
    // Giving up here ends diagnosis for the whole program, not just this window.
    EXPECT_EQ(kelt->DiagnoseAktiv, 0);
    // Written, but the fault memory was not cleared: the message does not say it was.
    EXPECT_EQ(shownTexts(), (std::vector<std::string>{LoadStr(20906), LoadStr(11653)}));
    // Nothing more goes to an ECU the program has let go.
    EXPECT_FALSE(w.btnECULesen->isEnabled());
    EXPECT_FALSE(w.btnECUSchreiben->isEnabled());
}

// One transfer failure: which request fails, how the error dialog answers, and whether the failure
// is in the read or the write.
struct TransferFailure {
    const char* name;
    SimBytes match;  // the request that fails once
    int answer;      // the error dialog's answer
    bool read;       // the read fails, else the write
    friend void PrintTo(const TransferFailure& c, std::ostream* os) { *os << c.name; }
};

class ParameterTransferFailures : public ParameterEditor,
                                  public ::testing::WithParamInterface<TransferFailure> {};

// Repeat runs the transfer again at once and it succeeds; only a give-up is a failure.
TEST_P(ParameterTransferFailures, RepeatTriesAgainAndGiveUpFails) {
    // Read failures are injected before prepareExecute, because it reads at once while connected.
    // Write failures are injected afterwards, so the opening read succeeds.
    const TransferFailure& c = GetParam();
    TfrmParameter w(nullptr);
    if (c.read) {
        ecu->injectNegative(c.match);
        errors.script(c.answer);
    }
    ASSERT_EQ(w.prepareExecute(record()), 0);
    if (!c.read) {
        ecu->injectNegative(c.match);
        errors.script(c.answer);
        // The entry is typed without leave(). The write still takes the edit's text, as the byte
        // 140 in the repeat case shows.
        type(w.rows()[2].Eingabefeld, "100");
        w.btnECUSchreibenClick();
    }
    EXPECT_EQ(errors.shownCodes().size(), 1u);
    const bool repeated = c.answer == RepeatOperation;
    if (c.read) {
        // A read that is given up leaves the rows at 0, disables the ECU buttons, shows 11647 and
        // ends diagnosis. A repeated read shows 150.0 as usual.
        EXPECT_EQ(editText(w, 0), repeated ? "150.0" : "0");
        EXPECT_EQ(w.btnECUSchreiben->isEnabled(), repeated);
        EXPECT_EQ(w.btnECULesen->isEnabled(), repeated) << "a read after a give-up";
        EXPECT_EQ(shownTexts(), repeated ? std::vector<std::string>{} : std::vector<std::string>{LoadStr(11647)});
        EXPECT_EQ(kelt->DiagnoseAktiv, repeated ? 1 : 0);
    } else {
        // After a write give-up, byte 3 keeps 200 because the failing request never stored it. No
        // clear follows, so the 0x10 count is 0.
        EXPECT_EQ(ecu->parameterBlock()[3], repeated ? 140 : 200);
        // A give-up after the first ids were written: the block is incomplete, and said so.
        const std::vector<std::string> written = {LoadStr(20906), LoadStr(20907)};
        // Order for a write give-up: the question, then 20902, then 11652 to say the block is
        // incomplete.
        const std::vector<std::string> failed = {LoadStr(20906), LoadStr(20902), LoadStr(11652)};
        EXPECT_EQ(shownTexts(), repeated ? written : failed);
        EXPECT_EQ(ecu->count({0x10}), repeated ? 1 : 0);
    }
}

INSTANTIATE_TEST_SUITE_P(
    Transfers, ParameterTransferFailures,
    ::testing::Values(TransferFailure{"ReadRepeat", {0x14, 0xD5}, RepeatOperation, true},
                      TransferFailure{"ReadGiveUp", {0x14, 0xD5}, GiveUp, true},
                      TransferFailure{"WriteRepeat", {0x13, 0xD2}, RepeatOperation, false},
                      TransferFailure{"WriteGiveUp", {0x13, 0xD2}, GiveUp, false}),
    [](const auto& info) { return std::string(info.param.name); });

// "150.2" is not a whole number of 0.5 steps. The check refuses it with 11658 before any request,
// and the field goes back to 150.0.
TEST_F(ParameterEditor, AnEntryThatFailsItsCheckStopsTheWriteBeforeAnythingIsSent) {
    TfrmParameter w(nullptr);
    ASSERT_EQ(w.prepareExecute(record()), 0);
    ecu->clearLog();
    type(w.rows()[0].Eingabefeld, "150.2");
    w.btnECUSchreibenClick();
    EXPECT_TRUE(ecu->messages().empty());
    EXPECT_EQ(shownTexts(), std::vector<std::string>{LoadStr(11658)});
    EXPECT_EQ(editText(w, 0), "150.0");
}

// The bit edit and the radio groups mirror each other: a click changes the number, and a typed
// number moves the options.
TEST_F(ParameterEditor, RadioGroupsAndTheBitEditFollowEachOther) {
    TfrmParameter w(nullptr);
    ASSERT_EQ(w.prepareExecute(record()), 0);
    const TfrmParameter::ParameterRow& bits = w.rows()[1];
    auto selected = [&] {
        std::string items;
        // One character per bit, bit 0 first, '1' when the high option (index 1) is checked.
        for (const auto& options : bits.Optionen) items += options[1]->isChecked() ? '1' : '0';
        return items;
    };
    // 5 sets bits 0 and 2.
    EXPECT_EQ(selected(), "10100000");  // 5
    bits.Optionen[7][1]->click();
    // Setting bit 7 on adds 128: 5 + 128 = 133.
    EXPECT_EQ(editText(w, 1), "133");
    EXPECT_TRUE(w.Geaendert());
    type(bits.Eingabefeld, "66");
    // 66 is 64 + 2, which sets bits 1 and 6.
    EXPECT_EQ(selected(), "01000010");
    type(bits.Eingabefeld, "");
    // An empty text changes no option. Only leaving the edit shows 11656.
    EXPECT_EQ(selected(), "01000010") << "a text that is no number leaves the options";
    leave(bits.Eingabefeld);
    EXPECT_EQ(shownTexts(), std::vector<std::string>{LoadStr(11656)});
}

// A key the entry cannot take is not dropped unseen: it stays in the text, which the field
// flags until it is corrected.
TEST_F(ParameterEditor, KeysTheEntryCannotTakeAreFlaggedNotDropped) {
    // Each character is sent as a key event with its text. The 'a' also carries Key_A, so both the
    // text path and the key code path are tried.
    TfrmParameter w(nullptr);
    ASSERT_EQ(w.prepareExecute(record()), 0);
    QLineEdit* value = w.rows()[0].Eingabefeld;
    QLineEdit* bits = w.rows()[1].Eingabefeld;
    value->clear();
    bits->clear();
    // The same six keys go to a decimal edit and to the bit edit. Every key must stay in the text,
    // even those neither edit can take.
    for (QLineEdit* edit : {value, bits})
        for (QChar c : QStringLiteral("-1a.5 "))
            press(edit, c == QLatin1Char('a') ? Qt::Key_A : Qt::Key_unknown, QString(c));
    EXPECT_EQ(value->text(), "-1a.5 ");
    EXPECT_EQ(bits->text(), "-1a.5 ");
    EXPECT_TRUE(shownRefused(value));
    EXPECT_TRUE(shownRefused(bits));
    // Setting a valid text clears the flag without the field being left.
    value->setText(QStringLiteral("-1.5"));
    bits->setText(QStringLiteral("15"));
    EXPECT_FALSE(shownRefused(value));
    EXPECT_FALSE(shownRefused(bits));
}

// Texts an edit cannot take, typed key by key or pasted, under the C and a German locale: the
// field flags them at once, leaving the edit shows 11656 with the text kept, and a write sends
// nothing. What the key filters made of them before: 125, 125, 5, 13 and 13.
struct RefusedEntry {
    // Row index into the editor, not the parameter number.
    std::size_t row;  // 0 WORD factor 0.5, 1 bit-coded, 2 byte offset 40
    const char* text;
};
using RefusedEntryCase = std::tuple<bool, Entering, RefusedEntry>;

// The refused texts are run under both locales and both ways of entering them.
class ParameterEditorRefusedEntries : public ParameterEditor,
                                      public ::testing::WithParamInterface<RefusedEntryCase> {};

// A refused text is flagged while it is entered. Leaving shows 11656 with the text kept, and a
// later write repeats 11656 and sends no 0x13 request.
TEST_P(ParameterEditorRefusedEntries, AreRefusedAloudAndNeverWritten) {
    const auto& [german, how, entry] = GetParam();
    const EntryLocale locale(german);
    // The German case depends on the system being able to make a decimal-comma locale. Without one
    // the case is skipped, not failed.
    if (!locale.available()) GTEST_SKIP() << "no decimal-comma locale could be made";
    TfrmParameter w(nullptr);
    ASSERT_EQ(w.prepareExecute(record()), 0);
    const SimBytes before = ecu->parameterBlock();
    ecu->clearLog();
    QLineEdit* edit = w.rows()[entry.row].Eingabefeld;
    const QString text = QString::fromLatin1(entry.text);

    // enterText reports how many times the entry was refused. At least one means the field
    // signalled the refusal instead of passing silently.
    EXPECT_GE(enterText(edit, text, how), 1) << "no beep";
    EXPECT_TRUE(shownRefused(edit));
    leave(edit);
    EXPECT_EQ(shownTexts(), std::vector<std::string>{LoadStr(11656)});
    EXPECT_EQ(edit->text(), text);
    // Cleared so the write's own message can be checked alone.
    boxes.shown.clear();
    w.btnECUSchreibenClick();
    EXPECT_EQ(shownTexts(), std::vector<std::string>{LoadStr(11656)});
    EXPECT_EQ(ecu->count({0x13}), 0) << "nothing written";
    EXPECT_EQ(ecu->parameterBlock(), before);
}

// Builds names such as "GermanTypedRow1_" plus the encoded text, so each combination has a
// distinct test name.
std::string refusedEntryName(const ::testing::TestParamInfo<RefusedEntryCase>& info) {
    const auto& [german, how, entry] = info.param;
    return std::string(german ? "German" : "C") + enteringName(how) + "Row" + std::to_string(entry.row) + "_" +
           enteredTextName(entry.text);
}

// 7 texts, times 2 locales, times 2 ways of entering them, makes 28 cases. "256" is out of range
// for a byte, "1e3" is refused in every row, and the comma and point texts are refused only by the
// integer bit edit.
INSTANTIATE_TEST_SUITE_P(
    Entries, ParameterEditorRefusedEntries,
    ::testing::Combine(::testing::Values(false, true), ::testing::Values(Entering::Typed, Entering::Pasted),
                       ::testing::Values(RefusedEntry{1, "12,5"}, RefusedEntry{1, "12.5"}, RefusedEntry{1, "-0,5"},
                                         RefusedEntry{1, "1e3"}, RefusedEntry{0, "1e3"}, RefusedEntry{2, "1e3"},
                                         RefusedEntry{1, "256"})),
    refusedEntryName);

// What the edits can take, typed or pasted, is not flagged and is written as meant.
class ParameterEditorTakenEntries : public ParameterEditor,
                                    public ::testing::WithParamInterface<std::tuple<bool, Entering>> {};

// Every text here is accepted in both locales. The check is on the written bytes, not on the shown
// text.
TEST_P(ParameterEditorTakenEntries, AreWrittenAsMeant) {
    const auto& [german, how] = GetParam();
    const EntryLocale locale(german);
    if (!locale.available()) GTEST_SKIP() << "no decimal-comma locale could be made";
    TfrmParameter w(nullptr);
    ASSERT_EQ(w.prepareExecute(record()), 0);
    // Row 0 takes "12,5", which is 25 counts at 0.5. Row 1 takes 200 as the raw byte. Row 2 takes
    // "-0,0", which is 0 + 40 = 40.
    const struct {
        std::size_t row;
        const char* text;
    } entries[] = {{0, "12,5"}, {1, "200"}, {2, "-0,0"}};
    for (const auto& e : entries) {
        QLineEdit* edit = w.rows()[e.row].Eingabefeld;
        EXPECT_EQ(enterText(edit, QString::fromLatin1(e.text), how), 0) << e.text;
        EXPECT_FALSE(shownRefused(edit)) << e.text;
        leave(edit);
    }
    EXPECT_TRUE(boxes.shown.empty()) << boxes.shown.front().text;
    w.btnECUSchreibenClick();
    EXPECT_EQ(shownTexts(), (std::vector<std::string>{LoadStr(20906), LoadStr(20907)}));
    const SimBytes block = ecu->parameterBlock();
    ASSERT_GE(block.size(), 4u);
    // Expected bytes: 0 and 25 for parameter 3, 200 for parameter 7, 40 for parameter 9.
    EXPECT_EQ((SimBytes{block[0], block[1], block[2], block[3]}), (SimBytes{0, 25, 200, 40}));
}

INSTANTIATE_TEST_SUITE_P(Entries, ParameterEditorTakenEntries,
                         ::testing::Combine(::testing::Values(false, true),
                                            ::testing::Values(Entering::Typed, Entering::Pasted)),
                         [](const auto& info) {
                             return std::string(std::get<0>(info.param) ? "German" : "C") +
                                    enteringName(std::get<1>(info.param));
                         });

// A decimal comma typed into a value means what the decimal point means, in every locale: the
// value written to the ECU is the one typed, never ten times it.
class ParameterEditorDecimalComma : public ParameterEditor, public ::testing::WithParamInterface<bool> {};

// The same keys are tried under both locales, and each case is written to the ECU before the next
// one.
TEST_P(ParameterEditorDecimalComma, IsTheDecimalPoint) {
    const bool german = GetParam();
    const EntryLocale locale(german);
    if (!locale.available()) GTEST_SKIP() << "no decimal-comma locale could be made";
    TfrmParameter w(nullptr);
    ASSERT_EQ(w.prepareExecute(record()), 0);
    QLineEdit* value = w.rows()[0].Eingabefeld;  // WORD, factor 0.5, bar
    // high and low are the expected bytes of the WORD. 150.0 / 0.5 = 300 = 1 × 256 + 44, and 0.5 /
    // 0.5 = 1.
    const struct {
        const char* keys;
        const char* shown;
        uint8_t high, low;
    } cases[] = {{"12,5", "12.5", 0, 25}, {"12.5", "12.5", 0, 25}, {"0,5", "0.5", 0, 1}, {"150,0", "150.0", 1, 44}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.keys);
        value->clear();
        // The comma and the point are sent with their own key codes, so a filter that looks at the
        // key instead of the text is also tested.
        for (QChar key : QString::fromLatin1(c.keys))
            press(value, key == QLatin1Char(',') ? Qt::Key_Comma : key == QLatin1Char('.') ? Qt::Key_Period : Qt::Key_unknown,
                  QString(key));
        EXPECT_EQ(value->text(), QString::fromLatin1(c.keys)) << "a key was dropped";
        boxes.shown.clear();
        leave(value);
        EXPECT_TRUE(boxes.shown.empty()) << boxes.shown.front().text;
        // After leaving, a comma is shown as a point: "12,5" becomes "12.5".
        EXPECT_EQ(value->text(), c.shown);
        w.btnECUSchreibenClick();
        EXPECT_EQ(boxes.texts(), (std::vector<std::string>{LoadStr(20906), LoadStr(20907)}));
        ASSERT_GE(ecu->parameterBlock().size(), 2u);
        // Each case writes again, so this checks the write for this case, not a leftover from an
        // earlier one.
        EXPECT_EQ(ecu->parameterBlock()[0], c.high);
        EXPECT_EQ(ecu->parameterBlock()[1], c.low);
    }
}

INSTANTIATE_TEST_SUITE_P(Locales, ParameterEditorDecimalComma, ::testing::Values(false, true),
                         [](const auto& info) { return std::string(info.param ? "German" : "C"); });

// A description saved under a German locale ("Faktor=0,5") scales as meant: the byte 4 shows
// 2.0, and 2 typed is written as 4, not as 2. One whose factor cannot be read as meant is
// refused with the key and its line, and the editor is not shown.
TEST_F(ParameterEditor, ADescriptionWithADecimalCommaIsReadAsMeantOrRefused) {
    // The description is changed in place: "Faktor=0.5" is 10 characters, the length replaced.
    std::string text = description(40);
    text.replace(text.find("Faktor=0.5"), 10, "Faktor=0,5");
    TempDir::writeFile(dir / "10700100.PKD", text);
    SimBytes block = startBlock(40);
    // Raw word 4 shows as 4 × 0.5 = 2.0 only if the comma factor is read as 0.5.
    block[0] = 0;
    block[1] = 4;
    ecu->setParameterBlock(block);
    {
        TfrmParameter w(nullptr);
        ASSERT_EQ(w.prepareExecute(record()), 0);
        EXPECT_EQ(editText(w, 0), "2.0");
        EXPECT_EQ(enterText(w.rows()[0].Eingabefeld, QStringLiteral("3"), Entering::Typed), 0);
        leave(w.rows()[0].Eingabefeld);
        w.btnECUSchreibenClick();
        EXPECT_EQ(shownTexts(), (std::vector<std::string>{LoadStr(20906), LoadStr(20907)}));
        // 3 at 0.5 per count gives 6 in the low byte.
        EXPECT_EQ(ecu->parameterBlock()[1], 6) << "3 bar at 0.5 bar per count";
    }

    // "0,5,0" cannot be read as one number, so the description is refused as a whole.
    text.replace(text.find("Faktor=0,5"), 10, "Faktor=0,5,0");
    TempDir::writeFile(dir / "10700100.PKD", text);
    boxes.shown.clear();
    ecu->clearLog();
    TfrmParameter refused(nullptr);
    // A refused description makes prepareExecute return 1, and no read is sent.
    EXPECT_EQ(refused.prepareExecute(record()), 1);
    ASSERT_EQ(boxes.shown.size(), 1u);
    const std::string& message = boxes.shown[0].text;
    EXPECT_EQ(message.rfind(LoadStr(20920).substr(0, 40), 0), 0u) << message;
    EXPECT_NE(message.find(", line 7: [3] Faktor=0,5,0"), std::string::npos) << message;
    EXPECT_EQ(boxes.shown[0].flags, MB_ICONWARNING);
    EXPECT_EQ(ecu->count({0x14}), 0) << "nothing read for a description refused";
}

// An empty value left with a button's mnemonic: the entry's message once, and the button is
// not pressed (nothing sent, no file chosen); a valid value and the same key do press it.
struct MnemonicCase {
    // Used as the gtest parameter name.
    const char* name;
    Qt::Key key;
    const char* typed;
    std::vector<int> messages;
    bool written;
};

class ParameterEditorMnemonics : public ParameterEditor, public ::testing::WithParamInterface<MnemonicCase> {};

// The window is shown and activated so that Alt plus the mnemonic reaches its buttons as a real
// key would.
TEST_P(ParameterEditorMnemonics, LeaveTheEntryOnceChecked) {
    const MnemonicCase& c = GetParam();
    TfrmParameter w(nullptr);
    ASSERT_EQ(w.prepareExecute(record()), 0);
    w.show();
    w.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&w));
    QLineEdit* value = w.rows()[2].Eingabefeld;
    value->setFocus();
    ASSERT_TRUE(value->hasFocus());
    // Row 2 is the byte with offset 40. An empty text must be refused before the button acts, and
    // "100" is written as 140.
    value->setText(QString::fromLatin1(c.typed));
    ecu->clearLog();
    boxes.shown.clear();

    QTest::keyClick(&w, c.key, Qt::AltModifier);
    // A pressed button clicks a moment later; wait for that when it is down.
    ASSERT_TRUE(processEventsUntil([&] { return !w.btnECUSchreiben->isDown() && !w.btnPCSchreiben->isDown(); }));
    std::vector<std::string> expected;
    for (int id : c.messages) expected.push_back(LoadStr(id));
    EXPECT_EQ(boxes.texts(), expected);
    // Written means the ECU block now holds 140 at byte 3. The emptiness check keeps the index
    // from reading an empty block.
    EXPECT_EQ(!ecu->parameterBlock().empty() && ecu->parameterBlock()[3] == 140, c.written);
    if (!c.written) {
        EXPECT_TRUE(ecu->messages().empty()) << "a request went out";
        EXPECT_TRUE(value->hasFocus());
    }
    w.hide();
}

// Both mnemonics with an empty entry show 11656 once and press nothing. The valid case runs the
// full write with its two boxes.
INSTANTIATE_TEST_SUITE_P(
    Keys, ParameterEditorMnemonics,
    ::testing::Values(MnemonicCase{"EmptyAltW", Qt::Key_W, "", {11656}, false},
                      MnemonicCase{"EmptyAltI", Qt::Key_I, "", {11656}, false},
                      MnemonicCase{"ValidAltW", Qt::Key_W, "100", {20906, 20907}, true}),
    [](const auto& info) { return std::string(info.param.name); });

// A 4-byte description against the ECU's 40-byte block.
TEST_F(ParameterEditor, ALengthOtherThanTheDescriptionsIsNotShown) {
    TempDir::writeFile(dir / "10700100.PKD", description(4));
    TfrmParameter w(nullptr);
    ASSERT_EQ(w.prepareExecute(record()), 0);
    // prepareExecute still returns 0: the window opens, shows 11651 and does not show the ECU's
    // bytes.
    EXPECT_EQ(shownTexts(), std::vector<std::string>{LoadStr(11651)});
    // The rows stay 0, and writing to the ECU and to a file are both disabled. DiagnoseAktiv drops
    // to 0.
    EXPECT_EQ(editText(w, 0), "0");
    EXPECT_FALSE(w.btnECUSchreiben->isEnabled());
    EXPECT_FALSE(w.btnPCSchreiben->isEnabled());
    EXPECT_EQ(kelt->DiagnoseAktiv, 0);
}

// The program's context for one test: file dialogs, message boxes and texts of the test's own.
class InstalledContext {
public:
    // The member initializer installs the test's context before the body fills it in. The previous
    // context is kept so the destructor can put it back.
    InstalledContext() : previous_(installProgramContext(&context)) {
        context.title = "Tarvik Diagnostic Software";
        context.attr.Anwendungstitel = "KELT Diagnostic";
    }
    // Restores whatever was installed before, so contexts nest with scope.
    ~InstalledContext() { installProgramContext(previous_); }
    // Copying is deleted so that the previous context is restored exactly once.
    InstalledContext(const InstalledContext&) = delete;
    InstalledContext& operator=(const InstalledContext&) = delete;

    // The text of the most recent box in this context, or an empty string when none was shown.
    std::string lastText() const { return context.boxes.shown.empty() ? "" : context.boxes.shown.back().text; }

    TestProgramContext context;

private:
    ProgramContext* previous_;
};

// Saving writes the raw bytes, not the shown values: P_9=140 is the byte behind the 100 typed.
// Loading brings those bytes back into the rows.
TEST_F(ParameterEditor, TheFileButtonsSaveAndLoadTheShownValues) {
    InstalledContext installed;
    ScriptedFileChooser& chooser = installed.context.chooser;
    const fs::path file = dir / "bus.ECU";
    TfrmParameter w(nullptr);
    structParameter r = record();
    r.Systemname = "KELT";
    ASSERT_EQ(w.prepareExecute(r), 0);
    type(w.rows()[2].Eingabefeld, "100");
    leave(w.rows()[2].Eingabefeld);

    // The chooser gives one answer per dialog, in order. One path here means one dialog is
    // expected.
    chooser.answers = {file};
    w.btnPCSchreibenClick();
    EXPECT_EQ(installed.lastText(), LoadStr(11650));
    EXPECT_FALSE(w.Geaendert());
    const std::string saved = TempDir::readFile(file);
    EXPECT_NE(saved.find("[KELT Parameter]\r\nDate="), std::string::npos) << saved;
    EXPECT_NE(saved.find("ProductNumber=841 302 100 0\r\n"), std::string::npos) << saved;
    EXPECT_NE(saved.find("DiagnosticIdentification=10700100\r\n"), std::string::npos) << saved;
    // The values are listed in parameter order as bytes: 300 for the WORD, 5, 140, then 10 for
    // parameter 10.
    EXPECT_NE(saved.find("P_3=300\r\nP_7=5\r\nP_9=140\r\nP_10=10\r\n"), std::string::npos) << saved;

    // Loaded: the values and the file's (empty) origin; Geaendert stays as it was.
    type(w.rows()[2].Eingabefeld, "50");
    leave(w.rows()[2].Eingabefeld);
    chooser.answers = {file};
    w.btnPCLesenClick();
    EXPECT_EQ(installed.lastText(), LoadStr(11649));
    EXPECT_EQ(editText(w, 2), "100");
    // The save reset Geaendert, and the edit to 50 set it again. The load leaves it set, since the
    // values no longer match the ECU.
    EXPECT_TRUE(w.Geaendert());
    // The saved file has no product number entry, so the loaded origin is empty.
    EXPECT_EQ(w.ParaSetInfo().Teilenummer, "");
    EXPECT_EQ(TempDir::readFile(file), saved);

    // A refused load keeps the values and where they came from.
    w.btnECULesenClick();
    // btnECULesenClick first restores 160 and the ECU's origin. The file is then cut at
    // "Checksum=" and given a wrong checksum, so the load is refused with 11648.
    TempDir::writeFile(file, saved.substr(0, saved.find("Checksum=")) + "Checksum=1\r\n");
    chooser.answers = {file};
    w.btnPCLesenClick();
    EXPECT_EQ(installed.lastText(), LoadStr(11648));
    EXPECT_EQ(editText(w, 2), "160");
    EXPECT_EQ(w.ParaSetInfo().Teilenummer, "841 302 100 0");
}

// "Read from file" and "Write to file" handed a FIFO, a device or a file far too large (one that
// starts as this editor's own saved file): 11033 and the dialog again, at once; the values stay,
// the paths stay as they were.
TEST_F(ParameterEditor, TheFileButtonsRefusePathsThatAreNoFiles) {
    // The good file saved first gives makeNotAFiles the start of the oversized file.
    InstalledContext installed;
    ScriptedFileChooser& chooser = installed.context.chooser;
    TfrmParameter w(nullptr);
    structParameter r = record();
    r.Systemname = "KELT";
    ASSERT_EQ(w.prepareExecute(r), 0);
    chooser.answers = {dir / "bus.ECU"};
    w.btnPCSchreibenClick();
    ASSERT_EQ(installed.lastText(), LoadStr(11650));
    const std::string saved = TempDir::readFile(dir / "bus.ECU");
    type(w.rows()[2].Eingabefeld, "50");
    leave(w.rows()[2].Eingabefeld);

    fs::create_directory(dir / "other");
    // Each path that is not a regular file is tried with both buttons.
    for (const NotAFile& c : makeNotAFiles(dir / "other", "ECU", saved)) {
        SCOPED_TRACE(c.kind);
        for (const bool reading : {true, false}) {
            SCOPED_TRACE(reading ? "Read from file" : "Write to file");
            installed.context.boxes.shown.clear();
            chooser.shown.clear();
            // The bad path is answered first. The dialog then opens again and is cancelled, which
            // is why two dialogs are counted.
            chooser.answers = {c.path, std::nullopt};
            if (reading)
                w.btnPCLesenClick();
            else
                w.btnPCSchreibenClick();
            ASSERT_EQ(installed.context.boxes.shown.size(), 1u);
            EXPECT_EQ(installed.lastText(), LoadStr(11033));
            // The dialog reopens at once after 11033, without the button being clicked again.
            EXPECT_EQ(chooser.shown.size(), 2u);
            EXPECT_EQ(editText(w, 2), "50");
        }
    }
    // Checks that the oversized file really is one byte over the limit and that the pipe really is
    // a FIFO. Otherwise the loop above would not have tested those cases.
    EXPECT_EQ(fs::file_size(dir / "other" / "huge.ECU"), kProfileFileMaxBytes + 1);
    EXPECT_EQ(fs::status(dir / "other" / "pipe.ECU").type(), fs::file_type::fifo);
    EXPECT_EQ(std::distance(fs::directory_iterator(dir / "other"), fs::directory_iterator()), 3);
}

// Previews the report, prints it from the preview and closes the preview.
void printFromThePreview(const std::function<void()>& show) {
    // The script acts on the preview when it opens as a modal window. It prints and then exits,
    // which ends the modal loop that show() is waiting in.
    ModalScript script([](QWidget*) {
        Tfrm_Preview* preview = shownPreview();
        ASSERT_NE(preview, nullptr);
        preview->cmd_Drucken->click();
        preview->cmd_Exit->click();
    });
    // Blocks until the preview is closed.
    show();
    EXPECT_TRUE(script.ran());
}

// PdfReportPrinter sends the printed report into the PDF file, and its page text is searched for
// the header and the rows.
TEST_F(ParameterEditor, TheProtocolPrintsTheShownValuesWithTheEcusTexts) {
    InstalledContext installed;
    const fs::path pdf = dir / "parameters.pdf";
    PdfReportPrinter printer{pdf};
    TfrmParameter w(nullptr);
    structParameter r = record();
    r.Systemname = "KELT";
    r.Fertigungsdatum = "2009-07-01";
    r.Seriennr = "0815";
    ASSERT_EQ(w.prepareExecute(r), 0);
    type(w.rows()[0].Eingabefeld, "20.5");
    leave(w.rows()[0].Eingabefeld);

    printFromThePreview([&] { w.btnProtokollDruckenClick(); });
    // The only box is the one that names the PDF the report went into.
    EXPECT_EQ(installed.context.boxes.texts(), std::vector<std::string>{printedIntoFileText(pdf)});
    ASSERT_EQ(pdfPageCount(pdf), 1);
    EXPECT_EQ(pdfInfo(pdf, "Title"), "Fehlerspeicherprotokoll");
    const std::string page = pdfPageText(pdf, 1);
    for (const char* text : {"PARAMETER PROTOCOL", "System KELT", "NORVA part number 841 302 100 0",
                             "Production date 2009-07-01", "Serial number 0815", "Date 2009-12-04",
                             "Format : Parameter number / Parameter value",
                             "3 / 20.5 bar", "7 / 5 ", "9 / 160 \u00B0C", "45 / 45"})
        EXPECT_NE(page.find(text), std::string::npos) << text << "\n" << page;
}

// Without the editor, a layout of n numbered rows is printed, to check how rows are split into
// columns and pages.
TEST(ParameterProtocolPdf, FortyRowsAPageInThreeColumns) {
    TempDir dir;
    ScriptedMessageBoxes boxes;
    struct Case {
        int count;
        int pages;
        std::vector<std::string> texts;  // on the last page
    };
    // Each column holds 40 rows and a page has three columns, 120 rows in all. 45 rows fit on one
    // page, with column two holding 41 to 45. 130 rows need a second page with 121 to 130.
    const Case cases[] = {
        {45, 1, {"1 / v1 41 / v41 2 / v2", "5 / v5 45 / v45 6 / v6 7 / v7", "40 / v40"}},
        {130, 2, {"121 / v121 122 / v122", "130 / v130"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.count);
        const fs::path pdf = dir / ("protocol" + std::to_string(c.count) + ".pdf");
        PdfReportPrinter printer{pdf};
        TParameterPrint layout;
        for (int n = 1; n <= c.count; ++n) {
            layout.Nummern.push_back(std::to_string(n));
            layout.Werte.push_back("v" + std::to_string(n));
        }
        // Anzeigen opens the preview, which printFromThePreview prints and closes.
        printFromThePreview([&] { layout.Anzeigen(); });
        ASSERT_EQ(pdfPageCount(pdf), c.pages);
        const std::string last = pdfPageText(pdf, c.pages);
        EXPECT_NE(last.find("PARAMETER PROTOCOL"), std::string::npos) << last;
        for (const std::string& text : c.texts) EXPECT_NE(last.find(text), std::string::npos) << text << "\n" << last;
        if (c.pages > 1) {
            const std::string first = pdfPageText(pdf, 1);
            // The first full page ends its three columns at 40, 80 and 120.
            EXPECT_NE(first.find("40 / v40 80 / v80 120 / v120"), std::string::npos) << first;
        }
        EXPECT_EQ(boxes.texts(), std::vector<std::string>{printedIntoFileText(pdf)});
        boxes.shown.clear();
    }
}

// A file that cannot be written shows 20945 with its name, and the value change is kept.
TEST_F(ParameterEditor, ASaveThatFailsSaysWhyAndKeepsTheChange) {
    InstalledContext installed;
    // The name in the message is Windows-1252 like the message; '?' for what the code page lacks.
    const fs::path file = dir / "bus \u00E4\u20AC \u4E2D.ECU";
    const std::string original = "[FileInfo]\r\nFileType=NORVA Data File\r\n";
    TempDir::writeFile(file, original);
    // ReadOnlyFile makes the file immutable while it is in scope. Where the file system refuses
    // that, the test is skipped.
    ReadOnlyFile readOnly(file);
    if (!readOnly.active()) GTEST_SKIP() << "the file system refuses the immutable flag";
    TfrmParameter w(nullptr);
    ASSERT_EQ(w.prepareExecute(record()), 0);
    type(w.rows()[2].Eingabefeld, "100");
    leave(w.rows()[2].Eingabefeld);

    installed.context.chooser.answers = {file};
    installed.context.boxes.answer = [](const ShownBox&) { return IDYES; };  // overwrite it
    w.btnPCSchreibenClick();
    const std::string shown = installed.lastText();
    // Compares only the part of 20945 before its "%s", because the name is put in there.
    const std::string prefix = LoadStr(20945).substr(0, LoadStr(20945).find("%s"));
    EXPECT_EQ(shown.substr(0, prefix.size()), prefix) << shown;
    // Expects ä and € as their single Windows-1252 bytes, and '?' for the character the code page
    // lacks.
    EXPECT_NE(shown.find("bus \xE4\x80 ?.ECU"), std::string::npos) << shown;
    EXPECT_TRUE(w.Geaendert());
    EXPECT_EQ(TempDir::readFile(file), original);
}

// The message names the file looked for, with its folder, so the technician knows what to put
// where.
TEST_F(ParameterEditor, AMissingDescriptionShowsNothing) {
    // Execute returns 1 and no read is sent when the description file is missing.
    TfrmParameter w(nullptr);
    structParameter r = record();
    r.PKDDatei = (dir / "10799999.PKD").string();
    EXPECT_EQ(w.Execute(r), 1);
    ASSERT_EQ(shownTexts().size(), 1u);
    const std::string shown = shownTexts()[0];
    // The message starts with 11641 and adds a "Looked for:" line with the full path.
    EXPECT_EQ(shown.substr(0, LoadStr(11641).size()), LoadStr(11641));
    EXPECT_NE(shown.find("Looked for: " + (dir / "10799999.PKD").string() + "\n"), std::string::npos) << shown;
    EXPECT_TRUE(ecu->messages().empty());
}

// Keys typed while a transfer blocks the window are dropped, not played afterwards.
TEST_F(ParameterEditor, NoInputReachesTheWindowDuringATransfer) {
    // The read hook posts Space presses to OK during a read started by the button, but not during
    // the opening read.
    TfrmParameter w(nullptr);
    structParameter r = record();
    bool blocking = false;
    // Posted events wait in the queue while the read runs. The editor has to drop them, not leave
    // them to be played when the read ends.
    r.ParameterLesen = [&](uint16_t& count, std::span<uint8_t> buffer) {
        if (blocking) {
            // The space bar on OK: pressed and released, it would close the window.
            for (QEvent::Type type : {QEvent::KeyPress, QEvent::KeyRelease})
                QCoreApplication::postEvent(w.btnOK, new QKeyEvent(type, Qt::Key_Space, Qt::NoModifier, " "));
        }
        // After posting, the hook passes the read on to the real driver.
        return ReadParameterBlock(count, buffer);
    };
    ASSERT_EQ(w.prepareExecute(r), 0);
    blocking = true;
    w.btnECULesenClick();
    QCoreApplication::processEvents();
    // result() stays 0 only if the queued Space never reached OK.
    EXPECT_EQ(w.result(), 0) << "OK was taken";
    EXPECT_EQ(editText(w, 2), "160");
}

// The first OK is answered No and the window stays. The second is answered Yes and the window
// closes, and Execute returns 0.
TEST_F(ParameterEditor, OkAsksOnlyAfterAChangeAndNoKeepsTheWindow) {
    TfrmParameter w(nullptr);
    boxes.answer = [](const ShownBox&) { return IDNO; };
    bool stayedOpen = false;
    ModalScript script([&](QWidget*) {
        leave(w.rows()[0].Eingabefeld);
        w.btnOK->click();
        // Read between the two clicks, while the window should still be open after the No.
        stayedOpen = w.isVisible();
        boxes.answer = [](const ShownBox&) { return IDYES; };
        w.btnOK->click();
    });
    EXPECT_EQ(w.Execute(record()), 0);
    EXPECT_TRUE(script.ran());
    EXPECT_TRUE(stayedOpen);
    // 11655 is asked once per OK, with Yes and No buttons and the question icon.
    EXPECT_EQ(shownTexts(), (std::vector<std::string>{LoadStr(11655), LoadStr(11655)}));
    EXPECT_EQ(boxes.shown[0].flags, MB_YESNO | MB_ICONQUESTION);
}

// Cancel closes even after a change: no question, and no write request.
TEST_F(ParameterEditor, CancelNeverAsks) {
    TfrmParameter w(nullptr);
    ModalScript script([&](QWidget*) {
        type(w.rows()[0].Eingabefeld, "20");
        leave(w.rows()[0].Eingabefeld);
        w.btnAbbruch->click();
    });
    EXPECT_EQ(w.Execute(record()), 0);
    EXPECT_TRUE(script.ran());
    EXPECT_TRUE(boxes.shown.empty());
    EXPECT_EQ(ecu->count({0x13}), 0) << "nothing is written on close";
}

// PageDown and PageUp move five rows and the arrows move one. Each wheel notch of 120 scrolls the
// bar by 10.
TEST_F(ParameterEditor, PageAndArrowKeysMoveTheFocusAndTheWheelScrollsByTen) {
    TfrmParameter w(nullptr);
    std::vector<int> focused;
    std::vector<int> scrolled;
    // Index of the row whose edit has the window's focus, or -1 when no row edit has it.
    auto focusedRow = [&w] {
        for (std::size_t i = 0; i < w.rows().size(); ++i)
            if (w.focusWidget() == w.rows()[i].Eingabefeld) return static_cast<int>(i);
        return -1;
    };
    // The window's focus widget: whether the window is active is up to the platform.
    ModalScript script([&](QWidget*) {
        // Starts from row 0, and each key goes to whichever edit has the focus at that moment.
        w.rows()[0].Eingabefeld->setFocus();
        int row = focusedRow();
        // From row 0: down 5 to 5, down 5 to 10, down 1 to 11, up 5 to 6, up 1 to 5, up 5 to 0,
        // and up 1 stays at 0, the first row.
        for (int key : {Qt::Key_PageDown, Qt::Key_PageDown, Qt::Key_Down, Qt::Key_PageUp, Qt::Key_Up,
                        Qt::Key_PageUp, Qt::Key_Up}) {
            ASSERT_GE(row, 0) << "no edit has the focus";
            press(w.rows()[static_cast<std::size_t>(row)].Eingabefeld, key);
            row = focusedRow();
            focused.push_back(row);
        }
        QScrollBar* bar = w.sbParameter->verticalScrollBar();
        bar->setValue(0);
        // A negative delta scrolls down: 0 to 10 to 20, then back up to 10 and 0. The last notch
        // up stays at the bar's minimum.
        for (int step : {-120, -120, 120, 120, 120}) {
            // Sent to the viewport, where a scroll area takes its wheel events.
            QWheelEvent wheel(QPointF(5, 5), w.sbParameter->viewport()->mapToGlobal(QPointF(5, 5)), QPoint(),
                              QPoint(0, step), Qt::NoButton, Qt::NoModifier, Qt::NoScrollPhase, false);
            QCoreApplication::sendEvent(w.sbParameter->viewport(), &wheel);
            scrolled.push_back(bar->value());
        }
        w.btnAbbruch->click();
    });
    w.Execute(record());
    EXPECT_EQ(focused, (std::vector<int>{5, 10, 11, 6, 5, 0, 0}));
    EXPECT_EQ(scrolled, (std::vector<int>{10, 20, 10, 0, 0}));
}

// --- demo mode ------------------------------------------------------------------------------------

class ParameterEditorInDemo : public InDemoMode<KeltFixture> {};

// In demo mode the 4-byte description is checked against the demo block, with the same mismatch
// 11651 and diagnosis dropped to 0.
TEST_F(ParameterEditorInDemo, ADescriptionOfAnotherLengthGivesTheMismatch) {
    TempDir::writeFile(dir / "10780100.PKD", description(4));
    kelt->DiagnoseAktiv = 1;
    structParameter r;
    r.pDiagnoseAktiv = &kelt->DiagnoseAktiv;
    r.PKDDatei = (dir / "10780100.PKD").string();
    TfrmParameter w(nullptr);
    ASSERT_EQ(w.prepareExecute(r), 0);
    ASSERT_EQ(boxes.shown.size(), 1u);
    EXPECT_EQ(boxes.shown[0].text, LoadStr(11651));
    EXPECT_EQ(kelt->DiagnoseAktiv, 0);
}

// The example description given with the program must match the demo block byte for byte, open
// without any box, and leave diagnosis on.
TEST_F(ParameterEditorInDemo, TheShippedExampleDescribesTheDemoBlock) {
    kelt->DiagnoseAktiv = 1;
    structParameter r;
    r.pDiagnoseAktiv = &kelt->DiagnoseAktiv;
    r.PKDDatei = KELT_DEMO_DESCRIPTION;
    TfrmParameter w(nullptr);
    ASSERT_EQ(w.prepareExecute(r), 0);
    EXPECT_TRUE(boxes.shown.empty());
    // The byte count the description adds up must equal the size of the demo block.
    EXPECT_EQ(w.description().ParaKonf.AnzahlBytes(), kDemoParameterBlock.size());
    EXPECT_NE(w.hinweise().at(0)->text().indexOf("Example"), -1);
    EXPECT_EQ(kelt->DiagnoseAktiv, 1);
}

// --- the picker -----------------------------------------------------------------------------------

class DescriptionPicker : public ::testing::Test {
protected:
    // Runs without an ECU or driver: only a folder and scripted boxes.
    DescriptionPicker() { DiagAttr.Anwendungstitel = "KELT Diagnostic"; }
    // Writes the file into the picker's folder under the given name.
    void put(const std::string& name, const std::string& text) { TempDir::writeFile(dir / name, text); }

    TempDir dir;
    ScriptedMessageBoxes boxes;
};

// The list has one line per ECU in each file's [ECUListe], and "?" for a file without one. The
// chosen line gives both the path and that line's ECU number.
TEST_F(DescriptionPicker, AClickEnablesOkWhichChoosesTheLine) {
    // The second file has a lowercase name and extension, and it is listed too.
    put("10780100.PKD", "[ECUListe]\r\n1=841 302 117 0\r\n2=841 302 116 0\r\n[1]\r\n");
    put("b0700100.pkd", "[1]\r\n");
    std::string path = "unchanged";
    std::string ecuNumber = "unchanged";
    TfrmParameterPKDAuswahl picker(nullptr, dir.path());
    EXPECT_EQ(picker.windowTitle(), "ECU selection");
    EXPECT_EQ(picker.minimumSize(), QSize(640, 480));
    QStringList lines;
    bool okBeforeClick = true;
    ModalScript script([&](QWidget*) {
        lines = listTexts(picker.lbPKDDateien);
        QListWidget* list = picker.lbPKDDateien;
        // A double click beside the lines chooses nothing.
        const QPoint beside(5, list->viewport()->height() - 5);
        // Sent to the viewport below the last line, where no item is hit, so the picker must stay
        // open.
        QMouseEvent twice(QEvent::MouseButtonDblClick, beside, list->viewport()->mapToGlobal(beside),
                          Qt::LeftButton, Qt::LeftButton, Qt::NoModifier);
        QCoreApplication::sendEvent(list->viewport(), &twice);
        EXPECT_TRUE(picker.isVisible());
        okBeforeClick = picker.btn2->isEnabled();
        // Selecting a row and emitting itemClicked is what enables OK (btn2). Before the click it
        // is disabled.
        list->setCurrentRow(1);
        emit list->itemClicked(list->item(1));
        picker.btn2->click();
    });
    EXPECT_EQ(picker.Execute(path, ecuNumber), 1);
    // Lines read "number   /   name without extension", in the order of each file's ECU list.
    EXPECT_EQ(lines, (QStringList{"841 302 117 0   /   10780100", "841 302 116 0   /   10780100",
                                  "?   /   b0700100"}));
    EXPECT_FALSE(okBeforeClick);
    EXPECT_EQ(picker.btn1->text(), "&Cancel");
    EXPECT_TRUE(picker.btn3->isHidden());
    EXPECT_EQ(path, (dir / "10780100.PKD").string());
    EXPECT_EQ(ecuNumber, "841 302 116 0");
}

// Cancel is btn1, and Execute returns 2 with both outputs left as they were.
TEST_F(DescriptionPicker, CancelChoosesNothing) {
    put("10780100.PKD", "[1]\r\n");
    std::string path = "unchanged";
    std::string ecuNumber = "unchanged";
    TfrmParameterPKDAuswahl picker(nullptr, dir.path());
    ModalScript script([&](QWidget*) {
        picker.lbPKDDateien->setCurrentRow(0);
        picker.btn1->click();
    });
    // The row selected before Cancel must not reach the outputs.
    EXPECT_EQ(picker.Execute(path, ecuNumber), 2);
    EXPECT_EQ(path, "unchanged");
    EXPECT_EQ(ecuNumber, "unchanged");
}

// Only .PKD files are listed, so a folder holding only a .txt file gives 11641 instead of a
// picker.
TEST_F(DescriptionPicker, AFolderWithoutDescriptionsShowsTheMessageAndNoPicker) {
    put("10780100.txt", "[1]\r\n");
    std::string path, ecuNumber;
    TfrmParameterPKDAuswahl picker(nullptr, dir.path());
    EXPECT_EQ(picker.Execute(path, ecuNumber), 2);
    ASSERT_EQ(boxes.shown.size(), 1u);
    const std::string shown = boxes.shown[0].text;
    EXPECT_EQ(shown.substr(0, LoadStr(11641).size()), LoadStr(11641));
    // The message names the pattern searched for, with its folder.
    EXPECT_NE(shown.find("Looked for: " + (dir.path() / "*.PKD").string() + "\n"), std::string::npos) << shown;
    EXPECT_EQ(boxes.shown[0].flags, MB_ICONWARNING);
}

// Not connected, the editor opens the file chosen in the picker, however long its path, under
// the chosen ECU's number.
TEST_F(DescriptionPicker, TheEditorOpensTheChosenFileWithoutTheEcu) {
    fs::path folder = dir.path();
    while (folder.string().size() < 300) folder /= std::string(40, 'd');
    // Each 40-character segment is added until the path passes 300 characters, and the folders are
    // created before the file is written.
    fs::create_directories(folder);
    TempDir::writeFile(folder / "10700100.PKD", description(40));
    uint8_t diagnoseAktiv = 0;
    structParameter r;
    r.pDiagnoseAktiv = &diagnoseAktiv;
    // With the name "---.PKD" and no connection, the editor shows the picker for that file's
    // folder.
    r.PKDDatei = (folder / "---.PKD").string();
    // Any read here fails the test, because the editor must not reach for an ECU while
    // unconnected.
    r.ParameterLesen = [](uint16_t&, std::span<uint8_t>) -> int {
        ADD_FAILURE() << "read without an ECU";
        return GiveUp;
    };
    TfrmParameter w(nullptr);
    ModalScript script([](QWidget* modal) {
        auto* picker = qobject_cast<TfrmParameterPKDAuswahl*>(modal);
        ASSERT_NE(picker, nullptr);
        picker->lbPKDDateien->setCurrentRow(0);
        // done(1) acts as OK with row 0, the only line, chosen.
        picker->done(1);
    });
    // The chosen file and its ECU number then title the window, and the ECU buttons stay off.
    ASSERT_EQ(w.prepareExecute(r), 0);
    EXPECT_TRUE(script.ran());
    EXPECT_EQ(w.parameter().PKDDatei, (folder / "10700100.PKD").string());
    EXPECT_EQ(w.windowTitle(), "841 302 100 0 / 10700100");
    EXPECT_EQ(w.rows().size(), 39u);
    EXPECT_FALSE(w.btnECULesen->isEnabled());
    EXPECT_FALSE(w.btnECUSchreiben->isEnabled());
}

TEST_F(DescriptionPicker, ACancelledPickerShowsNoEditor) {
    put("10700100.PKD", description(40));
    uint8_t diagnoseAktiv = 0;
    structParameter r;
    r.pDiagnoseAktiv = &diagnoseAktiv;
    // The same "---.PKD" name opens the picker, here in the short temporary folder.
    r.PKDDatei = (dir / "---.PKD").string();
    TfrmParameter w(nullptr);
    // reject() cancels the picker, whatever type it is, through QDialog.
    ModalScript script([](QWidget* modal) { static_cast<QDialog*>(modal)->reject(); });
    // A cancelled picker makes Execute return 1, with no box and no editor.
    EXPECT_EQ(w.Execute(r), 1);
    EXPECT_TRUE(boxes.shown.empty());
}

}  // namespace
