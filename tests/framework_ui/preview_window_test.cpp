// The print preview under the offscreen platform: its tool bar, pages, zoom, wheel, printer scale,
// printing into a PDF file and a printer that cannot be used.
#include <gtest/gtest.h>

#include "FehlerspeicherProtokoll.h"
#include "FspReportLayout.h"
#include "MessageBox.h"
#include "NData.h"
#include "PdfText.h"
#include "Preview.h"
#include "ProtocolRecords.h"
#include "PreviewLogic.h"
#include "ReportRenderer.h"
#include "ReportTestSupport.h"
#include "ScriptedMessageBoxes.h"
#include "StringTable.h"
#include "TempDir.h"
#include "UiTestSupport.h"

#include <QComboBox>
#include <QDialogButtonBox>
#include <QGraphicsView>
#include <QImage>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPrintDialog>
#include <QPrintPreviewWidget>
#include <QPushButton>
#include <QScrollBar>
#include <QToolBar>
#include <QToolButton>
#include <QWheelEvent>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

namespace {

// A report whose runs are counted.
class CountedReport final : public ReportProducer {
public:
    // The layout keeps a pointer to this object's own record, so the record is built before the
    // layout is set up. protocolWith(entries) decides how many entries, and therefore pages, the
    // report has.
    explicit CountedReport(int entries) : record(protocolWith(entries)) {
        layout.record = &record;
        layout.columnMode = kSpalteAnzahl;
    }
    Report Prepare() override {
        // Every run of the report is counted. The tests use runs to see when the preview or a
        // print prepares the report again.
        ++runs;
        return layout.Prepare();
    }
    FehlerspeicherProtokoll record;
    FspReportLayout layout;
    int runs = 0;
};

class PreviewTest : public ::testing::Test {
protected:
    // The title becomes the caption of message boxes. The printer scale is a global that the scale
    // test changes, so it is reset both when the fixture is built and when it is destroyed.
    PreviewTest() {
        DiagAttr.Anwendungstitel = "Report test";
        currentPrinterScale = kPrinterScaleBase;
    }
    ~PreviewTest() override { currentPrinterScale = kPrinterScaleBase; }

    // The preview shown (not modally) with the report attached.
    void open(ReportProducer& report) {
        // The preview is shown non-modally, and events are processed until it is visible, so sizes
        // and zoom have been laid out before the test reads them.
        preview.attachReport(report);
        preview.show();
        ASSERT_TRUE(processEventsUntil([&] { return preview.isVisible(); }));
    }

    // Resizes the window so the preview area gets the size.
    void setPreviewArea(int width, int height) {
        // The window is resized by the difference between the wanted and the current preview size.
        // For example, a window 800 wide around an area 700 wide becomes 892 wide for an area of
        // 792. The function then waits until the area really has that size.
        const QSize area = preview.QRPreview1->size();
        preview.resize(preview.width() + width - area.width(), preview.height() + height - area.height());
        ASSERT_TRUE(processEventsUntil([&] { return preview.QRPreview1->size() == QSize(width, height); }));
    }

    // grab renders the preview widget to an image, so pages can be compared pixel by pixel.
    QImage shownPage() { return preview.QRPreview1->grab().toImage(); }

    TempDir dir;
    // Declared after dir because it is built from dir's path, and members are initialised in
    // declaration order.
    PdfReportPrinter printer{dir / "report.pdf"};
    ScriptedMessageBoxes boxes;
    Tfrm_Preview preview;
};

TEST_F(PreviewTest, ToolBarHoldsEveryControlInOrderWithItsHint) {
    EXPECT_EQ(preview.windowTitle(), "Print preview");
    EXPECT_TRUE(preview.isSizeGripEnabled());
    const std::vector<std::pair<std::string, std::string>> expected = {
        {"cmd_GanzeSeite", "Display full page"}, {"cmd_100", "Original size"},
        {"cmd_Seitenbreite", "Adapt to width"},  {"cmd_ErsteSeite", "First page"},
        {"cmd_SeiteZurueck", "Previous page"},   {"cmd_SeiteVor", "Next page"},
        {"cmd_LetzteSeite", "Last page"},        {"cmd_DruckInstall", "Printer setup"},
        {"cmd_Drucken", "Print"},                {"cmd_Exit", "Close print preview"},
        {"cbb_Scale", "Printer scaling"}};
    std::vector<std::pair<std::string, std::string>> shown;
    // The tool bar is walked in action order. Separators are skipped, as are actions without a
    // widget, so only real controls with their names and tooltips are compared.
    for (QAction* action : preview.ToolBar1->actions()) {
        if (action->isSeparator()) continue;
        if (QWidget* w = preview.ToolBar1->widgetForAction(action))
            shown.emplace_back(w->objectName().toStdString(), w->toolTip().toStdString());
    }
    EXPECT_EQ(shown, expected);

    for (QToolButton* b : {preview.cmd_GanzeSeite, preview.cmd_100, preview.cmd_Seitenbreite})
        EXPECT_TRUE(b->isCheckable());
    EXPECT_TRUE(preview.cmd_GanzeSeite->isChecked());
    EXPECT_EQ(preview.cmd_Exit->size(), QSize(39, 38));
    EXPECT_EQ(preview.cmd_Exit->iconSize(), QSize(32, 32));

    CountedReport report(3);
    open(report);
    // The expected scale items run from 200 % down to 25 % in steps of 25, with 100 % current at
    // the start.
    EXPECT_FALSE(preview.cbb_Scale->isVisible());
    QStringList items;
    for (int i = 0; i < preview.cbb_Scale->count(); ++i) items << preview.cbb_Scale->itemText(i);
    EXPECT_EQ(items, QStringList({"200 %", "175 %", "150 %", "125 %", "100 %", "75 %", "50 %", "25 %"}));
    EXPECT_EQ(preview.cbb_Scale->currentText(), "100 %");
}

// The preview opens on the whole page: nothing of it is cut off on the right or below.
TEST_F(PreviewTest, OpensOnTheWholePage) {
    // One entry gives a single page.
    CountedReport report(1);
    open(report);
    // The zoom first reads 100 and only becomes the full-page value after layout, so the test
    // waits for that change.
    ASSERT_TRUE(processEventsUntil([&] { return preview.zoom() != 100; }));
    const QSize area = preview.QRPreview1->size();
    // Integer division in both terms. An area of 792×519 gives 792*44/371 = 93 and 519*44/518 =
    // 44, so the smaller value, 44, fits the whole page.
    EXPECT_EQ(preview.zoom(), std::min(area.width() * 44 / 371, area.height() * 44 / 518));
    auto* view = preview.QRPreview1->findChild<QGraphicsView*>();
    ASSERT_NE(view, nullptr);
    QCoreApplication::processEvents();
    EXPECT_FALSE(view->horizontalScrollBar()->isVisible());
    // The paper lies wholly in the visible area: white in the middle, none on the edges.
    const QImage shown = view->viewport()->grab().toImage().convertToFormat(QImage::Format_RGB32);
    // Counts white pixels along one column (column true) or one row. White in the middle column
    // but none on the outer rows and columns means the paper lies wholly inside the viewport.
    auto whiteOnLine = [&](bool column, int at) {
        int white = 0;
        for (int i = 0; i < (column ? shown.height() : shown.width()); ++i)
            if (shown.pixel(column ? at : i, column ? i : at) == qRgb(255, 255, 255)) ++white;
        return white;
    };
    EXPECT_GT(whiteOnLine(true, shown.width() / 2), shown.height() / 2);
    for (int column : {0, shown.width() - 1}) EXPECT_EQ(whiteOnLine(true, column), 0) << "column " << column;
    for (int row : {0, shown.height() - 1}) EXPECT_EQ(whiteOnLine(false, row), 0) << "row " << row;
}

TEST_F(PreviewTest, PageButtonsStopAtTheEnds) {
    // 17 entries give 2 pages. The steps below check that moving back on page 1 and forward on
    // page 2 stay put.
    CountedReport report(17);
    open(report);
    ASSERT_EQ(preview.pageCount(), 2);
    EXPECT_EQ(preview.currentPage(), 1);

    struct Step {
        QToolButton* button;
        int page;
    };
    for (const Step& s : {Step{preview.cmd_SeiteZurueck, 1}, Step{preview.cmd_SeiteVor, 2},
                          Step{preview.cmd_SeiteVor, 2}, Step{preview.cmd_ErsteSeite, 1},
                          Step{preview.cmd_LetzteSeite, 2}, Step{preview.cmd_LetzteSeite, 2},
                          Step{preview.cmd_SeiteZurueck, 1}, Step{preview.cmd_SeiteZurueck, 1}}) {
        s.button->click();
        EXPECT_EQ(preview.currentPage(), s.page) << s.button->objectName().toStdString();
    }
}

TEST_F(PreviewTest, ZoomFollowsTheButtonAndTheArea) {
    CountedReport report(1);
    open(report);
    // With this area the full-page rule gives min(93, 44) = 44 and the width rule gives 93. After
    // resizing to 371×900, the width rule gives 371*44/371 = 44.
    setPreviewArea(792, 519);

    preview.cmd_GanzeSeite->click();
    EXPECT_EQ(preview.zoom(), 44);
    // The preview widget's factor is the zoom percentage divided by 100.
    EXPECT_DOUBLE_EQ(preview.QRPreview1->zoomFactor(), 0.44);
    preview.cmd_Seitenbreite->click();
    EXPECT_EQ(preview.zoom(), 93);
    // Resizing keeps the chosen button's rule.
    setPreviewArea(371, 900);
    EXPECT_EQ(preview.zoom(), 44);
    preview.cmd_100->click();
    EXPECT_EQ(preview.zoom(), 100);
    EXPECT_DOUBLE_EQ(preview.QRPreview1->zoomFactor(), 1.0);
}

TEST_F(PreviewTest, WheelScrollsTwentyPixels) {
    CountedReport report(1);
    open(report);
    preview.cmd_100->click();
    // At 100 % the page is far taller than 300 pixels, so the vertical scroll bar has room to move
    // both ways from 100.
    setPreviewArea(600, 300);  // at original size the page is far taller
    auto* view = preview.QRPreview1->findChild<QGraphicsView*>();
    ASSERT_NE(view, nullptr);
    QScrollBar* bar = view->verticalScrollBar();
    bar->setValue(100);

    // Sends one wheel notch (±120) straight to the viewport, where the preview handles scrolling.
    auto wheel = [&](int delta) {
        const QPointF at(50, 50);
        QWheelEvent event(at, view->viewport()->mapToGlobal(at), QPoint(), QPoint(0, delta), Qt::NoButton,
                          Qt::NoModifier, Qt::NoScrollPhase, false);
        QCoreApplication::sendEvent(view->viewport(), &event);
    };
    // Each notch moves 20 pixels: from 100 to 120, then 140, then back up to 120.
    wheel(-120);
    EXPECT_EQ(bar->value(), 120);
    wheel(-120);
    EXPECT_EQ(bar->value(), 140);
    wheel(120);
    EXPECT_EQ(bar->value(), 120);
}

TEST_F(PreviewTest, ScaleBoxTakesTwentyToThreeHundredOnEnter) {
    CountedReport report(1);
    open(report);
    auto enter = [&](const QString& text, Qt::Key key = Qt::Key_Return) {
        preview.cbb_Scale->setEditText(text);
        QKeyEvent press(QEvent::KeyPress, key, Qt::NoModifier);
        QCoreApplication::sendEvent(preview.cbb_Scale->lineEdit(), &press);
    };

    struct Case {
        const char* typed;
        int scale;       // the scale afterwards
        bool refused;    // message 11639
    };
    // The range 20 to 300 is inclusive, with or without " %". A refused entry (301, 19, abc, or a
    // number beyond int range) keeps the previous scale and shows it again as "N %".
    for (const Case& c : {Case{"125 %", 125, false}, Case{"300", 300, false}, Case{"301 %", 300, true},
                          Case{"19", 300, true}, Case{"20 %", 20, false}, Case{"abc", 20, true},
                          Case{"99999999999 %", 20, true}, Case{"75 %", 75, false}}) {
        boxes.shown.clear();
        enter(c.typed);
        SCOPED_TRACE(c.typed);
        EXPECT_EQ(currentPrinterScale, c.scale);
        EXPECT_EQ(preview.cbb_Scale->currentText().toStdString(), std::to_string(c.scale) + " %");
        ASSERT_EQ(boxes.shown.size(), c.refused ? 1u : 0u);
        if (c.refused) {
            EXPECT_EQ(boxes.shown[0].text, LoadStr(11639));
            EXPECT_EQ(boxes.shown[0].caption, "Report test");
            EXPECT_EQ(boxes.shown[0].flags & MB_ICONMASK, MB_ICONWARNING);
        }
    }
    // Other keys leave the box alone; picking an item sets it at once.
    enter("150 %", Qt::Key_A);
    EXPECT_EQ(currentPrinterScale, 75);
    // setCurrentIndex does not emit activated, so the signal is emitted by hand as a user's pick
    // would. Index 6 is "50 %".
    preview.cbb_Scale->setCurrentIndex(6);
    emit preview.cbb_Scale->activated(6);
    EXPECT_EQ(currentPrinterScale, 50);
}

TEST_F(PreviewTest, ScalingThereAndBackShowsTheFirstPageExactly) {
    CountedReport report(17);
    open(report);
    setPreviewArea(700, 500);
    const QImage first = shownPage();

    // Changing the scale re-renders the page; returning to 100 must give exactly the first image,
    // pixel for pixel.
    preview.DruckskalierungSetzen(25);
    EXPECT_NE(shownPage(), first);
    preview.DruckskalierungSetzen(100);
    EXPECT_EQ(shownPage(), first);
}

TEST_F(PreviewTest, PrintAfterPreviewingEqualsAPrintAlone) {
    CountedReport report(20);
    open(report);
    preview.cmd_LetzteSeite->click();
    preview.cmd_GanzeSeite->click();
    // open ran the report once and each print runs it again from the start, giving 3 runs in all.
    // Each print into the PDF file raises one information box.
    preview.cmd_Drucken->click();
    preview.cmd_Drucken->click();  // a second print runs the report from its start again
    // Each print into the file says where it went.
    EXPECT_EQ(boxes.shown.size(), 2u);
    EXPECT_EQ(report.runs, 3);

    const std::filesystem::path alone = dir / "alone.pdf";
    QPrinter direct(QPrinter::HighResolution);
    direct.setOutputFormat(QPrinter::PdfFormat);
    direct.setOutputFileName(QString::fromStdString(alone.string()));
    CountedReport fresh(20);
    // A print straight to a second PDF, without the preview, is the reference: both files must
    // have 2 pages with equal text, and entry 20 ends up on page 2.
    ASSERT_TRUE(printReport(fresh.Prepare(), direct, kPrinterScaleBase).printed());

    ASSERT_EQ(pdfPageCount(dir / "report.pdf"), 2);
    ASSERT_EQ(pdfPageCount(alone), 2);
    for (int page = 1; page <= 2; ++page)
        EXPECT_EQ(pdfPageText(dir / "report.pdf", page), pdfPageText(alone, page));
    EXPECT_NE(pdfPageText(alone, 2).find("Valve 20 (20)"), std::string::npos);
}

TEST_F(PreviewTest, UnusablePrinterIsNamedOnceAndThePreviewStaysForAnother) {
    CountedReport report(3);
    open(report);
    const std::filesystem::path unreachable = dir / "no such folder" / "report.pdf";
    // The folder does not exist, so printing into this path must fail.
    printer.printTo(unreachable);

    preview.cmd_Drucken->click();
    ASSERT_EQ(boxes.shown.size(), 1u);
    const ShownBox& box = boxes.shown[0];
    EXPECT_NE(box.text.find(unreachable.string()), std::string::npos) << box.text;
    // The warning names the unreachable path and contains string-table text 11974. The preview
    // stays open and no file is created.
    EXPECT_NE(box.text.find(LoadStr(11974)), std::string::npos) << box.text;
    EXPECT_EQ(box.caption, "Report test");
    EXPECT_EQ(box.flags & MB_ICONMASK, MB_ICONWARNING);
    EXPECT_TRUE(preview.isVisible());
    EXPECT_FALSE(std::filesystem::exists(unreachable));

    // No printer at all: said so.
    printer.printer().setOutputFileName(QString());
    preview.cmd_Drucken->click();
    ASSERT_EQ(boxes.shown.size(), 2u);
    EXPECT_EQ(boxes.shown[1].text, LoadStr(11971));

    // Another printer chosen in the set-up prints, and the preview shows the report afresh.
    const std::filesystem::path good = dir / "second.pdf";
    // The set-up answer switches the target to a writable file and accepts. Accepting makes the
    // preview run the report once more.
    printer.setUpAnswer = [&](QPrinter&) {
        printer.printTo(good);
        return true;
    };
    const int runsBefore = report.runs;
    preview.cmd_DruckInstall->click();
    EXPECT_EQ(printer.setUps, 1);
    EXPECT_EQ(report.runs, runsBefore + 1);
    preview.cmd_Drucken->click();
    ASSERT_EQ(boxes.shown.size(), 3u);
    EXPECT_EQ(boxes.shown[2].flags & MB_ICONMASK, MB_ICONINFORMATION);
    // 3 entries fit on one page.
    EXPECT_EQ(pdfPageCount(good), 1);
}

// A print into a PDF file names the file, whole and absolute, so the technician finds it; a
// print to a printer tells nothing.
TEST_F(PreviewTest, PrintIntoAFileSaysWhereTheFileIs) {
    CountedReport report(3);
    open(report);
    // The name holds spaces and "%s" to check that the path appears in the message literally,
    // whole and absolute.
    const std::filesystem::path file = dir / "protocols" / "Bus 17 %s.pdf";
    std::filesystem::create_directories(file.parent_path());
    printer.printTo(file);
    preview.cmd_Drucken->click();
    ASSERT_EQ(boxes.shown.size(), 1u);
    const ShownBox& box = boxes.shown[0];
    EXPECT_EQ(box.text, "The pages have been printed into the PDF file\n\n" + file.string());
    EXPECT_EQ(box.caption, "Report test");
    EXPECT_EQ(box.flags, static_cast<unsigned>(MB_OK | MB_ICONINFORMATION));
    EXPECT_EQ(pdfPageCount(file), 1);
    EXPECT_TRUE(preview.isVisible());

    // A QPrinter with no output file name counts as a paper printer, for which printDoneText
    // returns no message.
    QPrinter paper;
    paper.setOutputFileName(QString());  // a printer, or none set up: nothing to find
    EXPECT_EQ(printDoneText(paper), "");
}

TEST_F(PreviewTest, ModalResultIsThreeFromExitAndTwoFromTheCloseBox) {
    CountedReport report(1);
    struct Case {
        const char* way;
        std::function<void(Tfrm_Preview&)> close;
        int result;
    };
    for (const Case& c : {Case{"exit", [](Tfrm_Preview& p) { p.cmd_Exit->click(); }, 3},
                          Case{"close box", [](Tfrm_Preview& p) { p.close(); }, 2},
                          Case{"escape", [](Tfrm_Preview& p) { pressEscape(&p); }, 2}}) {
        // Each case needs its own modal preview, since the way it is closed decides the result.
        Tfrm_Preview modal;
        ModalScript script([&](QWidget*) {
            // While ReportAnzeigen blocks, shownPreview returns the window being shown, and the
            // report has already been prepared into one page.
            ASSERT_EQ(shownPreview(), &modal);
            EXPECT_EQ(modal.pageCount(), 1);
            c.close(modal);
        });
        // cmd_Exit closes with 3; the close box and Escape give 2.
        EXPECT_EQ(modal.ReportAnzeigen(report), c.result) << c.way;
        EXPECT_TRUE(script.ran());
    }
}

}  // namespace

// The printer set-up only chooses the printer: its confirm button says so instead of "Print".
TEST(PrinterSetUp, TheConfirmButtonSaysItChoosesThePrinter) {
    // setUp opens a QPrintDialog; the script rejects it, so setUp returns false.
    QtReportPrinter service;
    QString confirm;
    bool printDialog = false;
    ModalScript script([&](QWidget* modal) {
        printDialog = qobject_cast<QPrintDialog*>(modal) != nullptr;
        // The button box's OK button carries the text from string-table entry 11963 instead of the
        // dialog's default label.
        if (auto* buttons = modal->findChild<QDialogButtonBox*>())
            if (QPushButton* ok = buttons->button(QDialogButtonBox::Ok)) confirm = ok->text();
        static_cast<QDialog*>(modal)->reject();
    });
    EXPECT_FALSE(service.setUp(nullptr));
    ASSERT_TRUE(script.ran());
    EXPECT_TRUE(printDialog);
    EXPECT_EQ(confirm, QString::fromStdString(LoadStr(11963)));
}
