/*
 * Shows a report in a resizable print preview and can print it. The preview widget paints into a
 * high-resolution printer set to PDF output, so no device is opened; `prepareAndAttach` prepares
 * the report into `shown_`, and every repaint draws that same result at `currentPrinterScale`. The
 * three zoom buttons are exclusive, and `FormResize` recomputes the zoom percent from the chosen
 * mode and the preview's size, on each click and each resize. A new scale or a printer setup
 * prepares the report again and returns to the page that was showing. Printing prepares the report
 * anew and sends it to the program's shared printer service.
 */
#include "Preview.h"

#include "Artwork.h"
#include "MessageBox.h"
#include "NData.h"
#include "Numbers.h"
#include "PreviewLogic.h"
#include "ReportPrinter.h"
#include "ReportRenderer.h"
#include "StringTable.h"
#include "TextCodec.h"

#include <QButtonGroup>
#include <QComboBox>
#include <QEvent>
#include <QGraphicsView>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPrintPreviewWidget>
#include <QPrinter>
#include <QScrollBar>
#include <QToolBar>
#include <QToolButton>
#include <QVBoxLayout>
#include <QWheelEvent>

#include <algorithm>

namespace {

// `kIdScaleRange` is the string id of the out-of-range scale message. The wheel scrolls the page
// by `kWheelStep` scroll-bar units per event. `kEnterKey` is the code `cbb_ScaleKeyDown` takes as
// Enter; `eventFilter` maps both Qt Return and Enter to it.
constexpr int kIdScaleRange = 11639;
constexpr int kWheelStep = 20;
constexpr int kEnterKey = 13;
constexpr int kCancelResult = 2;  // the close box and Escape

// Each tool button is parented to the bar, added to it, and given a fixed 39×38 size around its
// 32×32 icon.
QToolButton* toolButton(QToolBar* bar, const char* name, PreviewTool tool, const char* hint) {
    auto* button = new QToolButton(bar);
    button->setObjectName(QString::fromLatin1(name));
    button->setIcon(previewToolIcon(tool));
    button->setIconSize(QSize(32, 32));
    button->setFixedSize(39, 38);
    button->setToolTip(QString::fromLatin1(hint));
    button->setAutoRaise(true);
    bar->addWidget(button);
    return button;
}

}  // namespace

Tfrm_Preview::Tfrm_Preview(QWidget* owner)
    : TfrmCOMBasisDialog(owner, Placement::ScreenCentre),
      previewPrinter_(new QPrinter(QPrinter::HighResolution)) {
    setObjectName(QStringLiteral("frm_Preview"));
    setWindowTitle(QStringLiteral("Print preview"));
    resize(820, 700);
    // Sizeable, whatever the base's frame says.
    setWindowFlag(Qt::MSWindowsFixedSizeDialogHint, false);
    setWindowFlag(Qt::WindowMaximizeButtonHint, true);
    setSizeGripEnabled(true);
    // The preview only records pages; it never opens a device.
    previewPrinter_->setOutputFormat(QPrinter::PdfFormat);

    ToolBar1 = new QToolBar(this);
    ToolBar1->setObjectName(QStringLiteral("ToolBar1"));
    ToolBar1->setIconSize(QSize(32, 32));
    cmd_GanzeSeite = toolButton(ToolBar1, "cmd_GanzeSeite", PreviewTool::FullPage, "Display full page");
    cmd_100 = toolButton(ToolBar1, "cmd_100", PreviewTool::OriginalSize, "Original size");
    cmd_Seitenbreite = toolButton(ToolBar1, "cmd_Seitenbreite", PreviewTool::PageWidth, "Adapt to width");
    ToolBar1->addSeparator();
    cmd_ErsteSeite = toolButton(ToolBar1, "cmd_ErsteSeite", PreviewTool::FirstPage, "First page");
    cmd_SeiteZurueck = toolButton(ToolBar1, "cmd_SeiteZurueck", PreviewTool::PreviousPage, "Previous page");
    cmd_SeiteVor = toolButton(ToolBar1, "cmd_SeiteVor", PreviewTool::NextPage, "Next page");
    cmd_LetzteSeite = toolButton(ToolBar1, "cmd_LetzteSeite", PreviewTool::LastPage, "Last page");
    ToolBar1->addSeparator();
    cmd_DruckInstall = toolButton(ToolBar1, "cmd_DruckInstall", PreviewTool::PrinterSetup, "Printer setup");
    cmd_Drucken = toolButton(ToolBar1, "cmd_Drucken", PreviewTool::Print, "Print");
    cmd_Exit = toolButton(ToolBar1, "cmd_Exit", PreviewTool::Exit, "Close print preview");

    cbb_Scale = new QComboBox(ToolBar1);
    cbb_Scale->setObjectName(QStringLiteral("cbb_Scale"));
    cbb_Scale->setToolTip(QStringLiteral("Printer scaling"));
    cbb_Scale->setEditable(true);
    cbb_Scale->setInsertPolicy(QComboBox::NoInsert);
    // Eight preset scales. The box is editable, but `NoInsert` keeps typed values out of the list.
    for (const char* item : {"200 %", "175 %", "150 %", "125 %", "100 %", "75 %", "50 %", "25 %"})
        cbb_Scale->addItem(QString::fromLatin1(item));
    // Both the combo and its line edit are filtered, so Enter is caught whichever of them has the
    // focus.
    cbb_Scale->installEventFilter(this);
    cbb_Scale->lineEdit()->installEventFilter(this);
    // The layout keeps the scale box out of sight; the scale then stays as it is.
    ToolBar1->addWidget(cbb_Scale)->setVisible(false);
    showScale();

    auto* zoomGroup = new QButtonGroup(this);
    // In the exclusive group, one zoom button stays checked, and each click refits the zoom.
    for (QToolButton* button : {cmd_GanzeSeite, cmd_100, cmd_Seitenbreite}) {
        button->setCheckable(true);
        zoomGroup->addButton(button);
        connect(button, &QToolButton::clicked, this, &Tfrm_Preview::FormResize);
    }
    // Opens on the whole page: at original size an A4 page is wider than the window and is cut.
    cmd_GanzeSeite->setChecked(true);
    connect(cmd_ErsteSeite, &QToolButton::clicked, this, &Tfrm_Preview::cmd_ErsteSeiteClick);
    connect(cmd_SeiteZurueck, &QToolButton::clicked, this, &Tfrm_Preview::cmd_SeiteZurueckClick);
    connect(cmd_SeiteVor, &QToolButton::clicked, this, &Tfrm_Preview::cmd_SeiteVorClick);
    connect(cmd_LetzteSeite, &QToolButton::clicked, this, &Tfrm_Preview::cmd_LetzteSeiteClick);
    connect(cmd_DruckInstall, &QToolButton::clicked, this, &Tfrm_Preview::cmd_DruckInstallClick);
    connect(cmd_Drucken, &QToolButton::clicked, this, &Tfrm_Preview::cmd_DruckenClick);
    connect(cmd_Exit, &QToolButton::clicked, this, &Tfrm_Preview::cmd_ExitClick);
    connect(cbb_Scale, &QComboBox::activated, this, &Tfrm_Preview::cbb_ScaleClick);

    QRPreview1 = new QPrintPreviewWidget(previewPrinter_, this);
    QRPreview1->setObjectName(QStringLiteral("QRPreview1"));
    // `zoom_` is a percent and the widget wants a factor: for example, 75 becomes 0.75.
    QRPreview1->setZoomFactor(zoom_ / 100.0);
    // The widget asks for pages on every `updatePreview`, and `paintPages` draws the stored
    // `shown_`.
    connect(QRPreview1, &QPrintPreviewWidget::paintRequested, this, &Tfrm_Preview::paintPages);
    QRPreview1->installEventFilter(this);
    // Wheel events reach the graphics view's viewport rather than the preview widget itself, so
    // the viewport is filtered too.
    if (auto* view = QRPreview1->findChild<QGraphicsView*>()) view->viewport()->installEventFilter(this);

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(ToolBar1);
    layout->addWidget(QRPreview1, 1);
}

Tfrm_Preview::~Tfrm_Preview() {
    // The preview widget paints with the printer: it goes first.
    delete QRPreview1;
    delete previewPrinter_;
}

// Returns the `exec` result: `kExitResult` from the close button, 2 from Escape or the close box.
int Tfrm_Preview::ReportAnzeigen(ReportProducer& report) {
    attachReport(report);
    return exec();
}

void Tfrm_Preview::attachReport(ReportProducer& report) {
    report_ = &report;
    prepareAndAttach();
    goToPage(1);
}

void Tfrm_Preview::prepareAndAttach() {
    if (!report_) return;
    // The prepared report is kept, so repaints after a zoom or resize reuse it without preparing
    // again.
    shown_ = report_->Prepare();
    preparePrinter(*previewPrinter_, shown_);
    QRPreview1->updatePreview();
}

void Tfrm_Preview::paintPages(QPrinter* printer) {
    // Each repaint uses the scale as it stands at that moment.
    paintReport(shown_, *printer, currentPrinterScale);
}

int Tfrm_Preview::pageCount() const { return QRPreview1->pageCount(); }

int Tfrm_Preview::currentPage() const { return QRPreview1->currentPage(); }

void Tfrm_Preview::goToPage(int page) {
    // Never beyond the report's pages.
    const int last = pageCount();
    // With no pages, the current page stays as it is. Otherwise the page is clamped: page 0 (Back
    // on page 1) becomes 1, and one past the end becomes the last page.
    if (last < 1) return;
    QRPreview1->setCurrentPage(std::clamp(page, 1, last));
}

// Starts from original size; only one zoom button can be checked, so at most one of the two tests
// below changes the mode. The percent comes from the preview's current width and height.
void Tfrm_Preview::FormResize() {
    PreviewZoomMode mode = PreviewZoomMode::OriginalSize;
    if (cmd_GanzeSeite->isChecked()) mode = PreviewZoomMode::FullPage;
    if (cmd_Seitenbreite->isChecked()) mode = PreviewZoomMode::PageWidth;
    zoom_ = previewZoom(mode, QRPreview1->width(), QRPreview1->height());
    QRPreview1->setZoomFactor(zoom_ / 100.0);
}

void Tfrm_Preview::cmd_ErsteSeiteClick() { goToPage(1); }
void Tfrm_Preview::cmd_SeiteZurueckClick() { goToPage(currentPage() - 1); }
void Tfrm_Preview::cmd_SeiteVorClick() { goToPage(currentPage() + 1); }
void Tfrm_Preview::cmd_LetzteSeiteClick() { goToPage(pageCount()); }

void Tfrm_Preview::cmd_DruckInstallClick() {
    // Whether or not setup was accepted, the report is prepared and painted again, and the view
    // returns to the page it showed, clamped if the page count changed.
    reportPrinterService().setUp(this);
    const int page = currentPage();
    prepareAndAttach();
    goToPage(page);
}

void Tfrm_Preview::cmd_DruckenClick() {
    if (!report_) return;
    QPrinter& printer = reportPrinterService().printer();
    // Printing prepares the report again rather than reusing `shown_`, and it goes to the
    // service's printer, not the preview's PDF printer.
    const ReportPrintOutcome outcome = printReport(report_->Prepare(), printer, currentPrinterScale);
    // A failure gives a warning. A success gives a notice only when `printDoneText` returns text.
    if (!outcome.printed())
        MsgBox(printFailureText(outcome, printer), DiagAttr.Anwendungstitel, MB_OK | MB_ICONWARNING);
    else if (const std::string done = printDoneText(printer); !done.empty())
        MsgBox(done, DiagAttr.Anwendungstitel, MB_OK | MB_ICONINFORMATION);
}

void Tfrm_Preview::cmd_ExitClick() { done(kExitResult); }

void Tfrm_Preview::reject() { done(kCancelResult); }

void Tfrm_Preview::DruckskalierungSetzen(int percent) {
    // A rejected scale only shows the message and puts the current scale back in the box; nothing
    // is prepared again.
    if (!scaleAccepted(percent)) {
        MsgBox(LoadStr(kIdScaleRange), DiagAttr.Anwendungstitel, MB_OK | MB_ICONWARNING);
        showScale();
        return;
    }
    // An accepted scale is stored and shown, the report is prepared and painted again, and the
    // view returns to the same page.
    currentPrinterScale = percent;
    showScale();
    const int page = currentPage();
    prepareAndAttach();
    goToPage(page);
}

void Tfrm_Preview::showScale() {
    // Shows the percent with a space and a sign: for example, 75 becomes "75 %".
    cbb_Scale->setEditText(QString::fromStdString(numbers::formatInt(currentPrinterScale)) + QStringLiteral(" %"));
}

void Tfrm_Preview::cbb_ScaleClick() {
    // The typed or picked text is converted to ANSI and parsed by `scaleFromText`;
    // `DruckskalierungSetzen` then checks the range.
    DruckskalierungSetzen(scaleFromText(toAnsi(cbb_Scale->currentText())));
}

void Tfrm_Preview::cbb_ScaleKeyDown(int key) {
    if (key == kEnterKey) cbb_ScaleClick();
}

void Tfrm_Preview::FormMouseWheelDown() {
    // Moves the vertical scroll bar down by `kWheelStep`; the scroll bar keeps the value within
    // its own range.
    if (auto* view = QRPreview1->findChild<QGraphicsView*>())
        view->verticalScrollBar()->setValue(view->verticalScrollBar()->value() + kWheelStep);
}

void Tfrm_Preview::FormMouseWheelUp() {
    if (auto* view = QRPreview1->findChild<QGraphicsView*>())
        view->verticalScrollBar()->setValue(view->verticalScrollBar()->value() - kWheelStep);
}

bool Tfrm_Preview::eventFilter(QObject* watched, QEvent* event) {
    // Any resize of the preview refits the zoom to the chosen mode.
    if (watched == QRPreview1 && event->type() == QEvent::Resize) {
        FormResize();
    } else if (event->type() == QEvent::Wheel && watched != cbb_Scale && watched != cbb_Scale->lineEdit()) {
        const auto* wheel = static_cast<QWheelEvent*>(event);
        if (wheel->angleDelta().y() < 0)
            FormMouseWheelDown();
        else if (wheel->angleDelta().y() > 0)
            FormMouseWheelUp();
        return true;
    } else if ((watched == cbb_Scale || watched == cbb_Scale->lineEdit()) && event->type() == QEvent::KeyPress) {
        const int key = static_cast<QKeyEvent*>(event)->key();
        if (key == Qt::Key_Return || key == Qt::Key_Enter) {
            cbb_ScaleKeyDown(kEnterKey);
            return true;
        }
    }
    return TfrmCOMBasisDialog::eventFilter(watched, event);
}
