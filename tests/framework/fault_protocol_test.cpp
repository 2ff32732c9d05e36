// The fault-memory protocol file through real files: the saved section byte for byte, the reader,
// the print record of a window's entries, and saves that fail.
#include "FaultProtocol.h"

#include "NotAFile.h"
#include "ReadOnlyFile.h"
#include "RunAsNobody.h"
#include "TempDir.h"
#include "TestProgramContext.h"

#include <gtest/gtest.h>

#include <sys/resource.h>

#include <cerrno>
#include <csignal>
#include <filesystem>
#include <functional>
#include <memory>
#include <set>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace {

// The section name is passed to saveProtocol and readProtocol directly, so these tests do not
// depend on protocolSectionName or the global EcuName it uses.
const std::string kSection = "TARVIK ERROR RECORD";

// These are the eleven header keys expected from protocolHeader(context), in saved order and each
// ended by CRLF. The tester value carries a single non-ASCII byte that must come through
// unchanged.
const std::string kHeaderKeys =
    "Date of error record=2009-12-04\r\n"
    "Time of error record=14:05:33\r\n"
    "System=TARVIK\r\n"
    "Part number=841 302 115 0\r\n"
    "Production date=2009-07-01\r\n"
    "Serial number (ecu)=---\r\n"
    "Manufacturer=MAN\r\n"
    "Chassis number=WMA12345678901234\r\n"
    "Vehicle type=Lion's City\r\n"
    "Odometer reading=12000\r\n"
    "Tester=J. M\xFCller\r\n";

// This is the fault text file for the print record tests: two sections that map codes to names.
// Codes 77 and 3 are absent on purpose, so lookups for them miss.
const std::string kFkd =
    "[Komponente]\r\n"
    "10=Supply\r\n"
    "50=Ventilblock\r\n"
    "[Fehlerart]\r\n"
    "14=Undervoltage\r\n"
    "92=Kurzschlu\xDF nach Masse\r\n";

// Builds an entry from the seven fields that a saved protocol writes or reads. Prioritaet, Nummer
// and ZaehlerArt keep the type's defaults unless a caller sets them.
FehlerEintrag entry(int32_t komponente, const char* name, int32_t fehlerart, const char* art,
                    int32_t status, int32_t zaehler, int32_t timer) {
    FehlerEintrag e;
    e.KomponentenCode = komponente;
    e.KomponentenName = name;
    e.FehlerartCode = fehlerart;
    e.FehlerartName = art;
    e.Status = status;
    e.Zaehler = zaehler;
    e.Timer = timer;
    return e;
}

// Two entries as the window shows them: a current one with a counter beyond a byte, a stored one.
std::vector<FehlerEintrag> twoEntries() {
    // Counter 300 does not fit a byte. The print record keeps only its low byte, 300 - 256 = 44,
    // while the saved file writes the full 300.
    FehlerEintrag valve = entry(50, "Ventilblock", 92, "Kurzschlu\xDF nach Masse", 2, 300, 7);
    valve.Prioritaet = 2;
    valve.Nummer = 3;
    FehlerEintrag supply = entry(10, "Supply", 14, "Undervoltage", 0, 1, 0);
    supply.Nummer = 12;
    supply.ZaehlerArt = 1;  // not saved
    return {valve, supply};
}

// Lists the names in a folder. The failure tests compare this set to {"protocol.FSP"} to prove
// that a failed save left no extra file behind.
std::set<std::string> folderEntries(const fs::path& folder) {
    std::set<std::string> names;
    for (const auto& e : fs::directory_iterator(folder)) names.insert(e.path().filename().string());
    return names;
}

// The context fields set here are the source of every header value in kHeaderKeys that the
// constructor sets.
class FaultProtocolTest : public ::testing::Test {
protected:
    FaultProtocolTest() {
        context.system = "TARVIK";
        context.ecu = {"10780100", "SW 2.1", "841 302 115 0", "2009-07-01", "---"};
        context.vehicleTexts = {"MAN", "Lion's City", "WMA12345678901234", "12000"};
        context.tester = "J. M\xFCller";
    }
    // SectionNameFallsBackToTheSystemName sets the global EcuName, so it is cleared after each
    // test to stop one test's value leaking into the next.
    void TearDown() override { EcuName.clear(); }

    fs::path file() const { return dir / "protocol.FSP"; }
    std::string bytes() const { return TempDir::readFile(file()); }
    // The default supplement is an empty std::function. A supplied one gets ProfileAccess to add
    // keys to the section while the save is in progress.
    ProfileWriteResult save(const std::vector<FehlerEintrag>& entries,
                            const std::function<void(ProfileAccess&)>& supplement = {}) {
        return saveProtocol(file(), kSection, protocolHeader(context), entries, supplement);
    }
    // Failures are non-fatal EXPECTs, and a default protocol is returned, so a test's later
    // assertions still run and report.
    FehlerspeicherProtokoll read() {
        ProtocolRead r = readProtocol(file(), kSection);
        EXPECT_TRUE(r.file) << r.file.message;
        EXPECT_TRUE(r.record);
        return r.record.value_or(FehlerspeicherProtokoll{});
    }

    TempDir dir;
    TestProgramContext context;
};

// --- saving -----------------------------------------------------------------------------------

TEST_F(FaultProtocolTest, SavedSectionByteForByte) {
    // Each entry gets seven keys in a fixed order, and Component and Mode are written as "name
    // (code)". ZaehlerArt is never written, and Supply's Priority shows its default of 0.
    ASSERT_TRUE(save(twoEntries()));
    EXPECT_EQ(TempDir::visible(bytes()),
              TempDir::visible("[" + kSection + "]\r\n" + kHeaderKeys +
                               "Error 0 Component=Ventilblock (50)\r\n"
                               "Error 0 Mode=Kurzschlu\xDF nach Masse (92)\r\n"
                               "Error 0 Priority=2\r\n"
                               "Error 0 Status=2\r\n"
                               "Error 0 Counter=300\r\n"
                               "Error 0 Timer=7\r\n"
                               "Error 0 Number=3\r\n"
                               "Error 1 Component=Supply (10)\r\n"
                               "Error 1 Mode=Undervoltage (14)\r\n"
                               "Error 1 Priority=0\r\n"
                               "Error 1 Status=0\r\n"
                               "Error 1 Counter=1\r\n"
                               "Error 1 Timer=0\r\n"
                               "Error 1 Number=12\r\n"));

    // Saving an empty list over the two-entry file leaves no Error 1 keys. Only a single
    // placeholder Component key remains for index 0.
    ASSERT_TRUE(save({}));
    EXPECT_EQ(TempDir::visible(bytes()),
              TempDir::visible("[" + kSection + "]\r\n" + kHeaderKeys +
                               "Error 0 Component=No message present\r\n"));
}

TEST_F(FaultProtocolTest, SavingAgainReplacesOnlyItsOwnSection) {
    const std::string other = "[OTHER ERROR RECORD]\r\nSystem=OTHER\r\nError 0 Component=Pump (1)\r\n";
    const std::string data = "[FileInfo]\r\nFileType=NORVA Data File\r\n";
    // Layout before the saves: another error record first, then this section with stale keys, then
    // a [FileInfo] section.
    TempDir::writeFile(file(), other + "[" + kSection + "]\r\nStale=1\r\nError 5 Component=Old (5)\r\n" + data);

    ASSERT_TRUE(save(twoEntries()));
    // The hook's keys stand between the header and the entries.
    ASSERT_TRUE(save({twoEntries()[1]}, [](ProfileAccess& f) {
        // The hook writes into the same section, which saveProtocol is rebuilding at that moment.
        ASSERT_TRUE(f.writeString(kSection, "Workshop", "North"));
    }));

    const std::string text = bytes();
    // Other and data must end up adjacent, with the rebuilt section after [FileInfo]. The bytes of
    // the other two sections stay untouched.
    EXPECT_EQ(text.substr(0, other.size()), other);
    EXPECT_EQ(text.substr(other.size(), data.size()), data);
    const std::vector<std::string> keys = ProfileFile(file()).keyNames(kSection);
    // The count is 11 header keys, 1 hook key and 7 keys for the single entry. So nothing from the
    // first save's second entry and no Stale key survives.
    ASSERT_EQ(keys.size(), 11u + 1u + 7u);
    EXPECT_EQ(keys[10], "Tester");
    EXPECT_EQ(keys[11], "Workshop");
    EXPECT_EQ(keys[12], "Error 0 Component");
    // Entries are renumbered from 0, so Supply, which was Error 1 before, is now Error 0.
    EXPECT_EQ(ProfileFile(file()).readString(kSection, "Error 0 Component"), "Supply (10)");
}

TEST_F(FaultProtocolTest, FailedSaveLeavesTheFileAsItWas) {
    const std::string original = "[" + kSection + "]\r\nError 0 Component=Kept (1)\r\n";
    struct Case {
        const char* name;
        bool needsNobody;  // a permission that binds only an unprivileged user
        std::function<bool(TempDir&, const fs::path&)> prepare;  // false: skip
        std::function<void(TempDir&, const fs::path&)> restore;
        std::set<int> errors;
    };
    // The ReadOnlyFile lives outside the lambdas so that restore can reset it. prepare returns
    // active(), and false skips the case where the file cannot be made read-only.
    std::unique_ptr<ReadOnlyFile> readOnly;
    const Case cases[] = {
        {"read-only file", false,
         [&](TempDir&, const fs::path& f) {
             readOnly = std::make_unique<ReadOnlyFile>(f);
             return readOnly->active();
         },
         [&](TempDir&, const fs::path&) { readOnly.reset(); }, {EACCES, EPERM}},
        {"folder not writable", true,
         [](TempDir& d, const fs::path&) {
             // Only the folder loses write permission and the file stays writable, so the expected
             // EACCES comes from the folder.
             fs::permissions(d.path(), fs::perms(0555));
             return true;
         },
         [](TempDir& d, const fs::path&) { fs::permissions(d.path(), fs::perms(0755)); }, {EACCES}},
        {"unreadable file", true,
         [](TempDir& d, const fs::path& f) {
             fs::permissions(d.path(), fs::perms(0755));
             // With mode 0200 the file is write-only. A save that must keep the file's other
             // sections has to read it first, and here that read fails.
             fs::permissions(f, fs::perms(0200));
             return true;
         },
         [](TempDir&, const fs::path& f) { fs::permissions(f, fs::perms(0644)); }, {EACCES}},
    };
    // Each case gets a fresh TempDir, so permission changes never carry over to the next case.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TempDir folder;
        const fs::path target = folder / "protocol.FSP";
        TempDir::writeFile(target, original);
        // A skipped case still runs restore, so the read-only helper is released and the folder
        // can be deleted.
        if (!c.prepare(folder, target)) {
            c.restore(folder, target);
            continue;
        }
        const FehlerspeicherProtokoll header = protocolHeader(context);
        const std::vector<FehlerEintrag> entries = twoEntries();
        auto attempt = [&] { return saveProtocol(target, kSection, header, entries); };
        // Root ignores permission bits, so the cases that need an unprivileged user run the
        // attempt in a child as nobody. The child passes back only the error number.
        if (c.needsNobody && runningAsRoot()) {
            const std::optional<int32_t> error = runAsNobody([&] { return int32_t(attempt().error); });
            ASSERT_TRUE(error);
            EXPECT_TRUE(c.errors.count(*error)) << *error;
        } else {
            const ProfileWriteResult r = attempt();
            EXPECT_TRUE(c.errors.count(r.error)) << r.message;
            // The error message must name the file's path, not only the errno.
            EXPECT_NE(r.message.find(target.string()), std::string::npos) << r.message;
        }
        // Permissions are restored before the check, because the check must read the file and list
        // the folder.
        c.restore(folder, target);
        EXPECT_EQ(TempDir::readFile(target), original);
        EXPECT_EQ(folderEntries(folder.path()), std::set<std::string>{"protocol.FSP"});
    }

    // The disk fills up half-way (a file-size limit in a child process): the old protocol stays
    // whole, not half of a new one.
    TempDir::writeFile(file(), original);
    // The child ignores SIGXFSZ, so an oversized write fails with EFBIG and does not kill the
    // process. The limit is 51 + 200 = 251 bytes, which is less than the 23-byte section line plus
    // 279 bytes of header keys, so the new file cannot be written whole.
    const std::optional<int32_t> full = runInChild([&] {
        ::signal(SIGXFSZ, SIG_IGN);
        const rlimit limit{original.size() + 200, original.size() + 200};
        ::setrlimit(RLIMIT_FSIZE, &limit);
        return int32_t(save(twoEntries()).error);
    });
    EXPECT_EQ(full, std::optional<int32_t>(EFBIG));
    // The parent still sees the original 51 bytes and no partial file beside them.
    EXPECT_EQ(bytes(), original);
    EXPECT_EQ(folderEntries(dir.path()), std::set<std::string>{"protocol.FSP"});
    // The file is removed so a folder can be created at the same path.
    fs::remove(file());

    // A folder chosen as the file.
    fs::create_directory(file());
    // Saving onto a folder fails with EISDIR, the path appears in the message and nothing is
    // created inside the folder.
    const ProfileWriteResult r = save(twoEntries());
    EXPECT_EQ(r.error, EISDIR) << r.message;
    EXPECT_NE(r.message.find(file().string()), std::string::npos) << r.message;
    EXPECT_TRUE(fs::is_empty(file()));
    EXPECT_EQ(folderEntries(dir.path()), std::set<std::string>{"protocol.FSP"});
}

TEST_F(FaultProtocolTest, SectionNameFallsBackToTheSystemName) {
    EcuName.clear();
    // With EcuName empty, " ECU ERROR RECORDS" is appended to the system name, and the result is
    // then stored. A later call with "OTHER" therefore still returns the TARVIK name.
    EXPECT_EQ(protocolSectionName("TARVIK"), "TARVIK ECU ERROR RECORDS");
    EXPECT_EQ(protocolSectionName("OTHER"), "TARVIK ECU ERROR RECORDS");  // set once
    EcuName.clear();
    // The name is cut to 31 characters: "SUSPENSION CONTROL" has 18 and " ECU ERROR RE" adds 13.
    EXPECT_EQ(protocolSectionName("SUSPENSION CONTROL"), "SUSPENSION CONTROL ECU ERROR RE");
    EcuName = "TARVIK ERROR RECORD";
    // A non-empty EcuName is returned as it stands, whatever the argument.
    EXPECT_EQ(protocolSectionName("OTHER"), "TARVIK ERROR RECORD");
}

// --- reading ----------------------------------------------------------------------------------

std::string entryKeys(int index) {
    // Builds three keys for index n: Component and Mode as "text (n)", and Status=1.
    const std::string n = std::to_string(index);
    return "Error " + n + " Component=Part " + n + " (" + n + ")\r\nError " + n + " Mode=Mode (" + n +
           ")\r\nError " + n + " Status=1\r\n";
}

TEST_F(FaultProtocolTest, EntryCountOfASection) {
    std::string many;
    // There are 120 entries, so the 100-entry cap has something to cut.
    for (int i = 0; i < 120; ++i) many += entryKeys(i);
    struct Case {
        const char* name;
        std::string keys;
        int anzahl;
        std::string firstComponent;
    } cases[] = {
        {"entries 0, 1, 2", entryKeys(0) + entryKeys(1) + entryKeys(2), 3, "Part 0 (0)"},
        {"entry 1 missing", entryKeys(0) + entryKeys(2) + entryKeys(3), 1, "Part 0 (0)"},
        {"component keys only", "Error 0 Component=A (1)\r\nError 1 Component=B (2)\r\n", 2, "A (1)"},
        {"the saved empty memory", "Tester=Bob\r\nError 0 Component=No message present\r\n", 0,
         "No message present"},
        {"header only", "Tester=Bob\r\n", 0, ""},
        {"more than 100", many, 100, "Part 0 (0)"},
        {"keys spelled otherwise", "ERROR 0 COMPONENT=A (1)\r\nerror 0 mode=M (2)\r\n", 1, "A (1)"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case overwrites the file with only the section line and that case's keys.
        TempDir::writeFile(file(), "[" + kSection + "]\r\n" + c.keys);
        const FehlerspeicherProtokoll r = read();
        EXPECT_EQ(r.Anzahl, c.anzahl);
        // Eintraege[0] is read even when Anzahl is 0. The saved empty memory still carries its
        // placeholder text there, and a header-only section gives an empty string.
        EXPECT_EQ(r.Eintraege[0].KomponenteMitCode, c.firstComponent);
    }
}

// An entry's keys are exactly "Error <index> <name>" without regard to case; the first of a
// repeated key wins.
TEST_F(FaultProtocolTest, KeysThatAreNoEntryKeys) {
    // Entry 0 always counts, so each case's count shows whether its extra key was taken as entry
    // 1.
    const std::string first = "Error 0 Component=A (1)\r\nError 0 Mode=M (2)\r\n";
    struct Case {
        const char* name;
        std::string keys;
        int anzahl;
    } cases[] = {
        {"a leading zero", first + "Error 01 Component=B (3)\r\n", 1},
        {"two blanks", first + "Error  1 Component=B (3)\r\n", 1},
        {"a sign", first + "Error +1 Component=B (3)\r\n", 1},
        {"a longer name", first + "Error 1 Components=B (3)\r\n", 1},
        {"a comment", first + ";Error 1 Component=B (3)\r\n", 1},
        {"blanks around the name", first + "  eRRoR 1 componenT  = B (3)\r\n", 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TempDir::writeFile(file(), "[" + kSection + "]\r\n" + c.keys);
        EXPECT_EQ(read().Anzahl, c.anzahl);
    }

    // Every key appears twice, differing only in case, and the first one is kept for entry keys
    // and header keys alike.
    TempDir::writeFile(file(), "[" + kSection + "]\r\nError 0 Component=A (1)\r\nERROR 0 COMPONENT=Z (9)\r\n"
                               "error 0 mode=M (2)\r\nError 0 Mode=N (3)\r\nError 0 Status=1\r\nError 0 status=0\r\n"
                               "System=first\r\nSYSTEM=second\r\n");
    const FehlerspeicherProtokoll r = read();
    EXPECT_EQ(r.Anzahl, 1);
    // Status 1 gives 1, and the missing Counter and Timer keys give 0.
    EXPECT_EQ(r.Eintraege[0], (fehl_strct{1, 0, 0, "A (1)", "M (2)"}));
    EXPECT_EQ(r.System, "first");
}

TEST_F(FaultProtocolTest, EntryAndHeaderValues) {
    // Tester is present but empty, so the reader is expected to fall back to Tester Name.
    TempDir::writeFile(file(), "[" + kSection + "]\r\n"
                               "System=TARVIK\r\n"
                               "Tester=\r\n"
                               "Tester Name=Bob\r\n"
                               "Error 0 Component=Ventilblock (50)\r\n"
                               "Error 0 Mode=Kurzschlu\xDF (92)\r\n"
                               "Error 0 Priority=7\r\n"
                               "Error 0 Status=2\r\n"
                               "Error 0 Counter=300\r\n"
                               "Error 0 Timer=-1\r\n"
                               "Error 1 Component=Supply (10)\r\n"
                               "Error 1 Status=x1\r\n"
                               "Error 1 Counter=$10\r\n");
    const FehlerspeicherProtokoll r = read();
    EXPECT_EQ(r.System, "TARVIK");
    EXPECT_EQ(r.Pruefer, "Bob");
    // There is no date key, so Datum stays empty.
    EXPECT_EQ(r.Datum, "");
    EXPECT_EQ(r.Anzahl, 2);
    // Status 2 becomes 1, Counter 300 keeps its low byte 44, Timer -1 becomes 255, and Priority 7
    // appears nowhere in the record.
    EXPECT_EQ(r.Eintraege[0], (fehl_strct{1, 44, 255, "Ventilblock (50)", "Kurzschlu\xDF (92)"}));
    // "x1" reads as 0, "$10" reads as hexadecimal 16 and the missing Mode gives an empty string.
    EXPECT_EQ(r.Eintraege[1], (fehl_strct{0, 16, 0, "Supply (10)", ""}));

    TempDir::writeFile(file(), "[" + kSection + "]\r\nTester=Alice\r\nTester Name=Bob\r\n");
    // A non-empty Tester wins over Tester Name.
    EXPECT_EQ(read().Pruefer, "Alice");
}

TEST_F(FaultProtocolTest, FilesThatGiveNoProtocol) {
    // The file itself reads fine, but the requested section has no keys, so no record is produced.
    TempDir::writeFile(file(), "[OTHER ERROR RECORD]\r\nError 0 Component=A (1)\r\n[" + kSection + "]\r\n");
    ProtocolRead r = readProtocol(file(), kSection);
    EXPECT_TRUE(r.file);
    EXPECT_FALSE(r.record) << "an empty section";

    r = readProtocol(dir / "missing.FSP", kSection);
    // A missing file yields ENOENT and no record.
    EXPECT_EQ(r.file.error, ENOENT);
    EXPECT_FALSE(r.record);

    fs::create_directory(dir / "folder.FSP");
    r = readProtocol(dir / "folder.FSP", kSection);
    EXPECT_EQ(r.file.error, EISDIR);
    // A folder yields EISDIR, with its path in the message.
    EXPECT_NE(r.file.message.find((dir / "folder.FSP").string()), std::string::npos) << r.file.message;
}

// A FIFO, a device and a file far too large give no protocol, not even the one the large file
// starts with; none is read or changed.
TEST_F(FaultProtocolTest, PathsThatAreNoFilesGiveNoProtocol) {
    // This text is a valid protocol start, so only the kind of path can explain why no record is
    // returned.
    const std::string start = "[" + kSection + "]\r\n" + kHeaderKeys + "Error 0 Component=A (1)\r\n";
    for (const NotAFile& c : makeNotAFiles(dir.path(), "FSP", start)) {
        SCOPED_TRACE(c.kind);
        const ProtocolRead r = readProtocol(c.path, kSection);
        EXPECT_EQ(r.file.error, c.error) << r.file.message;
        EXPECT_TRUE(notAProfileFile(r.file));
        EXPECT_FALSE(r.record);
    }
    // These checks after reading show the oversized file still has its exact size, one byte over
    // the limit, and the FIFO is still a FIFO.
    EXPECT_EQ(fs::file_size(dir / "huge.FSP"), kProfileFileMaxBytes + 1);
    EXPECT_EQ(fs::status(dir / "pipe.FSP").type(), fs::file_type::fifo);
}

// --- the print record of a window's entries ---------------------------------------------------

TEST_F(FaultProtocolTest, PrintRecordOfTheShownEntries) {
    TempDir::writeFile(dir / "TARVIK.FKD", kFkd);
    // The names are looked up in this file, not taken from the entries.
    const FaultTextFile texts(dir / "TARVIK.FKD");
    std::vector<FehlerEintrag> shown = twoEntries();
    shown[1].KomponentenName = "stale text";  // looked up afresh
    // Codes 77 and 3 miss in kFkd and so become "Unknown (code)". Counter -2 becomes 254 and Timer
    // 256 becomes 0, since only the low byte is kept.
    shown.push_back(entry(77, "", 3, "", 0, -2, 256));

    const FehlerspeicherProtokoll header = protocolHeader(context);
    // Pruefer and Uhrzeit come from the header, as the next two checks show.
    const FehlerspeicherProtokoll r = protocolOfEntries(header, shown, texts);
    EXPECT_EQ(r.Pruefer, "J. M\xFCller");
    EXPECT_EQ(r.Uhrzeit, "14:05:33");
    EXPECT_EQ(r.Anzahl, 3);
    EXPECT_EQ(r.Eintraege[0], (fehl_strct{1, 44, 7, "Ventilblock (50)", "Kurzschlu\xDF nach Masse (92)"}));
    EXPECT_EQ(r.Eintraege[1], (fehl_strct{0, 1, 0, "Supply (10)", "Undervoltage (14)"}));
    EXPECT_EQ(r.Eintraege[2], (fehl_strct{0, 254, 0, "Unknown (77)", "Unknown (3)"}));

    // No entries gives a count of 0 and the same placeholder text that an empty save writes.
    const FehlerspeicherProtokoll none = protocolOfEntries(header, {}, texts);
    EXPECT_EQ(none.Anzahl, 0);
    EXPECT_EQ(none.Eintraege[0].KomponenteMitCode, "No message present");

    const std::vector<FehlerEintrag> full(150, shown[0]);
    // 150 copies are capped at 100.
    EXPECT_EQ(protocolOfEntries(header, full, texts).Anzahl, 100);
}

TEST_F(FaultProtocolTest, SavedProtocolReadsBackAsThePrintRecord) {
    TempDir::writeFile(dir / "TARVIK.FKD", kFkd);
    const FaultTextFile texts(dir / "TARVIK.FKD");
    // Both a filled list and an empty list must round-trip.
    for (const std::vector<FehlerEintrag>& shown : {twoEntries(), std::vector<FehlerEintrag>{}}) {
        SCOPED_TRACE(shown.size());
        ASSERT_TRUE(save(shown));
        // The whole record is compared, header included. Twoentries' names match kFkd, so reading
        // the saved file and rebuilding the record from the entries must agree.
        EXPECT_EQ(read(), protocolOfEntries(protocolHeader(context), shown, texts));
    }
}

}  // namespace
