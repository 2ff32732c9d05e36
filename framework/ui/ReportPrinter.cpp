#include "ReportPrinter.h"

#include "StringTable.h"
#include "TextCodec.h"

#include <QCoreApplication>
#include <QDialogButtonBox>
#include <QPrintDialog>
#include <QPushButton>

namespace {
ReportPrinterService* installedService = nullptr;
QtReportPrinter* programPrinter = nullptr;

// The printer goes with the application object, while the print system is still there.
void deleteProgramPrinter() {
    delete programPrinter;
    programPrinter = nullptr;
}
}

QtReportPrinter::QtReportPrinter() : printer_(QPrinter::HighResolution) {}

bool QtReportPrinter::setUp(QWidget* owner) {
    QPrintDialog dialog(&printer_, owner);
    // The report decides pages and copies; the dialog only chooses the printer or the file.
    dialog.setOption(QAbstractPrintDialog::PrintPageRange, false);
    dialog.setOption(QAbstractPrintDialog::PrintSelection, false);
    dialog.setOption(QAbstractPrintDialog::PrintCurrentPage, false);
    // Qt labels the confirm button "Print", but here it only chooses the printer for later.
    static constexpr int kIdUseThisPrinter = 11963;
    if (auto* buttons = dialog.findChild<QDialogButtonBox*>())
        if (QPushButton* ok = buttons->button(QDialogButtonBox::Ok)) ok->setText(fromAnsi(LoadStr(kIdUseThisPrinter)));
    return dialog.exec() == QDialog::Accepted;
}

ReportPrinterService* installReportPrinterService(ReportPrinterService* service) {
    ReportPrinterService* previous = installedService;
    installedService = service;
    return previous;
}

ReportPrinterService& reportPrinterService() {
    if (installedService) return *installedService;
    if (!programPrinter) {
        programPrinter = new QtReportPrinter;
        qAddPostRoutine(deleteProgramPrinter);
    }
    return *programPrinter;
}
