/*
 * Locates the program's fault-text file and reads the ECU's fault memory into a table, naming each
 * used entry's component and fault type from that file when one is given.
 */
#include "FaultMemoryRead.h"

#include "ErrorReporter.h"
#include "FaultMemoryTable.h"
#include "KELTInterface.h"
#include "ParameterDescription.h"

FaultTextFile programFaultTextFile(const std::filesystem::path& programFolder) {
    // The file object matches the name's case itself, scanning the folder only when the exact
    // name is missing.
    return FaultTextFile(programFolder / (std::string(KELTInterface::kSystemName) + ".FKD"));
}

// Outside demo mode this is always the program folder; in demo mode the demo description folder is
// used only when the program folder has no fault-text file.
std::filesystem::path faultTextFolder(const std::filesystem::path& programFolder, bool demo) {
    if (!demo || programFaultTextFile(programFolder).exists()) return programFolder;
    return descriptionFolder(programFolder, true);
}

int ReadFaultTable(KELTInterface& kelt, FaultEntryTable& table, const FaultTextFile* texts) {
    FehlerTabelleLoeschen(table);
    const int answer = repeatWhileAsked([&] { return kelt.ReadFaultMemory(table); });
    if (answer != NoErrorShown) {
        // Any answer but NoErrorShown, not only a give-up, ends the diagnosis and skips the text
        // lookup.
        kelt.DiagnoseAktiv = 0;
        return answer;
    }
    if (texts) {
        const std::size_t used = usedEntryCount(table);
        for (std::size_t i = 0; i < used; ++i) {
            table[i].KomponentenName = texts->KomponentenText(table[i].KomponentenCode);
            table[i].FehlerartName = texts->FehlerartText(table[i].FehlerartCode);
        }
    }
    return answer;
}
