/*
 * Shows driver and ECU errors in a dialog built on TNBasisDialog: a bold error text, a grid with
 * error code, request and reply, and a picture. The texts come from a TNBasisErrorHandlerTexts
 * object that each constructor level chooses and passes down. In the base, btn1 closes with
 * GiveUp, btn2 with RepeatOperation, and btn3 is hidden. FehlerAnzeigen and the TNInitEcuEH
 * Execute calls hand the text object and the code to runErrorDialog, with a callback that fills
 * the labels and runs the dialog modally. TfrmInitDIErrorHandler records which button was pressed,
 * and TNInitEcuEH lets btn3 run a selection window.
 */
#include "ErrorHandler.h"

#include "Artwork.h"
#include "HourglassCursor.h"
#include "NData.h"
#include "TextCodec.h"

#include <QGridLayout>
#include <QGroupBox>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

namespace {

// Shown in the value labels until a text is filled in.
const QString kNotFilled = QStringLiteral("-");

QLabel* valueLabel(QWidget* parent, const char* name) {
    auto* label = new QLabel(kNotFilled, parent);
    label->setObjectName(QString::fromLatin1(name));
    label->setTextFormat(Qt::PlainText);
    // Selectable, so the user can copy codes and telegrams out of the dialog.
    label->setTextInteractionFlags(Qt::TextSelectableByMouse);
    return label;
}

}  // namespace

// --- TNBasisErrorHandler ----------------------------------------------------------------------

TNBasisErrorHandler::TNBasisErrorHandler(QWidget* owner, DriverTrace trace)
    : TNBasisErrorHandler(owner, std::make_unique<TNBasisErrorHandlerTexts>(trace)) {}

// The dialog owns the text object for its whole life.
TNBasisErrorHandler::TNBasisErrorHandler(QWidget* owner, std::unique_ptr<TNBasisErrorHandlerTexts> texts)
    : TNBasisDialog(owner), texts_(std::move(texts)) {
    setWindowTitle(QStringLiteral("NBasisErrorHandler"));
    buildLayout();

    btn1->setText(QStringLiteral("&Cancel"));
    // The clicked button closes the dialog, and exec() returns its result.
    closeWith(btn1, GiveUp);
    btn2->setText(QStringLiteral("&OK"));
    closeWith(btn2, RepeatOperation);
    btn3->hide();
}

TNBasisErrorHandler::~TNBasisErrorHandler() = default;

void TNBasisErrorHandler::buildLayout() {
    // The base dialog's show event can enlarge this further if the layout needs more room.
    setMinimumSize(570, 400);

    GroupBoxFehlerUndUrsache = new QGroupBox(QStringLiteral("INFORMATION"), clientArea());
    GroupBoxFehlerUndUrsache->setObjectName(QStringLiteral("GroupBoxFehlerUndUrsache"));
    lblFehlertext = new QLabel(GroupBoxFehlerUndUrsache);
    lblFehlertext->setObjectName(QStringLiteral("lblFehlertext"));
    lblFehlertext->setTextFormat(Qt::PlainText);
    lblFehlertext->setWordWrap(true);
    lblFehlertext->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    QFont bold = lblFehlertext->font();
    bold.setBold(true);
    lblFehlertext->setFont(bold);
    auto* infoLayout = new QVBoxLayout(GroupBoxFehlerUndUrsache);
    infoLayout->addWidget(lblFehlertext);

    GroupBoxZusatzinfo = new QGroupBox(QStringLiteral("ADDITIONAL INFORMATION"), clientArea());
    GroupBoxZusatzinfo->setObjectName(QStringLiteral("GroupBoxZusatzinfo"));
    LabelFehlerCode = valueLabel(GroupBoxZusatzinfo, "LabelFehlerCode");
    LabelRequest = valueLabel(GroupBoxZusatzinfo, "LabelRequest");
    LabelResponse = valueLabel(GroupBoxZusatzinfo, "LabelResponse");
    auto* details = new QGridLayout(GroupBoxZusatzinfo);
    const struct {
        const char* caption;
        QLabel* value;
    } rows[] = {{"Error code:", LabelFehlerCode}, {"Request:", LabelRequest}, {"Reply:", LabelResponse}};
    int row = 0;
    for (const auto& r : rows) {
        details->addWidget(new QLabel(QString::fromLatin1(r.caption), GroupBoxZusatzinfo), row, 0);
        details->addWidget(r.value, row, 1);
        ++row;
    }
    // The value column takes the free width; the captions keep their own.
    details->setColumnStretch(1, 1);

    Image1 = new PictureView(errorPicture(), clientArea());
    Image1->setObjectName(QStringLiteral("Image1"));

    auto* layout = new QGridLayout(clientArea());
    layout->setContentsMargins(0, 12, 0, 0);
    // The error text spans both columns and takes the spare height through row stretch 0; the
    // details sit below on the left, the picture on the right.
    layout->addWidget(GroupBoxFehlerUndUrsache, 0, 0, 1, 2);
    layout->addWidget(GroupBoxZusatzinfo, 1, 0);
    layout->addWidget(Image1, 1, 1, Qt::AlignRight | Qt::AlignBottom);
    layout->setRowStretch(0, 1);
    layout->setColumnStretch(0, 1);
}

void TNBasisErrorHandler::showTexts(const ErrorDialogTexts& texts) {
    // The title is replaced only after useApplicationTitle and only with a non-empty application
    // title.
    if (applicationTitle_ && !DiagAttr.Anwendungstitel.empty()) setWindowTitle(fromAnsi(DiagAttr.Anwendungstitel));
    lblFehlertext->setText(fromAnsi(texts.fehlerText));
    LabelFehlerCode->setText(fromAnsi(texts.fehlerCodeText));
    LabelRequest->setText(fromAnsi(texts.requestText));
    LabelResponse->setText(fromAnsi(texts.responseText));
}

int TNBasisErrorHandler::FehlerAnzeigen(int32_t code) {
    // The callback fills the labels and returns the result of exec(), run under a normal cursor.
    return runErrorDialog(*texts_, code, [this](const ErrorDialogTexts& texts) {
        showTexts(texts);
        NormalCursorWhileAsking asking;
        return exec();
    });
}

bool TNBasisErrorHandler::prepareFehlerAnzeigen(int32_t code) {
    // Code 0 shows nothing and returns false; otherwise the result is reset so no old result is
    // read.
    if (code == 0) return false;
    setResult(0);
    showTexts(texts_->dialogTexts(code));
    return true;
}

// --- the text levels --------------------------------------------------------------------------

TNJED677ErrorHandler::TNJED677ErrorHandler(QWidget* owner, DriverTrace trace)
    : TNJED677ErrorHandler(owner, std::make_unique<TNJED677ErrorHandlerTexts>(trace)) {}

TNJED677ErrorHandler::TNJED677ErrorHandler(QWidget* owner, std::unique_ptr<TNBasisErrorHandlerTexts> texts)
    : TNBasisErrorHandler(owner, std::move(texts)) {
    setWindowTitle(QStringLiteral("JED677 Errorhandler "));
    useApplicationTitle();
}

TNErrorHandler::TNErrorHandler(QWidget* owner, DriverTrace trace)
    : TNJED677ErrorHandler(owner, std::make_unique<TNErrorHandlerTexts>(trace)) {
    setWindowTitle(QStringLiteral("NErrorHandler"));
}

// --- TfrmInitDIErrorHandler -------------------------------------------------------------------

TfrmInitDIErrorHandler::TfrmInitDIErrorHandler(QWidget* owner, DriverTrace trace)
    : TNBasisErrorHandler(owner, trace) {
    setWindowTitle(QStringLiteral("Diagnostic Interface : Initialization failed"));

    // The base connects btn1 and btn2 to close the dialog; the choice must be set first, so
    // every button gets one handler of its own here.
    for (QPushButton* button : {btn1, btn2, btn3}) button->disconnect(this);
    const struct {
        QPushButton* button;
        const char* caption;
        Choice choice;
        int modalResult;
    } buttons[] = {
        {btn1, "&Cancel", ChoiceCancel, GiveUp},
        {btn2, "&Repeat", ChoiceRepeat, RepeatOperation},
        {btn3, "&Select a new interface", ChoiceNewInterface, RepeatOperation},
    };
    for (const auto& b : buttons) {
        b.button->setText(QString::fromLatin1(b.caption));
        // btn2 and btn3 both return RepeatOperation, so only choice_ tells a repeat from a new
        // interface.
        connect(b.button, &QPushButton::clicked, this, [this, choice = b.choice, result = b.modalResult] {
            choice_ = choice;
            done(result);
        });
    }
    btn3->show();
}

void TfrmInitDIErrorHandler::prepareExecute(int32_t code) {
    // Closing without a button, for example with Esc, leaves Cancel as the choice.
    choice_ = ChoiceCancel;
    setResult(0);
    showTexts(texts().dialogTexts(code));
}

void TfrmInitDIErrorHandler::Execute(uint8_t& choice, int32_t code) {
    prepareExecute(code);
    NormalCursorWhileAsking asking;
    exec();
    // Written back after exec() returns, from the handler that closed the dialog.
    choice = choice_;
}

// --- TNInitEcuEH ------------------------------------------------------------------------------

TNInitEcuEH::TNInitEcuEH(QWidget* owner, DriverTrace trace) : TNBasisErrorHandler(owner, trace) {
    setWindowTitle(QStringLiteral("ECU : Initialization failed"));
    btn1->setText(QStringLiteral("&Cancel"));
    btn2->setText(QStringLiteral("&Repeat"));
    btn3->setText(QStringLiteral("&Select a new interface"));  // the same choice as in the interface dialog
    btn3->show();
    // Stays disabled until a selection window is passed in.
    btn3->setEnabled(false);
    connect(btn3, &QPushButton::clicked, this, [this] {
        // A click without a selection window does nothing, and the dialog stays open.
        if (!selection_) return;
        // The selection window's result is this dialog's result; finishExecute maps it.
        done(selection_->exec());
    });
}

void TNInitEcuEH::useSelectionWindow(QDialog* selection) {
    selection_ = selection;
    // Passing null disables btn3 again.
    btn3->setEnabled(selection != nullptr);
}

int TNInitEcuEH::Execute(TNBasisErrorHandler& handler, int32_t code, QDialog* selection) {
    return Execute(handler.texts(), code, selection);
}

int TNInitEcuEH::Execute(TNBasisErrorHandlerTexts& handler, int32_t code, QDialog* selection) {
    useSelectionWindow(selection);
    // Each showing starts from a reset result, then fills the labels and runs the dialog under a
    // normal cursor.
    return runErrorDialog(handler, code, [this](const ErrorDialogTexts& texts) {
        setResult(0);
        showTexts(texts);
        NormalCursorWhileAsking asking;
        return exec();
    });
}

bool TNInitEcuEH::prepareExecute(TNBasisErrorHandlerTexts& handler, int32_t code, QDialog* selection) {
    // The selection window is set even when code 0 shows nothing.
    useSelectionWindow(selection);
    if (code == 0) return false;
    setResult(0);
    showTexts(handler.dialogTexts(code));
    return true;
}
