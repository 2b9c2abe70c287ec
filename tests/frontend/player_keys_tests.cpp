// The player's keys and the wheel, as the window hands them on: what each queues for
// the frame loop, on the headless display.
#include <vector>

#include "frontend/frontend.h"
#include "tests/display/display_fixture.h"

namespace {

// One posted window message in its raw form. A test row lists these in order, HeadlessPost takes
// the three fields unchanged, and Pump then delivers them, so keys and wheel turns go through the
// same path.
struct MouseStep {
    uint32_t message;
    uintptr_t wParam;
    intptr_t lParam;
};

struct PlayerKeys : DisplayTest {
    void SetUp() override
    {
        // The base fixture is set up first, so the player's keys are installed on top of it and
        // before a test opens its window.
        DisplayTest::SetUp();
        InstallPlayerKeys();
    }
};

}  // namespace

// The player's keys and the wheel: what each asks for is queued, in order, and nothing
// else is done with them (the default handling still gets every message).
TEST_F(PlayerKeys, PlayerKeysAndTheWheelQueueTheirActions)
{
    struct Case {
        const char* name;
        // For keys, lParam 1 is a first press with repeat count 1, and bit 30 marks a key that was
        // already down. A wheel turn sits in the high word of wParam as a signed 16-bit number:
        // the uint16_t cast keeps the sign of -240 from spreading into higher bits.
        std::vector<MouseStep> steps;  // message, wParam, lParam
        // Expected actions in order; track values count from zero, so '1' gives 0 and '0' gives 9.
        // In the fine wheel row 40 + 40 + 60 = 140 passes 120 once and leaves 20, which the final
        // -20 cancels, so one step is queued.
        std::vector<PlayerAction> queued;
    } cases[] = {
        {"next", {{WM_KEYDOWN, VK_DOWN, 1}, {WM_KEYDOWN, VK_RIGHT, 1}, {WM_KEYDOWN, VK_NEXT, 1},
                  {WM_KEYDOWN, VK_MEDIA_NEXT_TRACK, 1}},
         {{PlayerNext, 0, false}, {PlayerNext, 0, false}, {PlayerNext, 0, false}, {PlayerNext, 0, false}}},
        {"previous", {{WM_KEYDOWN, VK_UP, 1}, {WM_KEYDOWN, VK_LEFT, 1}, {WM_KEYDOWN, VK_PRIOR, 1},
                      {WM_KEYDOWN, VK_MEDIA_PREV_TRACK, 1}},
         {{PlayerPrevious, 0, false}, {PlayerPrevious, 0, false}, {PlayerPrevious, 0, false},
          {PlayerPrevious, 0, false}}},
        {"first, last", {{WM_KEYDOWN, VK_HOME, 1}, {WM_KEYDOWN, VK_END, 1}},
         {{ActionFirst, 0, false}, {ActionLast, 0, false}}},
        {"digits: 1 to 9, then 0 the tenth",
         {{WM_KEYDOWN, '1', 1}, {WM_KEYDOWN, '9', 1}, {WM_KEYDOWN, '0', 1}, {WM_KEYDOWN, VK_NUMPAD0 + 3, 1},
          {WM_KEYDOWN, VK_NUMPAD0, 1}},
         {{ActionTrack, 0, false}, {ActionTrack, 8, false}, {ActionTrack, 9, false}, {ActionTrack, 2, false},
          {ActionTrack, 9, false}}},
        {"volume keys", {{WM_KEYDOWN, VK_OEM_PLUS, 1}, {WM_KEYDOWN, VK_ADD, 1}, {WM_KEYDOWN, VK_OEM_MINUS, 1},
                         {WM_KEYDOWN, VK_SUBTRACT, 1}},
         {{ActionVolumeStep, 1, false}, {ActionVolumeStep, 1, false}, {ActionVolumeStep, -1, false},
          {ActionVolumeStep, -1, false}}},
        {"mute, pause, stop", {{WM_KEYDOWN, 'M', 1}, {WM_KEYDOWN, VK_VOLUME_MUTE, 1}, {WM_KEYDOWN, VK_SPACE, 1},
                               {WM_KEYDOWN, VK_MEDIA_PLAY_PAUSE, 1}, {WM_KEYDOWN, VK_MEDIA_STOP, 1}},
         {{ActionMute, 0, false}, {ActionMute, 0, false}, {PlayerPlayPause, 0, false},
          {PlayerPlayPause, 0, false}, {PlayerStop, 0, false}}},
        {"repeats count", {{WM_KEYDOWN, VK_DOWN, 1}, {WM_KEYDOWN, VK_DOWN, 1 | intptr_t(1) << 30}},
         {{PlayerNext, 0, false}, {PlayerNext, 0, false}}},
        {"not the player's: Return, letters, Alt with a digit",
         {{WM_KEYDOWN, VK_RETURN, 1}, {WM_KEYDOWN, 'X', 1}, {WM_SYSKEYDOWN, '1', KeyAltFlag | 1}}, {}},
        {"the wheel: a notch a step, away from the user up",
         {{WM_MOUSEWHEEL, uintptr_t(WHEEL_DELTA) << 16, 0}, {WM_MOUSEWHEEL, uintptr_t(uint16_t(-2 * WHEEL_DELTA)) << 16, 0}},
         {{ActionVolumeStep, 1, false}, {ActionVolumeStep, -2, false}}},
        {"a fine wheel's small turns add up to notches",
         {{WM_MOUSEWHEEL, uintptr_t(40) << 16 | MK_LBUTTON, 0}, {WM_MOUSEWHEEL, uintptr_t(40) << 16, 0},
          {WM_MOUSEWHEEL, uintptr_t(60) << 16, 0}, {WM_MOUSEWHEEL, uintptr_t(uint16_t(-20)) << 16, 0}},
         {{ActionVolumeStep, 1, false}}},
    };
    // Opened once for all rows, so a part turn left over by one wheel row could leak into the
    // next; the rows here end on whole notches.
    Open(true);
    for (const Case& c : cases) {
        // Nothing in this test drains the queue, so each row empties it by resetting the count.
        PlayerActionCount = 0;
        for (const MouseStep& step : c.steps) HeadlessPost(step.message, step.wParam, step.lParam);
        // The record of default-handled messages grows across rows, so the size before Pump is the
        // baseline for the difference.
        size_t handled = Headless.defaultHandled.size();
        EXPECT_FALSE(Pump()) << c.name;
        EXPECT_EQ(Headless.defaultHandled.size() - handled, c.steps.size()) << c.name;
        // Stops the test on a mismatch, because the loop below indexes c.queued by the actual
        // count.
        ASSERT_EQ(PlayerActionCount, int(c.queued.size())) << c.name;
        for (int i = 0; i < PlayerActionCount; i++) {
            EXPECT_EQ(PlayerActions[i].code, c.queued[size_t(i)].code) << c.name << " " << i;
            EXPECT_EQ(PlayerActions[i].value, c.queued[size_t(i)].value) << c.name << " " << i;
            EXPECT_FALSE(PlayerActions[i].fromBus) << c.name;
        }
        // One wheel row carries MK_LBUTTON in its low word, and even that must not register as a
        // held button.
        EXPECT_EQ(InputState.MouseButtons, 0u) << c.name;  // no key or turn is a press
    }
    // A full queue drops what comes after; the program goes on.
    PlayerActionCount = 0;
    // Five more presses than the queue holds, posted before a single Pump.
    for (int i = 0; i < PlayerActionCapacity + 5; i++) HeadlessPost(WM_KEYDOWN, VK_DOWN, 1);
    EXPECT_FALSE(Pump());
    EXPECT_EQ(PlayerActionCount, PlayerActionCapacity);
}
