/*
 * Implements a resizable dialog that lists the entries of a diagnostic memory, shows details for
 * the selected entry, and can print, save and read back protocol files. Construction only builds
 * widgets. The first public call or the first show runs Initialisieren, which finds the fault text
 * file and clears the tables. Each refresh reads the memory (FehlerspeicherLesen, which simply
 * reports success here) and sorts Fehlertabelle into Anzeigetabelle. It then refills the list,
 * whose rows a delegate paints from that table. A selection updates the detail labels, and a timer
 * can repeat the refresh until the window closes.
 */
#include "Fehlerspeicher.h"

#include "Artwork.h"
#include "FaultProtocol.h"
#include "FspPrint.h"
#include "HourglassCursor.h"
#include "HtmlHelp.h"
#include "MessageBox.h"
#include "NData.h"
#include "ProgramContext.h"
#include "ProgramModes.h"
#include "ScrollingText.h"
#include "SelectFile.h"
#include "StringTable.h"
#include "TextCodec.h"

#include <QCheckBox>
#include <QComboBox>
#include <QEvent>
#include <QFrame>
#include <QGridLayout>
#include <QScrollArea>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPainter>
#include <QPolygonF>
#include <QPushButton>
#include <QRegularExpressionValidator>
#include <QShowEvent>
#include <QStyledItemDelegate>
#include <QTimer>
#include <QVBoxLayout>

namespace {

// String-table ids passed to LoadStr or messageWithSystemText.
constexpr int kIdNoIniFile = 11119;
constexpr int kIdFileMissing = 11107;
constexpr int kIdSubstituteUsed = 11108;
constexpr int kIdCurrentMessages = 11110;
constexpr int kIdNoMessage = 11112;
constexpr int kIdClearQuestion = 11990;
constexpr int kIdOverwrite = 11032;
constexpr int kIdProtocolFilter = 11114;
constexpr int kIdProtocolUnreadable = 11116;
constexpr int kIdTesterPrompt = 11117;
constexpr int kIdTesterCaption = 11118;
constexpr int kIdProtocolNotSaved = 11965;
constexpr int kIdProtocolNotRead = 11966;
// The tester name is cut to this many characters before it is stored.
constexpr std::size_t kTesterNameLength = 31;

// The protocol files' suffix and the save dialog's filter.
constexpr const char* kProtocolSuffix = "FSP";
constexpr const char* kProtocolSaveFilter = "Diagnostic memory data|*.FSP";

// Where the row's parts stand (list item coordinates).
constexpr int kIconLeft = 4;
constexpr int kIconTop = 2;
// Text starts right of the icon with a 4-pixel gap on each side of it.
constexpr int kTextLeft = kIconLeft + TNFehlerspeicher::kIconSize + 4;
constexpr int kLine1Top = 1;
// The second line starts 21 pixels below the first, and each line box is 20 pixels high, so the
// two lines do not overlap.
constexpr int kLine2Top = 22;
constexpr int kLineHeight = 20;

// Stored message: a grey clock face, the message lies in the past.
// Current message: a red warning triangle.
QPixmap paintListIcon(bool current) {
    // The drawing coordinates below are fixed pixel positions within this square.
    const int s = TNFehlerspeicher::kIconSize;
    QPixmap picture(s, s);
    picture.fill(Qt::transparent);
    QPainter p(&picture);
    p.setRenderHint(QPainter::Antialiasing);
    if (current) {
        const QPolygonF triangle{{QPointF(20, 3), QPointF(37, 35), QPointF(3, 35)}};
        p.setPen(QPen(QColor(120, 0, 0), 2, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
        p.setBrush(QColor(220, 30, 30));
        p.drawPolygon(triangle);
        p.setPen(Qt::NoPen);
        p.setBrush(Qt::white);
        p.drawRoundedRect(QRectF(18, 12, 4, 13), 1.5, 1.5);
        p.drawEllipse(QPointF(20, 29.5), 2.2, 2.2);
    } else {
        p.setPen(QPen(QColor(70, 70, 90), 2));
        p.setBrush(QColor(200, 205, 215));
        p.drawEllipse(QPointF(20, 20), 16, 16);
        p.setPen(QPen(QColor(40, 40, 60), 2.5, Qt::SolidLine, Qt::RoundCap));
        p.drawLine(QPointF(20, 20), QPointF(20, 9));
        p.drawLine(QPointF(20, 20), QPointF(28, 24));
    }
    return picture;
}

// The list's owner drawing, handed to the window.
class FaultRowDelegate final : public QStyledItemDelegate {
public:
    // The window is the delegate's Qt parent, so the delegate is deleted along with it.
    explicit FaultRowDelegate(TNFehlerspeicher* window) : QStyledItemDelegate(window), window_(window) {}

    void paint(QPainter* painter, const QStyleOptionViewItem& option,
               const QModelIndex& index) const override {
        // The painter is saved and restored because the drawing code changes its pen and font and
        // fills the row.
        painter->save();
        window_->lbFehlerpfadDrawItem(*painter, index.row(), option.rect,
                                      option.state & QStyle::State_Selected);
        painter->restore();
    }
    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex&) const override {
        // Every row has the same fixed height, which suits the list's uniform item sizes.
        return {option.rect.width(), TNFehlerspeicher::kRowHeight};
    }

private:
    TNFehlerspeicher* window_;
};

QPushButton* panelButton(const char* text, QWidget* parent, const char* objectName) {
    auto* button = new QPushButton(QString::fromLatin1(text), parent);
    button->setObjectName(QString::fromLatin1(objectName));
    button->setMinimumHeight(25);
    return button;
}

// Shows a string-table message with the application title and an OK button.
void message(const std::string& text, unsigned icon) {
    // Every message uses the application title and only an OK button; the caller adds the icon
    // flag.
    MsgBox(text, DiagAttr.Anwendungstitel, MB_OK | icon);
}

// A protocol file that could not be written or read: the message with the file and the reason.
void fileFailure(int stringId, const std::string& reason) {
    message(messageWithSystemText(stringId, reason), MB_ICONWARNING);
}

}  // namespace

// Only the widgets and settings are built here. Reading the fault text file waits for
// initialize(), so the owner can still adjust things before then.
TNFehlerspeicher::TNFehlerspeicher(QWidget* owner, std::string name, bool fallback, bool warn,
                                   std::filesystem::path programFolder)
    : TfrmCOMBasisDialog(owner, Placement::MainFormCentre),
      name_(std::move(name)),
      fallback_(fallback),
      warn_(warn),
      programFolder_(std::move(programFolder)) {
    // With no folder given, the folder of the running program file is used.
    if (programFolder_.empty())
        programFolder_ = SystemApplicationEnvironment::instance().programFile().parent_path();
    // Index 0 is the stored-message icon and index 1 the current-message icon; listIcon maps any
    // other index to 0.
    ImageList1 = {paintListIcon(false), paintListIcon(true)};
    buildLayout();
    ProtokollDatei.clear();

    // The layout's frame is a fixed dialog; this window may be resized by the user.
    setWindowFlag(Qt::MSWindowsFixedSizeDialogHint, false);
    setSizeGripEnabled(true);

    // The stored order selects the combo item only when it lies within the known orders. Otherwise
    // the index becomes -1 and no item is shown as chosen.
    sortOrderRead_ = readFaultSortOrder(ProfileFile(DiagAttr.AppIni));
    ComboBoxSort->setCurrentIndex(sortOrderRead_ >= 0 && sortOrderRead_ < kFaultSortOrderCount
                                      ? sortOrderRead_
                                      : -1);
    // This is connected after the initial index is set, so restoring the saved order does not
    // trigger a list refill before initialisation.
    connect(ComboBoxSort, &QComboBox::currentIndexChanged, this, [this] { ComboBoxSortChange(); });
    ZaehlerSpalteErzwingen = false;
    TimerSpalteErzwingen = false;
}

TNFehlerspeicher::~TNFehlerspeicher() = default;

void TNFehlerspeicher::buildLayout() {
    setObjectName(QStringLiteral("NFehlerspeicher"));
    setWindowTitle(QStringLiteral("Diagnostic memory"));
    QFont bold = font();
    bold.setBold(true);
    setFont(bold);
    // The same size is both the starting and the minimum size, so the window can only grow.
    resize(792, 566);
    // The layout's minimum of 800 x 600 is the outer size; this is its client area.
    setMinimumSize(792, 566);

    FehlerhaftesBauteil = new QLabel(QStringLiteral("Diagnostic memory content :"), this);
    FehlerhaftesBauteil->setObjectName(QStringLiteral("FehlerhaftesBauteil"));

    lbFehlerpfad = new QListWidget(this);
    lbFehlerpfad->setObjectName(QStringLiteral("lbFehlerpfad"));
    QFont listFont = bold;
    listFont.setPixelSize(13);
    lbFehlerpfad->setFont(listFont);
    lbFehlerpfad->setUniformItemSizes(true);
    lbFehlerpfad->setItemDelegate(new FaultRowDelegate(this));
    lbFehlerpfad->setSelectionMode(QAbstractItemView::SingleSelection);
    // Selection changes made by the code set programmaticSelection_, so only the user's changes
    // update ZeileGewaehlt and the details.
    connect(lbFehlerpfad, &QListWidget::currentRowChanged, this, [this] {
        if (!programmaticSelection_) lbFehlerpfadClick();
    });
    // A click on the row already current changes no row but is still the user's choice.
    connect(lbFehlerpfad, &QListWidget::itemClicked, this, [this] { lbFehlerpfadClick(); });
    connect(lbFehlerpfad, &QListWidget::itemDoubleClicked, this, [this] { btnFehlerInfoClick(); });

    GroupBox2 = new QGroupBox(QStringLiteral("Information about the message selected above :"), this);
    GroupBox2->setObjectName(QStringLiteral("GroupBox2"));
    stxtFehlerhinweis = new QLabel(GroupBox2);
    stxtFehlerhinweis->setObjectName(QStringLiteral("stxtFehlerhinweis"));
    QFont plain = bold;
    plain.setBold(false);
    stxtFehlerhinweis->setFont(plain);
    stxtFehlerhinweis->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    stxtFehlerhinweis->setTextFormat(Qt::PlainText);
    // A long hint scrolls in its own area instead of taking the list's rows.
    QScrollArea* hintArea = scrollingText(stxtFehlerhinweis, GroupBox2, "hintArea");
    auto* hintLayout = new QVBoxLayout(GroupBox2);
    hintLayout->addWidget(hintArea);

    GroupBox3 = new QGroupBox(QStringLiteral("Additional information"), this);
    GroupBox3->setObjectName(QStringLiteral("GroupBox3"));
    auto* details = new QGridLayout(GroupBox3);
    auto detailRow = [&](int row, const char* caption, QLabel*& value, const char* name) {
        details->addWidget(new QLabel(QString::fromLatin1(caption), GroupBox3), row, 0);
        value = new QLabel(GroupBox3);
        value->setObjectName(QString::fromLatin1(name));
        value->setTextFormat(Qt::PlainText);
        details->addWidget(value, row, 1);
    };
    detailRow(0, "Path:", lblFehlerpfadTxt, "lblFehlerpfadTxt");
    detailRow(1, "Type:", lblFehlerartTxt, "lblFehlerartTxt");
    detailRow(2, "Priority Level:", lblFehlerwertigkeitTxt, "lblFehlerwertigkeitTxt");
    detailRow(3, "Counter:", lblFehlerzaehlerTxt, "lblFehlerzaehlerTxt");
    detailRow(4, "Duration:", lblFehlerdauerTxt, "lblFehlerdauerTxt");
    detailRow(5, "Number:", lblFehlernummerTxt, "lblFehlernummerTxt");
    details->setColumnStretch(1, 1);

    GroupBox1 = new QGroupBox(QStringLiteral("Cyclical update"), this);
    GroupBox1->setObjectName(QStringLiteral("GroupBox1"));
    CheckBoxZyklischAktualisieren = new QCheckBox(QStringLiteral("&On / Off"), GroupBox1);
    CheckBoxZyklischAktualisieren->setObjectName(QStringLiteral("CheckBoxZyklischAktualisieren"));
    MaskEdit1 = new QLineEdit(GroupBox1);
    MaskEdit1->setObjectName(QStringLiteral("MaskEdit1"));
    MaskEdit1->setValidator(
        new QRegularExpressionValidator(QRegularExpression(QStringLiteral("\\d{0,4}")), MaskEdit1));
    MaskEdit1->setMaxLength(4);
    // The interval editor, its caption, the sort box and the print and save buttons start hidden.
    // The last two are shown through DruckenSichtbar and SpeichernSichtbar.
    MaskEdit1->setVisible(false);
    // Focus in and out of this editor are routed through eventFilter to MaskEdit1Enter and
    // MaskEdit1Exit.
    MaskEdit1->installEventFilter(this);
    StaticText1 = new QLabel(QStringLiteral("Time (ms)"), GroupBox1);
    StaticText1->setObjectName(QStringLiteral("StaticText1"));
    StaticText1->setVisible(false);
    auto* cyclic = new QHBoxLayout(GroupBox1);
    cyclic->addWidget(CheckBoxZyklischAktualisieren);
    cyclic->addWidget(MaskEdit1);
    cyclic->addWidget(StaticText1);
    cyclic->addStretch(1);
    // Toggling the box starts or stops Timer1, including when MaskEdit1Enter unchecks it.
    connect(CheckBoxZyklischAktualisieren, &QCheckBox::toggled, this,
            [this] { CheckBoxZyklischAktualisierenClick(); });

    Panel1 = new QFrame(this);
    Panel1->setObjectName(QStringLiteral("Panel1"));
    btnOK = panelButton("O&K", Panel1, "btnOK");
    btnAbbruch = panelButton("&Cancel", Panel1, "btnAbbruch");
    btnHilfe = panelButton("&Help", Panel1, "btnHilfe");
    btnFehlerInfo = panelButton("&Info", Panel1, "btnFehlerInfo");
    btnUmweltdaten = panelButton("&Environmental data", Panel1, "btnUmweltdaten");
    // The environmental data button is enabled only through AusfuehrenMitUmweltdaten.
    btnUmweltdaten->setEnabled(false);
    btnFehlerLoeschen = panelButton("C&lear diagnostic memory", Panel1, "btnFehlerLoeschen");
    btnAktualisieren = panelButton("&Refresh", Panel1, "btnAktualisieren");
    ComboBoxSort = new QComboBox(Panel1);
    ComboBoxSort->setObjectName(QStringLiteral("ComboBoxSort"));
    ComboBoxSort->addItems({QStringLiteral("As read out"), QStringLiteral("Current message first"),
                            QStringLiteral("Older message first")});
    ComboBoxSort->setToolTip(QStringLiteral("Sort sequence of displayed messages"));
    ComboBoxSort->setVisible(false);
    bitbtnDrucken = panelButton("", Panel1, "bitbtnDrucken");
    bitbtnDrucken->setToolTip(QStringLiteral("Print the diagnostic memory content"));
    bitbtnDrucken->setAccessibleName(bitbtnDrucken->toolTip());
    bitbtnDrucken->setIcon(previewToolIcon(PreviewTool::Print));
    bitbtnDrucken->setIconSize(QSize(32, 32));
    bitbtnDrucken->setVisible(false);
    bitbtnSpeichern = panelButton("", Panel1, "bitbtnSpeichern");
    bitbtnSpeichern->setToolTip(QStringLiteral("Save the diagnostic memory content"));
    bitbtnSpeichern->setAccessibleName(bitbtnSpeichern->toolTip());
    bitbtnSpeichern->setIcon(saveFileIcon());
    bitbtnSpeichern->setIconSize(QSize(32, 32));
    bitbtnSpeichern->setVisible(false);
    auto* buttons = new QVBoxLayout(Panel1);
    buttons->setContentsMargins(0, 0, 0, 0);
    for (QWidget* w : std::initializer_list<QWidget*>{btnOK, btnAbbruch, btnHilfe, btnFehlerInfo,
                                                       btnUmweltdaten, btnFehlerLoeschen, btnAktualisieren})
        buttons->addWidget(w);
    buttons->addStretch(1);
    buttons->addWidget(ComboBoxSort);
    buttons->addWidget(bitbtnDrucken);
    buttons->addWidget(bitbtnSpeichern);
    Panel1->setMinimumWidth(170);

    connect(btnOK, &QPushButton::clicked, this, [this] { btnOKClick(); });
    connect(btnAbbruch, &QPushButton::clicked, this, [this] { btnAbbruchClick(); });
    connect(btnHilfe, &QPushButton::clicked, this, [this] { btnHilfeClick(); });
    connect(btnFehlerInfo, &QPushButton::clicked, this, [this] { btnFehlerInfoClick(); });
    connect(btnUmweltdaten, &QPushButton::clicked, this, [this] { btnUmweltdatenClick(); });
    connect(btnFehlerLoeschen, &QPushButton::clicked, this, [this] { btnFehlerLoeschenClick(); });
    connect(btnAktualisieren, &QPushButton::clicked, this, [this] { btnAktualisierenClick(); });
    connect(bitbtnDrucken, &QPushButton::clicked, this, [this] { bitbtnDruckenClick(); });
    connect(bitbtnSpeichern, &QPushButton::clicked, this, [this] { bitbtnSpeichernClick(); });

    Timer1 = new QTimer(this);
    Timer1->setObjectName(QStringLiteral("Timer1"));
    Timer1->setInterval(kDefaultRefreshIntervalMs);
    connect(Timer1, &QTimer::timeout, this, [this] { Timer1Timer(); });

    auto* bottom = new QHBoxLayout;
    // The hint box gets three parts of the width and the details and timer column two.
    bottom->addWidget(GroupBox2, 3);
    auto* right = new QVBoxLayout;
    right->addWidget(GroupBox3);
    right->addWidget(GroupBox1);
    bottom->addLayout(right, 2);

    auto* left = new QVBoxLayout;
    left->addWidget(FehlerhaftesBauteil);
    left->addWidget(lbFehlerpfad, 1);
    left->addLayout(bottom);

    auto* outer = new QHBoxLayout(this);
    outer->addLayout(left, 1);
    outer->addWidget(Panel1);
}

// --- construction, second step ----------------------------------------------------------------

void TNFehlerspeicher::initialize() {
    // Runs Initialisieren at most once, whichever of the public entry points or showEvent comes
    // first.
    if (initialized_) return;
    initialized_ = true;
    Initialisieren(name_, fallback_, warn_);
}

void TNFehlerspeicher::ensureInitialized() { initialize(); }

// --- virtual operations -----------------------------------------------------------------------

void TNFehlerspeicher::Initialisieren(const std::string& name, bool fallback, bool warn) {
    // The flag is also set here, so a direct call counts as initialisation and initialize() will
    // not run it a second time.
    initialized_ = true;
    Besitzer = parentWidget();
    Voreinstellungen();
    if (DiagAttr.AppIni.empty()) message(LoadStr(kIdNoIniFile), MB_ICONINFORMATION);

    // The search may return the requested file, a substitute, or a missing result. FkdDatei keeps
    // the path it returned in each case, and texts() loads from that path.
    const FaultTextFileSearch found = findFaultTextFile(programFolder_, name, fallback);
    FkdDatei = found.path.string();
    // Only when warn is set is the user told that a substitute was used or that the requested file
    // is missing.
    if (warn) {
        if (found.source == FaultTextFileSource::Substitute)
            message(messageWithSystemText(kIdSubstituteUsed, FkdDatei), MB_ICONWARNING);
        else if (found.source == FaultTextFileSource::Missing)
            message(messageWithSystemText(kIdFileMissing, found.requested.string()), MB_ICONWARNING);
    }
    // Both tables start empty, so a list built before the first read shows the placeholder.
    FehlerTabelleLoeschen();
}

// Reads the memory, then returns the count that currentFaultText reports for Fehlertabelle and
// passes its text out through the argument.
int TNFehlerspeicher::FehlerTextErmitteln(std::string& text) {
    ensureInitialized();
    FehlerspeicherLesen();
    const CurrentFaultText current = currentFaultText(Fehlertabelle, texts());
    text = current.text;
    return current.count;
}

// Always reports success here and leaves Fehlertabelle unchanged.
bool TNFehlerspeicher::FehlerspeicherLesen() { return true; }

// Always reports success here.
bool TNFehlerspeicher::FehlerspeicherLoeschen() { return true; }

std::string TNFehlerspeicher::HinweisText(int32_t komponente, int32_t fehlerart) {
    ensureInitialized();
    return texts().HinweisText(komponente, fehlerart);
}

// Replaces the whole mask, so the defaults from Voreinstellungen are not merged in.
void TNFehlerspeicher::AnzeigeMaskeSetzen(uint16_t mask) { AnzeigeMaske = mask; }

void TNFehlerspeicher::DruckenSichtbar(bool visible) { bitbtnDrucken->setVisible(visible); }

void TNFehlerspeicher::SpeichernSichtbar(bool visible) { bitbtnSpeichern->setVisible(visible); }

void TNFehlerspeicher::Voreinstellungen() {
    // By default the duration and number details are not part of the mask.
    AnzeigeMaske = FaultDetailMask::Komponente | FaultDetailMask::Fehlerart |
                   FaultDetailMask::Prioritaet | FaultDetailMask::Zaehler;
}

void TNFehlerspeicher::UmweltdatenAnzeigen(const FaultEntryKey&) {}

int TNFehlerspeicher::Ausfuehren() {
    ensureInitialized();
    // The tables are cleared before each read. If the read fails, the dialog is never shown and 0
    // is returned.
    FehlerTabelleLoeschen();
    if (!FehlerspeicherLesen()) return 0;
    const int result = exec();
    // The title is set again after the dialog closes; FormShow also sets it on each show.
    setWindowTitle(fromAnsi(FkdDatei));
    return result;
}

int TNFehlerspeicher::AusfuehrenMitUmweltdaten(bool flag) {
    // Enables or disables the environmental data button for this run, then shows the dialog as
    // Ausfuehren does.
    btnUmweltdaten->setEnabled(flag);
    return Ausfuehren();
}

bool TNFehlerspeicher::PrueferAbfragen() {
    ProgramContext& context = programContext();
    std::optional<std::string> name = context.askText(LoadStr(kIdTesterCaption), LoadStr(kIdTesterPrompt),
                                                      context.testerName(), kTesterNameLength);
    // A cancelled prompt returns false, and the save or print that asked for it stops.
    if (!name) return false;
    // The name is cut to kTesterNameLength characters even if the prompt returned a longer one.
    if (name->size() > kTesterNameLength) name->resize(kTesterNameLength);
    context.setTesterName(*name);
    return true;
}

void TNFehlerspeicher::FehlerListeFuellen(bool nurListe) {
    const FaultTextFile& file = texts();
    // Sortierung copies the entries of Fehlertabelle into Anzeigetabelle in the chosen order and
    // returns how many it copied. Rows 0 to AnzahlEintraege-1 of the list match those table slots.
    AnzahlEintraege = static_cast<int32_t>(Sortierung());
    FehlerListeLeeren();
    EintraegeVorhanden = false;
    AktuelleFehlerVorhanden = false;
    // Adding items can move the current row; the flag keeps that from counting as a user click.
    programmaticSelection_ = true;
    for (int32_t i = 0; i < AnzahlEintraege; ++i) {
        FehlerEintrag& e = Anzeigetabelle[static_cast<std::size_t>(i)];
        EintraegeVorhanden = true;
        if (e.Status != 0) AktuelleFehlerVorhanden = true;
        // Names are looked up again on every fill, so a fault text file that changed since the
        // last fill is reflected.
        e.KomponentenName = file.KomponentenText(e.KomponentenCode);
        e.FehlerartName = file.FehlerartText(e.FehlerartCode);
        lbFehlerpfad->addItem(fromAnsi(e.KomponentenName));
    }
    programmaticSelection_ = false;
    // With nurListe, the list is filled but focus, placeholder, selection and details are left
    // alone.
    if (nurListe) return;

    lbFehlerpfad->setFocus();
    // An empty memory gets one placeholder row. AnzahlEintraege stays 0, so rowView and
    // HinweisAnzeigen treat it as text only.
    if (!EintraegeVorhanden) {
        const std::string placeholder = LoadStr(kIdNoMessage);
        programmaticSelection_ = true;
        lbFehlerpfad->addItem(fromAnsi(placeholder));
        programmaticSelection_ = false;
        Anzeigetabelle[0].KomponentenName = placeholder;
    }
    // The row the user last chose is selected again, if it still exists; otherwise row 0 is. For
    // example, with ZeileGewaehlt[2] set and only two rows listed, the loop stops at 2 and row 0
    // is chosen.
    int row = 0;
    for (int i = 0; i < lbFehlerpfad->count() && i < static_cast<int>(kFaultTableSize); ++i) {
        if (ZeileGewaehlt[static_cast<std::size_t>(i)]) {
            row = i;
            break;
        }
    }
    selectRow(row);
    // Details follow the restored row, since selectRow suppresses the click handler.
    HinweisAnzeigen();
}

// --- lookups ----------------------------------------------------------------------------------

const FaultTextFile& TNFehlerspeicher::texts() const {
    // The text file is loaded lazily and loaded again whenever FkdDatei names a different file
    // from the cached one.
    if (!texts_ || texts_->requested().native() != FkdDatei) texts_.emplace(FkdDatei);
    return *texts_;
}

std::string TNFehlerspeicher::KomponentenText(int32_t code) {
    ensureInitialized();
    return texts().KomponentenText(code);
}

std::string TNFehlerspeicher::FehlerartText(int32_t code) {
    ensureInitialized();
    return texts().FehlerartText(code);
}

void TNFehlerspeicher::FehlerTabelleLoeschen() {
    ::FehlerTabelleLoeschen(Fehlertabelle);
    ::FehlerTabelleLoeschen(Anzeigetabelle);
}

bool TNFehlerspeicher::EintragLeer(std::size_t index) const {
    // An index beyond the table counts as empty, so callers can probe past the end.
    return index >= Fehlertabelle.size() || ::EintragLeer(Fehlertabelle[index]);
}

std::size_t TNFehlerspeicher::Sortierung() {
    // The combo index is passed through faultSortOrderOf, including -1 when no order is selected.
    return ::Sortierung(Fehlertabelle, faultSortOrderOf(ComboBoxSort->currentIndex()), Anzeigetabelle);
}

// --- protocols --------------------------------------------------------------------------------

void TNFehlerspeicher::ProtokollErgaenzen(ProfileAccess&) {}

void TNFehlerspeicher::ProtokollGelesen() {}

void TNFehlerspeicher::TabelleDrucken(FehlerspeicherProtokoll& record) {
    // The window's force flags override whatever the record carried, for both printing paths.
    record.ZaehlerSpalteErzwingen = ZaehlerSpalteErzwingen;
    record.TimerSpalteErzwingen = TimerSpalteErzwingen;
    TFspPrint report(Besitzer);
    report.Print(record);
}

void TNFehlerspeicher::ProtokolldatenDrucken(FehlerspeicherProtokoll& record) {
    record.ZaehlerSpalteErzwingen = ZaehlerSpalteErzwingen;
    record.TimerSpalteErzwingen = TimerSpalteErzwingen;
    TFspPrint report(Besitzer);
    report.PrintData(record);
}

void TNFehlerspeicher::repaintWithOwner() {
    // Repaints synchronously, so the area under a just-closed prompt is drawn before the blocking
    // file or print work starts.
    if (Besitzer) Besitzer->repaint();
    repaint();
}

std::span<const FehlerEintrag> TNFehlerspeicher::shownEntries(std::size_t count) const {
    // The count is clamped to the table size; for example, a count of 500 with 100 slots gives the
    // first 100.
    return std::span<const FehlerEintrag>(Anzeigetabelle).first(std::min(count, Anzeigetabelle.size()));
}

void TNFehlerspeicher::bitbtnSpeichernClick() {
    ensureInitialized();
    if (!PrueferAbfragen()) return;
    repaintWithOwner();
    ProgramContext& context = programContext();
    // The protocol's section name is built from the system name and used for both saving and
    // reading.
    const std::string section = protocolSectionName(context.systemName());

    FileChoice choice;
    choice.mode = FileChoice::Mode::Save;
    choice.folder = configuredFolder(AppIniKeys::WriteData, true, context);
    choice.filters = filterPairs(kProtocolSaveFilter);
    choice.defaultSuffix = kProtocolSuffix;
    const std::optional<std::filesystem::path> chosen = context.chooseFile(choice);
    if (!chosen) return;
    // ProtokollDatei is set as soon as a file is chosen, before the overwrite question.
    ProtokollDatei = chosen->string();
    std::error_code error;
    // A failed existence check leaves error set and counts as no existing file, so the user is not
    // asked.
    if (std::filesystem::exists(*chosen, error) &&
        MsgBox(LoadStr(kIdOverwrite), DiagAttr.Anwendungstitel, MB_OKCANCEL | MB_ICONQUESTION) != IDOK)
        return;

    const ProfileWriteResult saved =
        saveProtocol(*chosen, section, protocolHeader(context),
                     shownEntries(static_cast<std::size_t>(std::max(AnzahlEintraege, 0))),
                     [this](ProfileAccess& protokoll) { ProtokollErgaenzen(protokoll); });
    // The window stays open, so the technician can save elsewhere.
    if (!saved) fileFailure(kIdProtocolNotSaved, saved.message);
}

void TNFehlerspeicher::bitbtnDruckenClick() {
    ensureInitialized();
    if (!PrueferAbfragen()) return;
    repaintWithOwner();
    FehlerspeicherProtokoll record;
    {
        BusyCursorScope busy(&HourglassCursor::application());
        // The busy cursor lasts only while the record is built and is restored before printing
        // starts.
        record = protocolOfEntries(protocolHeader(programContext()), shownEntries(usedEntryCount(Fehlertabelle)),
                                   texts());
    }
    TabelleDrucken(record);
}

// Reads a protocol file and prints it as a table.
void TNFehlerspeicher::ProtokollDrucken() { ProtokollLesen(false); }

void TNFehlerspeicher::ProtokollLesen(bool daten) {
    ensureInitialized();
    ProgramContext& context = programContext();
    FileChoice choice;
    choice.mode = FileChoice::Mode::Open;
    choice.folder = configuredFolder(AppIniKeys::WriteData, false, context);
    choice.filters = filterPairs(LoadStr(kIdProtocolFilter));
    choice.defaultSuffix = kProtocolSuffix;
    const std::optional<std::filesystem::path> chosen = context.chooseFile(choice);
    if (!chosen) return;

    ProtocolRead read;
    {
        BusyCursorScope busy(&HourglassCursor::application());
        repaintWithOwner();
        ProtokollDatei = chosen->string();
        // ProtokollGelesen runs only when a record was parsed, still under the busy cursor.
        read = readProtocol(*chosen, protocolSectionName(context.systemName()));
        if (read.record) ProtokollGelesen();
    }
    // A file error is reported with its reason unless notAProfileFile classifies it. Such a file
    // falls through to the unreadable message below, like a file with no record.
    if (!read.file && !notAProfileFile(read.file)) {
        fileFailure(kIdProtocolNotRead, read.file.message);
        return;
    }
    // A FIFO, a device or a file far too large is no protocol, as a file of another kind is not.
    if (!read.record) {
        message(LoadStr(kIdProtocolUnreadable), MB_ICONWARNING);
        return;
    }
    // daten chooses the data print; otherwise the table print is used, as in ProtokollDrucken.
    if (daten)
        ProtokolldatenDrucken(*read.record);
    else
        TabelleDrucken(*read.record);
}

// --- the list ---------------------------------------------------------------------------------

int TNFehlerspeicher::selectedRow() const { return lbFehlerpfad->currentRow(); }

void TNFehlerspeicher::selectRow(int row) {
    programmaticSelection_ = true;
    // Setting the row from code is kept from reaching lbFehlerpfadClick, so ZeileGewaehlt keeps
    // the user's choice.
    lbFehlerpfad->setCurrentRow(row);
    programmaticSelection_ = false;
}

void TNFehlerspeicher::FehlerListeLeeren() {
    programmaticSelection_ = true;
    lbFehlerpfad->clear();
    programmaticSelection_ = false;
    // The details of an entry no longer listed must not stay shown while the memory is read.
    HinweisAnzeigen();
}

FaultRowView TNFehlerspeicher::rowView(int row) const {
    FaultRowView view;
    // Rows outside the list give an empty view. Only rows backed by Anzeigetabelle get an icon
    // index and a second line; the placeholder gets just its text.
    if (row < 0 || row >= lbFehlerpfad->count()) return view;
    if (QListWidgetItem* item = lbFehlerpfad->item(row)) view.line1 = item->text();
    if (!EintraegeVorhanden || row >= AnzahlEintraege) return view;
    const FehlerEintrag& e = Anzeigetabelle[static_cast<std::size_t>(row)];
    // A nonzero Status marks a current message, so it gets icon 1, the red triangle.
    view.icon = e.Status != 0 ? 1 : 0;
    view.line2 = fromAnsi(e.FehlerartName);
    return view;
}

const QPixmap& TNFehlerspeicher::listIcon(int index) const {
    return ImageList1[index == 1 ? 1 : 0];
}

void TNFehlerspeicher::lbFehlerpfadDrawItem(QPainter& painter, int row, const QRect& rect,
                                            bool selected) const {
    const FaultRowView view = rowView(row);
    const QPalette& palette = lbFehlerpfad->palette();
    // The background comes from the list palette, so selected rows follow the platform highlight
    // colours.
    painter.fillRect(rect, selected ? palette.highlight() : palette.base());
    painter.drawPixmap(rect.left() + kIconLeft, rect.top() + kIconTop, listIcon(view.icon));
    painter.setPen(selected ? palette.highlightedText().color() : palette.text().color());
    QFont font = lbFehlerpfad->font();
    font.setBold(true);
    painter.setFont(font);
    // A rect narrower than the text offset gives width 0 instead of a negative width.
    const int textWidth = std::max(0, rect.width() - kTextLeft);
    painter.drawText(QRect(rect.left() + kTextLeft, rect.top() + kLine1Top, textWidth, kLineHeight),
                     Qt::AlignLeft | Qt::AlignTop | Qt::TextSingleLine, view.line1);
    // The second line is drawn in non-bold text, and only when the view has one.
    if (view.line2) {
        font.setBold(false);
        painter.setFont(font);
        painter.drawText(QRect(rect.left() + kTextLeft, rect.top() + kLine2Top, textWidth, kLineHeight),
                         Qt::AlignLeft | Qt::AlignTop | Qt::TextSingleLine, *view.line2);
    }
}

void TNFehlerspeicher::HinweisAnzeigen() {
    const int row = selectedRow();
    // The order of these labels must match the order of the strings in shown below, since they are
    // paired by index.
    QLabel* values[] = {lblFehlerpfadTxt,   lblFehlerartTxt,   lblFehlerwertigkeitTxt,
                        lblFehlerzaehlerTxt, lblFehlerdauerTxt, lblFehlernummerTxt};
    // With no selected entry, including the placeholder row or no current row, the hint and all
    // six values are cleared.
    if (!EintraegeVorhanden || row < 0 || row >= AnzahlEintraege) {
        stxtFehlerhinweis->clear();
        for (QLabel* label : values) label->clear();
        return;
    }
    const FehlerEintrag& e = Anzeigetabelle[static_cast<std::size_t>(row)];
    stxtFehlerhinweis->setText(fromAnsi(texts().HinweisAnzeige(e.KomponentenCode, e.FehlerartCode)));
    // faultDetailTexts produces the six strings using AnzeigeMaske.
    const FaultDetailTexts d = faultDetailTexts(e, AnzeigeMaske);
    const std::string* shown[] = {&d.pfad, &d.art, &d.wertigkeit, &d.zaehler, &d.dauer, &d.nummer};
    for (std::size_t i = 0; i < std::size(values); ++i) values[i]->setText(fromAnsi(*shown[i]));
}

// --- handlers ---------------------------------------------------------------------------------

void TNFehlerspeicher::FormShow() {
    TfrmCOMBasisDialog::FormShow();
    setWindowTitle(fromAnsi(FkdDatei));
    // Each non-spontaneous show refills the list from the tables as they stand and shows the
    // current interval in the editor.
    FehlerListeFuellen(false);
    MaskEdit1->setText(QString::number(Timer1->interval()));
}

void TNFehlerspeicher::FormCanResize() { stxtFehlerhinweis->update(); }

void TNFehlerspeicher::btnOKClick() { done(IDOK); }

void TNFehlerspeicher::btnAbbruchClick() { done(IDCANCEL); }

void TNFehlerspeicher::btnAktualisierenClick() {
    // A failed read ends the dialog with Cancel; the list is still refilled afterwards.
    if (!FehlerspeicherLesen()) done(IDCANCEL);
    FehlerListeFuellen(false);
}

bool TNFehlerspeicher::LoeschenBestaetigt() {
    // The cyclic update waits while the technician decides.
    const bool cycling = Timer1->isActive();
    Timer1->stop();
    const bool yes = MsgBox(LoadStr(kIdClearQuestion), DiagAttr.Anwendungstitel,
                            MB_YESNO | MB_ICONQUESTION | MB_DEFBUTTON2) == IDYES;
    if (cycling && isVisible()) Timer1->start();
    return yes;
}

void TNFehlerspeicher::btnFehlerLoeschenClick() {
    if (!LoeschenBestaetigt()) return;
    // A failed clear or a failed re-read ends the dialog with Cancel; after a failed clear no
    // re-read is tried.
    if (!FehlerspeicherLoeschen()) {
        done(IDCANCEL);
    } else if (!FehlerspeicherLesen()) {
        done(IDCANCEL);
    }
    FehlerListeFuellen(false);
}

void TNFehlerspeicher::btnFehlerInfoClick() {
    // With only the placeholder listed, the user gets the no-message notice instead of help.
    if (!EintraegeVorhanden) {
        message(LoadStr(kIdNoMessage), MB_ICONINFORMATION);
        return;
    }
    const int row = selectedRow();
    if (row < 0 || row >= AnzahlEintraege) return;
    const FehlerEintrag& e = Anzeigetabelle[static_cast<std::size_t>(row)];
    // Opens the fault help file at the topic keyed by the entry's component and fault type codes.
    showHelpForUser(DiagAttr.FspHilfeDatei, FaultTextFile::hintKey(e.KomponentenCode, e.FehlerartCode));
}

void TNFehlerspeicher::btnHilfeClick() { showHelpForUser(DiagAttr.HilfeDatei); }

void TNFehlerspeicher::btnUmweltdatenClick() {
    const int row = selectedRow();
    // Does nothing unless a real entry is selected; the placeholder row has no data.
    if (!EintraegeVorhanden || row < 0 || row >= AnzahlEintraege) return;
    const FehlerEintrag& e = Anzeigetabelle[static_cast<std::size_t>(row)];
    UmweltdatenAnzeigen({e.KomponentenCode, e.FehlerartCode, e.Nummer});
}

void TNFehlerspeicher::lbFehlerpfadClick() {
    // At most one row is remembered; a current row beyond the array leaves none set.
    ZeileGewaehlt.fill(false);
    const int row = selectedRow();
    if (row >= 0 && row < static_cast<int>(ZeileGewaehlt.size()))
        ZeileGewaehlt[static_cast<std::size_t>(row)] = true;
    HinweisAnzeigen();
}

// Any change of sort order rebuilds the list, which also restores the remembered row.
void TNFehlerspeicher::ComboBoxSortChange() { FehlerListeFuellen(false); }

void TNFehlerspeicher::CheckBoxZyklischAktualisierenClick() {
    if (CheckBoxZyklischAktualisieren->isChecked())
        Timer1->start();
    else
        Timer1->stop();
}

void TNFehlerspeicher::Timer1Timer() {
    // The timer is stopped while the refresh runs, so no further timeout fires during a read or a
    // message box it shows.
    Timer1->stop();
    // modalResult_ is cleared so that only a done() during this refresh can stop the cycle.
    modalResult_ = 0;
    btnAktualisierenClick();
    // A failed read has closed the window with Cancel: the cycle ends with it.
    if (modalResult_ != IDCANCEL) Timer1->start();
}

// Editing the interval turns the cyclic update off through the checkbox's toggled signal.
void TNFehlerspeicher::MaskEdit1Enter() { CheckBoxZyklischAktualisieren->setChecked(false); }

void TNFehlerspeicher::MaskEdit1Exit() {
    // The text becomes an interval through refreshIntervalOf, and the resulting value is written
    // back, so the editor shows what is used.
    const int interval = refreshIntervalOf(toAnsi(MaskEdit1->text()));
    Timer1->setInterval(interval);
    MaskEdit1->setText(QString::number(interval));
}

// --- closing ----------------------------------------------------------------------------------

bool TNFehlerspeicher::FormClose(int result) {
    // With current messages, closing with OK is refused. Cancel closes in every case.
    if (AktuelleFehlerVorhanden && result == IDOK) {
        // The window stays open and so does its cyclic refresh.
        message(LoadStr(kIdCurrentMessages), MB_ICONWARNING);
        return false;
    }
    Timer1->stop();
    if (!DiagAttr.AppIni.empty()) {
        // faultSortOrderToStore compares the order read at start with the current combo index. It
        // gives an order to store, or none.
        if (auto order = faultSortOrderToStore(sortOrderRead_, ComboBoxSort->currentIndex())) {
            ProfileFile ini(DiagAttr.AppIni);
            // A sort order that could not be stored is not worth a message: the next window
            // simply opens in the old order.
            if (storeFaultSortOrder(ini, *order)) sortOrderRead_ = *order;
        }
    }
    TfrmCOMBasisDialog::FormClose();
    return true;
}

void TNFehlerspeicher::done(int result) {
    // A vetoed close leaves the dialog open and modalResult_ unchanged.
    if (!FormClose(result)) return;
    // modalResult_ is recorded so that Timer1Timer can see whether its refresh closed the window.
    modalResult_ = result;
    TfrmCOMBasisDialog::done(result);
}

// Escape and other rejections go through done, so the same close checks and saving of the sort
// order apply.
void TNFehlerspeicher::reject() { done(IDCANCEL); }

// --- events -----------------------------------------------------------------------------------

void TNFehlerspeicher::showEvent(QShowEvent* event) {
    // Initialisation runs before the first show at the latest.
    ensureInitialized();
    TfrmCOMBasisDialog::showEvent(event);
    // Spontaneous shows, such as restoring from minimised, do not refill the list or reset
    // modalResult_.
    if (event->spontaneous()) return;
    modalResult_ = 0;
    FormShow();
}

void TNFehlerspeicher::resizeEvent(QResizeEvent* event) {
    TfrmCOMBasisDialog::resizeEvent(event);
    FormCanResize();
}

// Focus changes in the interval editor are handled here, and the event is always passed on to the
// base class instead of being consumed.
bool TNFehlerspeicher::eventFilter(QObject* watched, QEvent* event) {
    if (watched == MaskEdit1) {
        if (event->type() == QEvent::FocusIn) MaskEdit1Enter();
        if (event->type() == QEvent::FocusOut) MaskEdit1Exit();
    }
    return TfrmCOMBasisDialog::eventFilter(watched, event);
}
