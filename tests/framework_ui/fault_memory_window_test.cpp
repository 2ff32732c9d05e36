// The framework's fault-memory window under the offscreen platform, with a small derived window
// whose "ECU" is a list of entries.
#include "Fehlerspeicher.h"

#include "FaultProtocol.h"
#include "FspPrint.h"
#include "HtmlHelp.h"
#include "MessageBox.h"
#include "NData.h"
#include "NotAFile.h"
#include "ProgramModes.h"
#include "ProfileFile.h"
#include "ProtocolRecords.h"
#include "ReadOnlyFile.h"
#include "ReportTestSupport.h"
#include "ScriptedMessageBoxes.h"
#include "ScriptedTextQuestion.h"
#include "StringTable.h"
#include "TempDir.h"
#include "TestProgramContext.h"
#include "TextCodec.h"
#include "UiTestSupport.h"

#include <QCheckBox>
#include <QComboBox>
#include <QGroupBox>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMouseEvent>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QTimer>
#include <QToolButton>

#include <gtest/gtest.h>

#include <algorithm>
#include <deque>
#include <filesystem>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace {

// Drives the fault-memory window through its life: a derived window answers reads and clears from
// an in-memory entry list and scripted results, and it records each hook the base calls (presets,
// environment data, protocol extras, reads, prints). One fixture points the global diagnostic
// attributes at a temporary folder that holds this fault-text file, help files and an INI, then
// restores them afterwards. A second fixture installs a scripted program context for saving,
// reading and printing protocols. Modal steps run inside ModalScript callbacks; most tests call
// FehlerspeicherLesen and show directly instead of entering the modal loop.
const std::string kFkd =
    "[Komponente]\r\n"
    "3=Level sensor rear\r\n"
    "10=Supply\r\n"
    "50=Valve block\r\n"
    "[Fehlerart]\r\n"
    "7=Short circuit\r\n"
    "41=Open circuit\r\n"
    "[Hinweis]\r\n"
    "307=Check the sensor cable.\r\n";

// Builds an entry with a fixed counter of 4 and timer of 9, so the detail labels have known
// values; Nummer defaults to 0 and becomes the third field of the environment-data key.
FehlerEintrag entry(int32_t komponente, int32_t fehlerart, int32_t status, int32_t nummer = 0) {
    FehlerEintrag e;
    e.KomponentenCode = komponente;
    e.FehlerartCode = fehlerart;
    e.Status = status;
    e.Zaehler = 4;
    e.Timer = 9;
    e.Nummer = nummer;
    return e;
}

// A system's fault-memory window: its "ECU" holds `memory`; a read or clear answers from the
// scripts (true when they are used up).
class TestFsp final : public TNFehlerspeicher {
public:
    // Passes fallback and warn straight to the base and calls initialize() at once, so
    // Voreinstellungen runs during construction; later initialize() calls do not run it again, as
    // DerivedInitialisationRunsOnce checks.
    TestFsp(const std::string& name, bool fallback, bool warn, const fs::path& folder)
        : TNFehlerspeicher(nullptr, name, fallback, warn, folder) {
        initialize();
    }
    // Counts each run and sets the display mask the derived tests expect, 0x1F, where the base
    // window shows 15.
    void Voreinstellungen() override {
        ++presets;
        AnzeigeMaskeSetzen(0x1F);
    }
    // Each call takes the next scripted result from readResults; a false one returns at once and
    // leaves Fehlertabelle as it was, and an empty queue means success. On success the table is
    // cleared and the leading entries of memory are copied in, no more than the table holds; three
    // entries, for example, fill rows 0 to 2 and the rest stay cleared.
    bool FehlerspeicherLesen() override {
        ++reads;
        if (!readResults.empty()) {
            const bool ok = readResults.front();
            readResults.pop_front();
            if (!ok) return false;
        }
        FehlerTabelleLoeschen();
        for (std::size_t i = 0; i < memory.size() && i < Fehlertabelle.size(); ++i)
            Fehlertabelle[i] = memory[i];
        return true;
    }
    // A failing clear leaves memory untouched, so a later read still returns the old entries; a
    // successful one empties it, and the next read yields the placeholder row.
    bool FehlerspeicherLoeschen() override {
        ++clears;
        if (!clearResult) return false;
        memory.clear();
        return true;
    }
    // Records the key instead of showing anything, so tests can check which entry the
    // environment-data button chose.
    void UmweltdatenAnzeigen(const FaultEntryKey& key) override { keys.push_back(key); }
    // Writes each extra key into the EcuName section of the protocol being saved; the protocol
    // fixture sets EcuName to its section name so these keys land beside the base's own keys.
    void ProtokollErgaenzen(ProfileAccess& protokoll) override {
        for (const auto& [key, value] : extraKeys) ASSERT_TRUE(protokoll.writeString(EcuName, key, value));
    }
    // Records the path the base has just read a protocol from, once per successful read.
    void ProtokollGelesen() override { readFiles.push_back(ProtokollDatei); }
    // Printing is recorded; with printForReal the base prints too (the preview).
    void TabelleDrucken(FehlerspeicherProtokoll& record) override {
        // The base call runs first, so its preview is closed before the record is stored in
        // printed.
        if (printForReal) TNFehlerspeicher::TabelleDrucken(record);
        printed.push_back({false, record});
    }
    void ProtokolldatenDrucken(FehlerspeicherProtokoll& record) override {
        // Same as TabelleDrucken, with daten set to tell the data print apart.
        if (printForReal) TNFehlerspeicher::ProtokolldatenDrucken(record);
        printed.push_back({true, record});
    }
    using TNFehlerspeicher::ProtokollLesen;

    // The simulated ECU contents that each successful read copies into Fehlertabelle.
    std::vector<FehlerEintrag> memory;
    // Scripted read results, consumed front first; once empty, every read succeeds.
    std::deque<bool> readResults;
    // Result of every clear call while it stays set.
    bool clearResult = true;
    int presets = 0;
    int reads = 0;
    int clears = 0;
    std::vector<FaultEntryKey> keys;
    std::vector<std::pair<std::string, std::string>> extraKeys;
    std::vector<std::string> readFiles;
    // One print call: which of the two print methods ran and a copy of the record it was given.
    struct Printed {
        bool daten;  // ProtokolldatenDrucken
        FehlerspeicherProtokoll record;
    };
    std::vector<Printed> printed;
    // When true the base print methods run too, which opens the preview modally.
    bool printForReal = false;
};

class FaultMemoryWindowTest : public ::testing::Test {
protected:
    // DiagAttr and TesterName are globals that tests change, so they are saved here and restored
    // in TearDown. Both help files must exist because the fault-info button reports a missing one,
    // and SYSTEM.FKD must sit in the temporary folder for a window named SYSTEM to find its texts.
    void SetUp() override {
        savedAttr = DiagAttr;
        savedTester = TesterName;
        DiagAttr.AppIni = (dir / "APP.INI").string();
        DiagAttr.Anwendungstitel = "Test Diagnostic";
        DiagAttr.FspHilfeDatei = (dir / "Test_Fsp.chm").string();
        DiagAttr.HilfeDatei = (dir / "Test.chm").string();
        TempDir::writeFile(DiagAttr.FspHilfeDatei, "help");
        TempDir::writeFile(DiagAttr.HilfeDatei, "help");
        TempDir::writeFile(dir / "SYSTEM.FKD", kFkd);
        // Every box the window shows carries the application title.
        boxes.answer = [](const ShownBox& box) {
            // Returning IDOK answers every box with OK; tests that need Yes or No install their
            // own answer.
            EXPECT_EQ(box.caption, DiagAttr.Anwendungstitel);
            return IDOK;
        };
    }
    void TearDown() override {
        DiagAttr = savedAttr;
        TesterName = savedTester;
    }

    std::unique_ptr<TestFsp> window(std::vector<FehlerEintrag> memory = {}, bool warn = false) {
        // Every window here is named SYSTEM without fallback; memory is set after construction, so
        // initialisation sees an empty ECU and only later reads see the entries.
        auto w = std::make_unique<TestFsp>("SYSTEM", false, warn, dir.path());
        w->memory = std::move(memory);
        return w;
    }
    // Read and shown without a modal loop, as Ausfuehren shows it.
    std::unique_ptr<TestFsp> shown(std::vector<FehlerEintrag> memory) {
        auto w = window(std::move(memory));
        // EXPECT rather than ASSERT, because ASSERT can only be used in functions returning void.
        EXPECT_TRUE(w->FehlerspeicherLesen());
        w->show();
        return w;
    }
    // Writes the sort order that the window reads from the OPTIONEN section when it starts.
    void writeSortOrder(const std::string& value) {
        ProfileFile ini(DiagAttr.AppIni);
        ASSERT_TRUE(ini.writeString("OPTIONEN", "DTC_SORTING", value));
    }
    std::optional<std::string> storedSortOrder() const {
        // An empty optional means the key is absent, which ChosenSortOrderIsStoredOnClose uses to
        // prove that nothing was written.
        return ProfileFile(DiagAttr.AppIni).value("OPTIONEN", "DTC_SORTING");
    }

    // Members are built in declaration order, so the temporary folder exists before SetUp uses it;
    // boxes and help collect every message box and help call for the fixture's life.
    TempDir dir;
    ScriptedMessageBoxes boxes;
    RecordingHelpViewer help;
    DiagAttrStruct savedAttr;
    std::string savedTester;
};

// --- construction and the fault-text file -----------------------------------------------------

TEST_F(FaultMemoryWindowTest, DerivedInitialisationRunsOnce) {
    // Construction alone runs the presets once, sets the mask and finds SYSTEM.FKD without showing
    // any message.
    auto w = window();
    EXPECT_EQ(w->presets, 1);
    EXPECT_EQ(w->AnzeigeMaske, 0x1F);
    EXPECT_EQ(w->FkdDatei, (dir / "SYSTEM.FKD").string());
    EXPECT_TRUE(boxes.shown.empty());
    // A second initialize and the show both leave the preset count at 1.
    w->initialize();
    w->show();
    EXPECT_EQ(w->presets, 1);
    // The title is the fault-text file's path, converted from its ANSI string.
    EXPECT_EQ(w->windowTitle(), fromAnsi(w->FkdDatei));
}

TEST_F(FaultMemoryWindowTest, BaseWindowInitialisesAtItsFirstUse) {
    // Built directly, the base window stays uninitialised until something needs it.
    TNFehlerspeicher w(nullptr, "SYSTEM", false, false, dir.path());
    EXPECT_FALSE(w.initialized());
    // Looking up a component text triggers initialisation, which reads the fault-text file.
    EXPECT_EQ(w.KomponentenText(50), "Valve block");
    EXPECT_TRUE(w.initialized());
    EXPECT_EQ(w.AnzeigeMaske, 15);
    // With nothing read every row counts as empty, and an index as high as 200 is answered as
    // empty too.
    EXPECT_TRUE(w.EintragLeer(0));
    EXPECT_TRUE(w.EintragLeer(99));
    EXPECT_TRUE(w.EintragLeer(200));
}

TEST_F(FaultMemoryWindowTest, MessagesAboutTheFaultTextFile) {
    // The folder name holds percent sequences; the expected texts contain the path verbatim, so
    // the path must reach the message unchanged.
    const fs::path odd = dir / "odd %s%n folder";
    fs::create_directories(odd);
    // Two candidate substitutes exist; with fallback on, the file expected for 1078012A is
    // 10780127.FKD.
    TempDir::writeFile(odd / "10780127.FKD", kFkd);
    TempDir::writeFile(odd / "10780125.FKD", kFkd);
    struct Case {
        const char* title;
        std::string name;
        bool fallback;
        bool warn;
        std::string fkd;
        std::vector<std::string> texts;
    } cases[] = {
        {"Substitute", "1078012A", true, true, (odd / "10780127.FKD").string(),
         {"The original FKD file could not be found. " + (odd / "10780127.FKD").string() +
          " will be used. The message texts may be displayed incorrectly."}},
        {"SubstituteQuietly", "1078012A", true, false, (odd / "10780127.FKD").string(), {}},
        {"Missing", "1078012A", false, true, (odd / "1078012A.FKD").string(),
         {"File " + (odd / "1078012A.FKD").string() + " not found. Unable to display message texts."}},
        {"ShortNameNoSubstitute", "107801", true, true, (odd / "107801.FKD").string(),
         {"File " + (odd / "107801.FKD").string() + " not found. Unable to display message texts."}},
    };
    // Each case builds a fresh base window and calls initialize itself, after clearing boxes so
    // only that case's messages count. With warn off the substitute is used silently, and the
    // short name gets no substitute even with fallback on.
    for (const Case& c : cases) {
        boxes.shown.clear();
        TNFehlerspeicher w(nullptr, c.name, c.fallback, c.warn, odd);
        w.initialize();
        EXPECT_EQ(w.FkdDatei, c.fkd) << c.title;
        ASSERT_EQ(boxes.shown.size(), c.texts.size()) << c.title;
        for (std::size_t i = 0; i < c.texts.size(); ++i) {
            EXPECT_EQ(boxes.shown[i].text, c.texts[i]) << c.title;
            EXPECT_EQ(boxes.shown[i].flags, MB_OK | MB_ICONWARNING) << c.title;
        }
    }
}

TEST_F(FaultMemoryWindowTest, EmptyIniPathIsReportedAndWorkGoesOn) {
    // Without an INI path the window reports this once as information, still loads its texts, and
    // leaves the sort box at index 0.
    DiagAttr.AppIni.clear();
    auto w = window();
    ASSERT_EQ(boxes.shown.size(), 1u);
    EXPECT_EQ(boxes.shown[0].text, "No entry in the DiagAttr.AppIni file!");
    EXPECT_EQ(boxes.shown[0].flags, MB_OK | MB_ICONINFORMATION);
    EXPECT_EQ(w->KomponentenText(3), "Level sensor rear");
    EXPECT_EQ(w->ComboBoxSort->currentIndex(), 0);
}

// --- the list ---------------------------------------------------------------------------------

TEST_F(FaultMemoryWindowTest, EmptyMemoryShowsNoMessagePresent) {
    auto w = window();
    // ModalScript runs its callback once the modal loop of Ausfuehren is up; clicking OK ends that
    // loop with IDOK.
    ModalScript script([&](QWidget*) {
        // An empty ECU still yields one placeholder row with no icon and no second line, while the
        // counters say no entry is present.
        ASSERT_EQ(listTexts(w->lbFehlerpfad), QStringList{"No message present"});
        const FaultRowView row = w->rowView(0);
        EXPECT_EQ(row.icon, 0);
        EXPECT_FALSE(row.line2);
        EXPECT_FALSE(w->EintraegeVorhanden);
        EXPECT_EQ(w->AnzahlEintraege, 0);
        EXPECT_EQ(w->Anzeigetabelle[0].KomponentenName, "No message present");
        for (QLabel* label : {w->stxtFehlerhinweis, w->lblFehlerpfadTxt, w->lblFehlerartTxt,
                              w->lblFehlerzaehlerTxt, w->lblFehlerdauerTxt, w->lblFehlernummerTxt})
            EXPECT_TRUE(label->text().isEmpty()) << label->objectName().toStdString();
        // Fault info on the placeholder shows the placeholder text in a box instead of opening
        // help, and the environment-data button records no key.
        w->btnFehlerInfo->click();
        ASSERT_EQ(boxes.shown.size(), 1u);
        EXPECT_EQ(boxes.shown[0].text, "No message present");
        EXPECT_EQ(boxes.shown[0].flags, MB_OK | MB_ICONINFORMATION);
        EXPECT_TRUE(help.locations.empty());
        w->btnUmweltdaten->click();
        EXPECT_TRUE(w->keys.empty());
        w->btnOK->click();
    });
    EXPECT_EQ(w->Ausfuehren(), IDOK);
    EXPECT_TRUE(script.ran());
    EXPECT_EQ(w->reads, 1);
}

TEST_F(FaultMemoryWindowTest, EntriesWithTextsHintAndDetails) {
    // Component 77 has no text and fault type 99 has none either, so both show as Unknown. Only
    // the first entry has a nonzero status, which makes it a current fault with icon 1.
    auto w = shown({entry(3, 7, 1, 81), entry(50, 99, 0, 12), entry(77, 41, 0)});
    EXPECT_EQ(listTexts(w->lbFehlerpfad),
              (QStringList{"Level sensor rear", "Valve block", "Unknown"}));
    EXPECT_EQ(w->AnzahlEintraege, 3);
    EXPECT_TRUE(w->AktuelleFehlerVorhanden);
    // After a read the first row is selected and its details filled; its hint comes from key 307,
    // which is component code 3 followed by fault type 7.
    EXPECT_EQ(w->lbFehlerpfad->currentRow(), 0);
    const FaultRowView first = w->rowView(0);
    EXPECT_EQ(first.icon, 1);
    EXPECT_EQ(first.line2, QString("Short circuit"));
    EXPECT_EQ(w->rowView(1).icon, 0);
    EXPECT_EQ(w->rowView(1).line2, QString("Unknown"));
    EXPECT_EQ(w->stxtFehlerhinweis->text(), "Check the sensor cable.");
    EXPECT_EQ(w->lblFehlerpfadTxt->text(), "3");
    EXPECT_EQ(w->lblFehlerartTxt->text(), "7");
    EXPECT_EQ(w->lblFehlerwertigkeitTxt->text(), "0");
    EXPECT_EQ(w->lblFehlerzaehlerTxt->text(), "4");
    EXPECT_EQ(w->lblFehlerdauerTxt->text(), "");
    EXPECT_EQ(w->lblFehlernummerTxt->text(), "81");

    // The user picks row 1: its hint is missing, its number shown.
    w->lbFehlerpfad->setCurrentRow(1);
    // ZeileGewaehlt marks only the chosen row. Entry 50/99 has no hint key 5099, so the hint shows
    // ---.
    EXPECT_TRUE(w->ZeileGewaehlt[1]);
    EXPECT_FALSE(w->ZeileGewaehlt[0]);
    EXPECT_EQ(w->stxtFehlerhinweis->text(), "---");
    EXPECT_EQ(w->lblFehlerpfadTxt->text(), "50");
    EXPECT_EQ(w->lblFehlernummerTxt->text(), "12");

    // Help opens at a page built from the same codes: component 50 and fault type 99 give 5099.htm
    // inside the fault help file, while the help button opens the general help file.
    w->btnFehlerInfo->click();
    EXPECT_EQ(help.locations, std::vector<std::string>{DiagAttr.FspHilfeDatei + "::/5099.htm"});
    w->btnHilfe->click();
    EXPECT_EQ(help.locations.back(), DiagAttr.HilfeDatei);
    EXPECT_TRUE(boxes.shown.empty());

    // Without the fault-information file the user is told which file is missing.
    std::filesystem::remove(DiagAttr.FspHilfeDatei);
    // Once the fault help file is gone, no help is opened and a box names the missing file.
    w->btnFehlerInfo->click();
    EXPECT_EQ(help.locations.size(), 2u);
    ASSERT_EQ(boxes.shown.size(), 1u);
    EXPECT_EQ(boxes.shown[0].text, messageWithText(11986, DiagAttr.FspHilfeDatei));
    w->done(IDCANCEL);
}

// The texts are read once per change of the file: a window opened after the file changed, and
// a row chosen after it changed, show the new texts.
TEST_F(FaultMemoryWindowTest, TextsFollowTheFileBetweenOpeningsAndRowChanges) {
    // The first window's hint comes from the original file; it is closed before the rewrite so the
    // second window is the one under test.
    auto first = shown({entry(3, 7, 0), entry(50, 41, 0)});
    EXPECT_EQ(first->stxtFehlerhinweis->text(), "Check the sensor cable.");
    first->done(IDCANCEL);

    TempDir::writeFile(dir / "SYSTEM.FKD",
                       "[Komponente]\r\n3=Height sensor\r\n50=Valves\r\n[Hinweis]\r\n307=Renewed hint.\r\n"
                       "5041=Check the valve plug again.\r\n");
    // The rewritten file has no fault-type section; the second window shows the new component
    // texts and the new hint 307.
    auto second = shown({entry(3, 7, 0), entry(50, 41, 0)});
    EXPECT_EQ(listTexts(second->lbFehlerpfad), (QStringList{"Height sensor", "Valves"}));
    EXPECT_EQ(second->stxtFehlerhinweis->text(), "Renewed hint.");

    // This third version is written after the second window opened, and choosing row 1 shows its
    // hint 5041, so hints are looked up again on each row change.
    TempDir::writeFile(dir / "SYSTEM.FKD", "[Hinweis]\r\n5041=The newest hint.\r\n");
    second->lbFehlerpfad->setCurrentRow(1);
    EXPECT_EQ(second->stxtFehlerhinweis->text(), "The newest hint.");
    second->done(IDCANCEL);
}

// A long hint scrolls in its own area: the list keeps its rows whatever the hint's length.
TEST_F(FaultMemoryWindowTest, LongHintScrollsInItsOwnArea) {
    // The sentence has 37 characters, so 28 repeats give 1036 characters, more than the 1023 the
    // hint field keeps.
    std::string longHint;
    while (longHint.size() < 1000) longHint += "Check the sensor cable and its plug. ";
    TempDir::writeFile(dir / "LONG.FKD", "[Komponente]\r\n3=Level sensor rear\r\n[Fehlerart]\r\n7=Short circuit\r\n"
                                         "[Hinweis]\r\n307=" + longHint + "\r\n308=Short.\r\n");
    // A window named LONG reads LONG.FKD from the same folder. Row 0 is entry 3/8 with the short
    // hint 308, row 1 is entry 3/7 with the long hint 307.
    auto w = std::make_unique<TestFsp>("LONG", false, false, dir.path());
    w->memory = {entry(3, 8, 1), entry(3, 7, 1)};
    ASSERT_TRUE(w->FehlerspeicherLesen());
    w->show();
    // Sizes are measured while the short hint is shown, after pending events are processed so the
    // layout has settled.
    w->lbFehlerpfad->setCurrentRow(0);
    QCoreApplication::processEvents();
    const int listHeight = w->lbFehlerpfad->height();
    const QSize windowSize = w->size();
    // Switching to the long hint must leave the list height and the window size unchanged, with
    // the overflow going to the hintArea scroll area.
    w->lbFehlerpfad->setCurrentRow(1);
    QCoreApplication::processEvents();
    ASSERT_EQ(w->stxtFehlerhinweis->text().size(), 1023) << "as the window shows it, cut to its field";
    EXPECT_EQ(w->lbFehlerpfad->height(), listHeight);
    EXPECT_EQ(w->size(), windowSize);
    auto* area = w->findChild<QScrollArea*>(QStringLiteral("hintArea"));
    ASSERT_NE(area, nullptr);
    EXPECT_GT(area->verticalScrollBar()->maximum(), 0) << "the rest of the hint is scrolled to";
}

// The hint's scroll area paints nothing of its own: beside and below the hint the box's
// background shows, as at the box's edge.
TEST_F(FaultMemoryWindowTest, HintStandsOnItsBoxBackground) {
    // A short hint leaves nothing to scroll, so the lower right of the area is blank space.
    auto w = shown({entry(3, 7, 0)});
    w->lbFehlerpfad->setCurrentRow(0);
    QCoreApplication::processEvents();
    auto* area = w->findChild<QScrollArea*>(QStringLiteral("hintArea"));
    ASSERT_NE(area, nullptr);
    ASSERT_EQ(area->verticalScrollBar()->maximum(), 0) << "a short hint";
    const QImage box = w->GroupBox2->grab().toImage();
    const QRect inArea = area->geometry();
    // Both pixels lie two pixels above the area's bottom edge, one just left of the area on the
    // box and one just inside its right edge; equal colours mean the area paints no background of
    // its own.
    const QColor edge = box.pixelColor(inArea.left() - 2, inArea.bottom() - 2);
    const QColor blank = box.pixelColor(inArea.right() - 2, inArea.bottom() - 2);
    EXPECT_EQ(blank.name().toStdString(), edge.name().toStdString());
}

TEST_F(FaultMemoryWindowTest, NothingSelectedIsSafe) {
    auto w = shown({entry(3, 7, 0), entry(50, 41, 0)});
    // The environment-data button is enabled by hand so that its click reaches the handler.
    w->btnUmweltdaten->setEnabled(true);
    // Row -1 clears the selection; after that every button and a double click on row 0 must do
    // nothing, with no help, no key and no box.
    w->lbFehlerpfad->setCurrentRow(-1);
    EXPECT_EQ(std::count(w->ZeileGewaehlt.begin(), w->ZeileGewaehlt.end(), true), 0);
    EXPECT_TRUE(w->stxtFehlerhinweis->text().isEmpty());
    w->btnFehlerInfo->click();
    w->btnUmweltdaten->click();
    emit w->lbFehlerpfad->itemDoubleClicked(w->lbFehlerpfad->item(0));
    EXPECT_TRUE(help.locations.empty());
    EXPECT_TRUE(w->keys.empty());
    EXPECT_TRUE(boxes.shown.empty());

    // Once a row is chosen the key holds component, fault type and entry number, here 50, 41 and
    // 0.
    w->lbFehlerpfad->setCurrentRow(1);
    w->btnUmweltdaten->click();
    ASSERT_EQ(w->keys.size(), 1u);
    EXPECT_EQ(w->keys[0], (FaultEntryKey{50, 41, 0}));
    w->done(IDOK);
}

TEST_F(FaultMemoryWindowTest, EnvironmentDataButtonFollowsTheCaller) {
    auto w = window({entry(3, 7, 0, 5)});
    // Before the run the button is disabled; AusfuehrenMitUmweltdaten(true) enables it for the
    // modal run, and the key carries the entry's number 5.
    EXPECT_FALSE(w->btnUmweltdaten->isEnabled());
    ModalScript script([&](QWidget*) {
        EXPECT_TRUE(w->btnUmweltdaten->isEnabled());
        w->btnUmweltdaten->click();
        w->btnOK->click();
    });
    EXPECT_EQ(w->AusfuehrenMitUmweltdaten(true), IDOK);
    EXPECT_EQ(w->keys, std::vector<FaultEntryKey>{(FaultEntryKey{3, 7, 5})});
}

TEST_F(FaultMemoryWindowTest, SelectionKeptAfterRefresh) {
    std::vector<FehlerEintrag> eight;
    // Components 1 to 8, so row 5 shows component code 6.
    for (int i = 0; i < 8; ++i) eight.push_back(entry(i + 1, 1, 0));
    auto w = shown(eight);
    w->lbFehlerpfad->setCurrentRow(5);
    // A refresh reads again and keeps the user's row while that row exists.
    w->btnAktualisieren->click();
    EXPECT_EQ(w->reads, 2);
    EXPECT_EQ(w->lbFehlerpfad->count(), 8);
    EXPECT_EQ(w->lbFehlerpfad->currentRow(), 5);
    EXPECT_EQ(w->lblFehlerpfadTxt->text(), "6");

    // With three entries row 5 is gone and row 0 becomes current, but the choice of row 5 is
    // remembered, so it is current again once eight entries return.
    w->memory.resize(3);
    w->btnAktualisieren->click();
    EXPECT_EQ(w->lbFehlerpfad->count(), 3);
    EXPECT_EQ(w->lbFehlerpfad->currentRow(), 0);

    w->memory = eight;
    w->btnAktualisieren->click();
    EXPECT_EQ(w->lbFehlerpfad->currentRow(), 5) << "the user's row comes back";
    w->done(IDCANCEL);
}

// A mouse click on a row as the user makes it.
void clickRow(QListWidget* list, int row) {
    // Press and release go to the viewport at the centre of the row, because the viewport receives
    // the list's mouse input; sendEvent delivers each one at once.
    const QPoint at = list->visualItemRect(list->item(row)).center();
    QMouseEvent press(QEvent::MouseButtonPress, at, list->viewport()->mapToGlobal(at), Qt::LeftButton,
                      Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(list->viewport(), &press);
    QMouseEvent release(QEvent::MouseButtonRelease, at, list->viewport()->mapToGlobal(at), Qt::LeftButton,
                        Qt::NoButton, Qt::NoModifier);
    QCoreApplication::sendEvent(list->viewport(), &release);
}

TEST_F(FaultMemoryWindowTest, ClickOnTheCurrentRowIsTheUsersChoiceToo) {
    std::vector<FehlerEintrag> eight;
    for (int i = 0; i < 8; ++i) eight.push_back(entry(i + 1, 1, 0));
    auto w = shown(eight);
    // A real click chooses row 5; shrinking to three entries then moves the current row to 0.
    clickRow(w->lbFehlerpfad, 5);
    EXPECT_EQ(w->lbFehlerpfad->currentRow(), 5);
    w->memory.resize(3);
    w->btnAktualisieren->click();
    ASSERT_EQ(w->lbFehlerpfad->currentRow(), 0);

    // Row 0 is current already: the click changes no row but is still the choice.
    clickRow(w->lbFehlerpfad, 0);
    // The click on row 0 replaced the remembered choice, so restoring eight entries leaves row 0
    // current.
    w->memory = eight;
    w->btnAktualisieren->click();
    EXPECT_EQ(w->lbFehlerpfad->currentRow(), 0);
    w->done(IDCANCEL);
}

TEST_F(FaultMemoryWindowTest, FullTableAndEntriesBehindAnEmptyOne) {
    std::vector<FehlerEintrag> full;
    // Components 0 to 99 fill a hundred entries, and all of them are listed.
    for (int i = 0; i < 100; ++i) full.push_back(entry(i, 1, 0));
    auto w = shown(full);
    EXPECT_EQ(w->lbFehlerpfad->count(), 100);
    EXPECT_EQ(w->AnzahlEintraege, 100);
    w->done(IDOK);

    auto gap = shown({entry(3, 7, 0), entry(256, 0, 1), entry(50, 41, 1)});
    gap->Fehlertabelle[1].Zaehler = 255;  // the second entry is the empty one
    // Refilling stops at the empty entry: only the first row is listed, and the current entry
    // behind the empty one does not count as current either.
    gap->FehlerListeFuellen(false);
    EXPECT_EQ(listTexts(gap->lbFehlerpfad), QStringList{"Level sensor rear"});
    EXPECT_FALSE(gap->AktuelleFehlerVorhanden);
    gap->done(IDOK);
    EXPECT_FALSE(gap->isVisible());
}

TEST_F(FaultMemoryWindowTest, RowsAreDrawnWithTheirIcons) {
    auto w = shown({entry(3, 7, 1), entry(50, 41, 0)});
    // A fixed size gives the list room for both rows; with no row current, the sampled pixels show
    // the icons and not the highlight.
    w->resize(900, 650);
    w->lbFehlerpfad->setCurrentRow(-1);  // no highlight under the icons
    const QImage image = w->lbFehlerpfad->viewport()->grab().toImage();
    const QRect current = w->lbFehlerpfad->visualItemRect(w->lbFehlerpfad->item(0));
    const QRect stored = w->lbFehlerpfad->visualItemRect(w->lbFehlerpfad->item(1));
    // Rows have the window's fixed height. The current entry (status 1) has a red icon and the
    // stored one a grey-blue icon; both sampled points lie inside the 40 by 40 icons.
    EXPECT_EQ(current.height(), TNFehlerspeicher::kRowHeight);
    const QColor red = image.pixelColor(current.left() + 4 + 12, current.top() + 2 + 30);
    EXPECT_GT(red.red(), 180);
    EXPECT_LT(red.green(), 80);
    const QColor grey = image.pixelColor(stored.left() + 4 + 8, stored.top() + 2 + 20);
    EXPECT_NEAR(grey.red(), 200, 25);
    EXPECT_NEAR(grey.blue(), 215, 25);
    EXPECT_EQ(w->listIcon(0).size(), QSize(40, 40));
    EXPECT_EQ(w->listIcon(1).size(), QSize(40, 40));
    w->done(IDCANCEL);
}

// --- sorting ----------------------------------------------------------------------------------

TEST_F(FaultMemoryWindowTest, StoredSortOrderDecidesTheList) {
    // Statuses are 0, 1, 0, 2, and component 77 has no text. Index 1 lists nonzero statuses first
    // and index 2 lists status 0 first, each in read order; index 0 keeps read order, and an
    // unknown stored value 7 leaves the box at -1 with read order.
    const std::vector<FehlerEintrag> memory = {entry(3, 1, 0), entry(10, 1, 1), entry(50, 1, 0),
                                               entry(77, 1, 2)};
    struct Case {
        const char* stored;
        int index;
        QStringList rows;
    } cases[] = {
        {"1", 1, {"Supply", "Unknown", "Level sensor rear", "Valve block"}},
        {"2", 2, {"Level sensor rear", "Valve block", "Supply", "Unknown"}},
        {"0", 0, {"Level sensor rear", "Supply", "Valve block", "Unknown"}},
        {"7", -1, {"Level sensor rear", "Supply", "Valve block", "Unknown"}},
    };
    for (const Case& c : cases) {
        writeSortOrder(c.stored);
        auto w = shown(memory);
        EXPECT_EQ(w->ComboBoxSort->currentIndex(), c.index) << c.stored;
        EXPECT_EQ(listTexts(w->lbFehlerpfad), c.rows) << c.stored;
        w->done(IDCANCEL);
        // Closing without touching the box leaves the stored value as it was, even the unknown 7.
        EXPECT_EQ(storedSortOrder(), std::string(c.stored)) << "unchanged, so not written back";
    }
}

TEST_F(FaultMemoryWindowTest, ChosenSortOrderIsStoredOnClose) {
    struct Case {
        std::optional<std::string> stored;
        int chosen;
        std::optional<std::string> after;
    } cases[] = {
        {std::nullopt, 0, std::nullopt},
        {std::nullopt, 2, "2"},
        {"1", 0, "0"},
        {"7", 1, "1"},
    };
    // Each case starts without an INI. A close writes the index only when the choice changed the
    // box: no key followed by index 0 writes nothing, while 7 followed by choosing 1 writes 1.
    for (const Case& c : cases) {
        fs::remove(DiagAttr.AppIni);
        if (c.stored) writeSortOrder(*c.stored);
        auto w = shown({entry(3, 1, 0), entry(10, 1, 1)});
        w->ComboBoxSort->setCurrentIndex(c.chosen);
        // Index 1 puts the current Supply entry (status 1) first; the other orders begin with the
        // level sensor.
        EXPECT_EQ(w->lbFehlerpfad->item(0)->text(), c.chosen == 1 ? "Supply" : "Level sensor rear");
        // Cancel closes the window and still stores the choice.
        w->btnAbbruch->click();
        EXPECT_FALSE(w->isVisible());
        EXPECT_EQ(storedSortOrder(), c.after) << c.chosen;
    }
}

// --- closing and the cyclic update ------------------------------------------------------------

TEST_F(FaultMemoryWindowTest, OkRefusedWhileCurrentMessagesAreShown) {
    // The entry has status 1, so a current message is on show; OK is refused with a warning while
    // the cyclic refresh goes on, and Cancel still closes the window and stops the timer.
    auto w = window({entry(3, 7, 1)});
    ModalScript script([&](QWidget*) {
        w->CheckBoxZyklischAktualisieren->setChecked(true);
        ASSERT_TRUE(w->Timer1->isActive());
        w->btnOK->click();
        ASSERT_EQ(boxes.shown.size(), 1u);
        EXPECT_EQ(boxes.shown[0].text, "Current messages are still available");
        EXPECT_EQ(boxes.shown[0].flags, MB_OK | MB_ICONWARNING);
        EXPECT_TRUE(w->isVisible());
        EXPECT_TRUE(w->Timer1->isActive()) << "the refresh goes on";
        w->btnAbbruch->click();
    });
    EXPECT_EQ(w->Ausfuehren(), IDCANCEL);
    EXPECT_FALSE(w->Timer1->isActive());
    EXPECT_EQ(w->modalResult(), IDCANCEL);
}

TEST_F(FaultMemoryWindowTest, EscapeAndCloseBoxCancel) {
    // Way 0 presses Escape and way 1 closes the window; both end with IDCANCEL and neither warns
    // about the current message.
    for (int way = 0; way < 2; ++way) {
        auto w = window({entry(3, 7, 1)});
        ModalScript script([&](QWidget* modal) {
            if (way == 0)
                pressEscape(modal);
            else
                modal->close();
        });
        EXPECT_EQ(w->Ausfuehren(), IDCANCEL) << way;
        EXPECT_TRUE(boxes.shown.empty());
    }
}

TEST_F(FaultMemoryWindowTest, CyclicUpdate) {
    auto w = shown({entry(3, 7, 0)});
    // The interval field starts at 1000 ms, and the timer runs only while the check box is ticked.
    EXPECT_EQ(w->MaskEdit1->text(), "1000");
    EXPECT_FALSE(w->Timer1->isActive());
    w->CheckBoxZyklischAktualisieren->setChecked(true);
    EXPECT_TRUE(w->Timer1->isActive());
    EXPECT_EQ(w->Timer1->interval(), 1000);

    // A tick reads again and goes on.
    w->memory.push_back(entry(50, 41, 0));
    // Timer1Timer is called directly instead of waiting for the timer; it reads again and picks up
    // the added entry.
    w->Timer1Timer();
    EXPECT_EQ(w->reads, 2);
    EXPECT_EQ(w->lbFehlerpfad->count(), 2);
    EXPECT_TRUE(w->Timer1->isActive());

    // Entering the interval field stops the cycle; leaving it sets the interval, never below
    // the minimum.
    w->MaskEdit1Enter();
    EXPECT_FALSE(w->CheckBoxZyklischAktualisieren->isChecked());
    EXPECT_FALSE(w->Timer1->isActive());
    // Each text takes effect when the field is left; empty and 0 both give the minimum, and the
    // field is rewritten with the interval actually used.
    for (const auto& [text, interval] : std::vector<std::pair<QString, int>>{
             {"2500", 2500}, {"", kMinRefreshIntervalMs}, {"0", kMinRefreshIntervalMs}}) {
        w->MaskEdit1->setText(text);
        w->MaskEdit1Exit();
        EXPECT_EQ(w->Timer1->interval(), interval) << text.toStdString();
        EXPECT_EQ(w->MaskEdit1->text(), QString::number(interval));
    }

    // A failed read during a tick closes the window with Cancel and ends the cycle.
    w->CheckBoxZyklischAktualisieren->setChecked(true);
    w->readResults.push_back(false);
    w->Timer1Timer();
    EXPECT_FALSE(w->isVisible());
    EXPECT_EQ(w->modalResult(), IDCANCEL);
    EXPECT_FALSE(w->Timer1->isActive());
}

TEST_F(FaultMemoryWindowTest, FailedReadDoesNotShowTheWindow) {
    // A failed first read makes Ausfuehren return 0 without ever showing the window.
    auto w = window({entry(3, 7, 1)});
    w->readResults.push_back(false);
    EXPECT_EQ(w->Ausfuehren(), 0);
    EXPECT_FALSE(w->isVisible());
}

// Clearing asks first (No is the default); only Yes clears and reads again.
TEST_F(FaultMemoryWindowTest, ClearAsksThenReadsAgain) {
    // The answer is captured by reference, so changing it inside the script changes how the next
    // box is answered.
    int answer = IDNO;
    boxes.answer = [&](const ShownBox& box) {
        EXPECT_EQ(box.caption, DiagAttr.Anwendungstitel);
        return answer;
    };
    auto w = window({entry(3, 7, 1), entry(50, 41, 0)});
    ModalScript script([&](QWidget*) {
        EXPECT_EQ(w->lbFehlerpfad->count(), 2);
        w->btnFehlerLoeschen->click();
        ASSERT_EQ(boxes.shown.size(), 1u);
        EXPECT_EQ(boxes.shown[0].text, LoadStr(11990));
        // A Yes/No question whose default is the second button, No.
        EXPECT_EQ(boxes.shown[0].flags, MB_YESNO | MB_ICONQUESTION | MB_DEFBUTTON2);
        EXPECT_EQ(w->clears, 0) << "No cleared";
        EXPECT_EQ(w->reads, 1);
        EXPECT_EQ(w->lbFehlerpfad->count(), 2);

        // Yes clears and then reads again; the cleared memory gives the placeholder row, so OK is
        // no longer refused.
        answer = IDYES;
        w->btnFehlerLoeschen->click();
        EXPECT_EQ(w->clears, 1);
        EXPECT_EQ(w->reads, 2);
        EXPECT_EQ(listTexts(w->lbFehlerpfad), QStringList{"No message present"});
        w->btnOK->click();  // nothing current any more
    });
    EXPECT_EQ(w->Ausfuehren(), IDOK);

    // Two failures both end the run with Cancel: a clear that fails, and a successful clear
    // followed by a failing read.
    for (bool clearFails : {true, false}) {
        auto failing = window({entry(3, 7, 1)});
        ModalScript fails([&](QWidget*) {
            failing->clearResult = !clearFails;
            if (!clearFails) failing->readResults.push_back(false);
            failing->btnFehlerLoeschen->click();
        });
        EXPECT_EQ(failing->Ausfuehren(), IDCANCEL);
    }
}

TEST_F(FaultMemoryWindowTest, FirstCurrentFaultText) {
    // FehlerTextErmitteln reads the memory itself, so changing memory between calls changes the
    // result. It returns the number of entries with nonzero status, two here, and the texts of the
    // first of those entries, 3/7.
    auto w = window({entry(50, 41, 0), entry(3, 7, 2), entry(50, 41, 1)});
    std::string text;
    EXPECT_EQ(w->FehlerTextErmitteln(text), 2);
    EXPECT_EQ(text, "Level sensor rear\nShort circuit");
    w->memory = {entry(99, 7, 1)};
    EXPECT_EQ(w->FehlerTextErmitteln(text), 1);
    // An unknown component shows its code in brackets; with no entries the count is 0 and a fixed
    // message is returned.
    EXPECT_EQ(text, "Unknown (99)\nShort circuit");
    w->memory.clear();
    EXPECT_EQ(w->FehlerTextErmitteln(text), 0);
    EXPECT_EQ(text, "No current message stored in the ECU");
    // HinweisText finds hint 307 for 3/7 and falls back to Unknown when the key is missing.
    EXPECT_EQ(w->HinweisText(3, 7), "Check the sensor cable.");
    EXPECT_EQ(w->HinweisText(3, 8), "Unknown");
}

TEST_F(FaultMemoryWindowTest, PrintAndSaveButtonsShowWhenAsked) {
    // Both buttons start hidden, and each setter shows or hides only its own button; both carry
    // icons and tooltips.
    auto w = shown({});
    EXPECT_FALSE(w->bitbtnDrucken->isVisible());
    EXPECT_FALSE(w->bitbtnSpeichern->isVisible());
    w->DruckenSichtbar(true);
    EXPECT_TRUE(w->bitbtnDrucken->isVisible());
    EXPECT_FALSE(w->bitbtnSpeichern->isVisible());
    w->SpeichernSichtbar(true);
    EXPECT_TRUE(w->bitbtnSpeichern->isVisible());
    w->DruckenSichtbar(false);
    EXPECT_FALSE(w->bitbtnDrucken->isVisible());
    for (QPushButton* button : {w->bitbtnDrucken, w->bitbtnSpeichern})
        EXPECT_FALSE(button->icon().isNull()) << button->objectName().toStdString();
    EXPECT_EQ(w->bitbtnDrucken->toolTip(), "Print the diagnostic memory content");
    EXPECT_EQ(w->bitbtnSpeichern->toolTip(), "Save the diagnostic memory content");
    EXPECT_FALSE(w->ComboBoxSort->isVisible());
    EXPECT_FALSE(w->MaskEdit1->isVisible());
    EXPECT_TRUE(w->GroupBox1->isVisible());
    w->done(IDOK);
}

TEST_F(FaultMemoryWindowTest, TesterQuery) {
    // The question shows the current tester as its preset value and limits input to 31 characters.
    auto w = window();
    ScriptedTextQuestion question;
    TesterName = "Old";
    struct Case {
        std::optional<std::string> typed;  // nothing: Cancel
        bool answer;
        std::string tester;
    } cases[] = {
        {std::string(40, 'T'), true, std::string(31, 'T')},
        {"M\xfcller", true, "M\xfcller"},
        {std::nullopt, false, "M\xfcller"},
    };
    // Forty characters are cut to 31, a name with a non-ASCII byte passes through unchanged, and
    // Cancel returns false and keeps the previous name.
    for (const Case& c : cases) {
        const std::string before = TesterName;
        question.answer = c.typed;
        EXPECT_EQ(w->PrueferAbfragen(), c.answer);
        EXPECT_EQ(TesterName, c.tester);
        ASSERT_FALSE(question.asked.empty());
        const AskedText& asked = question.asked.back();
        EXPECT_EQ(asked.caption, "Tested by");
        EXPECT_EQ(asked.prompt, "Please enter the name of the tester :");
        EXPECT_EQ(asked.value, before);
        EXPECT_EQ(asked.maxLength, 31u);
    }
}

// --- protocols --------------------------------------------------------------------------------

// The window's protocol files and prints with the facts of a test context: the tester question,
// the file dialogs and the message boxes are scripted, the clock stands still.
class FaultMemoryProtocolTest : public ::testing::Test {
protected:
    // The context gets a copy of DiagAttr with the INI in the temporary folder, its own program
    // folder, fixed ECU and vehicle texts, and a preset tester answer; the previous context is
    // kept and restored in TearDown.
    void SetUp() override {
        savedAttr = DiagAttr;
        DiagAttr.AppIni = (dir / "APP.INI").string();
        DiagAttr.Anwendungstitel = "Test Diagnostic";
        context.attr = DiagAttr;
        context.folder = dir / "program";
        fs::create_directories(context.folder);
        TempDir::writeFile(dir / "SYSTEM.FKD", kFkd);
        context.system = "SYSTEM";
        context.ecu = {"10780100", "SW 1", "841 302 115 0", "2009-07-01", "---"};
        context.vehicleTexts = {"MAN", "Lion's City", "WMA12345678901234", "12000"};
        context.question.answer = "Bob";
        previousContext = installProgramContext(&context);
        // EcuName names the section that protocols are written to, so the keys from
        // ProtokollErgaenzen and those read by saved() share that section.
        EcuName = kSection;
    }
    void TearDown() override {
        installProgramContext(previousContext);
        DiagAttr = savedAttr;
        EcuName.clear();
    }

    // Read and shown without a modal loop, as Ausfuehren shows it.
    std::unique_ptr<TestFsp> shown(std::vector<FehlerEintrag> memory) {
        auto w = std::make_unique<TestFsp>("SYSTEM", false, false, dir.path());
        w->memory = std::move(memory);
        EXPECT_TRUE(w->FehlerspeicherLesen());
        w->show();
        return w;
    }
    void setWriteData(const std::string& folder) {
        // Sets the folder the file dialogs start in; a relative value is taken under the program
        // folder, as DialogsStartInTheWriteDataFolder shows.
        ASSERT_TRUE(ProfileFile(DiagAttr.AppIni).writeString("Directory", "WriteData", folder));
    }
    // Reads one key of the protocol section from the saved file.
    std::string saved(const std::string& key) const { return ProfileFile(file).readString(kSection, key); }

    static constexpr const char* kSection = "SYSTEM ERROR RECORD";
    TempDir dir;
    TestProgramContext context;
    ProgramContext* previousContext = nullptr;
    DiagAttrStruct savedAttr;
    // Declared after dir, so dir is already constructed when its path is used here.
    fs::path file = dir / "saved.FSP";
};

TEST_F(FaultMemoryProtocolTest, SaveWritesTheShownEntriesInDisplayOrder) {
    // Sort order 1 lists nonzero statuses first, so the status-2 entry is saved as Error 0
    // although it was read second.
    ASSERT_TRUE(ProfileFile(DiagAttr.AppIni).writeString("OPTIONEN", "DTC_SORTING", "1"));
    auto w = shown({entry(50, 41, 0, 1), entry(3, 7, 2, 2)});
    w->extraKeys = {{"Workshop", "North"}};
    context.chooser.answers = {file};
    w->SpeichernSichtbar(true);
    // Saving asks for the tester, then opens a save dialog in the program folder with no preset
    // name; no box appears because the file does not exist yet.
    w->bitbtnSpeichern->click();

    ASSERT_EQ(context.question.asked.size(), 1u);
    ASSERT_EQ(context.chooser.shown.size(), 1u);
    const FileChoice& choice = context.chooser.shown[0];
    EXPECT_EQ(choice.mode, FileChoice::Mode::Save);
    EXPECT_EQ(choice.folder, context.folder);
    EXPECT_EQ(choice.fileName, "");
    EXPECT_EQ(choice.filters, (std::vector<FileFilter>{{"Diagnostic memory data", "*.FSP"}}));
    EXPECT_EQ(choice.defaultSuffix, "FSP");
    EXPECT_TRUE(context.boxes.shown.empty());
    EXPECT_EQ(w->ProtokollDatei, file.string());
    EXPECT_TRUE(w->isVisible());

    const std::vector<std::string> keys = ProfileFile(file).keyNames(kSection);
    // Eleven header keys, then the one extra key, then seven keys for each of the two entries: 11
    // + 1 + 14 = 26.
    ASSERT_EQ(keys.size(), 11u + 1u + 2u * 7u);
    EXPECT_EQ(keys[11], "Workshop");
    EXPECT_EQ(saved("Tester"), "Bob");
    EXPECT_EQ(saved("System"), "SYSTEM");
    EXPECT_EQ(saved("Date of error record"), "2009-12-04");
    // Each text is saved followed by its code in brackets.
    EXPECT_EQ(saved("Error 0 Component"), "Level sensor rear (3)");  // the current one first
    EXPECT_EQ(saved("Error 0 Mode"), "Short circuit (7)");
    EXPECT_EQ(saved("Error 0 Status"), "2");
    EXPECT_EQ(saved("Error 1 Component"), "Valve block (50)");
    w->done(IDCANCEL);
}

TEST_F(FaultMemoryProtocolTest, SavedProtocolPrintsAsTheWindowPrintsIt) {
    // Runs once with two entries and once with none.
    for (std::vector<FehlerEintrag> memory :
         {std::vector<FehlerEintrag>{entry(50, 41, 0, 1), entry(3, 7, 2, 2)}, std::vector<FehlerEintrag>{}}) {
        SCOPED_TRACE(memory.size());
        // 300 is 256 + 44, so the printed record holds 44.
        if (!memory.empty()) memory[0].Zaehler = 300;  // printed as its low byte
        auto w = shown(memory);
        // Three answers, all the same file: the save dialog, then the open dialogs of
        // ProtokollDrucken and ProtokollLesen.
        context.chooser.answers = {file, file, file};
        w->bitbtnSpeichernClick();  // the second time onto the first one's file: overwrite is OK
        w->DruckenSichtbar(true);
        // Three prints follow: the window's own table, the table printed from the read-back file,
        // and the data print from a second read; both read-back records must equal the window's
        // record.
        w->bitbtnDrucken->click();
        w->ProtokollDrucken();
        w->ProtokollLesen(true);
        context.chooser.answers.clear();

        ASSERT_EQ(w->printed.size(), 3u);
        const FehlerspeicherProtokoll& fromWindow = w->printed[0].record;
        EXPECT_EQ(fromWindow.Pruefer, "Bob");
        EXPECT_EQ(fromWindow.Teilenummer, "841 302 115 0");
        EXPECT_EQ(fromWindow.Anzahl, memory.size());
        if (!memory.empty()) {
            EXPECT_EQ(fromWindow.Eintraege[0].Zaehler, 44);
        }
        EXPECT_EQ(w->printed[1].record, fromWindow);
        EXPECT_EQ(w->printed[2].record, fromWindow);
        EXPECT_FALSE(w->printed[1].daten);
        EXPECT_TRUE(w->printed[2].daten);
        // Each of the two file reads is reported through ProtokollGelesen.
        EXPECT_EQ(w->readFiles, (std::vector<std::string>{file.string(), file.string()}));
        w->done(IDCANCEL);
    }
}

TEST_F(FaultMemoryProtocolTest, DialogsStartInTheWriteDataFolder) {
    // The save dialog and the open dialog of ProtokollDrucken each record their start folder; no
    // file is chosen, and the test checks that nothing is printed.
    fs::create_directories(context.folder / "out");
    fs::create_directories(dir / "abs");
    struct Case {
        std::optional<std::string> writeData;  // nothing: no key
        fs::path saveFolder;
        fs::path readFolder;
    } cases[] = {
        {std::nullopt, context.folder, context.folder},
        {"", context.folder, context.folder},
        {"out", context.folder / "out", context.folder / "out"},
        {(dir / "abs").string(), dir / "abs", dir / "abs"},
        // A folder that is gone: saving starts in the program's folder, reading where it was set.
        {(dir / "gone").string(), context.folder, dir / "gone"},
    };
    auto w = shown({});
    // A missing key and an empty value both start in the program folder; a relative value lies
    // under it, and an absolute one is used as given.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.writeData.value_or("(no key)"));
        fs::remove(DiagAttr.AppIni);
        if (c.writeData) setWriteData(*c.writeData);
        context.chooser.shown.clear();
        w->bitbtnSpeichernClick();
        w->ProtokollDrucken();
        ASSERT_EQ(context.chooser.shown.size(), 2u);
        EXPECT_EQ(context.chooser.shown[0].folder, c.saveFolder);
        const FileChoice& read = context.chooser.shown[1];
        EXPECT_EQ(read.folder, c.readFolder);
        EXPECT_EQ(read.mode, FileChoice::Mode::Open);
        EXPECT_EQ(read.filters, (std::vector<FileFilter>{{"Diagnostics files (*.fsp)", "*.fsp"},
                                                         {"All files (*.*)", "*.*"}}));
        EXPECT_EQ(read.defaultSuffix, "FSP");
    }
    EXPECT_TRUE(w->printed.empty());
    EXPECT_TRUE(context.boxes.shown.empty());
    w->done(IDCANCEL);
}

TEST_F(FaultMemoryProtocolTest, NothingIsWrittenWhenTheTechnicianStops) {
    // Each case starts from this content, so any change to the file shows that it was written.
    const std::string old = "[" + std::string(kSection) + "]\r\nTester=Old\r\n";
    struct Case {
        const char* name;
        std::optional<std::string> tester;
        bool chooses;
        int overwrite;  // the answer to 11032
        bool written;
    } cases[] = {
        {"tester question cancelled", std::nullopt, true, IDOK, false},
        {"file dialog cancelled", "Bob", false, IDOK, false},
        {"overwrite cancelled", "Bob", true, IDCANCEL, false},
        {"overwrite confirmed", "Bob", true, IDOK, true},
    };
    // Cancelling the tester question shows no dialog; a cancelled dialog shows no box; choosing
    // the existing file brings the overwrite question, and only OK writes.
    auto w = shown({entry(50, 41, 0, 1)});
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TempDir::writeFile(file, old);
        context.question.answer = c.tester;
        context.chooser.shown.clear();
        context.chooser.answers = {c.chooses ? std::optional<fs::path>(file) : std::nullopt};
        context.boxes.shown.clear();
        context.boxes.answer = [&](const ShownBox&) { return c.overwrite; };
        w->bitbtnSpeichernClick();
        EXPECT_EQ(context.chooser.shown.size(), c.tester ? 1u : 0u);
        if (c.tester && c.chooses) {
            ASSERT_EQ(context.boxes.shown.size(), 1u);
            EXPECT_EQ(context.boxes.shown[0].text, "The selected file already exists. Overwrite?");
            EXPECT_EQ(context.boxes.shown[0].caption, "Test Diagnostic");
            EXPECT_EQ(context.boxes.shown[0].flags, MB_OKCANCEL | MB_ICONQUESTION);
        } else {
            EXPECT_TRUE(context.boxes.shown.empty());
        }
        EXPECT_EQ(TempDir::readFile(file) != old, c.written);
    }
    // Only the last case writes, and it stores the tester's answer.
    EXPECT_EQ(saved("Tester"), "Bob");
    w->done(IDCANCEL);
}

TEST_F(FaultMemoryProtocolTest, FailedSaveIsShownAndTheWindowStaysOpen) {
    const std::string old = "[OTHER]\r\nkept=1\r\n";
    TempDir::writeFile(file, old);
    // ReadOnlyFile makes the file read-only; when that cannot take effect, the read-only case is
    // skipped.
    ReadOnlyFile readOnly(file);
    // A folder named like a protocol file, so writing to it must fail.
    fs::create_directories(dir / "Pr\xC3\xBC" "fung.FSP");
    struct Case {
        fs::path chosen;
        std::string shownName;  // as the message shows it (Windows-1252)
        std::string reason;
    } cases[] = {
        {dir / "Pr\xC3\xBC" "fung.FSP", (dir / "Pr\xFC" "fung.FSP").string(), "it is a folder"},
        {file, file.string(), "read-only"},
    };
    auto w = shown({entry(50, 41, 0, 1)});
    for (const Case& c : cases) {
        SCOPED_TRACE(c.chosen.string());
        if (c.chosen == file && !readOnly.active()) continue;
        context.chooser.answers = {c.chosen};
        context.boxes.shown.clear();
        w->bitbtnSpeichernClick();
        // Because the path exists, the overwrite question comes first; the failure box follows,
        // and the window stays open.
        ASSERT_EQ(context.boxes.shown.size(), 2u);  // the overwrite question, then the failure
        const ShownBox& failure = context.boxes.shown[1];
        EXPECT_EQ(failure.text.rfind("The diagnostic memory protocol could not be saved; the file is unchanged.\n\n", 0), 0u)
            << failure.text;
        EXPECT_NE(failure.text.find(c.shownName), std::string::npos) << failure.text;
        EXPECT_NE(failure.text.find(c.reason), std::string::npos) << failure.text;
        EXPECT_EQ(failure.flags, MB_OK | MB_ICONWARNING);
        EXPECT_TRUE(w->isVisible());
    }
    // Neither failure changed the file or put anything into the folder.
    EXPECT_EQ(TempDir::readFile(file), old);
    EXPECT_TRUE(fs::is_empty(dir / "Pr\xC3\xBC" "fung.FSP"));
    w->done(IDCANCEL);
}

TEST_F(FaultMemoryProtocolTest, ProtocolsThatCannotBePrinted) {
    // A folder, a file whose only section belongs to another system, and a file whose section has
    // no keys.
    fs::create_directories(dir / "folder.FSP");
    TempDir::writeFile(dir / "other.FSP", "[OTHER ERROR RECORD]\r\nError 0 Component=A (1)\r\n");
    TempDir::writeFile(dir / "empty.FSP", "[" + std::string(kSection) + "]\r\n[Next]\r\nk=1\r\n");
    const std::string unreadable = "Unable to read the protocol.\n\nThe file may be defective or of the wrong type.";
    const std::string notRead = "The diagnostic memory protocol could not be read.\n\n";
    struct Case {
        const char* name;
        std::optional<fs::path> chosen;
        std::vector<std::string> parts;  // of the one message; none: no message
    } cases[] = {
        {"cancelled", std::nullopt, {}},
        {"missing file", dir / "missing.FSP", {notRead, (dir / "missing.FSP").string(), "No such file"}},
        {"a folder", dir / "folder.FSP", {notRead, (dir / "folder.FSP").string(), "Is a directory"}},
        {"another system's protocol", dir / "other.FSP", {unreadable}},
        {"an empty section", dir / "empty.FSP", {unreadable}},
    };
    TestFsp w("SYSTEM", false, false, dir.path());  // never shown, as the main window's command uses it
    // A cancelled dialog shows nothing. Paths that cannot be opened give the could-not-be-read
    // message with the path and the system's reason, and readable files without this system's
    // entries give the unreadable message; none of them prints or reports a read.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        context.chooser.answers = {c.chosen};
        context.boxes.shown.clear();
        w.ProtokollDrucken();
        if (c.parts.empty()) {
            EXPECT_TRUE(context.boxes.shown.empty());
            continue;
        }
        ASSERT_EQ(context.boxes.shown.size(), 1u);
        const ShownBox& box = context.boxes.shown[0];
        EXPECT_EQ(box.text.rfind(c.parts[0], 0), 0u) << box.text;
        for (const std::string& part : c.parts) EXPECT_NE(box.text.find(part), std::string::npos) << box.text;
        EXPECT_EQ(box.flags, MB_OK | MB_ICONWARNING);
        EXPECT_EQ(box.caption, "Test Diagnostic");
    }
    EXPECT_TRUE(w.printed.empty());
    EXPECT_TRUE(w.readFiles.empty());
}

// "Print protocol" handed a FIFO, a device or a file far too large says the file is no protocol
// (11116), as for a file of another kind, at once: nothing blocks, nothing is printed.
TEST_F(FaultMemoryProtocolTest, PathsThatAreNoFilesAreNoProtocols) {
    // The opening protocol text handed to makeNotAFiles for its cases.
    const std::string start = "[" + std::string(kSection) + "]\r\nError 0 Component=A (1)\r\nError 0 Mode=B (2)\r\n";
    TestFsp w("SYSTEM", false, false, dir.path());
    // Each case must give the same message as a file of the wrong kind, with no read reported and
    // nothing printed.
    for (const NotAFile& c : makeNotAFiles(dir.path(), "FSP", start)) {
        SCOPED_TRACE(c.kind);
        context.chooser.answers = {c.path};
        context.boxes.shown.clear();
        w.ProtokollDrucken();
        ASSERT_EQ(context.boxes.shown.size(), 1u);
        EXPECT_EQ(context.boxes.shown[0].text,
                  "Unable to read the protocol.\n\nThe file may be defective or of the wrong type.");
        EXPECT_EQ(context.boxes.shown[0].flags, MB_OK | MB_ICONWARNING);
    }
    EXPECT_TRUE(w.printed.empty());
    EXPECT_TRUE(w.readFiles.empty());
}

TEST_F(FaultMemoryProtocolTest, PrintingHandsTheWindowsColumnsToTheReport) {
    struct Case {
        bool daten;
        bool zaehler;
        bool timer;
        uint8_t column;
    } cases[] = {
        {false, false, false, kSpalteAnzahl},  // no timer in the entries: the counter column
        {false, false, true, kSpalteTimer},
        {true, true, false, kSpalteTimer},     // PrintData always shows the timers
    };
    TestFsp w("SYSTEM", false, false, dir.path());
    // The base print methods run here, so each call opens a preview modally; the script checks
    // what the report was given and then exits the preview.
    w.printForReal = true;
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.daten << c.zaehler << c.timer);
        w.ZaehlerSpalteErzwingen = c.zaehler;
        w.TimerSpalteErzwingen = c.timer;
        FehlerspeicherProtokoll record = protocolWith(2);
        ModalScript script([&](QWidget*) {
            Tfrm_Preview* preview = shownPreview();
            ASSERT_TRUE(preview);
            ASSERT_TRUE(FspPrint);
            // The report refers to the caller's record itself, not a copy, and gets the column
            // mode the case expects.
            EXPECT_EQ(FspPrint->Report.record, &record);
            EXPECT_EQ(FspPrint->Report.columnMode, c.column);
            preview->cmd_Exit->click();
        });
        c.daten ? w.ProtokolldatenDrucken(record) : w.TabelleDrucken(record);
        EXPECT_TRUE(script.ran());
        // The window's force flags end up in the record passed to the print.
        EXPECT_EQ(record.ZaehlerSpalteErzwingen, c.zaehler);
        EXPECT_EQ(record.TimerSpalteErzwingen, c.timer);
    }
}

}  // namespace
