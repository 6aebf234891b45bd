// The ports back end under the library, with the hardware seam in place of
// the in and out instructions and an emulated card behind the seam: what the
// program would do to a real machine's ports. The identity seam plays the
// process the run starts as, so that nothing here needs root.
#include <gtest/gtest.h>

#include <cerrno>
#include <filesystem>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "Card.h"
#include "EmulatedBackend.h"
#include "GUS.h"
#include "HardwareDouble.h"
#include "IdentityDouble.h"
#include "PortsBackend.h"
#include "Runtime.h"
#include "ScratchDir.h"
#include "Trace.h"

namespace {

// The port functions of this test program go to whichever back end the test
// puts here.
platform::Backend* bus = nullptr;

}  // namespace

// The library's port calls end up in these four functions. They use bus unchecked, and it is null
// between tests, so a test must set it before it calls runTheCard.
uint8_t inportb(uint16_t port) { return bus->inb(port); }
void outportb(uint16_t port, uint8_t value) { bus->outb(port, value); }
uint16_t inport(uint16_t port) { return bus->inw(port); }
void outport(uint16_t port, uint16_t value) { bus->outw(port, value); }

namespace {

using hardware_double::seam;

// An empty base stands for a machine without a card. The virtual clock keeps the card's time
// independent of the host's speed, which the comparison of two traces relies on.
card::Config cardAt(std::optional<uint16_t> base) {
    card::Config config;
    config.base = base;
    config.clock = card::ClockMode::Virtual;
    return config;
}

// What the diagnostic does with a card, in short: find it, reset it, size its
// DRAM bank by bank, write and read a block, play and stop a voice.
uint16_t runTheCard() {
    const uint16_t base = DetectGUS();
    // Without a card the run ends after the search, so the NoCard cases cover the accesses of the
    // detection alone.
    if (!base) return 0;
    GUSReset();
    // Four banks of 256 KB, at 0, 0x40000, 0x80000 and 0xC0000.
    for (uint32_t bank = 0; bank < 0x100000; bank += 0x40000) GUSPokePeek(bank, 0xFF);
    uint8_t block[300];
    // The pattern wraps at 256: byte 85 is 255 and byte 86 is 2.
    for (std::size_t i = 0; i < sizeof block; ++i) block[i] = static_cast<uint8_t>(i * 3);
    // The block starts 256 bytes below 0x100000, so its last 44 bytes have addresses from 0x100000
    // on.
    GUSSetDRAM(0xFFF00, block, sizeof block);
    // Overwrites the pattern with what the card returns. The bytes are not compared here; the
    // callers look at the port accesses that the transfer makes.
    GUSReadDRAM(0xFFF00, block, sizeof block);
    GUSSetVoiceMode(0, 0x08);
    GUSSetLoopEnd(0, 299);
    GUSSetVoiceFreq(0, 22000);
    GUSSetVolume(0, 0xF800);
    GUSStartVoice(0);
    GUSReadPosition(0);
    GUSStopVoice(0);
    GUSShutUp();
    return base;
}

// Puts an emulated card behind the hardware seam, so that a PortsBackend built in a test gets real
// answers from a card at the base given as the parameter, or from none.
class PortsRun : public testing::TestWithParam<std::optional<uint16_t>> {
protected:
    void SetUp() override {
        hardware_double::reset();
        identity_double::reset();
        card_.emplace(cardAt(GetParam()));
        // The hooks capture the fixture and reach into card_, so they must not be called once the
        // fixture is gone.
        seam().read = [this](uint16_t port, bool word) -> uint16_t {
            return word ? card_->inw(port) : card_->inb(port);
        };
        seam().write = [this](uint16_t port, uint16_t value, bool word) {
            if (word) {
                card_->outw(port, value);
            } else {
                // The seam carries byte and word values alike in 16 bits; a byte write is narrowed
                // again before it reaches the card.
                card_->outb(port, static_cast<uint8_t>(value));
            }
        };
    }
    void TearDown() override {
        // The back end that bus pointed to was local to the test body and is already destroyed
        // here.
        bus = nullptr;
        hardware_double::reset();
        identity_double::reset();
    }

    // Empty until SetUp builds it, since the base comes from the test's parameter. Each test gets
    // a new card with no state left from another.
    std::optional<card::Card> card_;
};

// Test names may hold only letters, digits and underscores, so a base of 0x220 becomes Base220 and
// the empty parameter NoCard.
std::string baseName(const testing::TestParamInfo<std::optional<uint16_t>>& info) {
    if (!info.param) return "NoCard";
    char name[16];
    std::snprintf(name, sizeof name, "Base%03x", *info.param);
    return name;
}

TEST_P(PortsRun, TouchesNoPortOutsideTheRangeItAskedFor) {
    platform::PortsBackend ports;
    bus = &ports;
    const uint16_t found = runTheCard();
    // DetectGUS returns 0 when it finds nothing, which value_or(0) matches for the empty
    // parameter.
    EXPECT_EQ(found, GetParam().value_or(0));
    ASSERT_EQ(seam().requests.size(), 1u);
    const uint16_t first = seam().requests[0].first;
    const uint16_t last = static_cast<uint16_t>(first + seam().requests[0].count - 1);
    EXPECT_EQ(first, 0x210);
    EXPECT_EQ(last, 0x367);
    // Without this the loop below would pass on an empty list and prove nothing.
    ASSERT_FALSE(seam().accesses.empty());
    for (const auto& access : seam().accesses) {
        ASSERT_TRUE(access.port >= first && access.port <= last) << std::hex << "port 0x" << access.port;
    }
}

// A trace made on the ports reads exactly like one made on the emulated card.
TEST_P(PortsRun, WritesTheSameTraceAsTheEmulatedCard) {
    test_support::ScratchDir dir;
    {
        // The accesses pass from the library through traced and ports to the seam, and from there
        // to card_. The block ends this chain before the second one is built.
        platform::PortsBackend ports;
        platform::TraceFile file(dir.file("ports.trace"));
        platform::TracingBackend traced(ports, file);
        bus = &traced;
        runTheCard();
        // The trace is closed before it is read back below, so that buffered lines are in the file
        // and a failed write is reported.
        ASSERT_TRUE(file.close()) << file.error();
    }
    {
        // A second card rather than card_, whose registers and DRAM the first run has already
        // changed. Both runs must start from the same state for their traces to match.
        card::Card emulated(cardAt(GetParam()));
        platform::EmulatedBackend direct(emulated);
        platform::TraceFile file(dir.file("emulated.trace"));
        platform::TracingBackend traced(direct, file);
        bus = &traced;
        runTheCard();
        ASSERT_TRUE(file.close()) << file.error();
    }
    const std::string ports = test_support::readFile(dir.file("ports.trace"));
    EXPECT_FALSE(ports.empty());
    // Compared as a bool, so that a difference prints one short message and not two whole traces.
    EXPECT_TRUE(ports == test_support::readFile(dir.file("emulated.trace"))) << "the traces differ";
}

// The permission for the ports stays with the process through the change of
// user: the run goes on to reach the card as the user who ran sudo.
TEST_P(PortsRun, UnderSudoReachesTheCardAsTheInvokingUser) {
    // The identity must be in place before the Runtime is built, because its constructor takes the
    // ports and then changes the user.
    identity_double::runThroughSudo(1000, 1000, {24, 27});
    platform::Settings settings;
    settings.backEnd = platform::BackEnd::Ports;
    platform::Runtime run(settings);
    const identity_double::Process& process = identity_double::seam().process;
    // All three ids must change: a saved id left at 0 would let the process become root again.
    EXPECT_EQ(process.users, (platform::identity::UserIds{1000, 1000, 1000}));
    EXPECT_EQ(process.groups, (platform::identity::GroupIds{1000, 1000, 1000}));
    // The user's own group 1000 is expected at the head of the list, before the two supplementary
    // groups given above.
    EXPECT_EQ(process.supplementary, (std::vector<gid_t>{1000, 24, 27}));
    EXPECT_TRUE(process.capabilities.empty());
    bus = &run.backend();
    EXPECT_EQ(runTheCard(), GetParam().value_or(0));
    EXPECT_FALSE(seam().accesses.empty());
}

// The whole run on the ports, as SONDREL_CARD=ports:trace=PATH builds it.
class PortsSetting : public testing::Test {
protected:
    void SetUp() override {
        hardware_double::reset();
        identity_double::reset();
    }
    void TearDown() override {
        hardware_double::reset();
        identity_double::reset();
    }

    // Gives the same trace path at each call within a test, so a test can name the file before any
    // run has made it.
    platform::Settings portsWithTrace() const {
        platform::Settings settings;
        settings.backEnd = platform::BackEnd::Ports;
        settings.tracePath = dir.file("ports.trace");
        return settings;
    }

    test_support::ScratchDir dir;
};

TEST_F(PortsSetting, WithoutPermissionStopsTheRunBeforeAnythingIsTouchedOrMade) {
    // The seam refuses the port request, so the Runtime's constructor must throw before it reaches
    // the trace.
    seam().refusal = EPERM;
    try {
        platform::Runtime run(portsWithTrace());
        ADD_FAILURE() << "the run started without its ports";
    } catch (const std::runtime_error& refusal) {
        EXPECT_NE(std::string(refusal.what()).find("CAP_SYS_RAWIO"), std::string::npos) << refusal.what();
    }
    EXPECT_TRUE(seam().accesses.empty());
    EXPECT_FALSE(std::filesystem::exists(dir.file("ports.trace"))) << "a trace was left behind";
}

TEST_F(PortsSetting, TracesEveryAccessToTheRealPorts) {
    // Constant answers by width make the expected trace text below independent of any card.
    seam().read = [](uint16_t, bool word) -> uint16_t { return word ? 0x1234 : 0x56; };
    {
        platform::Runtime run(portsWithTrace());
        EXPECT_EQ(run.emulatedCard(), nullptr);
        EXPECT_EQ(run.directCard(), nullptr);
        run.backend().outb(0x323, 0x43);
        EXPECT_EQ(run.backend().inw(0x324), 0x1234);
        EXPECT_EQ(run.backend().inb(0x300), 0x56);
        run.backend().delay(1);
        EXPECT_TRUE(run.finish().empty());
    }
    // Three accesses for four calls: the delay touches no port, and it leaves no line in the trace
    // either.
    EXPECT_EQ(seam().accesses.size(), 3u);
    EXPECT_EQ(test_support::readFile(dir.file("ports.trace")), "outb 0x323 0x43\ninw  0x324 0x1234\ninb  0x300 0x56\n");
}

// Ports first, then the privileges go, then the files are made.
TEST_F(PortsSetting, GivesUpItsPrivilegesAfterTakingThePortsAndBeforeMakingAnyFile) {
    identity_double::runThroughSudo(1000, 1000, {});
    const std::string trace = portsWithTrace().tracePath;
    std::vector<std::string> outOfOrder;
    // Called at each step of the privilege drop, it checks the order from inside the constructor:
    // by then the ports must have been requested once and the trace must not exist. It captures
    // locals by reference, so they are declared before run and outlive it.
    identity_double::seam().onStep = [&](const std::string& step) {
        if (seam().requests.size() != 1) outOfOrder.push_back(step + " before the ports were granted");
        if (std::filesystem::exists(trace)) outOfOrder.push_back(step + " after the trace was made");
    };
    platform::Runtime run(portsWithTrace());
    // If no step ran at all, outOfOrder would be empty too and the order check would pass without
    // having checked anything.
    EXPECT_FALSE(identity_double::seam().steps.empty());
    // The streamed message is evaluated only when the check fails, so front() is not called on an
    // empty vector.
    EXPECT_TRUE(outOfOrder.empty()) << outOfOrder.front();
    EXPECT_TRUE(std::filesystem::exists(trace));
    EXPECT_TRUE(identity_double::seam().process.capabilities.empty());
    EXPECT_TRUE(identity_double::seam().process.newPrivilegesForbidden);
}

TEST_F(PortsSetting, ThatCannotGiveUpItsPrivilegesStopsBeforeAnyFileOrPortIsTouched) {
    identity_double::runThroughSudo(1000, 1000, {});
    // Refusals are keyed by the name of the step. This one lets the ports be granted and then
    // fails the change of user, while the process is still root.
    identity_double::seam().refusals["setUser"] = EAGAIN;
    try {
        platform::Runtime run(portsWithTrace());
        ADD_FAILURE() << "the run went on as root";
    } catch (const std::runtime_error& refusal) {
        const std::string line = refusal.what();
        EXPECT_EQ(line.find('\n'), std::string::npos) << line;
        EXPECT_NE(line.find("SONDREL_CARD=ports"), std::string::npos) << line;
        // The line must name the user the run could not become, 1000 from the sudo identity above.
        EXPECT_NE(line.find("user 1000"), std::string::npos) << line;
    }
    EXPECT_TRUE(seam().accesses.empty());
    EXPECT_FALSE(std::filesystem::exists(dir.file("ports.trace"))) << "a trace was made as root";
}

// The emulated card needs no privilege, so it gives up none either.
TEST_F(PortsSetting, TheEmulatedCardAsRootDropsNothing) {
    identity_double::runThroughSudo(1000, 1000, {});
    platform::Settings settings;
    // backEnd keeps its default here, which selects the emulated card.
    settings.card.clock = card::ClockMode::Virtual;
    settings.audio = platform::AudioMode::None;
    settings.tracePath = dir.file("emulated.trace");
    platform::Runtime run(settings);
    EXPECT_TRUE(identity_double::seam().steps.empty()) << identity_double::seam().steps.front();
    // The user stays root even though sudo's identity is known: the change of user belongs to runs
    // on the ports.
    EXPECT_EQ(identity_double::seam().process.users.effective, 0u);
    EXPECT_TRUE(seam().requests.empty());
}

// The emulated card needs no privilege: a user who has the port capability
// from the program file gives it up, and stays that user, before any file is
// made.
TEST_F(PortsSetting, TheEmulatedCardOfNobodyWithThePortCapabilityGivesItUpBeforeMakingAnyFile) {
    identity_double::seam().process = identity_double::userWithPortCapability(65534, 65534);
    platform::Settings settings;
    settings.card.clock = card::ClockMode::Virtual;
    settings.audio = platform::AudioMode::None;
    settings.tracePath = dir.file("emulated.trace");
    settings.wavPath = dir.file("emulated.wav");
    std::vector<std::string> outOfOrder;
    // The same check from inside the constructor as for the ports, here for both files the run
    // makes. The paths are read through settings, which must stay unchanged until run is built.
    identity_double::seam().onStep = [&](const std::string& step) {
        if (std::filesystem::exists(settings.tracePath)) outOfOrder.push_back(step + " after the trace was made");
        if (std::filesystem::exists(settings.wavPath)) outOfOrder.push_back(step + " after the WAV file was made");
    };
    platform::Runtime run(settings);
    // The exact list also proves what is absent: no step changes the user or the groups, since
    // this process already runs as 65534.
    EXPECT_EQ(identity_double::seam().steps, (std::vector<std::string>{"emptyCapabilities", "forbidNewPrivileges"}));
    EXPECT_TRUE(outOfOrder.empty()) << outOfOrder.front();
    EXPECT_TRUE(std::filesystem::exists(settings.tracePath));
    EXPECT_TRUE(identity_double::seam().process.capabilities.empty());
    EXPECT_TRUE(identity_double::seam().process.newPrivilegesForbidden);
    EXPECT_EQ(identity_double::seam().process.users, (platform::identity::UserIds{65534, 65534, 65534}));
    EXPECT_TRUE(seam().requests.empty());
}

TEST_F(PortsSetting, TheEmulatedCardThatCannotGiveUpACapabilityStopsBeforeMakingAnyFile) {
    identity_double::seam().process = identity_double::userWithPortCapability(65534, 65534);
    // Fails the first of the two steps expected of this user, so the run must stop with the
    // capability still held and no file made.
    identity_double::seam().refusals["emptyCapabilities"] = EPERM;
    platform::Settings settings;
    settings.card.clock = card::ClockMode::Virtual;
    settings.audio = platform::AudioMode::None;
    settings.tracePath = dir.file("emulated.trace");
    try {
        platform::Runtime run(settings);
        ADD_FAILURE() << "the run went on with the capability";
    } catch (const std::runtime_error& refusal) {
        const std::string line = refusal.what();
        EXPECT_EQ(line.find('\n'), std::string::npos) << line;
        // The line names the emulated setting, so the reader can tell which kind of run was
        // stopped.
        EXPECT_NE(line.find("SONDREL_CARD=emulated"), std::string::npos) << line;
    }
    EXPECT_FALSE(std::filesystem::exists(settings.tracePath)) << "a trace was made with the capability";
}

// Four bases and the empty optional for no card: each of the three PortsRun tests runs five times.
INSTANTIATE_TEST_SUITE_P(Bases, PortsRun,
                         testing::Values(std::optional<uint16_t>(0x210), std::optional<uint16_t>(0x220),
                                         std::optional<uint16_t>(0x240), std::optional<uint16_t>(0x260),
                                         std::optional<uint16_t>()),
                         baseName);

}  // namespace
