#include <gtest/gtest.h>

#include <sstream>

#include "app/command_line.h"
#include "app/interactive.h"
#include "support/camera_clip.h"
#include "child_process.h"
#include "orb/logger.h"
#include "support/temporary_directory.h"

using namespace app;
using testing_support::ChildProcess;
using testing_support::countOf;
using orb::testing::readFile;
using TempDir = orb::testing::TemporaryDirectory;

namespace {

struct MenuRun {
    AppSettings settings;
    std::string output;
};

MenuRun runMenuOn(const std::string& input, AppSettings settings = {})
{
    std::istringstream in(input);
    std::ostringstream out;
    runMenu(settings, buildCodeTypeList(), buildLevelList(), in, out);
    return {settings, out.str()};
}

// Restores the program-wide log thresholds that the l item changes.
class MenuItems : public ::testing::Test {
protected:
    void TearDown() override
    {
        orb::logger().setFileLevel(file_);
        orb::logger().setConsoleLevel(console_);
    }

private:
    int file_ = orb::logger().fileLevel();
    int console_ = orb::logger().consoleLevel();
};

std::string scanBench() { return std::string(ORB_BINARY_DIR) + "/ScanBench"; }

} // namespace

TEST(Prompts, RejectedEntriesRepeatThePromptAndDiscardTheirLine)
{
    std::istringstream in("-5\nabc def\n99999999999\n\n12x\nnext\n");
    std::ostringstream out;
    EXPECT_EQ(promptInt("Enter camera device number (>= %d): ", 0, in, out), 12);
    EXPECT_EQ(countOf(out.str(), "Enter camera device number (>= 0): "), 5);
    // What followed the accepted number on its line is gone; the next line is untouched.
    std::string next;
    std::getline(in, next);
    EXPECT_EQ(next, "next");

    std::istringstream range("7\n-1\n6\n");
    std::ostringstream rangeOut;
    EXPECT_EQ(promptIntInRange("Enter log level [%d..%d]: ", 6, range, rangeOut), 6);
    EXPECT_EQ(rangeOut.str(), "Enter log level [0..6]: Enter log level [0..6]: Enter log level [0..6]: ");
}

TEST(Prompts, EndOfInputGivesUpInsteadOfLooping)
{
    for (const char* input : {"", "-5\n", "abc", "7"}) {
        std::istringstream in(input);
        std::ostringstream out;
        EXPECT_FALSE(promptIntInRange("[%d..%d]: ", 6, in, out).has_value()) << input;
        EXPECT_LE(countOf(out.str(), "[0..6]: "), 2) << input;
    }
    std::istringstream last("5");
    std::ostringstream out;
    EXPECT_EQ(promptInt("%d", 0, last, out), 5) << "a number right before the end still counts";
    std::istringstream none("");
    EXPECT_FALSE(promptLine("Enter camera launch string: ", none, out).has_value());
}

TEST(Prompts, ShortenForDisplayKeepsFiftyCharacters)
{
    const std::string fifty(50, 'a');
    EXPECT_EQ(shortenForDisplay(fifty), fifty);
    EXPECT_EQ(shortenForDisplay(fifty + "b"), std::string(47, 'a') + "...");
    EXPECT_EQ(shortenForDisplay(""), "");
}

TEST_F(MenuItems, ChangeTheSettings)
{
    const std::string launch = "rtsp://user:password@camera.local:8554/streams/main/live.sdp"; // 60 characters
    ASSERT_EQ(launch.size(), 60u);
    const MenuRun run = runMenuOn("p\n" + launch + "\nv\nb\n-1\n1800\nc\n2\n1\nw\n1280\nh\n720\nm\n-2\n-1\nl\n7\n6\nk\nx\n");
    EXPECT_EQ(run.settings.launch, launch);
    EXPECT_EQ(run.settings.backend, 1800);
    EXPECT_EQ(run.settings.codeType, 1);
    EXPECT_EQ(run.settings.width, 1280);
    EXPECT_EQ(run.settings.height, 720);
    EXPECT_EQ(run.settings.mode, -1);
    EXPECT_EQ(run.settings.logLevel, 6);
    EXPECT_EQ(run.settings.logLevelConsole, 6);
    EXPECT_EQ(orb::logger().fileLevel(), 6);
    EXPECT_EQ(orb::logger().consoleLevel(), 6);
    EXPECT_NE(run.output.find("p: set launch string  [" + launch.substr(0, 47) + "...]\n"), std::string::npos);
    EXPECT_NE(run.output.find("Current launch string: \"" + launch + "\"\n"), std::string::npos);
    EXPECT_EQ(countOf(run.output, "Enter code type (0: BlackAndWhite, 1: Color) [0..1]: "), 2);
    EXPECT_EQ(countOf(run.output, "Enter camera mode: "), 2);
    EXPECT_EQ(countOf(run.output, "Enter camera backend (>= 0): "), 2);
    EXPECT_NE(run.output.find("c: code type          [Color]\n"), std::string::npos);
    EXPECT_NE(run.output.find("m: set device mode    [Default]\n"), std::string::npos);
    EXPECT_NE(run.output.find("l: set logging level  [Off]\n"), std::string::npos);
    // Ten menus: the first and one after each of the nine items before x (k included).
    EXPECT_EQ(countOf(run.output, "-----------------Menu-----------------\n"), 10);
}

TEST(Menu, DeviceNumberReplacesTheLaunchStringAndEmptyLineClearsIt)
{
    AppSettings settings;
    settings.launch = "frames/%04d.png";
    MenuRun run = runMenuOn("d\n3\nx\n", settings);
    EXPECT_EQ(run.settings.device, 3);
    EXPECT_EQ(run.settings.launch, "");
    EXPECT_NE(run.output.find("p: set launch string  []\n"), std::string::npos);

    run = runMenuOn("p\n\nx\n", settings);
    EXPECT_EQ(run.settings.launch, "");
    run = runMenuOn("m\n4\nx\n");
    EXPECT_NE(run.output.find("m: set device mode    [4]\n"), std::string::npos);
}

TEST(Menu, EachLineIsOneEntryWhateverFollowsOnIt)
{
    const MenuRun run = runMenuOn("w\n640x480\nh\n12abc\n  u 1\r\np\r\nrtsp://cam/live\r\nk" +
                                  std::string(10000, 'x') + "\n\n \t\nx\r\n");
    EXPECT_EQ(run.settings.width, 640);
    EXPECT_EQ(run.settings.height, 12);
    EXPECT_EQ(run.settings.launch, "rtsp://cam/live");
    EXPECT_EQ(countOf(run.output, "Enter camera backend"), 0) << "the b of 12abc is not a menu choice";
    EXPECT_EQ(countOf(run.output, "Usage of ScanBench\n"), 1);
    // The first menu and one after each of w, h, u, p and k; blank lines show none.
    EXPECT_EQ(countOf(run.output, "-----------------Menu-----------------\n"), 6);
}

TEST(Menu, EndOfInputEndsTheMenuAsExitDoes)
{
    MenuRun run = runMenuOn("w\n800\n");
    EXPECT_EQ(run.settings.width, 800);
    EXPECT_EQ(countOf(run.output, "-----------------Menu-----------------\n"), 2);
    // Inside a prompt: the value is not taken, the menu still ends.
    run = runMenuOn("h\nabc\n");
    EXPECT_EQ(run.settings.height, 0);
    EXPECT_EQ(countOf(run.output, "Enter frame height (>= 0): "), 2);
}

TEST(Menu, HelpAndUsageTexts)
{
    MenuRun run = runMenuOn("i\nu\nx\n");
    EXPECT_NE(run.output.find("--------------------------------------\n\nb - set camera backend\n"), std::string::npos);
    EXPECT_NE(run.output.find("\nu - show command line parameters\t\n    Show the usage"), std::string::npos);
    EXPECT_NE(run.output.find("\nx - exit\t\n    Exit interactive mode and save settings.\n\n"), std::string::npos);
    EXPECT_NE(run.output.find("Usage of ScanBench\n"), std::string::npos);
    EXPECT_NE(run.output.find("  -lc logLevel: set console log level to \n"), std::string::npos);
}

TEST(InteractiveProgram, ReadsTheSettingsFileAndSavesAfterExit)
{
    TempDir directory("scanbench_menu");
    {
        std::ofstream settings(directory.path() / "decoder_settings.json");
        settings << "{\n  \"codeType\": \"Color\",\n  \"device\": 1,\n  \"mode\": -1,\n  \"logFileName\": \"run.log\",\n"
                    "  \"logLevel\": \"Info\",\n  \"logLevelConsole\": \"Warning\"\n}\n";
    }
    ChildProcess program({scanBench()}, directory.path());
    ASSERT_TRUE(program.started());
    program.write("d\n-5\n0\nb\n200\nx\n");
    ASSERT_TRUE(program.waitForExit(30));
    EXPECT_EQ(program.exitCode(), 0);
    const std::string output = program.output();
    EXPECT_NE(output.find("\nUsage: Present an image of an Orbel Code to the camera and\n"), std::string::npos);
    EXPECT_NE(output.find("Quit the video window by pressing ESC inside of the video window.\n\n"
                          "Available camera devices are: \n"),
              std::string::npos);
    EXPECT_NE(output.find("c: code type          [Color]\nb: set device backend [0]\nd: set device number  [1]\n"),
              std::string::npos);
    EXPECT_EQ(countOf(output, "Enter camera device number (>= 0): "), 2);

    const std::string saved = readFile(directory.path() / "decoder_settings.json");
    EXPECT_NE(saved.find("\"codeType\": \"Color\""), std::string::npos) << saved;
    EXPECT_NE(saved.find("\"device\": 0"), std::string::npos);
    EXPECT_NE(saved.find("\"backend\": 200"), std::string::npos);
    EXPECT_NE(saved.find("\"logLevelConsole\": \"Warning\""), std::string::npos);
    EXPECT_NE(readFile(directory.path() / "run.log").find("Settings have been saved."), std::string::npos);
}

TEST(InteractiveProgram, EndOfInputSavesTheSettingsToo)
{
    TempDir directory("scanbench_menu_eof");
    ChildProcess program({scanBench()}, directory.path());
    program.write("w\n640\nh\n");
    program.closeInput();
    ASSERT_TRUE(program.waitForExit(30));
    EXPECT_EQ(program.exitCode(), 0);
    EXPECT_NE(program.output().find("Warning\tSettings not found!\n"), std::string::npos);
    const std::string saved = readFile(directory.path() / "decoder_settings.json");
    EXPECT_NE(saved.find("\"width\": 640"), std::string::npos) << saved;
    EXPECT_NE(saved.find("\"height\": 0"), std::string::npos);
}

TEST(InteractiveProgram, CameraFailuresReturnToTheMenu)
{
    TempDir directory("scanbench_camera_errors");
    // A short clip that opens fine, but no display to show it on.
    const cv::Mat frame = testing_support::sceneFrame({64, 48});
    for (int i = 0; i < 3; ++i) testing_support::writeFrame(directory.path(), i, frame);
    ChildProcess program({scanBench()}, directory.path(), {{"DISPLAY", ""}, {"QT_QPA_PLATFORM", ""}, {"WAYLAND_DISPLAY", ""}});
    program.write("b\n2000\np\nmissing/%04d.png\ns\np\nframes/%04d.png\ns\nx\n");
    ASSERT_TRUE(program.waitForExit(60));
    EXPECT_EQ(program.exitCode(), 0);
    const std::string errors = program.errors();
    EXPECT_NE(errors.find("Couldn't open camera 'missing/%04d.png' with backend 2000\n"), std::string::npos) << errors;
    EXPECT_NE(errors.find("Error: Camera window cannot be shown: no display available"), std::string::npos) << errors;
    // The menu came back after each camera run, and the settings were saved.
    const std::string output = program.output();
    EXPECT_EQ(countOf(output, "-----------------Menu-----------------\n"), 6);
    const std::string saved = readFile(directory.path() / "decoder_settings.json");
    EXPECT_NE(saved.find("\"width\": 64"), std::string::npos) << saved;

    // A display named but not there is no display either.
    ChildProcess again({scanBench()}, directory.path(), {{"DISPLAY", ":3917"}, {"QT_QPA_PLATFORM", ""}});
    again.write("s\nx\n");
    ASSERT_TRUE(again.waitForExit(60));
    EXPECT_EQ(again.exitCode(), 0);
    EXPECT_NE(again.errors().find("Error: Camera window cannot be shown: cannot connect to display ':3917'\n"),
              std::string::npos)
        << again.errors();
}
