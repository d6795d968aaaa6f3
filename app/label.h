#pragma once
// The value texts of the control panels, set on Qt widgets (the text itself
// is LabelText, ui/label_text.h).
//
// Controls are found by id: a panel gives each control it wants to reach by
// id the object name ControlName(id), the decimal id ("150").

#include <QString>
#include <string>
#include <string_view>

#include "ui/label_text.h"

class QWidget;

namespace tivra {

// The object name that marks control `id` in a dialog.
QString ControlName(int id);

// The child of `dialog` marked as control `id`, or nullptr.
QWidget* FindControl(QWidget* dialog, int id);

// Sets LabelText(title, d) as the text of control `button` of `dialog` (a
// QLabel, a button or a line edit). Does nothing when there is no such control.
void dlabel(QWidget* dialog, int button, std::string_view title, double d);

// Sets LabelText(title, d) as the text of `control` (a QLabel, a button or a
// line edit).
void dlabel(QWidget* control, std::string_view title, double d);

// The tooltips of a "-" value "+" row that steps parameter `key`, from the
// parameter table's description.
void SetStepTips(QWidget* minus, QWidget* value, QWidget* plus, const char* key);

}  // namespace tivra
