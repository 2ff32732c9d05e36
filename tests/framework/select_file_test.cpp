/*
 * Tests the helpers that choose a data file to read or to write. SelectReadData and
 * SelectWriteData each open the context's chooser, and the tests inspect the FileChoice it records
 * and any message boxes shown. The fixture builds a program folder with a DATA read folder inside
 * it, a separate write folder, an INI file naming both, and files that pass or fail the data-file
 * check. Answers queued in context.chooser drive the loop of dialog, check and question. A nullopt
 * answer, or no answer left, gives an empty result. MakeValidFileName and filterPairs are tested
 * on their own.
 */
#include "SelectFile.h"
#include "NotAFile.h"
#include "ProfileFile.h"
#include "StringTable.h"
#include "TempDir.h"
#include "TestProgramContext.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace {

// Text of the box shown when a chosen path fails the data-file check; reading and writing show the
// same text.
const std::string kNoValidFormat =
    "The selected file does not contain a valid NORVA format.\nPlease select another file!";
// Asked when writing with append false into an existing data file; kAppend below is asked when
// append is true.
const std::string kOverwrite =
    "The selected file already exists. This may result in data being overwritten! Do you want to continue?";
const std::string kAppend = "The selected file already exists.\nNew data will be appended! Continue?";

class SelectFileTest : public ::testing::Test {
protected:
    // Only `read` lies inside `program`, so ReadData=DATA is a relative entry resolved against
    // context.folder, while WriteData is absolute; the start-folder test relies on both forms.
    SelectFileTest() {
        fs::create_directories(program);
        fs::create_directories(read);
        fs::create_directories(write);
        context.folder = program;
        context.attr.AppIni = (dir / "Tarvik.INI").string();
        TempDir::writeFile(context.attr.AppIni, "[Directory]\r\nReadData=DATA\r\nWriteData=" + write.string() + "\r\n");
        context.vehicleTexts.VIN = "WDB\xFC" "1";  // Windows-1252, as the vehicle window stores it
        // read/data.ecu is the only file here with the expected FileType, and read/foreign.ecu
        // lacks the [FileInfo] section, so reading refuses it.
        TempDir::writeFile(read / "data.ecu", "[FileInfo]\r\nFileType=NORVA Data File\r\n");
        TempDir::writeFile(read / "foreign.ecu", "[Other]\r\nx=1\r\n");
        // For writing, write/data.ecu with a different FileType still draws the overwrite
        // question, while the non-INI write/foreign.ecu draws the format box, so the write check
        // accepts more than the read check.
        TempDir::writeFile(write / "data.ecu", "[FileInfo]\r\nFileType=Something\r\n");
        TempDir::writeFile(write / "foreign.ecu", "not an INI file at all");
    }

    // Accessors to the chooser's and the boxes' records, which each test clears between cases.
    std::vector<FileChoice>& shown() { return context.chooser.shown; }
    std::vector<ShownBox>& boxes() { return context.boxes.shown; }

    // Declared first so it is built before the paths below that use it, since members are
    // initialised in declaration order.
    TempDir dir;
    const fs::path program = dir / "prog";
    const fs::path read = dir / "prog" / "DATA";
    const fs::path write = dir / "write";
    // Carries the program folder, the INI path, the vehicle texts, the chooser and the boxes that
    // both functions read and write.
    TestProgramContext context;
};

// ---- kinds -----------------------------------------------------------------------------------

TEST_F(SelectFileTest, EachKindHasItsFiltersProposalAndSuffix) {
    struct Case {
        DataFileKind kind;
        std::vector<FileFilter> filters;
        const char* proposed;  // UTF-8
        const char* suffix;
    };
    const FileFilter ecu{"ECU data (*.ecu)", "*.ecu"}, eol{"EOL data (*.eol)", "*.eol"},
        all{"All files (*.*)", "*.*"}, srv{"Service data (*.srv)", "*.srv"}, prc{"Service data (*.prc)", "*.prc"};
    // Kinds 0 to 3 put their own filter first and propose the VIN with an upper-case suffix. Kind
    // 4 and -1 both fall back to all files first, with no suffix and a bare VIN as the proposal.
    const Case cases[] = {
        {0, {eol, ecu, all}, "WDB\xC3\xBC" "1.EOL", "EOL"},
        {1, {ecu, eol, all}, "WDB\xC3\xBC" "1.ECU", "ECU"},
        {2, {srv, all}, "WDB\xC3\xBC" "1.SRV", "SRV"},
        {3, {prc, all}, "WDB\xC3\xBC" "1.PRC", "PRC"},
        {4, {all, ecu, eol}, "WDB\xC3\xBC" "1", ""},
        {-1, {all, ecu, eol}, "WDB\xC3\xBC" "1", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.kind);
        shown().clear();
        // No answers are queued, so each call cancels and returns empty after recording exactly
        // one dialog.
        EXPECT_EQ(SelectReadData(c.kind, "", context), "");
        EXPECT_EQ(SelectWriteData(c.kind, "", false, context), "");
        ASSERT_EQ(shown().size(), 2u);
        for (const FileChoice& choice : shown()) {
            EXPECT_EQ(choice.filters, c.filters);
            EXPECT_EQ(choice.fileName, c.proposed);
            EXPECT_EQ(choice.defaultSuffix, c.suffix);
        }
        // The read call records an Open dialog and the write call a Save dialog, in call order.
        EXPECT_EQ(shown()[0].mode, FileChoice::Mode::Open);
        EXPECT_EQ(shown()[1].mode, FileChoice::Mode::Save);
    }
}

TEST_F(SelectFileTest, ProposalsTitleAndAnEmptyChassisNumber) {
    SelectReadData(1, "Load parameters", context);
    // The subject is made a valid name and joined to the VIN with "_": "a/b:c" becomes
    // "..._a_b_c.ECU".
    SelectWriteData(1, "a/b:c", false, context);
    context.vehicleTexts.VIN.clear();
    SelectReadData(1, "", context);
    SelectWriteData(1, "", false, context);
    // With the VIN emptied, a non-empty subject still gets its "_" prefix and suffix: "x" becomes
    // "_x.ECU".
    SelectWriteData(1, "x", false, context);
    ASSERT_EQ(shown().size(), 5u);
    EXPECT_EQ(shown()[0].title, "Load parameters");
    EXPECT_EQ(shown()[1].fileName, "WDB\xC3\xBC" "1_a_b_c.ECU");
    // No title was passed, so the write dialog records an empty title.
    EXPECT_EQ(shown()[1].title, "");
    // No hidden ".ECU": an empty proposal, the default suffix still completes a typed name.
    EXPECT_EQ(shown()[2].fileName, "");
    EXPECT_EQ(shown()[3].fileName, "");
    EXPECT_EQ(shown()[3].defaultSuffix, "ECU");
    EXPECT_EQ(shown()[4].fileName, "_x.ECU");
}

// The eight characters are / : ? | * " < >. A colon right after a drive letter and the backslashes
// of a UNC prefix are kept, and bytes above ASCII pass unchanged.
TEST(MakeValidFileName, ReplacesTheEightCharactersBeyondTheDrive) {
    struct Case {
        const char* name;
        const char* valid;
    };
    const Case cases[] = {
        {"a/b:c", "a_b_c"},
        {"C:\\x?y", "C:\\x_y"},
        {"x|y?z", "x_y_z"},
        {"*\"<>", "____"},
        {"\\\\server\\share\\a:b", "\\\\server\\share\\a_b"},
        {"", ""},
        {"M\xFCller", "M\xFCller"},
    };
    for (const Case& c : cases) EXPECT_EQ(MakeValidFileName(c.name), c.valid) << c.name;
}

// ---- start folder -----------------------------------------------------------------------------

TEST_F(SelectFileTest, StartFolderFromTheSettingsAtEachCall) {
    struct Case {
        const char* name;
        std::string ini;
        fs::path readFolder;
        fs::path writeFolder;
    };
    // The read folder falls back to the program folder when ReadData is empty, names a missing
    // folder, or the INI is absent. The write folder falls back the same way, also when WriteData
    // is missing.
    const Case cases[] = {
        {"relative and absolute", "[Directory]\r\nReadData=DATA\r\nWriteData=" + write.string() + "\r\n", read, write},
        {"empty", "[Directory]\r\nReadData=\r\n", program, program},
        {"missing folders", "[Directory]\r\nReadData=gone\r\nWriteData=" + (dir / "gone").string() + "\r\n", program,
         program},
        {"no INI file", "", program, program},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The INI is removed each round and only rewritten when the case has content, so the last
        // case runs with no INI file at all.
        fs::remove(context.attr.AppIni);
        if (!c.ini.empty()) TempDir::writeFile(context.attr.AppIni, c.ini);
        shown().clear();
        SelectReadData(1, "", context);
        SelectWriteData(1, "", false, context);
        ASSERT_EQ(shown().size(), 2u);
        EXPECT_EQ(shown()[0].folder, c.readFolder);
        EXPECT_EQ(shown()[1].folder, c.writeFolder);
    }
    // Neither selection writes the settings file back.
    EXPECT_FALSE(fs::exists(context.attr.AppIni));
}

// ---- the choice -------------------------------------------------------------------------------

TEST_F(SelectFileTest, ReadRefusesNoDataFileAndComesBackForAMissingName) {
    // foreign.ecu is refused with a box. nothing.ecu does not exist, so the dialog reopens with no
    // box. data.ecu is accepted.
    context.chooser.answers = {read / "foreign.ecu", read / "nothing.ecu", read / "data.ecu"};
    EXPECT_EQ(SelectReadData(0, "", context), (read / "data.ecu").string());

    ASSERT_EQ(shown().size(), 3u);
    // 11033, then the dialog with an emptied name.
    ASSERT_EQ(boxes().size(), 1u);
    EXPECT_EQ(boxes()[0].text, kNoValidFormat);
    EXPECT_EQ(boxes()[0].caption, "Attention!");
    EXPECT_EQ(boxes()[0].flags, 0x30u);
    // After a refusal the dialog reopens in the read folder with the name emptied.
    EXPECT_EQ(shown()[1].fileName, "");
    EXPECT_EQ(shown()[1].folder, read);
    // A missing name: the dialog again, silently, with that name.
    EXPECT_EQ(shown()[2].fileName, "nothing.ecu");
    // Each reopened dialog keeps the filters of the first.
    EXPECT_EQ(shown()[2].filters, shown()[0].filters);
}

TEST_F(SelectFileTest, WriteTakesANewNameAndAsksBeforeAnExistingDataFile) {
    struct Case {
        const char* name;
        bool append;
        int answer;
        const char* question;
        std::string result;
        std::size_t dialogs;
    };
    const Case cases[] = {
        {"overwrite, yes", false, IDYES, kOverwrite.c_str(), (write / "data.ecu").string(), 1},
        {"append, yes", true, IDYES, kAppend.c_str(), (write / "data.ecu").string(), 1},
        {"overwrite, no", false, IDNO, kOverwrite.c_str(), "", 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        shown().clear();
        boxes().clear();
        // Every box in this round gets the case's answer.
        context.boxes.answer = [&](const ShownBox&) { return c.answer; };
        // The nullopt answers the dialog reopened after "no", so that case returns empty after two
        // dialogs.
        context.chooser.answers = {write / "data.ecu", std::nullopt};
        EXPECT_EQ(SelectWriteData(1, "", c.append, context), c.result);
        ASSERT_EQ(boxes().size(), 1u);
        EXPECT_EQ(boxes()[0].text, c.question);
        EXPECT_EQ(boxes()[0].caption, "Attention!");
        EXPECT_EQ(boxes()[0].flags, 4u);
        ASSERT_EQ(shown().size(), c.dialogs);
        // No: the dialog again with the same name.
        if (c.dialogs == 2) {
            EXPECT_EQ(shown()[1].fileName, "data.ecu");
        }
    }

    shown().clear();
    boxes().clear();
    // foreign.ecu is refused with the format box. new.ecu does not exist and is taken without a
    // question.
    context.chooser.answers = {write / "foreign.ecu", write / "new.ecu"};
    EXPECT_EQ(SelectWriteData(1, "", false, context), (write / "new.ecu").string());
    ASSERT_EQ(boxes().size(), 1u);
    EXPECT_EQ(boxes()[0].text, kNoValidFormat);
    EXPECT_EQ(shown()[1].fileName, "");
    // Choosing a new file does not create it.
    EXPECT_FALSE(fs::exists(write / "new.ecu"));
}

// A FIFO, a device or a file far too large chosen to read or to write into is no data file: 11033
// and the dialog again, without blocking, reading it or changing it; even the large file that
// starts as a data file.
TEST_F(SelectFileTest, PathsThatAreNoFilesAreNoDataFiles) {
    // Content the read check accepts, so the oversized file begins like a valid data file.
    const std::string start = "[FileInfo]\r\nFileType=NORVA Data File\r\n";
    for (const NotAFile& c : makeNotAFiles(read, "ecu", start)) {
        SCOPED_TRACE(c.kind);
        for (const bool reading : {true, false}) {
            SCOPED_TRACE(reading ? "read" : "write");
            shown().clear();
            boxes().clear();
            // The nullopt cancels the dialog reopened after the refusal, so the result is empty.
            context.chooser.answers = {c.path, std::nullopt};
            EXPECT_EQ(reading ? SelectReadData(1, "", context) : SelectWriteData(1, "", false, context), "");
            ASSERT_EQ(boxes().size(), 1u);
            EXPECT_EQ(boxes()[0].text, kNoValidFormat);
            EXPECT_EQ(boxes()[0].flags, 0x30u);
            ASSERT_EQ(shown().size(), 2u);
            EXPECT_EQ(shown()[1].fileName, "");
        }
    }
    // After both reading and writing passes, the huge file keeps its size and the FIFO is still a
    // FIFO, so neither path was truncated or replaced.
    EXPECT_EQ(fs::file_size(read / "huge.ecu"), kProfileFileMaxBytes + 1);
    EXPECT_EQ(fs::status(read / "pipe.ecu").type(), fs::file_type::fifo);
}

TEST(FilterPairs, SplitsDescriptionsAndPatterns) {
    // The string loaded for 11037 splits into one description and pattern pair.
    EXPECT_EQ(filterPairs(LoadStr(11037)), (std::vector<FileFilter>{{"ECU data (*.ecu)", "*.ecu"}}));
    EXPECT_EQ(filterPairs("A|*.a|B|*.b;*.c"), (std::vector<FileFilter>{{"A", "*.a"}, {"B", "*.b;*.c"}}));
    // A trailing description with no pattern is dropped.
    EXPECT_EQ(filterPairs("A|*.a|dangling"), (std::vector<FileFilter>{{"A", "*.a"}}));
    EXPECT_TRUE(filterPairs("").empty());
}

}  // namespace
