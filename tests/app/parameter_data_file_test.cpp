// The parameter section of data files: saved, loaded and written for the system data, through
// real files.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "NNorvaFile.h"
#include "ParameterDataFile.h"
#include "ParameterTransfer.h"
#include "ReadOnlyFile.h"
#include "StringTable.h"
#include "NotAFile.h"
#include "TempDir.h"
#include "TestProgramContext.h"

namespace {

namespace fs = std::filesystem;

// The lines a save is expected to write before the parameter section when it creates the data
// file. Tests that prepare a file themselves write these lines too. The line ends are CRLF, as
// everywhere in these files.
const std::string kHeader =
    "[VERSION]\r\n"
    "CREATEDBY=Tarvik Diagnostic Software / 2009-12-04 / 14:05:33\r\n"
    "[FileInfo]\r\n"
    "FileType=NORVA Data File\r\n"
    "VIN=WDB1\r\n"
    "Manufacturer=MAN\r\n"
    "TypeOfVehicle=Lion's City\r\n";

// Byte 1, WORD 2.
const char* const kTwoParameters = "[1]\r\n[2]\r\nWORD=1\r\n";
// WORD 7, WORD 9.
const char* const kTwoWords = "[7]\r\nWORD=1\r\n[9]\r\nWORD=1\r\n";
// Byte 1, WORD 2, bits 3, byte 4: five bytes.
const char* const kFourParameters = "[1]\r\n[2]\r\nWORD=1\r\n[3]\r\nBit=1\r\n[4]\r\n";

// Each test gets its own TempDir, which holds the description files and the data file "bus.ECU".
// It also gets a TestProgramContext whose boxes record the text of every message box the code
// under test shows.
class ParameterDataFile : public ::testing::Test {
protected:
    // The title and the vehicle texts are what the expected lines of kHeader carry when a save has
    // to create the data file.
    ParameterDataFile() {
        context.title = "Tarvik Diagnostic Software";
        context.vehicleTexts = {"MAN", "Lion's City", "WDB1", "12000"};
    }

    // Writes the description under the given name and reads it back, so every test goes through
    // the program's own file reader. If the reader refuses the text, this throws, and the test
    // fails at once instead of running with an empty description.
    ParameterDescription describe(const std::string& name, const std::string& text) {
        TempDir::writeFile(dir / name, text);
        std::optional<ParameterDescription> d = readParameterDescription(dir / name);
        if (!d) throw std::runtime_error("fixture description not read");
        return *d;
    }
    fs::path data() const { return dir / "bus.ECU"; }
    std::string bytes() const { return TempDir::readFile(data()); }
    // Each value reappears in identBlock: 1234 as SerialNumberDiag, the identification as
    // DiagnosticIdentification, and the four ECU texts as product number, serial number,
    // production date and software version. "KELT" gives the section its name, "[KELT Parameter]".
    ParameterFileHeader header(const std::string& kennung) const {
        return {"KELT", "1234", kennung, {"841 302 100 0", "0815", "2009-07-01", "SW 2.1"}};
    }
    // Turns the raw block into a record laid out by the description, then saves it under the
    // description's own identification. Every save test goes through this.
    ProfileWriteResult save(const ParameterDescription& d, const std::vector<uint8_t>& block) {
        return saveParameterFile(data(), header(d.DiagnoseKennung), BlockInDatensatz(d.ParaKonf, block), context);
    }

    TempDir dir;
    TestProgramContext context;
};

// The identification lines the save writes right after the section name, in this order. Date and
// the empty Testername are not taken from header().
std::string identBlock(const std::string& kennung) {
    return "Date=2009-12-04\r\n"
           "Testername=\r\n"
           "ProductNumber=841 302 100 0\r\n"
           "DateOfProduction=2009-07-01\r\n"
           "SerialNumberECU=0815\r\n"
           "DiagnosticIdentification=" + kennung + "\r\n"
           "SoftwareVersionECU=SW 2.1\r\n"
           "SerialNumberDiag=1234\r\n";
}

TEST_F(ParameterDataFile, SavesTheSectionWithItsIdentificationAndChecksum) {
    struct Case {
        const char* name;
        const char* pkd;
        std::vector<uint8_t> block;
        std::vector<uint16_t> numbers;
        std::vector<uint16_t> values;
        const char* keys;
    };
    // ByteAndWord: byte 1 takes 0x05 = 5, and word 2 takes 0x01, 0x2C with the high byte first,
    // which is 300. Its checksum is 5 + 300 + 1 = 306. SumWraps: 65535 + 2 + 1 = 65538, which kept
    // to 16 bits is 2.
    const Case cases[] = {
        {"ByteAndWord", kTwoParameters, {0x05, 0x01, 0x2C}, {1, 2}, {5, 300}, "P_1=5\r\nP_2=300\r\nChecksum=306\r\n"},
        {"SumWraps", kTwoWords, {0xFF, 0xFF, 0x00, 0x02}, {7, 9}, {65535, 2}, "P_7=65535\r\nP_9=2\r\nChecksum=2\r\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Removed first, so that each save creates the file anew and the expected text starts with
        // kHeader.
        fs::remove(data());
        // Written anew in each case, so that the description fits the case's block layout.
        const ParameterDescription d = describe("10700100.PKD", c.pkd);
        const ParameterDatensatz set = BlockInDatensatz(d.ParaKonf, c.block);
        EXPECT_EQ(set.number, c.numbers);
        EXPECT_EQ(set.value, c.values);
        // The conversion must work both ways without loss, or a load after a save would return
        // other bytes.
        EXPECT_EQ(DatensatzInBlock(d.ParaKonf, set), c.block);

        ASSERT_TRUE(save(d, c.block));
        // The whole file is compared, so the section must follow the header directly and its keys
        // must keep exactly this order.
        EXPECT_EQ(TempDir::visible(bytes()),
                  TempDir::visible(kHeader + "[KELT Parameter]\r\n" + identBlock("10700100") + c.keys));
    }
}

TEST_F(ParameterDataFile, ASecondSaveReplacesTheSectionAndKeepsTheOthers) {
    // An existing file with another section shows that a save edits the file instead of replacing
    // it.
    TempDir::writeFile(data(), kHeader + "[KELT ERROR RECORD]\r\nCount=0\r\n");
    const ParameterDescription four = describe("10700100.PKD", kFourParameters);
    // kFourParameters needs five bytes: one for byte 1, two for word 2, one for bits 3 and one for
    // byte 4.
    ASSERT_TRUE(save(four, {1, 0, 2, 3, 4}));
    const ParameterDescription two = describe("10700200.PKD", kTwoWords);
    // The second description has other parameters and another identification. Nothing of the first
    // save's P_1..P_4 may remain, and the new checksum is 5 + 6 + 1 = 12.
    ASSERT_TRUE(save(two, {0, 5, 0, 6}));

    EXPECT_EQ(TempDir::visible(bytes()),
              TempDir::visible(kHeader + "[KELT ERROR RECORD]\r\nCount=0\r\n[KELT Parameter]\r\n" +
                               identBlock("10700200") + "P_7=5\r\nP_9=6\r\nChecksum=12\r\n"));
    // The file saved passes its own checks.
    const ParameterFileLoad load = loadParameterFile(data(), "KELT", two, context);
    // A load with the same description must succeed and return the bytes that were saved.
    EXPECT_EQ(load.messageId, kImportedText);
    EXPECT_EQ(load.block, (std::vector<uint8_t>{0, 5, 0, 6}));
}

TEST_F(ParameterDataFile, AFailedSaveLeavesTheFileAsItWasAndSaysWhy) {
    const ParameterDescription d = describe("10700100.PKD", kTwoParameters);
    const std::string original = kHeader + "[KELT Parameter]\r\nP_1=9\r\n";
    TempDir::writeFile(data(), original);
    {
        ReadOnlyFile readOnly(data());
        if (!readOnly.active()) GTEST_SKIP() << "the file system refuses the immutable flag";
        const ProfileWriteResult saved = save(d, {5, 1, 44});
        EXPECT_FALSE(saved);
        // The message must name the file, so the user can tell which save failed.
        EXPECT_NE(saved.message.find("bus.ECU"), std::string::npos) << saved.message;
        // The file must be byte for byte what it was, so a failed save leaves nothing partly
        // written.
        EXPECT_EQ(bytes(), original);
    }
    fs::remove(data());
    // With the folder immutable, the save cannot create a file there and must not leave one
    // behind.
    ReadOnlyFile readOnlyFolder(dir.path());
    if (!readOnlyFolder.active()) GTEST_SKIP() << "the file system refuses the immutable flag";
    EXPECT_FALSE(save(d, {5, 1, 44}));
    EXPECT_FALSE(fs::exists(data()));
}

TEST_F(ParameterDataFile, LoadsOnlyASectionThatFitsTheDescription) {
    struct Case {
        const char* name;
        const char* identification;
        const char* keys;
        int messageId;
    };
    // The checksum works as in the save: the sum of the values plus one, so 5 + 300 + 129 + 0 + 1
    // = 435, with P_3=$81 read as hex 129. The identification must match the description, and the
    // count of P_ keys must match its four parameters, though their numbers are not compared. The
    // checksum 65971 is 435 + 65536 and is refused, so the written value is compared as it stands.
    // Each value must fit its kind: 0..255 for a byte or bits, 0..65535 for a word.
    const Case cases[] = {
        {"Fits", "10700100", "P_1=5\r\nP_2=300\r\nP_3=$81\r\nP_4=0\r\nChecksum=435\r\n", kImportedText},
        {"NumbersNotCompared", "10700100", "P_9=1\r\nP_8=0\r\nP_7=0\r\nP_6=0\r\nChecksum=2\r\n", kImportedText},
        {"OtherIdentifier", "10700200", "P_1=5\r\nP_2=300\r\nP_3=129\r\nP_4=0\r\nChecksum=435\r\n", kOtherIdentifierText},
        {"NoIdentifier", nullptr, "P_1=5\r\nP_2=300\r\nP_3=129\r\nP_4=0\r\nChecksum=435\r\n", kOtherIdentifierText},
        {"ThreeKeys", "10700100", "P_1=5\r\nP_2=300\r\nP_3=129\r\nChecksum=435\r\n", kFileRefusedText},
        {"FiveKeys", "10700100", "P_1=5\r\nP_2=300\r\nP_3=129\r\nP_4=0\r\nP_5=0\r\nChecksum=435\r\n", kFileRefusedText},
        {"NoKeys", "10700100", "Checksum=1\r\n", kFileRefusedText},
        {"BadValue", "10700100", "P_1=5x\r\nP_2=300\r\nP_3=129\r\nP_4=0\r\nChecksum=435\r\n", kFileRefusedText},
        {"BadNumber", "10700100", "P_1=5\r\nP_x=300\r\nP_3=129\r\nP_4=0\r\nChecksum=435\r\n", kFileRefusedText},
        {"WrongChecksum", "10700100", "P_1=5\r\nP_2=300\r\nP_3=129\r\nP_4=0\r\nChecksum=436\r\n", kFileRefusedText},
        {"ChecksumBeyond16Bits", "10700100", "P_1=5\r\nP_2=300\r\nP_3=129\r\nP_4=0\r\nChecksum=65971\r\n", kFileRefusedText},
        {"NoChecksum", "10700100", "P_1=5\r\nP_2=300\r\nP_3=129\r\nP_4=0\r\n", kFileRefusedText},
        {"ByteBeyond255", "10700100", "P_1=256\r\nP_2=0\r\nP_3=0\r\nP_4=0\r\nChecksum=257\r\n", kFileRefusedText},
        {"BitsBeyond255", "10700100", "P_1=0\r\nP_2=0\r\nP_3=256\r\nP_4=0\r\nChecksum=257\r\n", kFileRefusedText},
        {"WordBeyond65535", "10700100", "P_1=0\r\nP_2=65536\r\nP_3=0\r\nP_4=0\r\nChecksum=1\r\n", kFileRefusedText},
        {"Negative", "10700100", "P_1=-1\r\nP_2=1\r\nP_3=0\r\nP_4=0\r\nChecksum=1\r\n", kFileRefusedText},
    };
    // The extension in lower case: the identifier is compared without regard to case.
    const ParameterDescription d = describe("10700100.pkd", kFourParameters);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case writes the file anew. Whatever the outcome, the load must leave the file
        // unchanged, which is checked below.
        std::string text = kHeader + "[KELT Parameter]\r\n";
        if (c.identification) text += std::string("DiagnosticIdentification=") + c.identification + "\r\n";
        text += c.keys;
        TempDir::writeFile(data(), text);

        const ParameterFileLoad load = loadParameterFile(data(), "KELT", d, context);
        EXPECT_EQ(load.messageId, c.messageId);
        // A load carries bytes exactly when it succeeded.
        EXPECT_EQ(load.loaded(), !load.block.empty());
        EXPECT_EQ(bytes(), text);
        // A load reports only through messageId and never shows a box.
        EXPECT_TRUE(context.boxes.shown.empty());
    }
    TempDir::writeFile(data(), kHeader + "[KELT Parameter]\r\nDiagnosticIdentification=10700100\r\n" +
                                   "P_1=5\r\nP_2=300\r\nP_3=$81\r\nP_4=0\r\nChecksum=435\r\n");
    // The loaded block lays the values out by the description: 5, then 300 as 0x01 0x2C, then
    // 0x81, then 0.
    EXPECT_EQ(loadParameterFile(data(), "KELT", d, context).block,
              (std::vector<uint8_t>{5, 0x01, 0x2C, 0x81, 0}));
    // Another system's section is not this one.
    EXPECT_EQ(loadParameterFile(data(), "OTHER", d, context).messageId, kOtherIdentifierText);
}

// A FIFO, a device or a file far too large that starts as a fitting file is refused at once and
// stays as it was.
TEST_F(ParameterDataFile, PathsThatAreNoFilesAreRefusedUnread) {
    const ParameterDescription d = describe("10700100.PKD", kFourParameters);
    const std::string fits = kHeader + "[KELT Parameter]\r\nDiagnosticIdentification=10700100\r\n" +
                             "P_1=5\r\nP_2=300\r\nP_3=129\r\nP_4=0\r\nChecksum=435\r\n";
    fs::create_directory(dir / "other");
    // makeNotAFiles fills the folder with entries that have the "ECU" extension. Each one must
    // give kFileRefusedText and no block.
    for (const NotAFile& c : makeNotAFiles(dir / "other", "ECU", fits)) {
        SCOPED_TRACE(c.kind);
        const ParameterFileLoad load = loadParameterFile(c.path, "KELT", d, context);
        EXPECT_EQ(load.messageId, kFileRefusedText);
        EXPECT_TRUE(load.block.empty());
        EXPECT_TRUE(context.boxes.shown.empty());
    }
    // After the loop the entries are still what they were: the large file keeps its size of one
    // byte over kProfileFileMaxBytes, the FIFO is still a FIFO, and the folder still holds exactly
    // three entries.
    EXPECT_EQ(fs::file_size(dir / "other" / "huge.ECU"), kProfileFileMaxBytes + 1);
    EXPECT_EQ(fs::status(dir / "other" / "pipe.ECU").type(), fs::file_type::fifo);
    EXPECT_EQ(std::distance(fs::directory_iterator(dir / "other"), fs::directory_iterator()), 3);
}

// Exercises ParameterInDateiSchreiben, which writes into a data file that the caller has already
// opened and hands over through structParameter.
class ParameterInDatei : public ParameterDataFile {
protected:
    // Opens the data file in batch mode, starts the section with a Date key, passes the open file
    // to the writer and commits. It returns the section as "key=value" lines, so a test sees what
    // the writer added after the key it found. The writer's result comes back through answer.
    std::vector<std::string> sectionLines(const std::vector<uint8_t>& block, const std::string& pkd, int& answer) {
        NNorvaFile file(data().string(), "", "", 1, "", NNorvaFile::Writes::Batch, context);
        file.SetSection("KELT Parameter");
        file.WriteValue("Date", "2009-12-04");
        structParameter record;
        record.PKDDatei = (dir / pkd).string();
        record.pParameterBlock = block;
        record.pDatenDatei = &file;
        answer = ParameterInDateiSchreiben(record, context);
        // The commit is expected to succeed in every case, refusals included.
        EXPECT_TRUE(file.Commit());
        return file.ReadSectionValues("KELT Parameter");
    }
};

// The writer reads the description by the path it is given. The block 5, 1, 44 gives 5 and 300, so
// the keys and the checksum 306 are the same as from saveParameterFile.
TEST_F(ParameterInDatei, WritesTheKeysIntoTheOpenFilesSection) {
    describe("10700100.PKD", kTwoParameters);
    int answer = -1;
    EXPECT_EQ(sectionLines({5, 1, 44}, "10700100.PKD", answer),
              (std::vector<std::string>{"Date=2009-12-04", "P_1=5", "P_2=300", "Checksum=306"}));
    // An answer of zero means the keys were written, and no box is shown.
    EXPECT_EQ(answer, 0);
    EXPECT_TRUE(context.boxes.shown.empty());
}

TEST_F(ParameterInDatei, RefusesWithoutItsDescriptionOrABlockOfItsLength) {
    describe("10700100.PKD", kTwoParameters);
    struct Case {
        const char* name;
        std::vector<uint8_t> block;
        const char* pkd;
        int messageId;
    };
    // 10799999.PKD is never written, so that description is missing. The other two blocks are one
    // byte longer and one byte shorter than the three bytes kTwoParameters needs.
    const Case cases[] = {
        {"NoDescription", {5, 1, 44}, "10799999.PKD", kNoDescriptionText},
        {"LongerBlock", {5, 1, 44, 7}, "10700100.PKD", kLengthMismatchText},
        {"ShorterBlock", {5, 1}, "10700100.PKD", kLengthMismatchText},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The data file and the recorded boxes are shared by the loop, so both are reset for each
        // case.
        fs::remove(data());
        context.boxes.shown.clear();
        int answer = -1;
        EXPECT_EQ(sectionLines(c.block, c.pkd, answer), (std::vector<std::string>{"Date=2009-12-04"}));
        // A refusal answers 1, adds no key to the section, and shows exactly one box, with the
        // message for its reason.
        EXPECT_EQ(answer, 1);
        ASSERT_EQ(context.boxes.shown.size(), 1u);
        EXPECT_EQ(context.boxes.shown[0].text, LoadStr(c.messageId));
    }
}

}  // namespace
