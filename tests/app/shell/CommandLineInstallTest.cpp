// Settings › Command line › Install, pressed in the window (offscreen): the
// link in the home folder's ~/.local/bin is made only to a tool that is in
// the bundle and runs, and the real tool then answers through it.

#include <QLabel>
#include <QPushButton>
#include <QTest>

#include <filesystem>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "app/shell/CollectorControllerFactory.h"
#include "app/shell/SettingsView.h"
#include "platform/HomeFolder.h"
#include "tests/app/shell/ShellFixture.h"
#include "tests/support/ChildProcess.h"
#include "tests/support/ScopedVariable.h"
#include "tests/support/TempDir.h"

namespace command_line_install_test {

namespace fs = std::filesystem;
using namespace shell_testing;

class CommandLineInstallTest : public ShellTest {
 protected:
  CommandLineInstallTest() { make({}, (dir / "d/quillmere.sqlite").string()); }
  ~CommandLineInstallTest() override {
    settings.reset();
    settle();
  }

  SettingsView& showSettings() {
    settings = std::make_unique<SettingsView>(*model, services, nullptr);
    settings->show();
    turn();
    return *settings;
  }

  // The window's visible buttons with this title.
  std::vector<QPushButton*> buttons(const QString& title) const {
    std::vector<QPushButton*> found;
    for (QPushButton* button : settings->findChildren<QPushButton*>()) {
      if (button->isVisible() && button->text() == title) {
        found.push_back(button);
      }
    }
    return found;
  }

  bool showsText(const std::string& text) const {
    for (const QLabel* label : settings->findChildren<QLabel*>()) {
      if (label->isVisible() && label->text().toStdString().find(text) != std::string::npos) {
        return true;
      }
    }
    return false;
  }

  void pressInstall() {
    const std::vector<QPushButton*> install = buttons(QStringLiteral("Install"));
    ASSERT_EQ(install.size(), 1u);
    QTest::mouseClick(install.front(), Qt::LeftButton);
    settle();
  }

  std::unique_ptr<SettingsView> settings;
  const fs::path home = dir / "home";
  const fs::path link = home / ".local/bin/quillmere";
  const fs::path tool = dir / "Quillmere.app/Contents/Helpers/quillmere";
};

TEST_F(CommandLineInstallTest, InstallLinksTheBundlesToolOnlyWhenItRuns) {
  model->setCollector(collectorWith(AgentRegistration::enabled, true));
  showSettings();

  // A bundle without its tool: the window says so, links nothing and still
  // offers Install.
  pressInstall();
  const std::string missing = "This copy of Quillmere has no command-line tool at " + tool.string() +
                              "; nothing was linked.";
  EXPECT_EQ(model->collector()->lastError(), missing);
  EXPECT_FALSE(fs::exists(fs::symlink_status(link)));
  EXPECT_TRUE(buttons(QStringLiteral("Remove")).empty());

  // With the real tool in the bundle, Install links it and shows Remove.
  fs::create_directories(tool.parent_path());
  fs::create_symlink(QUILLMERE_TOOL_PATH, tool);
  pressInstall();
  EXPECT_EQ(model->collector()->lastError(), std::nullopt);
  ASSERT_TRUE(fs::is_symlink(fs::symlink_status(link)));
  EXPECT_EQ(fs::read_symlink(link), tool);
  EXPECT_EQ(buttons(QStringLiteral("Remove")).size(), 1u);
  EXPECT_TRUE(buttons(QStringLiteral("Install")).empty());

  const testing_support::ChildProcess::Result help = testing_support::ChildProcess::run(
      {{link.string(), "--help"}, testing_support::environmentWith({"HOME=" + home.string()}), {}},
      std::chrono::seconds(60));
  EXPECT_EQ(help.status, 0) << help.output;
  EXPECT_TRUE(help.output.starts_with("usage: quillmere <command>")) << help.output;

  // A bundle whose tool went away: the link no longer counts as installed.
  fs::remove(tool);
  settings.reset();
  showSettings();
  EXPECT_EQ(buttons(QStringLiteral("Install")).size(), 1u);
  EXPECT_TRUE(buttons(QStringLiteral("Remove")).empty());

  // A file of the user's at the link path: the command to link it by hand
  // names this bundle's own tool. Run in a shell, it leaves the user's file
  // (or folder) as it is, and makes the link once the file is moved away.
  fs::remove(link);
  testing_support::writeFile(link, "mine");
  settings.reset();
  showSettings();
  EXPECT_TRUE(buttons(QStringLiteral("Install")).empty());
  const std::string command = "mkdir -p ~/.local/bin && ln -sT '" + tool.string() + "' ~/.local/bin/quillmere";
  EXPECT_TRUE(showsText(command));
  const auto runCommand = [&] {
    return testing_support::ChildProcess::run(
        {{"/bin/sh", "-c", command}, testing_support::environmentWith({"HOME=" + home.string()}), {}},
        std::chrono::seconds(60));
  };
  EXPECT_NE(runCommand().status, 0);
  EXPECT_EQ(testing_support::readFile(link), "mine");
  fs::remove(link);
  fs::create_directory(link);
  EXPECT_NE(runCommand().status, 0);
  EXPECT_TRUE(fs::is_empty(link));
  fs::remove(link);
  const testing_support::ChildProcess::Result linked = runCommand();
  EXPECT_EQ(linked.status, 0) << linked.output;
  EXPECT_EQ(fs::read_symlink(link), tool);
}

// The prompts for coding agents name a tool that exists: the bundle's own
// until Settings › Command line › Install links it, then the link. The path,
// put into a shell as the prompt writes it, runs the real tool.
TEST_F(CommandLineInstallTest, ThePromptNamesTheToolThatExists) {
  model->setCollector(collectorWith(AgentRegistration::enabled, true));
  fs::create_directories(tool.parent_path());
  fs::create_symlink(QUILLMERE_TOOL_PATH, tool);
  const std::string lead = "If `quillmere` is not on the PATH, it is at \"";
  const auto namedTool = [&] {
    const std::string prompt = model->agentPrompt();
    const size_t start = prompt.rfind('\n') + 1;
    EXPECT_TRUE(prompt.substr(start).starts_with(lead)) << prompt;
    EXPECT_TRUE(prompt.ends_with("\".")) << prompt;
    return prompt.substr(start + lead.size(), prompt.size() - start - lead.size() - 2);
  };
  const auto runs = [&](const std::string& written) {
    const testing_support::ChildProcess::Result version = testing_support::ChildProcess::run(
        {{"/bin/sh", "-c", "\"" + written + "\" --version"},
         testing_support::environmentWith({"HOME=" + home.string(), "PATH=/usr/bin:/bin"}),
         {}},
        std::chrono::seconds(60));
    EXPECT_EQ(version.status, 0) << written << "\n" << version.output;
  };

  EXPECT_EQ(namedTool(), tool.string());
  runs(namedTool());
  showSettings();
  pressInstall();
  ASSERT_TRUE(fs::is_symlink(fs::symlink_status(link)));
  EXPECT_EQ(namedTool(), "$HOME/.local/bin/quillmere");
  runs(namedTool());
  // A link left to a tool that went away is not named.
  fs::remove(tool);
  EXPECT_EQ(namedTool(), tool.string());
}

// With HOME set to another folder and no XDG variables, the app's home (as
// the program takes it) is that folder: Install links the tool there, and
// Settings names the link under "~" of that folder.
TEST_F(CommandLineInstallTest, InstallLinksIntoTheFolderThatHomeNames) {
  const fs::path other = dir / "other home";
  fs::create_directories(other);
  const testing_support::ScopedVariable home("HOME", other.string());
  const testing_support::ScopedVariable config("XDG_CONFIG_HOME", std::nullopt);
  const testing_support::ScopedVariable data("XDG_DATA_HOME", std::nullopt);
  CollectorControllerContext context;
  context.bundlePath = (dir / "Quillmere.app").string();
  context.fileManager = &FileManager::standard();
  context.defaults = &collectorDefaults;
  context.clock = clock;
  context.makeSystem = [this](const std::string&, const std::string&, const std::string&) { return system; };
  std::shared_ptr<CollectorController> collector =
      makeCollectorController(LaunchOptions(), platform::homeFolder(), context);
  EXPECT_EQ(collector->configuration().databasePath, (other / ".local/share/Quillmere/quillmere.sqlite").string());
  model->setCollector(collector);
  fs::create_directories(tool.parent_path());
  fs::create_symlink(QUILLMERE_TOOL_PATH, tool);

  showSettings();
  pressInstall();
  EXPECT_EQ(collector->lastError(), std::nullopt);
  ASSERT_TRUE(fs::is_symlink(fs::symlink_status(other / ".local/bin/quillmere")));
  EXPECT_EQ(fs::read_symlink(other / ".local/bin/quillmere"), tool);
  EXPECT_FALSE(fs::exists(fs::symlink_status(link)));
  EXPECT_EQ(buttons(QStringLiteral("Remove")).size(), 1u);
  EXPECT_EQ(RecordingSettings::make(*collector).commandLinePath, "~/.local/bin/quillmere");
}

}  // namespace command_line_install_test
