/*
 * The parameter editor window for one ECU. It loads a parameter description (picked by the user
 * when no diagnosis is running) and builds one group box per parameter, each with a numeric edit
 * plus either eight bit-option groups or description texts and a unit. The texts live in
 * `entries_`: every edit change is copied there, and `entries_` packs them into a byte block for
 * writing to the ECU, to a file or to a printout, or takes a read block back into texts. `Execute`
 * must come first, because the rows are built only after the description loads. Each ECU transfer
 * runs inside a `Transfer`, which blocks user input on the window.
 */
#include "Parameter.h"

#include "ErrorReporter.h"
#include "HourglassCursor.h"
#include "InfoPopup.h"
#include "KELTInterface.h"
#include "MessageBox.h"
#include "NData.h"
#include "NNorvaFile.h"
#include "NumericEntryField.h"
#include "ParameterPKDAuswahl.h"
#include "ParameterDrucken.h"
#include "ParameterTransfer.h"
#include "SelectFile.h"
#include "StringTable.h"
#include "TextCodec.h"
#include "WrappedLabel.h"

#include <QAbstractButton>
#include <QApplication>
#include <QButtonGroup>
#include <QFocusEvent>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QRadioButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QShortcutEvent>
#include <QStyle>
#include <QTextEdit>
#include <QVBoxLayout>
#include <QWheelEvent>

#include <algorithm>
#include <filesystem>
#include <map>

namespace {

// Fixed width in pixels of every parameter edit.
constexpr int kEditWidth = 50;
// The data files the editor loads and saves hold ECU data.
constexpr DataFileKind kEcuDataFile = 1;

// The event types `Transfer` swallows. Focus, paint, timer and all other events still pass, so the
// window keeps redrawing during a transfer.
bool isUserInput(QEvent::Type type) {
    switch (type) {
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonRelease:
    case QEvent::MouseButtonDblClick:
    case QEvent::KeyPress:
    case QEvent::KeyRelease:
    case QEvent::Shortcut:
    case QEvent::ShortcutOverride:
    case QEvent::Wheel:
        return true;
    default:
        return false;
    }
}

// The style's pictures for the bottom panel, decoded once per process (they are image files:
// decoding them cost more than building the rest of the panel), freed with the application.
class PanelIcons : public QObject {
public:
    using QObject::QObject;
    // Returns the cached icon when the style matches. Otherwise it asks the style for the icon and
    // stores it, so the second button with the same picture and style reuses the first decode.
    static QIcon icon(const QStyle* style, QStyle::StandardPixmap picture) {
        // A `QPointer` turns null once the holder, a child of `qApp`, is deleted, so a later call
        // makes a new holder rather than touching a freed one.
        static QPointer<PanelIcons> icons;
        if (!icons) icons = new PanelIcons(qApp);
        // Icons belong to the style that drew them: a different style empties the cache before
        // anything is looked up.
        if (icons->style_ != style) {
            icons->icons_.clear();
            icons->style_ = style;
        }
        const auto it = icons->icons_.find(picture);
        if (it != icons->icons_.end()) return it->second;
        // `emplace` returns an iterator/bool pair; the iterator's value is the icon just stored.
        return icons->icons_.emplace(picture, style->standardIcon(picture)).first->second;
    }

private:
    const QStyle* style_ = nullptr;
    std::map<QStyle::StandardPixmap, QIcon> icons_;
};

// A button of the bottom panel: the picture, with its caption as a label under it whose
// mnemonic clicks the button.
QPushButton* panelButton(const char* name, QStyle::StandardPixmap picture, const char* labelName,
                         const char* caption, QLabel*& label, QGridLayout* grid, int column) {
    // The grid must already be installed on its panel; otherwise there is no parent widget to own
    // the button and label.
    QWidget* panel = grid->parentWidget();
    auto* button = new QPushButton(panel);
    button->setObjectName(QString::fromLatin1(name));
    button->setIcon(PanelIcons::icon(panel->style(), picture));
    button->setIconSize(QSize(32, 32));
    button->setFixedSize(56, 48);
    // Not auto-default, so the button does not become the dialog's default button for Return when
    // it has focus.
    button->setAutoDefault(false);
    label = new QLabel(QString::fromLatin1(caption), panel);
    label->setObjectName(QString::fromLatin1(labelName));
    // The label's mnemonic arrives as a Shortcut event on the label, which the window's event
    // filter turns into a click on this buddy.
    label->setBuddy(button);
    label->setAlignment(Qt::AlignHCenter | Qt::AlignTop);
    // The tooltip is the caption without the mnemonic mark: "Wr&ite to file" becomes "Write to
    // file".
    button->setToolTip(label->text().remove(QLatin1Char('&')));
    // Button in row 0 and its caption in row 1 of the same column.
    grid->addWidget(button, 0, column, Qt::AlignHCenter);
    grid->addWidget(label, 1, column, Qt::AlignHCenter);
    return button;
}

}  // namespace

// A transfer with the ECU: the hourglass and the popup, and no user input for the editor. Input
// queued meanwhile is dropped when the transfer ends, so a click made during it cannot start
// another one afterwards. Error dialogs shown by the transfer take their input as usual.
class TfrmParameter::Transfer : public QObject {
public:
    // Sets `transfer_` so that focus lost to the popup does not run an edit's check. Installs the
    // filter application-wide and shows the popup with the string-table text `textId`.
    Transfer(TfrmParameter& window, int textId)
        : window_(window), busy_(&HourglassCursor::application()) {
        window_.transfer_ = true;
        qApp->installEventFilter(this);
        InfoPopupZeigen(LoadStr(textId));
    }
    ~Transfer() override {
        // Input queued during the transfer is delivered here while the filter is still installed,
        // so it is swallowed. Removing the filter first would let those clicks reach the buttons.
        QCoreApplication::processEvents();
        qApp->removeEventFilter(this);
        InfoPopupSchliessen();
        window_.transfer_ = false;
    }
    Transfer(const Transfer&) = delete;
    Transfer& operator=(const Transfer&) = delete;

protected:
    // Returning true drops the event. Only user input aimed at the window or a widget inside it is
    // dropped. `isAncestorOf` stops at window boundaries, so dialogs opened by the transfer still
    // get their input.
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (!isUserInput(event->type())) return false;
        const auto* widget = qobject_cast<QWidget*>(watched);
        return widget && (widget == &window_ || window_.isAncestorOf(widget));
    }

private:
    TfrmParameter& window_;
    // Destroyed after the destructor body, so the hourglass stays up while the queued input is
    // drained.
    BusyCursorScope busy_;
};

// Builds only the scroll area, the bottom panel and the hidden debug output. The parameter rows
// come later, from `ParameterAnzeigeAufbauen`, once a description has loaded.
TfrmParameter::TfrmParameter(QWidget* owner)
    : TfrmCOMBasisDialog(owner, Placement::MainFormCentre),
      sbParameter(new QScrollArea(this)),
      Panel1(new QWidget(this)),
      DebugAusgabe(new QTextEdit(this)) {
    setObjectName(QStringLiteral("frmParameter"));
    setWindowTitle(QStringLiteral("Parameter"));
    setMinimumSize(525, 220);
    resize(792, 566);
    setSizeGripEnabled(true);

    sbParameter->setObjectName(QStringLiteral("sbParameter"));
    sbParameter->setWidgetResizable(true);
    // With a resizable content widget and no horizontal bar, the content takes the viewport's
    // width, so wrapped labels wrap instead of scrolling sideways.
    sbParameter->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    auto* content = new QWidget;
    content->setObjectName(QStringLiteral("sbParameterInhalt"));
    auto* rowLayout = new QVBoxLayout(content);
    rowLayout->setContentsMargins(10, 5, 40, 5);
    rowLayout->setSpacing(5);
    sbParameter->setWidget(content);
    // Wheel events on the viewport go to `eventFilter`, which scrolls through
    // `wheelScrollPosition` in place of the default step.
    sbParameter->viewport()->installEventFilter(this);

    Panel1->setObjectName(QStringLiteral("Panel1"));
    Panel1->setFixedHeight(110);
    auto* grid = new QGridLayout(Panel1);
    btnECULesen = panelButton("btnECULesen", QStyle::SP_ArrowDown, "Label1", "&Read from ECU",
                              Label1, grid, 0);
    btnECUSchreiben = panelButton("btnECUSchreiben", QStyle::SP_ArrowUp, "Label2", "&Write to ECU",
                                  Label2, grid, 1);
    btnPCLesen = panelButton("btnPCLesen", QStyle::SP_DialogOpenButton, "Label3", "R&ead from file",
                             Label3, grid, 2);
    btnPCSchreiben = panelButton("btnPCSchreiben", QStyle::SP_DialogSaveButton, "Label4",
                                 "Wr&ite to file", Label4, grid, 3);
    btnProtokollDrucken = panelButton("btnProtokollDrucken", QStyle::SP_FileDialogDetailedView,
                                      "Label5", "&Parameter protocol", Label5, grid, 4);
    // The stretch in column 5 pushes OK and Cancel to the right edge, in columns 6 and 7.
    grid->setColumnStretch(5, 1);
    btnOK = new QPushButton(QStringLiteral("&OK"), Panel1);
    btnOK->setObjectName(QStringLiteral("btnOK"));
    btnAbbruch = new QPushButton(QStringLiteral("&Cancel"), Panel1);
    btnAbbruch->setObjectName(QStringLiteral("btnAbbruch"));
    for (QPushButton* button : {btnOK, btnAbbruch}) {
        button->setAutoDefault(false);
        button->setMinimumSize(75, 25);
    }
    grid->addWidget(btnOK, 1, 6, Qt::AlignBottom);
    grid->addWidget(btnAbbruch, 1, 7, Qt::AlignBottom);

    DebugAusgabe->setObjectName(QStringLiteral("DebugAusgabe"));
    // Hidden and never added to a layout here.
    DebugAusgabe->hide();

    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->addWidget(sbParameter, 1);
    outer->addWidget(Panel1);

    // `panelButton` has filled `Label1` to `Label5` by now; their mnemonic shortcuts reach
    // `eventFilter` through this filter.
    for (QLabel* label : {Label1, Label2, Label3, Label4, Label5}) label->installEventFilter(this);

    connect(btnECULesen, &QPushButton::clicked, this, &TfrmParameter::btnECULesenClick);
    connect(btnECUSchreiben, &QPushButton::clicked, this, &TfrmParameter::btnECUSchreibenClick);
    connect(btnPCLesen, &QPushButton::clicked, this, &TfrmParameter::btnPCLesenClick);
    connect(btnPCSchreiben, &QPushButton::clicked, this, &TfrmParameter::btnPCSchreibenClick);
    connect(btnProtokollDrucken, &QPushButton::clicked, this, &TfrmParameter::btnProtokollDruckenClick);
    connect(btnOK, &QPushButton::clicked, this, &TfrmParameter::btnOKClick);
    connect(btnAbbruch, &QPushButton::clicked, this, &TfrmParameter::btnAbbruchClick);
}

// --- the description and the rows -------------------------------------------------------------

int TfrmParameter::Execute(structParameter parameter) {
    // Returns 1 without showing the window when loading fails. Otherwise it returns 0 after the
    // modal loop, whichever button closed it.
    if (prepareExecute(std::move(parameter)) != 0) return 1;
    exec();
    return 0;
}

int TfrmParameter::prepareExecute(structParameter parameter) {
    parameter_ = std::move(parameter);
    // Order matters: the description must load before the rows are built, and the rows must exist
    // before an immediate read can show values in them.
    if (PKDDateiLaden() != 0) return 1;
    ParameterAnzeigeAufbauen();
    Aufbau = 0;
    if (SofortLesen) btnECULesenClick();
    // The window starts unchanged, whatever building the rows or the immediate read did to the
    // entries.
    entries_->Geaendert = false;
    return 0;
}

int TfrmParameter::PKDDateiLaden() {
    // With no diagnosis running (null flag or false), the ECU buttons are disabled and the user
    // picks a description. With one running, the named file is used and the ECU is read at once.
    if (!parameter_.pDiagnoseAktiv || !*parameter_.pDiagnoseAktiv) {
        disableEcuButtonsWhenDisconnected();
        // The files beside the one the caller named; the choice replaces it and the ECU number.
        TfrmParameterPKDAuswahl picker(this, std::filesystem::path(parameter_.PKDDatei).parent_path());
        // Any picker result other than 1 ends `Execute` without showing the window.
        if (picker.Execute(parameter_.PKDDatei, parameter_.Teilenummer) != 1) return 1;
    } else {
        SofortLesen = 1;
    }

    std::optional<ParameterDescription> description;
    std::optional<DescriptionRefusal> refusal;
    {
        // The hourglass scope closes before any message box is shown.
        BusyCursorScope busy(&HourglassCursor::application());
        description = readParameterDescription(parameter_.PKDDatei, &refusal);
    }
    if (!description) {
        // A filled `refusal` picks the message for a file the reader refused; without it the other
        // message is used.
        MsgBox(refusal ? refusedDescriptionMessage(parameter_.PKDDatei, *refusal)
                       : missingDescriptionMessage(parameter_.PKDDatei),
               title(), MB_ICONWARNING);
        return 1;
    }
    description_ = std::move(*description);
    parameter_.DiagnoseKennung = description_.DiagnoseKennung;
    // `entries_` must exist before the rows, because every edit's `textChanged` handler writes
    // into it.
    entries_.emplace(description_.ParaKonf);
    // Replaces the constructor's title with part number and diagnosis identifier, e.g. "1234 /
    // ABC".
    setWindowTitle(fromAnsi(parameter_.Teilenummer + " / " + parameter_.DiagnoseKennung));
    return 0;
}

void TfrmParameter::ParameterAnzeigeAufbauen() {
    QWidget* content = sbParameter->widget();
    auto* layout = static_cast<QVBoxLayout*>(content->layout());
    const std::vector<structParaInfo>& parameters = description_.ParaKonf.Parameter;
    // `rows_` is sized up front, so the `row` references taken in the loop stay valid: nothing is
    // appended to it while building.
    rows_.assign(parameters.size(), {});
    for (std::size_t i = 0; i < parameters.size(); ++i) {
        const structParaInfo& parameter = parameters[i];
        ParameterRow& row = rows_[i];
        row.GruppenBox = new QGroupBox(
            fromAnsi(LoadStr(11644) + " " + std::to_string(parameter.Nummer)), content);
        row.GruppenBox->setObjectName(QStringLiteral("GruppenBox%1").arg(i));
        // The edit starts at "0". Its `textChanged` handler is connected only further down, so
        // this initial text is not copied into `entries_`.
        row.Eingabefeld = new QLineEdit(QStringLiteral("0"), row.GruppenBox);
        row.Eingabefeld->setObjectName(QStringLiteral("Eingabefeld%1").arg(i));
        row.Eingabefeld->setFixedWidth(kEditWidth);
        row.Eingabefeld->installEventFilter(this);
        // Owned by the edit. It beeps and frames the edit red while its text is one the
        // parameter's rule cannot take.
        new NumericEntryField(row.Eingabefeld, parameterEntryRule(parameter));
        // Maps each edit to its row index, so `rowOf` is a map look-up for every filtered event.
        rowOfEdit_.emplace(row.Eingabefeld, i);
        if (parameter.Art == ArtBits)
            addBitRows(row, parameter, i);
        else
            addValueRows(row, parameter);
        // Every text change, whether typed or set by `showEntries`, `OptionenChange` or
        // `showRefusal`, is copied into `entries_`, and the bit options are then reset to match
        // it.
        connect(row.Eingabefeld, &QLineEdit::textChanged, this, [this, i](const QString& text) {
            entries_->setText(i, toAnsi(text));
            showOptions(i);
        });
        layout->addWidget(row.GruppenBox);
    }
    for (const std::string& line : description_.Hinweise) {
        auto* label = new WrappedLabel(fromAnsi(line), content);
        hinweise_.push_back(label);
        layout->addWidget(label);
    }
    layout->addStretch(1);
    // Tab from the last parameter edit goes on to the first panel button.
    if (!rows_.empty()) setTabOrder(rows_.back().Eingabefeld, btnECULesen);
}

// Lays out the edit with its label, then one group per bit 0 to 7. Each group holds two radio
// buttons with ids 0 and 1, taken from `BitTexte[b]`.
void TfrmParameter::addBitRows(ParameterRow& row, const structParaInfo& parameter, std::size_t index) {
    auto* box = new QVBoxLayout(row.GruppenBox);
    auto* value = new QHBoxLayout;
    value->addWidget(row.Eingabefeld);
    value->addSpacing(10);
    value->addWidget(new QLabel(fromAnsi(LoadStr(11645)), row.GruppenBox));
    value->addStretch(1);
    box->addLayout(value);
    for (unsigned b = 0; b < 8; ++b) {
        auto* group = new QGroupBox(fromAnsi(LoadStr(11646) + std::to_string(b)), row.GruppenBox);
        group->setObjectName(QStringLiteral("Bit%1").arg(b));
        auto* items = new QVBoxLayout(group);
        items->setContentsMargins(8, 2, 8, 2);
        items->setSpacing(0);
        auto* buttons = new QButtonGroup(group);
        std::array<QRadioButton*, 2> options{};
        for (unsigned item = 0; item < 2; ++item) {
            options[item] = new QRadioButton(fromAnsi(parameter.BitTexte[b][item]), group);
            buttons->addButton(options[item], static_cast<int>(item));
            items->addWidget(options[item]);
        }
        // Option 0 starts checked; `showOptions` sets the real state once the edit text reaches
        // `entries_`.
        options[0]->setChecked(true);
        // `idClicked` fires only on user clicks, not on `setChecked`, so `showOptions` setting the
        // buttons does not come back here.
        connect(buttons, &QButtonGroup::idClicked, this, [this, index, b](int item) {
            OptionenChange(index, b, static_cast<unsigned>(item));
        });
        row.OptionsGruppen.push_back(group);
        row.Optionen.push_back(options);
        box->addWidget(group);
    }
}

// Description lines first, then the edit with the unit label to its right.
void TfrmParameter::addValueRows(ParameterRow& row, const structParaInfo& parameter) {
    auto* box = new QVBoxLayout(row.GruppenBox);
    for (const std::string& line : parameter.Texte) {
        auto* label = new WrappedLabel(fromAnsi(line), row.GruppenBox);
        row.Texte.push_back(label);
        box->addWidget(label);
    }
    auto* value = new QHBoxLayout;
    value->addWidget(row.Eingabefeld);
    value->addSpacing(5);
    row.Einheit = new QLabel(fromAnsi(parameter.Einheit), row.GruppenBox);
    // Plain text, so a unit containing "<" or "&" is shown as written.
    row.Einheit->setTextFormat(Qt::PlainText);
    value->addWidget(row.Einheit);
    value->addStretch(1);
    box->addSpacing(10);
    box->addLayout(value);
}

// --- values and options ---------------------------------------------------------------------------

void TfrmParameter::showEntries() {
    // Each `setText` fires `textChanged`, which copies the text back into `entries_` and refreshes
    // that row's options.
    for (std::size_t i = 0; i < rows_.size(); ++i) rows_[i].Eingabefeld->setText(fromAnsi(entries_->text(i)));
}

void TfrmParameter::showOptions(std::size_t i) {
    const ParameterRow& row = rows_[i];
    // Value rows have no options.
    if (row.Optionen.empty()) return;
    OptionenAktualisieren = 1;
    const std::array<uint8_t, 8> items = entries_->bitItems(i);
    // A nonzero item checks the second button: `items[3] == 1` checks option 1 of "Bit3".
    for (std::size_t b = 0; b < row.Optionen.size(); ++b) row.Optionen[b][items[b] ? 1 : 0]->setChecked(true);
    OptionenAktualisieren = 0;
}

void TfrmParameter::OptionenChange(std::size_t i, unsigned b, unsigned item) {
    // Ignored while building (`Aufbau`) and while `showOptions` sets the buttons itself.
    if (Aufbau || OptionenAktualisieren) return;
    entries_->selectBitItem(i, b, item);
    // The edit shows the text `entries_` derived from the new bit. Its `textChanged` handler then
    // copies it back and re-shows the options.
    rows_[i].Eingabefeld->setText(fromAnsi(entries_->text(i)));
}

void TfrmParameter::EingabefeldExit(std::size_t i) {
    // `entries_->leave` judges the whole text. When accepted, the edit is given `check.text`, the
    // form `entries_` settled on.
    const EntryCheck check = entries_->leave(i);
    if (!check.accepted()) {
        showRefusal(i, check);
        return;
    }
    rows_[i].Eingabefeld->setText(fromAnsi(check.text));
}

void TfrmParameter::showRefusal(std::size_t i, const EntryCheck& check) {
    // While the message and the refocus run, other edits lose focus too, e.g. the one the user
    // tabbed into. `leaving_` keeps their checks from running and stacking further messages.
    leaving_ = true;
    MsgBox(LoadStr(check.messageId), title(), MB_ICONWARNING);
    rows_[i].Eingabefeld->setText(fromAnsi(check.text));
    rows_[i].Eingabefeld->setFocus();
    leaving_ = false;
}

void TfrmParameter::EditKeyDown(std::size_t i, NavigationKey key) {
    // No target means the key does nothing.
    const std::optional<std::size_t> target = navigationTarget(i, rows_.size(), key);
    if (!target) return;
    rows_[*target].Eingabefeld->setFocus(Qt::TabFocusReason);
    // Scrolls the whole group box into view, not just the edit.
    sbParameter->ensureWidgetVisible(rows_[*target].GruppenBox);
}

std::optional<std::size_t> TfrmParameter::rowOf(const QObject* edit) const {
    // Every event of every edit comes through here: a look-up, not a search of the rows.
    const auto it = rowOfEdit_.find(edit);
    if (it == rowOfEdit_.end()) return std::nullopt;
    return it->second;
}

bool TfrmParameter::pressByMnemonic(QLabel* label, const QShortcutEvent& shortcut) {
    auto* button = qobject_cast<QAbstractButton*>(label->buddy());
    if (!button) return false;
    // Focus moves first, so a focused edit's `FocusOut` runs its check before any click.
    button->setFocus(Qt::ShortcutFocusReason);
    // An edit that refused to be left (its message has been shown) keeps the focus; the button
    // is not pressed then, or packing would show the same message a second time.
    if (!shortcut.isAmbiguous() && button->isEnabled() && button->window()->focusWidget() == button)
        button->animateClick();
    // True even when the click was held back, so the shortcut goes no further.
    return true;
}

// Handles label mnemonics first, then wheel scrolling on the viewport, then focus and keys of the
// parameter edits. Everything else goes to the base dialog.
bool TfrmParameter::eventFilter(QObject* watched, QEvent* event) {
    if (event->type() == QEvent::Shortcut) {
        if (auto* label = qobject_cast<QLabel*>(watched))
            return pressByMnemonic(label, *static_cast<QShortcutEvent*>(event));
    }
    if (watched == sbParameter->viewport() && event->type() == QEvent::Wheel) {
        QScrollBar* bar = sbParameter->verticalScrollBar();
        // A negative vertical angle delta is a turn toward the user, i.e. scrolling down.
        const bool down = static_cast<QWheelEvent*>(event)->angleDelta().y() < 0;
        bar->setValue(wheelScrollPosition(bar->value(), bar->maximum(), down));
        // Consumed, so the scroll area's own wheel scrolling does not run as well.
        return true;
    }
    const std::optional<std::size_t> i = rowOf(watched);
    if (!i) return TfrmCOMBasisDialog::eventFilter(watched, event);

    if (event->type() == QEvent::FocusOut) {
        const Qt::FocusReason reason = static_cast<QFocusEvent*>(event)->reason();
        // Another window taking the focus (a message box, the popup) is no leaving.
        if (!leaving_ && !transfer_ && reason != Qt::ActiveWindowFocusReason && reason != Qt::PopupFocusReason)
            EingabefeldExit(*i);
        // Not consumed: the edit still handles its own focus loss.
        return false;
    }
    if (event->type() != QEvent::KeyPress) return false;
    switch (static_cast<QKeyEvent*>(event)->key()) {
    case Qt::Key_Up: EditKeyDown(*i, NavigationKey::Up); return true;
    case Qt::Key_Down: EditKeyDown(*i, NavigationKey::Down); return true;
    case Qt::Key_PageUp: EditKeyDown(*i, NavigationKey::PageUp); return true;
    case Qt::Key_PageDown: EditKeyDown(*i, NavigationKey::PageDown); return true;
    case Qt::Key_Return:
    // Return and Enter move on like Tab, which runs the left edit's check through its `FocusOut`.
    // They are consumed, so the dialog never sees them as accepting.
    case Qt::Key_Enter: focusNextChild(); return true;
    default: break;
    }
    // Every other key reaches the edit: one the entry cannot take is flagged there
    // (NumericEntryField) and the text refused when it is left, never dropped unseen.
    return false;
}

// --- transfers -------------------------------------------------------------------------------

void TfrmParameter::copyIdentification() {
    // The identification written into saved files; reading the ECU fills it and loading a file
    // clears it.
    paraSetInfo_ = {parameter_.Teilenummer, parameter_.Seriennr, parameter_.Fertigungsdatum,
                    parameter_.Softwareversion};
}

void TfrmParameter::disableEcuButtonsWhenDisconnected() {
    // Only disables; nothing here ever re-enables the ECU buttons.
    if (parameter_.pDiagnoseAktiv && *parameter_.pDiagnoseAktiv) return;
    btnECULesen->setEnabled(false);
    btnECUSchreiben->setEnabled(false);
}

void TfrmParameter::btnECULesenClick() {
    // Declared outside the scope so it outlives the `Transfer`. Popup, hourglass and input block
    // are gone before any message is shown.
    ParameterReadOutcome outcome;
    {
        Transfer transfer(*this, 11642);
        outcome = readParameterBlockFor(parameter_, description_.ParaKonf.AnzahlBytes());
        copyIdentification();
    }
    // Writing is offered only after a successful read. The next line then takes the ECU write away
    // again when no diagnosis runs.
    btnECUSchreiben->setEnabled(outcome.read());
    btnPCSchreiben->setEnabled(outcome.read());
    disableEcuButtonsWhenDisconnected();
    if (!outcome.read()) {
        MsgBox(LoadStr(outcome.messageId), title(), MB_ICONWARNING);
        return;
    }
    // The block goes into `entries_` first, then from there into the edits.
    entries_->show(outcome.block);
    showEntries();
}

std::optional<std::vector<uint8_t>> TfrmParameter::packedBlock() {
    PackResult packed = entries_->pack();
    // Packing stops at a row the entry cannot take. That row's refusal is shown just as when
    // leaving the edit, and nothing is written.
    if (!packed.packed()) {
        showRefusal(*packed.failed, packed.check);
        return std::nullopt;
    }
    return std::move(packed.block);
}

void TfrmParameter::btnECUSchreibenClick() {
    const std::optional<std::vector<uint8_t>> block = packedBlock();
    if (!block) return;
    // The write clears the fault memory: the technician decides first, and No writes nothing.
    if (MsgBox(LoadStr(kClearsFaultMemoryQuestion), title(), MB_YESNO | MB_ICONQUESTION | MB_DEFBUTTON2) != IDYES)
        return;
    int messageId = 0;
    {
        Transfer transfer(*this, 11643);
        copyIdentification();
        // Set before the write, whatever its outcome.
        geschrieben_ = true;
        // The callback clears the fault memory through the interface object. Without one it
        // returns `NoErrorShown`.
        messageId = writeParameterBlockFor(parameter_, *block, [] {
            return KELTInterfaceObj ? KELTInterfaceObj->ClearFaultMemory() : NoErrorShown;
        });
        // Only a write that did not fail marks the values as unchanged; the same test picks the
        // message icon below.
        if (messageId != kWriteFailedText) entries_->Geaendert = false;
    }
    disableEcuButtonsWhenDisconnected();
    MsgBox(LoadStr(messageId), title(), messageId != kWriteFailedText ? MB_ICONINFORMATION : MB_ICONWARNING);
}

void TfrmParameter::btnPCLesenClick() {
    const std::string name = SelectReadData(kEcuDataFile, "");
    // An empty name means the file dialog was cancelled.
    if (name.empty()) return;
    ParameterFileLoad load;
    {
        BusyCursorScope busy(&HourglassCursor::application());
        load = loadParameterFile(name, parameter_.Systemname, description_);
    }
    if (load.loaded()) {
        // Values from a file carry no ECU identification, so a later save from them stores none.
        paraSetInfo_ = {};
        entries_->show(load.block);
        showEntries();
    }
    // A message follows either way; the icon tells success from failure.
    MsgBox(LoadStr(load.messageId), title(), load.loaded() ? MB_ICONINFORMATION : MB_ICONWARNING);
}

void TfrmParameter::btnPCSchreibenClick() {
    // Packing runs before the file dialog, so an entry that cannot be taken stops the save before
    // a name is asked for.
    const std::optional<std::vector<uint8_t>> block = packedBlock();
    if (!block) return;
    const std::string name = SelectWriteData(kEcuDataFile, "", false);
    if (name.empty()) return;
    ProfileWriteResult saved;
    {
        BusyCursorScope busy(&HourglassCursor::application());
        saved = saveParameterFile(name,
                                  {parameter_.Systemname, parameter_.Programmkennung,
                                   parameter_.DiagnoseKennung, paraSetInfo_},
                                  BlockInDatensatz(description_.ParaKonf, *block));
    }
    // On failure the message adds the system's text from the write result.
    if (!saved) {
        MsgBox(messageWithSystemText(kNotStoredText, saved.message), title(), MB_ICONWARNING);
        return;
    }
    // Only a stored file marks the values as unchanged.
    entries_->Geaendert = false;
    MsgBox(LoadStr(kStoredText), title(), MB_ICONINFORMATION);
}

void TfrmParameter::btnProtokollDruckenClick() {
    const std::optional<std::vector<uint8_t>> block = packedBlock();
    if (!block) return;
    // The connected ECU's texts, whatever the values' origin.
    TParameterPrint print(this);
    print.System = parameter_.Systemname;
    print.Teilenummer = parameter_.Teilenummer;
    print.Fertigungsdatum = parameter_.Fertigungsdatum;
    print.Seriennr = parameter_.Seriennr;
    // The print date comes from the program's clock.
    print.Datum = TodayString(programContext().clock());
    fillParameterPrint(print, description_.ParaKonf, BlockInDatensatz(description_.ParaKonf, *block));
    print.Anzeigen();
}

void TfrmParameter::btnOKClick() {
    // With changes pending, OK asks first; any answer but Yes keeps the window open. The results 1
    // and 2 passed to `done` are discarded by `Execute`.
    if (Geaendert() && MsgBox(LoadStr(11655), title(), MB_YESNO | MB_ICONQUESTION) != IDYES) return;
    done(1);
}

void TfrmParameter::btnAbbruchClick() { done(2); }

// Every message box of the window uses the application's title.
std::string TfrmParameter::title() const { return DiagAttr.Anwendungstitel; }
