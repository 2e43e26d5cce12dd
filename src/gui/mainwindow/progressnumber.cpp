#include "mainwindow/progressnumber.h"

#include "mainwindow/throttle.h"

#include <QEvent>
#include <QProgressBar>

ProgressNumber::ProgressNumber(QProgressBar *bar)
    : QLabel(bar), bar(bar), untouchedValue(bar->value()), untouchedMaximum(bar->maximum()),
      throttle(new Throttle(this, [this] { refresh(); }))
{
    setObjectName(QStringLiteral("progressText"));
    setAlignment(Qt::AlignCenter);
    setAttribute(Qt::WA_TransparentForMouseEvents);
    bar->installEventFilter(this);
    connect(bar, &QProgressBar::valueChanged, this, [this](int value) {
        // A walk that Clear All has ended puts the bar back to its minimum: that is no new run.
        if (value > this->bar->minimum())
            blank = false;
        throttle->request();
    });
    refresh();
}

void ProgressNumber::blankUntilNextRun()
{
    blank = true;
    setText(QString());
}

bool ProgressNumber::eventFilter(QObject *watched, QEvent *event)
{
    // A fixed size: a new text then asks nobody to lay anything out again. A new range
    // repaints the bar, so a paint may bring a new maximum.
    if (watched == bar && event->type() == QEvent::Resize)
        setFixedSize(bar->size());
    else if (watched == bar && event->type() == QEvent::Paint)
        throttle->request();
    return QLabel::eventFilter(watched, event);
}

void ProgressNumber::refresh()
{
    const int value = bar->value();
    const int maximum = bar->maximum();
    started = started || value != untouchedValue || maximum != untouchedMaximum;
    const bool shown = started && !blank;
    const QString text = shown ? QStringLiteral("%1/%2").arg(value).arg(maximum) : QString();
    if (text != this->text())
        setText(text);
}
