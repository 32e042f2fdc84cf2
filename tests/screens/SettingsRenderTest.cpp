/*
 * Renders the settings screen to named light and dark images through WidgetRender, one image pair
 * per screen state, so the form can be looked at in both themes. The render helper sizes each
 * screen to its own size hint first, and the first test checks that this gives exactly the form
 * width and at least the minimum form height. The second test builds four screens from a filled
 * database section and sample controls, changing one group of inputs each time. Each test ends
 * with ScreenTest::flushDeletes.
 */
#include <QImage>

#include <gtest/gtest.h>

#include "screens/SettingsScreen.h"
#include "tests/screens/ScreenTestSupport.h"
#include "tests/support/qt/WidgetRender.h"

namespace {

// The whole form, as a window opened at the screen's preferred size shows it.
WidgetRender::LightAndDark render(SettingsScreen& screen, const QString& name) {
  // Sizing to the hint makes the image width the screen's own preferred width, which the first
  // test expects to equal SettingsScreen::formWidth.
  screen.resize(screen.sizeHint());
  return WidgetRender::renderLightAndDark(screen, name);
}

// Each row holds a label, a value and an optional error text; std::nullopt means the row shows no
// error.
SettingsContent databaseContent() {
  SettingsContent content;
  content.collector = {{"Last sample", "Today 11:58 (2 min ago)", std::nullopt}};
  content.database = {{"Path", "~/Library/Application Support/Quillmere/quillmere.sqlite", std::nullopt},
                      {"Size", "48.2 MB", std::nullopt},
                      {"Samples", "21,406", std::nullopt},
                      {"First sample", "2 Nov 2026", std::nullopt},
                      {"Schema version", "9", std::nullopt}};
  return content;
}

TEST(SettingsRenderTest, SampleRendersAtTheFormWidth) {
  SettingsScreen screen(SettingsContent{}, SettingsControls::sample());
  const WidgetRender::LightAndDark renders = render(screen, "settings-sample");
  EXPECT_EQ(renders.light.width(), SettingsScreen::formWidth);
  EXPECT_GE(renders.light.height(), SettingsScreen::minimumFormHeight);
  ScreenTest::flushDeletes();
}

// Each state gets its own screen built from fresh inputs, so every image shows one state and
// nothing left over from an earlier one.
TEST(SettingsRenderTest, DatabaseRowsNewerSchemaNoAgentsAndAnActivityWithAnError) {
  SettingsContent content = databaseContent();
  SettingsScreen withDatabase(content, SettingsControls::sample());
  render(withDatabase, "settings-database");

  // Only a path and an unreadable file with its error, together with newerSchema 10, give the
  // section shown when the database comes from a newer schema.
  content.database = {{"Path", "~/Library/Application Support/Quillmere/quillmere.sqlite", std::nullopt},
                      {"File", "Cannot be read", std::string("database disk image is malformed")}};
  content.newerSchema = 10;
  SettingsScreen newer(content, SettingsControls::sample());
  render(newer, "settings-newer-schema");

  // Empty agents with no preferred agent, a login item waiting for approval, an occupied
  // command-line link and an occupied second guide all go into one image.
  SettingsControls controls = SettingsControls::sample();
  controls.agents.clear();
  controls.preferredAgentID.reset();
  controls.loginItem = LoginItemState::needsApproval;
  controls.recording.commandLine = {CommandLineLink::State::Kind::occupied, {}};
  controls.recording.guides[1].state = AgentGuideFile::State::occupied;
  // databaseContent() is called again because content was given the newer-schema rows above.
  SettingsScreen noAgents(databaseContent(), controls);
  render(noAgents, "settings-no-agents");

  // Reset from the sample, so none of the no-agents changes carry into the activity-and-error
  // image.
  controls = SettingsControls::sample();
  controls.recording.activity = "Pausing…";
  controls.recording.error = "The collector did not stop: systemctl --user stop timed out.";
  controls.recording.legacyInstalled = true;
  controls.loginItem = LoginItemState::unavailable;
  controls.showsShortStatus = false;
  SettingsScreen busy(databaseContent(), controls);
  render(busy, "settings-activity-error");
  ScreenTest::flushDeletes();
}

}  // namespace
