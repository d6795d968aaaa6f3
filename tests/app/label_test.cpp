// Setting a control's text from its value: the control with that id, of
// either kind, and nothing when the id or the dialog is missing.

#include "app/label.h"

#include <gtest/gtest.h>

#include <QLabel>
#include <QLineEdit>
#include <QWidget>

namespace tivra {
namespace {

TEST(Dlabel, SetsTheControlWithThatIdAndIgnoresMissingOnes) {
  QWidget dialog;
  auto* label = new QLabel(&dialog);
  label->setObjectName(ControlName(152));
  auto* edit = new QLineEdit(&dialog);
  edit->setObjectName(ControlName(153));
  auto* other = new QLabel("untouched", &dialog);
  other->setObjectName(ControlName(154));

  dlabel(&dialog, 152, "Time Step", 0.25);
  dlabel(&dialog, 153, "Resistance", -1);
  dlabel(&dialog, 999, "Nothing", 1);
  dlabel(nullptr, 152, "Nothing", 1);

  EXPECT_EQ(label->text(), "Time Step = 0.250");
  EXPECT_EQ(edit->text(), "Resistance = -1.0");
  EXPECT_EQ(other->text(), "untouched");
  EXPECT_EQ(FindControl(&dialog, 152), label);
  EXPECT_EQ(FindControl(&dialog, 999), nullptr);
}

}  // namespace
}  // namespace tivra
