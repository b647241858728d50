/*
 * Checks the small shared helpers. It covers TMisc's choice between web and mail links, TGeneral's
 * forwarding methods, centring a window on the primary screen, translated error boxes, and the
 * service getters together with the end steps that free them. Error boxes go through
 * TScriptedModal, which records each message's caption, text and icon. The services test runs
 * RunEndSteps, checks their order, and then expects the getters to hand out objects again.
 */
#include "support/general.h"

#include <gtest/gtest.h>

#include <QGuiApplication>
#include <QScreen>
#include <QWidget>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "storage/format_keys.h"
#include "storage/scrambling.h"
#include "support/language.h"
#include "support/misc.h"
#include "common/scripted_modal.h"
#include "support/paths.h"
#include "support/services.h"

namespace tomel {
namespace {

TEST(Misc, WebOrMailAddress) {
  const struct {
    const char* address;
    bool web;
    const char* link;
  } cases[] = {
      {"someone@example.com", false, "mailto:someone@example.com"},
      {"mailto:someone@example.com", false, "mailto:someone@example.com"},
      {"MAILTO:MailTo:someone@example.com", false, "mailto:someone@example.com"},
      {"mailto:http://someone@example.com", false, "mailto:someone@example.com"},
      {"HTTP://www.example.com", true, "http://www.example.com"},
      {"http://mailto:www.example.com", true, "http://www.example.com"},
      {"www.example.com", true, "http://www.example.com"},
      {"a@b@example.com", true, "http://a@b@example.com"},
      {"user@example.com/page", true, "http://user@example.com/page"},
      {"user@example.com\\page", true, "http://user@example.com\\page"},
      {"https://www.example.com", true, "http://https://www.example.com"},
      {"", true, "http://"},
  };
  TMisc misc;
  for (const auto& c : cases) {
    EXPECT_EQ(misc.IsWebAddress(c.address), c.web) << c.address;
    EXPECT_EQ(misc.MakeLink(c.address), c.link) << c.address;
  }
}

TEST(General, ValueForwards) {
  TGeneral general;
  EXPECT_EQ(general.BoolToText(true), "1");
  EXPECT_EQ(general.BoolToText(false), "0");
  EXPECT_TRUE(general.TextToBool("1"));
  EXPECT_FALSE(general.TextToBool("true"));
  // An empty key means the default shift key from format_keys.
  EXPECT_EQ(general.ShiftBytes("text", "", kShiftAdd), ShiftBytes("text", format_keys::kDefaultShiftKey, kShiftAdd));
  EXPECT_EQ(general.ShiftBytes("text", "k", kShiftAdd), ShiftBytes("text", "k", kShiftAdd));
  // The digest of "ab" is 'a' + 16 × 'b' = 97 + 1568 = 1665.
  EXPECT_EQ(general.PasswordDigest("ab"), 97.0 + 16.0 * 98.0);
  std::string text = "aXbX";
  // The inserted text is not searched again, so replacing X with XX ends instead of growing
  // without limit.
  general.ReplaceAll(text, "X", "XX");
  EXPECT_EQ(text, "aXXbXX");
  EXPECT_EQ(general.RepeatChar(3, 'x'), "xxx");
  EXPECT_EQ(general.RepeatChar(0, 'x'), "");
  // A negative count gives an empty string, the same as zero.
  EXPECT_EQ(general.RepeatChar(-2, 'x'), "");
}

TEST(General, CentringOnTheScreen) {
  const QRect screen = QGuiApplication::primaryScreen()->geometry();
  const struct {
    int width;
    int height;
  } sizes[] = {{300, 200}, {screen.width() + 101, 51}, {screen.width() - 1, screen.height() + 3}};
  TGeneral general;
  for (const auto& s : sizes) {
    QWidget window;
    window.resize(s.width, s.height);
    general.CenterForm(&window);
    // Integer division truncates toward zero, also for windows larger than the screen.
    EXPECT_EQ(window.x(), screen.x() + (screen.width() - s.width) / 2) << s.width;
    EXPECT_EQ(window.y(), screen.y() + (screen.height() - s.height) / 2) << s.height;
    EXPECT_EQ(window.size(), QSize(s.width, s.height));

    QWidget other;
    general.CenterWindow(&other, s.width, s.height);
    EXPECT_EQ(other.pos(), window.pos());
    EXPECT_EQ(other.size(), QSize(s.width, s.height));
  }
  // -101 / 2 is -50, so an oversized window is placed left of the screen's edge.
  EXPECT_LT((screen.width() - (screen.width() + 101)) / 2, 0);
  // Both calls take a null window and must return without doing anything.
  general.CenterForm(nullptr);
  general.CenterWindow(nullptr, 10, 10);
}

// Error boxes go through a scripted host, with a language file in the settings folder.
class ErrorBox : public ::testing::Test {
 protected:
  void SetUp() override {
    settingsFile_ = TLiteLanguage::SettingsFileName();
    LanguageFileContents contents;
    contents.Entries = {{"Error", "Fehler"}, {"Out of memory", "Kein Speicher mehr"}};
    std::ofstream(settingsFile_, std::ios::binary | std::ios::trunc) << WriteLanguageFile(contents);
    // Freeing the language makes the next translation read the file just written. TearDown frees
    // it again so later tests do not keep these entries.
    FreeLanguage(GetLanguage());
  }
  void TearDown() override {
    std::filesystem::remove(settingsFile_);
    FreeLanguage(GetLanguage());
  }
  std::string settingsFile_;
  TScriptedModal modal_;
  // Declared after modal_, scope_ is built after it and destroyed before it, so the scripted host
  // outlives its registration.
  ScopedModal scope_{modal_};
};

TEST_F(ErrorBox, ShowsTheTranslatedTextAndCaption) {
  TGeneral general;
  general.ShowError("Out of memory");
  // Text with no entry in the language file is shown unchanged.
  general.ShowError("Task failed");
  ASSERT_EQ(modal_.messages.size(), 2u);
  EXPECT_EQ(modal_.messages[0].caption, "Fehler");
  EXPECT_EQ(modal_.messages[0].text, "Kein Speicher mehr");
  EXPECT_EQ(modal_.messages[0].icon, MessageIcon::Error);
  EXPECT_EQ(modal_.messages[1].text, "Task failed");
}

TEST_F(ErrorBox, FatalOutOfMemoryShowsTheBoxAndEnds) {
  // EXPECT_EXIT runs the block in a child process, so the recorder is set there. The empty pattern
  // accepts any output, and only the exit code 1 is checked.
  EXPECT_EXIT(
      {
        TScriptedModal recorder;
        SetModal(&recorder);
        GetGeneral()->FatalOutOfMemory();
      },
      ::testing::ExitedWithCode(1), "");
}

TEST(Services, GettersAndEndSteps) {
  TGeneral* general = GetGeneral();
  ASSERT_NE(general, nullptr);
  // A second call returns the same object.
  EXPECT_EQ(GetGeneral(), general);
  ASSERT_NE(GetMisc(), nullptr);
  ASSERT_NE(GetLanguage(), nullptr);
  TPaths* paths = GetPaths();
  ASSERT_NE(paths, nullptr);
  FreeMisc(nullptr);

  // A file the end steps are expected to delete.
  const std::string leftover = MakerFolder("Settings") + "TImagePrinter.BMP";
  std::ofstream(leftover) << "bitmap";
  ASSERT_TRUE(std::filesystem::exists(leftover));

  std::vector<std::string> steps;
  RunEndSteps([&steps](std::string_view step) { steps.emplace_back(step); });
  // The steps run in this order, and the file is removed between freeing misc and freeing the
  // language.
  EXPECT_EQ(steps, (std::vector<std::string>{"free paths", "free general", "free misc", "remove TImagePrinter.BMP",
                                             "free language"}));
  EXPECT_FALSE(std::filesystem::exists(leftover));

  // Getters called after the end steps hand out new objects.
  EXPECT_NE(GetGeneral(), nullptr);
  EXPECT_NE(GetMisc(), nullptr);
  EXPECT_NE(GetLanguage(), nullptr);
  // After the end steps, translation works again through a newly made language object.
  EXPECT_EQ(Translate("Match &case"), "Mat&ch case");
}

}  // namespace
}  // namespace tomel
