#pragma once

#include <QString>
#include <QStringList>

#include <functional>

class QWidget;

// Answers the next modal widget from inside its own event loop: call before the action that
// opens it.
void whenModal(std::function<void(QWidget *)> answer);

// Collects warning messages while it lives (for connectSlotsByName and connect warnings).
class WarningCollector
{
public:
    WarningCollector();
    ~WarningCollector();
    QStringList warnings() const;
};
