// The desktop's player controls on a session bus of the test's own: the name they are
// offered under, how many requests a serve hands over, the volume they take, and what
// is done where no session bus can be found.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <systemd/sd-bus.h>
#include <unistd.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <limits>
#include <string>
#include <vector>

#include "platform/mpris/mpris.h"
#include "tests/support/testsupport.h"

namespace {

const PlayerIdentity Identity = {"org.mpris.MediaPlayer2.plenrow", "Plenrow", "plenrow", "Plenrow", "Voskar"};

std::vector<std::pair<uint32_t, int32_t>> Given;  // every command the controls gave, in order
void Record(uint32_t command, int32_t value) { Given.push_back({command, value}); }

// A dbus-daemon of the test's own, its address in DBUS_SESSION_BUS_ADDRESS, and a client
// connection on it.
struct Bus : ::testing::Test {
    long daemon = 0;
    sd_bus* client = nullptr;

    void SetUp() override
    {
        Given.clear();
        FILE* out = popen("dbus-daemon --session --fork --print-address=1 --print-pid=1 2>/dev/null", "r");
        ASSERT_NE(out, nullptr);
        char address[512] = {}, pid[32] = {};
        bool read = fgets(address, sizeof address, out) && fgets(pid, sizeof pid, out);
        pclose(out);
        ASSERT_TRUE(read) << "dbus-daemon (Debian's dbus-daemon) did not start";
        address[strcspn(address, "\n")] = 0;
        daemon = strtol(pid, nullptr, 10);
        SetEnvironment("DBUS_SESSION_BUS_ADDRESS", address);
        ASSERT_GE(sd_bus_open_user(&client), 0);
    }
    void TearDown() override
    {
        if (client) sd_bus_flush_close_unref(client);
        if (daemon > 0) kill(pid_t(daemon), SIGTERM);
    }

    // Serves the controls, with room for `room` requests, and the client, until done()
    // or a few seconds have gone by.
    template <typename Done>
    bool ServeUntil(Done done, int room = 64)
    {
        for (int i = 0; i < 500; i++) {
            if (done()) return true;
            EXPECT_TRUE(MprisServe(room));
            while (sd_bus_process(client, nullptr) > 0) {
            }
            usleep(5000);
        }
        return done();
    }

    std::string OwnerOf(const char* name)
    {
        sd_bus_error error = SD_BUS_ERROR_NULL;
        sd_bus_message* reply = nullptr;
        std::string owner;
        if (sd_bus_call_method(client, "org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus",
                               "GetNameOwner", &error, &reply, "s", name) >= 0) {
            const char* text = nullptr;
            if (sd_bus_message_read(reply, "s", &text) >= 0) owner = text;
        }
        sd_bus_message_unref(reply);
        sd_bus_error_free(&error);
        return owner;
    }
};

}  // namespace

// Free, the name is the controls'; held by another program, they take the instance name
// beside it, rather than staying without any name. (Each case in a process of its own:
// the controls live as long as their process.)
struct NameCase {
    const char* what;
    bool heldFirst;
};
struct Name : Bus, ::testing::WithParamInterface<NameCase> {};

TEST_P(Name, TheControlsTakeTheirNameOrTheInstanceNameBesideIt)
{
    const NameCase& c = GetParam();
    std::string want = Identity.busName;
    if (c.heldFirst) {
        ASSERT_GE(sd_bus_request_name(client, Identity.busName, 0), 0);
        want += ".instance" + std::to_string(getpid());
    }
    const char* why = "";
    ASSERT_TRUE(MprisOpen(&Identity, Record, &why)) << why;
    ASSERT_TRUE(ServeUntil([] { return MprisBusName() != nullptr; }));
    EXPECT_EQ(MprisBusName(), want);
    // the name is on the bus, held by the controls' connection (another than the client's)
    std::string owner = OwnerOf(want.c_str());
    EXPECT_FALSE(owner.empty());
    const char* clientName = nullptr;
    ASSERT_GE(sd_bus_get_unique_name(client, &clientName), 0);
    if (c.heldFirst) {
        EXPECT_NE(owner, clientName);
    }
}

INSTANTIATE_TEST_SUITE_P(Holders, Name,
                         ::testing::Values(NameCase{"free", false}, NameCase{"held by another program", true}),
                         [](const auto& param) { return param.param.heldFirst ? "Held" : "Free"; });

namespace {

struct Answer {
    bool done = false;
    std::string error;  // the error's name, "" for a method return
};

int TakeAnswer(sd_bus_message* reply, void* data, sd_bus_error*)
{
    Answer* answer = static_cast<Answer*>(data);
    answer->done = true;
    if (const sd_bus_error* error = sd_bus_message_get_error(reply)) answer->error = error->name;
    return 0;
}

}  // namespace

// A burst of calls: a serve hands over no more requests than it has room for, the rest
// wait unanswered for the next; every call answered has been handed over, and every one
// is, in order.
TEST_F(Bus, AServeHandsOverNoMoreThanItsRoomAndAnswersOnlyWhatItHandedOver)
{
    const char* why = "";
    ASSERT_TRUE(MprisOpen(&Identity, Record, &why)) << why;
    ASSERT_TRUE(ServeUntil([] { return MprisBusName() != nullptr; }));
    constexpr int Calls = 250;
    std::vector<Answer> answers(Calls);
    for (Answer& answer : answers)
        ASSERT_GE(sd_bus_call_method_async(client, nullptr, Identity.busName, "/org/mpris/MediaPlayer2",
                                           "org.mpris.MediaPlayer2.Player", "Next", TakeAnswer, &answer, ""),
                  0);
    while (sd_bus_process(client, nullptr) > 0) {
    }
    // a room that changes from serve to serve, as the keys take some of the queue
    const int rooms[] = {64, 10, 0, 64, 1, 64, 64, 64, 64, 64};
    size_t given = 0;
    for (int i = 0; Given.size() < size_t(Calls) && i < 2000; i++) {
        int room = rooms[size_t(i) % std::size(rooms)];
        ASSERT_TRUE(MprisServe(room));
        EXPECT_LE(Given.size() - given, size_t(room)) << "serve " << i;
        given = Given.size();
        for (int k = 0; k < 20 && sd_bus_process(client, nullptr) >= 0; k++) {
        }
        int answered = 0;
        for (const Answer& answer : answers) answered += answer.done;
        EXPECT_LE(answered, int(Given.size())) << "answered before it was handed over";
        if (Given.size() < size_t(Calls)) sd_bus_wait(client, 2000);
    }
    ASSERT_EQ(Given.size(), size_t(Calls));
    for (auto [command, value] : Given) EXPECT_EQ(command, uint32_t(PlayerNext));
    ASSERT_TRUE(ServeUntil([&] {
        for (const Answer& answer : answers)
            if (!answer.done) return false;
        return true;
    }));
    for (const Answer& answer : answers) EXPECT_EQ(answer.error, "");
}

// The volume: a number is taken, clamped to 0..1 as the interface has it; NaN is refused
// as an invalid argument and changes nothing (it once muted the disk).
TEST_F(Bus, AVolumeIsTakenClampedAndNaNIsRefused)
{
    const char* why = "";
    ASSERT_TRUE(MprisOpen(&Identity, Record, &why)) << why;
    ASSERT_TRUE(ServeUntil([] { return MprisBusName() != nullptr; }));
    const double inf = std::numeric_limits<double>::infinity();
    struct Case {
        double volume;
        const char* error;  // "" when taken
        int32_t given;      // the volume handed over, 0..100
    } cases[] = {
        {0.5, "", 50}, {0.004, "", 0}, {1.7, "", 100}, {-3, "", 0}, {inf, "", 100}, {-inf, "", 0},
        {std::nan(""), "org.freedesktop.DBus.Error.InvalidArgs", -1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.volume);
        Given.clear();
        Answer answer;
        ASSERT_GE(sd_bus_call_method_async(client, nullptr, Identity.busName, "/org/mpris/MediaPlayer2",
                                           "org.freedesktop.DBus.Properties", "Set", TakeAnswer, &answer, "ssv",
                                           "org.mpris.MediaPlayer2.Player", "Volume", "d", c.volume),
                  0);
        ASSERT_TRUE(ServeUntil([&] { return answer.done; }));
        EXPECT_EQ(answer.error, c.error);
        if (c.given < 0) {
            EXPECT_TRUE(Given.empty());
        } else {
            ASSERT_EQ(Given.size(), 1u);
            EXPECT_EQ(Given[0], std::make_pair(uint32_t(PlayerSetVolume), c.given));
        }
    }
}

// Where no session bus can be found, an address nobody can connect to is set, so that
// no library (SDL's libdbus) starts a bus of its own; where one can, nothing changes.
TEST(SessionBus, WithoutOneNoLibraryMayStartOne)
{
    ScratchFolder folder;
    std::string runtime = folder.path + "/runtime";
    std::filesystem::create_directory(runtime);
    std::string withSocket = folder.path + "/withsocket";
    std::filesystem::create_directory(withSocket);
    int listener = socket(AF_UNIX, SOCK_STREAM, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    std::string socketPath = withSocket + "/bus";
    ASSERT_LT(socketPath.size(), sizeof address.sun_path);
    strcpy(address.sun_path, socketPath.c_str());
    ASSERT_EQ(bind(listener, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
    std::string notSocket = folder.path + "/notsocket";
    std::filesystem::create_directories(notSocket + "/bus");

    struct Case {
        const char* what;
        const char* address;  // DBUS_SESSION_BUS_ADDRESS, nullptr: unset
        const char* runtime;  // XDG_RUNTIME_DIR, nullptr: unset
        bool found;
        const char* addressAfter;  // nullptr: still unset
    } cases[] = {
        {"an address given", "unix:path=/nowhere", nullptr, true, "unix:path=/nowhere"},
        {"the runtime folder's socket", nullptr, withSocket.c_str(), true, nullptr},
        {"a runtime folder without one", nullptr, runtime.c_str(), false, "disabled:"},
        {"a runtime folder with a folder named bus", nullptr, notSocket.c_str(), false, "disabled:"},
        {"no runtime folder", nullptr, nullptr, false, "disabled:"},
        {"asked again after that", "disabled:", nullptr, false, "disabled:"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        if (c.address) SetEnvironment("DBUS_SESSION_BUS_ADDRESS", c.address);
        else UnsetEnvironment("DBUS_SESSION_BUS_ADDRESS");
        if (c.runtime) SetEnvironment("XDG_RUNTIME_DIR", c.runtime);
        else UnsetEnvironment("XDG_RUNTIME_DIR");
        const char* why = "";
        EXPECT_EQ(MprisFindSessionBus(&why), c.found);
        const char* after = getenv("DBUS_SESSION_BUS_ADDRESS");
        if (c.addressAfter) {
            EXPECT_STREQ(after, c.addressAfter);
        } else {
            EXPECT_EQ(after, nullptr);
        }
        if (!c.found) {
            EXPECT_NE(strstr(why, "no session bus"), nullptr) << why;
        }
    }
    // and the controls are then not offered, with the reason
    const char* why = "";
    EXPECT_FALSE(MprisOpen(&Identity, Record, &why));
    EXPECT_NE(strstr(why, "no session bus"), nullptr) << why;
    close(listener);
}
