// The parameter block through the ECU layer: reads by ECU type, the write with its check byte and
// read-back, and every way they can fail.
#include <functional>
#include <numeric>

#include "KeltTestSupport.h"
#include "ParameterBlock.h"
#include "StringTable.h"

namespace {

// The number in each name is how many parameter ids the type has, counted from 0xD1 up.
constexpr std::array<uint8_t, 4> k20Ids = {0x10, 0x70, 0x01, 0x00};
constexpr std::array<uint8_t, 4> k28Ids = {0x10, 0x78, 0x01, 0x00};
constexpr std::array<uint8_t, 4> k31Ids = {0x10, 0x74, 0x20, 0x00};

// Returns first to last inclusive, so 0xD1 to 0xE4 gives 20 ids. The counter is unsigned rather
// than uint8_t so a last id of 0xFF would still end the loop instead of wrapping to 0.
SimBytes readRequests(uint8_t first, uint8_t last) {
    SimBytes ids;
    for (unsigned id = first; id <= last; ++id) ids.push_back(static_cast<uint8_t>(id));
    return ids;
}

// The ECU's block with every byte changed.
SimBytes edited(const SimBytes& block) {
    SimBytes changed = block;
    // Adds 7 + i to byte i with wrap-around, so each byte differs from its old value while i stays
    // below 249; a 250 at index 0 becomes 1.
    for (std::size_t i = 0; i < changed.size(); ++i) changed[i] = static_cast<uint8_t>(changed[i] + 7 + i);
    return changed;
}

class ParameterBlock : public KeltFixture {
protected:
    int read(uint16_t& count, std::span<uint8_t> buffer) { return kelt->ReadParameters(count, buffer); }
    int write(const SimBytes& block) {
        return kelt->WriteParameters(static_cast<uint16_t>(block.size()), block);
    }
    // True when any box showed string 20101 with MB_ICONWARNING | MB_OK.
    bool notStoredShown() const {
        for (const ShownBox& b : boxes.shown)
            if (b.text == LoadStr(20101) && b.flags == (MB_ICONWARNING | MB_OK)) return true;
        return false;
    }
    // Local ids the layer wrote, in order.
    std::vector<uint8_t> writtenIds() const {
        std::vector<uint8_t> ids;
        // A write's body starts with 0x13 and names its local id in the next byte; shorter bodies
        // are skipped.
        for (const SimBytes& body : ecu->bodies())
            if (body.size() >= 2 && body[0] == 0x13) ids.push_back(body[1]);
        return ids;
    }
};

// --- reading ------------------------------------------------------------------------------------

struct TypeCase {
    std::string name;
    std::array<uint8_t, 4> identifier;
    uint8_t lastId;
};

class ParameterBlockTypes : public ParameterBlock, public ::testing::WithParamInterface<TypeCase> {};

TEST_P(ParameterBlockTypes, ReadAskForTheTypesIdsInOrder) {
    connectTo(GetParam().identifier);
    // The buffer is filled with 0xEE so that a byte written behind the block shows up.
    std::vector<uint8_t> buffer(kParameterBufferSize, 0xEE);
    uint16_t count = 0;
    ASSERT_EQ(read(count, buffer), 0);
    const SimBytes block = ecu->parameterBlock();
    ASSERT_EQ(count, block.size());
    // There are two bytes per id: 0xE4 gives 20 ids and a count of 40, 0xEF gives 31 ids and 62.
    EXPECT_EQ(count, 2 * (GetParam().lastId - 0xD0));
    EXPECT_TRUE(std::equal(block.begin(), block.end(), buffer.begin()));
    EXPECT_EQ(buffer[count], 0xEE) << "nothing written behind the block";
    std::vector<SimBytes> expected;
    for (uint8_t id : readRequests(0xD1, GetParam().lastId)) expected.push_back({0x14, id});
    // The read asks for exactly the type's ids, each once and ascending, and nothing for 0xD0.
    EXPECT_EQ(ecu->bodies(), expected);
    EXPECT_TRUE(errors.shownCodes().empty());
}

TEST_P(ParameterBlockTypes, WriteStoresTheBlockAndAFittingCheckByte) {
    connectTo(GetParam().identifier);
    const SimBytes block = edited(ecu->parameterBlock());
    EXPECT_EQ(write(block), 0);
    EXPECT_EQ(ecu->parameterBlock(), block);
    EXPECT_TRUE(ecu->checkByteFits());
    EXPECT_EQ(ecu->address(), 16) << "byte 1 of 0xD0 written back unchanged";
    EXPECT_TRUE(errors.shownCodes().empty());
    EXPECT_TRUE(boxes.shown.empty());

    // The check byte's record read before the first write; only the type's ids, then the check
    // byte; read back the block and the check byte.
    SimBytes ids = readRequests(0xD1, GetParam().lastId);
    ids.push_back(0xD0);
    EXPECT_EQ(writtenIds(), std::vector<uint8_t>(ids.begin(), ids.end()));
    const std::vector<SimBytes> bodies = ecu->bodies();
    const std::size_t n = GetParam().lastId - 0xD0;
    // For 20 ids that is 43 bodies: the 0xD0 read, 20 writes, the 0xD0 write, 20 read-backs and
    // the final 0xD0 read.
    ASSERT_EQ(bodies.size(), 1 + n + 1 + n + 1);
    EXPECT_EQ(bodies[0], (SimBytes{0x14, 0xD0}));
    EXPECT_EQ(bodies[1][0], 0x13);
    EXPECT_EQ(bodies[n + 1][0], 0x13);
    EXPECT_EQ(bodies[n + 2], (SimBytes{0x14, 0xD1}));
    EXPECT_EQ(bodies.back(), (SimBytes{0x14, 0xD0}));
}

INSTANTIATE_TEST_SUITE_P(Types, ParameterBlockTypes,
                         ::testing::Values(TypeCase{"TwentyIds", k20Ids, 0xE4},
                                           TypeCase{"TwentyTwoIds", {0x10, 0x74, 0x05, 0x00}, 0xE6},
                                           TypeCase{"TwentyEightIds", k28Ids, 0xEC},
                                           TypeCase{"ThirtyOneIds", k31Ids, 0xEF}),
                         [](const auto& info) { return info.param.name; });

// Every type in kStandardEcuTypes maps to 20 to 31 ids. A type outside the set maps to 0, which
// the read and write refuse as not supported.
TEST(ParameterIds, EveryStandardTypeHasABlockAndNoOtherDoes) {
    for (uint32_t type : kStandardEcuTypes) {
        EXPECT_GE(parameterIdCount(type), 20u) << std::hex << type;
        EXPECT_LE(parameterIdCount(type), 31u) << std::hex << type;
    }
    EXPECT_EQ(parameterIdCount(0x107102), 23u);
    EXPECT_EQ(parameterIdCount(0x107406), 24u);
    EXPECT_EQ(parameterIdCount(0x107002), 21u);
    EXPECT_EQ(parameterIdCount(0x107900), 0u);
}

struct CheckByteCase {
    std::string name;
    std::vector<uint8_t> block;
    uint8_t byte1;
    uint8_t check;
};

class CheckBytes : public ::testing::TestWithParam<CheckByteCase> {};

TEST_P(CheckBytes, AreOnePlusTheSumAndByte1) {
    EXPECT_EQ(parameterCheckByte(GetParam().block, GetParam().byte1), GetParam().check);
}

// 1 + 1 + 2 + 3 + 16 = 23; 1 + 255 + 255 = 511 wraps to 255; 1 + 200 + 50 + 5 = 256 wraps to 0; an
// empty block with byte 0 gives just the 1.
INSTANTIATE_TEST_SUITE_P(Blocks, CheckBytes,
                         ::testing::Values(CheckByteCase{"OneTwoThree", {1, 2, 3}, 16, 23},
                                           CheckByteCase{"Empty", {}, 0, 1},
                                           CheckByteCase{"Wraps", {255, 255}, 0, 255},
                                           CheckByteCase{"WrapsToZero", {200, 50}, 5, 0}),
                         [](const auto& info) { return info.param.name; });

TEST_F(ParameterBlock, TheCheckByteWrittenForOneTwoThreeIs23) {
    connectTo(k20Ids);
    // A 40-byte block fits the 20-id type. With 1, 2, 3 and zeros the sum gives 23, and the
    // simulator's 16 stays as the second byte of 0xD0.
    SimBytes block(40, 0);
    block[0] = 1;
    block[1] = 2;
    block[2] = 3;
    ASSERT_EQ(write(block), 0);
    EXPECT_EQ(ecu->localId(0xD0), (SimBytes{23, 16}));
}

struct ReadFailureCase {
    std::string name;
    std::function<void(ParameterBlock&)> arrange;
    std::size_t room;
    int32_t code;
    std::size_t requests;
    uint16_t count;
};

class ParameterReadFailures : public ParameterBlock,
                              public ::testing::WithParamInterface<std::tuple<ReadFailureCase, int>> {};

// Each failure point runs once per scripted answer, and the read returns that answer as its
// result.
TEST_P(ParameterReadFailures, ShowOneDialogAndAnswerIt) {
    const auto& [c, answer] = GetParam();
    connectTo(k28Ids);
    c.arrange(*this);
    errors.script(answer);
    std::vector<uint8_t> buffer(c.room);
    // count starts at 99, so the cases expecting 0 prove the read resets it even when it sends
    // nothing.
    uint16_t count = 99;
    EXPECT_EQ(read(count, buffer), answer);
    EXPECT_EQ(errors.shownCodes(), std::vector<int32_t>{c.code});
    EXPECT_EQ(ecu->messages().size(), c.requests);
    EXPECT_EQ(count, c.count);
}

// count is two bytes for each id read whole before the failure. A short reply at 0xD5 follows four
// good ids, giving 8 after 5 requests; silence at 0xEC, the 28th id, gives 54. A 55-byte buffer is
// one short of the 56 bytes the type needs, so nothing is sent.
const ReadFailureCase kReadFailures[] = {
    {"ShortReplyMidway", [](ParameterBlock& f) { f.ecu->injectShortReply({0x14, 0xD5}, 3); },
     kParameterBufferSize, DIAG_ERR_BAD_REPLY, 5, 8},
    {"LongReply",
     [](ParameterBlock& f) { f.ecu->injectReply({0x14, 0xD2}, {0x84, 0x54, 1, 2, 3}); },
     kParameterBufferSize, DIAG_ERR_BAD_REPLY, 2, 2},
    {"Undervoltage", [](ParameterBlock& f) { f.ecu->injectUndervoltage({0x14, 0xD3}); },
     kParameterBufferSize, KELT_ERR_UNDERVOLTAGE, 3, 4},
    {"Silence", [](ParameterBlock& f) { f.ecu->injectSilence({0x14, 0xEC}); },
     kParameterBufferSize, FakeJed677::kEcuSilent, 28, 54},
    {"BufferTooSmall", [](ParameterBlock&) {}, 55, DIAG_ERR_BUFFER_TOO_SMALL, 0, 0},
    {"TypeOutsideTheSet", [](ParameterBlock& f) { f.useType(0x107900); }, kParameterBufferSize,
     KELT_ERR_NOT_SUPPORTED, 0, 0},
};

INSTANTIATE_TEST_SUITE_P(Points, ParameterReadFailures, withEachAnswer(kReadFailures),
                         pointAndAnswerName());

// --- writing ------------------------------------------------------------------------------------

struct WriteFailureCase {
    std::string name;
    std::function<void(ParameterBlock&)> arrange;
    int32_t code;
    SimBytes lastBody;  // the failing request: nothing is sent after it
    bool incomplete;    // ids were written before it: a give-up tells the block is incomplete
};

class ParameterWriteFailures
    : public ParameterBlock, public ::testing::WithParamInterface<std::tuple<WriteFailureCase, int>> {};

TEST_P(ParameterWriteFailures, ShowOneDialogAndSendNothingAfterIt) {
    const auto& [c, answer] = GetParam();
    connectTo(k28Ids);
    const SimBytes block = edited(ecu->parameterBlock());
    c.arrange(*this);
    errors.script(answer);
    // The write returns the scripted answer. The failing request must be the last one sent, and a
    // prefix match on lastBody is enough.
    EXPECT_EQ(write(block), answer);
    EXPECT_EQ(errors.shownCodes(), std::vector<int32_t>{c.code});
    ASSERT_FALSE(ecu->bodies().empty());
    const SimBytes last = ecu->bodies().back();
    EXPECT_TRUE(std::equal(c.lastBody.begin(), c.lastBody.end(), last.begin())) << int(last[1]);
    EXPECT_FALSE(notStoredShown());
    // After a give-up the incomplete-block message appears only when ids were written before the
    // failure; a failure while reading 0xD0 shows nothing more.
    if (answer == GiveUp) {
        EXPECT_EQ(boxes.texts(),
                  c.incomplete ? std::vector<std::string>{LoadStr(20902)} : std::vector<std::string>{});
        return;
    }
    // The caller repeats: the write goes on at the request that failed, nothing before it again.
    EXPECT_TRUE(boxes.shown.empty());
    // Bodies before this index belong to the first call, so .at(before) is the first request of
    // the second call.
    const std::size_t before = ecu->bodies().size();
    EXPECT_EQ(write(block), 0);
    const SimBytes first = ecu->bodies().at(before);
    EXPECT_TRUE(std::equal(c.lastBody.begin(), c.lastBody.end(), first.begin())) << int(first[1]);
    EXPECT_EQ(ecu->parameterBlock(), block);
    EXPECT_TRUE(ecu->checkByteFits());
}

const WriteFailureCase kWriteFailures[] = {
    {"WriteRefusedMidway", [](ParameterBlock& f) { f.ecu->injectNegative({0x13, 0xD9}); },
     JED677_NEGATIVE_ANSWER, {0x13, 0xD9}, true},
    {"UndervoltageMidway", [](ParameterBlock& f) { f.ecu->injectUndervoltage({0x13, 0xE0}); },
     KELT_ERR_UNDERVOLTAGE, {0x13, 0xE0}, true},
    {"LastIdSilent", [](ParameterBlock& f) { f.ecu->injectSilence({0x13, 0xEC}); },
     FakeJed677::kEcuSilent, {0x13, 0xEC}, true},
    // 0xD0 is never written from a short read.
    {"CheckIdShort", [](ParameterBlock& f) { f.ecu->injectShortReply({0x14, 0xD0}, 3); },
     DIAG_ERR_BAD_REPLY, {0x14, 0xD0}, false},
    {"CheckIdRefused", [](ParameterBlock& f) { f.ecu->injectNegative({0x14, 0xD0}); },
     JED677_NEGATIVE_ANSWER, {0x14, 0xD0}, false},
    {"CheckByteWriteRefused", [](ParameterBlock& f) { f.ecu->injectNegative({0x13, 0xD0}); },
     JED677_NEGATIVE_ANSWER, {0x13, 0xD0}, true},
};

INSTANTIATE_TEST_SUITE_P(Points, ParameterWriteFailures, withEachAnswer(kWriteFailures),
                         pointAndAnswerName());

struct RefusalCase {
    std::string name;
    uint32_t type;
    std::size_t count;
    std::size_t room;
    int32_t code;
};

class ParameterWriteRefusals : public ParameterBlock,
                               public ::testing::WithParamInterface<RefusalCase> {};

TEST_P(ParameterWriteRefusals, SendNothing) {
    const RefusalCase& c = GetParam();
    // Each refusal happens before any request, so the ECU log stays empty.
    useType(c.type);
    const SimBytes block(c.room, 1);
    errors.script(GiveUp);
    EXPECT_EQ(kelt->WriteParameters(static_cast<uint16_t>(c.count), block), GiveUp);
    EXPECT_EQ(errors.shownCodes(), std::vector<int32_t>{c.code});
    EXPECT_TRUE(ecu->messages().empty());
}

// The 28-id type takes exactly 56 bytes, so 62 and 54 are both refused. So is a count of 56 with
// only 40 bytes behind it.
INSTANTIATE_TEST_SUITE_P(
    Cases, ParameterWriteRefusals,
    ::testing::Values(
        RefusalCase{"TypeOutsideTheSet", 0x107900, 56, 56, KELT_ERR_NOT_SUPPORTED},
        // The original wrote 0xD1..0xEF whatever the type: a 62-byte block for a 28-id type.
        RefusalCase{"LongerThanTheTypesBlock", 0x107801, 62, 62, DIAG_ERR_REQUEST_TOO_LONG},
        RefusalCase{"ShorterThanTheTypesBlock", 0x107801, 54, 54, DIAG_ERR_REQUEST_TOO_LONG},
        RefusalCase{"CountBeyondTheBuffer", 0x107801, 56, 40, DIAG_ERR_REQUEST_TOO_LONG}),
    [](const auto& info) { return info.param.name; });

struct ReadBackCase {
    std::string name;
    std::function<void(ParameterBlock&)> arrange;
};

class ParameterReadBacks : public ParameterBlock, public ::testing::WithParamInterface<ReadBackCase> {};

TEST_P(ParameterReadBacks, ThatDifferShowNotStoredAndGiveUp) {
    connectTo(k28Ids);
    const SimBytes block = edited(ecu->parameterBlock());
    GetParam().arrange(*this);
    // A read-back that differs from what was written ends in GiveUp, with the not-stored warning
    // as the only box and no error dialog. This holds whether one byte came back wrong or the ECU
    // kept the old value of a record.
    EXPECT_EQ(write(block), GiveUp);
    EXPECT_TRUE(notStoredShown());
    EXPECT_EQ(boxes.shown.size(), 1u);
    EXPECT_EQ(boxes.shown[0].caption, attr.Anwendungstitel);
    EXPECT_TRUE(errors.shownCodes().empty()) << "no error dialog besides the message";
}

INSTANTIATE_TEST_SUITE_P(
    Cases, ParameterReadBacks,
    ::testing::Values(
        ReadBackCase{"CorruptedByte",
                     [](ParameterBlock& f) { f.ecu->injectReply({0x14, 0xD7}, {0x83, 0x54, 0, 0}); }},
        ReadBackCase{"WriteNotStored", [](ParameterBlock& f) { f.ecu->setIgnoresWrites(0xE2); }},
        ReadBackCase{"CheckByteNotStored", [](ParameterBlock& f) { f.ecu->setIgnoresWrites(0xD0); }}),
    [](const auto& info) { return info.param.name; });

TEST_F(ParameterBlock, AFailedReadBackIsShownOnceAndRepeatedOnOne) {
    connectTo(k28Ids);
    const SimBytes block = edited(ecu->parameterBlock());
    ecu->injectSilence({0x14, 0xD4});
    // Silence while reading back 0xD4 is shown once. The repeat starts the read-back again at
    // 0xD1, while the 29 writes (28 ids and the check byte) are not sent again.
    errors.script(RepeatOperation);
    EXPECT_EQ(write(block), 0);
    EXPECT_EQ(errors.shownCodes(), std::vector<int32_t>{FakeJed677::kEcuSilent});
    EXPECT_EQ(ecu->count({0x14, 0xD1}), 2) << "read back again from the start";
    EXPECT_EQ(ecu->count({0x13}), 29) << "written once";
    EXPECT_TRUE(boxes.shown.empty());
}

TEST_F(ParameterBlock, AReadBackGivenUpCountsAsNotStored) {
    connectTo(k28Ids);
    const SimBytes block = edited(ecu->parameterBlock());
    // The block itself is stored; only its read-back stops short.
    ecu->injectShortReply({0x14, 0xD1}, 3);
    // A give-up in the read-back shows the error dialog and then the not-stored warning, and the
    // read-back is not started again.
    errors.script(GiveUp);
    EXPECT_EQ(write(block), GiveUp);
    EXPECT_EQ(errors.shownCodes(), std::vector<int32_t>{DIAG_ERR_BAD_REPLY});
    EXPECT_TRUE(notStoredShown());
    EXPECT_EQ(boxes.shown.size(), 1u);
    EXPECT_EQ(ecu->count({0x14, 0xD1}), 1) << "not read back again";
}

// --- the editor's callbacks and demo mode -----------------------------------------------------

TEST_F(ParameterBlock, TheEditorsCallbacksReachKeltInterfaceObj) {
    connectTo(k20Ids);
    structParameter record;
    std::vector<uint8_t> buffer(kParameterBufferSize);
    uint16_t count = 0;
    // structParameter's callbacks reach the layer through the global KELTInterfaceObj.
    ASSERT_EQ(record.ParameterLesen(count, buffer), 0);
    ASSERT_EQ(count, 40);
    // Flipping byte 5 makes a change that must arrive in the ECU's block.
    buffer[5] ^= 0xFF;
    ASSERT_EQ(record.ParameterSchreiben(count, buffer), 0);
    EXPECT_EQ(ecu->parameterBlock()[5], buffer[5]);
    // With the global cleared, the callback throws std::logic_error instead of calling through it.
    KELTInterfaceObj = nullptr;
    EXPECT_THROW(record.ParameterLesen(count, buffer), std::logic_error);
}

using ParameterBlockInDemo = InDemoMode<ParameterBlock>;

TEST_F(ParameterBlockInDemo, ReadsTheSampleBlockAndWritesNothing) {
    std::vector<uint8_t> buffer(kParameterBufferSize, 0xEE);
    uint16_t count = 0;
    ASSERT_EQ(read(count, buffer), 0);
    // In demo mode the read gives a 56-byte sample block.
    ASSERT_EQ(count, 56);
    // The sample block, then the six bytes the demo leaves behind it, and nothing further.
    const std::vector<uint8_t> expected = {
        2,  4,  14, 20, 20, 110, 110, 5,   5,   5,   10,  5,   5,   255, 4,   12,  5,  255, 15,
        11, 27, 45, 0,  0,  0,   4,   136, 255, 168, 160, 10,  255, 255, 0,   30,  30, 72,  255,
        10, 60, 255, 6, 4,  20,  47,  10,  5,   4,   2,   40,  255, 10,  25,  80,  90, 255,
        32, 64, 80, 0,  0,  0,   0xEE};
    EXPECT_EQ(std::vector<uint8_t>(buffer.begin(), buffer.begin() + 63), expected);

    // A buffer of exactly the block's size takes no tail.
    std::vector<uint8_t> exact(56);
    ASSERT_EQ(read(count, exact), 0);
    // The last sample byte is 255, so a 56-byte buffer ends on the block itself.
    EXPECT_EQ(exact.back(), 255);

    EXPECT_EQ(write(SimBytes(buffer.begin(), buffer.begin() + 56)), 0);
    // The write answers 0 without any driver call.
    EXPECT_EQ(driverCalls, 0);
    EXPECT_TRUE(errors.shownCodes().empty());
}

}  // namespace
