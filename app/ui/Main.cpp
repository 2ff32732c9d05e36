/*
 * The program's main window: it shows the ECU data, the current fault, the configuration and the
 * measured values next to a vehicle picture with a fixed warning, and it turns the command table
 * into menus and tool buttons. The constructor builds the layout and the commands, then creates
 * the error dialog, the ECU interface, the port opener and the wait window, and finally the
 * DiagnosisSession that holds references to all of them; the destructor takes these down in
 * reverse. The session drives the window through the SessionView methods (ShowValues,
 * applyMenuState, setPollTimer). A one-second MainTimer calls PollTick, and a zero-delay
 * single-shot timer runs the session's MainIdle after every tick and command. Each command goes
 * through runCommand, which picks the frame its handler runs in.
 */
#include "Main.h"

#include "ALBAnsteuerung.h"
#include "AusgaengeAnsteuern.h"
#include "BaudrateUndAdresse.h"
#include "Drosseltest.h"
#include "CalibrationCheck.h"
#include "Einstellungen.h"
#include "Dskalibrierdaten.h"
#include "Dskalibrieren.h"
#include "Fahrzeugdaten.h"
#include "FaultMemoryRead.h"
#include "Hebensenken.h"
#include "ErrorHandler.h"
#include "FaultProtocol.h"
#include "HourglassCursor.h"
#include "HtmlHelp.h"
#include "KeltArtwork.h"
#include "KeltFsp.h"
#include "Lampentest.h"
#include "MessageBox.h"
#include "Messwerte.h"
#include "NData.h"
#include "Parameter.h"
#include "PortDialog.h"
#include "ProgramModes.h"
#include "Schalterstellungen.h"
#include "ScrollingText.h"
#include "SelectableText.h"
#include "StringTable.h"
#include "Suppeculiste.h"
#include "SupportedEcuList.h"
#include "SystemData.h"
#include "TextCodec.h"
#include "Wartendialog.h"
#include "Wskalibrierdaten.h"

#include <QAction>
#include <QFont>
#include <QFontMetrics>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QMenu>
#include <QMenuBar>
#include <QEvent>
#include <QPainter>
#include <QPalette>
#include <QScrollArea>
#include <QStatusBar>
#include <QTimer>
#include <QToolBar>
#include <QVBoxLayout>

#include <algorithm>
#include <vector>


// --- the real windows behind the session's seams ---------------------------------------------

// The error reporter of the ECU operations. Its dialog is built for the first error shown: most
// starts show none.
class TfrmMain::ErrorDialog : public ErrorReporter {
public:
    // owner_ is only the parent for the dialog, which is built lazily.
    explicit ErrorDialog(QWidget* owner) : owner_(owner) {}
    int FehlerAnzeigen(int32_t code) override {
        // A zero code answers NoErrorShown without building the dialog, so a run without errors
        // never creates it.
        if (code == 0) return NoErrorShown;
        // Built once and then reused for every later error.
        if (!dialog_) dialog_ = std::make_unique<TNErrorHandler>(owner_);
        return dialog_->FehlerAnzeigen(code);
    }

private:
    QWidget* owner_;
    std::unique_ptr<TNErrorHandler> dialog_;
};

// The ECU start error dialog: the program's, with the texts of the program's codes, without a
// selection window.
class TfrmMain::EcuStartDialog : public EcuStartErrorDialog {
public:
    int Execute(int32_t code) override {
        TNInitEcuEH* dialog = programInitEcuDialog();
        // When the program has no init dialog, the answer is 2 and nothing is shown.
        if (!dialog) return 2;
        return dialog->Execute(texts_, code, nullptr);
    }

private:
    TNErrorHandlerTexts texts_;
};

// The port dialog's retry loop with the ECU layer's opening callback.
class TfrmMain::PortOpener : public InterfaceOpener {
public:
    bool InitDiagnosticInterface() override {
        // The demo answers for the ECU itself: no port to ask for, no interface to open.
        if (DemoModus) return true;
        TfrmDIPort* dialog = programPortDialog();
        // Succeeds only when the port dialog exists and its retry loop with OpenDiagInterface
        // answers 1; a missing dialog counts as failure.
        return dialog && dialog->InitDiagnosticInterface(OpenDiagInterface) == 1;
    }
};

namespace {

// The seventeen supported ECUs: part number and diagnostic identifier, in the list's order.
const ECUListeListeneintrag kSupportedEcus[] = {
    {"841 302 100 0", "10700100"}, {"841 302 101 0", "10700200"}, {"841 302 102 0", "10700200"},
    {"841 302 103 0", "10710200"}, {"841 302 104 0", "10710300"}, {"841 302 105 0", "10700200"},
    {"841 302 106 0", "10700400"}, {"841 302 107 0", "10710300"}, {"841 302 108 0", "10700400"},
    {"841 302 109 0", "10700400"}, {"841 302 110 0", "10760000"}, {"841 302 111 0", "10700400"},
    {"841 302 112 0", "10740500"}, {"841 302 113 0", "10740600"}, {"841 302 114 0", "10742000"},
    {"841 302 115 0", "10780000"}, {"841 302 117 0", "10780100"},
};

// The lines are joined with newlines into txtWarnung. Their trailing spaces are kept and count
// toward the column's minimum width.
const char* const kWarningLines[] = {
    "ATTENTION !",
    "During the KELT diagnosis it is imperative to ",
    "SECURE VEHICLE ! During ",
    "diagnostic operations an automatic KELT ",
    "activation may occur and trigger SUDDEN ",
    "VEHICLE MOVEMENTS.",
};

QLabel* valueLabel(const char* objectName, QWidget* parent) {
    // Shows "---" until ShowValues fills it; plain text, so an ECU text containing markup
    // characters is shown literally.
    auto* label = new QLabel(QStringLiteral("---"), parent);
    label->setObjectName(QString::fromLatin1(objectName));
    label->setTextFormat(Qt::PlainText);
    selectableByMouse(label);
    return label;
}

QGroupBox* groupBox(const char* title, const char* objectName, QWidget* parent) {
    auto* box = new QGroupBox(QString::fromLatin1(title), parent);
    box->setObjectName(QString::fromLatin1(objectName));
    return box;
}

// The boxes of the left column share the window's fixed height: rows close together, little
// room around them.
QVBoxLayout* compactLayout(QVBoxLayout* layout) {
    layout->setContentsMargins(9, 4, 9, 4);
    layout->setSpacing(2);
    return layout;
}

QGridLayout* compactLayout(QGridLayout* layout) {
    layout->setContentsMargins(9, 4, 9, 4);
    layout->setVerticalSpacing(2);
    layout->setHorizontalSpacing(8);
    return layout;
}

// A caption and its value in the next row of the box's grid.
QLabel* addValueRow(QGridLayout* grid, const char* caption, const char* objectName) {
    // The grid must already belong to its group box, because its parentWidget becomes the parent
    // of the new labels.
    QWidget* box = grid->parentWidget();
    QLabel* value = valueLabel(objectName, box);
    // Each call appends after the rows already in use, so the rows appear in the order of the
    // calls.
    const int row = grid->rowCount();
    grid->addWidget(new QLabel(QString::fromLatin1(caption), box), row, 0);
    grid->addWidget(value, row, 1);
    // The value column takes the extra width, so the captions stay as narrow as their text.
    grid->setColumnStretch(1, 1);
    return value;
}

}  // namespace

// --- construction -----------------------------------------------------------------------------

TfrmMain::TfrmMain(QWidget* owner, MainWindowEnvironment environment)
    : TNBasisform(owner, true, environment.basis), environment_(std::move(environment)) {
    setObjectName(QStringLiteral("frmMain"));
    // An empty folder falls back to the directory of the program file; every later use reads
    // environment_.programFolder.
    if (environment_.programFolder.empty())
        environment_.programFolder = application().programFile().parent_path().string();

    // Layout and commands come first: the session created below is given availableCommands and
    // drives the labels and actions built here.
    buildLayout();
    buildCommands();

    // The error dialog must exist before the ECU interface, which keeps a reference to it; the
    // destructor resets it last.
    NErrorHandler_ = std::make_unique<ErrorDialog>(this);
    KELTInterfaceObj_ = std::make_unique<KELTInterface>(
        environment_.calls ? *environment_.calls : exportedJed677Calls(), *NErrorHandler_);
    // The global pointer names this window's interface; the destructor clears it only while it
    // still points here.
    KELTInterfaceObj = KELTInterfaceObj_.get();
    // The context in place before is kept so the destructor can put it back.
    previousContext_ = installProgramContext(&programContext_);
    KELTInterfaceObj_->setProgramFolder(environment_.programFolder);
    ecuStartDialog_ = std::make_unique<EcuStartDialog>();
    portOpener_ = std::make_unique<PortOpener>();
    waitDialog_ = std::make_unique<WaitWindow>(this);
    KELTInterfaceObj_->setWaitDialog(waitDialog_.get());
    KELTInterfaceObj_->setInterfaceOpener(portOpener_.get());
    KELTInterfaceObj_->setBusyCursor(&HourglassCursor::application());

    // The session holds references to the interface, this window, the start dialog, the port
    // opener and the clock, so it is created after all of them and destroyed before them.
    session_ = std::make_unique<DiagnosisSession>(
        *KELTInterfaceObj_, *this, *ecuStartDialog_, *portOpener_, HourglassCursor::application(),
        environment_.sessionClock ? *environment_.sessionClock : SteadyClock::instance(),
        hub());
    // The commands with a handler are passed in before Initialise, so the session knows which
    // commands exist.
    session_->setAvailableCommands(availableCommands());
    // The poll looks its two texts up in the program's fault-text file, window-free.
    session_->setFaultTexts(programFaultTexts(environment_.programFolder));
    session_->setIdleRequest([this] { requestIdle(); });
    // Runs last, when every seam the session uses has been set.
    session_->Initialise();
    // The section of the fault-memory protocols this program saves and reads.
    EcuName = session_->ecuRecordName();
}

// Order matters: the poll stops, the idle callback is detached and the diagnosis interrupted while
// the session still exists; the session goes before the interface it references, and the interface
// before the error dialog it references.
TfrmMain::~TfrmMain() {
    MainTimer->stop();
    if (session_) {
        // No idle moment may reach a session that is going away.
        session_->setIdleRequest({});
        session_->InterruptDiagnosis();
    }
    idleTimer_->stop();
    session_.reset();
    // The context is restored only if it is still this window's, so one installed later by someone
    // else is left in place.
    if (&programContext() == &programContext_) installProgramContext(previousContext_);
    if (KELTInterfaceObj == KELTInterfaceObj_.get()) KELTInterfaceObj = nullptr;
    KELTInterfaceObj_.reset();
    NErrorHandler_.reset();
}

// The left column of group boxes and the scheme panel share the width 3:2.
void TfrmMain::buildLayout() {
    QWidget* area = clientArea();
    auto* columns = new QHBoxLayout(area);
    columns->setContentsMargins(8, 8, 8, 8);
    columns->setSpacing(10);

    auto* left = new QVBoxLayout;
    left->setSpacing(8);
    columns->addLayout(left, 3);

    gbECUDaten = groupBox("ECU DATA", "gbECUDaten", area);
    auto* ecuGrid = compactLayout(new QGridLayout(gbECUDaten));
    txtGeraetenummer = addValueRow(ecuGrid, "Device number", "txtGeraetenummer");
    txtProduktionsdatum = addValueRow(ecuGrid, "Production date", "txtProduktionsdatum");
    txtSeriennummer = addValueRow(ecuGrid, "ECU serial number", "txtSeriennummer");
    txtSoftwareversion = addValueRow(ecuGrid, "Software version", "txtSoftwareversion");
    txtDiagnosekennung = addValueRow(ecuGrid, "Diagnostics identifier", "txtDiagnosekennung");
    left->addWidget(gbECUDaten);

    gbAktuellerFehler = groupBox("CURRENT NOTE", "gbAktuellerFehler", area);
    auto* faultBox = compactLayout(new QVBoxLayout(gbAktuellerFehler));
    txtAktuellerFehler = valueLabel("txtAktuellerFehler", gbAktuellerFehler);
    txtAktuellerFehler->setWordWrap(true);
    // Room for the fault's two lines (component, fault type) in bold, whatever is shown; a text
    // that wraps takes more from the configuration box below, so the window keeps its size.
    QFont boldFault = txtAktuellerFehler->font();
    boldFault.setBold(true);
    // Height for two bold lines plus 6 pixels, never below 36; with a line spacing of 16 that
    // gives max(36, 38) = 38.
    txtAktuellerFehler->setMinimumHeight(std::max(36, 2 * QFontMetrics(boldFault).lineSpacing() + 6));
    txtAktuellerFehler->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    faultBox->addWidget(txtAktuellerFehler);
    auto* note = new QLabel(
        QStringLiteral("ATTENTION! Messages can only be updated or deleted using the diagnostic memory dialog!"),
        gbAktuellerFehler);
    note->setWordWrap(true);
    faultBox->addWidget(note);
    left->addWidget(gbAktuellerFehler);

    gbKonfiguration = groupBox("CONFIGURATION", "gbKonfiguration", area);
    auto* configBox = compactLayout(new QVBoxLayout(gbKonfiguration));
    // The configuration box takes the column's free height. Its text (up to eight lines) scrolls
    // there when it needs more: a word-wrapped label straight in the column would claim its
    // height from the other boxes and squeeze their rows.
    txtKonfiguration = valueLabel("txtKonfiguration", gbKonfiguration);
    txtKonfiguration->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    QScrollArea* configArea = scrollingText(txtKonfiguration, gbKonfiguration, "configArea");
    configBox->addWidget(configArea);
    // Stretch 1 makes this box the only one in the column that grows, so the boxes above and below
    // keep their compact rows.
    left->addWidget(gbKonfiguration, 1);

    gbMesswerte = groupBox("CURRENT MEASURED VALUES", "gbMesswerte", area);
    auto* valuesGrid = compactLayout(new QGridLayout(gbMesswerte));
    txtSpgBetrieb = addValueRow(valuesGrid, "Voltage terminal 15", "txtSpgBetrieb");
    txtSpgRelaisventil = addValueRow(valuesGrid, "Voltage safety relay", "txtSpgRelaisventil");
    txtGeschwindigkeit = addValueRow(valuesGrid, "Speed", "txtGeschwindigkeit");
    left->addWidget(gbMesswerte);

    pnlFahrzeugschema = new QWidget(area);
    pnlFahrzeugschema->setObjectName(QStringLiteral("pnlFahrzeugschema"));
    auto* scheme = new QVBoxLayout(pnlFahrzeugschema);
    scheme->setContentsMargins(0, 0, 0, 0);
    imgFahrzeugschema = new PictureView(vehicleSchemePicture(), pnlFahrzeugschema);
    imgFahrzeugschema->setObjectName(QStringLiteral("imgFahrzeugschema"));
    scheme->addWidget(imgFahrzeugschema, 0, Qt::AlignHCenter);
    // A fixed text that fits its box: a framed label, which is far cheaper to build and paint
    // than an editor, and still lets the technician select and copy it.
    QStringList lines;
    for (const char* line : kWarningLines) lines << QString::fromLatin1(line);
    txtWarnung = valueLabel("txtWarnung", pnlFahrzeugschema);
    txtWarnung->setText(lines.join(QLatin1Char('\n')));
    txtWarnung->setFrameStyle(QFrame::StyledPanel | QFrame::Sunken);
    txtWarnung->setAutoFillBackground(true);
    txtWarnung->setBackgroundRole(QPalette::Base);
    txtWarnung->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    txtWarnung->setMargin(4);
    // Seven line spacings plus 8 for six text lines leaves room for the margin and the frame; with
    // a spacing of 15 that is 113 pixels.
    txtWarnung->setFixedHeight(txtWarnung->fontMetrics().lineSpacing() * 7 + 8);
    // Its lines are never cut: the column is at least as wide as they need, their closing
    // spaces included.
    int widestWarning = 0;
    for (const QString& line : lines)
        widestWarning = std::max(widestWarning, txtWarnung->fontMetrics().horizontalAdvance(line));
    // The widest line plus the margin and frame on both sides, so no warning line ever wraps or is
    // cut.
    txtWarnung->setMinimumWidth(widestWarning + 2 * (txtWarnung->margin() + txtWarnung->frameWidth()));
    QPalette warning = txtWarnung->palette();
    warning.setColor(QPalette::WindowText, Qt::red);
    warning.setColor(QPalette::Text, Qt::red);
    txtWarnung->setPalette(warning);
    scheme->addWidget(txtWarnung);
    scheme->addStretch(1);
    // Room for the framework's info panel, which floats over the bottom right corner.
    scheme->addSpacing(InfoPanel->height());
    columns->addWidget(pnlFahrzeugschema, 2);

    MainTimer = new QTimer(this);
    MainTimer->setObjectName(QStringLiteral("MainTimer"));
    // The poll period; each tick calls PollTick and then requests an idle moment.
    MainTimer->setInterval(1000);
    connect(MainTimer, &QTimer::timeout, this, &TfrmMain::MainTimerTimer);

    idleTimer_ = new QTimer(this);
    // Single-shot with zero delay, so requestIdle calls made while it is pending merge into a
    // single MainIdle call after the pending events.
    idleTimer_->setSingleShot(true);
    idleTimer_->setInterval(0);
    connect(idleTimer_, &QTimer::timeout, this, &TfrmMain::MainIdle);
}

// --- menu items and tool buttons -----------------------------------------------------------------

std::span<const TfrmMain::CommandBinding> TfrmMain::bindings() {
    using C = MenuCommand;
    using W = TfrmMain;
    // One row per command this window names; the handler runs the command (null: its window is
    // not built yet, the command stays disabled). Menu, tool button, enabling rule and the frame
    // the handler runs in stand in the command's row of the command table (MenuCommands.h).
    static const CommandBinding kBindings[] = {
        {C::DiagnoseStarten, &W::mnuDiagnoseStarten, &W::cmd_ECUStart, &W::mnuDiagnoseStartenClick},
        {C::DiagnoseUnterbrechen, &W::mnuDiagnoseUnterbrechen, &W::cmd_ECUStop,
         &W::mnuDiagnoseUnterbrechenClick},
        {C::ECUNeustart, &W::mnuECUNeustart, &W::cmd_ECUReset, &W::mnuECUNeustartClick},
        {C::Fehlerspeicherprotokolldrucken, &W::Fehlerspeicherprotokolldrucken, nullptr,
         &W::FehlerspeicherprotokolldruckenClick},
        {C::Beenden, &W::mnuBeenden, nullptr, &W::mnuBeendenClick},
        {C::Fehlersuche, &W::mnuFehlersuche, &W::cmd_FSP, &W::mnuFehlersucheClick},
        {C::HebenSenken, &W::mnuHebenSenken, &W::cmd_HebenSenken, &W::mnuHebenSenkenClick},
        {C::Lampentest, &W::mnuLampentest, nullptr, &W::mnuLampentestClick},
        {C::Drosseln, &W::mnuDrosseln, nullptr, &W::mnuDrosselnClick},
        {C::ALBVentil, &W::mnuALBVentil, nullptr, &W::mnuALBVentilClick},
        {C::AusgaengeAnsteuern, &W::mnuAusgaengeAnsteuern, nullptr, &W::mnuAusgaengeAnsteuernClick},
        {C::Schalterstellungen, &W::mnuSchalterstellungen, &W::cmd_Schalter,
         &W::mnuSchalterstellungenClick},
        {C::MesswerteAnzeigen, &W::mnuMesswerteAnzeigen, &W::cmd_Messwerte,
         &W::mnuMesswerteAnzeigenClick},
        {C::Parameter, &W::mnuParameter, &W::cmd_Parametrieren, &W::mnuParameterClick},
        {C::KalibrierenWegsensoren, &W::mnuKalibrierenWegsensoren, &W::cmd_WSKalibrieren,
         &W::mnuKalibrierenWegsensorenClick},
        {C::KalibrierenDrucksensoren, &W::mnuKalibrierenDrucksensoren, &W::cmd_DSKalibrieren,
         &W::mnuKalibrierenDrucksensorenClick},
        {C::KalibrierenTiltsensoren, &W::mnuKalibrierenTiltsensoren, nullptr,
         &W::mnuKalibrierenTiltsensorenClick},
        {C::KalibrierdatenWegsensor, &W::mnuKalibrierdatenWegsensor, nullptr,
         &W::mnuKalibrierdatenWegsensorClick},
        {C::KalibrierdatenDrucksensoren, &W::mnuKalibrierdatenDrucksensoren, nullptr,
         &W::mnuKalibrierdatenDrucksensorenClick},
        {C::SystemdatenSpeichern, &W::mnuSystemdatenSpeichern, nullptr, &W::mnuSystemdatenSpeichernClick},
        {C::BaudrateUndAdresse, &W::mnuBaudrateUndAdresse, nullptr, &W::mnuBaudrateUndAdresseClick},
        {C::Einstellungen, &W::mnuEinstellungen, nullptr, &W::mnuEinstellungenClick},
        {C::UnterstuetzteEcus, &W::mnuUnterstuetzteEcus, nullptr, &W::mnuUnterstuetzteEcusClick},
    };
    // A static table built once; both availableCommands and runCommand read it.
    return kBindings;
}

const std::set<MenuCommand>& TfrmMain::availableCommands() {
    // Built on the first call and kept: a command whose handler is null is never available.
    static const std::set<MenuCommand> commands = [] {
        std::set<MenuCommand> available;
        for (const CommandBinding& binding : bindings())
            if (binding.handler) available.insert(binding.command);
        return available;
    }();
    return commands;
}

void TfrmMain::buildCommands() {
    // The menus in the order of their first command, in front of the framework's Help menu.
    std::map<CommandMenu, QMenu*> menus{{CommandMenu::Help, Hilfe}};
    // Creates a menu the first time one of its commands needs it. A Print menu becomes a submenu
    // of the Diagnose menu, so a Diagnose command must come before the first Print command;
    // otherwise menus.at throws std::out_of_range.
    auto menuOf = [&](CommandMenu place) {
        QMenu*& menu = menus[place];
        if (!menu) {
            const CommandMenuSpec& spec = commandMenuSpec(place);
            menu = new QMenu(QString::fromLatin1(spec.title), this);
            menu->setObjectName(QString::fromLatin1(spec.name));
            if (place == CommandMenu::Print)
                menus.at(CommandMenu::Diagnose)->addMenu(menu);
            else
                menuBar()->insertMenu(Hilfe->menuAction(), menu);
        }
        return menu;
    };
    auto connectCommand = [this](QAction* action, MenuCommand command) {
        connect(action, &QAction::triggered, this, [this, command] { runCommand(command); });
    };

    std::vector<const MenuCommandSpec*> toolButtons;
    for (const MenuCommandSpec& spec : menuCommands()) {
        if (spec.toolName) toolButtons.push_back(&spec);
        if (spec.menu == CommandMenu::None) continue;
        const QString name = QString::fromLatin1(spec.name);
        // A Help command reuses the framework's action with the same object name and gets no new
        // connection.
        if (spec.menu == CommandMenu::Help) {
            // The framework's item, already wired to its (overridden) handler.
            for (QAction* action : Hilfe->actions())
                if (action->objectName() == name) menuActions_[spec.command] = action;
            continue;
        }
        // The separator of the first submenu item stands above the submenu.
        const bool newSubmenu = spec.menu == CommandMenu::Print && !menus.contains(CommandMenu::Print);
        if (spec.separatorBefore) menuOf(newSubmenu ? CommandMenu::Diagnose : spec.menu)->addSeparator();
        QAction* action = menuOf(spec.menu)->addAction(QString::fromLatin1(spec.caption));
        action->setObjectName(name);
        action->setStatusTip(QString::fromLatin1(spec.hint));
        action->setToolTip(QString::fromLatin1(spec.hint));
        action->setVisible(!spec.hidden);
        connectCommand(action, spec.command);
        menuActions_[spec.command] = action;
    }

    // stable_sort keeps table order among buttons that share a toolPosition.
    std::stable_sort(toolButtons.begin(), toolButtons.end(),
                     [](const MenuCommandSpec* a, const MenuCommandSpec* b) {
                         return a->toolPosition < b->toolPosition;
                     });
    ToolBar->setIconSize(QSize(32, 32));
    ToolBar->addSeparator();
    for (const MenuCommandSpec* spec : toolButtons) {
        const QString hint = QString::fromLatin1(spec->toolHint);
        // Tool buttons get their own action but call the same runCommand, and toolActions_ keeps
        // them apart from the menu actions.
        QAction* action = ToolBar->addAction(toolButtonIcon(spec->command), hint);
        action->setObjectName(QString::fromLatin1(spec->toolName));
        action->setToolTip(hint);
        action->setStatusTip(hint);
        connectCommand(action, spec->command);
        toolActions_[spec->command] = action;
    }

    // Fills the window's named action members through pointers to members; a command with no menu
    // item or no tool button leaves that member null.
    for (const CommandBinding& binding : bindings()) {
        if (binding.menuItem) this->*binding.menuItem = commandAction(binding.command);
        if (binding.toolButton) this->*binding.toolButton = toolAction(binding.command);
    }
}

// --- the framework's start-up -----------------------------------------------------------------

void TfrmMain::ProgrammkennungEinlesen() {
    // Writes the same identifiers into DiagAttr and, when pNData exists, into it; only pNData also
    // receives a Kennungsversion.
    DiagAttr.SystemKennung = 16;
    DiagAttr.SystemUnterKennung = 200;
    DiagAttr.InterneKennung = 1;
    if (pNData) {
        pNData->SystemKennung = 16;
        pNData->SystemUnterKennung = 200;
        pNData->InterneKennung = 1;
        pNData->Kennungsversion = 132;
    }
}

void TfrmMain::ECUListeFuellen() {
    // Cleared first, so calling it again rebuilds the list without duplicates.
    ECUListe.clear();
    for (const ECUListeListeneintrag& entry : kSupportedEcus) ECUListe.push_back(entry);
}

void TfrmMain::InitialisierungVorbereiten() {}

void TfrmMain::Initialisieren() {
    TNBasisform::Initialisieren();
    // The framework's Initialisieren clears the line; this program always diagnoses on the K-line.
    Diagnoseleitung = 1;
    DiagnoseleitungLesen(1);
    // The help files are known only now: fault information opens the program's main help file.
    ecu().InitSystemName();
    // Only a warning when the help cannot be loaded; initialisation goes on.
    if (!LoadHtmlHelp()) MsgBox(LoadStr(11096), DiagAttr.Anwendungstitel, 0x40);
}

void TfrmMain::tim_MaxSplashTimer() {
    // Stopped first, so the splash is closed only once.
    tim_MaxSplash->stop();
    SplashSchliessen(1);
}

void TfrmMain::NStatusDrawPanel(QPainter& painter, const QRect& rect) {
    // The picture follows DiagnoseAktiv each time the status panel is painted; repaintStatusBar
    // triggers that.
    painter.drawPixmap(rect.topLeft(), connectionStatusPicture(ecu().DiagnoseAktiv));
}

// --- SessionView ------------------------------------------------------------------------------

void TfrmMain::setProgressText(const std::string& text) { showStatusMessage(fromAnsi(text)); }

// The device number, production date, software version and diagnostic identifier come straight
// from the ECU interface; the serial number, voltages, speed, fault and configuration come from
// the session's prepared texts.
void TfrmMain::ShowValues() {
    const KELTInterface& kelt = ecu();
    const DisplayTexts& texts = session_->texts();
    txtGeraetenummer->setText(fromAnsi(kelt.EcuProductNumber));
    txtProduktionsdatum->setText(fromAnsi(kelt.EcuDateOfProduction));
    txtSeriennummer->setText(fromAnsi(texts.EcuSerialNumber));
    txtSoftwareversion->setText(fromAnsi(kelt.EcuSoftwareVersion));
    txtDiagnosekennung->setText(fromAnsi(kelt.EcuDiagnosticIdentification));
    txtSpgBetrieb->setText(fromAnsi(texts.Terminal15VoltageText));
    txtSpgRelaisventil->setText(fromAnsi(texts.RelayValveVoltageText));
    txtGeschwindigkeit->setText(fromAnsi(texts.SpeedText));
    txtAktuellerFehler->setText(fromAnsi(texts.CurrentFaultText));
    txtKonfiguration->setText(fromAnsi(texts.ConfigurationText));

    QFont font = txtAktuellerFehler->font();
    QPalette palette = txtAktuellerFehler->palette();
    // Bold red only when the flag is exactly 1; otherwise the window's own text colour is put
    // back, so a previous highlight never stays.
    const bool current = texts.CurrentFaultShown == 1;
    font.setBold(current);
    palette.setColor(QPalette::WindowText, current ? QColor(Qt::red) : this->palette().color(QPalette::WindowText));
    txtAktuellerFehler->setFont(font);
    txtAktuellerFehler->setPalette(palette);
}

void TfrmMain::applyMenuState(const MenuState& state) {
    // A command may have a menu item, a tool button, both or neither; each one that exists is
    // switched, and a missing one is skipped.
    for (const auto& [command, enabled] : state) {
        if (QAction* action = commandAction(command)) action->setEnabled(enabled);
        if (QAction* action = toolAction(command)) action->setEnabled(enabled);
    }
}

void TfrmMain::setPollTimer(bool enabled) {
    if (enabled)
        MainTimer->start();
    else
        MainTimer->stop();
}

void TfrmMain::repaintStatusBar() { NStatus->repaint(); }

void TfrmMain::repaint() { QWidget::repaint(); }

// --- idle moments -----------------------------------------------------------------------------

void TfrmMain::requestIdle() {
    // A request that arrives while one is already pending adds nothing: MainIdle runs once for all
    // of them.
    if (!idleTimer_->isActive()) idleTimer_->start();
}

void TfrmMain::showEvent(QShowEvent* event) {
    TNBasisform::showEvent(event);
    // A fallback in case no paint event reaches event(): start-up is then queued after
    // kStartUpFallbackMs.
    if (!startedUp_ && !startUpQueued_) QTimer::singleShot(kStartUpFallbackMs, this, &TfrmMain::queueStartUp);
}

bool TfrmMain::event(QEvent* event) {
    const bool handled = TNBasisform::event(event);
    // The base class handles the paint first; start-up is queued after that, so the window is
    // already visible when StartUp runs.
    if (event->type() == QEvent::Paint) queueStartUp();
    return handled;
}

void TfrmMain::queueStartUp() {
    if (startedUp_ || startUpQueued_) return;
    // The flag makes repeated paints schedule StartUp only once; the zero delay lets the current
    // paint finish first.
    startUpQueued_ = true;
    QTimer::singleShot(0, this, &TfrmMain::StartUp);
}

void TfrmMain::StartUp() {
    // Guards against the paint path and the fallback path both reaching it.
    if (startedUp_) return;
    startedUp_ = true;
    repaint();
    int splashPeriod = 2000;
    // With autostart the diagnosis starts at once and the splash stays 500 ms; otherwise it stays
    // 2000 ms.
    if (AutoStartAktiv()) {
        session_->StartDiagnosis();
        splashPeriod = 500;
    }
    tim_MaxSplash->setInterval(splashPeriod);
    tim_MaxSplash->start();
    // Lets the session take its first idle step right after start-up.
    requestIdle();
}

void TfrmMain::MainIdle() { session_->MainIdle(); }

void TfrmMain::MainTimerTimer() {
    session_->PollTick();
    // Every poll tick is followed by one idle moment.
    requestIdle();
}

// --- running commands ----------------------------------------------------------------------------

QAction* TfrmMain::commandAction(MenuCommand command) const {
    const auto it = menuActions_.find(command);
    return it == menuActions_.end() ? nullptr : it->second;
}

QAction* TfrmMain::toolAction(MenuCommand command) const {
    const auto it = toolActions_.find(command);
    return it == toolActions_.end() ? nullptr : it->second;
}

bool TfrmMain::startCommand(MenuCommand command) {
    QAction* action = commandAction(command);
    // Unknown and disabled commands answer false and run nothing, the same rule that applies to a
    // click.
    if (!action || !action->isEnabled()) return false;
    runCommand(command);
    return true;
}

// Numbers map to commands through findMenuCommand; enabling is read from the menu action only, so
// a command without a menu item counts as disabled.
bool TfrmMain::commandKnown(int32_t number) const { return findMenuCommand(number) != nullptr; }

bool TfrmMain::commandEnabled(int32_t number) const {
    const MenuCommandSpec* row = findMenuCommand(number);
    const QAction* action = row ? commandAction(row->command) : nullptr;
    return action && action->isEnabled();
}

bool TfrmMain::startCommandNumber(int32_t number) {
    const MenuCommandSpec* row = findMenuCommand(number);
    return row && startCommand(row->command);
}

void TfrmMain::runCommand(MenuCommand command) {
    const auto binding = std::find_if(bindings().begin(), bindings().end(),
                                      [command](const CommandBinding& b) { return b.command == command; });
    // Also covers a command whose handler is null, which buildCommands still gives a menu action.
    if (binding == bindings().end() || !binding->handler) return;  // its window is not built yet
    const auto handler = binding->handler;
    switch (menuCommandSpec(command).frame) {
    case CommandFrame::Direct:
        (this->*handler)();
        break;
    case CommandFrame::PollPaused:
        withPollPaused([this, handler] { (this->*handler)(); });
        break;
    // The parameter editor frame stops the poll but does not restart it here; AfterParameterEditor
    // takes over from that point.
    case CommandFrame::ParameterEditor:
        MainTimer->stop();
        // Cleared before each run so a flag from an earlier editor run cannot reach
        // AfterParameterEditor; mnuParameterClick sets it.
        parametersWritten_ = false;
        (this->*handler)();
        // Restarts the ECU and reads the configuration when parameters were written to it.
        session_->AfterParameterEditor(parametersWritten_);
        break;
    }
    // Every command, whatever its frame, ends with an idle moment.
    requestIdle();
}

void TfrmMain::mnuDiagnoseStartenClick() { session_->StartDiagnosis(); }

void TfrmMain::mnuDiagnoseUnterbrechenClick() { session_->InterruptDiagnosis(); }

void TfrmMain::mnuECUNeustartClick() { session_->RestartEcu(); }

void TfrmMain::mnuBeendenClick() { hub().RequestCloseApplication(); }

void TfrmMain::mnuEinstellungenClick() {
    TNEinstellungen dialog(this, settingsContext());
    dialog.exec();
}

void TfrmMain::withPollPaused(const std::function<void()>& window) {
    MainTimer->stop();
    // The window runs modally while the poll is stopped, so PollTick never runs inside it.
    window();
    // Also after a give-up: the next tick stops at once and the idle moment disconnects.
    setPollTimer(true);
}

void TfrmMain::mnuUnterstuetzteEcusClick() {
    TfrmSupportedEcuList1 list(this);
    list.Execute();
}

void TfrmMain::mnuSchalterstellungenClick() {
    TfrmSchalterstellungen window(this, ecu());
    window.Execute();
}

void TfrmMain::mnuMesswerteAnzeigenClick() {
    TNMesswerte window(this, ecu());
    window.exec();
}

void TfrmMain::mnuParameterClick() {
    TfrmParameter editor(this);
    editor.Execute(session_->parameterRecord(environment_.programFolder));
    // runCommand reads this after the handler returns to decide what AfterParameterEditor does.
    parametersWritten_ = editor.ParameterGeschrieben();
}

void TfrmMain::mnuSystemdatenSpeichernClick() {
    // The folder for the fault texts depends on whether the interface runs as the demo.
    const FaultTextFile faultTexts = programFaultTextFile(faultTextFolder(environment_.programFolder, ecu().demo()));
    const auto askVehicleData = [this] {
        TfrmFahrzeugdaten dialog(this);
        // The vehicle data count as given only when the dialog closes with IDOK.
        return dialog.exec() == IDOK;
    };
    SystemdatenSpeichern(
        {ecu(), session_->parameterRecord(environment_.programFolder), faultTexts, askVehicleData});
}

void TfrmMain::mnuBaudrateUndAdresseClick() {
    TfrmBaudrateUndAdresse window(this, ecu());
    window.Execute();
}

void TfrmMain::FehlerspeicherprotokolldruckenClick() {
    // A window only for reading and printing a saved protocol: no ECU, no fault-text messages.
    TKeltFsp fsp(this, ecu(), false, false, "", environment_.programFolder);
    fsp.ProtokollDrucken();
}

void TfrmMain::mnuFehlersucheClick() {
    // Unlike the print-only use above, this opens with the ECU and fault-text messages enabled and
    // with printing and saving made visible.
    TKeltFsp fsp(this, ecu(), true, true, ecu().EcuDiagnosticIdentification,
                 faultTextFolder(environment_.programFolder, ecu().demo()));
    fsp.DruckenSichtbar(true);
    fsp.SpeichernSichtbar(true);
    fsp.Ausfuehren();
}

void TfrmMain::mnuLampentestClick() {
    TfrmLampentest window(this, ecu());
    window.Execute();
}

void TfrmMain::mnuDrosselnClick() {
    TfrmDrosseltest window(this, ecu());
    window.Execute();
}

void TfrmMain::mnuALBVentilClick() {
    TfrmALBAnsteuerung window(this, ecu());
    window.Execute();
}

void TfrmMain::mnuAusgaengeAnsteuernClick() {
    TfrmAusgaengeAnsteuern window(this, ecu());
    window.Execute();
}

void TfrmMain::ShowCautionMessage() {
    // Shown before every window that can move the vehicle: raise and lower, distance and tilt
    // calibration, and the pressure sensor calibration.
    MsgBox(LoadStr(kCautionText), AppInfo.ProduktName, MB_ICONWARNING | MB_OK);
}

void TfrmMain::mnuHebenSenkenClick() {
    ShowCautionMessage();
    TfrmHebenSenken window(this, ecu());
    window.Execute(HebenSenkenMode::RaiseLower);
}

void TfrmMain::mnuKalibrierenWegsensorenClick() {
    // Only Allowed goes on to the caution message and the window; the other two outcomes return
    // first.
    switch (CheckCalibration(ecu()).outcome) {
    case CalibrationCheck::Outcome::ParameterFault:
        MsgBox(LoadStr(kParameterFaultText), DiagAttr.Anwendungstitel, MB_ICONWARNING | MB_OK);
        return;
    case CalibrationCheck::Outcome::ReadFailed:
        // The error has been shown; the idle step closes the given-up connection.
        return;
    case CalibrationCheck::Outcome::Allowed:
        break;
    }
    ShowCautionMessage();
    TfrmHebenSenken window(this, ecu());
    // The same window as raise and lower, opened in distance sensor calibration mode.
    window.Execute(HebenSenkenMode::DistanceSensors);
}

void TfrmMain::mnuKalibrierenTiltsensorenClick() {
    ShowCautionMessage();
    TfrmHebenSenken window(this, ecu());
    // The same window again, opened in tilt sensor calibration mode.
    window.Execute(HebenSenkenMode::TiltSensors);
}

void TfrmMain::mnuKalibrierdatenWegsensorClick() {
    TfrmWSKalibrierdaten window(this, ecu());
    window.Execute();
}

void TfrmMain::mnuKalibrierenDrucksensorenClick() {
    ShowCautionMessage();
    TfrmDSKalibrieren window(this, ecu());
    window.Execute();
}

void TfrmMain::mnuKalibrierdatenDrucksensorenClick() {
    TfrmDSKalibrierdaten window(this, ecu());
    window.Execute();
}
