// The buttons of the diary window's rows of actions.
#pragma once

#include <QString>

class QBoxLayout;
class QPushButton;
class QWidget;

namespace pastimo {

// A button added to a row of actions: its object name, its text (with its "&" key) and its
// hint, given as tool tip and as what a screen reader says of it besides its text. Enter
// presses it when it has the focus.
QPushButton *addActionButton(QWidget *parent, QBoxLayout *row, const char *name,
                             const QString &text, const QString &hint);

} // namespace pastimo
