#include "app/label.h"

#include <QAbstractButton>
#include <QLabel>
#include <QLineEdit>
#include <QWidget>

namespace tivra {

namespace {

void SetControlText(QWidget* control, const QString& text) {
  if (auto* label = qobject_cast<QLabel*>(control)) {
    label->setText(text);
  } else if (auto* button = qobject_cast<QAbstractButton*>(control)) {
    button->setText(text);
  } else if (auto* edit = qobject_cast<QLineEdit*>(control)) {
    edit->setText(text);
  }
}

}  // namespace

QString ControlName(int id) { return QString::number(id); }

QWidget* FindControl(QWidget* dialog, int id) {
  if (dialog == nullptr) return nullptr;
  return dialog->findChild<QWidget*>(ControlName(id));
}

void dlabel(QWidget* dialog, int button, std::string_view title, double d) {
  if (QWidget* control = FindControl(dialog, button)) dlabel(control, title, d);
}

void dlabel(QWidget* control, std::string_view title, double d) {
  if (control == nullptr) return;
  SetControlText(control, QString::fromStdString(LabelText(title, d)));
}

}  // namespace tivra
