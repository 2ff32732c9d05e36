/*
 * Tests NNorvaFile against real files in a temporary folder, with TestProgramContext supplying the
 * title, ECU and vehicle texts and the tester's name, and recording each message box and question
 * along with the answer it was given. Each test builds a file through the fixture, reads or writes
 * it, then compares the bytes on disk and the boxes recorded in context. Writes go either straight
 * to disk or, with Writes::Batch, into memory until Commit, so several tests run both modes. The
 * identification check runs during construction, so Valid, the recorded boxes and LastAnswer show
 * its outcome as soon as the object exists.
 */
#include "GetToken.h"
#include "NNorvaFile.h"
#include "NotAFile.h"
#include "ReadOnlyFile.h"
#include "StringTable.h"
#include "TempDir.h"
#include "TestProgramContext.h"

#include <gtest/gtest.h>

#include <clocale>
#include <filesystem>
#include <string>
#include <vector>

#include "CommaLocale.h"

namespace fs = std::filesystem;

namespace {

using Writes = NNorvaFile::Writes;

const std::string kCreatedBy = "CREATEDBY=Tarvik Diagnostic Software / 2009-12-04 / 14:05:33\r\n";

// Both sides of a byte comparison pass through TempDir::visible, so a mismatch prints the two in
// the same form.
std::string visible(const std::string& bytes) {
    return TempDir::visible(bytes);
}

class DataFileTest : public ::testing::Test {
protected:
    // These values feed the written blocks: vehicleTexts give Manufacturer, TypeOfVehicle and VIN,
    // and the four attr numbers appear zero-padded in SerialNumberDiag as 16, 007, 001 and 0132,
    // giving 160070010132.
    DataFileTest() {
        context.title = "Tarvik Diagnostic Software";
        context.attr.Anwendungstitel = "Tarvik";
        context.attr.SystemKennung = 16;
        context.attr.SystemUnterKennung = 7;
        context.attr.InterneKennung = 1;
        context.attr.Versionsnummer = 132;
        // The byte "\xFC" checks that values outside ASCII pass through unchanged; splitting the
        // literal keeps the following "1" out of the hex escape.
        context.vehicleTexts = {"MAN", "Lion's City", "WDB\xFC" "1", "12000"};
        // By the expected output these become DiagnosticIdentification, SoftwareVersionECU,
        // ProductNumber, DateOfProduction and SerialNumberECU, in that order.
        context.ecu = {"10700100", "SW 2.1", "411 107 001 0", "2009-07-01", "---"};
        context.tester = "Alice";
    }

    // Every test works on the one file data.ecu in the fixture's folder; put and bytes write and
    // read it raw, without the object.
    std::string path() const { return (dir / "data.ecu").string(); }
    void put(const std::string& bytes) const { TempDir::writeFile(dir / "data.ecu", bytes); }
    std::string bytes() const { return TempDir::readFile(dir / "data.ecu"); }
    bool fileExists() const { return fs::exists(dir / "data.ecu"); }
    // The message as the object shows it: the file name, a blank line, the text.
    std::string shown(const std::string& text) const { return path() + "\n\n" + text; }

    // Opens the fixture's file with a version template, a required identification, an open mode,
    // an identification key and a write mode; the open mode decides what happens when the file is
    // missing.
    NNorvaFile open(const std::string& version, const std::string& identification, uint8_t mode,
                    const std::string& key = {}, Writes writes = Writes::AtOnce) {
        return NNorvaFile(path(), version, identification, mode, key, writes, context);
    }

    TempDir dir;
    TestProgramContext context;
};

// ---- creating and writing ---------------------------------------------------------------------

TEST_F(DataFileTest, NewFileHoldsOnlyWhoCreatedIt) {
    // Runs once per write mode; the file is removed first so the second round again starts with no
    // file.
    for (Writes writes : {Writes::AtOnce, Writes::Batch}) {
        SCOPED_TRACE(writes == Writes::Batch ? "batch" : "at once");
        fs::remove(dir / "data.ecu");
        NNorvaFile file(path(), "", "", 1, "", writes, context);
        EXPECT_FALSE(file.Existed);
        EXPECT_TRUE(file.Valid);
        EXPECT_FALSE(file.ReadOnly);
        EXPECT_EQ(file.LastAnswer, 0);
        EXPECT_EQ(file.FileVersion, "-");
        EXPECT_EQ(file.FileHardwareNumber, "-");
        EXPECT_EQ(file.FileSystemName, "-");
        EXPECT_EQ(file.RequiredIdentification, "xx xx xx xx");
        EXPECT_TRUE(context.boxes.shown.empty());
        // firstFailure converts to true while nothing has failed; once something fails it carries
        // an error number and a message.
        EXPECT_TRUE(file.firstFailure()) << file.firstFailure().message;
        // A batch writes nothing before Commit.
        EXPECT_EQ(fileExists(), writes == Writes::AtOnce);
        EXPECT_TRUE(file.Commit());
        // With empty version and identification only the [VERSION] header with the creator line is
        // written: no FILESTRUCTUREVERSION and no [ECU-IDENTIFICATION] block.
        EXPECT_EQ(visible(bytes()), visible("[VERSION]\r\n" + kCreatedBy));
    }
}

// Writes a full file through one object, checks the exact bytes, then opens it again in mode 0 and
// reads the values back through a second object.
TEST_F(DataFileTest, HeaderBlocksAndValuesAreWrittenInOrderAndReadBack) {
    {
        NNorvaFile file = open("1.0", "01 02 03 04", 1);
        ASSERT_TRUE(file.Valid);
        EXPECT_TRUE(file.WriteFileInfo());
        EXPECT_TRUE(file.SetSection("TARVIK Parameter"));
        EXPECT_TRUE(file.WriteEcuIdentBlock("TARVIK Parameter", "M\xFCller"));
        EXPECT_TRUE(file.WriteValue("P_1", "5"));
        EXPECT_TRUE(file.WriteValue("P_2", "300"));
        EXPECT_TRUE(file.firstFailure());
    }
    EXPECT_EQ(visible(bytes()), visible("[VERSION]\r\n"
                                        "FILESTRUCTUREVERSION=1.0\r\n" +
                                        kCreatedBy +
                                        "[ECU-IDENTIFICATION]\r\n"
                                        "DIAGNOSTICIDENTIFICATION=01 02 03 04\r\n"
                                        "[FileInfo]\r\n"
                                        "FileType=NORVA Data File\r\n"
                                        "VIN=WDB\xFC" "1\r\n"
                                        "Manufacturer=MAN\r\n"
                                        "TypeOfVehicle=Lion's City\r\n"
                                        "[TARVIK Parameter]\r\n"
                                        "Date=2009-12-04\r\n"
                                        "Testername=M\xFCller\r\n"
                                        "ProductNumber=411 107 001 0\r\n"
                                        "DateOfProduction=2009-07-01\r\n"
                                        "SerialNumberECU=---\r\n"
                                        "DiagnosticIdentification=10700100\r\n"
                                        "SoftwareVersionECU=SW 2.1\r\n"
                                        "SerialNumberDiag=160070010132\r\n"
                                        "P_1=5\r\n"
                                        "P_2=300\r\n"));

    // Mode 0 needs an existing file; the stored "1.0" is split at the dot into FileVersionMain "1"
    // and FileVersionSub "0".
    NNorvaFile file = open("1.0", "01 02 03 04", 0);
    EXPECT_TRUE(file.Valid);
    EXPECT_TRUE(file.Existed);
    EXPECT_TRUE(context.boxes.shown.empty());
    EXPECT_EQ(file.FileVersionMain, "1");
    EXPECT_EQ(file.FileVersionSub, "0");
    EXPECT_EQ(file.FileIdentification, "01 02 03 04");
    // The section name is given in lower case and the reads below still succeed, so section names
    // are matched without regard to case.
    file.SetSection("tarvik parameter");
    std::string value;
    uint16_t number = 0;
    EXPECT_TRUE(file.ReadValue("Testername", value));
    EXPECT_EQ(value, "M\xFCller");
    EXPECT_TRUE(file.ReadIntegerValue("P_2", number));
    EXPECT_EQ(number, 300);
    EXPECT_EQ(file.ReadString("FileInfo", "VIN"), "WDB\xFC" "1");
    const std::vector<std::string> lines = file.ReadSectionValues(file.CurrentSection);
    // Ten lines: the eight ident lines from Date to SerialNumberDiag, then P_1 and P_2.
    ASSERT_EQ(lines.size(), 10u);
    EXPECT_EQ(lines.front(), "Date=2009-12-04");
    EXPECT_EQ(lines.back(), "P_2=300");
}

// In a batch a section is erased and rewritten; the disk keeps the old text until Commit, which
// then replaces the file while [Other] keeps its place.
TEST_F(DataFileTest, BatchReplacesTheFileInOneStep) {
    put("[VERSION]\r\n" + kCreatedBy + "[Other]\r\nx=1\r\n[TARVIK Parameter]\r\nP_1=5\r\nP_99=1\r\n");
    NNorvaFile file = open("", "", 1, "", Writes::Batch);
    ASSERT_TRUE(file.Existed);
    file.SetSection("TARVIK Parameter");
    ASSERT_TRUE(file.EraseCurrentSection());
    // The argument order differs from the line order: "1" lands in SerialNumberDiag, "2"
    // ProductNumber, "3" DateOfProduction, "4" SerialNumberECU, "5" SoftwareVersionECU, the empty
    // text Testername and "6" DiagnosticIdentification.
    ASSERT_TRUE(file.WriteIdentBlock("TARVIK Parameter", "1", "2", "3", "4", "5", "", "6"));
    ASSERT_TRUE(file.WriteValue("P_1", "7"));
    // Reads see the batch; the file is untouched until Commit.
    std::string value;
    file.ReadValue("P_99", value);
    EXPECT_EQ(value, "");
    // Nine lines: the eight ident lines and P_1; the old P_1 and P_99 went with the erase.
    EXPECT_EQ(file.ReadSection("TARVIK Parameter").size(), 9u);
    // The old P_99 line is still on disk, so the batch has not touched the file yet.
    EXPECT_NE(bytes().find("P_99=1"), std::string::npos);

    ASSERT_TRUE(file.Commit());
    EXPECT_EQ(visible(bytes()), visible("[VERSION]\r\n" + kCreatedBy +
                                        "[Other]\r\nx=1\r\n"
                                        "[TARVIK Parameter]\r\nDate=2009-12-04\r\nTestername=\r\n"
                                        "ProductNumber=2\r\nDateOfProduction=3\r\nSerialNumberECU=4\r\n"
                                        "DiagnosticIdentification=6\r\nSoftwareVersionECU=5\r\n"
                                        "SerialNumberDiag=1\r\nP_1=7\r\n"));
}

// Neither mode may change an immutable file: at once each write fails, while a batch accepts
// writes in memory and fails at Commit. Both record the same error and name the file in the
// message.
TEST_F(DataFileTest, ReadOnlyFileRefusesEveryWriteAndStaysAsItWas) {
    const std::string original = "[VERSION]\r\n" + kCreatedBy + "[S]\r\nk=1\r\n";
    for (Writes writes : {Writes::AtOnce, Writes::Batch}) {
        SCOPED_TRACE(writes == Writes::Batch ? "batch" : "at once");
        put(original);
        ReadOnlyFile readOnly(dir / "data.ecu");
        // Without the immutable flag in place a refused write could not be told from a permitted
        // one, so the test is skipped.
        if (!readOnly.active()) GTEST_SKIP() << "the file system refuses the immutable flag";
        NNorvaFile file = open("", "", 1, "", writes);
        EXPECT_TRUE(file.ReadOnly);
        EXPECT_TRUE(file.Valid);
        file.SetSection("S");
        // && stops at the first false, so at once only WriteValue runs, while in a batch all three
        // calls reach the batch.
        const bool wrote = file.WriteValue("k", "2") && file.WriteFileInfo() && file.EraseCurrentSection();
        const ProfileWriteResult committed = file.Commit();
        // At once nothing is pending, so Commit has nothing to fail on and returns true.
        if (writes == Writes::AtOnce) {
            EXPECT_FALSE(wrote);
            EXPECT_TRUE(committed);
        } else {
            EXPECT_TRUE(wrote);
            EXPECT_FALSE(committed);
        }
        EXPECT_EQ(file.firstFailure().error, readOnly.writeError());
        EXPECT_NE(file.firstFailure().message.find("data.ecu"), std::string::npos) << file.firstFailure().message;
        EXPECT_EQ(bytes(), original);
        // One entry remains in the folder, the file itself, so the failed commit left no extra
        // file behind.
        EXPECT_EQ(std::distance(fs::directory_iterator(dir.path()), fs::directory_iterator()), 1);
    }
}

// A folder in place of the file counts as existing but unreadable: EISDIR is recorded at opening,
// later writes are refused and the folder stays.
TEST_F(DataFileTest, FileThatCannotBeReadIsReported) {
    fs::create_directory(dir / "data.ecu");
    NNorvaFile file = open("", "", 1);
    EXPECT_TRUE(file.Existed);
    EXPECT_EQ(file.firstFailure().error, EISDIR);
    EXPECT_FALSE(file.WriteString("S", "k", "1"));
    EXPECT_TRUE(fs::is_directory(dir / "data.ecu"));
}

// A FIFO, a device or a file far too large is reported as a file that cannot be read, whatever
// the open mode, and neither created, written nor replaced, also by a commit.
TEST_F(DataFileTest, PathsThatAreNoFilesAreReportedAndLeftAlone) {
    // Each case is opened in both write modes with open mode 1, which would create a missing file.
    for (const NotAFile& c : makeNotAFiles(dir.path(), "ecu", "[FileInfo]\r\nFileType=NORVA Data File\r\n")) {
        SCOPED_TRACE(c.kind);
        for (const NNorvaFile::Writes writes : {NNorvaFile::Writes::AtOnce, NNorvaFile::Writes::Batch}) {
            NNorvaFile file(c.path.string(), "", "", 1, "", writes, context);
            EXPECT_TRUE(file.Existed);
            EXPECT_EQ(file.firstFailure().error, c.error) << file.firstFailure().message;
            EXPECT_EQ(file.ReadString("FileInfo", "FileType"), "");
            // Neither the write nor a following commit may succeed; && skips Commit once the write
            // is refused.
            EXPECT_FALSE(file.WriteString("S", "k", "1") && file.Commit());
        }
    }
    // The oversized file is still one byte over kProfileFileMaxBytes, so nothing rewrote it.
    EXPECT_EQ(fs::file_size(dir / "huge.ecu"), kProfileFileMaxBytes + 1);
    EXPECT_EQ(fs::status(dir / "pipe.ecu").type(), fs::file_type::fifo);
    // The count stays at three: no open or commit added a file to the folder.
    EXPECT_EQ(std::distance(fs::directory_iterator(dir.path()), fs::directory_iterator()), 3);
}

// A dangling symlink counts as an existing file whose header write fails, so construction ends
// with Valid false, ENOENT recorded and no box shown.
TEST_F(DataFileTest, HeaderThatCannotBeWrittenEndsTheConstruction) {
    // A link to a folder that is not there: the file reads as missing, the first write fails.
    fs::create_symlink(dir / "gone" / "data.ecu", dir / "data.ecu");
    NNorvaFile file = open("1.0", "01 02 03 04", 1);
    EXPECT_FALSE(file.Valid);
    EXPECT_TRUE(file.Existed);
    EXPECT_EQ(file.firstFailure().error, ENOENT);
    EXPECT_NE(file.firstFailure().message.find("data.ecu"), std::string::npos) << file.firstFailure().message;
    EXPECT_TRUE(context.boxes.shown.empty());
    // No parent folder is created through the link's missing target.
    EXPECT_FALSE(fs::exists(dir / "gone"));
}

// No SetSection came first, so every call that works on the current section refuses; the outputs
// keep their values and the file is unchanged.
TEST_F(DataFileTest, SectionOperationsRefuseWithoutASection) {
    put("[S]\r\nk=1\r\n");
    NNorvaFile file = open("", "", 1);
    std::string value = "untouched";
    uint16_t number = 7;
    EXPECT_FALSE(file.WriteValue("k", "2"));
    EXPECT_FALSE(file.ReadValue("k", value));
    EXPECT_FALSE(file.ReadIntegerValue("k", number));
    EXPECT_FALSE(file.EraseCurrentSection());
    EXPECT_EQ(value, "untouched");
    EXPECT_EQ(number, 7);
    EXPECT_EQ(bytes(), "[S]\r\nk=1\r\n");
    // Such a refusal is not recorded as a failure.
    EXPECT_TRUE(file.firstFailure());
}

// ---- opening a missing file -------------------------------------------------------------------

TEST_F(DataFileTest, MissingFileByOpenMode) {
    // Mode 1 creates a missing file silently, mode 2 asks and creates only on IDOK, and modes 0
    // and 3 report the missing file and create nothing.
    struct Case {
        const char* name;
        uint8_t mode;
        int answer;
        bool created;
        const char* message;  // nullptr: none
        unsigned flags;
    };
    const Case cases[] = {
        {"1 creates silently", 1, IDOK, true, nullptr, 0},
        {"2 asks, OK", 2, IDOK, true, "File not found\n\nCreating file!", 0x31},
        {"2 asks, Cancel", 2, IDCANCEL, false, "File not found\n\nCreating file!", 0x31},
        {"0 must exist", 0, IDOK, false, "File not found", 0x30},
        {"3 must exist", 3, IDOK, false, "File not found", 0x30},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        fs::remove(dir / "data.ecu");
        context.boxes.shown.clear();
        // The recorded box returns this answer to the object in place of a click.
        context.boxes.answer = [&](const ShownBox&) { return c.answer; };
        NNorvaFile file = open("", "", c.mode);
        EXPECT_EQ(fileExists(), c.created);
        EXPECT_EQ(file.Existed, !c.created);
        EXPECT_EQ(file.Valid, c.created);
        if (!c.message) {
            EXPECT_TRUE(context.boxes.shown.empty());
            continue;
        }
        ASSERT_EQ(context.boxes.shown.size(), 1u);
        EXPECT_EQ(context.boxes.shown[0].text, shown(c.message));
        EXPECT_EQ(context.boxes.shown[0].caption, "Tarvik");
        EXPECT_EQ(context.boxes.shown[0].flags, c.flags);
        // LastAnswer keeps what the last box returned; in modes 0 and 3 that is the scripted IDOK.
        EXPECT_EQ(file.LastAnswer, c.answer);
    }
}

// One missing parent folder is created for a new file; with two missing levels nothing is made,
// Existed stays true and the message names the deepest missing folder with a trailing slash.
TEST_F(DataFileTest, NewFileCreatesOneFolderLevelOnly) {
    const fs::path oneLevel = dir / "new" / "x.ecu";
    NNorvaFile made(oneLevel.string(), "", "", 1, "", Writes::AtOnce, context);
    EXPECT_TRUE(made.Valid);
    EXPECT_TRUE(fs::exists(oneLevel));

    const fs::path twoLevels = dir / "a" / "b" / "x.ecu";
    NNorvaFile refused(twoLevels.string(), "", "", 1, "", Writes::AtOnce, context);
    EXPECT_FALSE(refused.Valid);
    EXPECT_TRUE(refused.Existed);
    // FileHardwareNumber stays empty here, while a file that was created gets "-".
    EXPECT_EQ(refused.FileHardwareNumber, "");
    EXPECT_FALSE(fs::exists(dir / "a"));
    ASSERT_EQ(context.boxes.shown.size(), 1u);
    EXPECT_EQ(context.boxes.shown[0].text, (dir / "a" / "b").string() + "/\n\nDirectory cannot be created.");
    EXPECT_EQ(context.boxes.shown[0].flags, 0x30u);
}

// A UTF-8 file name appears in the message as one byte per character: "\xC3\xBC" in the path
// becomes "\xFC" in the text.
TEST_F(DataFileTest, MessagesShowAUtf8FileNameAsTyped) {
    const fs::path name = dir / "M\xC3\xBCller.ecu";  // as the file system spells it
    NNorvaFile file(name.string(), "", "", 0, "", Writes::AtOnce, context);
    ASSERT_EQ(context.boxes.shown.size(), 1u);
    EXPECT_EQ(context.boxes.shown[0].text, dir.path().string() + "/M\xFCller.ecu\n\nFile not found");
}

// ---- version check ----------------------------------------------------------------------------

TEST_F(DataFileTest, VersionIsComparedAsText) {
    // The section and key are spelt in a different case than the object writes them, and are still
    // found.
    put("[Version]\r\nFileStructureVersion=1.0\r\n");
    // "1.00" and "1.0" are equal as numbers but differ as text, so the file is refused and
    // FileVersion keeps the stored "1.0".
    NNorvaFile file = open("1.00", "", 0);
    EXPECT_FALSE(file.Valid);
    EXPECT_EQ(file.FileVersion, "1.0");
    ASSERT_EQ(context.boxes.shown.size(), 1u);
    EXPECT_EQ(context.boxes.shown[0].text,
              shown("The selected file does not contain a valid NORVA format.\nPlease select another file!"));
    EXPECT_EQ(context.boxes.shown[0].flags, 0x31u);
}

const std::string kMissingVersion =
    "'FILESTRUCTUREVERSION' code is missing!\nCreate?\nEnsure the correct file format is being used!";

// Without FILESTRUCTUREVERSION the object first asks whether to add it; after IDCANCEL a second
// box follows, the file stays invalid and its bytes are unchanged.
TEST_F(DataFileTest, MissingVersionCancelledFailsAndWritesNothing) {
    put("[ECU-IDENTIFICATION]\r\nDIAGNOSTICIDENTIFICATION=01 02 03 04\r\n");
    context.boxes.answer = [](const ShownBox&) { return IDCANCEL; };
    NNorvaFile file = open("1.0", "01 02 03 04", 0);
    EXPECT_FALSE(file.Valid);
    ASSERT_EQ(context.boxes.shown.size(), 2u);
    EXPECT_EQ(context.boxes.shown[0].text, shown(kMissingVersion));
    EXPECT_EQ(context.boxes.shown[0].flags, 0x21u);
    EXPECT_EQ(context.boxes.shown[1].flags, 0x31u);
    EXPECT_EQ(bytes(), "[ECU-IDENTIFICATION]\r\nDIAGNOSTICIDENTIFICATION=01 02 03 04\r\n");
}

// On OK the version and the date are added; the file keeps its own identification and is checked
// by it (it was once overwritten with the connected ECU's, so any file passed).
TEST_F(DataFileTest, MissingVersionAddedKeepsTheFilesIdentification) {
    // With the default answer, version and creation time are appended as a new [VERSION] block,
    // and the check still runs against the file's own 01 02 03 05, whose last byte above the
    // required 04 makes it invalid.
    put("[ECU-IDENTIFICATION]\r\nDIAGNOSTICIDENTIFICATION=01 02 03 05\r\n");
    NNorvaFile other = open("1.0", "01 02 03 04", 0);
    EXPECT_FALSE(other.Valid);
    EXPECT_EQ(visible(bytes()), visible("[ECU-IDENTIFICATION]\r\nDIAGNOSTICIDENTIFICATION=01 02 03 05\r\n"
                                        "[VERSION]\r\nFILESTRUCTUREVERSION=1.0\r\n"
                                        "DATEOFCREATION=12/04/09 14:05:33\r\n"));
    ASSERT_EQ(context.boxes.shown.size(), 2u);
    // The second box is the refusal for a last byte that is higher than required.
    EXPECT_EQ(context.boxes.shown[1].text.find(shown("The value for the Diagnosticsubversion in the "
                                                     "DiagnosticIdentification is greater")),
              0u);

    // A file without any identification takes the connected ECU's.
    put("[S]\r\nk=1\r\n");
    // This file has no identification, so the required one is written in and the check passes.
    NNorvaFile bare = open("1.0", "01 02 03 04", 0);
    EXPECT_TRUE(bare.Valid);
    EXPECT_EQ(bare.ReadString("ECU-IDENTIFICATION", "DIAGNOSTICIDENTIFICATION"), "01 02 03 04");
}

// Under a locale with a decimal comma, DATEOFCREATION is written as day, month and four-digit year
// separated by dots.
TEST_F(DataFileTest, DateOfCreationFollowsTheLocale) {
    CommaLocale german;
    if (!german.active()) GTEST_SKIP() << "no German locale";
    put("[S]\r\nk=1\r\n");
    NNorvaFile file = open("1.0", "", 0);
    EXPECT_EQ(file.ReadString("VERSION", "DATEOFCREATION"), "04.12.2009 14:05:33");
}

// ---- identification check ---------------------------------------------------------------------

struct IdentificationCase {
    const char* required;
    const char* inFile;  // nullptr: no identification in the file
    int message;         // 0: none, Valid
};

// The first two bytes must match, else message 11080; the third must match, else 11081; the fourth
// may be lower or equal but not higher, else 11083; a part that is not two hex digits on either
// side gives 11082. "-" in the file passes any requirement, a required "-" accepts only "-", and a
// shorter requirement ignores the rest, so "01 02" accepts "01 02 99 99".
const IdentificationCase kIdentificationCases[] = {
    {"01 02 03 04", "01 02 03 04", 0},
    {"01 02 03 04", "01 02 03 02", 0},
    {"01 02 03 04", "01 02 03 05", 11083},
    {"01 02 03 04", "01 02 04 04", 11081},
    {"01 02 03 04", "01 03 03 04", 11080},
    {"01 02 03 04", "01 02 03 0G", 11082},
    {"01 02 03 04", "-", 0},
    {"01 02 03 04", nullptr, 11080},
    {"01 02 03", "01 02 03 FF", 0},
    {"01 02 03", "01 02 04 00", 11081},
    {"01 02", "01 02 99 99", 0},
    {"-", "-", 0},
    {"-", "01 02 03 04", 11080},
    {"01 02 0A 04", "01 02 0a 04", 11081},
    {"01 02 03 0A", "01 02 03 0a", 0},
    // A short text is never read past its end: what is missing differs.
    {"01 02 03 04", "01 0", 11080},
    {"01 02 03 04", "01 02 0", 11081},
    {"01 02 03 04", "01 02 03", 11082},
    {"01 02 03 04", "01 02 03  5", 11082},
    {"01 02 03 0G", "01 02 03 04", 11082},
};

// The third byte is compared as text and the fourth as a number, which is why "0A" against "0a"
// fails in third place and passes in fourth.
class IdentificationMatrix : public DataFileTest, public ::testing::WithParamInterface<IdentificationCase> {};

TEST_P(IdentificationMatrix, ValidOrOneMessage) {
    const IdentificationCase& c = GetParam();
    // Rows without an identification get a file with only an unrelated section.
    put(c.inFile ? std::string("[ECU-IDENTIFICATION]\r\nDIAGNOSTICIDENTIFICATION=") + c.inFile + "\r\n"
                 : "[S]\r\nk=1\r\n");
    const std::string before = bytes();
    NNorvaFile file = open("", c.required, 0);
    EXPECT_EQ(file.Valid, c.message == 0);
    // FileIdentification is filled whatever the outcome, and the check never writes to the file.
    EXPECT_EQ(file.FileIdentification, c.inFile ? c.inFile : "");
    EXPECT_EQ(bytes(), before);
    if (c.message == 0) {
        EXPECT_TRUE(context.boxes.shown.empty());
        return;
    }
    ASSERT_EQ(context.boxes.shown.size(), 1u);
    const ShownBox& box = context.boxes.shown[0];
    // The text is the message number's string, then the required and the found identification
    // after tabs, then the closing request.
    EXPECT_EQ(box.text, shown(LoadStr(c.message) + "\n\nRequired: \t\t" + file.RequiredIdentification +
                              "\nAvailable: \t" + file.FileIdentification + "\n\nPlease use a compatible file!"));
    EXPECT_EQ(box.caption, "Tarvik");
    EXPECT_EQ(box.flags, 0x31u);
}

INSTANTIATE_TEST_SUITE_P(Cases, IdentificationMatrix, ::testing::ValuesIn(kIdentificationCases));

// A short requirement is padded with "xx" to four parts; one box follows, and LastAnswer records
// its IDCANCEL.
TEST_F(DataFileTest, RequiredIdentificationIsCompletedFromTheTemplate) {
    put("[ECU-IDENTIFICATION]\r\nDIAGNOSTICIDENTIFICATION=01 03 03 04\r\n");
    context.boxes.answer = [](const ShownBox&) { return IDCANCEL; };
    NNorvaFile file = open("", "01 02", 0);
    EXPECT_EQ(file.RequiredIdentification, "01 02 xx xx");
    EXPECT_EQ(file.LastAnswer, IDCANCEL);
    ASSERT_EQ(context.boxes.shown.size(), 1u);
    EXPECT_NE(context.boxes.shown[0].text.find("Required: \t\t01 02 xx xx\nAvailable: \t01 03 03 04"),
              std::string::npos);
}

// A key the section lacks falls back to DIAGNOSTICIDENTIFICATION; a key that exists, matched
// regardless of case, is used instead, here failing with 07 07 07 07.
TEST_F(DataFileTest, IdentificationKeyFallsBackToTheStandardKey) {
    put("[ECU-IDENTIFICATION]\r\nDIAGNOSTICIDENTIFICATION=01 02 03 04\r\nALTERNATIVE=07 07 07 07\r\n");
    EXPECT_TRUE(open("", "01 02 03 04", 0, "MISSINGKEY").Valid);
    NNorvaFile alternative = open("", "01 02 03 04", 0, "Alternative");
    EXPECT_FALSE(alternative.Valid);
    EXPECT_EQ(alternative.FileIdentification, "07 07 07 07");
}

// ---- reading values ------------------------------------------------------------------------------

TEST_F(DataFileTest, ReadIntegerValueTakesTheWholeTextOrNothing) {
    struct Case {
        const char* line;  // nullptr: key absent
        bool ok;
        uint16_t value;
    };
    // The text is read as a 32-bit number in decimal, 0x or $ hex, trailing spaces allowed, then
    // cut to 16 bits: 70000 - 65536 = 4464, and -1 becomes 65535. Text beyond 32 bits or with
    // other characters fails and leaves the output as it was.
    const Case cases[] = {
        {"k=0x10", true, 16},     {"k=$10", true, 16},       {"k=70000", true, 4464},
        {"k=-1", true, 65535},    {"k=$FFFFFFFF", true, 65535}, {"k=12 ", true, 12},
        {"k=abc", false, 0},      {"k=", false, 0},          {nullptr, false, 0},
        {"k=12a", false, 0},      {"k=4294967296", false, 0}, {"k=0x100000000", false, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.line ? c.line : "absent");
        put(std::string("[S]\r\n") + (c.line ? c.line : "other=1") + "\r\n");
        NNorvaFile file = open("", "", 0);
        file.SetSection("S");
        uint16_t value = 4711;
        EXPECT_EQ(file.ReadIntegerValue("k", value), c.ok);
        EXPECT_EQ(value, c.ok ? c.value : 4711);
    }
}

TEST_F(DataFileTest, ReadNumberWithComment) {
    struct Case {
        const char* value;  // nullptr: key absent
        int32_t result;
        const char* comment;
        const char* message;  // nullptr: none
    };
    // The part before ';' is the number and the part after, without its leading space, the
    // comment. Empty or absent returns the default -5 and leaves the comment; text that does not
    // parse returns 0, still sets the comment and shows one box naming section, key and text.
    const Case cases[] = {
        {"12 ; valve A", 12, "valve A", nullptr},
        {"$1F;", 31, "", nullptr},
        {"", -5, "untouched", nullptr},
        {nullptr, -5, "untouched", nullptr},
        {"x;y", 0, "y", "[Levels] k: 'x' is not a valid integer value"},
        {"99999999999;big", 0, "big", "[Levels] k: '99999999999' is not a valid integer value"},
        {"%s%n;c", 0, "c", "[Levels] k: '%s%n' is not a valid integer value"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.value ? c.value : "absent");
        put(std::string("[Levels]\r\n") + (c.value ? std::string("k=") + c.value : "other=1") + "\r\n");
        context.boxes.shown.clear();
        NNorvaFile file = open("", "", 0);
        std::string comment = "untouched";
        EXPECT_EQ(file.ReadNumberWithComment("Levels", "k", &comment, -5), c.result);
        EXPECT_EQ(comment, c.comment);
        if (!c.message) {
            EXPECT_TRUE(context.boxes.shown.empty());
            continue;
        }
        ASSERT_EQ(context.boxes.shown.size(), 1u);
        EXPECT_EQ(context.boxes.shown[0].text, shown(c.message));
        EXPECT_EQ(context.boxes.shown[0].flags, 0x30u);
    }
    put("[Levels]\r\nk=7;c\r\n");
    // A null comment pointer is accepted; only the number comes back.
    EXPECT_EQ(open("", "", 0).ReadNumberWithComment("Levels", "k", nullptr, 0), 7);

    // Names enter the message as text, never as a format.
    put("[Lev%sels]\r\nk%d=x\r\n");
    context.boxes.shown.clear();
    EXPECT_EQ(open("", "", 0).ReadNumberWithComment("Lev%sels", "k%d", nullptr, 0), 0);
    ASSERT_EQ(context.boxes.shown.size(), 1u);
    EXPECT_EQ(context.boxes.shown[0].text, shown("[Lev%sels] k%d: 'x' is not a valid integer value"));
}

// ---- the tester's name ----------------------------------------------------------------------------

TEST_F(DataFileTest, IdentBlockWithTesterAsksFirst) {
    // No answer has been set for the tester question yet, so the block is not written, the file is
    // unchanged and context.tester keeps its name.
    put("[S]\r\nk=1\r\n");
    {
        NNorvaFile file = open("", "", 0);
        EXPECT_FALSE(file.WriteIdentBlockWithTester("Block"));
    }
    EXPECT_EQ(bytes(), "[S]\r\nk=1\r\n");
    EXPECT_EQ(context.tester, "Alice");
    ASSERT_EQ(context.question.asked.size(), 1u);
    EXPECT_EQ(context.question.asked[0].caption, "Tester name");
    EXPECT_EQ(context.question.asked[0].prompt, "Please enter the name of the tester :");
    EXPECT_EQ(context.question.asked[0].value, "Alice");
    EXPECT_EQ(context.question.asked[0].maxLength, 255u);

    // Once answered, the new name replaces context.tester and is written into the block together
    // with the usual ident lines.
    context.question.answer = "J\xFCrgen";
    NNorvaFile file = open("", "", 0);
    EXPECT_TRUE(file.WriteIdentBlockWithTester("Block"));
    EXPECT_EQ(context.tester, "J\xFCrgen");
    EXPECT_EQ(file.ReadString("Block", "Testername"), "J\xFCrgen");
    EXPECT_EQ(file.ReadString("Block", "SerialNumberECU"), "---");
    EXPECT_EQ(file.ReadString("Block", "SerialNumberDiag"), "160070010132");
}

// ---- text helpers ----------------------------------------------------------------------------------

TEST(GetToken, CutsAtEveryDelimiter) {
    struct Case {
        const char* text;
        const char* delimiters;
        uint16_t index;
        const char* token;
    };
    // Runs of delimiters act as one separator and leading ones are skipped, so ";a" yields "a" at
    // index 0; spaces inside a token stay, and an index past the last token gives "".
    const Case cases[] = {
        {"a;;b", ";", 1, "b"}, {";a", ";", 0, "a"},    {"a", ";", 1, ""},
        {"", ";", 0, ""},      {"a b;c", "; ", 2, "c"}, {"12 ; valve A", ";", 1, " valve A"},
    };
    for (const Case& c : cases) EXPECT_EQ(GetToken(c.text, c.delimiters, c.index), c.token) << c.text;
}

TEST(SplitKeyValue, CutsAtTheFirstEqualsSign) {
    struct Case {
        const char* line;
        int result;
        const char* key;
        const char* value;
    };
    const Case cases[] = {
        {"a=b=c", 0, "a", "b=c"},
        {"=5", 0, "", "5"},
        {"k=", 0, "k", ""},
        {"no sign", 1, "old key", "old value"},
    };
    // SplitKeyValue returns 0 after splitting at the first '='; with no '=' it returns 1 and
    // leaves key and value untouched.
    for (const Case& c : cases) {
        std::string key = "old key", value = "old value";
        EXPECT_EQ(SplitKeyValue(c.line, key, value), c.result) << c.line;
        EXPECT_EQ(key, c.key);
        EXPECT_EQ(value, c.value);
    }
}

// Both texts come from the given clock rather than the system time, with each field padded to two
// digits, so month 3 prints as "03".
TEST(DateTimeTexts, FromTheGivenClock) {
    FixedWallClock clock({2009, 3, 7, 9, 5, 3});
    EXPECT_EQ(TodayString(clock), "2009-03-07");
    EXPECT_EQ(NowTimeString(clock), "09:05:03");
    clock.set({2010, 12, 31, 23, 59, 59});
    EXPECT_EQ(TodayString(clock), "2010-12-31");
    EXPECT_EQ(NowTimeString(clock), "23:59:59");
}

}  // namespace
