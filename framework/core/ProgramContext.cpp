/*
 * A default ProgramContext that reads the program's globals, plus one process-wide slot for the
 * context in use. askText and chooseFile call beforeModalWindow before their windows open;
 * messageBox leaves that to MsgBox.
 */
#include "ProgramContext.h"

#include "BeforeModalWindow.h"
#include "ProgramModes.h"
#include "VehicleTexts.h"

std::string ApplicationTitle;

namespace {
ProgramContext* installedContext = nullptr;
}

std::string ProgramContext::applicationTitle() const { return ApplicationTitle; }

const DiagAttrStruct& ProgramContext::attributes() const { return DiagAttr; }

std::filesystem::path ProgramContext::programFolder() const {
    return SystemApplicationEnvironment::instance().programFile().parent_path();
}

VehicleData ProgramContext::vehicle() const {
    return {VehicleManufacturer, VehicleType, VehicleVIN, VehicleOdometer};
}

// No ECU texts and no system name by default: both are empty.
EcuTexts ProgramContext::ecuTexts() const { return {}; }

std::string ProgramContext::systemName() const { return {}; }

std::string ProgramContext::testerName() const { return TesterName; }

// Writes the same global TesterName that testerName reads.
void ProgramContext::setTesterName(const std::string& name) { TesterName = name; }

int ProgramContext::messageBox(const std::string& text, const std::string& caption, unsigned flags) {
    return MsgBox(text, caption, flags);
}

std::optional<std::string> ProgramContext::askText(const std::string& caption, const std::string& prompt,
                                                   const std::string& value, std::size_t maxLength) {
    beforeModalWindow();
    return textQuestion().askText(caption, prompt, value, maxLength);
}

std::optional<std::filesystem::path> ProgramContext::chooseFile(const FileChoice& choice) {
    beforeModalWindow();
    return fileChooser().chooseFile(choice);
}

const WallClock& ProgramContext::clock() const { return SystemWallClock::instance(); }

// Hands back the previous context so the caller can restore it; installing null brings back the
// defaults.
ProgramContext* installProgramContext(ProgramContext* context) {
    ProgramContext* previous = installedContext;
    installedContext = context;
    return previous;
}

ProgramContext& programContext() {
    // Built on first use, and returned for as long as no context is installed.
    static ProgramContext defaults;
    return installedContext ? *installedContext : defaults;
}
