// The diagnosis session's menu state, its idle synchronisation and its demo mode. None of these
// needs the interface: the ECU layer runs over the in-process fake or in demo mode.
#include "DiagnosisSessionTestSupport.h"
#include "NData.h"
#include "ProgramModes.h"
#include "TempDir.h"

namespace {

using MC = MenuCommand;

// Fixture whose set-up makes a fresh session for every test, once the base fixture's own set-up
// has run.
class SessionLogic : public SessionFixture {
public:
    void SetUp() override {
        SessionFixture::SetUp();
        makeSession();
    }
};

// --- menu state --------------------------------------------------------------------------------

struct Capabilities {
    // One byte per configuration flag, copied into the matching Cfg field of kelt; zero means the
    // capability is absent. Every field defaults to zero, so a designated initialiser such as
    // {.tilt = 1} switches on exactly one capability and leaves the other seven off.
    uint8_t measured = 0, tilt = 0, pressure = 0, pressureData = 0, alb = 0, lamp = 0,
            switches = 0, outputs = 0;
};

// All eight flags set, given in declaration order: measured, tilt, pressure, pressureData, alb,
// lamp, switches, outputs.
constexpr Capabilities kAll{1, 1, 1, 1, 1, 1, 1, 1};

// Commands enabled on any connection, whatever the flags say, together with the never-switched
// ones; the NoCapabilities row expects exactly this set.
const std::set<MC> kConnectedBase = withNeverSwitched({
    MC::DiagnoseUnterbrechen, MC::ECUNeustart, MC::Fehlersuche, MC::HebenSenken, MC::Drosseln,
    MC::KalibrierenWegsensoren, MC::KalibrierdatenWegsensor, MC::SystemdatenSpeichern,
    MC::BaudrateUndAdresse,
});

// Takes the extra commands by value and adds the connected base to that copy; because both are
// sets, a command named in both appears once.
std::set<MC> connectedWith(std::set<MC> extra) {
    extra.insert(kConnectedBase.begin(), kConnectedBase.end());
    return extra;
}

// Every menu command except the given ones; the tables use it for the windows that exist, and
// allBut({}) yields the whole list.
std::set<MC> allBut(std::set<MC> missing) {
    std::set<MC> all = allMenuCommands();
    for (MC c : missing) all.erase(c);
    return all;
}

// One table row: connection state and flags go in, available names the commands whose windows
// exist, enabled is the exact set expected to come out enabled.
struct MenuCase {
    std::string name;
    bool connected;
    Capabilities flags;
    std::set<MC> available;
    std::set<MC> enabled;
};
// Lets googletest print a failing row by its name instead of dumping the struct's bytes.
void PrintTo(const MenuCase& c, std::ostream* os) { *os << c.name; }

class MenuStates : public SessionLogic, public ::testing::WithParamInterface<MenuCase> {};

// Checks menuStateFor directly first, then checks that the session produces the same state, hands
// it to the window and tells the client about it exactly once.
TEST_P(MenuStates, FollowConnectionAndCapabilities) {
    const MenuCase& c = GetParam();
    // Each flag is written separately because menuStateFor reads the capabilities from these kelt
    // fields, not from the row.
    kelt->CfgMeasuredValues = c.flags.measured;
    kelt->CfgTiltSensor = c.flags.tilt;
    kelt->CfgPressureSensor = c.flags.pressure;
    kelt->CfgPressureData = c.flags.pressureData;
    kelt->CfgAlbValve = c.flags.alb;
    kelt->CfgLampTest = c.flags.lamp;
    kelt->CfgSwitches = c.flags.switches;
    kelt->CfgOutputs = c.flags.outputs;

    const MenuState state = menuStateFor(c.connected, *kelt, c.available);
    std::set<MC> keys;
    for (const auto& entry : state) keys.insert(entry.first);
    // A disabled command must still have an entry: the set of keys must equal the full command
    // list, not just the enabled commands.
    EXPECT_EQ(keys, allMenuCommands())
        << "every command gets a state";
    EXPECT_EQ(enabledIn(state), c.enabled);

    // Through the session: the same state reaches the window and the client hears of it.
    session->setAvailableCommands(c.available);
    // Clears the records so the client sink counts only the notification from this UpdateMenus
    // call.
    clearRecords();
    EXPECT_EQ(session->UpdateMenus(c.connected), state);
    EXPECT_EQ(view.menus, state);
    // One UpdateMenus gives exactly one menu-state notification, recorded as the single value 1.
    EXPECT_EQ(sink.menuStates, std::vector<int32_t>{1});
}

// Every command available, so these rows test only connection and flags.
const std::set<MC> kEverything = allBut({});

// In the pressure rows the data flag is enough only together with the sensor flag: data alone adds
// nothing, the sensor alone adds only its calibration. The last two rows show that a missing
// window disables its command even when connection and flags would enable it.
INSTANTIATE_TEST_SUITE_P(
    Table, MenuStates,
    ::testing::Values(
        MenuCase{"NotConnected", false, kAll, kEverything, withNeverSwitched({MC::DiagnoseStarten})},
        MenuCase{"NoCapabilities", true, {}, kEverything, kConnectedBase},
        MenuCase{"AllCapabilities", true, kAll, kEverything,
                 connectedWith({MC::MesswerteAnzeigen, MC::KalibrierenTiltsensoren,
                                MC::KalibrierdatenTiltsensoren, MC::KalibrierenDrucksensoren,
                                MC::KalibrierdatenDrucksensoren, MC::ALBVentil, MC::Lampentest,
                                MC::Schalterstellungen, MC::AusgaengeAnsteuern})},
        MenuCase{"MeasuredValues", true, {.measured = 1}, kEverything,
                 connectedWith({MC::MesswerteAnzeigen})},
        MenuCase{"TiltSensor", true, {.tilt = 1}, kEverything,
                 connectedWith({MC::KalibrierenTiltsensoren, MC::KalibrierdatenTiltsensoren})},
        MenuCase{"PressureSensorWithoutData", true, {.pressure = 1}, kEverything,
                 connectedWith({MC::KalibrierenDrucksensoren})},
        MenuCase{"PressureDataWithoutSensor", true, {.pressureData = 1}, kEverything, kConnectedBase},
        MenuCase{"PressureSensorAndData", true, {.pressure = 1, .pressureData = 1}, kEverything,
                 connectedWith({MC::KalibrierenDrucksensoren, MC::KalibrierdatenDrucksensoren})},
        MenuCase{"LsvValve", true, {.alb = 1}, kEverything, connectedWith({MC::ALBVentil})},
        MenuCase{"LampTest", true, {.lamp = 1}, kEverything, connectedWith({MC::Lampentest})},
        MenuCase{"Switches", true, {.switches = 1}, kEverything,
                 connectedWith({MC::Schalterstellungen})},
        MenuCase{"Outputs", true, {.outputs = 1}, kEverything,
                 connectedWith({MC::AusgaengeAnsteuern})},
        MenuCase{"WindowsMissingConnected", true, kAll,
                 allBut({MC::Fehlersuche, MC::Parameter, MC::MesswerteAnzeigen}),
                 [] {
                     // Same as AllCapabilities without MesswerteAnzeigen, whose window is missing,
                     // and without the two commands erased below.
                     std::set<MC> s = connectedWith(
                         {MC::KalibrierenTiltsensoren, MC::KalibrierdatenTiltsensoren,
                          MC::KalibrierenDrucksensoren, MC::KalibrierdatenDrucksensoren,
                          MC::ALBVentil, MC::Lampentest, MC::Schalterstellungen,
                          MC::AusgaengeAnsteuern});
                     // Fehlersuche is in the connected base and Parameter comes from the
                     // never-switched commands, so both must be taken out explicitly when their
                     // windows are missing.
                     s.erase(MC::Fehlersuche);
                     s.erase(MC::Parameter);
                     return s;
                 }()},
        MenuCase{"WindowsMissingNotConnected", false, kAll,
                 allBut({MC::Einstellungen, MC::UnterstuetzteEcus}),
                 {MC::DiagnoseStarten, MC::Parameter, MC::Fehlerspeicherprotokolldrucken,
                  MC::Beenden}}),
    [](const auto& info) { return info.param.name; });

// --- the command table ---------------------------------------------------------------------------

TEST(CommandTable, EveryNumberNamesOneCommand) {
    // Collects each row's numeric value so that two rows sharing one number are caught.
    std::set<int32_t> numbers;
    for (const MenuCommandSpec& spec : menuCommands()) {
        const int32_t number = static_cast<int32_t>(spec.command);
        // insert().second is false when the number is already in the set, which flags the second
        // row with that number.
        EXPECT_TRUE(numbers.insert(number).second) << "two rows for " << number;
        // Both lookups must return the address of this very row, so each number and each
        // enumerator leads to one row.
        EXPECT_EQ(findMenuCommand(number), &spec);
        EXPECT_EQ(&menuCommandSpec(spec.command), &spec);
    }
    // The automation client's numbers keep their commands.
    EXPECT_STREQ(findMenuCommand(1)->name, "mnuDiagnoseStarten");
    EXPECT_STREQ(findMenuCommand(10)->name, "mnuFehlersuche");
    EXPECT_STREQ(findMenuCommand(40)->name, "mnuParameter");
    EXPECT_STREQ(findMenuCommand(60)->name, "mnuUnterstuetzteEcus");
    // Unused numbers in between the used ones, zero and negatives all find no row and return
    // nullptr.
    for (int32_t unknown : {0, 6, 11, 49, 61, -1}) EXPECT_EQ(findMenuCommand(unknown), nullptr) << unknown;
}

// Function windows stop the poll while they are open; the parameter editor restarts the ECU
// after it; commands that need no ECU window run as they are.
TEST(CommandTable, FramesOfTheCommands) {
    // Commands that run without pausing the poll.
    const std::set<MC> direct = {MC::DiagnoseStarten, MC::DiagnoseUnterbrechen, MC::ECUNeustart,
                                 MC::Fehlerspeicherprotokolldrucken, MC::Beenden,
                                 MC::UnterstuetzteEcus};
    for (const MenuCommandSpec& spec : menuCommands()) {
        // Decides each row's expected frame: Parameter gets the editor frame, the direct list runs
        // as it is, and every other command pauses the poll.
        const CommandFrame expected = spec.command == MC::Parameter ? CommandFrame::ParameterEditor
                                      : direct.contains(spec.command) ? CommandFrame::Direct
                                                                      : CommandFrame::PollPaused;
        EXPECT_EQ(spec.frame, expected) << static_cast<int>(spec.command);
    }
}

// --- construction and idle synchronisation -----------------------------------------------------

TEST_F(SessionLogic, InitialiseSetsTheStartState) {
    // Every value is first set away from its start value, so each expectation below shows that
    // Initialise itself reset it.
    Diagnoseleitung = 0;
    kelt->DiagnoseAktiv = 1;
    kelt->KommunikationGestartet = 1;
    // Initialise replaces a product number left over from a previous session with "---".
    kelt->EcuProductNumber = "841 302 065 3";
    // The help file path must reach the fault-memory help setting unchanged.
    attr.HilfeDatei = "/opt/kelt/KELT.chm";
    clearRecords();

    session->Initialise();

    EXPECT_EQ(Diagnoseleitung, 1);
    EXPECT_EQ(kelt->DiagnoseAktiv, 0);
    EXPECT_EQ(kelt->KommunikationGestartet, 0);
    EXPECT_EQ(kelt->SystemName, "TARVIK");
    EXPECT_EQ(attr.FspHilfeDatei, "/opt/kelt/KELT.chm");
    EXPECT_EQ(session->ecuRecordName(), "TARVIK ERROR RECORD");
    EXPECT_EQ(kelt->EcuProductNumber, "---");
    EXPECT_EQ(session->texts().CurrentFaultText, "---");
    // After initialisation only the start command and the never-switched ones are enabled.
    EXPECT_EQ(enabledIn(view.menus), withNeverSwitched({MC::DiagnoseStarten}));
    // The values are shown before the menus are set, and in no other order.
    EXPECT_EQ(view.events, (std::vector<std::string>{"ShowValues", "menus"}));
    // Initialise also asks for an idle moment, which the later idle tests depend on.
    EXPECT_GE(idleRequests, 1);
    // Initialise makes no driver call, since nothing is open yet.
    EXPECT_TRUE(jed.calls().empty());
}

// The first idle call sets the menus and clears MenusInitPending; a second idle call with nothing
// changed adds no event and calls no driver.
TEST_F(SessionLogic, FirstIdleSetsTheMenusOnce) {
    clearRecords();
    session->MainIdle();
    EXPECT_EQ(session->MenusInitPending, 0);
    EXPECT_EQ(view.events, std::vector<std::string>{"menus"});
    session->MainIdle();
    EXPECT_EQ(view.events, std::vector<std::string>{"menus"}) << "nothing left to do";
    EXPECT_TRUE(jed.calls().empty()) << "nothing to disconnect";
}

// A pending menu refresh and a changed DiagnoseAktiv are not handled in the same idle call: the
// first call only redraws the menus and asks for another idle moment, and the second brings the
// status bar and menus up to date.
TEST_F(SessionLogic, MenuRefreshTakesAnIdleMomentOfItsOwn) {
    session->MainIdle();
    kelt->DiagnoseAktiv = 1;
    session->MenusNeedRefresh = 1;
    clearRecords();

    session->MainIdle();
    EXPECT_EQ(view.events, std::vector<std::string>{"menus"});
    // The shown state still lags behind kelt after the first call; this is why a second call is
    // needed.
    EXPECT_EQ(session->ShownDiagnoseAktiv, 0);
    // Exactly one new idle request, made for the status bar that is still out of date.
    EXPECT_EQ(idleRequests, 1) << "the status bar still waits";

    session->MainIdle();
    // Events add up across both calls because the records were not cleared between them: the
    // second call adds statusbar, then menus.
    EXPECT_EQ(view.events, (std::vector<std::string>{"menus", "statusbar", "menus"}));
    EXPECT_EQ(session->ShownDiagnoseAktiv, 1);
    EXPECT_TRUE(view.enabled(MC::DiagnoseUnterbrechen));
}

// --- demo mode ---------------------------------------------------------------------------------

class DemoSession : public InDemoMode<SessionFixture> {
public:
    // Same as SessionLogic but under InDemoMode, so the session is made while demo mode is already
    // in force.
    void SetUp() override {
        InDemoMode::SetUp();
        makeSession();
    }
};

// In demo mode the start opens through the opener once, connects to a simulated ECU and starts the
// poll timer without any driver call.
TEST_F(DemoSession, StartsAndPollsWithoutTheInterface) {
    EXPECT_EQ(session->StartDiagnosis(), StartOutcome::Connected);
    EXPECT_EQ(opener.calls, 1);
    EXPECT_EQ(kelt->EcuDiagnosticIdentification, "10780100");
    EXPECT_EQ(kelt->EcuTyp, 0x107801u);
    EXPECT_EQ(kelt->DiagnoseAktiv, 1);
    EXPECT_TRUE(view.timer);

    EXPECT_EQ(session->PollTick(), PollOutcome::Shown);
    const DisplayTexts& t = session->texts();
    // The fault with component 50 and mode 41 is shown with the fallback texts, since this test
    // set no fault-text lookup.
    EXPECT_EQ(t.CurrentFaultText, "Component 50\nMode 41");
    EXPECT_EQ(t.CurrentFaultShown, 1);
    EXPECT_EQ(t.SpeedText, "17 km/h");
    EXPECT_EQ(t.Terminal15VoltageText, "24.3 V");
    EXPECT_EQ(t.RelayValveVoltageText, "0.0 V");

    // The expected set is the all-capabilities one without ALBVentil, so the demo ECU's
    // configuration leaves that flag off.
    session->MainIdle();
    EXPECT_EQ(enabledIn(view.menus),
              connectedWith({MC::MesswerteAnzeigen, MC::KalibrierenTiltsensoren,
                             MC::KalibrierdatenTiltsensoren, MC::KalibrierenDrucksensoren,
                             MC::KalibrierdatenDrucksensoren, MC::Lampentest,
                             MC::Schalterstellungen, MC::AusgaengeAnsteuern}));
    // The whole demo run, start, poll and idle, never reaches the driver.
    EXPECT_EQ(driverCalls, 0);
}

// A restart waits 5000 ms on the test clock, then connects again to the same demo ECU.
TEST_F(DemoSession, RestartWaitsAndConnectsAgain) {
    ASSERT_EQ(session->StartDiagnosis(), StartOutcome::Connected);
    EXPECT_EQ(session->RestartEcu(), StartOutcome::Connected);
    EXPECT_EQ(clock.sleptMs(), 5000u);
    EXPECT_EQ(kelt->EcuDiagnosticIdentification, "10780100");
    EXPECT_EQ(driverCalls, 0);
}

// The poll reads the fault-text file the fault-memory window reads, whatever the case of its name.
TEST_F(DemoSession, PollReadsTheProgramsFaultTextFile) {
    // The file name differs in case from TARVIK and is still found; its sections map component 50
    // and mode 41 to the texts expected below.
    TempDir::writeFile(dir / "Tarvik.fkd", "[Komponente]\r\n50=Level sensor rear left\r\n"
                                           "[Fehlerart]\r\n41=Signal implausible\r\n");
    session->setFaultTexts(programFaultTexts(dir.path()));
    ASSERT_EQ(session->StartDiagnosis(), StartOutcome::Connected);
    EXPECT_EQ(session->PollTick(), PollOutcome::Shown);
    EXPECT_EQ(session->texts().CurrentFaultText, "Level sensor rear left\nSignal implausible");

    // A folder with no fault-text file leaves both lines of the fault text as Unknown.
    session->setFaultTexts(programFaultTexts(dir / "elsewhere"));
    EXPECT_EQ(session->PollTick(), PollOutcome::Shown);
    EXPECT_EQ(session->texts().CurrentFaultText, "Unknown\nUnknown");
}

// The file is looked for at the first look-up, not when the look-up is made (the main window
// makes it before it is shown): a file put beside the program in between is the one read.
TEST_F(DemoSession, PollLooksForTheFaultTextFileAtItsFirstLookUp) {
    // A lowercase file exists when the lookup is made; the upper-case file is written after it but
    // before the first poll.
    TempDir::writeFile(dir / "tarvik.fkd", "[Komponente]\r\n50=Old component\r\n"
                                           "[Fehlerart]\r\n41=Old mode\r\n");
    session->setFaultTexts(programFaultTexts(dir.path()));
    // The exact spelling wins over another one, once it is there.
    TempDir::writeFile(dir / "TARVIK.FKD", "[Komponente]\r\n50=Level sensor rear left\r\n"
                                           "[Fehlerart]\r\n41=Signal implausible\r\n");
    ASSERT_EQ(session->StartDiagnosis(), StartOutcome::Connected);
    EXPECT_EQ(session->PollTick(), PollOutcome::Shown);
    // The first poll reads the upper-case file, so the search happens at the first look-up and the
    // exact spelling beats the lowercase file.
    EXPECT_EQ(session->texts().CurrentFaultText, "Level sensor rear left\nSignal implausible");
}

// Demo mode without a fault-text file beside the program reads the example texts shipped in the
// demo folder; outside demo mode they are never read.
TEST_F(DemoSession, PollTakesTheShippedExampleTextsOnlyInDemoMode) {
    // Puts the shipped example file into a demo subfolder of the program folder, named as the
    // lookup expects.
    std::filesystem::create_directories(dir / "demo");
    std::filesystem::copy_file(KELT_DEMO_FAULT_TEXTS, dir / "demo" / "TARVIK.FKD");
    session->setFaultTexts(programFaultTexts(dir.path(), demoMode));
    ASSERT_EQ(session->StartDiagnosis(), StartOutcome::Connected);
    EXPECT_EQ(session->PollTick(), PollOutcome::Shown);
    EXPECT_EQ(session->texts().CurrentFaultText, "Level sensor rear left (example)\nSignal implausible (example)");

    // Passing zero as the mode flag turns demo mode off, so the demo folder is not searched.
    const uint8_t realEcu = 0;
    session->setFaultTexts(programFaultTexts(dir.path(), realEcu));
    EXPECT_EQ(session->PollTick(), PollOutcome::Shown);
    EXPECT_EQ(session->texts().CurrentFaultText, "Unknown\nUnknown");

    // A fault-text file beside the program is the one read, in demo mode too.
    TempDir::writeFile(dir / "TARVIK.FKD", "[Komponente]\r\n50=Real component\r\n[Fehlerart]\r\n41=Real mode\r\n");
    // With a file in the program folder itself, demo mode reads that file and not the example in
    // the demo folder.
    session->setFaultTexts(programFaultTexts(dir.path(), demoMode));
    EXPECT_EQ(session->PollTick(), PollOutcome::Shown);
    EXPECT_EQ(session->texts().CurrentFaultText, "Real component\nReal mode");
}

TEST_F(DemoSession, FaultTextsWithoutALookupAreUnknown) {
    // An empty lookup leaves both fault lines as Unknown.
    session->setFaultTexts({});
    ASSERT_EQ(session->StartDiagnosis(), StartOutcome::Connected);
    EXPECT_EQ(session->PollTick(), PollOutcome::Shown);
    EXPECT_EQ(session->texts().CurrentFaultText, "Unknown\nUnknown");
}

}  // namespace
