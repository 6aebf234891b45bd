/*
 * Checks how Keyboard reads from descriptors that are not terminals: files, pipes and /dev/null.
 * The first tests cover hit() and get(), including what they give at the end of the input. The
 * next group times awaitKey(), with limits far enough apart that a slow machine does not matter.
 * The last group checks which calls lookedAt() counts. The tests own the descriptors and close
 * them themselves.
 */
#include <gtest/gtest.h>

#include <fcntl.h>
#include <unistd.h>

#include <chrono>
#include <fstream>
#include <string>
#include <thread>
#include <tuple>

#include "Keyboard.h"
#include "ScratchDir.h"

namespace {

using platform::Keyboard;

// Standard input that is not a terminal, holding the given bytes.
enum class Source { ClosedPipe, File };

// GoogleTest finds PrintTo by the type of its argument and uses it to show the parameter when a
// test fails.
void PrintTo(Source source, std::ostream* out) { *out << (source == Source::File ? "file" : "pipe"); }

// Owns the descriptor it hands out, so it has to outlive the Keyboard that reads from it. For a
// file the scratch folder is a member and is removed after the descriptor is closed.
class Input {
public:
    Input(Source source, const std::string& bytes) {
        if (source == Source::ClosedPipe) {
            int ends[2];
            if (pipe(ends) != 0) throw std::runtime_error("pipe");
            // Nobody reads yet, so the bytes must fit in the pipe's buffer or this write would
            // block; the table has four at most.
            if (write(ends[1], bytes.data(), bytes.size()) != static_cast<ssize_t>(bytes.size()))
                throw std::runtime_error("write");
            // With the only writer closed, the end of input follows directly after the last byte.
            close(ends[1]);
            fd_ = ends[0];
        } else {
            const std::string path = dir_.file("keys");
            { std::ofstream(path, std::ios::binary) << bytes; }
            // The stream above was a temporary, so its bytes are flushed to the file by now.
            fd_ = open(path.c_str(), O_RDONLY);
        }
    }
    ~Input() { close(fd_); }
    int fd() const { return fd_; }

private:
    test_support::ScratchDir dir_;
    int fd_ = -1;
};

class KeysFromInput : public testing::TestWithParam<std::tuple<Source, std::string>> {};

TEST_P(KeysFromInput, ComeOnePerByteInOrderThenTheEndIsAlwaysAKey) {
    const auto& [source, bytes] = GetParam();
    Input input(source, bytes);
    Keyboard keyboard(input.fd());
    EXPECT_FALSE(keyboard.rawMode());
    for (std::size_t i = 0; i < bytes.size(); ++i) {
        ASSERT_TRUE(keyboard.hit()) << "byte " << i;
        // The second look must find the same key: hit() reports a key and leaves it for get().
        ASSERT_TRUE(keyboard.hit()) << "a look took the key, byte " << i;
        // The cast matters for bytes above 0x7F: '\xff' has to arrive as 255, but a signed char
        // would compare as -1.
        EXPECT_EQ(keyboard.get(), static_cast<unsigned char>(bytes[i])) << "byte " << i;
    }
    // Three rounds show that the end stays: it is reported again after it has been taken.
    for (int round = 0; round < 3; ++round) {
        EXPECT_TRUE(keyboard.hit()) << "round " << round;
        EXPECT_EQ(keyboard.get(), Keyboard::kEndOfInput) << "round " << round;
    }
}

// Two sources times five strings give ten runs of each test. The explicit length 4 keeps the
// string that starts with a zero byte from being cut to nothing. An empty string leaves just the
// checks at the end of the input.
INSTANTIATE_TEST_SUITE_P(Table, KeysFromInput,
                         testing::Combine(testing::Values(Source::ClosedPipe, Source::File),
                                          testing::Values(std::string(), std::string("k"), std::string("abc"),
                                                          std::string("\r\n\x1b ", 4),
                                                          std::string("\0\xff\x80\x7f", 4))));

// Standard input with no byte to give: /dev/null, or a descriptor that is
// open but not for reading.
struct NoBytes {
    // Becomes part of the test's name, so it may hold only letters, digits and underscores.
    const char* name;
    int flags;
};

void PrintTo(const NoBytes& c, std::ostream* out) { *out << c.name; }

class KeysFromNoBytes : public testing::TestWithParam<NoBytes> {};

TEST_P(KeysFromNoBytes, AreAtTheirEndAtOnce) {
    const int fd = open("/dev/null", GetParam().flags);
    ASSERT_GE(fd, 0);
    {
        Keyboard keyboard(fd);
        // /dev/null reads as ended at once, while the write-only descriptor makes read fail; both
        // must look like the end of input.
        EXPECT_TRUE(keyboard.hit());
        EXPECT_EQ(keyboard.get(), Keyboard::kEndOfInput);
    }
    close(fd);
}

INSTANTIATE_TEST_SUITE_P(Table, KeysFromNoBytes,
                         testing::Values(NoBytes{"DevNull", O_RDONLY}, NoBytes{"UnreadableInput", O_WRONLY}),
                         [](const testing::TestParamInfo<NoBytes>& info) { return std::string(info.param.name); });

TEST(KeysFromAnOpenPipe, WaitOnlyInGet) {
    int ends[2];
    ASSERT_EQ(pipe(ends), 0);
    Keyboard keyboard(ends[0]);
    // The writer is still open, so the empty pipe means no key yet, not the end. get() is left out
    // here because it would wait.
    EXPECT_FALSE(keyboard.hit()) << "no key was written yet";
    ASSERT_EQ(write(ends[1], "xy", 2), 2);
    EXPECT_TRUE(keyboard.hit());
    EXPECT_EQ(keyboard.get(), 'x');
    // Both bytes came in one write and must still be two separate keys.
    EXPECT_EQ(keyboard.get(), 'y');
    EXPECT_FALSE(keyboard.hit()) << "both keys were taken";
    // From here on the same empty pipe counts as ended, and hit() turns from false to true.
    close(ends[1]);
    EXPECT_TRUE(keyboard.hit()) << "the writer has gone: no key can come";
    EXPECT_EQ(keyboard.get(), Keyboard::kEndOfInput);
    close(ends[0]);
}

// ---- Waiting while a key may still come ----

using Clock = std::chrono::steady_clock;
using std::chrono::milliseconds;

// A limit no input that is already complete may come near; meeting it means
// the wait waited for a key that could not come.
constexpr milliseconds kLongLimit{60'000};
// A wait that runs to its limit takes 60 seconds and fails clearly, while a slow machine has 20
// seconds to return from one that should end at once.
constexpr milliseconds kFarBelowTheLimit{20'000};

// The cast rounds down to whole milliseconds: 300.9 becomes 300, so a full wait of 300 ms still
// passes a check for at least 300. The steady clock is not moved by changes to the system time.
milliseconds timedAwait(Keyboard& keyboard, milliseconds limit) {
    const auto start = Clock::now();
    keyboard.awaitKey(limit);
    return std::chrono::duration_cast<milliseconds>(Clock::now() - start);
}

// Keys already there, or none left to come: the wait does not wait, and the
// keys are still there to take afterwards.
TEST_P(KeysFromInput, LeaveNothingToWaitFor) {
    const auto& [source, bytes] = GetParam();
    Input input(source, bytes);
    Keyboard keyboard(input.fd());
    EXPECT_LT(timedAwait(keyboard, kLongLimit), kFarBelowTheLimit);
    // Taking the bytes as unsigned char matches what get() returns. It also shows that the wait
    // before did not use up a key.
    for (unsigned char byte : bytes) EXPECT_EQ(keyboard.get(), byte);
    // All bytes are taken now, so this wait has to notice the end of the input instead of a
    // waiting key.
    EXPECT_LT(timedAwait(keyboard, kLongLimit), kFarBelowTheLimit) << "at the end of the input";
    EXPECT_EQ(keyboard.get(), Keyboard::kEndOfInput);
}

TEST(KeysFromDevNull, LeaveNothingToWaitFor) {
    const int fd = open("/dev/null", O_RDONLY);
    ASSERT_GE(fd, 0);
    {
        // The inner scope ends the Keyboard while its descriptor is still open.
        Keyboard keyboard(fd);
        EXPECT_LT(timedAwait(keyboard, kLongLimit), kFarBelowTheLimit);
    }
    close(fd);
}

TEST(KeysFromAnOpenPipe, AreAwaitedForTheWholeLimitWhileNoneComes) {
    int ends[2];
    ASSERT_EQ(pipe(ends), 0);
    {
        Keyboard keyboard(ends[0]);
        // The write end stays open until after the check, since closing it would end the input and
        // cut the wait short.
        EXPECT_GE(timedAwait(keyboard, milliseconds(300)), milliseconds(300));
        EXPECT_FALSE(keyboard.hit());
    }
    close(ends[0]);
    close(ends[1]);
}

TEST(KeysFromAnOpenPipe, EndTheWaitWhenOneComesOrTheWriterGoes) {
    // The first pass writes a key, the second closes the writer; either one must end a wait that
    // is already going on.
    for (const bool closeInstead : {false, true}) {
        int ends[2];
        ASSERT_EQ(pipe(ends), 0);
        Keyboard keyboard(ends[0]);
        std::thread writer([&] {
            // The delay gives the main thread time to be inside awaitKey() when the event happens.
            std::this_thread::sleep_for(milliseconds(100));
            if (closeInstead) {
                close(ends[1]);
            } else {
                EXPECT_EQ(write(ends[1], "k", 1), 1);
            }
        });
        const milliseconds waited = timedAwait(keyboard, kLongLimit);
        // The thread uses ends and closeInstead by reference, so it must be finished before this
        // pass of the loop ends. Joining also completes its close or write before the checks.
        writer.join();
        EXPECT_LT(waited, kFarBelowTheLimit) << (closeInstead ? "closed" : "key");
        EXPECT_TRUE(keyboard.hit());
        EXPECT_EQ(keyboard.get(), closeInstead ? Keyboard::kEndOfInput : 'k');
        // In the other case the thread has closed it already, and a second close could hit a
        // descriptor opened since.
        if (!closeInstead) close(ends[1]);
        close(ends[0]);
    }
}

// ---- Whether the program has looked at the keyboard ----

// The run paces the virtual clock only for a program that has looked: hit()
// and get() are looks, a wait for a key is not.
struct LookCase {
    const char* name;
    // A plain function pointer is enough because the lambdas in the table capture nothing.
    bool (*use)(Keyboard&);  // what the program did; true when it is a look
};

void PrintTo(const LookCase& c, std::ostream* out) { *out << c.name; }

class KeyboardLookedAt : public testing::TestWithParam<LookCase> {};

TEST_P(KeyboardLookedAt, OnlyAfterHitOrGet) {
    int ends[2];
    ASSERT_EQ(pipe(ends), 0);
    // With a key ready, get() returns at once and awaitKey() has something to find, so no case
    // depends on time.
    ASSERT_EQ(write(ends[1], "k", 1), 1);
    {
        Keyboard keyboard(ends[0]);
        EXPECT_FALSE(keyboard.lookedAt()) << "before anything";
        // The case runs its calls and returns the expected answer, which is then compared with
        // lookedAt().
        const bool look = GetParam().use(keyboard);
        EXPECT_EQ(keyboard.lookedAt(), look);
    }
    close(ends[0]);
    close(ends[1]);
}

INSTANTIATE_TEST_SUITE_P(Table, KeyboardLookedAt,
                         testing::Values(LookCase{"Nothing", [](Keyboard&) { return false; }},
                                         LookCase{"AwaitKey",
                                                  [](Keyboard& keyboard) {
                                                      // A zero limit and a short one are both tried, and
                                                      // neither may count as a look, even with a key
                                                      // there.
                                                      keyboard.awaitKey(milliseconds(0));
                                                      keyboard.awaitKey(milliseconds(10));
                                                      return false;
                                                  }},
                                         LookCase{"Hit",
                                                  [](Keyboard& keyboard) {
                                                      keyboard.hit();
                                                      return true;
                                                  }},
                                         LookCase{"Get",
                                                  [](Keyboard& keyboard) {
                                                      keyboard.get();
                                                      return true;
                                                  }}),
                         [](const testing::TestParamInfo<LookCase>& info) { return std::string(info.param.name); });

}  // namespace
