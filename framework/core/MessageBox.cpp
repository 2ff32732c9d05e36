/*
 * Routes message boxes to the installed MessageBoxService, calling beforeModalWindow before each
 * box shows.
 */
#include "MessageBox.h"

#include "BeforeModalWindow.h"
#include "InstalledService.h"
#include "NData.h"

using InstalledBoxes = InstalledService<MessageBoxService>;

MessageBoxService* installMessageBoxService(MessageBoxService* service) {
    return InstalledBoxes::install(service);
}

MessageBoxService* messageBoxService() { return InstalledBoxes::get(); }

int MsgBox(const std::string& text, const std::string& caption, unsigned flags) {
    beforeModalWindow();
    return InstalledBoxes::require("MsgBox: no message box service installed").MsgBox(text, caption, flags);
}

// Uses a service the caller holds rather than the installed one; the caption is the application
// title, with an OK button.
int MsgBoxText(MessageBoxService& service, const std::string& text) {
    beforeModalWindow();
    return service.MsgBox(text, DiagAttr.Anwendungstitel, MB_OK);
}

// Goes through MsgBox, which calls beforeModalWindow itself.
int MsgBoxText(const std::string& text) {
    return MsgBox(text, DiagAttr.Anwendungstitel, MB_OK);
}
