#include "app/label.h"

#include <QAbstractButton>
#include <QLabel>
#include <QLineEdit>
#include <QWidget>

#include "engine/parameters.h"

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

void SetStepTips(QWidget* minus, QWidget* value, QWidget* plus, const char* key) {
  const Parameter* p = FindParameter(key);
  if (p == nullptr || p->description == nullptr) return;
  const QString name = QString::fromUtf8(p->panel_label != nullptr ? p->panel_label : p->key);
  const QString what = QString::fromUtf8(p->description);
  minus->setToolTip(QString("Lowers %1. %2").arg(name, what));
  value->setToolTip(QString("%1: %2").arg(name, what));
  plus->setToolTip(QString("Raises %1. %2").arg(name, what));
}

}  // namespace tivra
