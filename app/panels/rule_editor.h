#pragma once
// The CAs panel's rule entry for the focus CA when it is digital: a "Rule #"
// field (the Wolfram code) for radius 1 with 2 states, and a table of every
// neighbourhood and its new state for code spaces of up to 256 entries. For
// larger tables, or an analog focus, the editor is disabled and says why.
// "Do it to All!" sends a typed rule to every shown CA of the same radius
// and states. The widget holds no rules: engine/rule_table does the work.

#include <QWidget>
#include <functional>

class QLabel;
class QSpinBox;
class QTableWidget;
class QTableWidgetItem;

namespace tivra {

class CA;
class CAlist;

struct RuleEditorHooks {
  std::function<CAlist*()> population;
  std::function<bool()> to_all;              // "Do it to All!" is chosen
  std::function<void(bool before)> bracket;  // around each change, for undo
  std::function<void()> changed;             // after a change: refresh and redraw
};

class RuleEditor : public QWidget {
 public:
  RuleEditor(RuleEditorHooks hooks, QWidget* parent = nullptr);
  // Shows the focus CA's rule (the refresh command).
  void Show();

  QSpinBox* RuleNumber() const { return number_; }
  QTableWidget* Table() const { return table_; }
  QLabel* Explanation() const { return why_; }

 private:
  void NumberChosen(int code);
  void EntryEdited(QTableWidgetItem* item);
  CA* Focus() const;

  RuleEditorHooks hooks_;
  QSpinBox* number_ = nullptr;
  QTableWidget* table_ = nullptr;
  QLabel* why_ = nullptr;
  bool showing_ = false;  // filling the controls: their signals are no edits
};

}  // namespace tivra
