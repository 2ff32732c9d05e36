/*
 * Builds the program's main window: a toolbar with an exit command, a thin rule over the client
 * area, an info panel floating in the bottom right corner, a three-panel status line, a help menu
 * and three timers. Start-up runs in initialize(). It makes this window the owner of the shared
 * port and ECU start-error dialogs, creates NData, and walks a list of start-up steps through
 * runStartupStep, with the hub's close request as the stop check. The Initialisieren step walks
 * its own list of init steps the same way. Settings are read from the file in DiagAttr.AppIni each
 * time they are used, and WaitNotice shows long interface waits in the status line.
 */
#include "Basisform.h"

#include "Artwork.h"
#include "Benutzerdaten.h"
#include "BubbleHelp.h"
#include "ErrorHandler.h"
#include "HourglassCursor.h"
#include "HtmlHelp.h"
#include "InterfaceWait.h"
#include "InfoForm.h"
#include "MessageBox.h"
#include "SettingsModel.h"
#include "PortDialog.h"
#include "ProgramModes.h"
#include "Splash.h"
#include "StringTable.h"
#include "SupportedEcuListWindow.h"
#include "TextCodec.h"

#include <QAction>
#include <QApplication>
#include <QCloseEvent>
#include <QFrame>
#include <QKeyEvent>
#include <QLabel>
#include <QMenu>
#include <QMenuBar>
#include <QPainter>
#include <QPointer>
#include <QScreen>
#include <QStatusBar>
#include <QStatusTipEvent>
#include <QStyle>
#include <QTimer>
#include <QToolBar>
#include <QVBoxLayout>

#include <filesystem>

namespace fs = std::filesystem;

// The splash window, or null when none is shown; set by ShowSplash and deleted by splashNowClose.
Tfrm_NSplash* frm_NSplash = nullptr;

namespace {

// The main window that owns the program's port dialog and ECU start error dialog, and the two
// dialogs once built.
TNBasisform* dialogOwner = nullptr;
// Both dialogs are built on first request by programPortDialog and programInitEcuDialog, with
// dialogOwner as parent, and freed by that window's destructor.
TfrmDIPort* portDialog = nullptr;
TNInitEcuEH* initEcuDialog = nullptr;

// Width of status panel 1 that StatuszeileAnpassen uses when no other design width is set.
constexpr int kPanel1DesignWidth = 150;
constexpr int kPanel2Width = 50;
// Fixed size of the info panel; txt_Info takes its bottom 28 pixels.
constexpr int kInfoPanelWidth = 181;
constexpr int kInfoPanelHeight = 69;

// The process command line in the local 8-bit encoding, used only when the environment passes no
// arguments.
std::vector<std::string> processArguments() {
    std::vector<std::string> arguments;
    for (const QString& argument : QCoreApplication::arguments())
        arguments.push_back(argument.toLocal8Bit().toStdString());
    return arguments;
}

// The maker's logo, painted: no picture file to ship.
QPixmap logoPicture() {
    // 120 by 20 pixels, the same size img_NORVA is given in buildLayout.
    QPixmap picture(120, 20);
    picture.fill(Qt::transparent);
    QPainter painter(&picture);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    painter.setBrush(QColor(0, 70, 140));
    painter.drawRect(0, 4, 12, 12);
    painter.setPen(QColor(0, 70, 140));
    drawPictureText(painter, QRectF(16, 0, 104, 20), Qt::AlignLeft | Qt::AlignVCenter, QStringLiteral("NORVA"), 16,
                    true);
    return picture;
}

}  // namespace

// Panel 2 of the status line: painted by the main window (the program's connection picture).
class TNBasisform::StatusDrawPanel : public QLabel {
public:
    // owner_ is not owned; the panel only calls back into it for painting.
    StatusDrawPanel(TNBasisform* owner, QWidget* parent) : QLabel(parent), owner_(owner) {}

protected:
    // The label paints its sunken frame first, then the owner draws inside the frame; the base
    // NStatusDrawPanel draws nothing.
    void paintEvent(QPaintEvent* event) override {
        QLabel::paintEvent(event);
        QPainter painter(this);
        owner_->NStatusDrawPanel(painter, contentsRect());
    }

private:
    TNBasisform* owner_;
};

// --- construction -----------------------------------------------------------------------------

// A long wait on the interface blocks the window: the hourglass and what the program waits for
// show until it ends, painted before the wait goes on. A function window lies over the main window
// and covers its status line: the window on top says it too, in a line over its bottom edge.
class TNBasisform::WaitNotice final : public LongWaitListener {
public:
    // The newest main window hears of the waits (the program has one).
    explicit WaitNotice(TNBasisform& window) : window_(window) { setLongWaitListener(this); }
    // Only the outermost wait pushes the hourglass, so one pop balances an open wait however deep
    // it is nested. The listener is cleared only if no newer window has taken it over.
    ~WaitNotice() override {
        delete line_;
        if (depth_ != 0) HourglassCursor::application().pop();
        if (longWaitListener() == this) setLongWaitListener(nullptr);
    }
    WaitNotice(const WaitNotice&) = delete;
    WaitNotice& operator=(const WaitNotice&) = delete;

    // Nested waits count up, and only the first one (depth 0 to 1) saves, pushes and shows. For
    // begin, begin, end, end there is one push at the first call and one pop at the last.
    void longWaitBegins(WaitKind kind) override {
        if (depth_++ != 0) return;
        // Saved so longWaitEnds can put back the message the wait replaced.
        before_ = window_.statusMessage_;
        // Paints what is pending and what closed windows uncovered, under an hourglass shown
        // already as well.
        HourglassCursor::application().push();
        // The interface restarts while it is being initialised.
        const QString text =
            fromAnsi(LoadStr(kind == WaitKind::InterfaceRestart ? kIdInterfaceInitialising : kIdWaitingForInterface));
        window_.showStatusMessage(text);
        showInTopWindow(text);
    }
    void longWaitEnds() override {
        // An end with no open wait is ignored, so depth_ never goes below zero.
        if (depth_ == 0 || --depth_ != 0) return;
        // line_ is a QPointer: if the top window was closed and took the label with it, this
        // deletes null.
        delete line_;
        HourglassCursor::application().pop();
        window_.showStatusMessage(before_);
    }

private:
    static constexpr int kIdInterfaceInitialising = 11006;
    static constexpr int kIdWaitingForInterface = 11991;

    // Looks for an open modal dialog first, then the active window. The main window itself is
    // skipped because its own status line already shows the text.
    void showInTopWindow(const QString& text) {
        QWidget* top = QApplication::activeModalWidget();
        if (!top) top = QApplication::activeWindow();
        if (!top || top == &window_ || !top->isVisible()) return;
        auto* line = new QLabel(text, top);
        line->setObjectName(QStringLiteral("waitNotice"));
        line->setTextFormat(Qt::PlainText);
        line->setFrameStyle(QFrame::Box | QFrame::Plain);
        line->setMargin(3);
        line->setAutoFillBackground(true);
        line->setBackgroundRole(QPalette::ToolTipBase);
        line->setForegroundRole(QPalette::ToolTipText);
        // The label spans the full width at the bottom edge: in a window 400 pixels high with a
        // 22-pixel line it starts at y = 378.
        const int height = line->sizeHint().height();
        line->setGeometry(0, top->height() - height, top->width(), height);
        line->raise();
        line->show();
        // repaint() paints at once rather than on the next event loop pass, which the wait is
        // about to block.
        line->repaint();
        // Only the outermost wait calls this, so at most one notice line exists at a time.
        line_ = line;
    }

    TNBasisform& window_;
    // Number of waits begun and not yet ended.
    int depth_ = 0;
    QString before_;
    QPointer<QLabel> line_;
};

// Each environment member may be null; then the system-wide instance is used. The order below
// matters: WaitNotice writes into the status panels that buildLayout creates, and FormCreate fills
// txt_Info.
TNBasisform::TNBasisform(QWidget* owner, bool sicherheitsabfrage, BasisformEnvironment environment)
    : QMainWindow(owner),
      sicherheitsabfrage_(sicherheitsabfrage),
      arguments_(environment.arguments ? *environment.arguments : processArguments()),
      application_(environment.application ? environment.application : &SystemApplicationEnvironment::instance()),
      drives_(environment.drives ? environment.drives : &SystemDriveInfo::instance()),
      hub_(environment.hub ? environment.hub : &applicationHub()),
      clock_(environment.clock ? environment.clock : &SteadyClock::instance()),
      portDialog_(environment.portDialog) {
    buildLayout();
    waitNotice_ = std::make_unique<WaitNotice>(*this);
    FormCreate();
    // Checked after FormCreate, because FormCreate may switch automation mode on from the command
    // line.
    if (AutomatisierungsModus) {
        // Embedded in the client: the window lies off screen and the client decides the end.
        move(x(), -1000);
        cmd_Exit->setVisible(false);
    }
}

void TNBasisform::buildLayout() {
    setObjectName(QStringLiteral("NBasisform"));
    resize(792, 546);
    // Centred on the screen from the start: the dialogs of the start-up centre on this window
    // before it is shown.
    if (QScreen* screen = QGuiApplication::primaryScreen()) {
        QRect frame(QPoint(), size());
        frame.moveCenter(screen->availableGeometry().center());
        move(frame.topLeft());
    }

    ToolBar = addToolBar(QStringLiteral("ToolBar"));
    ToolBar->setObjectName(QStringLiteral("ToolBar"));
    // The toolbar stays docked at the top.
    ToolBar->setMovable(false);
    ToolBar->setIconSize(QSize(32, 32));
    ToolBar->addSeparator();
    // Our own glyph: the style's standard icon would search the icon themes at every start.
    cmd_Exit = ToolBar->addAction(previewToolIcon(PreviewTool::Exit), QStringLiteral("Exit"));
    cmd_Exit->setObjectName(QStringLiteral("cmd_Exit"));
    cmd_Exit->setToolTip(QStringLiteral("Exit program"));
    cmd_Exit->setStatusTip(QStringLiteral("Exit program"));
    // Exit only asks the hub to close the application; the window does not close itself here.
    connect(cmd_Exit, &QAction::triggered, this, &TNBasisform::cmd_ExitClick);

    auto* central = new QWidget(this);
    central->setObjectName(QStringLiteral("centralWidget"));
    Panel1 = new QFrame(central);
    Panel1->setObjectName(QStringLiteral("Panel1"));
    Panel1->setFrameShape(QFrame::HLine);
    Panel1->setFrameShadow(QFrame::Sunken);
    // A 2-pixel sunken rule between the toolbar and the client area.
    Panel1->setFixedHeight(2);
    clientArea_ = new QWidget(central);
    clientArea_->setObjectName(QStringLiteral("clientArea"));
    auto* layout = new QVBoxLayout(central);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(Panel1);
    // Stretch 1 gives the client area all the height left over.
    layout->addWidget(clientArea_, 1);
    setCentralWidget(central);

    // The info panel floats over the bottom right corner, kept there on every resize.
    InfoPanel = new QWidget(central);
    InfoPanel->setObjectName(QStringLiteral("InfoPanel"));
    InfoPanel->setFixedSize(kInfoPanelWidth, kInfoPanelHeight);
    img_NORVA = new QLabel(InfoPanel);
    img_NORVA->setObjectName(QStringLiteral("img_NORVA"));
    img_NORVA->setPixmap(logoPicture());
    // x = 30 centres the 120-pixel logo in the 181-pixel panel: (181 - 120) / 2 = 30.5.
    img_NORVA->setGeometry(30, 7, 120, 20);
    // Two lines of greyed text, centred, from one pixel below the top: they fit the 28 pixels
    // without being clipped. A label: nothing here is edited or scrolled.
    txt_Info = new QLabel(InfoPanel);
    txt_Info->setObjectName(QStringLiteral("txt_Info"));
    // y = 69 - 28 = 41, so the text fills the bottom 28 pixels of the panel.
    txt_Info->setGeometry(0, kInfoPanelHeight - 28, kInfoPanelWidth, 28);
    txt_Info->setTextFormat(Qt::PlainText);
    txt_Info->setAlignment(Qt::AlignHCenter | Qt::AlignTop);
    txt_Info->setContentsMargins(0, 1, 0, 0);
    // Disabled so the style draws the text greyed.
    txt_Info->setEnabled(false);

    NStatus = new QStatusBar(this);
    NStatus->setObjectName(QStringLiteral("NStatus"));
    NStatus->setSizeGripEnabled(false);
    // 19 pixels of panel plus 4 for the frame and gaps: 23 in all.
    NStatus->setFixedHeight(19 + 4);
    for (int i = 0; i < 2; ++i) {
        statusPanels_[i] = new QLabel(NStatus);
        statusPanels_[i]->setObjectName(QStringLiteral("NStatusPanel%1").arg(i));
        statusPanels_[i]->setFrameStyle(QFrame::Panel | QFrame::Sunken);
        statusPanels_[i]->setTextFormat(Qt::PlainText);
    }
    statusPanel2_ = new StatusDrawPanel(this, NStatus);
    statusPanel2_->setObjectName(QStringLiteral("NStatusPanel2"));
    statusPanel2_->setFrameStyle(QFrame::Panel | QFrame::Sunken);
    statusPanels_[0]->setMinimumWidth(0);
    // Panel 0 stretches over the free width, while panels 1 and 2 sit at the right as permanent
    // widgets.
    NStatus->addWidget(statusPanels_[0], 1);
    NStatus->addPermanentWidget(statusPanels_[1]);
    NStatus->addPermanentWidget(statusPanel2_);
    setStatusBar(NStatus);
    // Sets the fixed widths of panels 1 and 2 once now; resizeEvent sets them again on every
    // resize.
    StatuszeileAnpassen();

    Hilfe = menuBar()->addMenu(QStringLiteral("&Help"));
    Hilfe->setObjectName(QStringLiteral("Hilfe"));
    mnuUnterstuetzteEcus = Hilfe->addAction(QStringLiteral("&Supported ECUs..."));
    mnuUnterstuetzteEcus->setObjectName(QStringLiteral("mnuUnterstuetzteEcus"));
    mnuUnterstuetzteEcus->setStatusTip(QStringLiteral("Display of all ECUs supported by this software"));
    mnuVersionshitsory = Hilfe->addAction(QStringLiteral("&Version history"));
    mnuVersionshitsory->setObjectName(QStringLiteral("mnuVersionshitsory"));
    men_Info = Hilfe->addAction(QStringLiteral("&Info about..."));
    men_Info->setObjectName(QStringLiteral("men_Info"));
    men_Info->setStatusTip(QStringLiteral("Information about this Diagnostic Software"));
    connect(mnuUnterstuetzteEcus, &QAction::triggered, this, [this] { mnuUnterstuetzteEcusClick(); });
    connect(mnuVersionshitsory, &QAction::triggered, this, [this] { mnuVersionshitsoryClick(); });
    connect(men_Info, &QAction::triggered, this, [this] { men_InfoClick(); });

    tim_MaxSplash = new QTimer(this);
    tim_MaxSplash->setObjectName(QStringLiteral("tim_MaxSplash"));
    // Repeats every 10 seconds until SplashSchliessen stops it.
    tim_MaxSplash->setInterval(10000);
    connect(tim_MaxSplash, &QTimer::timeout, this, [this] { tim_MaxSplashTimer(); });
    tim_SplashWarten = new QTimer(this);
    tim_SplashWarten->setObjectName(QStringLiteral("tim_SplashWarten"));
    // Single shot; SplashSchliessen starts it with the time the splash still has to stay.
    tim_SplashWarten->setSingleShot(true);
    connect(tim_SplashWarten, &QTimer::timeout, this, [this] { splashNowClose(); });
    TimerAnzeigenAktualisieren = new QTimer(this);
    TimerAnzeigenAktualisieren->setObjectName(QStringLiteral("TimerAnzeigenAktualisieren"));
    // Refreshes the port text in the status line twice a second from the start; closeEvent stops
    // it.
    TimerAnzeigenAktualisieren->setInterval(500);
    connect(TimerAnzeigenAktualisieren, &QTimer::timeout, this, &TNBasisform::TimerAnzeigenAktualisierenTimer);
    TimerAnzeigenAktualisieren->start();
}

void TNBasisform::FormCreate() {
    // Only switches automation mode on; it is never switched off here.
    if (parseCommandLine(arguments_).automation) AutomatisierungsModus = 1;
    const fs::path programFile = application_->programFile();
    AppInfo.SetAppFileName(programFile.string());
    takeVersionTexts(application_->versionTexts(), AppInfo);

    QStringList lines;
    lines << fromAnsi(AppInfo.Copyright.empty() ? AppInfo.Firmenname : AppInfo.Copyright)
          << QStringLiteral("Diagnostic Software");
    txt_Info->setText(lines.join(QLatin1Char('\n')));
}

TNBasisform::~TNBasisform() {
    // Reset first: the notice still pops the hourglass and deletes its line, and it holds a
    // reference to this window.
    waitNotice_.reset();
    // The filter exists only if initialize() got to the end.
    if (helpKeyInstalled_ && qApp) qApp->removeEventFilter(this);
    if (ownsNData_ && pNData) {
        // Not known when the start-up ended early: then there is no file to write into.
        const ProfileWriteResult written = saveTesterName(pNData->IniDatei, TesterName);
        if (!written.ok()) qWarning("The tester name could not be saved: %s", written.message.c_str());
    }
    // The splash is a child of this window and is deleted with it, so the global must not keep
    // pointing at it.
    if (frm_NSplash && frm_NSplash->parent() == this) frm_NSplash = nullptr;
    // Only the owning window frees the shared dialogs. The pointers are cleared so the two factory
    // functions build new ones instead of returning freed ones.
    if (dialogOwner == this) {
        delete portDialog;
        portDialog = nullptr;
        delete initEcuDialog;
        initEcuDialog = nullptr;
        dialogOwner = nullptr;
    }
    if (ownsNData_) {
        delete pNData;
        pNData = nullptr;
    }
}

// Returns null until some window has become dialogOwner in initialize().
TfrmDIPort* programPortDialog() {
    if (!portDialog && dialogOwner) portDialog = new TfrmDIPort(dialogOwner);
    return portDialog;
}

// Built on first use like the port dialog, with the same owner, and null before any window has
// initialized.
TNInitEcuEH* programInitEcuDialog() {
    if (!initEcuDialog && dialogOwner) initEcuDialog = new TNInitEcuEH(dialogOwner);
    return initEcuDialog;
}

// --- start-up ---------------------------------------------------------------------------------

bool TNBasisform::initialize() {
    // A second call does not run the start-up again; it only reports whether a close is pending.
    if (initialized_) return !hub_->closeRequested();
    initialized_ = true;

    // The first window to initialize keeps ownership of the shared dialogs; later windows do not
    // take it over.
    if (!dialogOwner) dialogOwner = this;
    delete pNData;
    // Replaces any NData held before; ownsNData_ makes the destructor save the tester name and
    // free it.
    pNData = new NData(*application_, DiagAttr);
    ownsNData_ = true;

    const auto outcome = runSteps<StartupStep>(
        startupSteps(sicherheitsabfrage_, AutomatisierungsModus != 0),
        [this](StartupStep step) { runStartupStep(step); },
        [this] { return hub_->closeRequested(); });
    // Returns before the F1 filter is installed, so the destructor has no filter to remove.
    if (outcome.closed) return false;

    // F1 anywhere in the application opens the help.
    qApp->installEventFilter(this);
    helpKeyInstalled_ = true;
    return true;
}

void TNBasisform::runStartupStep(StartupStep step) {
    switch (step) {
    case StartupStep::WechsellaufwerkPruefen: WechsellaufwerkPruefen(); break;
    case StartupStep::InitialisierungVorbereiten: InitialisierungVorbereiten(); break;
    case StartupStep::Initialisieren: Initialisieren(); break;
    case StartupStep::SicherheitsabfrageAnzeigen: SicherheitsabfrageAnzeigen(); break;
    case StartupStep::SchnittstelleWaehlen: SchnittstelleWaehlen(); break;
    case StartupStep::DatenverzeichnisseLesen: DatenverzeichnisseLesen(); break;
    case StartupStep::ShowSplash: ShowSplash(); break;
    // The start time comes from the injected clock, so SplashSchliessen can measure how long the
    // splash has been shown.
    case StartupStep::StartSplashTimer:
        tim_MaxSplash->start();
        splashStartMs_ = clock_->nowMs();
        break;
    }
}

void TNBasisform::Initialisieren() {
    runSteps<InitStep>(
        initialisierenSteps(),
        [this](InitStep step) { runInitStep(step); },
        [this] { return hub_->closeRequested(); });
}

void TNBasisform::runInitStep(InitStep step) {
    const fs::path programFile = application_->programFile();
    switch (step) {
    case InitStep::ReadDemoMode:
        // Demo mode is only switched on here, never off.
        if (parseCommandLine(arguments_).demo) DemoModus = 1;
        break;
    case InitStep::SetTitleAndLanguage:
        DiagAttr.Anwendungstitel = AppInfo.ProduktName;
        DiagAttr.Sprachkennung = languageTagOf(AppInfo.SprachID);
        break;
    case InitStep::CheckLanguage:
        // A missing language tag warns and then requests the close; the close check given to
        // runSteps reads that request.
        if (languageTagMissing(DiagAttr.Sprachkennung)) {
            MsgBox(BasisformDeveloperNotes::LanguageMissing, BasisformDeveloperNotes::LanguageMissingCaption,
                   MB_OK | MB_ICONWARNING);
            hub_->RequestCloseApplication();
        }
        break;
    case InitStep::IniDateiFestlegen: IniDateiFestlegen(); break;
    case InitStep::SetHelpFiles: {
        const ProgramHelpFiles help = helpFilesOf(programFile);
        DiagAttr.HilfeDatei = help.main;
        DiagAttr.FspHilfeDatei = help.faultMemory;
        break;
    }
    case InitStep::ProgrammkennungEinlesen: ProgrammkennungEinlesen(); break;
    case InitStep::FormVersionNumber:
        DiagAttr.Versionsnummer = NData::versionNumberOf(AppInfo.ProduktVersion);
        break;
    case InitStep::FormIdentification:
        DiagAttr.Programmkennung = NData::identificationText(DiagAttr.SystemKennung, DiagAttr.SystemUnterKennung,
                                                             DiagAttr.InterneKennung, pNData->Kennungsversion);
        break;
    // Read from the file that DiagAttr.AppIni names, which IniDateiFestlegen sets.
    case InitStep::ReadTester: TesterName = readSetting(appIni(), AppIniKeys::Tester); break;
    case InitStep::InitialiseNData: pNData->Initialisieren(); break;
    case InitStep::CheckPartNumber:
        // A missing part number only warns; the start-up goes on.
        if (partNumberMissing(AppInfo.NORVA_No))
            MsgBox(BasisformDeveloperNotes::PartNumberMissing, LoadStr(11027), MB_OK | MB_ICONWARNING);
        break;
    case InitStep::SetCaption:
        setWindowTitle(fromAnsi(basisformCaption(AppInfo, DiagAttr.Sprachkennung, DemoModus != 0)));
        break;
    case InitStep::ReadBubbleHelp:
        setApplicationToolTipsEnabled(readSetting(appIni(), AppIniKeys::BubbleHelp));
        break;
    case InitStep::ReadFullScreen:
        if (VollbildAktiv()) setWindowState(windowState() | Qt::WindowMaximized);
        break;
    case InitStep::ResetDiagnosticLine: Diagnoseleitung = 0; break;
    case InitStep::ECUListeFuellen: ECUListeFuellen(); break;
    case InitStep::ReinitialiseNData: pNData->Initialisieren(); break;
    }
}

void TNBasisform::WechsellaufwerkPruefen() {
    // 1 when the drive holding the program file is removable; DatenverzeichnisseLesen passes it on
    // when the data folders are chosen.
    WechsellaufwerkAktiv = drives_->isRemovable(application_->programFile()) ? 1 : 0;
}

void TNBasisform::InitialisierungVorbereiten() {}

void TNBasisform::IniDateiFestlegen() {
    pNData->IniDateiname();
    DiagAttr.AppIni = pNData->IniDatei;
}

// The base step only shows the developer note text.
void TNBasisform::ProgrammkennungEinlesen() { MsgBoxText(BasisformDeveloperNotes::OverrideProgrammkennung); }

void TNBasisform::ECUListeFuellen() { MsgBoxText(BasisformDeveloperNotes::OverrideECUListeFuellen); }

void TNBasisform::SicherheitsabfrageAnzeigen() {
    const int answer = MsgBox(LoadStr(11030), LoadStr(11031), MB_YESNO | MB_ICONWARNING);
    // Only a clear Yes goes on: a box closed any other way is not a confirmation.
    if (answer != IDYES) hub_->RequestCloseApplication();
}

void TNBasisform::SchnittstelleWaehlen() {
    std::string port;
    // The demo opens no interface: nothing to choose; Options > Settings still offers the dialog.
    if (DemoModus) {
        DiagAttr.Schnittstellenname = readSetting(appIni(), AppIniKeys::InterfacePort);
        return;
    }
    // A port dialog passed in the environment takes precedence over the shared program dialog.
    const int chosen = choosePort(portDialog_ ? portDialog_ : programPortDialog(), DiagAttr, false, port);
    // Closing during the choice leaves the stored port name as it was.
    if (hub_->closeRequested()) return;
    // With no port chosen, an empty name is stored after the warning.
    if (chosen == 0) {
        port.clear();
        MsgBox(LoadStr(11029), DiagAttr.Anwendungstitel, MB_OK | MB_ICONWARNING);
    }
    DiagAttr.Schnittstellenname = port;
}

void TNBasisform::DatenverzeichnisseLesen() {
    ProfileFile ini = appIni();
    // Without NData the default folders are built for an empty program name.
    const DataFolderContext context{application_->programFile(),
                                    defaultDataFolders(*application_, pNData ? pNData->Programmname : ""),
                                    WechsellaufwerkAktiv != 0, drives_};
    const DataFoldersResult folders = ::DatenverzeichnisseLesen(ini, context);
    DiagAttr.ReadDataPfad = folders.readDataPfad;
    DiagAttr.WriteDataPfad = folders.writeDataPfad;
    if (pNData) {
        pNData->ReadDataPfad = folders.readDataPfad;
        pNData->WriteDataPfad = folders.writeDataPfad;
    }
}

bool TNBasisform::BenutzerdatenEingeben(std::string& firma, std::string& name,
                                        const BenutzerdatenTexte& texte) {
    // The dialog lives on the stack for this call only, and it is given the hub.
    TNBenutzerdaten dialog(this, hub_);
    return dialog.Execute(firma, name, texte);
}

// --- splash -----------------------------------------------------------------------------------

void TNBasisform::ShowSplash() {
    frm_NSplash = new Tfrm_NSplash(this, fromAnsi(AppInfo.ProduktName));
    frm_NSplash->show();
}

// Keeps the splash up for at least minimumMs. Shown 1200 ms with a 3000 ms minimum leaves rest =
// 1800. A wait timer already running with 2500 ms left is restarted at 1800, but one with 1000 ms
// left keeps running. A minimum of zero or less closes at once.
void TNBasisform::SplashSchliessen(int minimumMs) {
    // Stopped first so the 10-second timer cannot call in again while a wait is pending.
    tim_MaxSplash->stop();
    if (!frm_NSplash) return;
    const uint64_t shown = clock_->nowMs() - splashStartMs_;
    if (minimumMs > 0 && shown < static_cast<uint64_t>(minimumMs)) {
        // Wait for the rest with a timer: the window keeps painting and answering meanwhile.
        const int rest = static_cast<int>(static_cast<uint64_t>(minimumMs) - shown);
        if (!tim_SplashWarten->isActive() || tim_SplashWarten->remainingTime() > rest) tim_SplashWarten->start(rest);
        return;
    }
    splashNowClose();
}

// Stops both timers so neither fires for a splash already gone, and enables the main window again.
void TNBasisform::splashNowClose() {
    tim_SplashWarten->stop();
    if (frm_NSplash) {
        frm_NSplash->close();
        delete frm_NSplash;
        frm_NSplash = nullptr;
    }
    tim_MaxSplash->stop();
    setEnabled(true);
}

// After the 10-second timeout the splash has been shown well over 3000 ms, so this closes it at
// once.
void TNBasisform::tim_MaxSplashTimer() { SplashSchliessen(3000); }

// --- settings read at the point of use --------------------------------------------------------

ProfileFile TNBasisform::appIni() const { return ProfileFile(DiagAttr.AppIni); }

bool TNBasisform::AutoStartAktiv() const { return autoStartEnabled(appIni(), AutomatisierungsModus != 0); }

bool TNBasisform::VollbildAktiv() const { return fullScreenEnabled(appIni()); }

uint8_t TNBasisform::DiagnoseleitungLesen(uint8_t defaultLine) {
    return ::DiagnoseleitungLesen(appIni(), Diagnoseleitung, defaultLine);
}

SettingsContext TNBasisform::settingsContext() const { return programSettingsContext(*application_, *drives_); }

// --- status line ------------------------------------------------------------------------------

QLabel* TNBasisform::statusPanel(int index) const {
    // Index 2 is the drawn panel, 0 and 1 are the plain labels, and any other index gives null.
    if (index == 2) return statusPanel2_;
    if (index < 0 || index > 2) return nullptr;
    return statusPanels_[index];
}

void TNBasisform::showStatusMessage(const QString& text) {
    // Kept so status tips yield to it, and so WaitNotice can save and restore it.
    statusMessage_ = text;
    statusPanels_[0]->setText(text);
    // Painted at once, because callers may block the event loop right after.
    statusPanels_[0]->repaint();
}

void TNBasisform::StatuszeileAnpassen() {
    // A negative design width means none was set; it falls back to 150.
    if (designWidthPanel1_ < 0) designWidthPanel1_ = kPanel1DesignWidth;
    const StatusPanelWidths widths = statusPanelWidths(width(), designWidthPanel1_, kPanel2Width, logicalDpiX());
    statusPanels_[1]->setFixedWidth(widths.panel1);
    statusPanel2_->setFixedWidth(widths.panel2);
    // Panel 0 stretches over what is left.
}

void TNBasisform::StatuszeileAktualisieren() {
    // Demo mode opens no port: a stored port name would tell the technician a wrong story.
    static constexpr int kIdDemoPort = 11962;
    // In demo mode the string-table text replaces the stored port name.
    const std::string port = DemoModus ? LoadStr(kIdDemoPort) : DiagAttr.Schnittstellenname;
    statusPanels_[1]->setText(fromAnsi(statusPortText(port, Diagnoseleitung)));
}

void TNBasisform::TimerAnzeigenAktualisierenTimer() { StatuszeileAktualisieren(); }

void TNBasisform::NStatusDrawPanel(QPainter&, const QRect&) {}

// --- events -----------------------------------------------------------------------------------

void TNBasisform::closeEvent(QCloseEvent* event) {
    // Stopped so the status line is no longer refreshed while the window closes.
    TimerAnzeigenAktualisieren->stop();
    QMainWindow::closeEvent(event);
}

void TNBasisform::resizeEvent(QResizeEvent* event) {
    QMainWindow::resizeEvent(event);
    // Keeps the info panel in the bottom right corner: a central widget of 792 by 480 puts it at
    // (611, 411).
    if (QWidget* central = centralWidget())
        InfoPanel->move(central->width() - InfoPanel->width(), central->height() - InfoPanel->height());
    StatuszeileAnpassen();
}

bool TNBasisform::event(QEvent* event) {
    // Status tips are always consumed; while the program's message is empty, a tip, even an empty
    // one, replaces the panel text.
    if (event->type() == QEvent::StatusTip) {
        // A message of the program outranks the hint of whatever the mouse passes.
        if (statusMessage_.isEmpty()) statusPanels_[0]->setText(static_cast<QStatusTipEvent*>(event)->tip());
        return true;
    }
    return QMainWindow::event(event);
}

bool TNBasisform::eventFilter(QObject* watched, QEvent* event) {
    // F1 on any widget opens the help and is consumed, so no other handler sees it.
    if (event->type() == QEvent::KeyPress && static_cast<QKeyEvent*>(event)->key() == Qt::Key_F1 &&
        watched->isWidgetType()) {
        HilfeAnzeigen();
        return true;
    }
    return QMainWindow::eventFilter(watched, event);
}

void TNBasisform::HilfeAnzeigen() { showHelpForUser(DiagAttr.HilfeDatei); }

// --- commands ---------------------------------------------------------------------------------

void TNBasisform::cmd_ExitClick() { hub_->RequestCloseApplication(); }

void TNBasisform::men_InfoClick() {
    TNInfoForm form(this, application_->programFile().string());
    form.exec();
}

void TNBasisform::mnuUnterstuetzteEcusClick() {
    // The list window is held in the member only while Execute runs, then freed.
    frmSupportedEcuList = new TfrmSupportedEcuList(this);
    frmSupportedEcuList->Execute();
    delete frmSupportedEcuList;
    frmSupportedEcuList = nullptr;
}

void TNBasisform::mnuVersionshitsoryClick() {
    showHelpForUser(helpFilesOf(application_->programFile()).history);
}
