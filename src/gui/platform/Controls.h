// Small controls the windows need beyond Qt's own.
#pragma once

#include <QGroupBox>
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

// A group box whose frame begins at its top edge: the frame's top line runs through the middle
// of the title, which sits on the line, so the controls placed inside at their coordinates stand
// inside the frame, below its line.
class TitledFrame : public QGroupBox
{
    Q_OBJECT
public:
    using QGroupBox::QGroupBox;
    // The frame's outline in the box's coordinates.
    QRect frameRect() const;

protected:
    void paintEvent(QPaintEvent *event) override;
};

// Sets a self-sizing label's caption; the label grows to the right with its text.
inline void setCaption(QLabel *label, const QString &text)
{
    label->setText(text);
    label->adjustSize();
}

} // namespace pastimo
