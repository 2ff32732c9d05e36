/*
 * Tests TNBasisform, the main window base. The tests cover its start-up in initialize(), the
 * splash timers, the program dialogs built on demand, the status line panels, the long-wait
 * display, help and the user-data dialog. TestMainWindow overrides the start-up steps, logs each
 * call, and records what was already set when some of them ran. BasisformTest answers every box
 * through the fixture's messages object, and the tests read the shared globals the window fills,
 * such as DiagAttr, pNData, frm_NSplash, ECUListe and TesterName. The fixture's clock, ports,
 * drives and hub let tests check waiting, port choice, removable drives and close requests, and
 * ModalScript drives modal dialogs.
 */
#include "Basisform.h"

#include "Benutzerdaten.h"

#include "BubbleHelp.h"
#include "ErrorHandler.h"
#include "HtmlHelp.h"
#include "InterfaceWait.h"
#include "QtApplicationWindows.h"
#include "SupportedEcuListWindow.h"
#include "MessageBox.h"
#include "PortDialog.h"
#include "PortSelection.h"
#include "ProgramModes.h"
#include "Splash.h"
#include "StringTable.h"
#include "SupportedEcuList.h"
#include "TempDir.h"
#include "TextCodec.h"
#include "MainWindowTestSupport.h"
#include "UiTestSupport.h"

#include <QAction>
#include <QApplication>
#include <QCoreApplication>
#include <QDialog>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPainter>
#include <QPushButton>
#include <QStatusTipEvent>
#include <QTimer>
#include <QWindow>
#include <QToolBar>

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace {

// A program's main window: fills in the identification and the ECU list, and logs the calls the
// start-up makes into it (the steps it may override, then the base's step runs) with what they
// found done before them.
class TestMainWindow : public TNBasisform {
public:
    using TNBasisform::TNBasisform;

    // Logs, then runs the base step, so the removable-drive check still happens;
    // RemovableDriveIsFound relies on it.
    void WechsellaufwerkPruefen() override {
        log.push_back("WechsellaufwerkPruefen");
        TNBasisform::WechsellaufwerkPruefen();
    }
    // Logs only, replacing the base step entirely.
    void InitialisierungVorbereiten() override { log.push_back("InitialisierungVorbereiten"); }
    // The base Initialisieren goes on to the identification and list steps. When the language
    // check fails, the log ends with this entry.
    void Initialisieren() override {
        log.push_back("Initialisieren");
        TNBasisform::Initialisieren();
    }
    void ProgrammkennungEinlesen() override {
        log.push_back("ProgrammkennungEinlesen");
        // The INI file is chosen before, the identification text formed after this override.
        iniFileKnownAtIdentification = !DiagAttr.AppIni.empty();
        identificationAtOverride = DiagAttr.Programmkennung;
        // From these values the start-up forms Programmkennung "162000010132", Versionsnummer 132
        // and the "V1.32" of the caption, as YesStarts... checks.
        DiagAttr.SystemKennung = 16;
        DiagAttr.SystemUnterKennung = 200;
        DiagAttr.InterneKennung = 1;
        pNData->Kennungsversion = 132;
    }
    void ECUListeFuellen() override {
        log.push_back("ECUListeFuellen");
        // Records the caption so the test can show it is complete, with title, version and part
        // number, before the list is filled.
        captionAtEcuList = windowTitle();
        // One ECU entry, which YesStarts... counts in ECUListe.
        ECUListe = {{"123 456 789 0", "10700100"}};
    }
    // Logs, then runs the base, which reads the stored port or asks through the fixture's ports.
    void SchnittstelleWaehlen() override {
        log.push_back("SchnittstelleWaehlen");
        TNBasisform::SchnittstelleWaehlen();
    }
    // Logs, then runs the base, which sets the read and write paths and creates the WRITE folder.
    void DatenverzeichnisseLesen() override {
        log.push_back("DatenverzeichnisseLesen");
        TNBasisform::DatenverzeichnisseLesen();
    }

    bool iniFileKnownAtIdentification = false;
    std::string identificationAtOverride = "(not reached)";
    QString captionAtEcuList;
    // Records each rectangle the status line asks the program to paint, in place of drawing.
    void NStatusDrawPanel(QPainter&, const QRect& rect) override { drawnPanels.push_back(rect); }

    std::vector<std::string> log;
    std::vector<QRect> drawnPanels;
};

// True if any top-level widget other than `except` is visible; with nullptr every top-level widget
// counts.
bool anyVisibleWindowBut(const QWidget* except) {
    for (QWidget* widget : QApplication::topLevelWidgets())
        if (widget != except && widget->isVisible()) return true;
    return false;
}

// Answers the safety question as told and every other box with OK.
// The long waits on the interface and what the status line says of each.
constexpr struct {
    // The wait kind passed to InterfaceWait and the string id that status panel 0 must show during
    // that wait.
    WaitKind kind;
    int text;
} kLongWaits[] = {
    {WaitKind::InterfaceReply, 11991},
    {WaitKind::InterfaceRestart, 11006},
};

// False until the widget has a native window that is exposed, so paint checks do not run against
// an unshown window.
bool isExposed(const QWidget& window) { return window.windowHandle() && window.windowHandle()->isExposed(); }

class BasisformTest : public MainWindowFixture {
protected:
    BasisformTest() {
        env.texts["NORVA_No"] = "123456789";
        env.texts["LegalCopyright"] = "(c) Maker";
        messages.answer = [this](const ShownBox& box) {
            return box.caption == LoadStr(11031) ? safetyAnswer : IDOK;
        };
    }

    // The safety question enters the window's log where the start-up asks it.
    void logSafetyQuestionIn(TestMainWindow& window) {
        // Replaces the fixture's answer so the question is logged at the point where start-up asks
        // it, between the logged steps.
        messages.answer = [this, &window](const ShownBox& box) {
            if (box.caption != LoadStr(11031)) return IDOK;
            window.log.push_back("safety question");
            return safetyAnswer;
        };
    }

    // Tests set IDNO here to make the start end at the question.
    int safetyAnswer = IDYES;
};

TEST_F(BasisformTest, YesStartsWithTheDerivedWindowsOverrides) {
    // A stored port, so no port dialog; a tester name, so TesterName is read.
    writeIni("[SelectPort]\r\nInterfacePort=COM3\r\n[User Info]\r\nTester=Alice\r\n");
    const fs::path currentFolder = fs::current_path();
    TestMainWindow window(nullptr, true, environment());
    logSafetyQuestionIn(window);
    EXPECT_TRUE(window.log.empty());  // the constructor calls no overrides

    ASSERT_TRUE(window.initialize());
    EXPECT_EQ(fs::current_path(), currentFolder);  // folders are expanded, the process stays put
    // The safety question falls after the ECU list and before the port step.
    EXPECT_EQ(window.log, (std::vector<std::string>{
                              "WechsellaufwerkPruefen", "InitialisierungVorbereiten", "Initialisieren",
                              "ProgrammkennungEinlesen", "ECUListeFuellen", "safety question",
                              "SchnittstelleWaehlen", "DatenverzeichnisseLesen"}));
    EXPECT_TRUE(window.iniFileKnownAtIdentification);
    EXPECT_EQ(window.identificationAtOverride, "");
    // The list is filled last, after the caption.
    EXPECT_EQ(window.captionAtEcuList, QStringLiteral("Tarvik Diagnostic Software (GB) V1.32  123456789"));

    // The safety question, exactly as the program asks it, and no other box.
    ASSERT_EQ(messages.shown.size(), 1u);
    // The only box is the safety question, with text 11030.
    EXPECT_EQ(messages.shown[0].text, LoadStr(11030));
    EXPECT_EQ(messages.shown[0].caption, "Attention! Warning note!");
    EXPECT_EQ(messages.shown[0].flags, 0x34u);

    EXPECT_EQ(window.windowTitle(), QStringLiteral("Tarvik Diagnostic Software (GB) V1.32  123456789"));
    EXPECT_EQ(DiagAttr.Anwendungstitel, "Tarvik Diagnostic Software");
    EXPECT_EQ(DiagAttr.Sprachkennung, "(GB)");
    // AppIni is the fixture's INI file, chosen before ProgrammkennungEinlesen ran.
    EXPECT_EQ(DiagAttr.AppIni, iniFile().string());
    EXPECT_EQ(DiagAttr.HilfeDatei, (dir / "prog" / "Tarvik.chm").string());
    EXPECT_EQ(DiagAttr.FspHilfeDatei, (dir / "prog" / "Tarvik_Fsp.chm").string());
    EXPECT_EQ(DiagAttr.Versionsnummer, 132);
    EXPECT_EQ(DiagAttr.Programmkennung, "162000010132");
    EXPECT_EQ(DiagAttr.Schnittstellenname, "COM3");
    EXPECT_EQ(TesterName, "Alice");
    EXPECT_EQ(ECUListe.size(), 1u);
    EXPECT_EQ(Diagnoseleitung, 0);
    EXPECT_TRUE(ports.given.empty());  // a stored port needs no dialog

    // The data folders lie under the environment's documents folder, not the program folder; each
    // path ends in "/", and the WRITE subfolder is created.
    const fs::path read = dir / "docs" / "NORVA Diagnostic Software" / "Tarvik" / "DATA";
    EXPECT_EQ(DiagAttr.ReadDataPfad, read.string() + "/");
    EXPECT_EQ(DiagAttr.WriteDataPfad, (read / "WRITE").string() + "/");
    EXPECT_TRUE(fs::is_directory(read / "WRITE"));
    // pNData receives the same write path as DiagAttr.
    EXPECT_EQ(pNData->WriteDataPfad, DiagAttr.WriteDataPfad);

    // The splash stays up with its 10000 ms maximum timer running once initialize() returns.
    ASSERT_NE(frm_NSplash, nullptr);
    EXPECT_TRUE(frm_NSplash->isVisible());
    EXPECT_TRUE(window.tim_MaxSplash->isActive());
    EXPECT_EQ(window.tim_MaxSplash->interval(), 10000);
}

TEST_F(BasisformTest, SplashIsClosedByItsTimer) {
    writeIni("[SelectPort]\r\nInterfacePort=COM3\r\n");
    TestMainWindow window(nullptr, true, environment());
    ASSERT_TRUE(window.initialize());
    ASSERT_NE(frm_NSplash, nullptr);

    // The splash has been shown for its 3 s minimum; the maximum timer fires (made short here).
    clock.advance(3000);
    // An interval of 0 makes the timer fire at the next event processing.
    window.tim_MaxSplash->setInterval(0);
    EXPECT_TRUE(processEventsUntil([] { return frm_NSplash == nullptr; }));
    EXPECT_FALSE(window.tim_MaxSplash->isActive());
    EXPECT_TRUE(window.isEnabled());
    // The splash closed without any blocking sleep on the clock.
    EXPECT_EQ(clock.sleptMs(), 0u);
}

TEST_F(BasisformTest, SplashMinimumTimeIsWaitedForWithATimer) {
    writeIni("[SelectPort]\r\nInterfacePort=COM3\r\n");
    TestMainWindow window(nullptr, true, environment());
    ASSERT_TRUE(window.initialize());
    clock.advance(1000);

    window.SplashSchliessen(3000);  // returns at once: nothing blocks the window
    ASSERT_NE(frm_NSplash, nullptr);
    EXPECT_FALSE(window.tim_MaxSplash->isActive());
    EXPECT_TRUE(window.tim_SplashWarten->isActive());
    // 3000 ms minimum minus the 1000 ms already passed leaves 2000 ms.
    EXPECT_EQ(window.tim_SplashWarten->interval(), 2000);  // the rest of the 3 s
    EXPECT_EQ(clock.sleptMs(), 0u);

    // A shorter minimum asked for meanwhile shortens the wait; a longer one does not lengthen it.
    window.SplashSchliessen(1500);
    EXPECT_EQ(window.tim_SplashWarten->interval(), 500);
    // 3000 would give 2000 ms again, longer than the 500 now set, so the interval stays.
    window.SplashSchliessen(3000);
    EXPECT_EQ(window.tim_SplashWarten->interval(), 500);

    // The wait ends (made short here): the splash closes.
    window.tim_SplashWarten->setInterval(0);
    EXPECT_TRUE(processEventsUntil([] { return frm_NSplash == nullptr; }));
    EXPECT_FALSE(window.tim_SplashWarten->isActive());
}

TEST_F(BasisformTest, SplashClosesAtOnceWithoutMinimumAndIsHarmlessTwice) {
    writeIni("[SelectPort]\r\nInterfacePort=COM3\r\n");
    TestMainWindow window(nullptr, true, environment());
    ASSERT_TRUE(window.initialize());
    // The clock has not advanced since the splash opened, so the 1 ms minimum is not reached.
    window.SplashSchliessen(1);
    EXPECT_NE(frm_NSplash, nullptr);  // 1 ms not yet passed on the clock
    clock.advance(1);
    window.SplashSchliessen(1);
    EXPECT_EQ(frm_NSplash, nullptr);
    // With the splash already gone, a second call does nothing.
    window.SplashSchliessen(0);
    EXPECT_EQ(frm_NSplash, nullptr);
}

// A start that shows neither the port dialog nor the ECU start error builds neither; asked for,
// each is built once, as the window's child, and goes with the window.
TEST_F(BasisformTest, ProgramDialogsAreBuiltWhenFirstAskedFor) {
    writeIni("[SelectPort]\r\nInterfacePort=COM3\r\n");
    EXPECT_EQ(programPortDialog(), nullptr);  // no main window has started up
    {
        TestMainWindow window(nullptr, true, environment());
        ASSERT_TRUE(window.initialize());
        EXPECT_TRUE(window.findChildren<TfrmDIPort*>().isEmpty());
        EXPECT_TRUE(window.findChildren<TNInitEcuEH*>().isEmpty());

        // The first call builds each dialog as a child of the started window.
        TfrmDIPort* port = programPortDialog();
        TNInitEcuEH* ecuStart = programInitEcuDialog();
        ASSERT_NE(port, nullptr);
        ASSERT_NE(ecuStart, nullptr);
        EXPECT_EQ(port->parent(), &window);
        EXPECT_EQ(ecuStart->parent(), &window);
        // Later calls return the same object instead of building another.
        EXPECT_EQ(programPortDialog(), port);
        EXPECT_EQ(programInitEcuDialog(), ecuStart);
        EXPECT_EQ(window.findChildren<TfrmDIPort*>().size(), 1);

        // A second window starting up meanwhile leaves them with the first.
        TestMainWindow second(nullptr, false, environment());
        ASSERT_TRUE(second.initialize());
        EXPECT_EQ(programPortDialog(), port);
    }
    // Destroying the window takes both dialogs with it, and the accessors return nullptr again.
    EXPECT_EQ(programPortDialog(), nullptr);
    EXPECT_EQ(programInitEcuDialog(), nullptr);
}

TEST_F(BasisformTest, NoEndsTheStartAtOnceWithNothingMoreShown) {
    // No port stored: a start that went on would show the port dialog.
    safetyAnswer = IDNO;
    TestMainWindow window(nullptr, true, environment());
    logSafetyQuestionIn(window);
    EXPECT_FALSE(window.initialize());
    EXPECT_TRUE(hub.closeRequested());
    EXPECT_TRUE(window.closeRequested());
    // The question is the last logged step, so SchnittstelleWaehlen never ran.
    EXPECT_EQ(window.log.back(), "safety question");
    EXPECT_TRUE(ports.given.empty());
    EXPECT_EQ(messages.shown.size(), 1u);  // only the question itself; no "no port" message
    // No splash, no running splash timer and no visible window remain.
    EXPECT_EQ(frm_NSplash, nullptr);
    EXPECT_FALSE(window.tim_MaxSplash->isActive());
    EXPECT_FALSE(anyVisibleWindowBut(nullptr));
}

TEST_F(BasisformTest, NoEndsTheProgramBeforeItsEventLoopRuns) {
    // With an application-windows object in the hub, the close asked for by "no" becomes a quit
    // request instead of a window close.
    QtApplicationWindows windows;
    hub.setWindows(&windows);
    safetyAnswer = IDNO;
    TestMainWindow window(nullptr, true, environment());
    windows.setMainWindow(&window);
    EXPECT_FALSE(window.initialize());
    EXPECT_TRUE(windows.quitRequested());
    EXPECT_EQ(windows.exec(), 0);  // returns at once: no loop runs, nothing is shown
    EXPECT_FALSE(window.isVisible());
    // Detached again so later tests use the hub without it.
    hub.setWindows(nullptr);
    // The quit asked for outside a loop stays pending for the next loop of this test program;
    // one application loop takes it up (and ends at once).
    QTimer::singleShot(0, [] { QCoreApplication::exit(0); });
    QApplication::exec();
}

TEST_F(BasisformTest, MissingLanguageEndsTheStartBeforeTheIniFileIsChosen) {
    // No language id in the environment.
    env.texts.erase("SprachID");
    {
        TestMainWindow window(nullptr, true, environment());
        EXPECT_FALSE(window.initialize());
        // Initialisieren stopped at the language check: no identification, no further step.
        EXPECT_EQ(window.log, (std::vector<std::string>{"WechsellaufwerkPruefen", "InitialisierungVorbereiten",
                                                        "Initialisieren"}));
        ASSERT_EQ(messages.shown.size(), 1u);  // the developer note; no safety question
        // A box with this caption is the only one shown: Initialisieren stopped before the safety
        // question.
        EXPECT_EQ(messages.shown[0].caption, "Achtung");
        EXPECT_EQ(messages.shown[0].flags, 0x30u);
        EXPECT_TRUE(ports.given.empty());
        EXPECT_EQ(frm_NSplash, nullptr);
        EXPECT_EQ(DiagAttr.AppIni, "");
        // Set so that the window's destruction would write it back if an INI file were known.
        TesterName = "Bob";
    }
    // The tester name had no INI file to go to: nothing was written anywhere.
    EXPECT_FALSE(fs::exists(dir / "docs"));
}

TEST_F(BasisformTest, TesterNameIsWrittenBackAtTheEnd) {
    writeIni("[SelectPort]\r\nInterfacePort=COM3\r\n[User Info]\r\nTester=Alice\r\n");
    {
        TestMainWindow window(nullptr, true, environment());
        ASSERT_TRUE(window.initialize());
        // Changed after start-up; the destructor writes it into [User Info] Tester.
        TesterName = "Bob";
    }
    EXPECT_EQ(ProfileFile(iniFile()).readString("User Info", "Tester"), "Bob");
    // Destruction also clears the shared data pointer and the splash pointer.
    EXPECT_EQ(pNData, nullptr);
    EXPECT_EQ(frm_NSplash, nullptr);
}

TEST_F(BasisformTest, AutomationStartsOffScreenWithoutQuestionOrSplash) {
    writeIni("[SelectPort]\r\nInterfacePort=COM3\r\n[Optionen]\r\nAutoStart=1\r\n");
    // The "/Automation" argument sets AutomatisierungsModus already in the constructor, which
    // places the window at y = -1000 and hides the exit button.
    TestMainWindow window(nullptr, true, environment({"/opt/Tarvik", "/Automation"}));
    EXPECT_EQ(AutomatisierungsModus, 1);
    EXPECT_EQ(window.y(), -1000);
    EXPECT_FALSE(window.cmd_Exit->isVisible());
    ASSERT_TRUE(window.initialize());
    EXPECT_EQ(messages.count(LoadStr(11031)), 0);
    EXPECT_EQ(frm_NSplash, nullptr);
    // With automation, AutoStartAktiv is false even though the INI sets AutoStart=1.
    EXPECT_FALSE(window.AutoStartAktiv());
    // Every step but the question and the splash; the splash timer runs all the same.
    EXPECT_EQ(window.log, (std::vector<std::string>{"WechsellaufwerkPruefen", "InitialisierungVorbereiten",
                                                    "Initialisieren", "ProgrammkennungEinlesen",
                                                    "ECUListeFuellen", "SchnittstelleWaehlen",
                                                    "DatenverzeichnisseLesen"}));
    EXPECT_TRUE(window.tim_MaxSplash->isActive());
}

TEST_F(BasisformTest, DemoModeFromTheCommandLineMarksTheCaption) {
    writeIni("[SelectPort]\r\nInterfacePort=COM3\r\n");
    // "/D" sets DemoModus, which appends " DEMOVERSION" to the caption; AutoStartAktiv is true
    // here.
    TestMainWindow window(nullptr, true, environment({"/opt/Tarvik", "/D"}));
    ASSERT_TRUE(window.initialize());
    EXPECT_EQ(DemoModus, 1);
    EXPECT_TRUE(window.windowTitle().endsWith(QStringLiteral("  123456789 DEMOVERSION")));
    EXPECT_TRUE(window.AutoStartAktiv());
}

TEST_F(BasisformTest, PortChosenAtStartIsStored) {
    // No port stored in the INI, so the dialog is shown once; a result of 1 with "COM5" is taken
    // and written to [SelectPort] InterfacePort.
    ports.result = 1;
    ports.chosen = "COM5";
    TestMainWindow window(nullptr, true, environment());
    ASSERT_TRUE(window.initialize());
    EXPECT_EQ(ports.given.size(), 1u);
    EXPECT_EQ(DiagAttr.Schnittstellenname, "COM5");
    EXPECT_EQ(ProfileFile(iniFile()).readString("SelectPort", "InterfacePort"), "COM5");
}

TEST_F(BasisformTest, NoPortChosenAtStartIsToldAndTheStartGoesOn) {
    // A result of 2 leaves the port empty. A box with text 11029 and the application title as
    // caption follows, and the splash still shows.
    ports.result = 2;
    TestMainWindow window(nullptr, true, environment());
    ASSERT_TRUE(window.initialize());
    EXPECT_EQ(DiagAttr.Schnittstellenname, "");
    ASSERT_EQ(messages.count("Tarvik Diagnostic Software"), 1);
    const ShownBox& box = messages.shown.back();
    EXPECT_EQ(box.text, LoadStr(11029));
    EXPECT_EQ(box.flags, 0x30u);
    EXPECT_NE(frm_NSplash, nullptr);
}

// The demo opens no interface: its first start asks for no port and says nothing of one.
TEST_F(BasisformTest, DemoFirstStartAsksForNoPort) {
    ports.result = 1;
    ports.chosen = "COM5";
    // The "demo" argument with a pending port answer: neither the dialog nor any box appears, and
    // nothing is stored.
    TestMainWindow window(nullptr, false, environment({"/opt/Tarvik", "demo"}));
    ASSERT_TRUE(window.initialize());
    EXPECT_TRUE(ports.given.empty());
    EXPECT_TRUE(messages.shown.empty());
    EXPECT_EQ(DiagAttr.Schnittstellenname, "");
    EXPECT_EQ(ProfileFile(iniFile()).readString("SelectPort", "InterfacePort"), "");
}

TEST_F(BasisformTest, WithoutQuestionFlagTheStartAsksNothing) {
    writeIni("[SelectPort]\r\nInterfacePort=COM3\r\n");
    // The second constructor argument false skips the safety question.
    TestMainWindow window(nullptr, false, environment());
    ASSERT_TRUE(window.initialize());
    EXPECT_TRUE(messages.shown.empty());
}

TEST_F(BasisformTest, BaseWindowAsksForItsOverrides) {
    writeIni("[SelectPort]\r\nInterfacePort=COM3\r\n");
    // The base window's own ProgrammkennungEinlesen and ECUListeFuellen each show a box naming the
    // step to override.
    TNBasisform window(nullptr, false, environment());
    ASSERT_TRUE(window.initialize());
    ASSERT_EQ(messages.shown.size(), 2u);
    EXPECT_NE(messages.shown[0].text.find("ProgrammkennungEinlesen"), std::string::npos);
    EXPECT_NE(messages.shown[1].text.find("ECUListeFuellen"), std::string::npos);
    EXPECT_EQ(messages.shown[1].caption, "Tarvik Diagnostic Software");
}

TEST_F(BasisformTest, ShortPartNumberIsToldAndTheStartGoesOn) {
    // A four-digit part number shows one box whose text names the part-number key, and the start
    // still succeeds.
    env.texts["NORVA_No"] = "1234";
    writeIni("[SelectPort]\r\nInterfacePort=COM3\r\n");
    TestMainWindow window(nullptr, false, environment());
    ASSERT_TRUE(window.initialize());
    ASSERT_EQ(messages.shown.size(), 1u);
    EXPECT_EQ(messages.shown[0].caption, "Attention!");
    EXPECT_NE(messages.shown[0].text.find("NORVA_No"), std::string::npos);
}

TEST_F(BasisformTest, IniOptionsAtStart) {
    writeIni("[SelectPort]\r\nInterfacePort=COM3\r\n[Optionen]\r\nVollbild=1\r\nBubbleHelp=0\r\n"
             "[Diagnose]\r\nDiagnosticLine=CAN5V\r\n");
    TestMainWindow window(nullptr, false, environment());
    ASSERT_TRUE(window.initialize());
    EXPECT_TRUE(window.VollbildAktiv());
    EXPECT_TRUE(window.windowState().testFlag(Qt::WindowMaximized));
    EXPECT_FALSE(applicationToolTipsEnabled());
    EXPECT_EQ(window.DiagnoseleitungLesen(1), 3);
    EXPECT_EQ(Diagnoseleitung, 3);
}

TEST_F(BasisformTest, RemovableDriveIsFound) {
    // The program folder is listed as a removable mount point, so the drive check sets
    // WechsellaufwerkAktiv.
    drives.mountPoints = {"/", dir / "prog"};
    drives.removableMountPoints = {dir / "prog"};
    writeIni("[SelectPort]\r\nInterfacePort=COM3\r\n");
    TestMainWindow window(nullptr, false, environment());
    ASSERT_TRUE(window.initialize());
    EXPECT_EQ(WechsellaufwerkAktiv, 1);
}

TEST_F(BasisformTest, ExitButtonAsksTheHubToClose) {
    TestMainWindow window(nullptr, false, environment());
    window.cmd_Exit->trigger();
    EXPECT_TRUE(hub.closeRequested());
}

// --- status line ------------------------------------------------------------------------------

TEST_F(BasisformTest, StatusPanelsShowPortLineAndHints) {
    TestMainWindow window(nullptr, false, environment());
    // The panel refresh timer runs from construction, every 500 ms.
    EXPECT_TRUE(window.TimerAnzeigenAktualisieren->isActive());
    EXPECT_EQ(window.TimerAnzeigenAktualisieren->interval(), 500);

    const struct {
        const char* port;
        uint8_t line;
        const char* text;
    } cases[] = {
        {"COM3", 1, "COM3 <-> K-Line"},
        {"Diagnostic Interface #12345", 2, "USB #12345 <-> CAN 24V"},
        {"Diagnostic-Interface-2", 4, "USB <-> SAE"},  // the name ends where the number would start
        {"", 0, ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.port);
        DiagAttr.Schnittstellenname = c.port;
        Diagnoseleitung = c.line;
        // Calls the timer slot directly instead of waiting 500 ms.
        window.TimerAnzeigenAktualisierenTimer();
        EXPECT_EQ(window.statusPanel(1)->text(), QString::fromLatin1(c.text));
    }

    // Demo mode uses no interface: the panel names the demo, whatever port is stored.
    const uint8_t demoBefore = DemoModus;
    DemoModus = 1;
    for (const char* port : {"", "COM3"}) {
        SCOPED_TRACE(port);
        DiagAttr.Schnittstellenname = port;
        Diagnoseleitung = 1;
        window.TimerAnzeigenAktualisierenTimer();
        EXPECT_EQ(window.statusPanel(1)->text(), QStringLiteral("DEMO <-> K-Line"));
    }
    DemoModus = demoBefore;

    // A status tip sent to the window is shown in panel 0.
    QStatusTipEvent hint(QStringLiteral("Display of all ECUs supported by this software"));
    QCoreApplication::sendEvent(&window, &hint);
    EXPECT_EQ(window.statusPanel(0)->text(), QStringLiteral("Display of all ECUs supported by this software"));

    // Panel 2 is drawn by the program's window.
    window.statusPanel(2)->grab();
    ASSERT_FALSE(window.drawnPanels.empty());
    EXPECT_EQ(window.drawnPanels.back(), window.statusPanel(2)->contentsRect());

    window.close();  // FormClose: the display timer stops
    EXPECT_FALSE(window.TimerAnzeigenAktualisieren->isActive());
}

// A message of the program ("The ECU is being initialized") stays while the mouse crosses tool
// buttons and menus, empty hints included; without one the hints show as before.
TEST_F(BasisformTest, HintsLeaveAStandingMessageAlone) {
    TestMainWindow window(nullptr, false, environment());
    QLabel* panel = window.statusPanel(0);
    const QString message = QString::fromLatin1(LoadStr(11007).c_str());
    // A standing message in panel 0; tips reaching the toolbar, empty ones too, must not replace
    // it.
    window.showStatusMessage(message);
    for (const QString& hint : {QStringLiteral("Exit program"), QString()}) {
        QStatusTipEvent tip(hint);
        QCoreApplication::sendEvent(window.ToolBar, &tip);
        EXPECT_EQ(panel->text(), message) << hint.toStdString();
    }
    // Clearing the message lets tips show again, and an empty tip then clears the panel.
    window.showStatusMessage(QString());
    QStatusTipEvent tip(QStringLiteral("Exit program"));
    QCoreApplication::sendEvent(window.ToolBar, &tip);
    EXPECT_EQ(panel->text(), QStringLiteral("Exit program"));
    QStatusTipEvent gone{QString()};
    QCoreApplication::sendEvent(window.ToolBar, &gone);
    EXPECT_EQ(panel->text(), QString());
}

// A long wait on the interface: the hourglass and what the program waits for, painted before
// the wait goes on, then the message that stood before and the normal cursor again.
TEST_F(BasisformTest, ALongInterfaceWaitShowsTheHourglassAndWhatItWaitsFor) {
    TestMainWindow window(nullptr, false, environment());
    window.show();
    // Paint events only arrive for an exposed window, so the filter below would record nothing
    // before this.
    ASSERT_TRUE(processEventsUntil([&] { return isExposed(window); }));
    QLabel* panel = window.statusPanel(0);
    const QString before = QString::fromLatin1(LoadStr(11007).c_str());
    window.showStatusMessage(before);
    for (const auto& c : kLongWaits) {
        SCOPED_TRACE(c.text);
        QString painted;
        // Records the label's text at each paint, proving the words were painted and not only set.
        class Paints : public QObject {
        public:
            explicit Paints(QLabel* label, QString& text) : label_(label), text_(text) {}
            bool eventFilter(QObject*, QEvent* event) override {
                if (event->type() == QEvent::Paint) text_ = label_->text();
                return false;
            }

        private:
            QLabel* label_;
            QString& text_;
        } paints(panel, painted);
        panel->installEventFilter(&paints);
        {
            InterfaceWait wait(c.kind);
            // announce() must paint before it returns, since the filter is read right after.
            InterfaceWait::announce();
            EXPECT_EQ(painted, QString::fromLatin1(LoadStr(c.text).c_str())) << "painted before the wait goes on";
            ASSERT_NE(QApplication::overrideCursor(), nullptr);
            EXPECT_EQ(QApplication::overrideCursor()->shape(), Qt::WaitCursor);
        }
        panel->removeEventFilter(&paints);
        EXPECT_EQ(panel->text(), before);
        EXPECT_EQ(QApplication::overrideCursor(), nullptr);
    }
}

// A dialog over the main window covers its status line: the dialog on top says it too, painted
// before the wait goes on and over whatever the dialog shows there, and the words go with the
// wait.
TEST_F(BasisformTest, ALongInterfaceWaitIsToldInTheDialogOnTop) {
    TestMainWindow window(nullptr, false, environment());
    window.show();
    ASSERT_TRUE(processEventsUntil([&] { return isExposed(window); }));
    for (const auto& c : kLongWaits) {
        SCOPED_TRACE(c.text);
        const QString words = QString::fromLatin1(LoadStr(c.text).c_str());
        QDialog dialog(&window);
        // The dialog is 20 pixels taller than the window at the same place, so it covers the
        // status line.
        dialog.setGeometry(window.geometry().adjusted(0, 0, 0, 20));
        auto* buttons = new QPushButton(QStringLiteral("OK"), &dialog);
        buttons->setGeometry(0, dialog.height() - 30, dialog.width(), 30);
        QStringList paintedInDialog;
        // An application-wide filter that records the text of every label painted inside the
        // dialog; its destructor removes it.
        class Paints : public QObject {
        public:
            explicit Paints(QDialog& dialog, QStringList& painted) : dialog_(dialog), painted_(painted) {
                qApp->installEventFilter(this);
            }
            ~Paints() override { qApp->removeEventFilter(this); }
            bool eventFilter(QObject* watched, QEvent* event) override {
                auto* label = qobject_cast<QLabel*>(watched);
                if (event->type() == QEvent::Paint && label && label->window() == &dialog_) painted_ << label->text();
                return false;
            }

        private:
            QDialog& dialog_;
            QStringList& painted_;
        } paints(dialog, paintedInDialog);
        bool unobscured = false;
        QStringList shownAfter;
        // Runs once the dialog is shown modally by exec(); accept() at its end lets exec() return.
        ModalScript script([&](QWidget* modal) {
            ASSERT_TRUE(processEventsUntil([&] { return isExposed(*modal); }));
            {
                InterfaceWait wait(c.kind);
                InterfaceWait::announce();
                EXPECT_TRUE(paintedInDialog.contains(words)) << "painted before the wait goes on";
                for (QLabel* label : dialog.findChildren<QLabel*>()) {
                    if (label->text() != words || !label->isVisible()) continue;
                    QWidget* at = dialog.childAt(label->mapTo(&dialog, label->rect().center()));
                    // The words count as unobscured when the label is what lies at its own centre,
                    // its whole rectangle is visible, and it lies fully inside the dialog.
                    unobscured = (at == label || label->isAncestorOf(at)) &&
                                 label->visibleRegion() == QRegion(label->rect()) &&
                                 dialog.rect().contains(QRect(label->mapTo(&dialog, QPoint(0, 0)), label->size()));
                }
            }
            // Collected after the wait ends, to show the words left with it.
            for (QLabel* label : dialog.findChildren<QLabel*>())
                if (label->isVisible()) shownAfter << label->text();
            dialog.accept();
        });
        dialog.exec();
        EXPECT_TRUE(script.ran());
        EXPECT_TRUE(unobscured);
        EXPECT_FALSE(shownAfter.contains(words)) << "the words go with the wait";
        EXPECT_EQ(QApplication::overrideCursor(), nullptr);
    }
}

TEST_F(BasisformTest, AClosedWindowHearsOfNoWait) {
    // Held by pointer so the window can be destroyed partway through the test.
    auto window = std::make_unique<TestMainWindow>(nullptr, false, environment());
    EXPECT_NE(longWaitListener(), nullptr);
    // Destroying the window unregisters its listener, so the later wait sets no cursor.
    window.reset();
    EXPECT_EQ(longWaitListener(), nullptr);
    InterfaceWait wait;
    InterfaceWait::announce();
    EXPECT_EQ(QApplication::overrideCursor(), nullptr);
}

TEST_F(BasisformTest, StatusPanelWidthsFollowTheScreen) {
    TestMainWindow window(nullptr, false, environment());
    // At 96 dpi panel 1 is 150 pixels wide and scales with the dpi. Panel 2 stays 50, and there is
    // no fourth panel.
    window.resize(792, 546);
    window.StatuszeileAnpassen();
    EXPECT_EQ(window.statusPanel(1)->width(), 150 * window.logicalDpiX() / 96);
    EXPECT_EQ(window.statusPanel(2)->width(), 50);
    EXPECT_EQ(window.statusPanel(3), nullptr);
}

TEST_F(BasisformTest, HelpMenuEntries) {
    TestMainWindow window(nullptr, false, environment());
    EXPECT_EQ(window.Hilfe->title(), QStringLiteral("&Help"));
    EXPECT_EQ(window.mnuUnterstuetzteEcus->text(), QStringLiteral("&Supported ECUs..."));
    EXPECT_EQ(window.mnuVersionshitsory->text(), QStringLiteral("&Version history"));
    EXPECT_EQ(window.men_Info->text(), QStringLiteral("&Info about..."));
    EXPECT_EQ(window.men_Info->statusTip(), QStringLiteral("Information about this Diagnostic Software"));
}

TEST_F(BasisformTest, F1AnywhereOpensTheHelpFileOrTellsWhyNot) {
    // Records each location the help call is given; LoadHtmlHelp must find it installed.
    RecordingHelpViewer viewer;
    ASSERT_TRUE(LoadHtmlHelp());
    writeIni("[SelectPort]\r\nInterfacePort=COM3\r\n");
    TestMainWindow window(nullptr, false, environment());
    ASSERT_TRUE(window.initialize());
    // Boxes from start-up are discarded so the help checks count only their own.
    messages.shown.clear();

    // F1 sent to a widget unrelated to the main window still opens help.
    QWidget elsewhere;  // any widget of the application
    auto pressF1 = [&] {
        QKeyEvent press(QEvent::KeyPress, Qt::Key_F1, Qt::NoModifier);
        QCoreApplication::sendEvent(&elsewhere, &press);
    };
    const std::string help = (dir / "prog" / "Tarvik.chm").string();
    const std::string history = (dir / "prog" / "Tarvik_History.chm").string();
    // Expects exactly one box, text 11986 with the missing file's path, the application title as
    // caption and a warning icon, then clears the record.
    auto expectMissingFileBox = [&](const std::string& file) {
        ASSERT_EQ(messages.shown.size(), 1u);
        EXPECT_EQ(messages.shown[0].text, messageWithText(11986, file));
        EXPECT_NE(messages.shown[0].text.find(file), std::string::npos);
        EXPECT_EQ(messages.shown[0].caption, DiagAttr.Anwendungstitel);
        EXPECT_EQ(messages.shown[0].flags, MB_OK | MB_ICONWARNING);
        messages.shown.clear();
    };

    // No help file beside the program: the user is told which one is missing.
    pressF1();
    EXPECT_TRUE(viewer.locations.empty());
    expectMissingFileBox(help);
    // The version history entry opens the "_History" help file beside the program.
    window.mnuVersionshitsory->trigger();
    EXPECT_TRUE(viewer.locations.empty());
    expectMissingFileBox(history);

    TempDir::writeFile(help, "help");
    pressF1();
    EXPECT_EQ(viewer.locations, std::vector<std::string>{help});
    TempDir::writeFile(history, "history");
    window.mnuVersionshitsory->trigger();
    EXPECT_EQ(viewer.locations, (std::vector<std::string>{help, history}));
    EXPECT_TRUE(messages.shown.empty());

    // Without a help viewer the box says help is not available at all.
    installHtmlHelpViewer(nullptr);
    LoadHtmlHelp();
    pressF1();
    ASSERT_EQ(messages.shown.size(), 1u);
    EXPECT_EQ(messages.shown[0].text, LoadStr(11096));
}

TEST_F(BasisformTest, SupportedEcusWindowLivesOnlyWhileShown) {
    TestMainWindow window(nullptr, false, environment());
    ECUListe = {{"123 456 789 0", "10700100"}};
    // The script checks the shown modal is the global window and closes it through btn1.
    ModalScript script([](QWidget* modal) {
        EXPECT_EQ(modal, frmSupportedEcuList);
        ASSERT_NE(frmSupportedEcuList, nullptr);
        frmSupportedEcuList->btn1->click();
    });
    window.mnuUnterstuetzteEcus->trigger();
    EXPECT_TRUE(script.ran());
    // Closing the window also clears the global pointer.
    EXPECT_EQ(frmSupportedEcuList, nullptr);
}

TEST_F(BasisformTest, UserDataQuestionThroughTheWindow) {
    TestMainWindow window(nullptr, false, environment());
    std::string firma = "A";
    std::string name = "B";
    ModalScript script([](QWidget* modal) {
        auto* dialog = qobject_cast<TNBenutzerdaten*>(modal);
        ASSERT_NE(dialog, nullptr);
        dialog->btn1->click();  // Cancel ends the program
    });
    // The cancel makes BenutzerdatenEingeben return false and asks the hub to close.
    EXPECT_FALSE(window.BenutzerdatenEingeben(firma, name));
    EXPECT_TRUE(script.ran());
    EXPECT_TRUE(hub.closeRequested());
}

TEST_F(BasisformTest, UserDataDialogShowsTheProgramsTexts) {
    TestMainWindow window(nullptr, false, environment());
    // Each empty field of the given texts falls back to the dialog's own text, one field at a
    // time.
    const struct {
        const char* name;
        BenutzerdatenTexte given;
        BenutzerdatenTexte shown;
    } cases[] = {
        {"the dialog's own", {},
         {"User data",
          "Please enter the name of your company and your name. They are shown in the information "
          "window of the program.",
          "Company :", "User name :"}},
        {"the program's", {"Workshop", "Who uses this tester?", "Workshop :", "Technician :"},
         {"Workshop", "Who uses this tester?", "Workshop :", "Technician :"}},
        {"partly given", {"", "Who uses this tester?", "", ""},
         {"User data", "Who uses this tester?", "Company :", "User name :"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        std::string firma = "Busworks";
        std::string name = "A. Tester";
        ModalScript script([&](QWidget* modal) {
            auto* dialog = qobject_cast<TNBenutzerdaten*>(modal);
            ASSERT_NE(dialog, nullptr);
            EXPECT_EQ(toAnsi(dialog->windowTitle()), c.shown.Titel);
            EXPECT_EQ(toAnsi(dialog->lblUeberschrift->text()), c.shown.Ueberschrift);
            EXPECT_EQ(toAnsi(dialog->lblFirma->text()), c.shown.Firma);
            EXPECT_EQ(toAnsi(dialog->lblName->text()), c.shown.Name);
            EXPECT_EQ(toAnsi(dialog->edFirma->text()), "Busworks");
            EXPECT_EQ(toAnsi(dialog->edName->text()), "A. Tester");
            // Changes only the name, then confirms with btn2.
            dialog->edName->setText(QStringLiteral("B. Tester"));
            dialog->btn2->click();
        });
        EXPECT_TRUE(window.BenutzerdatenEingeben(firma, name, c.given));
        EXPECT_TRUE(script.ran());
        // The company stays as given and the edited name comes back through the reference.
        EXPECT_EQ(firma, "Busworks");
        EXPECT_EQ(name, "B. Tester");
    }
    // Confirming never asks the hub to close.
    EXPECT_FALSE(hub.closeRequested());
}

}  // namespace
