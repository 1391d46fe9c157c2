// Small controls the windows need beyond Qt's own.
#pragma once

#include <QLabel>
#include <QMouseEvent>

namespace pastimo {

// A label that reports clicks, for links drawn as labels.
class ClickLabel : public QLabel
{
    Q_OBJECT
public:
    using QLabel::QLabel;

signals:
    void clicked();

protected:
    void mouseReleaseEvent(QMouseEvent *event) override
    {
        if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint()))
            emit clicked();
        QLabel::mouseReleaseEvent(event);
    }
};

// Sets a self-sizing label's caption; the label grows to the right with its text.
inline void setCaption(QLabel *label, const QString &text)
{
    label->setText(text);
    label->adjustSize();
}

} // namespace pastimo
