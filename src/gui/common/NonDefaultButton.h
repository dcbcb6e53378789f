#pragma once

class QPushButton;
class QString;
class QWidget;

// A push button that never becomes its dialog's default: Enter in a text box of the
// dialog stays with the text box (a name list adds the entry) and never presses a
// button such as "清除列表内容".
QPushButton* makeNonDefaultButton(const QString& caption, QWidget* parent);
