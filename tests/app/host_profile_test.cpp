// The platform layer on Qt: message boxes with the engine's texts, icons and
// buttons and the answer of the button pressed; the profile in an INI file.

#include <gtest/gtest.h>

#include <QApplication>
#include <QFile>
#include <QMessageBox>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTimer>
#include <QtTest/QTest>

#include "app/qt_host.h"
#include "app/qt_profile.h"

namespace tivra {
namespace {

// One row: the buttons and icon in the engine's terms, the key or button that answers the box, and
// what must come out, both as the result and as Qt's view of the box.
struct BoxCase {
  MsgButtons buttons;
  MsgIcon icon;
  QMessageBox::StandardButton press;  // NoButton: press Escape
  MsgResult result;
  QMessageBox::Icon shown_icon;
  QMessageBox::StandardButtons shown_buttons;
};

class MessageBoxTest : public ::testing::TestWithParam<BoxCase> {};

TEST_P(MessageBoxTest, ShowsTheEngineTextAndAnswersTheButtonPressed) {
  const BoxCase& c = GetParam();
  QWidget owner;
  QtHost host(&owner, {});
  QString caption, text;
  QMessageBox::Icon icon = QMessageBox::NoIcon;
  QMessageBox::StandardButtons buttons;
  bool modal_seen = false;
  // MessageBox does not return until the box is answered, so the inspection has to be queued
  // beforehand: the zero timer fires inside the box's own event loop. It copies what it sees into
  // the locals, because the box is no longer there to ask once the call has returned.
  QTimer::singleShot(0, [&] {
    auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
    ASSERT_NE(box, nullptr);
    caption = box->windowTitle();
    text = box->text();
    icon = box->icon();
    buttons = box->standardButtons();
    // The scope must be active while the box is up and released after it; the last check of the
    // test covers the second half.
    modal_seen = ModalScope::Active();
    if (c.press == QMessageBox::NoButton) {
      QTest::keyClick(box, Qt::Key_Escape);
    } else {
      box->button(c.press)->click();
    }
  });
  // The tags in the text must arrive as they were passed, since file names and messages are plain
  // wording to the engine.
  const MsgResult result = host.MessageBox("File <b>x.CA</b> exists", "Save", c.buttons, c.icon);
  EXPECT_EQ(result, c.result);
  EXPECT_EQ(caption, "Save");
  EXPECT_EQ(text, "File <b>x.CA</b> exists");
  EXPECT_EQ(icon, c.shown_icon);
  EXPECT_EQ(buttons, c.shown_buttons);
  EXPECT_TRUE(modal_seen);
  EXPECT_FALSE(ModalScope::Active());
}

// The rows with NoButton fix what Escape means for each set of buttons: Ok when that is the sole
// button, No for Yes/No, and Cancel where there is a Cancel button beside Yes and No.
INSTANTIATE_TEST_SUITE_P(
    Table, MessageBoxTest,
    ::testing::Values(
        BoxCase{MsgButtons::Ok, MsgIcon::Exclamation, QMessageBox::Ok, MsgResult::Ok,
                QMessageBox::Warning, QMessageBox::Ok},
        BoxCase{MsgButtons::Ok, MsgIcon::Information, QMessageBox::NoButton, MsgResult::Ok,
                QMessageBox::Information, QMessageBox::Ok},
        BoxCase{MsgButtons::OkCancel, MsgIcon::Stop, QMessageBox::Cancel, MsgResult::Cancel,
                QMessageBox::Critical, QMessageBox::Ok | QMessageBox::Cancel},
        BoxCase{MsgButtons::YesNo, MsgIcon::Question, QMessageBox::Yes, MsgResult::Yes,
                QMessageBox::Question, QMessageBox::Yes | QMessageBox::No},
        BoxCase{MsgButtons::YesNo, MsgIcon::Question, QMessageBox::NoButton, MsgResult::No,
                QMessageBox::Question, QMessageBox::Yes | QMessageBox::No},
        BoxCase{MsgButtons::YesNoCancel, MsgIcon::Exclamation, QMessageBox::No, MsgResult::No,
                QMessageBox::Warning, QMessageBox::Yes | QMessageBox::No | QMessageBox::Cancel},
        BoxCase{MsgButtons::YesNoCancel, MsgIcon::Exclamation, QMessageBox::NoButton,
                MsgResult::Cancel, QMessageBox::Warning,
                QMessageBox::Yes | QMessageBox::No | QMessageBox::Cancel}));

TEST(QtHost, PassesRequestsToTheWindowAndAnswersFromTheHook) {
  QWidget owner;
  int clears = 0, relayouts = 0, destroys = 0;
  // The callbacks are given by position: client size, clear, relayout, destroy. Relayout is called
  // twice below so that its count differs from the other two and a mix-up with it would show.
  QtHost host(&owner, {[] {
                         return ClientSize{320, 200};
                       },
                       [&] { ++clears; }, [&] { ++relayouts; }, [&] { ++destroys; }});
  std::vector<MessageBoxRequest> shown;
  // With the hook set, the answer comes from here and no box waits for a click, so no timer is
  // needed as in the test above.
  host.SetMessageBoxHook([&](const MessageBoxRequest& r) {
    shown.push_back(r);
    return MsgResult::No;
  });
  host.Clear();
  host.Relayout();
  host.Relayout();
  host.Destroy();
  EXPECT_EQ(host.GetClientSize().width, 320);
  EXPECT_EQ(host.GetClientSize().height, 200);
  EXPECT_EQ(clears, 1);
  EXPECT_EQ(relayouts, 2);
  EXPECT_EQ(destroys, 1);
  EXPECT_EQ(host.MessageBox("t", "c", MsgButtons::YesNo, MsgIcon::Question), MsgResult::No);
  ASSERT_EQ(shown.size(), 1u);
  EXPECT_EQ(shown[0].text, "t");
  EXPECT_EQ(shown[0].caption, "c");
}

TEST(QtProfile, KeepsIntegersInSectionTivraBetweenRuns) {
  QTemporaryDir dir;
  const QString path = dir.filePath("tivra.conf");
  {
    // The inner scope destroys the first profile before the second opens the same path, so the
    // values read afterwards must have come from the file.
    QtProfile profile(path);
    EXPECT_EQ(profile.GetProfileInt("Tivra", "PARAMSX", 100), 100);
    profile.WriteProfileString("Tivra", "PARAMSX", "412");
    profile.WriteProfileString("Tivra", "PARAMSY", "-30");
    profile.WriteProfileString("Tivra", "ZAPX", "abc");
    profile.WriteProfileString("Tivra", "ZAPY", "77px");
    profile.WriteProfileString("Tivra", "CYCLEX", "99999999999");
  }
  QtProfile again(path);
  EXPECT_EQ(again.GetProfileInt("Tivra", "PARAMSX", 100), 412);
  EXPECT_EQ(again.GetProfileInt("Tivra", "PARAMSY", 100), -30);
  // The default stands in for a missing key, not for an unreadable value: "abc" gives 0 and not
  // 100. Otherwise the leading digits count, so "77px" is 77, and a number too large for an int is
  // held at the largest one, 2147483647.
  EXPECT_EQ(again.GetProfileInt("Tivra", "ZAPX", 100), 0);  // not a number
  EXPECT_EQ(again.GetProfileInt("Tivra", "ZAPY", 100), 77);
  EXPECT_EQ(again.GetProfileInt("Tivra", "CYCLEX", 100), 2147483647);
  // The key exists, but under another section, so the default comes back.
  EXPECT_EQ(again.GetProfileInt("Other", "PARAMSX", 5), 5);

  QFile file(path);
  // Read as raw text, to pin the layout on disk as well: a section header followed by plain
  // key=value lines.
  ASSERT_TRUE(file.open(QIODevice::ReadOnly));
  const QString content = QString::fromUtf8(file.readAll());
  EXPECT_TRUE(content.contains("[Tivra]"));
  EXPECT_TRUE(content.contains("PARAMSX=412"));
}

}  // namespace
}  // namespace tivra
