/*
 * Builds a push button for a row of actions, with its texts for the eye and for screen readers.
 */
#include "gui/diary/ActionButtons.h"

#include <QBoxLayout>
#include <QPushButton>

namespace pastimo {

QPushButton *addActionButton(QWidget *parent, QBoxLayout *row, const char *name,
                             const QString &text, const QString &hint)
{
    auto *button = new QPushButton(text, parent);
    button->setObjectName(QString::fromLatin1(name));
    button->setToolTip(hint);
    // The "&" only marks the shortcut key, so it is left out of the spoken name.
    button->setAccessibleName(button->text().remove(u'&'));
    button->setAccessibleDescription(hint);
    button->setAutoDefault(true);
    row->addWidget(button);
    return button;
}

} // namespace pastimo
