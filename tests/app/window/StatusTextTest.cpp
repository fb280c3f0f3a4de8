#include <gtest/gtest.h>

#include <string>

#include <wx/statusbr.h>

#include "app/CountingSimulation.h"
#include "app/EventPump.h"
#include "app/window/Commands.h"
#include "app/window/KorvanMainFrame.h"
#include "app/window/StatusText.h"

namespace {

// Ten units a character, the ellipsis counted as one.
int tenPerCharacter(const std::string& text) {
    int characters = 0;
    for (unsigned char c : text)
        if ((c & 0xC0) != 0x80) ++characters;
    return 10 * characters;
}

TEST(FitMessageToWidth, ThePathGivesWayFromItsLeftByWholeFolders) {
    struct Case {
        const char* text;
        int width;
        const char* fitted;
    };
    const Case cases[] = {
        // Fits: unchanged.
        {"Copied and saved to /a/capture.wmf", 350, "Copied and saved to /a/capture.wmf"},
        // One folder, then two, go.
        {"Copied and saved to /home/someone/capture.wmf", 410, "Copied and saved to …/someone/capture.wmf"},
        {"Copied and saved to /home/someone/capture.wmf", 350, "Copied and saved to …/capture.wmf"},
        // The numbers before the path stay whole.
        {"Recording of 310738 steps saved to /w/rec/rec1.json", 440, "Recording of 310738 steps saved to …/rec1.json"},
        // The cause after the path stays whole too.
        {"Capture failed: /data/out/capture.wmf: Is a directory", 450,
         "Capture failed: …/capture.wmf: Is a directory"},
        // A quoted path, as the trace's failure names it.
        {"Trace failed: cannot write \"/data/out/trace.jsonl\": File too large", 560,
         "Trace failed: cannot write \"…/trace.jsonl\": File too large"},
        // Too narrow even for the name alone: the name alone, for the field to cut.
        {"Copied and saved to /home/someone/capture.wmf", 100, "Copied and saved to …/capture.wmf"},
        // No path (a word with a slash inside is none): unchanged.
        {"Scene not opened", 50, "Scene not opened"},
        {"Restarted rec/rec1.json", 50, "Restarted rec/rec1.json"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(fitMessageToWidth(c.text, c.width, tenPerCharacter), c.fitted);
    }
}

TEST(RoomForNextDigit, EveryDigitAZeroAndOneMore) {
    EXPECT_EQ(roomForNextDigit("Step: 0"), "Step: 00");
    EXPECT_EQ(roomForNextDigit("Step: 102337"), "Step: 0000000");
    EXPECT_EQ(roomForNextDigit("Step:"), "Step:");
}

class StatusFieldsTest : public ::testing::Test {
protected:
    CountingSimulation simulation;
    KorvanMainFrame* frame = nullptr;

    void SetUp() override {
        frame = new KorvanMainFrame("Tok World", &simulation, 600, 400, 100);
        frame->Show(true);
        pumpEventsFor(200);
    }
    void TearDown() override { delete frame; }

    wxStatusBar* bar() { return frame->GetStatusBar(); }
    int fieldWidth(int field) {
        wxRect rect;
        bar()->GetFieldRect(field, rect);
        return rect.width;
    }
    // Whether the field shows text without the toolkit cutting it: the text
    // and its margins within the field.
    bool fitsWhole(const wxString& text, int field) {
        int room = fieldWidth(field) - 2 * KorvanMainFrame::statusTextMargin;
        if (field == KorvanMainFrame::seedField) room -= 18;  // the size grip
        return bar()->GetTextExtent(text).x <= room;
    }
};

// At the window's start size, the long messages of a capture and of a saved
// recording keep their beginnings, their numbers and their files' names whole.
TEST_F(StatusFieldsTest, LongMessagesAtTheStartSizeKeepTheirNumbersAndNamesWhole) {
    const std::string deep = "/home/someone/work/projects/tokworld/build/dev/tests/app/gui-screenshots/session";
    struct Case {
        std::string message;
        const char* kept;  // the beginning, with its number
        const char* name;  // the file's name at the end
    };
    const Case cases[] = {
        {"Copied and saved to " + deep + "/capture.wmf", "Copied and saved to ", "/capture.wmf"},
        {"Recording of 864 steps saved to " + deep + "/rec/rec1.json", "Recording of 864 steps saved to ",
         "/rec1.json"},
        {"Recording of 310738 steps saved to " + deep + "/rec/rec1.json", "Recording of 310738 steps saved to ",
         "/rec1.json"},
        {"Capture failed: " + deep + "/capture.wmf: Is a directory", "Capture failed: ",
         "/capture.wmf: Is a directory"},
    };
    frame->SetStatusText("REC Seed: 4294967295", KorvanMainFrame::seedField);
    for (bool readout : {false, true}) {
        frame->showReadout(readout);
        for (const Case& c : cases) {
            SCOPED_TRACE(c.message + (readout ? " (read-out on)" : ""));
            frame->showMessage(wxString::FromUTF8(c.message));
            const wxString shown = bar()->GetStatusText(KorvanMainFrame::messageField);
            EXPECT_TRUE(shown.StartsWith(wxString::FromUTF8(c.kept))) << shown;
            EXPECT_TRUE(shown.EndsWith(wxString::FromUTF8(c.name))) << shown;
            EXPECT_TRUE(fitsWhole(shown, KorvanMainFrame::messageField)) << shown;
            EXPECT_TRUE(fitsWhole(bar()->GetStatusText(0), 0));
            EXPECT_TRUE(fitsWhole(bar()->GetStatusText(KorvanMainFrame::seedField), KorvanMainFrame::seedField));
        }
    }
    // The step field is as wide as its text needs, not a fixed 200 pixels.
    EXPECT_LT(fieldWidth(0), 120);
}

// A wider window gives the message its whole path back.
TEST_F(StatusFieldsTest, AMessageIsFittedAgainWhenTheWindowIsResized) {
    const wxString message = "Copied and saved to /home/someone/work/projects/tokworld/build/dev/a/b/c/d/capture.wmf";
    frame->showMessage(message);
    EXPECT_NE(bar()->GetStatusText(KorvanMainFrame::messageField), message);
    frame->SetClientSize(1000, 405);
    ASSERT_TRUE(pumpEventsUntil([&] { return bar()->GetStatusText(KorvanMainFrame::messageField) == message; },
                                5000));
}

// The step field always has room for the count after the one it shows, so
// the count is never cut when it gains a digit.
TEST_F(StatusFieldsTest, TheStepFieldHasRoomForTheNextDigitAfterEveryPicture) {
    frame->startSimulation();
    frame->selectSpeed(idStepByStep);
    pumpEventsFor(100);
    for (bool readout : {false, true}) {
        frame->showReadout(readout);
        for (std::uint32_t steps : {9u, 99u, 999u, 9999u, 99999u, 999999u, 9999999u}) {
            SCOPED_TRACE(steps);
            {
                std::lock_guard<SimulationLock> guard(frame->simulationLock());
                simulation.stepCount = steps;
            }
            // A change of view draws a picture at once.
            wxCommandEvent actualSize(wxEVT_MENU, idActualSize);
            frame->ProcessWindowEvent(actualSize);
            EXPECT_EQ(bar()->GetStatusText(0), wxString::Format("Step: %u", steps));
            EXPECT_TRUE(fitsWhole(wxString::Format("Step: %u", steps + 1), 0));
        }
    }
}

}  // namespace
